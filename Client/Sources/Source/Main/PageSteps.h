// The step clock of a page that logs in to a server step by step (the card
// room, the big room, the rush pages, the battle hall and room): the tick
// its waits count from, the time-out a sent request arms until the answer
// comes, and the wait itself.
//
// Handlers wait inside the page (Wait pumps messages), so the page may be
// closed, or even freed, during a wait. The page holds its clock as a
// member; Wait and AskPassword therefore touch nothing of it once the
// page's tracker says the page is gone, and the caller returns at once.
#pragma once

#include <string>

#include "vcl/Tracker.h"
#include "win/WinTypes.h"

namespace vcl {
class TComponent;
}
namespace web {
class TWebBrowser;
}

// After any wait that serves messages (a question, a modal form, a loop of
// its own), whether the page that waited may go on: any message may have
// closed the page or freed it. The page's tracker answers first; only a page
// it says lives is asked whether it is still open. Asked outside the page on
// purpose: calling a member function of a freed page is already a use of
// it (a checked build reads the object to make the call), so after a wait
// nothing of the page, not even such a check, comes before this one.
template <class TPage> bool PageLives(const vcl::TTracker &Alive, const TPage *Page)
{
    return !Alive.Deleted() && Page->Opened();
}

class TPageSteps
{
public:
    // A step starts now: its waits count from now and its time-out runs.
    void Start();
    // Waits count from now (the time-out is left as it stands).
    void Mark();
    void ResetMark() { FMarkTick = 0; }

    // The answer must come within the page's limit from now.
    void Arm();
    void Disarm() { FTimeoutTick = 0; }
    bool Armed() const { return FTimeoutTick != 0; }
    // When the running time-out was armed; 0 when none runs.
    win::DWORD ArmedTick() const { return FTimeoutTick; }
    // A time-out runs and more than LimitMs passed since it was armed.
    bool Expired(win::DWORD LimitMs) const;

    // Pumps messages until Ms passed since the mark, Opened turned false or
    // the application ends. False when the page was closed or freed
    // meanwhile (Alive, the page's tracker, tells which; once freed nothing
    // of the page, this clock among it, is touched again).
    bool Wait(win::DWORD Ms, const bool &Opened, const vcl::TTracker &Alive);
    // A wait is running (the tests advance their clock meanwhile).
    bool Waiting() const { return FWaitDepth > 0; }
    // A wait of the page's own (a loop of its own that pumps messages)
    // counts as one too; a page freed during it leaves without LeaveWait.
    void EnterWait() { ++FWaitDepth; }
    void LeaveWait() { --FWaitDepth; }
    // Empties a closing page's web page: Browser goes to "about:blank" and
    // messages are served until its engine says it is done, LimitMs passed
    // or the application ends (an engine that never says so holds the close
    // no longer than that). A wait of the page's own. False when the page
    // was freed meanwhile (Alive): nothing of it may be touched then.
    bool EmptyWebPage(web::TWebBrowser *Browser, win::DWORD LimitMs, const vcl::TTracker &Alive);

    // Asks a password; the time the player takes to type is no silence of
    // the server, so the time-out stands still while the question is open
    // and goes on from where it stood (unless a step armed a new one
    // meanwhile or the page closed). The question is a wait of Page: it
    // ends (false) when the page closes. The caller checks afterwards
    // whether the page lives.
    bool AskPassword(const vcl::TComponent *Page, const std::string &Prompt, std::string &Password,
                     const bool &Opened, const vcl::TTracker &Alive);

private:
    win::DWORD FMarkTick = 0;
    win::DWORD FTimeoutTick = 0;
    int FWaitDepth = 0;
};
