// The rush result dialogs and the token popup on their own: their looks as
// golden images with the test font, the popup's height rule, and the
// page's links built with their values percent-encoded.
#include <fstream>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "RecordingLauncher.h"
#include "RushKit.h"
#include "RushLingPaiDetailFrm.h"
#include "RushUserFailedFrm.h"
#include "RushUserPrizeFrm.h"


using namespace vcl;
using namespace rushtest;

namespace {

class RushDialogs : public RushFixture
{
protected:
    TRushResultLevel Level(uint32_t Id, const std::string &Name, bool Enterable = true)
    {
        return TRushResultLevel{Id, Name, Enterable};
    }
};

TEST_F(RushDialogs, TheFailedDialogLooks)
{
    TRushUserFailedForm *failed = GetRushUserFailedForm();
    ASSERT_TRUE(failed);
    failed->SetLevels(0, "很遗憾，您未能通过复赛。", Level(Level2, "复赛"), Level(Level1, "资格赛"), nullptr);
    failed->Show();
    EXPECT_TRUE(kit::GoldenMatch(Shot(failed), "rush_failed_dialog"));
    failed->Hide();
}

TEST_F(RushDialogs, TheTokenPopupLooks)
{
    TRushLingPaiDetailForm *popup = GetRushLingPaiDetailForm();
    ASSERT_TRUE(popup);
    struct
    {
        const char *Golden;
        std::vector<std::pair<std::string, std::string>> Rows;
    } cases[] = {
        {"rush_token_popup_rows", {{"资格赛", "2"}, {"复赛", "1"}, {"一个名字很长很长很长的决赛关次", "12345678"}}},
        {"rush_token_popup_empty", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Golden);
        popup->LevelNames->Clear();
        popup->TokenCounts->Clear();
        for (const auto &[name, count] : c.Rows) {
            popup->LevelNames->Add(name);
            popup->TokenCounts->Add(count);
        }
        bool shown = false;
        ::testing::AssertionResult look = ::testing::AssertionFailure() << "never shown";
        OnTurn = [&] {
            if (popup->Visible() && !shown) {
                shown = true;
                look = kit::GoldenMatch(Shot(popup), c.Golden);
                popup->OKButtonClick(popup->OKButton);
            }
        };
        popup->Popup(100, 50, 300);
        OnTurn = nullptr;
        EXPECT_TRUE(shown);
        EXPECT_TRUE(look);
        EXPECT_EQ(popup->HasTokens(), !c.Rows.empty());
        EXPECT_EQ(popup->Left(), 100 + (300 - popup->Width()) / 2);
        EXPECT_EQ(popup->Top(), 160);
    }
}

TEST_F(RushDialogs, TheTokenPopupsHeightFollowsItsRows)
{
    EXPECT_EQ(TRushLingPaiDetailForm::HeightFor(0), 247);
    EXPECT_EQ(TRushLingPaiDetailForm::HeightFor(1), 144);
    EXPECT_EQ(TRushLingPaiDetailForm::HeightFor(3), 174);
    // Lists of different lengths show nothing.
    TRushLingPaiDetailForm *popup = GetRushLingPaiDetailForm();
    popup->LevelNames->Add("资格赛");
    bool shown = false;
    OnTurn = [&] {
        if (popup->Visible()) {
            shown = true;
            popup->OKButtonClick(popup->OKButton);
        }
    };
    popup->Popup(0, 0, 260);
    OnTurn = nullptr;
    EXPECT_FALSE(shown);
    // A list longer than the screen is cut to the screen's work area.
    popup->LevelNames->Clear();
    for (int i = 0; i < 200; ++i) {
        popup->LevelNames->Add("关" + std::to_string(i));
        popup->TokenCounts->Add("1");
    }
    OnTurn = [&] {
        if (popup->Visible()) {
            shown = true;
            EXPECT_LE(popup->Height(), Screen->WorkAreaHeight());
            popup->OKButtonClick(popup->OKButton);
        }
    };
    popup->Popup(0, 0, 260);
    OnTurn = nullptr;
    EXPECT_TRUE(shown);
}

TEST_F(RushDialogs, LinkValuesArePercentEncoded)
{
    const struct
    {
        const char *Param;
        const char *Link;
    } cases[] = {
        {"0A1b", "http://h/p?Param=0A1b"},
        {"a b&c=d#e", "http://h/p?Param=a%20b%26c%3Dd%23e"},
        {"-_.~/?%", "http://h/p?Param=-_.~%2F%3F%25"},
        {"演", "http://h/p?Param=%D1%DD"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RushLinkWithParam("http://h/p", c.Param), c.Link) << c.Param;
}

// The sign-up page opens in the browser through the checked route, its
// parameter percent-encoded after the server asked the player to sign up.
TEST_F(RushDialogs, TheSignUpLinkOpensInTheBrowser)
{
    {
        std::ofstream urls(Rig->Dir.File("Urls.ini"), std::ios::binary);
        urls << "[URL]\nSignUp=http://127.0.0.1:18080/SignUp.html\n";
    }
    kit::RecordingLauncher launcher;
    MakePage();
    EnterHall();
    Script.EnterQueueResult = 208;
    Script.EnterQueueMessage = "您还没有报名";
    BoxAnswer = mrYes;
    ClickLevel(0);
    ASSERT_TRUE(PumpUntil([&] { return !launcher.Calls.empty(); })) << Shown();
    ASSERT_EQ(launcher.Calls[0].Args.size(), 1u);
    const std::string link = launcher.Calls[0].Args[0];
    const std::string head = "http://127.0.0.1:18080/SignUp.html?Param=";
    ASSERT_EQ(link.substr(0, head.size()), head) << link;
    EXPECT_GT(link.size(), head.size());
    EXPECT_EQ(link.find_first_not_of("0123456789ABCDEFabcdef%-_.~", head.size()), std::string::npos) << link;
}

} // namespace
