#pragma once
// A Windows command line from an argument vector, quoted so that the C runtime's parsing
// (CommandLineToArgvW's rules) gives the same vector back.
#include <string>
#include <vector>

namespace vk {

std::string QuoteCommandLine(const std::vector<std::string>& argv);

}  // namespace vk
