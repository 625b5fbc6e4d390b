// The client's store of the game catalogues delivered by the GameList server
// after log-in: battle games, the card catalogue and its games, the web-game
// and service catalogues, and the live user numbers per area. User-interface
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ZuGlobalDef.h"
#include "ZuGlobalST.h"

namespace zu {

using TBattleGameInfoAry = std::vector<TBattleGameInfo>;
using TBattleAreaInfoAry = std::vector<TBattleAreaInfo>;
using TBattleGameLinkAry = std::vector<TBattleGameLink>;
using TCardCatalogAry = std::vector<TCardCatalog>;
using TCardCatalogLinkAry = std::vector<TCardCatalogLink>;
using TCardGameInfoAry = std::vector<TCardGameInfo>;
using TCardAreaInfoAry = std::vector<TCardAreaInfo>;
using TCardGameLinkAry = std::vector<TCardGameLink>;
using TWebGameCatalogAry = std::vector<TWebGameCatalog>;
using TServiceLinkCatalogAry = std::vector<TServiceLinkCatalog>;

// A battle game and the total of its areas' user numbers.
struct TBattleGameUserNumInfo
{
    uint32_t GameId = 0;
    int64_t UserNum = 0;
    bool operator==(const TBattleGameUserNumInfo &) const = default;
};
using TBattleGameUserNumInfoAry = std::vector<TBattleGameUserNumInfo>;

// One card game of a catalogue node: its key and its area ids in order.
struct TCardGameAreaNode
{
    std::string GameKey;
    TIntegerArray AreaIds;
    bool operator==(const TCardGameAreaNode &) const = default;
};
using TCardGameAreaTree = std::vector<TCardGameAreaNode>;

// One card catalogue and its games in display order.
struct TCardCatalogGameNode
{
    uint32_t CatalogId = 0;
    TCardGameAreaTree Games;
    bool operator==(const TCardCatalogGameNode &) const = default;
};
using TCardCatalogGameTree = std::vector<TCardCatalogGameNode>;

// The card catalogue id that stands for the user's own game list.
constexpr uint32_t OwnGameListCatalogId = 0xFFFFFFFE; // -2

class THvGameListMgr
{
public:
    TBtGameRecordAry BtGames;
    TCdCatalogRecordAry CdCatalogs;
    TCdGameRecordAry CdGames;
    TCardCatalogGameTree CatalogGameTree;
    TWebGameCatalogAry WbCatalogs;
    TServiceLinkCatalogAry SlCatalogs;
    TAreaUserNumInfoAry CdAreaUserNums;
    TAreaUserNumInfoAry BtAreaUserNums;
    TBattleGameUserNumInfoAry BtGameUserNums;
    bool HasUserGames = false;

    // Where the session record of the logged-in user lives (the network
    // manager's gateway at run time). Unset or null: the user has no own
    // game list.
    std::function<const THvSelfInfo *()> SelfInfo;

    // ---- filling
    void SetBtGameList(const TBtGameRecordAry &Games);
    void SetCdCatalog(const TCdCatalogRecordAry &Catalogs, const TCdGameRecordAry &Games);
    void MergeWbCatalog(const TWebGameCatalogAry &Catalogs);
    void MergeSlCatalog(const TServiceLinkCatalogAry &Catalogs);
    void SetBtAreaUserNums(const TAreaUserNumInfoAry &Pairs);
    void SetCdAreaUserNums(const TAreaUserNumInfoAry &Pairs);

    // ---- reading: every array is a new copy, empty when nothing matches
    TBattleGameInfoAry GetBtGameInfoList() const;
    TBattleAreaInfoAry GetBtGameAreas(uint32_t GameId) const;
    TBattleGameLinkAry GetBtGameLinks(uint32_t GameId) const;
    int64_t GetBtGameUserNum(uint32_t GameId) const;
    int64_t GetBtTotalUserCount() const;
    TCardCatalogAry GetCdCatalogs() const;
    TCardCatalogLinkAry GetCdCatalogLinks(uint32_t CatalogId) const;
    TCardGameInfoAry GetCdCatalogGames(uint32_t CatalogId) const;
    TCardAreaInfoAry GetCdGameAreas(std::string_view GameKey) const;
    TCardGameLinkAry GetCdGameLinks(std::string_view GameKey) const;
    int64_t GetCdTotalUserCount() const;
    int64_t GetCdAreaTotalUserCount() const;
    TWebGameCatalogAry GetWbCatalogs() const { return WbCatalogs; }
    TServiceLinkCatalogAry GetSlCatalogs() const { return SlCatalogs; }

    uint32_t GetBtAreaUserNum(uint32_t AreaId) const;
    uint32_t GetCdAreaUserNum(uint32_t AreaId) const;

private:
    std::vector<std::string> OwnGameKeys() const;
    void BuildCatalogGameTree();
    void UpdateHasUserGames();
    void UpdateBtUserNums();
};

// The one instance of the program.
extern THvGameListMgr GameListMgr;

} // namespace zu
