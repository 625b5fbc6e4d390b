// The skinned group box: its frame styles around the caption, the border
// colour from the skin or the form, transparency and the accelerator.
#include "CtrlFixture.h"
#include "OXGroupBox.h"
#include "win/WinFont.h"

using namespace ox;
using namespace vcl;

namespace {

// Checks a skinned group box through its properties, single rows of pixels and one golden picture.
// NewGroup puts a captioned box on the fixture's form. Row captures a box's window and turns one
// line of it into text, so that the gap in the top edge can be compared as a string. The pixel
// tests show and update the form before they capture anything.
class OXGroupBoxTest : public ctrlfix::ControlTest
{
protected:
    TOXGroupBox *NewGroup(int X, int Y, const std::string &Caption, int W = 130, int H = 60)
    {
        auto *g = Place<TOXGroupBox>(X, Y, W, H);
        g->SetCaption(Caption);
        return g;
    }
    // The border colour's pixels along one row of a window's picture.
    static std::string Row(TWinControl *C, int Y, TColor Border)
    {
        win::TSurface s;
        win::CaptureWindow(C->Handle(), s);
        std::string r;
        // One character stands for one pixel, so an index into the result is an x position in the
        // window.
        for (int x = 0; x < s.Width(); ++x)
            r += TColor(win::PixelToColor(s.Row(Y)[x])) == Border ? '#' : '.';
        return r;
    }
};

TEST_F(OXGroupBoxTest, DefaultsAndBorderColour)
{
    auto *g = new TOXGroupBox(Form.get());
    EXPECT_EQ(g->Width(), 150);
    EXPECT_EQ(g->Height(), 90);
    EXPECT_TRUE(g->DoubleBuffered);
    EXPECT_TRUE(g->ControlStyle & csAcceptsControls);
    EXPECT_FALSE(g->Transparent());
    EXPECT_EQ(g->FrameStyle(), fsRectangle);
    OXGroupBox::TSkinOptions *o = g->SkinOptions();
    EXPECT_EQ(o->BorderColor(), ctrlfix::SkinGroupBorder);
    o->SetBorderColor(clRed);
    EXPECT_EQ(o->BorderColor(), ctrlfix::SkinGroupBorder) << "no effect until AutoSetSkin is off";
    o->SetAutoSetSkin(false);
    EXPECT_EQ(o->BorderColor(), clRed);
    o->SetBorderColor(0);
    EXPECT_FALSE(o->IsColorStored(0)) << "black is the default: not stored";
    Mgr.SetActive(false);
    o->SetAutoSetSkin(true);
    EXPECT_EQ(o->BorderColor(), 0u) << "a skin without the key draws black";
    delete g;
}

TEST_F(OXGroupBoxTest, TopEdgeIsOpenAroundTheCaption)
{
    TOXGroupBox *g = NewGroup(10, 10, "Ab", 60, 40);
    TOXGroupBox *empty = NewGroup(80, 10, "", 60, 40);
    TOXGroupBox *line = NewGroup(150, 10, "Ab", 60, 40);
    line->SetFrameStyle(fsTopLine);
    Form->Show();
    Form->Update();
    const int th = g->Font()->Face()->Metrics().tmHeight;
    // The caption is measured on a bitmap's canvas with the box's own font, so the expected gap
    // follows the font in use.
    TBitmap b;
    b.Canvas()->Font()->Assign(g->Font());
    const int tw = b.Canvas()->TextWidth("Ab");
    // The top edge runs through the middle of the caption's line, not along the top of the window.
    const int y0 = th / 2;
    const TColor border = ctrlfix::SkinGroupBorder;
    // A line never draws its end point: the edge runs up to CL + 5 and
    // resumes after CL + 12 + TW.
    std::string top = Row(g, y0, border);
    // The edge covers x = 0 to 5, the gap of 7 + tw pixels starts at 6, and the line is back at 13
    // + tw. For a caption 20 pixels wide the gap is 6 to 32.
    EXPECT_EQ(top.substr(0, 6), "######");
    EXPECT_EQ(top.substr(6, size_t(7 + tw)), std::string(size_t(7 + tw), '.'));
    EXPECT_EQ(top[size_t(13 + tw)], '#');
    EXPECT_EQ(Row(empty, y0, border), "######......." + std::string(47, '#'))
        << "an empty caption leaves a 7-pixel gap";
    std::string lineTop = Row(line, y0, border);
    // The top line style has no stub at the left of the caption. With tw = 20, pixels 0 to 24 are
    // free and the remaining 35 of the 60 are drawn.
    EXPECT_EQ(lineTop.substr(0, size_t(5 + tw)), std::string(size_t(5 + tw), '.'));
    EXPECT_EQ(lineTop.substr(size_t(5 + tw)), std::string(size_t(60 - 5 - tw), '#'));
    // Row 39 is the last one of a box 40 pixels high, where a rectangle frame would have its
    // bottom edge.
    EXPECT_EQ(Row(line, 39, border), std::string(60, '.')) << "no frame below a top line";
}

TEST_F(OXGroupBoxTest, AcceleratorFocusesTheBox)
{
    TOXGroupBox *g = NewGroup(10, 10, "&Download");
    Form->Show();
    // The message goes straight to the box. The small d matches the capital marked in the caption,
    // and the answer 1 says that the key was handled.
    EXPECT_EQ(g->Perform(CM_DIALOGCHAR, 'd'), 1);
    EXPECT_TRUE(g->Focused());
    // A letter that is not the accelerator is answered with 0, which means not handled.
    EXPECT_EQ(g->Perform(CM_DIALOGCHAR, 'q'), 0);
}

TEST_F(OXGroupBoxTest, StatesAsGoldenImage)
{
    Form->SetColor(0x00F8F6F5);
    NewGroup(10, 10, "Download 下载");
    // The single ampersand marks the accelerator, while the doubled one stands for a literal
    // ampersand in the drawn text.
    NewGroup(150, 10, "&Accel && more");
    TOXGroupBox *line = NewGroup(10, 80, "Top line");
    line->SetFrameStyle(fsTopLine);
    TOXGroupBox *disabled = NewGroup(150, 80, "Disabled");
    disabled->SetEnabled(false);
    TOXGroupBox *clear = NewGroup(10, 140, "Transparent", 270, 50);
    clear->SetTransparent(true);
    Form->Show();
    Form->Update();
    win::TSurface img;
    ASSERT_TRUE(win::CaptureWindow(Form->Handle(), img));
    EXPECT_TRUE(kit::GoldenMatch(img, "oxgroupbox_states"));
}

} // namespace
