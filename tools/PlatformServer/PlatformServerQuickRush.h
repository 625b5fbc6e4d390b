// The demo's quick rush: the rush match of PlatformServerRush with every
// level open, whose player wins each round he plays against the demo
// player. When he stands up after a game the server tells him the round's
// result in the second race-result notice (passed, first at his table), so
// that the client queues him on the next level, until he wins the last.
#pragma once

#include <memory>
#include <vector>

#include "PlatformServerRush.h"

namespace kit {

std::shared_ptr<TRushAreaHost> InstallQuickRushArea(TPlatformServer &Server, const std::vector<TDemoAccount> &Accounts,
                                                    const TDemoRushSetup &Setup);

} // namespace kit
