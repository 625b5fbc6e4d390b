// List view in report style: items, sub-items and columns, selection with
// its events (mouse, keyboard, single and multiple), sorting, hit-testing,
// the header window (messages, subclassing, column clicks), custom-draw
// and owner-draw hooks, deletion and golden images.
#include <map>

#include "ComKit.h"

using namespace vcl;
using namespace win;
using Strings = std::vector<std::string>;

namespace {

// Shared setup for the list view tests. The base fixture owns the form and the form owns the view,
// so the raw pointers hold until Forms is cleared.
class List : public comtest::ComFixture
{
protected:
    // A 220 x 140 list view (client 216 x 136) with the columns Name (60),
    // Size (50, right-aligned) and Kind (60). The header is 19 pixels high
    // (the test font's 13 + 6), rows are 16 (13 + 3).
    TListView *NewList(bool Show = true)
    {
        // Without Show the form stays hidden and nothing is pumped, for tests that need neither
        // painting nor mouse input. The columns cover 0 to 60, 60 to 110 and 110 to 170.
        form = NewForm(260, 180);
        auto *lv = new TListView(form);
        lv->SetBounds(10, 10, 220, 140);
        lv->SetParent(form);
        const char *names[] = {"Name", "Size", "Kind"};
        const int widths[] = {60, 50, 60};
        for (int i = 0; i < 3; ++i) {
            TListColumn *c = lv->Columns()->Add();
            c->SetCaption(names[i]);
            c->SetWidth(widths[i]);
            // The tag keeps the column's number, by which the handlers recognise it.
            c->Tag = i;
        }
        lv->Column(1)->SetAlignment(taRightJustify);
        if (Show) {
            form->Show();
            Pump();
        }
        return lv;
    }
    // The caption belongs to column 0, so sub-item 0 is Size and sub-item 1 is Kind: sub-item
    // indexes run one behind the columns.
    TListItem *Row(TListView *lv, const std::string &Caption, const std::string &Size, const std::string &Kind)
    {
        TListItem *it = lv->Items()->Add();
        it->SetCaption(Caption);
        it->SubItems()->Add(Size);
        it->SubItems()->Add(Kind);
        return it;
    }
    // The rows are out of order by caption and by size, and two rows share each kind, so sorts by
    // different keys can be told apart and ties occur.
    void Fill(TListView *lv)
    {
        Row(lv, "cat", "30", "pet");
        Row(lv, "ant", "1", "bug");
        Row(lv, "bee", "2", "bug");
        Row(lv, "dog", "40", "pet");
    }
    std::string Captions(TListView *lv)
    {
        std::string s;
        for (int i = 0; i < lv->Items()->Count(); ++i)
            s += (s.empty() ? "" : " ") + lv->Items()->Item(i)->Caption();
        return s;
    }
    // The indexes are joined without a separator, so rows 0 and 3 read as 03. This is clear for
    // indexes below ten.
    std::string SelectedSet(TListView *lv)
    {
        std::string s;
        for (int i = 0; i < lv->Items()->Count(); ++i)
            if (lv->Items()->Item(i)->Selected())
                s += std::to_string(i);
        return s;
    }
    TForm *form = nullptr;
    Strings Log;
};

TEST_F(List, ItemsSubItemsAndColumns)
{
    TListView *lv = NewList(false);
    // Row sets the caption after Add has returned, so the item has no text yet when this event
    // comes; the handler therefore logs a fixed word.
    lv->OnInsert = [&](TObject *, TListItem *) { Log.push_back("insert"); };
    Fill(lv);
    TListItems *items = lv->Items();
    EXPECT_EQ(items->Count(), 4);
    EXPECT_EQ(Log.size(), 4u);
    TListItem *x = items->Insert(1);
    x->SetCaption("new");
    EXPECT_EQ(Captions(lv), "cat new ant bee dog");
    EXPECT_EQ(x->Index(), 1);
    EXPECT_EQ(items->IndexOf(x), 1);
    EXPECT_EQ(items->Item(2)->SubItems()->Strings(1), "bug");
    int payload = 5;
    // The item hands back the very pointer it was given, so the object behind it has to live as
    // long as it is used.
    x->SetData(&payload);
    EXPECT_EQ(x->Data(), &payload);
    // An image can be set for an existing sub-item only; the same call works once a text has been
    // added.
    EXPECT_THROW(x->SetSubItemImages(0, 1), EListError); // no sub-item yet
    x->SubItems()->Add("9");
    x->SetSubItemImages(0, 2);
    EXPECT_EQ(x->SubItemImages(0), 2);
    x->SubItems()->Add("z");
    // A sub-item that was given no image reports -1.
    EXPECT_EQ(x->SubItemImages(1), -1);
    // With five items the last index is 4. Insertion at 6 would leave a gap behind the end.
    EXPECT_THROW(items->Item(5), EListError);
    EXPECT_THROW(items->Insert(6), EListError);
    x->Delete();
    EXPECT_EQ(Captions(lv), "cat ant bee dog");
    // copies
    TListItem *copy = items->AddItem(items->Item(0), 0);
    EXPECT_EQ(copy->Caption(), "cat");
    // The copy brings the source's sub-items along as well as its caption.
    EXPECT_EQ(copy->SubItems()->Strings(0), "30");
    EXPECT_EQ(Captions(lv), "cat cat ant bee dog");
    // columns
    EXPECT_EQ(lv->Columns()->Count(), 3);
    EXPECT_EQ(lv->Column(2)->Index(), 2);
    EXPECT_EQ(lv->Column(1)->Alignment(), taRightJustify);
    lv->Column(0)->MinWidth = 30;
    // A width below the minimum is raised to it: 10 becomes 30.
    lv->Column(0)->SetWidth(10);
    EXPECT_EQ(lv->Column(0)->Width(), 30);
    lv->Columns()->Delete(2);
    EXPECT_EQ(lv->Columns()->Count(), 2);
    EXPECT_THROW(lv->Column(2), EListError);
    // The platform message counts the same items as the collection: four from Fill plus the copy.
    EXPECT_EQ(lv->Perform(LVM_GETITEMCOUNT), 5);
}

TEST_F(List, SelectionEventsInOrder)
{
    TListView *lv = NewList(false);
    Fill(lv);
    lv->OnSelectItem = [&](TObject *, TListItem *It, bool Sel) {
        Log.push_back((Sel ? "sel " : "unsel ") + It->Caption());
    };
    lv->OnChange = [&](TObject *, TListItem *It, TItemChange Ch) {
        // Other kinds of change are left out of the log, so it holds state changes alone.
        if (Ch == ctState)
            Log.push_back("change " + It->Caption());
    };
    bool allow = true;
    // The handler runs before a change and can refuse it by clearing its last argument.
    lv->OnChanging = [&](TObject *, TListItem *, TItemChange, bool &A) { A = allow; };
    TListItems *items = lv->Items();
    items->Item(1)->SetSelected(true);
    items->Item(2)->SetSelected(true); // single selection: the old one goes first
    EXPECT_EQ(Log, (Strings{"change ant", "sel ant", "change ant", "unsel ant", "change bee", "sel bee"}));
    EXPECT_EQ(lv->Selected(), items->Item(2));
    EXPECT_EQ(lv->ItemIndex(), 2);
    EXPECT_EQ(lv->SelCount(), 1);
    Log.clear();
    allow = false;
    lv->SetItemIndex(0);
    // The refusal covers the whole step: the old selection is not taken away either, and no event
    // follows.
    EXPECT_EQ(lv->ItemIndex(), 2);
    EXPECT_TRUE(Log.empty());
    allow = true;
    lv->SetSelected(nullptr);
    EXPECT_EQ(lv->Selected(), nullptr);
    EXPECT_EQ(lv->ItemIndex(), -1);
    // several
    lv->SetMultiSelect(true);
    items->Item(0)->SetSelected(true);
    items->Item(3)->SetSelected(true);
    EXPECT_EQ(SelectedSet(lv), "03");
    // The search starts after the given item, so it passes over item 0 itself and the unselected 1
    // and 2.
    EXPECT_EQ(lv->GetNextItem(items->Item(0), true), items->Item(3));
    lv->SelectAll();
    EXPECT_EQ(SelectedSet(lv), "0123");
    lv->SetMultiSelect(false); // the first stays
    EXPECT_EQ(SelectedSet(lv), "0");
}

TEST_F(List, MouseSelectsRowsAndRanges)
{
    TListView *lv = NewList();
    Fill(lv);
    TListItems *items = lv->Items();
    // rows start below the 19-pixel header; row i is 19 + 16 i .. + 16
    Click(lv, 20, 19 + 16 + 8); // ant's label
    // The click at y = 43 falls into row 1, which covers 35 to 51.
    EXPECT_EQ(SelectedSet(lv), "1");
    EXPECT_TRUE(lv->Focused());
    EXPECT_EQ(lv->ItemFocused(), items->Item(1));
    Click(lv, 80, 19 + 8); // cat's second column: not on the item without row selection
    EXPECT_EQ(SelectedSet(lv), "");
    lv->SetRowSelect(true);
    Click(lv, 80, 19 + 8);
    EXPECT_EQ(SelectedSet(lv), "0");
    // The four rows end at 19 + 64 = 83 and the click is at 99, inside the client area but on no
    // item.
    Click(lv, 80, 19 + 16 * 5); // below the rows: nothing
    EXPECT_EQ(SelectedSet(lv), "");
    lv->SetMultiSelect(true);
    Click(lv, 20, 19 + 8);
    // The key is held by a separate event around the click, because Click itself takes no
    // modifiers. It has to be released again before the next plain click.
    InjectKey(VK_CONTROL, true);
    Click(lv, 20, 19 + 32 + 8);
    InjectKey(VK_CONTROL, false);
    EXPECT_EQ(SelectedSet(lv), "02");
    InjectKey(VK_SHIFT, true);
    Click(lv, 20, 19 + 48 + 8); // from the last click (2) to 3
    InjectKey(VK_SHIFT, false);
    // The Shift range replaces the selection, so row 0 drops out. It starts at row 2, where the
    // Ctrl click set the anchor.
    EXPECT_EQ(SelectedSet(lv), "23");
    Click(lv, 20, 19 + 48 + 8, MB_RIGHT); // on a selected row: the selection stays
    EXPECT_EQ(SelectedSet(lv), "23");
    Click(lv, 20, 19 + 8, MB_RIGHT); // elsewhere: that row alone
    EXPECT_EQ(SelectedSet(lv), "0");
}

TEST_F(List, DoubleClickReportsAfterTheRowIsSelected)
{
    TListView *lv = NewList();
    Fill(lv);
    // The question mark would remain if the handler never ran; an empty text would mean that it
    // ran with nothing selected.
    std::string selectedAtDbl = "?";
    lv->OnDblClick = [&](TObject *) {
        TListItem *s = lv->Selected();
        selectedAtDbl = s ? s->Caption() : "";
    };
    DoubleClick(lv, 20, 19 + 32 + 8);
    EXPECT_EQ(selectedAtDbl, "bee");
    // the item at the cursor, as the double-click handlers ask for it
    EXPECT_EQ(lv->GetItemAt(20, 19 + 48 + 4), lv->Items()->Item(3));
}

TEST_F(List, KeyboardMovesTheFocusAndExtendsRanges)
{
    TListView *lv = NewList();
    // Twelve rows are more than the seven that fit, so the End, Home and Page Down keys have to
    // scroll.
    for (int i = 0; i < 12; ++i)
        Row(lv, "r" + std::to_string(i), "", "");
    EXPECT_EQ(lv->VisibleRowCount(), 7); // (136 - 19) / 16
    lv->SetFocus();
    // No item has the focus yet, so the first Down goes to row 0 and not to row 1.
    Key(VK_DOWN);
    EXPECT_EQ(lv->ItemIndex(), 0);
    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(SelectedSet(lv), "2");
    Key(VK_END);
    EXPECT_EQ(lv->ItemIndex(), 11);
    // The last row has to be fully visible: 11 - 7 + 1 = 5 is then the top one.
    EXPECT_EQ(lv->TopItem()->Caption(), "r5");
    Key(VK_HOME);
    EXPECT_EQ(lv->TopItem()->Caption(), "r0");
    lv->SetMultiSelect(true);
    // The range grows from row 0, where Home left the focus, by one row for each key.
    Key(VK_DOWN, true);
    Key(VK_DOWN, true);
    EXPECT_EQ(SelectedSet(lv), "012");
    // Without Shift the range collapses: the focus moves from row 2 to 1, and that row alone is
    // selected.
    Key(VK_UP);
    EXPECT_EQ(SelectedSet(lv), "1");
    // A page moves the focus by one row less than is visible, from 1 to 1 + 6 = 7. Row 7 must then
    // be the last full row, so the top moves to 1.
    Key(VK_NEXT);
    EXPECT_EQ(lv->ItemIndex(), 7);
    EXPECT_EQ(lv->TopItem()->Caption(), "r1");
}

TEST_F(List, TypingSelectsTheItemThatStartsWithTheText)
{
    TListView *lv = NewList();
    Fill(lv); // cat ant bee dog
    lv->SetFocus();
    Pump();
    // The upper-case letter finds bee, so case does not matter in the search.
    InputText("B");
    Pump();
    EXPECT_EQ(lv->ItemIndex(), 2);
    // The pause lets the typed text expire. Without it the new letters would extend the B and
    // match no item.
    Clock.Advance(1500);
    InputText("ca");
    Pump();
    EXPECT_EQ(lv->ItemIndex(), 0);
}

TEST_F(List, SortingByCaptionsByTheEventAndByAProcedure)
{
    TListView *lv = NewList(false);
    Fill(lv);
    // The pointer is kept to show that sorting reorders the items themselves and does not exchange
    // their contents.
    TListItem *focus = lv->Items()->Item(0);
    lv->SetSelected(focus);
    lv->AlphaSort();
    EXPECT_EQ(Captions(lv), "ant bee cat dog");
    EXPECT_EQ(lv->Selected(), focus); // items move with their state
    // by a column's numbers, with the direction passed as data (as a column click does)
    auto bySize = [](TListItem *A, TListItem *B, intptr_t Dir) {
        // The sizes are compared as numbers; as text, 2 would come after 10. The conversion throws
        // for text that is not a number, so each row needs a numeric size.
        int a = std::stoi(A->SubItems()->Strings(0)), b = std::stoi(B->SubItems()->Strings(0));
        // A direction of -1 turns the result round, which gives 40, 30, 2, 1.
        return static_cast<int>(Dir) * (a < b ? -1 : a > b ? 1 : 0);
    };
    lv->CustomSort(bySize, -1);
    EXPECT_EQ(Captions(lv), "dog cat bee ant");
    lv->CustomSort(bySize, 1);
    EXPECT_EQ(Captions(lv), "ant bee cat dog");
    // the compare event (stable for equal keys: bug, bug, pet, pet keep their order)
    intptr_t seenData = 0;
    lv->OnCompare = [&](TObject *, TListItem *A, TListItem *B, intptr_t Data, int &R) {
        seenData = Data;
        R = A->SubItems()->Strings(1).compare(B->SubItems()->Strings(1));
    };
    // Without a procedure the sort asks OnCompare, and the data value reaches the handler
    // unchanged.
    lv->CustomSort(nullptr, 42);
    EXPECT_EQ(seenData, 42);
    EXPECT_EQ(Captions(lv), "ant bee cat dog");
    lv->OnCompare = [&](TObject *, TListItem *A, TListItem *B, intptr_t, int &R) {
        // The negated comparison puts pet before bug. Cat stays before dog and ant before bee,
        // because equal kinds keep their earlier order.
        R = -A->SubItems()->Strings(1).compare(B->SubItems()->Strings(1));
    };
    // With a compare event set, AlphaSort follows the event and not the captions.
    lv->AlphaSort();
    EXPECT_EQ(Captions(lv), "cat dog ant bee");
    // kept sorted by caption
    lv->OnCompare = nullptr;
    // Setting the sort type sorts at once, and a later caption change moves its item to the new
    // place without another call.
    lv->SetSortType(stText);
    EXPECT_EQ(Captions(lv), "ant bee cat dog");
    lv->Items()->Item(0)->SetCaption("zebra");
    EXPECT_EQ(Captions(lv), "bee cat dog zebra");
}

// With small images (8 x 8): the icon is at 2..10 of the first column, the
// label from 12 to the column's end (60).
TEST_F(List, HitTestingIconsLabelsAndRows)
{
    TListView *lv = NewList();
    // The images also change the layout: without them no icon area would stand before the label.
    lv->SetSmallImages(Images(form));
    Fill(lv);
    EXPECT_EQ(lv->HeaderHeight(), 19);
    EXPECT_EQ(lv->ItemHeight(), 16);
    TListItem *cat = lv->Items()->Item(0), *ant = lv->Items()->Item(1);
    struct Case
    {
        int X, Y;
        THitTests Hit;
        TListItem *Item;
        bool RowSelect;
    };
    // Points on both sides of each border are tried. Row selection extends the label area from the
    // first column's end at 60 to the last column's at 170.
    const Case cases[] = {
        {5, 19 + 8, htOnItem | htOnIcon, cat, false},
        {12, 19 + 8, htOnItem | htOnLabel, cat, false},
        {59, 19 + 16 + 3, htOnItem | htOnLabel, ant, false},
        {0, 19 + 8, htNowhere, nullptr, false}, // the margin left of the icon
        {61, 19 + 8, htNowhere, nullptr, false},
        {61, 19 + 8, htOnItem | htOnLabel, cat, true},
        {169, 19 + 8, htOnItem | htOnLabel, cat, true},
        {171, 19 + 8, htNowhere, nullptr, true}, // right of the last column
        {20, 19 + 16 * 4, htNowhere, nullptr, true},
        {20, 5, htAbove, nullptr, false}, // the header
        {20, 136, htBelow, nullptr, false},
        {216, 30, htToRight, nullptr, false},
        {-1, 30, htToLeft, nullptr, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.X) + "," + std::to_string(k.Y) + (k.RowSelect ? " row" : ""));
        lv->SetRowSelect(k.RowSelect);
        EXPECT_EQ(lv->GetHitTestInfoAt(k.X, k.Y), k.Hit);
        EXPECT_EQ(lv->GetItemAt(k.X, k.Y), k.Item);
    }
    // Row 1 starts at 19 + 16 = 35 and the three columns add up to 170. The icon, 8 pixels high in
    // a row of 16, is centred with 4 above it, at 39.
    EXPECT_EQ(ant->DisplayRect(drBounds), TRect(0, 35, 170, 51));
    EXPECT_EQ(ant->DisplayRect(drIcon), TRect(2, 39, 10, 47));
    EXPECT_EQ(ant->DisplayRect(drLabel), TRect(12, 35, 60, 51));
    // scrolled by one row
    for (int i = 0; i < 10; ++i)
        Row(lv, "x" + std::to_string(i), "", "");
    // The fourteen rows take 224 pixels and 117 are visible, so the view can scroll by a whole
    // row. The first visible row is then item 1.
    lv->Scroll(0, 16);
    EXPECT_EQ(lv->TopItem(), ant);
    EXPECT_EQ(lv->GetItemAt(20, 19 + 8), ant);
    EXPECT_EQ(lv->Perform(LVM_GETTOPINDEX), 1);
}

// The header window as a subclass sees it.
namespace hdr {
// The procedure that was in place before, which Proc calls for what it does not handle itself. It
// has to be set while Proc is installed.
WNDPROC OldProc = nullptr;
// These are plain globals because a window procedure is a bare function and cannot capture a
// test's variables.
Strings Seen;
bool PaintOwn = false;
// Paints the header itself when PaintOwn is set and passes other messages on, noting each item
// change.
LRESULT Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L)
{
    if (Msg == WM_PAINT && PaintOwn) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(Wnd, &ps);
        RECT r;
        GetClientRect(Wnd, &r);
        r.bottom = 16; // the subclass draws a 16-pixel header of its own
        FillRect(dc, &r, RGB(0x32, 0x32, 0x32));
        RECT item;
        if (Header_GetItemRect(Wnd, 1, &item))
            FillRect(dc, &item, RGB(0, 0, 255));
        // EndPaint closes what BeginPaint opened. Returning here keeps the original procedure from
        // drawing its own header on top.
        EndPaint(Wnd, &ps);
        return 0;
    }
    // The original runs first, so a change is noted after it has been carried out.
    LRESULT res = CallWindowProcA(OldProc, Wnd, Msg, W, L);
    if (Msg == HDM_SETITEMA)
        Seen.push_back("setitem " + std::to_string(W));
    return res;
}
} // namespace hdr

TEST_F(List, HeaderIsASubclassableWindow)
{
    TListView *lv = NewList();
    Fill(lv);
    HWND h = lv->HeaderHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ListView_GetHeader(lv->Handle()), h);
    char cls[32] = {};
    GetClassNameA(h, cls, sizeof cls);
    EXPECT_STREQ(cls, "SysHeader32");
    EXPECT_EQ(GetParent(h), lv->Handle());
    EXPECT_EQ(Header_GetItemCount(h), 3);
    RECT r;
    EXPECT_TRUE(Header_GetItemRect(h, 1, &r));
    // Column 1 begins where the 60 pixels of Name end and is 50 wide; the rectangle has the full
    // header height.
    EXPECT_EQ(r, (RECT{60, 0, 110, 19}));
    EXPECT_FALSE(Header_GetItemRect(h, 3, &r));
    // item text: never half a double-byte character
    lv->Column(0)->SetCaption("名字");
    // The buffer is too small for both characters and the terminator, so the text has to be cut
    // between them.
    char buf[4] = {};
    HDITEMA item;
    item.mask = HDI_TEXT | HDI_FORMAT | HDI_WIDTH;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    ASSERT_TRUE(SendMessageA(h, HDM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(std::string(buf), "名");
    EXPECT_EQ(item.cxy, 60);
    ASSERT_TRUE(SendMessageA(h, HDM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, HDF_RIGHT);
    // a set-item message changes the column
    item.mask = HDI_WIDTH;
    // The structure is used again with a narrower mask, so the text pointer and format left from
    // the reads above are ignored.
    item.cxy = 80;
    SendMessageA(h, HDM_SETITEMA, 2, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(lv->Column(2)->Width(), 80);

    // subclassed: the column changes pass through the new procedure, and it paints
    hdr::Seen.clear();
    hdr::PaintOwn = true;
    // The call returns the previous procedure, which is kept both for passing messages on and for
    // putting it back at the end.
    hdr::OldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(MakeProcInstance(&hdr::Proc))));
    lv->Column(1)->SetCaption("Bytes");
    // The view passes a caption change to its header as a message, so a subclass sees it with the
    // column's index.
    EXPECT_EQ(hdr::Seen, (Strings{"setitem 1"}));
    // the subclass resizes the header (as the skinned list views do): rows follow it
    MoveWindow(h, 0, 0, 216, 16, TRUE);
    EXPECT_EQ(lv->HeaderHeight(), 16);
    EXPECT_EQ(lv->GetItemAt(20, 16 + 3), lv->Items()->Item(0));
    TSurface s = Shot(lv);
    // The shot includes the 2-pixel client edge, hence the added 2. Client column 70 lies in Size,
    // which the subclass paints blue, and 20 lies in Name.
    EXPECT_EQ(PixelToColor(s.Row(2 + 5)[2 + 70]), RGB(0, 0, 255)); // inside the client edge
    EXPECT_EQ(PixelToColor(s.Row(2 + 5)[2 + 20]), RGB(0x32, 0x32, 0x32));
    // The original procedure is put back and the flag cleared, since both globals outlive this
    // test and its window.
    SetWindowLongPtrA(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(hdr::OldProc));
    hdr::PaintOwn = false;
}

TEST_F(List, ColumnClicksOnTheHeader)
{
    TListView *lv = NewList();
    Fill(lv);
    std::vector<intptr_t> clicked;
    // Logging the tag shows which column was reported: x = 70 lies in column 1 and x = 10 in
    // column 0.
    lv->OnColumnClick = [&](TObject *, TListColumn *C) { clicked.push_back(C->Tag); };
    Click(lv, 70, 8);
    Click(lv, 10, 8);
    EXPECT_EQ(clicked, (std::vector<intptr_t>{1, 0}));
    // pressed on one column, released on another: no click
    TPoint a = lv->ClientToScreen(TPoint{10, 8}), b = lv->ClientToScreen(TPoint{130, 8});
    // Single events are needed here because Click presses and releases at the same point. The
    // press falls into column 0, the release at 130 into column 2.
    InjectMouseMove(a.X, a.Y);
    InjectMouseButton(MB_LEFT, true, a.X, a.Y);
    InjectMouseMove(b.X, b.Y);
    InjectMouseButton(MB_LEFT, false, b.X, b.Y);
    Pump();
    EXPECT_EQ(clicked.size(), 2u);
    lv->ColumnClick = false;
    Click(lv, 70, 8);
    EXPECT_EQ(clicked.size(), 2u);
    // the owner-draw hook of the header
    std::vector<std::string> drawn;
    lv->OnDrawColumnHeader = [&](TCustomListView *, TListColumn *C, TCanvas *Cv, const TRect &R, bool, bool &Def) {
        drawn.push_back(C->Caption());
        if (C->Tag == 2) {
            Cv->Brush()->SetColor(clLime);
            Cv->FillRect(R);
            // Clearing the flag stops the default drawing, which would otherwise cover the lime
            // rectangle.
            Def = false;
        }
    };
    // The header is a window of its own, so it is invalidated by its handle to make it paint with
    // the new hook.
    InvalidateRect(lv->HeaderHandle(), nullptr, TRUE);
    TSurface s = Shot(lv);
    EXPECT_EQ(drawn, (Strings{"Name", "Size", "Kind"}));
    // Client column 140 lies in the third column, 110 to 170, the one the handler filled itself.
    EXPECT_EQ(PixelToColor(s.Row(2 + 10)[2 + 140]), RGB(0, 255, 0));
}

TEST_F(List, TheParentIsNotifiedAsOnThePlatform)
{
    TListView *lv = NewList();
    Fill(lv);
    Strings seen;
    // The old procedure is kept and called at the end for each message, so the form goes on
    // working while it is watched.
    TWndMethod old = form->WindowProc;
    form->WindowProc = [&](TMessage &M) {
        if (M.Msg == WM_NOTIFY) {
            auto *h = reinterpret_cast<NMHDR *>(M.LParam);
            EXPECT_EQ(h->hwndFrom, lv->Handle());
            auto *nm = reinterpret_cast<NMLISTVIEW *>(h);
            switch (h->code) {
            case LVN_ITEMCHANGED:
                seen.push_back("changed " + std::to_string(nm->iItem) +
                               (nm->uNewState & LVIS_SELECTED ? " selected" : " unselected"));
                break;
            case LVN_COLUMNCLICK:
                seen.push_back("column " + std::to_string(nm->iSubItem));
                break;
            case LVN_DELETEITEM:
                seen.push_back("delete " + std::to_string(nm->iItem));
                break;
            case NM_CLICK:
                seen.push_back("click");
                break;
            }
        }
        old(M);
    };
    Click(lv, 20, 19 + 8);
    Click(lv, 20, 19 + 16 + 8);
    Click(lv, 120, 8); // the header
    lv->Items()->Delete(3);
    // The old procedure goes back before the test ends: the replacement refers to local variables,
    // and the form lives on until TearDown.
    form->WindowProc = old;
    // The second click reports the loss of the old selection before the new one. The header click
    // gives a column message without a click, and the unselected row 3 is deleted without a state
    // change.
    EXPECT_EQ(seen, (Strings{"changed 0 selected", "click", "changed 0 unselected", "changed 1 selected", "click",
                             "column 2", "delete 3"}));
}

TEST_F(List, DraggingAColumnEdgeSizesTheColumn)
{
    TListView *lv = NewList();
    Fill(lv);
    int clicks = 0;
    lv->OnColumnClick = [&](TObject *, TListColumn *) { ++clicks; };
    auto drag = [&](int From, int To) {
        TPoint a = lv->ClientToScreen(TPoint{From, 8}), b = lv->ClientToScreen(TPoint{To, 8});
        InputDrag(a.X, a.Y, b.X, b.Y);
        Pump();
    };
    // The grip is the last pixel of the column. Moving it by 30 makes Name 60 + 30 = 90 wide,
    // while Size keeps its width and shifts to the right.
    drag(59, 89); // the right edge of Name (60)
    EXPECT_EQ(lv->Column(0)->Width(), 90);
    EXPECT_EQ(lv->Column(1)->Width(), 50);
    RECT r;
    Header_GetItemRect(lv->HeaderHandle(), 1, &r);
    EXPECT_EQ(r.left, 90);
    EXPECT_EQ(lv->GetHitTestInfoAt(80, 19 + 8), htOnItem | htOnLabel); // the rows follow
    lv->Column(1)->MinWidth = 20;
    // The drag of -45 would leave 50 - 45 = 5 pixels, which the minimum raises to 20.
    drag(140, 95); // Size's edge (90 + 50) far to the left: not below its minimum
    EXPECT_EQ(lv->Column(1)->Width(), 20);
    // Both drags began and ended on the header, yet neither may count as a column click.
    EXPECT_EQ(clicks, 0);
    Click(lv, 40, 8); // the middle of a column still clicks
    EXPECT_EQ(clicks, 1);
}

TEST_F(List, CustomDrawHooksGetStatesAndColourTheRow)
{
    TListView *lv = NewList();
    Fill(lv);
    std::map<std::string, TCustomDrawState> items;
    Strings subs;
    // Records the state given for each row by caption; a row painted again overwrites its earlier
    // entry.
    lv->OnCustomDrawItem = [&](TCustomListView *Sender, TListItem *It, TCustomDrawState S, bool &Default) {
        items[It->Caption()] = S;
        if (It->Index() == 1) { // the own row of a room's user list
            // The handler draws nothing for this row. It changes the view's canvas, and the
            // default drawing that follows uses those colours.
            Sender->Canvas()->Brush()->SetColor(clYellow);
            Sender->Canvas()->Font()->SetColor(clRed);
        }
        if (It->Index() == 3)
            Default = false; // drawn by the handler: no sub-item calls
    };
    lv->OnCustomDrawSubItem = [&](TCustomListView *, TListItem *It, int Sub, TCustomDrawState, bool &) {
        if (It->Index() == 1)
            subs.push_back(std::to_string(Sub));
        if (It->Index() == 3)
            ADD_FAILURE() << "sub-item drawn after DefaultDraw false";
    };
    lv->SetSelected(lv->Items()->Item(2));
    lv->SetFocus();
    TSurface s = Shot(lv);
    // The selected row carries both flags because the view has the focus.
    EXPECT_EQ(items["bee"], cdsSelected | cdsFocused);
    EXPECT_EQ(items["ant"], 0u);
    // The caption counts as sub-item 0, so a row of three columns makes three calls.
    EXPECT_EQ(subs, (Strings{"0", "1", "2"}));
    // the handler's background fills the whole row, every column
    int y = 2 + 19 + 16 + 1;
    // Row y is 2 for the edge, 19 for the header, 16 for the first row and 1 more, so 38. The two
    // points lie in the second and third columns.
    EXPECT_EQ(PixelToColor(s.Row(y)[2 + 100]), RGB(255, 255, 0));
    EXPECT_EQ(PixelToColor(s.Row(y)[2 + 150]), RGB(255, 255, 0));
    // unfocused with the selection kept
    lv->SetHideSelection(false);
    // A second small view takes the focus away, so the selected row is drawn without the focused
    // flag.
    auto *other = new TListView(form);
    other->SetBounds(0, 160, 10, 10);
    other->SetParent(form);
    other->SetFocus();
    // The map is emptied so that the next check reads the new painting and not the states left
    // from the last.
    items.clear();
    lv->Invalidate();
    Shot(lv);
    EXPECT_EQ(items["bee"], cdsSelected);
    // owner draw replaces the hooks
    std::vector<std::pair<std::string, TRect>> drawn;
    lv->OwnerDraw = true;
    lv->OnDrawItem = [&](TCustomListView *, TListItem *It, const TRect &R, TCustomDrawState) {
        drawn.emplace_back(It->Caption(), R);
    };
    items.clear();
    lv->Invalidate();
    Shot(lv);
    EXPECT_TRUE(items.empty());
    ASSERT_EQ(drawn.size(), 4u);
    // The handler receives the whole row across the columns, here row 1 from 35 to 51.
    EXPECT_EQ(drawn[1].second, TRect(0, 35, 170, 51));
}

TEST_F(List, AHandlerMayChangeTheItemsWhileTheyAreDrawn)
{
    TListView *lv = NewList();
    Fill(lv);
    Strings drawn;
    // The rows are deleted during one call only; repeated painting would otherwise remove further
    // rows.
    bool once = true;
    lv->OnCustomDrawSubItem = [&](TCustomListView *Sender, TListItem *It, int Sub, TCustomDrawState, bool &) {
        drawn.push_back(It->Caption() + std::to_string(Sub));
        if (It->Index() == 1 && Sub == 1 && once) {
            once = false;
            // After ant is gone the list is cat, bee, dog, so index 2 in the second call is dog.
            Sender->Items()->Delete(1); // the row being drawn
            Sender->Items()->Delete(2); // and one further down
        }
    };
    lv->Invalidate();
    Shot(lv);
    // Drawing ant breaks off after sub-item 1, where its item vanished, and the remaining rows are
    // then drawn again from the top. No call is made for dog.
    EXPECT_EQ(drawn, (Strings{"cat0", "cat1", "cat2", "ant0", "ant1", "cat0", "cat1", "cat2", "bee0", "bee1", "bee2"}));
}

TEST_F(List, DeletionTellsEachItemButNotOnDestruction)
{
    TListView *lv = NewList();
    Fill(lv);
    lv->OnDeletion = [&](TObject *, TListItem *It) { Log.push_back(It->Caption()); };
    // The deleted item is also the selected and focused one, so the view has to drop both
    // references to it.
    lv->SetSelected(lv->Items()->Item(1));
    lv->Items()->Delete(1);
    EXPECT_EQ(lv->ItemFocused(), nullptr);
    EXPECT_EQ(lv->Selected(), nullptr);
    lv->Items()->Clear();
    // Clear reports from the last item to the first: after ant, the rest goes as dog, bee, cat.
    EXPECT_EQ(Log, (Strings{"ant", "dog", "bee", "cat"}));
    Fill(lv);
    Log.clear();
    // Destroying the form destroys the filled view with it. The pointers to both are invalid from
    // here on and are not used again.
    Forms.clear();
    EXPECT_TRUE(Log.empty());
}

TEST_F(List, AViewFreedAloneTakesItsHeaderAlong)
{
    // The form stays hidden until the tab stop is off, so that showing it does not give the view
    // the focus.
    TListView *lv = NewList(false);
    lv->TabStop = false; // not the form's focus (a freed focus is the form's business)
    form->Show();
    Fill(lv);
    Pump();
    // The handle is read while the view exists, since it cannot be asked for afterwards.
    HWND header = lv->HeaderHandle();
    lv->Invalidate();
    // The form owns the view, so the view has to leave its owner here; otherwise the form would
    // delete it a second time.
    delete lv; // with a paint pending
    EXPECT_FALSE(IsWindow(header));
    // The paint requested above must not reach the freed view when the queue runs.
    Pump();
}

TEST_F(List, SelectionHandlersMayDeleteItems)
{
    TListView *lv = NewList();
    Fill(lv);
    lv->SetMultiSelect(true);
    lv->SelectAll();
    lv->OnSelectItem = [&](TObject *, TListItem *It, bool Sel) {
        // Item 0 loses its selection once, so ant is removed while its own turn is still to come.
        // The view has to finish with the three that remain.
        if (!Sel && It->Index() == 0 && lv->Items()->Count() > 2)
            lv->Items()->Delete(1); // while the view walks its items
    };
    lv->ClearSelection();
    EXPECT_EQ(lv->SelCount(), 0);
    EXPECT_EQ(lv->Items()->Count(), 3);
}

TEST_F(List, GoldenNormalFocusedAndDisabled)
{
    TListView *lv = NewList();
    auto *other = new TListView(form); // holds the focus at first
    other->SetBounds(0, 160, 10, 10);
    other->SetParent(form);
    other->SetFocus();
    lv->SetSmallImages(Images(form));
    lv->Column(2)->SetImageIndex(3);
    Fill(lv);
    // The icons run red, green, blue and red again; image 3, the checker, is used for the column
    // header.
    for (int i = 0; i < 4; ++i)
        lv->Items()->Item(i)->SetImageIndex(i % 3);
    lv->Items()->Item(0)->SetSubItemImages(1, 2);
    // The text is wider than what the icon leaves of the 60-pixel column, so the picture also
    // covers a label that does not fit.
    lv->Items()->Item(3)->SetCaption("a long caption");
    lv->SetGridLines(true);
    // The selection has to show in the first picture too, although the focus is on the other view
    // then.
    lv->SetHideSelection(false);
    lv->SetSelected(lv->Items()->Item(1));
    // The three pictures build on one another: row selection set for the second one is still on
    // when the view is disabled for the third, so their order matters.
    EXPECT_TRUE(kit::GoldenMatch(Shot(lv), "listview_normal"));
    lv->SetFocus();
    lv->SetRowSelect(true);
    EXPECT_TRUE(kit::GoldenMatch(Shot(lv), "listview_focused"));
    lv->SetEnabled(false);
    EXPECT_TRUE(kit::GoldenMatch(Shot(lv), "listview_disabled"));
}

} // namespace
