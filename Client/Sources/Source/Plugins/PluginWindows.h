// The windows and drawing calls a plug-in reaches through IHallPlatform:
// top-level windows whose messages go to the plug-in's C procedure, paint
// contexts, timers, and the drawing primitives of the platform's canvas.
// Handles given to the plug-in are checked on every call; everything is
// refused off the main thread.
#pragma once

#include <cstdint>
#include <map>

#include "ZuUCOpenInterface_TLB.h"
#include "win/WinGdi.h"
#include "win/WinUser.h"

class TPluginWindows
{
public:
    TPluginWindows() = default;
    // Destroys every window left, without calling the plug-in.
    ~TPluginWindows();
    TPluginWindows(const TPluginWindows &) = delete;
    TPluginWindows &operator=(const TPluginWindows &) = delete;

    // The calls of IHallPlatform after its This.
    com::HRESULT CreateWindow(const char *Caption, int32_t Width, int32_t Height, com::THallWndProc Proc, void *User,
                         uintptr_t *Wnd);
    com::HRESULT DestroyWindow(uintptr_t Wnd);
    com::HRESULT ShowWindow(uintptr_t Wnd, int32_t Show);
    com::HRESULT InvalidateWindow(uintptr_t Wnd);
    com::HRESULT GetClientSize(uintptr_t Wnd, int32_t *Width, int32_t *Height);
    com::HRESULT SetCaption(uintptr_t Wnd, const char *Caption);
    com::HRESULT SetTimer(uintptr_t Wnd, uint32_t Id, uint32_t Ms);
    com::HRESULT KillTimer(uintptr_t Wnd, uint32_t Id);
    com::HRESULT BeginPaint(uintptr_t Wnd, uintptr_t *Dc);
    com::HRESULT EndPaint(uintptr_t Wnd, uintptr_t Dc);
    com::HRESULT FillRect(uintptr_t Dc, int32_t L, int32_t T, int32_t R, int32_t B, uint32_t Color);
    com::HRESULT FrameRect(uintptr_t Dc, int32_t L, int32_t T, int32_t R, int32_t B, uint32_t Color);
    com::HRESULT Ellipse(uintptr_t Dc, int32_t L, int32_t T, int32_t R, int32_t B, uint32_t Pen, uint32_t Brush);
    com::HRESULT Line(uintptr_t Dc, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, uint32_t Color);
    com::HRESULT TextOut(uintptr_t Dc, int32_t X, int32_t Y, const char *Text, int32_t Len, uint32_t Color);
    com::HRESULT DrawImage(uintptr_t Dc, uint32_t ImageList, int32_t Index, int32_t X, int32_t Y);
    com::HRESULT GetImageCount(uint32_t ImageList, int32_t *Count);

    // Destroys every window of the plug-in without calling its procedure.
    void DestroyAll();
    // The platform window of a plug-in handle (null when it is not one of ours).
    win::HWND WindowOf(uintptr_t Wnd) const;
    int WindowCount() const { return static_cast<int>(FWindows.size()); }

private:
    struct TPaint
    {
        win::HWND Wnd = nullptr;
        win::HDC Dc = nullptr;
        win::PAINTSTRUCT Ps{};
    };
    static win::LRESULT WindowProc(win::HWND Wnd, win::UINT Msg, win::WPARAM W, win::LPARAM L);
    // Body(window) / Body(device context) for a handle of ours, on the main thread.
    template <class F> com::HRESULT OnWindow(uintptr_t Wnd, F &&Body);
    template <class F> com::HRESULT OnDc(uintptr_t Dc, F &&Body);
    void EndPaintsOf(win::HWND Wnd);
    win::HDC DcOf(uintptr_t Dc) const;

    std::map<uintptr_t, win::HWND> FWindows; // handle given out -> window
    std::map<uintptr_t, TPaint> FPaints;     // paint handle -> open paint
    uintptr_t FNextPaint = 1;
};
