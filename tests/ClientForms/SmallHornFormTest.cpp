// The small horn dialog's count line: the red remaining count stands in the
// gap of "您还可输入    个字符", on the line and between its words, whatever
// the skin's border moved the designed controls by and however wide the
// count is; the lines above move with the controls too. Each time it shows,
// the memo (its one input) has the keyboard.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FormsKit.h"
#include "SmallHornFrm.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace formstest;

namespace {

class SmallHornLook : public FormsFixture
{
};

bool Overlap(const TRect &A, const TRect &B)
{
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

TEST_F(SmallHornLook, TheCountStandsInTheGapOfItsLine)
{
    std::unique_ptr<TSmallHornFrm> form(CreateForm<TSmallHornFrm>(nullptr));
    form->Show();
    Pump();
    // the test skin's title bar is shorter than the design's: the designed
    // controls moved up, and the frame's own lines must follow them
    TRect client;
    form->OXWindow->GetFrameClientRect(client);
    ASSERT_NE(client.Top, 40) << "the case needs a skin that moves the designed controls";

    const struct
    {
        std::string Text;
        std::string Count;
    } cases[] = {{"", "200"}, {"一二三四五六七八九十abcdefghij", "180"}, {std::string(250, 'x'), "0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Count);
        form->MsgMemo->SetText(c.Text);
        RepaintTree(form.get());
        Pump();
        ASSERT_EQ(form->LeftCharCountLabel->Caption(), c.Count);
        const TRect count = form->LeftCharCountLabel->BoundsRect();
        const TRect prefix = form->CountPrefixRect();
        const TRect suffix = form->CountSuffixRect();
        EXPECT_FALSE(Overlap(count, prefix));
        EXPECT_FALSE(Overlap(count, suffix));
        EXPECT_GE(count.Left, prefix.Right);
        EXPECT_LE(count.Right, suffix.Left);
        // on the line: the same top as the words, and no taller than them
        EXPECT_EQ(count.Top, prefix.Top);
        EXPECT_LE(count.Bottom, prefix.Bottom);
        EXPECT_EQ(suffix.Top, prefix.Top);
    }
    // the memo's top edge lies below the line, as designed (the line at 104,
    // the memo at 128)
    EXPECT_EQ(form->MsgMemo->Top() - form->CountPrefixRect().Top, 128 - 104);
}

// Each showing of the modal dialog, turn by turn: the memo has the focus
// and a key typed at once lands in it; then 取消 is pressed with the
// pointer, which moves the focus onto it before the dialog ends.
TEST_F(SmallHornLook, EachShowingPutsTheCaretInTheMemo)
{
    std::unique_ptr<TSmallHornFrm> form(CreateForm<TSmallHornFrm>(nullptr));
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        form->MsgMemo->SetText("");
        int turn = 0;
        bool focused = false;
        std::string typed;
        const int result = WhileIdle([&] { return form->ShowModal(); },
                                     [&] {
                                         if (!form->Visible())
                                             return;
                                         ++turn;
                                         if (turn == 1) {
                                             focused = form->MsgMemo->Focused();
                                             win::InputKeyPress('A');
                                         } else if (turn == 3) {
                                             typed = form->MsgMemo->Text();
                                             const TPoint p = form->CancelButton->ClientToScreen(TPoint{10, 10});
                                             win::InputClick(p.X, p.Y);
                                         }
                                     });
        EXPECT_EQ(result, mrCancel);
        EXPECT_TRUE(focused);
        EXPECT_EQ(typed, "a");
    }
}

} // namespace
