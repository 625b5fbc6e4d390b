/*
 * Shows an icon in the notification area and turns the tray's messages into events. Picture, tip,
 * balloon and visibility go out through Notify, which fills a new record from the current fields;
 * its flags say which of them the tray should take. The user's actions come back as messages to
 * the object's own window, through WndProc to MouseMessage and on to the handlers or the popup
 * menu. While FVisible is false, new values are just stored, and the next SetVisible(true) sends
 * picture and tip.
 */
#include "vcl/TrayIcon.h"

#include <algorithm>
#include <cstring>

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "win/WinGbkText.h"
#include "win/WinScreen.h"
#include "win/WinTray.h"

namespace vcl {

using namespace win;

namespace {

constexpr UINT WM_TRAYNOTIFY = WM_USER + 1;

// Text copied into a fixed field, cut at a character boundary and ended.
void CopyField(char *Field, size_t Size, const std::string &Text)
{
    size_t n = 0;
    while (n < Text.size()) {
        // Size must be at least 1, as one byte is kept for the end mark. With Size 128, a two-byte
        // character at n = 126 would reach 128, past 127, so the copy stops at 126 bytes.
        const size_t len = GbkCharLength(Text, n);
        if (n + len > Size - 1)
            break;
        n += len;
    }
    std::memcpy(Field, Text.data(), n);
    Field[n] = '\0';
}

} // namespace

TTrayIcon::TTrayIcon(TComponent *AOwner) : TComponent(AOwner)
{
    FIcon = std::make_unique<TIcon>();
    FIcon->OnChange = [this](TObject *Sender) { IconChanged(Sender); };
    FWindow = AllocateHWnd([this](TMessage &M) { WndProc(M); });
}

TTrayIcon::~TTrayIcon()
{
    // The icon leaves the tray first, since removing it still needs FWindow.
    SetVisible(false);
    // The menu may outlive this object and must not notify it afterwards.
    if (FPopupMenu)
        FPopupMenu->RemoveFreeNotification(this);
    DeallocateHWnd(FWindow);
}

void TTrayIcon::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FPopupMenu)
        FPopupMenu = nullptr;
}

bool TTrayIcon::Notify(DWORD Message, UINT Flags)
{
    NOTIFYICONDATAA n;
    n.hWnd = FWindow;
    n.uID = IconId;
    n.uFlags = Flags;
    n.uCallbackMessage = WM_TRAYNOTIFY;
    // The picture lives in this call's frame and hIcon points at it, so that pointer holds just
    // until Notify returns.
    TSurface picture = FIcon->Empty() && Application && Application->Icon() ? Application->Icon()->Pixels()
                                                                               : FIcon->Pixels();
    n.hIcon = &picture;
    CopyField(n.szTip, sizeof n.szTip, FHint);
    CopyField(n.szInfoTitle, sizeof n.szInfoTitle, BalloonTitle);
    CopyField(n.szInfo, sizeof n.szInfo, BalloonHint);
    n.uTimeout = BalloonTimeout;
    return Shell_NotifyIconA(Message, &n) != FALSE;
}

void TTrayIcon::SetVisible(bool Value)
{
    if (Value == FVisible)
        return;
    // A refused add leaves FVisible false, so a later SetVisible(true) tries again.
    if (Value)
        FVisible = Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    else {
        Notify(NIM_DELETE, 0);
        FVisible = false;
    }
}

void TTrayIcon::SetIcon(TIcon *Value)
{
    FIcon->Assign(Value); // the change event updates the tray
}

void TTrayIcon::IconChanged(TObject *)
{
    if (FVisible)
        Notify(NIM_MODIFY, NIF_ICON);
}

void TTrayIcon::SetHint(const std::string &Value)
{
    // Cut before comparing: a text that differs from the old one just beyond the cut sends nothing
    // to the tray.
    char cut[128];
    CopyField(cut, sizeof cut, Value);
    if (FHint == cut)
        return;
    FHint = cut;
    if (FVisible)
        Notify(NIM_MODIFY, NIF_TIP);
}

void TTrayIcon::SetPopupMenu(TPopupMenu *Value)
{
    if (Value == FPopupMenu)
        return;
    if (FPopupMenu)
        FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = Value;
    if (FPopupMenu)
        FPopupMenu->FreeNotification(this);
}

bool TTrayIcon::ShowBalloonHint()
{
    if (!FVisible)
        return false;
    return Notify(NIM_MODIFY, NIF_INFO) && TrayBalloonsShown();
}

void TTrayIcon::WndProc(TMessage &Message)
{
    if (Message.Msg == WM_TRAYNOTIFY && Message.WParam == IconId) {
        MouseMessage(static_cast<UINT>(Message.LParam));
        return;
    }
    Message.Result = DefWindowProcA(FWindow, Message.Msg, Message.WParam, Message.LParam);
}

void TTrayIcon::MouseMessage(UINT Msg)
{
    POINT p{};
    GetCursorPos(&p);
    auto mouse = [&](const TMouseEvent &Event, TMouseButton Button, TShiftState Shift) {
        if (Event)
            Event(this, Button, Shift, p.x, p.y);
    };
    switch (Msg) {
    case WM_LBUTTONDOWN:
        mouse(OnMouseDown, mbLeft, ssLeft);
        break;
    case WM_LBUTTONDBLCLK:
        // A double click arrives as down, up, double click, up. The first release gives OnClick;
        // this flag makes the second release clear it instead.
        FAfterDblClick = true;
        if (OnDblClick)
            OnDblClick(this);
        break;
    case WM_LBUTTONUP:
        mouse(OnMouseUp, mbLeft, 0);
        if (FAfterDblClick)
            FAfterDblClick = false;
        else if (OnClick)
            OnClick(this);
        break;
    case WM_RBUTTONDOWN:
        mouse(OnMouseDown, mbRight, ssRight);
        break;
    case WM_RBUTTONUP:
        mouse(OnMouseUp, mbRight, 0);
        if (FPopupMenu && FPopupMenu->AutoPopup) {
            FPopupMenu->PopupComponent = this;
            FPopupMenu->Popup(p.x, p.y);
        }
        break;
    default:
        break;
    }
}

} // namespace vcl
