/*
 * Keeps two ticks for a page's log-in steps, one its waits count from and one for the running
 * time-out, and pumps messages while it waits. Handlers run inside those loops may close or free
 * the page, so the tracker is asked after each message before any member is touched. Elapsed time
 * is taken through GetTickDiff.
 */
#include "PageSteps.h"

#include "InputFrm.h"
#include "MsgBox.h"
#include "ZuPubUtils.h"
#include "vcl/Forms.h"
#include "vcl/Tracker.h"
#include "web/WebBrowserControl.h"
#include "win/WinTime.h"

using vcl::Application;

namespace {

// A running time-out is never 0 (0 says none runs).
win::DWORD NonZero(win::DWORD Tick)
{
    return Tick ? Tick : 1;
}

} // namespace

void TPageSteps::Start()
{
    const win::DWORD now = win::GetTickCount();
    FTimeoutTick = NonZero(now);
    FMarkTick = now;
}

void TPageSteps::Mark()
{
    FMarkTick = win::GetTickCount();
}

void TPageSteps::Arm()
{
    FTimeoutTick = NonZero(win::GetTickCount());
}

bool TPageSteps::Expired(win::DWORD LimitMs) const
{
    return FTimeoutTick != 0 && zu::GetTickDiff(FTimeoutTick, win::GetTickCount()) > LimitMs;
}

bool TPageSteps::Wait(win::DWORD Ms, const bool &Opened, const vcl::TTracker &Alive)
{
    ++FWaitDepth;
    // Opened is a reference, so a handler that closes the page ends the loop at its next check.
    while (Opened && zu::GetTickDiff(FMarkTick, win::GetTickCount()) < Ms && !Application->Terminated()) {
        Application->HandleMessage();
        if (Alive.Deleted())
            return false; // freed while waiting: nothing of it may be touched
    }
    --FWaitDepth;
    return Opened;
}

bool TPageSteps::EmptyWebPage(web::TWebBrowser *Browser, win::DWORD LimitMs, const vcl::TTracker &Alive)
{
    if (!Browser->Navigate("about:blank"))
        return true;
    EnterWait();
    const win::DWORD start = win::GetTickCount();
    while (Browser->Browser() && Browser->Browser()->ReadyState() != web::TReadyState::Complete &&
           zu::GetTickDiff(start, win::GetTickCount()) < LimitMs && !Application->Terminated()) {
        Application->HandleMessage();
        if (Alive.Deleted())
            return false;
    }
    LeaveWait();
    return true;
}

bool TPageSteps::AskPassword(const vcl::TComponent *Page, const std::string &Prompt, std::string &Password,
                             const bool &Opened, const vcl::TTracker &Alive)
{
    const win::DWORD paused = FTimeoutTick;
    const win::DWORD spent = paused ? zu::GetTickDiff(paused, win::GetTickCount()) : 0;
    // With 0 here Expired stays false during the question, and a nonzero value afterwards shows
    // that a step armed anew.
    FTimeoutTick = 0;
    bool ok = false;
    {
        const TPageWait wait(Page);
        ok = InputQueryEx("提示信息", Prompt, Password, true, false, 0) && !wait.Ended();
    }
    if (Alive.Deleted())
        return false;
    // Moves the armed tick forward by the time the question stood: armed at 10000, asked at 13000
    // and answered at 60000 gives 57000, so 3000 ms still count as spent.
    if (paused && Opened && FTimeoutTick == 0)
        FTimeoutTick = NonZero(win::GetTickCount() - spent);
    return ok;
}
