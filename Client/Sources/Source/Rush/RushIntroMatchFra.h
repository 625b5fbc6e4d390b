// What the quick and web rush pages (kinds 6 and 7) add to the rush hall:
// the levels are presented by a local page of the match's game (the intro
// page) in a browser control over the level list, whose tiles stay hidden
// and keep the levels' state. The page speaks to the hall in one way only:
// it asks to close its window, and the hall then reads the named fields of
// its form (the quick rush's "OptType", the web rush's "RushLevelID");
// the close itself is always refused. The page cannot navigate away from
// the installation's files and has no other way into the program.
#pragma once

#include <cstdint>
#include <string>

#include "RushMatchFra.h"
#include "web/WebBrowser.h"

class TZRBWebBrowser;

class TRushIntroMatchFrame : public TRushMatchFrame
{
public:
    // How long the close waits for the emptied page.
    static constexpr win::DWORD BlankPageWaitMs = 2000;

    TRushIntroMatchFrame(vcl::TComponent *AOwner, const std::string &Name);
    VCL_CLASS(TRushIntroMatchFrame)

    void CloseFrame() override;
    // The intro page's address (empty when the match has no game).
    virtual std::string IntroPageUrl() const = 0;

    TZRBWebBrowser *WebBrowserGameIntro;

protected:
    void Resize() override;
    void HallDisplayed() override;
    // The page asked to close its window; Cancel is already set.
    virtual void IntroPageClosing(const web::TPageFields &Fields) = 0;
    // "file:///" address of File under the game's rush picture folder, with
    // Query (already encoded) after "?"; empty when File is no file there.
    std::string IntroFileUrl(const std::string &File, const std::string &Query) const;
    // Nothing may start from the page while the arranging box, a prize
    // popup or the game is up.
    virtual bool PageMayAct();

private:
    void WebBrowserGameIntroWindowClosing(const web::TPageFields &Fields, bool &Cancel);
};

// A page field as a whole number within [Min, Max]; false for a missing
// field, a text that is not a number or a number outside the range.
bool IntroFieldValue(const web::TPageFields &Fields, const char *Name, int64_t Min, int64_t Max, int64_t &Value);
