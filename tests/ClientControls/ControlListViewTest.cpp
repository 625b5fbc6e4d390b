// The control list view: columns and rows from the cell sizes, where each
// cell lies, parking of the cells out of view, the scroll range and the
// scroll requests (line, page, thumb, ends, wheel), smooth scrolling on the
// fake clock, the tiled background moving with the content, and freeing the
// children.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StdKit.h"
#include "TableKit.h"
#include "ZRBControlListView.h"
#include "win/WinScroll.h"

using namespace vcl;
using namespace win;

namespace {

// A child that says when it is freed.
class TCell : public TGraphicControl
{
public:
    TCell(TComponent *AOwner, bool *Freed) : TGraphicControl(AOwner), FFreed(Freed) {}
    ~TCell() override
    {
        if (FFreed)
            *FFreed = true;
    }

private:
    bool *FFreed;
};

class ListView : public stdtest::StdFixture
{
protected:
    void SetUp() override
    {
        stdtest::StdFixture::SetUp();
        Host = NewForm(400, 300);
        Host->Show();
    }
    // A list view of W x H at the form's origin; its bar hidden unless Bar.
    TZRBControlListView *NewView(int W, int H, bool Bar = false)
    {
        auto *v = new TZRBControlListView(Host);
        v->SetBounds(0, 0, W, H);
        v->ScrollBar()->SetVisible(Bar);
        v->SetParent(Host);
        return v;
    }
    std::vector<TControl *> Fill(TZRBControlListView *V, int N)
    {
        std::vector<TControl *> cells;
        for (int i = 0; i < N; ++i) {
            cells.push_back(new TCell(V, nullptr));
            V->AddControl(cells.back());
        }
        return cells;
    }
    void Scroll(TZRBControlListView *V, int Code, int Pos = 0)
    {
        SendMessageA(V->Handle(), WM_VSCROLL, MAKEWPARAM(Code, Pos), 0);
        Pump();
    }

    TForm *Host = nullptr;
};

TEST_F(ListView, CreatedWithThePartsDefaults)
{
    TZRBControlListView v(nullptr);
    EXPECT_EQ(v.Width(), 200);
    EXPECT_EQ(v.Height(), 180);
    EXPECT_TRUE(v.DoubleBuffered);
    EXPECT_EQ(v.ControlWidth(), 100);
    EXPECT_EQ(v.ControlHeight(), 100);
    EXPECT_EQ(v.ControlHorzSpace(), 10);
    EXPECT_EQ(v.ControlVertSpace(), 10);
    EXPECT_EQ(v.BorderSpace(), 10);
    EXPECT_EQ(v.UserCount(), -1);
    EXPECT_FALSE(v.CenterSingle);
    EXPECT_EQ(v.ScrollBar()->Increment, 100);
    EXPECT_TRUE(v.ScrollBar()->Tracking);
    EXPECT_TRUE(v.ScrollBar()->Visible());
    EXPECT_FALSE(v.ScrollBar()->Smooth());
    EXPECT_EQ(v.ScrollBar()->Position(), 0);
    // Negative sizes are stored as 0.
    v.SetControlWidth(-5);
    v.SetBorderSpace(-1);
    EXPECT_EQ(v.ControlWidth(), 0);
    EXPECT_EQ(v.BorderSpace(), 0);
}

// At least one column whatever the sizes (no division by a zero cell).
TEST_F(ListView, ColumnsFromTheClientWidthAndTheCell)
{
    auto *v = NewView(400, 300);
    struct Case
    {
        int CellW, HSpace, Border, Columns;
    } cases[] = {
        {100, 10, 10, 3}, // (400 - 20 + 10) / 110 = 3.5
        {120, 10, 10, 3}, {130, 0, 0, 3},  {200, 0, 0, 2},  {401, 0, 0, 1},  {1000, 10, 10, 1},
        {0, 0, 10, 1},    {0, 0, 0, 1},    {10, -5, 0, 40} /* -5 is stored as 0 */, {1, 0, 0, 400},  {50, 10, 300, 1},
    };
    for (const Case &c : cases) {
        v->SetControlWidth(c.CellW);
        v->SetControlHorzSpace(c.HSpace);
        v->SetBorderSpace(c.Border);
        EXPECT_EQ(v->ColumnCount(), c.Columns) << c.CellW << " " << c.HSpace << " " << c.Border;
    }
}

TEST_F(ListView, CellsShareTheFreeWidthAndParkBelowTheView)
{
    auto *v = NewView(400, 300);
    auto cells = Fill(v, 7);
    // 3 columns of 100: gap (400 - 300) / 4 = 25; rows 110 apart from 10.
    EXPECT_EQ(v->RowCount(), 3);
    EXPECT_TRUE(cells[0]->BoundsRect() == TRect(25, 10, 125, 110));
    EXPECT_TRUE(cells[2]->BoundsRect() == TRect(275, 10, 375, 110));
    EXPECT_TRUE(cells[4]->BoundsRect() == TRect(150, 120, 250, 220));
    EXPECT_TRUE(cells[6]->BoundsRect() == TRect(25, 230, 125, 330)); // partly visible
    for (TControl *c : cells)
        EXPECT_EQ(c->Parent(), v);
    // Range: 2 * 10 + 110 * 3 - 10.
    EXPECT_EQ(v->ScrollBar()->Range(), 340);
    EXPECT_EQ(v->ScrollBar()->ScrollLimit(), 40);
    // Scrolled to the end: the first row is parked (Top = the view's height).
    v->ScrollBar()->SetPosition(1000);
    EXPECT_EQ(v->ScrollBar()->Position(), 40);
    EXPECT_TRUE(cells[6]->BoundsRect() == TRect(25, 190, 125, 290));
    EXPECT_TRUE(cells[0]->BoundsRect() == TRect(25, -30, 125, 70));
    v->SetControlVertSpace(100); // rows 200 apart: row 0 leaves the view
    v->ScrollBar()->SetPosition(110);
    EXPECT_EQ(cells[0]->Top(), 300);
    EXPECT_EQ(cells[0]->Left(), 25);
    EXPECT_EQ(cells[0]->Width(), 100);
    // A view narrower than a cell: one column, cells over both edges.
    v->SetControlVertSpace(10);
    v->SetWidth(80);
    EXPECT_EQ(v->ColumnCount(), 1);
    EXPECT_EQ(cells[0]->Left(), -10); // gap (80 - 100) / 2
}

TEST_F(ListView, EmptySingleAndCentredLists)
{
    auto *v = NewView(400, 300);
    EXPECT_EQ(v->RowCount(), 0);
    EXPECT_EQ(v->ScrollBar()->Range(), 10); // 2 * 10 - 10
    v->CenterSingle = true;
    auto cells = Fill(v, 1);
    EXPECT_TRUE(cells[0]->BoundsRect() == TRect(150, 100, 250, 200));
    // Two or more fall back to the grid.
    cells.push_back(Fill(v, 1)[0]);
    EXPECT_TRUE(cells[0]->BoundsRect() == TRect(25, 10, 125, 110));
    // Nil and listed controls are not added again.
    v->AddControl(nullptr);
    v->AddControl(cells[1]);
    EXPECT_EQ(v->Count(), 2);
    EXPECT_EQ(v->IndexOfControl(cells[1]), 1);
    EXPECT_EQ(v->IndexOfControl(v), -1);
}

TEST_F(ListView, ClearFreesEveryChildAndAFreedChildLeavesTheList)
{
    auto *v = NewView(400, 300);
    bool listed = false, unlisted = false, gone = false;
    auto *a = new TCell(v, &listed);
    v->AddControl(a);
    auto *b = new TCell(v, &gone);
    v->AddControl(b);
    // A child the page put there itself.
    auto *c = new TCell(v, &unlisted);
    c->SetParent(v);
    // The page frees one: the list forgets it, and laying out still works.
    delete b;
    EXPECT_TRUE(gone);
    EXPECT_EQ(v->Count(), 1);
    v->SetControlWidth(90);
    v->Clear();
    EXPECT_TRUE(listed);
    EXPECT_TRUE(unlisted);
    EXPECT_EQ(v->Count(), 0);
    EXPECT_EQ(v->ControlCount(), 0);
}

TEST_F(ListView, ScrollRequestsMoveWithinTheLimit)
{
    auto *v = NewView(400, 300, true);
    auto cells = Fill(v, 30); // 3 columns with the bar shown: 10 rows
    const int limit = v->ScrollBar()->ScrollLimit();
    ASSERT_GT(limit, 600);
    EXPECT_LT(v->ClientWidth(), 400); // the bar took its room
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(v->Handle(), SB_VERT, &si));
    EXPECT_EQ(si.nMax, v->ScrollBar()->Range());
    EXPECT_EQ(si.nPage, 301u);

    Scroll(v, SB_LINEDOWN);
    EXPECT_EQ(v->ScrollBar()->Position(), 100);
    EXPECT_EQ(cells[0]->Top(), 10 - 100);
    Scroll(v, SB_PAGEDOWN);
    EXPECT_EQ(v->ScrollBar()->Position(), 400);
    Scroll(v, SB_PAGEUP);
    Scroll(v, SB_LINEUP);
    Scroll(v, SB_LINEUP);
    EXPECT_EQ(v->ScrollBar()->Position(), 0);
    Scroll(v, SB_THUMBTRACK, 250);
    EXPECT_EQ(v->ScrollBar()->Position(), 250);
    EXPECT_EQ(GetScrollPos(v->Handle(), SB_VERT), 250);
    v->ScrollBar()->Tracking = false;
    Scroll(v, SB_THUMBTRACK, 10);
    EXPECT_EQ(v->ScrollBar()->Position(), 250);
    Scroll(v, SB_THUMBPOSITION, 20);
    EXPECT_EQ(v->ScrollBar()->Position(), 20);
    Scroll(v, SB_BOTTOM);
    EXPECT_EQ(v->ScrollBar()->Position(), limit);
    Scroll(v, SB_LINEDOWN);
    EXPECT_EQ(v->ScrollBar()->Position(), limit);
    Scroll(v, SB_TOP);
    EXPECT_EQ(v->ScrollBar()->Position(), 0);
    // A press focuses the view; the wheel then moves 5 pixels per notch,
    // down adds.
    POINT p = At(v, 2, 2);
    InputClick(p.x, p.y);
    Pump();
    EXPECT_TRUE(v->Focused());
    InjectMouseWheel(-240, p.x, p.y);
    Pump();
    EXPECT_EQ(v->ScrollBar()->Position(), 10);
    InjectMouseWheel(120, p.x, p.y);
    Pump();
    EXPECT_EQ(v->ScrollBar()->Position(), 5);
    // A hidden bar takes no requests.
    v->ScrollBar()->SetVisible(false);
    Scroll(v, SB_LINEDOWN);
    EXPECT_EQ(v->ScrollBar()->Position(), 5);
}

TEST_F(ListView, ScrollToControlGoesToItsRow)
{
    auto *v = NewView(400, 300);
    auto cells = Fill(v, 30); // 10 rows, range 1110, limit 810
    v->ScrollToControl(cells[13]);
    EXPECT_EQ(v->ScrollBar()->Position(), 444); // 4 / 10 * 1110
    v->ScrollToControl(cells[29]);
    EXPECT_EQ(v->ScrollBar()->Position(), 810); // clamped
    TCell stranger(nullptr, nullptr);
    v->ScrollToControl(&stranger);
    EXPECT_EQ(v->ScrollBar()->Position(), 810);
}

// Smooth: a line is 4 steps and a page 12, one now and one per 10 ms of
// the (fake) clock, the remainder in the last one.
TEST_F(ListView, SmoothScrollingStepsOnTheClock)
{
    auto *v = NewView(400, 300, true);
    Fill(v, 30);
    v->ScrollBar()->SetSmooth(true);
    EXPECT_EQ(v->ScrollBar()->PageIncrement(), 270);
    EXPECT_EQ(v->ScrollBar()->Increment, 27);
    Scroll(v, SB_LINEDOWN);
    std::vector<int> seen{v->ScrollBar()->Position()};
    for (int i = 0; i < 5; ++i) {
        Clock.Advance(9);
        Pump();
        EXPECT_EQ(v->ScrollBar()->Position(), seen.back()) << "early at step " << i;
        Clock.Advance(1);
        Pump();
        seen.push_back(v->ScrollBar()->Position());
    }
    EXPECT_EQ(seen, (std::vector<int>{6, 12, 18, 27, 27, 27}));
    EXPECT_FALSE(v->ScrollBar()->SmoothPending());

    // A page: 300 in 12 steps of 25.
    Scroll(v, SB_PAGEDOWN);
    EXPECT_EQ(v->ScrollBar()->Position(), 52);
    for (int i = 0; i < 11; ++i) {
        Clock.Advance(10);
        Pump();
    }
    EXPECT_EQ(v->ScrollBar()->Position(), 327);
    // A request while steps are due finishes them first.
    Scroll(v, SB_PAGEUP);
    Scroll(v, SB_LINEDOWN);
    EXPECT_EQ(v->ScrollBar()->Position(), 27 + 6);
    // A position set from outside drops the rest.
    v->ScrollBar()->SetPosition(100);
    Clock.Advance(50);
    Pump();
    EXPECT_EQ(v->ScrollBar()->Position(), 100);
    EXPECT_FALSE(v->ScrollBar()->SmoothPending());
}

// The background is tiled from y = -(Position mod h): the pattern moves
// with the content. The overlay shows the population.
TEST_F(ListView, TheBackgroundMovesWithTheContent)
{
    auto *v = NewView(120, 100);
    v->SetColor(0x323232);
    Fill(v, 4); // one column, range 450
    auto bg = std::make_unique<TPicture>();
    TBitmap *b = bg->Bitmap();
    b->SetPixelFormat(pf24bit);
    b->SetSize(8, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 8; ++x)
            b->Canvas()->SetPixel(x, y, RGB(30 * y, 20 * x, 100));
    v->SetBackground(bg.get());
    for (int pos : {0, 3, 7, 15}) {
        v->ScrollBar()->SetPosition(pos);
        const TSurface s = Shot(Host);
        // The strip between the cells' right edge and the view's.
        for (int y = 0; y < 100; ++y)
            for (int x = 112; x < 120; ++x)
                ASSERT_EQ(PixelToColor(s.Row(y)[x]), TColor(RGB(30 * ((y + pos) % 7), 20 * (x % 8), 100)))
                    << pos << " at " << x << "," << y;
    }
}

TEST_F(ListView, ThePopulationOverlay)
{
    auto *v = NewView(160, 140);
    v->SetColor(0x323232);
    v->OverlayPicture()->Assign(tablekit::FlatPicture(80, 90, 0x806040).get());
    v->SetUserCount(37);
    EXPECT_TRUE(kit::GoldenMatch(Shot(Host), "control_list_view_overlay"));
    v->SetUserCount(-1);
    const TSurface s = Shot(Host);
    EXPECT_EQ(PixelToColor(s.Row(40)[60]), TColor(0x323232));
}

} // namespace
