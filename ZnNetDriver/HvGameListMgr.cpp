/*
 * Keeps the game lists in memory, hands out copies of them and derives a few tables from them.
 * Filling the card catalogue rebuilds CatalogGameTree through the class's own getters and then
 * sets HasUserGames from the user's key list, so the session record should be in place by then.
 * Battle-game totals are worked out when the area numbers arrive, from the games stored at that
 * moment, so the game list has to be set first. Nothing here takes a lock.
 */
#include "HvGameListMgr.h"

#include <utility>

#include "ZnNetManager.h"
#include "ZuPubUtils.h"
#include "vcl/GbkText.h"

namespace zu {

namespace {
// The program's manager reads the user's own game list from the session
// record of the network manager's gateway, whenever it needs it.
THvGameListMgr MakeGameListMgr()
{
    THvGameListMgr Mgr;
    Mgr.SelfInfo = []() -> const THvSelfInfo * {
        // Evaluated at each call, not when the manager is built, so it follows a changing session
        // and does not depend on NetManager being set during static initialisation.
        return NetManager && NetManager->Business ? NetManager->Business->SelfInfo.get() : nullptr;
    };
    return Mgr;
}
} // namespace

THvGameListMgr GameListMgr = MakeGameListMgr();

namespace {

// The servers send counts as u32; a value with the sign bit set means "none".
int64_t PositiveCount(uint32_t Value)
{
    // For example 5 gives 5, while 0xFFFFFFFF reads as -1 and gives 0.
    const auto Signed = static_cast<int32_t>(Value);
    return Signed > 0 ? Signed : 0;
}

// Field positions of TCardGameInfo::Values: catalogue ids and the orders
// within them.
constexpr size_t FirstCatalog = 0, SecondCatalog = 1, FirstOrder = 2, SecondOrder = 3;

// The first pair for an area wins. An unknown area also gives 0, so callers cannot tell it from an
// empty one.
uint32_t FindUserNum(const TAreaUserNumInfoAry &Pairs, uint32_t AreaId)
{
    for (const auto &P : Pairs)
        if (P.AreaId == AreaId)
            return P.UserNum;
    return 0;
}

} // namespace

// ---------------------------------------------------------------- filling

void THvGameListMgr::SetBtGameList(const TBtGameRecordAry &Games)
{
    // The copy is complete before it replaces the list, so an exception while copying leaves the
    // old games in place.
    TBtGameRecordAry Copy;
    CopyBtGameRecordAry(Games, Copy);
    BtGames = std::move(Copy);
}

void THvGameListMgr::SetCdCatalog(const TCdCatalogRecordAry &Catalogs, const TCdGameRecordAry &Games)
{
    TCdCatalogRecordAry CatalogCopy;
    TCdGameRecordAry GameCopy;
    CopyCdCatalogRecordAry(Catalogs, CatalogCopy);
    CopyCdGameRecordAry(Games, GameCopy);
    CdCatalogs = std::move(CatalogCopy);
    CdGames = std::move(GameCopy);
    // Has to follow both moves: the tree is built from CdCatalogs and CdGames, and
    // UpdateHasUserGames below searches the tree.
    BuildCatalogGameTree();
    // The flag describes the catalogue just set: a new catalogue (after the
    // next log-in, or an empty one) without the user's games clears it.
    HasUserGames = false;
    UpdateHasUserGames();
}

// Entries already stored stay as they are, even when a record with the same id arrives with other
// contents. The inner search also sees the entries just added, so a stored 1, 2 merged with 2, 3,
// 3 gives 1, 2, 3.
void THvGameListMgr::MergeWbCatalog(const TWebGameCatalogAry &Catalogs)
{
    for (const auto &C : Catalogs) {
        bool Known = false;
        for (const auto &Old : WbCatalogs)
            Known = Known || Old.Id == C.Id;
        if (!Known)
            WbCatalogs.push_back(C);
    }
}

// Follows the same rule as MergeWbCatalog: the first record stored for an id stays, and new ids
// are added at the end.
void THvGameListMgr::MergeSlCatalog(const TServiceLinkCatalogAry &Catalogs)
{
    for (const auto &C : Catalogs) {
        bool Known = false;
        for (const auto &Old : SlCatalogs)
            Known = Known || Old.Id == C.Id;
        if (!Known)
            SlCatalogs.push_back(C);
    }
}

void THvGameListMgr::SetBtAreaUserNums(const TAreaUserNumInfoAry &Pairs)
{
    BtAreaUserNums = Pairs;
    UpdateBtUserNums();
}

void THvGameListMgr::SetCdAreaUserNums(const TAreaUserNumInfoAry &Pairs)
{
    // No derived table depends on these numbers; the getters search or sum them on demand.
    CdAreaUserNums = Pairs;
}

// ---------------------------------------------------------------- reading

TBattleGameInfoAry THvGameListMgr::GetBtGameInfoList() const
{
    TBattleGameInfoAry Result;
    for (const auto &G : BtGames)
        Result.push_back(G.Game);
    return Result;
}

TBattleAreaInfoAry THvGameListMgr::GetBtGameAreas(uint32_t GameId) const
{
    TBattleAreaInfoAry Result;
    for (const auto &G : BtGames)
        if (G.Game.GameId == GameId) {
            for (const auto &A : G.Areas)
                Result.push_back(A.Area);
            break;
        }
    return Result;
}

TBattleGameLinkAry THvGameListMgr::GetBtGameLinks(uint32_t GameId) const
{
    for (const auto &G : BtGames)
        if (G.Game.GameId == GameId)
            return G.Links;
    return {};
}

int64_t THvGameListMgr::GetBtGameUserNum(uint32_t GameId) const
{
    // Reads the table made by UpdateBtUserNums, so the result is 0 until area numbers have been
    // set.
    for (const auto &P : BtGameUserNums)
        if (P.GameId == GameId)
            return P.UserNum;
    return 0;
}

// Adds up the games' own Flag counts without the area numbers: 10, 0xFFFFFFFF and 5 give 15.
// GetBtGameUserNum, in contrast, includes the areas.
int64_t THvGameListMgr::GetBtTotalUserCount() const
{
    int64_t Sum = 0;
    for (const auto &G : BtGames)
        Sum += PositiveCount(G.Game.Flag);
    return Sum;
}

TCardCatalogAry THvGameListMgr::GetCdCatalogs() const
{
    TCardCatalogAry Result;
    for (const auto &C : CdCatalogs)
        Result.push_back(C.Catalog);
    return Result;
}

TCardCatalogLinkAry THvGameListMgr::GetCdCatalogLinks(uint32_t CatalogId) const
{
    for (const auto &C : CdCatalogs)
        if (C.Catalog.CatalogId == CatalogId)
            return C.Links;
    return {};
}

TCardGameInfoAry THvGameListMgr::GetCdCatalogGames(uint32_t CatalogId) const
{
    TCardGameInfoAry Result;
    // The own list is put together from the user's keys, compared exactly; a key without a
    // matching game adds nothing. The sort below applies to it as well, so the order of the keys
    // does not decide the final order.
    if (CatalogId == OwnGameListCatalogId) {
        for (const auto &Key : OwnGameKeys())
            for (const auto &G : CdGames)
                if (G.Game.Key == Key)
                    Result.push_back(G.Game);
    } else {
        for (const auto &G : CdGames)
            if (G.Game.Values[FirstCatalog] == CatalogId || G.Game.Values[SecondCatalog] == CatalogId)
                Result.push_back(G.Game);
    }
    // Each game is ranked by its own order within this catalogue: the first
    // order when this is its first catalogue, else the second. Selection
    // sort, the first of equal keys wins.
    auto OrderKey = [CatalogId](const TCardGameInfo &G) {
        return G.Values[FirstCatalog] == CatalogId ? G.Values[FirstOrder] : G.Values[SecondOrder];
    };
    // Swapping can reverse games of equal order: A(2), B(2), C(1) becomes C, B, A, because C
    // changes places with A. A stable sort would give C, A, B and so alter the display order.
    for (size_t i = 0; i < Result.size(); ++i) {
        size_t Best = i;
        for (size_t j = i + 1; j < Result.size(); ++j)
            if (OrderKey(Result[j]) < OrderKey(Result[Best]))
                Best = j;
        if (Best != i)
            std::swap(Result[i], Result[Best]);
    }
    return Result;
}

TCardAreaInfoAry THvGameListMgr::GetCdGameAreas(std::string_view GameKey) const
{
    TCardAreaInfoAry Result;
    for (const auto &G : CdGames)
        if (vcl::AnsiSameText(G.Game.Key, GameKey)) {
            for (const auto &A : G.Areas)
                Result.push_back(A.Area);
            break;
        }
    return Result;
}

TCardGameLinkAry THvGameListMgr::GetCdGameLinks(std::string_view GameKey) const
{
    for (const auto &G : CdGames)
        if (vcl::AnsiSameText(G.Game.Key, GameKey))
            return G.Links;
    return {};
}

int64_t THvGameListMgr::GetCdTotalUserCount() const
{
    int64_t Sum = 0;
    for (const auto &C : CdCatalogs)
        Sum += PositiveCount(C.Catalog.Value5);
    return Sum;
}

int64_t THvGameListMgr::GetCdAreaTotalUserCount() const
{
    int64_t Sum = 0;
    // Sums the live area numbers, a different source from the catalogue counts in
    // GetCdTotalUserCount. An area listed twice is counted twice here, while GetCdAreaUserNum
    // takes its first pair.
    for (const auto &P : CdAreaUserNums)
        Sum += P.UserNum;
    return Sum;
}

uint32_t THvGameListMgr::GetBtAreaUserNum(uint32_t AreaId) const
{
    return FindUserNum(BtAreaUserNums, AreaId);
}

uint32_t THvGameListMgr::GetCdAreaUserNum(uint32_t AreaId) const
{
    return FindUserNum(CdAreaUserNums, AreaId);
}

// ---------------------------------------------------------------- derived state

std::vector<std::string> THvGameListMgr::OwnGameKeys() const
{
    std::vector<std::string> Keys;
    const THvSelfInfo *Self = SelfInfo ? SelfInfo() : nullptr;
    if (!Self)
        return Keys;
    std::string_view List = Self->GameKeyList;
    // Splits at semicolons and drops empty items, so "a;;b;" gives a and b. The last item needs no
    // separator: substr with npos takes the whole rest. The keys are copied into strings, so the
    // result does not depend on the session record staying alive.
    while (!List.empty()) {
        const size_t Sep = List.find(';');
        const std::string_view Item = List.substr(0, Sep);
        if (!Item.empty())
            Keys.emplace_back(Item);
        if (Sep == std::string_view::npos)
            break;
        List.remove_prefix(Sep + 1);
    }
    return Keys;
}

void THvGameListMgr::BuildCatalogGameTree()
{
    TCardCatalogGameTree Tree;
    for (const auto &C : CdCatalogs) {
        TCardCatalogGameNode Node;
        Node.CatalogId = C.Catalog.CatalogId;
        // Uses the public getter so that the nodes have the same games and order as
        // GetCdCatalogGames returns. A catalogue with OwnGameListCatalogId gets the user's keys as
        // they are now; a later change to them shows after the next SetCdCatalog.
        for (const auto &G : GetCdCatalogGames(C.Catalog.CatalogId)) {
            TCardGameAreaNode Game;
            Game.GameKey = G.Key;
            // The area ids are stored as signed numbers, so 0xFFFFFFFF becomes -1; cast back
            // before comparing them with an AreaId.
            for (const auto &A : GetCdGameAreas(G.Key))
                Game.AreaIds.push_back(static_cast<int32_t>(A.AreaId));
            Node.Games.push_back(std::move(Game));
        }
        Tree.push_back(std::move(Node));
    }
    CatalogGameTree = std::move(Tree);
}

// Can only set the flag, so the caller clears it first. A game counts when it stands in one of the
// tree's catalogues; being in CdGames alone is not enough.
void THvGameListMgr::UpdateHasUserGames()
{
    for (const auto &Key : OwnGameKeys())
        for (const auto &Node : CatalogGameTree)
            for (const auto &Game : Node.Games)
                if (Game.GameKey == Key) {
                    HasUserGames = true;
                    return;
                }
}

void THvGameListMgr::UpdateBtUserNums()
{
    TBattleGameUserNumInfoAry Totals;
    for (auto &G : BtGames) {
        TBattleGameUserNumInfo Pair;
        Pair.GameId = G.Game.GameId;
        for (auto &A : G.Areas) {
            // An area missing from the new numbers gets 0, so no figure from an earlier delivery
            // remains.
            const uint32_t N = GetBtAreaUserNum(A.Area.AreaId);
            A.Extra = N;
            // GetBtGameAreas returns just the Area part of the record, so its callers see the
            // number through Value4 and not through Extra.
            A.Area.Value4 = N;
            Pair.UserNum += N;
        }
        // The game's own count is added to those of its areas: areas with 30 and 12 and a Flag of
        // 5 give 47, and a Flag of 0xFFFFFFFF leaves 42.
        Pair.UserNum += PositiveCount(G.Game.Flag);
        Totals.push_back(Pair);
    }
    BtGameUserNums = std::move(Totals);
}

} // namespace zu
