// The notices: sliding up into their slot in the work area's bottom-right
// corner, stacking without covering each other, staying while the pointer
// rests on them, sliding away on the clock or a click (which runs the
// notifier's click first), and the lines they draw.
#include <gtest/gtest.h>

#include "FormsKit.h"
#include "NotifyFrm.h"
#include "win/WinScreen.h"
#include "win/WinUser.h"

using namespace vcl;
using namespace formstest;

namespace {

const win::RECT GWork{0, 0, 1280, 990};

class NotifyForm : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        win::SetScreenModel({{win::RECT{0, 0, 1280, 1024}, GWork, true}});
        FreeNotices();
    }
    void TearDown() override
    {
        FreeNotices();
        FormsFixture::TearDown();
    }
    // Notices belong to the application, which outlives a test.
    void FreeNotices()
    {
        for (TNotifyForm *n : Notices())
            delete n;
    }
    std::vector<TNotifyForm *> Notices()
    {
        std::vector<TNotifyForm *> out;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto *n = dynamic_cast<TNotifyForm *>(Screen->Forms(i)))
                out.push_back(n);
        return out;
    }
    void Tick(unsigned Ms)
    {
        for (unsigned t = 0; t < Ms; t += 10) {
            Clock.Advance(10);
            Pump();
        }
    }
    // Until every notice stopped sliding (bounded).
    void Settle()
    {
        for (int n = 0; n < 100; ++n) {
            bool moving = false;
            for (TNotifyForm *f : Notices())
                moving |= f->AnimateTimer->Enabled();
            if (!moving)
                return;
            Tick(TNotifyForm::AnimateInterval);
        }
        FAIL() << "notices still sliding";
    }
    static bool Overlap(const TRect &A, const TRect &B)
    {
        return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
    }
    void MoveTo(int X, int Y)
    {
        win::InjectMouseMove(X, Y);
        Pump();
    }
};

class CountingNotifier : public TBaseNotifier
{
public:
    CountingNotifier(std::string Text, int &Clicks, int &Freed) : TBaseNotifier(std::move(Text)), FClicks(Clicks), FFreed(Freed) {}
    ~CountingNotifier() override { ++FFreed; }
    std::string GetText() const override { return Text; }
    void Click() override { ++FClicks; }

private:
    int &FClicks;
    int &FFreed;
};

TEST_F(NotifyForm, ANoticeSlidesUpIntoTheCornerAboveTheTaskBar)
{
    TNotifyForm *n = ShowBroadcastNotify("hello");
    Pump();
    EXPECT_TRUE(win::GetWindowLongPtrA(n->Handle(), win::GWL_EXSTYLE) & win::WS_EX_TOPMOST);
    EXPECT_TRUE(win::GetWindowLongPtrA(n->Handle(), win::GWL_EXSTYLE) & win::WS_EX_TOOLWINDOW);
    EXPECT_EQ(n->BoundsRect(), TRect(1280 - 163, 987, 1280 - 3, 987));
    Tick(TNotifyForm::AnimateInterval);
    EXPECT_EQ(n->BoundsRect(), TRect(1280 - 163, 987 - 6, 1280 - 3, 987));
    Settle();
    EXPECT_EQ(n->BoundsRect(), TRect(1280 - 163, 987 - 110, 1280 - 3, 987));
    EXPECT_EQ(n->TargetRect(), n->BoundsRect());
    // 19 steps of 40 ms, the last one cut to the full height
    EXPECT_EQ(n->Direction(), 0);
}

TEST_F(NotifyForm, ANoticeDoesNotTakeTheActivation)
{
    TForm *main = CreateForm<TForm>(nullptr);
    Forms.emplace_back(main);
    main->Show();
    Pump();
    ASSERT_EQ(win::GetActiveWindow(), main->Handle());
    ShowBroadcastNotify("quiet");
    Pump();
    EXPECT_EQ(win::GetActiveWindow(), main->Handle());
}

TEST_F(NotifyForm, ThreeNoticesStandAt110PixelStepsAndANewOneTakesTheLowestFreeSlot)
{
    int clicks = 0, freed = 0;
    TNotifyForm *a = ShowNotify(std::make_unique<CountingNotifier>("a", clicks, freed));
    TNotifyForm *b = ShowNotify(std::make_unique<CountingNotifier>("b", clicks, freed));
    TNotifyForm *c = ShowNotify(std::make_unique<CountingNotifier>("c", clicks, freed));
    Settle();
    int slot = 0;
    for (TNotifyForm *n : {a, b, c}) {
        EXPECT_EQ(n->Slot(), slot);
        EXPECT_EQ(n->Left(), GWork.right - 163);
        EXPECT_EQ(n->Top() + n->Height(), GWork.bottom - 3 - 110 * slot);
        EXPECT_GE(n->Top(), GWork.top);
        ++slot;
    }

    // the lowest one goes; a new one takes its slot, never one held above
    Click(a->Image, 20, 50);
    EXPECT_EQ(clicks, 1);
    Settle();
    EXPECT_EQ(freed, 1);
    ASSERT_EQ(Notices().size(), 2u);
    TNotifyForm *d = ShowNotify(std::make_unique<CountingNotifier>("d", clicks, freed));
    TNotifyForm *e = ShowNotify(std::make_unique<CountingNotifier>("e", clicks, freed));
    Settle();
    EXPECT_EQ(d->Slot(), 0);
    EXPECT_EQ(e->Slot(), 3);
    const std::vector<TNotifyForm *> shown = Notices();
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(Overlap(shown[i]->BoundsRect(), shown[j]->BoundsRect())) << i << " " << j;
}

TEST_F(NotifyForm, ItHidesOnTheClockUnlessThePointerRestsOnIt)
{
    int clicks = 0, freed = 0;
    TNotifyForm *n = ShowNotify(std::make_unique<CountingNotifier>("stay", clicks, freed));
    TNotifyForm *other = ShowNotify(std::make_unique<CountingNotifier>("go", clicks, freed));
    Settle();
    MoveTo(n->Left() + 80, n->Top() + 60);
    EXPECT_TRUE(n->Hovered());
    Tick(3 * TNotifyForm::CloseInterval);
    // the other one slid away on the clock; this one stands
    EXPECT_EQ(freed, 1);
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(n->Direction(), 0);
    EXPECT_EQ(n->Height(), TNotifyForm::NoticeHeight);
    (void)other;

    // once the pointer leaves, it starts hiding within 500 ms
    MoveTo(100, 100);
    EXPECT_FALSE(n->Hovered());
    Tick(TNotifyForm::LeaveCloseInterval - 10);
    EXPECT_EQ(n->Direction(), 0);
    Tick(10);
    EXPECT_EQ(n->Direction(), 1);
    Settle();
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(clicks, 0);
}

TEST_F(NotifyForm, TheLinesDrawnFitTheNotice)
{
    struct Case
    {
        std::string Text;
        std::vector<std::string> Drawn;
    };
    const Case cases[] = {
        // the forced log-out's own two lines
        {"", {"您的同一账号已在", "其它地方登录。"}},
        {"一\r二\n三\r\n四", {"一", "二", "三", "四"}},
        // eight lines: those from y 38 in steps of 12 up to 10 above the bottom
        {"1\r2\r3\r4\r5\r6\r7\r8", {"1", "2", "3", "4", "5", "6"}},
    };
    for (const Case &c : cases) {
        TNotifyForm *n = ShowForceOfflineNotify(c.Text);
        Settle();
        n->Image->Repaint();
        EXPECT_EQ(n->DrawnLines(), c.Drawn) << c.Text;
        Click(n->Image, 5, 100);
        Settle();
    }
    // a line too wide is cut whole characters short with "..."
    int clicks = 0, freed = 0;
    TNotifyForm *n = ShowNotify(std::make_unique<CountingNotifier>(
        std::string(30, 'W') + "\r" + "测试测试测试测试测试测试测试测试", clicks, freed));
    Settle();
    n->Image->Repaint();
    ASSERT_EQ(n->DrawnLines().size(), 2u);
    for (const std::string &line : n->DrawnLines()) {
        EXPECT_EQ(line.substr(line.size() - 3), "...");
        EXPECT_LE(n->Image->Canvas()->TextWidth(line), TNotifyForm::NoticeWidth - 16) << line;
        EXPECT_GT(n->Image->Canvas()->TextWidth(line + "WW"), TNotifyForm::NoticeWidth - 16) << line;
    }
    // "测" is two bytes: never half of one
    EXPECT_EQ((n->DrawnLines()[1].size() - 3) % 2, 0u);

    // the server's texts and the program's own messages wrap instead
    TNotifyForm *f = ShowForceOfflineNotify("您的帐号已在别处登录，您被迫下线。");
    Settle();
    f->Image->Repaint();
    ASSERT_EQ(f->DrawnLines().size(), 2u);
    EXPECT_EQ(f->DrawnLines()[0] + f->DrawnLines()[1], "您的帐号已在别处登录，您被迫下线。");
    TNotifyForm *m = ShowMessageNotify("标题", std::string(60, 'W'));
    Settle();
    m->Image->Repaint();
    ASSERT_GE(m->DrawnLines().size(), 3u);
    EXPECT_EQ(m->DrawnLines()[0], "标题");
    std::string joined;
    for (size_t i = 1; i < m->DrawnLines().size(); ++i)
        joined += m->DrawnLines()[i];
    EXPECT_EQ(joined, std::string(60, 'W'));
}

} // namespace
