// The class library's list box and combo box: TCustomListBox / TListBox
// wrap a "ListBox" window, TCustomComboBox / TComboBox a "ComboBox" window
// (with its "Edit" child and "ComboLBox" drop-down). Items are a string
// list bound to the window (kept aside while there is no window); objects
// ride in the items' data. Owner-drawn styles call OnDrawItem (and
// OnMeasureItem for variable heights) with the platform's item states.
#pragma once

#include <memory>

#include "vcl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

namespace vcl {

// The item states of an owner-drawn item (the platform's ODS_ bits).
using TOwnerDrawState = unsigned;
enum : TOwnerDrawState {
    odSelected = 0x0001,
    odGrayed = 0x0002,
    odDisabled = 0x0004,
    odChecked = 0x0008,
    odFocused = 0x0010,
    odDefault = 0x0020,
    odComboBoxEdit = 0x1000
};
using TDrawItemEvent = std::function<void(TWinControl *Control, int Index, const TRect &Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = std::function<void(TWinControl *Control, int Index, int &Height)>;

class TCustomListBox;

// Items of a list or combo box: the window's items while it has one, a
// string list otherwise.
class TWinItemStrings : public TStrings
{
public:
    struct TMessages
    {
        win::UINT Add, Insert, Delete, Reset, GetCount, GetText, GetTextLen, GetData, SetData, Find;
        win::LRESULT Err;
    };
    TWinItemStrings(TWinControl *Control, const TMessages &Msgs) : FControl(Control), FMsgs(Msgs) {}
    int GetCount() const override;
    std::string Get(int Index) const override;
    TObject *GetObject(int Index) const override;
    void PutObject(int Index, TObject *AObject) override;
    void Put(int Index, const std::string &S) override;
    void Insert(int Index, const std::string &S) override;
    int Add(const std::string &S) override;
    void Delete(int Index) override;
    void Clear() override;
    int IndexOf(const std::string &S) const override;
    // Moves the kept items into the window / the window's items aside.
    void PushToWindow();
    void SaveFromWindow();
    bool Sorted = false; // items kept aside are sorted on insertion too

private:
    bool Live() const;
    win::LRESULT Send(win::UINT Msg, win::WPARAM W = 0, win::LPARAM L = 0) const;
    TWinControl *FControl;
    TMessages FMsgs;
    TStringList FKept;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

class TCustomListBox : public TWinControl
{
public:
    explicit TCustomListBox(TComponent *AOwner);
    ~TCustomListBox() override;
    VCL_CLASS(TCustomListBox)

    TStrings *Items() const { return FItems.get(); }
    void SetItems(const TStrings &Value) { FItems->Assign(Value); }
    int Count() const { return FItems->Count(); }
    void Clear() { FItems->Clear(); }
    // The selected item (single selection) or the focus item (multiple); -1 for none.
    int ItemIndex();
    void SetItemIndex(int Value);
    bool Selected(int Index);
    void SetSelected(int Index, bool Value);
    int SelCount(); // -1 without multiple selection
    void SelectAll();
    void ClearSelection();
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool Value);
    // With MultiSelect: Shift and Ctrl extend the selection (else a click toggles).
    bool ExtendedSelect() const { return FExtendedSelect; }
    void SetExtendedSelect(bool Value);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    TListBoxStyle Style() const { return FStyle; }
    void SetStyle(TListBoxStyle Value);
    int ItemHeight();
    void SetItemHeight(int Value);
    int TopIndex();
    void SetTopIndex(int Value);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    // The item at a client point; -1 when none (Count when not Existing and below the last).
    int ItemAtPos(TPoint Pos, bool Existing);
    TRect ItemRect(int Index);
    TCanvas *Canvas() const { return FCanvas.get(); }

    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    void WndProc(TMessage &Message) override;
    virtual void DrawItem(int Index, const TRect &Rect, TOwnerDrawState State);
    virtual void MeasureItem(int Index, int &Height);

private:
    std::unique_ptr<TWinItemStrings> FItems;
    std::unique_ptr<TCanvas> FCanvas;
    bool FMultiSelect = false;
    bool FExtendedSelect = true;
    bool FSorted = false;
    TListBoxStyle FStyle = lbStandard;
    int FItemHeight = 16;
    TFormBorderStyle FBorderStyle = bsSingle;
    int FSavedIndex = -1;
    std::vector<int> FSavedSel;
    int FSavedTop = 0;
};

class TListBox : public TCustomListBox
{
public:
    using TCustomListBox::TCustomListBox;
    VCL_CLASS(TListBox)
};

// ---------------------------------------------------------------- combo box

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// With AutoComplete, typing in the edit field (or, for drop-down lists,
// typing within half a second) selects the first item that begins with
// what was typed and completes the text with the rest of it, selected;
// a double-byte character is looked up only together with its second byte.
class TCustomComboBox : public TWinControl
{
public:
    explicit TCustomComboBox(TComponent *AOwner);
    ~TCustomComboBox() override;
    VCL_CLASS(TCustomComboBox)

    TStrings *Items() const { return FItems.get(); }
    void SetItems(const TStrings &Value) { FItems->Assign(Value); }
    int ItemIndex();
    void SetItemIndex(int Value);
    // The text of the field (the edit field's, or the selected item's).
    std::string Text();
    void SetText(const std::string &Value);
    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle Value);
    int DropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int Value);
    bool DroppedDown();
    void SetDroppedDown(bool Value);
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int Value);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    int ItemHeight();
    void SetItemHeight(int Value);
    int SelStart();
    void SetSelStart(int Value);
    int SelLength();
    void SetSelLength(int Value);
    std::string SelText();
    void SelectAll();
    void Clear();
    bool AutoComplete = true;
    bool AutoDropDown = false;
    bool AutoCloseUp = false;
    // The edit field's and the list's windows (null before the window exists).
    win::HWND EditHandle();
    win::HWND ListHandle();
    TCanvas *Canvas() const { return FCanvas.get(); }

    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    void WndProc(TMessage &Message) override;
    void KeyPress(char &Key) override;
    virtual void Change();
    virtual void Select();
    virtual void DropDown();
    virtual void CloseUp();
    virtual void DrawItem(int Index, const TRect &Rect, TOwnerDrawState State);
    virtual void MeasureItem(int Index, int &Height);
    // Selects the first item beginning with Item and completes the text;
    // false when none begins so.
    bool SelectItem(const std::string &Item);

private:
    win::LRESULT EditWndProc(win::HWND Wnd, win::UINT Msg, win::WPARAM W, win::LPARAM L);
    void SyncText();
    std::unique_ptr<TWinItemStrings> FItems;
    std::unique_ptr<TCanvas> FCanvas;
    TComboBoxStyle FStyle = csDropDown;
    int FDropDownCount = 8;
    int FMaxLength = 0;
    bool FSorted = false;
    int FItemHeight = 16;
    int FSavedIndex = -1;
    std::string FFilter;
    win::DWORD FLastTime = 0;
    win::HWND FEdit = nullptr;
    win::WNDPROC FEditInstance = nullptr;
    win::WNDPROC FDefEditProc = nullptr;
};

class TComboBox : public TCustomComboBox
{
public:
    using TCustomComboBox::TCustomComboBox;
    VCL_CLASS(TComboBox)
};

// Sends WM_SETFONT with the control's font (the platform classes' convention).
void SendFont(TWinControl *Control, bool Redraw);

} // namespace vcl
