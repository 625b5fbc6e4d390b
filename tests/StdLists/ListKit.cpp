/*
 * Gives each test a clean window and input state and a parent window that records what its
 * children send. Proc is a static window procedure and reaches the running test through Current,
 * which SetUp sets and TearDown clears. Scroll and command messages become notes and are then
 * passed to OnNote; colour and owner-draw messages go to the test's handlers if set, the rest to
 * DefWindowProcA.
 */
#include "ListKit.h"

#include "win/WinScroll.h"

using namespace win;

namespace ltest {

ListFixture *ListFixture::Current = nullptr;

void ListFixture::SetUp()
{
    Current = this;
    ResetThreadWindows();
    SetInputThread(GetCurrentThreadId());
    ResetScreenModel();
    ResetSysColors();
    SetCursorPos(0, 0);
    RegisterScrollBarClass();
    // The class is registered once per process, as SetUp runs again for each test.
    static bool registered = false;
    if (!registered) {
        registered = true;
        WNDCLASSA c;
        c.lpszClassName = "LTestParent";
        c.lpfnWndProc = MakeProcInstance(&ListFixture::Proc);
        c.hbrBackground = COLOR_BTNFACE + 1;
        RegisterClassA(&c);
    }
}

void ListFixture::TearDown()
{
    SetQueueServiceHook(nullptr);
    ResetThreadWindows();
    Current = nullptr;
}

HWND ListFixture::MakeParent(int X, int Y, int W, int H, DWORD Style)
{
    HWND h = CreateWindowExA(0, "LTestParent", "parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | Style, X, Y, W, H,
                             nullptr, 0, nullptr, nullptr);
    SetActiveWindow(h);
    return h;
}

void ListFixture::Pump(int Limit)
{
    MSG m;
    // The limit ends the loop even if handling messages keeps posting new ones.
    while (Limit-- > 0 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT)
            break;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

std::vector<TNote> ListFixture::NotesOf(UINT Msg) const
{
    std::vector<TNote> r;
    for (const TNote &n : Notes)
        if (!Msg || n.Msg == Msg)
            r.push_back(n);
    return r;
}

std::vector<int> ListFixture::Codes(UINT Msg) const
{
    std::vector<int> r;
    for (const TNote &n : Notes)
        if (n.Msg == Msg)
            r.push_back(n.Code);
    return r;
}

LRESULT ListFixture::Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L)
{
    ListFixture *f = Current;
    if (f && (Msg == WM_HSCROLL || Msg == WM_VSCROLL || Msg == WM_COMMAND)) {
        TNote n;
        n.Msg = Msg;
        n.Time = GetTickCount();
        n.From = reinterpret_cast<HWND>(L);
        if (Msg == WM_COMMAND) {
            n.Code = HIWORD(W);
            n.Pos = LOWORD(W);
        } else {
            n.Code = LOWORD(W);
            // The cast keeps negative positions negative: 0xFFFF becomes -1.
            n.Pos = static_cast<int16_t>(HIWORD(W));
            SCROLLINFO si;
            si.fMask = SIF_TRACKPOS;
            // A null sender means the window's own bar, so Wnd is asked instead and the message
            // tells which bar. TrackPos stays 0 if the query fails.
            if (GetScrollInfo(n.From ? n.From : Wnd, n.From ? SB_CTL : (Msg == WM_VSCROLL ? SB_VERT : SB_HORZ), &si))
                n.TrackPos = si.nTrackPos;
        }
        f->Notes.push_back(n);
        if (f->OnNote)
            f->OnNote(f->Notes.back(), W, L);
        return 0;
    }
    if (f && Msg >= WM_CTLCOLOREDIT && Msg <= WM_CTLCOLORSTATIC && f->OnCtlColor)
        return f->OnCtlColor(Msg, reinterpret_cast<HDC>(W), reinterpret_cast<HWND>(L));
    if (f && (Msg == WM_MEASUREITEM || Msg == WM_DRAWITEM) && f->OnOwnerDraw) {
        f->OnOwnerDraw(Msg, L);
        return TRUE;
    }
    return DefWindowProcA(Wnd, Msg, W, L);
}

} // namespace ltest
