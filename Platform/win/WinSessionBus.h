// Questions to the desktop session's message bus (D-Bus), the bus that
// DBUS_SESSION_BUS_ADDRESS names: whether a desktop service is there.
#pragma once

namespace win {

// Whether a program on the session's message bus answers to the well-known
// Name: one owns the name now, or the bus starts one for it when asked.
// False without a bus address, when the bus cannot be reached, and when it
// has not answered within TimeoutMs in all (a bus that hangs never holds
// the caller longer).
bool SessionBusNameAvailable(const char *Name, int TimeoutMs);

} // namespace win
