/*
 * Keeps menus as plain data under numeric handles and shows them as pop-up windows. The create,
 * edit and query functions work on one table guarded by one lock, where a sub-menu is an entry of
 * its own that the parent's item refers to by handle. The tracking functions all lead to Track,
 * which places the root window, takes the mouse capture and runs its own message loop until the
 * menu is done, the capture is lost or WM_QUIT arrives. Input passes through OnMouse, OnKey and
 * Mnemonic to Select, OpenSub and Choose, which change the tracker's stack of open levels.
 * Trackers are kept per thread, so EndMenu and the window queries see only menus opened on the
 * calling thread.
 */
#include "win/WinMenu.h"
#include "win/WinMessageLoop.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "win/WinSysInfo.h"

namespace win {

namespace {

// One menu entry. A non-zero Sub makes it a sub-menu item, which the command searches skip over in
// favour of the items inside it. Text may hold a '&' before the mnemonic and a tab before the
// shortcut text. The bitmap is only referred to; nothing here frees it.
struct TItem
{
    UINT Type = MFT_STRING;
    UINT State = 0;
    UINT Id = 0;
    HMENU Sub = 0;
    ULONG_PTR Data = 0;
    std::string Text;
    HBITMAP Bitmap = nullptr;
};

struct TMenu
{
    bool Popup = true;
    std::vector<TItem> Items;
};

// Guards both maps and the handle counter. It must be recursive because locked functions call each
// other: GetSystemMenu, for one, calls CreatePopupMenu and AppendMenuA while it holds the lock.
std::recursive_mutex Lock;
// Entries of a std::map stay in place when others are added or erased, so a TMenu pointer holds
// until its own menu is destroyed. References into Items are weaker: an insertion or removal in
// the same menu can invalidate them.
std::map<HMENU, TMenu> Menus;
std::map<HWND, HMENU> SystemMenus;
// Handles are counted up from here and not reused, so the handle of a destroyed menu fails in Find
// instead of reaching a newer menu.
UINT_PTR NextMenu = 0x4D000001;

// The caller must hold Lock for as long as it uses the returned pointer. Null stands for a handle
// that is unknown or already destroyed.
TMenu *Find(HMENU M)
{
    auto it = Menus.find(M);
    return it == Menus.end() ? nullptr : &it->second;
}

// Position of an item by command (searching sub-menus too) or by position.
bool Locate(HMENU M, UINT Item, UINT Flags, TMenu *&Owner, size_t &Index)
{
    TMenu *m = Find(M);
    if (!m)
        return false;
    // A position refers to this menu alone and is never looked up in sub-menus. Owner and Index
    // are written only on success, and InsertMenuA relies on that to keep its defaults.
    if (Flags & MF_BYPOSITION) {
        if (Item >= m->Items.size())
            return false;
        Owner = m;
        Index = Item;
        return true;
    }
    // A menu's own commands are tried before any sub-menu is entered, so with duplicate ids the
    // one in the outer menu wins over a deeper one. Sub-menu items and separators never match by
    // id.
    for (size_t i = 0; i < m->Items.size(); ++i) {
        const TItem &it = m->Items[i];
        if (!it.Sub && !(it.Type & MFT_SEPARATOR) && it.Id == Item) {
            Owner = m;
            Index = i;
            return true;
        }
    }
    for (size_t i = 0; i < m->Items.size(); ++i)
        if (m->Items[i].Sub && Locate(m->Items[i].Sub, Item, Flags, Owner, Index))
            return true;
    return false;
}

// Builds an item from the MF_ flags, whose meaning decides how the other two arguments are read:
// with MF_BITMAP the text pointer is really a bitmap handle, and with MF_POPUP the id is a
// sub-menu handle and Id stays 0.
TItem MakeItem(UINT Flags, UINT_PTR IdOrSub, const char *Text)
{
    TItem it;
    if (Flags & MF_SEPARATOR)
        it.Type |= MFT_SEPARATOR;
    if (Flags & MF_BITMAP)
        it.Bitmap = reinterpret_cast<HBITMAP>(Text);
    else if (Text && !(Flags & MF_SEPARATOR))
        it.Text = Text;
    if (Flags & MF_OWNERDRAW)
        it.Type |= MFT_OWNERDRAW;
    if (Flags & MF_MENUBREAK)
        it.Type |= MFT_MENUBREAK;
    if (Flags & MF_MENUBARBREAK)
        it.Type |= MFT_MENUBARBREAK;
    if (Flags & MF_RIGHTJUSTIFY)
        it.Type |= MFT_RIGHTJUSTIFY;
    // Only the state bits are kept. Flags also carries placement and type bits such as
    // MF_BYPOSITION and MF_POPUP, which must not leak into what GetMenuState reports.
    it.State = Flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    if (Flags & MF_POPUP)
        it.Sub = IdOrSub;
    else
        it.Id = static_cast<UINT>(IdOrSub);
    return it;
}

void DestroyTree(HMENU M)
{
    auto it = Menus.find(M);
    if (it == Menus.end())
        return;
    // The handles are collected first because erasing the menu frees its items. Erasing before the
    // descent also ends the recursion if a handle turns up twice, since the second visit no longer
    // finds it.
    std::vector<HMENU> subs;
    for (const TItem &i : it->second.Items)
        if (i.Sub)
            subs.push_back(i.Sub);
    Menus.erase(it);
    for (HMENU s : subs)
        DestroyTree(s);
}

// Only separators are excluded. A greyed item can still be highlighted with the keys or the mouse;
// Enabled is what keeps it from being chosen or opened.
bool Selectable(const TItem &I)
{
    return !(I.Type & MFT_SEPARATOR);
}
bool Enabled(const TItem &I)
{
    return !(I.State & (MF_GRAYED | MF_DISABLED));
}

// The mnemonic of an item's text (upper-cased ASCII), 0 for none.
int Mnemonic(const std::string &Text)
{
    for (size_t i = 0; i < Text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(Text[i]);
        // Both bytes of a GBK character are skipped together. A second byte can itself be 0x81 or
        // more, and if it were read as a first byte it would swallow the '&' that follows, as in a
        // Chinese caption ending in "(&O)" without the bracket.
        if (c >= 0x81 && i + 1 < Text.size()) {
            ++i; // a double-byte character
            continue;
        }
        if (c == '&' && i + 1 < Text.size()) {
            unsigned char n = static_cast<unsigned char>(Text[i + 1]);
            // "&&" stands for a literal ampersand, so the search goes on after the pair: "A&&B &C"
            // gives 'C'.
            if (n == '&') {
                ++i;
                continue;
            }
            if (n < 0x80)
                return std::toupper(n);
            return 0;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- layout and painting

constexpr int Border = 3;
constexpr int SeparatorHeight = 8;
constexpr int ArrowWidth = 12;
constexpr int ShortCutGap = 16;

// Measured geometry of a whole menu. Items has one rectangle for each menu item, separators
// included, so the same index serves both lists.
struct TLayout
{
    std::vector<RECT> Items; // client coordinates
    int Gutter = 0;
    int TextWidth = 0;
    int ShortCutWidth = 0;
    SIZE Size{0, 0};
};

std::string Before(const std::string &S, char C)
{
    size_t p = S.find(C);
    return p == std::string::npos ? S : S.substr(0, p);
}
std::string After(const std::string &S, char C)
{
    size_t p = S.find(C);
    return p == std::string::npos ? std::string() : S.substr(p + 1);
}

// DT_CALCRECT makes DrawText grow the rectangle to fit the text without drawing. The bold flag
// matters because the default item is painted in bold and would be wider than a normal
// measurement.
SIZE Measure(const std::string &Text, bool Bold)
{
    TDeviceContext dc;
    dc.SelectFont(MenuFont(Bold));
    RECT r{0, 0, 0, 0};
    dc.DrawText(Text, &r, DT_SINGLELINE | DT_CALCRECT);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

int ItemHeight()
{
    TDeviceContext dc;
    dc.SelectFont(MenuFont());
    return dc.TextMetrics().tmHeight + 6;
}

// Works out three columns shared by all rows: a gutter for ticks and bitmaps, the text and the
// shortcut, followed by room for the arrow. The result depends only on the menu and the font, so
// placing, opening and painting a menu each compute it anew.
TLayout Layout(const TMenu &M)
{
    TLayout l;
    int gutter = 16;
    for (const TItem &i : M.Items)
        if (i.Bitmap)
            gutter = std::max(gutter, i.Bitmap->Width());
    l.Gutter = gutter + 6;
    int h = ItemHeight();
    for (const TItem &i : M.Items) {
        if (i.Type & MFT_SEPARATOR)
            continue;
        bool bold = (i.State & MF_DEFAULT) != 0;
        l.TextWidth = std::max<int>(l.TextWidth, Measure(Before(i.Text, '\t'), bold).cx);
        std::string sc = After(i.Text, '\t');
        if (!sc.empty())
            l.ShortCutWidth = std::max<int>(l.ShortCutWidth, Measure(sc, bold).cx);
        // One tall bitmap raises h for all ordinary rows, not just its own; separators keep their
        // fixed height.
        if (i.Bitmap)
            h = std::max(h, i.Bitmap->Height() + 4);
    }
    // With a gutter of 22, text 80 wide and shortcuts 40 wide this is 22 + 80 + 16 + 40 + 12 =
    // 170, and the window becomes 176 with its two borders. Without any shortcut the gap is
    // dropped too, giving 114.
    int width = l.Gutter + l.TextWidth + (l.ShortCutWidth ? ShortCutGap + l.ShortCutWidth : 0) + ArrowWidth;
    // Rows are stacked from below the top border. Two items 20 high around a separator start at 3,
    // 23 and 31, the last ends at 51, and the window is 54 high.
    int y = Border;
    for (const TItem &i : M.Items) {
        int ih = (i.Type & MFT_SEPARATOR) ? SeparatorHeight : h;
        l.Items.push_back(RECT{Border, y, Border + width, y + ih});
        y += ih;
    }
    l.Size = SIZE{width + 2 * Border, y + Border};
    return l;
}

void HLine(HDC Dc, int X1, int X2, int Y, COLORREF C)
{
    Dc->FillRectColor(RECT{X1, Y, X2, Y + 1}, C);
}
void VLine(HDC Dc, int X, int Y1, int Y2, COLORREF C)
{
    Dc->FillRectColor(RECT{X, Y1, X + 1, Y2}, C);
}

// The radio mark is two overlapping rectangles, 4 by 6 and 6 by 4, which together look like a disc
// with its corners cut.
void DrawCheck(HDC Dc, int Cx, int Cy, COLORREF C, bool Radio)
{
    if (Radio) {
        Dc->FillRectColor(RECT{Cx - 2, Cy - 3, Cx + 2, Cy + 3}, C);
        Dc->FillRectColor(RECT{Cx - 3, Cy - 2, Cx + 3, Cy + 2}, C);
        return;
    }
    // a tick 7 pixels wide, 3 pixels thick
    for (int k = 0; k < 3; ++k) {
        VLine(Dc, Cx - 3 + k, Cy - 1 + k, Cy + 2 + k, C);
    }
    // The rising stroke starts on the same rows as the last column of the falling one, Cy + 1 to
    // Cy + 3, so the two join without a step.
    for (int k = 0; k < 4; ++k)
        VLine(Dc, Cx + k, Cy + 1 - k, Cy + 4 - k, C);
}

void DrawArrow(HDC Dc, int X, int Cy, COLORREF C)
{
    // Four columns of 7, 5, 3 and 1 pixels form a triangle pointing right, centred on Cy.
    for (int k = 0; k < 4; ++k)
        VLine(Dc, X + k, Cy - 3 + k, Cy + 4 - k, C);
}

void DrawBitmap(HDC Dc, HBITMAP B, int X, int Y, bool Grey)
{
    if (!B || B->Empty())
        return;
    // The first pixel of the last row sets the transparent colour. The top byte is masked off in
    // the comparison, so pixels that differ only there still count as transparent.
    TPixel key = B->Row(B->Height() - 1)[0];
    for (int y = 0; y < B->Height(); ++y) {
        const TPixel *row = B->Row(y);
        for (int x = 0; x < B->Width(); ++x) {
            if ((row[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                continue;
            COLORREF c = PixelToColor(row[x]);
            // A disabled item's bitmap becomes a flat silhouette: all its visible pixels take the
            // one shadow colour.
            if (Grey)
                c = GetSysColor(COLOR_BTNSHADOW);
            Dc->SetPixel(X + x, Y + y, c);
        }
    }
}

// Paints the whole client area, background included, which is why PopupProc can answer
// WM_ERASEBKGND without erasing. Selected is -1 when nothing is highlighted.
void PaintMenu(HDC Dc, const TMenu &M, int Selected)
{
    TLayout l = Layout(M);
    RECT all{0, 0, l.Size.cx, l.Size.cy};
    Dc->FillRectColor(all, GetSysColor(COLOR_MENU));
    int w = l.Size.cx, h = l.Size.cy;
    // raised edge: light and highlight at the top-left, dark shadow and shadow at the bottom-right
    HLine(Dc, 0, w - 1, 0, GetSysColor(COLOR_3DLIGHT));
    VLine(Dc, 0, 0, h - 1, GetSysColor(COLOR_3DLIGHT));
    HLine(Dc, 1, w - 2, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    VLine(Dc, 1, 1, h - 2, GetSysColor(COLOR_BTNHIGHLIGHT));
    // The dark lines run the full width and height and are drawn after the light ones, so they own
    // the top-right and bottom-left corners.
    HLine(Dc, 0, w, h - 1, GetSysColor(COLOR_3DDKSHADOW));
    VLine(Dc, w - 1, 0, h, GetSysColor(COLOR_3DDKSHADOW));
    HLine(Dc, 1, w - 1, h - 2, GetSysColor(COLOR_BTNSHADOW));
    VLine(Dc, w - 2, 1, h - 1, GetSysColor(COLOR_BTNSHADOW));
    Dc->State().BkMode = TRANSPARENT;
    for (size_t n = 0; n < M.Items.size(); ++n) {
        const TItem &it = M.Items[n];
        RECT r = l.Items[n];
        if (it.Type & MFT_SEPARATOR) {
            // A separator is a shadow line with a highlight line under it, which reads as a
            // groove. For a row from 23 to 31 the lines fall on y 26 and 27.
            int y = (r.top + r.bottom) / 2 - 1;
            HLine(Dc, r.left + 1, r.right - 1, y, GetSysColor(COLOR_BTNSHADOW));
            HLine(Dc, r.left + 1, r.right - 1, y + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
            continue;
        }
        bool sel = static_cast<int>(n) == Selected;
        bool enabled = Enabled(it);
        if (sel)
            Dc->FillRectColor(r, GetSysColor(COLOR_HIGHLIGHT));
        // The grey of a disabled item takes precedence over the highlight's text colour, so a
        // highlighted disabled item shows grey text on the highlight bar.
        COLORREF text = sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_MENUTEXT);
        if (!enabled)
            text = GetSysColor(COLOR_GRAYTEXT);
        int cy = (r.top + r.bottom) / 2;
        int gx = r.left + l.Gutter / 2;
        if (it.Bitmap) {
            DrawBitmap(Dc, it.Bitmap, gx - it.Bitmap->Width() / 2, cy - it.Bitmap->Height() / 2, !enabled);
            if (it.State & MF_CHECKED) {
                // A ticked item with a bitmap has no room for a tick, so a sunken frame two pixels
                // outside the bitmap shows the state instead. The + 1 rounds up for odd sizes.
                RECT f{gx - it.Bitmap->Width() / 2 - 2, cy - it.Bitmap->Height() / 2 - 2,
                       gx + (it.Bitmap->Width() + 1) / 2 + 2, cy + (it.Bitmap->Height() + 1) / 2 + 2};
                HLine(Dc, f.left, f.right, f.top, GetSysColor(COLOR_BTNSHADOW));
                VLine(Dc, f.left, f.top, f.bottom, GetSysColor(COLOR_BTNSHADOW));
                HLine(Dc, f.left, f.right, f.bottom - 1, GetSysColor(COLOR_BTNHIGHLIGHT));
                VLine(Dc, f.right - 1, f.top, f.bottom, GetSysColor(COLOR_BTNHIGHLIGHT));
            }
        } else if (it.State & MF_CHECKED) {
            DrawCheck(Dc, gx, cy, text, (it.Type & MFT_RADIOCHECK) != 0);
        }
        bool bold = (it.State & MF_DEFAULT) != 0;
        Dc->SelectFont(MenuFont(bold));
        RECT tr{r.left + l.Gutter, r.top, r.left + l.Gutter + l.TextWidth, r.bottom};
        auto text_at = [&](const std::string &S, RECT R, UINT Align) {
            // Disabled text gets an engraved look from a light copy one pixel down and right,
            // drawn first so the grey text lies over it. On the highlight bar the light copy is
            // left out.
            if (!enabled && !sel) {
                RECT s = R;
                OffsetRect(&s, 1, 1);
                Dc->State().TextColor = GetSysColor(COLOR_BTNHIGHLIGHT);
                Dc->DrawText(S, &s, DT_SINGLELINE | DT_VCENTER | Align);
            }
            Dc->State().TextColor = text;
            Dc->DrawText(S, &R, DT_SINGLELINE | DT_VCENTER | Align);
        };
        text_at(Before(it.Text, '\t'), tr, DT_LEFT);
        std::string sc = After(it.Text, '\t');
        if (!sc.empty()) {
            // Shortcuts are left-aligned in a shared column that ends where the arrow space
            // begins, so they line up whatever the length of the item texts.
            RECT sr{r.right - ArrowWidth - l.ShortCutWidth, r.top, r.right - ArrowWidth, r.bottom};
            text_at(sc, sr, DT_LEFT);
        }
        if (it.Sub)
            DrawArrow(Dc, r.right - ArrowWidth + 3, cy, text);
    }
}

// ---------------------------------------------------------------- tracking

constexpr const char *PopupClass = "#32768";

// One open menu window. L and Screen are taken when the level opens: L is in client coordinates,
// Screen in screen coordinates, and hit tests combine the two.
struct TLevel
{
    HMENU Menu = 0;
    HWND Wnd = nullptr;
    int Selected = -1;
    TLayout L;
    RECT Screen{0, 0, 0, 0};
};

// The state of one running Track call. Levels is a stack with the root first, each further level
// being the sub-menu of the highlighted item below it. Chosen is separate from Result so that a
// command with id 0 still counts as a choice.
struct TTracker
{
    std::vector<TLevel> Levels;
    HWND Owner = nullptr;
    UINT Flags = 0;
    UINT Result = 0;
    bool Chosen = false;
    bool Done = false;
    TMenuBarTrack *Bar = nullptr;
    TTracker *Outer = nullptr;
};

// The innermost tracker of this thread. It points at a local variable of Track, which puts the
// previous value back before it returns.
thread_local TTracker *Current = nullptr;

// Outer trackers are searched as well, because their windows stay on screen and need painting
// while a nested menu runs.
TLevel *LevelOf(HWND Wnd)
{
    for (TTracker *t = Current; t; t = t->Outer)
        for (TLevel &l : t->Levels)
            if (l.Wnd == Wnd)
                return &l;
    return nullptr;
}

LRESULT PopupProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L)
{
    switch (Msg) {
    case WM_MOUSEACTIVATE:
        // A click must not activate the menu window, so the owner keeps its active look while the
        // menu is open.
        return MA_NOACTIVATE;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(Wnd, &ps);
        std::lock_guard<std::recursive_mutex> g(Lock);
        // A window whose level is already gone, or whose menu was destroyed meanwhile, paints
        // nothing, yet BeginPaint and EndPaint still run so that the region is validated.
        if (TLevel *l = LevelOf(Wnd))
            if (TMenu *m = Find(l->Menu))
                PaintMenu(dc, *m, l->Selected);
        EndPaint(Wnd, &ps);
        return 0;
    }
    }
    return DefWindowProcA(Wnd, Msg, W, L);
}

void RegisterPopupClass()
{
    static thread_local bool done = false;
    WNDCLASSA c;
    if (done && GetClassInfoA(nullptr, PopupClass, &c))
        return;
    // The class is looked up on each call rather than trusted from the flag alone, so it is
    // registered again if it has disappeared since.
    if (!GetClassInfoA(nullptr, PopupClass, &c)) {
        WNDCLASSA wc;
        wc.style = CS_SAVEBITS;
        wc.lpfnWndProc = MakeProcInstance(PopupProc);
        wc.lpszClassName = PopupClass;
        RegisterClassA(&wc);
    }
    done = true;
}

// Falls back to the whole primary screen when the monitor cannot be queried.
RECT WorkAreaAt(POINT P)
{
    RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    TMonitorInfo mi;
    if (GetMonitorInfoA(MonitorFromPoint(P, MONITOR_DEFAULTTONEAREST), &mi))
        r = mi.WorkArea;
    return r;
}

void Notify(TTracker &T, UINT Msg, WPARAM W, LPARAM L)
{
    // The owner may be destroyed by one of its own handlers while the menu runs, hence the check
    // before each message. TPM_NONOTIFY silences these notices but not the final WM_COMMAND, which
    // Track posts itself.
    if (!(T.Flags & TPM_NONOTIFY) && T.Owner && IsWindow(T.Owner))
        SendMessageA(T.Owner, Msg, W, L);
}

// Opens a level for Menu with its top-left at (X, Y) (already placed).
void OpenLevel(TTracker &T, HMENU Menu, int X, int Y, UINT Index)
{
    // Sent before the layout is computed, and without Lock held here, so the owner can add, grey
    // or tick items in its handler and the window is sized to the result.
    Notify(T, WM_INITMENUPOPUP, Menu, MAKELPARAM(static_cast<int>(Index), FALSE));
    TLevel lv;
    lv.Menu = Menu;
    {
        std::lock_guard<std::recursive_mutex> g(Lock);
        if (TMenu *m = Find(Menu))
            lv.L = Layout(*m);
    }
    lv.Screen = RECT{X, Y, X + lv.L.Size.cx, Y + lv.L.Size.cy};
    RegisterPopupClass();
    lv.Wnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, PopupClass, "", WS_POPUP, X, Y, lv.L.Size.cx,
                             lv.L.Size.cy, nullptr, 0, nullptr, nullptr);
    // The level has to be on the stack before the window is shown: UpdateWindow paints at once,
    // and PopupProc finds what to paint through LevelOf.
    T.Levels.push_back(lv);
    ShowWindow(lv.Wnd, SW_SHOWNOACTIVATE);
    UpdateWindow(lv.Wnd);
    // The capture stays on the root window however many levels are open. The loop in Track takes a
    // capture anywhere else as the end of the menu.
    SetCapture(T.Levels.front().Wnd);
}

void CloseLevelsFrom(TTracker &T, size_t From)
{
    while (T.Levels.size() > From) {
        HWND w = T.Levels.back().Wnd;
        // The level leaves the stack before its window is destroyed, so messages sent during the
        // destruction no longer find it through LevelOf.
        T.Levels.pop_back();
        if (IsWindow(w))
            DestroyWindow(w);
    }
    if (!T.Levels.empty() && GetCapture() != T.Levels.front().Wnd)
        SetCapture(T.Levels.front().Wnd);
}

void Select(TTracker &T, size_t Level, int Index)
{
    TLevel &lv = T.Levels[Level];
    // Returning early on an unchanged index keeps mouse moves within one item from repainting and
    // from repeating WM_MENUSELECT.
    if (lv.Selected == Index)
        return;
    lv.Selected = Index;
    InvalidateRect(lv.Wnd, nullptr, FALSE);
    UINT id = 0, flags = 0;
    {
        std::lock_guard<std::recursive_mutex> g(Lock);
        TMenu *m = Find(lv.Menu);
        if (m && Index >= 0 && Index < static_cast<int>(m->Items.size())) {
            const TItem &it = m->Items[static_cast<size_t>(Index)];
            // WM_MENUSELECT carries the position for a sub-menu item and the command id for any
            // other, with MF_POPUP telling the owner which of the two it got.
            id = it.Sub ? static_cast<UINT>(Index) : it.Id;
            flags = it.State | (it.Sub ? static_cast<UINT>(MF_POPUP) : 0u) | MF_HILITE;
        }
    }
    // Clearing the highlight with -1 repaints but sends nothing.
    if (Index >= 0)
        Notify(T, WM_MENUSELECT, MAKEWPARAM(static_cast<int>(id), static_cast<int>(flags)),
               static_cast<LPARAM>(lv.Menu));
}

// Opens the sub-menu of the selected item of Level (when it has one).
bool OpenSub(TTracker &T, size_t Level, bool SelectFirst)
{
    TLevel &lv = T.Levels[Level];
    HMENU sub = 0;
    {
        std::lock_guard<std::recursive_mutex> g(Lock);
        TMenu *m = Find(lv.Menu);
        if (!m || lv.Selected < 0 || lv.Selected >= static_cast<int>(m->Items.size()))
            return false;
        const TItem &it = m->Items[static_cast<size_t>(lv.Selected)];
        if (!it.Sub || !Enabled(it) || !Find(it.Sub))
            return false;
        sub = it.Sub;
    }
    // The wanted sub-menu is already open, so it is kept. This lets OnMouse call here on each move
    // without the window being rebuilt.
    if (T.Levels.size() > Level + 1 && T.Levels[Level + 1].Menu == sub) {
        if (SelectFirst && T.Levels[Level + 1].Selected < 0)
            Select(T, Level + 1, 0);
        return true;
    }
    CloseLevelsFrom(T, Level + 1);
    // The rectangle is copied now because OpenLevel pushes onto Levels, which may move the
    // elements and leave lv dangling. Closing the deeper levels does not disturb lv.
    RECT ir = lv.L.Items[static_cast<size_t>(lv.Selected)];
    SIZE size{0, 0};
    {
        std::lock_guard<std::recursive_mutex> g(Lock);
        if (TMenu *m = Find(sub))
            size = Layout(*m).Size;
    }
    // The sub-menu overlaps its parent by one border and is raised by one, so its first row lines
    // up with the parent item. A parent at top 100 with the item at 23 gives y 120, and the first
    // row at 120 + 3 = 123.
    int x = lv.Screen.right - Border;
    int y = lv.Screen.top + ir.top - Border;
    RECT wa = WorkAreaAt(POINT{x, y});
    // With no room on the right the sub-menu goes to the left of its parent, again overlapping by
    // one border: parent left 200 and width 120 give x 83. The work area's left edge is the limit.
    if (x + size.cx > wa.right)
        x = std::max<int>(wa.left, lv.Screen.left - size.cx + Border);
    if (y + size.cy > wa.bottom)
        y = std::max<int>(wa.top, wa.bottom - size.cy);
    OpenLevel(T, sub, x, y, static_cast<UINT>(lv.Selected));
    if (SelectFirst) {
        std::lock_guard<std::recursive_mutex> g(Lock);
        TMenu *m = Find(sub);
        if (m)
            for (size_t i = 0; i < m->Items.size(); ++i)
                if (Selectable(m->Items[i])) {
                    Select(T, T.Levels.size() - 1, static_cast<int>(i));
                    break;
                }
    }
    return true;
}

bool HitTest(TTracker &T, POINT P, size_t &Level, int &Index)
{
    // The deepest level is tested first because sub-menus overlap their parents and lie on top. A
    // hit on the border gives true with Index -1, which callers treat as inside the menu but on no
    // item.
    for (size_t k = T.Levels.size(); k-- > 0;) {
        const TLevel &lv = T.Levels[k];
        if (!PtInRect(&lv.Screen, P))
            continue;
        Level = k;
        Index = -1;
        POINT c{P.x - lv.Screen.left, P.y - lv.Screen.top};
        for (size_t i = 0; i < lv.L.Items.size(); ++i)
            if (PtInRect(&lv.L.Items[i], c))
                Index = static_cast<int>(i);
        return true;
    }
    return false;
}

void Choose(TTracker &T, size_t Level, int Index)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *m = Find(T.Levels[Level].Menu);
    if (!m || Index < 0 || Index >= static_cast<int>(m->Items.size()))
        return;
    const TItem &it = m->Items[static_cast<size_t>(Index)];
    // A refused item leaves the tracker untouched, so clicking a greyed item or a separator keeps
    // the menu open.
    if (!Selectable(it) || !Enabled(it) || it.Sub)
        return;
    T.Result = it.Id;
    T.Chosen = true;
    T.Done = true;
}

// Moves the highlight of the deepest level by Step over the selectable items.
void Step(TTracker &T, int Dir, bool FromEnd = false)
{
    size_t k = T.Levels.size() - 1;
    // The selectable flags are copied under the lock so that Select, which sends a message to the
    // owner, runs after it is released.
    std::vector<bool> ok;
    {
        std::lock_guard<std::recursive_mutex> g(Lock);
        TMenu *m = Find(T.Levels[k].Menu);
        if (!m)
            return;
        for (const TItem &i : m->Items)
            ok.push_back(Selectable(i));
    }
    int n = static_cast<int>(ok.size());
    if (n == 0)
        return;
    // The start lies one step outside the list so that the first step lands on an end: Home begins
    // at -1 and reaches 0, End begins at n and reaches n - 1. Up with no highlight is handled the
    // same way on the next line.
    int cur = FromEnd ? (Dir > 0 ? -1 : n) : T.Levels[k].Selected;
    if (cur < 0 && Dir < 0 && !FromEnd)
        cur = n;
    // At most n steps are tried, so a menu made only of separators ends the loop without a
    // selection.
    for (int tries = 0; tries < n; ++tries) {
        cur += Dir;
        if (cur < 0 || cur >= n) {
            if (FromEnd)
                return;
            // Wraps round: with 4 items, 3 + 1 gives (4 + 4) % 4 = 0, and 0 - 1 gives (-1 + 4) % 4
            // = 3.
            cur = (cur + n) % n;
        }
        if (ok[static_cast<size_t>(cur)]) {
            Select(T, k, cur);
            return;
        }
    }
}

void Mnemonic(TTracker &T, unsigned char Ch)
{
    // Bytes from 0x80 up are parts of double-byte characters and can't be mnemonics.
    if (Ch >= 0x80)
        return;
    int key = std::toupper(Ch);
    size_t k = T.Levels.size() - 1;
    std::vector<int> hits;
    {
        std::lock_guard<std::recursive_mutex> g(Lock);
        TMenu *m = Find(T.Levels[k].Menu);
        if (!m)
            return;
        for (size_t i = 0; i < m->Items.size(); ++i)
            if (Selectable(m->Items[i]) && Mnemonic(m->Items[i].Text) == key)
                hits.push_back(static_cast<int>(i));
    }
    if (hits.empty())
        return;
    if (hits.size() > 1) {
        int cur = T.Levels[k].Selected;
        // Several items sharing a letter are only highlighted in turn, never run. With hits 1 and
        // 4, no highlight goes to 1, then 1 goes to 4, and 4 wraps to 1. The search needs hits in
        // ascending order, which the loop above guarantees.
        auto next = std::upper_bound(hits.begin(), hits.end(), cur);
        Select(T, k, next == hits.end() ? hits.front() : *next);
        return;
    }
    // A unique match acts at once: its sub-menu opens with the first item highlighted, or else the
    // command is chosen.
    Select(T, k, hits.front());
    if (!OpenSub(T, k, true))
        Choose(T, k, hits.front());
}

void OnKey(TTracker &T, int Vk)
{
    size_t k = T.Levels.size() - 1;
    switch (Vk) {
    case VK_UP:
        Step(T, -1);
        break;
    case VK_DOWN:
        Step(T, 1);
        break;
    case VK_HOME:
        Step(T, 1, true);
        break;
    case VK_END:
        Step(T, -1, true);
        break;
    case VK_RIGHT:
        // When there is no sub-menu to open, a menu dropped from a menu bar ends with Navigate 1,
        // leaving the step to the next bar item to the caller. Without a bar the key does nothing.
        if (!OpenSub(T, k, true) && T.Bar) {
            T.Bar->Navigate = 1;
            T.Done = true;
        }
        break;
    case VK_LEFT:
        // In a sub-menu Left only closes that level. At the root it ends the menu with Navigate
        // -1, if there is a bar.
        if (k > 0)
            CloseLevelsFrom(T, k);
        else if (T.Bar) {
            T.Bar->Navigate = -1;
            T.Done = true;
        }
        break;
    case VK_ESCAPE:
        if (k > 0)
            CloseLevelsFrom(T, k);
        else
            T.Done = true;
        break;
    case VK_RETURN:
        // OpenSub is tried first because Choose refuses sub-menu items.
        if (T.Levels[k].Selected >= 0 && !OpenSub(T, k, true))
            Choose(T, k, T.Levels[k].Selected);
        break;
    case VK_MENU:
    case VK_F10:
        T.Done = true;
        break;
    }
}

bool IsMouseDown(UINT M)
{
    return M == WM_LBUTTONDOWN || M == WM_RBUTTONDOWN || M == WM_MBUTTONDOWN || M == WM_LBUTTONDBLCLK ||
           M == WM_RBUTTONDBLCLK || M == WM_NCLBUTTONDOWN || M == WM_NCRBUTTONDOWN || M == WM_NCMBUTTONDOWN;
}
bool IsMouseUp(UINT M)
{
    return M == WM_LBUTTONUP || M == WM_RBUTTONUP || M == WM_MBUTTONUP || M == WM_NCLBUTTONUP || M == WM_NCRBUTTONUP;
}

void OnMouse(TTracker &T, const MSG &M)
{
    // The message's own screen position is used, since the capture sends mouse messages to the
    // root window whichever level lies under the pointer. The bar's item rectangles are compared
    // in the same coordinates.
    POINT p = M.pt;
    size_t level = 0;
    int index = -1;
    bool inside = HitTest(T, p, level, index);
    if (M.message == WM_MOUSEMOVE || M.message == WM_NCMOUSEMOVE) {
        if (!inside) {
            if (T.Bar) {
                for (size_t i = 0; i < T.Bar->Items.size(); ++i)
                    if (static_cast<int>(i) != T.Bar->Current && PtInRect(&T.Bar->Items[i], p)) {
                        // Moving onto another bar item ends this menu and leaves that item's index
                        // in HotItem for the caller.
                        T.Bar->HotItem = static_cast<int>(i);
                        T.Done = true;
                        return;
                    }
            }
            // leaving the deepest level drops its highlight unless a sub-menu hangs from it
            size_t k = T.Levels.size() - 1;
            if (T.Levels[k].Selected >= 0)
                Select(T, k, -1);
            return;
        }
        if (index < 0)
            return;
        {
            std::lock_guard<std::recursive_mutex> g(Lock);
            TMenu *m = Find(T.Levels[level].Menu);
            if (!m || !Selectable(m->Items[static_cast<size_t>(index)]))
                return;
        }
        // The sub-menu of the old item is closed before the highlight moves on. While the pointer
        // stays on the item that opened it, the sub-menu is left alone.
        if (T.Levels.size() > level + 1 && T.Levels[level].Selected != index)
            CloseLevelsFrom(T, level + 1);
        Select(T, level, index);
        OpenSub(T, level, false);
        return;
    }
    if (IsMouseDown(M.message)) {
        if (!inside) {
            // a press outside ends the menu; it is not passed on
            T.Done = true;
            return;
        }
        if (index >= 0) {
            if (T.Levels.size() > level + 1 && T.Levels[level].Selected != index)
                CloseLevelsFrom(T, level + 1);
            Select(T, level, index);
            OpenSub(T, level, false);
        }
        return;
    }
    if (IsMouseUp(M.message)) {
        bool right = M.message == WM_RBUTTONUP || M.message == WM_NCRBUTTONUP;
        // The right button chooses only with TPM_RIGHTBUTTON, the middle one never. A release
        // outside the menu is ignored, so a menu opened by a press stays open when the button is
        // let go.
        if (M.message == WM_MBUTTONUP || (right && !(T.Flags & TPM_RIGHTBUTTON)))
            return;
        if (inside && index >= 0)
            Choose(T, level, index);
    }
}

UINT Track(HMENU Menu, UINT Flags, int X, int Y, HWND Owner, const RECT *Exclude, TMenuBarTrack *Bar)
{
    SIZE size{0, 0};
    {
        std::lock_guard<std::recursive_mutex> g(Lock);
        TMenu *m = Find(Menu);
        if (!m)
            return 0;
        size = Layout(*m).Size;
    }
    // A thread runs one menu at a time unless TPM_RECURSE asks for a nested one.
    if (Current && !(Flags & TPM_RECURSE))
        return 0;
    TTracker t;
    t.Owner = Owner;
    t.Flags = Flags;
    t.Bar = Bar;
    t.Outer = Current;
    // placement: alignment to the point, then kept on the work area
    if (Flags & TPM_CENTERALIGN)
        X -= size.cx / 2;
    else if (Flags & TPM_RIGHTALIGN)
        X -= size.cx;
    if (Flags & TPM_VCENTERALIGN)
        Y -= size.cy / 2;
    else if (Flags & TPM_BOTTOMALIGN)
        Y -= size.cy;
    RECT wa = WorkAreaAt(POINT{X, Y});
    if (X + size.cx > wa.right)
        X = wa.right - size.cx;
    // The left edge is checked after the right one, so a menu wider than the work area keeps its
    // left side visible. The top edge is likewise checked last.
    if (X < wa.left)
        X = wa.left;
    if (Y + size.cy > wa.bottom) {
        // flip above the excluded rectangle when there is one
        if (Exclude && Exclude->top - size.cy >= wa.top)
            Y = Exclude->top - size.cy;
        else
            Y = wa.bottom - size.cy;
    }
    if (Y < wa.top)
        Y = wa.top;

    HWND oldCapture = GetCapture();
    if (oldCapture) {
        // The window holding the capture is told to end its drag or similar mode first; the
        // capture is released by force only if some window still has it.
        SendMessageA(oldCapture, WM_CANCELMODE, 0, 0);
        if (GetCapture())
            ReleaseCapture();
    }
    // Set before the first notice and the first window, because EndMenu called from the owner's
    // handler and the painting of the root level both look here.
    Current = &t;
    Notify(t, WM_ENTERMENULOOP, TRUE, 0);
    OpenLevel(t, Menu, X, Y, 0);
    // Keys go to the active window: a menu opened while the program has
    // none (the tray icon's menu over a hidden hall) makes its own window
    // the active one for its time, or no key would reach its loop. The
    // program is inactive again when the menu ends.
    HWND keys = nullptr;
    if (!GetActiveWindow() && !t.Levels.empty()) {
        keys = t.Levels.front().Wnd;
        SetActiveWindow(keys);
    }
    if (Bar && Bar->SelectFirst)
        Step(t, 1, true);
    const TMessageLoopScope loop;
    int quitCode = 0;
    bool quit = false;
    while (!t.Done) {
        if (t.Levels.empty() || !IsWindow(t.Levels.front().Wnd) || GetCapture() != t.Levels.front().Wnd)
            break; // someone took the capture or destroyed the menu
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (m.message == WM_QUIT) {
            // WM_QUIT has been taken off the queue, so its code is kept and posted again after the
            // clean-up for the outer message loop to see.
            quit = true;
            quitCode = static_cast<int>(m.wParam);
            break;
        }
        if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
            (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK)) {
            OnMouse(t, m);
            continue;
        }
        if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
            OnKey(t, static_cast<int>(m.wParam));
            // Translation creates the WM_CHAR that Mnemonic handles. It is skipped once the menu
            // is done, or that character would be left in the queue for the window that gets the
            // keys next.
            if (!t.Done)
                TranslateMessage(&m);
            continue;
        }
        if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
            Mnemonic(t, static_cast<unsigned char>(m.wParam));
            continue;
        }
        if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP)
            continue;
        // Other messages, such as paints and timers, are dispatched as usual, so the rest of the
        // program stays alive behind the menu.
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    // Done before the windows are closed, while keys still names a live window, and only if no
    // other window has become active meanwhile.
    if (keys && GetActiveWindow() == keys)
        SetActiveWindow(nullptr);
    CloseLevelsFrom(t, 0);
    // The outer tracker is back in place before the closing notices are sent, so a handler that
    // opens another menu is not refused because of this one.
    Current = t.Outer;
    Notify(t, WM_MENUSELECT, MAKEWPARAM(0, MENU_CLOSED), 0);
    Notify(t, WM_EXITMENULOOP, TRUE, 0);
    if (quit)
        PostQuitMessage(quitCode);
    if (!t.Chosen)
        return 0;
    if (Flags & TPM_RETURNCMD)
        return t.Result;
    // The command is posted, not sent, so it runs after Track has returned and the menu is gone.
    // With TPM_RETURNCMD the id is returned instead and nothing is posted.
    if (Owner && IsWindow(Owner))
        PostMessageA(Owner, WM_COMMAND, t.Result, 0);
    return TRUE;
}

void ReleaseTrackerCapture()
{
    if (HWND c = GetCapture())
        if (GetClassName(c) == PopupClass)
            ReleaseCapture();
}

} // namespace

LOGFONTA MenuFont(bool Bold)
{
    LOGFONTA lf;
    // A negative height asks for the height of the characters, 12 pixels, rather than of the whole
    // cell.
    lf.lfHeight = -12;
    lf.lfWeight = Bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = GB2312_CHARSET;
    std::strncpy(lf.lfFaceName, "宋体", LF_FACESIZE - 1);
    return lf;
}

HMENU CreateMenu()
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    HMENU h = NextMenu++;
    Menus[h].Popup = false;
    return h;
}

HMENU CreatePopupMenu()
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    HMENU h = NextMenu++;
    Menus[h].Popup = true;
    return h;
}

// Destroys the sub-menus with it, to any depth. An item in another menu that still refers to this
// handle is not changed.
BOOL DestroyMenu(HMENU Menu)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    if (!Find(Menu))
        return FALSE;
    DestroyTree(Menu);
    return TRUE;
}

BOOL IsMenu(HMENU Menu)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    return Find(Menu) != nullptr;
}

BOOL AppendMenuA(HMENU Menu, UINT Flags, UINT_PTR IdOrSub, const char *Text)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *m = Find(Menu);
    // A sub-menu has to exist already and can't be the menu itself, since a search by command
    // would then descend into the same menu without end.
    if (!m || ((Flags & MF_POPUP) && (!Find(IdOrSub) || IdOrSub == Menu)))
        return FALSE;
    m->Items.push_back(MakeItem(Flags, IdOrSub, Text));
    return TRUE;
}

BOOL InsertMenuA(HMENU Menu, UINT Position, UINT Flags, UINT_PTR IdOrSub, const char *Text)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *m = Find(Menu);
    if (!m || ((Flags & MF_POPUP) && (!Find(IdOrSub) || IdOrSub == Menu)))
        return FALSE;
    TMenu *owner = m;
    size_t index = m->Items.size();
    // Position 0xFFFFFFFF appends, and so does a position past the end. An unknown command id
    // fails instead. When the id is found inside a sub-menu, owner becomes that sub-menu and the
    // new item goes in there.
    if (Position != 0xFFFFFFFF && !Locate(Menu, Position, Flags, owner, index)) {
        if (!(Flags & MF_BYPOSITION))
            return FALSE;
        index = m->Items.size();
    }
    owner->Items.insert(owner->Items.begin() + static_cast<long>(index), MakeItem(Flags, IdOrSub, Text));
    return TRUE;
}

BOOL ModifyMenuA(HMENU Menu, UINT Position, UINT Flags, UINT_PTR IdOrSub, const char *Text)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *owner;
    size_t index;
    if (!Locate(Menu, Position, Flags, owner, index))
        return FALSE;
    TItem &it = owner->Items[index];
    HMENU oldSub = it.Sub;
    // The item is replaced as a whole, so its data value, ticks and bitmap are lost unless the new
    // arguments set them. The old sub-menu is destroyed unless the same handle is given again.
    it = MakeItem(Flags, IdOrSub, Text);
    if (oldSub && oldSub != it.Sub)
        DestroyTree(oldSub);
    return TRUE;
}

namespace {

// Changes only the fields named in fMask. The combined MIIM_TYPE is applied first, so the separate
// MIIM_STRING and MIIM_BITMAP override it when both are given. Replacing Sub swaps the handle
// only; the earlier sub-menu stays in the table, unlike in ModifyMenuA.
void ApplyInfo(TItem &It, const MENUITEMINFOA &I)
{
    if (I.fMask & MIIM_TYPE) {
        It.Type = I.fType;
        if (I.fType & MFT_BITMAP)
            It.Bitmap = reinterpret_cast<HBITMAP>(I.dwTypeData);
        else
            It.Text = I.dwTypeData ? I.dwTypeData : "";
    }
    if (I.fMask & MIIM_FTYPE)
        It.Type = I.fType;
    if (I.fMask & MIIM_STRING)
        It.Text = I.dwTypeData ? I.dwTypeData : "";
    if (I.fMask & MIIM_STATE)
        It.State = I.fState;
    if (I.fMask & MIIM_ID)
        It.Id = I.wID;
    if (I.fMask & MIIM_SUBMENU)
        It.Sub = I.hSubMenu;
    if (I.fMask & MIIM_DATA)
        It.Data = I.dwItemData;
    if (I.fMask & MIIM_BITMAP)
        It.Bitmap = I.hbmpItem;
}

} // namespace

BOOL InsertMenuItemA(HMENU Menu, UINT Item, BOOL ByPosition, const MENUITEMINFOA *Info)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *m = Find(Menu);
    if (!m || !Info)
        return FALSE;
    if ((Info->fMask & MIIM_SUBMENU) && Info->hSubMenu && !Find(Info->hSubMenu))
        return FALSE;
    TMenu *owner = m;
    size_t index = m->Items.size();
    // As in InsertMenuA, a position past the end appends to the menu and an unknown command id
    // fails.
    if (!Locate(Menu, Item, ByPosition ? MF_BYPOSITION : MF_BYCOMMAND, owner, index)) {
        if (!ByPosition)
            return FALSE;
        owner = m;
        index = m->Items.size();
    }
    TItem it;
    ApplyInfo(it, *Info);
    owner->Items.insert(owner->Items.begin() + static_cast<long>(index), it);
    return TRUE;
}

BOOL SetMenuItemInfoA(HMENU Menu, UINT Item, BOOL ByPosition, const MENUITEMINFOA *Info)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *owner;
    size_t index;
    if (!Info || !Locate(Menu, Item, ByPosition ? MF_BYPOSITION : MF_BYCOMMAND, owner, index))
        return FALSE;
    ApplyInfo(owner->Items[index], *Info);
    return TRUE;
}

BOOL GetMenuItemInfoA(HMENU Menu, UINT Item, BOOL ByPosition, MENUITEMINFOA *Info)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *owner;
    size_t index;
    if (!Info || !Locate(Menu, Item, ByPosition ? MF_BYPOSITION : MF_BYCOMMAND, owner, index))
        return FALSE;
    const TItem &it = owner->Items[index];
    if (Info->fMask & (MIIM_TYPE | MIIM_FTYPE))
        Info->fType = it.Type;
    if (Info->fMask & MIIM_STATE)
        Info->fState = it.State;
    if (Info->fMask & MIIM_ID)
        Info->wID = it.Id;
    if (Info->fMask & MIIM_SUBMENU)
        Info->hSubMenu = it.Sub;
    if (Info->fMask & MIIM_DATA)
        Info->dwItemData = it.Data;
    if (Info->fMask & MIIM_BITMAP)
        Info->hbmpItem = it.Bitmap;
    if (Info->fMask & (MIIM_STRING | MIIM_TYPE)) {
        if (Info->dwTypeData && Info->cch > 0) {
            // One byte is reserved for the terminator, while cch comes back as the full text
            // length. A 9-byte text with cch 5 yields 4 bytes and a zero, and cch 9. A null buffer
            // can thus be used to ask for the length.
            size_t n = std::min<size_t>(it.Text.size(), Info->cch - 1);
            std::memcpy(Info->dwTypeData, it.Text.data(), n);
            Info->dwTypeData[n] = 0;
        }
        Info->cch = static_cast<UINT>(it.Text.size());
    }
    return TRUE;
}

// Takes the item out but leaves its sub-menu alive for use elsewhere; DeleteMenu destroys the
// sub-menu too.
BOOL RemoveMenu(HMENU Menu, UINT Position, UINT Flags)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *owner;
    size_t index;
    if (!Locate(Menu, Position, Flags, owner, index))
        return FALSE;
    owner->Items.erase(owner->Items.begin() + static_cast<long>(index));
    return TRUE;
}

BOOL DeleteMenu(HMENU Menu, UINT Position, UINT Flags)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *owner;
    size_t index;
    if (!Locate(Menu, Position, Flags, owner, index))
        return FALSE;
    // Read before the erase, which frees the item.
    HMENU sub = owner->Items[index].Sub;
    owner->Items.erase(owner->Items.begin() + static_cast<long>(index));
    if (sub)
        DestroyTree(sub);
    return TRUE;
}

int GetMenuItemCount(HMENU Menu)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *m = Find(Menu);
    return m ? static_cast<int>(m->Items.size()) : -1;
}

UINT GetMenuItemID(HMENU Menu, int Position)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *m = Find(Menu);
    if (!m || Position < 0 || Position >= static_cast<int>(m->Items.size()))
        return 0xFFFFFFFF;
    const TItem &it = m->Items[static_cast<size_t>(Position)];
    return it.Sub ? 0xFFFFFFFF : it.Id;
}

HMENU GetSubMenu(HMENU Menu, int Position)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *m = Find(Menu);
    if (!m || Position < 0 || Position >= static_cast<int>(m->Items.size()))
        return 0;
    return m->Items[static_cast<size_t>(Position)].Sub;
}

int GetMenuStringA(HMENU Menu, UINT Item, char *Buffer, int MaxCount, UINT Flags)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *owner;
    size_t index;
    if (!Locate(Menu, Item, Flags, owner, index)) {
        if (Buffer && MaxCount > 0)
            Buffer[0] = 0;
        return 0;
    }
    const std::string &t = owner->Items[index].Text;
    if (!Buffer)
        return static_cast<int>(t.size());
    if (MaxCount <= 0)
        return 0;
    size_t limit = static_cast<size_t>(MaxCount - 1);
    size_t n = 0;
    while (n < t.size()) {
        // Counts whole characters so that a cut never leaves half of one. With MaxCount 4 the
        // limit is 3, so of two double-byte characters only the first fits and the result is 2.
        size_t w = (static_cast<unsigned char>(t[n]) >= 0x81 && n + 1 < t.size()) ? 2 : 1;
        if (n + w > limit)
            break;
        n += w;
    }
    std::memcpy(Buffer, t.data(), n);
    Buffer[n] = 0;
    return static_cast<int>(n);
}

UINT GetMenuState(HMENU Menu, UINT Item, UINT Flags)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *owner;
    size_t index;
    if (!Locate(Menu, Item, Flags, owner, index))
        return 0xFFFFFFFF;
    const TItem &it = owner->Items[index];
    UINT r = it.State | (it.Type & (MFT_SEPARATOR | MFT_MENUBREAK | MFT_MENUBARBREAK | MFT_OWNERDRAW));
    if (it.Sub) {
        TMenu *s = Find(it.Sub);
        // The number of items in the sub-menu goes into the bits from 8 up: three items add 0x300
        // to MF_POPUP.
        r |= MF_POPUP | (static_cast<UINT>(s ? s->Items.size() : 0) << 8);
    }
    return r;
}

DWORD CheckMenuItem(HMENU Menu, UINT Item, UINT Check)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *owner;
    size_t index;
    // Check carries two things: whether Item is a position, and the new tick state. The former
    // state is returned, or -1 when there is no such item.
    if (!Locate(Menu, Item, Check & MF_BYPOSITION, owner, index))
        return static_cast<DWORD>(-1);
    TItem &it = owner->Items[index];
    DWORD old = it.State & MF_CHECKED;
    it.State = (it.State & ~MF_CHECKED) | (Check & MF_CHECKED);
    return old;
}

// Works on the direct items of this menu only, skipping those with sub-menus. Items in the range
// lose their tick except Check, which also gets the round mark; the result tells whether Check was
// among them.
BOOL CheckMenuRadioItem(HMENU Menu, UINT First, UINT Last, UINT Check, UINT Flags)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *m = Find(Menu);
    if (!m)
        return FALSE;
    bool found = false;
    for (size_t i = 0; i < m->Items.size(); ++i) {
        TItem &it = m->Items[i];
        UINT key = (Flags & MF_BYPOSITION) ? static_cast<UINT>(i) : it.Id;
        if (key < First || key > Last || it.Sub)
            continue;
        if (key == Check) {
            it.State |= MF_CHECKED;
            it.Type |= MFT_RADIOCHECK;
            found = true;
        } else
            it.State &= ~MF_CHECKED;
    }
    return found;
}

BOOL EnableMenuItem(HMENU Menu, UINT Item, UINT Enable)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *owner;
    size_t index;
    if (!Locate(Menu, Item, Enable & MF_BYPOSITION, owner, index))
        return -1;
    TItem &it = owner->Items[index];
    // The return value is the former grey and disabled bits, so 0 means the item was enabled and
    // -1 that it was not found.
    BOOL old = static_cast<BOOL>(it.State & (MF_GRAYED | MF_DISABLED));
    it.State = (it.State & ~(MF_GRAYED | MF_DISABLED)) | (Enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

BOOL SetMenuDefaultItem(HMENU Menu, UINT Item, UINT ByPosition)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *m = Find(Menu);
    if (!m)
        return FALSE;
    // 0xFFFFFFFF means no default item: the loop then clears the flag everywhere, and the call
    // still succeeds.
    bool found = Item == 0xFFFFFFFF;
    for (size_t i = 0; i < m->Items.size(); ++i) {
        TItem &it = m->Items[i];
        bool hit = ByPosition ? i == Item : (!it.Sub && it.Id == Item);
        if (hit && Item != 0xFFFFFFFF) {
            it.State |= MF_DEFAULT;
            found = true;
        } else
            it.State &= ~MF_DEFAULT;
    }
    return found;
}

UINT GetMenuDefaultItem(HMENU Menu, UINT ByPosition, UINT)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    TMenu *m = Find(Menu);
    if (!m)
        return 0xFFFFFFFF;
    for (size_t i = 0; i < m->Items.size(); ++i)
        if (m->Items[i].State & MF_DEFAULT)
            return ByPosition ? static_cast<UINT>(i) : m->Items[i].Id;
    return 0xFFFFFFFF;
}

HMENU GetSystemMenu(HWND Wnd, BOOL Revert)
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    // copies of windows that are gone are dropped on the way
    for (auto it = SystemMenus.begin(); it != SystemMenus.end();)
        if (!IsWindow(it->first)) {
            DestroyTree(it->second);
            it = SystemMenus.erase(it);
        } else
            ++it;
    if (!IsWindow(Wnd))
        return 0;
    auto it = SystemMenus.find(Wnd);
    // Reverting throws the window's copy away with any changes made to it; the next plain call
    // builds the standard menu afresh.
    if (Revert) {
        if (it != SystemMenus.end()) {
            DestroyTree(it->second);
            SystemMenus.erase(it);
        }
        return 0;
    }
    // The handle is checked as well, since the program may have destroyed the menu itself. A new
    // one then takes its place.
    if (it != SystemMenus.end() && Find(it->second))
        return it->second;
    HMENU m = CreatePopupMenu();
    AppendMenuA(m, MF_STRING, SC_RESTORE, "还原(&R)");
    AppendMenuA(m, MF_STRING, SC_MOVE, "移动(&M)");
    AppendMenuA(m, MF_STRING, SC_SIZE, "大小(&S)");
    AppendMenuA(m, MF_STRING, SC_MINIMIZE, "最小化(&N)");
    AppendMenuA(m, MF_STRING, SC_MAXIMIZE, "最大化(&X)");
    AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m, MF_STRING | MF_DEFAULT, SC_CLOSE, "关闭(&C)\tAlt+F4");
    SystemMenus[Wnd] = m;
    return m;
}

BOOL TrackPopupMenu(HMENU Menu, UINT Flags, int X, int Y, int, HWND Owner, const RECT *)
{
    return static_cast<BOOL>(Track(Menu, Flags, X, Y, Owner, nullptr, nullptr));
}

BOOL TrackPopupMenuEx(HMENU Menu, UINT Flags, int X, int Y, HWND Owner, const TPMPARAMS *Params)
{
    // With TPM_RETURNCMD the result is the command id rather than a plain TRUE. Params, when
    // given, supplies the rectangle that a menu too tall to fit below may flip above.
    return static_cast<BOOL>(Track(Menu, Flags, X, Y, Owner, Params ? &Params->rcExclude : nullptr, nullptr));
}

UINT TrackPopupMenuFromBar(HMENU Menu, UINT Flags, int X, int Y, HWND Owner, TMenuBarTrack *Bar)
{
    const RECT *ex = nullptr;
    // The current bar item's rectangle is excluded, so a menu without room below opens above the
    // bar instead of covering the item. TPM_RETURNCMD is always added, so the caller gets the id
    // and has to act on it.
    if (Bar && Bar->Current >= 0 && Bar->Current < static_cast<int>(Bar->Items.size()))
        ex = &Bar->Items[static_cast<size_t>(Bar->Current)];
    return Track(Menu, Flags | TPM_RETURNCMD, X, Y, Owner, ex, Bar);
}

BOOL EndMenu()
{
    if (!Current)
        return FALSE;
    // Ends only the innermost menu of this thread. The wake-up lets a loop sleeping in WaitMessage
    // come round and see Done.
    Current->Done = true;
    WakeThread(GetCurrentThreadId());
    return TRUE;
}

// Lists the innermost tracker's windows, root first, leaving out those of outer trackers.
std::vector<HWND> GetOpenMenuWindows()
{
    std::vector<HWND> r;
    if (Current)
        for (const TLevel &l : Current->Levels)
            r.push_back(l.Wnd);
    return r;
}

int GetMenuWindowSelection(HWND MenuWnd)
{
    TLevel *l = LevelOf(MenuWnd);
    return l ? l->Selected : -1;
}

BOOL GetMenuWindowItemRect(HWND MenuWnd, int Position, RECT *R)
{
    TLevel *l = LevelOf(MenuWnd);
    if (!l || !R || Position < 0 || Position >= static_cast<int>(l->L.Items.size()))
        return FALSE;
    *R = l->L.Items[static_cast<size_t>(Position)];
    // The stored rectangles are relative to the window, so they are shifted to screen coordinates
    // here.
    OffsetRect(R, l->Screen.left, l->Screen.top);
    return TRUE;
}

// Open menus lose their data, and releasing the capture makes this thread's tracking loop end at
// its next check. The handle counter goes on, so old handles stay invalid.
void ResetMenus()
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    Menus.clear();
    SystemMenus.clear();
    ReleaseTrackerCapture();
}

// Counts sub-menus and the per-window system menus as well as those created directly.
size_t LiveMenuCount()
{
    std::lock_guard<std::recursive_mutex> g(Lock);
    return Menus.size();
}

} // namespace win
