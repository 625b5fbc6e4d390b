// The progress page: the layout of animation and hint, the hint picture of
// each step from the default skin, the shown flag, and the animation playing
// on the fake clock.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "OXImage.h"
#include "OXSkinMgr.h"
#include "ProgressFra.h"
#include "SkinWriter.h"
#include "StdKit.h"
#include "TestUtil.h"
#include "vcl/Graphics.h"

using namespace vcl;

namespace {

// Compares the low 24 bits of each pixel, so 0xFF102030 equals 0x00102030. The sizes are compared
// first, which keeps the loops inside both surfaces.
bool Same(const win::TSurface &A, const win::TSurface &B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return false;
    for (int y = 0; y < A.Height(); ++y)
        for (int x = 0; x < A.Width(); ++x)
            if ((A.Row(y)[x] & 0xFFFFFF) != (B.Row(y)[x] & 0xFFFFFF))
                return false;
    return true;
}

class ProgressPage : public stdtest::StdFixture
{
protected:
    void SetUp() override
    {
        StdFixture::SetUp();
        ASSERT_TRUE(std::filesystem::exists(GH_DEFAULT_SKIN)) << "the build makes " << GH_DEFAULT_SKIN;
        UseSkin(GH_DEFAULT_SKIN);
    }
    void TearDown() override
    {
        // The manager is freed after the base teardown, so the skin is still there while that
        // runs.
        StdFixture::TearDown();
        Mgr.reset();
    }
    // Assigning a new manager without the reset would construct it while the old one still exists.
    void UseSkin(const std::string &Path)
    {
        Mgr.reset(); // the first manager made is the one in use
        Mgr = std::make_unique<ox::TOXSkinMgr>(nullptr);
        Mgr->SetFileName(Path);
        Mgr->SetActive(true);
    }
    // A page on a shown form of its size.
    TProgressFrame *NewPage(int W, int H)
    {
        // Every call makes a new form and Host follows the latest one, so a later Shot(Host) shows
        // the page made last. OpenFrame is not called, which leaves the page not yet marked as
        // shown.
        Host = NewForm(W, H);
        auto *page = CreateForm<TProgressFrame>(Host);
        page->SetParent(Host);
        page->SetBounds(0, 0, W, H);
        Host->Show();
        Pump();
        return page;
    }
    static TRect BoundsOf(TControl *C) { return TRect(C->Left(), C->Top(), C->Left() + C->Width(), C->Top() + C->Height()); }

    std::unique_ptr<ox::TOXSkinMgr> Mgr;
    TForm *Host = nullptr;
};

// The expected movie positions fit (W - 250) / 2 and (H - 380) / 2, with the hint's top 315 below
// the movie's. Height 575 gives 195 / 2 = 97 and 412; height 101 gives -279 / 2 = -139 and 176,
// where rounding down would give -140.
TEST_F(ProgressPage, CentresMovieAndHintByTheBlockRule)
{
    // frame size -> hint and movie rectangles; divisions round toward zero,
    // so a frame smaller than the block puts both above and left of it
    struct Case
    {
        int W, H;
        TRect Hint, Movie;
    } cases[] = {
        {720, 575, TRect(260, 412, 469, 437), TRect(235, 97, 465, 397)},
        {721, 576, TRect(261, 413, 470, 438), TRect(235, 98, 465, 398)},
        {100, 100, TRect(-49, 175, 160, 200), TRect(-75, -140, 155, 160)},
        {101, 101, TRect(-49, 176, 160, 201), TRect(-74, -139, 156, 161)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H));
        TProgressFrame *page = NewPage(c.W, c.H);
        ASSERT_NE(page->Flash(), nullptr);
        EXPECT_EQ(BoundsOf(page->ProgressHintImage), c.Hint);
        EXPECT_EQ(BoundsOf(page->Flash()), c.Movie);
        // a resize lays it out again
        page->SetBounds(0, 0, 720, 575);
        // Even a page that began at 100 x 100 ends up exactly where the first row expects it, so
        // the layout follows from the current size and not from earlier positions.
        EXPECT_EQ(BoundsOf(page->ProgressHintImage), TRect(260, 412, 469, 437));
        EXPECT_EQ(BoundsOf(page->Flash()), TRect(235, 97, 465, 397));
    }
}

TEST_F(ProgressPage, EachStepShowsItsOwnHintPictureFromTheSkin)
{
    TProgressFrame *page = NewPage(720, 575);
    // A new page already names the first step before any hint has been set.
    EXPECT_EQ(page->ProgressHintImage->NamePathStr(), "Custom.ProgressHint.ImageList.LoggingArea");
    const char *steps[] = {"LoggingArea",     "LoggingServer",        "GettingVersion",
                           "LoggingGameRoom", "GettingRoomList",      "GettingRushMatchInfo",
                           "GettingRushLevelInfo", "GettingUserList"};
    std::vector<win::TSurface> shots;
    for (const char *step : steps) {
        SCOPED_TRACE(step);
        page->SetHintImage(step);
        const std::string key = std::string("Custom.ProgressHint.ImageList.") + step;
        EXPECT_EQ(page->ProgressHintImage->NamePathStr(), key);
        // Looking the key up in the skin itself separates a missing picture from a page that fails
        // to draw it.
        const ox::TSkinImageElement e = Mgr->Parser()->GetImageElementStr(key);
        ASSERT_NE(e.Graphic, nullptr) << "the default skin has no picture for " << key;
        EXPECT_EQ(e.Bounds.Width(), 209);
        EXPECT_EQ(e.Bounds.Height(), 25);
        win::TSurface s = Shot(Host);
        win::TSurface hint(209, 25);
        // Cuts out the hint at 260, 412, its place on a 720 x 575 page, so that nothing drawn
        // around it can make two steps look different.
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 209; ++x)
                hint.Row(y)[x] = s.Row(412 + y)[260 + x];
        // Each picture is compared with all earlier ones, which covers the 28 pairs of the 8
        // steps.
        for (const win::TSurface &other : shots)
            EXPECT_FALSE(Same(other, hint)) << "two steps show the same picture";
        shots.push_back(std::move(hint));
    }
}

// Setting a hint is enough to mark the page as shown, without OpenFrame. Both ways in are tried,
// each followed by CloseFrame, which clears the mark.
TEST_F(ProgressPage, ShownFromOpenOrHintUntilClosed)
{
    TProgressFrame *page = NewPage(720, 575);
    EXPECT_FALSE(page->Shown()) << "made by ShowPage without OpenFrame";
    page->SetHintImage("LoggingServer");
    EXPECT_TRUE(page->Shown());
    page->CloseFrame();
    EXPECT_FALSE(page->Shown());
    page->OpenFrame();
    EXPECT_TRUE(page->Shown());
    page->CloseFrame();
    EXPECT_FALSE(page->Shown());
}

TEST_F(ProgressPage, AnimationTurnsOnTheClockAndLoops)
{
    TProgressFrame *page = NewPage(720, 575);
    TProgressAnimation *movie = page->Flash();
    // The steps below are written for 12 frames of 80 ms, so other values end the test here.
    ASSERT_EQ(movie->FrameCount(), 12);
    ASSERT_EQ(movie->Interval(), 80u);
    EXPECT_EQ(movie->FrameIndex(), 0);
    const win::TSurface first = Shot(Host);
    // 79 ms and then 1 ms pin the change of frame to exactly the 80th millisecond.
    Clock.Advance(79);
    Pump();
    EXPECT_EQ(movie->FrameIndex(), 0) << "not before its interval";
    Clock.Advance(1);
    Pump();
    EXPECT_EQ(movie->FrameIndex(), 1);
    EXPECT_FALSE(Same(first, Shot(Host))) << "the next frame is drawn";
    // Frame 1 is already reached, so the loop starts at 2; at i = 12 the expected index is 12 % 12
    // = 0, the wrap to the start.
    for (int i = 2; i <= 12; ++i) {
        Clock.Advance(80);
        Pump();
        EXPECT_EQ(movie->FrameIndex(), i % 12);
    }
    EXPECT_TRUE(Same(first, Shot(Host))) << "after the last frame the first again";
}

// The strip is 30 wide and a frame 10, so at most 3 frames fit: a count of 50 becomes 3, 2 stays,
// and -4 or a missing count becomes 1. The interval is held between 15 and 10000 ms, and one that
// is not a number becomes 100.
TEST_F(ProgressPage, AnimationTakesOnlyTheFramesItsStripHolds)
{
    // a strip of 3 frames of 10 x 10 that claims more, or fewer, and paces
    // outside what a page can play
    struct Case
    {
        const char *Attributes;
        int Frames;
        unsigned Interval;
    } cases[] = {
        {R"(FrameCount="50" Interval="1")", 3, 15},
        {R"(FrameCount="2" Interval="200")", 2, 200},
        {R"(FrameCount="-4" Interval="999999")", 1, 10000},
        {R"(Interval="abc")", 1, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Attributes);
        TBitmap strip;
        strip.SetPixelFormat(pf24bit);
        strip.SetSize(30, 10);
        kit::SkinWriter w;
        w.SetDescription(std::string(R"(<?xml version="1.0"?><Skin><ImageFiles><A FileId="m" FileName="m.bmp"/></ImageFiles>
<Custom><ProgressHint><Animation FileId="m" Bounds="0,0,10,10" )") + c.Attributes + R"(/></ProgressHint></Custom></Skin>)");
        w.AddMember("m.bmp", strip.SaveToBytes());
        kit::TempDir dir;
        const std::string path = dir.File("Strip.skn");
        w.SaveToFile(path);
        // The strip's skin has to be active before the page is made, as the page is checked right
        // after its creation.
        UseSkin(path);
        TProgressFrame *page = NewPage(300, 300);
        EXPECT_EQ(page->Flash()->FrameCount(), c.Frames);
        EXPECT_EQ(page->Flash()->Interval(), c.Interval);
        // Five intervals outlast the longest strip of 3 frames, so the index has to wrap; with a
        // single frame it must not reach 1.
        for (int i = 0; i < 5; ++i) {
            Clock.Advance(c.Interval);
            Pump();
            EXPECT_LT(page->Flash()->FrameIndex(), c.Frames);
        }
    }
}

} // namespace
