/*
 * Checks the names, the version answer and the key that the client deciphers, against their plain
 * development values. It also checks that text enciphered with the client's own key deciphers
 * back, keeping a byte above 0x7F.
 */
#include <gtest/gtest.h>

#include <string>

#include "client/core/cipher_names.h"
#include "tests/support/programs.h"

namespace vk {
namespace {

TEST(CipherNames, DevelopmentDefaultsDecipher) {
    // A program is named with its system's separator (and ".exe" on Windows).
    EXPECT_EQ(OwnExecutablePattern(), test::AnyFolderPattern("wdnplyr" VK_EXE_SUFFIX));
    EXPECT_EQ(BareName(OwnExecutablePattern()), "wdnplyr" VK_EXE_SUFFIX);
    EXPECT_EQ(CompanionPattern(), test::AnyFolderPattern("wdnhelp.exe"));
    EXPECT_EQ(BareName(CompanionPattern()), "wdnhelp.exe");
    // The held file names are numbered from 0, each under "data\\".
    for (int i = 0; i < kHeldFileCount; ++i) EXPECT_EQ(HeldFileName(i), "data\\volkar" + std::to_string(i) + ".ted");
    EXPECT_EQ(HeldFileName(5), "");
    EXPECT_EQ(TedPatternList(), "volkar?.ted");
    EXPECT_EQ(VersionAnswer(), "2.2.0.1");
    // Only the first and last bytes of the program key are checked.
    EXPECT_EQ(ProgramKey()[0], 0);
    EXPECT_EQ(ProgramKey()[31], 0x1f);
    EXPECT_EQ(DecipherText(EncipherText("crc=12\xC8")), "crc=12\xC8");
}

}  // namespace
}  // namespace vk
