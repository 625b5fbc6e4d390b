#include "vcl/ListCtrls.h"

#include <algorithm>

#include "vcl/GbkText.h"
#include "vcl/ScrollCtrls.h"
#include "vcl/SysUtils.h"
#include "win/WinListBox.h"

using namespace win;

namespace vcl {

void SendFont(TWinControl *Control, bool Redraw)
{
    if (!Control->HandleAllocated())
        return;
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
    TObject *o = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, o);
}

int TWinItemStrings::Add(const std::string &S)
{
    if (Live()) {
        LRESULT r = Send(FMsgs.Add, 0, reinterpret_cast<LPARAM>(S.c_str()));
        if (r < 0)
            throw EOutOfMemory("Unable to insert a line");
        return static_cast<int>(r);
    }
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
    LRESULT r = Send(FMsgs.Find, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(S.c_str()));
    return r < 0 ? -1 : static_cast<int>(r);
}

void TWinItemStrings::PushToWindow()
{
    if (!Live())
        return;
    for (int i = 0; i < FKept.Count(); ++i) {
        Send(FMsgs.Insert, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(FKept.Get(i).c_str()));
        Send(FMsgs.SetData, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(FKept.GetObject(i)));
    }
    FKept.Clear();
}

void TWinItemStrings::SaveFromWindow()
{
    if (!Live())
        return;
    FKept.Clear();
    int n = GetCount();
    for (int i = 0; i < n; ++i) {
        std::string s;
        LRESULT len = Send(FMsgs.GetTextLen, static_cast<WPARAM>(i));
        s.assign(static_cast<size_t>(std::max<LRESULT>(len, 0)) + 1, '\0');
        Send(FMsgs.GetText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
        s.resize(static_cast<size_t>(std::max<LRESULT>(len, 0)));
        FKept.AddObject(s, reinterpret_cast<TObject *>(Send(FMsgs.GetData, static_cast<WPARAM>(i))));
    }
}

// ================================================================ TCustomListBox

namespace {
const TWinItemStrings::TMessages ListBoxMessages{LB_ADDSTRING,   LB_INSERTSTRING,    LB_DELETESTRING, LB_RESETCONTENT,
                                                 LB_GETCOUNT,    LB_GETTEXT,         LB_GETTEXTLEN,   LB_GETITEMDATA,
                                                 LB_SETITEMDATA, LB_FINDSTRINGEXACT, LB_ERR};
}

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
    P.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TCustomListBox::CreateWnd()
{
    TWinControl::CreateWnd();
    if (!GetWindowLongPtrA(FHandle, GWL_ID))
        SetWindowLongPtrA(FHandle, GWL_ID, reinterpret_cast<LONG_PTR>(FHandle));
    SendFont(this, false);
    if (FStyle == lbOwnerDrawFixed)
        SendMessageA(FHandle, LB_SETITEMHEIGHT, 0, FItemHeight);
    FItems->Sorted = FSorted;
    FItems->PushToWindow();
    if (FMultiSelect) {
        for (int i : FSavedSel)
            SendMessageA(FHandle, LB_SETSEL, TRUE, i);
        if (FSavedIndex >= 0)
            SendMessageA(FHandle, LB_SETCARETINDEX, static_cast<WPARAM>(FSavedIndex), 0);
    } else if (FSavedIndex >= 0)
        SendMessageA(FHandle, LB_SETCURSEL, static_cast<WPARAM>(FSavedIndex), 0);
    SendMessageA(FHandle, LB_SETTOPINDEX, static_cast<WPARAM>(FSavedTop), 0);
    FSavedSel.clear();
    FSavedIndex = -1;
    FSavedTop = 0;
}

int TCustomListBox::ItemIndex()
{
    if (!HandleAllocated())
        return FSavedIndex;
    return static_cast<int>(SendMessageA(FHandle, FMultiSelect ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(int Value)
{
    if (!HandleAllocated()) {
        FSavedIndex = Value;
        return;
    }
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
        SendMessageA(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(Index - 1), reinterpret_cast<LPARAM>(&r));
        OffsetRect(&r, 0, r.bottom - r.top);
    }
    return TRect(r);
}

void TCustomListBox::DrawItem(int Index, const TRect &Rect, TOwnerDrawState State)
{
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
    case CN_DRAWITEM: {
        auto *d = reinterpret_cast<DRAWITEMSTRUCT *>(M.LParam);
        TOwnerDrawState state = LOWORD(d->itemState);
        FCanvas->SetHandle(d->hDC);
        FCanvas->SetFont(Font());
        FCanvas->Brush()->SetColor(Color());
        int index = static_cast<int>(d->itemID);
        if (index >= 0 && (state & odSelected)) {
            FCanvas->Brush()->SetColor(clHighlight);
            FCanvas->Font()->SetColor(clHighlightText);
        }
        if (index >= 0)
            DrawItem(index, TRect(d->rcItem), state);
        else
            FCanvas->FillRect(TRect(d->rcItem));
        if (state & odFocused)
            win::DrawFocusRect(d->hDC, &d->rcItem);
        FCanvas->SetHandle(nullptr);
        M.Result = 1;
        return;
    }
    case CN_MEASUREITEM: {
        auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(M.LParam);
        int h = FItemHeight;
        if (FStyle == lbOwnerDrawVariable)
            MeasureItem(static_cast<int>(m->itemID), h);
        m->itemHeight = static_cast<UINT>(std::max(h, 1));
        M.Result = 1;
        return;
    }
    case WM_PAINT:
    case WM_ERASEBKGND:
        DefaultHandler(M); // the platform class paints the items
        return;
    case WM_DESTROY:
        // keep the items, the selection and the top for the next window
        if (HandleAllocated()) {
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
        TWinControl::WndProc(M);
        SendFont(this, true);
        return;
    }
    TWinControl::WndProc(M);
}

} // namespace vcl
