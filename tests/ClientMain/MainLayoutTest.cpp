// The main window's creation and layout from the skin keys: its size and
// place on the work area, the left column, the banner, tool bar, own-user
// panel, game list, splitter and page control; hiding the game list; the
// online counts with the count that arrives before the window.
#include <climits>
#include <map>

#include <gtest/gtest.h>

#include "BattleGameListFra.h"
#include "CardGameListFra.h"
#include "GameListHost.h"
#include "HvConfigMgr.h"
#include "ServiceListFra.h"
#include "WebGameListFra.h"
#include "MainKit.h"
#include "OXToolButton.h"
#include "win/WinScreen.h"

using namespace vcl;
using namespace maintest;

namespace {

class MainLayout : public MainFixture
{
protected:
    void WorkArea(int W, int H)
    {
        win::SetScreenModel({{win::RECT{0, 0, W, H + 30}, win::RECT{0, 0, W, H}, true}});
    }
    // Sizes the window as the frame's sizing does and lays it out.
    void Size(int W, int H)
    {
        Main->SetBounds(Main->Left(), Main->Top(), W, H);
        Main->OXWindowResize(nullptr);
    }
    static std::string Box(TControl *C)
    {
        return std::to_string(C->Left()) + "," + std::to_string(C->Top()) + "," + std::to_string(C->Width()) + "," +
               std::to_string(C->Height());
    }
};

TEST_F(MainLayout, PlacesAndLimitsTheWindowOnTheWorkArea)
{
    struct Case
    {
        int WorkW, WorkH; // the work area
        int W, H;         // the size asked (0: as created)
        const char *Window;
    };
    const Case cases[] = {
        // created at 1024 x 720, centred (rounding toward zero)
        {1280, 1000, 0, 0, "128,140,1024,720"},
        {1025, 721, 0, 0, "0,0,1024,720"},
        // a work area smaller than the window: centred at negative places
        {800, 600, 0, 0, "-112,-60,1024,720"},
        {1001, 701, 0, 0, "-11,-9,1024,720"},
        // larger sizes that fit stay where they are
        {1600, 1000, 1280, 800, "288,140,1280,800"},
        // wider than the work area: back to the smallest size, centred anew
        {1200, 1000, 1280, 800, "88,100,1024,800"},
        {1600, 760, 1280, 800, "160,20,1280,720"},
    };
    for (const Case &c : cases) {
        WorkArea(c.WorkW, c.WorkH);
        CreateMain();
        if (c.W)
            Size(c.W, c.H);
        EXPECT_EQ(Box(Main.get()), c.Window) << c.WorkW << "x" << c.WorkH << " " << c.W;
        EXPECT_EQ(Main->Constraints()->MinWidth(), 1024);
        EXPECT_EQ(Main->Constraints()->MinHeight(), 720);
        Main.reset();
        MainForm = nullptr;
    }
}

TEST_F(MainLayout, LaysTheControlsOutFromTheSkin)
{
    struct Case
    {
        std::map<std::string, std::string> Keys;
        int W, H;
        int Left; // the left column
        const char *Banner;
        bool BannerVisible;
    };
    const Case cases[] = {
        {{}, 1024, 720, 240, "300,30,402,62", true},
        // the left column grows with the window beyond 1024 pixels
        {{{"LeftListContent.Width", "300"}}, 1024, 720, 300, "300,30,402,62", true},
        {{{"LeftListContent.Width", "300"}}, 1280, 800, 375, "300,30,402,62", true},
        {{{"LeftListContent.Width", "300"}}, 1100, 720, 322, "300,30,402,62", true},
        // the banner centred between its margins when it fits between them
        {{{"AdBanner.Margins.LeftEdge", "300"}, {"AdBanner.Margins.RightEdge", "200"}},
         1024, 720, 240, "362,30,402,62", true},
        {{{"AdBanner.Margins.LeftEdge", "300"}, {"AdBanner.Margins.RightEdge", "200"}},
         1280, 800, 300, "490,30,402,62", true},
        {{{"AdBanner.Margins.LeftEdge", "300"}, {"AdBanner.Margins.RightEdge", "200"}, {"AdBanner.Size.Width", "524"}},
         1024, 720, 240, "300,30,526,62", true},
        {{{"AdBanner.Margins.LeftEdge", "300"}, {"AdBanner.Margins.RightEdge", "-300"}}, 1024, 720, 240,
         "300,30,402,62", true},
        // hidden below its smallest width
        {{{"AdBanner.HideMinWidth", "1100"}}, 1024, 720, 240, "300,30,402,62", false},
        {{{"AdBanner.HideMinWidth", "1100"}}, 1100, 720, 257, "300,30,402,62", true},
    };
    WorkArea(1600, 1000);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + " " + (c.Keys.empty() ? "" : c.Keys.begin()->first));
        LoadSkin(c.Keys);
        CreateMain();
        Size(c.W, c.H);
        ASSERT_EQ(Main->Width(), c.W);
        EXPECT_EQ(Main->LeftListWidth(), c.Left);
        EXPECT_EQ(Box(Main->AdBannerBeveler), c.Banner);
        EXPECT_EQ(Main->AdBannerBeveler->Visible(), c.BannerVisible);
        EXPECT_EQ(Main->AdBannerBeveler->BorderWidth(), 1);
        // six buttons of 32 framed by the bar's 4-pixel button border on each
        // side, with gaps of 4, 120 from the right edge: every button whole
        EXPECT_EQ(Box(Main->MainToolBar), std::to_string(c.W - 120 - 260) + ",5,260,38");
        EXPECT_EQ(Box(Main->SelfInfoImage), "4,30," + std::to_string(c.Left) + ",100");
        EXPECT_EQ(Box(Main->GameListPageControl),
                  "4,170," + std::to_string(c.Left) + "," + std::to_string(c.H - 8 - 170));
        const int splitterLeft = 4 + c.Left + 1;
        EXPECT_EQ(Box(Main->GameListSplitterButton),
                  std::to_string(splitterLeft) + "," + std::to_string((c.H - 8 + 30 - 23) / 2) + ",24,23");
        const int pagesLeft = splitterLeft + 24 + 4;
        EXPECT_EQ(Box(Main->MainPageControl), std::to_string(pagesLeft) + ",84," +
                                                  std::to_string(c.W - 6 - pagesLeft) + "," +
                                                  std::to_string(c.H - 8 - 84));
        EXPECT_EQ(Box(Main->SelfInfoDropDownButton), "200,8,20,18");
        EXPECT_EQ(Box(Main->SelfPhotoImage), "8,8,48,48");
        Main.reset();
        MainForm = nullptr;
    }
}

TEST_F(MainLayout, TheBannerShowsAgainWhenTheWindowWidens)
{
    WorkArea(1600, 1000);
    LoadSkin({{"AdBanner.HideMinWidth", "1100"}});
    CreateMain();
    EXPECT_FALSE(Main->AdBannerBeveler->Visible());
    Size(1280, 800);
    EXPECT_TRUE(Main->AdBannerBeveler->Visible());
    Size(1024, 720);
    EXPECT_FALSE(Main->AdBannerBeveler->Visible());
}

TEST_F(MainLayout, TheSplitterHidesTheGameListAndTheHomeTabShowsItAgain)
{
    CreateMain();
    Size(1024, 720);
    EXPECT_TRUE(Main->GameListVisible);
    Main->GameListSplitterButtonClick(nullptr);
    EXPECT_FALSE(Main->GameListVisible);
    EXPECT_FALSE(Main->SelfInfoImage->Visible());
    EXPECT_FALSE(Main->GameListPageControl->Visible());
    EXPECT_EQ(Main->GameListSplitterButton->NamePathStr(), "Custom.MainForm.ImageList.GameListSplitterR");
    EXPECT_EQ(Main->GameListSplitterButton->Left(), 5);
    EXPECT_EQ(Main->MainPageControl->Left(), 5 + 24 + 4);
    // an area tab leaves it hidden; choosing the home tab shows it
    Main->ShowPage(pkCardTableRoom, "Room", true);
    EXPECT_FALSE(Main->GameListVisible);
    Main->ShowPage(pkHomepage, "", false);
    EXPECT_TRUE(Main->GameListVisible);
    EXPECT_TRUE(Main->SelfInfoImage->Visible());
    EXPECT_EQ(Main->GameListSplitterButton->NamePathStr(), "Custom.MainForm.ImageList.GameListSplitterL");
    EXPECT_EQ(Main->GameListSplitterButton->Left(), 4 + 240 + 1);
}

TEST_F(MainLayout, TheSkinCanHideTheBattleListHeader)
{
    CreateMain();
    EXPECT_FALSE(Main->BattleListHidden);
    Main.reset();
    MainForm = nullptr;
    LoadSkin({{"GameListPageControl.ImageList.PageHeaders.Header1.Hide", "1"}});
    CreateMain();
    EXPECT_TRUE(Main->BattleListHidden);
}

TEST_F(MainLayout, OnlineCountsTakeThePendingServerCountAndIgnoreNegatives)
{
    SetPlatformOnlineCount(500);
    SetPlatformOnlineCount(-1);
    EXPECT_EQ(PendingServerOnlineCount, 500);
    CreateMain();
    EXPECT_EQ(Main->TotalUserCountLabel->Caption(), "500");
    struct Step
    {
        char Which; // b battle, c card, s server
        int32_t Count;
        const char *Shown;
    };
    const Step steps[] = {
        {'c', 300, "500"},    {'b', 250, "550"},   {'c', -1, "550"},          {'b', -1, "550"},
        {'s', -1, "550"},     {'s', 900, "900"},   {'s', 0, "550"},           {'c', 0, "250"},
        {'b', INT_MAX, "2147483647"}, {'c', INT_MAX, "4294967294"},
    };
    for (const Step &s : steps) {
        if (s.Which == 'b')
            Main->SetBattleOnlineCount(s.Count);
        else if (s.Which == 'c')
            Main->SetCardOnlineCount(s.Count);
        else
            SetPlatformOnlineCount(s.Count);
        EXPECT_EQ(Main->TotalUserCountLabel->Caption(), s.Shown) << s.Which << s.Count;
    }
}

TEST_F(MainLayout, TheFourGameListsLiveOnTheirLayersWithTheWindowAsTheirHost)
{
    CreateMain();
    EXPECT_EQ(GameListHost != nullptr, true);
    const std::pair<TControl *, TControl *> lists[] = {
        {Main->BattleGameListFrame, Main->BattleGameListLayer},
        {Main->CardGameListFrame, Main->CardGameListLayer},
        {Main->WebGameListFrame, Main->WebGameListLayer},
        {Main->ServiceListFrame, Main->ServiceListLayer},
    };
    for (const auto &[frame, layer] : lists) {
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->Parent(), layer);
        EXPECT_EQ(frame->Align(), alClient);
    }
    // the card list's tab is active and both lists count their users
    EXPECT_EQ(Main->GameListPageControl->ActivePageIndex(), 1);
    EXPECT_TRUE(Main->BattleGameListFrame->GetUserNumTimer->Enabled());
    EXPECT_TRUE(Main->CardGameListFrame->GetUserNumTimer->Enabled());
    Main.reset();
    MainForm = nullptr;
    EXPECT_EQ(GameListHost, nullptr);
}

TEST_F(MainLayout, WithTheBattleHeaderHiddenATabChangeStartsOnlyTheCardCounts)
{
    LoadSkin({{"GameListPageControl.ImageList.PageHeaders.Header1.Hide", "1"}});
    CreateMain();
    Main->BattleGameListFrame->GetUserNumTimer->SetEnabled(false);
    Main->CardGameListFrame->GetUserNumTimer->SetEnabled(false);
    Main->GameListPageControl->SetActivePageIndex(2);
    EXPECT_FALSE(Main->BattleGameListFrame->GetUserNumTimer->Enabled());
    EXPECT_TRUE(Main->CardGameListFrame->GetUserNumTimer->Enabled());
}

// The window shows maximized on the work area and lays itself out anew.
TEST_F(MainLayout, TheWindowShowsMaximizedAndLaysOutForItsSize)
{
    WorkArea(1280, 870);
    CreateMain();
    Main->Show();
    Pump();
    EXPECT_EQ(Box(Main.get()), "0,0,1280,870");
    EXPECT_EQ(Main->MainPageControl->Left() + Main->MainPageControl->Width(), 1280 - 6);
    EXPECT_EQ(Main->GameListPageControl->Top() + Main->GameListPageControl->Height(), 870 - 8);
    EXPECT_EQ(Main->SelfInfoImage->Width(), 300);
}

// The first show returns to the list of the last game played: the battle
// list for a battle game unless the skin hides it; later shows leave the
// tabs alone.
TEST_F(MainLayout, TheFirstShowSelectsTheLastGamesList)
{
    struct Case
    {
        uint8_t GameType;
        bool Hidden;
        int Tab;
    };
    const Case cases[] = {{2, false, 0}, {2, true, 1}, {1, false, 1}, {0, false, 1}, {3, false, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.GameType) + (c.Hidden ? " hidden" : ""));
        LoadSkin({{"GameListPageControl.ImageList.PageHeaders.Header1.Hide", c.Hidden ? "1" : "0"}});
        CreateConfigMgrs();
        HvUserConfigMgr->SetLastExitState(c.GameType, 7);
        CreateMain();
        Main->GameListPageControl->SetActivePageIndex(1);
        Main->Show();
        Pump();
        EXPECT_TRUE(Main->FirstShowDone);
        EXPECT_EQ(Main->GameListPageControl->ActivePageIndex(), c.Tab);
        Main->GameListPageControl->SetActivePageIndex(3);
        Main->Hide();
        Main->Show();
        Pump();
        EXPECT_EQ(Main->GameListPageControl->ActivePageIndex(), 3);
        Main.reset();
        MainForm = nullptr;
        FreeConfigMgrs();
    }
}

TEST_F(MainLayout, QueryEndSessionIsAnsweredWithOne)
{
    CreateMain();
    EXPECT_EQ(win::SendMessageA(Main->Handle(), win::WM_QUERYENDSESSION, 0, 0), 1);
}

TEST_F(MainLayout, ThePersonButtonTheArrowAndTheBossKeyButtonAlwaysAnswer)
{
    LoadSkin();
    CreateMain();
    // without their modules each says it comes later
    for (TControl *c : {static_cast<TControl *>(Main->SelfInfoButton),
                        static_cast<TControl *>(Main->SelfInfoDropDownButton)}) {
        ASSERT_TRUE(c->OnClick);
        c->OnClick(c);
    }
    Main->BossKeyButton->OnClick(Main->BossKeyButton);
    EXPECT_EQ(Messages, (std::vector<std::string>{"个人信息面板将在以后的版本中提供。 (5 s)",
                                                  "个人信息面板将在以后的版本中提供。 (5 s)",
                                                  "老板键设置将在以后的版本中提供。 (5 s)"}));
    // with them, the module's own window opens and nothing is said
    Messages.clear();
    std::vector<std::string> opened;
    MainFormCompanions().ShowSelfInfoPopup = [&] { opened.push_back("self info"); };
    Main->ShowBossKeyDialog = [&] { opened.push_back("boss key"); };
    Main->SelfInfoButton->OnClick(Main->SelfInfoButton);
    Main->SelfInfoDropDownButton->OnClick(Main->SelfInfoDropDownButton);
    Main->BossKeyButton->OnClick(Main->BossKeyButton);
    EXPECT_EQ(opened, (std::vector<std::string>{"self info", "self info", "boss key"}));
    EXPECT_TRUE(Messages.empty());
}

} // namespace
