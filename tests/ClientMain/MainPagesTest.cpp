// The main window's pages: opening, showing and closing by kind, switching
// game areas after asking the current one, the pending room, the two
// fan-outs to the area pages, pages closed from inside their own handlers
// (freed only once the handler returned), and a page that takes no input
// once its close began.
#include <cstdint>
#include <sstream>

#include <gtest/gtest.h>

#include "CardGameShortcutFrm.h"
#include "ExchangeFrm.h"
#include "GameListHost.h"
#include "MainKit.h"
#include "PageFrames.h"
#include "OXButton.h"
#include "SelfInfoPopupFrm.h"
#include "vcl/StdCtrls.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace maintest;

namespace {

// The lists' host before any main window put its own in place (the start-up
// runs the lists with it until then).
IGameListHost *const DefaultListHost = GameListHost;

class MainPages : public MainFixture
{
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        CreateMain();
        TakeLog();
    }
    zu::TCardGameInfo Game(const std::string &Name, uint8_t Kind)
    {
        zu::TCardGameInfo g;
        g.Key = "{00000000-0000-0000-0000-00000000000" + std::to_string(Kind) + "}";
        g.Name = Name;
        g.Kind = Kind;
        return g;
    }
    zu::TCardAreaInfo Area(uint32_t Id, const std::string &Name, uint16_t Port, uint8_t Type)
    {
        zu::TCardAreaInfo a;
        a.AreaId = Id;
        a.AreaName = Name;
        a.ServerHost = "127.0.0.1";
        a.ServerPort = Port;
        a.AreaType = Type;
        return a;
    }
    // A tab of Kind with its frame, made as its opener does.
    TFakePage *Open(uint8_t Kind, const std::string &Caption = "")
    {
        Main->GetPage(Kind);
        Main->ShowPage(Kind, Caption, true);
        TakeLog();
        return Page(Kind);
    }
};

TEST_F(MainPages, TheHomePageIsOpenedByTheWindowsCreation)
{
    EXPECT_EQ(Tabs(), "[  游戏大厅  ]");
    ASSERT_NE(Page(pkHomepage), nullptr);
    EXPECT_TRUE(Main->HasPage(pkHomepage));
    EXPECT_EQ(Page(pkHomepage)->Parent(), Main->FindPageTab(pkHomepage));
    EXPECT_TRUE(Page(pkHomepage)->Visible());
    EXPECT_EQ(Page(pkHomepage)->Align(), alClient);
}

// Each step: the call, then the tabs (active in []) and what the frames
// were asked.
struct PageStep
{
    const char *Call;
    const char *Tabs;
    const char *Log;
};

TEST_F(MainPages, OpenShowAndCloseSequencesByKind)
{
    const PageStep steps[] = {
        // a frame without a tab: created hidden and opened
        {"get 5", "[  游戏大厅  ]", "5:new 5:open"},
        {"get 5", "[  游戏大厅  ]", ""},
        // its tab: the given caption, kept when not updated
        {"show 5 Quick 0", "  游戏大厅  |[Quick]", ""},
        {"show 5 Other 0", "  游戏大厅  |[Quick]", ""},
        {"show 5 Other 1", "  游戏大厅  |[Other]", ""},
        {"show 5 - 1", "  游戏大厅  |[  闯关赛  ]", ""},
        // a page shown without GetPage is made but not opened
        {"show 3 - 1", "  游戏大厅  |  闯关赛  |[]", "3:new"},
        {"show 1 - 1", "  游戏大厅  |  闯关赛  ||[  大  厅  ]", "1:new"},
        {"show 2 Room 1", "  游戏大厅  |  闯关赛  ||  大  厅  |[Room]", "2:new"},
        {"show 0 - 0", "[  游戏大厅  ]|  闯关赛  ||  大  厅  |Room", ""},
        // closing: the tab before it becomes the active one
        {"close 1", "  游戏大厅  |  闯关赛  |[]|Room", "1:close"},
        // (whichever tab was active)
        {"close 5", "[  游戏大厅  ]||Room", "5:close"},
        // kinds above 8 and kinds without a page change nothing
        {"close 9", "[  游戏大厅  ]||Room", ""},
        {"show 9 X 1", "[  游戏大厅  ]||Room", ""},
        {"get 9", "[  游戏大厅  ]||Room", ""},
        {"close 7", "[  游戏大厅  ]||Room", ""},
        {"show 8 - 1", "  游戏大厅  ||Room|[]", "8:new"},
        {"closeall", "", "0:close 2:close 3:close 8:close"},
    };
    for (const PageStep &step : steps) {
        std::istringstream in(step.Call);
        std::string op, caption;
        int kind = 0, update = 0;
        in >> op >> kind >> caption >> update;
        if (caption == "-")
            caption.clear();
        if (op == "get")
            Main->GetPage(uint8_t(kind));
        else if (op == "show")
            Main->ShowPage(uint8_t(kind), caption, update != 0);
        else if (op == "close")
            Main->ClosePage(uint8_t(kind));
        else
            Main->CloseAllPages();
        EXPECT_EQ(Tabs(), step.Tabs) << step.Call;
        EXPECT_EQ(TakeLog(), step.Log) << step.Call;
    }
    EXPECT_EQ(Main->MainLayerList->GetLayerCount(), 0);
    EXPECT_EQ(Main->MainPageControl->ActivePageIndex(), -1);
}

TEST_F(MainPages, FamiliesAreAskedByTheirKinds)
{
    EXPECT_FALSE(Main->HasBattlePage() || Main->HasCardPage() || Main->HasRushPage());
    Main->GetPage(pkBattleRoom); // a frame without a tab is no page
    EXPECT_FALSE(Main->HasBattlePage());
    const std::pair<uint8_t, int> kinds[] = {{1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}};
    for (const auto &[kind, family] : kinds) {
        Open(kind);
        EXPECT_EQ(Main->HasBattlePage(), family == 0) << int(kind);
        EXPECT_EQ(Main->HasCardPage(), family == 1) << int(kind);
        EXPECT_EQ(Main->HasRushPage(), family == 2) << int(kind);
        Main->ClosePage(kind);
    }
}

TEST_F(MainPages, ClosingTheFirstTabMakesTheActiveIndexMinusOneBeforeItGoes)
{
    std::vector<std::string> seen;
    Main->MainPageControl->OnPageChanged = [&](TObject *) {
        seen.push_back(std::to_string(Main->MainPageControl->ActivePageIndex()) + "/" +
                       std::to_string(Main->MainLayerList->GetLayerCount()));
    };
    Main->ClosePage(pkHomepage);
    EXPECT_EQ(seen, std::vector<std::string>{"-1/1"});
    EXPECT_EQ(Tabs(), "");
}

TEST_F(MainPages, AKindWithoutAFrameClassOpensNothing)
{
    MissingKinds = {pkBigRoom};
    EXPECT_EQ(Main->GetPage(pkBigRoom), nullptr);
    Main->ShowPage(pkBigRoom, "Big", true);
    EXPECT_EQ(Tabs(), "[  游戏大厅  ]");
    EXPECT_FALSE(Main->HasPage(pkBigRoom));
}

TEST_F(MainPages, RoomPageKindsByGameKindAndAreaType)
{
    struct Case
    {
        uint8_t GameKind, AreaType, Page;
    };
    const Case cases[] = {{0, 0, 3}, {1, 0, 3}, {0, 1, 4}, {3, 1, 4}, {0, 2, 0}, {1, 3, 0}, {2, 0, 5},
                          {2, 2, 6}, {2, 3, 7}, {2, 1, 0}, {2, 4, 0}, {255, 0, 3}};
    for (const Case &c : cases)
        EXPECT_EQ(TMainForm::GetRoomPageKind(c.GameKind, c.AreaType), c.Page)
            << int(c.GameKind) << "/" << int(c.AreaType);
}

TEST_F(MainPages, EnteringACardAreaLogsInAFreshPageBehindTheProgressPage)
{
    Main->SetEnterRoomInfo("Cap", Game("Cards", 1), Area(11, "East", 4000, 0));
    EXPECT_TRUE(Main->HasEnterRoomInfo());
    Main->EnterRoomPage("Cap", Game("Cards", 1), Area(11, "East", 4000, 0));
    // the first frame is asked nothing but closed; a fresh one logs in
    EXPECT_EQ(TakeLog(), "3:new 3:open 3:close 3:new 3:open 8:new 8:hint LoggingServer "
                         "3:area Cap Cards 127.0.0.1:4000 3:login");
    EXPECT_EQ(Tabs(), "  游戏大厅  |[ 正在获取数据 ]");
    EXPECT_FALSE(Main->HasEnterRoomInfo());
    EXPECT_TRUE(IsProgressPageOpen());

    // the area page replaces the progress page once logged in
    Main->ClosePage(pkProgress);
    Main->ShowPage(pkCardTableRoom, "East", true);
    TakeLog();
    // the same server only shows the page again, whatever the caption
    Main->ShowPage(pkHomepage, "", false);
    Main->EnterRoomPage("Again", Game("Cards", 1), Area(11, "East", 4000, 0));
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(Tabs(), "  游戏大厅  |[East]");
    // another server of the same kind: the area is left and entered afresh
    Main->EnterRoomPage("West", Game("Cards", 1), Area(12, "West", 4001, 0));
    EXPECT_EQ(TakeLog(), "3:close 3:new 3:open 8:new 8:hint LoggingServer "
                         "3:area West Cards 127.0.0.1:4001 3:login");
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MainPages, ARushAreaOnTheSameServerShowsItsAreaNameAndRushLogInTakesTheGame)
{
    Main->EnterRoomPage("Cap", Game("Rush", 2), Area(21, "Quick", 5000, 2));
    EXPECT_EQ(TakeLog(), "6:new 6:open 6:close 6:new 6:open 8:new 8:hint LoggingServer "
                         "6:area Cap Rush 127.0.0.1:5000 6:login Rush");
    Main->ClosePage(pkProgress);
    TakeLog();
    Main->EnterRoomPage("Cap", Game("Rush", 2), Area(21, "Quick", 5000, 2));
    EXPECT_EQ(Tabs(), "  游戏大厅  |[Quick]");
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(MainPages, AnUnknownAreaTypeEntersNothingButClearsThePendingRoom)
{
    Main->SetEnterRoomInfo("Cap", Game("Rush", 2), Area(21, "Odd", 5000, 1));
    Main->EnterRoomPage("Cap", Game("Rush", 2), Area(21, "Odd", 5000, 1));
    EXPECT_EQ(Tabs(), "[  游戏大厅  ]");
    EXPECT_EQ(TakeLog(), "");
    EXPECT_FALSE(Main->HasEnterRoomInfo());
}

TEST_F(MainPages, ARunningCardGameRefusesTheSwitchAfterAnIdleBattleRoomWasClosed)
{
    Open(pkBattleHall);
    Open(pkBattleRoom);
    Open(pkCardTableRoom)->GameRunning = true;
    Main->EnterRoomPage("Cap", Game("Rush", 2), Area(21, "Rush", 5000, 0));
    EXPECT_EQ(Messages,
              std::vector<std::string>{"您正在游戏中，不能更换区域，请退出游戏后，再进入其他区域。 (5 s)"});
    // the battle family is tested first and was idle: it is gone; the card
    // room stays; the rush frame made by the look-up has no tab and no log-in
    EXPECT_FALSE(Main->HasBattlePage());
    EXPECT_TRUE(Main->HasPage(pkCardTableRoom));
    EXPECT_EQ(TakeLog(), "5:new 5:open 2:close 1:close");
    EXPECT_FALSE(Main->HasRushPage());
}

TEST_F(MainPages, ARunningBattleGameAsksAndOnlyYesLeavesIt)
{
    for (int answer : {int(mrNo), int(mrCancel), int(mrYes)}) {
        SCOPED_TRACE(answer);
        Open(pkBattleHall);
        Open(pkBattleRoom)->GameRunning = true;
        Messages.clear();
        Answer = answer;
        EXPECT_EQ(Main->CanLeaveCurrentArea(), answer == mrYes);
        EXPECT_EQ(Messages, std::vector<std::string>{"您已经进入对战游戏，是否退出？\r"});
        EXPECT_EQ(Main->HasBattlePage(), answer != mrYes);
        EXPECT_EQ(TakeLog(), answer == mrYes ? "2:close 1:close" : "");
    }
}

TEST_F(MainPages, LeavingClosesEveryAreaFamilyButNeverTheHomeAndProgressPages)
{
    for (uint8_t kind : {1, 2, 3, 4, 5, 6, 7, 8})
        Open(kind);
    EXPECT_TRUE(Main->CanLeaveCurrentArea());
    EXPECT_EQ(TakeLog(), "2:close 1:close 3:close 4:close 5:close 6:close 7:close");
    // each close made the tab before it the active one
    EXPECT_EQ(Tabs(), "[  游戏大厅  ]|");
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MainPages, HallVisibilityAndNoticesReachTheOpenAreaPagesByKind)
{
    for (uint8_t kind : {1, 3, 5, 7})
        Open(kind);
    Main->GetPage(pkBigRoom); // no tab: not told
    Page(pkCardTableRoom)->AreaId = 11;
    Page(pkRushMatch)->AreaId = 0; // area 0 never receives a notice
    Page(pkWebRushMatch)->AreaId = 31;
    TakeLog();
    Main->BroadcastHallVisible(false);
    EXPECT_EQ(TakeLog(), "3:hidden 5:hidden 7:hidden");
    struct Case
    {
        std::vector<int32_t> Ids;
        const char *Log;
    };
    const Case cases[] = {
        {{0}, "3:notice N 7:notice N"},
        {{0, 99}, "3:notice N 7:notice N"},
        {{31}, "7:notice N"},
        {{5, 11, 31}, "3:notice N 7:notice N"},
        {{99, 0}, ""},
        {{}, ""},
    };
    for (const Case &c : cases) {
        Main->BroadcastSystemNotice(c.Ids, "N");
        EXPECT_EQ(TakeLog(), c.Log);
    }
}

// A page closed from inside its own handler is detached at once and freed
// only after the message being handled; the handler goes on using it.
TEST_F(MainPages, APageClosedFromItsOwnEventIsFreedAfterTheHandlerReturns)
{
    TFakePage *page = Open(pkCardTableRoom);
    bool freed = false;
    page->Freed = &freed;
    auto *button = new TButton(page);
    button->SetParent(page);
    button->SetBounds(10, 10, 60, 20);
    button->OnClick = [&](TObject *) {
        Main->ClosePage(pkCardTableRoom);
        // the handler still touches its page and its control
        page->Note("after " + button->Caption());
        EXPECT_FALSE(freed);
    };
    Main->Show();
    Pump();
    button->Click();
    EXPECT_FALSE(freed);
    EXPECT_EQ(Main->PageOf(pkCardTableRoom), nullptr);
    EXPECT_FALSE(Main->HasPage(pkCardTableRoom));
    EXPECT_FALSE(page->Visible());
    Pump();
    EXPECT_TRUE(freed);
    EXPECT_EQ(TakeLog(), "3:close 3:after ");
}

// A page that closes takes no input from the moment the main window begins
// its close, while that close still serves messages (as a page that lets go
// of its web page): no click on its controls, no click pressed before and
// let go meanwhile, no key, no access key of its buttons. The keyboard,
// which was in the page's edit, is on the main window.
enum class TClosingInput { Click, PressedBefore, Key, AccessKey };

struct TClosingInputRow
{
    const char *Name;
    TClosingInput Input;
};

const TClosingInputRow ClosingInputRows[] = {{"Click", TClosingInput::Click},
                                             {"PressedBefore", TClosingInput::PressedBefore},
                                             {"Key", TClosingInput::Key},
                                             {"AccessKey", TClosingInput::AccessKey}};

class MainPageClosing : public MainPages, public ::testing::WithParamInterface<TClosingInputRow>
{
};

TEST_P(MainPageClosing, TakesNoInput)
{
    TFakePage *page = Open(pkCardTableRoom, "Room");
    auto *button = new ox::TOXButton(page);
    button->SetParent(page);
    button->SetBounds(10, 10, 80, 24);
    button->SetCaption("确定(&K)");
    int clicks = 0;
    button->OnClick = [&](TObject *) { ++clicks; };
    auto *edit = new TEdit(page);
    edit->SetParent(page);
    edit->SetBounds(10, 50, 120, 22);
    Main->Show();
    Pump();
    ASSERT_TRUE(page->Visible() && button->Showing());
    const win::POINT onButton = At(button, 40, 12);
    const win::POINT onEdit = At(edit, 60, 11);
    win::InputClick(onEdit.x, onEdit.y);
    Pump();
    ASSERT_EQ(win::GetFocus(), edit->Handle());
    if (GetParam().Input == TClosingInput::PressedBefore) {
        win::InjectMouseButton(win::MB_LEFT, true, onButton.x, onButton.y);
        Pump();
    }
    win::HWND focusInClose = nullptr;
    page->CloseServes = 20;
    page->OnClose = [&] {
        focusInClose = win::GetFocus();
        switch (GetParam().Input) {
        case TClosingInput::Click:
            win::InputClick(onButton.x, onButton.y);
            break;
        case TClosingInput::PressedBefore:
            win::InjectMouseButton(win::MB_LEFT, false, onButton.x, onButton.y);
            break;
        case TClosingInput::Key:
            win::InputText("ab");
            break;
        case TClosingInput::AccessKey:
            win::InputShortCut('K', false, false, true);
            break;
        }
    };
    Main->ClosePage(pkCardTableRoom);
    // (the page is freed after the message being handled)
    EXPECT_EQ(clicks, 0) << "a button of the closing page acted";
    EXPECT_EQ(edit->Text(), "") << "the closing page's edit took keys";
    EXPECT_EQ(focusInClose, Main->Handle()) << "the keyboard stayed in the closing page";
    EXPECT_EQ(win::GetFocus(), Main->Handle());
    Pump();
    EXPECT_FALSE(Main->HasPage(pkCardTableRoom));
}

INSTANTIATE_TEST_SUITE_P(Table, MainPageClosing, ::testing::ValuesIn(ClosingInputRows),
                         [](const ::testing::TestParamInfo<TClosingInputRow> &I) { return std::string(I.param.Name); });

// The area page whose log-in fails at once closes the progress page and
// itself; entering must not touch either afterwards.
TEST_F(MainPages, APageThatClosesItselfWhileLoggingInIsNotTouchedAgain)
{
    bool freedFirst = false;
    int made = 0;
    SetPageFrameMaker([&](uint8_t Kind, TComponent *Owner) -> TBaseFrame * {
        auto *p = CreateForm<TFakePage>(Owner, Kind, &PageLog);
        if (Kind == pkCardTableRoom && made++ == 1) {
            p->Freed = &freedFirst;
            p->OnLogin = [this] {
                Main->ClosePage(pkProgress);
                Main->ClosePage(pkCardTableRoom);
            };
        }
        return p;
    });
    Main->EnterRoomPage("Cap", Game("Cards", 1), Area(11, "East", 4000, 0));
    EXPECT_FALSE(freedFirst);
    EXPECT_EQ(Main->PageOf(pkCardTableRoom), nullptr);
    EXPECT_EQ(Tabs(), "[  游戏大厅  ]");
    Pump();
    EXPECT_TRUE(freedFirst);
}

// A notice handler that closes another area page: the fan-out asks the
// pages afresh and never reaches the closed one.
TEST_F(MainPages, ANoticeThatClosesAnotherPageStopsItsNotice)
{
    Open(pkCardTableRoom)->AreaId = 1;
    Open(pkRushMatch)->AreaId = 2;
    Page(pkCardTableRoom)->OnNotice = [this] { Main->ClosePage(pkRushMatch); };
    Main->BroadcastSystemNotice({0}, "N");
    EXPECT_EQ(TakeLog(), "3:notice N 5:close");
    Pump();
}

// The card-game guide's rush choice for an area whose rush page is open goes
// to that page through the main window: the page enters its first level
// (when it can), and only then is the request done. Other areas' rush pages
// and card pages are never asked.
TEST_F(MainPages, TheGuidesRushChoiceGoesToTheOpenRushPageOfItsArea)
{
    struct TCase
    {
        const char *Name;
        uint8_t Kind;     // the page open
        uint32_t AreaId;  // its area
        bool Takes;       // whether the page can enter its first level now
        int32_t Asked;    // the area the guide asks for
        bool Done;
        const char *Log;
    } cases[] = {
        {"rush", pkRushMatch, 41, true, 41, true, "5:first level"},
        {"quick rush", pkQuickRushMatch, 42, true, 42, true, "6:first level"},
        {"web rush", pkWebRushMatch, 43, true, 43, true, "7:first level"},
        {"hall not up yet", pkRushMatch, 41, false, 41, false, "5:first level"},
        {"another area", pkQuickRushMatch, 42, true, 41, false, ""},
        {"a card page of the area", pkCardTableRoom, 41, true, 41, false, ""},
    };
    std::unique_ptr<TCardGameShortcutFrm> guide(CreateForm<TCardGameShortcutFrm>(nullptr));
    ASSERT_TRUE(guide->EnterRushArea);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakePage *page = Open(c.Kind);
        page->AreaId = c.AreaId;
        page->TakesFirstLevel = c.Takes;
        EXPECT_EQ(guide->EnterRushArea(c.Asked), c.Done);
        EXPECT_EQ(TakeLog(), c.Log);
        Main->ClosePage(c.Kind);
        Pump();
        TakeLog();
    }
    EXPECT_FALSE(guide->EnterRushArea(41)) << "no page open";
}

// The version check of the update module: errors close the progress page
// and uninitialise; a game that needs nothing enters the pending room.
TEST_F(MainPages, TheVersionCheckEntersThePendingRoomOnlyWhenNothingIsToInstall)
{
    struct Case
    {
        bool Script;
        int32_t MinVersion;
        bool Update, Keep;
        const char *Events;
        bool Entered;
        const char *Message;
    };
    const Case cases[] = {
        {false, 0, false, false, "uninit", false, "获取版本信息出现错误，请重试！ (5 s)"},
        {true, 1 << 30, false, false, "uninit", false, "由于大厅版本太低，此游戏不被支持，请下载最新大厅！"},
        {true, 0, true, false, "check uninit", false, ""},
        {true, 0, true, true, "check", false, ""},
        {true, 0, false, false, "check uninit", true, ""},
    };
    std::string events;
    TMainFormCompanions::TUpdateModule &update = MainFormCompanions().UpdateModule;
    update.GameKey = [] { return std::string("{key}"); };
    update.GameName = [] { return std::string("Cards"); };
    for (const Case &c : cases) {
        update.ReadVersionScript = [&](const std::string &Key, int32_t &Min) {
            EXPECT_EQ(Key, "{key}");
            Min = c.MinVersion;
            return c.Script;
        };
        update.CheckGameUpdate = [&](const std::string &, const std::string &Name, bool &Keep) {
            EXPECT_EQ(Name, "Cards");
            events += events.empty() ? "check" : " check";
            Keep = c.Keep;
            return c.Update;
        };
        update.Uninitialize = [&] { events += events.empty() ? "uninit" : " uninit"; };
        Main->ShowPage(pkProgress, "P", true);
        Main->SetEnterRoomInfo("Cap", Game("Cards", 1), Area(11, "East", 4000, 0));
        Messages.clear();
        events.clear();
        Main->UpdateModuleQueryProgress(0, 0, 1); // other kinds: nothing
        EXPECT_TRUE(Main->HasPage(pkProgress));
        Main->UpdateModuleQueryProgress(0, 0, 2);
        EXPECT_EQ(events, c.Events);
        EXPECT_EQ(Main->HasEnterRoomInfo(), !c.Entered);
        EXPECT_EQ(Main->PageOf(pkCardTableRoom) != nullptr, c.Entered);
        EXPECT_EQ(Messages.empty() ? std::string() : Messages[0], c.Message);
        Main->CloseAllPages();
        Main->ClearEnterRoomInfo();
        Pump();
    }
    // the query error and the installed game
    Main->ShowPage(pkProgress, "P", true);
    Messages.clear();
    events.clear();
    Main->UpdateModuleQueryError("ignored");
    EXPECT_FALSE(Main->HasPage(pkProgress));
    EXPECT_EQ(events, "uninit");
    EXPECT_EQ(Messages, std::vector<std::string>{"获取版本信息出现错误，请重试！ (5 s)"});
    Main->UpdateModuleInstalled(); // nothing pending: nothing entered
    EXPECT_EQ(Main->PageOf(pkCardTableRoom), nullptr);
    Main->SetEnterRoomInfo("Cap", Game("Cards", 1), Area(11, "East", 4000, 0));
    Main->UpdateModuleInstalled();
    EXPECT_NE(Main->PageOf(pkCardTableRoom), nullptr);
}

// The lists' default host goes to MainForm while it is set, and reaches
// nothing once it is not.
TEST_F(MainPages, TheListsDefaultHostReachesTheMainWindowOnlyWhileThereIsOne)
{
    ASSERT_NE(DefaultListHost, nullptr);
    EXPECT_NE(DefaultListHost, GameListHost) << "the main window puts its own host in place";
    ASSERT_EQ(MainForm, Main.get());
    DefaultListHost->ShowPage(PageProgress, "进入中", true);
    EXPECT_TRUE(DefaultListHost->IsProgressPageOpen());
    EXPECT_EQ(Tabs(), "  游戏大厅  |[进入中]");
    DefaultListHost->SetCardOnlineCount(int64_t(1) << 40);
    EXPECT_EQ(Main->CardOnlineCount, INT32_MAX);
    DefaultListHost->SetBattleOnlineCount(1234);
    EXPECT_EQ(Main->BattleOnlineCount, 1234);
    // no battle hall can be made: the progress page of its log-in goes
    MissingKinds = {pkBattleHall};
    DefaultListHost->OpenBattleHall({});
    EXPECT_FALSE(Main->HasPage(pkProgress));
    EXPECT_FALSE(DefaultListHost->IsProgressPageOpen());

    MainForm = nullptr;
    const std::string tabs = Tabs();
    DefaultListHost->ShowPage(PageProgress, "进入中", true);
    DefaultListHost->SetCardOnlineCount(7);
    DefaultListHost->SetBattleOnlineCount(8);
    DefaultListHost->OpenBattleHall({});
    EXPECT_FALSE(DefaultListHost->IsProgressPageOpen());
    EXPECT_FALSE(DefaultListHost->CanLeaveCurrentArea());
    EXPECT_EQ(Tabs(), tabs);
    EXPECT_FALSE(Main->HasPage(pkProgress));
    EXPECT_EQ(Main->CardOnlineCount, INT32_MAX);
    EXPECT_EQ(Main->BattleOnlineCount, 1234);
    MainForm = Main.get();
}

// The exchange dialog as the start-up makes it with the window: after a
// trade its record reaches the card room page, else the big room page, and
// the battle room page beside either; no other page hears of it.
TEST_F(MainPages, ATradesRecordReachesTheWindowsRoomPages)
{
    ConnectExchangeForm();
    MainFormCompanions().CreateAuxForms(Main.get());
    ASSERT_NE(ExchangeFrm, nullptr);
    ASSERT_TRUE(ExchangeFrm->OnUserInfoChanged);
    zu::TBaseUserInfo info;
    info.UserId = 10001;
    info.GameBeans = 98765;
    const auto trade = [&] {
        TakeLog();
        ExchangeFrm->OnUserInfoChanged(info);
        return TakeLog();
    };
    EXPECT_EQ(trade(), "");
    Open(pkRushMatch);
    Open(pkBattleHall);
    EXPECT_EQ(trade(), "");
    Open(pkBigRoom);
    EXPECT_EQ(trade(), "4:user info 98765");
    Open(pkCardTableRoom);
    EXPECT_EQ(trade(), "3:user info 98765");
    Open(pkBattleRoom);
    EXPECT_EQ(trade(), "3:user info 98765 2:user info 98765");
    MainFormCompanions().FreeAuxForms();
    EXPECT_EQ(ExchangeFrm, nullptr);
    ShowExchangeDialog = nullptr;
}

} // namespace
