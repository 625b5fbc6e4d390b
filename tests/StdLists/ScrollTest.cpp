// Scroll bars: the "ScrollBar" control and window scroll bars (geometry,
// the model's clamping, showing and hiding with the range, hit-testing,
// every request code from the mouse and the keys, thumb tracking with the
// track position, auto-repeat by the fake clock), the class library's
// TScrollBar and TScrollBox, and their look.
#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "ListKit.h"
#include "vcl/Forms.h"
#include "vcl/ScrollCtrls.h"
#include "win/WinScroll.h"

using namespace win;
using namespace vcl;
using ltest::ListFixture;

namespace {

class Scroll : public ListFixture
{
protected:
    // A vertical bar control at (10, 10), 16 x 116, range 0..100, in a parent at (100, 100).
    HWND MakeBar(DWORD Style = SBS_VERT, int W = 16, int H = 116)
    {
        Parent = MakeParent();
        HWND b = CreateWindowExA(0, ScrollBarClassName, "", WS_CHILD | WS_VISIBLE | Style, 10, 10, W, H, Parent, 7,
                                 nullptr, nullptr);
        SetScrollRange(b, SB_CTL, 0, 100, FALSE);
        return b;
    }
    void Click(int X, int Y)
    {
        InjectMouseButton(MB_LEFT, true, X, Y);
        InjectMouseButton(MB_LEFT, false, X, Y);
        Pump();
        Clock.Advance(1000); // no double clicks between the cases
    }
    HWND Parent = nullptr;
};

TEST_F(Scroll, ControlGeometryFollowsRangePageAndPosition)
{
    HWND b = MakeBar();
    SCROLLBARINFO sbi;
    ASSERT_TRUE(GetScrollBarInfo(b, OBJID_CLIENT, &sbi));
    EXPECT_EQ(sbi.rcScrollBar, (RECT{110, 110, 126, 226}));
    EXPECT_EQ(sbi.dxyLineButton, 16);
    EXPECT_EQ(sbi.xyThumbTop, 16); // position 0: right below the top arrow
    EXPECT_EQ(sbi.xyThumbBottom, 32);
    EXPECT_EQ(sbi.rgstate[0], 0u);

    SetScrollPos(b, SB_CTL, 50, TRUE);
    ASSERT_TRUE(GetScrollBarInfo(b, OBJID_CLIENT, &sbi));
    EXPECT_EQ(sbi.xyThumbTop, 16 + 34); // half of the 68 pixels the thumb can move
    SetScrollPos(b, SB_CTL, 100, TRUE);
    ASSERT_TRUE(GetScrollBarInfo(b, OBJID_CLIENT, &sbi));
    EXPECT_EQ(sbi.xyThumbBottom, 116 - 16);

    // a page makes the thumb proportional: 84 * 42 / 101 = 34 pixels
    SCROLLINFO si;
    si.fMask = SIF_PAGE | SIF_POS;
    si.nPage = 42;
    si.nPos = 0;
    SetScrollInfo(b, SB_CTL, &si, TRUE);
    ASSERT_TRUE(GetScrollBarInfo(b, OBJID_CLIENT, &sbi));
    EXPECT_EQ(sbi.xyThumbBottom - sbi.xyThumbTop, 34);

    // too short for two arrows: each takes half, no thumb
    HWND small = CreateWindowExA(0, ScrollBarClassName, "", WS_CHILD | WS_VISIBLE | SBS_VERT, 40, 10, 16, 20, Parent, 8,
                                 nullptr, nullptr);
    SetScrollRange(small, SB_CTL, 0, 10, TRUE);
    ASSERT_TRUE(GetScrollBarInfo(small, OBJID_CLIENT, &sbi));
    EXPECT_EQ(sbi.dxyLineButton, 10);
    EXPECT_EQ(sbi.rgstate[3], static_cast<DWORD>(STATE_SYSTEM_INVISIBLE));

    // disabled: unavailable, no thumb
    EnableWindow(b, FALSE);
    ASSERT_TRUE(GetScrollBarInfo(b, OBJID_CLIENT, &sbi));
    EXPECT_TRUE(sbi.rgstate[0] & STATE_SYSTEM_UNAVAILABLE);
    EXPECT_EQ(sbi.xyThumbTop, 0);
    // a window that is no scroll-bar control answers nothing for OBJID_CLIENT
    EXPECT_FALSE(GetScrollBarInfo(Parent, OBJID_CLIENT, &sbi));
}

TEST_F(Scroll, SetScrollInfoClampsPageAndPosition)
{
    struct Case
    {
        int Min, Max;
        UINT Page;
        int Pos;
        UINT WantPage;
        int WantPos;
    };
    const Case cases[] = {
        {0, 100, 10, 95, 10, 91},                         // the last page ends at Max
        {0, 100, 0, 150, 0, 100},                         // no page: up to Max
        {0, 100, 200, 50, 101, 0},                        // the page never exceeds the range
        {10, 20, 0, 5, 0, 10},                            // below Min
        {-50, 50, 10, -100, 10, -50}, {0, 0, 0, 7, 0, 0}, // empty range
    };
    HWND b = MakeBar();
    for (HWND target : {b, Parent}) {
        int bar = target == b ? SB_CTL : SB_VERT;
        for (const Case &c : cases) {
            SCROLLINFO si;
            si.fMask = SIF_ALL;
            si.nMin = c.Min;
            si.nMax = c.Max;
            si.nPage = c.Page;
            si.nPos = c.Pos;
            EXPECT_EQ(SetScrollInfo(target, bar, &si, TRUE), c.WantPos) << c.Min << ".." << c.Max << " " << c.Pos;
            SCROLLINFO got;
            got.fMask = SIF_ALL;
            ASSERT_TRUE(GetScrollInfo(target, bar, &got));
            EXPECT_EQ(got.nPage, c.WantPage);
            EXPECT_EQ(got.nPos, c.WantPos);
            EXPECT_EQ(got.nTrackPos, c.WantPos); // not tracking: the position
            EXPECT_EQ(GetScrollPos(target, bar), c.WantPos);
        }
    }
    // the SBM_ messages answer the previous position
    SetScrollRange(b, SB_CTL, 0, 100, TRUE);
    SetScrollPos(b, SB_CTL, 20, TRUE);
    EXPECT_EQ(SendMessageA(b, SBM_SETPOS, 30, TRUE), 20);
    EXPECT_EQ(SendMessageA(b, SBM_GETPOS, 0, 0), 30);
    int mn = -1, mx = -1;
    SendMessageA(b, SBM_GETRANGE, reinterpret_cast<WPARAM>(&mn), reinterpret_cast<LPARAM>(&mx));
    EXPECT_EQ(mn, 0);
    EXPECT_EQ(mx, 100);
    EXPECT_EQ(SendMessageA(b, SBM_SETRANGE, 0, 10), 30);
    EXPECT_EQ(GetScrollPos(b, SB_CTL), 10);
}

TEST_F(Scroll, WindowBarsTakeRoomHitTestAndComeAndGoWithTheRange)
{
    HWND w = MakeParent(100, 100, 200, 150, WS_VSCROLL | WS_HSCROLL);
    RECT c;
    GetClientRect(w, &c);
    EXPECT_EQ(c, (RECT{0, 0, 184, 134}));
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(100 + 190, 100 + 50)), HTVSCROLL);
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(100 + 50, 100 + 140)), HTHSCROLL);
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(100 + 50, 100 + 50)), HTCLIENT);
    SCROLLBARINFO sbi;
    ASSERT_TRUE(GetScrollBarInfo(w, OBJID_VSCROLL, &sbi));
    EXPECT_EQ(sbi.rcScrollBar, (RECT{284, 100, 300, 234}));

    // a range that needs no bar hides it and gives its room back
    SetScrollRange(w, SB_VERT, 0, 0, TRUE);
    EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
    GetClientRect(w, &c);
    EXPECT_EQ(c.right, 200);
    ASSERT_TRUE(GetScrollBarInfo(w, OBJID_VSCROLL, &sbi));
    EXPECT_EQ(sbi.rgstate[0], static_cast<DWORD>(STATE_SYSTEM_INVISIBLE));
    // one page of 134 over a range of 0..299 needs it again
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMax = 299;
    si.nPage = 134;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
    // the whole range in one page: gone, unless it is to stay disabled
    si.nPage = 300;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
    si.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
    ASSERT_TRUE(GetScrollBarInfo(w, OBJID_VSCROLL, &sbi));
    EXPECT_TRUE(sbi.rgstate[0] & STATE_SYSTEM_UNAVAILABLE);

    // ShowScrollBar and EnableScrollBar
    ShowScrollBar(w, SB_BOTH, FALSE);
    EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL));
    ShowScrollBar(w, SB_HORZ, TRUE);
    EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_HSCROLL);
    EXPECT_TRUE(EnableScrollBar(w, SB_HORZ, ESB_DISABLE_LEFT));
    EXPECT_FALSE(EnableScrollBar(w, SB_HORZ, ESB_DISABLE_LEFT)); // nothing changed
    ASSERT_TRUE(GetScrollBarInfo(w, OBJID_HSCROLL, &sbi));
    EXPECT_TRUE(sbi.rgstate[1] & STATE_SYSTEM_UNAVAILABLE);
    EXPECT_FALSE(sbi.rgstate[5] & STATE_SYSTEM_UNAVAILABLE);
}

TEST_F(Scroll, EachPartOfTheControlSendsItsRequest)
{
    HWND b = MakeBar();
    SetScrollPos(b, SB_CTL, 50, TRUE); // thumb at 60..76 in the parent
    struct Case
    {
        int Y;
        int Code;
    };
    const Case cases[] = {{15, SB_LINEUP}, {120, SB_LINEDOWN}, {40, SB_PAGEUP}, {100, SB_PAGEDOWN}};
    for (const Case &c : cases) {
        Notes.clear();
        Click(100 + 18, 100 + c.Y);
        EXPECT_EQ(Codes(WM_VSCROLL), (std::vector<int>{c.Code, SB_ENDSCROLL})) << c.Y;
        ASSERT_FALSE(Notes.empty());
        EXPECT_EQ(Notes[0].From, b);
    }
    // the thumb dragged to the bottom: tracking positions, then the final one
    Notes.clear();
    InputDrag(100 + 18, 100 + 65, 100 + 18, 100 + 65 + 40, 4);
    Pump();
    auto notes = NotesOf(WM_VSCROLL);
    ASSERT_GE(notes.size(), 3u);
    for (size_t i = 0; i + 2 < notes.size(); ++i) {
        EXPECT_EQ(notes[i].Code, SB_THUMBTRACK);
        EXPECT_EQ(notes[i].TrackPos, notes[i].Pos); // the track position is what the message says
        EXPECT_EQ(GetScrollPos(b, SB_CTL), 50);     // the bar never moves the position itself
    }
    EXPECT_EQ(notes[notes.size() - 3].Pos, 100);
    EXPECT_EQ(notes[notes.size() - 2].Code, SB_THUMBPOSITION);
    EXPECT_EQ(notes[notes.size() - 2].Pos, 100);
    EXPECT_EQ(notes.back().Code, SB_ENDSCROLL);
    EXPECT_EQ(GetCapture(), nullptr);
    // disabled: nothing
    Notes.clear();
    EnableWindow(b, FALSE);
    Click(100 + 18, 100 + 15);
    EXPECT_TRUE(Notes.empty());
}

TEST_F(Scroll, HorizontalBarAndKeysSendTheirRequests)
{
    HWND b = MakeBar(SBS_HORZ | WS_TABSTOP, 116, 16);
    SetScrollPos(b, SB_CTL, 50, TRUE);
    Click(100 + 15, 100 + 18);
    Click(100 + 120, 100 + 18);
    EXPECT_EQ(Codes(WM_HSCROLL), (std::vector<int>{SB_LINELEFT, SB_ENDSCROLL, SB_LINERIGHT, SB_ENDSCROLL}));
    EXPECT_EQ(GetFocus(), b); // a tab stop takes the focus when pressed
    Notes.clear();
    for (int vk : {VK_LEFT, VK_RIGHT, VK_PRIOR, VK_NEXT, VK_HOME, VK_END})
        InputKeyPress(vk);
    Pump();
    EXPECT_EQ(Codes(WM_HSCROLL),
              (std::vector<int>{SB_LINEUP, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEUP, SB_ENDSCROLL,
                                SB_PAGEDOWN, SB_ENDSCROLL, SB_TOP, SB_ENDSCROLL, SB_BOTTOM, SB_ENDSCROLL}));
    // the wheel: three lines a notch
    Notes.clear();
    InjectMouseWheel(-120, 100 + 50, 100 + 18);
    Pump();
    EXPECT_EQ(Codes(WM_HSCROLL), (std::vector<int>{SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_ENDSCROLL}));
}

TEST_F(Scroll, HeldArrowRepeatsAfterTheDelayThenEveryFiftyMilliseconds)
{
    HWND b = MakeBar();
    (void)b;
    // every look at the queue lets 10 ms pass; the button goes up after five requests
    SetQueueServiceHook([this] {
        Clock.Advance(10);
        return true;
    });
    int lines = 0;
    OnNote = [&](const ltest::TNote &n, WPARAM, LPARAM) {
        if (n.Code == SB_LINEDOWN && ++lines == 5)
            InjectMouseButton(MB_LEFT, false, 100 + 18, 100 + 120);
    };
    InjectMouseButton(MB_LEFT, true, 100 + 18, 100 + 120);
    Pump();
    SetQueueServiceHook(nullptr);
    auto notes = NotesOf(WM_VSCROLL);
    ASSERT_EQ(notes.size(), 6u);
    DWORD t0 = notes[0].Time;
    std::vector<DWORD> after;
    for (size_t i = 0; i < 5; ++i)
        after.push_back(notes[i].Time - t0);
    EXPECT_EQ(after, (std::vector<DWORD>{0, 400, 450, 500, 550}));
    EXPECT_EQ(notes.back().Code, SB_ENDSCROLL);
}

TEST_F(Scroll, HeldPageStopsWhenTheThumbReachesThePointer)
{
    HWND b = MakeBar();
    // the button goes up after one second; the parent moves the position by 10 a page
    DWORD start = GetTickCount();
    bool released = false;
    SetQueueServiceHook([&] {
        Clock.Advance(10);
        if (!released && GetTickCount() - start >= 1000) {
            released = true;
            InjectMouseButton(MB_LEFT, false, 100 + 18, 100 + 70);
        }
        return true;
    });
    OnNote = [&](const ltest::TNote &n, WPARAM, LPARAM) {
        if (n.Code == SB_PAGEDOWN)
            SetScrollPos(b, SB_CTL, GetScrollPos(b, SB_CTL) + 10, TRUE);
    };
    InjectMouseButton(MB_LEFT, true, 100 + 18, 100 + 70); // 60 px down the bar
    Pump();
    SetQueueServiceHook(nullptr);
    // at position 50 the thumb covers 50..66 of the bar: the pointer is on it
    EXPECT_EQ(GetScrollPos(b, SB_CTL), 50);
    EXPECT_EQ(Codes(WM_VSCROLL),
              (std::vector<int>{SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_ENDSCROLL}));
}

TEST_F(Scroll, WindowBarTracksFromANonClientPress)
{
    HWND w = MakeParent(100, 100, 200, 150, WS_VSCROLL);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMax = 199;
    si.nPage = 50;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    // the window moves its own position on each request
    OnNote = [&](const ltest::TNote &n, WPARAM, LPARAM) {
        int pos = GetScrollPos(w, SB_VERT);
        if (n.Code == SB_LINEDOWN)
            SetScrollPos(w, SB_VERT, pos + 1, TRUE);
        if (n.Code == SB_THUMBTRACK || n.Code == SB_THUMBPOSITION)
            SetScrollPos(w, SB_VERT, n.TrackPos, TRUE);
    };
    Click(100 + 192, 100 + 145); // the down arrow
    EXPECT_EQ(Codes(WM_VSCROLL), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(NotesOf(WM_VSCROLL)[0].From, nullptr);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 1);
    // the thumb (118 x 200 / 201 pixels... about 29 px long) dragged down by 59 px
    SCROLLBARINFO sbi;
    ASSERT_TRUE(GetScrollBarInfo(w, OBJID_VSCROLL, &sbi));
    int y = 100 + (sbi.xyThumbTop + sbi.xyThumbBottom) / 2;
    Notes.clear();
    InputDrag(100 + 192, y, 100 + 192, y + 59, 3);
    Pump();
    auto codes = Codes(WM_VSCROLL);
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.front(), SB_THUMBTRACK);
    EXPECT_EQ(codes[codes.size() - 2], SB_THUMBPOSITION);
    int room = 150 - 32 - (sbi.xyThumbBottom - sbi.xyThumbTop);
    int want = 1 + (59 * 150 + room / 2) / room; // pixels to positions over 0..150
    EXPECT_NEAR(GetScrollPos(w, SB_VERT), want, 1);
    SCROLLINFO got;
    got.fMask = SIF_TRACKPOS | SIF_POS;
    GetScrollInfo(w, SB_VERT, &got);
    EXPECT_EQ(got.nTrackPos, got.nPos); // tracking is over
}

TEST_F(Scroll, GoldenControlStatesAndWindowBars)
{
    ResetSysColors();
    HWND p = MakeParent(100, 100, 200, 140);
    auto make = [&](DWORD style, int x, int y, int w, int h, int pos, int page) {
        HWND b = CreateWindowExA(0, ScrollBarClassName, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, p, 0, nullptr,
                                 nullptr);
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        si.nMax = 99;
        si.nPage = static_cast<UINT>(page);
        si.nPos = pos;
        SetScrollInfo(b, SB_CTL, &si, TRUE);
        return b;
    };
    make(SBS_VERT, 4, 4, 16, 100, 30, 20);                            // normal
    HWND focused = make(SBS_VERT | WS_TABSTOP, 28, 4, 16, 100, 0, 0); // focused
    HWND disabled = make(SBS_VERT, 52, 4, 16, 100, 50, 10);           // disabled
    make(SBS_HORZ, 4, 112, 120, 16, 99, 30);                          // horizontal, at the end
    SetFocus(focused);
    EnableWindow(disabled, FALSE);
    HWND w = CreateWindowExA(0, "LTestParent", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL, 80, 4,
                             110, 100, p, 0, nullptr, nullptr);
    SetScrollRange(w, SB_VERT, 0, 40, TRUE);
    SetScrollRange(w, SB_HORZ, 0, 40, TRUE);
    SetScrollPos(w, SB_HORZ, 20, TRUE);
    EnableScrollBar(w, SB_VERT, ESB_DISABLE_UP);
    UpdateWindow(p);
    Pump();
    TSurface img;
    ASSERT_TRUE(CaptureWindow(p, img));
    EXPECT_TRUE(kit::GoldenMatch(img, "stdlists_scrollbars"));
}

// ---------------------------------------------------------------- class library

class VclScroll : public ListFixture
{
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        Application->Initialize();
        Application->Reset();
        Form.reset(CreateForm<TForm>(nullptr));
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(100, 100, 300, 200);
    }
    void TearDown() override
    {
        Form.reset();
        ListFixture::TearDown();
        Application->Reset();
    }
    void VPump()
    {
        MSG m;
        for (int i = 0; i < 10000 && Application->ProcessMessage(m); ++i) {
        }
    }
    std::unique_ptr<TForm> Form;
};

TEST_F(VclScroll, ScrollBarMovesItsPositionForEachRequest)
{
    auto *sb = new TScrollBar(Form.get());
    sb->SetKind(sbVertical);
    sb->SetBounds(10, 10, 16, 116);
    sb->SetParent(Form.get());
    sb->SmallChange = 2;
    sb->LargeChange = 10;
    sb->SetParams(50, 0, 100);
    Form->Show();
    int changes = 0;
    sb->OnChange = [&](TObject *) { ++changes; };
    struct Case
    {
        int Code;
        int Want;
    };
    const Case cases[] = {{SB_LINEUP, 48}, {SB_LINEDOWN, 52}, {SB_PAGEUP, 40},   {SB_PAGEDOWN, 60},
                          {SB_TOP, 0},     {SB_BOTTOM, 100},  {SB_ENDSCROLL, 50}};
    for (const Case &c : cases) {
        sb->SetPosition(50);
        SendMessageA(Form->Handle(), WM_VSCROLL, MAKEWPARAM(c.Code, 0), reinterpret_cast<LPARAM>(sb->Handle()));
        EXPECT_EQ(sb->Position(), c.Want) << c.Code;
        EXPECT_EQ(GetScrollPos(sb->Handle(), SB_CTL), c.Want);
    }
    // clamped at the ends
    sb->SetPosition(1);
    SendMessageA(Form->Handle(), WM_VSCROLL, MAKEWPARAM(SB_PAGEUP, 0), reinterpret_cast<LPARAM>(sb->Handle()));
    EXPECT_EQ(sb->Position(), 0);
    // OnScroll sees the request and may change the new position
    std::vector<TScrollCode> seen;
    sb->OnScroll = [&](TObject *, TScrollCode code, int &pos) {
        seen.push_back(code);
        if (code == scLineDown)
            pos = 77;
    };
    changes = 0;
    SendMessageA(Form->Handle(), WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), reinterpret_cast<LPARAM>(sb->Handle()));
    EXPECT_EQ(sb->Position(), 77);
    EXPECT_EQ(changes, 1);
    // a drag of the thumb by the mouse, through the real bar
    seen.clear();
    sb->OnScroll = [&](TObject *, TScrollCode code, int &) { seen.push_back(code); };
    sb->SetPosition(0);
    InputDrag(100 + 18, 100 + 34, 100 + 18, 100 + 34 + 68, 2);
    VPump();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), scTrack);
    EXPECT_EQ(seen[seen.size() - 2], scPosition);
    EXPECT_EQ(seen.back(), scEndScroll);
    EXPECT_EQ(sb->Position(), 100);
    EXPECT_THROW(sb->SetParams(0, 10, 5), EInvalidOperation);
}

TEST_F(VclScroll, ScrollBoxScrollsItsControls)
{
    auto *box = new TScrollBox(Form.get());
    box->SetBounds(10, 10, 150, 100);
    box->SetParent(Form.get());
    auto *far = new TScrollBar(Form.get());
    far->SetBounds(200, 300, 50, 16);
    far->SetParent(box);
    Form->Show();
    VPump();
    // a control beyond the client area: both bars, ranges to its far edge
    EXPECT_TRUE(GetWindowLongA(box->Handle(), GWL_STYLE) & WS_VSCROLL);
    EXPECT_TRUE(GetWindowLongA(box->Handle(), GWL_STYLE) & WS_HSCROLL);
    EXPECT_EQ(box->HorzScrollBar()->Range(), 250);
    EXPECT_EQ(box->VertScrollBar()->Range(), 316);
    int page = box->ClientHeight();
    EXPECT_EQ(page, 100 - 2 - 16);
    // requests move the content
    SendMessageA(box->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(box->VertScrollBar()->Position(), 8);
    EXPECT_EQ(far->Top(), 292);
    SendMessageA(box->Handle(), WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(box->VertScrollBar()->Position(), 8 + page);
    SendMessageA(box->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(box->VertScrollBar()->Position(), 316 - page);
    EXPECT_EQ(GetScrollPos(box->Handle(), SB_VERT), 316 - page);
    EXPECT_EQ(far->Top() + far->Height(), page); // the last pixel row of the content at the bottom
    SendMessageA(box->Handle(), WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(far->Top(), 300);
    // the wheel scrolls three increments a notch
    SendMessageA(box->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
    EXPECT_EQ(box->VertScrollBar()->Position(), 24);
    // a drag of the window bar's thumb moves the content when released (no tracking)
    box->VertScrollBar()->SetPosition(0);
    box->ScrollInView(far);
    EXPECT_GE(far->Left(), 0);
    EXPECT_LE(far->Left() + far->Width(), box->ClientWidth());
    EXPECT_LE(far->Top() + far->Height(), box->ClientHeight());
    // the control moved back inside: no bars
    box->VertScrollBar()->SetPosition(0);
    box->HorzScrollBar()->SetPosition(0);
    far->SetBounds(5, 5, 50, 16);
    VPump();
    EXPECT_FALSE(GetWindowLongA(box->Handle(), GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL));
}

} // namespace
