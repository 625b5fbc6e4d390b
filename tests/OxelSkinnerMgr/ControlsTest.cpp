#include <gtest/gtest.h>

#include <memory>

#include "OXClasses.h"
#include "OXImage.h"
#include "OXSkinMgr.h"
#include "OXUtils.h"
#include "SkinFixture.h"
#include "vcl/Forms.h"
#include "win/WinUser.h"

using namespace ox;
using vcl::TRect;

namespace {

const std::string ControlsXml = R"(<?xml version="1.0"?>
<Skin>
  <ImageFiles><A FileId="png" FileName="a.png"/><B FileId="bmp" FileName="b.bmp"/></ImageFiles>
  <System>
    <Tiled FileId="png" Bounds="0,0,8,4" Mode="Tile"/>
    <Keyed FileId="bmp" Bounds="0,0,6,6" Mode="Tile" TransColor="25,25,100"/>
    <Stretched FileId="png" Bounds="0,0,8,4" Mode="Stretch"/>
  </System>
</Skin>)";

class ControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Mgr.SetFileName(File.Path);
        Mgr.SetActive(true);
        Form.reset(vcl::CreateForm<vcl::TForm>(nullptr));
        Form->SetBorderStyle(vcl::bsNone);
        Form->SetBounds(100, 100, 120, 80);
        Form->SetColor(vcl::clSilver);
    }
    void TearDown() override { Form.reset(); }

    // The form and its children painted into a bitmap of its size.
    void Render(vcl::TBitmap &B)
    {
        B.SetSize(Form->Width(), Form->Height());
        Form->PaintTo(B.Canvas()->Handle(), 0, 0);
    }

    fixture::Skin File{ControlsXml,
                       {{"a.png", fixture::PngBytes(fixture::AlphaSurface(8, 4))}, {"b.bmp", fixture::BmpBytes(6, 6)}}};
    TOXSkinMgr Mgr{nullptr};
    std::unique_ptr<vcl::TForm> Form;
};

TEST_F(ControlsTest, PaddingAndBorderShrinkTheClientRectangle)
{
    auto *img = new TOXImage(Form.get());
    img->SetParent(Form.get());
    EXPECT_EQ(img->Width(), 90);
    EXPECT_EQ(img->Height(), 90);
    EXPECT_TRUE(img->DoubleBuffered);
    img->SetBounds(0, 0, 60, 50);
    auto *child = new vcl::TCustomControl(Form.get());
    child->SetParent(img);
    child->SetAlign(vcl::alClient);
    int changes = 0;
    auto realign = img->Padding()->OnChange;
    img->Padding()->OnChange = [&](vcl::TObject *S) {
        ++changes;
        realign(S);
    };
    img->Padding()->SetLeft(5);
    img->Padding()->SetTop(5);
    img->Padding()->SetRight(5);
    img->Padding()->SetBottom(5);
    img->SetBorderWidth(2);
    EXPECT_EQ(child->BoundsRect(), TRect(7, 7, 53, 43));
    EXPECT_EQ(changes, 4);
    img->Padding()->SetLeft(5); // the same value: no change, no re-alignment
    EXPECT_EQ(changes, 4);
    img->Padding()->SetLeft(1);
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(child->BoundsRect(), TRect(3, 7, 53, 43));

    // Assigning a padding copies its values and fires the change once.
    TPadding other(nullptr);
    other.SetLeft(0);
    other.SetTop(0);
    other.SetRight(0);
    other.SetBottom(0);
    img->SetPadding(&other);
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(child->BoundsRect(), TRect(2, 2, 58, 48));
    vcl::TFont font;
    EXPECT_THROW(other.Assign(&font), vcl::Exception);
}

TEST_F(ControlsTest, ImageShowsItsParentAndChildrenPaintTheirParentsBackground)
{
    auto *outer = new TOXImage(Form.get());
    outer->SetParent(Form.get());
    outer->SetBounds(10, 10, 60, 40);
    outer->SetNamePathStr("System.Tiled"); // PNG with alpha, tiled
    auto *inner = new TOXImage(Form.get());
    inner->SetParent(outer);
    inner->SetBounds(5, 6, 30, 20);
    inner->SetNamePathStr("System.NoSuchImage");
    int paints = 0;
    inner->OnPaint = [&](vcl::TObject *) { ++paints; };

    vcl::TBitmap with;
    Render(with);
    EXPECT_EQ(paints, 1);
    inner->SetVisible(false);
    vcl::TBitmap without;
    Render(without);
    // The inner control shows exactly what lies beneath it, through two
    // levels of offsets.
    EXPECT_EQ(with.Surface(), without.Surface());
    EXPECT_EQ(with.Canvas()->Pixels(0, 0), vcl::clSilver);
    EXPECT_EQ(with.Canvas()->Pixels(10, 10), vcl::clSilver); // alpha 0 shows the form
    EXPECT_EQ(with.Canvas()->Pixels(10 + 7, 10 + 3), fixture::Pattern(7, 3));
    EXPECT_EQ(with.Canvas()->Pixels(10 + 15, 10 + 7), fixture::Pattern(7, 3)); // under the inner control
    EXPECT_TRUE(kit::GoldenMatch(with.Surface(), "oxcontrols_nested_background"));

    // A key that names no image shows the parent, not a fill colour.
    outer->SetNamePathStr("");
    inner->SetVisible(true);
    Render(with);
    EXPECT_EQ(with.Canvas()->Pixels(10 + 5 + 3, 10 + 6 + 3), vcl::clSilver);
}

TEST_F(ControlsTest, ColourKeyedBitmapOverTheParent)
{
    auto *img = new TOXImage(Form.get());
    img->SetParent(Form.get());
    img->SetBounds(4, 4, 12, 12);
    img->SetNamePathStr("System.Keyed"); // 6 x 6 tiled over 12 x 12, key = Pattern(1, 1)
    vcl::TBitmap b;
    Render(b);
    EXPECT_EQ(b.Canvas()->Pixels(4, 4), fixture::Pattern(0, 0));
    EXPECT_EQ(b.Canvas()->Pixels(4 + 1, 4 + 1), vcl::clSilver);
    EXPECT_EQ(b.Canvas()->Pixels(4 + 7, 4 + 7), vcl::clSilver);
    EXPECT_EQ(b.Canvas()->Pixels(4 + 11, 4 + 11), fixture::Pattern(5, 5));
}

TEST_F(ControlsTest, AStretchedPngRaisesOncePerPaintWithoutEndingThePaint)
{
    int reported = 0;
    vcl::SetWindowExceptionHandler([&](vcl::TObject *) { ++reported; });
    auto *img = new TOXImage(Form.get());
    img->SetParent(Form.get());
    img->SetBounds(0, 0, 20, 20);
    img->SetNamePathStr("System.Stretched");
    int painted = 0;
    img->OnPaint = [&](vcl::TObject *) { ++painted; };
    // A paint message through the control's message entry, as the window
    // system delivers it: the error goes to the application's handler.
    vcl::TBitmap b;
    b.SetSize(20, 20);
    vcl::TMessage m{win::WM_PAINT, reinterpret_cast<win::WPARAM>(b.Canvas()->Handle()), 0, 0};
    img->MainWndProc(m);
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(painted, 1); // OnPaint still ran
    img->MainWndProc(m);
    EXPECT_EQ(reported, 2); // once per paint
    vcl::SetWindowExceptionHandler(nullptr);
    try {
        Render(b);
        ADD_FAILURE() << "no exception";
    } catch (const vcl::Exception &e) {
        EXPECT_EQ(e.Message(), "PNG does not support stretch");
    }
}

TEST_F(ControlsTest, LayersAreTransparentToTheMouseAndPaintInOrder)
{
    auto *below = new TOXImage(Form.get());
    below->SetParent(Form.get());
    below->SetBounds(0, 0, 120, 80);
    auto *layer1 = new TOXCustomLayer(Form.get());
    auto *layer2 = new TOXCustomLayer(Form.get());
    EXPECT_FALSE(layer1->Visible());
    EXPECT_EQ(layer1->Align(), vcl::alClient);
    EXPECT_FALSE(layer1->TabStop);
    layer1->SetParent(Form.get());
    layer2->SetParent(Form.get());
    layer1->SetColor(vcl::clRed);
    layer2->SetColor(vcl::clBlue);
    layer1->SetVisible(true);
    layer2->SetVisible(true);
    EXPECT_EQ(layer1->BoundsRect(), TRect(0, 0, 120, 80));

    vcl::TBitmap b;
    Render(b);
    EXPECT_EQ(b.Canvas()->Pixels(50, 50), vcl::clBlue);
    layer1->BringToFront();
    Render(b);
    EXPECT_EQ(b.Canvas()->Pixels(50, 50), vcl::clRed);

    // A border shrinks the client rectangle on every side.
    auto *child = new vcl::TCustomControl(Form.get());
    child->SetParent(layer1);
    child->SetAlign(vcl::alClient);
    layer1->SetBorderWidth(4);
    EXPECT_EQ(child->BoundsRect(), TRect(4, 4, 116, 76));

    // At run time a layer answers the hit test as transparent, so the
    // window system passes the click to the window beneath.
    EXPECT_EQ(layer1->Perform(win::WM_NCHITTEST, 0, 0), win::HTTRANSPARENT);
    EXPECT_EQ(layer2->Perform(win::WM_NCHITTEST, 0, 0), win::HTTRANSPARENT);
    EXPECT_NE(below->Perform(win::WM_NCHITTEST, 0, 0), win::HTTRANSPARENT);

    // At design time the layer paints its placeholder and its label, and
    // only the label answers the designer's hit test.
    layer1->SetDesigning(true);
    EXPECT_NE(layer1->Perform(win::WM_NCHITTEST, 0, 0), win::HTTRANSPARENT);
    EXPECT_EQ(layer1->Perform(vcl::CM_HITTEST, 0, (2 << 16) | 2), 1);
    EXPECT_EQ(layer1->Perform(vcl::CM_HITTEST, 0, (50 << 16) | 50), 0);
    EXPECT_EQ(layer1->GetIndex(), 0);
}

TEST_F(ControlsTest, DesignPlaceholder)
{
    auto *img = new TOXImage(Form.get());
    img->SetParent(Form.get());
    img->SetBounds(10, 10, 20, 20);
    img->SetColor(vcl::clYellow);
    img->SetNamePathStr("System.Tiled");
    img->SetDesigning(true);
    vcl::TBitmap b;
    Render(b);
    EXPECT_EQ(b.Canvas()->Pixels(15, 15), vcl::clYellow); // the brush, not the skin
}

} // namespace
