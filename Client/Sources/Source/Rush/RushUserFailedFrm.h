// The dialog a rush player sees when he failed a level: the server's text
// and buttons to play the level again or to go back to the first level.
// Like the prize dialog it lives for the whole run and keeps levels by id,
// never a tile of the page (RushResultFrm.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "OXButton.h"
#include "RushResultFrm.h"
#include "RushUserPrizeFrm.h"

class TRushUserFailedForm : public TRushResultForm
{
public:
    explicit TRushUserFailedForm(vcl::TComponent *AOwner);
    ~TRushUserFailedForm() override;
    VCL_CLASS(TRushUserFailedForm)

    // The rank, the text to show, the level played and the first level.
    void SetLevels(uint32_t Rank, const std::string &Text, const std::optional<TRushResultLevel> &Cur,
                   const std::optional<TRushResultLevel> &First, TRushLevelEntry Enter);

    void OXWindowCustomDraw(vcl::TObject *Sender, vcl::TCanvas *Canvas);
    void CloseButtonClick(vcl::TObject *Sender);
    void RepeatCurLevelButtonClick(vcl::TObject *Sender);
    void GotoFirstLevelButtonClick(vcl::TObject *Sender);

    const std::string &Text() const { return FText; }
    uint32_t Rank() const { return FRank; }

    ox::TOXButton *RepeatCurLevelButton;
    ox::TOXButton *CloseButton;
    ox::TOXButton *GotoFirstLevelButton;

protected:
    void ForgetLevels() override { FFirst.reset(); }

private:
    uint32_t FRank = 0;
    std::string FText;
    std::optional<TRushResultLevel> FFirst;
};

// The dialog of the run, made on first use (no owner); null once the
// program is ending.
TRushUserFailedForm *GetRushUserFailedForm();
// The dialog when it was made already, else null (nothing is made).
TRushUserFailedForm *RushUserFailedFormIfMade();
