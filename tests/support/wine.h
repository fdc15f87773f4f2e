#pragma once
// Whether the test runs under Wine, for the few behaviours in which Wine departs from Windows:
// such a test is named ...NeedsWindows and skips under Wine, saying what Wine does instead.
namespace vk::test {

bool UnderWine();

}  // namespace vk::test
