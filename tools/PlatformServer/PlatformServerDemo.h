// The default script of the platform server: plausible demo data read from a
// data file, so that the server can run on its own for the run command.
//
// Data file (GBK text, one "key=value" a line, '#' starts a comment):
//   account=<user id>,<login name>,<password digest>,<nick name>,<level>,<beans>
//   online=<user number pushed to a client after its log-in (0x2005)>
//   battlegame=<game id>,<name>,<program file names separated by '|'>
//   battlearea=<game id>,<area id>,<name>,<user count>
//   offline=<login name>: that account is pushed a forced log-out (0x2004)
//     once its hall is up (after its Bulletin log-in)
//   filter=<rule line>: one word-filter rule (kind|word|...), in order
//   cardcatalog=<catalogue id>,<name>
//   cardgame=<catalogue id>,<game key>,<name>,<chairs per table>[,server]
//     ("server": the card server seats the players, who only get ready)
//   cardarea=<game key>,<area id>,<name>,<user count>[,<area password>]
//     ("<password, maybe empty>,players": no practice room with demo players;
//     ",bigroom" in its place: a big room, the server arranging the tables)
//   webcatalog=<id>,<name>
//   servicecatalog=<id>,<name>
//   the links, web types, web games and service links of the lists
//   (PlatformServerDemoLists.h)
//   notice=<area ids separated by '|', 0 for every area>,<notice id>,<text>:
//     a bulletin notice (0x8009) pushed to each Bulletin session (with the
//     answer to its first keep-alive)
//   loginbroad=<message id>,<text, '|' between lines>: a broadcast of the Login server (0x2006)
//     pushed to each Login session once its hall is up (after its Bulletin
//     log-in)
// An account logs in by its login name or by its user id typed as the name.
// Each battle area is served by a Battle server on a port of its own
// (PlatformServerBattleAreas.h; this server's own TCP port serves every
// battle area's rooms as well); each card area by a card server on a port
// of its own (PlatformServerCards.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PlatformServer.h"
#include "PlatformServerBalances.h"
#include "PlatformServerDemoLists.h"

namespace kit {

// The coins every demo account holds at the start (the exchange service's
// balance, which trades change).
inline constexpr int64_t DemoStartCoins = 1000;

struct TDemoAccount
{
    uint32_t UserId = 0;
    std::string LoginName;
    std::string PasswordDigest; // as the client sends it
    std::string NickName;
    uint32_t Level = 0;
    int64_t GameBeans = 0;
    int64_t Coins = DemoStartCoins;
};

struct TDemoBattleArea
{
    uint32_t AreaId = 0;
    std::string Name;
    uint32_t UserCount = 0;
};

struct TDemoBattleGame
{
    uint32_t GameId = 0;
    std::string Name;
    std::string ExeNames; // comma-separated, as the catalogue carries them
    std::vector<TDemoBattleArea> Areas;
};

struct TDemoCardArea
{
    uint32_t AreaId = 0;
    std::string Name;
    uint32_t UserCount = 0;
    std::string Password; // asked before the area's room list; empty: none
    bool PlayersOnly = false; // no practice room with demo players
    bool BigRoom = false;     // the server picks the room and arranges the tables
    uint8_t RushKind = 0;     // a rush game's area: 2 quick rush, 3 web rush
};

struct TDemoCardGame
{
    uint32_t CatalogId = 0;
    std::string Key;
    std::string Name;
    uint32_t Chairs = 0;
    bool ServerSeats = false; // the card server seats the players
    bool Rush = false;        // its areas are rush matches (game kind 2)
    std::string PlayKey;      // a rush match's: the key of the game its tables play
    std::vector<TDemoCardArea> Areas;
    std::string VersionListUrl; // the game's version list ("cardgamever=")
};

struct TDemoCatalog
{
    uint32_t Id = 0;
    std::string Name;
};

struct TDemoNotice
{
    std::vector<uint32_t> AreaIds;
    uint32_t NoticeId = 0;
    std::string Text;
};

struct TDemoLoginBroadcast
{
    uint32_t MessageId = 0;
    std::string Text;
};

struct TDemoData
{
    std::vector<TDemoAccount> Accounts;
    std::vector<TDemoBattleGame> BattleGames;
    uint32_t OnlineCount = 0;
    std::vector<std::string> OfflineNames;
    std::vector<std::string> FilterRules;
    std::vector<TDemoCatalog> CardCatalogs;
    std::vector<TDemoCardGame> CardGames;
    std::vector<TDemoCatalog> WebCatalogs;
    std::vector<TDemoCatalog> ServiceCatalogs;
    TDemoLists Lists;
    std::vector<TDemoNotice> Notices;
    std::vector<TDemoLoginBroadcast> LoginBroadcasts;
    // The balances changed since the start; copies of the data share it.
    std::shared_ptr<TDemoBalanceBook> Balances = std::make_shared<TDemoBalanceBook>();
    // How long a lone player of a big room or a rush match waits for a real
    // partner before a demo player joins him, in milliseconds (0: the demo's
    // own waits). Not in the data file: the program's option sets it.
    uint32_t PartnerWaitMs = 0;
};

// The rule text the GameList server sends: the rule lines joined by CR LF.
std::string DemoFilterText(const TDemoData &Data);

// Parses the data file's text. Lines that do not parse are skipped and named
// in Errors ("line 3: ...").
TDemoData ParseDemoData(const std::string &Text, std::vector<std::string> *Errors = nullptr);
// Reads a data file; raises std::runtime_error when it cannot be read.
TDemoData LoadDemoData(const std::string &FileName);

// Installs the default script: Login log-in (result 0 with a session id and,
// when online is set, a pushed user number; or 1 "ç¨æ·åæå¯ç éè¯¯"), keep-alive and log-out, Bulletin log-in,
// keep-alive and log-out; the GameList catalogues (battle games from the data,
// the card, web and service catalogues and the word filter from the data:
// the filter comes as new unless the client's digest is the MD5 of its
// text; the web type and game lists and the service link lists) and the
// user-number query (a push of the battle or card areas' counts); Battle authentication (an account's id and digest), room list (one
// room per battle area), enter-room, and chat and fight state pushed back to
// their sender.
// Returns the card servers of the demo's card areas (the scripts keep them
// alive too), whose event lines a caller may show.
class TDemoCardServers;
std::shared_ptr<TDemoCardServers> InstallDemoScript(TPlatformServer &Server, const TDemoData &Data);

} // namespace kit
