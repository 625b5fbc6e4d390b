// A copy of the demo installation for one client of its own (one client
// runs per installation folder), pointed at local servers. Shared by the
// run tests and the start-up benchmark, so it needs no test framework.
#pragma once

#include <string>

namespace kit {

// Copies the installation folder From to To, recursively; false when it
// cannot.
bool CopyDemoInstall(const std::string &From, const std::string &To);

// Points the copy Install of the installation From at the local servers:
// the platform server's ports in the server list, the web server's port in
// the URL table, the registry's library paths inside the copy. Its hall
// and demo card game are up to date with the demo update site, so a start
// goes straight to the log-in and an area opens without an install. A
// returning player (not NewPlayer) has switched the card-game guide off.
// ExchangePort (when not 0): the platform server's exchange service, in the
// URL table in place of the installation's fixed port.
void PointDemoInstall(const std::string &From, const std::string &Install, int UdpPort, int TcpPort, int WebPort,
                      bool NewPlayer = false, int ExchangePort = 0);

} // namespace kit
