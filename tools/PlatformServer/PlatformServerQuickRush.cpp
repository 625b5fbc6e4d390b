#include "PlatformServerQuickRush.h"

#include <ctime>

#include "ZuRushPacket.h"

namespace kit {

namespace {

// Today as a day count since 1899-12-30.
double Today()
{
    return double(std::time(nullptr) / 86400 + 25569);
}

} // namespace

std::shared_ptr<TRushAreaHost> InstallQuickRushArea(TPlatformServer &Server, const std::vector<TDemoAccount> &Accounts,
                                                    const TDemoRushSetup &Setup)
{
    std::shared_ptr<TRushAreaHost> H = InstallRushArea(Server, Accounts, Setup);
    std::weak_ptr<TRushAreaHost> weak = H;
    TRushAreaVariant quick;
    quick.AllLevelsOpen = true;
    // Runs under the host's lock; its levels never change.
    quick.OnStoodUp = [weak](const zu::TRushUserInfo &Player, std::vector<TOutPacket> &Out) {
        auto host = weak.lock();
        if (!host || Player.LevelIndex >= host->Levels().size())
            return;
        const uint32_t level = Player.LevelIndex;
        const uint32_t levelId = host->Levels()[level].BaseInfo.LevelId;
        Out.push_back(MakeOut<zu::TRushRaceResult2NotifyPacket>([&](zu::TRushRaceResult2NotifyPacket &P) {
            P.Value1 = levelId;
            P.Value3 = 0;
            P.Value4 = 1;
            P.Value5 = int64_t(100 * (level + 1));
            P.Value6 = Today();
            P.User = Player;
            P.User.State = 1;
            P.User.Passed = 1;
            P.User.Rank = 1;
            P.User.PassedRaceCount += 1;
            P.User.RaceCount += 1;
        }));
    };
    H->SetVariant(std::move(quick));
    return H;
}

} // namespace kit
