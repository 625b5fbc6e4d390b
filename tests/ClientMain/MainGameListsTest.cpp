// The game lists through the main window's own host, as the program runs
// them: a battle area while the client holds no battle hall, and the version
// check of card games of kinds 1 and 2 against a scripted game update
// module (fresh or missing version list, hall too old, an update to
// install, the module busy), and an area clicked while the page of its kind
// is still closing.
#include <gtest/gtest.h>

#include "BattleGameListFra.h"
#include "CardGameListFra.h"
#include "GameListHost.h"
#include "HallShellHost.h"
#include "HallStartup.h"
#include "HvGameListMgr.h"
#include "MainKit.h"
#include "MessageBoxes.h"
#include "PageFrames.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace maintest;

namespace {

constexpr char VersionedKey[] = "{11111111-2222-3333-4444-555555555555}";
constexpr char PlainKey[] = "{66666666-7777-8888-9999-000000000000}";

zu::TCdGameRecord CardGame(const std::string &Key, const std::string &Name, uint8_t Kind, uint32_t AreaId,
                           const std::string &AreaName)
{
    zu::TCdGameRecord g;
    g.Game.Key = Key;
    g.Game.Name = Name;
    g.Game.Kind = Kind;
    g.Game.VersionListUrl = "http://127.0.0.1:9/" + Name + ".ini";
    g.Game.Values = {5, 0, 0, 0}; // in catalogue 5
    zu::TCdAreaRecord a;
    a.Area.AreaId = AreaId;
    a.Area.AreaName = AreaName;
    a.Area.ServerHost = "127.0.0.1";
    a.Area.ServerPort = 4000;
    g.Areas.push_back(a);
    return g;
}

class MainGameLists : public MainFixture
{
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        zu::GameListMgr = zu::THvGameListMgr();
        zu::TBtGameRecord bt;
        bt.Game.GameId = 9;
        bt.Game.GameName = "对战游戏";
        zu::TBtGameAreaRecord area;
        area.Area.AreaId = 901;
        area.Area.AreaName = "对战一区";
        area.Area.ServerHost = "127.0.0.1";
        area.Area.ServerPort = 5000;
        bt.Areas.push_back(area);
        zu::GameListMgr.SetBtGameList({bt});
        zu::TCdCatalogRecord catalog;
        catalog.Catalog.CatalogId = 5;
        catalog.Catalog.Name = "棋牌";
        zu::GameListMgr.SetCdCatalog({catalog}, {CardGame(VersionedKey, "升级牌", 1, 301, "升级区"),
                                                 CardGame(PlainKey, "普通牌", 0, 401, "普通区")});
        OldHallVersion = HallVersion;
        HallVersion = 5;
        Application->OnIdle = [this](TObject *, bool &Done) {
            Done = false;
            while (kit::AnswerOpenMessageBox(Boxes, mrOk)) {
            }
        };
    }
    void TearDown() override
    {
        Application->OnIdle = nullptr;
        HallVersion = OldHallVersion;
        MainFixture::TearDown();
        zu::GameListMgr = zu::THvGameListMgr();
    }
    void Make()
    {
        CreateMain();
        Main->CardGameListFrame->TreeView->FullExpand();
        Main->BattleGameListFrame->TreeView->FullExpand();
        TakeLog();
    }
    // A scripted update module: what was asked of it, in order.
    void ScriptUpdate(bool Fresh, int32_t MinHall, bool Update)
    {
        TMainFormCompanions::TUpdateModule &u = MainFormCompanions().UpdateModule;
        u.IsInitialized = [this] { return Busy; };
        u.HasFreshVersionList = [this, Fresh](const std::string &Key) {
            Calls.push_back("fresh? " + Key);
            return Fresh;
        };
        u.ReadVersionScript = [this, MinHall](const std::string &, int32_t &Min) {
            Calls.push_back("read");
            Min = MinHall;
            return true;
        };
        u.CheckGameUpdate = [this, Update](const std::string &, const std::string &Name, bool &Keep) {
            Calls.push_back("check " + Name);
            Keep = false;
            return Update;
        };
        u.Initialize = [this](const std::string &Key, const std::string &Name) {
            Calls.push_back("init " + Key + " " + Name);
        };
        u.QueryVersion = [this](const std::string &Url, int DelayMs) {
            Calls.push_back("query " + Url + " " + std::to_string(DelayMs));
        };
        u.Uninitialize = [this] { Calls.push_back("uninit"); };
    }
    bool Entered() { return Main->PageOf(pkCardTableRoom) != nullptr; }

    std::vector<std::string> Boxes;
    std::vector<std::string> Calls;
    bool Busy = false;
    int32_t OldHallVersion = 0;
};

TEST_F(MainGameLists, ABattleAreaWithoutABattleHallSaysSoAndLeavesTheOpenPage)
{
    MissingKinds = {pkBattleHall};
    Make();
    Main->GetPage(pkCardTableRoom);
    Main->ShowPage(pkCardTableRoom, " 牌室 ", true);
    const std::string before = Tabs();
    TakeLog();
    Main->BattleGameListFrame->OpenGameById(901);
    Pump();
    EXPECT_EQ(Boxes, std::vector<std::string>{BattleHallMissingText});
    EXPECT_EQ(Tabs(), before) << "the card room stays, no progress page";
    EXPECT_FALSE(Main->HasPage(pkProgress));
    EXPECT_EQ(TakeLog(), "");
    // a second try says the same and still changes nothing
    Main->BattleGameListFrame->OpenGameById(901);
    Pump();
    EXPECT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Tabs(), before);
}

TEST_F(MainGameLists, ABattleAreaWithABattleHallLogsItIn)
{
    Make();
    Main->BattleGameListFrame->OpenGameById(901);
    Pump();
    EXPECT_TRUE(Boxes.empty());
    EXPECT_TRUE(Main->HasPage(pkProgress) || Main->PageOf(pkBattleHall) != nullptr);
}

TEST_F(MainGameLists, WithoutAnUpdateModuleAVersionedGamesAreaIsEnteredAtOnce)
{
    Make();
    ASSERT_TRUE(Main->CardGameListFrame->SelectArea(301));
    Pump();
    EXPECT_TRUE(Entered());
    EXPECT_TRUE(Boxes.empty());
}

// The card-game guide's card choice through the main window's shell host:
// nothing without a window or for an unknown area; otherwise the card list
// comes to the front and the area opens.
TEST_F(MainGameLists, TheGuidesCardChoiceBringsTheCardListAndEntersTheArea)
{
    IHallShellHost &host = HallShellHost();
    EXPECT_FALSE(host.SelectCardArea(401)) << "no main window";
    EXPECT_EQ(host.PageOf(pkCardTableRoom), nullptr);
    Make();
    Main->GameListPageControl->SetActivePageIndex(0);
    EXPECT_FALSE(host.SelectCardArea(999));
    Pump();
    EXPECT_FALSE(Entered());
    Main->GameListPageControl->SetActivePageIndex(0);
    EXPECT_TRUE(host.SelectCardArea(401));
    Pump();
    EXPECT_EQ(Main->GameListPageControl->ActivePageIndex(), 1);
    EXPECT_TRUE(Entered());
    EXPECT_EQ(host.PageOf(pkCardTableRoom), Main->PageOf(pkCardTableRoom));
    EXPECT_EQ(host.PageOf(-1), nullptr);
    EXPECT_EQ(host.PageOf(PageKindCount), nullptr);
    EXPECT_EQ(host.PageOf(256 + pkCardTableRoom), nullptr) << "no kind wraps round";
}

TEST_F(MainGameLists, TheVersionCheckOfAnAreaByWhatTheModuleKnows)
{
    struct TCase
    {
        const char *Name;
        bool Fresh;
        int32_t MinHall;
        bool Update;
        std::vector<std::string> Calls;
        bool Entered, Pending, Progress; // Progress: the version list's progress page
        std::string Box;
    } cases[] = {
        {"no fresh list: fetched",
         false,
         0,
         false,
         {std::string("fresh? ") + VersionedKey, std::string("init ") + VersionedKey + " 升级牌",
          "query http://127.0.0.1:9/升级牌.ini 1000"},
         false,
         true,
         true,
         ""},
        {"fresh list, hall too old",
         true,
         6,
         false,
         {std::string("fresh? ") + VersionedKey, "read"},
         false,
         false,
         false,
         "由于大厅版本太低，此游戏不被支持，请下载最新大厅！"},
        {"fresh list, an update to install",
         true,
         5,
         true,
         {std::string("fresh? ") + VersionedKey, "read", "check 升级牌", "uninit"},
         false,
         true,
         false,
         ""},
        {"fresh list, nothing to install",
         true,
         5,
         false,
         {std::string("fresh? ") + VersionedKey, "read", "check 升级牌"},
         true,
         false,
         false,
         ""},
    };
    Make();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptUpdate(c.Fresh, c.MinHall, c.Update);
        Calls.clear();
        Boxes.clear();
        Messages.clear();
        ASSERT_TRUE(Main->CardGameListFrame->SelectArea(301));
        Pump();
        EXPECT_EQ(Calls, c.Calls);
        EXPECT_EQ(Entered(), c.Entered);
        EXPECT_EQ(Main->HasEnterRoomInfo(), c.Pending);
        EXPECT_EQ(Tabs().find("正在下载版本列表") != std::string::npos, c.Progress) << kit::Utf8(Tabs());
        EXPECT_EQ(Messages.empty() ? std::string() : Messages[0], c.Box);
        Main->CloseAllPages();
        Main->ClosePage(pkProgress);
        Main->ClearEnterRoomInfo();
        Pump();
    }
}

// A click on the game itself fetches its version list but leaves no room
// to enter afterwards.
TEST_F(MainGameLists, AClickOnAVersionedGameQueriesItsListWithNoRoomPending)
{
    Make();
    ScriptUpdate(false, 0, false);
    Main->Show();
    Pump();
    TTreeNode *game = nullptr;
    for (TTreeNode *n : AllNodes(Main->CardGameListFrame->TreeView))
        if (n->Text() == "升级牌")
            game = n;
    ASSERT_NE(game, nullptr);
    game->MakeVisible();
    Pump();
    const TRect r = game->DisplayRect(true);
    ASSERT_FALSE(r.IsEmpty());
    Click(Main->CardGameListFrame->TreeView, r.Left + 3, (r.Top + r.Bottom) / 2);
    Pump();
    EXPECT_EQ(Calls, (std::vector<std::string>{std::string("fresh? ") + VersionedKey,
                                               std::string("init ") + VersionedKey + " 升级牌",
                                               "query http://127.0.0.1:9/升级牌.ini 1000"}));
    EXPECT_FALSE(Main->HasEnterRoomInfo());
    EXPECT_FALSE(Entered());
    EXPECT_NE(Tabs().find("正在下载版本列表"), std::string::npos) << kit::Utf8(Tabs());
}

TEST_F(MainGameLists, AKindZeroGameTakesNoVersionCheckAndABusyModuleRefusesTheOthers)
{
    Make();
    ScriptUpdate(false, 0, false);
    ASSERT_TRUE(Main->CardGameListFrame->SelectArea(401));
    Pump();
    EXPECT_TRUE(Calls.empty());
    EXPECT_TRUE(Entered());
    Main->CloseAllPages();
    Main->ClosePage(pkProgress);
    Pump();

    Busy = true;
    ASSERT_TRUE(Main->CardGameListFrame->SelectArea(301));
    Pump();
    EXPECT_TRUE(Calls.empty());
    EXPECT_FALSE(Entered());
    EXPECT_EQ(Boxes, std::vector<std::string>{"升级操作正在进行中，请等待操作完成后再切换区域！"});
}

// A game the server names no version list for has nothing to be checked
// against: its area opens without a query.
TEST_F(MainGameLists, AGameWithoutAVersionListOpensWithoutACheck)
{
    zu::TCdGameRecord game = CardGame(VersionedKey, "升级牌", 1, 301, "升级区");
    game.Game.VersionListUrl.clear();
    zu::TCdCatalogRecord catalog;
    catalog.Catalog.CatalogId = 5;
    catalog.Catalog.Name = "棋牌";
    zu::GameListMgr.SetCdCatalog({catalog}, {game});
    Make();
    ScriptUpdate(false, 0, false);
    ASSERT_TRUE(Main->CardGameListFrame->SelectArea(301));
    Pump();
    EXPECT_TRUE(Calls.empty());
    EXPECT_TRUE(Entered());
}

// A card room page serves messages while it closes (it lets go of its web
// page). The player's click on a card area meanwhile opens that area: a
// fresh page of the kind logs in behind the progress page and its hall
// shows in a tab of its own, which stays when the closing page's close
// ends; the closing page goes with its own tab.
TEST_F(MainGameLists, AnAreaClickedWhileThePageOfItsKindClosesOpens)
{
    int made = 0;
    bool oldFreed = false;
    SetPageFrameMaker([&](uint8_t Kind, TComponent *Owner) -> TBaseFrame * {
        auto *p = CreateForm<TFakePage>(Owner, Kind, &PageLog);
        if (Kind == pkCardTableRoom && made++ > 0)
            p->OnLogin = [this] { // the fresh page's log-in is quick: its hall shows
                Main->ClosePage(pkProgress);
                Main->ShowPage(pkCardTableRoom, "Hall", true);
            };
        return p;
    });
    Make();
    Main->Show();
    Pump();
    TTreeNode *area = nullptr;
    for (TTreeNode *n : AllNodes(Main->CardGameListFrame->TreeView))
        if (n->Text().rfind("普通区", 0) == 0) // (its count may follow)
            area = n;
    ASSERT_NE(area, nullptr);
    area->MakeVisible();
    Pump();
    const TRect r = area->DisplayRect(true);
    ASSERT_FALSE(r.IsEmpty());
    const win::POINT at = At(Main->CardGameListFrame->TreeView, r.Left + 3, (r.Top + r.Bottom) / 2);

    // the card room of another server stands
    Main->GetPage(pkCardTableRoom);
    Main->ShowPage(pkCardTableRoom, "East", true);
    TFakePage *old = Page(pkCardTableRoom);
    ASSERT_NE(old, nullptr);
    old->Host = "127.0.0.1";
    old->Port = 3999;
    old->Freed = &oldFreed;
    old->CloseServes = 5;
    old->OnClose = [&] { win::InputClick(at.x, at.y); };
    TakeLog();
    Main->ClosePage(pkCardTableRoom); // (as when its server dropped it)
    Pump();

    EXPECT_TRUE(oldFreed);
    TFakePage *fresh = Page(pkCardTableRoom);
    ASSERT_NE(fresh, nullptr) << "the area did not open: " << TakeLog();
    EXPECT_EQ(fresh->Port, 4000);
    EXPECT_NE(TakeLog().find("3:area 棋牌 普通牌 127.0.0.1:4000 3:login"), std::string::npos);
    EXPECT_EQ(Tabs(), "  游戏大厅  |[Hall]") << kit::Utf8(Tabs());
    EXPECT_TRUE(fresh->Visible());
    EXPECT_EQ(fresh->Parent(), Main->FindPageTab(pkCardTableRoom));
    EXPECT_TRUE(Boxes.empty());
}

} // namespace
