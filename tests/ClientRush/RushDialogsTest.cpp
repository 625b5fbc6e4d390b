// The rush result dialogs and the token popup on their own: their looks as
// golden images with the test font, the popup's height rule, and the
// page's links built with their values percent-encoded.
#include <fstream>

#include <gtest/gtest.h>

#include "DemoGameInstall.h"
#include "GoldenImage.h"
#include "RecordingLauncher.h"
#include "RushKit.h"
#include "RushLingPaiDetailFrm.h"
#include "RushUserFailedFrm.h"
#include "RushUserPrizeFrm.h"


using namespace vcl;
using namespace rushtest;

namespace {

// Checks the rush result dialogs, the token popup and the page's outgoing links by driving the
// real forms through the fixture. The popup holds control until it is closed, so its tests hang a
// handler on OnTurn, which looks at the popup while it is up and then clicks OK to let the call
// return. The link tests write Urls.ini before the page is made, click through the page and read
// what the recording launcher caught instead of a browser.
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
    // Both cases use the same popup form, so its two lists are cleared before each one is filled.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Golden);
        popup->LevelNames->Clear();
        popup->TokenCounts->Clear();
        for (const auto &[name, count] : c.Rows) {
            popup->LevelNames->Add(name);
            popup->TokenCounts->Add(count);
        }
        // Starting look as a failure makes a popup that stays hidden fail the test instead of
        // passing unnoticed.
        bool shown = false;
        ::testing::AssertionResult look = ::testing::AssertionFailure() << "never shown";
        // The picture has to be taken before the click, which ends the popup. The shown flag keeps
        // it to one picture and one click per case.
        OnTurn = [&] {
            if (popup->Visible() && !shown) {
                shown = true;
                look = kit::GoldenMatch(Shot(popup), c.Golden);
                popup->OKButtonClick(popup->OKButton);
            }
        };
        popup->Popup(100, 50, 300);
        // The handler holds references to locals of this loop pass, so it is removed before they
        // go out of scope.
        OnTurn = nullptr;
        EXPECT_TRUE(shown);
        EXPECT_TRUE(look);
        EXPECT_EQ(popup->HasTokens(), !c.Rows.empty());
        // The popup is centred on a span 300 wide starting at x = 100, and its top lies 110 below
        // the y passed in: 50 + 110 = 160.
        EXPECT_EQ(popup->Left(), 100 + (300 - popup->Width()) / 2);
        EXPECT_EQ(popup->Top(), 160);
    }
}

TEST_F(RushDialogs, TheTokenPopupsHeightFollowsItsRows)
{
    // No rows is a case of its own, taller than one row. From one row to three the height grows by
    // 30, which is 15 a row.
    EXPECT_EQ(TRushLingPaiDetailForm::HeightFor(0), 247);
    EXPECT_EQ(TRushLingPaiDetailForm::HeightFor(1), 144);
    EXPECT_EQ(TRushLingPaiDetailForm::HeightFor(3), 174);
    // Lists of different lengths show nothing.
    TRushLingPaiDetailForm *popup = GetRushLingPaiDetailForm();
    // One name stands against no counts. TokenCounts is not cleared here, so the case relies on it
    // being empty.
    popup->LevelNames->Add("资格赛");
    bool shown = false;
    OnTurn = [&] {
        if (popup->Visible()) {
            shown = true;
            // Should the popup appear after all, this click closes it, so the test fails at the
            // check below instead of hanging.
            popup->OKButtonClick(popup->OKButton);
        }
    };
    popup->Popup(0, 0, 260);
    OnTurn = nullptr;
    EXPECT_FALSE(shown);
    // A list longer than the screen is cut to the screen's work area.
    popup->LevelNames->Clear();
    // At 15 a row, 200 rows would need 144 + 199 * 15 = 3129 pixels.
    for (int i = 0; i < 200; ++i) {
        popup->LevelNames->Add("关" + std::to_string(i));
        popup->TokenCounts->Add("1");
    }
    // The flag is still false from the first part, so it turns true only if this second popup
    // shows.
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
    // Letters, digits and - _ . ~ pass unchanged, while a space becomes %20, not a plus, and a
    // percent sign is itself encoded. The Chinese character gives two bytes, D1 DD, its GBK form;
    // UTF-8 would give three.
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
        // The inner scope closes the stream, so the text is on disk before the page is made.
        std::ofstream urls(Rig->Dir.File("Urls.ini"), std::ios::binary);
        urls << "[URL]\nSignUp=http://127.0.0.1:18080/SignUp.html\n";
    }
    kit::RecordingLauncher launcher;
    MakePage();
    EnterHall();
    // The refusal must be scripted before the click that sends the queue request; mrYes then
    // accepts the offer to sign up.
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
    // The search starts after the head, whose colon, slashes and question mark are not in the
    // allowed set.
    EXPECT_EQ(link.find_first_not_of("0123456789ABCDEFabcdef%-_.~", head.size()), std::string::npos) << link;
}

} // namespace

namespace {

// Each picture button of the page opens its address in the browser (the
// rule button the rush game's own page); all eight show once the hall does.
TEST_F(RushDialogs, ThePictureButtonsOpenTheirPages)
{
    {
        std::ofstream urls(Rig->Dir.File("Urls.ini"), std::ios::binary);
        urls << "[URL]\nBuyProduct=http://h/buy\nExchangePrize=http://h/exchange\nDrawPrize=http://h/draw\n"
                "CustomService=http://h/service\n";
    }
    kit::RecordingLauncher launcher;
    MakePage();
    zu::TCardGameInfo game;
    game.Key = demo::DemoGameClassId;
    // The rule button's address comes from this game record, not from Urls.ini, so the test logs
    // in with its own record.
    game.Url = "http://h/rule";
    Page->LoginServer(game);
    ASSERT_TRUE(PumpUntil([&] { return Page && Page->HallShown(); })) << Shown();
    const struct
    {
        TZRBPictureButton *Button;
        const char *Url;
    } cases[] = {{Page->BuyButton, "http://h/buy"},         {Page->Buy2Button, "http://h/buy"},
                 {Page->ExchangeButton, "http://h/exchange"}, {Page->DrawPrizeButton, "http://h/draw"},
                 {Page->ServiceButton, "http://h/service"},   {Page->RuleButton, "http://h/rule"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Url);
        ASSERT_TRUE(c.Button);
        EXPECT_TRUE(c.Button->Visible());
        // Emptying the list before each click lets the count of one prove that this button alone
        // opened the page.
        launcher.Calls.clear();
        // One handler serves these buttons and tells them apart by the sender it is given.
        Page->PictureButtonClick(c.Button);
        ASSERT_EQ(launcher.Calls.size(), 1u);
        EXPECT_EQ(launcher.Calls[0].Args, std::vector<std::string>{c.Url});
    }
    // Refresh asks the server for the own record (once in two seconds).
    Rig->Clock.Advance(3000);
    Page->PictureButtonClick(Page->RefreshButton);
    EXPECT_TRUE(Rig->Server.WaitReceived(zu::TRushRefreshUserInfoPacket::Command));
    // Exit asks first; No keeps the page.
    EXPECT_TRUE(Page->ExitButton->Visible());
    // No is tried first because Yes closes the page and leaves nothing to click.
    BoxAnswer = mrNo;
    Page->PictureButtonClick(Page->ExitButton);
    EXPECT_TRUE(HasMessage("您真的要退出闯关赛吗？")) << Shown();
    EXPECT_FALSE(Closed(RushMatchPageKind));
    BoxAnswer = mrYes;
    Page->PictureButtonClick(Page->ExitButton);
    EXPECT_TRUE(Closed(RushMatchPageKind));
}

} // namespace
