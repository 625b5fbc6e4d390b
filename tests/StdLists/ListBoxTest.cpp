// The "ListBox" class: items and LB_ messages, sorting and searching with
// GBK text, selection by mouse and keys in the three selection modes, the
// notifications, scrolling, owner-drawn items; the class library's TListBox;
// the look in normal, focused and disabled states.
#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "ListKit.h"
#include "TestUtil.h"
#include "vcl/Forms.h"
#include "vcl/ListCtrls.h"
#include "win/WinListBox.h"
#include "win/WinScroll.h"

using namespace win;
using namespace vcl;
using ltest::ListFixture;

namespace {

// Places lists of 13 px items at a fixed spot, so that item numbers convert to screen points and
// tests can drive the control by injected input, then read it back through LB_ messages. MakeList
// and ItemY rely on the same geometry: the parent's origin (100, 100), the list's offset (10, 10)
// and the item height. Change one of these and the clicks land on other items.
class ListBox : public ListFixture
{
protected:
    void SetUp() override
    {
        // The base resets the thread's windows and input first; the list class must then be
        // registered before MakeList names it in CreateWindowExA.
        ListFixture::SetUp();
        RegisterListBoxClass();
    }
    // A list at (10, 10) of the parent at (100, 100), items 13 px high.
    HWND MakeList(DWORD Style = LBS_NOTIFY, int W = 120, int H = 100)
    {
        // The first call makes the parent and later calls reuse it, so a second list in one test
        // shares the same logging window.
        if (!Parent)
            Parent = MakeParent();
        // The control id 5 comes back in the low word of WM_COMMAND, which ClicksSelectAndNotify
        // checks as Pos.
        return CreateWindowExA(0, ListBoxClassName, "", WS_CHILD | WS_VISIBLE | Style, 10, 10, W, H, Parent, 5, nullptr,
                               nullptr);
    }
    static void Add(HWND L, const std::vector<std::string> &Items)
    {
        for (const std::string &s : Items)
            SendMessageA(L, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    }
    static std::string Text(HWND L, int I)
    {
        // A bad index gives LB_ERR, which is negative. It is caught here, before the value is
        // turned into an unsigned size.
        LRESULT n = SendMessageA(L, LB_GETTEXTLEN, static_cast<WPARAM>(I), 0);
        if (n < 0)
            return "<err>";
        // LB_GETTEXT also writes a terminating zero, so the buffer holds one byte more than the
        // length; the resize below drops it again. For "fig" that is 4 bytes, then 3.
        std::string s(static_cast<size_t>(n) + 1, '\0');
        SendMessageA(L, LB_GETTEXT, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(s.data()));
        s.resize(static_cast<size_t>(n));
        return s;
    }
    static std::vector<std::string> All(HWND L)
    {
        std::vector<std::string> r;
        for (int i = 0; i < SendMessageA(L, LB_GETCOUNT, 0, 0); ++i)
            r.push_back(Text(L, i));
        return r;
    }
    // The screen point of item I's middle (13 px items from y 10 in the parent).
    static int ItemY(int I) { return 100 + 10 + 13 * I + 6; }
    // Clicks through the input queue rather than by messages to the list, so hit testing and focus
    // changes take part. Keys holds MK_ flags: the modifiers go down before the button and come up
    // after it. Notes and selection can be read on return, because the queue has been pumped.
    void ClickItem(int I, WPARAM Keys = 0)
    {
        if (Keys & MK_SHIFT)
            InjectKey(VK_SHIFT, true);
        if (Keys & MK_CONTROL)
            InjectKey(VK_CONTROL, true);
        InjectMouseButton(MB_LEFT, true, 100 + 40, ItemY(I));
        InjectMouseButton(MB_LEFT, false, 100 + 40, ItemY(I));
        if (Keys & MK_SHIFT)
            InjectKey(VK_SHIFT, false);
        if (Keys & MK_CONTROL)
            InjectKey(VK_CONTROL, false);
        Pump();
        // The clock moves on so that the next click counts as a new single click and not as the
        // second half of a double click.
        Clock.Advance(1000);
    }
    // Gives the notification codes of the WM_COMMAND notes in order of arrival. Focus codes are
    // among them, not just selection changes, so tests clear Notes first when they want only what
    // follows.
    std::vector<int> Changes() const
    {
        std::vector<int> r;
        for (const auto &n : NotesOf(WM_COMMAND))
            r.push_back(n.Code);
        return r;
    }
    HWND Parent = nullptr;
};

// Traces one list through each edit. After the inserts it holds fig, pear, apple, kiwi, and
// indexes beyond the end must fail with LB_ERR without changing it.
TEST_F(ListBox, ItemsAreAddedInsertedDeletedAndFound)
{
    HWND l = MakeList();
    EXPECT_EQ(SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("pear")), 0);
    EXPECT_EQ(SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("apple")), 1);
    EXPECT_EQ(SendMessageA(l, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("fig")), 0);
    // Index -1 appends, here at 3. Index 9 in a list of four is refused and not clamped to the
    // end.
    EXPECT_EQ(SendMessageA(l, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("kiwi")), 3);
    EXPECT_EQ(SendMessageA(l, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("x")), LB_ERR);
    EXPECT_EQ(All(l), (std::vector<std::string>{"fig", "pear", "apple", "kiwi"}));
    EXPECT_EQ(SendMessageA(l, LB_SETITEMDATA, 1, 0x1234), LB_OKAY);
    EXPECT_EQ(SendMessageA(l, LB_GETITEMDATA, 1, 0), 0x1234);
    EXPECT_EQ(SendMessageA(l, LB_GETITEMDATA, 7, 0), LB_ERR);
    // Index 4 equals the count, the first one that is out of range.
    EXPECT_EQ(SendMessageA(l, LB_GETTEXTLEN, 4, 0), LB_ERR);

    // the selection follows inserts and deletes; a deleted selection is gone
    EXPECT_EQ(SendMessageA(l, LB_SETCURSEL, 2, 0), 2);
    // "apple" is selected at 2. Inserting before it moves the selection to 3, deleting item 0
    // brings it back to 2, and deleting item 2 itself leaves no selection, so LB_GETCURSEL answers
    // LB_ERR.
    SendMessageA(l, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("date"));
    EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(SendMessageA(l, LB_DELETESTRING, 0, 0), 4); // the count left
    EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 2);
    SendMessageA(l, LB_DELETESTRING, 2, 0);
    EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(l, LB_DELETESTRING, 5, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(l, LB_SETCURSEL, 7, 0), LB_ERR);
    // LB_ messages never notify
    EXPECT_TRUE(Notes.empty());
    SendMessageA(l, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(l, LB_GETCOUNT, 0, 0), 0);
}

// Text is compared by characters, not bytes: case is folded for single-byte letters, but a trail
// byte that happens to equal a letter must stay as it is. Folding byte by byte would make 81 41
// and 81 61 the same character.
TEST_F(ListBox, SortingAndSearchingIgnoreCaseButNeverSplitACharacter)
{
    HWND l = MakeList(LBS_NOTIFY | LBS_SORT);
    const std::string zhong = "\xD6\xD0";  // a two-byte character
    const std::string trailA = "\x81\x41"; // a character whose second byte is 'A'
    const std::string traila = "\x81\x61"; // ... and one whose second byte is 'a'
    // The items go in unsorted; LBS_SORT makes LB_ADDSTRING choose each position. "Alpha" comes
    // before "alpine" because 'h' sorts before 'i' once case is ignored, and the double-byte items
    // follow the ASCII ones.
    Add(l, {"beta", "Alpha", "alpine", zhong + "\xCE\xC4", "Gamma", trailA});
    EXPECT_EQ(All(l), (std::vector<std::string>{"Alpha", "alpine", "beta", "Gamma", trailA, zhong + "\xCE\xC4"}));
    struct Case
    {
        UINT Msg;
        int Start;
        std::string Text;
        LRESULT Want;
    };
    // The search begins at the item after Start and Start itself comes last, so -1 means from the
    // top. From 0, "AL" skips "Alpha" and finds 1; from 1, "al" passes items 2 to 5 and wraps to
    // 0. The exact search needs the whole text, so "al" fails there.
    const Case cases[] = {
        {LB_FINDSTRING, -1, "al", 0},          {LB_FINDSTRING, 0, "AL", 1}, // after the start item
        {LB_FINDSTRING, 1, "al", 0},                                        // wraps around
        {LB_FINDSTRING, -1, "GAM", 3},         {LB_FINDSTRING, -1, "delta", LB_ERR},
        {LB_FINDSTRING, -1, zhong, 5},         {LB_FINDSTRING, -1, "\xD6", LB_ERR}, // half a character matches nothing
        {LB_FINDSTRING, -1, traila, LB_ERR},                                        // the second byte is no letter
        {LB_FINDSTRING, -1, trailA, 4},        {LB_FINDSTRINGEXACT, -1, "al", LB_ERR},
        {LB_FINDSTRINGEXACT, -1, "ALPINE", 1}, {LB_SELECTSTRING, -1, "be", 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SendMessageA(l, c.Msg, static_cast<WPARAM>(c.Start), reinterpret_cast<LPARAM>(c.Text.c_str())),
                  c.Want)
            << kit::Utf8(c.Text);
    EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 2); // LB_SELECTSTRING selected it
}

TEST_F(ListBox, ClicksSelectAndNotify)
{
    HWND l = MakeList();
    Add(l, {"a", "b", "c", "d"});
    ClickItem(2);
    EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(GetFocus(), l);
    ASSERT_FALSE(NotesOf(WM_COMMAND).empty());
    EXPECT_EQ(NotesOf(WM_COMMAND)[0].Pos, 5); // the control id
    EXPECT_EQ(NotesOf(WM_COMMAND)[0].From, l);
    // The press moves the focus to the list before it changes the selection, so LBN_SETFOCUS must
    // come first.
    EXPECT_EQ(Changes(), (std::vector<int>{LBN_SETFOCUS, LBN_SELCHANGE}));
    // a double click: the selection and LBN_DBLCLK
    Notes.clear();
    InputDoubleClick(100 + 40, ItemY(1));
    Pump();
    EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Changes().back(), LBN_DBLCLK);
    // below the last item: nothing
    Notes.clear();
    // ClickItem advances the clock only after its own click, so the pause after the double click
    // has to be made here.
    Clock.Advance(1000);
    // Four items end at 4 * 13 = 52 px in the list, while item 6's middle would be at 84, in the
    // empty part.
    ClickItem(6);
    EXPECT_TRUE(Changes().empty());
    EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 1);
    // without LBS_NOTIFY the parent hears nothing
    HWND quiet =
        CreateWindowExA(0, ListBoxClassName, "", WS_CHILD | WS_VISIBLE, 150, 10, 100, 60, Parent, 6, nullptr, nullptr);
    Add(quiet, {"x", "y"});
    Notes.clear();
    // The second list starts at x 150 of the parent, so screen x 260 lies 10 px inside it. Its top
    // is also at 10, which is why ItemY still fits.
    InjectMouseButton(MB_LEFT, true, 100 + 160, ItemY(1));
    InjectMouseButton(MB_LEFT, false, 100 + 160, ItemY(1));
    Pump();
    // Without LBS_NOTIFY the selection still changes; only the messages to the parent are left
    // out.
    EXPECT_EQ(SendMessageA(quiet, LB_GETCURSEL, 0, 0), 1);
    for (const auto &n : Notes)
        EXPECT_NE(n.From, quiet);
    EXPECT_EQ(Changes(), (std::vector<int>{LBN_KILLFOCUS})); // from the first list
}

// Runs on one list throughout, so each step starts from the selection the step before left behind.
// Reordering the cases changes the expected indexes.
TEST_F(ListBox, KeysMoveTheSelectionAndTypeAheadFindsItems)
{
    HWND l = MakeList();
    const std::string zhong = "\xD6\xD0";
    Add(l, {"apple", "banana", "blueberry", "cherry", zhong + "1", "date"});
    SetFocus(l);
    // SetFocus itself logs a notification; dropping it keeps the count of key notifications exact.
    Notes.clear();
    struct Case
    {
        std::vector<int> Keys;
        int Want;
    };
    const Case cases[] = {
        {{VK_DOWN}, 0}, // nothing selected: the first
        {{VK_DOWN, VK_DOWN}, 2}, {{VK_END}, 5},      {{VK_UP}, 4},
        {{VK_HOME}, 0},          {{VK_NEXT}, 6 - 1}, // page of 7 items, clamped to the last
        {{VK_PRIOR}, 0},
    };
    for (const Case &c : cases) {
        for (int k : c.Keys)
            InputKeyPress(k);
        Pump();
        EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), c.Want);
    }
    // The seven cases press 1 + 2 + 1 + 1 + 1 + 1 + 1 = 8 keys, and none of them leaves the
    // selection where it was.
    EXPECT_EQ(Changes().size(), 8u); // each key changed the selection
    // type-ahead: "b" finds banana, "b" again (after a pause) blueberry; "bl" at once blueberry
    InjectChar('b');
    Pump();
    EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 1);
    // The pause ends the typed prefix. Without it the second "b" would make "bb", which matches no
    // item; as a new search it starts after "banana" and reaches "blueberry".
    Clock.Advance(2000);
    InjectChar('b');
    Pump();
    EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 2);
    Clock.Advance(2000);
    // Starting again from item 0 shows that the typing finds 2; the selection was already there
    // from the search before. The clock stands still between 'B' and 'l', so they form one prefix.
    SendMessageA(l, LB_SETCURSEL, 0, 0);
    InjectChar('B');
    InjectChar('l');
    Pump();
    EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 2);
    // a double-byte character arrives in two bytes and finds its item whole
    Clock.Advance(2000);
    InjectChar(0xD6);
    Pump();
    EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 2); // waiting for the second byte
    InjectChar(0xD0);
    Pump();
    EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 4);
}

// Multiple selection toggles single items, while extended selection works with a range that grows
// from an anchor. Both are driven by clicks and keys and checked by counts and single states.
TEST_F(ListBox, MultipleAndExtendedSelection)
{
    HWND m = MakeList(LBS_NOTIFY | LBS_MULTIPLESEL);
    Add(m, {"a", "b", "c", "d", "e"});
    ClickItem(1);
    ClickItem(3);
    ClickItem(1); // toggles off
    int sel[8] = {};
    // Clicks on 1, 3 and 1 again leave only item 3. LB_GETSELITEMS takes the buffer's size in
    // wParam and returns how many indexes it wrote.
    EXPECT_EQ(SendMessageA(m, LB_GETSELCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageA(m, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(sel)), 1);
    EXPECT_EQ(sel[0], 3);
    EXPECT_EQ(SendMessageA(m, LB_SETCURSEL, 1, 0), LB_ERR); // single-selection message
    // The caret stays on the item clicked last, even though that click deselected it.
    EXPECT_EQ(SendMessageA(m, LB_GETCARETINDEX, 0, 0), 1);
    // space toggles the focus item
    InputKeyPress(VK_DOWN);
    // Down moves only the caret, from 1 to 2, and leaves the selection alone; space then selects
    // item 2.
    InputKeyPress(VK_SPACE);
    Pump();
    EXPECT_EQ(SendMessageA(m, LB_GETSEL, 2, 0), 1);
    EXPECT_EQ(SendMessageA(m, LB_GETSEL, 1, 0), 0);

    // The next list takes the same place in the parent, so the first must be gone for the clicks
    // to reach the new one.
    DestroyWindow(m);
    HWND x = MakeList(LBS_NOTIFY | LBS_EXTENDEDSEL);
    Add(x, {"a", "b", "c", "d", "e"});
    ClickItem(1);
    ClickItem(3, MK_SHIFT);
    EXPECT_EQ(SendMessageA(x, LB_GETSELCOUNT, 0, 0), 3); // 1..3
    ClickItem(2, MK_CONTROL);                            // out of the range
    // Taking 2 out of 1..3 leaves 1 and 3. The plain click that follows drops both and selects
    // item 0 alone, which becomes the new anchor.
    EXPECT_EQ(SendMessageA(x, LB_GETSELCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(x, LB_GETSEL, 2, 0), 0);
    ClickItem(0);
    EXPECT_EQ(SendMessageA(x, LB_GETSELCOUNT, 0, 0), 1);
    // Two steps down from the anchor at 0 stretch the range to 0..2, three items.
    InputShortCut(VK_DOWN, true, false, false);
    InputShortCut(VK_DOWN, true, false, false);
    Pump();
    EXPECT_EQ(SendMessageA(x, LB_GETSELCOUNT, 0, 0), 3);
    // An item index of -1 in lParam applies LB_SETSEL to the whole list.
    SendMessageA(x, LB_SETSEL, FALSE, -1);
    EXPECT_EQ(SendMessageA(x, LB_GETSELCOUNT, 0, 0), 0);
    // wParam is the first item and lParam the last, both included: 1..2 selects two.
    SendMessageA(x, LB_SELITEMRANGEEX, 1, 2);
    EXPECT_EQ(SendMessageA(x, LB_GETSELCOUNT, 0, 0), 2);
}

// The bar, the wheel, the keys and the selection all move one top index. With 20 items and 7 whole
// ones in view it can go no further than 20 - 7 = 13.
TEST_F(ListBox, ScrollsWithTheBarTheWheelAndTheSelection)
{
    HWND l = MakeList(LBS_NOTIFY | WS_VSCROLL, 120, 100); // 7 whole items show
    Add(l, {"0"});
    // The list was made with WS_VSCROLL, but the style bit is cleared while the items fit and set
    // again once they don't. Read the bit as "the bar shows now", not as the style asked for.
    EXPECT_FALSE(GetWindowLongA(l, GWL_STYLE) & WS_VSCROLL); // all items show: no bar
    for (int i = 1; i < 20; ++i)
        Add(l, {std::to_string(i)});
    EXPECT_TRUE(GetWindowLongA(l, GWL_STYLE) & WS_VSCROLL);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(l, SB_VERT, &si);
    EXPECT_EQ(si.nMax, 19);
    EXPECT_EQ(si.nPage, 7u);
    SendMessageA(l, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(SendMessageA(l, LB_GETTOPINDEX, 0, 0), 1);
    SendMessageA(l, WM_VSCROLL, SB_PAGEDOWN, 0);
    // A page is the 7 whole items in view, so the top goes from 1 to 8.
    EXPECT_EQ(SendMessageA(l, LB_GETTOPINDEX, 0, 0), 8);
    SendMessageA(l, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(SendMessageA(l, LB_GETTOPINDEX, 0, 0), 13);
    EXPECT_EQ(GetScrollPos(l, SB_VERT), 13);
    // the wheel: three items a notch
    SetFocus(l);
    // A positive delta scrolls up: one notch of 120 takes the top from 13 to 10.
    InjectMouseWheel(120, 100 + 40, 100 + 40);
    Pump();
    EXPECT_EQ(SendMessageA(l, LB_GETTOPINDEX, 0, 0), 10);
    // a press on the bar's down arrow scrolls by one item
    InjectMouseButton(MB_LEFT, true, 100 + 10 + 120 - 5, 100 + 10 + 100 - 5);
    // The point is 5 px in from the list's lower right corner, inside the bar's bottom arrow.
    InjectMouseButton(MB_LEFT, false, 100 + 10 + 120 - 5, 100 + 10 + 100 - 5);
    Pump();
    EXPECT_EQ(SendMessageA(l, LB_GETTOPINDEX, 0, 0), 11);
    // a selection out of view scrolls it into view
    SendMessageA(l, LB_SETCURSEL, 2, 0);
    // Item 2 lies above the view, so it becomes the top item. VK_END then goes to item 19 below
    // the view, which scrolls just far enough to show it as the last whole item, with 13 at the
    // top.
    EXPECT_EQ(SendMessageA(l, LB_GETTOPINDEX, 0, 0), 2);
    InputKeyPress(VK_END);
    Pump();
    EXPECT_EQ(SendMessageA(l, LB_GETTOPINDEX, 0, 0), 13);
    RECT r;
    SendMessageA(l, LB_GETITEMRECT, 19, reinterpret_cast<LPARAM>(&r));
    // Item 19 is the seventh row: 6 * 13 = 78 to 91. The width is 104 because the bar takes 16 of
    // the 120 px.
    EXPECT_EQ(r, (RECT{0, 78, 104, 91}));
    // The point at y 80 is in row 6, so 13 + 6 = 19; a high word of 0 says the point is inside the
    // client area.
    EXPECT_EQ(SendMessageA(l, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 80)), MAKELPARAM(19, 0));
}

TEST_F(ListBox, OwnerDrawnItemsAreMeasuredAndDrawnWithTheirStates)
{
    std::vector<std::pair<UINT, UINT>> measured;     // item, data
    std::vector<std::tuple<UINT, UINT, RECT>> drawn; // item, state, rect
    // The handler must be in place before items are added, as a variable-height list asks for each
    // height when the item arrives. The heights come out as 10, 15, 20 and 25.
    OnOwnerDraw = [&](UINT Msg, LPARAM L) {
        if (Msg == WM_MEASUREITEM) {
            auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(L);
            EXPECT_EQ(m->CtlType, static_cast<UINT>(ODT_LISTBOX));
            measured.emplace_back(m->itemID, static_cast<UINT>(m->itemData));
            m->itemHeight = 10 + 5 * m->itemID;
        } else {
            auto *d = reinterpret_cast<DRAWITEMSTRUCT *>(L);
            drawn.emplace_back(d->itemID, d->itemState, d->rcItem);
        }
    };
    HWND l = MakeList(LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, 120, 60);
    Add(l, {"a", "b", "c", "d"});
    EXPECT_EQ(measured.size(), 4u);
    EXPECT_EQ(SendMessageA(l, LB_GETITEMHEIGHT, 2, 0), 20);
    RECT r;
    SendMessageA(l, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
    // The tops are sums of the heights before: item 2 starts at 10 + 15 = 25 and ends at 45.
    EXPECT_EQ(r, (RECT{0, 25, 120, 45}));
    SendMessageA(l, LB_SETCURSEL, 1, 0);
    SetFocus(l);
    // Earlier drawing is dropped, so the vector holds just the paint that UpdateWindow forces.
    drawn.clear();
    UpdateWindow(l);
    ASSERT_EQ(drawn.size(), 4u); // 10 + 15 + 20 fill 45 of 60; the fourth (25) shows partly
    EXPECT_EQ(std::get<1>(drawn[0]), 0u);
    EXPECT_EQ(std::get<1>(drawn[1]), static_cast<UINT>(ODS_SELECTED | ODS_FOCUS));
    EXPECT_EQ(std::get<2>(drawn[1]), (RECT{0, 10, 120, 25}));
    EnableWindow(l, FALSE);
    drawn.clear();
    UpdateWindow(l);
    // Disabling has to invalidate the list by itself; otherwise UpdateWindow would have nothing to
    // paint and the vector would stay empty.
    ASSERT_FALSE(drawn.empty());
    EXPECT_TRUE(std::get<1>(drawn[0]) & ODS_DISABLED);
}

TEST_F(ListBox, ParentColoursTheItemsThroughCtlColor)
{
    std::vector<HWND> asked;
    // Stands in for a parent that sets colours in the device context. The non-zero answer makes
    // the list use them for its items and for the space below.
    OnCtlColor = [&](UINT Msg, HDC Dc, HWND From) -> LRESULT {
        EXPECT_EQ(Msg, static_cast<UINT>(WM_CTLCOLORLISTBOX));
        asked.push_back(From);
        SetTextColor(Dc, RGB(0, 0, 255));
        SetBkColor(Dc, RGB(255, 255, 0));
        return 1;
    };
    HWND l = MakeList(LBS_NOTIFY, 100, 60);
    Add(l, {"a", "b"});
    SendMessageA(l, LB_SETCURSEL, 1, 0);
    UpdateWindow(l);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0], l);
    TSurface img;
    ASSERT_TRUE(CaptureWindow(Parent, img));
    // The capture is in parent coordinates, hence the added 10. Column 90 of the 100 px list is
    // well to the right of the one-letter texts, so only background is sampled.
    EXPECT_EQ(PixelToColor(img.Row(10 + 2)[10 + 90]), RGB(255, 255, 0));                  // item 0: the answered colour
    EXPECT_EQ(PixelToColor(img.Row(10 + 13 + 2)[10 + 90]), GetSysColor(COLOR_HIGHLIGHT)); // selected
    EXPECT_EQ(PixelToColor(img.Row(10 + 50)[10 + 90]), RGB(255, 255, 0));                 // below the items
    // a brush answer carries the colour itself
    OnCtlColor = [](UINT, HDC, HWND) -> LRESULT { return 0x01000000 | RGB(0, 128, 0); };
    // A new handler alone repaints nothing; the list must be invalidated for the parent to be
    // asked again.
    InvalidateRect(l, nullptr, TRUE);
    UpdateWindow(l);
    ASSERT_TRUE(CaptureWindow(Parent, img));
    EXPECT_EQ(PixelToColor(img.Row(10 + 2)[10 + 90]), RGB(0, 128, 0));
    // no answer: the system's colours
    OnCtlColor = [](UINT, HDC, HWND) -> LRESULT { return 0; };
    InvalidateRect(l, nullptr, TRUE);
    UpdateWindow(l);
    ASSERT_TRUE(CaptureWindow(Parent, img));
    EXPECT_EQ(PixelToColor(img.Row(10 + 2)[10 + 90]), GetSysColor(COLOR_WINDOW));
}

// One picture covers three states: normal, focused and disabled. Each list is 100 px wide, at x 5,
// 110 and 215, so they stay apart in the 320 px parent. Nine items exceed the seven that fit, so
// the scroll bars show too.
TEST_F(ListBox, GoldenNormalFocusedAndDisabled)
{
    HWND p = MakeParent(100, 100, 320, 110);
    Parent = p;
    auto make = [&](int x, const char *sel) {
        HWND l = CreateWindowExA(0, ListBoxClassName, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY,
                                 x, 5, 100, 100, p, 0, nullptr, nullptr);
        Add(l, {"Alpha", "Beta", "\xD6\xD0\xCE\xC4 text", "Delta", "Epsilon", "Zeta", "Eta", "Theta", "Iota"});
        SendMessageA(l, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(sel));
        return l;
    };
    make(5, "Beta");
    HWND focused = make(110, "\xD6\xD0");
    HWND disabled = make(215, "Delta");
    SetFocus(focused);
    EnableWindow(disabled, FALSE);
    UpdateWindow(p);
    Pump();
    TSurface img;
    ASSERT_TRUE(CaptureWindow(p, img));
    EXPECT_TRUE(kit::GoldenMatch(img, "stdlists_listbox"));
}

// ---------------------------------------------------------------- class library

class VclList : public ListBox
{
protected:
    // The form has no border and sits at (100, 100), so a control at (10, 10) covers the same
    // screen area as MakeList's window and ClickItem works unchanged.
    void SetUp() override
    {
        ListBox::SetUp();
        Application->Initialize();
        Application->Reset();
        Form.reset(CreateForm<TForm>(nullptr));
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(100, 100, 300, 200);
    }
    void TearDown() override
    {
        // The form goes while the fixture is still set up, because the base TearDown resets the
        // thread's windows.
        Form.reset();
        ListBox::TearDown();
        Application->Reset();
    }
    std::unique_ptr<TForm> Form;
};

// The items and the index are set before the control has a parent or a window, so showing the form
// must pass them on to the new window. The form owns the list box and frees it.
TEST_F(VclList, ItemsSelectionAndClicksThroughTheWindow)
{
    auto *lb = new TListBox(Form.get());
    lb->SetBounds(10, 10, 120, 100);
    lb->Items()->Add("one");
    // The object is only a marker to compare; it is never dereferenced.
    lb->Items()->AddObject("two", reinterpret_cast<TObject *>(0x22));
    lb->Items()->Add("three");
    lb->SetItemIndex(1);
    lb->SetParent(Form.get());
    int clicks = 0;
    lb->OnClick = [&](TObject *) { ++clicks; };
    Form->Show();
    ASSERT_TRUE(lb->HandleAllocated());
    EXPECT_EQ(SendMessageA(lb->Handle(), LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(lb->ItemIndex(), 1);
    EXPECT_EQ(lb->Items()->Objects(1), reinterpret_cast<TObject *>(0x22));
    EXPECT_EQ(lb->Items()->IndexOf("THREE"), 2);
    ClickItem(2);
    EXPECT_EQ(lb->ItemIndex(), 2);
    EXPECT_EQ(clicks, 1);
    ClickItem(2); // again: the platform reports it, the class library clicks
    EXPECT_EQ(clicks, 2);
    lb->SetItemIndex(0); // from code: no click
    EXPECT_EQ(clicks, 2);
    // y 14 falls in the second 13 px row, item 1. y 90 is below all three items: with true the
    // answer is -1, with false it is the count, 3.
    EXPECT_EQ(lb->ItemAtPos(TPoint{5, 14}, true), 1);
    EXPECT_EQ(lb->ItemAtPos(TPoint{5, 90}, true), -1);
    EXPECT_EQ(lb->ItemAtPos(TPoint{5, 90}, false), 3);
    // a new window keeps items, objects and the selection
    lb->SetMultiSelect(true);
    lb->HandleNeeded();
    EXPECT_EQ(lb->Count(), 3);
    EXPECT_EQ(lb->Items()->Objects(1), reinterpret_cast<TObject *>(0x22));
    lb->SetSelected(0, true);
    lb->SetSelected(2, true);
    EXPECT_EQ(lb->SelCount(), 2);
    EXPECT_TRUE(lb->Selected(2));
    lb->SetSorted(true);
    lb->HandleNeeded();
    // Sorting gives four, one, three, two. "four" lands in front of the selected items, and the
    // count of 2 shows that the selection moved along with them.
    lb->Items()->Add("four");
    EXPECT_EQ(lb->Items()->Get(0), "four");
    EXPECT_EQ(lb->SelCount(), 2);
    EXPECT_THROW(lb->Items()->Get(9), EListError);
}

TEST_F(VclList, ItemsShowInTheControlsColour)
{
    auto *lb = new TListBox(Form.get());
    lb->SetBounds(10, 10, 120, 100);
    lb->SetParent(Form.get());
    lb->Items()->Add("x");
    lb->SetColor(clYellow);
    Form->Show();
    Form->Update();
    TSurface img;
    ASSERT_TRUE(CaptureWindow(Form->Handle(), img));
    // Row 14 is 3 px below the list's 1 px border, within item 0, and column 110 is clear of its
    // text.
    EXPECT_EQ(PixelToColor(img.Row(10 + 1 + 3)[10 + 100]), ColorToRGB(clYellow)); // beside item 0
    EXPECT_EQ(PixelToColor(img.Row(10 + 60)[10 + 60]), ColorToRGB(clYellow));     // the empty part
}

TEST_F(VclList, OwnerDrawCallsOnMeasureItemAndOnDrawItem)
{
    auto *lb = new TListBox(Form.get());
    lb->SetBounds(10, 10, 120, 100);
    lb->SetStyle(lbOwnerDrawVariable);
    lb->SetParent(Form.get());
    std::vector<int> measured;
    // Set before the items are added, since each is measured once as it arrives. Height is passed
    // by reference; the 20 written here puts item 1's top at 20.
    lb->OnMeasureItem = [&](TWinControl *, int Index, int &Height) {
        measured.push_back(Index);
        Height = 20;
    };
    std::vector<std::pair<int, TOwnerDrawState>> drawn;
    lb->OnDrawItem = [&](TWinControl *c, int Index, const TRect &R, TOwnerDrawState State) {
        drawn.emplace_back(Index, State);
        auto *box = static_cast<TListBox *>(c);
        if (State & odSelected) {
            // The canvas brush already has the highlight colour when the handler runs, so FillRect
            // paints a selected item without further setup.
            EXPECT_EQ(box->Canvas()->Brush()->Color(), clHighlight);
        }
        box->Canvas()->FillRect(R);
    };
    Form->Show();
    lb->Items()->Add("a");
    lb->Items()->Add("b");
    EXPECT_EQ(measured, (std::vector<int>{0, 1}));
    EXPECT_EQ(lb->ItemRect(1).Top, 20);
    lb->SetItemIndex(1);
    lb->SetFocus();
    drawn.clear();
    Form->Update();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].second, 0u);
    EXPECT_EQ(drawn[1].second, odSelected | odFocused);
}

} // namespace
