// The "Button" and "Static" window classes driven by messages and synthetic
// input alone, under a plain parent window that records its notices.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "vcl/TestFont.h"
#include "win/WinButton.h"
#include "win/WinPresenter.h"
#include "win/WinStatic.h"

using namespace win;

namespace {

// Drives real child windows under a popup parent with injected mouse and key input or direct
// messages, then checks their state, style bits, painted pixels and the notices the parent got.
// ParentProc is a free function, so it shares its results with the tests through file-level
// variables: it appends to Notices and answers colour requests from the three Colour values. The
// fixture resets those variables, the thread's windows and the screen model before each test.
// Injected input has to be dispatched by Pump before its effect is checked, while SendMessageA and
// SetFocus act at once. The static control tests inherit the same fixture and add a pixel scan of
// the parent's surface.
struct TNotice
{
    WORD Id;
    WORD Code;
    HWND From;
    // Memberwise equality lets one EXPECT_EQ check id, code and sending window together, and whole
    // vectors compare in order.
    friend bool operator==(const TNotice &, const TNotice &) = default;
};

// Kept in arrival order, since several tests compare the exact sequence. A test that looks at a
// second phase clears it in between.
std::vector<TNotice> Notices;
// Returned unchanged for the colour messages. The check box test uses three kinds: 0 for no
// answer, 1 to use the colours set in the context, and 0x01000000 combined with a colour for a
// brush.
LRESULT ColourAnswer = 0;
// CLR_INVALID means the parent leaves that colour of the context alone.
COLORREF ColourText = CLR_INVALID;
COLORREF ColourBack = CLR_INVALID;

LRESULT ParentProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L)
{
    switch (Msg) {
    case WM_COMMAND:
        // A control's notice packs its id in the low word and the code in the high word of W, with
        // the window in L. Id 17 with BN_CLICKED, which is 0, arrives as W = 17.
        Notices.push_back(TNotice{LOWORD(W), HIWORD(W), reinterpret_cast<HWND>(L)});
        return 0;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        if (ColourText != CLR_INVALID)
            SetTextColor(reinterpret_cast<HDC>(W), ColourText);
        if (ColourBack != CLR_INVALID)
            SetBkColor(reinterpret_cast<HDC>(W), ColourBack);
        // A zero is returned too instead of going on to DefWindowProcA, so the tests can see what
        // a control does when its parent gives no brush.
        return ColourAnswer;
    }
    return DefWindowProcA(Wnd, Msg, W, L);
}

class ButtonClass : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetThreadWindows();
        SetInputThread(GetCurrentThreadId());
        ResetScreenModel();
        ResetSysColors();
        // Parks the pointer outside the parent, which covers 50 to 350 across and 50 to 250 down,
        // so no control starts out under it.
        SetCursorPos(1000, 760);
        RegisterButtonClass();
        RegisterStaticClass();
        // The class is registered once per process, so this relies on the registration outliving
        // the window resets between tests.
        static bool registered = false;
        if (!registered) {
            registered = true;
            WNDCLASSA c;
            c.lpszClassName = "StdTestParent";
            c.lpfnWndProc = MakeProcInstance(&ParentProc);
            // A system colour index plus one stands for a background brush. The button face chosen
            // here is the colour InkColumns takes as empty.
            c.hbrBackground = COLOR_BTNFACE + 1;
            RegisterClassA(&c);
        }
        Notices.clear();
        ColourAnswer = 0;
        ColourText = CLR_INVALID;
        ColourBack = CLR_INVALID;
        // A plain popup has no caption or border, so client coordinates match the columns and rows
        // of its surface. A child at (10, 10) is at (60, 60) on the screen.
        Parent = CreateWindowExA(0, "StdTestParent", "", WS_POPUP | WS_VISIBLE, 50, 50, 300, 200, nullptr, 0, nullptr,
                                 nullptr);
    }
    void TearDown() override { ResetThreadWindows(); }

    // For a child window the menu argument carries the control id, which comes back in the notice.
    // Style may also hold window bits such as WS_GROUP, as it is merged into the whole style word.
    HWND Button(DWORD Style, int Id, int X, int Y, const char *Text = "Go", int W = 80, int H = 20)
    {
        return CreateWindowExA(0, "Button", Text, WS_CHILD | WS_VISIBLE | Style, X, Y, W, H, Parent,
                               static_cast<HMENU>(Id), nullptr, nullptr);
    }
    void Pump()
    {
        MSG m;
        // The bound keeps a window that goes on producing messages from hanging the test.
        for (int i = 0; i < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    // Injected input and WindowFromPoint take screen coordinates, while the tests think in the
    // control's own.
    POINT Screen(HWND Wnd, int X, int Y)
    {
        POINT p{X, Y};
        ClientToScreen(Wnd, &p);
        return p;
    }
    // Pumps before returning, so the caller can check notices and state straight away. The default
    // point lies inside a button of the default size.
    void ClickOn(HWND Wnd, int X = 5, int Y = 5)
    {
        Clock.Advance(2000); // never a double click with the last one
        POINT p = Screen(Wnd, X, Y);
        InputClick(p.x, p.y);
        Pump();
    }
    // Drops id and window, for tests where only the order of the codes matters.
    std::vector<WORD> Codes()
    {
        std::vector<WORD> v;
        for (auto &n : Notices)
            v.push_back(n.Code);
        return v;
    }
    LRESULT Check(HWND B) { return SendMessageA(B, BM_GETCHECK, 0, 0); }

    HWND Parent = nullptr;
    // The clock and the font scope are members, so both exist before SetUp creates the first
    // window and outlast TearDown.
    kit::FakeClock Clock{90000};
    vcl::TTestFontScope Font;
};

TEST_F(ButtonClass, MouseClickNotifiesTheParentWithIdAndWindow)
{
    HWND b = Button(BS_PUSHBUTTON, 17, 10, 10);
    ClickOn(b);
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_EQ(Notices[0], (TNotice{17, BN_CLICKED, b}));
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(GetCapture(), nullptr);
    // Compared as a whole and not by mask, so this also shows that the pushed bit is gone after
    // the release.
    EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0), BST_FOCUS);
}

TEST_F(ButtonClass, PushStateFollowsThePointerAndReleaseOutsideDoesNotClick)
{
    HWND b = Button(BS_PUSHBUTTON, 1, 10, 10);
    // The button is 80 wide, so 120 is past its right edge but still over the parent: the points
    // are (65, 65) and (180, 65) on the screen.
    POINT in = Screen(b, 5, 5), out = Screen(b, 120, 5);
    InjectMouseMove(in.x, in.y);
    InjectMouseButton(MB_LEFT, true, in.x, in.y);
    Pump();
    EXPECT_EQ(GetCapture(), b);
    EXPECT_TRUE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // Leaving only raises the button. The press stays alive through the capture, which is why
    // coming back pushes it down again below.
    InjectMouseMove(out.x, out.y);
    Pump();
    EXPECT_FALSE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    InjectMouseMove(in.x, in.y);
    Pump();
    EXPECT_TRUE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    InjectMouseMove(out.x, out.y);
    InjectMouseButton(MB_LEFT, false, out.x, out.y);
    Pump();
    EXPECT_TRUE(Notices.empty());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
}

TEST_F(ButtonClass, LosingCaptureWhilePressedCancelsTheClick)
{
    HWND b = Button(BS_PUSHBUTTON, 1, 10, 10);
    POINT in = Screen(b, 5, 5);
    InjectMouseButton(MB_LEFT, true, in.x, in.y);
    Pump();
    // The capture goes while the button is still down, so the release that follows lands on the
    // button but no longer belongs to a press.
    ReleaseCapture();
    InjectMouseButton(MB_LEFT, false, in.x, in.y);
    Pump();
    EXPECT_TRUE(Notices.empty());
    EXPECT_FALSE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
}

// What a click does to the check state of each kind, from each state.
TEST_F(ButtonClass, ClickChangesTheCheckStateByKind)
{
    struct Case
    {
        DWORD Style;
        LRESULT From;
        LRESULT To;
    };
    // The kinds without AUTO keep their state and leave the change to the parent, yet a click
    // still notifies it. The automatic three-state kind cycles unchecked, checked, indeterminate
    // and back.
    const Case cases[] = {
        {BS_CHECKBOX, BST_UNCHECKED, BST_UNCHECKED},       {BS_CHECKBOX, BST_CHECKED, BST_CHECKED},
        {BS_AUTOCHECKBOX, BST_UNCHECKED, BST_CHECKED},     {BS_AUTOCHECKBOX, BST_CHECKED, BST_UNCHECKED},
        {BS_3STATE, BST_INDETERMINATE, BST_INDETERMINATE}, {BS_AUTO3STATE, BST_UNCHECKED, BST_CHECKED},
        {BS_AUTO3STATE, BST_CHECKED, BST_INDETERMINATE},   {BS_AUTO3STATE, BST_INDETERMINATE, BST_UNCHECKED},
        {BS_RADIOBUTTON, BST_UNCHECKED, BST_UNCHECKED},    {BS_AUTORADIOBUTTON, BST_UNCHECKED, BST_CHECKED},
        {BS_AUTORADIOBUTTON, BST_CHECKED, BST_CHECKED},    {BS_PUSHBUTTON, BST_UNCHECKED, BST_UNCHECKED},
    };
    for (const Case &c : cases) {
        Notices.clear();
        // WS_GROUP makes each button start a group of its own, so the radio kinds have no earlier
        // group to act on.
        HWND b = Button(c.Style | DWORD(WS_GROUP), 5, 10, 10);
        SendMessageA(b, BM_SETCHECK, static_cast<WPARAM>(c.From), 0);
        ASSERT_EQ(Check(b), c.From) << "style " << c.Style;
        ClickOn(b);
        EXPECT_EQ(Check(b), c.To) << "style " << c.Style << " from " << c.From;
        // Exactly one notice is expected for radio buttons too, although gaining the focus without
        // the mouse makes an unchecked one send BN_CLICKED by itself.
        EXPECT_EQ(Codes(), std::vector<WORD>{BN_CLICKED}) << "style " << c.Style;
        DestroyWindow(b);
    }
}

TEST_F(ButtonClass, SetCheckKeepsToTheStatesOfTheKind)
{
    struct Case
    {
        DWORD Style;
        WPARAM Set;
        LRESULT Got;
    };
    // The two-state kinds take the larger values as checked, so both BST_INDETERMINATE and 7 read
    // back as BST_CHECKED. Push buttons and group boxes hold no check and stay at unchecked.
    const Case cases[] = {
        {BS_AUTOCHECKBOX, BST_INDETERMINATE, BST_CHECKED}, {BS_3STATE, BST_INDETERMINATE, BST_INDETERMINATE},
        {BS_RADIOBUTTON, BST_INDETERMINATE, BST_CHECKED},  {BS_PUSHBUTTON, BST_CHECKED, BST_UNCHECKED},
        {BS_GROUPBOX, BST_CHECKED, BST_UNCHECKED},         {BS_AUTOCHECKBOX, 7, BST_CHECKED}};
    for (const Case &c : cases) {
        HWND b = Button(c.Style, 1, 10, 10);
        SendMessageA(b, BM_SETCHECK, c.Set, 0);
        EXPECT_EQ(Check(b), c.Got) << "style " << c.Style << " set " << c.Set;
        DestroyWindow(b);
    }
    EXPECT_TRUE(Notices.empty()); // setting from code tells nobody
}

TEST_F(ButtonClass, AutoRadioButtonsUncheckTheirGroupOnly)
{
    // WS_GROUP starts a group that runs up to the next button carrying it: a, b and c form one, d
    // and e the other.
    HWND a = Button(BS_AUTORADIOBUTTON | WS_GROUP, 1, 10, 10);
    HWND b = Button(BS_AUTORADIOBUTTON, 2, 10, 30);
    HWND c = Button(BS_AUTORADIOBUTTON, 3, 10, 50);
    HWND d = Button(BS_AUTORADIOBUTTON | WS_GROUP, 4, 10, 70);
    HWND e = Button(BS_AUTORADIOBUTTON, 5, 10, 90);
    SendMessageA(a, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(d, BM_SETCHECK, BST_CHECKED, 0);
    ClickOn(c);
    EXPECT_EQ(Check(a), BST_UNCHECKED);
    EXPECT_EQ(Check(b), BST_UNCHECKED);
    EXPECT_EQ(Check(c), BST_CHECKED);
    EXPECT_EQ(Check(d), BST_CHECKED); // another group
    // Checking an automatic radio button from code clears its group just as a click does, here d
    // but not c.
    SendMessageA(e, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(Check(d), BST_UNCHECKED);
    EXPECT_EQ(Check(c), BST_CHECKED);
}

TEST_F(ButtonClass, CheckedRadioButtonTakesTheTabStop)
{
    HWND a = Button(BS_RADIOBUTTON | WS_GROUP, 1, 10, 10);
    EXPECT_FALSE(GetWindowLongA(a, GWL_STYLE) & WS_TABSTOP);
    // The tab stop moves with the check, so the Tab key can reach the chosen button of a group.
    SendMessageA(a, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(GetWindowLongA(a, GWL_STYLE) & WS_TABSTOP);
    SendMessageA(a, BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_FALSE(GetWindowLongA(a, GWL_STYLE) & WS_TABSTOP);
}

TEST_F(ButtonClass, SpaceBarPressesAndReleaseClicks)
{
    HWND b = Button(BS_AUTOCHECKBOX, 9, 10, 10);
    SetFocus(b);
    Pump();
    InjectKey(VK_SPACE, true);
    Pump();
    EXPECT_TRUE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // The notice waits for the key to come up; until then the press can still be cancelled.
    EXPECT_TRUE(Notices.empty());
    InjectKey(VK_SPACE, false);
    Pump();
    EXPECT_EQ(Codes(), std::vector<WORD>{BN_CLICKED});
    EXPECT_EQ(Check(b), BST_CHECKED);
    EXPECT_FALSE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
}

TEST_F(ButtonClass, FocusLeavingWhileSpaceIsDownCancels)
{
    HWND b = Button(BS_PUSHBUTTON, 9, 10, 10);
    HWND other = Button(BS_PUSHBUTTON, 10, 10, 40);
    SetFocus(b);
    InjectKey(VK_SPACE, true);
    Pump();
    // The focus moves before the key comes up, so the release reaches a button that never saw the
    // press. The empty list shows that neither of the two clicked.
    SetFocus(other);
    InjectKey(VK_SPACE, false);
    Pump();
    EXPECT_TRUE(Notices.empty());
    EXPECT_FALSE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
}

TEST_F(ButtonClass, ArrowsMoveThroughTheRadioGroupAndChooseAutoOnes)
{
    HWND a = Button(BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 1, 10, 10);
    HWND b = Button(BS_AUTORADIOBUTTON, 2, 10, 30);
    HWND c = Button(BS_AUTORADIOBUTTON, 3, 10, 50);
    HWND d = Button(BS_AUTORADIOBUTTON | WS_GROUP, 4, 10, 70);
    // Leaves a gap in the middle of the group, so that Down from a has to pass over b to reach c.
    EnableWindow(b, FALSE);
    SendMessageA(a, BM_SETCHECK, BST_CHECKED, 0);
    SetFocus(a);
    Pump();
    InputKeyPress(VK_DOWN);
    Pump();
    EXPECT_EQ(GetFocus(), c); // the disabled one is skipped
    EXPECT_EQ(Check(c), BST_CHECKED);
    EXPECT_EQ(Check(a), BST_UNCHECKED);
    InputKeyPress(VK_DOWN);
    Pump();
    EXPECT_EQ(GetFocus(), a); // wraps inside the group, never to d
    EXPECT_EQ(Check(a), BST_CHECKED);
    // Up from the first button wraps backwards to the last one of the group.
    InputKeyPress(VK_UP);
    Pump();
    EXPECT_EQ(GetFocus(), c);
    EXPECT_EQ(Check(d), BST_UNCHECKED);
}

TEST_F(ButtonClass, RadioButtonReachedWithoutTheMouseAsksToBeChosen)
{
    HWND a = Button(BS_RADIOBUTTON | WS_GROUP, 6, 10, 10);
    SetFocus(a);
    // This kind does not check itself, so the notice is the parent's cue to do it.
    EXPECT_EQ(Notices, (std::vector<TNotice>{{6, BN_CLICKED, a}}));
    Notices.clear();
    // The focus has to leave first, or setting it again would be no change and would prove
    // nothing.
    SetFocus(Parent);
    SendMessageA(a, BM_SETCHECK, BST_CHECKED, 0);
    SetFocus(a); // already chosen: nothing
    EXPECT_TRUE(Notices.empty());
}

TEST_F(ButtonClass, ClickMessageClicks)
{
    HWND b = Button(BS_AUTOCHECKBOX, 3, 10, 10);
    // The message is sent and not posted, so no Pump is needed before the checks.
    SendMessageA(b, BM_CLICK, 0, 0);
    EXPECT_EQ(Codes(), std::vector<WORD>{BN_CLICKED});
    EXPECT_EQ(Check(b), BST_CHECKED);
}

TEST_F(ButtonClass, NotifyStyleAddsFocusHiliteAndDoubleClickNotices)
{
    HWND b = Button(BS_PUSHBUTTON | BS_NOTIFY, 3, 10, 10);
    // Takes the focus without BS_NOTIFY, so its own gain adds nothing to the list expected below.
    HWND plain = Button(BS_PUSHBUTTON, 4, 10, 40);
    SetFocus(b);
    SetFocus(plain);
    SendMessageA(b, BM_SETSTATE, TRUE, 0);
    SendMessageA(b, BM_SETSTATE, FALSE, 0);
    EXPECT_EQ(Codes(), (std::vector<WORD>{BN_SETFOCUS, BN_KILLFOCUS, BN_HILITE, BN_UNHILITE}));
    Notices.clear();
    // Takes the focus off both buttons, so the double click starts with a focus notice from b.
    SetFocus(Parent);
    POINT p = Screen(b, 5, 5);
    InputDoubleClick(p.x, p.y);
    Pump();
    // The first press and release give the highlight pair and the click. The second press reports
    // BN_DOUBLECLICKED in place of another highlight or click.
    EXPECT_EQ(Codes(), (std::vector<WORD>{BN_SETFOCUS, BN_HILITE, BN_UNHILITE, BN_CLICKED, BN_DOUBLECLICKED}));
}

TEST_F(ButtonClass, DialogCodesByKind)
{
    struct Case
    {
        DWORD Style;
        LRESULT Code;
    };
    // Dialog keyboard handling relies on these codes to find the default button and radio buttons.
    // A group box answers as a static, since it cannot be pressed.
    const Case cases[] = {{BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
                          {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
                          {BS_AUTOCHECKBOX, DLGC_BUTTON},
                          {BS_3STATE, DLGC_BUTTON},
                          {BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
                          {BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
                          {BS_GROUPBOX, DLGC_STATIC}};
    for (const Case &c : cases) {
        HWND b = Button(c.Style, 1, 10, 10);
        EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), c.Code) << "style " << c.Style;
        DestroyWindow(b);
    }
}

TEST_F(ButtonClass, SetStyleTurnsAPushButtonIntoTheDefaultOne)
{
    HWND b = Button(BS_PUSHBUTTON | WS_TABSTOP, 1, 10, 10);
    SendMessageA(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    // The mask leaves just the button kind, so other style bits cannot disturb the comparison.
    EXPECT_EQ(GetWindowLongA(b, GWL_STYLE) & BS_TYPEMASK, static_cast<LONG>(BS_DEFPUSHBUTTON));
    EXPECT_TRUE(GetWindowLongA(b, GWL_STYLE) & WS_TABSTOP); // the high word stays
    EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
}

TEST_F(ButtonClass, GroupBoxLetsTheMouseThroughAndNeverClicks)
{
    HWND g = Button(BS_GROUPBOX, 1, 10, 10, "Group", 200, 150);
    POINT p = Screen(g, 50, 50);
    // The point is inside the 200 x 150 box, but the hit test passes through it to the window
    // behind.
    EXPECT_EQ(WindowFromPoint(p), Parent);
    SendMessageA(g, BM_CLICK, 0, 0);
    EXPECT_TRUE(Notices.empty());
}

TEST_F(ButtonClass, FontIsCopiedAndGivenBack)
{
    HWND b = Button(BS_PUSHBUTTON, 1, 10, 10);
    EXPECT_EQ(SendMessageA(b, WM_GETFONT, 0, 0), 0);
    LOGFONTA lf;
    lf.lfHeight = -20;
    // The message carries the address of a LOGFONTA here, not a font handle, and WM_GETFONT hands
    // back an address of the same type.
    SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(&lf), FALSE);
    lf.lfHeight = -5; // the window holds its own copy
    auto *got = reinterpret_cast<const LOGFONTA *>(SendMessageA(b, WM_GETFONT, 0, 0));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->lfHeight, -20);
    // A zero drops the font set before, and the button reports none again.
    SendMessageA(b, WM_SETFONT, 0, FALSE);
    EXPECT_EQ(SendMessageA(b, WM_GETFONT, 0, 0), 0);
}

TEST_F(ButtonClass, CheckBoxBackgroundAndTextComeFromTheParent)
{
    HWND b = Button(BS_CHECKBOX, 1, 10, 10, "X", 60, 20);
    ColourAnswer = 1;
    ColourBack = RGB(0, 0, 255);
    ColourText = RGB(255, 0, 0);
    UpdateWindow(Parent);
    // Changing the colour variables invalidates nothing, so each phase forces a repaint before it
    // reads pixels.
    RedrawWindow(b, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // The child paints into its parent's surface, so positions are offset by the button's place at
    // (10, 10). The pointer is read again after each repaint below.
    const TSurface *s = GetWindowSurface(Parent);
    // background right of the text, and the text's box outline (test font)
    EXPECT_EQ(PixelToColor(s->Row(10 + 2)[10 + 55]), RGB(0, 0, 255));
    // The text cell starts 13 + 4 pixels into the button and its ink one column later, giving
    // column 28. A 13-pixel cell centred in 20 starts at row (20 - 13) / 2 = 3, and two more rows
    // give 15.
    int textX = 10 + 13 + 4 + 1, textY = 10 + (20 - 13) / 2 + 2;
    EXPECT_EQ(PixelToColor(s->Row(textY)[textX]), RGB(255, 0, 0));
    // a brush: its colour, whatever the context holds
    ColourAnswer = 0x01000000 | RGB(0, 128, 0);
    RedrawWindow(b, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(PixelToColor(s->Row(10 + 2)[10 + 55]), RGB(0, 128, 0));
    // no answer: the button face, whatever the context holds
    ColourAnswer = 0;
    RedrawWindow(b, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(PixelToColor(s->Row(10 + 2)[10 + 55]), GetSysColor(COLOR_BTNFACE));
}

TEST_F(ButtonClass, DestroyingAButtonFreesItsState)
{
    // Taken with the parent already open, so the count covers exactly what the loop creates and
    // destroys.
    size_t before = LiveWindowCount();
    for (int i = 0; i < 3; ++i) {
        HWND b = Button(BS_AUTOCHECKBOX, 1, 10, 10);
        SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0);
        DestroyWindow(b);
    }
    EXPECT_EQ(LiveWindowCount(), before); // state leaks show under the sanitizer
}

// ---------------------------------------------------------------- Static

class StaticClass : public ButtonClass
{
protected:
    // Each static sits at (10, 10), and the default height of 13 holds one line of the test font.
    HWND Static(DWORD Style, int Id, const char *Text, int W = 120, int H = 13)
    {
        return CreateWindowExA(0, "Static", Text, WS_CHILD | WS_VISIBLE | Style, 10, 10, W, H, Parent,
                               static_cast<HMENU>(Id), nullptr, nullptr);
    }
    // Columns of row Y (window coordinates of the parent) that are not the background.
    std::vector<int> InkColumns(int Y, int X0, int X1)
    {
        // Paints what is pending first, or the scan would read the surface from before the control
        // was created.
        UpdateWindow(Parent);
        const TSurface *s = GetWindowSurface(Parent);
        std::vector<int> v;
        for (int x = X0; x < X1; ++x)
            if (PixelToColor(s->Row(Y)[x]) != GetSysColor(COLOR_BTNFACE))
                v.push_back(x);
        return v;
    }
};

TEST_F(StaticClass, TextIsPlacedByTheAlignmentStyle)
{
    struct Case
    {
        DWORD Style;
        // A column of the parent's surface. The text is 12 wide in a box of 120, so centring
        // shifts it by (120 - 12) / 2 = 54 and right alignment by 108. With the box at 10 and ink
        // starting one column into the cell, that gives 11, 65 and 119.
        int FirstInk;
    };
    // "ab": two cells of 6 pixels, ink in columns 1..4 of each; box of 120
    const Case cases[] = {{SS_LEFT, 10 + 1}, {SS_CENTER, 10 + 54 + 1}, {SS_RIGHT, 10 + 108 + 1}};
    for (const Case &c : cases) {
        HWND s = Static(c.Style, 1, "ab");
        std::vector<int> ink = InkColumns(10 + 2, 0, 300);
        // Stops here if nothing was drawn, since front() on an empty vector is undefined.
        ASSERT_FALSE(ink.empty()) << c.Style;
        EXPECT_EQ(ink.front(), c.FirstInk) << "style " << c.Style;
        DestroyWindow(s);
    }
}

TEST_F(StaticClass, AmpersandUnderlinesUnlessNoPrefix)
{
    // The ampersand is not drawn but marks the next character, so the line spans the 6-pixel cell
    // of "a", columns 10 to 15.
    HWND s = Static(SS_LEFT, 1, "&ab");
    // the underline (row 12 of the cell) covers the first character only
    EXPECT_EQ(InkColumns(10 + 12, 0, 300), (std::vector<int>{10, 11, 12, 13, 14, 15}));
    // The next static takes the same place, so this one must go before the row is scanned again.
    DestroyWindow(s);
    s = Static(SS_LEFT | SS_NOPREFIX, 1, "&ab");
    EXPECT_TRUE(InkColumns(10 + 12, 0, 300).empty());
    EXPECT_EQ(InkColumns(10 + 2, 0, 300).size(), 12u); // "&", "a", "b" drawn: 3 x 4 columns
}

TEST_F(StaticClass, OnlyANotifyStaticTakesTheMouse)
{
    HWND quiet = Static(SS_LEFT, 1, "quiet");
    // The point stays valid for the second static, because both are created at the same position.
    POINT p = Screen(quiet, 3, 3);
    EXPECT_EQ(WindowFromPoint(p), Parent);
    DestroyWindow(quiet);
    HWND loud = Static(SS_LEFT | SS_NOTIFY, 2, "loud");
    EXPECT_EQ(WindowFromPoint(p), loud);
    InputClick(p.x, p.y);
    Pump();
    EXPECT_EQ(Notices, (std::vector<TNotice>{{2, STN_CLICKED, loud}}));
    EXPECT_EQ(SendMessageA(loud, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

TEST_F(StaticClass, DisabledTextIsGray)
{
    HWND s = Static(SS_LEFT, 1, "a");
    // Disabled before the first paint, so the only text ever drawn is the gray one.
    EnableWindow(s, FALSE);
    UpdateWindow(Parent);
    // Column 1 and row 2 of the cell hold ink of the letter, as in the alignment test.
    EXPECT_EQ(PixelToColor(GetWindowSurface(Parent)->Row(10 + 2)[10 + 1]), GetSysColor(COLOR_GRAYTEXT));
}

} // namespace
