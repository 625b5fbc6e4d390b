// The default script of the platform server: plausible demo data read from a
// data file, so that the server can run on its own for the run command.
//
// Data file (GBK text, one "key=value" a line, '#' starts a comment):
//   account=<user id>,<login name>,<password digest>,<nick name>,<level>,<beans>
//   online=<user number pushed to a client after its log-in (0x2005)>
//   battlegame=<game id>,<name>,<program file names separated by '|'>
//   battlearea=<game id>,<area id>,<name>,<user count>
//   offline=<login name>: that account is pushed a forced log-out (0x2004)
//     right after its log-in
//   filter=<rule line>: one word-filter rule (kind|word|...), in order
//   cardcatalog=<catalogue id>,<name>
//   cardgame=<catalogue id>,<game key>,<name>,<chairs per table>[,server]
//     ("server": the card server seats the players, who only get ready)
//   cardarea=<game key>,<area id>,<name>,<user count>
//   webcatalog=<id>,<name>
//   servicecatalog=<id>,<name>
// An account logs in by its login name or by its user id typed as the name.
// Battle areas are served by this server's own TCP port on loopback; each
// card area by a card server on a port of its own (PlatformServerCards.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PlatformServer.h"

namespace kit {

struct TDemoAccount
{
    uint32_t UserId = 0;
    std::string LoginName;
    std::string PasswordDigest; // as the client sends it
    std::string NickName;
    uint32_t Level = 0;
    int64_t GameBeans = 0;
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
};

struct TDemoCardGame
{
    uint32_t CatalogId = 0;
    std::string Key;
    std::string Name;
    uint32_t Chairs = 0;
    bool ServerSeats = false; // the card server seats the players
    std::vector<TDemoCardArea> Areas;
};

struct TDemoCatalog
{
    uint32_t Id = 0;
    std::string Name;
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
};

// The rule text the GameList server sends: the rule lines joined by CR LF.
std::string DemoFilterText(const TDemoData &Data);

// Parses the data file's text. Lines that do not parse are skipped and named
// in Errors ("line 3: ...").
TDemoData ParseDemoData(const std::string &Text, std::vector<std::string> *Errors = nullptr);
// Reads a data file; raises std::runtime_error when it cannot be read.
TDemoData LoadDemoData(const std::string &FileName);

// Installs the default script: Login log-in (result 0 with a session id and,
// when online is set, a pushed user number; or 1 "用户名或密码错误"), keep-alive and log-out, Bulletin log-in,
// keep-alive and log-out; the GameList catalogues (battle games from the data,
// the card, web and service catalogues and the word filter from the data:
// the filter comes as new unless the client's digest is the MD5 of its
// text) and the user-number query (a push of the battle areas'
// counts); Battle authentication (an account's id and digest), room list (one
// room per battle area), enter-room, and chat and fight state pushed back to
// their sender.
void InstallDemoScript(TPlatformServer &Server, const TDemoData &Data);

} // namespace kit
