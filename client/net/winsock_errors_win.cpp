#include "client/net/winsock_errors.h"

#include <winsock2.h>

namespace vk {

// Winsock reports its own numbers: nothing to map.
int WinsockError(int systemError) { return systemError; }

// getaddrinfo and getnameinfo return Winsock numbers too (EAI_NONAME is WSAHOST_NOT_FOUND).
int WinsockResolverError(int code) { return code; }

int WSASetLastErrorFromErrno() {
    WSASetLastError(::WSAGetLastError());
    return WSAGetLastError();
}

}  // namespace vk
