// What the battle pages take from the window that shows them: the hall the
// colour of its page control, the room its skinned window's scroll bars
// for the chat boxes and the user list.
#include <memory>

#include <gtest/gtest.h>

#include "BaseFrm.h"
#include "BattleKit.h"
#include "OXScrollBarReplacer.h"
#include "OxelRichEdit.h"
#include "win/WinGdi.h"

using namespace vcl;
using namespace battletest;

namespace {

class BattleLook : public BattleFixture
{
protected:
    TColor PageColor() override { return HostColour; }
    TColor HostColour = clNone;
};

TEST_F(BattleLook, TheHallTakesTheColourOfThePageControl)
{
    // Opens a hall (with this fixture as its host or none) and answers its
    // colour and the colour shown in the strip above the tiles.
    const auto open = [this](bool Hosted) {
        Hall = CreateForm<TBattleHallFrame>(Host);
        Hall->Host = Hosted ? this : nullptr;
        Hall->SetParent(Host);
        Hall->SetBounds(0, 0, 800, 560);
        Hall->OpenFrame();
        Hall->Repaint();
        const std::pair<TColor, win::TPixel> look{Hall->Color(), Shot(Host).Row(2)[2] & 0xFFFFFF};
        Hall->CloseFrame();
        delete Hall;
        Hall = nullptr;
        return look;
    };
    const auto own = open(false);
    const struct
    {
        TColor Host;
        TColor Hall;
    } cases[] = {
        {0x00336699, 0x00336699},
        {0x00000000, 0x00000000}, // black is a colour like any other
        {clNone, own.first},      // none: the hall keeps its own
    };
    // the hall's own look differs from the hosts' colours
    ASSERT_NE(own.second, win::ColorToPixel(0x00336699) & 0xFFFFFF);
    ASSERT_NE(own.second, 0u);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Host);
        HostColour = c.Host;
        const auto look = open(true);
        EXPECT_EQ(look.first, c.Hall);
        EXPECT_EQ(look.second, c.Host == clNone ? own.second : win::ColorToPixel(ColorToRGB(c.Hall)) & 0xFFFFFF);
    }
}

TEST_F(BattleLook, TheRoomHandsItsScrollBarsToTheSkinnedWindow)
{
    // the room on a skinned window, as the main window holds its pages
    std::unique_ptr<TBaseForm> window(CreateForm<TBaseForm>(nullptr));
    window->SetBounds(0, 0, 800, 560);
    auto *room = CreateForm<TBattleRoomFrame>(window.get());
    room->Host = this;
    room->SetParent(window.get());
    ox::TOXScrollBarReplacerList *bars = window->OXWindow->ScrollBarReplacers();
    EXPECT_EQ(bars->Find(room->SendRichEdit), nullptr);
    room->OpenFrame();
    for (TWinControl *c :
         {static_cast<TWinControl *>(room->SendRichEdit), static_cast<TWinControl *>(room->SysRichEdit),
          static_cast<TWinControl *>(room->UserListView)})
        EXPECT_NE(bars->Find(c), nullptr) << c->Name();
    room->CloseFrame();
    delete room;
    EXPECT_EQ(bars->Count(), 0); // gone with their controls
}

} // namespace
