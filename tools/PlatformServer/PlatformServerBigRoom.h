// The card server of a demo big room: one card area whose one room the
// server picks for the player and whose tables it arranges itself. It
// authenticates the demo accounts, offers its room, lets users enter; a sit
// request queues the player (result 210). Once the oldest waiting player
// has waited ArrangeDelayMs on the host's clock, the waiting players (up to
// a table's chairs) are arranged at a new table; a player who waits alone
// gets a demo player after BotDelayMs and each real player is told the game with the
// table's users (0x503E). The host relays the game plug-in's data among the
// table, lets the demo players draw their cards, and ends the game when the
// demo game's five rounds are drawn. A player standing up, or leaving, in a
// game ends it for the table: the others are told the table is cleaned.
//
// Its room also carries the people side: users entering and leaving are
// announced to the room (0x5021, 0x5023), private chat goes to its one
// addressee (0x500F), a user is found by name for a private chat (0x5010),
// the small horn takes its fee and is heard by the room (0x501B, 0x5037,
// 0x5035), and a user entering gets the room's system message (0x503D).
//
// The clock is the setup's (tests give their fake clock); Tick arranges
// what is due, and every request does too. Everything runs under one lock:
// the platform server's thread calls the requests, tests and the program
// call Tick and the views from their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PlatformServerAreaKit.h"
#include "PlatformServerDemo.h"
#include "ZuGlobalST.h"

namespace kit {

// The result of a sit request in a big room: queued for arranging.
inline constexpr int32_t BigRoomQueued = 210;

struct TDemoBigRoomSetup
{
    uint32_t AreaId = 0;
    std::string AreaName;
    std::string GameKey;
    uint32_t Chairs = 4;
    uint32_t RoomId = 0;
    std::string RoomName = "休闲大厅";
    std::string WelcomeText;
    std::string StartText; // the room's plug-in start text
    bool Anonymous = false; // other players' names and faces hidden
    bool Bots = true;       // a lone player is arranged with a demo player
    std::string SystemMessage; // pushed to each user entering; none when empty
    // Players waiting together are arranged once the oldest has waited
    // ArrangeDelayMs; a player waiting alone is given a demo player after
    // BotDelayMs (another player may come meanwhile).
    uint32_t ArrangeDelayMs = 3000;
    uint32_t BotDelayMs = 10000;
    // Milliseconds; none: the steady clock.
    std::function<uint32_t()> Clock;
    // The beans trades left, read at each log-in in place of the account's
    // figure; none: the account's.
    std::shared_ptr<TDemoBalanceBook> Balances;
};

// The big room of a demo area.
TDemoBigRoomSetup DefaultBigRoomArea(const TDemoCardGame &Game, const TDemoCardArea &Area);

class TBigRoomHost : public TDemoAreaHost
{
public:
    TBigRoomHost(TPlatformServer &Server, std::vector<TDemoAccount> Accounts, TDemoBigRoomSetup Setup);

    // Arranges the waiting players when the oldest has waited long enough.
    void Tick();

    // Test views (copies taken under the lock).
    struct TPlayerView
    {
        zu::TCardUserInfo Info;
        bool Bot = false;
        bool InRoom = false;
        bool Queued = false;
    };
    std::vector<TPlayerView> Players() const;
    int GamesStarted() const;
    int GamesEnded() const;

private:
    friend std::shared_ptr<TBigRoomHost> InstallBigRoomArea(TPlatformServer &, const std::vector<TDemoAccount> &,
                                                            const TDemoBigRoomSetup &);
    struct TPlayer
    {
        zu::TCardUserInfo Info;
        int Connection = 0; // 0: a demo player
        bool InRoom = false;
        bool Queued = false;
        uint32_t QueuedAt = 0;
    };
    struct TGame : TDemoTable
    {
        int32_t Table = 0;
    };

    std::vector<TOutPacket> OnAuth(const TReceived &R);
    std::vector<TOutPacket> OnRoomList(const TReceived &R);
    std::vector<TOutPacket> OnEnterRoom(const TReceived &R);
    std::vector<TOutPacket> OnSit(const TReceived &R);
    std::vector<TOutPacket> OnUserNum(const TReceived &R);
    std::vector<TOutPacket> OnFindChatUser(const TReceived &R);
    std::vector<TOutPacket> OnBroadcast(const TReceived &R);
    void OnChat(const TReceived &R);
    void OnPluginData(const TReceived &R);

    // Everything below runs under FLock.
    uint32_t Now() const;
    void Arrange();
    TPlayer *PlayerOfConnection(int Connection);
    TPlayer *FindPlayer(uint32_t UserId);
    TGame *GameOf(int32_t Table);
    void DropGoneConnections();
    // The player leaves his table; a game in play there ends and the
    // table's other players are told it is cleaned.
    void LeaveTable(TPlayer &P);
    void DissolveIfEmpty(int32_t Table);
    void EndGame(TGame &G);
    void NoteDraw(TGame &G, uint32_t UserId, uint32_t Round);
    void BotsDraw(TGame &G, uint32_t Round);
    void Relay(const TGame &G, uint32_t FromUser, const std::vector<uint8_t> &Payload);
    void ToTable(const TGame &G, const std::function<TOutPacket()> &Make, int Skip = 0);
    // To every real player in the room but Skip's connection.
    void ToRoom(const std::function<TOutPacket()> &Make, int Skip = 0);
    // The room hears that P left it.
    void AnnounceLeave(const TPlayer &P);
    uint32_t RoomUserCount() const;

    TDemoBigRoomSetup FSetup;
    std::vector<TPlayer> FPlayers; // logged in, and the demo players
    std::vector<TGame> FGames;
    int32_t FNextTable = 0;
    int FGamesStarted = 0;
    int FGamesEnded = 0;
};

// Installs the big room's card server on Server; the returned object holds
// the state and must outlive the server's serving.
std::shared_ptr<TBigRoomHost> InstallBigRoomArea(TPlatformServer &Server, const std::vector<TDemoAccount> &Accounts,
                                                 const TDemoBigRoomSetup &Setup);

} // namespace kit
