// The movie control and the region from a picture: a movie name played from
// PNG frames, from an animated GIF, or not at all; the right button never
// reaches it; its window shaped from the frame on show. The region routine:
// key colour, tolerance, many runs, and the caller's picture left alone.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AnimKit.h"
#include "DemoAdBanner.h"
#include "OXPngImage.h"
#include "TestUtil.h"
#include "ZRBFlash.h"
#include "win/WinFiles.h"
#include "win/WinRegionList.h"
#include "win/WinUser.h"

using namespace vcl;

namespace {

// ------------------------------------------------------------ region

// A bitmap of W x H filled with Key, then Paint draws on it.
std::unique_ptr<TBitmap> KeyedBitmap(int W, int H, TColor Key, TPixelFormat Format = pf24bit)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(Format);
    b->SetSize(W, H);
    b->Canvas()->Brush()->SetColor(Key);
    // All pixels start as background, so only what a test draws afterwards can become part of a
    // region.
    b->Canvas()->FillRect(TRect(0, 0, W, H));
    return b;
}

// Deletes the region when the scope ends, also when a failed ASSERT leaves the test early. A null
// handle is allowed. Keep one holder per handle, since each holder deletes what it has.
struct TRegionHolder
{
    win::HRGN Rgn;
    ~TRegionHolder()
    {
        if (Rgn)
            win::DeleteObject(Rgn);
    }
};

TEST(RegionFromGraphic, NothingForNoPictureAndEmptyForAllKey)
{
    // No picture and a bitmap without a size give no handle at all. A picture that is all key
    // colour gives a valid handle to an empty region, so callers have to tell the two apart.
    EXPECT_EQ(CreateRegionFromGraphic(nullptr, 0xFF00FF, 0), nullptr);
    TBitmap empty;
    EXPECT_EQ(CreateRegionFromGraphic(&empty, 0xFF00FF, 0), nullptr);
    auto b = KeyedBitmap(20, 10, 0xFF00FF);
    TRegionHolder r{CreateRegionFromGraphic(b.get(), 0xFF00FF, 0)};
    ASSERT_NE(r.Rgn, nullptr);
    win::RECT box{};
    EXPECT_EQ(win::GetRgnBox(r.Rgn, &box), win::NULLREGION);
}

TEST(RegionFromGraphic, APixelWithinTheToleranceIsBackground)
{
    // key (100, 100, 100): background while (|dR| + |dG| + |dB|) div 3 <= tolerance
    struct TCase
    {
        TColor Pixel;
        // The division rounds down, so a summed difference of up to 3 * Tolerance + 2 is still
        // background: 32 for a tolerance of 10. Black is 300 away from the key, 300 div 3 = 100,
        // and so belongs to the figure.
        int Tolerance;
        bool Inside;
    } cases[] = {
        {0x646464, 0, false},  // the key itself
        {0x646465, 0, false},  // 1 div 3 = 0
        {0x646467, 0, true},   // 3 div 3 = 1
        {0x6E6E6E, 10, false}, // exactly 10 on average
        {0x6E6E6F, 10, false}, // 31 div 3 = 10
        {0x6F6F6F, 10, true},  // 33 div 3 = 11
        {0x5A5A5A, 10, false}, // 10 below in each channel
        {0x000000, 10, true},
    };
    for (const TCase &c : cases) {
        // Only the middle one of three pixels is recoloured. Pixel 0 keeps the key and must stay
        // outside at every tolerance.
        auto b = KeyedBitmap(3, 1, 0x646464);
        b->Canvas()->SetPixel(1, 0, c.Pixel);
        TRegionHolder r{CreateRegionFromGraphic(b.get(), 0x646464, c.Tolerance)};
        EXPECT_EQ(bool(win::PtInRegion(r.Rgn, 1, 0)), c.Inside) << std::hex << c.Pixel;
        EXPECT_FALSE(win::PtInRegion(r.Rgn, 0, 0));
    }
}

TEST(RegionFromGraphic, ManyRunsMakeOneRegionOfExactlyTheFiguresPixels)
{
    // a checkerboard of 1 x 1 cells: 100 x 60 / 2 = 3000 runs
    auto b = KeyedBitmap(100, 60, 0xFF00FF);
    // Row y starts at y % 2, so the painted cells are those with x + y even. No two of them touch
    // within a row, which makes each cell a run of its own: 50 in each of 60 rows.
    for (int y = 0; y < 60; ++y)
        for (int x = (y % 2); x < 100; x += 2)
            b->Canvas()->SetPixel(x, y, 0x00FF00);
    TRegionHolder r{CreateRegionFromGraphic(b.get(), 0xFF00FF, 0)};
    ASSERT_NE(r.Rgn, nullptr);
    int wrong = 0;
    // The scan goes one pixel beyond each edge, so a run that is one too long or a row too low is
    // caught as well.
    for (int y = -1; y <= 60; ++y)
        for (int x = -1; x <= 100; ++x) {
            const bool figure = x >= 0 && y >= 0 && x < 100 && y < 60 && (x + y) % 2 == 0;
            wrong += bool(win::PtInRegion(r.Rgn, x, y)) != figure;
        }
    // One count stands for 62 x 102 = 6324 points, so a failure gives one message and not
    // thousands.
    EXPECT_EQ(wrong, 0);
}

TEST(RegionFromGraphic, TheCallersBitmapKeepsItsFormatAndAPngIsReadToo)
{
    // A 32-bit bitmap, so that a change of its format by the routine would show in the check
    // below.
    auto b = KeyedBitmap(8, 8, 0xFF00FF, pf32bit);
    b->Canvas()->FillRect(TRect(0, 0, 0, 0));
    b->Canvas()->SetPixel(3, 4, 0x000000);
    TRegionHolder r{CreateRegionFromGraphic(b.get(), 0xFF00FF, 0)};
    EXPECT_EQ(b->PixelFormat(), pf32bit);
    EXPECT_TRUE(win::PtInRegion(r.Rgn, 3, 4));
    EXPECT_FALSE(win::PtInRegion(r.Rgn, 4, 4));

    // a PNG disc on magenta: the corners are cut, the middle is in
    ox::TPNGImage png;
    auto disc = KeyedBitmap(20, 20, 0xFF00FF);
    disc->Canvas()->Brush()->SetColor(0x0000FF);
    // The pen takes the brush's colour, so the outline does not differ from the disc.
    disc->Canvas()->Pen()->SetColor(0x0000FF);
    disc->Canvas()->Ellipse(0, 0, 20, 20);
    // Transparency is off here, so the magenta corners stay as ordinary colour and the region
    // routine has to find them by the key.
    png.AssignHandle(disc.get(), false, 0);
    TRegionHolder round{CreateRegionFromGraphic(&png, 0xFF00FF, 0)};
    EXPECT_TRUE(win::PtInRegion(round.Rgn, 10, 10));
    EXPECT_FALSE(win::PtInRegion(round.Rgn, 0, 0));
    EXPECT_FALSE(win::PtInRegion(round.Rgn, 19, 19));
}

TEST(RegionFromRects, IsTheUnionOfItsRectangles)
{
    // Right and bottom are exclusive. The first two rectangles overlap, the third has left equal
    // to right and is empty, and the fourth lies apart below them.
    const win::RECT rects[] = {{0, 0, 10, 2}, {5, 1, 20, 3}, {30, 30, 30, 40}, {2, 10, 4, 12}};
    TRegionHolder r{win::ExtCreateRegion(rects, 4)};
    ASSERT_NE(r.Rgn, nullptr);
    win::RECT box{};
    EXPECT_EQ(win::GetRgnBox(r.Rgn, &box), win::COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    // Had the empty rectangle counted, the box would reach down to 40.
    EXPECT_EQ(box.bottom, 12);
    EXPECT_TRUE(win::PtInRegion(r.Rgn, 15, 2));
    // Inside the bounding box but in neither rectangle: the first ends at x = 10 and the second
    // starts at y = 1.
    EXPECT_FALSE(win::PtInRegion(r.Rgn, 15, 0));
    EXPECT_FALSE(win::PtInRegion(r.Rgn, 30, 35)); // an empty rectangle adds nothing
    // A count of zero is valid and gives an empty region. A null list with a positive count, or a
    // negative count, gives no region.
    TRegionHolder none{win::ExtCreateRegion(nullptr, 0)};
    EXPECT_EQ(win::GetRgnBox(none.Rgn, &box), win::NULLREGION);
    EXPECT_EQ(win::ExtCreateRegion(nullptr, 3), nullptr);
    EXPECT_EQ(win::ExtCreateRegion(rects, -1), nullptr);
}

// ------------------------------------------------------------ movie control

class MovieHost : public animkit::AnimFixture
{
protected:
    void SetUp() override
    {
        animkit::AnimFixture::SetUp();
        Host = NewForm(200, 150);
        Host->Show();
        Flash = new TZRBFlash(Host);
        Flash->SetParent(Host);
        Flash->SetBounds(10, 10, 120, 100);
        // Movie names use the program's own path form with backslashes, while the files are
        // written through native paths; both lead to the same temporary folder.
        Folder = win::FromNativePath(Dir.Path());
    }
    void WritePng(const std::string &Name, TColor Face)
    {
        // DiscPng hands out the base type but always makes a TPNGImage, so the static cast holds
        // and gives access to SaveToFile.
        auto png = std::static_pointer_cast<ox::TPNGImage>(animkit::DiscPng(40, 30, Face, 5, 5));
        // Name may contain a folder, as in "Loading/00.png", which has to exist before the file is
        // saved.
        std::filesystem::create_directories(std::filesystem::path(Dir.File(Name)).parent_path());
        png->SaveToFile(win::FromNativePath(Dir.File(Name)));
    }

    kit::TempDir Dir;
    std::string Folder;
    TForm *Host = nullptr;
    TZRBFlash *Flash = nullptr;
};

TEST_F(MovieHost, AMovieNamePlaysTheFramesOfItsFolder)
{
    for (int i = 0; i < 3; ++i)
        WritePng("Loading/0" + std::to_string(i) + ".png", TColor(0x2020D0 + i * 0x3000));
    WritePng("Loading/04.png", 0x000000); // after a gap: not part of the movie
    // No Loading.swf is ever written. The name without its extension leads to the folder Loading
    // and its numbered frames.
    Flash->LoadMovie(0, Folder + "\\Loading.swf");
    EXPECT_EQ(Flash->Source(), TMovieSource::PngFrames);
    EXPECT_EQ(Flash->FrameCount(), 3);
    EXPECT_TRUE(Flash->Playing());
    EXPECT_TRUE(Flash->Loop());
    EXPECT_EQ(Flash->Movie(), Folder + "\\Loading.swf");
    // Three intervals step the frame from 0 to 1, to 2 and back to 0.
    AdvanceBy(3 * TZRBFlash::FrameInterval, TZRBFlash::FrameInterval);
    EXPECT_EQ(Flash->FrameNum(), 0) << "looped";
    Advance(TZRBFlash::FrameInterval);
    EXPECT_EQ(Flash->FrameNum(), 1);
    Flash->SetPlaying(false);
    EXPECT_FALSE(Flash->Playing());
}

TEST_F(MovieHost, WithoutFramesTheGifOfTheSameNamePlays)
{
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before SetMovie looks for it. Binary mode keeps the image bytes unchanged.
    std::ofstream(Dir.File("Banner.gif"), std::ios::binary) << demo::BuildAdBannerGif();
    // The extension is in capitals on purpose: its case must not matter for finding Banner.gif.
    Flash->SetMovie(Folder + "\\Banner.SWF");
    EXPECT_EQ(Flash->Source(), TMovieSource::Gif);
    EXPECT_EQ(Flash->FrameCount(), demo::AdBannerFrames);
    // GIF delays are in hundredths of a second, hence the 10 to get milliseconds; very short
    // delays are raised to MinGifInterval.
    EXPECT_EQ(Flash->Animation()->Picture().Interval, std::max(demo::AdBannerDelay * 10, TZRBFlash::MinGifInterval));
    EXPECT_EQ(Flash->Animation()->Width(), demo::AdBannerWidth);
    EXPECT_TRUE(Flash->Playing());
}

TEST_F(MovieHost, ANameWithNeitherOrAnAddressShowsNothing)
{
    for (const std::string &name : {Folder + "\\Missing.swf", std::string("http://127.0.0.1:9/Loading.swf"),
                                    std::string("")}) {
        Flash->LoadMovie(0, name);
        EXPECT_EQ(Flash->Source(), TMovieSource::None) << name;
        EXPECT_EQ(Flash->FrameCount(), 0);
        EXPECT_FALSE(Flash->Playing());
        // Painting the control without a picture has to work too; the image itself is not
        // compared.
        Shot(Host);
    }
    // A frame that would play on layer 0, so the None below can only come from the layer number.
    WritePng("Other/00.png", 0x2020D0);
    Flash->LoadMovie(1, Folder + "\\Other.swf"); // only layer 0 plays
    EXPECT_EQ(Flash->Source(), TMovieSource::None);
}

TEST_F(MovieHost, TheRightButtonNeverReachesIt)
{
    int downs = 0;
    Flash->OnMouseDown = [&](TObject *, TMouseButton, TShiftState, int, int) { ++downs; };
    const win::LRESULT r = win::SendMessageA(Flash->Handle(), win::WM_RBUTTONDOWN, 0, win::MAKELPARAM(5, 5));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(downs, 0);
    // The left button is the counter-check: it shows that the handler is attached, so the zero
    // above means the right press was held back.
    win::SendMessageA(Flash->Handle(), win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(5, 5));
    win::SendMessageA(Flash->Handle(), win::WM_LBUTTONUP, 0, win::MAKELPARAM(5, 5));
    EXPECT_EQ(downs, 1);
}

TEST_F(MovieHost, RegionStyleShapesTheWindowFromTheFrameOnShow)
{
    WritePng("Shape/00.png", 0x2020D0);
    // The same size as the 40 x 30 frame, so the points tested below are also pixels of the
    // picture.
    Flash->SetBounds(10, 10, 40, 30);
    Flash->SetRegionStyle(true);
    // A name without an extension finds its folder as well.
    Flash->LoadMovie(0, Folder + "\\Shape");
    ASSERT_EQ(Flash->Source(), TMovieSource::PngFrames);
    EXPECT_GE(Flash->ShapeCount(), 1);
    win::HRGN region = win::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(win::GetWindowRgn(Flash->Handle(), region), win::ERROR_REGION);
    // (20, 15) is the middle of the disc.
    EXPECT_TRUE(win::PtInRegion(region, 20, 15));
    EXPECT_FALSE(win::PtInRegion(region, 0, 0)) << "the frame's transparent corner is cut";
    win::DeleteObject(region);
}

} // namespace
