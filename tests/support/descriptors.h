#pragma once
// The process's own handles, for tests of what the components do when they run out of them
// or close what is not theirs. On Linux sockets are file descriptors, numbered from 0 and
// limited per process (RLIMIT_NOFILE); on Windows they are handles with no such numbers or
// limit, so the tests that need those skip there.
#include <cstddef>

namespace vk::test {

// Whether sockets share the numbers of files and a per-process limit (Linux).
bool SocketsAreDescriptors();
// Lowers the limit of open descriptors (only in a child process: a death test).
void LimitDescriptors(int count);
// Uses up every free descriptor (after LimitDescriptors).
void ExhaustDescriptors();
// A descriptor held open, to be freed later with CloseDescriptor; -1 when none is left.
int OpenSpareDescriptor();
void CloseDescriptor(int descriptor);
// The descriptor's flags (F_GETFD), -1 when it is not open; 0 where there are no descriptors.
int DescriptorFlags(int descriptor);

// Closes standard input until the object ends, so that the next socket may get descriptor 0
// (where there are no descriptors, it does nothing).
class StandardInputClosed {
public:
    StandardInputClosed();
    ~StandardInputClosed();
    StandardInputClosed(const StandardInputClosed&) = delete;
    StandardInputClosed& operator=(const StandardInputClosed&) = delete;

private:
    int saved_ = -1;
};

// How many files, sockets and other handles the process holds open (Wine 8.0 always says 0).
size_t OpenHandleCount();

}  // namespace vk::test
