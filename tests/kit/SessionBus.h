// A private D-Bus session bus for tests that start a desktop (an X server
// of their own and the programs on it). The toolkits on that desktop reach
// for a session bus; whether the calling shell has one must not change what
// a test sees, so the test process gets a bus of its own: a dbus-daemon
// without any service to start, listening on an abstract socket. Its
// address goes into DBUS_SESSION_BUS_ADDRESS of this process (and so of the
// programs it starts) until the process ends; the daemon ends with it. As
// the bus offers no accessibility bus, NO_AT_BRIDGE=1 keeps the toolkit from
// looking for one.
#pragma once

#include <string>

namespace kit {

// Starts the bus the first time (waiting at most TimeoutMs for its address)
// and points DBUS_SESSION_BUS_ADDRESS at it, again on every call; later
// calls give the same address. Empty when dbus-daemon is missing or did not
// come up: the environment is then left as it was.
const std::string &PrivateSessionBus(int TimeoutMs = 20000);

// A program of the test's own on the session bus (the one that
// DBUS_SESSION_BUS_ADDRESS names when made) that owns a well-known name
// while the object lives, as a desktop service would. It answers no calls:
// the bus itself says who owns a name.
class TBusNameOwner
{
public:
    explicit TBusNameOwner(const std::string &Name);
    ~TBusNameOwner();
    TBusNameOwner(const TBusNameOwner &) = delete;
    TBusNameOwner &operator=(const TBusNameOwner &) = delete;

    // False when the bus could not be reached or gave the name to another.
    bool Owns() const { return FOwns; }

private:
    void *FConnection = nullptr;
    bool FOwns = false;
};

} // namespace kit
