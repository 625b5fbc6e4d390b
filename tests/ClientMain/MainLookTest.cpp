// The main window as the player sees it: the default skin and the demo
// installation's pictures (faces, VIP and level icons, the banner, the
// application's icon), the
// own-user panel filled as the demo account's log-in fills it, at the
// smallest size and at 1280 x 800.
#include <memory>

#include <gtest/gtest.h>

#include "MainFrm.h"
#include "OXToolBar.h"
#include "StdKit.h"
#include "SysDM.h"
#include "ZnNetManager.h"
#include "vcl/Gif.h"
#include "win/WinFiles.h"
#include "win/WinScreen.h"

using namespace vcl;

namespace {

class MainLook : public stdtest::StdFixture
{
protected:
    void SetUp() override
    {
        StdFixture::SetUp();
        OldDir = win::GetInstallDir();
        win::SetInstallDir(GH_DEMO_INSTALL_DIR);
        win::SetScreenModel({{win::RECT{0, 0, 1600, 1030}, win::RECT{0, 0, 1600, 1000}, true}});
        PendingServerOnlineCount = 0;
        Net = std::make_unique<zu::THvNetManager>();
        // a port range of this process's own, as the other suites that start the stack
        Net->BasePort = 33000 + static_cast<int>(::getpid() % 400) * 20;
        Net->PortRange = 20;
        Module = std::make_unique<TSysDataModule>(nullptr);
        SysDataModule = Module.get();
        Module->DataModuleCreate();
        auto self = std::make_unique<zu::THvSelfInfo>();
        self->BaseUserInfo.UserId = 10001;
        self->BaseUserInfo.UserName = "demo";
        self->BaseUserInfo.Level = 5;
        self->BaseUserInfo.LevelTitle = "新手";
        self->BaseUserInfo.FaceId = 3;
        self->VIPInfo.VIPLevel = 2;
        self->VIPInfo.Expiry = 46387; // 2026-12-31
        Net->Business->SelfInfo = std::move(self);
    }
    void TearDown() override
    {
        Main.reset();
        MainForm = nullptr;
        Module->DataModuleDestroy();
        Module.reset();
        Net.reset();
        win::SetInstallDir(OldDir);
        // the demo installation's icon stays with this test
        TIcon none;
        Application->SetIcon(&none);
        StdFixture::TearDown();
    }
    TMainForm *Show(int W, int H)
    {
        Main.reset(CreateForm<TMainForm>(nullptr));
        MainForm = Main.get();
        Main->OXWindow->SetWindowState(wsNormal);
        Main->SetBounds(0, 0, W, H);
        Main->Show();
        Main->OXWindowResize(nullptr);
        Main->SetCardOnlineCount(1200);
        // the tool bar's actions as the running window has them: each with
        // its handler, so enabled
        for (TAction *action : {Main->WebsiteAction, Main->ShopAction, Main->ChargeAction, Main->RankAction,
                                Main->ForumAction, Main->ExitAction})
            action->OnExecute = [](TObject *) {};
        return Main.get();
    }

    std::string OldDir;
    std::unique_ptr<zu::THvNetManager> Net;
    std::unique_ptr<TSysDataModule> Module;
    std::unique_ptr<TMainForm> Main;
};

TEST_F(MainLook, TheSmallestWindow)
{
    Show(1024, 720);
    EXPECT_EQ(Main->NicknameLabel->Caption(), "demo(10001)");
    EXPECT_EQ(Main->VipLevelImage->Hint, "VIP等级: 2级 到期时间：2026-12-31");
    EXPECT_EQ(Main->UserLevelImage->Hint, "等级:新手(5)");
    EXPECT_FALSE(Main->AdBannerImage->Picture()->Graphic() == nullptr);
    const win::TSurface shot = Shot(Main.get());
    EXPECT_EQ(shot.Width(), 1024);
    EXPECT_TRUE(kit::GoldenMatch(shot, "main_window_1024x720"));
}

TEST_F(MainLook, AWiderWindowWidensTheLeftColumn)
{
    Show(1280, 800);
    EXPECT_EQ(Main->SelfInfoImage->Width(), 325);
    const win::TSurface shot = Shot(Main.get());
    EXPECT_EQ(shot.Width(), 1280);
    EXPECT_TRUE(kit::GoldenMatch(shot, "main_window_1280x800"));
}

// The animated banner shows each frame for its own delay, and loops.
// A room's tab caption is long: its tab is as wide as the caption and never
// runs over the home page's tab.
TEST_F(MainLook, TabsAreAsWideAsTheirCaptions)
{
    Show(1024, 720);
    Main->ShowPage(pkCardTableRoom, " 休闲大厅-高低牌练习场 ", true);
    ox::TOXPageControl *pages = Main->MainPageControl;
    ASSERT_EQ(pages->GetPageCount(), 2);
    const TRect home = pages->GetHeaderRect(0), room = pages->GetHeaderRect(1);
    EXPECT_LE(home.Right, room.Left);
    pages->Canvas()->Font()->Assign(pages->Font());
    for (int i = 0; i < 2; ++i) {
        const TRect r = pages->GetHeaderRect(i);
        EXPECT_GE(r.Right - r.Left, pages->Canvas()->TextWidth(pages->CaptionList()->Strings(i))) << i;
    }
    // the active tab's bold caption still fits its tab
    pages->Canvas()->Font()->Assign(pages->ActiveHeaderFont());
    EXPECT_GE(room.Right - room.Left, pages->Canvas()->TextWidth(pages->CaptionList()->Strings(1)));
}

TEST_F(MainLook, TheBannerPlaysItsFramesOnTheClock)
{
    Show(1024, 720);
    auto *gif = dynamic_cast<TGIFImage *>(Main->AdBannerImage->Picture()->Graphic());
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(gif->FrameCount(), 3);
    Pump();
    const std::pair<unsigned, int> steps[] = {{799, 0}, {1, 1}, {800, 2}, {799, 2}, {1, 0}};
    for (const auto &[ms, frame] : steps) {
        Clock.Advance(ms);
        Pump();
        EXPECT_EQ(gif->FrameIndex(), frame) << ms;
    }
}

// Face, VIP and level numbers from the server outside the pictures draw
// nothing and keep the panel's hints.
TEST_F(MainLook, NumbersOutsideThePictureListsDrawNothing)
{
    zu::THvSelfInfo &self = *Net->Business->SelfInfo;
    self.BaseUserInfo.FaceId = 4000000000u;
    self.BaseUserInfo.Level = 20; // the demo lists hold levels 0..19
    self.VIPInfo.VIPLevel = -3;
    Show(1024, 720);
    EXPECT_EQ(Main->SelfPhotoImage->Picture()->Graphic(), nullptr);
    EXPECT_EQ(Main->UserLevelImage->Picture()->Graphic(), nullptr);
    EXPECT_EQ(Main->VipLevelImage->Picture()->Graphic(), nullptr);
    EXPECT_EQ(Main->VipLevelImage->Hint, "普通用户 或 VIP已经到期用户");
    self.BaseUserInfo.Level = 19;
    self.VIPInfo.VIPLevel = 8;
    self.BaseUserInfo.FaceId = 11;
    Main->UpdateSelfInfo();
    EXPECT_NE(Main->SelfPhotoImage->Picture()->Graphic(), nullptr);
    EXPECT_NE(Main->UserLevelImage->Picture()->Graphic(), nullptr);
    EXPECT_EQ(Main->VipLevelImage->Picture()->Graphic(), nullptr);
    Shot(Main.get()); // paints with the empty pictures
}

TEST_F(MainLook, TheOwnUserPanelsButtonsShowTheirHintsUnderThePointer)
{
    Show(1024, 720);
    Pump();
    const struct
    {
        TControl *Control;
        const char *Hint;
    } rows[] = {{Main->SelfInfoButton, "点击查看个人信息"},
                {Main->MsgCountButton, "点击查看个人消息"},
                {Main->BossKeyButton, "老板键"},
                {Main->MsgCountLabel, "点击查看个人消息"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Hint);
        ASSERT_GT(r.Control->Width(), 0);
        const win::POINT p = At(r.Control, r.Control->Width() / 2, r.Control->Height() / 2);
        win::InjectMouseMove(p.x, p.y);
        Pump();
        Clock.Advance(Application->HintPause);
        Pump();
        THintWindow *w = Application->HintWindow();
        ASSERT_TRUE(w && w->IsShowing());
        EXPECT_EQ(w->Caption(), r.Hint);
        Application->CancelHint();
    }
}

TEST_F(MainLook, TheMainToolBarsButtonsShowTheirCaptionsAsHints)
{
    Show(1024, 720);
    Pump();
    ox::TOXToolBar *bar = Main->MainToolBar;
    bar->ArrangeItems();
    const char *hints[] = {"官网", "商城", "充值", "排行", "论坛", "退出"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(hints[i]);
        const TRect r = bar->Items()->GetItem(i)->ItemRect;
        // every button lies whole inside the bar
        EXPECT_GE(r.Left, 0);
        EXPECT_LE(r.Right, bar->Width());
        EXPECT_LE(r.Bottom, bar->Height());
        const win::POINT p = At(bar, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        win::InjectMouseMove(p.x, p.y);
        Pump();
        EXPECT_EQ(bar->HoverIndex(), i);
        Clock.Advance(Application->HintPause);
        Pump();
        THintWindow *w = Application->HintWindow();
        ASSERT_TRUE(w && w->IsShowing());
        EXPECT_EQ(w->Caption(), hints[i]);
    }
}

} // namespace
