/*
 * Descriptor helpers for Linux. LimitDescriptors lowers RLIMIT_NOFILE, ExhaustDescriptors fills
 * every free number with duplicates of one /dev/null descriptor, and StandardInputClosed frees
 * number 0 for the next socket and later puts standard input back. OpenHandleCount counts the
 * entries of /proc/self/fd.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "tests/support/descriptors.h"

namespace vk::test {

bool SocketsAreDescriptors() { return true; }

void LimitDescriptors(int count) {
    rlimit few{static_cast<rlim_t>(count), static_cast<rlim_t>(count)};
    // The soft and hard limits are both set to count, so the process cannot raise them again.
    setrlimit(RLIMIT_NOFILE, &few);
}

void ExhaustDescriptors() {
    const int base = ::open("/dev/null", O_RDONLY);
    if (base < 0) return;  // none left already
    // Each dup takes the lowest free number until none is left. None of them is ever closed.
    while (::dup(base) >= 0) {
    }
}

int OpenSpareDescriptor() { return ::open("/dev/null", O_RDONLY); }
void CloseDescriptor(int descriptor) { ::close(descriptor); }
int DescriptorFlags(int descriptor) { return fcntl(descriptor, F_GETFD); }

// Standard input is saved under a new number before 0 is closed. Because 0 is then the lowest free
// number, the next socket receives it.
StandardInputClosed::StandardInputClosed() : saved_(::dup(0)) { ::close(0); }

StandardInputClosed::~StandardInputClosed() {
    // If the dup failed, there is nothing to restore, and descriptor 0 stays closed.
    if (saved_ < 0) return;
    ::dup2(saved_, 0);
    ::close(saved_);
}

size_t OpenHandleCount() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}

}  // namespace vk::test
