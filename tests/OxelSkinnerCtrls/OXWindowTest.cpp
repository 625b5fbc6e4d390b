// The skinned window frame: its geometry, its painting (golden images) and
// its takeover of the form: hit zones, moving, sizing, snapping, the caption
// buttons, double clicks and the system menu, driven through the headless
// presenter.
#include <gtest/gtest.h>

#include "CtrlKit.h"
#include "IconBytes.h"
#include "OXClasses.h"
#include "OXMenu.h"
#include "OXUtils.h"
#include "OXWindow.h"
#include "PostedCalls.h"
#include "SkinWriter.h"
#include "vcl/StdCtrls.h"
#include "win/WinScreen.h"

using namespace vcl;
using namespace win;
using namespace ox;
using namespace ctrltest;

namespace {

// Skin of the tests: a 24-pixel title bar in three pieces (active row 0,
// inactive row 1 of top.bmp), 4-pixel sides and bottom, 16 x 14 caption
// buttons of four frames each (one row per button in wb.bmp) and a plain
// background that leaves the border free.
const char *WindowSkinXml = R"(<?xml version="1.0"?>
<Skin>
  <ImageFiles><A FileId="top" FileName="top.bmp"/><B FileId="side" FileName="side.bmp"/>
    <C FileId="wb" FileName="wb.bmp"/></ImageFiles>
  <System><Window>
    <Border TopHeightNoMenu="24" TopLeftWidth="8" TopRightWidth="8" LeftWidth="4" RightWidth="4" BottomHeight="4">
      <ImageList>
        <TopLeft FileId="top" Bounds="0,0,8,24"/><TopCenter FileId="top" Bounds="8,0,8,24" Mode="Tile"/>
        <TopRight FileId="top" Bounds="16,0,8,24"/>
        <TopLeftInactive FileId="top" Bounds="0,24,8,24"/><TopCenterInactive FileId="top" Bounds="8,24,8,24" Mode="Stretch"/>
        <TopRightInactive FileId="top" Bounds="16,24,8,24"/>
        <Left FileId="side" Bounds="0,0,4,4"/><Right FileId="side" Bounds="4,0,4,4" Mode="Stretch"/>
        <BottomLeft FileId="side" Bounds="8,0,4,4"/><BottomRight FileId="side" Bounds="12,0,4,4"/>
        <BottomCenter FileId="side" Bounds="16,0,4,4"/>
      </ImageList>
    </Border>
    <Background Style="Color" Color="230,235,240"><Margins Left="-1" Right="-1" Top="-1" Bottom="-1"/></Background>
    <WinButtons ShowAllButtons="False">
      <Position><Min Top="4" Size="16,14" RightSpace="2"/><Max Top="4" Size="16,14" RightSpace="2"/>
        <Close Top="4" Size="16,14" RightSpace="6"/></Position>
      <ImageList><Min FileId="wb" Bounds="0,0,64,14"/><Max FileId="wb" Bounds="0,14,64,14"/>
        <Restore FileId="wb" Bounds="0,28,64,14"/><Close FileId="wb" Bounds="0,42,64,14" TransColor="255,0,255"/></ImageList>
    </WinButtons>
    <Settings IconTop="4" IconLeft="6" CaptionTop="6" CaptionLeft="26" CaptionLeftNoIcon="8"
      DominateTextColor="0,0,0" CaptionTextColor="255,255,255" CaptionInactiveTextColor="60,60,60" CaptionBold="True"/>
  </Window>
  <Window_Round Inherit="">
    <Border TopHeightNoMenu="24" TopLeftWidth="8" TopRightWidth="8" LeftWidth="4" RightWidth="4" BottomHeight="4"/>
    <Background Color="200,120,60"/>
    <Settings TopRound="12" BottomRound="0"/>
  </Window_Round>
  </System>
</Skin>)";

// Drives a skinned frame that takes over its form, largely by injected pointer and keyboard input.
// SetUp writes a small skin file and switches the skin manager to it. Framed then builds the form,
// the frame and one child button, and the helpers move and click relative to that form, pumping
// messages after each step so that the result can be checked at once. Form is null until Framed or
// the test itself sets it, so MoveIn and ClickIn must come later. The expected geometry follows
// from the sizes in the skin's XML and changes with them.
class WindowFrame : public CtrlFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, because the directory and the skin manager used below come from it.
        CtrlFixture::SetUp();
        kit::SkinWriter w;
        w.SetDescription(WindowSkinXml);
        // The member names must equal the FileName entries of the XML, and the sheets must cover
        // its Bounds: two rows of three 8 x 24 pieces here, then five 4 x 4 pieces, then four rows
        // of four 16 x 14 button frames.
        w.AddMember("top.bmp", BmpOf(Strip(3, 8, 24, 2, 2), KeyColor));
        w.AddMember("side.bmp", BmpOf(Strip(5, 4, 4, 1), KeyColor));
        w.AddMember("wb.bmp", BmpOf(Strip(4, 16, 14, 2, 4), KeyColor));
        const std::string path = Dir.File("Window.skn");
        w.SaveToFile(path);
        // The file name changes while the manager is off, so that switching it on again starts
        // from this skin.
        Mgr->SetActive(false);
        Mgr->SetFileName(path);
        Mgr->SetActive(true);
    }

    // A form with a frame, laid out as designed (frame client area from
    // (10, 40)), taken over and shown.
    TOXWindow *Framed(int W = 260, int H = 150, bool WithIcon = true)
    {
        Form = NewForm(W, H);
        Form->SetText("Lobby");
        if (WithIcon) {
            TStringStream s(kit::IconBytes(16, 0xFF2080E0, 0xFF102040));
            Form->Icon()->LoadFromStream(&s);
        }
        // The form has to be the direct owner: the constructor throws for anything else.
        auto *frame = new TOXWindow(Form);
        frame->SetParent(Form);
        Label = new TButton(Form);
        Label->SetBounds(20, 50, 60, 20);
        Label->SetParent(frame);
        // Loaded resizes the form and shifts the children, so the parent, the button and its
        // designed bounds must be in place before this call.
        frame->Loaded();
        Form->Show();
        Pump();
        return frame;
    }
    TSurface ShotOf() { return Shot(Form); }
    // Pointer steps in screen coordinates relative to the form's top-left.
    void MoveIn(int X, int Y)
    {
        // The form's position is read at each step, so the point stays relative to the form even
        // after it has moved.
        InjectMouseMove(Form->Left() + X, Form->Top() + Y);
        Pump();
    }
    // For drags that move or size the form: the target stays fixed on the screen, whereas MoveIn
    // would add the form's new position to it.
    void MoveScreen(int X, int Y)
    {
        InjectMouseMove(X, Y);
        Pump();
    }
    // Presses or releases the left button wherever the pointer stands, so a move has to come
    // first.
    void Button(bool Down)
    {
        POINT p;
        GetCursorPos(&p);
        InjectMouseButton(MB_LEFT, Down, p.x, p.y);
        Pump();
        // A second passes after a release, so that the next press is not taken for the second half
        // of a double click.
        if (!Down)
            Clock.Advance(1000);
    }
    void ClickIn(int X, int Y)
    {
        MoveIn(X, Y);
        Button(true);
        Button(false);
    }

    TForm *Form = nullptr;
    TButton *Label = nullptr;
};

// ---------------------------------------------------------------- geometry

TEST_F(WindowFrame, LoadSizesTheFormByItsDesignedClientAreaAndShiftsTheChildren)
{
    TOXWindow *f = Framed(260, 150);
    // 260 - 20 + 8 wide, 150 - 50 + 28 high: the designed client area stays.
    EXPECT_EQ(Form->Width(), 248);
    EXPECT_EQ(Form->Height(), 128);
    EXPECT_EQ(f->BoundsRect(), TRect(0, 0, 248, 128));
    TRect r;
    f->GetFrameClientRect(r);
    // Within the frame the designed client area is back: 248 - 4 - 4 = 240 wide and 128 - 24 - 4 =
    // 100 high.
    EXPECT_EQ(r, TRect(4, 24, 244, 124));
    // Designed at (20, 50): 6 left and 16 up with the real border.
    EXPECT_EQ(Label->BoundsRect(), TRect(14, 34, 74, 54));
    // The frame gives its form these minimums. The sizing tests further down count on 200 x 60 as
    // the smallest size.
    EXPECT_EQ(Form->Constraints()->MinWidth(), 200);
    EXPECT_EQ(Form->Constraints()->MinHeight(), 60);
    EXPECT_TRUE(f->Hooked());
}

TEST_F(WindowFrame, ClientSizeAndButtonPlaces)
{
    TOXWindow *f = Framed();
    // A negative client width counts as 0, so the skin's two sides alone make up the 8 pixels.
    f->SetClientWidth(-5);
    EXPECT_EQ(Form->Width(), 200); // 8 by the skin, raised to the form's minimum
    f->SetClientWidth(300);
    f->SetClientHeight(100);
    EXPECT_EQ(Form->Width(), 308);
    EXPECT_EQ(Form->Height(), 128);
    Pump();
    // The buttons are placed from the right. Close ends at 308 - 6 = 302 and starts at 286;
    // maximize ends 2 pixels before that, at 284, and starts at 268; minimize ends at 266.
    EXPECT_EQ(f->GetButtonRect(wbClose), TRect(286, 4, 302, 18));
    EXPECT_EQ(f->GetButtonRect(wbMax), TRect(268, 4, 284, 18));
    EXPECT_EQ(f->GetButtonRect(wbMin), TRect(250, 4, 266, 18));
    f->SetBorderIcons(sbiMinimize);
    // Without maximize the minimize button moves next to close.
    EXPECT_EQ(f->GetButtonRect(wbMin), TRect(268, 4, 284, 18));
    // Border style and border icons act on each other: the dialog style clears the icons, and
    // asking for an icon afterwards turns the style back to sizeable.
    f->SetBorderStyle(sbsDialog);
    EXPECT_EQ(f->BorderIcons(), 0u);
    f->SetBorderIcons(sbiMaximize);
    EXPECT_EQ(f->BorderStyle(), sbsSizeable);
    EXPECT_EQ(f->GetIconRect(), TRect(6, 4, 22, 20));
    f->SetShowIcon(false);
    // A hidden icon has an empty rectangle, so nothing can be hit or placed there.
    EXPECT_EQ(f->GetIconRect(), TRect());
}

TEST_F(WindowFrame, OwnerMustBeAForm)
{
    TForm *form = NewForm();
    // The button is itself owned by a form, which does not help: the frame accepts only a form as
    // its own owner.
    auto *panel = new TButton(form);
    EXPECT_THROW(TOXWindow w(panel), Exception);
}

// ---------------------------------------------------------------- painting

TEST_F(WindowFrame, GoldenActiveInactiveAndIcon)
{
    TOXWindow *f = Framed();
    EXPECT_TRUE(kit::GoldenMatch(ShotOf(), "oxwindow_active"));
    f->SetActive(false);
    EXPECT_TRUE(kit::GoldenMatch(ShotOf(), "oxwindow_inactive"));
    // Active again first, so that the last picture differs from the first one by the icon alone.
    // The skin then also starts the caption at 8 instead of 26.
    f->SetActive(true);
    f->SetShowIcon(false);
    EXPECT_TRUE(kit::GoldenMatch(ShotOf(), "oxwindow_noicon"));
}

TEST_F(WindowFrame, GoldenButtonStatesMaximizedAndDialog)
{
    TOXWindow *f = Framed();
    const TRect close = f->GetButtonRect(wbClose), max = f->GetButtonRect(wbMax);
    // Four pixels inside the button, clear of its edges.
    MoveIn(max.Left + 4, max.Top + 4);
    EXPECT_EQ(f->HoverZone(), wzMaxButton);
    EXPECT_TRUE(f->HoverTimerRunning());
    EXPECT_TRUE(kit::GoldenMatch(ShotOf(), "oxwindow_max_hot"));
    MoveIn(close.Left + 4, close.Top + 4);
    Button(true);
    EXPECT_TRUE(kit::GoldenMatch(ShotOf(), "oxwindow_close_pressed"));
    MoveIn(100, 60); // off the button: nothing happens at the release
    Button(false);
    // A close that had gone through would have hidden the form.
    EXPECT_TRUE(Form->Visible());
    f->SetWindowState(wsMaximized);
    Pump();
    EXPECT_TRUE(kit::GoldenMatch(ShotOf(), "oxwindow_maximized"));
    // The normal state comes back before the style changes, so the dialog picture has the same
    // size as the first ones.
    f->SetWindowState(wsNormal);
    f->SetBorderStyle(sbsDialog);
    EXPECT_TRUE(kit::GoldenMatch(ShotOf(), "oxwindow_dialog"));
}

TEST_F(WindowFrame, DeactivationReachesEverySkinnedChild)
{
    TOXWindow *f = Framed();
    std::vector<UINT> seen;
    auto *probe = new TButton(Form);
    probe->SetParent(f);
    auto old = probe->WindowProc;
    // The old window procedure is wrapped and still called for each message, so the button keeps
    // working while the two notifications are recorded in order.
    probe->WindowProc = [&, old](TMessage &M) {
        if (M.Msg == CM_OXWINDOWACTIVATE || M.Msg == CM_OXWINDOWDEACTIVATE)
            seen.push_back(M.Msg);
        old(M);
    };
    f->SetActive(false);
    // Setting the state it already has must send nothing. The expected list therefore holds one
    // deactivation, not two.
    f->SetActive(false);
    f->SetActive(true);
    EXPECT_EQ(seen, (std::vector<UINT>{CM_OXWINDOWDEACTIVATE, CM_OXWINDOWACTIVATE}));
}

// A windowless control filling its rectangle with one colour.
class TSolidMark : public TGraphicControl
{
public:
    using TGraphicControl::TGraphicControl;
    // A graphic control has no window and draws on its parent's. If the frame painted over this
    // area without painting its children again, the red would vanish.
    void Paint() override
    {
        Canvas()->Brush()->SetColor(clRed);
        Canvas()->FillRect(TRect(0, 0, Width(), Height()));
    }
};

TEST_F(WindowFrame, WindowlessChildrenStayDrawnAcrossAModalBoxOfTheForm)
{
    TOXWindow *f = Framed();
    auto *mark = new TSolidMark(Form);
    mark->SetParent(f);
    mark->SetBounds(100, 60, 30, 12);
    Pump();
    auto markShown = [&] {
        TSurface s;
        CaptureWindow(Form->Handle(), s);
        // The point (115, 66) is the middle of the mark, which covers 100 to 130 across and 60 to
        // 72 down. The frame starts at the form's corner, so both use the same coordinates.
        return PixelToColor(s.Row(66)[115]) == TColor(clRed);
    };
    ASSERT_TRUE(markShown());
    // The box takes the activation from the form, then gives it back.
    TForm *box = NewForm(120, 60);
    // The box opens at 150 below the form's top, past its 128 pixels of height, so it never covers
    // the mark.
    box->SetBounds(Form->Left() + 200, Form->Top() + 150, 120, 60);
    bool shownWhileModal = false;
    kit::PostedCalls posted;
    // This has to be queued before ShowModal, which does not return until ModalResult is set. The
    // call runs inside the modal loop, notes what is visible at that moment and then ends the box.
    posted.Later([&] {
        shownWhileModal = markShown();
        box->ModalResult = mrOk;
    });
    box->ShowModal();
    Pump();
    EXPECT_TRUE(shownWhileModal);
    EXPECT_TRUE(markShown());
    // The same when the frame's look follows the activation directly.
    f->SetActive(false);
    EXPECT_TRUE(markShown());
    f->SetActive(true);
    EXPECT_TRUE(markShown());
}

// A control that paints the window behind it (a tool button, a picture)
// has only its own rectangle of the frame drawn: that part is the same as
// the whole frame's, caption, icon, buttons, tiled and stretched pieces.
TEST_F(WindowFrame, ThePartDrawnBehindAControlIsTheWholeFramesPart)
{
    TOXWindow *f = Framed();
    // Puts a temporary button over the rectangle, has the background behind it drawn into a bitmap
    // of the same size, and removes the button again so that it cannot affect the next rectangle.
    const auto drawnBehind = [&](const TRect &R) {
        // (a window of its own: the frame's paint leaves it to itself)
        auto *c = new TButton(Form);
        c->SetParent(f);
        c->SetBounds(R.Left, R.Top, R.Width(), R.Height());
        TBitmap b;
        b.SetSize(R.Width(), R.Height());
        DrawParentBackground(c, b.Canvas()->Handle());
        delete c;
        // The lambda returns the surface by value, since the bitmap it belongs to ends with the
        // call.
        return b.Surface();
    };
    const int W = f->Width(), H = f->Height();
    // the title bar across icon, caption and buttons; each side; the
    // corners; a rectangle over border and background; one pixel
    const std::vector<TRect> parts{{0, 0, W, 24},      {2, 3, 60, 20},       {W - 60, 2, W - 3, 22},
                                   {0, 24, 4, H - 4}, {W - 4, 24, W, H - 4}, {0, H - 4, W, H},
                                   {W - 30, H - 20, W, H}, {1, 20, 40, 60},     {W / 2, H / 2, W / 2 + 1, H / 2 + 1}};
    // Both states are needed because they draw differently: the skin tiles the middle of the
    // active title bar but stretches that of the inactive one. A stretched piece must be scaled to
    // the full width even when only a part is drawn.
    for (bool active : {true, false}) {
        f->SetActive(active);
        // A button as large as the frame gives the reference picture. It is taken again for each
        // state.
        const TSurface whole = drawnBehind(TRect(0, 0, W, H));
        for (const TRect &r : parts) {
            const TSurface part = drawnBehind(r);
            ASSERT_EQ(part.Width(), r.Width());
            // Differing pixels are counted, so a failure gives one message with the rectangle and
            // the extent instead of one for each pixel. Point (x, y) of the part belongs to (Left
            // + x, Top + y) of the whole.
            int differ = 0;
            for (int y = 0; y < r.Height(); ++y)
                for (int x = 0; x < r.Width(); ++x)
                    differ += part.Row(y)[x] != whole.Row(r.Top + y)[r.Left + x];
            EXPECT_EQ(differ, 0) << (active ? "active" : "inactive") << " frame, part " << r.Left << "," << r.Top
                                 << " - " << r.Right << "," << r.Bottom;
        }
    }
}

TEST_F(WindowFrame, GoldenRoundedTopCorners)
{
    TOXWindow *f = Framed();
    f->SetNamePathStr("System.Window_Round");
    f->SkinCacher()->Refresh(true);
    // The region has to follow the form's new size: the points checked below are the corners of
    // 220 x 90.
    Form->SetBounds(Form->Left(), Form->Top(), 220, 90);
    Pump();
    // GetWindowRgn copies into a region that already exists, so an empty one is made for it. The
    // copy belongs to the caller, who must delete it.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(Form->Handle(), rgn), ERROR_REGION);
    // The skin key has TopRound 12 and BottomRound 0, so both upper corners are cut off while both
    // lower ones stay inside.
    EXPECT_FALSE(PtInRegion(rgn, 0, 0));
    EXPECT_FALSE(PtInRegion(rgn, 219, 0));
    EXPECT_TRUE(PtInRegion(rgn, 110, 0));
    EXPECT_TRUE(PtInRegion(rgn, 0, 89));
    EXPECT_TRUE(PtInRegion(rgn, 219, 89));
    DeleteObject(rgn);
    // The screen shows the form through its region.
    ShotOf();
    TSurface screen;
    ComposeScreen(screen);
    // The form's rectangle is cut out of the screen picture by its position. The form must
    // therefore lie wholly on the screen, or the rows read here would not exist.
    TSurface shot(Form->Width(), Form->Height());
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x)
            shot.Row(y)[x] = screen.Row(Form->Top() + y)[Form->Left() + x];
    EXPECT_TRUE(kit::GoldenMatch(shot, "oxwindow_round_top"));
}

TEST_F(WindowFrame, ANewKeyTakesItsSkinValuesAtOnce)
{
    TOXWindow *f = Framed();
    // The first key names no TopRound, which gives 0. This makes sure that the 12 below can only
    // come from the new key.
    ASSERT_EQ(f->SkinCacher()->GetSettings().TopRound, 0);
    f->SetNamePathStr("System.Window_Round");
    // No refresh is called in between, so the change of name alone must load the settings, the
    // background and the form's region.
    EXPECT_EQ(f->SkinCacher()->GetSettings().TopRound, 12);
    EXPECT_EQ(f->SkinCacher()->GetBackground().Color, TColor(RGB(200, 120, 60)));
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(Form->Handle(), rgn), ERROR_REGION);
    EXPECT_FALSE(PtInRegion(rgn, 0, 0)); // the rounded corner is cut off
    DeleteObject(rgn);
}

// ---------------------------------------------------------------- zones

struct ZoneCase
{
    int X, Y;
    TOXWinZone Sizeable, Dialog;
};

// The icon goes before the top band: (6, 4) and (6, 6) lie within both and answer wzIcon.
TEST_F(WindowFrame, HitZonesOfASizeableAndADialogFrame)
{
    TOXWindow *f = Framed(); // 248 x 128, title bar 24
    // Many points come in pairs around a limit. In the middle, y = 6 is still the top band and y =
    // 7 the caption. At the right the corner starts at 248 - 6 = 242, so x = 241 is plain top. The
    // far edge itself counts, as (248, 128) is a hit, but (249, 60) is outside.
    const ZoneCase cases[] = {
        {0, 0, wzTopLeft, wzTopLeft},         {5, 6, wzTopLeft, wzTopLeft},
        {7, 0, wzTop, wzTop},                 {100, 6, wzTop, wzTop},
        {100, 7, wzCaption, wzCaption},       {100, 24, wzCaption, wzCaption},
        {100, 25, wzNone, wzNone},            {242, 3, wzTopRight, wzTopRight},
        {241, 3, wzTop, wzTop},               {6, 6, wzIcon, wzIcon},
        {248, 128, wzBottomRight, wzBottomRight}, {0, 7, wzLeft, wzLeft},
        {0, 121, wzLeft, wzLeft},             {0, 122, wzBottomLeft, wzBottomLeft},
        {100, 122, wzBottom, wzBottom},       {245, 60, wzRight, wzRight},
        {6, 4, wzIcon, wzIcon},               {21, 19, wzIcon, wzIcon},
        {22, 19, wzCaption, wzCaption},       {232, 10, wzCloseButton, wzCloseButton},
        {210, 10, wzMaxButton, wzCaption},    {192, 10, wzMinButton, wzCaption},
        {249, 60, wzNone, wzNone},
    };
    for (const ZoneCase &c : cases)
        EXPECT_EQ(f->HitTest(c.X, c.Y), c.Sizeable) << c.X << "," << c.Y;
    // A dialog has no minimize and maximize buttons, so (192, 10) and (210, 10) fall back to the
    // caption. The border zones are reported as before, although the top band of a dialog moves
    // the form instead of sizing it.
    f->SetBorderStyle(sbsDialog);
    for (const ZoneCase &c : cases)
        EXPECT_EQ(f->HitTest(c.X, c.Y), c.Dialog) << "dialog " << c.X << "," << c.Y;
}

TEST_F(WindowFrame, FormAnswersTheSystemWithSizingCodesOnItsBands)
{
    TOXWindow *f = Framed();
    // WM_NCHITTEST carries screen coordinates, so the form's position is added to the point.
    auto at = [&](int X, int Y) {
        return SendMessageA(Form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(Form->Left() + X, Form->Top() + Y));
    };
    EXPECT_EQ(at(0, 0), HTTOPLEFT);
    EXPECT_EQ(at(100, 2), HTTOP);
    EXPECT_EQ(at(247, 127), HTBOTTOMRIGHT);
    EXPECT_EQ(at(0, 60), HTLEFT);
    // With sizing off, the same point on the left side must no longer offer the system a sizing
    // code.
    f->SetBorderSizing(false);
    EXPECT_NE(at(0, 60), HTLEFT);
}

// ---------------------------------------------------------------- pointer sessions

TEST_F(WindowFrame, CaptionDragMovesOnlyPastTheThreshold)
{
    Framed();
    // The start position is kept because the form moves during the drag and later targets must not
    // move with it.
    const int l = Form->Left(), t = Form->Top();
    MoveIn(100, 12);
    Button(true);
    MoveScreen(l + 105, t + 17); // 5 in both axes: nothing moves
    EXPECT_EQ(Form->Left(), l);
    EXPECT_EQ(Form->Top(), t);
    // The distance counts from the press at 100, not from the last move: 106 - 100 = 6. The form
    // then takes the full 6 pixels, not just the one past the limit.
    MoveScreen(l + 106, t + 12); // 6: the form jumps to the pointer
    EXPECT_EQ(Form->Left(), l + 6);
    MoveScreen(l + 108, t + 13); // and follows every move from then on
    EXPECT_EQ(Form->Left(), l + 8);
    EXPECT_EQ(Form->Top(), t + 1);
    Button(false);
}

TEST_F(WindowFrame, DragSnapsToEachWorkAreaEdge)
{
    // Work area (0, 0, 1024, 738).
    Framed();
    // The caption is held at (100, 12), so a pointer at (L + 100, T + 12) asks for a form at
    // exactly (L, T), before any snapping.
    auto dragTo = [&](int L, int T) {
        MoveIn(100, 12);
        Button(true);
        MoveScreen(L + 100, T + 12);
        Button(false);
    };
    // Nine pixels from the edge still snaps, and ten in the next drag does not. That next drag
    // starts from 0, so its 10 pixels are also enough to pass the drag threshold.
    dragTo(9, 200);
    EXPECT_EQ(Form->Left(), 0);
    dragTo(10, 200);
    EXPECT_EQ(Form->Left(), 10);
    dragTo(300, 8);
    EXPECT_EQ(Form->Top(), 0);
    // Snapping works from beyond the edge too: 1024 - 248 = 776 is flush, and 783 is pulled back
    // to it.
    dragTo(1024 - 248 + 7, 200);
    EXPECT_EQ(Form->Left(), 1024 - 248);
    // Flush with the bottom is 738 - 128 = 610, so this drag ends 9 pixels short of it, at 601.
    dragTo(300, 738 - 128 - 9);
    EXPECT_EQ(Form->Top(), 738 - 128);
}

TEST_F(WindowFrame, SizingFromEachBandKeepsTheMinimumSize)
{
    TOXWindow *f = Framed();
    // Without this, an edge close to the work area could snap and change the expected bounds.
    f->ScreenSnap = false;
    struct Case
    {
        int X, Y, DX, DY;
        TRect Expect; // relative to the starting bounds' top-left
    };
    const Case cases[] = {
        {247, 127, 30, 20, TRect(0, 0, 278, 148)}, // bottom-right
        {247, 60, 30, 0, TRect(0, 0, 278, 128)},   // right
        {100, 127, 0, 20, TRect(0, 0, 248, 148)},  // bottom
        {0, 60, -30, 0, TRect(-30, 0, 248, 128)},  // left
        {100, 0, 0, -20, TRect(0, -20, 248, 128)}, // top
        {0, 0, -10, -10, TRect(-10, -10, 248, 128)},
        {247, 127, -200, -200, TRect(0, 0, 200, 60)}, // the minimum holds
    };
    for (const Case &c : cases) {
        // The bounds are set afresh for each case, so one result does not feed into the next.
        Form->SetBounds(300, 300, 248, 128);
        Pump();
        MoveIn(c.X, c.Y);
        // The system's sizing loop runs inside the press: queue the whole
        // gesture before it is handled.
        InjectMouseButton(MB_LEFT, true, 300 + c.X, 300 + c.Y);
        // Nothing is pumped between these steps: a press handled alone would enter the sizing loop
        // with no move or release waiting to end it.
        InjectMouseMove(300 + c.X + c.DX, 300 + c.Y + c.DY);
        InjectMouseButton(MB_LEFT, false, 300 + c.X + c.DX, 300 + c.Y + c.DY);
        Pump();
        Clock.Advance(1000);
        // Right and bottom are edges, not sizes, so the offset of 300 goes onto all four values.
        TRect e = c.Expect;
        e = TRect(e.Left + 300, e.Top + 300, e.Right + 300, e.Bottom + 300);
        EXPECT_EQ(Form->BoundsRect(), e) << c.X << "," << c.Y;
        // The frame fills the form and has to follow its width in each case.
        EXPECT_EQ(f->Width(), Form->Width());
    }
    // A dialog's top band moves it instead.
    f->SetBorderStyle(sbsDialog);
    Form->SetBounds(300, 300, 248, 128);
    Pump();
    MoveIn(100, 2);
    Button(true);
    // The press was at 300 + 100 and 300 + 2, so this is a move by 50 in both directions: 300
    // becomes 350 while the size stays 248 x 128.
    MoveScreen(450, 352);
    Button(false);
    EXPECT_EQ(Form->BoundsRect(), TRect(350, 350, 598, 478));
}

// A form that keeps the system menu style, as the program's forms do: the
// frame sizes it by its own pointer session then.
class TSystemMenuForm : public TForm
{
public:
    using TForm::TForm;
    void CreateParams(TCreateParams &Params) override
    {
        // The inherited call fills in the style first; the bit is added to its result and would be
        // lost the other way round.
        TForm::CreateParams(Params);
        Params.Style |= WS_SYSMENU;
    }
};

TEST_F(WindowFrame, OwnSizingStopsAtTheMinimumWithTheOppositeEdgeInPlace)
{
    auto *form = CreateForm<TSystemMenuForm>(nullptr);
    Forms.emplace_back(form);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 260, 150);
    // The pointer helpers work on this member, which Framed sets in the other tests.
    Form = form;
    auto *f = new TOXWindow(Form);
    f->SetParent(Form);
    f->Loaded();
    Form->Show();
    Pump();
    ASSERT_TRUE(GetWindowLongA(Form->Handle(), GWL_STYLE) & WS_SYSMENU); // the frame sizes it itself
    f->ScreenSnap = false;
    struct Case
    {
        int X, Y, DX, DY;
        TRect Expect; // relative to (300, 300)
    };
    // A side that is pulled stops where the minimum is reached, and the opposite one stays.
    // Pulling the left edge by 100 would leave 148 pixels, so it halts at 248 - 200 = 48. The top
    // edge halts at 128 - 60 = 68 in the same way.
    const Case cases[] = {
        {0, 60, 100, 0, TRect(48, 0, 248, 128)},      // left, past the minimum width
        {100, 0, 0, 100, TRect(0, 68, 248, 128)},     // top, past the minimum height
        {0, 0, 100, 100, TRect(48, 68, 248, 128)},    // top-left
        {0, 127, 100, -100, TRect(48, 0, 248, 60)},   // bottom-left
        {247, 0, -100, 100, TRect(0, 68, 200, 128)},  // top-right
        {0, 60, -30, 0, TRect(-30, 0, 248, 128)},     // left, growing
        {247, 127, -200, -200, TRect(0, 0, 200, 60)}, // bottom-right
    };
    for (const Case &c : cases) {
        Form->SetBounds(300, 300, 248, 128);
        Pump();
        MoveIn(c.X, c.Y);
        // The steps can be pumped one by one here, because the frame's own session returns after
        // the press and no system loop takes over.
        Button(true);
        // A stop half way makes the minimum come into play over several moves, where the opposite
        // edge could otherwise drift.
        MoveScreen(300 + c.X + c.DX / 2, 300 + c.Y + c.DY / 2);
        MoveScreen(300 + c.X + c.DX, 300 + c.Y + c.DY);
        Button(false);
        const TRect e(c.Expect.Left + 300, c.Expect.Top + 300, c.Expect.Right + 300, c.Expect.Bottom + 300);
        EXPECT_EQ(Form->BoundsRect(), e) << c.X << "," << c.Y << " by " << c.DX << "," << c.DY;
    }
}

TEST_F(WindowFrame, MaximizedFillsTheWorkAreaFromItsCorner)
{
    // A panel along the top and a dock along the left.
    SetScreenModel({TMonitorInfo{RECT{0, 0, 1024, 768}, RECT{48, 24, 1024, 768}, true}});
    TOXWindow *f = Framed();
    f->SetWindowState(wsMaximized);
    Pump();
    // The form has to start at the work area's corner (48, 24), not at the screen's (0, 0).
    EXPECT_EQ(Form->BoundsRect(), TRect(48, 24, 1024, 768));
    // Back to normal before the work area changes, so that the second maximize has to use the new
    // one.
    f->SetWindowState(wsNormal);
    Pump();
    SetScreenModel({TMonitorInfo{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 740}, true}});
    f->SetWindowState(wsMaximized);
    Pump();
    EXPECT_EQ(Form->BoundsRect(), TRect(0, 0, 1024, 740));
}

TEST_F(WindowFrame, DoubleClickOnTheCaptionMaximizesAndRestores)
{
    TOXWindow *f = Framed();
    // The first release is injected directly: Button(false) would let a second pass and turn the
    // pair into two single clicks.
    auto dbl = [&] {
        MoveIn(100, 12);
        Button(true);
        InjectMouseButton(MB_LEFT, false, Form->Left() + 100, Form->Top() + 12);
        Pump();
        Button(true);
        Button(false);
    };
    dbl();
    EXPECT_EQ(Form->WindowState(), wsMaximized);
    EXPECT_EQ(Form->BoundsRect(), TRect(0, 0, 1024, 738));
    dbl();
    EXPECT_EQ(Form->WindowState(), wsNormal);
    // Without the maximize icon a double click on the caption must leave the state alone.
    f->SetBorderIcons(sbiMinimize);
    dbl();
    EXPECT_EQ(Form->WindowState(), wsNormal);
}

TEST_F(WindowFrame, CaptionButtonsActOnlyWhenReleasedOnThem)
{
    TOXWindow *f = Framed();
    std::vector<std::string> log;
    f->OnClickMinBtn = [&](TObject *) { log.push_back("min"); };
    f->OnClickMaxBtn = [&](TObject *) { log.push_back("max"); };
    f->OnClickRestoreBtn = [&](TObject *) { log.push_back("restore"); };
    f->OnClickCloseBtn = [&](TObject *) { log.push_back("close"); };
    // The press falls on the button but the release at (120, 60) in the client area, so none of
    // the handlers may run.
    for (TOXWinButtonKind k : {wbMin, wbMax, wbClose}) {
        const TRect r = f->GetButtonRect(k);
        MoveIn(r.Left + 5, r.Top + 5);
        Button(true);
        MoveIn(120, 60);
        Button(false);
    }
    EXPECT_TRUE(log.empty());
    for (TOXWinButtonKind k : {wbMin, wbMax, wbClose}) {
        // The rectangle is asked for again in each pass, so the click lands on the button's
        // current place.
        const TRect r = f->GetButtonRect(k);
        ClickIn(r.Left + 5, r.Top + 5);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"min", "max", "close"}));
    // Press, leave, come back: the release on the button counts.
    log.clear();
    // Leaving the button must not end the press. The release is one pixel from where it went down,
    // yet still inside.
    const TRect r = f->GetButtonRect(wbClose);
    MoveIn(r.Left + 5, r.Top + 5);
    Button(true);
    MoveIn(120, 60);
    MoveIn(r.Left + 6, r.Top + 5);
    Button(false);
    EXPECT_EQ(log, (std::vector<std::string>{"close"}));
}

TEST_F(WindowFrame, DefaultButtonActionsChangeTheFormState)
{
    TOXWindow *f = Framed();
    // Another form becomes the main form, because in the VCL minimizing the main form minimizes
    // the whole application. That must not happen for this one.
    TForm *main = NewForm();
    Application->SetMainForm(main);
    ClickIn(f->GetButtonRect(wbMax).Left + 5, 8);
    EXPECT_EQ(Form->WindowState(), wsMaximized);
    // The restore button is found by its own kind once the form is maximized. The y of 8 lies
    // within the buttons' rows, 4 to 18.
    ClickIn(f->GetButtonRect(wbRestore).Left + 5, 8);
    EXPECT_EQ(Form->WindowState(), wsNormal);
    ClickIn(f->GetButtonRect(wbMin).Left + 5, 8);
    EXPECT_EQ(Form->WindowState(), wsMinimized);
    EXPECT_FALSE(Application->IsMinimized());
}

TEST_F(WindowFrame, IconClickAndAltSpaceOpenTheSystemMenuUnderTheIcon)
{
    TOXWindow *f = Framed();
    std::vector<std::string> log;
    f->OnClickMaxBtn = [&](TObject *) { log.push_back("max"); };
    f->OnClickCloseBtn = [&](TObject *) { log.push_back("close"); };
    kit::PostedCalls calls;
    TRect menuAt;
    bool opened = false;
    // Posted when the menu pops up, so that it runs inside the menu's own
    // loop: notes where the menu opened, then picks an item by the keyboard.
    std::vector<int> keys;
    f->SystemMenu()->OnPopup = [&](TObject *) {
        calls.Later([&] {
            TOXPopupMenuBar *bar = f->SystemMenu()->Bar();
            // The menu bar may not exist yet, so it is checked before its state is read.
            opened = bar && bar->Opened();
            if (opened)
                menuAt = bar->BoundsRect();
            for (int k : keys)
                InputKeyPress(k);
        });
    };
    const TRect icon = f->GetIconRect();
    // The keys are read by reference when the menu opens, so they must be set before the click.
    // Two steps down pass minimize and reach maximize, the second item.
    keys = {VK_DOWN, VK_DOWN, VK_RETURN};
    MoveIn(icon.Left + 8, icon.Top + 8);
    Button(true);
    Button(false);
    EXPECT_TRUE(opened);
    EXPECT_EQ(menuAt.Left, Form->Left() + icon.Left);
    // The icon is 16 pixels high, so 17 puts the menu one pixel below its last row's lower edge.
    EXPECT_EQ(menuAt.Top, Form->Top() + icon.Top + 17);
    EXPECT_EQ(log, (std::vector<std::string>{"max"}));

    // Alt+Space opens it too, wherever the focus is on the form.
    Label->SetFocus();
    opened = false;
    log.clear();
    // One step up from a menu with nothing chosen wraps round to the last item, which is close.
    keys = {VK_UP, VK_RETURN};
    InputShortCut(VK_SPACE, false, false, true);
    Pump();
    EXPECT_TRUE(opened);
    EXPECT_EQ(log, (std::vector<std::string>{"close"}));
    calls.Reset();
}

TEST_F(WindowFrame, CaptionFontIsSongtiOnlyWhereThatFamilyIsInstalled)
{
    TOXWindow *f = Framed();
    // A made-up face and a size of 11 make it plain whether the frame's own font was used or the
    // built-in choice, which has size 9.
    f->Font()->SetName("Frame Face");
    f->Font()->SetSize(11);
    // This system answers as a later Windows in Chinese: no Tahoma branch.
    ASSERT_LT(GetOSVersionCode(), 6);
    ASSERT_EQ(GetSystemDefaultLCID(), 2052u);
    struct Case
    {
        bool Installed;
        bool Active;
        const char *Name;
        int Size;
        TColor Color;
    };
    for (const Case &c : {Case{false, true, "Frame Face", 11, TColor(RGB(255, 255, 255))},
                          Case{true, true, "宋体", 9, TColor(RGB(255, 255, 255))},
                          Case{true, false, "宋体", 9, TColor(RGB(60, 60, 60))}}) {
        // The list is rebuilt for each case, then the family is added or removed as the case
        // needs, so the result does not depend on the fonts of the machine.
        Screen->ResetFonts();
        TStrings *fonts = Screen->Fonts();
        const int at = fonts->IndexOf("宋体");
        if (c.Installed && at < 0)
            fonts->Add("宋体");
        if (!c.Installed && at >= 0)
            fonts->Delete(at);
        f->SetActive(c.Active);
        TFont font;
        // The font passed in has another name beforehand, so a name that was never set would be
        // noticed.
        font.SetName("Other");
        f->PrepareCaptionFont(&font);
        EXPECT_EQ(font.Name(), c.Name);
        EXPECT_EQ(font.Size(), c.Size);
        // Bold comes from CaptionBold in the skin, and the two expected colours from its active
        // and inactive caption entries. Both hold whichever face is chosen.
        EXPECT_EQ(font.Style(), TFontStyles{fsBold});
        EXPECT_EQ(font.Color(), c.Color);
        if (c.Installed) {
            EXPECT_EQ(font.Charset(), 134);
        }
    }
    // The font list belongs to the global Screen, so the changes are undone for the tests that
    // follow.
    Screen->ResetFonts();
}

TEST_F(WindowFrame, SystemMenuUnderTheIconCarriesTheCommands)
{
    TOXWindow *f = Framed();
    // The menu is built directly, without opening it, so no menu loop is involved.
    f->BuildSystemMenu();
    TOXMenuItemObjects *items = f->SystemMenu()->Items();
    ASSERT_EQ(items->Count(), 4);
    std::vector<intptr_t> tags;
    for (int i = 0; i < items->Count(); ++i)
        tags.push_back(items->GetItem(i)->Tag);
    // Each item carries its system command in Tag. The entry with 0 has no command and stands
    // between maximize and close.
    EXPECT_EQ(tags, (std::vector<intptr_t>{SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE}));
    std::vector<std::string> log;
    f->OnClickMaxBtn = [&](TObject *) { log.push_back("max"); };
    f->OnClickCloseBtn = [&](TObject *) { log.push_back("close"); };
    f->OnClickMinBtn = [&](TObject *) { log.push_back("min"); };
    // Index 2 is left out because it is the entry without a command.
    for (int i : {0, 1, 3}) {
        auto *item = items->GetItem(i);
        // The item passes itself as the sender, as a real click would.
        item->OnClick(item);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"min", "max", "close"}));
    f->SetShowIcon(false);
    f->BuildSystemMenu();
    // Without an icon the menu is left empty. The rebuild works on the same list, so the pointer
    // taken above still shows the result.
    EXPECT_EQ(items->Count(), 0);
}

} // namespace
