#pragma once
// Standard input read without waiting, and the requests to end that the console or the
// system sends, for the client without a display.
#include <string>

namespace vk {

// Appends whatever has arrived on standard input (a pipe, a file or a console) without
// waiting for more; false once the input has ended and everything was taken.
bool ReadAvailableInput(std::string& out);

// Calls onRequest when the user or the system asks the program to end (Linux: SIGINT, SIGTERM,
// SIGHUP; Windows: Ctrl+C, Ctrl+Break, closing the console). onRequest runs in a signal handler
// or a thread of the system's: it may only set an atomic flag.
void OnEndRequest(void (*onRequest)());

}  // namespace vk
