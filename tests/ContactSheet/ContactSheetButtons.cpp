// The contact sheet's sections for the skin engine's buttons, tool buttons,
// tool bars, page controls, progress bars and panels, from the default
// skin's own keys (System.Button and the client's Custom keys).
#include "ContactSheet.h"
#include "OXBeveler.h"
#include "OXButton.h"
#include "OXPageControl.h"
#include "OXProgressBar.h"
#include "OXRoundPanel.h"
#include "OXToolBar.h"
#include "OXToolButton.h"
#include "OXUtils.h"
#include "SkinPalette.h"
#include "vcl/Forms.h"
#include "win/WinPresenter.h"

#include <gtest/gtest.h>

using namespace vcl;
using namespace ox;

namespace {

// Children of the body made in Build, found again in AfterShow by name.
template <class T> T *Child(TWinControl *Body, const std::string &Name)
{
    // Looks at direct children only and stops at the first one with the name. The result is null
    // when no child matches or when the match is not a T. The AfterShow functions use the result
    // straight away, so their names must agree with those set in Build.
    for (int i = 0; i < Body->ControlCount(); ++i)
        if (Body->Controls(i)->Name() == Name)
            return dynamic_cast<T *>(Body->Controls(i));
    return nullptr;
}

// Puts the pointer over a point of a control and lets the controls hear it.
// The sheet has one pointer: only the tool bar shows a hovered state.
void Hover(TControl *Control, int X, int Y)
{
    // X and Y are client coordinates of the control, while the injected move takes screen ones.
    const TPoint p = Control->ClientToScreen(TPoint{X, Y});
    win::InjectMouseMove(p.X, p.Y);
    // The queue is pumped once to deliver the move before the idle step runs, and again for
    // anything that step leaves behind.
    Application->ProcessMessages();
    Application->DoMouseIdle();
    Application->ProcessMessages();
}

// Makes a 64 x 23 button that has Body as both owner and parent. Leaving Name empty gives a button
// that Child cannot find later, so pass one for any button that AfterShow has to reach.
TOXButton *PutButton(TWinControl *Body, int X, int Y, const std::string &Key, const std::string &Caption,
                     const std::string &Name = "")
{
    auto *b = new TOXButton(Body);
    if (!Name.empty())
        b->SetName(Name);
    b->SetBounds(X, Y, 64, 23);
    b->SetNamePathStr(Key);
    b->SetCaption(Caption);
    b->SetParent(Body);
    return b;
}

// Every picture these controls read for the client's own keys is in the
// default skin (the sheet's manager has it loaded).
void CheckClientKeys()
{
    // The checks below are EXPECT ones, so a missing picture is reported with its key and the loop
    // goes on to the rest.
    const char *const images[] = {
        "System.Button.ImageList.Frames",
        "Custom.LoginForm.LoginButton.ImageList.Frames",
        "Custom.LoginForm.RegButton.ImageList.Frames",
        "Custom.ChatForm.CommonButton.ImageList.Frames",
        "Custom.MainForm.SelfInfoPanel.LinkButton.ImageList.Frames",
        "Custom.MainForm.SelfInfoPanel.SelfInfoButton",
        "Custom.MainForm.SelfInfoPanel.MsgCountButton",
        "Custom.MainForm.SelfInfoPanel.BossKeyButton",
        "Custom.MainForm.SelfInfoPanel.ImageList.DropDownButton",
        "Custom.MainForm.ImageList.GameListSplitterL",
        "Custom.MainForm.ImageList.GameListSplitterR",
        "Custom.LoginForm.ProgressBar.ImageList.Bar",
        "Custom.Common.ProgressBarSelfInfo.ImageList.Bar",
        "Custom.MainForm.MainToolBar.ImageList.Icons.Exit",
        "Custom.MainForm.HomepageToolBar.ImageList.Icons.HomePage",
        "Custom.MainForm.GameListPageControl.ImageList.PageHeaders.Header4",
        "Custom.MainForm.MainPageControl.ImageList.PageHeaders.Common",
    };
    ox::TSkinParser *p = ox::GetSkinMgr()->Parser();
    for (const char *key : images)
        EXPECT_NE(p->GetImageElementStr(key).Graphic, nullptr) << key;
    EXPECT_EQ(p->GetString(ox::SplitNamePath("Custom.MainForm.GameListPageControl.ImageList.PageHeaders.Header1.Hide")),
              "0");
    // The fallback is 0, so a missing width fails the check instead of passing as 32.
    EXPECT_EQ(p->GetInteger(ox::SplitNamePath("Custom.MainForm.MainToolBar.ButtonSize.Width"), 0), 32);
}

// Columns: normal, hot, down, disabled, default, focused.
void BuildButtons(TWinControl *Body)
{
    CheckClientKeys();
    const char *keys[] = {"System.Button", "Custom.LoginForm.LoginButton", "Custom.MainForm.SelfInfoPanel.LinkButton"};
    const char *captions[] = {"Normal", "Hot", "Down", "Off", "Default", "Focus"};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c) {
            // Steps of 70 and 28 leave gaps of 6 and 5 pixels. The last button starts at 350, 56
            // and ends at 414, 79, just inside the 420 x 80 body. Names are "b", row, column, so
            // "b21" is the hot button of the third row.
            TOXButton *b =
                PutButton(Body, c * 70, r * 28, keys[r], captions[c], "b" + std::to_string(r) + std::to_string(c));
            // Only the states that can be set before the form shows are handled here. Columns 1
            // and 5 stay plain until ButtonsAfterShow makes them hot and focused.
            if (c == 2) {
                b->SetStyle(bsCheck);
                b->SetDown(true);
            } else if (c == 3) {
                b->SetEnabled(false);
            } else if (c == 4) {
                b->SetDefault(true);
            }
        }
}

void ButtonsAfterShow(TWinControl *Body)
{
    // "b05" is row 0, column 5. Just one control can hold the focus, so the Focus buttons of the
    // other two rows are not given it.
    Child<TOXButton>(Body, "b05")->SetFocus();
    // The enter message is sent straight to each button, since the single pointer could make only
    // one of the three hot.
    for (int r = 0; r < 3; ++r)
        Child<TOXButton>(Body, "b" + std::to_string(r) + "1")->Perform(CM_MOUSEENTER);
}

// One column per tool-button key, one row per state (normal, hot, down,
// disabled).
const char *const ToolKeys[] = {
    "Custom.MainForm.SelfInfoPanel.SelfInfoButton",
    "Custom.MainForm.SelfInfoPanel.MsgCountButton",
    "Custom.MainForm.SelfInfoPanel.BossKeyButton",
    "Custom.MainForm.SelfInfoPanel.ImageList.DropDownButton",
    "Custom.MainForm.ImageList.GameListSplitterL",
    "Custom.MainForm.ImageList.GameListSplitterR",
    "Custom.Common.RoomChatBottom.SendButton",
    "Custom.ChatForm.EmotionButton",
    "Custom.ChatForm.AllMsgButton",
    "Custom.BattleGameForm.StartGameButton",
    "Custom.BattleGameForm.SetGameButton",
};

// Builds the grid of tool buttons from ToolKeys, named "t", column, "_", row. The 11 keys fill the
// body: the last column spans 300 to 324 of 330, and the last row ends at 81 + 23 = 104. One more
// key would start at 330, so the width given at registration has to grow with the table.
void BuildToolButtons(TWinControl *Body)
{
    for (int c = 0; c < int(std::size(ToolKeys)); ++c)
        for (int r = 0; r < 4; ++r) {
            auto *b = new TOXToolButton(Body);
            b->SetName("t" + std::to_string(c) + "_" + std::to_string(r));
            b->SetBounds(c * 30, r * 27, 24, 23);
            b->SetNamePathStr(ToolKeys[c]);
            b->SetParent(Body);
            // Row 1 is left plain here, as its hot state is applied in ToolButtonsAfterShow.
            if (r == 2) {
                b->SetStyle(bsCheck);
                b->SetDown(true);
            } else if (r == 3) {
                b->SetEnabled(false);
            }
        }
}

void ToolButtonsAfterShow(TWinControl *Body)
{
    // Reaches row 1 of each column, "t0_1" to "t10_1", by message as in ButtonsAfterShow, which
    // leaves the real pointer free for the tool bar.
    for (int c = 0; c < int(std::size(ToolKeys)); ++c)
        Child<TOXToolButton>(Body, "t" + std::to_string(c) + "_1")->Perform(CM_MOUSEENTER);
}

TOXToolBarItem *AddItem(TOXToolBar *Bar, const std::string &Name, const std::string &Caption)
{
    TOXToolBarItem *i = Bar->Items()->Add();
    i->SetName(Name);
    i->SetCaption(Caption);
    // An item without a click handler shows as disabled, so an empty handler is enough to keep it
    // enabled. Callers clear it again where they want the disabled state.
    i->OnClick = [](TObject *) {};
    return i;
}

void BuildToolBars(TWinControl *Body)
{
    auto *main = new TOXToolBar(Body);
    main->SetName("main");
    main->SetBounds(0, 0, 300, 40);
    main->SetNamePathStr("Custom.MainForm.MainToolBar");
    main->SetIconWidth(32);
    main->SetIconHeight(32);
    main->SetBtnBorderWidthX(2);
    main->SetBtnBorderWidthY(2);
    main->SetButtonGap(4);
    main->SetParent(Body);
    // The name doubles as the caption here. Names such as "Exit" match the last part of the icon
    // keys listed in CheckClientKeys, so changing one is more than a change of text.
    for (const char *n : {"Website", "Shop", "Charge", "Rank", "Forum", "Exit"})
        AddItem(main, n, n);
    // Indexes follow the list above: 1 is Shop and 4 is Forum. Item 0, Website, stays enabled and
    // unchecked because ToolBarsAfterShow hovers it.
    main->Items()->GetItem(1)->SetChecked(true);  // down highlighter
    main->Items()->GetItem(4)->OnClick = nullptr; // disabled
    auto *home = new TOXToolBar(Body);
    home->SetName("home");
    home->SetBounds(0, 46, 420, 26);
    home->SetNamePathStr("Custom.MainForm.HomepageToolBar");
    home->SetCaptionStyle(csAtRight);
    home->SetCaptionIconGap(4);
    home->SetBtnBorderWidthY(3);
    home->SetParent(Body);
    AddItem(home, "Back", "Back");
    AddItem(home, "Forward", "Forward")->OnClick = nullptr;
    AddItem(home, "", "")->SetSeparator(true);
    AddItem(home, "Stop", "Stop");
    AddItem(home, "Refresh", "Refresh");
    // Name and caption differ here: "HomePage" is the spelling of the icon key, "Home" the text to
    // show.
    AddItem(home, "HomePage", "Home");
}

void ToolBarsAfterShow(TWinControl *Body)
{
    auto *main = Child<TOXToolBar>(Body, "main");
    main->Repaint(); // lays the items out
    // Read only after the repaint, since the rectangle comes from the layout done there. Hover
    // then aims 4 pixels inside the item's top left corner.
    const TRect r = main->Items()->GetItem(0)->ItemRect;
    Hover(main, r.Left + 4, r.Top + 4);
}

void BuildPageControls(TWinControl *Body)
{
    auto *games = new TOXPageControl(Body);
    games->SetName("games");
    games->SetBounds(0, 0, 210, 90);
    games->SetNamePathStr("Custom.MainForm.GameListPageControl");
    games->SetParent(Body);
    // Selects the second page, so the sheet shows an active header that has a neighbour before it.
    games->SetActivePageIndex(1);
    auto *pages = new TOXPageControl(Body);
    pages->SetName("pages");
    pages->SetBounds(220, 0, 260, 90);
    pages->SetNamePathStr("Custom.MainForm.MainPageControl");
    pages->SetHeaderOverlap(false);
    pages->ActiveHeaderFont()->SetStyle(TFontStyles{fsBold});
    pages->SetAutoHeaderSize(true);
    TStringList captions;
    for (const char *c : {"Home", "Cards", "Chess", "Help"})
        captions.Add(c);
    // The captions are in place before index 0 is made active below, which makes Home the active
    // header.
    pages->SetCaptionList(captions);
    pages->SetParent(Body);
    pages->SetActivePageIndex(0);
}

void BuildProgress(TWinControl *Body)
{
    // The captions are fixed text, not computed. They agree with the bars only for a range of 0 to
    // 10, where 5 is 50%, and these rows rely on the control's default range for that.
    const struct
    {
        int Pos;
        TAlignment Align;
        const char *Caption;
    } rows[] = {{0, taLeftJustify, "0%"}, {5, taCenter, "50%"}, {10, taRightJustify, "100%"}};
    for (int i = 0; i < 3; ++i) {
        auto *b = new TOXProgressBar(Body);
        b->SetBounds(i * 130, 0, 120, 20);
        b->SetNamePathStr("Custom.LoginForm.ProgressBar");
        b->SetPosition(rows[i].Pos);
        b->SetAlignment(rows[i].Align);
        b->SetCaption(rows[i].Caption);
        b->SetParent(Body);
    }
    auto *self = new TOXProgressBar(Body);
    self->SetBounds(0, 26, 250, 16);
    self->SetNamePathStr("Custom.Common.ProgressBarSelfInfo");
    // The maximum goes first, so that 37 is already within range when the position is set.
    self->SetMax(100);
    self->SetPosition(37);
    self->SetAlignment(taCenter);
    self->SetCaption("37/100");
    self->SetParent(Body);
    auto *flat = new TOXProgressBar(Body);
    flat->SetBounds(260, 26, 120, 16);
    flat->SetNamePathStr("Custom.LoginForm.ProgressBar");
    // An empty range is the edge case shown here: Max - Min is 0, so a fill worked out as a share
    // of the range would have nothing to divide by.
    flat->SetMin(4);
    flat->SetMax(4);
    flat->SetCaption("Min = Max");
    flat->SetParent(Body);
}

// Shows a beveler filled with a palette colour, a transparent one with only its top and bottom
// sides, and a round panel. Colours are looked up by palette name, so the samples follow the
// palette.
void BuildPanels(TWinControl *Body)
{
    auto *bev = new TOXBeveler(Body);
    bev->SetBounds(0, 0, 120, 50);
    bev->SetColor(art::PaletteRgb("Surface"));
    bev->SetParent(Body);
    auto *top = new TOXBeveler(Body);
    top->SetBounds(130, 0, 120, 50);
    top->SetBorderSides(bsTop | bsBottom);
    top->SetTransparent(true);
    top->SetParent(Body);
    auto *round = new TOXRoundPanel(Body);
    round->SetBounds(260, 0, 120, 50);
    round->SetColor(art::PaletteRgb("AccentTint"));
    round->SetParent(Body);
}

} // namespace

// Orders 20 to 25 keep these sections together and in this sequence. Width and height must cover
// the furthest child that Build places, so change them along with the layout.
GH_CONTACT_SHEET_SECTION(OXButtons, {"Buttons", 20, 420, 80, BuildButtons, ButtonsAfterShow});
GH_CONTACT_SHEET_SECTION(OXToolButtons, {"ToolButtons", 21, 330, 104, BuildToolButtons, ToolButtonsAfterShow});
GH_CONTACT_SHEET_SECTION(OXToolBars, {"ToolBars", 22, 420, 72, BuildToolBars, ToolBarsAfterShow});
GH_CONTACT_SHEET_SECTION(OXPageControls, {"PageControls", 23, 480, 90, BuildPageControls, nullptr});
// A null last field means there is no step after showing. The height of 42 is the second row's
// top, 26, plus its 16 pixels.
GH_CONTACT_SHEET_SECTION(OXProgress, {"ProgressBars", 24, 390, 42, BuildProgress, nullptr});
GH_CONTACT_SHEET_SECTION(OXPanels, {"Panels", 25, 380, 50, BuildPanels, nullptr});
