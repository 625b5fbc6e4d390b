// The beveler (border lines by side, inner border width, padding, skin
// border colour) and the round panel (smoothed corners).
#include "CtrlKit.h"
#include "OXBeveler.h"
#include "OXRoundPanel.h"

using namespace vcl;
using namespace win;
using namespace ox;
using ctrltest::CtrlFixture;

namespace {

// Checks a bordered container and a rounded panel by their property values, by the bounds a
// client-aligned child receives, and by screenshots compared with stored pictures. Put and Child
// build the control tree with the parent as owner, so deleting a parent takes its children along.
// Tests of defaults and limits use stack objects without owner or parent; tests of looks and focus
// need a shown form first.
class Panels : public CtrlFixture
{
protected:
    template <class T> T *Put(TWinControl *Parent, int X, int Y, int W, int H)
    {
        auto *p = new T(Parent);
        p->SetBounds(X, Y, W, H);
        p->SetParent(Parent);
        return p;
    }
    TCustomControl *Child(TWinControl *Parent)
    {
        auto *c = new TCustomControl(Parent);
        c->SetParent(Parent);
        // With alClient the child takes whatever area its parent leaves free, so its bounds reveal
        // the border and padding being tested.
        c->SetAlign(alClient);
        return c;
    }
};

TEST_F(Panels, BevelerDefaults)
{
    TOXBeveler b(nullptr);
    EXPECT_EQ(b.Width(), 150);
    EXPECT_EQ(b.Height(), 90);
    EXPECT_EQ(b.BorderWidth(), 2);
    EXPECT_EQ(b.BorderSides(), AllBorderSides);
    EXPECT_FALSE(b.Transparent());
    EXPECT_EQ(b.Color(), clWhite);
    EXPECT_FALSE(b.TabStop);
    EXPECT_TRUE(b.SkinOptions()->AutoSetSkin());
    EXPECT_EQ(b.SkinOptions()->GetColor(1), clNone);
    EXPECT_EQ(b.ControlStyle, TControlStyle(csAcceptsControls | csOpaque));
}

TEST_F(Panels, BorderWidthSidesAndPaddingPlaceTheChildren)
{
    TForm *f = NewForm();
    // Each expected rectangle is the 60 by 40 control cut on each side by the padding, plus the
    // line width where that side has a border. In the last row the left is 4 + 1 = 5, the top only
    // 1, the right 60 - 1 = 59 and the bottom 40 - 4 - 1 = 35.
    struct Case
    {
        int Width;
        TBorderSides Sides;
        int Pad;
        TRect Child;
    } cases[] = {
        {2, AllBorderSides, 0, TRect(2, 2, 58, 38)},
        {0, AllBorderSides, 3, TRect(3, 3, 57, 37)},
        {5, bsTop, 0, TRect(0, 5, 60, 40)},
        {4, bsLeft | bsBottom, 1, TRect(5, 1, 59, 35)},
    };
    for (const Case &c : cases) {
        auto *b = Put<TOXBeveler>(f, 0, 0, 60, 40);
        auto *child = Child(b);
        // The child is already aligned when these setters run, so they must realign it themselves.
        b->SetBorderSides(c.Sides);
        b->SetBorderWidth(c.Width);
        for (int i = 0; i < 4; ++i)
            b->Padding()->SetValue(i, c.Pad);
        EXPECT_EQ(child->BoundsRect(), c.Child) << c.Width << " " << c.Sides;
        delete b;
    }
}

TEST_F(Panels, BevelerLooks)
{
    TForm *f = NewForm(200, 70);
    f->SetColor(RGB(120, 160, 120));
    Put<TOXBeveler>(f, 5, 5, 40, 25); // skin colour, all sides
    auto *top = Put<TOXBeveler>(f, 50, 5, 40, 25);
    top->SetBorderWidth(5);
    top->SetBorderSides(bsTop);
    top->SetColor(RGB(255, 255, 200));
    auto *none = Put<TOXBeveler>(f, 95, 5, 40, 25);
    none->SetBorderWidth(0);
    auto *clear = Put<TOXBeveler>(f, 140, 5, 40, 25);
    clear->SetTransparent(true);
    auto *own = Put<TOXBeveler>(f, 5, 35, 40, 25);
    // The automatic skin colour is switched off before a colour is set, so the blue one holds
    // through painting.
    own->SkinOptions()->SetAutoSetSkin(false);
    own->SkinOptions()->SetBorderColor(RGB(0, 0, 255));
    EXPECT_TRUE(own->SkinOptions()->IsBorderColorStored());
    f->Show();
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "oxbeveler"));
    EXPECT_EQ(own->SkinOptions()->BorderColor(), RGB(0, 0, 255));
    // Turning the automatic mode back on replaces the blue with the skin's colour.
    own->SkinOptions()->SetAutoSetSkin(true);
    EXPECT_EQ(own->SkinOptions()->BorderColor(), RGB(200, 0, 0));
    // A skin without the key gives black lines.
    LoadSkin("<?xml version=\"1.0\"?>\n<Skin><System><Other/></System></Skin>");
    EXPECT_EQ(own->SkinOptions()->BorderColor(), TColor(0));
}

TEST_F(Panels, FocusOnATabStopBevelerGoesToItsFirstChild)
{
    TForm *f = NewForm();
    auto *b = Put<TOXBeveler>(f, 0, 0, 100, 60);
    b->TabStop = true;
    auto *inner = new TCustomControl(f);
    inner->TabStop = true;
    inner->SetBounds(5, 5, 20, 20);
    inner->SetParent(b);
    f->Show();
    b->SetFocus();
    // The focus is checked only after pending messages have been handled.
    Pump();
    EXPECT_TRUE(inner->Focused());
}

TEST_F(Panels, RoundPanelCurvatureIsClamped)
{
    TOXRoundPanel p(nullptr);
    EXPECT_EQ(p.Curvature(), 7);
    EXPECT_EQ(p.Width(), 150);
    EXPECT_EQ(p.Height(), 100);
    EXPECT_EQ(p.Color(), clWhite);
    EXPECT_TRUE(p.DoubleBuffered);
    // The setter limits values to 0 through 20 instead of rejecting them.
    p.SetCurvature(25);
    EXPECT_EQ(p.Curvature(), 20);
    p.SetCurvature(-3);
    EXPECT_EQ(p.Curvature(), 0);
}

TEST_F(Panels, RoundPanelCornersBlendIntoTheParent)
{
    TForm *f = NewForm(160, 50);
    f->SetColor(RGB(40, 60, 160));
    const int curves[] = {0, 3, 7, 20};
    for (int i = 0; i < 4; ++i) {
        // Panels 34 wide at a step of 38 leave 4 pixels of the form showing between neighbours.
        auto *p = Put<TOXRoundPanel>(f, 5 + i * 38, 5, 34, 40);
        p->SetCurvature(curves[i]);
        p->SetColor(RGB(250, 240, 200));
    }
    f->Show();
    TSurface s = Shot(f);
    EXPECT_TRUE(kit::GoldenMatch(s, "oxroundpanel"));
    // Square corners with curvature 0; the parent's colour outside a round one.
    EXPECT_EQ(PixelToColor(s.Row(5)[5]), RGB(250, 240, 200));
    // Index 2 has curvature 7 and starts at 5 + 2 * 38 = 81, so this is its top left corner pixel.
    EXPECT_EQ(PixelToColor(s.Row(5)[5 + 2 * 38]), RGB(40, 60, 160));
}

} // namespace
