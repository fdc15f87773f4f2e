#pragma once
// The operator's ways of ending the run from outside, besides "q": each runs the normal shutdown
// (every block lifted, the log closed, the batch file run). On Linux SIGINT, SIGTERM and SIGHUP;
// on Windows Ctrl+C, Ctrl+Break and closing the console window.

namespace vkst {

// Installs the handlers for the run (when active) and puts the previous ones back afterwards.
class StopSignals {
public:
    explicit StopSignals(bool active);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // Called once the shutdown has run: a system that ends the process as soon as the handler
    // returns (a closed console window) is held back until then.
    void shutdownDone();

private:
    bool active_;
};

// True once a stop has been asked for while the handlers are installed.
bool stopSignalled();

}  // namespace vkst
