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

// The second race result of a won round at the player's level (nothing
// for a level the match does not have). Counted: the race was counted in
// the player's record already (a game played to its end). The won round goes
// into Record, the record the host answers the next level's queue with, so
// that the player's counts go on from there.
void WonRound(const TRushAreaHost &Host, const zu::TRushUserInfo &Player, bool Counted, zu::TRushUserInfo &Record,
              std::vector<TOutPacket> &Out)
{
    if (Player.LevelIndex >= Host.Levels().size())
        return;
    if (!Counted || !Player.Passed)
        Record.PassedRaceCount += 1;
    if (!Counted)
        Record.RaceCount += 1;
    Record.Passed = 1;
    const uint32_t level = Player.LevelIndex;
    const uint32_t levelId = Host.Levels()[level].BaseInfo.LevelId;
    Out.push_back(MakeOut<zu::TRushRaceResult2NotifyPacket>([&](zu::TRushRaceResult2NotifyPacket &P) {
        P.Value1 = levelId;
        P.Value3 = 0;
        P.Value4 = 1;
        P.Value5 = int64_t(100 * (level + 1));
        P.Value6 = Today();
        P.User = Player;
        P.User.State = 1;
        P.User.PassedRaceCount = Record.PassedRaceCount;
        P.User.RaceCount = Record.RaceCount;
        P.User.Passed = 1;
        P.User.Rank = 1;
    }));
}

} // namespace

std::shared_ptr<TRushAreaHost> InstallQuickRushArea(TPlatformServer &Server, const std::vector<TDemoAccount> &Accounts,
                                                    const TDemoRushSetup &Setup)
{
    std::shared_ptr<TRushAreaHost> H = InstallRushArea(Server, Accounts, Setup);
    std::weak_ptr<TRushAreaHost> weak = H;
    TRushAreaVariant quick;
    quick.AllLevelsOpen = true;
    // Both run under the host's lock; its levels never change. The player
    // wins whether he leaves his game or plays it to its end.
    quick.OnStoodUp = [weak](const zu::TRushUserInfo &Player, zu::TRushUserInfo &Record,
                             std::vector<TOutPacket> &Out) {
        if (auto host = weak.lock())
            WonRound(*host, Player, false, Record, Out);
    };
    quick.OnRaceEnded = [weak](const zu::TRushUserInfo &Player, zu::TRushUserInfo &Record,
                               std::vector<TOutPacket> &Out) {
        if (auto host = weak.lock())
            WonRound(*host, Player, true, Record, Out);
    };
    H->SetVariant(std::move(quick));
    return H;
}

} // namespace kit
