// The card-game guide: a borderless window showing a local page of the skin
// ("Skin\PopShortcut\html\guid1.htm") that leads new players to card games
// and rush matches. The page tells the client what to do through hidden
// fields read when it asks to close its window: "OptType" 0 closes the
// guide, 1 (rush) or 2 (card) enters the area "AreaID", 3 stores
// "CheckValue" (1: do not show the guide after log-in again). It opens once
// after log-in while "PopShortcut" of the folder's "Config.ini" is on, and
// whenever the player clicks the small looping badge (TCardShortcutAni)
// that the main window shows in its bottom-right corner.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "HallShellHost.h"
#include "ZRCPngAnimation.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "web/WebBrowser.h"

class TZRBWebBrowser;
namespace ox {
class TOXBeveler;
}

class TCardGameShortcutFrm : public vcl::TForm
{
public:
    static constexpr int FormWidth = 848;
    static constexpr int FormHeight = 616;

    explicit TCardGameShortcutFrm(vcl::TComponent *AOwner);
    ~TCardGameShortcutFrm() override;
    VCL_CLASS(TCardGameShortcutFrm)

    // Made at the first show.
    TZRBWebBrowser *WebBrowserGuide = nullptr;
    ox::TOXBeveler *OXBevelerTitle;
    vcl::TImage *ImageTitle;

    std::string SkinDir;
    bool ShowAtStart = false;
    bool Busy = false;
    uint8_t OptType = 0;
    int32_t PendingAreaId = -1;
    // The page picked an area while the guide stood modal: it is entered
    // when the modal loop has ended (ShowCardGameShortcut).
    bool EnterAfterModal = false;
    uint8_t CheckValue = 0;

    // The guide page's address (with its "CheckValue" query).
    std::string GuideUrl() const;

    // True when the page asked for the rush area AreaId (nothing changes).
    bool IsPendingRushArea(int32_t AreaId) const;
    // The same test; the request is dropped in every case.
    bool TakePendingRushArea(int32_t AreaId);

    // The page asked to close its window (the close is always cancelled).
    void WebBrowserGuideWindowClosing(const web::TPageFields &Fields, bool &Cancel);

    // A rush page of the area that takes the request (its check-enter timer
    // enabled); unset or False: the card list enters the area.
    std::function<bool(int32_t AreaId)> EnterRushArea;
    // Shows the guide beside the main window (the badge's click).
    void ShowModeless();
    // Enters the area the page picked (a rush page that takes it, else the
    // card list); False when neither could.
    bool EnterPendingArea();

protected:
    void DoShow() override;

private:
    void CreateBrowser();
};

extern TCardGameShortcutFrm *CardGameShortcutFrm;

// After the main window shows: the guide, modally, when it is to show at
// start and is not showing already.
void ShowCardGameShortcut();

// The badge: a looping frame animation of "Skin\PopShortcut\Ani\%.2d.png"
// (pace and frame lengths from "Config.ini", section "Ani"), its window
// shaped by the first frame without its magenta background. Its upper part
// drags it; a click below opens the guide.
class TCardShortcutAni : public vcl::TCustomControl
{
public:
    static constexpr int MaxFrameCount = 100;
    static constexpr vcl::TColor KeyColor = 0xFF00FF;

    explicit TCardShortcutAni(vcl::TComponent *AOwner);
    ~TCardShortcutAni() override;
    VCL_CLASS(TCardShortcutAni)

    void LoadAnimation();
    // Bottom-right of a main window W x H; shown only from 1000 x 700.
    void UpdatePosition(int W, int H);
    void Play();

    std::string SkinDir;
    TPngAnimationPic AniPicture;
    TTemplatePngAnimation *Animation = nullptr;

    void WndProc(vcl::TMessage &Message) override;
};

// Makes the main window create the badge (with its frames) on its frame.
void InstallCardShortcutCompanion();
