/*
 * Presents the platform's list box and combo box windows as controls whose items can be used with
 * or without a window. While a window exists it owns the items and the selection, and
 * TWinItemStrings turns list calls into messages taken from a table for each window class;
 * otherwise the same calls work on the list FKept. WM_DESTROY copies the window's state into
 * fields and CreateWnd sends it back, which is how a style change can rebuild the window through
 * RecreateWnd. Both controls share the owner-draw code. The combo box also mirrors its text in
 * FText, hooks its edit field and completes typed text from KeyPress through SelectItem.
 */
#include "vcl/ListCtrls.h"

#include <algorithm>

#include "vcl/GbkText.h"
#include "vcl/ScrollCtrls.h"
#include "vcl/SysUtils.h"
#include "win/WinComboBox.h"
#include "win/WinListBox.h"
#include "win/WinTime.h"

using namespace win;

namespace vcl {

void SendFont(TWinControl *Control, bool Redraw)
{
    if (!Control->HandleAllocated())
        return;
    // WM_SETFONT carries the address of this local description rather than a font handle, so the
    // pointer is good only while the call runs. The message has to be sent, not posted.
    LOGFONTA lf = Control->Font()->LogFont();
    SendMessageA(Control->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(&lf), Redraw ? 1 : 0);
}

// ================================================================ TWinItemStrings

bool TWinItemStrings::Live() const
{
    return FControl->HandleAllocated();
}

LRESULT TWinItemStrings::Send(UINT Msg, WPARAM W, LPARAM L) const
{
    return SendMessageA(FControl->Handle(), Msg, W, L);
}

int TWinItemStrings::GetCount() const
{
    return Live() ? static_cast<int>(Send(FMsgs.GetCount)) : FKept.Count();
}

std::string TWinItemStrings::Get(int Index) const
{
    if (!Live())
        return FKept.Get(Index);
    LRESULT len = Send(FMsgs.GetTextLen, static_cast<WPARAM>(Index));
    if (len == FMsgs.Err)
        Error("List index out of bounds (%d)", Index);
    // One byte more than the length, for the terminator that the window writes; the resize below
    // takes it off again.
    std::string s(static_cast<size_t>(len) + 1, '\0');
    Send(FMsgs.GetText, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(len));
    return s;
}

TObject *TWinItemStrings::GetObject(int Index) const
{
    if (!Live())
        return FKept.GetObject(Index);
    LRESULT d = Send(FMsgs.GetData, static_cast<WPARAM>(Index));
    // The error value can also be what a caller stored as item data, so it counts as a failure
    // only when the index is out of range too.
    if (d == FMsgs.Err && (Index < 0 || Index >= GetCount()))
        Error("List index out of bounds (%d)", Index);
    return reinterpret_cast<TObject *>(d);
}

void TWinItemStrings::PutObject(int Index, TObject *AObject)
{
    if (!Live()) {
        FKept.PutObject(Index, AObject);
        return;
    }
    if (Send(FMsgs.SetData, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(AObject)) == FMsgs.Err)
        Error("List index out of bounds (%d)", Index);
}

void TWinItemStrings::Put(int Index, const std::string &S)
{
    // The window messages offer no replacement of a text, so the line is deleted and inserted
    // again. The object is read first, as it goes with the deleted line; a bad index also raises
    // here, before anything has changed.
    TObject *o = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, o);
}

int TWinItemStrings::Add(const std::string &S)
{
    if (Live()) {
        // A window created with the sort style picks the position itself, so the index returned
        // need not be the last one.
        LRESULT r = Send(FMsgs.Add, 0, reinterpret_cast<LPARAM>(S.c_str()));
        if (r < 0)
            throw EOutOfMemory("Unable to insert a line");
        return static_cast<int>(r);
    }
    // Does the sorting a window would do. The scan passes entries that compare equal, so
    // duplicates keep their order of arrival: adding "b" to "a", "b", "c" gives index 2.
    int i = FKept.Count();
    if (Sorted) {
        i = 0;
        while (i < FKept.Count() && AnsiCompareText(FKept.Get(i), S) <= 0)
            ++i;
    }
    FKept.Insert(i, S);
    return i;
}

void TWinItemStrings::Insert(int Index, const std::string &S)
{
    if (!Live()) {
        FKept.Insert(Index, S);
        return;
    }
    if (Send(FMsgs.Insert, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(S.c_str())) < 0)
        throw EOutOfMemory("Unable to insert a line");
}

void TWinItemStrings::Delete(int Index)
{
    if (!Live()) {
        FKept.Delete(Index);
        return;
    }
    if (Send(FMsgs.Delete, static_cast<WPARAM>(Index)) == FMsgs.Err)
        Error("List index out of bounds (%d)", Index);
}

void TWinItemStrings::Clear()
{
    if (!Live()) {
        FKept.Clear();
        return;
    }
    Send(FMsgs.Reset);
}

int TWinItemStrings::IndexOf(const std::string &S) const
{
    if (!Live())
        return FKept.IndexOf(S);
    // A start of -1 searches from the top for the whole text. Negative results are brought to the
    // -1 that callers of IndexOf test for.
    LRESULT r = Send(FMsgs.Find, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(S.c_str()));
    return r < 0 ? -1 : static_cast<int>(r);
}

void TWinItemStrings::PushToWindow()
{
    if (!Live())
        return;
    // Inserting at -1 appends without sorting, even in a window with the sort style. Line i of the
    // window is therefore entry i of FKept, and the object lands on its own text. This relies on
    // the window being empty at the start.
    for (int i = 0; i < FKept.Count(); ++i) {
        Send(FMsgs.Insert, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(FKept.Get(i).c_str()));
        Send(FMsgs.SetData, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(FKept.GetObject(i)));
    }
    // The window owns the lines from here on; a copy left behind would go stale with the first
    // change.
    FKept.Clear();
}

void TWinItemStrings::SaveFromWindow()
{
    if (!Live())
        return;
    // Entries are taken in window order and appended, so the saved selection indexes still fit
    // after PushToWindow. The window must still answer messages, so this has to run before the
    // base class handles WM_DESTROY.
    FKept.Clear();
    int n = GetCount();
    for (int i = 0; i < n; ++i) {
        std::string s;
        LRESULT len = Send(FMsgs.GetTextLen, static_cast<WPARAM>(i));
        // A failed length counts as 0. The entry is then kept as an empty text instead of being
        // skipped, which would shift the indexes after it.
        s.assign(static_cast<size_t>(std::max<LRESULT>(len, 0)) + 1, '\0');
        Send(FMsgs.GetText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
        s.resize(static_cast<size_t>(std::max<LRESULT>(len, 0)));
        FKept.AddObject(s, reinterpret_cast<TObject *>(Send(FMsgs.GetData, static_cast<WPARAM>(i))));
    }
}

// ================================================================ TCustomListBox

namespace {
// One owner-drawn item of a list: the control's colours (the highlight when
// selected), the item's own drawing, the focus rectangle; an empty list's
// focus row is only filled.
template <class TDraw>
void PaintOwnerDrawItem(TCanvas &Canvas, TFont *Font, TColor Color, const DRAWITEMSTRUCT &D, TDraw Draw)
{
    const TOwnerDrawState State = LOWORD(D.itemState);
    // The canvas borrows the device context of the request. Font and brush are set afresh for each
    // item because the highlight colours of the item before may still be in them.
    Canvas.SetHandle(D.hDC);
    Canvas.SetFont(Font);
    Canvas.Brush()->SetColor(Color);
    // The platform marks the focus row of an empty list with an itemID of all one bits, which
    // becomes -1 here.
    const int Index = static_cast<int>(D.itemID);
    if (Index >= 0 && (State & odSelected)) {
        Canvas.Brush()->SetColor(clHighlight);
        Canvas.Font()->SetColor(clHighlightText);
    }
    if (Index >= 0)
        Draw(Index, TRect(D.rcItem), State);
    else
        Canvas.FillRect(TRect(D.rcItem));
    // Comes after the item's own drawing, which would otherwise cover the rectangle.
    if (State & odFocused)
        win::DrawFocusRect(D.hDC, &D.rcItem);
    // Lets go of the context, which belongs to the sender of the request and is not valid
    // afterwards.
    Canvas.SetHandle(nullptr);
}

// The owner-draw requests that the platform class reflects to a list or combo
// box: CN_DRAWITEM paints one item, CN_MEASUREITEM gives an item's height
// (asked of Measure only when the items vary in height).
template <class TDraw, class TMeasure>
void AnswerOwnerDraw(TMessage &M, TCanvas &Canvas, TFont *Font, TColor Color, int ItemHeight, bool Variable,
                     TDraw Draw, TMeasure Measure)
{
    if (M.Msg == CN_DRAWITEM) {
        PaintOwnerDrawItem(Canvas, Font, Color, *reinterpret_cast<DRAWITEMSTRUCT *>(M.LParam), Draw);
    } else {
        auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(M.LParam);
        // Measure starts from the control's own height, so a handler that leaves the value alone
        // gets the default. A height of 0 or less becomes 1.
        int h = ItemHeight;
        if (Variable)
            Measure(static_cast<int>(m->itemID), h);
        m->itemHeight = static_cast<UINT>(std::max(h, 1));
    }
    M.Result = 1;
}

// The entries bind by position, so their order has to follow the fields of TMessages.
const TWinItemStrings::TMessages ListBoxMessages{LB_ADDSTRING,   LB_INSERTSTRING,    LB_DELETESTRING, LB_RESETCONTENT,
                                                 LB_GETCOUNT,    LB_GETTEXT,         LB_GETTEXTLEN,   LB_GETITEMDATA,
                                                 LB_SETITEMDATA, LB_FINDSTRINGEXACT, LB_ERR};
} // namespace

TCustomListBox::TCustomListBox(TComponent *AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TWinItemStrings>(this, ListBoxMessages)),
      FCanvas(std::make_unique<TCanvas>())
{
    ControlStyle = csDoubleClicks | csOpaque;
    SetBounds(0, 0, 121, 97);
    TabStop = true;
    FParentColor = false;
    FColor = clWindow;
}

// DestroyHandle brings WM_DESTROY to WndProc, which saves the lines into FItems. Left to the base
// destructor, this would happen after FItems was gone.
TCustomListBox::~TCustomListBox()
{
    // while the items and the canvas still exist
    if (HandleAllocated())
        DestroyHandle();
}

void TCustomListBox::CreateParams(TCreateParams &P)
{
    RegisterListBoxClass();
    TWinControl::CreateParams(P);
    CreateSubClass(P, ListBoxClassName);
    // LBS_NOTIFY makes the window report selection changes and double clicks, which WndProc turns
    // into Click and DblClick. LBS_HASSTRINGS makes an owner-drawn list keep its texts, which
    // TWinItemStrings reads back. LBS_NOINTEGRALHEIGHT stops the window from shrinking to whole
    // rows.
    P.Style |= WS_VSCROLL | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    if (FStyle == lbOwnerDrawFixed)
        P.Style |= LBS_OWNERDRAWFIXED;
    else if (FStyle == lbOwnerDrawVariable)
        P.Style |= LBS_OWNERDRAWVARIABLE;
    if (FSorted)
        P.Style |= LBS_SORT;
    if (FMultiSelect)
        P.Style |= FExtendedSelect ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
    if (FBorderStyle == bsSingle)
        P.Style |= WS_BORDER;
    // Without these two class styles a change of size does not repaint the whole window.
    P.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TCustomListBox::CreateWnd()
{
    TWinControl::CreateWnd();
    // A window without a control id takes its handle as the id, a value no other live window has.
    if (!GetWindowLongPtrA(FHandle, GWL_ID))
        SetWindowLongPtrA(FHandle, GWL_ID, reinterpret_cast<LONG_PTR>(FHandle));
    SendFont(this, false);
    // Only the fixed style takes a single height for the whole list; with the variable style
    // CN_MEASUREITEM asks for it item by item.
    if (FStyle == lbOwnerDrawFixed)
        SendMessageA(FHandle, LB_SETITEMHEIGHT, 0, FItemHeight);
    // The lines have to be in the window before the selection and the top row are restored, since
    // those are indexes into them.
    FItems->Sorted = FSorted;
    FItems->PushToWindow();
    if (FMultiSelect) {
        for (int i : FSavedSel)
            SendMessageA(FHandle, LB_SETSEL, TRUE, i);
        // The caret follows the selection loop, so the saved focus row is the one that remains.
        if (FSavedIndex >= 0)
            SendMessageA(FHandle, LB_SETCARETINDEX, static_cast<WPARAM>(FSavedIndex), 0);
    } else if (FSavedIndex >= 0)
        SendMessageA(FHandle, LB_SETCURSEL, static_cast<WPARAM>(FSavedIndex), 0);
    // Set last because selecting an item may scroll it into view and so move the top row.
    SendMessageA(FHandle, LB_SETTOPINDEX, static_cast<WPARAM>(FSavedTop), 0);
    // The saved values are used up; from here the window is asked instead.
    FSavedSel.clear();
    FSavedIndex = -1;
    FSavedTop = 0;
}

int TCustomListBox::ItemIndex()
{
    if (!HandleAllocated())
        return FSavedIndex;
    // With multiple selection this is the row with the focus rectangle, which need not be
    // selected. Without a selection a single-select list answers -1.
    return static_cast<int>(SendMessageA(FHandle, FMultiSelect ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(int Value)
{
    if (!HandleAllocated()) {
        FSavedIndex = Value;
        return;
    }
    // Setting the current index again is skipped, so it cannot scroll the list.
    if (ItemIndex() == Value)
        return;
    if (FMultiSelect)
        SendMessageA(FHandle, LB_SETCARETINDEX, static_cast<WPARAM>(Value), 0);
    else
        SendMessageA(FHandle, LB_SETCURSEL, static_cast<WPARAM>(Value), 0);
}

bool TCustomListBox::Selected(int Index)
{
    LRESULT r = SendMessageA(Handle(), LB_GETSEL, static_cast<WPARAM>(Index), 0);
    if (r < 0)
        throw EListError(Format("List index out of bounds (%d)", Index));
    return r != 0;
}

void TCustomListBox::SetSelected(int Index, bool Value)
{
    // LB_SETSEL takes the state first and the index second, unlike the other messages here. In a
    // single-select list, clearing an item has an effect only if that item is the selected one.
    if (FMultiSelect) {
        if (SendMessageA(Handle(), LB_SETSEL, Value ? TRUE : FALSE, Index) == LB_ERR)
            throw EListError(Format("List index out of bounds (%d)", Index));
    } else if (Value)
        SetItemIndex(Index);
    else if (ItemIndex() == Index)
        SetItemIndex(-1);
}

int TCustomListBox::SelCount()
{
    return FMultiSelect ? static_cast<int>(SendMessageA(Handle(), LB_GETSELCOUNT, 0, 0)) : -1;
}

void TCustomListBox::SelectAll()
{
    // An index of -1 addresses all items at once. A single-select list is left as it is.
    if (FMultiSelect)
        SendMessageA(Handle(), LB_SETSEL, TRUE, -1);
}

void TCustomListBox::ClearSelection()
{
    if (FMultiSelect)
        SendMessageA(Handle(), LB_SETSEL, FALSE, -1);
    else
        SetItemIndex(-1);
}

void TCustomListBox::SetMultiSelect(bool Value)
{
    // Selection mode is a style fixed when the window is created, so a change needs a new window;
    // an equal value is skipped to spare the rebuild.
    if (FMultiSelect != Value) {
        FMultiSelect = Value;
        RecreateWnd();
    }
}

void TCustomListBox::SetExtendedSelect(bool Value)
{
    if (FExtendedSelect != Value) {
        FExtendedSelect = Value;
        RecreateWnd();
    }
}

void TCustomListBox::SetSorted(bool Value)
{
    if (FSorted != Value) {
        FSorted = Value;
        // FItems needs the flag as well, because without a window its Add does the sorting.
        FItems->Sorted = Value;
        RecreateWnd();
    }
}

void TCustomListBox::SetStyle(TListBoxStyle Value)
{
    if (FStyle != Value) {
        FStyle = Value;
        RecreateWnd();
    }
}

int TCustomListBox::ItemHeight()
{
    // A standard list derives its row height from the font, so the window is asked; owner-drawn
    // lists, and lists without a window, report the stored value.
    if (FStyle == lbStandard && HandleAllocated())
        return static_cast<int>(SendMessageA(FHandle, LB_GETITEMHEIGHT, 0, 0));
    return FItemHeight;
}

void TCustomListBox::SetItemHeight(int Value)
{
    if (Value <= 0 || FItemHeight == Value)
        return;
    FItemHeight = Value;
    if (FStyle == lbOwnerDrawFixed && HandleAllocated())
        SendMessageA(FHandle, LB_SETITEMHEIGHT, 0, Value);
}

int TCustomListBox::TopIndex()
{
    return HandleAllocated() ? static_cast<int>(SendMessageA(FHandle, LB_GETTOPINDEX, 0, 0)) : FSavedTop;
}

void TCustomListBox::SetTopIndex(int Value)
{
    if (!HandleAllocated())
        FSavedTop = Value;
    else
        SendMessageA(FHandle, LB_SETTOPINDEX, static_cast<WPARAM>(Value), 0);
}

void TCustomListBox::SetBorderStyle(TFormBorderStyle Value)
{
    // Anything but bsNone counts as bsSingle before the comparison, so switching between two
    // bordered styles rebuilds nothing.
    Value = Value == bsNone ? bsNone : bsSingle;
    if (FBorderStyle != Value) {
        FBorderStyle = Value;
        RecreateWnd();
    }
}

int TCustomListBox::ItemAtPos(TPoint Pos, bool Existing)
{
    int count = Count();
    if (count > 0) {
        // Rows above the top one are scrolled out of sight, so the search starts at TopIndex. For
        // a point below the last of 3 items the result is -1 with Existing set and otherwise 3,
        // the place where a dropped item would be appended. An empty list gives -1 in both cases.
        for (int i = TopIndex(); i < count; ++i) {
            RECT r;
            SendMessageA(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
            if (PtInRect(&r, POINT{Pos.X, Pos.Y}))
                return i;
        }
        if (!Existing)
            return count;
    }
    return -1;
}

TRect TCustomListBox::ItemRect(int Index)
{
    RECT r{};
    int count = Count();
    if (Index == 0 || Index < count)
        SendMessageA(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&r));
    else if (Index == count) {
        // The row just past the end is derived from the last one: with rows 16 high and item 2 at
        // 32 to 48, index 3 gives 48 to 64. Index 0 took the branch above, so Index - 1 is never
        // negative. A larger index leaves the rectangle empty.
        SendMessageA(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(Index - 1), reinterpret_cast<LPARAM>(&r));
        OffsetRect(&r, 0, r.bottom - r.top);
    }
    return TRect(r);
}

void TCustomListBox::DrawItem(int Index, const TRect &Rect, TOwnerDrawState State)
{
    // A handler replaces the default drawing entirely, background included. The canvas already
    // carries the item's colours at this point.
    if (OnDrawItem) {
        OnDrawItem(this, Index, Rect, State);
        return;
    }
    FCanvas->FillRect(Rect);
    if (Index < Count())
        FCanvas->TextOut(Rect.Left + 2, Rect.Top, FItems->Get(Index));
}

void TCustomListBox::MeasureItem(int Index, int &Height)
{
    if (OnMeasureItem)
        OnMeasureItem(this, Index, Height);
}

void TCustomListBox::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case CN_COMMAND:
        switch (HIWORD(M.WParam)) {
        case LBN_SELCHANGE:
            Click();
            break;
        case LBN_DBLCLK:
            DblClick();
            break;
        }
        M.Result = 0;
        return;
    case CN_DRAWITEM:
    case CN_MEASUREITEM:
        AnswerOwnerDraw(
            M, *FCanvas, Font(), Color(), FItemHeight, FStyle == lbOwnerDrawVariable,
            [this](int Index, const TRect &Rect, TOwnerDrawState State) { DrawItem(Index, Rect, State); },
            [this](int Index, int &Height) { MeasureItem(Index, Height); });
        return;
    case WM_PAINT:
    case WM_ERASEBKGND:
        DefaultHandler(M); // the platform class paints the items
        return;
    case CN_CTLCOLORLISTBOX:
        // the items in the control's font colour on its colour
        win::SetTextColor(reinterpret_cast<HDC>(M.WParam), ColorToRGB(Font()->Color()));
        win::SetBkColor(reinterpret_cast<HDC>(M.WParam), ColorToRGB(Color()));
        M.Result = 1;
        return;
    case WM_DESTROY:
        // keep the items, the selection and the top for the next window
        if (HandleAllocated()) {
            // All of this is read while the window still answers. The base class sees the message
            // after the break, when nothing more is needed from the window.
            FSavedTop = TopIndex();
            FSavedIndex = ItemIndex();
            FSavedSel.clear();
            if (FMultiSelect)
                for (int i = 0; i < Count(); ++i)
                    if (SendMessageA(FHandle, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0)
                        FSavedSel.push_back(i);
            FItems->SaveFromWindow();
        }
        break;
    case CM_FONTCHANGED:
        // The base class goes first; then the window receives the new font and is told to redraw.
        TWinControl::WndProc(M);
        SendFont(this, true);
        return;
    }
    TWinControl::WndProc(M);
}

} // namespace vcl

// ================================================================ TCustomComboBox

namespace vcl {

namespace {
const TWinItemStrings::TMessages ComboMessages{CB_ADDSTRING,   CB_INSERTSTRING,    CB_DELETESTRING, CB_RESETCONTENT,
                                               CB_GETCOUNT,    CB_GETLBTEXT,       CB_GETLBTEXTLEN, CB_GETITEMDATA,
                                               CB_SETITEMDATA, CB_FINDSTRINGEXACT, CB_ERR};
constexpr DWORD IncrementalSearchTime = 500; // ms between keys of one drop-down-list search
} // namespace

TCustomComboBox::TCustomComboBox(TComponent *AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TWinItemStrings>(this, ComboMessages)),
      FCanvas(std::make_unique<TCanvas>())
{
    ControlStyle = csSetCaption | csDoubleClicks | csFixedHeight;
    SetBounds(0, 0, 145, 21);
    TabStop = true;
    FParentColor = false;
    FColor = clWindow;
    // One callback serves the control for its whole life, however often the window and its edit
    // field are created anew.
    FEditInstance =
        MakeObjectInstance([this](HWND Wnd, UINT Msg, WPARAM W, LPARAM L) { return EditWndProc(Wnd, Msg, W, L); });
}

TCustomComboBox::~TCustomComboBox()
{
    if (HandleAllocated())
        DestroyHandle();
    // Freed after the window is gone, since the edit field calls through it until its last
    // message.
    FreeObjectInstance(FEditInstance);
}

void TCustomComboBox::CreateParams(TCreateParams &P)
{
    RegisterComboBoxClass();
    TWinControl::CreateParams(P);
    CreateSubClass(P, ComboBoxClassName);
    P.Style |= CBS_HASSTRINGS | CBS_AUTOHSCROLL; // the list has its own scroll bar
    switch (FStyle) {
    case csDropDown:
        P.Style |= CBS_DROPDOWN;
        break;
    case csSimple:
        P.Style |= CBS_SIMPLE;
        break;
    case csDropDownList:
        P.Style |= CBS_DROPDOWNLIST;
        break;
    // Both owner-drawn styles are built on the drop-down list, so the user picks from the list and
    // cannot type free text.
    case csOwnerDrawFixed:
        P.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED;
        break;
    case csOwnerDrawVariable:
        P.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE;
        break;
    }
    if (FSorted)
        P.Style |= CBS_SORT;
    P.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TCustomComboBox::CreateWnd()
{
    // Copied first because a SyncText during the creation of the window would overwrite FText.
    std::string text = FText;
    TWinControl::CreateWnd();
    if (!GetWindowLongPtrA(FHandle, GWL_ID))
        SetWindowLongPtrA(FHandle, GWL_ID, reinterpret_cast<LONG_PTR>(FHandle));
    SendFont(this, false);
    SendMessageA(FHandle, CB_SETMINVISIBLE, static_cast<WPARAM>(FDropDownCount), 0);
    if (FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable)
        SendMessageA(FHandle, CB_SETITEMHEIGHT, 0, FItemHeight);
    // 0 stands for no limit, which is how a new window starts, so nothing is sent.
    if (FMaxLength > 0)
        SendMessageA(FHandle, CB_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
    FItems->Sorted = FSorted;
    FItems->PushToWindow();
    COMBOBOXINFO info;
    FEdit = GetComboBoxInfo(FHandle, &info) ? info.hwndItem : nullptr;
    if (FEdit) {
        // The field's own procedure has to be kept before it is replaced: EditWndProc hands on to
        // it whatever it does not swallow.
        FDefEditProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(FEdit, GWL_WNDPROC));
        SetWindowLongPtrA(FEdit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(FEditInstance));
    }
    // A saved selection wins, as it brings its own text. Free text is put back only when no item
    // was selected.
    if (FSavedIndex >= 0)
        SendMessageA(FHandle, CB_SETCURSEL, static_cast<WPARAM>(FSavedIndex), 0);
    else if (!text.empty() && FStyle != csDropDownList)
        SetWindowTextA(FHandle, text.c_str());
    FSavedIndex = -1;
    // Selecting by message sends no notification, so FText is read from the window here.
    SyncText();
}

void TCustomComboBox::SyncText()
{
    if (HandleAllocated())
        FText = GetWindowText(FHandle);
}

HWND TCustomComboBox::EditHandle()
{
    return HandleAllocated() ? FEdit : nullptr;
}

HWND TCustomComboBox::ListHandle()
{
    COMBOBOXINFO info;
    return HandleAllocated() && GetComboBoxInfo(FHandle, &info) ? info.hwndList : nullptr;
}

int TCustomComboBox::ItemIndex()
{
    return HandleAllocated() ? static_cast<int>(SendMessageA(FHandle, CB_GETCURSEL, 0, 0)) : FSavedIndex;
}

void TCustomComboBox::SetItemIndex(int Value)
{
    if (!HandleAllocated()) {
        FSavedIndex = Value;
        return;
    }
    if (ItemIndex() == Value)
        return;
    // CB_SETCURSEL does not report the change back, so neither Click nor Select runs, and FText
    // has to be refreshed by hand.
    SendMessageA(FHandle, CB_SETCURSEL, static_cast<WPARAM>(Value), 0);
    SyncText();
}

std::string TCustomComboBox::Text()
{
    SyncText();
    return FText;
}

void TCustomComboBox::SetText(const std::string &Value)
{
    if (HandleAllocated()) {
        SetWindowTextA(FHandle, Value.c_str());
        SyncText();
    } else
        FText = Value;
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value)
{
    if (FStyle != Value) {
        FStyle = Value;
        RecreateWnd();
    }
}

void TCustomComboBox::SetDropDownCount(int Value)
{
    FDropDownCount = std::max(1, Value);
    if (HandleAllocated())
        SendMessageA(FHandle, CB_SETMINVISIBLE, static_cast<WPARAM>(FDropDownCount), 0);
}

bool TCustomComboBox::DroppedDown()
{
    return HandleAllocated() && SendMessageA(FHandle, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TCustomComboBox::SetDroppedDown(bool Value)
{
    SendMessageA(Handle(), CB_SHOWDROPDOWN, Value ? TRUE : FALSE, 0);
}

void TCustomComboBox::SetMaxLength(int Value)
{
    FMaxLength = std::max(0, Value);
    // Here 0 is sent too, because it lifts a limit set earlier.
    if (HandleAllocated())
        SendMessageA(FHandle, CB_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

void TCustomComboBox::SetSorted(bool Value)
{
    if (FSorted != Value) {
        FSorted = Value;
        FItems->Sorted = Value;
        RecreateWnd();
    }
}

int TCustomComboBox::ItemHeight()
{
    if ((FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable) || !HandleAllocated())
        return FItemHeight;
    return static_cast<int>(SendMessageA(FHandle, CB_GETITEMHEIGHT, 0, 0));
}

void TCustomComboBox::SetItemHeight(int Value)
{
    if (Value <= 0)
        return;
    FItemHeight = Value;
    if (HandleAllocated() && (FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable))
        SendMessageA(FHandle, CB_SETITEMHEIGHT, 0, Value);
}

int TCustomComboBox::SelStart()
{
    DWORD start = 0;
    SendMessageA(Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), 0);
    return static_cast<int>(start);
}

void TCustomComboBox::SetSelStart(int Value)
{
    // Start and end share one parameter, 16 bits each. Equal values leave a bare caret.
    SendMessageA(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(Value, Value));
}

int TCustomComboBox::SelLength()
{
    DWORD start = 0, end = 0;
    SendMessageA(Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(end - start);
}

void TCustomComboBox::SetSelLength(int Value)
{
    int start = SelStart();
    // The message wants an end position, not a length: start 2 and Value 3 select from 2 to 5.
    SendMessageA(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(start, start + Value));
}

std::string TCustomComboBox::SelText()
{
    std::string t = Text();
    // Both numbers are held within the text so that substr cannot throw: in a text of 5 bytes,
    // start 4 and length 3 give 1 byte.
    int start = std::clamp(SelStart(), 0, static_cast<int>(t.size()));
    int len = std::clamp(SelLength(), 0, static_cast<int>(t.size()) - start);
    return t.substr(static_cast<size_t>(start), static_cast<size_t>(len));
}

void TCustomComboBox::SelectAll()
{
    // An end of -1 reaches to the end of the text.
    SendMessageA(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

void TCustomComboBox::Clear()
{
    FItems->Clear();
    SetText("");
}

void TCustomComboBox::Change()
{
    if (OnChange)
        OnChange(this);
}

void TCustomComboBox::Select()
{
    // OnChange hears of a choice from the list only when no OnSelect handler is set.
    if (OnSelect)
        OnSelect(this);
    else
        Change();
}

void TCustomComboBox::DropDown()
{
    if (OnDropDown)
        OnDropDown(this);
}

void TCustomComboBox::CloseUp()
{
    if (OnCloseUp)
        OnCloseUp(this);
}

void TCustomComboBox::DrawItem(int Index, const TRect &Rect, TOwnerDrawState State)
{
    if (OnDrawItem) {
        OnDrawItem(this, Index, Rect, State);
        return;
    }
    FCanvas->FillRect(Rect);
    if (Index >= 0 && Index < FItems->Count())
        FCanvas->TextOut(Rect.Left + 2, Rect.Top, FItems->Get(Index));
}

void TCustomComboBox::MeasureItem(int Index, int &Height)
{
    if (OnMeasureItem)
        OnMeasureItem(this, Index, Height);
}

bool TCustomComboBox::SelectItem(const std::string &Item)
{
    // An empty search text drops the selection and reports a change, yet returns false, so
    // KeyPress does not swallow the key.
    if (Item.empty()) {
        SetItemIndex(-1);
        Change();
        return false;
    }
    // Finds the first item that begins with Item, without regard to case.
    LRESULT idx =
        SendMessageA(Handle(), CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(Item.c_str()));
    if (idx == CB_ERR)
        return false;
    // Compared before CB_SETCURSEL below, which would make both indexes equal.
    bool changed = idx != ItemIndex();
    // The list closes only when an item equals the typed text in full; a mere beginning keeps it
    // open for more keys.
    if (AutoCloseUp && FItems->IndexOf(Item) != -1)
        SendMessageA(FHandle, CB_SHOWDROPDOWN, FALSE, 0);
    SendMessageA(FHandle, CB_SETCURSEL, static_cast<WPARAM>(idx), 0);
    if (FStyle == csDropDown || FStyle == csSimple) {
        std::string item = FItems->Get(static_cast<int>(idx));
        // Keeps the letters as typed and adds the rest of the item: "ap" against "Apple" gives
        // "apple" with 2 to 5 selected, so the next key replaces the completion.
        std::string text = Item + item.substr(std::min(Item.size(), item.size()));
        SetText(text);
        SendMessageA(FHandle, CB_SETEDITSEL, 0,
                     MAKELPARAM(static_cast<int>(Item.size()), static_cast<int>(text.size())));
    } else {
        SyncText();
        // A drop-down list shows the whole item, so the part typed so far is remembered here for
        // the next key.
        FFilter = Item;
    }
    if (changed) {
        Click();
        Select();
    }
    return true;
}

void TCustomComboBox::KeyPress(char &Key)
{
    TWinControl::KeyPress(Key);
    // A Key of 0 means the inherited KeyPress or its handler has used up the character.
    if (!AutoComplete || Key == 0)
        return;
    bool editable = FStyle == csDropDown || FStyle == csSimple;
    if (editable)
        FFilter = Text();
    else {
        // Keys close together extend one search, a pause starts another: "a" at 1000 ms and "b" at
        // 1300 search for "ab", then "c" at 1900 searches for "c" alone. The unsigned difference
        // also holds when the tick count wraps round.
        if (GetTickCount() - FLastTime >= IncrementalSearchTime)
            FFilter.clear();
        FLastTime = GetTickCount();
    }
    auto unsignedKey = static_cast<unsigned char>(Key);
    DWORD start = 0, end = 0;
    // The comma expression first fetches start and end and then compares them. With no edit field
    // the message is not sent, and both stay 0.
    bool selected = editable && (SendMessageA(FHandle, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start),
                                              reinterpret_cast<LPARAM>(&end)),
                                 end > start);
    switch (unsignedKey) {
    case VK_ESCAPE:
        return;
    case VK_TAB:
        if (AutoDropDown && DroppedDown())
            SetDroppedDown(false);
        return;
    case VK_BACK: {
        std::string text = Text();
        if (selected) {
            // the selection goes
            std::string rest = text.substr(0, start) + text.substr(std::min<size_t>(end, text.size()));
            // The remaining text no longer stands for the chosen item. Dropping the selection may
            // change the field, so the text was read before and is set again afterwards.
            SendMessageA(FHandle, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            SetText(rest);
            SendMessageA(FHandle, CB_SETEDITSEL, 0, MAKELPARAM(static_cast<int>(start), static_cast<int>(start)));
            FFilter = rest;
        } else if (editable && !text.empty() && start > 0) {
            // the whole character before the caret goes
            size_t caret = std::min<size_t>(start, text.size());
            // Steps back over both bytes of a GBK character: with one letter and one such
            // character and the caret at 3, from goes from 2 to 1, and the letter remains.
            size_t from = caret - 1;
            if (from > 0 && IsGbkTrailByteAt(text, from))
                --from;
            std::string rest = text.substr(0, from) + text.substr(caret);
            SendMessageA(FHandle, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            SetText(rest);
            SendMessageA(FHandle, CB_SETEDITSEL, 0, MAKELPARAM(static_cast<int>(from), static_cast<int>(from)));
            FFilter = rest;
        } else if (!FFilter.empty()) {
            // With no field to edit, only the remembered search text gets shorter, again by a
            // whole character; the selected item stays.
            size_t last = FFilter.size() - 1;
            if (last > 0 && IsGbkTrailByteAt(FFilter, last))
                --last;
            FFilter.erase(last);
        }
        // The deletion has been done here, so the field must not carry out the key a second time.
        Key = 0;
        Change();
        return;
    }
    default:
        break;
    }
    if (unsignedKey < 0x20)
        return;
    if (AutoDropDown && !DroppedDown())
        SetDroppedDown(true);
    // A selection is taken as the completion of the last key and left out: "apple" with 2 to 5
    // selected and the key "p" searches for "app".
    std::string search = (selected ? FFilter.substr(0, std::min<size_t>(start, FFilter.size())) : FFilter) + Key;
    if (IsGbkLeadByte(unsignedKey)) {
        // look for the whole character: its second byte is the next message
        HWND target = FEdit && editable ? FEdit : FHandle;
        MSG m;
        // Only looks at the next message without taking it. If an item matches with both bytes,
        // the second message is removed and the first byte swallowed; otherwise both take the
        // normal way and the character is entered whole.
        if (PeekMessageA(&m, target, 0, 0, PM_NOREMOVE) && m.message == WM_CHAR) {
            if (SelectItem(search + static_cast<char>(m.wParam))) {
                PeekMessageA(&m, target, WM_CHAR, WM_CHAR, PM_REMOVE);
                Key = 0;
            }
        }
        return;
    }
    // On a match SelectItem has already set the text, so the key must not be entered again.
    // Without a match it goes on as ordinary input.
    if (SelectItem(search))
        Key = 0;
}

// Runs messages of the edit field through the control's own focus and key handling. Returning 0
// early keeps a message from the field.
LRESULT TCustomComboBox::EditWndProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L)
{
    TMessage m{Msg, W, L, 0};
    switch (Msg) {
    case WM_SETFOCUS:
        if (TCustomForm *form = GetParentForm(this))
            if (!form->SetFocusedControl(this))
                return 0;
        break;
    case WM_KILLFOCUS:
        // While the control is in the middle of a focus change, the field is not told of losing
        // the focus.
        if (ControlState & csFocusing)
            return 0;
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (DoKeyDown(m))
            return 0;
        // The handlers may have put another key into the message, so the field receives that one.
        W = m.WParam;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (DoKeyUp(m))
            return 0;
        W = m.WParam;
        break;
    case WM_CHAR:
        if (DoKeyPress(m))
            return 0;
        W = m.WParam;
        break;
    case WM_NCDESTROY: {
        // The field's own procedure cleans up first; then FEdit is cleared so that EditHandle does
        // not hand out a dead window.
        LRESULT r = CallWindowProcA(FDefEditProc, Wnd, Msg, W, L);
        FEdit = nullptr;
        return r;
    }
    }
    return CallWindowProcA(FDefEditProc, Wnd, Msg, W, L);
}

void TCustomComboBox::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case CN_COMMAND:
        switch (HIWORD(M.WParam)) {
        case CBN_DBLCLK:
            DblClick();
            break;
        case CBN_EDITCHANGE:
            SyncText();
            Change();
            break;
        case CBN_DROPDOWN:
            DropDown();
            break;
        case CBN_SELCHANGE:
            // FText is brought up to date before the handlers run.
            SyncText();
            Click();
            Select();
            break;
        case CBN_CLOSEUP:
            CloseUp();
            break;
        }
        M.Result = 0;
        return;
    case CN_DRAWITEM:
    case CN_MEASUREITEM:
        AnswerOwnerDraw(
            M, *FCanvas, Font(), Color(), FItemHeight, FStyle == csOwnerDrawVariable,
            [this](int Index, const TRect &Rect, TOwnerDrawState State) { DrawItem(Index, Rect, State); },
            [this](int Index, int &Height) { MeasureItem(Index, Height); });
        return;
    case WM_PAINT:
    case WM_ERASEBKGND:
        DefaultHandler(M); // the platform class paints the field
        return;
    // The WM_ forms come from the combo box's own child windows, the CN_ forms are requests
    // reflected to the control itself; both get the same answer.
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORLISTBOX:
    case CN_CTLCOLORSTATIC:
        // the field, the edit field and the list in the control's colours
        win::SetTextColor(reinterpret_cast<HDC>(M.WParam), ColorToRGB(Font()->Color()));
        win::SetBkColor(reinterpret_cast<HDC>(M.WParam), ColorToRGB(Color()));
        M.Result = 1;
        return;
    case WM_DESTROY:
        if (HandleAllocated()) {
            // Index and text are both kept, since CreateWnd falls back on the text when no item
            // was selected. The lines must be saved before the base class handles the message.
            FSavedIndex = ItemIndex();
            SyncText();
            FItems->SaveFromWindow();
        }
        break;
    case CM_FONTCHANGED:
        TWinControl::WndProc(M);
        SendFont(this, true);
        return;
    }
    TWinControl::WndProc(M);
}

} // namespace vcl
