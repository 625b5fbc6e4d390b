// Facts about this machine and process: ids, the host name and its
// addresses, and the network adapter's hardware address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/WinTypes.h"

namespace win {

DWORD GetCurrentProcessId();
// The kernel's id of the calling thread.
DWORD GetCurrentThreadId();

// The host's name (gethostname), at most 250 characters; empty on failure.
std::string GetHostName();
// The IPv4 addresses the host's name resolves to, as dotted text, in the
// resolver's order; empty when the name does not resolve.
std::vector<std::string> GetHostAddresses(std::string_view HostName);

// The hardware address of the first network interface under the sysfs
// folder (/sys/class/net unless set) that is not a loopback and has an
// address other than all zeros, as "XX-XX-XX-XX-XX-XX" (upper-case hex).
// Interfaces backed by a device come first, then the rest; within each,
// by interface index. Empty when there is none.
std::string GetMacAddressText();
// Folder read by GetMacAddressText (tests give a fake one); empty restores
// /sys/class/net.
void SetNetClassRoot(std::string_view NativePath);

} // namespace win
