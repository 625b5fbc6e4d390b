// The download dialog of the game update: the install's progress (the
// checks, the package downloads with the kilobytes so far, the install),
// its end with a five-second auto-close, and the cancel button, which the
// install itself disables while the unpacker puts files into place.
//
// One dialog at a time, top-level and modeless. Closing it cancels the
// update and lets the module go; the module's later reports never reach a
// dialog that is gone.
#pragma once

#include <string>

#include "BaseDialogFrm.h"
#include "OXButton.h"
#include "OXGroupBox.h"
#include "OXProgressBar.h"
#include "vcl/StdCtrls.h"

class TDownloadForm : public TBaseDialogForm
{
public:
    explicit TDownloadForm(vcl::TComponent *AOwner);
    ~TDownloadForm() override;
    VCL_CLASS(TDownloadForm)

    ox::TOXGroupBox *GroupBox;
    ox::TOXProgressBar *ProgressBar;
    vcl::TLabel *ProgressLabel;
    ox::TOXButton *CancelButton;

    // Starts the update of the stored game.
    void Start();
    // The module's progress.
    void UpdateProgress(uint8_t State, int32_t Position, int32_t Size, int32_t Code, const std::string &Message);
    void CancelButtonClick(vcl::TObject *Sender);

    std::string GameKey;
    std::string GameName;
    int SecondsLeft = 0;

protected:
    void AutoCloseTick() override;

private:
    void FormCloseQuery(vcl::TObject *Sender, bool &CanClose);
    void FormClose(vcl::TObject *Sender, vcl::TCloseAction &Action);
    bool FClosing = false;
};

extern TDownloadForm *DownloadForm;

// "1,234 KB": Bytes in kilobytes rounded up, with thousands separators.
std::string DownloadSizeText(int64_t Bytes);
