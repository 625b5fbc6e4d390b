// The dialog a rush player sees when he passed a level: the prize page of
// the web site, a button to play the level again and one to go on to the
// next level. Like the failed level's dialog it is one form for the whole
// run and keeps levels by id, never a tile (RushResultFrm.h); the page
// closes the dialog when it closes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "RushResultFrm.h"
#include "ZRBPictureButton.h"
#include "vcl/Graphics.h"
#include "web/WebBrowserControl.h"

// The four state pictures (normal, hover, pressed, disabled) of a picture
// button of the rush folder: Folder\00.png ... Folder\03.png of the game's
// rush images. Missing pictures leave their state empty.
void LoadRushButtonSkin(TZRBPictureButtonSkin &Skin, const std::string &ClassId, const std::string &Folder);

// Percent-encodes every byte but the unreserved ones (letters, digits and
// "-._~"), for a value of an address's query.
std::string PercentEncode(std::string_view Bytes);
// Url + "?Param=" + Param, the value percent-encoded so that no character of
// it can end the value or start another.
std::string RushLinkWithParam(const std::string &Url, const std::string &Param);

class TRushUserPrizeForm : public TRushResultForm
{
public:
    explicit TRushUserPrizeForm(vcl::TComponent *AOwner);
    ~TRushUserPrizeForm() override;
    VCL_CLASS(TRushUserPrizeForm)

    // The background and the buttons' pictures of the match's game.
    void LoadImages(const std::string &ClassId);
    // The rank and the level played and the next one (none: no button).
    void SetLevels(uint32_t Rank, const std::optional<TRushResultLevel> &Cur,
                   const std::optional<TRushResultLevel> &Next, TRushLevelEntry Enter);

    void OXWindowCustomDraw(vcl::TObject *Sender, vcl::TCanvas *Canvas);
    void ButtonClick(vcl::TObject *Sender);

    // The address the prize page was asked for last.
    const std::string &PrizeUrl() const { return FPrizeUrl; }

    web::TWebBrowser *WebBrowserUserPrize;
    TZRBPictureButton *PrizeCloseButton;
    TZRBPictureButton *RepeatButton;
    TZRBPictureButton *NextButton;

protected:
    // The prize page of the own user loads as the dialog shows.
    void BeforeShow() override;
    void ForgetLevels() override { FNext.reset(); }

private:
    std::unique_ptr<vcl::TPicture> FBack;
    std::unique_ptr<TZRBPictureButtonSkin> FCloseSkin, FRepeatSkin, FNextSkin;
    std::optional<TRushResultLevel> FNext;
    std::string FPrizeUrl;
};

// The dialog of the run, made on first use (no owner); null once the
// program is ending.
TRushUserPrizeForm *GetRushUserPrizeForm();
// The dialog when it was made already, else null (nothing is made).
TRushUserPrizeForm *RushUserPrizeFormIfMade();
