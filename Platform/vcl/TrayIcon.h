// The program's icon in the desktop's notification area: its picture, its
// tip, a popup menu on the right button, click and double-click events and
// balloon messages. It stands on the tray of the presenter that runs (the
// on-screen presenter's system tray, or the headless presenter's own tray in
// tests; see win/WinTray.h).
#pragma once

#include <memory>
#include <string>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "vcl/Menus.h"

namespace vcl {

class TTrayIcon : public TComponent
{
public:
    explicit TTrayIcon(TComponent *AOwner);
    ~TTrayIcon() override;
    VCL_CLASS(TTrayIcon)

    // The picture in the tray: this icon, or the application's when empty.
    TIcon *Icon() const { return FIcon.get(); }
    void SetIcon(TIcon *Value);
    // The tip (GBK), cut to the tray's 127 bytes at a character boundary.
    const std::string &Hint() const { return FHint; }
    void SetHint(const std::string &Value);
    // Shown at the pointer when the right button is released on the icon.
    TPopupMenu *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu *Value);
    // Puts the icon in the tray or takes it out. Visible stays false when the
    // desktop has no tray to take the icon (LastTrayError says why), so a
    // caller never hides its window behind an icon that is not there.
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);

    // The balloon: title and text (GBK) and how long it stays (ms, 0: the
    // desktop's choice); ShowBalloonHint shows it while the icon is visible,
    // and answers false where it cannot reach the user (no icon, or a
    // desktop without a notification service): the caller shows it
    // another way.
    std::string BalloonTitle;
    std::string BalloonHint;
    unsigned BalloonTimeout = 10000;
    bool ShowBalloonHint();

    // Left button: OnMouseDown, OnMouseUp and OnClick on its release; a
    // double click gives OnDblClick (its second release no second OnClick).
    // The right button's release gives OnMouseUp, then the popup menu.
    // X and Y are the pointer's screen position.
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

    // The window the tray's messages come to (for tests).
    win::HWND Handle() const { return FWindow; }
    static constexpr win::UINT IconId = 1;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    void WndProc(TMessage &Message);
    void MouseMessage(win::UINT Msg);
    bool Notify(win::DWORD Message, win::UINT Flags);
    void IconChanged(TObject *Sender);

    win::HWND FWindow = nullptr;
    std::unique_ptr<TIcon> FIcon;
    std::string FHint;
    TPopupMenu *FPopupMenu = nullptr;
    bool FVisible = false;
    bool FAfterDblClick = false;
};

} // namespace vcl
