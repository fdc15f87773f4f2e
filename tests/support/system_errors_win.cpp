#include <winsock2.h>
#include <ws2tcpip.h>

#include <map>

#include "tests/support/system_errors.h"

namespace vk::test {

// Winsock names its numbers like the errno values they stand for; a broken pipe and a bad file
// are no socket errors there.
int SystemErrorNamed(const std::string& name) {
    static const std::map<std::string, int> numbers = {
        {"EINTR", WSAEINTR},
        {"EACCES", WSAEACCES},
        {"EINVAL", WSAEINVAL},
        {"EMFILE", WSAEMFILE},
        {"EWOULDBLOCK", WSAEWOULDBLOCK},
        {"EINPROGRESS", WSAEINPROGRESS},
        {"ENOTSOCK", WSAENOTSOCK},
        {"EMSGSIZE", WSAEMSGSIZE},
        {"EADDRINUSE", WSAEADDRINUSE},
        {"EADDRNOTAVAIL", WSAEADDRNOTAVAIL},
        {"ENETUNREACH", WSAENETUNREACH},
        {"ECONNRESET", WSAECONNRESET},
        {"ENOTCONN", WSAENOTCONN},
        {"ESHUTDOWN", WSAESHUTDOWN},
        {"ETIMEDOUT", WSAETIMEDOUT},
        {"ECONNREFUSED", WSAECONNREFUSED},
        {"EHOSTUNREACH", WSAEHOSTUNREACH},
        {"EAI_NONAME", EAI_NONAME},
        {"EAI_AGAIN", EAI_AGAIN},
        {"EAI_FAIL", EAI_FAIL},
    };
    auto it = numbers.find(name);
    return it == numbers.end() ? -1 : it->second;
}

void SetSystemError(int number) { WSASetLastError(number); }

}  // namespace vk::test
