// The skinned window frame: dropped on a form, it covers the form's whole
// client area, takes the form's own border and caption away and draws the
// skin's border, title bar (icon, caption, minimize / maximize / restore /
// close buttons) and background in their place. It also takes over moving,
// sizing, activation and the system menu of the form through a replaced
// window procedure of the form. Every other control of the form is a child
// of the frame and lives inside the border.
//
// A form is laid out as if the frame's client area were (10, 40, Width - 10,
// Height - 10); at load time the form is resized and the children shifted to
// the skin's real border sizes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OXSkinMgr.h"
#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

namespace ox {

class TOXCustomWindow;
class TOXDecorator;
class TOXPopupMenu;
class TOXScrollBarReplacerList;

enum TOXBorderIcon : unsigned { sbiMinimize = 1, sbiMaximize = 2 };
using TOXBorderIcons = unsigned;
enum TOXBorderStyle { sbsDialog = 0, sbsSizeable = 1 };

enum TOXWinZone : uint8_t {
    wzNone = 0,
    wzTopLeft = 1,
    wzTop = 2,
    wzTopRight = 3,
    wzLeft = 4,
    wzRight = 5,
    wzBottomLeft = 6,
    wzBottom = 7,
    wzBottomRight = 8,
    wzCaption = 9,
    wzIcon = 10,
    wzMinButton = 11,
    wzMaxButton = 12,
    wzCloseButton = 13,
};

enum TOXWinButtonKind { wbMin = 0, wbMax = 1, wbRestore = 2, wbClose = 3 };

using TCustomDrawEvent = std::function<void(vcl::TObject *Sender, vcl::TCanvas *Canvas)>;

struct TOXWinBorder
{
    int TopHeightNoMenu = 0;
    int TopLeftWidth = 0;
    int TopRightWidth = 0;
    int LeftWidth = 0;
    int RightWidth = 0;
    int BottomHeight = 0;
    TSkinImageElement TopLeft, TopRight, TopCenter;
    TSkinImageElement TopLeftInactive, TopRightInactive, TopCenterInactive;
    TSkinImageElement Left, Right, BottomLeft, BottomRight, BottomCenter;
};

struct TOXWinBackground
{
    bool FillImage = false;
    vcl::TRect Margins;
    vcl::TColor Color = 0;
    TSkinImageElement Image;
};

struct TOXWinButtonPos
{
    int Top = 0;
    vcl::TPoint Size;
    int RightSpace = 0;
};

struct TOXWinButtons
{
    bool ShowAllButtons = false;
    TOXWinButtonPos Min, Max, Close;
    TSkinImageElement MinImage, MaxImage, RestoreImage, CloseImage;
};

struct TOXWinSettings
{
    int IconTop = 0;
    int IconLeft = 0;
    int CaptionTop = 0;
    int CaptionLeft = 0;
    int CaptionLeftNoIcon = 0;
    vcl::TColor DominateTextColor = 0;
    vcl::TColor CaptionTextColor = 0;
    vcl::TColor CaptionInactiveTextColor = 0;
    bool CaptionBold = false;
    int TopRound = 0;
    int BottomRound = 0;
};

class TOXWinSkinCacher : public TSkinCacher
{
public:
    explicit TOXWinSkinCacher(TOXCustomWindow *Window);

    const TOXWinBorder &GetBorder();
    const TOXWinBackground &GetBackground();
    const TOXWinButtons &GetWinButtons();
    const TOXWinSettings &GetSettings();

protected:
    void Init() override {}
    void Reload() override;

private:
    TOXCustomWindow *FWindow;
    TOXWinBorder FBorder;
    TOXWinBackground FBackground;
    TOXWinButtons FButtons;
    TOXWinSettings FSettings;
};

class TOXCustomWindow : public vcl::TCustomControl
{
public:
    // The owner must be a form.
    explicit TOXCustomWindow(vcl::TComponent *AOwner);
    ~TOXCustomWindow() override;
    VCL_CLASS(TOXCustomWindow)

    void Loaded() override;
    void Repaint() override;

    // ---- skin key and look
    const std::string &NamePathStr() const { return FNamePathStr; }
    // The cached values follow the new key after the next skin load.
    void SetNamePathStr(const std::string &Value);
    TOXWinSkinCacher *SkinCacher() const { return FSkinCacher.get(); }
    TOXBorderIcons BorderIcons() const { return FBorderIcons; }
    // With sbiMaximize the style becomes sbsSizeable.
    void SetBorderIcons(TOXBorderIcons Value);
    TOXBorderStyle BorderStyle() const { return FBorderStyle; }
    // sbsDialog removes both border icons.
    void SetBorderStyle(TOXBorderStyle Value);
    // Off: the border bands do not size the form (the frame still moves it
    // by its caption); the main window turns it off.
    bool BorderSizing() const { return FBorderSizing; }
    void SetBorderSizing(bool Value) { FBorderSizing = Value; }
    bool ScreenSnap = true;
    bool ShowIcon() const { return FShowIcon; }
    void SetShowIcon(bool Value);
    std::string Caption() const;
    void SetCaption(const std::string &Value);
    vcl::TIcon *Icon() const { return FIcon.get(); }
    void SetIcon(vcl::TIcon *Value);
    TOXDecorator *Decorator() const { return FDecorator.get(); }
    TOXPopupMenu *SystemMenu() const { return FSystemMenu; }
    vcl::TCustomForm *Form() const { return FForm; }
    bool Active() const { return FActive; }
    void SetActive(bool Value);

    // Design size; taken from Width and Height at load when not set before.
    int DesignWidth = 0;
    int DesignHeight = 0;

    // ---- geometry
    void GetFrameClientRect(vcl::TRect &Rect);
    int GetTopHeight();
    void SetClientWidth(int Value);
    void SetClientHeight(int Value);
    void SetWindowState(vcl::TWindowState Value);
    vcl::TWindowState GetWindowState() const;
    vcl::TRect GetButtonRect(TOXWinButtonKind Kind);
    vcl::TRect GetIconRect();
    vcl::TRect GetBackgroundRect();
    bool IsIconShown();
    vcl::TGraphic *GetEffectiveIcon();
    void ReplaceScrollBars(const std::vector<vcl::TWinControl *> &Controls);
    TOXScrollBarReplacerList *ScrollBarReplacers() const { return FScrollBarReplacers.get(); }

    // ---- takeover and pointer
    void TakeOverForm();
    void HookFormWndProc();
    void UnhookFormWndProc();
    bool Hooked() const { return FNewWndProc != nullptr; }
    TOXWinZone HitTest(int X, int Y);
    // The caption's font: "Tahoma" 8 on the systems that have it by
    // default, "宋体" 9 on a Chinese system where that family is installed,
    // else the frame's own font; bold and coloured by the skin.
    void PrepareCaptionFont(vcl::TFont *Font);
    void MinButtonClick();
    void MaxButtonClick();
    void RestoreButtonClick();
    void CloseButtonClick();
    void BuildSystemMenu();
    void ShowSystemMenu();
    void SnapPosition(int &L, int &T);
    void SnapRect(vcl::TRect &R);
    void InvalidateButtons();
    TOXWinZone HoverZone() const { return FHoverZone; }
    TOXWinZone PressedZone() const { return FPressedZone; }
    bool HoverTimerRunning() const { return FHoverTimer && FHoverTimer->Enabled(); }

    TCustomDrawEvent OnCustomDraw;
    vcl::TNotifyEvent OnClickCloseBtn, OnClickMinBtn, OnClickMaxBtn, OnClickRestoreBtn;

protected:
    void Notification(vcl::TComponent *AComponent, vcl::TOperation Operation) override;
    void AdjustClientRect(vcl::TRect &Rect) override;
    void CreateParams(vcl::TCreateParams &Params) override;
    void Paint() override;
    void Resize() override;
    void DblClick() override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
    void WndProc(vcl::TMessage &Message) override;

private:
    void IconChanged(vcl::TObject *Sender);
    void AdjustFormSize();
    void ShiftDesignedControls();
    void PaintOffscreen();
    void PaintFrame(vcl::TCanvas *Canvas);
    void DrawTopBorder(vcl::TCanvas *Canvas);
    void DrawSideBorders(vcl::TCanvas *Canvas);
    void DrawBackground(vcl::TCanvas *Canvas);
    void DrawIcon(vcl::TCanvas *Canvas);
    void DrawCaption(vcl::TCanvas *Canvas);
    void DrawButtons(vcl::TCanvas *Canvas);
    void DrawButton(vcl::TCanvas *Canvas, TOXWinButtonKind Kind);
    bool IsButtonDisabled(TOXWinButtonKind Kind) const;
    void UpdateRegion();
    void BroadcastMessage(vcl::TWinControl *Parent, win::UINT Msg);
    bool IsFormSizable() const;
    bool SizesByBorder() const;
    vcl::TPoint GetCursorPosInForm() const;
    win::LRESULT FormWndProc(win::HWND Wnd, win::UINT Msg, win::WPARAM W, win::LPARAM L);
    win::LRESULT CallOldWndProc(win::HWND Wnd, win::UINT Msg, win::WPARAM W, win::LPARAM L);
    void StartHoverTimer();
    void StopHoverTimer();
    void HoverTimerTick(vcl::TObject *Sender);
    void IconClick();
    void AddSystemMenuItem(win::UINT Command);
    void SystemMenuItemClick(vcl::TObject *Sender);

    std::string FNamePathStr;
    std::unique_ptr<TOXWinSkinCacher> FSkinCacher;
    vcl::TCustomForm *FForm = nullptr;
    win::WNDPROC FOldWndProc = nullptr;
    win::WNDPROC FNewWndProc = nullptr;
    bool FMouseIsDown = false;
    bool FDblClickSeen = false;
    int FDragOffsetX = 0;
    int FDragOffsetY = 0;
    bool FMoved = false;
    TOXWinZone FPressedZone = wzNone;
    TOXWinZone FHoverZone = wzNone;
    bool FControlsShifted = false;
    bool FActive = true;
    bool FShowIcon = true;
    bool FBorderSizing = true;
    bool FDestroying = false;
    TOXBorderStyle FBorderStyle = sbsSizeable;
    TOXBorderIcons FBorderIcons = sbiMinimize | sbiMaximize;
    std::unique_ptr<vcl::TTimer> FHoverTimer;
    std::unique_ptr<vcl::TIcon> FIcon;
    TOXPopupMenu *FSystemMenu = nullptr; // owned through the component tree
    std::unique_ptr<TOXScrollBarReplacerList> FScrollBarReplacers;
    std::unique_ptr<TOXDecorator> FDecorator;
};

class TOXWindow : public TOXCustomWindow
{
public:
    using TOXCustomWindow::TOXCustomWindow;
    VCL_CLASS(TOXWindow)
};

} // namespace ox
