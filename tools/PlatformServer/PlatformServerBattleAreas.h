// The demo's battle areas, each on a Battle server of its own: a platform
// server on a free loopback TCP port that lists and serves that area's
// rooms alone. The Battle room-list request names no area, so the address
// the battle catalogue gives an area is what keeps one area's rooms out of
// another's hall.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "PlatformServer.h"
#include "PlatformServerDemo.h"

namespace kit {

class TDemoBattleServers
{
public:
    // Starts one server per battle area of the data. Raises
    // std::runtime_error when a server cannot start.
    explicit TDemoBattleServers(const std::shared_ptr<TDemoData> &Shared);
    ~TDemoBattleServers();
    TDemoBattleServers(const TDemoBattleServers &) = delete;
    TDemoBattleServers &operator=(const TDemoBattleServers &) = delete;

    // The TCP port of an area's Battle server, 0 for an unknown area.
    uint16_t PortOf(uint32_t AreaId) const;

private:
    std::map<uint32_t, std::unique_ptr<TPlatformServer>> FServers;
};

} // namespace kit
