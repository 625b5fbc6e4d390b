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

// The boxes, built and laid out but not shown. Owner null: the application
// owns the box. FocusIndex counts the buttons shown, from 0, in the order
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

// The modeless boxes with a countdown that one page shows: they belong to
// the page and close when it closes, instead of counting down over the page
// that comes next. Boxes without a countdown wait for the player.
class TPageMessageBoxes
{
public:
    TPageMessageBoxes() = default;
    TPageMessageBoxes(const TPageMessageBoxes &) = delete;
    TPageMessageBoxes &operator=(const TPageMessageBoxes &) = delete;

    // ShowInfoMsgOwner; a box with a countdown is kept for CloseAll.
    void ShowInfo(vcl::TControl *Owner, const std::string &Msg, int Seconds);
    // Closes the kept boxes that are still up (each frees itself).
    void CloseAll();

private:
    struct TKept
    {
        TMessageInfoForm *Box;
        vcl::TTracker Alive;
    };
    std::vector<TKept> FBoxes;
};

// The message that tells the player a web address did not open because the
// desktop's browser program would not start (Error: the negative errno
// value), with the address to open by hand.
std::string BrowserFailureText(const std::string &Url, const std::string &Program, int Error);
// Shows that message in a box that does not wait and closes itself; the
// program hands it to win::SetBrowserFailureHandler.
void ReportBrowserFailure(const std::string &Url, const std::string &Program, int Error);
