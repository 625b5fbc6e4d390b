// The quit page: when the player leaves the hall, a borderless window in the
// middle of the screen shows the URL table's "CloseAd" page (normally an
// advertisement) for five seconds, or until the page closes itself or fails
// to load. The main window's keep-alives pause while it is on screen.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "web/WebBrowserControl.h"

class TUserQuitForm : public vcl::TForm
{
public:
    static constexpr unsigned ShowTime = 5000;
    static constexpr unsigned CheckInterval = 500;

    explicit TUserQuitForm(vcl::TComponent *AOwner);
    ~TUserQuitForm() override;
    VCL_CLASS(TUserQuitForm)

    // Notes the time, starts the close check and loads Url; an address
    // that cannot load ends the window at once.
    void LoadUrl(const std::string &Url);
    // False when the window ended before it was shown.
    bool Ended() const { return FEnded; }

    web::TWebBrowser *AdWebBrowser = nullptr;
    vcl::TTimer *TimerCheckClose = nullptr;

    void TimerCheckCloseTimer(vcl::TObject *Sender);

private:
    void End();

    uint32_t FLoadTick = 0;
    bool FEnded = false;
};

// Shows the page of Url (nothing for an empty one) modally and frees the
// window when it ends.
void ShowUserQuitForm(const std::string &Url);
// The same for the URL table's "CloseAd".
void ShowUserQuitForm();
bool IsUserQuitFormVisible();
// Lets the main window show it at the exit and ask whether it is on screen.
void ConnectUserQuitForm();
