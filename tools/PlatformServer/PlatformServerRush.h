// The rush server of the demo: one rush match per rush area, on a platform
// server of its own. It authenticates the demo accounts, describes the
// match (the area's card game as the match's game, tables of two), lists
// three levels (the first open all day with no entry case, the second open
// all day for one level token or beans, the third closed), lists the
// match's users with their tokens, answers the online counts with the open
// flags, and queues and un-queues players. A queued player is seated at
// his level's next count request: beside another queued player of the
// level when there is one, else beside a demo player (once he has waited
// the variant's LoneWaitMs, so that a partner who queues meanwhile plays
// him). The table plays the demo game: moves are relayed between its
// players, demo players draw when the others do, and after the last round
// the race ends: its players are free again and each gets his result (the
// winner passes with rank 1 and a ticket as his prize, with the tokens the
// next level's first entry case asks, the other fails with rank 2). A
// refresh request is answered with the asked player's record.
//
// Everything runs on the platform server's thread under one lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PlatformServer.h"
#include "PlatformServerAreaKit.h"
#include "PlatformServerDemo.h"
#include "ZuGlobalST.h"

namespace kit {

// The match's products: the ticket, the pass token and the level token.
inline constexpr uint32_t RushTicketProduct = 1000;
inline constexpr uint32_t RushPassToken = 2001;
inline constexpr uint32_t RushLevelToken = 2002;
// Refusals the client knows by number.
inline constexpr int32_t RushItemsMissing = 217;
inline constexpr int32_t RushRefused = 1;

struct TDemoRushSetup
{
    uint32_t AreaId = 0;
    std::string MatchName;
    std::string GameKey;
    // The beans trades left, read at each log-in in place of the account's
    // figure; none: the account's. The player's tickets are kept there too,
    // so that they outlast his log-in (none: each log-in starts him from
    // DemoStartTickets).
    std::shared_ptr<TDemoBalanceBook> Balances;
};

// What the other kinds of rush match change.
struct TRushAreaVariant
{
    // Every level open (the rush match keeps its last one closed).
    bool AllLevelsOpen = false;
    // A player of a table stands up after his game, still seated at his
    // level (LevelIndex); what goes back after the answer (the quick rush's
    // race result). Record is the player's own record the host keeps (and
    // answers later queues with), for the counts the variant adds. Runs
    // under the host's lock.
    std::function<void(const zu::TRushUserInfo &Player, zu::TRushUserInfo &Record, std::vector<TOutPacket> &Out)>
        OnStoodUp;
    // How long a lone queued player waits for a partner before a demo
    // player joins him (0: no wait), on Clock (milliseconds; the steady
    // clock when empty).
    uint32_t LoneWaitMs = 0;
    std::function<uint32_t()> Clock;
    // A table's game was played to its end: the result each of its players
    // gets in place of the race result (the quick rush's second race
    // result); the player's record is as the race left it, still at his
    // level; Record as for OnStoodUp. Runs under the host's lock.
    std::function<void(const zu::TRushUserInfo &Player, zu::TRushUserInfo &Record, std::vector<TOutPacket> &Out)>
        OnRaceEnded;
};

class TRushAreaHost : public TDemoAreaHost
{
public:
    TRushAreaHost(TPlatformServer &Server, std::vector<TDemoAccount> Accounts, TDemoRushSetup Setup);

    // The levels the host serves.
    const std::vector<zu::TRushLevel> &Levels() const { return FLevels; }
    void SetVariant(TRushAreaVariant Variant);

private:
    friend std::shared_ptr<TRushAreaHost> InstallRushArea(TPlatformServer &, const std::vector<TDemoAccount> &,
                                                          const TDemoRushSetup &);
    struct TPlayer
    {
        zu::TRushUserInfo Info;
        int Connection = 0; // 0: a demo player
        uint32_t QueuedAt = 0; // the clock when he queued
    };
    // A table playing the demo game: its players by seat, and the cards
    // drawn in each round, by seat (0: not yet).
    struct TRace
    {
        uint32_t Table = 0;
        uint32_t Level = 0;
        std::vector<uint32_t> Seats;
        std::vector<std::vector<uint8_t>> Cards;
    };

    std::vector<TOutPacket> OnAuth(const TReceived &R);
    std::vector<TOutPacket> OnMatchInfo(const TReceived &R);
    std::vector<TOutPacket> OnLevelList(const TReceived &R);
    std::vector<TOutPacket> OnUserList(const TReceived &R);
    std::vector<TOutPacket> OnUserCount(const TReceived &R);
    std::vector<TOutPacket> OnEnterQueue(const TReceived &R);
    std::vector<TOutPacket> OnLeaveQueue(const TReceived &R);
    std::vector<TOutPacket> OnSit(const TReceived &R);
    std::vector<TOutPacket> OnPluginData(const TReceived &R);
    std::vector<TOutPacket> OnRefreshUserInfo(const TReceived &R);

    TRace *RaceOf(uint32_t Table);
    // Sends Payload from FromUser to the table's other players.
    void Relay(const TRace &Race, uint32_t FromUser, const std::vector<uint8_t> &Payload);
    // A card drawn; the demo players follow, and the last round ends the race.
    void Drew(uint32_t Table, uint32_t UserId, uint32_t Round, uint8_t Card);
    void EndRace(uint32_t Table);

    TPlayer *PlayerOf(int Connection);
    TPlayer *FindPlayer(uint32_t UserId);
    int LevelIndexOf(uint32_t LevelId) const;
    // Seats the queued players of each level two by two (a demo player
    // fills a lone one's table); the race notices go out after Out.
    void SeatQueued(int Requester, std::vector<TOutPacket> &Out);
    uint32_t Now() const;

    TDemoRushSetup FSetup;
    TRushAreaVariant FVariant;
    std::vector<zu::TRushLevel> FLevels;
    std::vector<TPlayer> FPlayers;
    std::vector<TRace> FRaces;
    uint32_t FNextTable = 1;
    uint32_t FNextBot = 950001;
};

std::shared_ptr<TRushAreaHost> InstallRushArea(TPlatformServer &Server, const std::vector<TDemoAccount> &Accounts,
                                               const TDemoRushSetup &Setup);

} // namespace kit
