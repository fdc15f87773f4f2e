#pragma once
// The system's own error numbers by their names ("ECONNREFUSED", "EAI_NONAME"), as the socket
// calls report them: errno and getaddrinfo values on Linux, Winsock numbers on Windows. A name
// the system does not have gives -1.
#include <string>

namespace vk::test {

int SystemErrorNamed(const std::string& name);
// Makes number the calling thread's last system error (errno, or WSASetLastError).
void SetSystemError(int number);

}  // namespace vk::test
