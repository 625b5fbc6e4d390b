// The client's own notices: placed in the bottom-right corner of the work
// area, stacked above each other, closed by the clock or a click (which
// runs the notifier's click first), each freeing its notifier.
#include <gtest/gtest.h>

#include "FormsKit.h"
#include "NotifyFrm.h"
#include "win/WinScreen.h"

using namespace vcl;
using namespace formstest;

namespace {

class NotifyForm : public FormsFixture
{
protected:
    std::vector<TNotifyForm *> Notices()
    {
        std::vector<TNotifyForm *> out;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto *n = dynamic_cast<TNotifyForm *>(Screen->Forms(i)); n && n->Visible())
                out.push_back(n);
        return out;
    }
};

class CountingNotifier : public TBaseNotifier
{
public:
    CountingNotifier(std::string Text, int &Clicks, int &Freed) : TBaseNotifier(std::move(Text)), FClicks(Clicks), FFreed(Freed) {}
    ~CountingNotifier() override { ++FFreed; }
    void Click() override { ++FClicks; }

private:
    int &FClicks;
    int &FFreed;
};

TEST_F(NotifyForm, NoticesStackInTheCornerAndCloseOnTheClockOrAClick)
{
    win::SetScreenModel({{win::RECT{0, 0, 1280, 1024}, win::RECT{0, 0, 1280, 990}, true}});
    int clicks = 0, freed = 0;
    TNotifyForm *first = ShowNotify(std::make_unique<CountingNotifier>("一", clicks, freed));
    Clock.Advance(1000);
    Pump();
    TNotifyForm *second = ShowMessageNotify("标题", "第一行\r第二行\r\n第三行");
    Pump();
    ASSERT_EQ(Notices().size(), 2u);
    EXPECT_EQ(first->Left(), 1280 - 3 - TNotifyForm::NoticeWidth);
    EXPECT_EQ(first->Top() + first->Height(), 990 - 3);
    EXPECT_EQ(second->Left(), first->Left());
    EXPECT_EQ(second->Top() + second->Height(), first->Top() - 3);
    EXPECT_FALSE(first->TitleLabel->Visible());
    EXPECT_TRUE(second->TitleLabel->Visible());
    EXPECT_EQ(second->TitleLabel->Caption(), "标题");
    // three lines under the title
    EXPECT_GT(second->TextLabel->Height(), 2 * second->TitleLabel->Height());
    EXPECT_LE(second->TextLabel->Top() + second->TextLabel->Height(), second->Height());

    // the first goes 5 s after it came, the second 1 s later
    Clock.Advance(TNotifyForm::CloseInterval - 1000);
    Pump();
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0], second);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(clicks, 0);

    // a click closes at once and runs the notifier's click
    TNotifyForm *third = ShowNotify(std::make_unique<CountingNotifier>("三", clicks, freed));
    Pump();
    Click(third->TextLabel, 2, 2);
    Pump();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(freed, 2);
    Clock.Advance(1000);
    Pump();
    EXPECT_TRUE(Notices().empty());
}

} // namespace
