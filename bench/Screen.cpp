// The screen's costs beside plain baselines: composing a 1024 x 768 screen
// from a window's surface against a memcpy of the same bytes; and, on a
// display (run under xvfb-run; skipped without one), presenting a full
// frame and a 100 x 100 invalidated and painted rectangle through the
// on-screen presenter against a plain SDL window-surface update of the same
// area, and an XTest click reaching WM_LBUTTONDOWN against the same click
// reaching a plain X window.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchRatio.h"
#include "win/WinPresenter.h"
#include "win/WinPresenterSdl.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace win;

namespace {

// Measures composing, presenting and click delivery, each next to a baseline doing comparable work
// with memcpy, SDL or Xlib. The window cases share one popup class, registered on first use, and
// swap in their own window procedure where they must paint or count clicks. On-screen cases start
// the presenter before making a window, drain the queue and sync before timing, then tear down in
// reverse: window, procedure, presenter. Without a display they mark themselves skipped and return
// before creating anything.
HWND MakeWindow(int W, int H)
{
    WNDCLASSA c;
    if (!GetClassInfoA(nullptr, "BenchScreen", &c)) {
        c.lpszClassName = "BenchScreen";
        c.lpfnWndProc = DefWindowProcInstance();
        c.BackgroundColor = 0x00336699;
        RegisterClassA(&c);
    }
    HWND h = CreateWindowExA(0, "BenchScreen", "", WS_POPUP, 0, 0, W, H, nullptr, 0, nullptr, nullptr);
    ShowWindow(h, SW_SHOW);
    UpdateWindow(h);
    return h;
}

// Returns as soon as the queue is empty and never blocks, so a caller that needs a message still
// to come has to wait for it separately.
void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// ---------------------------------------------------------------- compose

void Compose_ours(benchmark::State &State)
{
    HWND h = MakeWindow(1024, 768);
    TSurface screen;
    for (auto _ : State) {
        ComposeScreen(screen);
        benchmark::DoNotOptimize(screen.Bits());
    }
    DestroyWindow(h);
}

void Compose_ref(benchmark::State &State)
{
    // 1024 x 768 pixels of 4 bytes make 3,145,728 bytes copied per round.
    std::vector<uint32_t> src(1024 * 768, 0xFF336699u), dst(1024 * 768);
    for (auto _ : State) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::DoNotOptimize(dst.data());
        // Makes the compiler assume the copied bytes are read, so it cannot drop the memcpy as a
        // dead store.
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------- present

bool HaveDisplay(benchmark::State &State)
{
    if (std::getenv("DISPLAY"))
        return true;
    State.SkipWithError("no display (run under xvfb-run)");
    return false;
}

// On false the benchmark is already marked as skipped, with the presenter's own reason if it was
// the one to fail, so callers just return.
bool StartPresenter(benchmark::State &State)
{
    if (!HaveDisplay(State))
        return false;
    std::string why;
    if (StartScreenPresenter(&why))
        return true;
    State.SkipWithError(why.c_str());
    return false;
}

// Each round invalidates the area, paints it in another colour and shows it.
void Present_ours(benchmark::State &State)
{
    if (!StartPresenter(State))
        return;
    int side = static_cast<int>(State.range(0));
    HWND h = MakeWindow(1024, 768);
    // The window procedure captures this by reference: the loop changes it, and the next WM_PAINT
    // fills with the new value.
    COLORREF colour = 0x000000FF;
    WNDPROC proc = MakeObjectInstance([&](HWND Wnd, UINT Msg, WPARAM W, LPARAM L) -> LRESULT {
        if (Msg != WM_PAINT)
            return DefWindowProcA(Wnd, Msg, W, L);
        PAINTSTRUCT ps;
        // BeginPaint also validates the update region and narrows rcPaint to it, so a 100 x 100
        // invalidation fills only that square.
        HDC dc = BeginPaint(Wnd, &ps);
        FillRect(dc, &ps.rcPaint, colour);
        EndPaint(Wnd, &ps);
        return 0;
    });
    SetWindowLongPtrA(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    Pump();
    SyncScreen();
    int n = 0;
    for (auto _ : State) {
        // An argument of 0 stands for the full 1024 x 768 frame; any other value is the side of a
        // square at the top left corner.
        RECT r{0, 0, side == 0 ? 1024 : side, side == 0 ? 768 : side};
        // A COLORREF keeps red in the low byte, so odd rounds are red and even ones blue, the same
        // sequence as the SDL baseline writes with red in the high byte.
        colour = (++n & 1) ? 0x000000FF : 0x00FF0000;
        InvalidateRect(h, &r, FALSE);
        // Sends WM_PAINT straight to the procedure, so painting is finished before the sync that
        // follows.
        UpdateWindow(h);
        SyncScreen();
    }
    // The window goes first because destroying it still sends messages through the procedure,
    // which must not be freed until then.
    DestroyWindow(h);
    FreeObjectInstance(proc);
    StopScreenPresenter();
}

void Present_ref(benchmark::State &State)
{
    if (!HaveDisplay(State))
        return;
    // Turns off SDL's accelerated path for window surfaces; it has to be set before the surface is
    // obtained.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_Window *w = SDL_CreateWindow("", 0, 0, 1024, 768, SDL_WINDOW_BORDERLESS);
    SDL_Surface *s = SDL_GetWindowSurface(w);
    int side = static_cast<int>(State.range(0));
    SDL_Rect r{0, 0, side == 0 ? 1024 : side, side == 0 ? 768 : side};
    int n = 0;
    for (auto _ : State) {
        SDL_FillRect(s, &r, (++n & 1) ? 0xFF0000u : 0x0000FFu);
        SDL_UpdateWindowSurfaceRects(w, &r, 1);
    }
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ---------------------------------------------------------------- input latency

void Click(Display *D, bool Down)
{
    XTestFakeButtonEvent(D, 1, Down ? True : False, CurrentTime);
    XFlush(D);
}

void ClickLatency_ours(benchmark::State &State)
{
    if (!StartPresenter(State))
        return;
    HWND h = MakeWindow(200, 200);
    int downs = 0;
    WNDPROC proc = MakeObjectInstance([&](HWND Wnd, UINT Msg, WPARAM W, LPARAM L) -> LRESULT {
        if (Msg == WM_LBUTTONDOWN)
            ++downs;
        return DefWindowProcA(Wnd, Msg, W, L);
    });
    SetWindowLongPtrA(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    Pump();
    SyncScreen();
    Display *d = XOpenDisplay(nullptr);
    // The point lies inside the 200 x 200 window at the origin, and the sync has the server handle
    // the move before the first press.
    XTestFakeMotionEvent(d, -1, 100, 100, CurrentTime);
    XSync(d, False);
    for (auto _ : State) {
        int before = downs;
        Click(d, true);
        while (downs == before) {
            Pump();
            // Checked again because Pump may just have delivered the press; waiting then would
            // sleep with no further message due.
            if (downs == before)
                WaitMessage();
        }
        // The release is sent outside the timing and leaves the button up, so the next round's
        // press is a new one.
        State.PauseTiming();
        Click(d, false);
        Pump();
        State.ResumeTiming();
    }
    XCloseDisplay(d);
    DestroyWindow(h);
    FreeObjectInstance(proc);
    StopScreenPresenter();
}

void ClickLatency_ref(benchmark::State &State)
{
    if (!HaveDisplay(State))
        return;
    Display *app = XOpenDisplay(nullptr);
    ::Window w = XCreateSimpleWindow(app, DefaultRootWindow(app), 0, 0, 200, 200, 0, 0, 0);
    XSetWindowAttributes a;
    // Set before mapping, so a window manager neither moves nor frames the window and the click
    // point stays inside it.
    a.override_redirect = True;
    XChangeWindowAttributes(app, w, CWOverrideRedirect, &a);
    XSelectInput(app, w, ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
    XMapRaised(app, w);
    XEvent e;
    // A window that is not yet mapped receives no clicks, so the pointer is moved only after
    // MapNotify.
    do
        XNextEvent(app, &e);
    while (e.type != MapNotify);
    Display *d = XOpenDisplay(nullptr);
    XTestFakeMotionEvent(d, -1, 100, 100, CurrentTime);
    XSync(d, False);
    for (auto _ : State) {
        Click(d, true);
        do
            XNextEvent(app, &e);
        while (e.type != ButtonPress);
        State.PauseTiming();
        Click(d, false);
        // Consumes the release too, leaving the next round to start without it in the queue.
        do
            XNextEvent(app, &e);
        while (e.type != ButtonRelease);
        State.ResumeTiming();
    }
    XCloseDisplay(d);
    XCloseDisplay(app);
}

} // namespace

BENCHMARK(Compose_ours)->Name("Compose1024x768/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(Compose_ref)->Name("Compose1024x768/ref")->Unit(benchmark::kMicrosecond);
// Real time is used here because part of the work happens in the X server, which this process's
// CPU time would not include.
BENCHMARK(Present_ours)->Name("PresentFull/ours")->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Present_ref)->Name("PresentFull/ref")->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Present_ours)->Name("PresentDirty/ours")->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Present_ref)->Name("PresentDirty/ref")->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ClickLatency_ours)->Name("ClickToButtonDown/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ClickLatency_ref)->Name("ClickToButtonDown/ref")->Unit(benchmark::kMicrosecond)->UseRealTime();

GH_BENCH_MAIN();
