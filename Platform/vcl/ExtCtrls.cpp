#include "vcl/ExtCtrls.h"

#include <map>
#include <mutex>

#include "vcl/Forms.h"

using namespace win;

namespace vcl {

namespace {
std::mutex UtilLock;
std::map<HWND, WNDPROC> UtilProcs;
} // namespace

HWND AllocateHWnd(TWndMethod Method)
{
    WNDCLASSA wc;
    if (!GetClassInfoA(nullptr, "TPUtilWindow", &wc)) {
        wc.lpszClassName = "TPUtilWindow";
        wc.lpfnWndProc = DefWindowProcInstance();
        RegisterClassA(&wc);
    }
    HWND h =
        CreateWindowExA(WS_EX_TOOLWINDOW, "TPUtilWindow", "", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr, nullptr);
    if (!h)
        return nullptr;
    WNDPROC proc = MakeObjectInstance([Method](HWND Wnd, UINT Msg, WPARAM W, LPARAM L) -> LRESULT {
        TMessage m{Msg, W, L, 0};
        if (Method)
            Method(m);
        else
            m.Result = DefWindowProcA(Wnd, Msg, W, L);
        return m.Result;
    });
    SetWindowLongPtrA(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    std::lock_guard<std::mutex> g(UtilLock);
    UtilProcs[h] = proc;
    return h;
}

void DeallocateHWnd(HWND Wnd)
{
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> g(UtilLock);
        auto it = UtilProcs.find(Wnd);
        if (it != UtilProcs.end()) {
            proc = it->second;
            UtilProcs.erase(it);
        }
    }
    if (IsWindow(Wnd)) {
        SetWindowLongPtrA(Wnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcInstance()));
        DestroyWindow(Wnd);
    }
    if (proc)
        FreeObjectInstance(proc);
}

TTimer::TTimer(TComponent *AOwner) : TComponent(AOwner)
{
    FWindow = AllocateHWnd([this](TMessage &M) { WndProc(M); });
}

TTimer::~TTimer()
{
    FEnabled = false;
    UpdateTimer();
    DeallocateHWnd(FWindow);
}

void TTimer::WndProc(TMessage &M)
{
    if (M.Msg == WM_TIMER) {
        try {
            Timer();
        } catch (...) {
            Application->HandleException(this);
        }
        return;
    }
    M.Result = DefWindowProcA(FWindow, M.Msg, M.WParam, M.LParam);
}

void TTimer::UpdateTimer()
{
    if (!IsWindow(FWindow))
        return;
    KillTimer(FWindow, 1);
    if (FInterval != 0 && FEnabled && FOnTimer)
        SetTimer(FWindow, 1, FInterval, nullptr);
}

void TTimer::SetEnabled(bool Value)
{
    if (Value != FEnabled) {
        FEnabled = Value;
        UpdateTimer();
    }
}

void TTimer::SetInterval(UINT Value)
{
    if (Value != FInterval) {
        FInterval = Value;
        UpdateTimer();
    }
}

void TTimer::SetOnTimer(TNotifyEvent Value)
{
    FOnTimer = std::move(Value);
    UpdateTimer();
}

void TTimer::Timer()
{
    if (FEnabled && FOnTimer) {
        auto fn = FOnTimer; // the handler may free the timer
        fn(this);
    }
}

} // namespace vcl
