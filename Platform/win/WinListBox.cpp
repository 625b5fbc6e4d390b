/*
 * Implements the list box and the drop-down list of a combo box with one window procedure. Each
 * window's state is a TList in the thread's table, made at WM_NCCREATE and dropped at
 * WM_NCDESTROY. Keys, typed characters and ordinary clicks end in UserPick, which changes the
 * selection, scrolls and tells the owner; the LB_ messages change the state directly and send no
 * LBN_ codes. Messages to the owner can destroy the list, which is why ListOf is asked again after
 * some of them.
 */
#include "win/WinListBox.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "win/WinGbkText.h"
#include "win/WinFont.h"
#include "win/WinScroll.h"
#include "win/WinTime.h"

namespace win {

const char *const ListBoxClassName = "ListBox";
const char *const ComboLBoxClassName = "ComboLBox";

namespace {

constexpr DWORD TypeAheadTime = 1000; // ms between keys of one search

// One row. Sel counts only in multiple-selection lists and Height only with LBS_OWNERDRAWVARIABLE;
// otherwise Cur and ItemHeight of the TList decide.
struct TItem
{
    std::string Text;
    ULONG_PTR Data = 0;
    bool Sel = false;
    int Height = 0;
};

// Cur and Anchor hold an item index or -1 for none. Caret is never -1: it is 0 in an empty list,
// so Count has to be checked before it is used as an index.
struct TList
{
    HWND Wnd = nullptr;
    DWORD Style = 0;
    bool Combo = false;    // the drop-down of a combo box
    HWND Owner = nullptr;  // who hears from it: the parent, or the combo box owning the drop-down
    bool WantVBar = false; // created with WS_VSCROLL
    std::vector<TItem> Items;
    int Cur = -1;  // single selection
    int Caret = 0; // the focus item
    int Anchor = -1;
    int Top = 0;
    int ItemHeight = 13;
    std::optional<LOGFONTA> Font;
    bool Focused = false;
    // Cleared by WM_SETREDRAW during bulk changes: Repaint and UpdateScroll then do nothing, and
    // setting it again runs both.
    bool Redraw = true;
    bool Tracking = false;   // a press is being followed
    bool ComboTrack = false; // the drop-down follows the pointer
    // The bytes typed so far, possibly ending in a lead byte that still waits for its trail byte.
    std::string Search;
    DWORD SearchTime = 0;
};

// Owns the states. It is per thread, so it needs no lock, and ListOf answers null on a thread
// other than the window's.
thread_local std::unordered_map<HWND, std::unique_ptr<TList>> Lists;

TList *ListOf(HWND Wnd)
{
    auto it = Lists.find(Wnd);
    return it == Lists.end() ? nullptr : it->second.get();
}

// Falls back to the parent when no owner was given at creation or the owner is gone, so it is
// asked anew for each message.
HWND Owner(const TList &L)
{
    return L.Owner && IsWindow(L.Owner) ? L.Owner : GetParent(L.Wnd);
}

int Count(const TList &L)
{
    return static_cast<int>(L.Items.size());
}
bool Valid(const TList &L, int I)
{
    return I >= 0 && I < Count(L);
}
bool Multiple(const TList &L)
{
    return (L.Style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}
bool Variable(const TList &L)
{
    return (L.Style & LBS_OWNERDRAWVARIABLE) != 0;
}
bool OwnerDraw(const TList &L)
{
    return (L.Style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}
// An index outside the list gets ItemHeight, which lets LB_GETITEMRECT ask for item 0 of an empty
// list.
int HeightOf(const TList &L, int I)
{
    return Variable(L) && Valid(L, I) ? L.Items[static_cast<size_t>(I)].Height : L.ItemHeight;
}
int ClientHeight(const TList &L)
{
    RECT r;
    GetClientRect(L.Wnd, &r);
    return r.bottom;
}
int ClientWidth(const TList &L)
{
    RECT r;
    GetClientRect(L.Wnd, &r);
    return r.right;
}
bool IsSelected(const TList &L, int I)
{
    return Multiple(L) ? L.Items[static_cast<size_t>(I)].Sel : I == L.Cur;
}

int FontHeight(const TList &L)
{
    TDeviceContext dc;
    if (L.Font)
        dc.SelectFont(*L.Font);
    return std::max(1, static_cast<int>(dc.TextMetrics().tmHeight));
}

// Item I's rectangle in client coordinates (above the client area for items above the top).
RECT ItemRect(const TList &L, int I)
{
    // With rows of 13 pixels and Top 5, item 7 starts at 26 and item 3 at -26.
    int y = 0;
    if (I >= L.Top)
        for (int i = L.Top; i < I; ++i)
            y += HeightOf(L, i);
    else
        for (int i = I; i < L.Top; ++i)
            y -= HeightOf(L, i);
    return RECT{0, y, ClientWidth(L), y + HeightOf(L, I)};
}

// With rows of 13 pixels and Top 5, Y 12 is item 5 and Y 13 is item 6. The bottom of the client
// area is not a limit, so a Y below it can still name an item; past the last item the answer is
// -1.
int ItemAt(const TList &L, int Y)
{
    if (Y < 0)
        return -1;
    int y = 0;
    for (int i = L.Top; i < Count(L); ++i) {
        y += HeightOf(L, i);
        if (Y < y)
            return i;
    }
    return -1;
}

// Items wholly visible from the top (at least 1).
int PageItems(const TList &L)
{
    int h = ClientHeight(L), n = 0, y = 0;
    for (int i = L.Top; i < Count(L); ++i) {
        y += HeightOf(L, i);
        if (y > h)
            break;
        ++n;
    }
    // The list ends before the page does, so the empty rows count too: 3 items of 13 pixels in a
    // client area of 100 give a page of 7, not 3. Rows of variable height have no common measure
    // for this.
    if (Count(L) - L.Top <= n && !Variable(L))
        n = std::max(n, h / std::max(1, L.ItemHeight));
    return std::max(1, n);
}

// The highest top index that still fills the client area.
int MaxTop(const TList &L)
{
    // Walks up from the last item while whole rows fit: of 20 rows of 13 pixels, 7 fit into 100
    // pixels, so the answer is 13. When not even the last row fits, the answer is the last item;
    // for an empty list it is 0.
    int h = ClientHeight(L), y = 0, i = Count(L);
    while (i > 0 && y + HeightOf(L, i - 1) <= h) {
        y += HeightOf(L, i - 1);
        --i;
    }
    return std::min(i, std::max(0, Count(L) - 1));
}

void Repaint(TList &L)
{
    if (L.Redraw)
        InvalidateRect(L.Wnd, nullptr, TRUE);
}

void UpdateScroll(TList &L)
{
    if (!L.WantVBar || !L.Redraw)
        return;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (L.Style & LBS_DISABLENOSCROLL)
        si.fMask |= SIF_DISABLENOSCROLL;
    int h = 0;
    for (int i = 0; i < Count(L); ++i)
        h += HeightOf(L, i);
    if (h <= ClientHeight(L) && !(L.Style & LBS_DISABLENOSCROLL)) {
        si.nMax = 0; // everything shows: no bar
    } else {
        // The bar counts items, not pixels. With 20 items and a page of 7 its highest position is
        // 19 - 7 + 1 = 13, the same as MaxTop.
        si.nMax = std::max(0, Count(L) - 1);
        si.nPage = static_cast<UINT>(PageItems(L));
        si.nPos = L.Top;
    }
    SetScrollInfo(L.Wnd, SB_VERT, &si, TRUE);
}

// Clamps first, so callers may pass a value such as Top - 1 at the first item; when nothing moves,
// nothing is repainted.
void SetTop(TList &L, int Top)
{
    Top = std::clamp(Top, 0, MaxTop(L));
    if (Top == L.Top)
        return;
    L.Top = Top;
    Repaint(L);
    UpdateScroll(L);
}

// Scrolls no further than needed: an item above becomes the top one, an item below is brought up
// until it just fits. With rows of 13 pixels in 100 and Top 0, item 9 gives Top 3, because items 3
// to 9 take 91 pixels.
void EnsureVisible(TList &L, int I)
{
    if (!Valid(L, I))
        return;
    if (I < L.Top) {
        SetTop(L, I);
        return;
    }
    int h = ClientHeight(L);
    int top = L.Top;
    while (top < I) {
        int y = 0;
        for (int i = top; i <= I; ++i)
            y += HeightOf(L, i);
        if (y <= h)
            break;
        ++top;
    }
    SetTop(L, top);
}

// A drop-down reports even without LBS_NOTIFY. The owner may destroy the list while it handles the
// message, so callers must not touch L afterwards without asking ListOf again.
void Notify(TList &L, WORD Code)
{
    if (!(L.Style & LBS_NOTIFY) && !L.Combo)
        return;
    HWND parent = Owner(L);
    if (parent)
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(GetWindowLongPtrA(L.Wnd, GWL_ID)), Code),
                     reinterpret_cast<LPARAM>(L.Wnd));
}

// ---------------------------------------------------------------- text

// Does Text begin with Prefix (letter case aside, whole characters only)?
bool HasPrefix(const std::string &Text, const std::string &Prefix)
{
    if (Prefix.size() > Text.size())
        return false;
    // The prefix would end inside a two-byte character of Text: no match, even if the bytes agree.
    if (Prefix.size() < Text.size() && IsGbkTrailByteAt(Text, Prefix.size()))
        return false;
    return AnsiSameText(std::string_view(Text).substr(0, Prefix.size()), Prefix);
}

// Looks at each item once, beginning after Start and wrapping round, so Start itself comes last:
// with 5 items and Start 2 the order is 3, 4, 0, 1, 2. A Start outside the list, such as -1,
// begins at item 0.
LRESULT Find(const TList &L, int Start, const char *Text, bool Exact)
{
    if (!Text || Count(L) == 0)
        return LB_ERR;
    std::string s = Text;
    int n = Count(L);
    int from = Start < 0 || Start >= n ? 0 : Start + 1;
    for (int k = 0; k < n; ++k) {
        int i = (from + k) % n;
        const std::string &t = L.Items[static_cast<size_t>(i)].Text;
        if (Exact ? AnsiSameText(t, s) : HasPrefix(t, s))
            return i;
    }
    return LB_ERR;
}

// ---------------------------------------------------------------- changing items

void Measure(TList &L, int I)
{
    TItem &it = L.Items[static_cast<size_t>(I)];
    // Set before the owner is asked, so that a message it sends to the list while measuring finds
    // a usable height.
    it.Height = L.ItemHeight;
    MEASUREITEMSTRUCT m;
    m.CtlType = ODT_LISTBOX;
    m.CtlID = static_cast<UINT>(GetWindowLongPtrA(L.Wnd, GWL_ID));
    m.itemID = static_cast<UINT>(I);
    m.itemWidth = static_cast<UINT>(ClientWidth(L));
    m.itemHeight = static_cast<UINT>(L.ItemHeight);
    m.itemData = it.Data;
    if (HWND p = Owner(L))
        SendMessageA(p, WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
    if (TList *still = ListOf(L.Wnd); still && Valid(*still, I))
        still->Items[static_cast<size_t>(I)].Height = std::clamp(static_cast<int>(m.itemHeight), 1, 255);
}

// With Sort the Index is ignored and the item goes behind those that compare equal, so equal texts
// keep their order of arrival. Without it -1 appends, and other indices outside 0 to Count are
// refused.
LRESULT Insert(TList &L, int Index, const char *Text, bool Sort)
{
    TItem it;
    it.Text = Text ? Text : "";
    if (Sort) {
        Index = 0;
        while (Index < Count(L) && AnsiCompareText(L.Items[static_cast<size_t>(Index)].Text, it.Text) <= 0)
            ++Index;
    } else if (Index < 0 || Index > Count(L)) {
        if (Index != -1)
            return LB_ERR;
        Index = Count(L);
    }
    L.Items.insert(L.Items.begin() + Index, std::move(it));
    // Selection and anchor follow their items: with Cur 2, an insertion at 2 or before makes it 3.
    if (L.Cur >= Index)
        ++L.Cur;
    if (L.Anchor >= Index)
        ++L.Anchor;
    if (L.Caret > Index && L.Caret < Count(L))
        ++L.Caret;
    // Taken before Measure, which sends a message to the owner; what follows works on a fresh
    // lookup and not on L.
    HWND h = L.Wnd;
    if (Variable(L))
        Measure(L, Index);
    if (TList *still = ListOf(h)) {
        Repaint(*still);
        UpdateScroll(*still);
    }
    return Index;
}

// Returns the number of items left. Selection and anchor are lost with their own item and move
// down with later ones: deleting item 1 turns Cur 3 into 2, and Cur 1 into -1.
LRESULT Delete(TList &L, int Index)
{
    if (!Valid(L, Index))
        return LB_ERR;
    L.Items.erase(L.Items.begin() + Index);
    if (L.Cur == Index)
        L.Cur = -1;
    else if (L.Cur > Index)
        --L.Cur;
    if (L.Anchor == Index)
        L.Anchor = -1;
    else if (L.Anchor > Index)
        --L.Anchor;
    // A caret on the deleted item now stands on the one that followed it, or on the new last item
    // if there was none.
    if (L.Caret > Index || L.Caret >= Count(L))
        L.Caret = std::max(0, L.Caret - 1);
    // Fewer items can lower MaxTop; without the clamp the list would end in a gap.
    L.Top = std::clamp(L.Top, 0, MaxTop(L));
    Repaint(L);
    UpdateScroll(L);
    return Count(L);
}

// ---------------------------------------------------------------- user selection

void SelectRange(TList &L, int A, int B, bool On)
{
    // The ends may come in either order, since a picked item can lie above or below the anchor;
    // the loop keeps them inside the list.
    if (A > B)
        std::swap(A, B);
    for (int i = std::max(A, 0); i <= B && i < Count(L); ++i)
        L.Items[static_cast<size_t>(i)].Sel = On;
}

// The user picked item I (Shift / Ctrl as held); Toggle: a click in a
// multiple-selection list.
void UserPick(TList &L, int I, bool Shift, bool Ctrl, bool Click, bool Always)
{
    if (!Valid(L, I) || (L.Style & LBS_NOSEL))
        return;
    bool changed = false;
    if (L.Style & LBS_EXTENDEDSEL) {
        // The state before the pick shows whether it changed anything: picking the only selected
        // item again is no change.
        std::vector<bool> before;
        for (const TItem &it : L.Items)
            before.push_back(it.Sel);
        if (Shift) {
            // The anchor stays put under Shift, so the next Shift pick spans from the same item:
            // with anchor 3, picks of 6 and then 1 select 3 to 6 and then 1 to 3. Ctrl held as
            // well keeps what was selected outside the span.
            if (L.Anchor < 0)
                L.Anchor = I;
            if (!Ctrl)
                SelectRange(L, 0, Count(L) - 1, false);
            SelectRange(L, L.Anchor, I, true);
        } else if (Ctrl && Click) {
            L.Items[static_cast<size_t>(I)].Sel = !L.Items[static_cast<size_t>(I)].Sel;
            L.Anchor = I;
        } else {
            SelectRange(L, 0, Count(L) - 1, false);
            L.Items[static_cast<size_t>(I)].Sel = true;
            L.Anchor = I;
        }
        for (size_t k = 0; k < before.size(); ++k)
            changed = changed || before[k] != L.Items[k].Sel;
    } else if (L.Style & LBS_MULTIPLESEL) {
        // Without a click only the caret moves in this kind of list.
        if (Click) {
            L.Items[static_cast<size_t>(I)].Sel = !L.Items[static_cast<size_t>(I)].Sel;
            changed = true;
        }
    } else {
        changed = I != L.Cur;
        L.Cur = I;
    }
    L.Caret = I;
    EnsureVisible(L, I);
    Repaint(L);
    // Has to stay last, because the owner may destroy the list from within the notification.
    if (changed || Always)
        Notify(L, LBN_SELCHANGE);
}

// Works out a target index, clamps it, and then either moves the caret alone (LBS_MULTIPLESEL, or
// Ctrl without Shift in an extended list) or hands the target to UserPick.
void KeyDown(TList &L, int Vk)
{
    if (Count(L) == 0)
        return;
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    int to = -1;
    int page = PageItems(L);
    switch (Vk) {
    case VK_UP:
    case VK_LEFT:
        to = L.Caret - 1;
        break;
    case VK_DOWN:
    case VK_RIGHT:
        to = L.Caret + 1;
        break;
    case VK_PRIOR:
        // One row less than a page, so that a row of the old page stays in view: a page of 7 moves
        // the caret by 6.
        to = L.Caret - (page - 1);
        break;
    case VK_NEXT:
        to = L.Caret + (page - 1);
        break;
    case VK_HOME:
        to = 0;
        break;
    case VK_END:
        to = Count(L) - 1;
        break;
    case VK_SPACE:
        // Space toggles the focus item as a click would; an extended list wants Ctrl with it.
        if (L.Style & LBS_MULTIPLESEL)
            UserPick(L, L.Caret, false, false, true, false);
        else if ((L.Style & LBS_EXTENDEDSEL) && ctrl)
            UserPick(L, L.Caret, false, true, true, false);
        return;
    default:
        return;
    }
    if (!Multiple(L) && L.Cur < 0 && (Vk == VK_DOWN || Vk == VK_RIGHT || Vk == VK_UP || Vk == VK_LEFT))
        to = 0; // nothing selected yet: the first arrow selects the first item
    to = std::clamp(to, 0, Count(L) - 1);
    if (L.Style & LBS_MULTIPLESEL) {
        L.Caret = to;
        EnsureVisible(L, to);
        Repaint(L);
        return;
    }
    // Ctrl moves the caret without selecting, so that Ctrl+Space can then toggle items that do not
    // lie next to each other.
    if ((L.Style & LBS_EXTENDEDSEL) && ctrl && !shift) {
        L.Caret = to;
        EnsureVisible(L, to);
        Repaint(L);
        return;
    }
    UserPick(L, to, shift, false, false, false);
}

// Gathers the typed bytes in Search and picks the next item that begins with them; when none does,
// the selection stays and the bytes are kept.
void TypeAhead(TList &L, unsigned char Ch)
{
    // The unsigned difference stays right when the tick count wraps round to 0.
    DWORD now = GetTickCount();
    if (now - L.SearchTime > TypeAheadTime)
        L.Search.clear();
    L.SearchTime = now;
    L.Search.push_back(static_cast<char>(Ch));
    // count the characters; a lead byte waits for its trail byte
    size_t chars = 0;
    for (size_t i = 0; i < L.Search.size(); ++chars) {
        if (IsGbkLeadByte(static_cast<unsigned char>(L.Search[i])) && i + 1 >= L.Search.size())
            return;
        i += GbkCharLength(L.Search, i);
    }
    // a new search starts after the focus item, a longer one at it
    int start = chars == 1 ? L.Caret : L.Caret - 1;
    // Find begins after its start: with caret 4 the first character looks from item 5 on, while
    // the second passes 3, so that item 4 can match again. At caret 0 that gives -1, which Find
    // takes as the beginning.
    LRESULT f = Find(L, start, L.Search.c_str(), false);
    if (f != LB_ERR)
        UserPick(L, static_cast<int>(f), false, false, false, false);
}

// ---------------------------------------------------------------- painting

// The colours of items that are not selected.
struct TColours
{
    COLORREF Text;
    COLORREF Back;
};

// Asks the owner for the colours (WM_CTLCOLORLISTBOX; a non-zero answer
// means: use the text and background colours it set in the context, or
// the brush colour the answer carries).
TColours AskColours(TList &L, HDC Dc)
{
    // The defaults are also set in the context before the owner is asked, so an owner that changes
    // only the text colour leaves the background at the system's.
    TColours c{GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW)};
    SetTextColor(Dc, c.Text);
    SetBkColor(Dc, c.Back);
    if (HWND p = Owner(L)) {
        LRESULT r = SendMessageA(p, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(Dc), reinterpret_cast<LPARAM>(L.Wnd));
        if (r)
            c = TColours{Dc->State().TextColor, CtlColorBack(r, Dc->State().BkColor)};
    }
    return c;
}

void DrawItem(TList &L, HDC Dc, int I, const RECT &R, const TColours &Colours)
{
    bool sel = IsSelected(L, I);
    bool enabled = IsWindowEnabled(L.Wnd) != FALSE;
    if (OwnerDraw(L)) {
        DRAWITEMSTRUCT d;
        d.CtlType = ODT_LISTBOX;
        d.CtlID = static_cast<UINT>(GetWindowLongPtrA(L.Wnd, GWL_ID));
        d.itemID = static_cast<UINT>(I);
        d.itemAction = ODA_DRAWENTIRE;
        d.itemState = (sel ? ODS_SELECTED : 0u) | (L.Focused && I == L.Caret ? ODS_FOCUS : 0u) |
                      (enabled ? 0u : static_cast<UINT>(ODS_DISABLED));
        d.hwndItem = L.Wnd;
        d.hDC = Dc;
        d.rcItem = R;
        d.itemData = L.Items[static_cast<size_t>(I)].Data;
        // The owner draws in the list's own context: clipping keeps it inside its row, and the
        // restore undoes the font, colours and clip it leaves behind.
        int saved = SaveDC(Dc);
        IntersectClipRect(Dc, R.left, R.top, R.right, R.bottom);
        if (HWND p = Owner(L))
            SendMessageA(p, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
        RestoreDC(Dc, saved);
        return;
    }
    FillRect(Dc, &R, sel ? GetSysColor(COLOR_HIGHLIGHT) : Colours.Back);
    SetBkMode(Dc, TRANSPARENT);
    SetTextColor(Dc, !enabled ? GetSysColor(COLOR_GRAYTEXT) : sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : Colours.Text);
    const std::string &t = L.Items[static_cast<size_t>(I)].Text;
    // The clip cuts a long text at the row's edge; it is undone before the focus rectangle is
    // drawn.
    int saved = SaveDC(Dc);
    IntersectClipRect(Dc, R.left, R.top, R.right, R.bottom);
    TextOutA(Dc, R.left + 2, R.top, t.c_str(), static_cast<int>(t.size()));
    RestoreDC(Dc, saved);
    if (L.Focused && I == L.Caret)
        DrawFocusRect(Dc, &R);
}

void Paint(TList &L, HDC Dc)
{
    RECT c;
    GetClientRect(L.Wnd, &c);
    if (L.Font)
        Dc->SelectFont(*L.Font);
    HWND h = L.Wnd;
    TColours colours = AskColours(L, Dc);
    if (!ListOf(h))
        return; // the owner destroyed us while answering
    int y = 0;
    for (int i = L.Top; i < Count(L) && y < c.bottom; ++i) {
        RECT r{0, y, c.right, y + HeightOf(L, i)};
        DrawItem(L, Dc, i, r, colours);
        if (!ListOf(L.Wnd))
            return;
        y = r.bottom;
    }
    if (y < c.bottom) {
        RECT rest{0, y, c.right, c.bottom};
        FillRect(Dc, &rest, colours.Back);
    }
    // A list without items still shows that it has the focus, in the place the first row would
    // take.
    if (Count(L) == 0 && L.Focused && !OwnerDraw(L)) {
        RECT f{0, 0, c.right, L.ItemHeight};
        DrawFocusRect(Dc, &f);
    }
}

// ---------------------------------------------------------------- the drop-down's pointer tracking

void EndComboTrack(TList &L, bool Chosen, POINT Screen)
{
    // Cleared before the owner hears of it: should the owner answer with LBCB_ENDTRACK, that finds
    // nothing left to end.
    L.ComboTrack = false;
    HWND h = L.Wnd;
    if (GetCapture() == h)
        ReleaseCapture();
    if (HWND owner = Owner(L))
        SendMessageA(owner, LBCB_ENDTRACK, Chosen ? TRUE : FALSE, MAKELPARAM(Screen.x, Screen.y));
}

// Moves the highlight without telling the owner; the choice counts only with EndComboTrack. Off
// the items the last highlight stays.
void HotTrack(TList &L, POINT Client)
{
    if (Client.x < 0 || Client.x >= ClientWidth(L))
        return;
    int i = ItemAt(L, Client.y);
    if (i >= 0 && i != L.Cur) {
        L.Cur = i;
        L.Caret = i;
        Repaint(L);
    }
}

// ---------------------------------------------------------------- the procedure

LRESULT ListBoxProc(HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    // Messages that arrive before the state exists or after WM_NCDESTROY get the default handling.
    TList *lp = ListOf(Wnd);
    if (!lp && Msg != WM_NCCREATE && Msg != WM_CREATE)
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    switch (Msg) {
    case WM_NCCREATE: {
        auto l = std::make_unique<TList>();
        l->Wnd = Wnd;
        l->Style = static_cast<DWORD>(GetWindowLongA(Wnd, GWL_STYLE));
        l->Combo = (l->Style & LBS_COMBOBOX) || GetClassName(Wnd) == ComboLBoxClassName;
        l->WantVBar = (l->Style & WS_VSCROLL) != 0;
        if (const auto *cs = reinterpret_cast<const CREATESTRUCTA *>(Lp))
            l->Owner = cs->hwndParent;
        l->ItemHeight = FontHeight(*l);
        Lists[Wnd] = std::move(l);
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    }
    case WM_CREATE: {
        // No state was made at WM_NCCREATE; -1 makes the window's creation fail.
        if (!lp)
            return -1;
        // Fixed owner-drawn rows are measured once, here, while variable ones are measured one by
        // one as Insert adds them.
        if (lp->Style & LBS_OWNERDRAWFIXED) {
            MEASUREITEMSTRUCT m;
            m.CtlType = ODT_LISTBOX;
            m.CtlID = static_cast<UINT>(GetWindowLongPtrA(Wnd, GWL_ID));
            m.itemWidth = static_cast<UINT>(ClientWidth(*lp));
            m.itemHeight = static_cast<UINT>(lp->ItemHeight);
            if (HWND p = Owner(*lp))
                SendMessageA(p, WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
            // Looked up again because the owner may have destroyed the window while measuring. Its
            // answer is held to 1 to 255: 0 becomes 1, 300 becomes 255.
            if ((lp = ListOf(Wnd)) != nullptr)
                lp->ItemHeight = std::clamp(static_cast<int>(m.itemHeight), 1, 255);
        }
        if (lp)
            UpdateScroll(*lp);
        return 0;
    }
    case WM_NCDESTROY:
        Lists.erase(Wnd);
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    }
    TList &L = *lp;
    switch (Msg) {
    case WM_ERASEBKGND:
        // Paint fills the area below the rows itself, so erasing beforehand would only add
        // flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // A context in wParam means the list is to be painted there; BeginPaint and EndPaint are
        // then left out together.
        HDC dc = Wp ? reinterpret_cast<HDC>(Wp) : BeginPaint(Wnd, &ps);
        Paint(L, dc);
        if (!Wp)
            EndPaint(Wnd, &ps);
        return 0;
    }
    case WM_SIZE:
        // A taller window lowers MaxTop: 20 rows of 13 pixels give 13 at a height of 100 but 10 at
        // 130, so Top may have to come back.
        L.Top = std::clamp(L.Top, 0, MaxTop(L));
        UpdateScroll(L);
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    case WM_SETFONT: {
        // wParam is taken as a pointer to a LOGFONTA, whose contents are copied; null goes back to
        // the default font.
        const auto *f = reinterpret_cast<const LOGFONTA *>(Wp);
        if (f)
            L.Font = *f;
        else
            L.Font.reset();
        // Owner-drawn rows keep the height the owner gave them.
        if (!OwnerDraw(L))
            L.ItemHeight = FontHeight(L);
        UpdateScroll(L);
        if (Lp)
            Repaint(L);
        return 0;
    }
    case WM_GETFONT:
        // Points into the list's own state: not to be kept beyond the next WM_SETFONT or the
        // window's end.
        return L.Font ? reinterpret_cast<LRESULT>(&*L.Font) : 0;
    case WM_SETREDRAW:
        L.Redraw = Wp != 0;
        if (L.Redraw) {
            UpdateScroll(L);
            Repaint(L);
        }
        return 0;
    case WM_ENABLE:
        Repaint(L);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        L.Focused = Msg == WM_SETFOCUS;
        Repaint(L);
        Notify(L, Msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_VSCROLL: {
        switch (LOWORD(Wp)) {
        case SB_LINEUP:
            SetTop(L, L.Top - 1);
            break;
        case SB_LINEDOWN:
            SetTop(L, L.Top + 1);
            break;
        case SB_PAGEUP:
            SetTop(L, L.Top - PageItems(L));
            break;
        case SB_PAGEDOWN:
            SetTop(L, L.Top + PageItems(L));
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO si;
            // The position is asked for because the one in wParam has only 16 bits.
            si.fMask = SIF_TRACKPOS;
            if (GetScrollInfo(Wnd, SB_VERT, &si))
                SetTop(L, si.nTrackPos);
            break;
        }
        case SB_TOP:
            SetTop(L, 0);
            break;
        case SB_BOTTOM:
            SetTop(L, MaxTop(L));
            break;
        }
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // A delta of 240 is 2 notches and moves Top back by 6 rows, or by 2 pages where a page is
        // shorter than 3 rows.
        int notches = GET_WHEEL_DELTA_WPARAM(Wp) / 120;
        if (notches)
            SetTop(L, L.Top - notches * std::min(3, PageItems(L)));
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT p{GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp)};
        // The drop-down holds the capture while it tracks, so presses outside it arrive here as
        // well. One outside the window ends the tracking without a choice, one on an item only
        // moves the highlight: the release chooses.
        if (L.ComboTrack) {
            POINT s = p;
            ClientToScreen(Wnd, &s);
            RECT wr;
            GetWindowRect(Wnd, &wr);
            if (!PtInRect(&wr, s)) {
                EndComboTrack(L, false, s);
                return 0;
            }
            if (p.x >= ClientWidth(L) || p.y >= ClientHeight(L) || p.x < 0 || p.y < 0) {
                // on the drop-down's own scroll bar: let it track, then follow the pointer again
                LRESULT hit = SendMessageA(Wnd, WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y));
                ReleaseCapture();
                SendMessageA(Wnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), MAKELPARAM(s.x, s.y));
                if (TList *still = ListOf(Wnd); still && still->ComboTrack)
                    SetCapture(Wnd);
                return 0;
            }
            HotTrack(L, p);
            return 0;
        }
        if (!L.Combo && GetFocus() != Wnd)
            SetFocus(Wnd);
        // SetFocus makes the list notify its owner, who may destroy it.
        if (!(lp = ListOf(Wnd)))
            return 0;
        int i = ItemAt(L, p.y);
        if (i < 0)
            return 0;
        bool shift = (Wp & MK_SHIFT) != 0, ctrl = (Wp & MK_CONTROL) != 0;
        // The last argument makes a click report LBN_SELCHANGE even on the item that is selected
        // already.
        UserPick(L, i, shift, ctrl, true, true);
        if (!(lp = ListOf(Wnd)))
            return 0;
        if (Msg == WM_LBUTTONDBLCLK)
            Notify(L, LBN_DBLCLK);
        else if (ListOf(Wnd)) {
            L.Tracking = true;
            SetCapture(Wnd);
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        POINT p{GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp)};
        if (L.ComboTrack) {
            HotTrack(L, p);
            return 0;
        }
        if (L.Tracking && !(L.Style & LBS_MULTIPLESEL)) {
            // Dragging above the list names the item before the top one, so with Top 5 item 4 is
            // picked and EnsureVisible scrolls up by one row.
            int i = p.y < 0 ? L.Top - 1 : ItemAt(L, p.y);
            if (i < 0 && p.y >= 0)
                i = std::min(Count(L) - 1, L.Top + PageItems(L));
            i = std::clamp(i, 0, Count(L) - 1);
            // An extended list treats the drag as a Shift pick from the anchor the press has set;
            // a single-selection list just moves its selection.
            if (Count(L) && i != L.Caret)
                UserPick(L, i, (L.Style & LBS_EXTENDEDSEL) != 0, false, false, false);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        POINT p{GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp)};
        if (L.ComboTrack) {
            // Only a release over an item makes the choice; anywhere else the tracking goes on.
            if (p.x >= 0 && p.y >= 0 && p.x < ClientWidth(L) && p.y < ClientHeight(L) && ItemAt(L, p.y) >= 0) {
                // Makes the item under the pointer the current one before the owner is told, even
                // when no move came first.
                HotTrack(L, p);
                POINT s = p;
                ClientToScreen(Wnd, &s);
                EndComboTrack(L, true, s);
            }
            return 0;
        }
        if (L.Tracking) {
            L.Tracking = false;
            if (GetCapture() == Wnd)
                ReleaseCapture();
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        // ComboTrack is left alone: it has to outlast the change of capture when a press is passed
        // on to the drop-down's scroll bar.
        L.Tracking = false;
        return 0;
    case WM_MOUSEACTIVATE:
        if (L.Combo && !(GetWindowLongA(Wnd, GWL_STYLE) & WS_CHILD))
            return MA_NOACTIVATE; // the drop-down never takes the activation from its form
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    case WM_KEYDOWN:
        if (L.Style & LBS_WANTKEYBOARDINPUT) {
            LRESULT r = SendMessageA(Owner(L), 0x002E /* WM_VKEYTOITEM */, MAKEWPARAM(static_cast<int>(Wp), L.Caret),
                                     reinterpret_cast<LPARAM>(Wnd));
            if (r == -2 || !ListOf(Wnd))
                return 0;
        }
        KeyDown(L, static_cast<int>(Wp));
        return 0;
    case WM_CHAR:
        // Control characters, such as 8 from Backspace, take no part in the search.
        if (Wp >= 0x20 && Wp != 0x7F)
            TypeAhead(L, static_cast<unsigned char>(Wp));
        return 0;

    // ------------------------------------------------ LB_ messages
    case LB_ADDSTRING:
        return Insert(L, -1, reinterpret_cast<const char *>(Lp), (L.Style & LBS_SORT) != 0);
    case LB_INSERTSTRING:
        // Does not sort even in an LBS_SORT list: the caller's index counts.
        return Insert(L, static_cast<int>(Wp), reinterpret_cast<const char *>(Lp), false);
    case LB_DELETESTRING:
        return Delete(L, static_cast<int>(Wp));
    case LB_RESETCONTENT:
        L.Items.clear();
        L.Cur = -1;
        L.Anchor = -1;
        L.Caret = 0;
        L.Top = 0;
        Repaint(L);
        UpdateScroll(L);
        return 0;
    case LB_GETCOUNT:
        return Count(L);
    case LB_GETTEXT: {
        int i = static_cast<int>(Wp);
        char *buf = reinterpret_cast<char *>(Lp);
        if (!Valid(L, i) || !buf)
            return LB_ERR;
        const std::string &t = L.Items[static_cast<size_t>(i)].Text;
        // The message carries no size: the buffer must hold the length from LB_GETTEXTLEN plus 1
        // byte for the terminator.
        std::memcpy(buf, t.c_str(), t.size() + 1);
        return static_cast<LRESULT>(t.size());
    }
    case LB_GETTEXTLEN: {
        int i = static_cast<int>(Wp);
        return Valid(L, i) ? static_cast<LRESULT>(L.Items[static_cast<size_t>(i)].Text.size()) : LB_ERR;
    }
    case LB_GETITEMDATA: {
        int i = static_cast<int>(Wp);
        return Valid(L, i) ? static_cast<LRESULT>(L.Items[static_cast<size_t>(i)].Data) : LB_ERR;
    }
    case LB_SETITEMDATA: {
        int i = static_cast<int>(Wp);
        if (!Valid(L, i))
            return LB_ERR;
        L.Items[static_cast<size_t>(i)].Data = static_cast<ULONG_PTR>(Lp);
        return LB_OKAY;
    }
    case LB_SETCURSEL: {
        if (Multiple(L))
            return LB_ERR;
        int i = static_cast<int>(Wp);
        // An index outside the list, such as -1, clears the selection; the answer is LB_ERR then
        // too.
        if (!Valid(L, i)) {
            if (L.Cur != -1) {
                L.Cur = -1;
                Repaint(L);
            }
            return LB_ERR;
        }
        L.Cur = i;
        L.Caret = i;
        EnsureVisible(L, i);
        Repaint(L);
        return i;
    }
    case LB_GETCURSEL:
        // A multiple-selection list answers with its focus item, whether that is selected or not.
        return Multiple(L) ? (Count(L) ? L.Caret : LB_ERR) : L.Cur;
    case LB_SETSEL: {
        if (!Multiple(L))
            return LB_ERR;
        int i = static_cast<int>(Lp);
        // Index -1 stands for all items and leaves caret and anchor where they are.
        if (i == -1)
            SelectRange(L, 0, Count(L) - 1, Wp != 0);
        else if (Valid(L, i)) {
            L.Items[static_cast<size_t>(i)].Sel = Wp != 0;
            L.Caret = i;
            L.Anchor = i;
        } else
            return LB_ERR;
        Repaint(L);
        return LB_OKAY;
    }
    case LB_GETSEL: {
        int i = static_cast<int>(Wp);
        return Valid(L, i) ? (IsSelected(L, i) ? 1 : 0) : LB_ERR;
    }
    case LB_GETSELCOUNT: {
        if (!Multiple(L))
            return LB_ERR;
        return std::count_if(L.Items.begin(), L.Items.end(), [](const TItem &it) { return it.Sel; });
    }
    case LB_GETSELITEMS: {
        if (!Multiple(L))
            return LB_ERR;
        int *out = reinterpret_cast<int *>(Lp);
        int max = static_cast<int>(Wp), n = 0;
        // Writes at most wParam indices, in ascending order; a null buffer gives 0.
        for (int i = 0; i < Count(L) && n < max && out; ++i)
            if (L.Items[static_cast<size_t>(i)].Sel)
                out[n++] = i;
        return n;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
        if (!Multiple(L))
            return LB_ERR;
        // The plain form packs two 16-bit indices into lParam and has the switch in wParam. In the
        // other form the order is the switch: 2 and 5 select items 2 to 5, 5 and 2 deselect them.
        if (Msg == LB_SELITEMRANGE)
            SelectRange(L, LOWORD(static_cast<UINT_PTR>(Lp)), HIWORD(static_cast<UINT_PTR>(Lp)), Wp != 0);
        else if (static_cast<int>(Wp) <= static_cast<int>(Lp))
            SelectRange(L, static_cast<int>(Wp), static_cast<int>(Lp), true);
        else
            SelectRange(L, static_cast<int>(Lp), static_cast<int>(Wp), false);
        Repaint(L);
        return LB_OKAY;
    }
    case LB_SETANCHORINDEX:
        if (!Valid(L, static_cast<int>(Wp)))
            return LB_ERR;
        L.Anchor = static_cast<int>(Wp);
        return LB_OKAY;
    case LB_GETANCHORINDEX:
        return L.Anchor;
    case LB_SETCARETINDEX:
        if (!Valid(L, static_cast<int>(Wp)))
            return LB_ERR;
        L.Caret = static_cast<int>(Wp);
        if (!Lp)
            EnsureVisible(L, L.Caret);
        Repaint(L);
        return LB_OKAY;
    case LB_GETCARETINDEX:
        return L.Caret;
    case LB_GETTOPINDEX:
        return L.Top;
    case LB_SETTOPINDEX:
        // Index 0 is accepted for an empty list. LB_OKAY does not mean the item is on top: SetTop
        // stops at MaxTop, so index 19 of 20 may give 13.
        if (!Valid(L, static_cast<int>(Wp)) && !(Wp == 0 && Count(L) == 0))
            return LB_ERR;
        SetTop(L, static_cast<int>(Wp));
        return LB_OKAY;
    case LB_GETITEMRECT: {
        int i = static_cast<int>(Wp);
        RECT *r = reinterpret_cast<RECT *>(Lp);
        if (!r || (!Valid(L, i) && !(i == 0 && Count(L) == 0)))
            return LB_ERR;
        *r = ItemRect(L, i);
        return LB_OKAY;
    }
    case LB_SETITEMHEIGHT: {
        int h = static_cast<int>(LOWORD(static_cast<UINT_PTR>(Lp)));
        if (h <= 0 || h > 255)
            return LB_ERR;
        if (Variable(L)) {
            int i = static_cast<int>(Wp);
            if (!Valid(L, i))
                return LB_ERR;
            L.Items[static_cast<size_t>(i)].Height = h;
        } else
            L.ItemHeight = h;
        // Lower rows let more items fit, which lowers MaxTop.
        L.Top = std::clamp(L.Top, 0, MaxTop(L));
        UpdateScroll(L);
        Repaint(L);
        return LB_OKAY;
    }
    case LB_GETITEMHEIGHT:
        return Variable(L) && Valid(L, static_cast<int>(Wp)) ? HeightOf(L, static_cast<int>(Wp)) : L.ItemHeight;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return Find(L, static_cast<int>(Wp), reinterpret_cast<const char *>(Lp), Msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
        LRESULT f = Find(L, static_cast<int>(Wp), reinterpret_cast<const char *>(Lp), false);
        if (f == LB_ERR)
            return LB_ERR;
        // Adds the found item to a multiple selection, but replaces a single one.
        if (Multiple(L)) {
            L.Items[static_cast<size_t>(f)].Sel = true;
            L.Caret = static_cast<int>(f);
        } else {
            L.Cur = static_cast<int>(f);
            L.Caret = L.Cur;
        }
        EnsureVisible(L, static_cast<int>(f));
        Repaint(L);
        return f;
    }
    case LB_ITEMFROMPOINT: {
        POINT p{GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp)};
        int i = ItemAt(L, p.y);
        bool outside = i < 0 || p.x < 0 || p.x >= ClientWidth(L);
        // Off the items the nearest one is named: the top one for a point above, the last for one
        // below. The high word of the answer is then 1, as it also is for a point beside a row.
        if (i < 0)
            i = Count(L) ? std::min(Count(L) - 1, std::max(L.Top, p.y < 0 ? L.Top : Count(L) - 1)) : 0;
        return MAKELPARAM(i, outside ? 1 : 0);
    }
    case LBCB_STARTTRACK:
        L.ComboTrack = true;
        SetCapture(Wnd);
        return 0;
    case LBCB_ENDTRACK:
        if (L.ComboTrack) {
            // Ended by request, so the owner gets no LBCB_ENDTRACK back as it does from
            // EndComboTrack.
            L.ComboTrack = false;
            if (GetCapture() == Wnd)
                ReleaseCapture();
        }
        return 0;
    }
    return DefWindowProcA(Wnd, Msg, Wp, Lp);
}

} // namespace

// Registers both classes with the same procedure, which tells them apart by class name at
// WM_NCCREATE; further calls do nothing.
void RegisterListBoxClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterScrollBarClass();
        WNDCLASSA c;
        c.style = CS_DBLCLKS | CS_GLOBALCLASS;
        c.lpfnWndProc = MakeProcInstance(&ListBoxProc);
        c.hCursor = IDC_ARROW;
        c.lpszClassName = ListBoxClassName;
        RegisterClassA(&c);
        // The structure is used again, so procedure and cursor carry over to the second class.
        c.style = CS_DBLCLKS | CS_GLOBALCLASS | CS_SAVEBITS;
        c.lpszClassName = ComboLBoxClassName;
        RegisterClassA(&c);
    });
}

} // namespace win
