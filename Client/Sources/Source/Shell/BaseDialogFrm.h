// The base of the client's dialogs and message boxes: a base form with the
// dialog frame ("System.Window_Dialog", no border icons), centred on the
// screen, the four 32 x 32 message icons, and an auto-close countdown that
// descendants run through AutoCloseTimer and AutoCloseTick and show in the
// caption.
#pragma once

#include <string>

#include "BaseFrm.h"
#include "vcl/ExtCtrls.h"
#include "vcl/ImgList.h"

// The images of IconImgList, in this order.
enum TMessageIconIndex { miWarning = 0, miError = 1, miInformation = 2, miConfirmation = 3 };

class TBaseDialogForm : public TBaseForm
{
public:
    explicit TBaseDialogForm(vcl::TComponent *AOwner);
    VCL_CLASS(TBaseDialogForm)

    // Once a second while the timer runs: AutoCloseTick.
    void AutoCloseTimerTimer(vcl::TObject *Sender);
    // Caption := BaseCaption followed by "(Countdown)".
    void UpdateCountdownCaption();
    // Repaints the frame at once, then every control on it.
    void RepaintAll();

    vcl::TImageList *IconImgList;
    vcl::TTimer *AutoCloseTimer;

    // Seconds left of the auto-close countdown (0: none) and the caption
    // without it.
    int Countdown = 0;
    std::string BaseCaption;

protected:
    // A countdown step; nothing in the base.
    virtual void AutoCloseTick() {}
    // OnCreate and InitForm, then no countdown and no base caption.
    void DoCreate() override;
};

// Draws the four message icons (warning, error, information, confirmation)
// into the 32 x 32 list, in that order.
void AddMessageIcons(vcl::TImageList *List);
