#pragma once
// The requests to end that the user or the system sends to a program with windows (Linux:
// SIGINT, SIGTERM, SIGHUP; Windows: Ctrl+C, Ctrl+Break, closing the console, logging off), as
// a socket that becomes readable: the event loop watches it like any other socket, so the end
// is handled on the main thread, between two handlers.
namespace vk {

class StopSignal {
public:
    // Takes the requests for this process. One StopSignal at a time holds them: a second one
    // (or one whose socket could not be made) has socket() -1 and never fires.
    StopSignal();
    // Gives the requests back to the system's default handling. On Windows a console that is
    // closing waits for this (a few seconds at most), so what the shutdown saves is saved.
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Readable once a request has come; -1 when this one holds no requests.
    int socket() const { return socket_; }
    // Takes what has arrived without waiting; true when a request had come.
    bool take();

private:
    int socket_ = -1;  // the end the loop watches
    int sender_ = -1;  // the end the signal handler writes to
};

}  // namespace vk
