// The web rush page (page kind 7): the rush hall whose levels are presented
// by the match's intro page, in which the player picks a level; the page
// names it in its "RushLevelID" field when it asks to close its window. The
// personal panel counts the level tokens too, and a detail button shows
// which level tokens the player holds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "RushIntroMatchFra.h"
#include "ZRBPictureButton.h"

TBaseFrame *MakeWebRushMatchPage(vcl::TComponent *Owner);

// The token detail popup: level names and their counts ("%d个"), shown at
// the anchor (screen) with the anchor's width; empty lists show the
// explanation that no token is held. Replaceable (tests).
using TRushTokenDetailPopup = std::function<void(const std::vector<std::string> &LevelNames,
                                                 const std::vector<std::string> &TokenCounts, int Left, int Top,
                                                 int Width)>;
void SetRushTokenDetailPopup(TRushTokenDetailPopup Popup);

class TWebRushMatchFrame : public TRushIntroMatchFrame
{
public:
    explicit TWebRushMatchFrame(vcl::TComponent *AOwner);
    ~TWebRushMatchFrame() override;
    VCL_CLASS(TWebRushMatchFrame)

    // ".../WebRush/Match<id>.html?Status=<count text of each level, by commas>".
    std::string IntroPageUrl() const override;
    // The page picked the level at Index.
    void EnterLevelFromPage(int Index);
    void ShowTokenDetail();
    void DetailButtonClick() { ShowTokenDetail(); }
    // The token popup goes with the page.
    void CloseFrame() override;

    vcl::TImage *ArrowImage5;
    vcl::TLabel *Label6;
    vcl::TLabel *LingPaiCountLabel;
    TZRBPictureButton *DetailButton;

protected:
    int PageKind() const override { return pkWebRushMatch; }
    void IntroPageClosing(const web::TPageFields &Fields) override;
    void UpdateOwnLabels() override;
    void LoadArrowImages() override;
    void HallDisplayed() override;
    bool PageMayAct() override;
    void Resize() override;

private:
    std::unique_ptr<TZRBPictureButtonSkin> FDetailSkin;
};
