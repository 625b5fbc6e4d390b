// The battle pages as the main window holds them: the hall takes the colour
// of the window's page control, and the room hands its scroll bars to the
// window's skinned frame.
#include <gtest/gtest.h>

#include "BattleHallFra.h"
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

} // namespace
