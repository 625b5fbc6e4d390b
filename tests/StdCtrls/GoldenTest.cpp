// Golden images of the standard controls with the test font, in their
// normal, focused and disabled states (tests/data/golden/std_*.png).
#include "StdKit.h"
#include "vcl/ExtCtrls.h"
#include "vcl/PageCtrls.h"
#include "vcl/StdCtrls.h"

using namespace vcl;
using namespace win;
using stdtest::StdFixture;

namespace {

// "确定" in GBK: two double-width characters.
const char *const Chinese = "\xc8\xb7\xb6\xa8";

// Renders forms full of controls and compares the pictures with stored ones. Each test places its
// controls at fixed coordinates, puts them in the states to be covered, shows the form and hands a
// shot of it to GoldenMatch with the name of the image. Positions, captions, colours and the focus
// are all part of the result, so changing one of them calls for a new golden image. Where two
// images come from one form, the second differs by where the focus is.
class Golden : public StdFixture
{
protected:
    // Creates a control owned by its parent, and sets its bounds and caption before parenting it.
    // The typed pointer returned lets a test set the rest in place. Labels are placed with a size
    // of 0 x 0 where they are to size themselves to their text.
    template <class T> T *Put(TWinControl *Parent, int X, int Y, int W, int H, const std::string &Caption = "")
    {
        auto *c = new T(Parent);
        c->SetBounds(X, Y, W, H);
        c->SetCaption(Caption);
        c->SetParent(Parent);
        return c;
    }
};

TEST_F(Golden, Buttons)
{
    TForm *f = NewForm(200, 100);
    auto *normal = Put<TButton>(f, 5, 5, 60, 23, "&Normal");
    auto *def = Put<TButton>(f, 70, 5, 60, 23, Chinese);
    def->SetDefault(true);
    auto *off = Put<TButton>(f, 135, 5, 60, 23, "Off");
    off->SetEnabled(false);
    auto *pushed = Put<TButton>(f, 5, 35, 60, 23, "Pushed");
    auto *focus = Put<TButton>(f, 70, 35, 60, 23, "Focus");
    // This one is 40 high instead of 23, which leaves room for the caption to wrap within 60
    // pixels.
    auto *multi = Put<TButton>(f, 135, 35, 60, 40, "Two lines here");
    multi->SetWordWrap(true);
    auto *box = Put<TCheckBox>(f, 5, 80, 90, 17, "box");
    f->Show();
    // The focus goes to the check box because a focused button would take over the default look.
    // This way the first image shows it on the button marked with SetDefault.
    box->SetFocus();
    Pump();
    // BM_SETSTATE gives the pressed look without a mouse, so nothing is captured or clicked. It is
    // sent to the window, so the form is shown first.
    SendMessageA(pushed->Handle(), BM_SETSTATE, TRUE, 0);
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "std_buttons_default"));
    focus->SetFocus(); // the focused button is the one Return presses now
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "std_buttons_focused"));
    (void)normal;
}

TEST_F(Golden, CheckBoxesAndRadioButtons)
{
    TForm *f = NewForm(220, 130);
    f->SetColor(clWhite);
    Put<TCheckBox>(f, 5, 5, 100, 17, "Unchecked");
    Put<TCheckBox>(f, 5, 25, 100, 17, "&Checked")->SetChecked(true);
    auto *grayed = Put<TCheckBox>(f, 5, 45, 100, 17, "Grayed");
    // The third state is allowed before it is set.
    grayed->AllowGrayed = true;
    grayed->SetState(cbGrayed);
    auto *focus = Put<TCheckBox>(f, 5, 65, 100, 17, "Focused");
    auto *off = Put<TCheckBox>(f, 5, 85, 100, 17, "Disabled");
    off->SetChecked(true);
    off->SetEnabled(false);
    auto *left = Put<TCheckBox>(f, 5, 105, 100, 17, "Left text");
    // Left justified puts the text to the left of the box instead of the right.
    left->SetAlignment(taLeftJustify);
    Put<TRadioButton>(f, 110, 5, 100, 17, "Radio");
    auto *checked = Put<TRadioButton>(f, 110, 25, 100, 17, Chinese);
    checked->SetChecked(true);
    auto *roff = Put<TRadioButton>(f, 110, 45, 100, 17, "Disabled");
    roff->SetEnabled(false);
    auto *g = Put<TGroupBox>(f, 110, 65, 100, 55, "Other");
    // Radio buttons exclude each other within one parent. This one sits in the group box, so it
    // and the checked one on the form both stay checked.
    Put<TRadioButton>(g, 5, 18, 90, 17, "In group")->SetChecked(true);
    f->Show();
    focus->SetFocus();
    Pump();
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "std_checks"));
}

TEST_F(Golden, GroupBoxesAndLabels)
{
    TForm *f = NewForm(240, 150);
    Put<TGroupBox>(f, 5, 5, 110, 50, "&Group");
    Put<TGroupBox>(f, 120, 5, 110, 50, "Disabled")->SetEnabled(false);
    auto *plain = Put<TLabel>(f, 5, 60, 0, 0, "&Label");
    // Several labels get a colour of their own so that the image shows how far their rectangles
    // reach, not just where the text is.
    plain->SetColor(clWhite);
    Put<TLabel>(f, 60, 60, 0, 0, "Disabled")->SetEnabled(false);
    auto *center = Put<TLabel>(f, 5, 78, 100, 30, "Centre");
    center->SetAutoSize(false);
    center->SetAlignment(taCenter);
    center->SetLayout(tlCenter);
    center->SetColor(clSilver);
    auto *right = Put<TLabel>(f, 110, 78, 60, 30, "Bottom");
    right->SetAutoSize(false);
    right->SetAlignment(taRightJustify);
    right->SetLayout(tlBottom);
    right->SetColor(clSilver);
    auto *panel = Put<TPanel>(f, 175, 60, 60, 48);
    panel->SetColor(clAqua);
    panel->SetBevelOuter(bvNone);
    // A transparent label must let the panel's aqua through, which is why the panel has a colour
    // unlike the form's.
    Put<TLabel>(panel, 4, 4, 0, 0, "Clear")->SetTransparent(true);
    auto *wrap = Put<TLabel>(f, 5, 112, 120, 0, "Wrapped words in two lines");
    wrap->SetWordWrap(true);
    wrap->SetWidth(100);
    wrap->SetCaption(wrap->Caption());
    // A doubled ampersand draws as one and a single one underlines the next character, so this
    // reads "A&B x" with the x underlined.
    auto *noAccel = Put<TLabel>(f, 130, 112, 0, 0, "A&&B &x");
    (void)noAccel;
    auto *noPrefix = Put<TLabel>(f, 130, 130, 0, 0, "&raw");
    // With accelerators off the ampersand is drawn as ordinary text.
    noPrefix->SetShowAccelChar(false);
    f->Show();
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "std_groups_labels"));
}

TEST_F(Golden, PanelsAndBevels)
{
    TForm *f = NewForm(260, 150);
    Put<TPanel>(f, 5, 5, 80, 30, "Raised");
    auto *lowered = Put<TPanel>(f, 90, 5, 80, 30, "Lowered");
    lowered->SetBevelOuter(bvLowered);
    // The outer bevel keeps its raised default, so this panel has two bevels of 2 and a border of
    // 2, leaving the client area 2 + 2 + 2 = 6 pixels in.
    auto *both = Put<TPanel>(f, 175, 5, 80, 30, "Both");
    both->SetBevelInner(bvLowered);
    both->SetBorderWidth(2);
    both->SetBevelWidth(2);
    auto *left = Put<TPanel>(f, 5, 40, 80, 30, "Left");
    left->SetAlignment(taLeftJustify);
    left->SetColor(clWhite);
    auto *off = Put<TPanel>(f, 90, 40, 80, 30, "Disabled");
    off->SetEnabled(false);
    auto *single = Put<TPanel>(f, 175, 40, 80, 30, "Single");
    single->SetBorderStyle(bsSingle);
    // Without the bevel, the window's own border is the one edge seen on this panel.
    single->SetBevelOuter(bvNone);
    const TBevelShape shapes[] = {bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer};
    int x = 5;
    for (TBevelShape s : shapes) {
        for (TBevelStyle st : {bsLowered, bsRaised}) {
            // A column for each shape, lowered above and raised below. The last column starts at 5
            // + 6 * 35 = 215 and ends at 245, inside the form's 260.
            auto *b = Put<TBevel>(f, x, st == bsLowered ? 80 : 115, 30, 30);
            b->SetShape(s);
            b->SetStyle(st);
        }
        x += 35;
    }
    f->Show();
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "std_panels_bevels"));
}

TEST_F(Golden, ImagesAndShapes)
{
    TForm *f = NewForm(260, 140);
    TBitmap pic;
    pic.SetSize(16, 8);
    pic.Canvas()->Brush()->SetColor(clNavy);
    pic.Canvas()->FillRect(TRect(0, 0, 16, 8));
    pic.Canvas()->Brush()->SetColor(clYellow);
    // The yellow block lies left of the middle and the red line runs along the bottom, so a
    // shifted, scaled or flipped picture looks different.
    pic.Canvas()->FillRect(TRect(2, 2, 8, 6));
    pic.Canvas()->Pen()->SetColor(clRed);
    pic.Canvas()->MoveTo(0, 7);
    // LineTo leaves out its end point, so 16 is needed to colour the last pixel, x = 15.
    pic.Canvas()->LineTo(16, 7);
    struct Img
    {
        bool Stretch, Center, Proportional;
    };
    // In the 50 x 40 control the 16 x 8 picture is drawn at the top left, then centred at (17,
    // 16), then stretched over everything. With all three flags the scale is 50 / 16 = 3.125,
    // which gives 50 x 25 placed 7 down.
    const Img imgs[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    int x = 5;
    for (const Img &i : imgs) {
        auto *img = Put<TImage>(f, x, 5, 50, 40);
        img->SetStretch(i.Stretch);
        img->SetCenter(i.Center);
        img->SetProportional(i.Proportional);
        img->Picture()->SetGraphic(&pic);
        x += 55;
    }
    auto *drawn = Put<TImage>(f, 225, 5, 30, 40);
    // No picture is set here, so the canvas call itself makes a 30 x 40 bitmap, which the ellipse
    // then fills.
    drawn->Canvas()->Brush()->SetColor(clLime);
    drawn->Canvas()->Ellipse(0, 0, 30, 40);
    const TShapeType shapes[] = {stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle};
    x = 5;
    for (TShapeType s : shapes) {
        auto *sh = Put<TShape>(f, x, 55, 38, 28);
        sh->SetShape(s);
        sh->Brush()->SetColor(clTeal);
        // The upper box is wider than high and this one higher than wide, so the circle is limited
        // by the height above (28) and by the width here (38).
        auto *thick = Put<TShape>(f, x, 95, 38, 40);
        thick->SetShape(s);
        thick->Pen()->SetWidth(3);
        thick->Pen()->SetColor(clMaroon);
        // A clear brush leaves the inside to the form, so only the thick outline is drawn.
        thick->Brush()->SetStyle(bsClear);
        x += 42;
    }
    f->Show();
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "std_images_shapes"));
}

TEST_F(Golden, PageControls)
{
    TForm *f = NewForm(260, 200);
    TPageControl *pcs[3];
    for (int i = 0; i < 3; ++i) {
        // Two to a row: the controls land at (5, 5), (133, 5) and (5, 100), which leaves the lower
        // right for the button.
        auto *pc = Put<TPageControl>(f, 5 + (i % 2) * 128, 5 + (i / 2) * 95, 122, 90);
        for (const char *t : {"&One", "Two", Chinese}) {
            auto *s = new TTabSheet(f);
            s->SetCaption(t);
            s->SetPageControl(pc);
        }
        Put<TCheckBox>(pc->Pages(1), 5, 5, 80, 17, "on page 2");
        // The second page is made active because it holds the check box, so the image covers a
        // page's contents as well.
        pc->SetActivePageIndex(1);
        pcs[i] = pc;
    }
    // The hidden tab belongs to a page that is not active, so the second control still shows page
    // 2.
    pcs[1]->Pages(0)->SetTabVisible(false);
    pcs[2]->SetEnabled(false);
    auto *b = Put<TButton>(f, 140, 110, 60, 23, "b");
    f->Show();
    // The button holds the focus for the first image so that no tab has it; the second image moves
    // it to the first page control.
    b->SetFocus();
    Pump();
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "std_pagecontrols"));
    pcs[0]->SetFocus();
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "std_pagecontrols_focused"));
}

TEST_F(Golden, StaticWindows)
{
    // The windows below are created by class name, without a control around them, so the class has
    // to be registered first.
    RegisterStaticClass();
    TForm *f = NewForm(200, 110);
    f->Show();
    struct S
    {
        DWORD Style;
        const char *Text;
        // A line of the test font is 13 high, so the wrapped text gets 26 for two lines.
        int Y, H;
    };
    const S statics[] = {{SS_LEFT, "&Left", 5, 13},
                         {SS_CENTER, "Centre", 20, 13},
                         {SS_RIGHT, "Right", 35, 13},
                         {SS_LEFT | SS_NOPREFIX, "&raw", 50, 13},
                         {SS_LEFT, "wrapped static text", 65, 26},
                         {SS_ETCHEDHORZ, "", 95, 2},
                         {SS_LEFT | SS_SUNKEN, "sunken", 5, 17}};
    for (const S &s : statics) {
        // The sunken window goes to the right-hand column, since its y of 5 is also that of the
        // first one on the left.
        int x = s.Style & SS_SUNKEN ? 110 : 5;
        CreateWindowExA(0, "Static", s.Text, WS_CHILD | WS_VISIBLE | s.Style, x, s.Y, s.Style & SS_SUNKEN ? 80 : 90,
                        s.H, f->Handle(), 0, nullptr, nullptr);
    }
    HWND off = CreateWindowExA(0, "Static", "Disabled", WS_CHILD | WS_VISIBLE | SS_LEFT, 110, 30, 80, 13, f->Handle(),
                               0, nullptr, nullptr);
    EnableWindow(off, FALSE);
    CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_ETCHEDFRAME, 110, 50, 80, 40, f->Handle(), 0, nullptr,
                    nullptr);
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "std_statics"));
}

} // namespace
