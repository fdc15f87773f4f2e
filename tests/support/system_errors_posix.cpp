/*
 * Maps names to errno and getaddrinfo constants through a table built on the first call; an
 * unlisted name gives -1, and SetSystemError sets the calling thread's errno.
 */
#include <netdb.h>

#include <cerrno>
#include <map>

#include "tests/support/system_errors.h"

namespace vk::test {

int SystemErrorNamed(const std::string& name) {
    // EWOULDBLOCK and EAGAIN are listed apart, so either name finds its constant even where both
    // share one value.
    static const std::map<std::string, int> numbers = {
        {"EINTR", EINTR},
        {"EACCES", EACCES},
        {"EINVAL", EINVAL},
        {"EMFILE", EMFILE},
        {"EWOULDBLOCK", EWOULDBLOCK},
        {"EAGAIN", EAGAIN},
        {"EINPROGRESS", EINPROGRESS},
        {"ENOTSOCK", ENOTSOCK},
        {"EBADF", EBADF},
        {"EMSGSIZE", EMSGSIZE},
        {"EADDRINUSE", EADDRINUSE},
        {"EADDRNOTAVAIL", EADDRNOTAVAIL},
        {"ENETUNREACH", ENETUNREACH},
        {"ECONNRESET", ECONNRESET},
        {"ENOTCONN", ENOTCONN},
        {"ESHUTDOWN", ESHUTDOWN},
        {"EPIPE", EPIPE},
        {"ETIMEDOUT", ETIMEDOUT},
        {"ECONNREFUSED", ECONNREFUSED},
        {"EHOSTUNREACH", EHOSTUNREACH},
        {"EIO", EIO},
        {"EAI_NONAME", EAI_NONAME},
        {"EAI_AGAIN", EAI_AGAIN},
        {"EAI_FAIL", EAI_FAIL},
    };
    auto it = numbers.find(name);
    return it == numbers.end() ? -1 : it->second;
}

void SetSystemError(int number) { errno = number; }

}  // namespace vk::test
