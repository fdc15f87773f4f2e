/*
 * Windows side of the descriptor helpers. Sockets are handles there, with no shared numbers or
 * limit, so most helpers do nothing or report none.
 */
#include <windows.h>

#include "tests/support/descriptors.h"

namespace vk::test {

bool SocketsAreDescriptors() { return false; }
void LimitDescriptors(int) {}
void ExhaustDescriptors() {}
int OpenSpareDescriptor() { return -1; }
void CloseDescriptor(int) {}
int DescriptorFlags(int) { return 0; }

StandardInputClosed::StandardInputClosed() {}
StandardInputClosed::~StandardInputClosed() {}

size_t OpenHandleCount() {
    DWORD count = 0;
    // If the call fails, count stays 0 and 0 is returned.
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

}  // namespace vk::test
