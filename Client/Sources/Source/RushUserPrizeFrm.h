// The dialog a rush player sees when he passed a level: the prize page of
// the web site, a button to play the level again and one to go on to the
// next level.
//
// The dialog is one form for the whole run, while the rush page and its
// level tiles come and go: it keeps the levels' ids, names and whether they
// were open, never a tile, and enters a level through the function the page
// gave it, which finds the page's tile at that moment (or nothing when the
// page is gone). The page closes the dialog when it closes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "BaseFrm.h"
#include "ZRBPictureButton.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Graphics.h"
#include "web/WebBrowserControl.h"

// A level as a result dialog remembers it.
struct TRushResultLevel
{
    uint32_t LevelId = 0;
    std::string Name;
    bool Enterable = false;
};
// Enters the level with this id as a click on its tile would; given by the
// page that opened the dialog.
using TRushLevelEntry = std::function<void(uint32_t LevelId)>;

// The four state pictures (normal, hover, pressed, disabled) of a picture
// button of the rush folder: Folder\00.png ... Folder\03.png of the game's
// rush images. Missing pictures leave their state empty.
void LoadRushButtonSkin(TZRBPictureButtonSkin &Skin, const std::string &ClassId, const std::string &Folder);

// Url + "?Param=" + Param, the value percent-encoded so that no character of
// it can end the value or start another.
std::string RushLinkWithParam(const std::string &Url, const std::string &Param);

class TRushUserPrizeForm : public TBaseForm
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
    // Shows the dialog a moment later (the caller never waits) and returns 1.
    int ShowModal() override;
    // Closes the dialog, drops a show still pending and forgets the page.
    void CloseResult();

    void OXWindowCustomDraw(vcl::TObject *Sender, vcl::TCanvas *Canvas);
    void ButtonClick(vcl::TObject *Sender);
    void ShowModalTimerTimer(vcl::TObject *Sender);

    // The address the prize page was asked for last.
    const std::string &PrizeUrl() const { return FPrizeUrl; }
    bool ShowPending() const { return ShowModalTimer->Enabled(); }

    web::TWebBrowser *WebBrowserUserPrize;
    vcl::TTimer *ShowModalTimer;
    TZRBPictureButton *PrizeCloseButton;
    TZRBPictureButton *RepeatButton;
    TZRBPictureButton *NextButton;

private:
    std::unique_ptr<vcl::TPicture> FBack;
    std::unique_ptr<TZRBPictureButtonSkin> FCloseSkin, FRepeatSkin, FNextSkin;
    std::optional<TRushResultLevel> FCur, FNext;
    TRushLevelEntry FEnter;
    std::optional<uint32_t> FPendingLevel;
    std::string FPrizeUrl;
};

// The dialog of the run, made on first use (no owner); null once the
// program is ending.
TRushUserPrizeForm *GetRushUserPrizeForm();
// The dialog when it was made already, else null (nothing is made).
TRushUserPrizeForm *RushUserPrizeFormIfMade();
