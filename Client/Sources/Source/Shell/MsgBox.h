// The client's message boxes: a skinned dialog with the kind's icon, the
// message and a row of skinned buttons, with an optional auto-close
// countdown in the caption. TMessageForm is the modal box (ShowMessageDlg
// returns the button pressed); TMessageInfoForm the modeless one, which
// stays on top and frees itself once a button is clicked, it is closed or
// its countdown ends.
//
// A modal box that ends without a Cancel button to press (its countdown
// ran out, its close button, Escape with Cancel mapped to another button)
// answers No where there is a No button, else Abort where there is one.
//
// There is no help system: a Help button is never shown.
//
// Everything here runs on the user-interface thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "BaseDialogFrm.h"
#include "OXButton.h"
#include "vcl/Dialogs.h"
#include "vcl/StdCtrls.h"
#include "vcl/Tracker.h"

class TMessageForm : public TBaseDialogForm
{
public:
    explicit TMessageForm(vcl::TComponent *AOwner) : TBaseDialogForm(AOwner) {}
    VCL_CLASS(TMessageForm)

    vcl::TLabel *Message = nullptr;

protected:
    // One second less; at 0 the box ends with Cancel.
    void AutoCloseTick() override;
};

class TMessageInfoForm : public TBaseDialogForm
{
public:
    explicit TMessageInfoForm(vcl::TComponent *AOwner) : TBaseDialogForm(AOwner) {}
    VCL_CLASS(TMessageInfoForm)

    vcl::TLabel *Message = nullptr;

protected:
    // One second less; at 0 the box closes and frees itself.
    void AutoCloseTick() override;
    // Closing frees the box (after the message being handled).
    void DoClose(vcl::TCloseAction &Action) override;
};

// The boxes, built and laid out but not shown. The application owns the
// box: Owner only says where it shows (a modal box outlives an owner freed
// while it stands, and its loop still answers), except that a modeless box
// goes with its Owner (null: with the application). FocusIndex counts the buttons shown, from 0, in the order
// of the button kinds; that button takes the first tab place. Seconds 0:
// no countdown.
TMessageForm *CreateMessageForm(vcl::TComponent *Owner, const std::string &Msg, vcl::TMsgDlgType DlgType,
                                vcl::TMsgDlgButtons Buttons, int FocusIndex, int Seconds);
TMessageInfoForm *CreateMessageInfoForm(vcl::TComponent *Owner, const std::string &Msg, vcl::TMsgDlgType DlgType,
                                        vcl::TMsgDlgButtons Buttons, int FocusIndex, int Seconds);

// Shows the modal box centred on Owner (the screen when there is none or it
// is minimised) and returns its modal result.
int ShowMessageDlg(vcl::TControl *Owner, const std::string &Msg, vcl::TMsgDlgType DlgType,
                   vcl::TMsgDlgButtons Buttons, int FocusIndex, int Seconds);
// Shows the modeless box and returns at once.
void ShowMessageInfo(vcl::TControl *Owner, const std::string &Msg, vcl::TMsgDlgType DlgType,
                     vcl::TMsgDlgButtons Buttons, int FocusIndex, int Seconds);

int MsgDlg(const std::string &Msg, vcl::TMsgDlgType DlgType, vcl::TMsgDlgButtons Buttons, int FocusIndex,
           int Seconds);
int MsgDlgOwner(vcl::TControl *Owner, const std::string &Msg, vcl::TMsgDlgType DlgType,
                vcl::TMsgDlgButtons Buttons, int FocusIndex, int Seconds);
void MsgInfo(const std::string &Msg, vcl::TMsgDlgType DlgType, vcl::TMsgDlgButtons Buttons, int FocusIndex,
             int Seconds);
void MsgInfoOwner(vcl::TControl *Owner, const std::string &Msg, vcl::TMsgDlgType DlgType,
                  vcl::TMsgDlgButtons Buttons, int FocusIndex, int Seconds);
// Information with one OK button.
int ShowInfoDlg(const std::string &Msg, int Seconds);
int ShowInfoDlgOwner(vcl::TControl *Owner, const std::string &Msg, int Seconds);
void ShowInfoMsg(const std::string &Msg, int Seconds);
void ShowInfoMsgOwner(vcl::TControl *Owner, const std::string &Msg, int Seconds);

// The modeless boxes that one page shows. Those with a countdown belong to
// the page and close when it closes, instead of counting down over the
// page that comes next; a box without a countdown waits for the player.
// Boxes that come together (a room's entry: its welcome, a missing picture)
// show in turn, one at a time at the one place they share: each waits
// until the one before it is gone, and those still waiting go with the
// page.
class TPageMessageBoxes
{
public:
    TPageMessageBoxes() = default;
    ~TPageMessageBoxes();
    TPageMessageBoxes(const TPageMessageBoxes &) = delete;
    TPageMessageBoxes &operator=(const TPageMessageBoxes &) = delete;

    // ShowInfoMsgOwner; a box with a countdown is kept for CloseAll.
    void ShowInfo(vcl::TControl *Owner, const std::string &Msg, int Seconds);
    // The same once the boxes shown in turn before it are gone.
    void ShowInTurn(vcl::TControl *Owner, const std::string &Msg, int Seconds);
    // Closes the kept boxes that are still up (each frees itself) and drops
    // those waiting their turn.
    void CloseAll();

private:
    struct TKept
    {
        TMessageInfoForm *Box;
        vcl::TTracker Alive;
    };
    struct TWaiting
    {
        vcl::TControl *Owner;
        vcl::TTracker OwnerAlive;
        std::string Msg;
        int Seconds;
    };
    void ShowNext();
    void Unhook();
    std::vector<TKept> FBoxes;
    // The box shown in turn that stands now, and the boxes after it.
    TKept FShowing{nullptr, vcl::TTracker()};
    std::vector<TWaiting> FWaiting;
};

// ---------------------------------------------------------------- a page's waits

// The modal waits a page starts end with the page. A page runs each wait it
// starts (a box, a question, a dialog it opens, and whatever those open in
// turn) inside a TPageWait of its own; when the page closes, EndPageWaits
// ends the page's modal loops: the client's forms as Cancel (a box with No
// answers No), the platform's boxes as their Escape, at once, so that the
// code after the wait finds the page closed and returns, and what the page
// shows next (the drop message) stands in front. A form that refuses to
// close (a trade in flight) keeps its loop until it lets go.
//
// A loop belongs to the innermost wait that stood when it began. Loops that
// ran before the page's wait are not the page's; nor is a loop begun inside
// another page's wait, or inside a wait of no page (Page null: what the
// main window asks on its own, the tray's exit question, the boss key's
// dialog), even where that wait stands inside one of the page's: those stay
// and still answer the player. A page's loop that such a loop stands over
// ends too; it returns once the loops above it have, and a box of the
// client's goes from the screen at once.
//
// User-interface thread only; waits nest as the loops do.
class TPageWait
{
public:
    // Page null: a wait of no page.
    explicit TPageWait(const vcl::TComponent *Page);
    ~TPageWait();
    TPageWait(const TPageWait &) = delete;
    TPageWait &operator=(const TPageWait &) = delete;

    // The page closed while the wait stood.
    bool Ended() const { return FEnded; }

private:
    friend void EndPageWaits(const vcl::TComponent *Page);
    friend bool PageWaitStands(const vcl::TComponent *Page);
    const vcl::TComponent *FPage;
    // The forms in a modal loop and the platform box running when the wait
    // began.
    std::vector<vcl::TCustomForm *> FModalBefore;
    win::HWND FDialogBefore = nullptr;
    bool FEnded = false;
};

// The page closes: its waits
// end. Nothing when none stands.
void EndPageWaits(const vcl::TComponent *Page);
// Whether a wait of Page stands now.
bool PageWaitStands(const vcl::TComponent *Page);

// The message that tells the player a web address did not open because the
// desktop's browser program would not start (Error: the negative errno
// value), with the address to open by hand.
std::string BrowserFailureText(const std::string &Url, const std::string &Program, int Error);
// Shows that message in a box that does not wait and closes itself; the
// program hands it to win::SetBrowserFailureHandler.
void ReportBrowserFailure(const std::string &Url, const std::string &Program, int Error);
