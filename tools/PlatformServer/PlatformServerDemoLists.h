// The demo data of the game lists' on-demand parts and links, read from the
// same data file as the rest of the demo (GBK text, "key=value" lines; the
// last field takes the rest of the line, so addresses may hold commas):
//   cardlink=<catalogue id>,<text>,<address>
//   cardgamelink=<game key>,<text>,<address>
//   battlelink=<game id>,<text>,<address>
//   weblink=<catalogue id>,<text>,<address>
//   webtype=<catalogue id>,<type id>,<name>,<address>
//   webgame=<type id>,<name>,<address>
//   servicelink=<catalogue id>,<name>,<address>
// A web catalogue's type list, a type's game list and a service catalogue's
// link list are answered from these (empty for one the data does not know).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PlatformServer.h"
#include "ZuGlobalST.h"

namespace kit {

struct TDemoLink
{
    uint32_t OwnerId = 0;
    std::string OwnerKey; // the card game's key of a card game link
    std::string Text;
    std::string Url;
};

struct TDemoWebType
{
    uint32_t CatalogId = 0;
    uint32_t TypeId = 0;
    std::string Name;
    std::string Url;
};

struct TDemoWebGame
{
    uint32_t TypeId = 0;
    std::string Name;
    std::string Url;
};

struct TDemoLists
{
    std::vector<TDemoLink> CardCatalogLinks;
    std::vector<TDemoLink> CardGameLinks;
    std::vector<TDemoLink> BattleGameLinks;
    std::vector<TDemoLink> WebCatalogLinks;
    std::vector<TDemoLink> ServiceLinks;
    std::vector<TDemoWebType> WebTypes;
    std::vector<TDemoWebGame> WebGames;
};

// Takes one line of the keys above into Lists; False for another key. A
// line of such a key that does not parse is reported through Bad.
bool ParseDemoListLine(const std::string &Key, const std::string &Value, TDemoLists &Lists,
                       const std::function<void(const std::string &Why)> &Bad);

std::vector<zu::TCardCatalogLink> DemoCardCatalogLinks(const TDemoLists &Lists, uint32_t CatalogId);
std::vector<zu::TCardGameLink> DemoCardGameLinks(const TDemoLists &Lists, const std::string &GameKey);
std::vector<zu::TBattleGameLink> DemoBattleGameLinks(const TDemoLists &Lists, uint32_t GameId);

// The answers to the web type list, web game list and service link list
// requests, from Lists.
void InstallDemoListAnswers(TPlatformServer &Server, const TDemoLists &Lists);

} // namespace kit
