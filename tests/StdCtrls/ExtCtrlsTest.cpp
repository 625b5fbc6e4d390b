// The panel's client area, the image's placement of its picture and its
// canvas, the shape's pen and brush, Frame3D.
#include "vcl/ExtCtrls.h"
#include "StdKit.h"

using namespace vcl;
using namespace win;
using stdtest::StdFixture;

namespace {

// Checks panels, images, shapes and Frame3D in two ways: some tests set properties and compare the
// rectangles and flags that result, others draw and compare pixels. The pixel tests on controls
// put the control on a form, render it with Shot and read the result at form coordinates, so a
// control's position has to be added to the point looked at inside it. Controls given a form as
// owner are left to it, while those built with nullptr live on the stack and are never shown.
class ExtCtrls : public StdFixture
{
};

TEST_F(ExtCtrls, PanelClientAreaLeavesRoomForBevelsAndBorder)
{
    struct Case
    {
        TPanelBevel Outer, Inner;
        int BevelWidth, BorderWidth, Inset;
    };
    // The inset is BorderWidth plus BevelWidth for each bevel that is not bvNone. Raised and
    // lowered at width 2 give 2 + 2 + 0 = 4. bvSpace takes room like the drawn bevels, so none and
    // space at width 3 with border 1 give 3 + 1 = 4.
    const Case cases[] = {{bvRaised, bvNone, 1, 0, 1},  {bvNone, bvNone, 1, 0, 0},  {bvRaised, bvLowered, 2, 0, 4},
                          {bvLowered, bvNone, 1, 3, 4}, {bvNone, bvSpace, 3, 1, 4}, {bvRaised, bvRaised, 1, 2, 4}};
    TForm *f = NewForm();
    for (const Case &c : cases) {
        auto *p = new TPanel(f);
        p->SetBounds(10, 10, 100, 60);
        p->SetParent(f);
        p->SetBevelOuter(c.Outer);
        p->SetBevelInner(c.Inner);
        p->SetBevelWidth(c.BevelWidth);
        p->SetBorderWidth(c.BorderWidth);
        auto *child = new TPanel(f);
        child->SetAlign(alClient);
        // The child is parented after the bevels and border are set, so its alClient bounds show
        // the panel's final client area. With an inset of 4 it gets (4, 4, 96, 56) inside the 100
        // x 60 panel.
        child->SetParent(p);
        EXPECT_EQ(child->BoundsRect(), TRect(c.Inset, c.Inset, 100 - c.Inset, 60 - c.Inset))
            << c.Outer << " " << c.Inner << " " << c.BevelWidth << " " << c.BorderWidth;
        delete p;
    }
}

TEST_F(ExtCtrls, PanelDefaults)
{
    TForm *f = NewForm();
    TPanel p(nullptr);
    EXPECT_EQ(p.Width(), 185);
    EXPECT_EQ(p.Height(), 41);
    EXPECT_EQ(p.Alignment(), taCenter);
    EXPECT_EQ(p.BevelOuter(), bvRaised);
    EXPECT_EQ(p.BevelInner(), bvNone);
    EXPECT_EQ(p.Color(), clBtnFace);
    EXPECT_TRUE(p.ControlStyle & csAcceptsControls);
    p.SetBevelWidth(0); // at least one
    EXPECT_EQ(p.BevelWidth(), 1);
    (void)f;
}

TEST_F(ExtCtrls, PanelWithASingleBorderHasAWindowBorder)
{
    TForm *f = NewForm();
    auto *p = new TPanel(f);
    p->SetBounds(10, 10, 100, 60);
    p->SetParent(f);
    f->Show();
    EXPECT_FALSE(GetWindowLongA(p->Handle(), GWL_STYLE) & WS_BORDER);
    p->SetBorderStyle(bsSingle);
    // The handle is asked for again after the change, so the check holds whether the panel
    // restyles its window or makes a new one.
    EXPECT_TRUE(GetWindowLongA(p->Handle(), GWL_STYLE) & WS_BORDER);
    RECT r;
    GetClientRect(p->Handle(), &r);
    // The border takes one pixel on both sides: 100 - 2 = 98.
    EXPECT_EQ(r.right, 98);
}

TEST_F(ExtCtrls, Frame3DDrawsNestedFramesAndShrinksTheRect)
{
    TBitmap b;
    b.SetSize(10, 8);
    b.Canvas()->Brush()->SetColor(clWhite);
    // A white ground lets the last check tell untouched pixels from the red and blue of the
    // frames.
    b.Canvas()->FillRect(TRect(0, 0, 10, 8));
    TRect r(0, 0, 10, 8);
    // Width 2 means two one-pixel frames, the second one pixel further in. The rectangle is passed
    // by reference and comes back as what is left inside them: 10 x 8 becomes (2, 2, 8, 6).
    Frame3D(b.Canvas(), r, clRed, clBlue, 2);
    EXPECT_EQ(r, TRect(2, 2, 8, 6));
    auto at = [&](int X, int Y) { return b.Canvas()->Pixels(X, Y); };
    EXPECT_EQ(at(0, 0), clRed);
    EXPECT_EQ(at(0, 6), clRed);
    EXPECT_EQ(at(0, 7), clBlue); // the bottom colour wins the bottom-left corner
    EXPECT_EQ(at(9, 0), clBlue);
    EXPECT_EQ(at(9, 7), clBlue);
    // The inner frame spans (1, 1) to (8, 6), so these two pixels are its top-left and
    // bottom-right corners.
    EXPECT_EQ(at(1, 1), clRed);
    EXPECT_EQ(at(8, 6), clBlue);
    EXPECT_EQ(at(2, 2), clWhite);
}

// ---------------------------------------------------------------- image

TEST_F(ExtCtrls, ImagePlacesItsPicture)
{
    struct Case
    {
        bool Stretch, Center, Proportional;
        int PicW, PicH;
        // Expected placement in the control's own coordinates. It may reach outside the control:
        // 200 x 100 centred without scaling starts at (100 - 200) / 2 = -50 and (50 - 100) / 2 =
        // -25.
        TRect Dest;
    };
    // control 100 x 50
    const Case cases[] = {
        {false, false, false, 40, 20, TRect(0, 0, 40, 20)}, {false, true, false, 40, 20, TRect(30, 15, 70, 35)},
        {true, false, false, 40, 20, TRect(0, 0, 100, 50)}, {true, false, true, 40, 10, TRect(0, 0, 100, 25)},
        {true, true, true, 40, 10, TRect(0, 12, 100, 37)},  {true, true, true, 10, 40, TRect(44, 0, 56, 50)},
        {false, false, true, 40, 20, TRect(0, 0, 40, 20)},  {false, false, true, 200, 50, TRect(0, 0, 100, 25)},
        {false, true, true, 50, 200, TRect(44, 0, 56, 50)}, {false, true, false, 200, 100, TRect(-50, -25, 150, 75)},
        {true, false, true, 100, 100, TRect(0, 0, 50, 50)}, {true, true, false, 0, 0, TRect(0, 0, 100, 50)},
    };
    TForm *f = NewForm();
    // Proportional scaling uses the smaller of the two ratios and rounds down. For 10 x 40
    // stretched, 50 / 40 = 1.25 gives 12 x 50, centred at (100 - 12) / 2 = 44. Without Stretch it
    // shrinks but does not enlarge: 200 x 50 becomes 100 x 25, while 40 x 20 keeps its size.
    for (const Case &c : cases) {
        TImage img(nullptr);
        img.SetBounds(0, 0, 100, 50);
        (void)f;
        // The 0 x 0 case leaves the picture empty, and a stretched image then still reports the
        // whole control.
        if (c.PicW > 0) {
            TBitmap b;
            b.SetSize(c.PicW, c.PicH);
            // The bitmap goes out of scope before DestRect is called, so the image must not depend
            // on the object passed in here.
            img.Picture()->SetGraphic(&b);
        }
        img.SetStretch(c.Stretch);
        img.SetCenter(c.Center);
        img.SetProportional(c.Proportional);
        EXPECT_EQ(img.DestRect(), c.Dest) << c.Stretch << c.Center << c.Proportional << " " << c.PicW << "x" << c.PicH;
    }
}

TEST_F(ExtCtrls, ImageCanvasDrawsIntoABitmapOfTheControlsSize)
{
    TForm *f = NewForm();
    auto *img = new TImage(f);
    img->SetBounds(20, 20, 30, 16);
    img->SetParent(f);
    f->Show();
    Pump();
    // The image has no picture yet. Asking for its canvas is what creates the bitmap, so the
    // checks on the graphic and its size have to come after this call.
    TCanvas *c = img->Canvas();
    ASSERT_NE(dynamic_cast<TBitmap *>(img->Picture()->Graphic()), nullptr);
    EXPECT_EQ(img->Picture()->Width(), 30);
    EXPECT_EQ(img->Picture()->Height(), 16);
    c->Brush()->SetColor(clRed);
    c->FillRect(TRect(0, 0, 30, 16));
    TSurface s = Shot(f);
    // The image starts at (20, 20), so this is its middle, point (15, 8).
    EXPECT_EQ(PixelToColor(s.Row(20 + 8)[20 + 15]), RGB(255, 0, 0));
    // a later drawing shows without anything else
    c->Brush()->SetColor(clBlue);
    // The canvas fetched before the first shot is used again. The next shot must show the new
    // corner and still have red in the middle, so the bitmap is kept between paints.
    c->FillRect(TRect(0, 0, 5, 5));
    s = Shot(f);
    EXPECT_EQ(PixelToColor(s.Row(21)[21]), RGB(0, 0, 255));
    EXPECT_EQ(PixelToColor(s.Row(20 + 8)[20 + 15]), RGB(255, 0, 0));
}

TEST_F(ExtCtrls, ImageCanvasNeedsABitmap)
{
    TImage img(nullptr);
    TIcon icon;
    img.Picture()->SetGraphic(&icon);
    // A picture that is not a bitmap offers nothing to draw on, so Canvas throws instead of
    // returning.
    EXPECT_THROW(img.Canvas(), EInvalidOperation);
}

TEST_F(ExtCtrls, ImageAutoSizeTakesThePicturesSize)
{
    TImage img(nullptr);
    img.SetBounds(5, 6, 100, 100);
    img.SetAutoSize(true);
    TBitmap b;
    b.SetSize(33, 22);
    img.Picture()->SetGraphic(&b);
    // The top-left corner stays and the size follows the picture: 5 + 33 = 38 and 6 + 22 = 28.
    EXPECT_EQ(img.BoundsRect(), TRect(5, 6, 38, 28));
}

TEST_F(ExtCtrls, ImageIsOpaqueOnlyWhenItsPictureCoversIt)
{
    TImage img(nullptr);
    img.SetBounds(0, 0, 20, 20);
    // With no picture there is nothing to cover the background. The flag has to follow the
    // picture, Transparent and the placement as they change, which the steps below go through in
    // turn.
    EXPECT_FALSE(img.ControlStyle & csOpaque);
    TBitmap b;
    b.SetSize(20, 20);
    img.Picture()->SetGraphic(&b);
    EXPECT_TRUE(img.ControlStyle & csOpaque);
    img.SetTransparent(true);
    EXPECT_FALSE(img.ControlStyle & csOpaque);
    EXPECT_TRUE(img.Picture()->Graphic()->Transparent());
    img.SetTransparent(false);
    img.SetCenter(true);
    // A 10 x 10 picture centred in the 20 x 20 control leaves a margin where the parent shows
    // through.
    b.SetSize(10, 10);
    img.Picture()->SetGraphic(&b);
    EXPECT_FALSE(img.ControlStyle & csOpaque);
}

TEST_F(ExtCtrls, TransparentImageShowsWhatIsBehindItsKeyColour)
{
    TForm *f = NewForm();
    f->SetColor(clYellow);
    auto *img = new TImage(f);
    img->SetBounds(10, 10, 20, 20);
    img->SetParent(f);
    TCanvas *c = img->Canvas();
    c->Brush()->SetColor(clFuchsia);
    c->FillRect(TRect(0, 0, 20, 20));
    c->Brush()->SetColor(clNavy);
    // The navy square stops short of the edges, so the bottom-left pixel stays fuchsia and that
    // becomes the colour left out.
    c->FillRect(TRect(5, 5, 15, 15));
    // the bottom-left pixel gives the transparent colour
    img->SetTransparent(true);
    f->Show();
    TSurface s = Shot(f);
    // Form point (12, 12) is image point (2, 2), in the fuchsia margin, so the form's yellow
    // shows. Point (20, 20) is image point (10, 10), inside the navy square.
    EXPECT_EQ(PixelToColor(s.Row(12)[12]), ColorToRGB(clYellow));
    EXPECT_EQ(PixelToColor(s.Row(20)[20]), ColorToRGB(clNavy));
}

// ---------------------------------------------------------------- shape

TEST_F(ExtCtrls, ShapeRepaintsWhenItsPenOrBrushChanges)
{
    TForm *f = NewForm();
    f->SetColor(clWhite);
    auto *s = new TShape(f);
    s->SetBounds(10, 10, 40, 20);
    s->SetParent(f);
    f->Show();
    TSurface shot = Shot(f);
    EXPECT_EQ(PixelToColor(shot.Row(10)[10]), ColorToRGB(clBlack)); // pen
    EXPECT_EQ(PixelToColor(shot.Row(20)[30]), ColorToRGB(clWhite)); // brush
    s->Brush()->SetColor(clLime);
    // Nothing asks the shape to repaint here. The next shot shows the new colours only if changes
    // to the pen and brush objects reach the control that owns them.
    s->Pen()->SetColor(clRed);
    shot = Shot(f);
    EXPECT_EQ(PixelToColor(shot.Row(10)[10]), ColorToRGB(clRed));
    EXPECT_EQ(PixelToColor(shot.Row(20)[30]), ColorToRGB(clLime));
    s->SetShape(stCircle); // a 20 x 20 circle centred in the 40 x 20 box
    shot = Shot(f);
    // The circle covers x from 20 to 40 on the form, so x = 12 is inside the control's box but
    // outside the circle and shows the form's white.
    EXPECT_EQ(PixelToColor(shot.Row(20)[12]), ColorToRGB(clWhite));
    EXPECT_EQ(PixelToColor(shot.Row(20)[30]), ColorToRGB(clLime));
}

} // namespace
