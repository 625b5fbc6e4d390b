// The class library's timer component and the hidden utility windows that
// components use to receive messages.
#pragma once

#include "vcl/Controls.h"

namespace vcl {

// A hidden window whose messages go to Method (until DeallocateHWnd).
win::HWND AllocateHWnd(TWndMethod Method);
void DeallocateHWnd(win::HWND Wnd);

// Fires OnTimer every Interval milliseconds on the thread that created it,
// from the message loop (so never inside its own OnTimer), while Enabled,
// Interval > 0 and OnTimer is set. Intervals under 10 ms count as 10.
class TTimer : public TComponent
{
public:
    explicit TTimer(TComponent *AOwner);
    ~TTimer() override;
    std::string ClassName() const override { return "TTimer"; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    win::UINT Interval() const { return FInterval; }
    void SetInterval(win::UINT Value);
    void SetOnTimer(TNotifyEvent Value);
    const TNotifyEvent &OnTimer() const { return FOnTimer; }

protected:
    virtual void Timer();

private:
    void UpdateTimer();
    void WndProc(TMessage &Message);
    win::HWND FWindow = nullptr;
    bool FEnabled = true;
    win::UINT FInterval = 1000;
    TNotifyEvent FOnTimer;
};

} // namespace vcl
