/*
 * Checks that a decorator draws the elements named by a list of name paths over one another in
 * list order, passing over names that give no image. The single test writes a skin file, activates
 * a manager on it, hands the keys to the decorator and reads pixels back from a white canvas. The
 * decorator is given no manager, and what it draws depends on one being active when Draw is
 * called.
 */
#include <gtest/gtest.h>

#include <memory>

#include "OXDecorator.h"
#include "OXSkinMgr.h"
#include "SkinFixture.h"

using namespace ox;

namespace {

std::string SolidBmp(int W, int H, vcl::TColor C)
{
    vcl::TBitmap b;
    b.SetPixelFormat(vcl::pf24bit);
    b.SetSize(W, H);
    b.Canvas()->Brush()->SetColor(C);
    b.Canvas()->FillRect(vcl::TRect(0, 0, W, H));
    return b.SaveToBytes();
}

TEST(Decorator, DrawsEveryElementWithAnImageInOrder)
{
    fixture::Skin skin(R"(<?xml version="1.0"?><Skin>
  <ImageFiles><A FileId="red" FileName="red.bmp"/><B FileId="pat" FileName="pat.bmp"/></ImageFiles>
  <System><Deco>
    <First FileId="red" Bounds="0,0,4,4" Mode="Tile"/>
    <Second FileId="nothing" Bounds="0,0,4,4"/>
    <Third FileId="pat" Bounds="0,0,2,2"/>
  </Deco></System></Skin>)",
                       {{"red.bmp", SolidBmp(4, 4, vcl::clRed)}, {"pat.bmp", fixture::BmpBytes(2, 2)}});
    TOXSkinMgr mgr(nullptr);
    mgr.SetFileName(skin.Path);
    mgr.SetActive(true);

    TOXDecorator deco;
    vcl::TStringList keys;
    // Second refers to a FileId that ImageFiles does not declare, and Missing is not in the skin
    // at all. Neither may stop Third from being drawn.
    keys.Add("System.Deco.First");
    keys.Add("System.Deco.Second");
    keys.Add("System.Deco.Third");
    keys.Add("System.Deco.Missing");
    deco.SetNamePathStrs(keys);
    EXPECT_EQ(deco.NamePathStrs()->Count(), 4);

    vcl::TBitmap canvas;
    canvas.SetSize(12, 12);
    canvas.Canvas()->Brush()->SetColor(vcl::clWhite);
    canvas.Canvas()->FillRect(vcl::TRect(0, 0, 12, 12));
    deco.Draw(canvas.Canvas(), vcl::TRect(2, 2, 10, 10));
    // A bitmap drawn plain is scaled to the rectangle: the third covers the first.
    EXPECT_EQ(canvas.Canvas()->Pixels(2, 2), fixture::Pattern(0, 0));
    // The 2 x 2 image fills 8 x 8, so each source pixel covers 4 x 4: offset 7 gives 7 / 4 = 1.
    // The right and bottom edges are exclusive, so (10, 10) stays white.
    EXPECT_EQ(canvas.Canvas()->Pixels(9, 9), fixture::Pattern(1, 1));
    EXPECT_EQ(canvas.Canvas()->Pixels(10, 10), vcl::clWhite);

    // In the other order the first covers the third.
    keys.Clear();
    // The canvas is not cleared here, so red at both corners also shows that the earlier drawing
    // was covered.
    keys.Add("System.Deco.Third");
    keys.Add("System.Deco.Second");
    keys.Add("System.Deco.First");
    deco.SetNamePathStrs(keys);
    deco.Draw(canvas.Canvas(), vcl::TRect(2, 2, 10, 10));
    EXPECT_EQ(canvas.Canvas()->Pixels(2, 2), vcl::clRed);
    EXPECT_EQ(canvas.Canvas()->Pixels(9, 9), vcl::clRed);

    // Without a skin nothing is drawn.
    mgr.SetActive(false);
    // Clears the red left by the last draw; otherwise the white check below could not hold.
    canvas.Canvas()->FillRect(vcl::TRect(0, 0, 12, 12));
    deco.Draw(canvas.Canvas(), vcl::TRect(2, 2, 10, 10));
    EXPECT_EQ(canvas.Canvas()->Pixels(4, 4), vcl::clWhite);
}

} // namespace
