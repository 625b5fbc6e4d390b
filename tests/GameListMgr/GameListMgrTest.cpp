#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HvGameListMgr.h"

using namespace zu;

namespace {

TCdGameRecord CardGame(std::string Key, uint32_t Cat1, uint32_t Cat2, uint32_t Order1, uint32_t Order2,
                       std::vector<uint32_t> AreaIds = {})
{
    TCdGameRecord R;
    R.Game.Key = std::move(Key);
    R.Game.Values = {Cat1, Cat2, Order1, Order2};
    for (uint32_t Id : AreaIds) {
        TCdAreaRecord A;
        A.Area.AreaId = Id;
        A.Area.ImageKey = R.Game.Key;
        R.Areas.push_back(A);
    }
    TCardGameLink L;
    L.GameKey = R.Game.Key;
    L.Text = "link of " + R.Game.Key;
    R.Links.push_back(L);
    return R;
}

TCdCatalogRecord Catalog(uint32_t Id, uint32_t UserCount = 0)
{
    TCdCatalogRecord C;
    C.Catalog.CatalogId = Id;
    C.Catalog.Value5 = UserCount;
    TCardCatalogLink L;
    L.CatalogId = Id;
    L.Text = "catalogue " + std::to_string(Id);
    C.Links.push_back(L);
    return C;
}

TBtGameRecord BattleGame(uint32_t Id, uint32_t OwnCount, std::vector<uint32_t> AreaIds)
{
    TBtGameRecord G;
    G.Game.GameId = Id;
    G.Game.Flag = OwnCount;
    for (uint32_t A : AreaIds) {
        TBtGameAreaRecord R;
        R.Extra = 999;
        R.Area.AreaId = A;
        R.Area.GameId = Id;
        R.Area.Value4 = 999;
        G.Areas.push_back(R);
    }
    TBattleGameLink L;
    L.GameId = Id;
    L.Url = "http://x/" + std::to_string(Id);
    G.Links.push_back(L);
    return G;
}

TWebGameCatalog WebCatalog(uint32_t Id, std::string Name)
{
    TWebGameCatalog C;
    C.Id = Id;
    C.Name = std::move(Name);
    return C;
}

std::vector<std::string> Keys(const TCardGameInfoAry &Games)
{
    std::vector<std::string> R;
    for (const auto &G : Games)
        R.push_back(G.Key);
    return R;
}

class GameListMgrTest : public ::testing::Test
{
protected:
    THvGameListMgr Mgr;
    THvSelfInfo Self;
    void SetUp() override
    {
        Mgr.SelfInfo = [this] { return &Self; };
    }
};

} // namespace

// A game listed in two catalogues is ranked in each by the order that
// belongs to that catalogue, never by another game's field.
TEST_F(GameListMgrTest, CatalogueGamesSortedByTheirOwnOrderInThatCatalogue)
{
    // Catalogue 1 holds A (first cat, order 3), B (second cat, order 1),
    // C (first cat, order 2). Catalogue 2 holds B (first, order 9) and A (second, order 5).
    TCdGameRecordAry Games = {
        CardGame("A", 1, 2, 3, 5),
        CardGame("B", 2, 1, 9, 1),
        CardGame("C", 1, 0, 2, 0),
    };
    Mgr.SetCdCatalog({Catalog(1), Catalog(2)}, Games);

    struct Case
    {
        uint32_t CatalogId;
        std::vector<std::string> Expected;
    } Cases[] = {
        {1, {"B", "C", "A"}},
        {2, {"A", "B"}},
        {7, {}},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(Keys(Mgr.GetCdCatalogGames(C.CatalogId)), C.Expected) << "catalogue " << C.CatalogId;

    // The tree follows the catalogue order and the sorted games, with area ids.
    ASSERT_EQ(Mgr.CatalogGameTree.size(), 2u);
    EXPECT_EQ(Mgr.CatalogGameTree[0].CatalogId, 1u);
    ASSERT_EQ(Mgr.CatalogGameTree[0].Games.size(), 3u);
    EXPECT_EQ(Mgr.CatalogGameTree[0].Games[0].GameKey, "B");
    EXPECT_EQ(Mgr.CatalogGameTree[1].CatalogId, 2u);
}

// The mixed case that comparing one field of both games gets wrong: E is in
// catalogue 4 as its second (order 3) but has order 0 in its first; X is in
// catalogue 4 as its first (order 2). X ranks before E.
TEST_F(GameListMgrTest, SortNeverMixesTheFieldsOfTwoGames)
{
    TCdGameRecordAry Games = {
        CardGame("E", 8, 4, 0, 3),
        CardGame("X", 4, 0, 2, 9),
        CardGame("D", 4, 0, 5, 0),
    };
    Mgr.SetCdCatalog({Catalog(4)}, Games);
    EXPECT_EQ(Keys(Mgr.GetCdCatalogGames(4)), (std::vector<std::string>{"X", "E", "D"}));
    EXPECT_EQ(Keys(Mgr.GetCdCatalogGames(8)), (std::vector<std::string>{"E"}));
}

TEST_F(GameListMgrTest, SortTiesKeepTheFirstElement)
{
    TCdGameRecordAry Games = {CardGame("P", 1, 0, 1, 0), CardGame("Q", 1, 0, 1, 0), CardGame("R", 1, 0, 0, 0)};
    Mgr.SetCdCatalog({Catalog(1)}, Games);
    // Selection sort: R swaps with P, then Q (first of the ties) comes before P.
    EXPECT_EQ(Keys(Mgr.GetCdCatalogGames(1)), (std::vector<std::string>{"R", "Q", "P"}));
}

TEST_F(GameListMgrTest, OwnGameListMatchesKeysExactlyInListOrder)
{
    TCdGameRecordAry Games = {CardGame("K1", 1, 0, 0, 0), CardGame("k2", 1, 0, 0, 0), CardGame("K2", 1, 0, 0, 0),
                              CardGame("K2", 1, 0, 0, 0)};
    struct Case
    {
        std::string List;
        std::vector<std::string> Expected;
        bool HasUserGames;
    } Cases[] = {
        {"", {}, false},
        {"K2", {"K2", "K2"}, true}, // one key matching two games gives both
        {"k1;K9", {}, false},       // letter case counts
        {"K9;K1;", {"K1"}, true},
    };
    for (const auto &C : Cases) {
        Self.GameKeyList = C.List;
        Mgr.SetCdCatalog({Catalog(1)}, Games);
        EXPECT_EQ(Keys(Mgr.GetCdCatalogGames(OwnGameListCatalogId)), C.Expected) << C.List;
        EXPECT_EQ(Mgr.HasUserGames, C.HasUserGames) << C.List;
    }
}

// The flag follows the catalogue that was set last: a later catalogue without
// the user's games (or an empty one) clears it.
TEST_F(GameListMgrTest, HasUserGamesResetWhenTheCatalogueIsReplacedOrCleared)
{
    Self.GameKeyList = "A";
    Mgr.SetCdCatalog({Catalog(1)}, {CardGame("A", 1, 0, 0, 0)});
    EXPECT_TRUE(Mgr.HasUserGames);
    Mgr.SetCdCatalog({}, {});
    EXPECT_FALSE(Mgr.HasUserGames);
    EXPECT_TRUE(Mgr.CatalogGameTree.empty());
    Mgr.SetCdCatalog({Catalog(1)}, {CardGame("A", 1, 0, 0, 0)});
    Mgr.SetCdCatalog({Catalog(1)}, {CardGame("B", 1, 0, 0, 0)});
    EXPECT_FALSE(Mgr.HasUserGames);
}

TEST_F(GameListMgrTest, NoSessionRecordMeansNoOwnGames)
{
    Mgr.SelfInfo = nullptr;
    Mgr.SetCdCatalog({Catalog(1)}, {CardGame("A", 1, 0, 0, 0)});
    EXPECT_TRUE(Mgr.GetCdCatalogGames(OwnGameListCatalogId).empty());
    EXPECT_FALSE(Mgr.HasUserGames);
}

TEST_F(GameListMgrTest, CardLookUpsIgnoreLetterCaseAndCopy)
{
    TCdGameRecordAry Games = {CardGame("{Ab-Cd}", 1, 0, 0, 0, {11, 12}), CardGame("{ab-cd}", 1, 0, 1, 0, {13})};
    Mgr.SetCdCatalog({Catalog(1, 5), Catalog(2, 0xFFFFFFFF), Catalog(3, 7)}, Games);

    auto Areas = Mgr.GetCdGameAreas("{AB-CD}"); // first game, any case
    ASSERT_EQ(Areas.size(), 2u);
    EXPECT_EQ(Areas[0].AreaId, 11u);
    EXPECT_EQ(Areas[1].AreaId, 12u);
    EXPECT_TRUE(Mgr.GetCdGameAreas("{zz}").empty());
    ASSERT_EQ(Mgr.GetCdGameLinks("{ab-CD}").size(), 1u);
    EXPECT_EQ(Mgr.GetCdGameLinks("{ab-CD}")[0].Text, "link of {Ab-Cd}");
    EXPECT_EQ(Mgr.CatalogGameTree[0].Games[0].AreaIds, (TIntegerArray{11, 12}));
    // The second game shares the key ignoring case, so the tree shows the first game's areas.
    EXPECT_EQ(Mgr.CatalogGameTree[0].Games[1].AreaIds, (TIntegerArray{11, 12}));

    ASSERT_EQ(Mgr.GetCdCatalogs().size(), 3u);
    EXPECT_EQ(Mgr.GetCdCatalogLinks(3)[0].Text, "catalogue 3");
    EXPECT_TRUE(Mgr.GetCdCatalogLinks(9).empty());
    EXPECT_EQ(Mgr.GetCdTotalUserCount(), 12); // 5 + 7; the "negative" count is left out

    Mgr.SetCdAreaUserNums({{11, 4}, {12, 6}, {11, 100}});
    EXPECT_EQ(Mgr.GetCdAreaTotalUserCount(), 110);
    EXPECT_EQ(Mgr.GetCdAreaUserNum(11), 4u); // the first pair wins
    EXPECT_EQ(Mgr.GetCdAreaUserNum(99), 0u);

    // The store holds its own copy.
    Games[0].Game.Name = "changed";
    EXPECT_EQ(Mgr.CdGames[0].Game.Name, "");
}

TEST_F(GameListMgrTest, MergeKeepsKnownIdsAndAppendsNewOnes)
{
    Mgr.MergeWbCatalog({WebCatalog(1, "one"), WebCatalog(2, "two")});
    Mgr.MergeWbCatalog({WebCatalog(2, "renamed"), WebCatalog(3, "three"), WebCatalog(3, "three again")});
    ASSERT_EQ(Mgr.GetWbCatalogs().size(), 3u);
    EXPECT_EQ(Mgr.WbCatalogs[1].Name, "two");
    EXPECT_EQ(Mgr.WbCatalogs[2].Name, "three");

    Mgr.MergeSlCatalog({WebCatalog(5, "svc")});
    Mgr.MergeSlCatalog({WebCatalog(5, "svc2"), WebCatalog(4, "other")});
    ASSERT_EQ(Mgr.GetSlCatalogs().size(), 2u);
    EXPECT_EQ(Mgr.SlCatalogs[0].Name, "svc");
    EXPECT_EQ(Mgr.SlCatalogs[1].Id, 4u);
}

TEST_F(GameListMgrTest, BattleUserNumbersFillAreasAndTotals)
{
    TBtGameRecordAry Games = {BattleGame(1, 10, {100, 101}), BattleGame(2, 0xFFFFFFFF, {200}), BattleGame(3, 0, {})};
    Mgr.SetBtGameList(Games);
    EXPECT_EQ(Mgr.GetBtTotalUserCount(), 10);
    EXPECT_EQ(Mgr.GetBtGameUserNum(1), 0); // no numbers yet

    Mgr.SetBtAreaUserNums({{100, 3}, {200, 7}, {100, 50}});
    struct Case
    {
        uint32_t GameId;
        int64_t Total;
    } Cases[] = {{1, 3 + 0 + 10}, {2, 7}, {3, 0}, {42, 0}};
    for (const auto &C : Cases)
        EXPECT_EQ(Mgr.GetBtGameUserNum(C.GameId), C.Total) << "game " << C.GameId;

    auto Areas = Mgr.GetBtGameAreas(1);
    ASSERT_EQ(Areas.size(), 2u);
    EXPECT_EQ(Areas[0].Value4, 3u);
    EXPECT_EQ(Areas[1].Value4, 0u); // an area without a pair gets 0
    EXPECT_EQ(Mgr.BtGames[0].Areas[0].Extra, 3u);
    EXPECT_EQ(Mgr.BtGames[0].Areas[1].Extra, 0u);
    EXPECT_TRUE(Mgr.GetBtGameAreas(42).empty());

    ASSERT_EQ(Mgr.GetBtGameInfoList().size(), 3u);
    EXPECT_EQ(Mgr.GetBtGameLinks(2)[0].Url, "http://x/2");
    EXPECT_TRUE(Mgr.GetBtGameLinks(42).empty());
    EXPECT_EQ(Mgr.GetBtAreaUserNum(100), 3u);

    // The caller's array is untouched.
    EXPECT_EQ(Games[0].Areas[0].Extra, 999u);
}
