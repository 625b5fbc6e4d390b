// The "ComboBox" class: items and CB_ messages, the field's text, the
// drop-down opened and closed by messages, clicks and keys with its
// notifications, the editable field of class "Edit", GetComboBoxInfo; the
// class library's TComboBox with its events and auto-complete (GBK-aware);
// the look in normal, focused and disabled states.
#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "ListKit.h"
#include "TestUtil.h"
#include "vcl/Edits.h"
#include "vcl/Forms.h"
#include "vcl/ListCtrls.h"
#include "vcl/StdCtrls.h"
#include "win/WinComboBox.h"
#include "win/WinEdit.h"
#include "win/WinListBox.h"
#include "win/WinScroll.h"

using namespace win;
using namespace vcl;
using ltest::ListFixture;

namespace {

class Combo : public ListFixture
{
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        RegisterComboBoxClass();
    }
    // A combo box at (10, 10), 150 x 21, in the parent at (100, 100), with five items.
    HWND MakeCombo(DWORD Style = CBS_DROPDOWNLIST, int H = 21)
    {
        if (!Parent)
            Parent = MakeParent();
        HWND c = CreateWindowExA(0, ComboBoxClassName, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | Style, 10, 10, 150, H,
                                 Parent, 9, nullptr, nullptr);
        for (const char *s : {"alpha", "beta", "gamma", "delta", "epsilon"})
            SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        return c;
    }
    std::vector<int> Codes() const
    {
        std::vector<int> r;
        for (const auto &n : NotesOf(WM_COMMAND))
            r.push_back(n.Code);
        return r;
    }
    void Click(int X, int Y)
    {
        InjectMouseButton(MB_LEFT, true, X, Y);
        InjectMouseButton(MB_LEFT, false, X, Y);
        Pump();
        Clock.Advance(1000);
    }
    // Screen points: the button, and item I of the open list (below the combo box).
    static POINT Button() { return POINT{100 + 10 + 140, 100 + 10 + 10}; }
    static POINT ListItem(int I) { return POINT{100 + 10 + 30, 100 + 10 + 21 + 1 + 13 * I + 6}; }
    HWND Parent = nullptr;
};

TEST_F(Combo, ItemMessagesAndTheFieldText)
{
    HWND c = MakeCombo();
    EXPECT_EQ(SendMessageA(c, CB_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(GetWindowText(c), "");
    EXPECT_EQ(SendMessageA(c, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(GetWindowText(c), "gamma");
    EXPECT_EQ(SendMessageA(c, CB_SETCURSEL, 9, 0), CB_ERR);
    EXPECT_EQ(GetWindowText(c), "");
    struct Case
    {
        UINT Msg;
        int Start;
        const char *Text;
        LRESULT Want;
    };
    const Case cases[] = {
        {CB_FINDSTRING, -1, "DE", 3},        {CB_FINDSTRING, -1, "z", CB_ERR},        {CB_FINDSTRING, 3, "a", 0},
        {CB_FINDSTRINGEXACT, -1, "Beta", 1}, {CB_FINDSTRINGEXACT, -1, "bet", CB_ERR}, {CB_SELECTSTRING, -1, "eps", 4},
    };
    for (const Case &k : cases)
        EXPECT_EQ(SendMessageA(c, k.Msg, static_cast<WPARAM>(k.Start), reinterpret_cast<LPARAM>(k.Text)), k.Want)
            << k.Text;
    EXPECT_EQ(GetWindowText(c), "epsilon"); // CB_SELECTSTRING selected it
    // a drop-down list's text is one of its items
    EXPECT_TRUE(SetWindowTextA(c, "BETA"));
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageA(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("omega")), CB_ERR);
    EXPECT_EQ(SendMessageA(c, CB_GETEDITSEL, 0, 0), CB_ERR);
    SendMessageA(c, CB_SETITEMDATA, 1, 77);
    EXPECT_EQ(SendMessageA(c, CB_GETITEMDATA, 1, 0), 77);
    char buf[32];
    EXPECT_EQ(SendMessageA(c, CB_GETLBTEXT, 4, reinterpret_cast<LPARAM>(buf)), 7);
    EXPECT_STREQ(buf, "epsilon");
    EXPECT_EQ(SendMessageA(c, CB_DELETESTRING, 0, 0), 4);
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 0); // beta moved up
    // none of this told the parent anything
    EXPECT_TRUE(Notes.empty());

    // an editable one: the text lives in its "Edit" child
    HWND e = MakeCombo(CBS_DROPDOWN);
    COMBOBOXINFO info;
    ASSERT_TRUE(GetComboBoxInfo(e, &info));
    ASSERT_NE(info.hwndItem, nullptr);
    EXPECT_EQ(GetClassName(info.hwndItem), "Edit");
    SendMessageA(e, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(GetWindowText(info.hwndItem), "beta");
    SetWindowTextA(e, "free text");
    EXPECT_EQ(GetWindowText(info.hwndItem), "free text");
    EXPECT_EQ(GetWindowText(e), "free text");
    SendMessageA(e, CB_SETEDITSEL, 0, MAKELPARAM(2, 5));
    DWORD s = 0, t = 0;
    SendMessageA(e, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&t));
    EXPECT_EQ(s, 2u);
    EXPECT_EQ(t, 5u);
    SendMessageA(e, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(GetWindowText(info.hwndItem), "");
    EXPECT_TRUE(Notes.empty());
}

TEST_F(Combo, InfoDescribesFieldButtonAndWindows)
{
    HWND c = MakeCombo();
    COMBOBOXINFO info;
    ASSERT_TRUE(GetComboBoxInfo(c, &info));
    EXPECT_EQ(info.rcButton, (RECT{132, 2, 148, 19}));
    EXPECT_EQ(info.rcItem, (RECT{2, 2, 132, 19}));
    EXPECT_EQ(info.hwndCombo, c);
    EXPECT_EQ(info.hwndItem, nullptr);
    EXPECT_EQ(GetClassName(info.hwndList), "ComboLBox");
    EXPECT_EQ(info.stateButton, 0u);
    info.cbSize = ComboBoxInfoSize32; // the 32-bit record's size is understood too
    EXPECT_TRUE(GetComboBoxInfo(c, &info));
    info.cbSize = 7;
    EXPECT_FALSE(GetComboBoxInfo(c, &info));
    EXPECT_FALSE(GetComboBoxInfo(Parent, &info));
    // a simple one has no button and its list always shows
    HWND s = MakeCombo(CBS_SIMPLE, 120);
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(s, &info));
    EXPECT_EQ(info.stateButton, static_cast<DWORD>(STATE_SYSTEM_INVISIBLE));
    EXPECT_TRUE(IsWindowVisible(info.hwndList));
    EXPECT_TRUE(GetWindowLongA(info.hwndList, GWL_STYLE) & WS_CHILD);
}

TEST_F(Combo, DropDownOpensAndClosesOnMessages)
{
    HWND c = MakeCombo();
    COMBOBOXINFO info;
    GetComboBoxInfo(c, &info);
    EXPECT_FALSE(IsWindowVisible(info.hwndList));
    SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_TRUE(IsWindowVisible(info.hwndList));
    RECT r;
    GetWindowRect(info.hwndList, &r);
    EXPECT_EQ(r, (RECT{110, 131, 260, 131 + 5 * 13 + 2})); // below, five items high
    RECT dr;
    SendMessageA(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dr));
    EXPECT_EQ(dr, r);
    GetComboBoxInfo(c, &info);
    EXPECT_EQ(info.stateButton, static_cast<DWORD>(STATE_SYSTEM_PRESSED));
    SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0); // already open: nothing
    SendMessageA(c, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_FALSE(IsWindowVisible(info.hwndList));
    EXPECT_EQ(Codes(), (std::vector<int>{CBN_DROPDOWN, CBN_CLOSEUP}));
    // fewer rows when CB_SETMINVISIBLE says so; above when there is no room below
    SendMessageA(c, CB_SETMINVISIBLE, 3, 0);
    SetWindowPos(Parent, nullptr, 100, 680, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0);
    GetWindowRect(info.hwndList, &r);
    EXPECT_EQ(r.bottom - r.top, 3 * 13 + 2);
    EXPECT_EQ(r.bottom, 680 + 10);
}

TEST_F(Combo, ClickingChoosesAnItemAndAPressOutsideCancels)
{
    HWND c = MakeCombo();
    SendMessageA(c, CB_SETCURSEL, 0, 0);
    Click(Button().x, Button().y);
    EXPECT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(GetFocus(), c);
    // the list follows the pointer; the combo box's choice stays until the click
    InjectMouseMove(ListItem(3).x, ListItem(3).y);
    Pump();
    COMBOBOXINFO info;
    GetComboBoxInfo(c, &info);
    EXPECT_EQ(SendMessageA(info.hwndList, LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 0);
    Click(ListItem(2).x, ListItem(2).y);
    EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(GetWindowText(c), "gamma");
    EXPECT_EQ(Codes(), (std::vector<int>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELCHANGE, CBN_SELENDOK}));
    EXPECT_EQ(GetActiveWindow(), Parent); // the list never took the activation
    // open, hover, press outside: nothing chosen
    Notes.clear();
    Click(Button().x, Button().y);
    InjectMouseMove(ListItem(4).x, ListItem(4).y);
    Click(100 + 280, 100 + 200);
    EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Codes(), (std::vector<int>{CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELENDCANCEL}));
    // a press on the combo box while it is open closes it
    Notes.clear();
    Click(Button().x, Button().y);
    Click(Button().x, Button().y);
    EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(Codes(), (std::vector<int>{CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELENDCANCEL}));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Combo, KeysSelectOpenChooseAndCancel)
{
    HWND c = MakeCombo();
    SetFocus(c);
    Notes.clear();
    InputKeyPress(VK_DOWN);
    InputKeyPress(VK_DOWN);
    Pump();
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Codes(), (std::vector<int>{CBN_SELCHANGE, CBN_SELCHANGE}));
    InputKeyPress(VK_END);
    Pump();
    EXPECT_EQ(GetWindowText(c), "epsilon");
    // F4 opens, arrows move, Enter chooses
    Notes.clear();
    InputKeyPress(VK_F4);
    InputKeyPress(VK_UP);
    InputKeyPress(VK_RETURN);
    Pump();
    EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(Codes(), (std::vector<int>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP, CBN_SELENDOK}));
    // Alt+Down opens, Escape closes
    Notes.clear();
    InputShortCut(VK_DOWN, false, false, true);
    Pump();
    EXPECT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    InputKeyPress(VK_ESCAPE);
    Pump();
    EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(Codes(), (std::vector<int>{CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELENDCANCEL}));
    // typing selects by the first letters
    InjectChar('g');
    Pump();
    EXPECT_EQ(GetWindowText(c), "gamma");
    // the wheel moves the selection
    InjectMouseWheel(120, 150, 120);
    Pump();
    EXPECT_EQ(GetWindowText(c), "beta");
    // losing the focus closes the list
    SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0);
    SetFocus(Parent);
    EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(Codes().back(), CBN_KILLFOCUS);
}

TEST_F(Combo, EditableFieldGetsTheTypedCharacters)
{
    HWND c = MakeCombo(CBS_DROPDOWN);
    COMBOBOXINFO info;
    GetComboBoxInfo(c, &info);
    SetFocus(c);
    EXPECT_EQ(GetFocus(), info.hwndItem); // the focus goes into the edit field
    Notes.clear();
    InputText("ab\xD6\xD0");
    Pump();
    EXPECT_EQ(GetWindowText(info.hwndItem), "ab\xD6\xD0");
    EXPECT_EQ(GetWindowText(c), "ab\xD6\xD0");
    int edits = 0;
    for (int code : Codes())
        edits += code == CBN_EDITCHANGE;
    EXPECT_EQ(edits, 3); // one a character
    // arrows in the field choose items and replace the text
    Notes.clear();
    InputKeyPress(VK_DOWN);
    Pump();
    EXPECT_EQ(GetWindowText(info.hwndItem), "alpha");
    EXPECT_EQ(Codes(), (std::vector<int>{CBN_SELCHANGE}));
    DWORD s = 0, t = 0;
    SendMessageA(c, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&t));
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(t, 5u); // all of it selected
    // Home stays the caret's key
    InputKeyPress(VK_HOME);
    Pump();
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 0);
    // a click on the button opens the list; typing while it is open moves its selection
    Click(Button().x, Button().y);
    EXPECT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    SendMessageA(info.hwndItem, EM_SETSEL, 0, -1);
    InputText("de");
    Pump();
    EXPECT_EQ(SendMessageA(info.hwndList, LB_GETCURSEL, 0, 0), 3);
    InputKeyPress(VK_RETURN);
    Pump();
    EXPECT_EQ(GetWindowText(c), "delta");
    EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
}

TEST_F(Combo, GoldenNormalFocusedDisabledAndOpenList)
{
    HWND p = MakeParent(100, 100, 170, 110);
    Parent = p;
    auto make = [&](DWORD style, int y, int sel) {
        HWND c = CreateWindowExA(0, ComboBoxClassName, "", WS_CHILD | WS_VISIBLE | style, 5, y, 160, 21, p, 0, nullptr,
                                 nullptr);
        for (const char *s : {"Alpha", "\xD6\xD0\xCE\xC4", "Gamma"})
            SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendMessageA(c, CB_SETCURSEL, static_cast<WPARAM>(sel), 0);
        return c;
    };
    make(CBS_DROPDOWNLIST, 5, 0);
    HWND focused = make(CBS_DROPDOWNLIST, 30, 1);
    HWND disabled = make(CBS_DROPDOWNLIST, 55, 2);
    HWND edit = make(CBS_DROPDOWN, 80, 1);
    (void)edit;
    SetFocus(focused);
    EnableWindow(disabled, FALSE);
    UpdateWindow(p);
    Pump();
    TSurface img;
    ASSERT_TRUE(CaptureWindow(p, img));
    EXPECT_TRUE(kit::GoldenMatch(img, "stdlists_combobox"));
    SendMessageA(focused, CB_SHOWDROPDOWN, TRUE, 0);
    InjectMouseMove(100 + 30, 100 + 30 + 21 + 1 + 13 * 2 + 6); // hover the third item
    Pump();
    COMBOBOXINFO info;
    GetComboBoxInfo(focused, &info);
    UpdateWindow(info.hwndList);
    ASSERT_TRUE(CaptureWindow(info.hwndList, img));
    EXPECT_TRUE(kit::GoldenMatch(img, "stdlists_combobox_list"));
}

// ---------------------------------------------------------------- class library

class VclCombo : public Combo
{
protected:
    void SetUp() override
    {
        Combo::SetUp();
        Application->Initialize();
        Application->Reset();
        Form.reset(CreateForm<TForm>(nullptr));
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(100, 100, 300, 200);
    }
    void TearDown() override
    {
        Form.reset();
        Combo::TearDown();
        Application->Reset();
    }
    TComboBox *MakeVcl(TComboBoxStyle Style)
    {
        auto *cb = new TComboBox(Form.get());
        cb->SetStyle(Style);
        cb->SetBounds(10, 10, 150, 21);
        for (const char *s : {"alpha", "alpine", "beta", "\xD6\xD0\xCE\xC4", "\xD6\xD1"})
            cb->Items()->Add(s);
        cb->SetParent(Form.get());
        Form->Show();
        return cb;
    }
    std::unique_ptr<TForm> Form;
};

TEST_F(VclCombo, UserSelectionFiresTheEvents)
{
    TComboBox *cb = MakeVcl(csDropDownList);
    std::vector<std::string> events;
    cb->OnChange = [&](TObject *) { events.push_back("change"); };
    cb->OnClick = [&](TObject *) { events.push_back("click"); };
    cb->OnDropDown = [&](TObject *) { events.push_back("dropdown"); };
    cb->OnCloseUp = [&](TObject *) { events.push_back("closeup"); };
    cb->SetItemIndex(1); // from code: no events
    EXPECT_EQ(cb->Text(), "alpine");
    EXPECT_TRUE(events.empty());
    Click(Button().x, Button().y);
    EXPECT_TRUE(cb->DroppedDown());
    Click(ListItem(2).x, ListItem(2).y);
    EXPECT_EQ(cb->ItemIndex(), 2);
    EXPECT_EQ(cb->Text(), "beta");
    EXPECT_EQ(events, (std::vector<std::string>{"dropdown", "closeup", "click", "change"}));
    cb->SetDroppedDown(true);
    EXPECT_TRUE(IsWindowVisible(cb->ListHandle()));
    cb->SetDroppedDown(false);
    // OnSelect takes the place of OnChange for a choice
    events.clear();
    cb->OnSelect = [&](TObject *) { events.push_back("select"); };
    cb->SetFocus();
    InputKeyPress(VK_DOWN);
    Pump();
    EXPECT_EQ(events, (std::vector<std::string>{"click", "select"}));
    // items, objects and the choice survive a new window
    cb->Items()->PutObject(0, reinterpret_cast<TObject *>(0x5));
    cb->SetSorted(true);
    cb->HandleNeeded();
    EXPECT_EQ(cb->Items()->Count(), 5);
    EXPECT_EQ(cb->Items()->Objects(0), reinterpret_cast<TObject *>(0x5));
    EXPECT_EQ(cb->Text(), "\xD6\xD0\xCE\xC4");
}

TEST_F(VclCombo, FieldEditAndListShowTheControlsColour)
{
    TComboBox *list = MakeVcl(csDropDownList);
    list->SetColor(clYellow);
    auto *edit = new TComboBox(Form.get());
    edit->SetBounds(10, 60, 150, 21);
    edit->SetParent(Form.get());
    edit->SetColor(clAqua);
    edit->SetFocus(); // a focused drop-down list shows its field highlighted
    Form->Update();
    TSurface img;
    ASSERT_TRUE(CaptureWindow(Form->Handle(), img));
    EXPECT_EQ(PixelToColor(img.Row(10 + 10)[10 + 100]), ColorToRGB(clYellow)); // the field
    EXPECT_EQ(PixelToColor(img.Row(60 + 10)[10 + 100]), ColorToRGB(clAqua));   // the edit field
    list->SetDroppedDown(true);
    UpdateWindow(list->ListHandle());
    ASSERT_TRUE(CaptureWindow(list->ListHandle(), img));
    EXPECT_EQ(PixelToColor(img.Row(3)[140]), ColorToRGB(clYellow)); // an item of the open list
    list->SetDroppedDown(false);
}

TEST_F(VclCombo, EditableComboCompletesWhatIsTyped)
{
    TComboBox *cb = MakeVcl(csDropDown);
    ASSERT_NE(cb->EditHandle(), nullptr);
    std::string pressed;
    cb->OnKeyPress = [&](TObject *, char &Key) { pressed.push_back(Key); };
    int changes = 0;
    cb->OnChange = [&](TObject *) { ++changes; };
    cb->SetFocus();
    InputText("al");
    Pump();
    EXPECT_EQ(pressed, "al");
    EXPECT_EQ(cb->Text(), "alpha");
    EXPECT_EQ(cb->SelStart(), 2);
    EXPECT_EQ(cb->SelLength(), 3);
    EXPECT_EQ(cb->ItemIndex(), 0);
    InputText("pi");
    Pump();
    EXPECT_EQ(cb->Text(), "alpine");
    EXPECT_EQ(cb->ItemIndex(), 1);
    // Backspace takes the completed part away
    InputKeyPress(VK_BACK);
    Pump();
    EXPECT_EQ(cb->Text(), "alpi");
    EXPECT_EQ(cb->ItemIndex(), -1);
    // no item begins so: the character goes in as typed
    InputText("x");
    Pump();
    EXPECT_EQ(cb->Text(), "alpix");
    EXPECT_GT(changes, 0);
    // a double-byte character completes only with both of its bytes
    cb->SetText("");
    InjectChar(0xD6);
    InjectChar(0xD0);
    Pump();
    EXPECT_EQ(cb->Text(), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(cb->ItemIndex(), 3);
    EXPECT_EQ(cb->SelStart(), 2);
    EXPECT_EQ(cb->SelLength(), 2);
    // Backspace in an empty box still runs the change handling
    cb->SetText("");
    changes = 0;
    InputKeyPress(VK_BACK);
    Pump();
    EXPECT_EQ(cb->Text(), "");
    EXPECT_EQ(changes, 1);
}

// Tab and Enter typed into the editable field belong to the form: the
// field is a window of the system's own inside the combo box, so the
// application asks the combo box whether it wants them.
TEST_F(VclCombo, TabAndEnterTypedInTheEditableFieldAreDialogKeys)
{
    TComboBox *cb = MakeVcl(csDropDown);
    auto *next = new TEdit(Form.get());
    next->SetBounds(10, 60, 150, 21);
    next->SetParent(Form.get());
    auto *ok = new TButton(Form.get());
    ok->SetBounds(10, 100, 75, 25);
    ok->SetParent(Form.get());
    ok->SetDefault(true);
    int clicks = 0;
    ok->OnClick = [&](TObject *) { ++clicks; };
    cb->SetFocus();
    Application->ProcessMessages();
    ASSERT_EQ(GetFocus(), cb->EditHandle());
    InputText("be");
    InputKeyPress(VK_TAB);
    Application->ProcessMessages();
    EXPECT_EQ(GetFocus(), next->Handle());
    EXPECT_EQ(cb->Text(), "beta"); // completed; no tab character in the field
    cb->SetFocus();
    Application->ProcessMessages();
    InputKeyPress(VK_RETURN);
    Application->ProcessMessages();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(cb->Text(), "beta");
}

TEST_F(VclCombo, DropDownListSearchesWhatIsTypedWithinHalfASecond)
{
    TComboBox *cb = MakeVcl(csDropDownList);
    cb->SetFocus();
    InjectChar('a');
    InjectChar('l');
    InjectChar('p');
    InjectChar('i');
    Pump();
    EXPECT_EQ(cb->ItemIndex(), 1);
    Clock.Advance(600);
    InjectChar('b');
    Pump();
    EXPECT_EQ(cb->ItemIndex(), 2);
    Clock.Advance(600);
    InjectChar(0xD6);
    InjectChar(0xD1);
    Pump();
    EXPECT_EQ(cb->ItemIndex(), 4);
    EXPECT_EQ(cb->Text(), "\xD6\xD1");
}

} // namespace
