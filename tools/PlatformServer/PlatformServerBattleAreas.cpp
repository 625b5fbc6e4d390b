/*
 * Runs one Battle server per distinct area id: the constructor installs an area's rooms before
 * starting its server, PortOf then looks the port up by area id, and the destructor stops them
 * all.
 */
#include "PlatformServerBattleAreas.h"

#include "PlatformServerBattle.h"

namespace kit {

TDemoBattleServers::TDemoBattleServers(const std::shared_ptr<TDemoData> &Shared)
{
    for (const TDemoBattleGame &g : Shared->BattleGames)
        for (const TDemoBattleArea &a : g.Areas) {
            if (FServers.count(a.AreaId))
                continue; // an area id twice in the data: its first server serves it
            auto server = std::make_unique<TPlatformServer>();
            InstallBattleServer(*server, Shared, a.AreaId);
            server->Start();
            // Only a started server enters the map, so PortOf and the destructor meet no other
            // kind.
            FServers[a.AreaId] = std::move(server);
        }
}

TDemoBattleServers::~TDemoBattleServers()
{
    for (auto &[area, server] : FServers)
        server->Stop();
}

uint16_t TDemoBattleServers::PortOf(uint32_t AreaId) const
{
    auto at = FServers.find(AreaId);
    return at == FServers.end() ? 0 : at->second->TcpPort();
}

} // namespace kit
