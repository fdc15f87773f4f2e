/*
 * Linux builds never run under Wine, so this is always false.
 */
#include "tests/support/wine.h"

namespace vk::test {

bool UnderWine() { return false; }

}  // namespace vk::test
