// The quick-rush champion's certificate: the player's name, the final
// score, the prizes and the date, share items that open the portal's share
// pages in the browser, and a button that starts the match again from the
// first level.
#pragma once

#include "QuickRushPopupFrm.h"
#include "RushUserPrizeFrm.h"

class TQuickRushUserSuccess2Form : public TQuickRushPopupForm
{
public:
    static constexpr int MaxShareItems = 9;

    explicit TQuickRushUserSuccess2Form(vcl::TComponent *AOwner);
    ~TQuickRushUserSuccess2Form() override;
    VCL_CLASS(TQuickRushUserSuccess2Form)

    // Copies; the continue button shows when Tile is given and enterable.
    void SetResult(const TRaceResult &Result, const TUserRushPrizeRec &Prize, const zu::TRushLevel &Level,
                   TZRBRushLevelControl *Tile);
    void BtnExitClick();
    void BtnContinueClick();
    void ShareItemClick(vcl::TObject *Sender);
    // Item Index's address with the placeholders put in (empty for no item).
    std::string ShareUrl(int Index) const;

    TZRBPictureButton *BtnExit;
    TZRBPictureButton *BtnContinue;
    const std::vector<vcl::TImage *> &ShareItems() const { return FItems; }
    // The match the certificate names: the folder's setting, else the
    // portal's own group match.
    const std::string &MatchName() const { return FMatchName; }
    // The prizes of the last SetResult.
    const TUserRushPrizeRec &Prize() const { return FPrize; }

protected:
    // The band above the buttons drags the window, except where a share
    // item lies in it: the item takes its click.
    bool DragsAt(int X, int Y) const override;
    void PaintPopup(vcl::TCanvas *Canvas) override;

private:
    void LoadShareItems();

    int FBackLeft = 0;
    int FBackTop = 0;
    std::vector<std::string> FUrls;
    std::string FMatchName;
    std::vector<vcl::TImage *> FItems; // owned here
    std::shared_ptr<vcl::TGraphic> FSecondBack;
    TRaceResult FResult;
    TUserRushPrizeRec FPrize;
    zu::TRushLevel FLevel;
};

TQuickRushUserSuccess2Form *GetQuickRushUserSuccess2Form();
