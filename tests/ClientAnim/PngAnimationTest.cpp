// The PNG frame animation and the count-down digits: frames in order with
// their ticks and offsets, loop and stop, the count's steps and restarts,
// the digits drawn for a table of values, and golden images of a few frames.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnimKit.h"
#include "GoldenImage.h"
#include "ZRCPngAnimation.h"
#include "ZRCTimerNumber.h"

using namespace vcl;

namespace {

// Both event handlers write to one Log, so a test can check the order of shows and finishes and
// not just their number. Time stands still unless a test calls Advance, which is why direct calls
// of Tick give exact results.
class PngAnimation : public animkit::AnimFixture
{
protected:
    void SetUp() override
    {
        animkit::AnimFixture::SetUp();
        Host = NewForm(120, 80);
        Host->SetColor(0xE0E0E0);
        Host->Show();
        Ani = new TTemplatePngAnimation(Host);
        Ani->SetParent(Host);
        // The timer comes from the manager that Advance waits for, so after Advance the steps due
        // by then have been made. Without a timer Play refuses.
        Ani->CreateTimer(ThreadTimerMgr());
        Ani->OnFrameShow = [this](TObject *) { Log.push_back("show " + std::to_string(Ani->FrameIndex())); };
        Ani->OnFinish = [this](TObject *) { Log.push_back("finish"); };
    }
    // Three frames: a red disc for two periods, a green one for one (Ticks 0)
    // moved by (20, 10), a blue one for one moved by (40, 0).
    TPngAnimationPic ThreeFrames(int32_t Interval = 50)
    {
        TPngAnimationPic pic;
        pic.Interval = Interval;
        // Each frame is the x and y offset, the ticks and the picture. Ticks 0 counts as one
        // period.
        pic.Frames = {{0, 0, 2, animkit::DiscPng(30, 24, 0x2020D0, 4, 4)},
                      {20, 10, 0, animkit::DiscPng(30, 24, 0x20A020, 12, 10)},
                      {40, 0, 1, animkit::DiscPng(30, 24, 0xD02020, 22, 16)}};
        return pic;
    }

    TForm *Host = nullptr;
    TTemplatePngAnimation *Ani = nullptr;
};

TEST_F(PngAnimation, TakesTheFirstFramesSizeAndStartsHidden)
{
    EXPECT_FALSE(Ani->Visible());
    Ani->SetPicture(ThreeFrames());
    EXPECT_EQ(Ani->Width(), 30);
    EXPECT_EQ(Ani->Height(), 24);
    TPngAnimationPic noPicture;
    // A frame without a picture: the size must fall to 0 and not stay at the 30 x 24 of the
    // picture set before.
    noPicture.Frames.push_back({});
    Ani->SetPicture(noPicture);
    EXPECT_EQ(Ani->Width(), 0);
    EXPECT_EQ(Ani->Height(), 0);
}

TEST_F(PngAnimation, PlaysItsFramesInOrderForTheirTicksAtTheirOffsets)
{
    Ani->SetPicture(ThreeFrames());
    // Offsets are added to this base point and not to the previous frame's place: frame 1 lands at
    // (10 + 20, 20 + 10) = (30, 30) and frame 2 at (10 + 40, 20 + 0) = (50, 20).
    ASSERT_TRUE(Ani->Play(TPoint{10, 20}));
    EXPECT_TRUE(Ani->Visible());
    EXPECT_EQ(Ani->Timer()->Interval(), 50u);
    struct TStep
    {
        int Index, Left, Top;
    };
    // frame 0 stays two periods, frames 1 (Ticks 0) and 2 one each
    const TStep steps[] = {{0, 10, 20}, {1, 30, 30}, {2, 50, 20}};
    EXPECT_EQ(Ani->FrameIndex(), 0);
    EXPECT_EQ(Ani->Left(), 10);
    // Uses up the first of frame 0's two periods, so the frame stays.
    Ani->Tick();
    EXPECT_EQ(Ani->FrameIndex(), 0);
    for (const TStep &s : steps) {
        // Frame 0 is already on show, so its row is checked without a tick; the tick for row 1
        // ends its second period.
        if (s.Index > 0)
            Ani->Tick();
        EXPECT_EQ(Ani->FrameIndex(), s.Index);
        EXPECT_EQ(Ani->Left(), s.Left) << s.Index;
        EXPECT_EQ(Ani->Top(), s.Top) << s.Index;
        EXPECT_EQ(Ani->Width(), 30);
    }
    Ani->Tick(); // past the last frame without Loop: the end
    EXPECT_FALSE(Ani->Playing());
    EXPECT_FALSE(Ani->Visible());
    EXPECT_EQ(Ani->FrameIndex(), 0);
    // A show is logged when a frame comes on, not for every tick, so frame 0 appears once despite
    // its two periods. Going back to index 0 at the end logs nothing.
    EXPECT_EQ(Log, (std::vector<std::string>{"show 0", "show 1", "show 2", "finish"}));
}

TEST_F(PngAnimation, ALoopStartsOverAndFinishesOnlyThroughStopTrue)
{
    Ani->SetPicture(ThreeFrames());
    Ani->Loop = true;
    ASSERT_TRUE(Ani->Play(TPoint{0, 0}));
    // Two ticks for frame 0 and one each for frames 1 and 2 bring the loop back to its start.
    for (int i = 0; i < 4; ++i)
        Ani->Tick();
    EXPECT_EQ(Ani->FrameIndex(), 0);
    EXPECT_EQ(Ani->Left(), 0);
    EXPECT_TRUE(Ani->Playing());
    EXPECT_FALSE(Ani->Play(TPoint{5, 5})) << "playing already";
    // The refused Play must leave the running animation's base point alone.
    EXPECT_EQ(Ani->BasePoint, (TPoint{0, 0}));
    // Stop(false) ends silently. In the log below the second "show 0" comes from the loop, the
    // third from the next Play, and "finish" from Stop(true).
    Ani->Stop(false);
    EXPECT_FALSE(Ani->Playing());
    ASSERT_TRUE(Ani->Play(TPoint{0, 0}));
    Ani->Stop(true);
    Ani->Stop(true); // stopped already: nothing
    EXPECT_EQ(Log, (std::vector<std::string>{"show 0", "show 1", "show 2", "show 0", "show 0", "finish"}));
}

TEST_F(PngAnimation, PlayNeedsFramesAndATimer)
{
    EXPECT_FALSE(Ani->Play(TPoint{0, 0}));
    // This one has frames but no timer, the reverse of Ani above, so each condition is tested by
    // itself. It has no owner and can live on the stack.
    TTemplatePngAnimation noTimer(nullptr);
    noTimer.SetPicture(ThreeFrames());
    EXPECT_FALSE(noTimer.Play(TPoint{0, 0}));
    noTimer.Stop(true);
    EXPECT_TRUE(Log.empty());
}

TEST_F(PngAnimation, TheTimerThreadStepsItAtThePicturesPace)
{
    Ani->SetPicture(ThreeFrames(40));
    ASSERT_TRUE(Ani->Play(TPoint{0, 0}));
    // One millisecond short of the 40 ms interval, so no tick may have been counted yet.
    Advance(39);
    EXPECT_EQ(Ani->FrameTicks(), 0);
    // At 40 ms frame 0 has had one period, at 80 ms its second ends and frame 1 comes on, and at
    // 120 ms frame 2 follows.
    Advance(1);
    Advance(40);
    EXPECT_EQ(Ani->FrameIndex(), 1);
    Advance(40);
    EXPECT_EQ(Ani->FrameIndex(), 2);
}

TEST_F(PngAnimation, GoldenFramesAndNothingWhenStopped)
{
    Ani->SetPicture(ThreeFrames());
    ASSERT_TRUE(Ani->Play(TPoint{10, 20}));
    EXPECT_TRUE(kit::GoldenMatch(Shot(Host), "PngAnimationFrame0"));
    Ani->Tick();
    Ani->Tick();
    EXPECT_TRUE(kit::GoldenMatch(Shot(Host), "PngAnimationFrame1"));
    Ani->Tick();
    EXPECT_TRUE(kit::GoldenMatch(Shot(Host), "PngAnimationFrame2"));
    Ani->Stop(false);
    EXPECT_TRUE(kit::GoldenMatch(Shot(Host), "PngAnimationStopped"));
}

// The record's creator drops its pictures while the animation plays: the
// animation's copy keeps them.
TEST_F(PngAnimation, FramesOutliveTheRecordTheyCameFrom)
{
    {
        // pic and its shared pointers end with this block, before Play. From then on only the
        // copies held by the animation keep the pictures alive.
        TPngAnimationPic pic = ThreeFrames();
        Ani->SetPicture(pic);
    }
    Ani->Loop = true;
    ASSERT_TRUE(Ani->Play(TPoint{10, 20}));
    // The three ticks stay on frame 0, then reach frames 1 and 2. Painting after each one makes
    // use of every picture.
    for (int i = 0; i < 3; ++i) {
        Ani->Tick();
        Shot(Host);
    }
    EXPECT_EQ(Ani->FrameIndex(), 2);
    EXPECT_TRUE(kit::GoldenMatch(Shot(Host), "PngAnimationFrame2"));
}

// ------------------------------------------------------------ count-down

TEST(TimerNumberDigits, ZeroPaddedDigitsAndNothingForWhatIsNoDigit)
{
    struct TCase
    {
        int32_t Value, DigitCount;
        std::vector<int> Digits;
    };
    // DigitCount is a least width and cuts nothing: 123 at width 2 keeps three digits. The lowest
    // int32 has no positive counterpart in 32 bits, yet its digits must come out right; it is
    // written as a subtraction because 2147483648 does not fit an int literal.
    const TCase cases[] = {
        {5, 2, {0, 5}},
        {0, 2, {0, 0}},
        {30, 2, {3, 0}},
        {123, 2, {1, 2, 3}},
        {7, 1, {7}},
        {0, 0, {0}},             // at least one digit
        {-5, 2, {0, 5}},         // the sign has no picture
        {42, 99, {0, 0, 0, 0, 0, 0, 0, 0, 4, 2}}, // padding stops at ten digits
        {2147483647, 2, {2, 1, 4, 7, 4, 8, 3, 6, 4, 7}},
        {-2147483647 - 1, 0, {2, 1, 4, 7, 4, 8, 3, 6, 4, 8}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TimerNumberDigits(c.Value, c.DigitCount), c.Digits) << c.Value << " " << c.DigitCount;
}

class TimerNumber : public animkit::AnimFixture
{
protected:
    void SetUp() override
    {
        animkit::AnimFixture::SetUp();
        Host = NewForm(120, 60);
        Host->Show();
        Num = new TTemplateTimerNumber(Host);
        Num->SetParent(Host);
        Num->SetLeft(10);
        Num->SetTop(10);
        Num->CreateTimer(ThreadTimerMgr());
        std::array<std::shared_ptr<TGraphic>, 10> digits;
        // Each digit is a flat grey of its own, from 0x101010 for 0 to 0xE8E8E8 for 9, so a wrong
        // digit changes the golden image.
        for (int d = 0; d < 10; ++d)
            digits[size_t(d)] = animkit::FlatBitmap(6, 10, TColor(0x101010 + d * 0x181818));
        Num->SetPictures(animkit::FlatBitmap(60, 20, 0x805020), digits);
        Num->SetLayout(20, 5, 6, 10, 2, 2);
        Num->SetVisible(true);
        // Logs the tag as it stands while the handler runs, which shows whether it is reset before
        // or after the notice.
        Num->OnFinish = [this](TObject *) { Log.push_back("finish " + std::to_string(Num->CountTag())); };
    }
    TForm *Host = nullptr;
    TTemplateTimerNumber *Num = nullptr;
};

TEST_F(TimerNumber, TakesTheBackgroundsSizeAndRefusesBadCounts)
{
    EXPECT_EQ(Num->Width(), 60);
    EXPECT_EQ(Num->Height(), 20);
    struct TCase
    {
        int32_t From, To;
        // Equal ends and a negative end on either side are refused; only 0 to 3 is a valid count.
        bool Started;
    } cases[] = {{5, 5, false}, {-1, 0, false}, {0, -3, false}, {-4, -4, false}, {0, 3, true}};
    for (const TCase &c : cases) {
        EXPECT_EQ(Num->StartCount(c.From, c.To, 1), c.Started) << c.From << " " << c.To;
        EXPECT_EQ(Num->Counting(), c.Started);
        // Brings the control back to rest for the next row, without a finish in the log.
        Num->Stop(false);
    }
    EXPECT_TRUE(Log.empty());
    TTemplateTimerNumber noTimer(nullptr);
    // 3 to 0 would be a valid count, so only the absent timer can be the reason for the refusal.
    EXPECT_FALSE(noTimer.StartCount(3, 0, 0));
}

TEST_F(TimerNumber, CountsDownOneASecondAndFinishesOnTheStepAfterZero)
{
    ASSERT_TRUE(Num->StartCount(3, 0, 4));
    EXPECT_EQ(Num->CurrentValue(), 3);
    std::vector<int> seen;
    for (int s = 0; s < 3; ++s) {
        Advance(1000);
        seen.push_back(Num->CurrentValue());
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 1, 0}));
    EXPECT_TRUE(Log.empty());
    // Zero stays for a full second as well, so a count from 3 finishes after four seconds and not
    // three.
    Advance(999);
    EXPECT_TRUE(Log.empty());
    Advance(1);
    EXPECT_EQ(Log, (std::vector<std::string>{"finish -1"})); // reset before the notice
    EXPECT_FALSE(Num->Counting());
    EXPECT_EQ(Num->CurrentValue(), 0);
}

TEST_F(TimerNumber, CountsUpToo)
{
    ASSERT_TRUE(Num->StartCount(0, 2, 0));
    Num->Step();
    Num->Step();
    EXPECT_EQ(Num->CurrentValue(), 2);
    // As when counting down, reaching the end value does not finish the count; the step after it
    // does.
    Num->Step();
    EXPECT_EQ(Log.size(), 1u);
}

TEST_F(TimerNumber, ASecondStartOfTheSameCountGoesOnUnlessItIsTwoAbove)
{
    ASSERT_TRUE(Num->StartCount(10, 0, 7));
    Num->Step();
    Num->Step();
    EXPECT_EQ(Num->CurrentValue(), 8);
    // True means that a count is running, not that it was restarted: with the same tag and end
    // value, 9 against the current 8 changes nothing.
    EXPECT_TRUE(Num->StartCount(9, 0, 7));
    EXPECT_EQ(Num->CurrentValue(), 8) << "one above: the count goes on";
    EXPECT_TRUE(Num->StartCount(10, 0, 7));
    EXPECT_EQ(Num->CurrentValue(), 10) << "two above: it starts again";
    Num->Step();
    // The count stands at 9 already, so the value alone could not show a restart; the new end
    // value 5 does.
    EXPECT_TRUE(Num->StartCount(9, 5, 8));
    EXPECT_EQ(Num->CurrentValue(), 9) << "another tag starts again";
    EXPECT_EQ(Num->ToValue(), 5);
    Num->Stop(false);
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(Num->CountTag(), -1);
}

TEST_F(TimerNumber, GoldenDigitsOverTheBackground)
{
    ASSERT_TRUE(Num->StartCount(5, 0, 0));
    // No time is advanced after the start, so the picture still shows the first value.
    EXPECT_TRUE(kit::GoldenMatch(Shot(Host), "TimerNumber05"));
    Num->Stop(false);
    ASSERT_TRUE(Num->StartCount(123, 0, 0));
    EXPECT_TRUE(kit::GoldenMatch(Shot(Host), "TimerNumber123"));
}

} // namespace
