/*
 * Implements the "ComboBox" window class as a shell around a list box and, except for drop-down
 * lists, an edit field. The list holds the items and the live selection, while Committed holds the
 * choice in force, so that closing the list can confirm the selection or put the old one back.
 * Keys and clicks from the window or the subclassed edit field lead to opening, choosing or
 * cancelling; the children report through WM_COMMAND, and the parent hears CBN_ codes. A parent
 * may destroy the combo box while it handles a message, so code that goes on afterwards looks the
 * state up again by window.
 */
#include "win/WinComboBox.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "win/WinEdit.h"
#include "win/WinFont.h"
#include "win/WinListBox.h"
#include "win/WinScroll.h"

namespace win {

const char *const ComboBoxClassName = "ComboBox";

namespace {

constexpr int ListId = 1000;

// State of one combo box, made at WM_NCCREATE and erased at WM_NCDESTROY. Edit stays null for
// CBS_DROPDOWNLIST, and List is null until WM_CREATE has made it.
struct TCombo
{
    HWND Wnd = nullptr;
    HWND Edit = nullptr;
    HWND List = nullptr;
    DWORD Style = 0;
    WNDPROC EditProc = nullptr; // the edit field's own procedure
    bool Dropped = false;
    bool Focused = false;
    int Committed = -1; // the selection before the list opened
    // The most rows the drop-down opens with: at 30, a list of 50 items shows 30 and a list of 5
    // shows 5.
    int MinVisible = 30;
    // The larger of this and the window's width is used, so 0 means the window's own width.
    int DroppedWidth = 0;
    // When set, F4 no longer opens the list and a plain Down key does.
    bool ExtendedUI = false;
    int FieldItemHeight = -1; // -1: follows the window's height
    bool Quiet = false;       // the combo box itself sets the edit field's text
    std::optional<LOGFONTA> Font;
};

// One map per thread, so a lookup from a thread other than the window's own finds nothing.
thread_local std::unordered_map<HWND, std::unique_ptr<TCombo>> Combos;

TCombo *ComboOf(HWND Wnd)
{
    auto it = Combos.find(Wnd);
    return it == Combos.end() ? nullptr : it->second.get();
}

// The low two bits hold the kind. ComboProc turns 0 into CBS_DROPDOWN at creation, so the three
// kinds are the only values seen later.
DWORD Kind(const TCombo &C)
{
    return C.Style & 3;
}
bool Simple(const TCombo &C)
{
    return Kind(C) == CBS_SIMPLE;
}
bool DropList(const TCombo &C)
{
    return Kind(C) == CBS_DROPDOWNLIST;
}

// Answers LB_ERR without a list, so callers need no check of their own during creation and
// destruction.
LRESULT ToList(const TCombo &C, UINT Msg, WPARAM W = 0, LPARAM L = 0)
{
    return C.List ? SendMessageA(C.List, Msg, W, L) : LB_ERR;
}

int FontHeight(const TCombo &C)
{
    // A context of its own lets the height be measured outside painting.
    TDeviceContext dc;
    if (C.Font)
        dc.SelectFont(*C.Font);
    return std::max(1, static_cast<int>(dc.TextMetrics().tmHeight));
}

RECT Client(const TCombo &C)
{
    RECT r;
    GetClientRect(C.Wnd, &r);
    return r;
}

// The height of the field part (all of the window unless CBS_SIMPLE).
int FieldHeight(const TCombo &C)
{
    RECT c = Client(C);
    if (!Simple(C))
        return c.bottom;
    // A CBS_SIMPLE field is 6 pixels taller than its item, so an item height of 16 gives 22, but
    // never more than the window has.
    int item = C.FieldItemHeight > 0 ? C.FieldItemHeight : FontHeight(C);
    return std::min(static_cast<int>(c.bottom), item + 6);
}

RECT ButtonRect(const TCombo &C)
{
    RECT c = Client(C);
    // An empty rectangle at the right edge, so that ItemRect extends the field over the button's
    // place.
    if (Simple(C))
        return RECT{c.right, 0, c.right, 0};
    int w = GetSystemMetrics(SM_CXVSCROLL);
    // In a 200 by 24 client area with a 17 pixel button this gives 181, 2, 198, 22. The lower
    // limit of 2 keeps a tiny window from giving a reversed rectangle.
    return RECT{std::max<LONG>(2, c.right - 2 - w), 2, std::max<LONG>(2, c.right - 2), std::max<LONG>(2, c.bottom - 2)};
}

RECT ItemRect(const TCombo &C)
{
    RECT b = ButtonRect(C);
    return RECT{2, 2, std::max<LONG>(2, b.left), std::max(2, FieldHeight(C) - 2)};
}

// The parent may destroy the combo box before this returns, so C must not be used afterwards
// unless ComboOf still finds it.
void Notify(TCombo &C, WORD Code)
{
    HWND parent = GetParent(C.Wnd);
    if (parent)
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(GetWindowLongPtrA(C.Wnd, GWL_ID)), Code),
                     reinterpret_cast<LPARAM>(C.Wnd));
}

std::string ItemText(const TCombo &C, int I)
{
    // The length is asked first and one byte added for the ending zero that LB_GETTEXT writes,
    // which is cut off again. An index the list refuses gives an empty string.
    LRESULT n = ToList(C, LB_GETTEXTLEN, static_cast<WPARAM>(I));
    if (n < 0)
        return std::string();
    std::string s(static_cast<size_t>(n) + 1, '\0');
    ToList(C, LB_GETTEXT, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(n));
    return s;
}

int CurSel(const TCombo &C)
{
    return static_cast<int>(ToList(C, LB_GETCURSEL));
}

// Shows the list's selection in the field.
void FieldFromSelection(TCombo &C)
{
    if (C.Edit) {
        int i = CurSel(C);
        // While Quiet is set, ComboProc drops EN_CHANGE and EN_UPDATE, so the parent is not told
        // of an edit the user did not make.
        C.Quiet = true;
        SetWindowTextA(C.Edit, i >= 0 ? ItemText(C, i).c_str() : "");
        C.Quiet = false;
        if (GetFocus() == C.Edit)
            SendMessageA(C.Edit, EM_SETSEL, 0, -1);
    }
    InvalidateRect(C.Wnd, nullptr, FALSE);
}

void Layout(TCombo &C)
{
    RECT it = ItemRect(C);
    if (C.Edit)
        SetWindowPos(C.Edit, nullptr, it.left + 1, it.top + 1, std::max<LONG>(0, it.right - it.left - 2),
                     std::max<LONG>(0, it.bottom - it.top - 2), SWP_NOZORDER | SWP_NOACTIVATE);
    // Only the list of a CBS_SIMPLE box is placed here, filling what lies below the field. A
    // drop-down list is placed when it opens.
    if (Simple(C) && C.List) {
        RECT c = Client(C);
        int top = FieldHeight(C);
        SetWindowPos(C.List, nullptr, 0, top, c.right, std::max<LONG>(0, c.bottom - top),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Where the drop-down shows (screen coordinates).
RECT DropRect(const TCombo &C)
{
    RECT wr;
    GetWindowRect(C.Wnd, &wr);
    int count = static_cast<int>(ToList(C, LB_GETCOUNT));
    // An empty list still opens one row high, using the font's height for it.
    int n = std::clamp(count, 1, std::max(1, C.MinVisible));
    int h = 2;
    for (int i = 0; i < n; ++i)
        h += count ? static_cast<int>(ToList(C, LB_GETITEMHEIGHT, static_cast<WPARAM>(i))) : FontHeight(C);
    int w = std::max(static_cast<int>(wr.right - wr.left), C.DroppedWidth);
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    int y = wr.bottom;
    // Opens above only when the list does not fit below and does fit above. With the work area
    // ending at 768, a window from 700 to 724 and a list 50 high, 774 is too low, so it opens at
    // 650.
    if (y + h > work.bottom && wr.top - h >= work.top)
        y = wr.top - h;
    return RECT{wr.left, y, wr.left + w, y + h};
}

void ShowList(TCombo &C)
{
    if (C.Dropped || Simple(C) || !C.List)
        return;
    HWND h = C.Wnd;
    // Sent before the list is measured, so a parent that fills the list in answer gets a drop-down
    // of the right height. The parent may also destroy the box or open the list itself, hence the
    // new lookup.
    Notify(C, CBN_DROPDOWN);
    TCombo *c = ComboOf(h);
    if (!c || c->Dropped)
        return;
    c->Committed = CurSel(*c);
    RECT r = DropRect(*c);
    SetWindowPos(c->List, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Selecting the same row again makes the list scroll to it at its new size.
    if (c->Committed >= 0)
        ToList(*c, LB_SETCURSEL, static_cast<WPARAM>(c->Committed)); // in view
    // Set before tracking starts, because LBCB_ENDTRACK is ignored while the list does not count
    // as dropped.
    c->Dropped = true;
    InvalidateRect(h, nullptr, FALSE);
    ToList(*c, LBCB_STARTTRACK);
}

// Hides the list (CBN_CLOSEUP).
void HideList(TCombo &C)
{
    if (!C.Dropped)
        return;
    // Cleared first, so that an LBCB_ENDTRACK arriving while tracking ends does not choose or
    // cancel a second time. The notification comes last because C may be gone after it.
    C.Dropped = false;
    ToList(C, LBCB_ENDTRACK);
    if (C.List)
        ShowWindow(C.List, SW_HIDE);
    InvalidateRect(C.Wnd, nullptr, FALSE);
    Notify(C, CBN_CLOSEUP);
}

void Choose(TCombo &C)
{
    HWND h = C.Wnd;
    int i = CurSel(C);
    // Compared before Committed is overwritten. Going from row 2 to row 4 sends CBN_CLOSEUP,
    // CBN_SELCHANGE and CBN_SELENDOK in that order; staying on row 2 leaves out CBN_SELCHANGE.
    bool changed = i != C.Committed;
    C.Committed = i;
    FieldFromSelection(C);
    HideList(C);
    TCombo *c = ComboOf(h);
    if (c && changed)
        Notify(*c, CBN_SELCHANGE);
    if ((c = ComboOf(h)) != nullptr)
        Notify(*c, CBN_SELENDOK);
}

void Cancel(TCombo &C)
{
    HWND h = C.Wnd;
    // Undoes only a selection that was not yet committed. A change the list reported with
    // LBN_SELCHANGE is already in Committed and survives. A Committed of -1 clears the selection.
    if (CurSel(C) != C.Committed)
        ToList(C, LB_SETCURSEL, static_cast<WPARAM>(C.Committed));
    HideList(C);
    if (TCombo *c = ComboOf(h))
        Notify(*c, CBN_SELENDCANCEL);
}

// The list's selection changed by keys or typing: it is the choice.
void ListSelChanged(TCombo &C)
{
    C.Committed = CurSel(C);
    FieldFromSelection(C);
    Notify(C, CBN_SELCHANGE);
}

// Keys of the combo box (from its own window or its edit field); false
// for the keys the edit field keeps.
bool HandleKey(TCombo &C, int Vk, bool Alt)
{
    // F4, or Alt with Up or Down, switches the list between open and closed; closing this way
    // accepts the selection. A CBS_SIMPLE box has nothing to open but still uses the key up.
    if ((Vk == VK_F4 && !Alt && !C.ExtendedUI) || (Alt && (Vk == VK_DOWN || Vk == VK_UP))) {
        if (Simple(C))
            return true;
        if (C.Dropped)
            Choose(C);
        else
            ShowList(C);
        return true;
    }
    if (Alt)
        return false;
    // Return and Escape are taken only while the list is open; otherwise false leaves them to the
    // edit field or the default handling.
    if (C.Dropped && Vk == VK_RETURN) {
        Choose(C);
        return true;
    }
    if (C.Dropped && Vk == VK_ESCAPE) {
        Cancel(C);
        return true;
    }
    switch (Vk) {
    case VK_HOME:
    case VK_END:
        if (C.Edit && !C.Dropped)
            return false; // the caret's keys
        [[fallthrough]];
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        if (C.ExtendedUI && !C.Dropped && Vk == VK_DOWN && !Simple(C)) {
            ShowList(C);
            return true;
        }
        // The list moves its own selection, and its LBN_SELCHANGE comes back through WM_COMMAND to
        // ListSelChanged.
        ToList(C, WM_KEYDOWN, static_cast<WPARAM>(Vk), 0);
        return true;
    }
    return false;
}

void ForwardOwnerDraw(TCombo &C, UINT Msg, LPARAM Lp)
{
    HWND parent = GetParent(C.Wnd);
    if (!parent)
        return;
    UINT id = static_cast<UINT>(GetWindowLongPtrA(C.Wnd, GWL_ID));
    if (Msg == WM_MEASUREITEM) {
        auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(Lp);
        // The parent gets a copy that names the combo box instead of the list. Of a measurement
        // only the height is copied back, so the list's own fields stay as they were.
        MEASUREITEMSTRUCT copy = *m;
        copy.CtlType = ODT_COMBOBOX;
        copy.CtlID = id;
        SendMessageA(parent, WM_MEASUREITEM, id, reinterpret_cast<LPARAM>(&copy));
        m->itemHeight = copy.itemHeight;
        return;
    }
    auto *d = reinterpret_cast<DRAWITEMSTRUCT *>(Lp);
    DRAWITEMSTRUCT copy = *d;
    copy.CtlType = ODT_COMBOBOX;
    copy.CtlID = id;
    copy.hwndItem = C.Wnd;
    SendMessageA(parent, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&copy));
}

void Edge(HDC Dc, RECT R, COLORREF TopLeft, COLORREF BottomRight)
{
    // The top and left strips stop one pixel short, so the top right and bottom left corners take
    // the second colour.
    RECT t{R.left, R.top, R.right - 1, R.top + 1}, l{R.left, R.top, R.left + 1, R.bottom - 1};
    RECT b{R.left, R.bottom - 1, R.right, R.bottom}, r{R.right - 1, R.top, R.right, R.bottom};
    FillRect(Dc, &t, TopLeft);
    FillRect(Dc, &l, TopLeft);
    FillRect(Dc, &b, BottomRight);
    FillRect(Dc, &r, BottomRight);
}

void Paint(TCombo &C, HDC Dc)
{
    bool enabled = IsWindowEnabled(C.Wnd) != FALSE;
    // the field's colours: the system's, or what the parent answers
    COLORREF back = GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE);
    COLORREF text = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    // The defaults go into the context before the parent is asked, because its answer is read back
    // from there.
    SetTextColor(Dc, text);
    SetBkColor(Dc, back);
    HWND h = C.Wnd;
    if (HWND parent = GetParent(C.Wnd))
        if (LRESULT r = SendMessageA(parent, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(Dc),
                                     reinterpret_cast<LPARAM>(C.Wnd))) {
            // A disabled box takes the parent's background but keeps the grey text.
            back = CtlColorBack(r, Dc->State().BkColor);
            if (enabled)
                text = Dc->State().TextColor;
        }
    // Only the pointer is compared, so C is not touched if it is gone.
    if (ComboOf(h) != &C)
        return; // destroyed while the parent answered
    RECT c = Client(C);
    RECT field{0, 0, c.right, FieldHeight(C)};
    FillRect(Dc, &field, back);
    Edge(Dc, field, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    RECT inner = field;
    InflateRect(&inner, -1, -1);
    if (inner.right > inner.left && inner.bottom > inner.top)
        Edge(Dc, inner, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    if (!Simple(C))
        scroll::DrawArrowButton(Dc, ButtonRect(C), 3, !enabled, C.Dropped);
    // In the other kinds the edit field draws the text itself.
    if (!DropList(C))
        return;
    RECT item = ItemRect(C);
    InflateRect(&item, -1, -1);
    int sel = CurSel(C);
    // The field loses its highlight while the list is open.
    bool focusLook = C.Focused && !C.Dropped;
    if (C.Style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        DRAWITEMSTRUCT d;
        d.CtlType = ODT_COMBOBOX;
        d.CtlID = static_cast<UINT>(GetWindowLongPtrA(C.Wnd, GWL_ID));
        // With nothing selected the -1 becomes the largest UINT, and the item data is given as 0.
        d.itemID = static_cast<UINT>(sel);
        d.itemAction = ODA_DRAWENTIRE;
        d.itemState = ODS_COMBOBOXEDIT | (focusLook ? ODS_SELECTED | ODS_FOCUS : 0u) |
                      (enabled ? 0u : static_cast<UINT>(ODS_DISABLED));
        d.hwndItem = C.Wnd;
        d.hDC = Dc;
        d.rcItem = item;
        d.itemData = sel >= 0 ? static_cast<ULONG_PTR>(ToList(C, LB_GETITEMDATA, static_cast<WPARAM>(sel))) : 0;
        // Saving and restoring the context confines the clipping, and whatever the parent sets
        // while drawing, to this item.
        int saved = SaveDC(Dc);
        IntersectClipRect(Dc, item.left, item.top, item.right, item.bottom);
        if (HWND p = GetParent(C.Wnd))
            SendMessageA(p, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
        RestoreDC(Dc, saved);
        return;
    }
    if (C.Font)
        Dc->SelectFont(*C.Font);
    if (focusLook)
        FillRect(Dc, &item, GetSysColor(COLOR_HIGHLIGHT));
    if (sel >= 0) {
        std::string t = ItemText(C, sel);
        SetBkMode(Dc, TRANSPARENT);
        SetTextColor(Dc, focusLook ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
        int saved = SaveDC(Dc);
        IntersectClipRect(Dc, item.left, item.top, item.right, item.bottom);
        // Centres the line: an item 18 pixels high with a 12 pixel font starts 3 pixels down.
        int y = item.top + (item.bottom - item.top - FontHeight(C)) / 2;
        TextOutA(Dc, item.left + 2, y, t.c_str(), static_cast<int>(t.size()));
        RestoreDC(Dc, saved);
    }
    if (focusLook)
        DrawFocusRect(Dc, &item);
}

// ---------------------------------------------------------------- the edit field's subclass

LRESULT ComboEditProc(HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    // Runs in front of the edit field's own procedure: the keys HandleKey takes stop here and the
    // rest go on. Without state for the parent window, the procedure registered for the "Edit"
    // class is used instead.
    TCombo *c = ComboOf(GetParent(Wnd));
    WNDCLASSA edit;
    WNDPROC own = c && c->EditProc ? c->EditProc : (GetClassInfoA(nullptr, "Edit", &edit) ? edit.lpfnWndProc : nullptr);
    if (c) {
        switch (Msg) {
        case WM_KEYDOWN:
            if (HandleKey(*c, static_cast<int>(Wp), false))
                return 0;
            break;
        case WM_SYSKEYDOWN:
            if ((Wp == static_cast<WPARAM>(VK_DOWN) || Wp == static_cast<WPARAM>(VK_UP)) &&
                HandleKey(*c, static_cast<int>(Wp), true))
                return 0;
            break;
        case WM_CHAR:
            if (c->Dropped && (Wp == '\r' || Wp == 0x1B))
                return 0;
            break;
        case WM_GETDLGCODE: {
            LRESULT r = CallWindowProcA(own, Wnd, Msg, Wp, Lp);
            // An open list asks for all keys, so that a dialog does not take Return and Escape for
            // its own buttons.
            return c->Dropped ? r | DLGC_WANTALLKEYS : r;
        }
        case WM_MOUSEWHEEL:
            // The wheel is handled by the combo box, which scrolls the open list or steps the
            // selection.
            return SendMessageA(c->Wnd, Msg, Wp, Lp);
        }
    }
    return own ? CallWindowProcA(own, Wnd, Msg, Wp, Lp) : DefWindowProcA(Wnd, Msg, Wp, Lp);
}

// ---------------------------------------------------------------- the procedure

LRESULT ComboProc(HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    TCombo *cp = ComboOf(Wnd);
    // Before WM_NCCREATE and after WM_NCDESTROY there is no state, so those messages get the
    // default handling.
    if (!cp && Msg != WM_NCCREATE)
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    if (Msg == WM_NCCREATE) {
        auto c = std::make_unique<TCombo>();
        c->Wnd = Wnd;
        c->Style = static_cast<DWORD>(GetWindowLongA(Wnd, GWL_STYLE));
        // A style that names no kind becomes CBS_DROPDOWN.
        if (!(c->Style & 3))
            c->Style |= CBS_DROPDOWN;
        Combos[Wnd] = std::move(c);
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    }
    TCombo &C = *cp;
    switch (Msg) {
    case WM_CREATE: {
        DWORD ls = LBS_COMBOBOX | LBS_HASSTRINGS | WS_VSCROLL | WS_BORDER;
        if (C.Style & CBS_SORT)
            ls |= LBS_SORT;
        if (C.Style & CBS_OWNERDRAWFIXED)
            ls |= LBS_OWNERDRAWFIXED;
        if (C.Style & CBS_OWNERDRAWVARIABLE)
            ls |= LBS_OWNERDRAWVARIABLE;
        if (C.Style & CBS_DISABLENOSCROLL)
            ls |= LBS_DISABLENOSCROLL;
        HWND list;
        // A CBS_SIMPLE list is a visible child. The others are popups, since a child would be
        // clipped to the combo box, and they start hidden until ShowList.
        if (Simple(C))
            list = CreateWindowExA(0, ComboLBoxClassName, "", WS_CHILD | WS_VISIBLE | ls, 0, 0, 10, 10, Wnd, ListId,
                                   nullptr, nullptr);
        else
            list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, ComboLBoxClassName, "", WS_POPUP | ls, 0, 0, 10,
                                   10, Wnd, 0, nullptr, nullptr);
        TCombo *c = ComboOf(Wnd);
        // An answer of -1 to WM_CREATE makes the window's creation fail.
        if (!c || !list)
            return -1;
        c->List = list;
        if (!DropList(*c)) {
            DWORD es = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
            if (c->Style & CBS_UPPERCASE)
                es |= ES_UPPERCASE;
            if (c->Style & CBS_LOWERCASE)
                es |= ES_LOWERCASE;
            HWND edit = CreateWindowExA(0, "Edit", "", es, 0, 0, 10, 10, Wnd, ComboEditId, nullptr, nullptr);
            if (!(c = ComboOf(Wnd)) || !edit)
                return -1;
            c->Edit = edit;
            // The old procedure is stored before it is replaced, because ComboEditProc passes
            // messages on to it.
            c->EditProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(edit, GWL_WNDPROC));
            SetWindowLongPtrA(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(MakeProcInstance(&ComboEditProc)));
        }
        Layout(*c);
        return 0;
    }
    case WM_DESTROY:
        // The popup is not a child, so it is destroyed here; the CBS_SIMPLE list goes with its
        // parent.
        if (C.List && IsWindow(C.List) && !Simple(C))
            DestroyWindow(C.List);
        if (TCombo *c = ComboOf(Wnd))
            c->List = IsWindow(c->List) ? c->List : nullptr;
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    case WM_NCDESTROY:
        // C refers to freed memory from here on, so only the message's own values are used.
        Combos.erase(Wnd);
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // A context given in wParam is painted on directly, without BeginPaint and EndPaint.
        HDC dc = Wp ? reinterpret_cast<HDC>(Wp) : BeginPaint(Wnd, &ps);
        Paint(C, dc);
        if (!Wp)
            EndPaint(Wnd, &ps);
        return 0;
    }
    case WM_SIZE:
        Layout(C);
        InvalidateRect(Wnd, nullptr, FALSE);
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    case WM_SETFONT: {
        const auto *f = reinterpret_cast<const LOGFONTA *>(Wp);
        if (f)
            C.Font = *f;
        else
            C.Font.reset();
        if (C.Edit)
            SendMessageA(C.Edit, WM_SETFONT, Wp, Lp);
        ToList(C, WM_SETFONT, Wp, Lp);
        if (TCombo *c = ComboOf(Wnd)) {
            // The font sets the field's height in a CBS_SIMPLE box with no item height of its own,
            // so the children are placed again.
            Layout(*c);
            if (Lp)
                InvalidateRect(Wnd, nullptr, FALSE);
        }
        return 0;
    }
    case WM_GETFONT:
        // Points into the state, so it holds only until the font is reset or the window is
        // destroyed.
        return C.Font ? reinterpret_cast<LRESULT>(&*C.Font) : 0;
    case WM_ENABLE:
        if (C.Edit)
            EnableWindow(C.Edit, static_cast<BOOL>(Wp));
        // A disabled box must not keep an open list, so the list is closed and the old choice put
        // back.
        if (TCombo *c = ComboOf(Wnd); c && !Wp && c->Dropped)
            Cancel(*c);
        InvalidateRect(Wnd, nullptr, FALSE);
        return 0;
    case WM_SETFOCUS:
        // Focus moves on to the edit field, whose EN_SETFOCUS then sets Focused and tells the
        // parent, so neither is done here.
        if (C.Edit) {
            SetFocus(C.Edit);
            if (TCombo *c = ComboOf(Wnd); c && c->Edit)
                SendMessageA(c->Edit, EM_SETSEL, 0, -1);
            return 0;
        }
        C.Focused = true;
        InvalidateRect(Wnd, nullptr, FALSE);
        Notify(C, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (C.Edit)
            return 0; // the edit field has it (or had it)
        C.Focused = false;
        // The list is cancelled first, so the parent hears the closing codes before CBN_KILLFOCUS.
        if (C.Dropped)
            Cancel(C);
        if (TCombo *c = ComboOf(Wnd)) {
            InvalidateRect(Wnd, nullptr, FALSE);
            Notify(*c, CBN_KILLFOCUS);
        }
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (C.Dropped ? DLGC_WANTALLKEYS : LRESULT{0});
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        HWND focus = GetFocus();
        if (focus != Wnd && (!C.Edit || focus != C.Edit))
            SetFocus(Wnd);
        // Moving the focus sends notifications, so the state is looked up again before it is used.
        TCombo *c = ComboOf(Wnd);
        if (!c || Simple(*c) || !IsWindowEnabled(Wnd))
            return 0;
        POINT p{GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp)};
        RECT b = ButtonRect(*c);
        // In a drop-down list the whole field works as the button; with an edit field only the
        // arrow does.
        if (DropList(*c) || PtInRect(&b, p)) {
            if (c->Dropped)
                Choose(*c);
            else
                ShowList(*c);
        }
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // Each full 120 is one step: a delta of 240 moves the selection up two rows, and one of 60
        // does nothing.
        int notches = GET_WHEEL_DELTA_WPARAM(Wp) / 120;
        if (C.Dropped) {
            ToList(C, WM_MOUSEWHEEL, Wp, Lp);
            return 0;
        }
        for (int i = 0; i < std::abs(notches); ++i)
            if (TCombo *c = ComboOf(Wnd))
                ToList(*c, WM_KEYDOWN, notches > 0 ? VK_UP : VK_DOWN, 0);
        return 0;
    }
    case WM_KEYDOWN:
        if (HandleKey(C, static_cast<int>(Wp), false))
            return 0;
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    case WM_SYSKEYDOWN:
        if ((Wp == static_cast<WPARAM>(VK_DOWN) || Wp == static_cast<WPARAM>(VK_UP)) &&
            HandleKey(C, static_cast<int>(Wp), true))
            return 0;
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    case WM_CHAR:
        // Printable characters go to the list, which can search by them; control characters and
        // 0x7F are dropped.
        if (DropList(C) && Wp >= 0x20 && Wp != 0x7F)
            ToList(C, WM_CHAR, Wp, Lp);
        return 0;
    case WM_COMMAND: {
        HWND from = reinterpret_cast<HWND>(Lp);
        WORD code = HIWORD(Wp);
        if (from && from == C.Edit) {
            if (C.Quiet && (code == EN_CHANGE || code == EN_UPDATE))
                return 0;
            switch (code) {
            case EN_CHANGE:
                if (C.Dropped) { // the list follows what is typed
                    std::string t = GetWindowText(C.Edit);
                    // The search starts from the first item. Empty text or no match gives LB_ERR,
                    // which is -1 and clears the selection.
                    LRESULT f = t.empty() ? LB_ERR
                                          : ToList(C, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                                   reinterpret_cast<LPARAM>(t.c_str()));
                    ToList(C, LB_SETCURSEL, static_cast<WPARAM>(f));
                }
                if (TCombo *c = ComboOf(Wnd))
                    Notify(*c, CBN_EDITCHANGE);
                break;
            case EN_UPDATE:
                Notify(C, CBN_EDITUPDATE);
                break;
            case EN_SETFOCUS:
                C.Focused = true;
                Notify(C, CBN_SETFOCUS);
                break;
            case EN_KILLFOCUS: {
                HWND now = GetFocus();
                // Focus that only moved between the window and its edit field has not left the
                // combo box, so nothing is reported.
                if (now == Wnd || now == C.Edit)
                    break;
                C.Focused = false;
                if (C.Dropped)
                    Cancel(C);
                if (TCombo *c = ComboOf(Wnd))
                    Notify(*c, CBN_KILLFOCUS);
                break;
            }
            }
            return 0;
        }
        if (from && from == C.List) {
            if (code == LBN_SELCHANGE)
                ListSelChanged(C);
            else if (code == LBN_DBLCLK)
                Notify(C, CBN_DBLCLK);
            return 0;
        }
        return 0;
    }
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
        ForwardOwnerDraw(C, Msg, Lp);
        return TRUE;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
        // the edit field's and the list's colours come from our parent
        if (HWND parent = GetParent(Wnd))
            return SendMessageA(parent, Msg, Wp, Lp);
        return 0;
    case LBCB_ENDTRACK:
        // HideList clears Dropped before it ends tracking, so a message sent back by the list
        // stops here. Otherwise a non-zero wParam accepts the selection and zero cancels it.
        if (!C.Dropped)
            return 0;
        if (Wp)
            Choose(C);
        else
            Cancel(C);
        return 0;
    case WM_SETTEXT: {
        const char *t = reinterpret_cast<const char *>(Lp);
        if (C.Edit) {
            C.Quiet = true;
            BOOL r = SetWindowTextA(C.Edit, t ? t : "");
            if (TCombo *c = ComboOf(Wnd))
                c->Quiet = false;
            return r;
        }
        // Without an edit field the text can only be that of an item: an exact match is selected,
        // and with none the selection stays and CB_ERR is returned.
        LRESULT f = ToList(C, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t ? t : ""));
        if (f == LB_ERR)
            return CB_ERR;
        ToList(C, LB_SETCURSEL, static_cast<WPARAM>(f));
        C.Committed = static_cast<int>(f);
        InvalidateRect(Wnd, nullptr, FALSE);
        return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        if (C.Edit)
            return SendMessageA(C.Edit, Msg, Wp, Lp);
        std::string t = CurSel(C) >= 0 ? ItemText(C, CurSel(C)) : std::string();
        if (Msg == WM_GETTEXTLENGTH)
            return static_cast<LRESULT>(t.size());
        char *buf = reinterpret_cast<char *>(Lp);
        int max = static_cast<int>(Wp);
        if (!buf || max <= 0)
            return 0;
        // The buffer size counts the ending zero: a size of 4 and the text "hello" store "hel" and
        // return 3.
        int n = std::min(max - 1, static_cast<int>(t.size()));
        t.copy(buf, static_cast<size_t>(n));
        buf[n] = 0;
        return n;
    }

    // ------------------------------------------------ CB_ messages
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        LRESULT r = ToList(C, Msg == CB_ADDSTRING ? LB_ADDSTRING : LB_INSERTSTRING, Wp, Lp);
        // Committed is an index and adding an item can shift it, so it is read from the list
        // again.
        if (TCombo *c = ComboOf(Wnd))
            c->Committed = CurSel(*c);
        return r;
    }
    case CB_DELETESTRING: {
        LRESULT r = ToList(C, LB_DELETESTRING, Wp, Lp);
        C.Committed = CurSel(C);
        InvalidateRect(Wnd, nullptr, FALSE);
        return r;
    }
    case CB_RESETCONTENT:
        ToList(C, LB_RESETCONTENT);
        C.Committed = -1;
        if (C.Edit) {
            C.Quiet = true;
            SetWindowTextA(C.Edit, "");
            C.Quiet = false;
        }
        InvalidateRect(Wnd, nullptr, FALSE);
        return CB_OKAY;
    case CB_GETCOUNT:
        return ToList(C, LB_GETCOUNT);
    case CB_GETLBTEXT:
        return ToList(C, LB_GETTEXT, Wp, Lp);
    case CB_GETLBTEXTLEN:
        return ToList(C, LB_GETTEXTLEN, Wp, Lp);
    case CB_GETITEMDATA:
        return ToList(C, LB_GETITEMDATA, Wp, Lp);
    case CB_SETITEMDATA:
        return ToList(C, LB_SETITEMDATA, Wp, Lp);
    case CB_FINDSTRING:
        return ToList(C, LB_FINDSTRING, Wp, Lp);
    case CB_FINDSTRINGEXACT:
        return ToList(C, LB_FINDSTRINGEXACT, Wp, Lp);
    case CB_GETTOPINDEX:
        return ToList(C, LB_GETTOPINDEX);
    case CB_SETTOPINDEX:
        return ToList(C, LB_SETTOPINDEX, Wp) == LB_ERR ? CB_ERR : CB_OKAY;
    case CB_GETCURSEL:
        // While the list is open this answers the choice in force, not the row being tracked in
        // the list.
        return C.Dropped ? C.Committed : CurSel(C);
    case CB_SETCURSEL: {
        LRESULT r = ToList(C, LB_SETCURSEL, Wp);
        if (TCombo *c = ComboOf(Wnd)) {
            // Committed follows at once, so a later Choose does not report this change as the
            // user's. The field is refreshed even when the list answers LB_ERR, so that -1 empties
            // it too.
            c->Committed = CurSel(*c);
            FieldFromSelection(*c);
        }
        return r == LB_ERR ? CB_ERR : r;
    }
    case CB_SELECTSTRING: {
        LRESULT f = ToList(C, LB_FINDSTRING, Wp, Lp);
        // Without a match the selection and the field stay as they are.
        if (f == LB_ERR)
            return CB_ERR;
        ToList(C, LB_SETCURSEL, static_cast<WPARAM>(f));
        C.Committed = static_cast<int>(f);
        FieldFromSelection(C);
        return f;
    }
    case CB_SHOWDROPDOWN:
        if (Wp)
            ShowList(C);
        else if (C.Dropped) {
            // Puts the old choice back as Cancel does, but without CBN_SELENDCANCEL; HideList
            // still sends CBN_CLOSEUP.
            if (CurSel(C) != C.Committed)
                ToList(C, LB_SETCURSEL, static_cast<WPARAM>(C.Committed));
            HideList(C);
        }
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return C.Dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        auto *r = reinterpret_cast<RECT *>(Lp);
        if (!r)
            return CB_ERR;
        // While closed, this answers where the list would open now.
        if (C.Dropped)
            GetWindowRect(C.List, r);
        else
            *r = DropRect(C);
        return TRUE;
    }
    case CB_SETITEMHEIGHT: {
        int h = static_cast<int>(Lp);
        if (h <= 0 || h > 255)
            return CB_ERR;
        // An index of -1 means the field. Except for CBS_SIMPLE, the window itself is resized, so
        // 16 makes it 22 high, and CB_GETITEMHEIGHT takes the same 6 off when no height was set.
        if (static_cast<int>(Wp) == -1) {
            C.FieldItemHeight = h;
            if (!Simple(C)) {
                RECT wr;
                GetWindowRect(Wnd, &wr);
                SetWindowPos(Wnd, nullptr, 0, 0, wr.right - wr.left, h + 6, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            } else
                Layout(C);
            return CB_OKAY;
        }
        return ToList(C, LB_SETITEMHEIGHT, Wp, h) == LB_ERR ? CB_ERR : CB_OKAY;
    }
    case CB_GETITEMHEIGHT:
        if (static_cast<int>(Wp) == -1)
            return C.FieldItemHeight > 0 ? C.FieldItemHeight : std::max(1, FieldHeight(C) - 6);
        return ToList(C, LB_GETITEMHEIGHT, Wp);
    case CB_GETEDITSEL: {
        if (!C.Edit)
            return CB_ERR;
        return SendMessageA(C.Edit, EM_GETSEL, Wp, Lp);
    }
    case CB_SETEDITSEL:
        if (!C.Edit)
            return CB_ERR;
        // Both ends come as signed 16-bit halves of lParam, so 0xFFFF0000 means from 0 to -1,
        // which selects all the text.
        SendMessageA(C.Edit, EM_SETSEL, static_cast<WPARAM>(static_cast<int16_t>(LOWORD(static_cast<UINT_PTR>(Lp)))),
                     static_cast<int16_t>(HIWORD(static_cast<UINT_PTR>(Lp))));
        return TRUE;
    case CB_LIMITTEXT:
        if (C.Edit)
            SendMessageA(C.Edit, EM_LIMITTEXT, Wp, 0);
        return TRUE;
    case CB_SETEXTENDEDUI:
        C.ExtendedUI = Wp != 0;
        return CB_OKAY;
    case CB_GETEXTENDEDUI:
        return C.ExtendedUI ? TRUE : FALSE;
    case CB_SETDROPPEDWIDTH:
        // A negative width counts as 0, which gives the window's own width back.
        C.DroppedWidth = std::max(0, static_cast<int>(Wp));
        return C.DroppedWidth;
    case CB_GETDROPPEDWIDTH: {
        RECT wr;
        GetWindowRect(Wnd, &wr);
        return std::max(static_cast<int>(wr.right - wr.left), C.DroppedWidth);
    }
    case CB_SETMINVISIBLE:
        if (static_cast<int>(Wp) <= 0)
            return FALSE;
        C.MinVisible = static_cast<int>(Wp);
        return TRUE;
    case CB_GETMINVISIBLE:
        return C.MinVisible;
    case CB_GETCOMBOBOXINFO: {
        auto *info = reinterpret_cast<COMBOBOXINFO *>(Lp);
        if (!info)
            return FALSE;
        info->rcItem = ItemRect(C);
        info->rcButton = ButtonRect(C);
        info->stateButton = Simple(C) ? static_cast<DWORD>(STATE_SYSTEM_INVISIBLE)
                                      : (C.Dropped ? static_cast<DWORD>(STATE_SYSTEM_PRESSED) : 0u);
        info->hwndCombo = Wnd;
        info->hwndItem = C.Edit;
        info->hwndList = C.List;
        return TRUE;
    }
    }
    return DefWindowProcA(Wnd, Msg, Wp, Lp);
}

} // namespace

void RegisterComboBoxClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The list and edit classes are registered first because WM_CREATE makes windows of both.
        RegisterListBoxClass();
        RegisterEditClass();
        WNDCLASSA c;
        // With CS_DBLCLKS a quick second press arrives as WM_LBUTTONDBLCLK, which ComboProc
        // handles like a first press, so the list opens and closes on each one.
        c.style = CS_DBLCLKS | CS_GLOBALCLASS;
        c.lpfnWndProc = MakeProcInstance(&ComboProc);
        c.hCursor = IDC_ARROW;
        c.lpszClassName = ComboBoxClassName;
        RegisterClassA(&c);
    });
}

BOOL GetComboBoxInfo(HWND Combo, COMBOBOXINFO *Info)
{
    // The size field must match one of the two accepted sizes before anything is written. A window
    // that is no combo box of the calling thread gives FALSE.
    if (!Info || (Info->cbSize != sizeof(COMBOBOXINFO) && Info->cbSize != ComboBoxInfoSize32) || !ComboOf(Combo))
        return FALSE;
    return static_cast<BOOL>(SendMessageA(Combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(Info)));
}

} // namespace win
