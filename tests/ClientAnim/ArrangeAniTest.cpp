// The seat-arranging boxes over the demo installation's pictures: what
// Start shows and where, the failed picture for exactly one second after
// the count-down ran out, the restart, Stop cancelling it, and the two
// variants' window shapes.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AnimKit.h"
#include "ArrangeAni.h"
#include "win/WinFiles.h"
#include "win/WinGdi.h"
#include "win/WinUser.h"

using namespace vcl;

namespace {

// Puts one box, not yet started, on a shown page, so each test chooses its own count. The install
// directory set here would outlast the test, so the old one is kept in OldDir and put back at the
// end.
class ArrangeBox : public animkit::AnimFixture
{
protected:
    void SetUp() override
    {
        animkit::AnimFixture::SetUp();
        OldDir = win::GetInstallDir();
        // Set before the box is built, because its pictures are expected to be there without any
        // Start.
        win::SetInstallDir(GH_DEMO_INSTALL_DIR);
        Page = NewForm(400, 300);
        Page->Show();
        Box = new TArrangeAni(Page);
        Box->SetColor(0x9E7151);
        // Only the position is chosen here; the size stays the one the box gave itself.
        Box->SetBounds(50, 60, Box->Width(), Box->Height());
        Box->SetHost(Page);
    }
    void TearDown() override
    {
        animkit::AnimFixture::TearDown();
        win::SetInstallDir(OldDir);
    }
    std::string OldDir;
    TForm *Page = nullptr;
    TArrangeAni *Box = nullptr;
};

TEST_F(ArrangeBox, LoadsItsPicturesFromTheSkinFolder)
{
    EXPECT_EQ(Box->BackImage()->Width(), 270);
    EXPECT_EQ(Box->BackImage()->Height(), 100);
    EXPECT_EQ(Box->Animation()->Picture().Frames.size(), 15u);
    EXPECT_EQ(Box->Animation()->Picture().Interval, 66);
    for (const TPngAnimationFrame &f : Box->Animation()->Picture().Frames) {
        EXPECT_NE(f.Png, nullptr);
        EXPECT_EQ(f.OffsetX, 10);
        EXPECT_EQ(f.OffsetY, 22);
    }
    EXPECT_EQ(Box->Countdown()->Width(), 160) << "the timer plate";
    EXPECT_EQ(Box->FailedImage()->Width(), 200);
    EXPECT_FALSE(Box->Visible());
}

TEST_F(ArrangeBox, StartZeroDoesNothing)
{
    Box->Start(0);
    EXPECT_FALSE(Box->Visible());
    EXPECT_FALSE(Box->Countdown()->Counting());
    EXPECT_EQ(Box->Seconds(), 0);
}

TEST_F(ArrangeBox, StartShowsTheBoxWithItsAnimationAndCountDown)
{
    Box->Start(30);
    EXPECT_TRUE(Box->Visible());
    EXPECT_EQ(Box->Width(), 270);
    EXPECT_EQ(Box->Height(), 100);
    EXPECT_TRUE(Box->Animation()->Playing());
    EXPECT_EQ(Box->Animation()->Left(), 10);
    EXPECT_EQ(Box->Animation()->Top(), 22);
    EXPECT_TRUE(Box->Countdown()->Visible());
    EXPECT_EQ(Box->Countdown()->Left(), 99);
    EXPECT_EQ(Box->Countdown()->Top(), 46);
    EXPECT_EQ(Box->Countdown()->CurrentValue(), 30);
    EXPECT_FALSE(Box->FailedImage()->Visible());
    EXPECT_EQ(Box->FailedImage()->Left(), 30);
    EXPECT_EQ(Box->FailedImage()->Top(), 50);
    EXPECT_TRUE(Box->RegionSet());
    // GetWindowRgn copies into a region that exists already, so an empty one is made first and
    // deleted by the test.
    win::HRGN region = win::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(win::GetWindowRgn(Box->Handle(), region), win::ERROR_REGION);
    EXPECT_FALSE(win::PtInRegion(region, 0, 0)) << "rounded corner";
    // (135, 50) is the centre of the 270 x 100 box.
    EXPECT_TRUE(win::PtInRegion(region, 135, 50));
    win::DeleteObject(region);
}

TEST_F(ArrangeBox, AfterTheCountDownTheFailedPictureStaysOneSecondThenItStartsAgain)
{
    Box->Start(2);
    // Four half seconds take the count from 2 over 1 to 0. Zero is still a value on show, not yet
    // the end.
    AdvanceBy(2000, 500);
    EXPECT_EQ(Box->Countdown()->CurrentValue(), 0);
    EXPECT_FALSE(Box->FailedImage()->Visible());
    Advance(1000); // the step after zero ends the count
    EXPECT_TRUE(Box->Visible());
    EXPECT_TRUE(Box->BackImage()->Visible());
    EXPECT_TRUE(Box->FailedImage()->Visible());
    EXPECT_FALSE(Box->Countdown()->Visible());
    EXPECT_FALSE(Box->Animation()->Playing());
    EXPECT_TRUE(Box->RestartTimer()->Enabled());
    // 999 ms and then 1 ms pin the restart to exactly 1000 ms after the failed picture came up.
    Advance(999);
    EXPECT_TRUE(Box->FailedImage()->Visible());
    Advance(1);
    EXPECT_FALSE(Box->FailedImage()->Visible());
    EXPECT_TRUE(Box->Countdown()->Visible());
    // The restart uses the value last given to Start, not the 0 at which the count ended.
    EXPECT_EQ(Box->Countdown()->CurrentValue(), 2);
    EXPECT_TRUE(Box->Animation()->Playing());
    EXPECT_FALSE(Box->RestartTimer()->Enabled());
}

TEST_F(ArrangeBox, StopDuringTheFailedSecondCancelsTheRestart)
{
    Box->Start(1);
    // The first second takes 1 to 0 and the next ends the count, so the failed picture has only
    // just come up.
    AdvanceBy(2000, 1000);
    ASSERT_TRUE(Box->FailedImage()->Visible());
    Box->Stop();
    EXPECT_FALSE(Box->Visible());
    EXPECT_FALSE(Box->RestartTimer()->Enabled());
    // Well past the one-second wait, so a restart that outlived Stop would show here.
    AdvanceBy(3000, 1000);
    EXPECT_FALSE(Box->Visible());
    EXPECT_FALSE(Box->Countdown()->Counting());
}

TEST_F(ArrangeBox, StartWhileRunningRestartsTheCountUnlessOneAbove)
{
    Box->Start(30);
    AdvanceBy(2000, 1000);
    EXPECT_EQ(Box->Countdown()->CurrentValue(), 28);
    // The count stands at 28: 29 is one above and lets it go on, while 30 below is two above and
    // starts it again.
    Box->Start(29);
    EXPECT_EQ(Box->Countdown()->CurrentValue(), 28);
    EXPECT_TRUE(Box->Animation()->Playing());
    Box->Start(30);
    EXPECT_EQ(Box->Countdown()->CurrentValue(), 30);
}

TEST_F(ArrangeBox, DragsByItsClientArea)
{
    Box->Start(5);
    const win::POINT p = At(Box, 5, 5);
    // HTCAPTION makes the system treat a press there as one on a title bar, which moves the
    // window. The message carries screen coordinates, hence At.
    EXPECT_EQ(win::SendMessageA(Box->Handle(), win::WM_NCHITTEST, 0, win::MAKELPARAM(p.x, p.y)), win::HTCAPTION);
}

TEST_F(ArrangeBox, TheSecondVariantIsAPlainBoxWithItsBackgroundAsAChild)
{
    // Page owns the second box, so the test does not delete it.
    auto *box2 = new TArrangeAni2(Page);
    box2->SetBounds(28, 121, box2->Width(), box2->Height());
    box2->SetHost(Page);
    EXPECT_EQ(box2->Color(), clWhite);
    box2->Start(3);
    EXPECT_EQ(box2->Width(), 320);
    EXPECT_EQ(box2->BackImage()->Parent(), box2);
    EXPECT_EQ(Box->BackImage()->Parent(), nullptr);
    EXPECT_EQ(box2->Animation()->Left(), 27);
    EXPECT_EQ(box2->Countdown()->Left(), 149);
    // Centred at 60. The first variant's 30 is not centred, as (270 - 200) / 2 would be 35.
    EXPECT_EQ(box2->FailedImage()->Left(), (320 - 200) / 2);
    win::HRGN region = win::CreateRectRgn(0, 0, 0, 0);
    // Here ERROR_REGION is the wanted answer: the window has no region and keeps its full
    // rectangle.
    EXPECT_EQ(win::GetWindowRgn(box2->Handle(), region), win::ERROR_REGION);
    win::DeleteObject(region);
    const win::POINT p = At(box2, 5, 5);
    EXPECT_EQ(win::SendMessageA(box2->Handle(), win::WM_NCHITTEST, 0, win::MAKELPARAM(p.x, p.y)), win::HTCLIENT);
}

} // namespace
