// The battle room's user list look and user menu, and the tips in its
// system pane, through the real stack against the local platform server.
#include <fstream>

#include "BattleKit.h"
#include "OXImage.h"
#include "OxelRichEdit.h"
#include "RecordingLauncher.h"
#include "TipsFrm.h"
#include "PlatformServerBattle.h"
#include "ZuGlobalDef.h"
#include "ZuGlobalST.h"

using namespace vcl;

namespace battletest {
namespace {

// Runs the room page on the base fixture's local server and keeps the addresses it opens in a
// list. The navigator and the tips form are globals, so what a test puts there has to be taken out
// again in TearDown.
class BattleRoomMenu : public BattleFixture
{
protected:
    void SetUp() override
    {
        BattleFixture::SetUp();
        // The lambda holds this fixture's pointer, so it must not outlive the test; TearDown
        // resets it.
        HomepageNavigator = [this](const std::string &Url, bool InBackground) {
            Opened.emplace_back(Url, InBackground);
            return true;
        };
    }
    void TearDown() override
    {
        HomepageNavigator = nullptr;
        // A test may have pointed this at a tips form on its own stack, which is already gone
        // here, so it is cleared before the base fixture shuts the rest down.
        FormTips = nullptr;
        BattleFixture::TearDown();
    }
    void WriteUrls(const std::string &Text)
    {
        // Truncating makes each call replace the whole file: a key left out of Text is gone, which
        // is how a test takes the zone address away.
        std::ofstream(Rig->Dir.Path() + "/Urls.ini", std::ios::binary | std::ios::trunc) << "[URL]\r\n" << Text;
    }
    // Enters the free room with the demo guest beside the player.
    bool EnterWithGuest()
    {
        // The room must be open before the chat command can be sent. The guest arrives through the
        // server, so the wait ends only when the list holds two users.
        if (!OpenHall() || !EnterRoom(0))
            return false;
        Say("/guest");
        return PumpUntil([&] { return Room->Users().size() == 2; });
    }
    std::vector<std::pair<std::string, bool>> Opened;
};

TEST_F(BattleRoomMenu, TheControlsAreTheSkinsOwn)
{
    ASSERT_TRUE(OpenHall());
    ASSERT_TRUE(EnterRoom(0));
    EXPECT_NE(dynamic_cast<TZRBListView *>(Room->UserListView), nullptr);
    // Pairs a button with the skin path it must resolve to. The two game buttons have paths of
    // their own; the other four share the general one.
    struct Case
    {
        ox::TOXButton *Button;
        const char *Key;
    };
    const Case cases[] = {
        {Room->GameSetButton, "Custom.BattleGameForm.SetGameButton"},
        {Room->GameStartButton, "Custom.BattleGameForm.StartGameButton"},
        {Room->SendChatMsgButton, "System.Button"},
        {Room->FontSetButton, "System.Button"},
        {Room->ClearRecvEditButton, "System.Button"},
        {Room->ExitHallButton, "System.Button"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.Button->NamePathStr(), c.Key) << kit::Utf8(c.Button->Caption());
    EXPECT_EQ(Room->TitleImage->NamePathStr(), "Custom.Common.ImageList.BattleTitlePanel");
    EXPECT_EQ(Room->OXImage1->NamePathStr(), "Custom.Common.ImageList.BattleStartPanel");
    EXPECT_EQ(Room->TitleLabel->Parent(), Room->TitleImage);
    EXPECT_EQ(Room->GameStartButton->Parent(), Room->OXImage1);
}

// The tool bar's buttons keep apart at every width a page takes, from the
// restored main window's up; the addressee box gives way on a short bar.
TEST_F(BattleRoomMenu, TheToolBarsButtonsKeepApart)
{
    ASSERT_TRUE(OpenHall());
    ASSERT_TRUE(EnterRoom(0));
    const auto right = [](const TControl *C) { return C->Left() + C->Width(); };
    for (const int width : {700, 714, 760, 900, 1272}) {
        SCOPED_TRACE(width);
        Room->SetBounds(0, 0, width, 600);
        ASSERT_EQ(Room->Width(), width);
        // Listed from left to right, since the loop compares each control only with the one before
        // it. A button ending at 200 needs its neighbour to start at 204 or later.
        const TControl *row[] = {Room->ToUserComboBox, Room->FontSetButton, Room->ClearRecvEditButton,
                                 Room->GameSetButton, Room->GameStartButton};
        for (size_t i = 1; i < std::size(row); ++i)
            EXPECT_LE(right(row[i - 1]) + 4, row[i]->Left()) << i;
        EXPECT_LE(right(Room->ClearRecvEditButton) + 8, Room->GameSetButton->Left());
        EXPECT_LE(right(Room->GameStartButton), Room->OXImage1->Width());
        EXPECT_GE(Room->ToUserComboBox->Width(), 60);
        // From 760 up the addressee box has its full width of 100; at 700 and 714 it may shrink,
        // but not below 60.
        if (width >= 760) {
            EXPECT_EQ(Room->ToUserComboBox->Width(), 100);
        }
    }
}

TEST_F(BattleRoomMenu, TheMenuDescribesTheUserItOpensOn)
{
    // This global supplies the label of the bean line, checked below as the text before 800.
    zu::CngUserInfoName.BeanName = "游戏豆";
    ASSERT_TRUE(EnterWithGuest());
    // Right-clicking the guest's row pops the menu up for the guest.
    std::vector<TPoint> popped;
    Room->PopupMenuAt = [&](TPopupMenu *Menu, int X, int Y) {
        EXPECT_EQ(Menu, Room->UserInfoMenu);
        popped.push_back({X, Y});
    };
    // The handler takes the user from the selection, not from the point passed in, so the guest's
    // row 1 must be the selected one.
    Room->UserListView->Items()->Item(1)->SetSelected(true);
    Room->UserListView->Items()->Item(0)->SetSelected(false);
    Room->UserListViewMouseDown(nullptr, mbRight, 0, 10, 12);
    ASSERT_EQ(popped.size(), 1u);
    // The mouse handler gets client coordinates, while the menu has to be placed in screen
    // coordinates.
    const TPoint screen = Room->UserListView->ClientToScreen(TPoint{10, 12});
    EXPECT_EQ(popped[0].X, screen.X);
    EXPECT_EQ(popped[0].Y, screen.Y);
    EXPECT_EQ(Room->MenuUser().BaseUserInfo.UserId, kit::BattleDemoGuestId);
    EXPECT_EQ(Room->UIMUserName->Caption(), "对战嘉宾，普通用户");
    EXPECT_EQ(Room->UIMLoginID->Caption(), "ID：[90001]");
    EXPECT_EQ(Room->UIMNickName->Caption(), "昵称：嘉宾");
    EXPECT_EQ(Room->UIMBean->Caption(), "游戏豆：800");
    EXPECT_EQ(Room->UIMBrowseZone->Caption(), "进入他(她)的空间");
    EXPECT_EQ(Room->UIMRegVip->Caption(), "成为VIP会员");

    // Only the right button, and only on a selected user row.
    Room->UserListViewMouseDown(nullptr, mbLeft, 0, 10, 12);
    // The left press came with the guest still selected, and this right press comes with nothing
    // selected, so each condition is tried alone and the count stays at 1.
    Room->UserListView->ClearSelection();
    Room->UserListViewMouseDown(nullptr, mbRight, 0, 10, 12);
    EXPECT_EQ(popped.size(), 1u);

    // A VIP, and the player's own row.
    zu::TBattleUserInfo vip = Room->SelfUser();
    // Changing only the level of the player's own record tests both captions at once: the level
    // gives VIP(2), and the own id turns the zone line into the player's own.
    vip.VIPInfo.VIPLevel = 2;
    Room->SetMenuCaptions(vip);
    EXPECT_EQ(Room->UIMUserName->Caption(), "demo，VIP(2)");
    EXPECT_EQ(Room->UIMLoginID->Caption(), "ID：[10001]");
    EXPECT_EQ(Room->UIMBrowseZone->Caption(), "进入我的空间");
}

TEST_F(BattleRoomMenu, TheZoneOpensOnceForTheMenusUser)
{
    WriteUrls("BrowseZone=http://127.0.0.1:18080/Zone.html?id={zoneloginid}&again={ZoneLoginID}\r\n"
              "RegVip=http://127.0.0.1:18080/RegVip.html\r\n");
    ASSERT_TRUE(EnterWithGuest());
    Room->PopupMenuAt = [](TPopupMenu *, int, int) {};
    Room->UserListView->Items()->Item(0)->SetSelected(false);
    Room->UserListView->Items()->Item(1)->SetSelected(true);
    Room->UserListViewMouseDown(nullptr, mbRight, 0, 10, 12);
    Room->UIMBrowseZoneClick(nullptr);
    // the first place holder, in any letter case, in the background
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0].first, "http://127.0.0.1:18080/Zone.html?id=90001&again={ZoneLoginID}");
    EXPECT_TRUE(Opened[0].second);
    // the menu's user is spent: a second click opens nothing
    EXPECT_EQ(Room->MenuUser().BaseUserInfo.UserId, 0u);
    Room->UIMBrowseZoneClick(nullptr);
    EXPECT_EQ(Opened.size(), 1u);
    Room->UIMRegVipClick(nullptr);
    ASSERT_EQ(Opened.size(), 2u);
    EXPECT_EQ(Opened[1].first, "http://127.0.0.1:18080/RegVip.html");

    // Without a zone address nothing opens.
    WriteUrls("RegVip=http://127.0.0.1:18080/RegVip.html\r\n");
    // The earlier click spent the menu's user. Without this new right press the next click would
    // open nothing for that reason, and the absent address would go untested.
    Room->UserListViewMouseDown(nullptr, mbRight, 0, 10, 12);
    Room->UIMBrowseZoneClick(nullptr);
    EXPECT_EQ(Opened.size(), 2u);
}

TEST_F(BattleRoomMenu, TheOwnRowTakesTheSkinsColours)
{
    ASSERT_TRUE(EnterWithGuest());
    Room->UserListView->HandleNeeded();
    TCanvas *c = Room->UserListView->Canvas();
    for (int row : {0, 1}) {
        // Both rows draw on the same canvas, so the colours are reset each time; otherwise row 1
        // would inherit what row 0 had set.
        c->Font()->SetColor(clBlack);
        c->Brush()->SetColor(clWhite);
        bool draw = true;
        Room->UserListViewCustomDrawItem(Room->UserListView, Room->UserListView->Items()->Item(row), {}, draw);
        EXPECT_TRUE(draw);
        EXPECT_EQ(c->Font()->Color(), row == 0 ? Room->SelectFontColor() : clBlack) << row;
        EXPECT_EQ(c->Brush()->Color(), row == 0 ? Room->SelectBgColor() : clWhite) << row;
    }
}

TEST_F(BattleRoomMenu, TipsOfTheGameComeEveryThirtySeconds)
{
    TFormTips tips(nullptr);
    FormTips = &tips;
    tips.Script().LoadScript("[Public]\r\nTotalCount=1\r\nContent0=-1|9|0|0|0||公共提示\r\n"
                             "[BattleGame]\r\nTotalCount=2\r\n"
                             "Content0=1103|9|0|0|0||别的游戏提示\r\n"
                             "Content1=9001|9|255|1|0|http://127.0.0.1:18080/Battle.html|本游戏提示\r\n");
    // A fixed pick makes the order of the tips the same in every run.
    tips.Script().Random = [](uint32_t) { return 0u; };
    ASSERT_TRUE(OpenHall());
    ASSERT_TRUE(EnterRoom(0));
    // a public tip and the game's own, by turns, thirty seconds apart
    Pass(25000);
    // The checks stand on either side of each thirty-second mark: 25 s and 35 s for the first tip,
    // 55 s and 70 s for the second.
    EXPECT_EQ(Room->SysText().find("公共提示"), std::string::npos);
    Pass(10000);
    ASSERT_NE(Room->SysText().find("公共提示"), std::string::npos);
    Pass(20000);
    EXPECT_EQ(Room->SysText().find("本游戏提示"), std::string::npos);
    Pass(15000);
    ASSERT_NE(Room->SysText().find("本游戏提示"), std::string::npos);
    EXPECT_EQ(Room->SysText().find("别的游戏提示"), std::string::npos);

    // its link opens through the browser route only
    kit::RecordingLauncher launcher;
    const WideString plain = Room->SysRichEdit->GetPlainText();
    const size_t at = plain.find(GbkToWide("本游戏提示"));
    ASSERT_NE(at, WideString::npos);
    // the document counts a paragraph break as one place, the plain text as two
    int breaks = 0;
    // Counts only the breaks that lie wholly before the tip. With the tip at index 40 after 3
    // breaks, the caret goes to 40 - 3 + 2 = 39, two characters into the link and not on its edge.
    for (size_t i = 0; i + 1 < at; ++i)
        breaks += plain[i] == u'\r' && plain[i + 1] == u'\n';
    Room->SysRichEdit->SetCaretOffset(int(at) - breaks + 2);
    Room->SysRichEditClick(nullptr);
    ASSERT_EQ(launcher.Calls.size(), 1u);
    EXPECT_EQ(launcher.Calls[0].Args.back(), "http://127.0.0.1:18080/Battle.html");
}

} // namespace
} // namespace battletest
