// The menu controls (an entry of a menu bar) and the drop shadow strips.
#include "OXMenu.h"

#include <algorithm>

#include "vcl/GraphColor.h"
#include "vcl/Menus.h"
#include "win/WinGdi.h"

namespace ox {

using vcl::TMessage;

namespace {

// A canvas to measure texts on before any window exists.
vcl::TCanvas *MeasureCanvas()
{
    // Built on the first call and kept for the rest of the run. One pixel is enough, because the
    // canvas only supplies a device context for measuring and nothing is drawn on it.
    static vcl::TBitmap *b = [] {
        auto *bmp = new vcl::TBitmap;
        bmp->SetSize(1, 1);
        return bmp;
    }();
    return b->Canvas();
}

// DT_CALCRECT makes DrawTextA compute the rectangle instead of drawing. The rectangle starts at
// 0,0, so Right and Bottom of the result are the width and height of the text.
vcl::TRect MeasureText(vcl::TFont *Font, const std::string &Text)
{
    vcl::TCanvas *c = MeasureCanvas();
    c->SetFont(Font);
    win::RECT r{0, 0, 0, 0};
    win::DrawTextA(c->Handle(), Text.c_str(), -1, &r, win::DT_CALCRECT);
    return vcl::TRect(r);
}

bool IsWindows2000()
{
    win::OSVERSIONINFOA v;
    return win::GetVersionExA(&v) && v.dwPlatformId == win::VER_PLATFORM_WIN32_NT && v.dwMajorVersion == 5 &&
           v.dwMinorVersion == 0;
}

} // namespace

// ---------------------------------------------------------------- TOXMenuControl

TOXMenuControl::TOXMenuControl(vcl::TComponent *AOwner) : vcl::TGraphicControl(AOwner)
{
    ControlStyle = 0;
    SetFont(GetMenuFont());
    FParentFont = false;
}

TOXMenuControl::~TOXMenuControl() = default;

// Null when the parent is missing or is not a menu bar, so callers test the result.
TOXMenuBar *TOXMenuControl::Bar() const
{
    return dynamic_cast<TOXMenuBar *>(Parent());
}

// A control without a menu object counts as disabled. Code that has passed this test may therefore
// use the menu object without a null check of its own.
bool TOXMenuControl::ObjectEnabled() const
{
    return FMenuObject && FMenuObject->GetEnabled();
}

void TOXMenuControl::SetSelected(bool Value)
{
    if (Value == FSelected)
        return;
    // The field must change before the broadcast. The message also comes back to this control,
    // whose WndProc calls SetSelected(true) again, and the comparison above then ends the
    // recursion. The siblings find another control's pointer in LParam and deselect themselves.
    FSelected = Value;
    if (Value && Parent()) {
        TMessage m{CM_OXMENUSELECT, 0, reinterpret_cast<win::LPARAM>(this), 0};
        Parent()->Broadcast(m);
    }
    Invalidate();
}

void TOXMenuControl::Click()
{
    // Posted rather than sent, so the bar reacts only after the current input message has been
    // handled. A parent without a window handle gets no message.
    if (Parent() && Parent()->HandleAllocated())
        win::PostMessageA(Parent()->Handle(), CM_OXMENUCLICK, 0, reinterpret_cast<win::LPARAM>(this));
}

void TOXMenuControl::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case CM_OXMENUSELECT:
        SetSelected(M.LParam == reinterpret_cast<win::LPARAM>(this));
        return;
    case vcl::CM_TEXTCHANGED:
        // The inherited handling comes first. Then the control is measured with its new text, and
        // only then can the bar lay out its items with the new size.
        vcl::TGraphicControl::WndProc(M);
        UpdateBounds();
        if (TOXMenuBar *bar = Bar())
            bar->ArrangeItemsGuarded();
        return;
    case vcl::CM_MOUSEENTER:
        vcl::TGraphicControl::WndProc(M);
        MouseEnter();
        return;
    case vcl::CM_MOUSELEAVE:
        vcl::TGraphicControl::WndProc(M);
        MouseLeave();
        return;
    case vcl::CM_ENABLEDCHANGED:
        MouseCheck();
        break;
    case win::WM_ERASEBKGND:
        // At run time the background is not erased, which avoids a flash before Paint. In the
        // designer the message goes on to the inherited handling.
        if (!IsDesigning(this))
            return;
        break;
    }
    vcl::TGraphicControl::WndProc(M);
}

void TOXMenuControl::MouseEnter()
{
    // While a window holds the mouse capture, passing over the control leaves the selection as it
    // is.
    if (IsDesigning(this) || !ObjectEnabled() || win::GetCapture())
        return;
    FMouseInControl = true;
    SetSelected(true);
}

void TOXMenuControl::MouseLeave()
{
    if (IsDesigning(this) || !FMouseInControl || !ObjectEnabled())
        return;
    FMouseInControl = false;
    // An item whose sub-menu is open stays selected when the pointer moves away, for instance into
    // that sub-menu.
    if (!FSubMenu)
        SetSelected(false);
}

void TOXMenuControl::MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y)
{
    vcl::TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (Button == vcl::mbLeft && ObjectEnabled())
        FPressed = true;
}

void TOXMenuControl::MouseMove(vcl::TShiftState Shift, int X, int Y)
{
    vcl::TGraphicControl::MouseMove(Shift, X, Y);
    // Asks for the real pointer position only while neither flag is set, so a press in progress
    // and a known hover are left alone.
    if (!FPressed && !FMouseInControl)
        MouseCheck();
}

void TOXMenuControl::MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y)
{
    vcl::TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (!FPressed)
        return;
    // Both flags are cleared before ClickNotify, so a handler sees the press as finished.
    // MouseCheck then finds out afresh whether the pointer is still over the control.
    FPressed = false;
    FMouseInControl = false;
    // The right and bottom edges are exclusive: in a control 100 pixels wide, a release at X = 99
    // is a click and one at X = 100 is not.
    if (X >= 0 && X < ClientWidth() && Y >= 0 && Y < ClientHeight())
        ClickNotify();
    MouseCheck();
}

void TOXMenuControl::ClickNotify()
{
    if (OnClick) {
        // The call goes through a copy, so a handler that assigns a new OnClick does not replace
        // the function object that is running.
        auto handler = OnClick;
        handler(this);
    }
}

void TOXMenuControl::MouseCheck()
{
    if (HasState(vcl::csDestroying) || !ObjectEnabled())
        return;
    win::POINT p;
    win::GetCursorPos(&p);
    // The second argument lets the search return disabled controls too. The flag is true only if
    // this very control is the topmost one at the pointer.
    FMouseInControl = vcl::FindDragTarget(vcl::TPoint{p.x, p.y}, true) == this;
}

// ---------------------------------------------------------------- TOXMenuItem

TOXMenuItem::TOXMenuItem(vcl::TComponent *AOwner) : TOXMenuControl(AOwner) {}

TOXPopupMenuBar *TOXMenuItem::PopupBar() const
{
    return dynamic_cast<TOXPopupMenuBar *>(Parent());
}

void TOXMenuItem::Paint()
{
    GetMenuSkinner()->DrawPopupItem(this);
}

void TOXMenuItem::SetSelected(bool Value)
{
    TOXMenuControl::SetSelected(Value);
    TOXPopupMenuBar *bar = PopupBar();
    // The root bar is looked up in the list of menu bars before it is used. Only an item that has
    // really become selected is recorded as pending.
    if (bar && Selected() && bar->RootBar && IsMenuBarListed(bar->RootBar))
        bar->RootBar->SetPendingItem(this);
}

void TOXMenuItem::UpdateBounds()
{
    const TOXMenuSkinValues &v = GetMenuSkinCacher()->Values();
    const bool line = MenuObject() && MenuObject()->IsLine();
    const int hi = line ? v.MenuItemSeparatorHeight : v.MenuItemHeight;
    TextRect = MeasureText(Font(), Caption());
    // Centres the text and moves it one pixel down: a height of 22 and a text height of 13 give
    // (22 - 13) / 2 + 1 = 5.
    int dy = (hi - TextRect.Bottom) / 2 + 1;
    if (IsWindows2000())
        --dy;
    TextRect = vcl::TRect(TextRect.Left + v.MenuItemTextLeftMargin, TextRect.Top + dy,
                          TextRect.Right + v.MenuItemTextLeftMargin, TextRect.Bottom + dy);
    // An empty rectangle stands for "no shortcut"; the width calculation below tests its Right for
    // zero.
    ShortCutRect = vcl::TRect();
    auto *obj = dynamic_cast<TOXMenuItemObject *>(MenuObject());
    vcl::TCustomAction *action = obj ? obj->Action() : nullptr;
    if (action && action->ShortCut() != 0) {
        ShortCutRect = MeasureText(Font(), vcl::ShortCutToText(action->ShortCut()));
        // The shortcut shares the caption's vertical position so that both stand on one line. Its
        // Left stays 0 here, and the painter moves it to the right edge.
        ShortCutRect.Top = TextRect.Top;
        ShortCutRect.Bottom = TextRect.Bottom;
    }
    int w = v.MenuItemTextLeftMargin + v.MenuItemTextRightMargin + TextRect.Right + ShortCutRect.Right;
    if (ShortCutRect.Right != 0)
        w += 5;
    // widths of the form 3k + 1 keep the glass lattice aligned across items
    const int r = (w - 1) % 3;
    // For w = 120 the remainder of 119 / 3 is 2, so one pixel is added and 121 = 3 * 40 + 1
    // results.
    if (r != 0)
        w += 3 - r;
    SetBounds(Left(), Top(), w, hi);
}

void TOXMenuItem::MouseEnter()
{
    TOXMenuControl::MouseEnter();
    // Unlike the inherited method, this also selects an enabled item while the mouse is captured.
    // Entering a disabled item withdraws the root bar's pending item instead.
    if (SubMenu() || !MenuObject() || MenuObject()->IsLine())
        return;
    if (ObjectEnabled())
        SetSelected(true);
    else if (TOXPopupMenuBar *bar = PopupBar(); bar && bar->RootBar && IsMenuBarListed(bar->RootBar))
        bar->RootBar->ClearPendingItem();
}

void TOXMenuItem::CheckGroupAction()
{
    auto *obj = dynamic_cast<TOXMenuItemObject *>(MenuObject());
    vcl::TCustomAction *action = obj ? obj->Action() : nullptr;
    // Covers grouped actions that do not check themselves. Since the value is set and not toggled,
    // running this twice for one click does no harm.
    if (action && action->GroupIndex() >= 1 && !action->AutoCheck)
        action->SetChecked(true);
}

void TOXMenuItem::MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y)
{
    TOXMenuControl::MouseUp(Button, Shift, X, Y);
    if (Button != vcl::mbLeft || SubMenu() || !ObjectEnabled())
        return;
    CheckGroupAction();
    // The menu object is not null here, because ObjectEnabled was true above. Posting lets this
    // handler return before the bar acts on the item.
    if (!MenuObject()->IsLine() && Parent() && Parent()->HandleAllocated())
        win::PostMessageA(Parent()->Handle(), CM_OXMENUACTIVATE, 0, reinterpret_cast<win::LPARAM>(this));
}

// Replaces the inherited notification, so releasing the mouse on a popup item does not call
// OnClick. It gives the focus to the form that owns the root bar.
void TOXMenuItem::ClickNotify()
{
    TOXPopupMenuBar *bar = PopupBar();
    TOXMenuBar *root = bar ? bar->RootBar : nullptr;
    if (!root || !IsMenuBarListed(root) || !root->OwnerForm)
        return;
    vcl::TCustomForm *form = root->OwnerForm;
    if (form->CanFocus())
        form->SetFocus();
}

void TOXMenuItem::Click()
{
    SetSelected(true);
    if (ObjectEnabled())
        CheckGroupAction();
    TOXMenuControl::Click();
}

// ---------------------------------------------------------------- TOXShadowWindow

TOXShadowWindow::TOXShadowWindow(vcl::TComponent *AOwner) : vcl::TCustomControl(AOwner)
{
    auto *bar = dynamic_cast<TOXPopupMenuBar *>(AOwner);
    if (!bar)
        vcl::AssertFailed("AOwner is TOXPopupMenuBar", "OXMenu", 1772);
    FBitmap = std::make_unique<vcl::TBitmap>();
    FBitmap->SetPixelFormat(vcl::pf24bit);
    FVisible = false;
    ParentWindow = bar->Handle();
}

TOXShadowWindow::TOXShadowWindow(vcl::TComponent *AOwner, uint8_t ASide) : TOXShadowWindow(AOwner)
{
    FSide = ASide;
}

TOXShadowWindow::~TOXShadowWindow()
{
    if (FControl)
        RemoveFreeNotification(FControl);
}

void TOXShadowWindow::CreateParams(vcl::TCreateParams &P)
{
    vcl::TCustomControl::CreateParams(P);
    // With WS_POPUP the window parent becomes the owner window. The strip can then lie outside the
    // bar, stays above it and is destroyed along with it.
    if (P.WndParent) {
        P.Style &= ~static_cast<win::DWORD>(win::WS_CHILD);
        P.Style |= win::WS_POPUP;
    }
    P.WindowClass.style = 0x809; // CS_SAVEBITS | CS_DBLCLKS | CS_VREDRAW
    P.ExStyle |= win::WS_EX_TOPMOST;
}

void TOXShadowWindow::Notification(vcl::TComponent *AComponent, vcl::TOperation Operation)
{
    vcl::TCustomControl::Notification(AComponent, Operation);
    // The bar is going away: the pointer is dropped, and the strip hides unless it is being
    // destroyed itself.
    if (Operation == vcl::opRemove && AComponent == FControl) {
        FControl = nullptr;
        if (!HasState(vcl::csDestroying))
            Hide();
    }
}

void TOXShadowWindow::WndProc(TMessage &M)
{
    if (M.Msg == win::WM_ERASEBKGND) {
        M.Result = 0;
        return;
    }
    vcl::TCustomControl::WndProc(M);
}

void TOXShadowWindow::Paint()
{
    Canvas()->StretchDraw(ClientRect(), FBitmap.get());
}

void TOXShadowWindow::SetControl(TOXPopupMenuBar *Value)
{
    if (FControl)
        RemoveFreeNotification(FControl);
    FControl = Value;
    if (!Value)
        return;
    FreeNotification(Value);
    vcl::TRect r = Value->BoundsRect();
    if (Value->Parent()) {
        // For a bar inside a parent, BoundsRect is relative to that parent, while the strip needs
        // screen coordinates.
        const vcl::TPoint o = Value->ClientOrigin();
        r = vcl::Bounds(o.X, o.Y, r.Width(), r.Height());
    }
    const int sl = r.Left, st = r.Top, w = r.Width(), h = r.Height();
    // Hiding must come before SetBounds, which captures the screen only while the strip is not
    // visible. A visible strip would keep its old picture. For a bar at 100,50 of 200 by 120, the
    // right strip gets 300,54 with 4 by 116 and the bottom strip 104,170 with 200 by 4.
    Hide();
    if (FSide == 0)
        SetBounds(sl + w, st + 4, 4, h - 4);
    else
        SetBounds(sl + 4, st + h, w, 4);
    Show();
}

void TOXShadowWindow::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    vcl::TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (!HandleAllocated() || !win::IsWindowVisible(Handle()))
        CaptureAndDarken();
}

void TOXShadowWindow::DarkenPixel(int X, int Y, int Delta)
{
    vcl::TCanvas *c = FBitmap->Canvas();
    const vcl::TColor color = c->Pixels(X, Y);
    // Neighbouring pixels often have the same colour, so the last HLS conversion is kept and
    // reused until the colour changes.
    if (!FCacheValid || color != FCachedColor) {
        vcl::ColorRGBToHLS(color, FCachedHue, FCachedLum, FCachedSat);
        FCachedColor = color;
        FCacheValid = true;
    }
    // Pixels that are already dark stay unchanged. For the others a luminance of 200 with a Delta
    // of -58 becomes 142, and hue and saturation are kept.
    if (FCachedLum < 58)
        return;
    const int l = std::clamp(FCachedLum + Delta, 0, vcl::HLSMax);
    c->SetPixel(X, Y, vcl::ColorHLSToRGB(FCachedHue, static_cast<win::WORD>(l), FCachedSat));
}

void TOXShadowWindow::CaptureAndDarken()
{
    const int w = Width(), h = Height();
    FBitmap->SetSize(w, h);
    if (w <= 0 || h <= 0)
        return;
    // The composed screen of this application, never another program's pixels.
    win::HDC screen = win::GetDC(nullptr);
    win::BitBlt(FBitmap->Canvas()->Handle(), 0, 0, w, h, screen, Left(), Top(), win::SRCCOPY);
    win::ReleaseDC(nullptr, screen);
    // The right strip is darkest next to the bar. With w = 4 and y of 4 or more, the deltas for x
    // = 0 to 3 are -58, -43, -28 and -13. The first rows are softer (-18 at y = 0), and x <= y
    // cuts the top corner off diagonally.
    if (FSide == 0) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w && x <= y; ++x)
                DarkenPixel(x, y, 15 * x - 58 + (y <= w ? 10 * (w - y) : 0));
    } else {
        for (int y = 0; y < h; ++y)
            for (int x = y; x <= w - 1 - y; ++x) {
                int d;
                // The left end fades in: at y = 0 and h = 4 the delta goes from -18 at x = 0 to
                // -58 at x = 4. The right end fades out from -58 at x = w - 4 to -13 at x = w - 1.
                // Between them the delta depends on y alone.
                if (x <= h)
                    d = 15 * y - 58 + 10 * (h - x);
                else if (x >= w - h)
                    d = -58 - 15 * (h - y) - 15 * (w - 8 - x);
                else
                    d = 15 * y - 58;
                DarkenPixel(x, y, d);
            }
    }
}

} // namespace ox
