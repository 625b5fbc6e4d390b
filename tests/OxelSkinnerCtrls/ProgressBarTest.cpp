// The progress bar: value limits, the selection rectangle in progress and
// scroll mode, the caption's alignment, the scroll timer and the skin cache.
#include "CtrlKit.h"
#include "OXProgressBar.h"

using namespace vcl;
using namespace win;
using namespace ox;
using ctrltest::CtrlFixture;

namespace {

class Progress : public CtrlFixture
{
protected:
    TOXProgressBar *Put(TWinControl *Parent, int X, int Y, const std::string &Key = "Test.Progress")
    {
        auto *b = new TOXProgressBar(Parent);
        b->SetBounds(X, Y, 104, 16);
        b->SetNamePathStr(Key);
        b->SetParent(Parent);
        return b;
    }
    // Columns of the bar's middle row that the selection covers: the
    // selection picture is blue over the yellow selection colour, the
    // background grey (shoot without captions).
    static int SelectedColumns(const TSurface &S, TControl *Bar)
    {
        int n = 0;
        const int y = Bar->Top() + Bar->Height() / 2;
        for (int x = Bar->Left(); x < Bar->Left() + Bar->Width(); ++x) {
            const TPixel p = S.Row(y)[x];
            if ((p & 0xFF) > ((p >> 16) & 0xFF) + 20 || PixelToColor(p) == RGB(250, 230, 120))
                ++n;
        }
        return n;
    }
};

TEST_F(Progress, Defaults)
{
    TOXProgressBar b(nullptr);
    EXPECT_EQ(b.Width(), 100);
    EXPECT_EQ(b.Height(), 20);
    EXPECT_EQ(b.Min(), 0);
    EXPECT_EQ(b.Max(), 10);
    EXPECT_EQ(b.Position(), 0);
    EXPECT_EQ(b.Margin(), 5);
    EXPECT_EQ(b.ScrollInterval(), 100);
    EXPECT_EQ(b.ScrollPosition(), -1);
    EXPECT_EQ(b.Alignment(), taLeftJustify);
    EXPECT_FALSE(b.TabStop);
    EXPECT_TRUE(b.DoubleBuffered);
    EXPECT_EQ(b.ControlStyle, TControlStyle(0));
}

TEST_F(Progress, LimitsAndPosition)
{
    TOXProgressBar b(nullptr);
    b.SetMin(-5);
    EXPECT_EQ(b.Min(), 0);
    b.SetMin(50);
    EXPECT_EQ(b.Min(), 10); // cut down to Max
    b.SetMin(0);
    b.SetPosition(50);
    EXPECT_EQ(b.Position(), 10);
    b.SetMax(100);
    EXPECT_EQ(b.Position(), 10); // not re-clamped
    b.SetMin(20);
    b.SetMax(5);
    EXPECT_EQ(b.Max(), 20); // raised to Min
    b.SetMax(-1);
    EXPECT_EQ(b.Max(), 20);
    b.SetPosition(-3);
    EXPECT_EQ(b.Position(), 20);
}

TEST_F(Progress, ValuesAndCaptions)
{
    TForm *f = NewForm(224, 100);
    struct
    {
        int Min, Max, Pos;
        TAlignment Align;
        const char *Caption;
        int Selected; // columns, with 2-pixel margins on a 104-pixel bar
    } rows[] = {
        {0, 10, 0, taLeftJustify, "Zero", 0},     {0, 10, 5, taCenter, "Half", 50},
        {0, 10, 10, taRightJustify, "Full", 100}, {4, 4, 4, taCenter, "Min=Max", 0},
        {0, 3, 1, taLeftJustify, "", 33},
    };
    std::vector<TOXProgressBar *> bars;
    int i = 0;
    for (const auto &r : rows) {
        auto *b = Put(f, 5 + (i % 2) * 110, 5 + (i / 2) * 22);
        b->SetMax(r.Max);
        b->SetMin(r.Min);
        b->SetPosition(r.Pos);
        b->SetAlignment(r.Align);
        b->SetCaption(r.Caption);
        bars.push_back(b);
        ++i;
    }
    f->Show();
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "oxprogress_values"));
    for (auto *b : bars)
        b->SetCaption("");
    TSurface s = Shot(f);
    for (size_t k = 0; k < bars.size(); ++k)
        EXPECT_EQ(SelectedColumns(s, bars[k]), rows[k].Selected) << k;
}

TEST_F(Progress, ScrollModeRunsTheSegmentRoundOnTheTimer)
{
    TForm *f = NewForm(120, 30);
    auto *b = Put(f, 5, 5);
    b->SetScrollInterval(30);
    f->Show();
    b->SetScroll(true);
    ASSERT_TRUE(b->Scrolling());
    std::vector<int> seen;
    for (int t = 0; t < 12; ++t) {
        Clock.Advance(30);
        Pump();
        seen.push_back(b->ScrollPosition());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1}));
    // A new interval restarts the timer and keeps the segment where it is.
    b->SetScrollInterval(200);
    EXPECT_EQ(b->ScrollPosition(), 1);
    Clock.Advance(100);
    Pump();
    EXPECT_EQ(b->ScrollPosition(), 1);
    Clock.Advance(100);
    Pump();
    EXPECT_EQ(b->ScrollPosition(), 2);
    // Position 2 of 10 on 100 inner pixels: 20, and the segment is 20 wide.
    b->SetCaption("Wait");
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "oxprogress_scroll"));
    b->SetCaption("");
    TSurface s = Shot(f);
    EXPECT_EQ(SelectedColumns(s, b), 20);
    b->SetScroll(false);
    EXPECT_FALSE(b->Scrolling());
    Clock.Advance(1000);
    Pump();
    EXPECT_EQ(b->ScrollPosition(), 2);
    b->SetScroll(true); // continues where it was
    Clock.Advance(200);
    Pump();
    EXPECT_EQ(b->ScrollPosition(), 3);
}

TEST_F(Progress, SkinValuesAreReReadAfterANewSkin)
{
    TForm *f = NewForm(120, 30);
    auto *b = Put(f, 5, 5);
    b->SetPosition(10);
    f->Show();
    Shot(f);
    EXPECT_EQ(b->SkinCacher()->SelBarColor(), RGB(250, 230, 120));
    EXPECT_EQ(b->SkinCacher()->Margins[0], 2);
    std::string xml = ctrltest::TestSkinXml();
    xml.replace(xml.find("250,230,120"), 11, "10,20,30");
    LoadSkin(xml);
    EXPECT_EQ(b->SkinCacher()->SelBarColor(), RGB(10, 20, 30));
    // Another key reads that key's values at once.
    b->SetNamePathStr("Test.NoSuchBar");
    EXPECT_EQ(b->SkinCacher()->SelBarColor(), TColor(0));
    EXPECT_EQ(b->SkinCacher()->Margins[0], 0);
}

} // namespace
