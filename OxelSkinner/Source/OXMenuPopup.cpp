// The popup menu bar: the top-level window of one open popup.
#include "OXMenu.h"

#include "win/WinAnimate.h"
#include "win/WinGdi.h"

namespace ox {

using vcl::TMessage;
using vcl::TPoint;

namespace {

struct TMonitorArea
{
    win::RECT Monitor;
    win::RECT WorkArea;
};

TMonitorArea MonitorArea(win::HMONITOR Monitor)
{
    win::TMonitorInfo info;
    win::GetMonitorInfoA(Monitor, &info);
    return TMonitorArea{info.Monitor, info.WorkArea};
}

// An item without a menu object does not count as a separator.
bool IsSeparator(const TOXMenuItem *Item)
{
    return Item->MenuObject() && Item->MenuObject()->IsLine();
}

// Window animation flags by style, opening downward then upward.
constexpr win::DWORD AnimationFlags[3][2] = {
    {win::AW_SLIDE | win::AW_HOR_POSITIVE | win::AW_VER_POSITIVE,
     win::AW_SLIDE | win::AW_HOR_POSITIVE | win::AW_VER_NEGATIVE},
    {win::AW_SLIDE | win::AW_VER_POSITIVE, win::AW_SLIDE | win::AW_VER_NEGATIVE},
    {win::AW_BLEND, win::AW_BLEND}};

} // namespace

TOXPopupMenuBar::TOXPopupMenuBar(vcl::TComponent *AOwner) : TOXMenuBar(AOwner)
{
    ControlStyle |= vcl::csAcceptsControls | vcl::csOpaque;
    // The bar starts hidden; OpenAt makes it visible once it is filled and placed.
    FVisible = false;
    MenuBorderWidth = GetMenuSkinner()->PopupBorderWidth();
    FBackBitmap = std::make_unique<vcl::TBitmap>();
}

TOXPopupMenuBar::~TOXPopupMenuBar()
{
    Destroying();
    if (HandleAllocated())
        win::ShowWindow(Handle(), win::SW_HIDE);
    // The shadows are the bar's components: when the owner's destruction
    // has freed them already, they are no longer listed.
    for (vcl::TComponent *shadow : std::initializer_list<vcl::TComponent *>{FRightShadow, FBottomShadow})
        for (int i = 0; shadow && i < ComponentCount(); ++i)
            if (Components(i) == shadow) {
                // The pointer is only compared until it is found among the components, so a shadow
                // freed earlier is not touched. The list being walked holds copies, so it does not
                // matter that Notification clears the fields during the delete. The loop must end
                // here because the component list has changed.
                delete shadow;
                break;
            }
    // The items may by now be shown by another bar, so the back pointer is cleared only if it
    // still names this one.
    if (FShownItems && FShownItems->ShowingBar == this)
        FShownItems->ShowingBar = nullptr;
    FBackBitmap.reset();
}

// The cast is unchecked: it relies on this bar holding nothing but TOXMenuItem controls, which is
// what Fill adds.
TOXMenuItem *TOXPopupMenuBar::GetMenuItem(int Index) const
{
    return static_cast<TOXMenuItem *>(GetMenuControl(Index));
}

void TOXPopupMenuBar::ItemsGone(TOXMenuItemObjects *Items)
{
    // A call for items other than those shown here is ignored. Otherwise the controls stay but
    // lose their menu objects, after which they count as disabled and no longer point at freed
    // objects.
    if (FShownItems != Items)
        return;
    FShownItems = nullptr;
    for (int i = 0; i < GetMenuControlCount(); ++i)
        GetMenuControl(i)->SetMenuObject(nullptr);
}

void TOXPopupMenuBar::CreateParams(vcl::TCreateParams &P)
{
    TOXMenuBar::CreateParams(P);
    // Placed on a form, the bar stays an ordinary child window. Otherwise it becomes a popup
    // window, which can extend beyond the window it belongs to.
    if (!dynamic_cast<vcl::TCustomForm *>(Parent())) {
        P.Style &= ~static_cast<win::DWORD>(win::WS_CHILD);
        P.Style |= win::WS_POPUP | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN;
    }
    P.WindowClass.style = 0x809; // CS_SAVEBITS | CS_DBLCLKS | CS_VREDRAW
    if (!IsDesigning(this))
        P.ExStyle |= win::WS_EX_TOPMOST;
}

// A popup is a top-level window: it shows by its own Visible, with or
// without an owner window, and never takes the activation.
void TOXPopupMenuBar::UpdateShowing()
{
    if (Parent()) {
        TOXMenuBar::UpdateShowing();
        return;
    }
    if (FVisible && !FHandle)
        CreateHandle();
    if (FVisible == FShowing)
        return;
    // The new state is recorded before the window changes, so a nested call caused by SetWindowPos
    // finds nothing left to do. SWP_NOACTIVATE leaves the focus where it was.
    FShowing = FVisible;
    if (FHandle)
        win::SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                          win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE |
                              (FShowing ? static_cast<win::UINT>(win::SWP_SHOWWINDOW)
                                        : static_cast<win::UINT>(win::SWP_HIDEWINDOW)));
    Perform(vcl::CM_SHOWINGCHANGED);
}

void TOXPopupMenuBar::Notification(vcl::TComponent *AComponent, vcl::TOperation Operation)
{
    TOXMenuBar::Notification(AComponent, Operation);
    if (Operation != vcl::opRemove)
        return;
    // A shadow that is freed elsewhere must not leave its pointer behind, since closing the bar
    // and opening it again both use these fields.
    if (AComponent == FRightShadow)
        FRightShadow = nullptr;
    if (AComponent == FBottomShadow)
        FBottomShadow = nullptr;
}

void TOXPopupMenuBar::Paint()
{
    GetMenuSkinner()->PaintPopupBorder(this);
}

void TOXPopupMenuBar::ArrangeItems()
{
    GetMenuSkinner()->ArrangePopupItems(this);
    Invalidate();
}

void TOXPopupMenuBar::CloseSubMenus()
{
    if (FOpened) {
        // Cleared first, so a repeated call skips the hiding and goes straight to the inherited
        // method. It is also what allows OpenAt to open the bar again.
        FOpened = false;
        if (FRightShadow)
            FRightShadow->Hide();
        if (FBottomShadow)
            FBottomShadow->Hide();
        Hide();
    }
    TOXMenuBar::CloseSubMenus();
}

void TOXPopupMenuBar::Fill(TOXMenuItemObjects *Items)
{
    Arranging = true; // one arrangement once every item is there
    for (int i = 0; i < Items->Count(); ++i) {
        TOXMenuItemObject *obj = Items->GetItem(i);
        auto *item = new TOXMenuItem(this);
        // The menu object has to be there before the caption is set. A text change measures the
        // item, and UpdateBounds asks the object whether the item is a separator and which
        // shortcut it has.
        item->SetMenuObject(obj);
        item->SetParent(this);
        item->SetCaption(obj->GetCaption());
        item->SetEnabled(obj->GetEnabled());
        item->SetVisible(obj->GetVisible());
        AddMenuControl(item);
    }
    Arranging = false;
    // Works on the visibility set in the loop. The layout itself is left to the caller; OpenAt
    // requests it right after Fill.
    HideSuperfluousSeparators();
}

void TOXPopupMenuBar::HideSuperfluousSeparators()
{
    // Takes only the visible items, so separators with nothing but hidden items between them count
    // as neighbours. Separator, A, separator, separator, B, separator ends up as A, separator, B:
    // both ends are trimmed and the last separator of a run is kept. If there are only separators,
    // all of them are hidden.
    std::vector<TOXMenuItem *> shown;
    for (int i = 0; i < GetMenuItemCount(); ++i)
        if (GetMenuItem(i)->Visible())
            shown.push_back(GetMenuItem(i));
    int first = 0, last = static_cast<int>(shown.size()) - 1;
    while (first <= last && IsSeparator(shown[static_cast<size_t>(first)]))
        shown[static_cast<size_t>(first++)]->Hide();
    while (last >= first && IsSeparator(shown[static_cast<size_t>(last)]))
        shown[static_cast<size_t>(last--)]->Hide();
    for (int k = last - 1; k >= first; --k)
        if (IsSeparator(shown[static_cast<size_t>(k)]) && IsSeparator(shown[static_cast<size_t>(k + 1)]))
            shown[static_cast<size_t>(k)]->Hide();
}

TPoint TOXPopupMenuBar::PlaceAtPoint(TPoint P, int W, int H) const
{
    // Horizontally the whole monitor counts, vertically only the work area. With a right edge of
    // 1920, a popup 150 wide asked for at 1900 moves to 1770. With a work area ending at 1000, a
    // popup 200 high asked for at 900 opens upward from 700.
    const TMonitorArea m = MonitorArea(win::MonitorFromPoint(win::POINT{P.X, P.Y}, win::MONITOR_DEFAULTTONEAREST));
    TPoint r = P;
    if (m.Monitor.right < P.X + W)
        r.X = m.Monitor.right - W;
    if (m.Monitor.left > P.X)
        r.X = m.Monitor.left;
    if (m.WorkArea.bottom < P.Y + H)
        r.Y = P.Y - H; // upward, ending at the point
    if (m.WorkArea.top > P.Y)
        r.Y = m.WorkArea.top;
    // Opening upward can pass the top of the work area; the popup then starts at that top.
    if (m.WorkArea.top > r.Y)
        r.Y = m.WorkArea.top;
    return r;
}

// Needs both ParentBar and Opener, which OpenAt checks before it chooses this method. The popup
// starts at the item's right edge, level with its top.
TPoint TOXPopupMenuBar::PlaceBesideOpener(int W, int H) const
{
    TOXMenuBar *f = ParentBar;
    TOXMenuControl *c = Opener;
    const TPoint corner = f->ClientToScreen(TPoint{c->Left(), c->Top()});
    TPoint r{corner.X + c->Width(), corner.Y};
    const win::RECT cr{corner.X, corner.Y, corner.X + c->Width(), corner.Y + c->Height()};
    const TMonitorArea m = MonitorArea(win::MonitorFromRect(&cr, win::MONITOR_DEFAULTTONEAREST));
    if (m.Monitor.left > r.X)
        r.X = m.Monitor.left;
    if (m.WorkArea.right < r.X + W) {
        r.X = m.WorkArea.right - W;
        // No room on the right of the parent popup but enough on its left:
        // the sub-menu opens on the left side instead.
        const int fl = f->ClientToScreen(TPoint{0, 0}).X;
        // Example: the work area spans 0 to 1000, the parent popup 700 to 900, and W is 150. Only
        // 100 pixels are free on the right but 700 on the left, so X becomes 700 - 150 + 2 = 552
        // and the two popups overlap by 2 pixels.
        if (m.WorkArea.right - (fl + f->Width()) < W && fl - m.WorkArea.left >= W - 2)
            r.X = fl - W + 2;
    }
    // A popup higher than the work area starts at the top of the monitor, since no shift would
    // make it fit.
    if (m.WorkArea.bottom - m.WorkArea.top < H)
        r.Y = m.Monitor.top;
    else if (m.WorkArea.bottom < r.Y + H)
        r.Y = r.Y - H + c->Height() + 3; // ends 3 pixels below the item
    return r;
}

void TOXPopupMenuBar::AnimateShow()
{
    if (IsMenuBarListed(RootBar) && RootBar->InClick)
        return;
    if (!ParentBar || !Opener || !HandleAllocated())
        return;
    const TPoint opener = ParentBar->ClientToScreen(TPoint{Opener->Left(), Opener->Top()});
    if (AnimationStyle >= 2 && AnimationStyle <= 4) {
        if (!ParentBar->AnimateNextOpen)
            return;
        // Styles 2 to 4 select the rows 0 to 2. The second index is 1, for opening upward, when
        // the opener lies more than 2 pixels below the popup's top.
        const win::DWORD flags = AnimationFlags[AnimationStyle - 2][opener.Y > Top() + 2 ? 1 : 0];
        // Style 3 runs 25 shorter from 101 on: 200 becomes 175, while 100 stays 100.
        const int time = AnimationStyle == 3 && AnimationTime >= 101 ? AnimationTime - 25 : AnimationTime;
        win::AnimateWindow(Handle(), static_cast<win::DWORD>(time), flags);
    } else if (AnimationStyle == 1) {
        win::BOOL on = win::FALSE, fade = win::FALSE;
        // Style 1 follows the user's system settings: no animation if menu animation is off,
        // otherwise a fade or a slide. Both variables start as FALSE, so a failed query means no
        // effect.
        win::SystemParametersInfoA(win::SPI_GETMENUANIMATION, 0, &on, 0);
        if (!on || !ParentBar->AnimateNextOpen)
            return;
        win::SystemParametersInfoA(win::SPI_GETMENUFADE, 0, &fade, 0);
        const win::DWORD flags = fade ? win::AW_BLEND : AnimationFlags[0][Top() < opener.Y - 5 ? 1 : 0];
        win::AnimateWindow(Handle(), static_cast<win::DWORD>(AnimationTime), flags);
    }
}

void TOXPopupMenuBar::OpenAt(TOXMenuItemObjects *Items, bool AtPoint, uint8_t Alignment, TPoint Point)
{
    if (FOpened || !Items || Items->Count() == 0)
        return;
    FOpened = true;
    Items->ShowingBar = this;
    FShownItems = Items;
    // The order matters from here on. Filling and arranging give the size, the size gives the
    // place, and the backdrop is captured at that place while the popup is still hidden. Otherwise
    // the popup would appear in its own backdrop.
    Fill(Items);
    ArrangeItemsGuarded();
    HandleNeeded();
    const int w = Width(), h = Height();
    TPoint p = Point;
    // Alignment 1 and 3 put the right edge at the point, 2 and 3 the bottom edge. With 3, a popup
    // of 120 by 80 at 500,400 starts from 380,320. PlaceBesideOpener does not use this point.
    if (Alignment == 1 || Alignment == 3)
        p.X -= w;
    if (Alignment == 2 || Alignment == 3)
        p.Y -= h;
    const TPoint at = AtPoint || !Opener || !ParentBar ? PlaceAtPoint(p, w, h) : PlaceBesideOpener(w, h);
    SetBounds(at.X, at.Y, w, h);
    GetMenuSkinner()->PreparePopupBack(this);
    // AnimateWindow shows the window itself, so it has to run before SetVisible, which then brings
    // the control's own state into line.
    if (ParentBar)
        AnimateShow();
    SetVisible(true);
    Invalidate();
    if (GetMenuSkinCacher()->Values().MenuPopupShowShadow) {
        if (!FRightShadow)
            FRightShadow = new TOXShadowWindow(this, 0);
        if (!FBottomShadow)
            FBottomShadow = new TOXShadowWindow(this, 1);
        // The strips are made once and reused. SetControl runs at every opening, because position,
        // size and the screen behind them may have changed.
        FRightShadow->SetControl(this);
        FBottomShadow->SetControl(this);
    }
}

bool TOXPopupMenuBar::PopupKeyDown(TMessage &M)
{
    // True means that the key is used up and WndProc stops there. False lets the inherited
    // handling run as well, even when the key has already been passed to another bar.
    const auto key = static_cast<win::WORD>(M.WParam);
    if (key == win::VK_LEFT) {
        // The left key closes the open sub-menu by ending its tracking. Without one the key goes
        // to the parent bar, which can close this popup in the same way.
        if (SubMenuBar && IsMenuBarListed(SubMenuBar)) {
            SubMenuBar->Tracking = false;
            SubMenuBar = nullptr;
        } else if (ParentBar && IsMenuBarListed(ParentBar)) {
            ParentBar->Perform(M.Msg, M.WParam, M.LParam);
        }
        return false;
    }
    if (key == win::VK_RIGHT) {
        TOXMenuControl *sel = SelectedControl();
        if (sel && sel->MenuObject() && sel->MenuObject()->HasSubItems() && sel->Enabled() && !sel->SubMenu()) {
            sel->Click();
            return true;
        }
        // With no sub-menu to open, the right key is handed to the root bar. A bar that is its own
        // root must not do this, or it would call itself without end.
        if (((sel && !Stack()) || (!sel && RootBar != this)) && RootBar != this && IsMenuBarListed(RootBar))
            RootBar->Perform(M.Msg, M.WParam, M.LParam);
    }
    return false;
}

void TOXPopupMenuBar::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case win::WM_MOUSEACTIVATE:
        // The inherited handling runs first, because it could overwrite the result set below.
        // MA_NOACTIVATE keeps a click in the tracked menu from activating the popup window.
        TOXMenuBar::WndProc(M);
        if (Tracking)
            M.Result = win::MA_NOACTIVATE;
        return;
    case win::WM_KEYDOWN:
        if (PopupKeyDown(M))
            return;
        break;
    case win::WM_ACTIVATEAPP:
        // another application became active: the menu closes
        TOXMenuBar::WndProc(M);
        if (!M.WParam && IsMenuBarListed(RootBar) && RootBar->Tracking)
            RootBar->Tracking = false;
        return;
    }
    TOXMenuBar::WndProc(M);
}

} // namespace ox
