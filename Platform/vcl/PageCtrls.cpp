/*
 * Shows one sheet at a time in a raised body under a row of tabs. The page control keeps the
 * ordered list of sheets and the active one, each sheet points back at its control, and InsertPage
 * and RemovePage change both sides together. Tab numbers count the sheets with a visible tab, so
 * they part from page numbers once a tab is hidden. Mouse, arrows, Ctrl+Tab and accelerators ask
 * CanChange, then call ChangeActivePage and Change; switches made from code go to ChangeActivePage
 * directly and raise neither OnChanging nor OnChange.
 */
#include "vcl/PageCtrls.h"

#include <algorithm>

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

using namespace win;

namespace vcl {

namespace {

// Tab row metrics: the row starts 2 pixels from the top and the left; the
// active tab grows by 2 pixels to each side and upwards; captions get 6
// pixels of room on each side and 3 above and below.
constexpr int RowTop = 2;
constexpr int RowLeft = 2;
constexpr int Grow = 2;
constexpr int PadX = 6;
constexpr int PadY = 3;
// The painted edge takes 2 of these 4 pixels, which leaves 2 of plain face around the sheet.
constexpr int BodyInset = 4;

} // namespace

// ---------------------------------------------------------------- TTabSheet

TTabSheet::TTabSheet(TComponent *AOwner) : TWinControl(AOwner)
{
    ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
    SetAlign(alClient);
    // A sheet starts hidden; ChangeActivePage shows it when its turn comes.
    FVisible = false;
}

// Leaves the control's list so that no dangling pointer stays there. The pointer is already null
// when the page control was destroyed first.
TTabSheet::~TTabSheet()
{
    Destroying();
    if (FPageControl)
        FPageControl->RemovePage(this);
}

// The parent is set before InsertPage, because that call may activate the sheet at once and raise
// and show it inside its parent. Null takes the sheet off its control and its parent.
void TTabSheet::SetPageControl(TPageControl *Value)
{
    if (FPageControl == Value)
        return;
    if (FPageControl)
        FPageControl->RemovePage(this);
    SetParent(Value);
    if (Value)
        Value->InsertPage(this);
}

int TTabSheet::PageIndex() const
{
    if (!FPageControl)
        return -1;
    auto &p = FPageControl->FPages;
    return static_cast<int>(std::find(p.begin(), p.end(), this) - p.begin());
}

// The value is the position in the finished order: with A B C D, moving A to 2 gives B C A D. The
// sheet itself is in the list, so n is at least 1 and the clamp has a valid range. The active page
// stays the same.
void TTabSheet::SetPageIndex(int Value)
{
    if (!FPageControl)
        return;
    auto &p = FPageControl->FPages;
    int n = static_cast<int>(p.size());
    Value = std::clamp(Value, 0, n - 1);
    p.erase(std::find(p.begin(), p.end(), this));
    p.insert(p.begin() + Value, this);
    FPageControl->Invalidate();
}

// Position among the visible tabs, -1 for a hidden one. With A, hidden B and C, sheet C has page
// index 2 but tab index 1.
int TTabSheet::TabIndex() const
{
    if (!FPageControl || !FTabVisible)
        return -1;
    auto tabs = FPageControl->VisibleTabs();
    auto it = std::find(tabs.begin(), tabs.end(), this);
    return it == tabs.end() ? -1 : static_cast<int>(it - tabs.begin());
}

void TTabSheet::SetTabVisible(bool Value)
{
    if (FTabVisible == Value)
        return;
    // Set before the call below, which reads the new flag to decide which page becomes active.
    FTabVisible = Value;
    if (FPageControl)
        FPageControl->TabShowingChanged(this);
}

void TTabSheet::WndProc(TMessage &M)
{
    // The caption is drawn in the tab row by the page control, so that is what needs repainting.
    if (M.Msg == CM_TEXTCHANGED) {
        if (FPageControl)
            FPageControl->Invalidate();
        return;
    }
    TWinControl::WndProc(M);
}

// ---------------------------------------------------------------- TPageControl

TPageControl::TPageControl(TComponent *AOwner) : TCustomControl(AOwner)
{
    ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csDoubleClicks | csOpaque;
    FWidth = 289;
    FHeight = 193;
    TabStop = true;
    SetColor(clBtnFace);
    SetParentColor(false);
}

TPageControl::~TPageControl()
{
    Destroying();
    // Clearing the back pointers keeps sheets destroyed later from calling RemovePage on a control
    // that is already going away.
    for (TTabSheet *p : FPages)
        p->FPageControl = nullptr;
    FPages.clear();
    FActivePage = nullptr;
}

std::vector<TTabSheet *> TPageControl::VisibleTabs() const
{
    std::vector<TTabSheet *> v;
    for (TTabSheet *p : FPages)
        if (p->FTabVisible)
            v.push_back(p);
    return v;
}

int TPageControl::TabCount() const
{
    return static_cast<int>(VisibleTabs().size());
}

void TPageControl::InsertPage(TTabSheet *Page)
{
    FPages.push_back(Page);
    Page->FPageControl = this;
    // The first sheet with a visible tab becomes active without being asked for. The back pointer
    // is already set, so an OnShow handler can use it.
    if (!FActivePage && Page->FTabVisible)
        ChangeActivePage(Page);
    Invalidate();
}

void TPageControl::RemovePage(TTabSheet *Page)
{
    auto it = std::find(FPages.begin(), FPages.end(), Page);
    if (it == FPages.end())
        return;
    TTabSheet *next = nullptr;
    if (FActivePage == Page) {
        // Looked up while Page is still in the list, since the search starts from its position. It
        // wraps round, so a sheet with the sole visible tab comes back as its own successor and
        // counts as none.
        next = FindNextPage(Page, true, true);
        if (next == Page)
            next = nullptr;
    }
    FPages.erase(std::find(FPages.begin(), FPages.end(), Page));
    Page->FPageControl = nullptr;
    if (FActivePage == Page) {
        // Cleared first so that ChangeActivePage sees no old page: the sheet leaving, perhaps from
        // its destructor, is neither hidden nor sent OnHide.
        FActivePage = nullptr;
        if (!HasState(csDestroying))
            ChangeActivePage(next);
    }
    if (!HasState(csDestroying))
        Invalidate();
}

void TPageControl::TabShowingChanged(TTabSheet *Page)
{
    if (!Page->FTabVisible && FActivePage == Page) {
        // the tab that takes the hidden one's place becomes active
        int index = 0;
        // Counts the visible tabs before Page. Hiding B of A B C gives 1, which is C in the new
        // row; hiding C gives 2, cut back to 1, which is B. With no tab left the index becomes -1
        // and no page is active.
        for (TTabSheet *p : FPages) {
            if (p == Page)
                break;
            if (p->FTabVisible)
                ++index;
        }
        auto tabs = VisibleTabs();
        if (index >= static_cast<int>(tabs.size()))
            index = static_cast<int>(tabs.size()) - 1;
        ChangeActivePage(index >= 0 ? tabs[static_cast<size_t>(index)] : nullptr);
    } else if (Page->FTabVisible && !FActivePage)
        ChangeActivePage(Page);
    Invalidate();
}

// Performs the switch for all callers. FActivePage already holds the new page when OnShow and
// OnHide run, and OnShow comes first.
void TPageControl::ChangeActivePage(TTabSheet *Page)
{
    if (FActivePage == Page)
        return;
    TCustomForm *form = GetParentForm(this);
    // Must be worked out before FActivePage changes, as it asks whether the focus lies in the old
    // sheet.
    bool focusInside = form && FActivePage && form->ActiveControl() &&
                       (form->ActiveControl() == FActivePage || FActivePage->ContainsControl(form->ActiveControl()));
    TTabSheet *old = FActivePage;
    FActivePage = Page;
    if (Page) {
        Page->BringToFront();
        Page->SetVisible(true);
        if (Page->OnShow)
            Page->OnShow(Page);
    }
    if (old) {
        // the focus never stays in a hidden sheet
        if (focusInside && CanFocus())
            SetFocus();
        old->SetVisible(false);
        if (old->OnHide)
            old->OnHide(old);
    }
    Invalidate();
}

// Ignores a sheet of another control; null leaves no page active. A sheet with a hidden tab is
// accepted, and TabIndex is then -1.
void TPageControl::SetActivePage(TTabSheet *Page)
{
    if (Page && Page->FPageControl != this)
        return;
    ChangeActivePage(Page);
}

int TPageControl::ActivePageIndex() const
{
    return FActivePage ? FActivePage->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int Value)
{
    // An index out of range clears the active page instead of being clamped as in SetPageIndex.
    if (Value >= 0 && Value < PageCount())
        SetActivePage(FPages[static_cast<size_t>(Value)]);
    else
        SetActivePage(nullptr);
}

int TPageControl::TabIndex() const
{
    return FActivePage ? FActivePage->TabIndex() : -1;
}

TTabSheet *TPageControl::FindNextPage(TTabSheet *CurPage, bool GoForward, bool CheckTabVisible)
{
    int n = PageCount();
    if (n == 0)
        return nullptr;
    auto it = std::find(FPages.begin(), FPages.end(), CurPage);
    // For a page not in the list, null included, the start is chosen so that the first step lands
    // on an end: with 3 pages, forward goes from 2 to 0 and backward from 0 to 2.
    int start = it == FPages.end() ? (GoForward ? n - 1 : 0) : static_cast<int>(it - FPages.begin());
    int i = start;
    do {
        // Adding n - 1 instead of subtracting 1 keeps the remainder from going negative. The start
        // itself is tested last, so CurPage can be the result.
        i = GoForward ? (i + 1) % n : (i + n - 1) % n;
        TTabSheet *p = FPages[static_cast<size_t>(i)];
        if (!CheckTabVisible || p->FTabVisible)
            return p;
    } while (i != start);
    return nullptr;
}

void TPageControl::SelectNextPage(bool GoForward, bool CheckTabVisible)
{
    TTabSheet *page = FindNextPage(FActivePage, GoForward, CheckTabVisible);
    if (page && page != FActivePage && CanChange()) {
        ChangeActivePage(page);
        Change();
    }
}

void TPageControl::UserSelect(TTabSheet *Page)
{
    // Choosing the active page again raises no events, and OnChanging is asked before anything has
    // changed.
    if (Page && Page != FActivePage && CanChange()) {
        ChangeActivePage(Page);
        Change();
    }
}

bool TPageControl::CanChange()
{
    bool allow = true;
    if (OnChanging)
        OnChanging(this, allow);
    return allow;
}

void TPageControl::Change()
{
    if (OnChange)
        OnChange(this);
}

void TPageControl::SetTabHeight(int Value)
{
    if (FTabHeight != std::max(0, Value)) {
        FTabHeight = std::max(0, Value);
        // The height moves the top of the body, so the sheets are laid out again; a new tab width
        // needs just a repaint. In both, 0 means measured from the font or caption.
        Realign();
        Invalidate();
    }
}

void TPageControl::SetTabWidth(int Value)
{
    if (FTabWidth != std::max(0, Value)) {
        FTabWidth = std::max(0, Value);
        Invalidate();
    }
}

int TPageControl::RowHeight()
{
    if (FTabHeight > 0)
        return FTabHeight;
    TDeviceContext dc;
    dc.SelectFont(Font()->LogFont());
    // A font 13 pixels high gives a row of 19.
    return dc.TextMetrics().tmHeight + 2 * PadY;
}

TRect TPageControl::TabRect(int Index)
{
    auto tabs = VisibleTabs();
    if (Index < 0 || Index >= static_cast<int>(tabs.size()))
        return TRect();
    TDeviceContext dc;
    dc.SelectFont(Font()->LogFont());
    int x = RowLeft, h = RowHeight();
    // Has no end condition: the range check above ensures that i reaches Index. With widths 40 and
    // 50, tab 1 spans 42 to 92. The growth of the active tab is not included.
    for (int i = 0;; ++i) {
        int w = FTabWidth;
        if (w <= 0) {
            RECT r{0, 0, 0, 0};
            dc.DrawText(tabs[static_cast<size_t>(i)]->Caption(), &r, DT_SINGLELINE | DT_CALCRECT);
            w = r.right + 2 * PadX;
        }
        if (i == Index)
            return TRect(x, RowTop, x + w, RowTop + h);
        x += w;
    }
}

int TPageControl::IndexOfTabAt(int X, int Y)
{
    int n = TabCount();
    int active = TabIndex();
    // the active tab lies over its neighbours
    if (active >= 0) {
        TRect r = TabRect(active);
        // With tab 1 active at 42 to 92, X of 40 and 41 belong to it, although tab 0 reaches to
        // 42.
        if (X >= r.Left - Grow && X < r.Right + Grow && Y >= r.Top - Grow && Y < r.Bottom)
            return active;
    }
    for (int i = 0; i < n; ++i) {
        TRect r = TabRect(i);
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom)
            return i;
    }
    return -1;
}

TRect TPageControl::DisplayRect()
{
    // Without tabs the body takes the full height. At 289 by 193 with a row of 19, top is 21 and
    // the result is (4, 25, 285, 189).
    int top = TabCount() > 0 ? RowTop + RowHeight() : 0;
    return TRect(BodyInset, top + BodyInset, Width() - BodyInset, Height() - BodyInset);
}

void TPageControl::AdjustClientRect(TRect &Rect)
{
    // Sheets are aligned alClient, so this confines them to the body.
    Rect = DisplayRect();
}

void TPageControl::Paint()
{
    TCanvas *c = Canvas();
    HDC dc = c->Handle();
    COLORREF face = ColorToRGB(Color());
    COLORREF hi = ColorToRGB(clBtnHighlight), light = ColorToRGB(cl3DLight);
    COLORREF shadow = ColorToRGB(clBtnShadow), dark = ColorToRGB(cl3DDkShadow);
    int w = Width(), h = Height();
    RECT all{0, 0, w, h};
    FillRect(dc, &all, face);
    int n = TabCount();
    int bodyTop = n > 0 ? RowTop + RowHeight() : 0;
    // the body: a raised edge of two pixels
    auto edge = [&](RECT r, COLORREF tl, COLORREF br) {
        // The top and left strips stop a pixel short, leaving the shared corners to the bottom and
        // right strips.
        RECT t{r.left, r.top, r.right - 1, r.top + 1}, l{r.left, r.top, r.left + 1, r.bottom - 1};
        RECT b{r.left, r.bottom - 1, r.right, r.bottom}, rt{r.right - 1, r.top, r.right, r.bottom};
        FillRect(dc, &t, tl);
        FillRect(dc, &l, tl);
        FillRect(dc, &b, br);
        FillRect(dc, &rt, br);
    };
    edge(RECT{0, bodyTop, w, h}, hi, dark);
    edge(RECT{1, bodyTop + 1, w - 1, h - 1}, light, shadow);

    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsClear);
    int active = TabIndex();
    auto tabs = VisibleTabs();
    auto drawTab = [&](int i) {
        TRect tr = TabRect(i);
        // r grows for the active tab, while tr keeps the plain size for the caption and the focus
        // rectangle.
        RECT r = tr;
        bool on = i == active;
        if (on) {
            r.left -= Grow;
            r.right += Grow;
            r.top -= Grow;
            r.bottom += 1; // covers the body's top edge below it
        }
        RECT inside{r.left + 1, r.top + 1, r.right - 1, r.bottom};
        FillRect(dc, &inside, face);
        // left and top in the highlight with the corner cut, right in the shadows
        RECT left{r.left, r.top + 2, r.left + 1, r.bottom};
        RECT top{r.left + 2, r.top, r.right - 2, r.top + 1};
        FillRect(dc, &left, hi);
        FillRect(dc, &top, hi);
        SetPixel(dc, r.left + 1, r.top + 1, hi);
        RECT right1{r.right - 2, r.top + 1, r.right - 1, r.bottom};
        RECT right2{r.right - 1, r.top + 2, r.right, r.bottom};
        FillRect(dc, &right1, shadow);
        FillRect(dc, &right2, dark);
        if (on) {
            // the active tab opens into the body
            RECT gap{r.left + 1, bodyTop, r.right - 2, bodyTop + 2};
            // Wipes both top edge lines of the body under the tab, but stops 2 pixels short on the
            // right, where the tab's shadows run down.
            FillRect(dc, &gap, face);
        }
        TRect text(tr.Left, tr.Top, tr.Right, tr.Bottom);
        if (on)
            text = TRect(text.Left, text.Top - 1, text.Right, text.Bottom - 1);
        DrawControlText(c, tabs[static_cast<size_t>(i)]->Caption(), text, DT_SINGLELINE | DT_CENTER | DT_VCENTER,
                        Enabled());
        if (on && Focused()) {
            RECT f{tr.Left + 2, tr.Top + 1, tr.Right - 2, tr.Bottom - 2};
            DrawFocusRect(dc, &f);
        }
    };
    // The active tab is drawn last because it overlaps its neighbours by 2 pixels.
    for (int i = 0; i < n; ++i)
        if (i != active)
            drawTab(i);
    if (active >= 0)
        drawTab(active);
}

void TPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        int i = IndexOfTabAt(X, Y);
        if (i >= 0) {
            if (CanFocus())
                SetFocus();
            UserSelect(VisibleTabs()[static_cast<size_t>(i)]);
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TPageControl::KeyDown(WORD &Key, TShiftState Shift)
{
    // The base class goes first, so a key it sets to 0 matches no arrow below.
    TCustomControl::KeyDown(Key, Shift);
    if (Shift & ssCtrl)
        return;
    if (Key == VK_LEFT || Key == VK_UP || Key == VK_RIGHT || Key == VK_DOWN) {
        int n = TabCount(), i = TabIndex();
        if (n > 0) {
            // Arrows stop at the ends without wrapping. With no active tab i is -1, and either
            // direction picks tab 0.
            int next = (Key == VK_LEFT || Key == VK_UP) ? std::max(0, i - 1) : std::min(n - 1, i + 1);
            if (next != i)
                UserSelect(VisibleTabs()[static_cast<size_t>(next)]);
        }
        Key = 0;
    }
}

void TPageControl::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case WM_GETDLGCODE:
        // Keeps dialog navigation from taking the arrow keys that KeyDown needs.
        M.Result = DLGC_WANTARROWS;
        return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        TCustomControl::WndProc(M);
        // Paint draws the focus rectangle according to Focused(), so gaining or losing the focus
        // needs a repaint.
        Invalidate();
        return;
    case CM_DIALOGKEY:
        // Works with the focus on the control or anywhere inside it. A negative key state means
        // the key is down, so holding Shift passes false and goes backward.
        if (M.WParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && HandleAllocated() &&
            (Focused() || IsChild(FHandle, GetFocus()))) {
            SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
            M.Result = 1;
            return;
        }
        break;
    case CM_DIALOGCHAR:
        // a page's accelerator selects it
        if (HandleAllocated() && GetKeyState(VK_MENU) < 0)
            for (TTabSheet *p : VisibleTabs())
                if (IsAccel(static_cast<WORD>(M.WParam), p->Caption()) && p != FActivePage) {
                    UserSelect(p);
                    // The key counts as handled even if OnChanging refused the switch.
                    M.Result = 1;
                    return;
                }
        break;
    case CM_FONTCHANGED:
        TCustomControl::WndProc(M);
        // A row height measured from the font changes with it, and the body moves along.
        Realign();
        return;
    }
    TCustomControl::WndProc(M);
}

} // namespace vcl
