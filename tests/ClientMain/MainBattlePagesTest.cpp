// The battle pages as the main window holds them: the hall takes the colour
// of the window's page control, the room hands its scroll bars to the
// window's skinned frame, and the hall steps aside for a started game and
// comes back when it is over.
#include <gtest/gtest.h>

#include "BattleHallFra.h"
#include "BattleHookLoader.h"
#include "BattleHost.h"
#include "BattleRoomFra.h"
#include "MainKit.h"
#include "OXPageControl.h"
#include "OXScrollBarReplacer.h"
#include "OxelRichEdit.h"
#include "PageFrames.h"
#include "ZRBListView.h"

using namespace vcl;
using namespace maintest;

namespace {

class MainBattlePages : public MainFixture
{
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        // the battle pages are the real ones, every other kind a fake
        SetPageFrameMaker([this](uint8_t Kind, TComponent *Owner) -> TBaseFrame * {
            if (Kind == pkBattleHall)
                return MakeBattleHallPage(Owner);
            if (Kind == pkBattleRoom)
                return MakeBattleRoomPage(Owner);
            return CreateForm<TFakePage>(Owner, Kind, &PageLog);
        });
        CreateMain();
    }
};

TEST_F(MainBattlePages, TheHallTakesTheColourOfThePageControl)
{
    for (TColor colour : {TColor(0x00123456), TColor(0x00E0C0A0)}) {
        Main->MainPageControl->SetColor(colour);
        auto *hall = dynamic_cast<TBattleHallFrame *>(Main->GetPage(pkBattleHall));
        ASSERT_NE(hall, nullptr);
        EXPECT_EQ(hall->Color(), colour);
        Main->ClosePage(pkBattleHall);
        Application->ProcessMessages(); // the closed page is freed
    }
}

TEST_F(MainBattlePages, TheRoomHandsItsScrollBarsToTheWindowsFrame)
{
    auto *room = dynamic_cast<TBattleRoomFrame *>(Main->GetPage(pkBattleRoom));
    ASSERT_NE(room, nullptr);
    ox::TOXScrollBarReplacerList *bars = Main->OXWindow->ScrollBarReplacers();
    for (TWinControl *c :
         {static_cast<TWinControl *>(room->SendRichEdit), static_cast<TWinControl *>(room->SysRichEdit),
          static_cast<TWinControl *>(room->UserListView)})
        EXPECT_NE(bars->Find(c), nullptr) << c->Name();
}

// A hook loader whose game runs while the test says so.
class TGameLoader : public TBattleHookLoader
{
public:
    TGameLoader() : FPrevious(SetBattleHookLoader(this)) {}
    ~TGameLoader() override { SetBattleHookLoader(FPrevious); }
    void OrrSetShim(const char *) override {}
    void OrrConfigure(const char *, const char *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                      const char *) override
    {
    }
    void OrrLaunch(const char *, const char *) override {}
    void OrrLaunchLater(const char *, const char *, const char *, uint32_t) override {}
    int32_t OrrIsActive() override { return Active; }

    int32_t Active = 0;

private:
    TBattleHookLoader *FPrevious;
};

TEST_F(MainBattlePages, TheHallComesBackWhenTheGameItSteppedAsideForIsOver)
{
    auto *room = dynamic_cast<TBattleRoomFrame *>(Main->GetPage(pkBattleRoom));
    ASSERT_NE(room, nullptr);
    ASSERT_NE(room->Host, nullptr);
    Main->Show();
    Pump();
    TGameLoader game;
    const auto after = [&](win::DWORD Ms) {
        Clock.Advance(Ms);
        Pump();
    };
    struct Case
    {
        const char *What;
        std::function<void()> Meanwhile; // what the player does while the game runs
        bool Visible, Minimized;         // the hall once the game is over
    };
    const Case cases[] = {
        {"left alone", [] {}, true, false},
        {"hidden by the boss key", [this] { Main->SetHallVisible(false); }, false, true},
        {"brought back by the player", [this] { Main->SetHallVisible(true); }, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        game.Active = 1;
        room->Host->Minimize();
        Pump();
        EXPECT_TRUE(Application->IsMinimized());
        after(5000); // the game runs: the hall stays aside
        EXPECT_TRUE(Application->IsMinimized());
        c.Meanwhile();
        game.Active = 0;
        after(1000);
        EXPECT_EQ(Main->Visible(), c.Visible);
        EXPECT_EQ(Application->IsMinimized(), c.Minimized);
        EXPECT_EQ(win::IsIconic(Main->Handle()), c.Minimized);
        Main->SetHallVisible(true);
        Pump();
    }
    // a game that does not run at all gives the hall back at once
    room->Host->Minimize();
    after(1000);
    EXPECT_FALSE(Application->IsMinimized());
    EXPECT_TRUE(Main->Visible());
}

} // namespace
