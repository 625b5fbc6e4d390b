// A private X server (Xvfb) for tests that need a display connection: it is
// started on a free display number, DISPLAY points at it while the object
// lives, and it is stopped and reaped at the end. The process also gets a
// private session bus (SessionBus.h) for the programs on that display.
#pragma once

#include <string>
#include <sys/types.h>

namespace kit {

class TXvfb
{
public:
    // Waits at most TimeoutMs for the server to come up.
    explicit TXvfb(int TimeoutMs = 20000);
    ~TXvfb();
    TXvfb(const TXvfb &) = delete;
    TXvfb &operator=(const TXvfb &) = delete;

    // False when Xvfb is missing or did not start.
    bool Ok() const { return !FDisplay.empty(); }
    const std::string &Display() const { return FDisplay; }
    pid_t Pid() const { return FPid; }

private:
    pid_t FPid = -1;
    // The process that started the server: a forked copy (a death test's
    // child) that ends leaves the server to it.
    pid_t FOwner = -1;
    std::string FDisplay;
    std::string FOldDisplay;
    bool FHadDisplay = false;
};

} // namespace kit
