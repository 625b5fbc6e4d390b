// The quick-rush popup of a won round that is not the last: the level's
// name, score, rank and prizes, the next level the system is arranging a
// table on, and the arranging box counting down while the player waits.
// The rush page shows it once the next level's queue took the player and
// closes it when the next game starts.
#pragma once

#include "ArrangeAni.h"
#include "QuickRushPopupFrm.h"

class TQuickRushUserSuccess1Form : public TQuickRushPopupForm
{
public:
    static constexpr int32_t ArrangeSeconds = 15;

    explicit TQuickRushUserSuccess1Form(vcl::TComponent *AOwner);
    VCL_CLASS(TQuickRushUserSuccess1Form)

    void SetResult(const TRaceResult &Result, const TUserRushPrizeRec &Prize, const zu::TRushLevel &Level);
    // Copies the next level and watches its tile.
    void SetLevel(const zu::TRushLevel &NextLevel, TZRBRushLevelControl *NextTile);
    // The next level's id; 0 once the popup closed.
    uint32_t GetLevelId() const { return FNextLevel.BaseInfo.LevelId; }
    void BtnGiveupClick();

    TZRBPictureButton *BtnGiveup;
    TArrangeAni2 *ArrangeAni;

protected:
    bool DragsAt(int X, int Y) const override { return Y < 52 && X < BtnGiveup->Left(); }
    void PaintPopup(vcl::TCanvas *Canvas) override;
    void ShowModalTimerTimer() override;
    void DoHide() override;

private:
    TRaceResult FResult;
    TUserRushPrizeRec FPrize;
    zu::TRushLevel FLevel;
    zu::TRushLevel FNextLevel;
};

TQuickRushUserSuccess1Form *GetQuickRushUserSuccess1Form();
