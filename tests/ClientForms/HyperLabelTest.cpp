// The hyperlink label through the headless presenter and the test font: the
// hand cursor, the hover colour and the line under the text while the
// pointer is over it, the size that leaves the line its row, and a disabled
// label that never underlines.
#include <gtest/gtest.h>

#include "HyperLabel.h"
#include "StdKit.h"

using namespace vcl;

namespace {

constexpr TColor FontColour = clMaroon;
// Test font: a cell is 13 pixels high, so the line under the text is row 13.
constexpr int LineRow = 13;

class HyperLabelTest : public stdtest::StdFixture
{
protected:
    THyperLabel *NewLabel(const std::string &Caption)
    {
        Form = NewForm(200, 80);
        auto *label = new THyperLabel(Form);
        label->SetParent(Form);
        label->SetLeft(10);
        label->SetTop(10);
        label->Font()->SetColor(FontColour);
        label->SetCaption(Caption);
        label->OnMouseEnter = [this](TObject *) { Log.push_back("enter"); };
        label->OnMouseLeave = [this](TObject *) { Log.push_back("leave"); };
        Form->Show();
        Pump();
        return label;
    }
    void PointAt(TControl *Control, int X, int Y)
    {
        const win::POINT p = At(Control, X, Y);
        win::InjectMouseMove(p.x, p.y);
        Pump();
    }
    // The colour at a client point of Label.
    win::COLORREF At(const win::TSurface &Shot, TControl *Label, int X, int Y)
    {
        return win::PixelToColor(Shot.Row(Label->Top() + Y)[Label->Left() + X]);
    }
    using stdtest::StdFixture::At;
    TForm *Form = nullptr;
};

TEST_F(HyperLabelTest, HoverRecoloursTheTextAndUnderlinesIt)
{
    struct Case
    {
        TColor Hover;
        win::COLORREF Text; // a glyph pixel while hovering
    } cases[] = {
        {clBlue, 0xFF0000},        // the default hover colour
        {clGreen, 0x008000},       // another one
        {clNone, FontColour},      // no hover colour: the font's, still underlined
    };
    for (const Case &c : cases) {
        THyperLabel *label = NewLabel("ab");
        label->HoverStyle()->SetColor(c.Hover);
        EXPECT_EQ(label->Cursor(), crHandPoint);
        win::TSurface before = Shot(Form);
        EXPECT_EQ(At(before, label, 1, 2), FontColour);
        EXPECT_EQ(At(before, label, 3, LineRow), win::COLORREF(ColorToRGB(clBtnFace)));

        PointAt(label, 3, 3);
        EXPECT_TRUE(label->Hovering());
        win::TSurface over = Shot(Form);
        EXPECT_EQ(At(over, label, 1, 2), c.Text) << c.Hover;
        for (int x : {0, 5, label->Width() - 1})
            EXPECT_EQ(At(over, label, x, LineRow), c.Text) << c.Hover << " at " << x;
        EXPECT_FALSE(label->Font()->Style().Contains(fsUnderline)) << "the line is drawn, not the font's";

        PointAt(Form, 150, 60);
        EXPECT_FALSE(label->Hovering());
        EXPECT_EQ(label->Font()->Color(), FontColour);
        win::TSurface after = Shot(Form);
        EXPECT_EQ(At(after, label, 1, 2), FontColour);
        EXPECT_EQ(At(after, label, 3, LineRow), win::COLORREF(ColorToRGB(clBtnFace)));
    }
    EXPECT_EQ(Log, (std::vector<std::string>{"enter", "leave", "enter", "leave", "enter", "leave"}));
}

TEST_F(HyperLabelTest, AutoSizeLeavesTheLineItsRowAndKeepsARightEdge)
{
    THyperLabel *label = NewLabel("abc");
    EXPECT_EQ(label->Width(), 18);
    EXPECT_EQ(label->Height(), 14); // 13 + the line's row
    label->HoverStyle()->SetStyle(TFontStyles{});
    EXPECT_EQ(label->Height(), 13);

    label->SetAlignment(taRightJustify);
    const int right = label->Left() + label->Width();
    label->SetCaption("abcdef");
    EXPECT_EQ(label->Width(), 36);
    EXPECT_EQ(label->Left() + label->Width(), right);
}

TEST_F(HyperLabelTest, ADisabledLabelIsNeverUnderlined)
{
    THyperLabel *label = NewLabel("ab");
    label->SetEnabled(false);
    PointAt(label, 3, 3);
    win::TSurface over = Shot(Form);
    for (int x : {0, 5, label->Width() - 1})
        EXPECT_EQ(At(over, label, x, LineRow), win::COLORREF(ColorToRGB(clBtnFace))) << x;
}

} // namespace
