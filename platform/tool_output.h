#pragma once
// Programs started for their output (the self-test's network tools): without a window, a shell
// or a wait, their standard output and errors going into a new file of the user's temporary
// folder that only this user can read.
#include <string>
#include <vector>

namespace vk {

// Starts argv[0] (a full path) with the arguments and returns the output file's path at once;
// "" when the program could not be started, and then no file is left.
std::string StartWithOutputFile(const std::vector<std::string>& argv);

// Removes such a file; true once it is gone, or going (Windows lets it go when the program
// that still writes it ends).
bool RemoveOutputFile(const std::string& path);

// The full path of a system tool by name, "" when there is none: a name with a folder is taken
// as it is. Linux looks in PATH and then in /usr/sbin and /sbin, where a user's PATH may not
// reach; Windows in the system folder and then in PATH, never in the current (game) folder.
std::string FindSystemProgram(const std::string& name);

}  // namespace vk
