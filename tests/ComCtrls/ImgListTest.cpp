// Image lists: splitting bitmaps into images, masks from bitmaps and from
// colour keys, drawing in each style and disabled, copying out, change
// links and the platform handle.
#include <memory>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "vcl/ImgList.h"

using namespace vcl;
using namespace win;

namespace {

// A W x H bitmap of colour Back with a Fill rectangle (inclusive of Left/Top, exclusive of Right/Bottom).
std::unique_ptr<TBitmap> MakeBitmap(int W, int H, TColor Back)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(W, H);
    b->Canvas()->Brush()->SetColor(Back);
    b->Canvas()->FillRect(TRect(0, 0, W, H));
    return b;
}
// Right and bottom are exclusive: TRect(1, 1, 7, 7) fills pixels 1 to 6. The brush keeps the
// colour afterwards, so each fill sets its own first.
void Box(TBitmap *B, TRect R, TColor C)
{
    B->Canvas()->Brush()->SetColor(C);
    B->Canvas()->FillRect(R);
}
// Reads the surface directly and converts the pixel, so the result compares with RGB values. The
// point is not checked and has to lie inside the bitmap.
COLORREF At(TBitmap *B, int X, int Y)
{
    return PixelToColor(B->Surface().Row(Y)[X]);
}

// Three 8 x 8 images on one strip: a red square, a green bar, a blue dot,
// each on a magenta key.
std::unique_ptr<TBitmap> Strip()
{
    // The boxes use strip coordinates. The blue dot at column 19 lands at 19 - 16 = 3 of the third
    // image, and the green bar from 8 to 16 spans the full width of the second.
    auto b = MakeBitmap(24, 8, clFuchsia);
    Box(b.get(), TRect(1, 1, 7, 7), clRed);
    Box(b.get(), TRect(8, 3, 16, 5), clGreen);
    Box(b.get(), TRect(19, 3, 21, 5), clBlue);
    return b;
}

TEST(ImgList, AddSplitsAWideBitmapAndRejectsANarrowOne)
{
    TImageList il(nullptr, 8, 8);
    auto s = Strip();
    // Add returns the index of the first image it appended, so three images per call give 0, then
    // 3, then 6.
    EXPECT_EQ(il.Add(s.get(), nullptr), 0);
    EXPECT_EQ(il.Count(), 3);
    EXPECT_EQ(il.Add(s.get(), nullptr), 3);
    EXPECT_EQ(il.Count(), 6);
    // a 20-pixel strip holds two whole images; the rest is dropped
    auto odd = MakeBitmap(20, 8, clWhite);
    EXPECT_EQ(il.Add(odd.get(), nullptr), 6);
    EXPECT_EQ(il.Count(), 8);
    // Seven pixels hold no whole 8-pixel image, which is an error and not an empty addition; the
    // count stays at 8 afterwards.
    auto narrow = MakeBitmap(7, 8, clWhite);
    EXPECT_THROW(il.Add(narrow.get(), nullptr), EInvalidOperation);
    EXPECT_THROW(il.Add(nullptr, nullptr), EInvalidOperation);
    EXPECT_EQ(il.Count(), 8);
    // a short bitmap leaves the missing rows transparent
    auto shortOne = MakeBitmap(8, 4, clRed);
    int i = il.Add(shortOne.get(), nullptr);
    // The bitmap ends after row 3, so row 3 is opaque red and row 4 is the zero pixel that stands
    // for transparent.
    EXPECT_EQ(il.ImageSurface(i)->Row(3)[0], ColorToPixel(RGB(255, 0, 0), 255));
    EXPECT_EQ(il.ImageSurface(i)->Row(4)[0], 0u);
    // a new size empties the list
    il.SetSize(16, 16);
    EXPECT_EQ(il.Count(), 0);
    EXPECT_THROW(il.SetSize(0, 16), EInvalidOperation);
}

TEST(ImgList, MasksFromBitmapsAndColourKeys)
{
    struct Case
    {
        const char *What;
        int Mode; // 0 mask bitmap, 1 key magenta, 2 key clDefault (top-left), 3 no mask, 4 key but not Masked
        bool CornerTransparent;
        bool CentreTransparent;
    };
    // The centre is opaque in each case, so the corner tells the modes apart. The top-left key
    // gives the same result as magenta because the strip's first pixel is magenta.
    const Case cases[] = {
        {"mask bitmap", 0, true, false}, {"magenta key", 1, true, false}, {"top-left key", 2, true, false},
        {"no mask", 3, false, false},    {"not Masked", 4, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        TImageList il(nullptr, 8, 8);
        auto s = Strip();
        auto mask = MakeBitmap(24, 8, clWhite);
        // Black marks the opaque part of a mask, white the transparent one. The box covers the
        // first image alone, which is why image 0 is the one examined below.
        Box(mask.get(), TRect(1, 1, 7, 7), clBlack);
        // Masked has to be off before the images are added. The key colour is then ignored and the
        // magenta corner is stored as an ordinary opaque pixel.
        if (c.Mode == 4)
            il.Masked = false;
        if (c.Mode == 0)
            il.Add(s.get(), mask.get());
        else if (c.Mode == 1 || c.Mode == 4)
            il.AddMasked(s.get(), clFuchsia);
        else if (c.Mode == 2)
            il.AddMasked(s.get(), clDefault);
        else
            il.Add(s.get(), nullptr);
        ASSERT_EQ(il.Count(), 3);
        const TSurface *img = il.ImageSurface(0);
        EXPECT_EQ(img->Row(0)[0] == 0, c.CornerTransparent);
        EXPECT_EQ(img->Row(4)[4] == 0, c.CentreTransparent);
        EXPECT_EQ(img->Row(4)[4], ColorToPixel(RGB(255, 0, 0), 255));
    }
}

TEST(ImgList, AOneBitMaskWorksAsAColourOne)
{
    TImageList il(nullptr, 8, 8);
    auto s = Strip();
    TBitmap mask;
    mask.SetMonochrome(true);
    mask.SetSize(24, 8);
    mask.Canvas()->Brush()->SetColor(clWhite);
    mask.Canvas()->FillRect(TRect(0, 0, 24, 8));
    mask.Canvas()->Brush()->SetColor(clBlack);
    mask.Canvas()->FillRect(TRect(0, 0, 4, 8)); // the left half of the first image is opaque
    ASSERT_EQ(mask.PixelFormat(), pf1bit);
    il.Add(s.get(), &mask);
    // This pixel is magenta, but no colour key is in play: the mask alone decides, and columns 0
    // to 3 are black in it.
    EXPECT_NE(il.ImageSurface(0)->Row(0)[0], 0u);
    EXPECT_EQ(il.ImageSurface(0)->Row(0)[4], 0u);
    // The second image lies wholly under the white part of the mask, so even its green bar becomes
    // transparent.
    EXPECT_EQ(il.ImageSurface(1)->Row(4)[4], 0u);
}

TEST(ImgList, DrawStylesOnACanvas)
{
    TImageList il(nullptr, 8, 8);
    auto s = Strip();
    il.AddMasked(s.get(), clFuchsia);
    // Each of the four drawings gets a cell 10 pixels wide, so an 8-pixel image leaves two yellow
    // columns as a check that nothing is drawn outside it.
    auto target = MakeBitmap(40, 10, clYellow);
    TCanvas *cv = target->Canvas();
    il.Draw(cv, 0, 0, 0);                       // transparent: the yellow stays around the square
    il.Draw(cv, 10, 0, 0, dsSelected, itImage); // 50 % of the highlight colour
    il.Draw(cv, 20, 0, 0, dsNormal, itMask);    // black shape, white elsewhere
    // The background colour is set after the first three drawings, because it would otherwise fill
    // their transparent parts too.
    il.SetBkColor(clBlack);
    il.Draw(cv, 30, 0, 0); // background colour under the transparent part
    il.Draw(cv, 0, 0, 7);  // no such image: nothing
    il.Draw(cv, 0, 0, -1);
    EXPECT_EQ(At(target.get(), 0, 0), RGB(255, 255, 0));
    EXPECT_EQ(At(target.get(), 3, 3), RGB(255, 0, 0));
    COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
    // Averages two channel values with rounding: 255 and 0 give (12750 + 0 + 50) / 100 = 128.
    auto half = [](int a, int b) { return static_cast<BYTE>((a * 50 + b * 50 + 50) / 100); };
    EXPECT_EQ(At(target.get(), 13, 3), RGB(half(255, GetRValue(hl)), half(0, GetGValue(hl)), half(0, GetBValue(hl))));
    // The blend leaves transparent pixels alone, so the target's yellow shows here unmixed.
    EXPECT_EQ(At(target.get(), 10, 0), RGB(255, 255, 0));
    EXPECT_EQ(At(target.get(), 23, 3), RGB(0, 0, 0));
    EXPECT_EQ(At(target.get(), 20, 0), RGB(255, 255, 255));
    EXPECT_EQ(At(target.get(), 30, 0), RGB(0, 0, 0));
    EXPECT_EQ(At(target.get(), 33, 3), RGB(255, 0, 0));
    EXPECT_EQ(At(target.get(), 39, 9), RGB(255, 255, 0)); // outside the image
}

TEST(ImgList, DisabledDrawingEmbossesTheShape)
{
    TImageList il(nullptr, 8, 8);
    auto b = MakeBitmap(8, 8, clFuchsia);
    // The shape covers pixels 2 and 3 both ways. Its highlight copy, moved by one, covers 3 and 4,
    // and the shadow painted over it wins at (3, 3).
    Box(b.get(), TRect(2, 2, 4, 4), clRed);
    Box(b.get(), TRect(5, 5, 6, 6), clWhite); // white pixels are not part of the shape
    il.AddMasked(b.get(), clFuchsia);
    auto target = MakeBitmap(10, 10, clYellow);
    il.Draw(target->Canvas(), 0, 0, 0, false);
    COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
    EXPECT_EQ(At(target.get(), 2, 2), sh);
    EXPECT_EQ(At(target.get(), 3, 3), sh);
    EXPECT_EQ(At(target.get(), 4, 4), hi); // highlight shows one pixel down and right
    EXPECT_EQ(At(target.get(), 4, 3), hi);
    EXPECT_EQ(At(target.get(), 5, 5), RGB(255, 255, 0));
    EXPECT_EQ(At(target.get(), 1, 1), RGB(255, 255, 0));
}

TEST(ImgList, GetBitmapCopiesOneImage)
{
    TImageList il(nullptr, 8, 8);
    auto s = Strip();
    il.AddMasked(s.get(), clFuchsia);
    TBitmap out;
    EXPECT_TRUE(il.GetBitmap(1, &out));
    EXPECT_EQ(out.Width(), 8);
    EXPECT_EQ(out.Height(), 8);
    // The bar starts at column 0 of image 1, so row 3 is green from the first pixel; clGreen is
    // the half-bright (0, 128, 0).
    EXPECT_EQ(At(&out, 0, 3), RGB(0, 128, 0));
    // An index past the last image and a null target are answered with false here, while the
    // editing calls throw for a bad index.
    EXPECT_FALSE(il.GetBitmap(3, &out));
    EXPECT_FALSE(il.GetBitmap(0, nullptr));
}

TEST(ImgList, EditingKeepsOrderAndChecksIndexes)
{
    TImageList il(nullptr, 8, 8);
    auto s = Strip();
    il.AddMasked(s.get(), clFuchsia); // red, green, blue
    // Pixel (3, 3) lies inside the square, the bar and the dot alike, so its colour identifies the
    // image.
    auto red = [&](int i) { return il.ImageSurface(i)->Row(3)[3] == ColorToPixel(RGB(255, 0, 0), 255); };
    auto blue = [&](int i) { return il.ImageSurface(i)->Row(3)[3] == ColorToPixel(RGB(0, 0, 255), 255); };
    // The target index counts after the removal: taking red out leaves green and blue, and
    // position 2 is then the end.
    il.Move(0, 2); // green, blue, red
    EXPECT_TRUE(red(2));
    EXPECT_TRUE(blue(1));
    il.Delete(1); // green, red
    EXPECT_EQ(il.Count(), 2);
    EXPECT_TRUE(red(1));
    auto b = MakeBitmap(16, 8, clBlue);
    il.Replace(0, b.get(), nullptr); // only the first image of the bitmap
    EXPECT_EQ(il.Count(), 2);
    EXPECT_TRUE(blue(0));
    // An index equal to the count is allowed and appends. The strip brings three images, so 2
    // becomes 5 and its red one sits at 2.
    il.InsertMasked(2, s.get(), clFuchsia); // at the end
    EXPECT_EQ(il.Count(), 5);
    EXPECT_TRUE(red(2));
    // With five images the valid indexes are 0 to 4, and an insertion may also use 5. Each call
    // here lies just outside its range.
    EXPECT_THROW(il.Delete(5), EInvalidOperation);
    EXPECT_THROW(il.Replace(-2, b.get(), nullptr), EInvalidOperation);
    EXPECT_THROW(il.Insert(6, b.get(), nullptr), EInvalidOperation);
    EXPECT_THROW(il.Move(0, 5), EInvalidOperation);
    // The source grows while it is read, so the number to copy must be fixed beforehand: 5 becomes
    // 10.
    EXPECT_EQ(il.AddImages(&il), 5); // a list can append itself
    EXPECT_EQ(il.Count(), 10);
    TImageList other(nullptr, 16, 16);
    EXPECT_THROW(other.AddImages(&il), EInvalidOperation);
    // Appending needs equal image sizes, whereas Assign takes over the size together with the
    // images.
    other.Assign(&il);
    EXPECT_EQ(other.Width(), 8);
    EXPECT_EQ(other.Count(), 10);
    // Index -1 stands for the whole list, unlike the -2 that Replace refused above.
    il.Delete(-1);
    EXPECT_EQ(il.Count(), 0);
}

TEST(ImgList, ChangeLinksFollowTheListAndOutliveIt)
{
    auto il = std::make_unique<TImageList>(nullptr, 8, 8);
    int a = 0, b = 0, events = 0;
    TChangeLink la, lb;
    la.OnChange = [&](TObject *) { ++a; };
    lb.OnChange = [&](TObject *) { ++b; };
    il->OnChange = [&](TObject *) { ++events; };
    il->RegisterChanges(&la);
    {
        // This link is destroyed while still registered. Its destructor has to take it out of the
        // list, or the next change would call into a dead object.
        TChangeLink gone;
        gone.OnChange = [&](TObject *) { ADD_FAILURE() << "a destroyed link was called"; };
        il->RegisterChanges(&gone);
    }
    il->RegisterChanges(&lb);
    auto s = Strip();
    il->AddMasked(s.get(), clFuchsia);
    // Adding the strip stores three images but reports a single change.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    // The two deletions are held back until EndUpdate and then reported as one change, which takes
    // the counter from 1 to 2.
    il->BeginUpdate();
    il->Delete(0);
    il->Delete(0);
    EXPECT_EQ(a, 1);
    il->EndUpdate();
    EXPECT_EQ(a, 2);
    EXPECT_EQ(events, 2);
    il->UnRegisterChanges(&lb);
    EXPECT_EQ(lb.Sender(), nullptr);
    il->Clear();
    EXPECT_EQ(a, 3);
    // The link was unregistered before Clear, so it stays at 2 while the other one goes on to 3.
    EXPECT_EQ(b, 2);
    EXPECT_EQ(la.Sender(), il.get());
    il.reset();
    EXPECT_EQ(la.Sender(), nullptr); // the link outlives the list safely
}

TEST(ImgList, HandleNamesTheListToPlatformCalls)
{
    auto il = std::make_unique<TImageList>(nullptr, 8, 8);
    TImageList second(nullptr);
    auto s = Strip();
    il->AddMasked(s.get(), clFuchsia);
    // The handle is kept as a plain number, so it can still be tried after the list is gone.
    DWORD h = il->Handle();
    EXPECT_NE(h, second.Handle());
    EXPECT_EQ(TCustomImageList::FindImageList(h), il.get());
    EXPECT_EQ(ImageList_GetImageCount(h), 3);
    int w = 0, ht = 0;
    EXPECT_TRUE(ImageList_GetIconSize(h, &w, &ht));
    EXPECT_EQ(w, 8);
    auto target = MakeBitmap(10, 10, clWhite);
    EXPECT_TRUE(ImageList_Draw(h, 2, target->Canvas()->Handle(), 0, 0, ILD_TRANSPARENT));
    EXPECT_EQ(At(target.get(), 3, 3), RGB(0, 0, 255));
    EXPECT_EQ(At(target.get(), 0, 0), RGB(255, 255, 255));
    EXPECT_FALSE(ImageList_Draw(h, 3, target->Canvas()->Handle(), 0, 0, ILD_NORMAL));
    il.reset();
    // The calls look the number up again, so a handle of a destroyed list yields null, 0 or false
    // and no access to freed memory.
    EXPECT_EQ(TCustomImageList::FindImageList(h), nullptr);
    EXPECT_EQ(ImageList_GetImageCount(h), 0);
    EXPECT_FALSE(ImageList_Draw(h, 0, target->Canvas()->Handle(), 0, 0, ILD_NORMAL));
}

TEST(ImgList, GoldenStates)
{
    TImageList il(nullptr, 8, 8);
    auto s = Strip();
    il.AddMasked(s.get(), clFuchsia);
    // Three columns and four rows at a pitch of 10, plus 2, make 32 x 42 pixels. Each column is
    // one image, each row one state.
    auto target = MakeBitmap(3 * 10 + 2, 4 * 10 + 2, clBtnFace);
    TCanvas *cv = target->Canvas();
    for (int i = 0; i < 3; ++i) {
        il.Draw(cv, 1 + i * 10, 1, i);                            // normal
        il.Draw(cv, 1 + i * 10, 11, i, dsFocus, itImage);         // focused
        il.Draw(cv, 1 + i * 10, 21, i, dsSelected, itImage);      // selected
        il.Draw(cv, 1 + i * 10, 31, i, dsNormal, itImage, false); // disabled
    }
    EXPECT_TRUE(kit::GoldenMatch(target->Surface(), "imagelist_states"));
}

} // namespace
