// The card server of the demo: one card area on one platform server's TCP
// port. It authenticates the demo accounts, lists the area's rooms (with and
// without password), lets users enter and leave rooms, sit and stand in both
// seat modes, kick and invite, keeps each table's rule, starts a table's game
// once two or more seated players are ready, relays the game plug-in's data
// between the players of a table and ends the game when the demo game ("high
// card", five rounds) is over or a player stands up.
//
// Seating readies a player (unless the area says otherwise); a seated
// player's sit request for the own seat (or with chair -1 at the own table)
// readies him, again after a game too. Rooms
// with demo players ("bots") seat one beside a real player who sits alone,
// and the bots draw their card of each round as soon as a real player drew.
//
// Everything runs on the platform server's thread; the state is locked, so
// tests may read it from their own.
#pragma once

#include <array>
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

class TBigRoomHost;

// Caps on what the demo serves, so that a configuration cannot make the
// clients allocate without bound.
inline constexpr uint32_t CardMaxTables = 200;
inline constexpr uint32_t CardMaxChairs = 10;

// Refusal codes the client knows by number.
inline constexpr int32_t CardTablePasswordWrong = 227;
inline constexpr int32_t CardBeansBelowTableMin = 215;
inline constexpr int32_t CardBeansAboveTableMax = 217;
// Every other refusal of this server.
inline constexpr int32_t CardRefused = 1;
// The small horn: its fee, and the refusal when the sender's beans are short.
inline constexpr int64_t CardHornFee = 5000;
inline constexpr int32_t CardHornBeansShort = 201;

struct TDemoCardRoomSetup
{
    uint32_t RoomId = 0;
    std::string Name;
    std::string Password; // empty: anyone enters
    uint32_t TableBase = 0;
    uint32_t TableCount = 0;
    uint32_t UserLimit = 100;
    std::string WelcomeText;
    std::string StartText;
    bool Bots = false;
    // Pushed as a system message (0x503D) to each user entering; none when empty.
    std::string SystemMessage;
};

struct TDemoCardAreaSetup
{
    uint32_t AreaId = 0;
    std::string AreaName;
    std::string GameKey;
    uint32_t Chairs = 4;
    bool ServerSeats = false; // the server picks the chair; players only get ready
    // Chair mode: sitting readies the player (else his sit request for his
    // own seat does). In server-seat mode the sit request is the ready.
    bool ReadyOnSit = true;
    std::string AreaPassword; // asked before the room list when not empty
    // Table-rule settings of the log-in answer: own rules allowed, then the
    // {min, max} ranges of entry minimum, entry maximum, leave-below, rate.
    bool RulesAllowed = true;
    std::array<uint32_t, 8> RuleRanges{100, 100000, 1000, 2000000, 0, 500, 1, 10};
    std::vector<TDemoCardRoomSetup> Rooms;
    // The beans the demo's areas share (trades, horn fees): a log-in reads
    // them, a horn's fee is written there. None: the data file's figures.
    std::shared_ptr<TDemoBalanceBook> Balances;
};

// The rooms of a demo area: a practice room with bots (not in an area for
// players only), a room for players among themselves and a room with
// password "8888".
TDemoCardAreaSetup DefaultCardArea(const TDemoCardGame &Game, const TDemoCardArea &Area);

// One user as the server holds him (connection 0: a bot).
struct TCardSeatUser
{
    zu::TCardUserInfo Info;
    int Connection = 0;
    uint32_t RoomId = 0; // 0: in no room
};

class TCardAreaHost : public TDemoAreaHost
{
public:
    TCardAreaHost(TPlatformServer &Server, std::vector<TDemoAccount> Accounts, TDemoCardAreaSetup Setup);

    // Test views (copies taken under the lock).
    std::vector<TCardSeatUser> Users() const;
    bool TableGaming(uint32_t RoomId, int32_t Table) const;
    int GamesStarted() const;
    int GamesEnded() const;
    // New balances of an account (after an exchange): kept for its next
    // log-in and, while it is logged in, pushed to it (0x5035).
    void UpdateUserBalance(uint32_t UserId, int64_t Beans, int64_t Coins);

private:
    friend std::shared_ptr<TCardAreaHost> InstallCardArea(TPlatformServer &, const std::vector<TDemoAccount> &,
                                                          const struct TDemoCardAreaSetup &);
    struct TTable : TDemoTable
    {
        zu::TCardUserFirstEnterTableRule Rule; // the first sitter's, when he set one
        uint32_t Owner = 0;
    };
    struct TRoom
    {
        TDemoCardRoomSetup Setup;
        std::vector<TTable> Tables;
    };

    // The requests; each runs under FLock.
    std::vector<TOutPacket> OnAuth(const TReceived &R);
    std::vector<TOutPacket> OnRoomList(const TReceived &R);
    std::vector<TOutPacket> OnEnterRoom(const TReceived &R);
    std::vector<TOutPacket> OnSit(const TReceived &R);
    std::vector<TOutPacket> OnKick(const TReceived &R);
    void OnInvite(const TReceived &R);
    void OnChat(const TReceived &R);
    std::vector<TOutPacket> OnUserNum(const TReceived &R);
    void OnPluginData(const TReceived &R);
    // The small horn and the room's system message (PlatformServerHorn.cpp).
    std::vector<TOutPacket> OnBroadcast(const TReceived &R);
    void AddSystemMessage(const TRoom &Room, std::vector<TOutPacket> &Out) const;

    // Everything below runs under FLock.
    TCardSeatUser *UserOfConnection(int Connection);
    TCardSeatUser *FindUser(uint32_t UserId);
    TRoom *FindRoom(uint32_t RoomId);
    TTable *TableOf(TRoom &Room, int32_t Table);
    void DropGoneConnections();
    void LeaveRoom(TCardSeatUser &U);
    // Frees the user's seat and tells the room; ends a game in play there.
    void StandUp(TCardSeatUser &U, bool TellSelf);
    void Seat(TRoom &Room, int32_t Table, int32_t Chair, TCardSeatUser &U, const zu::TCardUserFirstEnterTableRule &Rule,
              int SkipConnection);
    void SetReady(TRoom &Room, TCardSeatUser &U);
    void MaybeStart(TRoom &Room, int32_t Table);
    void EndGame(TRoom &Room, int32_t Table);
    void SeatBot(TRoom &Room, int32_t Table);
    void BotsDraw(TRoom &Room, int32_t Table, uint32_t Round);
    void Relay(TRoom &Room, int32_t Table, uint32_t FromUser, const std::vector<uint8_t> &Payload);
    void NoteDraw(TRoom &Room, int32_t Table, uint32_t UserId, uint32_t Round);
    // Sends to every connected user of the room but Skip.
    void ToRoom(const TRoom &Room, const std::function<TOutPacket()> &Make, int Skip = 0);
    void ToTable(const TRoom &Room, int32_t Table, const std::function<TOutPacket()> &Make, int Skip = 0);
    zu::TCardRoomServerInfo RoomInfo(const TRoom &Room) const;
    uint32_t RoomUserCount(uint32_t RoomId) const;

    TDemoCardAreaSetup FSetup;
    std::vector<TRoom> FRooms;
    std::vector<TCardSeatUser> FUsers; // logged in, and the bots
    uint32_t FNextBot = 900001;
    int FGamesStarted = 0;
    int FGamesEnded = 0;
};

// Installs the card server of one area on Server; the returned object holds
// the state and must outlive the server's serving.
std::shared_ptr<TCardAreaHost> InstallCardArea(TPlatformServer &Server, const std::vector<TDemoAccount> &Accounts,
                                               const TDemoCardAreaSetup &Setup);

// The card servers of every card area of the demo data, each on a platform
// server of its own (the card log-in names no area: the port does).
class TDemoCardServers
{
public:
    explicit TDemoCardServers(const TDemoData &Data);
    ~TDemoCardServers();
    // The TCP port of an area's card server, 0 for an unknown area.
    uint16_t PortOf(uint32_t AreaId) const;
    // The event lines of every area since the last call.
    std::vector<std::string> NewEvents();
    // Lets the big rooms arrange what is due.
    void Tick();
    // TCardAreaHost::UpdateUserBalance in every card area, and the data's
    // balance book the Login server answers from.
    void UpdateUserBalance(uint32_t UserId, int64_t Beans, int64_t Coins);
    // The book of beans every area and the exchange share.
    std::shared_ptr<TDemoBalanceBook> Balances() const { return FBalances; }

private:
    struct TEntry
    {
        uint32_t AreaId = 0;
        std::unique_ptr<TPlatformServer> Server;
        std::shared_ptr<TCardAreaHost> Area;
        std::shared_ptr<class TRushAreaHost> Rush; // in place of Area for a rush match
        std::shared_ptr<TBigRoomHost> BigRoom; // in place of Area
        size_t EventsShown = 0;
    };
    std::vector<TEntry> FEntries;
    std::shared_ptr<TDemoBalanceBook> FBalances;
};

} // namespace kit
