// The dialog a rush player sees when he failed a level: the server's text
// and buttons to play the level again or to go back to the first level.
// Like the prize dialog it lives for the whole run and keeps levels by id,
// never a tile of the page (RushUserPrizeFrm.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "BaseFrm.h"
#include "OXButton.h"
#include "RushUserPrizeFrm.h"
#include "vcl/ExtCtrls.h"

class TRushUserFailedForm : public TBaseForm
{
public:
    explicit TRushUserFailedForm(vcl::TComponent *AOwner);
    ~TRushUserFailedForm() override;
    VCL_CLASS(TRushUserFailedForm)

    // The rank, the text to show, the level played and the first level.
    void SetLevels(uint32_t Rank, const std::string &Text, const std::optional<TRushResultLevel> &Cur,
                   const std::optional<TRushResultLevel> &First, TRushLevelEntry Enter);
    // Shows the dialog a moment later (the caller never waits) and returns 1.
    int ShowModal() override;
    // Closes the dialog, drops a show still pending and forgets the page.
    void CloseResult();

    void OXWindowCustomDraw(vcl::TObject *Sender, vcl::TCanvas *Canvas);
    void CloseButtonClick(vcl::TObject *Sender);
    void RepeatCurLevelButtonClick(vcl::TObject *Sender);
    void GotoFirstLevelButtonClick(vcl::TObject *Sender);
    void ShowModalTimerTimer(vcl::TObject *Sender);

    const std::string &Text() const { return FText; }
    uint32_t Rank() const { return FRank; }
    bool ShowPending() const { return ShowModalTimer->Enabled(); }

    ox::TOXButton *RepeatCurLevelButton;
    ox::TOXButton *CloseButton;
    ox::TOXButton *GotoFirstLevelButton;
    vcl::TTimer *ShowModalTimer;

private:
    void Leave(const std::optional<TRushResultLevel> &Level);

    uint32_t FRank = 0;
    std::string FText;
    std::optional<TRushResultLevel> FCur, FFirst;
    TRushLevelEntry FEnter;
    std::optional<uint32_t> FPendingLevel;
};

// The dialog of the run, made on first use (no owner); null once the
// program is ending.
TRushUserFailedForm *GetRushUserFailedForm();
// The dialog when it was made already, else null (nothing is made).
TRushUserFailedForm *RushUserFailedFormIfMade();
