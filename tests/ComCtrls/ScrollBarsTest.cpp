// Tree and list views with window scroll bars: the bars mirror the views'
// own positions, and the bars' requests scroll the views.
#include "ComKit.h"
#include "win/WinScroll.h"

using namespace vcl;
using namespace win;

namespace {

// Checks that tree and list views keep their window scroll bars in step with their own scroll
// positions, in both directions. Each test builds a form and one view through Make, fills it, then
// reads the bar's range, page and position back through Info. Scroll messages, keys or a click
// then move the view, and the view's top row or pixel offset is compared with the bar. Make has to
// run before a test uses the shared form pointer, which is null until then.
class Bars : public comtest::ComFixture
{
protected:
    TForm *form = nullptr;
    template <class T> T *Make(int W, int H)
    {
        form = NewForm(300, 220);
        auto *c = new T(form);
        c->SetBounds(10, 10, W, H);
        c->SetParent(form);
        return c;
    }
    static SCROLLINFO Info(TWinControl *C, int Bar)
    {
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        EXPECT_TRUE(GetScrollInfo(C->Handle(), Bar, &si));
        return si;
    }
};

TEST_F(Bars, TreeViewShowsAVerticalBarThatScrollsIt)
{
    auto *tv = Make<TTreeView>(160, 120);
    form->Show();
    tv->Items()->Add(nullptr, "only");
    Pump();
    EXPECT_FALSE(GetWindowLongA(tv->Handle(), GWL_STYLE) & WS_VSCROLL); // one row needs no bar
    tv->Items()->BeginUpdate();
    // Counting from 1 makes 20 rows together with "only", so the last row's index and nMax are
    // both 19.
    for (int i = 1; i < 20; ++i)
        tv->Items()->Add(nullptr, "n" + std::to_string(i));
    tv->Items()->EndUpdate();
    Pump();
    EXPECT_TRUE(GetWindowLongA(tv->Handle(), GWL_STYLE) & WS_VSCROLL);
    // The bar takes its width out of the client area, which is 156 wide without it.
    EXPECT_EQ(tv->ClientWidth(), 156 - GetSystemMetrics(SM_CXVSCROLL));
    SCROLLINFO si = Info(tv, SB_VERT);
    EXPECT_EQ(si.nMax, 19);
    EXPECT_EQ(si.nPage, 7u);
    EXPECT_EQ(si.nPos, 0);
    struct Step
    {
        int Code;
        int Top;
    };
    // Each step starts where the previous one ended. With 20 rows and a page of 7 the top row
    // can't pass 20 - 7 = 13, so a line down at the bottom stays at 13 and a page up from there
    // gives 6.
    const Step steps[] = {{SB_LINEDOWN, 1},  {SB_PAGEDOWN, 8}, {SB_LINEUP, 7}, {SB_BOTTOM, 13},
                          {SB_LINEDOWN, 13}, {SB_PAGEUP, 6},   {SB_TOP, 0}};
    for (const Step &s : steps) {
        SendMessageA(tv->Handle(), WM_VSCROLL, static_cast<WPARAM>(s.Code), 0);
        EXPECT_EQ(tv->TopItem()->AbsoluteIndex(), s.Top) << s.Code;
        EXPECT_EQ(GetScrollPos(tv->Handle(), SB_VERT), s.Top) << s.Code;
    }
    // the keyboard moves the bar too
    tv->SetFocus();
    Key(VK_END);
    EXPECT_EQ(GetScrollPos(tv->Handle(), SB_VERT), 13);
    // a press on the bar's lower arrow scrolls one row
    Key(VK_HOME);
    SCROLLBARINFO bi;
    bi.cbSize = sizeof bi;
    ASSERT_TRUE(GetScrollBarInfo(tv->Handle(), OBJID_VSCROLL, &bi));
    // The bar's rectangle is in screen coordinates; 3 pixels above its bottom edge lies inside the
    // lower arrow.
    InputClick((bi.rcScrollBar.left + bi.rcScrollBar.right) / 2, bi.rcScrollBar.bottom - 3);
    Pump();
    EXPECT_EQ(tv->TopItem()->AbsoluteIndex(), 1);
}

TEST_F(Bars, TreeViewShowsAHorizontalBarForWideLabels)
{
    auto *tv = Make<TTreeView>(160, 120);
    form->Show();
    TTreeNode *n = tv->Items()->Add(nullptr, "short");
    Pump();
    EXPECT_FALSE(GetWindowLongA(tv->Handle(), GWL_STYLE) & WS_HSCROLL);
    // 40 characters of 6 pixels plus 4 make 244, and the label starts at 19.
    n->SetText(std::string(40, 'w')); // 19 + 244 pixels
    Pump();
    EXPECT_TRUE(GetWindowLongA(tv->Handle(), GWL_STYLE) & WS_HSCROLL);
    SCROLLINFO si = Info(tv, SB_HORZ);
    // nMax is the last pixel, inclusive, hence the - 1.
    EXPECT_EQ(si.nMax, 19 + 244 - 1);
    EXPECT_EQ(static_cast<int>(si.nPage), tv->ClientWidth());
    SendMessageA(tv->Handle(), WM_HSCROLL, SB_LINERIGHT, 0);
    EXPECT_EQ(tv->ScrollX(), 10);
    SendMessageA(tv->Handle(), WM_HSCROLL, SB_PAGERIGHT, 0); // no further than the content
    EXPECT_EQ(tv->ScrollX(), 19 + 244 - tv->ClientWidth());
    EXPECT_EQ(GetScrollPos(tv->Handle(), SB_HORZ), tv->ScrollX());
    n->SetText("short");
    Pump();
    // The short label fits the client width again, so the offset must fall back to 0.
    EXPECT_EQ(tv->ScrollX(), 0);
    EXPECT_FALSE(GetWindowLongA(tv->Handle(), GWL_STYLE) & WS_HSCROLL);
}

TEST_F(Bars, ListViewScrollsRowsAndColumns)
{
    auto *lv = Make<TListView>(220, 140);
    for (int i = 0; i < 3; ++i) {
        TListColumn *c = lv->Columns()->Add();
        c->SetCaption("C" + std::to_string(i));
        c->SetWidth(100);
    }
    form->Show();
    for (int i = 0; i < 12; ++i)
        lv->Items()->Add()->SetCaption("r" + std::to_string(i));
    Pump();
    DWORD style = GetWindowLongA(lv->Handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_TRUE(style & WS_HSCROLL);
    SCROLLINFO h = Info(lv, SB_HORZ);
    // Three columns of 100 pixels cover 0 to 299.
    EXPECT_EQ(h.nMax, 299);
    EXPECT_EQ(static_cast<int>(h.nPage), lv->ClientWidth());
    SendMessageA(lv->Handle(), WM_HSCROLL, SB_LINERIGHT, 0);
    EXPECT_EQ(GetScrollPos(lv->Handle(), SB_HORZ), 10);
    RECT hr;
    GetWindowRect(lv->HeaderHandle(), &hr);
    TPoint origin = lv->ClientToScreen(TPoint{0, 0});
    EXPECT_EQ(hr.left - origin.X, -10);                        // the header moves with the columns
    EXPECT_EQ(lv->GetItemAt(5, 19 + 8), lv->Items()->Item(0)); // the label now starts at -8
    SendMessageA(lv->Handle(), WM_HSCROLL, SB_RIGHT, 0);
    EXPECT_EQ(GetScrollPos(lv->Handle(), SB_HORZ), 300 - lv->ClientWidth());
    SendMessageA(lv->Handle(), WM_VSCROLL, SB_PAGEDOWN, 0);
    // Holds only while a full page remains below: with 12 rows, at most 6 may be visible, or the
    // top row would stop earlier.
    EXPECT_EQ(lv->TopItem()->Caption(), "r" + std::to_string(lv->VisibleRowCount()));
    EXPECT_EQ(GetScrollPos(lv->Handle(), SB_VERT), lv->VisibleRowCount());
    lv->Items()->Clear();
    Pump();
    EXPECT_FALSE(GetWindowLongA(lv->Handle(), GWL_STYLE) & WS_VSCROLL);
}

} // namespace
