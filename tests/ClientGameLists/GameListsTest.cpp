// The four game lists against the local platform server with the demo data:
// each tree as the catalogues give it, the lists loaded on demand with
// answers in any order and refused answers, the user counts the servers
// push, and what a click does per node type (observed through a recording
// main window and the home page's navigator).
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "BattleGameListFra.h"
#include "CardGameListFra.h"
#include "ClientUtils.h"
#include "FormsKit.h"
#include "GameListHost.h"
#include "GatewayRig.h"
#include "HvGameListMgr.h"
#include "MainFrm.h"
#include "MessageBoxes.h"
#include "MsgBox.h"
#include "PlatformServerDemo.h"
#include "ServiceListFra.h"
#include "WebGameListFra.h"
#include "ZuGameListPacket.h"

using namespace vcl;
using namespace formstest;

namespace {

// The main window as the lists see it: every call is written down.
class RecordingHost : public IGameListHost
{
public:
    bool IsProgressPageOpen() override { return ProgressOpen; }
    const vcl::TComponent *ProgressPage() override { return ProgressOpen ? Progress : nullptr; }
    void ShowPage(int Kind, const std::string &Caption, bool) override
    {
        Calls.push_back("ShowPage " + std::to_string(Kind) + " [" + Caption + "]");
    }
    void ClosePage(int Kind) override { Calls.push_back("ClosePage " + std::to_string(Kind)); }
    void SetProgressHintImage(const std::string &Name) override { Calls.push_back("Hint " + Name); }
    bool CanLeaveCurrentArea() override
    {
        Calls.push_back("CanLeave");
        return CanLeave;
    }
    void ClearEnterRoomInfo() override { Calls.push_back("ClearEnterRoomInfo"); }
    void EnterRoomPage(const std::string &Caption, const zu::TCardGameInfo &Game,
                       const zu::TCardAreaInfo &Area) override
    {
        Calls.push_back("EnterRoomPage " + Caption + "|" + Game.Name + "|" + Area.AreaName);
    }
    bool IsGameUpdateBusy() override { return UpdateBusy; }
    bool CheckCardGameVersion(const std::string &Caption, const zu::TCardGameInfo &Game,
                              const zu::TCardAreaInfo *Area) override
    {
        Calls.push_back("CheckVersion " + Caption + "|" + Game.Name + "|" + (Area ? Area->AreaName : "-"));
        return VersionStops;
    }
    bool GetBattleHall(std::string &Server, uint16_t &Port, std::string &AreaName) override
    {
        if (HallServer.empty())
            return false;
        Server = HallServer;
        Port = HallPort;
        AreaName = HallArea;
        return true;
    }
    void OpenBattleHall(const TBattleAreaLogin &L) override
    {
        Calls.push_back("OpenBattleHall " + std::to_string(L.SecondId) + "," + std::to_string(L.AreaId) + "," +
                        L.GameName + "," + L.AreaName + "," + L.Server + ":" + std::to_string(L.Port));
    }
    void SetCardOnlineCount(int64_t Count) override { CardOnline.push_back(Count); }
    void SetBattleOnlineCount(int64_t Count) override { BattleOnline.push_back(Count); }
    void ShowExchangeDialog(int HintKind, bool ClaimFirst) override
    {
        Calls.push_back("Exchange " + std::to_string(HintKind) + "," + std::to_string(ClaimFirst));
    }

    bool ProgressOpen = false;
    const vcl::TComponent *Progress = nullptr;
    bool UpdateBusy = false;
    bool VersionStops = false;
    bool CanLeave = true;
    std::string HallServer;
    uint16_t HallPort = 0;
    std::string HallArea;
    std::vector<std::string> Calls;
    std::vector<int64_t> CardOnline;
    std::vector<int64_t> BattleOnline;
};

class GameLists : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        zu::GameListMgr = zu::THvGameListMgr();
        TCardGameListFrame::ResetBlinkIndex();
        Rig = std::make_unique<kit::TGatewayRig>();
        kit::InstallDemoScript(Rig->Server, kit::LoadDemoData(GH_PLATFORM_SERVER_DEMO));
        OldHost = GameListHost;
        GameListHost = &Host;
        HomepageNavigator = [this](const std::string &Url, bool) {
            Opened.push_back(Url);
            return true;
        };
        // Every message box is answered at once and its text kept.
        Application->OnIdle = [this](TObject *, bool &Done) {
            Done = false;
            while (kit::AnswerOpenMessageBox(Messages, mrOk)) {
            }
        };
        Window = NewForm(260, 420);
        LoadCatalogues();
    }
    void TearDown() override
    {
        if (Frame) {
            Frame->CloseFrame();
            delete Frame;
        }
        Application->OnIdle = nullptr;
        HomepageNavigator = nullptr;
        GameListHost = OldHost;
        Rig.reset();
        zu::GameListMgr = zu::THvGameListMgr();
        FormsFixture::TearDown();
    }

    // The four catalogues from the server, stored as the log-in stores them.
    void LoadCatalogues()
    {
        int got = 0;
        zu::TBtGameRecordAry bt;
        zu::TCdCatalogRecordAry cats;
        zu::TCdGameRecordAry games;
        zu::TWebGameCatalogAry wb, sl;
        Rig->Events->OnGetBtGameList = [&](int32_t, const zu::TBtGameRecordAry &A) { bt = A, ++got; };
        Rig->Events->OnGetCdCatalog = [&](int32_t, const zu::TCdCatalogRecordAry &A, const zu::TCdGameRecordAry &B) {
            cats = A, games = B, ++got;
        };
        Rig->Events->OnGetWbCatalog = [&](int32_t, const std::vector<zu::TWebGameCatalog> &A) { wb = A, ++got; };
        Rig->Events->OnGetSlCatalog = [&](int32_t, const std::vector<zu::TServiceLinkCatalog> &A) { sl = A, ++got; };
        Rig->Business().SendGetBtGameList();
        Rig->Business().SendGetCdCatalog();
        Rig->Business().SendGetWbCatalog();
        Rig->Business().SendGetSlCatalog();
        ASSERT_TRUE(Rig->PumpUntil([&] { return got == 4; }));
        zu::GameListMgr.SetBtGameList(bt);
        zu::GameListMgr.SetCdCatalog(cats, games);
        zu::GameListMgr.MergeWbCatalog(wb);
        zu::GameListMgr.MergeSlCatalog(sl);
    }

    // The list of class T in the window, opened as the main window opens it,
    // its expand timer run; the game lists' nodes all expanded and drawn
    // (the drawing writes the areas' texts) unless told.
    template <class T> T *OpenList(bool ExpandAll = true)
    {
        T *list = CreateForm<T>(Window);
        Frame = list;
        list->SetVisible(false);
        list->SetParent(Window);
        list->SetAlign(alClient);
        list->OpenFrame();
        list->SetVisible(true);
        Window->Show();
        if constexpr (requires { list->ExpandTreeViewTimer; })
            list->ExpandTreeViewTimerTimer(list->ExpandTreeViewTimer);
        if constexpr (std::is_same_v<T, TCardGameListFrame> || std::is_same_v<T, TBattleGameListFrame>)
            if (ExpandAll)
                list->TreeView->FullExpand();
        Pump();
        Shot(Window); // paints: the drawing handlers write their texts
        return list;
    }

    // "level type text" of every node in tree order.
    std::vector<std::string> Shape()
    {
        Shot(Window);
        std::vector<std::string> out;
        for (TTreeNode *n : AllNodes(Frame->TreeView))
            out.push_back(std::string(size_t(n->Level()) * 2, ' ') + std::to_string(Frame->NodeType(n)) + " " +
                          n->Text());
        return out;
    }
    TTreeNode *Find(const std::string &Text)
    {
        for (TTreeNode *n : AllNodes(Frame->TreeView))
            if (n->Text() == Text)
                return n;
        return nullptr;
    }
    // Serves the user-interface thread until the node is there (drawn).
    bool Arrives(const std::string &Text)
    {
        return Rig->PumpUntil([&] { return Shape(), Find(Text) != nullptr; });
    }
    TTreeNode *Node(const std::string &Text)
    {
        for (TTreeNode *n : AllNodes(Frame->TreeView))
            if (n->Text() == Text)
                return n;
        ADD_FAILURE() << "no node " << Text;
        return nullptr;
    }
    // The card list with every game of kind 1 (checked, then entered), the
    // player in 斗地主's 新手场.
    void OpenFirstCardArea(TCardGameListFrame *&Card)
    {
        for (zu::TCdGameRecord &g : zu::GameListMgr.CdGames)
            g.Game.Kind = 1;
        Host.VersionStops = false;
        Card = OpenList<TCardGameListFrame>();
        Node("斗地主")->Expand(false);
        ClickNode("新手场 (128)");
        ASSERT_EQ(Host.Calls.back(), "EnterRoomPage 扑克游戏|斗地主|新手场");
    }
    void ClickNode(TTreeNode *N)
    {
        ASSERT_NE(N, nullptr);
        N->MakeVisible();
        Pump();
        TRect r = N->DisplayRect(true);
        ASSERT_FALSE(r.IsEmpty()) << N->Text();
        Click(Frame->TreeView, r.Left + 3, (r.Top + r.Bottom) / 2);
    }
    void ClickNode(const std::string &Text) { ClickNode(Node(Text)); }
    std::vector<uint32_t> Requests(uint32_t Command)
    {
        std::vector<uint32_t> out;
        for (const kit::TReceived &r : Rig->Server.Log())
            if (r.CommandId == Command)
                out.push_back(r.CommandId);
        return out;
    }
    size_t RequestCount(uint32_t Command) { return Requests(Command).size(); }
    zu::THvNetEventDisperList &Events() { return *Rig->Business().EventList; }

    std::unique_ptr<kit::TGatewayRig> Rig;
    RecordingHost Host;
    IGameListHost *OldHost = nullptr;
    TForm *Window = nullptr;
    TGameListFrameBase *Frame = nullptr;
    std::vector<std::string> Opened;
    std::vector<std::string> Messages;
};

using Lines = std::vector<std::string>;

// ------------------------------------------------------------------ card list

TEST_F(GameLists, CardListShowsTheDemoCatalogueWithLinksAreasAndCounts)
{
    OpenList<TCardGameListFrame>(false);
    // the catalogues and the last node are expanded one level
    EXPECT_TRUE(Node("扑克游戏")->Expanded());
    EXPECT_TRUE(Node("麻将游戏")->Expanded());
    EXPECT_FALSE(Node("斗地主")->Expanded());
    Frame->TreeView->FullExpand();
    EXPECT_EQ(Shape(), (Lines{
                           "1 扑克游戏",
                           "  2 扑克游戏规则",
                           "  4 斗地主",
                           "    5 斗地主排行榜",
                           "    6 新手场 (128)",
                           "    6 高手场 (45)",
                           "  4 升级",
                           "    6 普通场 (60)",
                           "  4 高低牌",
                           "    6 高低牌练习场 (12)",
                           "    6 高低牌对战场 (6)",
                           "    6 高低牌休闲大厅 (30)",
                           "  4 高低牌闯关赛",
                           "    6 高低牌闯关赛 (8)",
                           "    6 高低牌快速闯关 (5)",
                           "    6 高低牌网页闯关 (4)",
                           "1 麻将游戏",
                           "  4 四川麻将",
                           "    6 血战到底 (77)",
                       }));
}

TEST_F(GameLists, CardListShowsTheOwnGameCatalogueOnlyWhileTheManagerAdmitsIt)
{
    zu::TCdCatalogRecord own;
    own.Catalog.CatalogId = zu::OwnGameListCatalogId;
    own.Catalog.Name = "我的游戏";
    zu::GameListMgr.CdCatalogs.insert(zu::GameListMgr.CdCatalogs.begin(), own);
    for (bool admitted : {false, true}) {
        zu::GameListMgr.HasUserGames = admitted;
        if (Frame) {
            Frame->CloseFrame();
            delete Frame;
            Frame = nullptr;
        }
        OpenList<TCardGameListFrame>();
        EXPECT_EQ(Shape().front() == "1 我的游戏", admitted) << Shape().front();
    }
}

TEST_F(GameLists, CardListOpensEachAddressOnceAndOnlyWebAddresses)
{
    // an address from the server that is no web address opens nothing
    zu::GameListMgr.CdCatalogs[1].Catalog.Url = "file:///etc/passwd";
    zu::GameListMgr.CdCatalogs[0].Catalog.Url = "http://127.0.0.1:18080/index.html";
    OpenList<TCardGameListFrame>();
    ClickNode("扑克游戏规则");
    ClickNode("扑克游戏规则");
    EXPECT_EQ(Opened, (Lines{"http://127.0.0.1:18080/OnlineHelp.html"}));
    ClickNode("斗地主排行榜");
    ClickNode("扑克游戏规则");
    ClickNode("麻将游戏");
    ClickNode("扑克游戏");
    EXPECT_EQ(Opened, (Lines{"http://127.0.0.1:18080/OnlineHelp.html", "http://127.0.0.1:18080/Rank.html",
                             "http://127.0.0.1:18080/OnlineHelp.html", "http://127.0.0.1:18080/index.html"}));
    EXPECT_TRUE(Host.Calls.empty());
}

TEST_F(GameLists, CardAreaClickFollowsTheGameKindAndTheMainWindowState)
{
    struct Case
    {
        const char *What;
        uint8_t Kind;
        bool Progress, Busy, VersionStops;
        Lines Calls;
        Lines Messages;
    };
    const std::string enter = "EnterRoomPage 扑克游戏|斗地主|新手场";
    const std::string check = "CheckVersion 扑克游戏|斗地主|新手场";
    const Case cases[] = {
        {"kind 0 enters directly", 0, true, true, true, {enter}, {}},
        {"kind 1 checked, then entered", 1, false, false, false, {"ClearEnterRoomInfo", check, enter}, {}},
        {"kind 2 whose check takes over", 2, false, false, true, {"ClearEnterRoomInfo", check}, {}},
        {"progress page open", 1, true, false, false, {}, {"正在获取数据中，请等待数据获取完毕再切换区域"}},
        {"update running", 1, false, true, false, {}, {"升级操作正在进行中，请等待操作完成后再切换区域！"}},
    };
    for (const Case &c : cases) {
        for (zu::TCdGameRecord &g : zu::GameListMgr.CdGames)
            g.Game.Kind = c.Kind;
        if (Frame) {
            Frame->CloseFrame();
            delete Frame;
            Frame = nullptr;
        }
        OpenList<TCardGameListFrame>();
        Host.Calls.clear();
        Messages.clear();
        Host.ProgressOpen = c.Progress;
        Host.UpdateBusy = c.Busy;
        Host.VersionStops = c.VersionStops;
        ClickNode("新手场 (128)");
        EXPECT_EQ(Host.Calls, c.Calls) << c.What;
        EXPECT_EQ(Messages, c.Messages) << c.What;
        EXPECT_TRUE(Opened.empty()) << c.What;
    }
}

// While the area the player opened still loads, a click on another area is
// refused, and the tree keeps showing the area that loads; once it loaded,
// another area opens as usual.
TEST_F(GameLists, ARefusedClickLeavesTheSelectionOnTheAreaThatLoads)
{
    TCardGameListFrame *card = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenFirstCardArea(card));
    Node("四川麻将")->Expand(false);
    for (const char *other : {"高手场 (45)", "血战到底 (77)", "升级"}) {
        SCOPED_TRACE(other);
        Host.Calls.clear();
        Messages.clear();
        Host.ProgressOpen = true;
        ClickNode(other);
        EXPECT_TRUE(Host.Calls.empty());
        EXPECT_EQ(Messages, Lines{"正在获取数据中，请等待数据获取完毕再切换区域"});
        EXPECT_EQ(card->TreeView->Selected(), Node("新手场 (128)"));
    }
    Host.ProgressOpen = false;
    ClickNode("高手场 (45)");
    EXPECT_EQ(Host.Calls.back(), "EnterRoomPage 扑克游戏|斗地主|高手场");
    EXPECT_EQ(card->TreeView->Selected(), Node("高手场 (45)"));
}

// A switch asked for from elsewhere (the home page, the last area at the
// start) and refused while an area loads keeps the selection on the area
// that loads, as a refused click does, and nothing more: no button release
// follows it, so the player's next click on the list (here a catalogue's)
// leaves the selection where that click put it.
TEST_F(GameLists, ARefusedSwitchFromElsewhereLeavesTheNextClickAlone)
{
    TCardGameListFrame *card = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenFirstCardArea(card));
    uint32_t other = 0;
    for (const zu::TCdGameRecord &g : zu::GameListMgr.CdGames)
        for (const auto &a : g.Areas)
            if (a.Area.AreaName == "高手场")
                other = a.Area.AreaId;
    ASSERT_NE(other, 0u);

    Host.Calls.clear();
    Messages.clear();
    Host.ProgressOpen = true;
    EXPECT_TRUE(card->SelectArea(other));
    EXPECT_TRUE(Host.Calls.empty());
    EXPECT_EQ(Messages, Lines{"正在获取数据中，请等待数据获取完毕再切换区域"});
    EXPECT_EQ(card->TreeView->Selected(), Node("新手场 (128)"));

    Host.ProgressOpen = false;
    ClickNode("扑克游戏");
    EXPECT_EQ(card->TreeView->Selected(), Node("扑克游戏"));
    EXPECT_TRUE(Host.Calls.empty());
}

// The box that refuses a click while an area loads goes with the progress
// page it is about: once that page closed (the area opened, or its log-in
// failed and says so) it would stand over what came next.
TEST_F(GameLists, TheBoxOfAClickRefusedWhileAnAreaLoadsGoesWithTheProgressPage)
{
    for (zu::TCdGameRecord &g : zu::GameListMgr.CdGames)
        g.Game.Kind = 1;
    const auto progress = std::make_unique<TComponent>(nullptr);
    Host.Progress = progress.get();
    for (const bool battleList : {false, true}) {
        SCOPED_TRACE(battleList ? "battle list" : "card list");
        if (Frame) {
            Frame->CloseFrame();
            delete Frame;
            Frame = nullptr;
        }
        Host.ProgressOpen = true;
        Messages.clear();
        bool ended = false;
        int turns = 0;
        Application->OnIdle = [&](TObject *, bool &Done) {
            Done = false;
            if (!ended && kit::QuestionStands("正在获取数据中")) {
                Host.ProgressOpen = false;
                EndPageWaits(progress.get()); // as the main window closes the page
                ended = true;
            } else if (++turns > 200) { // bounded: a box that stays is answered, and fails below
                kit::AnswerOpenMessageBox(Messages, mrOk);
            }
        };
        if (battleList) {
            auto *battle = OpenList<TBattleGameListFrame>();
            battle->TreeView->SetSelected(Node("新手区 (36)"));
            battle->TreeViewDblClick(battle->TreeView);
        } else {
            OpenList<TCardGameListFrame>();
            ClickNode("新手场 (128)");
        }
        EXPECT_TRUE(ended);
        EXPECT_TRUE(Messages.empty()) << "the box stood after its page went";
        EXPECT_TRUE(Host.Calls.empty() || Host.Calls.back().rfind("EnterRoomPage", 0) != 0);
    }
}

TEST_F(GameLists, CardGameClickChecksTheVersionButEntersNothing)
{
    Host.VersionStops = false;
    OpenList<TCardGameListFrame>();
    ClickNode("升级");
    EXPECT_EQ(Host.Calls, (Lines{"ClearEnterRoomInfo", "CheckVersion 扑克游戏|升级|-"}));
}

TEST_F(GameLists, SelectAreaOpensTheLastAreaOfThatId)
{
    // the same area id under two games: the lower one is taken
    for (auto &game : zu::GameListMgr.CdGames)
        if (game.Game.Name == "四川麻将")
            game.Areas[0].Area.AreaId = 2001;
    OpenList<TCardGameListFrame>();
    auto *card = static_cast<TCardGameListFrame *>(Frame);
    Node("四川麻将")->Collapse(false);
    EXPECT_TRUE(card->SelectArea(2001));
    EXPECT_EQ(Host.Calls.back(), "EnterRoomPage 麻将游戏|四川麻将|血战到底");
    EXPECT_EQ(card->TreeView->Selected()->Parent()->Text(), "四川麻将");
    EXPECT_TRUE(Node("四川麻将")->Expanded());
    Host.Calls.clear();
    TTreeNode *selected = card->TreeView->Selected();
    EXPECT_FALSE(card->SelectArea(999));
    EXPECT_TRUE(Host.Calls.empty());
    EXPECT_EQ(card->TreeView->Selected(), selected);
}

TEST_F(GameLists, CardCountsAreAskedByTheTimerAndTakenFromThePush)
{
    auto *card = OpenList<TCardGameListFrame>();
    const uint32_t ask = zu::TGameListGetUserNumPacket::Command;
    // the timer asks only once its interval passed since the last request
    card->GetUserNumTimerTimer(card->GetUserNumTimer);
    Rig->Advance(100);
    EXPECT_EQ(RequestCount(ask), 0u);
    Rig->Advance(10000);
    card->GetUserNumTimerTimer(card->GetUserNumTimer);
    ASSERT_TRUE(Rig->PumpUntil([&] { return !Host.CardOnline.empty(); }));
    EXPECT_EQ(RequestCount(ask), 1u);
    EXPECT_EQ(Host.CardOnline.back(), 128 + 45 + 60 + 12 + 6 + 30 + 8 + 5 + 4 + 77);
    // called directly (a tab change) it asks at once
    card->GetUserNumTimerTimer(nullptr);
    ASSERT_TRUE(Rig->PumpUntil([&] { return Host.CardOnline.size() == 2; }));
    EXPECT_EQ(RequestCount(ask), 2u);

    // a push of the battle kind is ignored; a card push updates the areas
    Events().FireGameListUserNumNotify(0, {{2001, 1}});
    EXPECT_EQ(Host.CardOnline.size(), 2u);
    Events().FireGameListUserNumNotify(1, {{2001, 200}, {2021, 5}});
    EXPECT_EQ(Host.CardOnline.back(), 205);
    EXPECT_EQ(zu::GameListMgr.GetCdAreaUserNum(2001), 200u);
    Shape();
    EXPECT_NE(Node("新手场 (200)"), nullptr);
    EXPECT_NE(Node("血战到底 (5)"), nullptr);
}

TEST_F(GameLists, HighlightedGameBlinksAndOtherwiseTheIndexStays)
{
    auto *card = OpenList<TCardGameListFrame>();
    card->UpdateIconTimerTimer(card->UpdateIconTimer);
    EXPECT_EQ(TCardGameListFrame::BlinkIndex(), 0);
    zu::GameListMgr.CdGames[0].Game.Key = HighlightedCardGameKey;
    zu::GameListMgr.CdGames[0].Areas.clear();
    zu::GameListMgr.CdGames[0].Links.clear();
    Frame->CloseFrame();
    delete Frame;
    Frame = nullptr;
    card = OpenList<TCardGameListFrame>();
    card->UpdateIconTimerTimer(card->UpdateIconTimer);
    EXPECT_EQ(TCardGameListFrame::BlinkIndex(), 1);
    card->UpdateIconTimerTimer(card->UpdateIconTimer);
    EXPECT_EQ(TCardGameListFrame::BlinkIndex(), 0);
}

TEST_F(GameLists, CardListDrawnWithItsHotAndSelectedItems)
{
    // the second game blinks (red at first), bold
    zu::GameListMgr.CdGames[1].Game.Key = HighlightedCardGameKey;
    auto *card = OpenList<TCardGameListFrame>();
    card->TreeView->SetSelected(Node("高手场 (45)"));
    TRect r = Node("新手场 (128)")->DisplayRect(true);
    win::POINT p = At(card->TreeView, r.Left + 3, (r.Top + r.Bottom) / 2);
    win::InjectMouseMove(p.x, p.y);
    Pump();
    EXPECT_TRUE(kit::GoldenMatch(Shot(Window), "game_lists_card"));
}

// ---------------------------------------------------------------- battle list

TEST_F(GameLists, BattleListShowsTheDemoGamesUnderOneRoot)
{
    OpenList<TBattleGameListFrame>();
    EXPECT_EQ(Shape(), (Lines{
                           "1 " + zu::BattleListRootText,
                           "  3 中国象棋",
                           "    5 象棋论坛",
                           "    4 新手区 (36)",
                           "    4 高手区 (12)",
                           "  3 围棋",
                           "    4 对弈大厅 (20)",
                           "  3 局域网对战",
                           "    4 局域网一区 (0)",
                           "  3 助手对战",
                           "    4 助手一区 (0)",
                           "  3 直连对战",
                           "    4 直连一区 (0)",
                           "  3 直连竞技",
                           "    4 竞技一区 (0)",
                       }));
}

TEST_F(GameLists, BattleAreaDoubleClickOpensTheHallOnItsServer)
{
    struct Case
    {
        const char *What;
        bool Progress, SameServer, CanLeave;
        Lines Calls;
    };
    // the area's own Battle server, as the catalogue names it
    uint32_t areaPort = 0;
    for (const zu::TBtGameRecord &g : zu::GameListMgr.BtGames)
        for (const zu::TBtGameAreaRecord &a : g.Areas)
            if (a.Area.AreaId == 1011)
                areaPort = a.Area.ServerPort;
    ASSERT_NE(areaPort, 0u);
    const std::string port = std::to_string(areaPort);
    const Case cases[] = {
        {"a new hall",
         false,
         false,
         true,
         {"CanLeave", "ClosePage 2", "ClosePage 1", "ShowPage 8 [ 正在获取数据 ]", "Hint LoggingServer",
          "OpenBattleHall 101,1011,中国象棋,新手区,127.0.0.1:" + port}},
        {"the hall's own server", false, true, true, {"ShowPage 1 [ 对战大厅-高手区 ]"}},
        {"the player stays", false, false, false, {"CanLeave"}},
        {"progress page open", true, false, true, {}},
    };
    auto *battle = OpenList<TBattleGameListFrame>();
    for (const Case &c : cases) {
        Host.Calls.clear();
        Messages.clear();
        Host.ProgressOpen = c.Progress;
        Host.CanLeave = c.CanLeave;
        Host.HallServer = c.SameServer ? "127.0.0.1" : "";
        Host.HallPort = static_cast<uint16_t>(areaPort);
        Host.HallArea = "高手区";
        battle->TreeView->SetSelected(Node("新手区 (36)"));
        battle->TreeViewDblClick(battle->TreeView);
        EXPECT_EQ(Host.Calls, c.Calls) << c.What;
        EXPECT_EQ(Messages.size(), c.Progress ? 1u : 0u) << c.What;
    }
    // a single click on an area does nothing, on a game link opens its page
    Host.Calls.clear();
    Host.ProgressOpen = false;
    ClickNode("高手区 (12)");
    EXPECT_TRUE(Host.Calls.empty());
    ClickNode("象棋论坛");
    EXPECT_EQ(Opened, (Lines{"http://127.0.0.1:18080/Forum.html"}));
}

TEST_F(GameLists, BattleOpenGameByIdEntersTheFirstAreaOfThatId)
{
    auto *battle = OpenList<TBattleGameListFrame>();
    Node("围棋")->Collapse(false);
    battle->OpenGameById(1021);
    ASSERT_FALSE(Host.Calls.empty());
    EXPECT_EQ(Host.Calls.back().rfind("OpenBattleHall 102,1021,围棋,对弈大厅,", 0), 0u) << Host.Calls.back();
    EXPECT_TRUE(Node("围棋")->Expanded());
    Host.Calls.clear();
    battle->OpenGameById(4242);
    EXPECT_TRUE(Host.Calls.empty());
}

TEST_F(GameLists, BattleCountsComeFromThePushOfTheirKind)
{
    auto *battle = OpenList<TBattleGameListFrame>();
    battle->GetUserNumTimerTimer(nullptr);
    ASSERT_TRUE(Rig->PumpUntil([&] { return !Host.BattleOnline.empty(); }));
    // the games flagged to show their count show the pushed sum
    Shape();
    const auto count = [](uint32_t Game) { return std::to_string(zu::GameListMgr.GetBtGameUserNum(Game)); };
    EXPECT_GE(zu::GameListMgr.GetBtGameUserNum(101), 36 + 12);
    EXPECT_NE(Node("中国象棋 (" + count(101) + "人)"), nullptr);
    EXPECT_NE(Node("围棋 (" + count(102) + "人)"), nullptr);
    Events().FireGameListUserNumNotify(1, {{1011, 1}});
    EXPECT_EQ(Host.BattleOnline.size(), 1u);
    // an unknown area still adds to the total
    Host.BattleOnline.clear();
    Events().FireGameListUserNumNotify(0, {{1011, 7}, {9999, 3}});
    ASSERT_EQ(Host.BattleOnline.size(), 1u);
    EXPECT_EQ(Host.BattleOnline[0], 10 + zu::GameListMgr.GetBtTotalUserCount());
    Shape();
    EXPECT_NE(Node("新手区 (7)"), nullptr);
}

TEST_F(GameLists, BattleGameWithoutTheCountFlagShowsItsPlainName)
{
    zu::GameListMgr.BtGames[1].Game.Flag = 0;
    OpenList<TBattleGameListFrame>();
    Events().FireGameListUserNumNotify(0, {{1011, 7}, {1021, 9}});
    EXPECT_EQ(Shape()[1], "  3 中国象棋 (" + std::to_string(zu::GameListMgr.GetBtGameUserNum(101)) + "人)");
    EXPECT_EQ(Shape()[5], "  3 围棋");
}

// ------------------------------------------------------------------- web list

TEST_F(GameLists, WebListLoadsCataloguesAndTypesOnDemandFromTheServer)
{
    OpenList<TWebGameListFrame>();
    EXPECT_EQ(Shape(), (Lines{"1 网页游戏", "  3 正在获取列表...", "1 休闲小游戏", "  3 正在获取列表..."}));
    Node("网页游戏")->Expand(false);
    ASSERT_TRUE(Arrives("休闲益智"));
    Node("休闲益智")->Expand(false);
    ASSERT_TRUE(Arrives("连连看"));
    EXPECT_EQ(Shape(), (Lines{"1 网页游戏", "  2 网页游戏攻略", "  4 角色扮演", "    3 正在获取列表...", "  4 休闲益智",
                              "    5 连连看", "1 休闲小游戏", "  3 正在获取列表..."}));
}

TEST_F(GameLists, WebListTakesAnswersInAnyOrderAndARefusal)
{
    auto *web = OpenList<TWebGameListFrame>();
    // the requests go out; their answers are played here in another order
    Rig->Server.SetMode(zu::TGameListGetWbTypeListPacket::Command, kit::TAnswerMode::Silent);
    Node("网页游戏")->Expand(false);
    Node("休闲小游戏")->Expand(false);
    ASSERT_TRUE(Rig->PumpUntil([&] { return RequestCount(zu::TGameListGetWbTypeListPacket::Command) == 2; }));

    zu::TWebGameType casual{302, 0, "休闲益智", 4, "http://127.0.0.1:18080/WebGameCasual.html", 0};
    Events().FireGetWbTypeList(1, 2, {}, {});
    Events().FireGetWbTypeList(0, 1, {casual}, {});
    Events().FireGetWbTypeList(0, 77, {casual}, {}); // no such catalogue: ignored
    EXPECT_EQ(Shape(), (Lines{"1 网页游戏", "  4 休闲益智", "    3 正在获取列表...", "1 休闲小游戏",
                              "  3 获取列表失败，请稍后重试！"}));
    // a second answer finds the catalogue loaded and adds nothing
    Events().FireGetWbTypeList(0, 1, {casual}, {});
    EXPECT_EQ(Shape().size(), 5u);

    // the refused catalogue asks again on its next expansion
    Node("休闲小游戏")->Collapse(false);
    Node("获取列表失败，请稍后重试！")->Parent()->Expand(false);
    EXPECT_EQ(Shape()[4], "  3 正在获取列表...");
    ASSERT_TRUE(Rig->PumpUntil([&] { return RequestCount(zu::TGameListGetWbTypeListPacket::Command) == 3; }));
    Events().FireGetWbTypeList(0, 2, {casual}, {});

    // one game-list answer fills both types of that id
    zu::TWebGameBaseInfo match{1, 0, 5, "连连看", "http://127.0.0.1:18080/WebGameMatch.html", 0};
    Events().FireGetWbGameList(0, 302, {match});
    EXPECT_EQ(Shape(),
              (Lines{"1 网页游戏", "  4 休闲益智", "    5 连连看", "1 休闲小游戏", "  4 休闲益智", "    5 连连看"}));
    (void)web;
}

TEST_F(GameLists, WebListEmptyAnswerLeavesNoChildren)
{
    OpenList<TWebGameListFrame>();
    Rig->Server.SetMode(zu::TGameListGetWbTypeListPacket::Command, kit::TAnswerMode::Silent);
    Node("休闲小游戏")->Expand(false);
    Events().FireGetWbTypeList(0, 2, {}, {});
    EXPECT_EQ(Node("休闲小游戏")->Count(), 0);
}

TEST_F(GameLists, WebListClicksOpenTheItemsPages)
{
    auto *web = OpenList<TWebGameListFrame>();
    Node("网页游戏")->Expand(false);
    ASSERT_TRUE(Arrives("角色扮演"));
    Node("角色扮演")->Expand(false);
    ASSERT_TRUE(Arrives("仙侠奇缘"));
    ClickNode("网页游戏攻略");
    ClickNode("角色扮演");
    ClickNode("仙侠奇缘");
    ClickNode("仙侠奇缘");
    // a placeholder opens nothing but becomes the last clicked node (its
    // type's list, asked for as the click shows it, stays away meanwhile)
    Rig->Server.SetMode(zu::TGameListGetWbGameListPacket::Command, kit::TAnswerMode::Silent);
    ClickNode("正在获取列表...");
    EXPECT_EQ(web->LastClickNode(), Node("正在获取列表..."));
    EXPECT_EQ(Opened, (Lines{"http://127.0.0.1:18080/Tips.html", "http://127.0.0.1:18080/WebGameRole.html",
                             "http://127.0.0.1:18080/WebGameFairy.html"}));
}

TEST_F(GameLists, TheLastClickedNodeIsForgottenWhenItIsDeleted)
{
    auto *web = OpenList<TWebGameListFrame>();
    auto load = [&] {
        Node("网页游戏")->Expand(false);
        ASSERT_TRUE(Arrives("网页游戏攻略"));
    };
    load();
    ClickNode("网页游戏攻略");
    ASSERT_EQ(web->LastClickNode(), Node("网页游戏攻略"));
    Node("网页游戏攻略")->Delete();
    EXPECT_EQ(web->LastClickNode(), nullptr);
    // the tree made again: a new node (perhaps where the old one lay) opens
    // its page at the first click
    web->CloseFrame();
    web->OpenFrame();
    EXPECT_EQ(web->LastClickNode(), nullptr);
    load();
    ClickNode("网页游戏攻略");
    EXPECT_EQ(Opened, (Lines{"http://127.0.0.1:18080/Tips.html", "http://127.0.0.1:18080/Tips.html"}));
}

// --------------------------------------------------------------- service list

TEST_F(GameLists, ServiceListLoadsLinksAndOpensTheExchangeDialogForItsMarker)
{
    auto *service = OpenList<TServiceListFrame>();
    EXPECT_EQ(Shape(), (Lines{"1 客服中心", "  3 正在获取列表...", "1 充值服务", "  3 正在获取列表..."}));
    Node("客服中心")->Expand(false);
    ASSERT_TRUE(Arrives("兑换奖品"));
    EXPECT_EQ(Shape(), (Lines{"1 客服中心", "  2 在线客服", "  2 兑换奖品", "1 充值服务", "  3 正在获取列表..."}));
    ClickNode("在线客服");
    ClickNode("在线客服");
    ClickNode("兑换奖品");
    EXPECT_EQ(Opened, (Lines{"http://127.0.0.1:18080/CustomService.html"}));
    EXPECT_EQ(Host.Calls, (Lines{"Exchange 0,1"}));
    EXPECT_EQ(service->LastClickNode(), Node("兑换奖品"));
}

TEST_F(GameLists, ServiceAddressesByKind)
{
    struct Case
    {
        const char *Url;
        bool Exchange;
        bool Opens;
    };
    const Case cases[] = {
        {"http://127.0.0.1:18080/x.html?a={action:showexchanage}", true, false},
        {"{Action:ShowExchanage}", true, false},
        {"{ACTION:SHOWEXCHANGE}", false, false}, // not the marker, and no web address
        {"HTTPS://127.0.0.1/Charge.html", false, true},
        {"javascript:alert(1)", false, false},
        {"file:///etc/passwd", false, false},
    };
    auto *service = OpenList<TServiceListFrame>();
    Rig->Server.SetMode(zu::TGameListGetSlLinkListPacket::Command, kit::TAnswerMode::Silent);
    Node("充值服务")->Expand(false);
    std::vector<zu::TServiceLinkBaseInfo> links;
    for (const Case &c : cases)
        links.push_back({0, 0, 2, c.Url, c.Url, 0});
    Events().FireGetSlLinkList(0, 2, links);
    for (const Case &c : cases) {
        Host.Calls.clear();
        Opened.clear();
        ClickNode(c.Url);
        EXPECT_EQ(Host.Calls.size(), c.Exchange ? 1u : 0u) << c.Url;
        EXPECT_EQ(Opened.size(), c.Opens ? 1u : 0u) << c.Url;
    }
    // a refused list marks the catalogue's placeholder only, never a link
    Events().FireGetSlLinkList(1, 2, {});
    EXPECT_EQ(Node("充值服务")->getFirstChild()->Text(), cases[0].Url);
    (void)service;
}

// Without the main window the default host answers as if nothing could be
// done and reaches nothing: no page opens, no window is made. (The same host
// reaching a main window is checked with the main window's pages.)
TEST(GameListMainHost, DoesNothingWithoutTheMainWindow)
{
    ASSERT_NE(GameListHost, nullptr);
    ASSERT_EQ(MainForm, nullptr);
    const int forms = vcl::Screen->FormCount();
    zu::TCardGameInfo game;
    zu::TCardAreaInfo area;
    EXPECT_FALSE(GameListHost->IsProgressPageOpen());
    EXPECT_FALSE(GameListHost->CanLeaveCurrentArea());
    EXPECT_FALSE(GameListHost->CheckCardGameVersion("", game, &area));
    GameListHost->EnterRoomPage("", game, area);
    GameListHost->ShowPage(PageProgress, " x ", true);
    EXPECT_FALSE(GameListHost->IsProgressPageOpen());
    GameListHost->OpenBattleHall({});
    GameListHost->SetCardOnlineCount(int64_t(1) << 40);
    GameListHost->SetBattleOnlineCount(-1);
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_EQ(vcl::Screen->FormCount(), forms);
    std::string server, areaName;
    uint16_t port = 0;
    EXPECT_FALSE(GameListHost->GetBattleHall(server, port, areaName));
}

} // namespace
