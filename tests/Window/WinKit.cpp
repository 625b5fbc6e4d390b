/*
 * Records the messages that test windows receive, so that a test can compare their order as text.
 * Make creates a window under a tag, Proc logs each message it gets as "tag:name" while a fixture
 * is current, and Take hands the log over and empties it. A window procedure carries no object
 * pointer, so Proc reaches the running fixture through the static Current, which SetUp sets and
 * TearDown clears. Posted messages reach Proc only when something such as Pump dispatches them.
 */
#include "WinKit.h"

#include <algorithm>

using namespace win;

namespace wtest {

WinFixture *WinFixture::Current = nullptr;

std::string MsgName(UINT Msg)
{
    static const std::map<UINT, const char *> names = {
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_MOVE, "WM_MOVE"},
        {WM_SIZE, "WM_SIZE"},
        {WM_ACTIVATE, "WM_ACTIVATE"},
        {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"},
        {WM_ENABLE, "WM_ENABLE"},
        {WM_SETTEXT, "WM_SETTEXT"},
        {WM_PAINT, "WM_PAINT"},
        {WM_CLOSE, "WM_CLOSE"},
        {WM_ERASEBKGND, "WM_ERASEBKGND"},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
        {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"},
        {WM_SETCURSOR, "WM_SETCURSOR"},
        {WM_MOUSEACTIVATE, "WM_MOUSEACTIVATE"},
        {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"},
        {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"},
        {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
        {WM_NCCREATE, "WM_NCCREATE"},
        {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_NCCALCSIZE, "WM_NCCALCSIZE"},
        {WM_NCHITTEST, "WM_NCHITTEST"},
        {WM_NCPAINT, "WM_NCPAINT"},
        {WM_NCACTIVATE, "WM_NCACTIVATE"},
        {WM_NCMOUSEMOVE, "WM_NCMOUSEMOVE"},
        {WM_NCLBUTTONDOWN, "WM_NCLBUTTONDOWN"},
        {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"},
        {WM_CHAR, "WM_CHAR"},
        {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
        {WM_SYSKEYUP, "WM_SYSKEYUP"},
        {WM_SYSCHAR, "WM_SYSCHAR"},
        {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
        {WM_TIMER, "WM_TIMER"},
        {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
        {WM_LBUTTONUP, "WM_LBUTTONUP"},
        {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
        {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
        {WM_RBUTTONUP, "WM_RBUTTONUP"},
        {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
        {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
        {WM_SIZING, "WM_SIZING"},
        {WM_MOVING, "WM_MOVING"},
        {WM_ENTERSIZEMOVE, "WM_ENTERSIZEMOVE"},
        {WM_EXITSIZEMOVE, "WM_EXITSIZEMOVE"},
        {WM_HOTKEY, "WM_HOTKEY"},
        {WM_USER, "WM_USER"},
        {WM_USER + 1, "WM_USER+1"},
        {WM_USER + 2, "WM_USER+2"},
    };
    auto it = names.find(Msg);
    return it == names.end() ? "0x" + std::to_string(Msg) : it->second;
}

void WinFixture::SetUp()
{
    Current = this;
    ResetThreadWindows();
    SetInputThread(GetCurrentThreadId());
    ResetScreenModel();
    SetCursorPos(0, 0);
    // SetUp runs for every test, but the window classes are registered once per process.
    static bool registered = false;
    if (!registered) {
        registered = true;
        WNDCLASSA c;
        c.lpszClassName = "WTestLog";
        c.lpfnWndProc = MakeProcInstance(&WinFixture::Proc);
        c.hbrBackground = COLOR_WINDOW + 1;
        RegisterClassA(&c);
        // The second class reuses the filled structure, so it differs only in its name and in
        // receiving double-clicks.
        c.lpszClassName = "WTestLogDbl";
        c.style = CS_DBLCLKS;
        RegisterClassA(&c);
    }
}

void WinFixture::TearDown()
{
    // Current is still set here, so a message sent while the windows go finds its fixture.
    ResetThreadWindows();
    Current = nullptr;
}

HWND WinFixture::Make(const std::string &Tag, DWORD Style, int X, int Y, int W, int H, HWND Parent, DWORD ExStyle,
                      const char *Class)
{
    // The tag must be known while the creation messages arrive.
    std::string pending = Tag;
    // Proc runs inside CreateWindowExA, before the handle is returned, and takes the tag from
    // here. The pointer is to a local, so it must be cleared before returning.
    PendingTag = &pending;
    HWND h = CreateWindowExA(ExStyle, Class, Tag.c_str(), Style, X, Y, W, H, Parent, 0, nullptr, nullptr);
    PendingTag = nullptr;
    return h;
}

void WinFixture::Pump(int Limit)
{
    MSG m;
    // Limit keeps a handler that posts a new message each time from looping forever.
    while (Limit-- > 0 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam)); // leave it for the test
            break;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

std::vector<std::string> WinFixture::Take(const std::vector<std::string> &Filter)
{
    std::vector<std::string> r;
    for (const std::string &e : Log) {
        if (Filter.empty()) {
            r.push_back(e);
            continue;
        }
        // The name starts after the first colon: "main:WM_SIZE" gives "WM_SIZE". A tag with a
        // colon of its own would match no filter.
        std::string name = e.substr(e.find(':') + 1);
        if (std::find(Filter.begin(), Filter.end(), name) != Filter.end())
            r.push_back(e);
    }
    // Entries the filter left out are dropped too.
    Log.clear();
    return r;
}

LRESULT WinFixture::Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L)
{
    WinFixture *f = Current;
    if (!f)
        return DefWindowProcA(Wnd, Msg, W, L);
    if (f->Tags.find(Wnd) == f->Tags.end() && f->PendingTag)
        f->Tags[Wnd] = *f->PendingTag;
    // Logged before the handler runs, so messages the handler sends come later in the log.
    f->Log.push_back(f->Tags[Wnd] + ":" + MsgName(Msg));
    auto h = f->Handlers.find(Wnd);
    if (h != f->Handlers.end() && h->second) {
        LRESULT r = 0;
        // Called through a copy, so the handler may replace or remove its own entry while running.
        auto fn = h->second;
        // True ends the message with r as its result; false passes it on to the default procedure.
        if (fn(Msg, W, L, r))
            return r;
    }
    return DefWindowProcA(Wnd, Msg, W, L);
}

} // namespace wtest
