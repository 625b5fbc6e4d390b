// The quick-rush popup of a lost round: the level's name, the score and the
// rank at the table (or the server's text), and a button that queues the
// player on the first level again.
#pragma once

#include "QuickRushPopupFrm.h"

class TQuickRushUserFailedForm : public TQuickRushPopupForm
{
public:
    explicit TQuickRushUserFailedForm(vcl::TComponent *AOwner);
    VCL_CLASS(TQuickRushUserFailedForm)

    // Copies; the ready button shows when Tile is given and enterable.
    void SetResult(const TRaceResult &Result, const zu::TRushLevel &Level, TZRBRushLevelControl *Tile);
    void BtnGiveupClick();
    void BtnReadyClick();

    TZRBPictureButton *BtnGiveup;
    TZRBPictureButton *BtnReady;
    const TRaceResult &Result() const { return FResult; }

protected:
    bool DragsAt(int X, int Y) const override { return Y < 52 && X < BtnGiveup->Left(); }
    void PaintPopup(vcl::TCanvas *Canvas) override;

private:
    TRaceResult FResult;
    zu::TRushLevel FLevel;
};

TQuickRushUserFailedForm *GetQuickRushUserFailedForm();
