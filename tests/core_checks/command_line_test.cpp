#include <gtest/gtest.h>

#include "platform/command_line.h"

namespace vk {
namespace {

// The command lines CreateProcess gets: the C runtime must split each back into the same words.
TEST(QuoteCommandLine, EachWordComesBackAsItWas) {
    struct Case {
        std::vector<std::string> argv;
        const char* line;
    };
    const Case cases[] = {
        {{"cmd.exe", "/c", "C:\\Spiele\\patchon.bat"}, "cmd.exe /c C:\\Spiele\\patchon.bat"},
        {{"C:\\Program Files\\Volkar\\volkarmmp.exe"}, "\"C:\\Program Files\\Volkar\\volkarmmp.exe\""},
        {{"a", ""}, "a \"\""},
        {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
        {{"C:\\dir with space\\"}, "\"C:\\dir with space\\\\\""},  // a closing backslash is doubled
        {{"a\\\\\"b"}, "\"a\\\\\\\\\\\"b\""},                        // backslashes before a quote too
        {{"tab\there"}, "\"tab\there\""},
    };
    for (const Case& c : cases) EXPECT_EQ(QuoteCommandLine(c.argv), c.line) << c.line;
}

}  // namespace
}  // namespace vk
