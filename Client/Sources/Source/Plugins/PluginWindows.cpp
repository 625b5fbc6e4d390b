/*
 * Gives plug-ins windows, timers and drawing through plain number handles, which are looked up on
 * each call and never used as pointers. CreateWindow records a window in FWindows for this object
 * and in the global GProcs, from which the static WindowProc finds the plug-in procedure to call.
 * BeginPaint hands out a paint handle that the drawing calls need and EndPaint retires. The maps
 * have no lock; the calls that plug-ins make are confined to the main thread instead, mostly by
 * OnWindow and OnDc, which also turn an unknown handle into GH_E_INVALIDARG.
 */
#include "PluginWindows.h"

#include <algorithm>
#include <cstring>

#include "ZuDebug.h"
#include "vcl/Forms.h"
#include "vcl/ImgList.h"
#include "vcl/Thread.h"
#include "win/WinScreen.h"

namespace {

const char *const PluginWindowClass = "THallPluginWindow";

// The plug-in procedure of each window, looked up by the window; an entry
// leaves when its window is destroyed or its owner goes.
struct TWindowProcEntry
{
    com::THallWndProc Proc = nullptr;
    void *User = nullptr;
    uintptr_t Handle = 0;
};
// Global because WindowProc is static and receives nothing but the window. Messages for a window
// without an entry get the default handling.
std::map<win::HWND, TWindowProcEntry> GProcs;

// Longest text a plug-in may draw in one call.
constexpr int32_t MaxTextOut = 4096;
// Largest window a plug-in may ask for.
constexpr int32_t MaxWindowSide = 4096;

bool OnMainThread()
{
    if (vcl::IsMainThread())
        return true;
    zu::DebugLogText("plug-in platform call refused: not on the main thread");
    return false;
}

// Where a game window of Width x Height (frame included) opens: centred
// over the hall's main window when it is showing, else on the work area,
// and kept inside the work area as far as it fits.
win::POINT GameWindowPlace(int Width, int Height)
{
    // When no usable work area is reported, the full screen stands in for it.
    win::RECT work{};
    if (!win::SystemParametersInfoA(win::SPI_GETWORKAREA, 0, &work, 0) || work.right <= work.left)
        work = {0, 0, win::GetSystemMetrics(win::SM_CXSCREEN), win::GetSystemMetrics(win::SM_CYSCREEN)};
    win::RECT over = work;
    if (vcl::Application)
        if (vcl::TCustomForm *main = vcl::Application->MainForm(); main && main->Visible())
            over = {main->Left(), main->Top(), main->Left() + main->Width(), main->Top() + main->Height()};
    // A main window at left 100 and 1000 wide with a game window 816 wide gives 100 + 184 / 2 =
    // 192.
    int x = int(over.left + (over.right - over.left - Width) / 2);
    int y = int(over.top + (over.bottom - over.top - Height) / 2);
    // The right edge is applied first and the left edge last, so the left wins when the window
    // does not fit: with a work area from 0 to 1920 and a width of 2000, min gives -80 and max
    // brings it back to 0. The next line does the same for the top, which keeps the title bar on
    // the screen.
    x = std::max(std::min(x, int(work.right) - Width), int(work.left));
    y = std::max(std::min(y, int(work.bottom) - Height), int(work.top));
    return {x, y};
}

// The owner of a game window: the hall window the player sat down from
// (the top owner of the active window, when it shows). An owned window
// stays above its owner, so a click on the hall never buries the table's
// game window under it (without a window manager nothing would bring it
// back).
win::HWND GameWindowOwner()
{
    win::HWND active = win::GetActiveWindow();
    win::HWND root = active ? win::GetAncestor(active, win::GA_ROOTOWNER) : nullptr;
    // Null, for a window without owner, when no window is active or its top owner is hidden.
    return root && win::IsWindowVisible(root) ? root : nullptr;
}

} // namespace

win::LRESULT TPluginWindows::WindowProc(win::HWND Wnd, win::UINT Msg, win::WPARAM W, win::LPARAM L)
{
    auto found = GProcs.find(Wnd);
    if (found != GProcs.end()) {
        // A copy, because the entry is erased below on destruction and the plug-in's procedure may
        // itself destroy the window.
        const TWindowProcEntry entry = found->second;
        bool forward = Msg == HALL_WM_CREATE || Msg == HALL_WM_DESTROY || Msg == HALL_WM_PAINT ||
                       Msg == HALL_WM_CLOSE || Msg == HALL_WM_TIMER || Msg == HALL_WM_LBUTTONDOWN;
        // Erased before the procedure is called, so the destruction is the last message the
        // plug-in gets for this window.
        if (Msg == HALL_WM_DESTROY)
            GProcs.erase(found);
        if (forward && entry.Proc) {
            intptr_t handled = entry.Proc(entry.User, entry.Handle, Msg, W, L);
            if (Msg == HALL_WM_PAINT)
                win::ValidateRect(Wnd, nullptr); // a plug-in that did not paint gets no endless WM_PAINT
            // A nonzero answer suppresses the default handling. An unhandled close goes on to
            // DefWindowProcA, which destroys the window; a destroy message goes there whatever the
            // plug-in answers.
            if (handled && Msg != HALL_WM_DESTROY)
                return 0;
        }
    }
    return win::DefWindowProcA(Wnd, Msg, W, L);
}

TPluginWindows::~TPluginWindows()
{
    DestroyAll();
}

void TPluginWindows::DestroyAll()
{
    // The loop runs over a copy, so it does not depend on FWindows staying unchanged while windows
    // are being destroyed.
    auto windows = FWindows;
    for (auto &[handle, wnd] : windows) {
        // Removed before the window goes, so here the plug-in is not called with the destroy
        // message, unlike in DestroyWindow.
        GProcs.erase(wnd);
        EndPaintsOf(wnd);
        win::DestroyWindow(wnd);
    }
    FWindows.clear();
}

win::HWND TPluginWindows::WindowOf(uintptr_t Wnd) const
{
    // A window can also go by the default close handling, which leaves its entry in FWindows; the
    // IsWindow test makes such a handle invalid.
    auto found = FWindows.find(Wnd);
    if (found == FWindows.end() || !win::IsWindow(found->second))
        return nullptr;
    return found->second;
}

win::HDC TPluginWindows::DcOf(uintptr_t Dc) const
{
    auto found = FPaints.find(Dc);
    return found == FPaints.end() ? nullptr : found->second.Dc;
}

void TPluginWindows::EndPaintsOf(win::HWND Wnd)
{
    // Erasing invalidates the iterator, so the loop continues from the one that erase returns.
    // EndPaint is skipped for a window that no longer exists, but the record is dropped all the
    // same.
    for (auto it = FPaints.begin(); it != FPaints.end();) {
        if (it->second.Wnd == Wnd) {
            if (win::IsWindow(Wnd))
                win::EndPaint(Wnd, &it->second.Ps);
            it = FPaints.erase(it);
        } else {
            ++it;
        }
    }
}

com::HRESULT TPluginWindows::CreateWindow(const char *Caption, int32_t Width, int32_t Height, com::THallWndProc Proc,
                                     void *User, uintptr_t *Wnd)
{
    if (!OnMainThread())
        return GH_E_UNEXPECTED;
    if (!Wnd || !Proc || Width <= 0 || Height <= 0 || Width > MaxWindowSide || Height > MaxWindowSide)
        return GH_E_INVALIDARG;
    *Wnd = 0;
    static win::WNDPROC proc = win::MakeProcInstance(&TPluginWindows::WindowProc);
    win::WNDCLASSA probe;
    // The class is registered on first use only; later windows find it already there.
    if (!win::GetClassInfoA(nullptr, PluginWindowClass, &probe)) {
        win::WNDCLASSA c;
        c.lpfnWndProc = proc;
        c.lpszClassName = PluginWindowClass;
        c.BackgroundColor = 0xFFFFFF;
        win::RegisterClassA(&c);
    }
    // At most 256 bytes are read, so a caption without a terminating zero is not followed further.
    std::string caption = Caption ? std::string(Caption, strnlen(Caption, 256)) : std::string();
    // The style does not include visibility, so the window stays hidden until the plug-in calls
    // ShowWindow. Messages sent during this call find no GProcs entry yet and get the default
    // handling, which is why the creation message is delivered by hand at the end.
    win::HWND wnd = win::CreateWindowExA(0, PluginWindowClass, caption.c_str(), win::WS_OVERLAPPEDWINDOW,
                                         win::CW_USEDEFAULT, win::CW_USEDEFAULT, Width, Height, GameWindowOwner(), 0,
                                         nullptr, nullptr);
    if (!wnd)
        return GH_E_FAIL;
    // Width and Height are the client area's: the frame comes on top.
    win::RECT outer, inner;
    win::GetWindowRect(wnd, &outer);
    win::GetClientRect(wnd, &inner);
    // The window was made with Width as its outer size, so outer minus client is the frame. For a
    // Width of 800 with a client area of 784, the new outer width is 800 + 800 - 784 = 816.
    const int width = Width + (outer.right - outer.left) - inner.right;
    const int height = Height + (outer.bottom - outer.top) - inner.bottom;
    const win::POINT at = GameWindowPlace(width, height);
    win::MoveWindow(wnd, at.x, at.y, width, height, win::FALSE);
    const uintptr_t handle = reinterpret_cast<uintptr_t>(wnd);
    FWindows[handle] = wnd;
    GProcs[wnd] = {Proc, User, handle};
    *Wnd = handle;
    // The plug-in sees its window's creation once it has the handle.
    Proc(User, handle, HALL_WM_CREATE, 0, 0);
    return GH_S_OK;
}

// Common entry of the window calls: thread first, then handle, and Body runs only with a live
// window.
template <class F> com::HRESULT TPluginWindows::OnWindow(uintptr_t Wnd, F &&Body)
{
    if (!OnMainThread())
        return GH_E_UNEXPECTED;
    win::HWND wnd = WindowOf(Wnd);
    return wnd ? Body(wnd) : GH_E_INVALIDARG;
}

template <class F> com::HRESULT TPluginWindows::OnDc(uintptr_t Dc, F &&Body)
{
    if (!OnMainThread())
        return GH_E_UNEXPECTED;
    win::HDC dc = DcOf(Dc);
    if (!dc)
        return GH_E_INVALIDARG;
    // Each call leaves the context's pen, brush and text settings as it found them.
    dc->Save();
    // Body may change the state freely; Restore(-1) goes back to the Save just above.
    Body(*dc);
    dc->Restore(-1);
    return GH_S_OK;
}

com::HRESULT TPluginWindows::DestroyWindow(uintptr_t Wnd)
{
    return OnWindow(Wnd, [&](win::HWND W) {
        EndPaintsOf(W);
        // The handle is dropped before the window, so calls the plug-in makes with it during
        // WM_DESTROY are refused. The GProcs entry has to stay until then, or that message would
        // not reach the plug-in.
        FWindows.erase(Wnd);
        win::DestroyWindow(W); // the plug-in sees WM_DESTROY
        GProcs.erase(W);
        return GH_S_OK;
    });
}

com::HRESULT TPluginWindows::ShowWindow(uintptr_t Wnd, int32_t Show)
{
    return OnWindow(Wnd, [&](win::HWND W) {
        win::ShowWindow(W, Show ? win::SW_SHOW : win::SW_HIDE);
        return GH_S_OK;
    });
}

com::HRESULT TPluginWindows::InvalidateWindow(uintptr_t Wnd)
{
    return OnWindow(Wnd, [&](win::HWND W) {
        // Marks the whole client area without erasing the background; the plug-in draws later,
        // when the paint message arrives.
        win::InvalidateRect(W, nullptr, win::FALSE);
        return GH_S_OK;
    });
}

com::HRESULT TPluginWindows::GetClientSize(uintptr_t Wnd, int32_t *Width, int32_t *Height)
{
    return OnWindow(Wnd, [&](win::HWND W) {
        if (!Width || !Height)
            return GH_E_INVALIDARG;
        win::RECT r;
        win::GetClientRect(W, &r);
        *Width = r.right - r.left;
        *Height = r.bottom - r.top;
        return GH_S_OK;
    });
}

com::HRESULT TPluginWindows::SetCaption(uintptr_t Wnd, const char *Caption)
{
    return OnWindow(Wnd, [&](win::HWND W) {
        if (!Caption)
            return GH_E_INVALIDARG;
        win::SetWindowTextA(W, std::string(Caption, strnlen(Caption, 256)).c_str());
        return GH_S_OK;
    });
}

com::HRESULT TPluginWindows::SetTimer(uintptr_t Wnd, uint32_t Id, uint32_t Ms)
{
    return OnWindow(Wnd, [&](win::HWND W) {
        if (Ms == 0)
            return GH_E_INVALIDARG;
        // Without a callback the ticks arrive as timer messages, which WindowProc forwards to the
        // plug-in.
        return win::SetTimer(W, Id, Ms, nullptr) ? GH_S_OK : GH_E_FAIL;
    });
}

com::HRESULT TPluginWindows::KillTimer(uintptr_t Wnd, uint32_t Id)
{
    return OnWindow(Wnd, [&](win::HWND W) {
        win::KillTimer(W, Id);
        return GH_S_OK;
    });
}

com::HRESULT TPluginWindows::BeginPaint(uintptr_t Wnd, uintptr_t *Dc)
{
    return OnWindow(Wnd, [&](win::HWND W) {
        if (!Dc)
            return GH_E_INVALIDARG;
        TPaint paint;
        paint.Wnd = W;
        paint.Dc = win::BeginPaint(W, &paint.Ps);
        if (!paint.Dc)
            return GH_E_FAIL;
        // A running number and not the context's address, so a handle that was ended does not
        // match the next paint.
        const uintptr_t handle = FNextPaint++;
        // The paint structure is kept with the record because EndPaint needs the one BeginPaint
        // filled in.
        FPaints[handle] = paint;
        *Dc = handle;
        return GH_S_OK;
    });
}

com::HRESULT TPluginWindows::EndPaint(uintptr_t Wnd, uintptr_t Dc)
{
    return OnWindow(Wnd, [&](win::HWND W) {
        auto found = FPaints.find(Dc);
        // A paint can be ended only through the window it was begun on.
        if (found == FPaints.end() || found->second.Wnd != W)
            return GH_E_INVALIDARG;
        win::EndPaint(W, &found->second.Ps);
        FPaints.erase(found);
        return GH_S_OK;
    });
}

com::HRESULT TPluginWindows::FillRect(uintptr_t Dc, int32_t L, int32_t T, int32_t R, int32_t B, uint32_t Color)
{
    // The mask keeps the 24 colour bits, here and in the other drawing calls: 0xFF0000FF becomes
    // 0x0000FF.
    return OnDc(Dc, [&](win::TDeviceContext &D) { D.FillRectColor(win::RECT{L, T, R, B}, Color & 0xFFFFFF); });
}

com::HRESULT TPluginWindows::FrameRect(uintptr_t Dc, int32_t L, int32_t T, int32_t R, int32_t B, uint32_t Color)
{
    return OnDc(Dc, [&](win::TDeviceContext &D) { D.FrameRectColor(win::RECT{L, T, R, B}, Color & 0xFFFFFF); });
}

com::HRESULT TPluginWindows::Ellipse(uintptr_t Dc, int32_t L, int32_t T, int32_t R, int32_t B, uint32_t Pen,
                                     uint32_t Brush)
{
    return OnDc(Dc, [&](win::TDeviceContext &D) {
        D.State().Pen = {win::PS_SOLID, 1, Pen & 0xFFFFFF};
        D.State().Brush = {win::BS_SOLID, Brush & 0xFFFFFF};
        D.Ellipse(L, T, R, B);
    });
}

com::HRESULT TPluginWindows::Line(uintptr_t Dc, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, uint32_t Color)
{
    return OnDc(Dc, [&](win::TDeviceContext &D) {
        D.State().Pen = {win::PS_SOLID, 1, Color & 0xFFFFFF};
        D.MoveTo(X1, Y1);
        D.LineTo(X2, Y2);
    });
}

com::HRESULT TPluginWindows::TextOut(uintptr_t Dc, int32_t X, int32_t Y, const char *Text, int32_t Len, uint32_t Color)
{
    // Null text is allowed only with length 0. The length alone bounds the read, so the text needs
    // no terminating zero.
    if ((!Text && Len != 0) || Len < 0 || Len > MaxTextOut)
        return GH_E_INVALIDARG;
    return OnDc(Dc, [&](win::TDeviceContext &D) {
        D.State().TextColor = Color & 0xFFFFFF;
        D.State().BkMode = win::TRANSPARENT;
        D.TextOut(X, Y, std::string(Text ? Text : "", size_t(Len)));
    });
}

com::HRESULT TPluginWindows::DrawImage(uintptr_t Dc, uint32_t ImageList, int32_t Index, int32_t X, int32_t Y)
{
    // OnDc reports only thread and handle errors, so the outcome of the drawing is carried out in
    // this variable.
    bool drawn = false;
    com::HRESULT r = OnDc(Dc, [&](win::TDeviceContext &D) {
        drawn = win::ImageList_Draw(ImageList, Index, &D, X, Y, win::ILD_TRANSPARENT);
    });
    return GH_FAILED(r) ? r : drawn ? GH_S_OK : GH_E_INVALIDARG;
}

com::HRESULT TPluginWindows::GetImageCount(uint32_t ImageList, int32_t *Count)
{
    // No window or context is involved, so the thread test of OnWindow and OnDc is repeated here.
    if (!OnMainThread())
        return GH_E_UNEXPECTED;
    if (!Count)
        return GH_E_INVALIDARG;
    *Count = win::ImageList_GetImageCount(ImageList);
    return GH_S_OK;
}
