// The exchange dialog's hint lines on a skin that moves the designed rows:
// the lines move with them, so the second line ("至少要兑换…") stands whole
// above the bean count's row instead of under its edit.
#include <memory>

#include <gtest/gtest.h>

#include "ExchangeFrm.h"
#include "FormsKit.h"
#include "ZuGlobalDef.h"

using namespace vcl;
using namespace formstest;

namespace {

class ExchangeHintLook : public FormsFixture
{
};

// Dark pixels (the hint's black text) in the rectangle of the picture.
int DarkPixels(const win::TSurface &S, int Left, int Top, int Right, int Bottom)
{
    int n = 0;
    for (int y = std::max(Top, 0); y < std::min(Bottom, S.Height()); ++y)
        for (int x = std::max(Left, 0); x < std::min(Right, S.Width()); ++x)
            if ((S.Row(y)[x] & 0x00FFFFFFu) == 0)
                ++n;
    return n;
}

TEST_F(ExchangeHintLook, TheSecondLineStandsWholeAboveTheBeanCountRow)
{
    zu::CngUserInfoName.BeanName = "游戏豆";
    std::unique_ptr<TExchangeFrm> form(CreateForm<TExchangeFrm>(nullptr));
    form->SetHintKind(1);
    form->SetBeanCount(4700);
    form->Show();
    Pump();
    TRect client;
    form->OXWindow->GetFrameClientRect(client);
    const int dx = client.Left - 10, dy = client.Top - 40;
    ASSERT_NE(dy, 0) << "the case needs a skin that moves the designed rows";

    const win::TSurface shot = Shot(form.get());
    // the test font's cells are 13 pixels high; "至少要兑换4700个游戏豆." is
    // 11 double and 5 single characters wide
    const int left = 23 + dx, top = 60 + dy, right = left + 11 * 12 + 5 * 6, bottom = top + 13;
    const int editTop = form->BeanCountEdit->Top();
    EXPECT_LE(bottom, editTop);
    EXPECT_GT(DarkPixels(shot, left, top, right, bottom), 100) << "the second line is not where its row moved to";
    // and nothing of it between the line and the edit, nor under the edit
    EXPECT_EQ(DarkPixels(shot, left, bottom, right, editTop), 0);
}

} // namespace
