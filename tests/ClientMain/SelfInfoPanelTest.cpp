// The self-info panel under the main window's own-user panel: created with
// the window and hidden, opened and closed from the panel's buttons, placed
// under the panel at its width; its captions from the value names and the
// voucher name, its values from the user's record; its link buttons opening
// the URL table's addresses named after them, and the exchange button.
#include <climits>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ClientUtils.h"
#include "MainKit.h"
#include "MsgBox.h"
#include "ExchangeFrm.h"
#include "SelfInfoPopupFrm.h"
#include "ZnNetManager.h"
#include "ZuGlobalDef.h"
#include "win/WinFiles.h"

using namespace vcl;
using namespace maintest;

namespace {

class SelfInfoPanel : public MainFixture
{
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        OldDir = win::GetInstallDir();
        win::SetInstallDir(win::FromNativePath(Dir.Path()));
        Net = std::make_unique<zu::THvNetManager>();
        // Gives each process its own block of 20 ports, so test processes running side by side
        // rarely meet. Process id 12345 leaves 345, which gives 34000 + 345 * 20 = 40900; the
        // highest base is 41980.
        Net->BasePort = 34000 + static_cast<int>(::getpid() % 400) * 20;
        Net->PortRange = 20;
        // servers the window may address (nothing is started to send)
        std::ofstream(Dir.File("ServerList.ini")) << "[Login]\r\nLocal=127.0.0.1:9:9\r\n[GameList]\r\n"
                                                     "Local=127.0.0.1:9:9\r\n[Bulletin]\r\nLocal=127.0.0.1:9:9\r\n";
        // The temporary stream above is closed at the end of its statement, so the list is
        // complete on disk before it is read here.
        Net->AddrManager->LoadServerList("ServerList.ini");
        Net->AddrManager->SelectFirst();
        auto self = std::make_unique<zu::THvSelfInfo>();
        self->BaseUserInfo.UserId = 10001;
        self->BaseUserInfo.NickName = "小明";
        self->BaseUserInfo.Level = 5;
        self->BaseUserInfo.LevelTitle = "新手";
        self->BaseUserInfo.Experience = 250;
        self->NextLevelExperience = 1000;
        self->BaseUserInfo.GameBeans = 5000;
        self->BaseUserInfo.Coins = 12;
        self->VoucherName = "现金 券";
        self->VoucherCount = 7;
        // The record now belongs to Business and the local pointer is empty; tests reach it
        // through Net->Business->SelfInfo.
        Net->Business->SelfInfo = std::move(self);
        zu::CngUserInfoName.CoinName = "Zarbo币";
        zu::CngUserInfoName.BeanName = "游戏豆";
        HomepageNavigator = [this](const std::string &Url, bool InBackground) {
            Opened.push_back(Url + (InBackground ? " (background)" : ""));
            return true;
        };
        ConnectSelfInfoPopup();
    }
    void TearDown() override
    {
        // A test may have set a lambda here that refers to its own locals, which are gone by now,
        // so it is dropped before the windows are.
        ShowExchangeDialog = nullptr;
        HomepageNavigator = nullptr;
        // The main window goes first, then the panel, and Net with the user's record only after
        // both.
        Main.reset();
        MainForm = nullptr;
        delete SelfInfoPopupForm;
        // Counts down because deleting a form shortens the list; counting up would skip the form
        // that moves into the freed place.
        for (int i = Screen->FormCount() - 1; i >= 0; --i)
            if (auto *box = dynamic_cast<TMessageInfoForm *>(Screen->Forms(i)))
                delete box;
        zu::CngUserInfoName = zu::TCngUserInfoName();
        Net.reset();
        win::SetInstallDir(OldDir);
        MainFixture::TearDown();
    }
    // Whatever must be in place when the window is created, such as Urls.ini or the voucher name,
    // has to be set before this call. The resize handler is called directly to lay the window out,
    // and the panel comes back still hidden.
    TSelfInfoPopupForm *Open()
    {
        CreateMain();
        Main->Show();
        Main->OXWindowResize(nullptr);
        Pump();
        return SelfInfoPopupForm;
    }
    // Hidden boxes are left out, so the result is what the user would see, in the order of the
    // screen's forms.
    std::vector<std::string> Boxes()
    {
        std::vector<std::string> out;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto *box = dynamic_cast<TMessageInfoForm *>(Screen->Forms(i)); box && box->Visible())
                out.push_back(box->Message->Caption());
        return out;
    }

    std::unique_ptr<zu::THvNetManager> Net;
    std::string OldDir;
    std::vector<std::string> Opened;
};

TEST_F(SelfInfoPanel, OpensUnderTheOwnUserPanelWithTheUsersValues)
{
    TSelfInfoPopupForm *p = Open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Parent(), Main->OXWindow);
    EXPECT_FALSE(p->Visible());

    Main->SelfInfoButton->OnClick(Main->SelfInfoButton);
    ASSERT_TRUE(p->Visible());
    EXPECT_TRUE(Messages.empty());
    TControl *panel = Main->SelfInfoImage;
    EXPECT_EQ(p->Left(), panel->Left());
    EXPECT_EQ(p->Top(), panel->Top() + panel->Height() + 7);
    EXPECT_EQ(p->Width(), panel->Width());

    EXPECT_EQ(p->NickNameLabel->Caption(), "小明");
    EXPECT_EQ(p->LevelNameLabel->Caption(), "新手(5)");
    EXPECT_EQ(p->ExpProgressBar->Caption(), "250 / 1000");
    EXPECT_EQ(p->ExpProgressBar->Max(), 1000);
    EXPECT_EQ(p->ExpProgressBar->Position(), 250);
    EXPECT_EQ(p->BeanLabel->Caption(), "5000");
    EXPECT_EQ(p->GoldLabel->Caption(), "12");
    EXPECT_EQ(p->JiangquanCountLabel->Caption(), "7");
    EXPECT_EQ(p->GoldLbl->Caption(), "Zarbo币:");
    EXPECT_EQ(p->BeanLbl->Caption(), "游戏豆:");
    EXPECT_EQ(p->LabelJiangquan->Caption(), "现金 券:");
    // the voucher name loses its blanks on the prize button
    EXPECT_EQ(p->ExchangePrizeBtn->Caption(), "现金券兑换奖品");
    EXPECT_EQ(p->ExchangeBeanBtn->Caption(), "兑换游戏豆");

    // new values show at the next opening
    Net->Business->SelfInfo->BaseUserInfo.GameBeans = 4000;
    // This click closes the panel that the other button opened, so both buttons act on the same
    // visibility; only the second click opens it and reads the 4000.
    Main->SelfInfoDropDownButton->OnClick(Main->SelfInfoDropDownButton);
    EXPECT_FALSE(p->Visible());
    Main->SelfInfoDropDownButton->OnClick(Main->SelfInfoDropDownButton);
    EXPECT_TRUE(p->Visible());
    EXPECT_EQ(p->BeanLabel->Caption(), "4000");

    // hidden with the own-user panel
    Main->SetGameListVisible(false);
    EXPECT_FALSE(p->Visible());
}

TEST_F(SelfInfoPanel, OddFiguresAndAMissingVoucherNameStayReadable)
{
    struct Case
    {
        int64_t Experience, Next;
        // A negative Max marks a row whose exact scale is left open: 1000000000000 does not fit an
        // int, so only the proportion is checked.
        int Max, Position;
    } cases[] = {
        {500000000000, 1000000000000, -1, -1}, // scaled: half of the bar
        {-5, 100, 100, 0},
        {300, 100, 100, 100},
        {10, 0, 0, 0},
    };
    // without a voucher name from the server the made captions stay
    Net->Business->SelfInfo->VoucherName.clear();
    TSelfInfoPopupForm *p = Open();
    EXPECT_EQ(p->LabelJiangquan->Caption(), "奖券:");
    EXPECT_EQ(p->ExchangePrizeBtn->Caption(), "现金券兑换奖品");
    for (const Case &c : cases) {
        Net->Business->SelfInfo->BaseUserInfo.Experience = c.Experience;
        Net->Business->SelfInfo->NextLevelExperience = c.Next;
        // Refills the hidden panel directly, so no click is needed for each row.
        p->FillValues();
        // The caption keeps the raw figures even where the bar is clamped: 300 of 100 reads "300 /
        // 100" while the position stops at 100.
        EXPECT_EQ(p->ExpProgressBar->Caption(), std::to_string(c.Experience) + " / " + std::to_string(c.Next));
        if (c.Max < 0) {
            EXPECT_LE(p->ExpProgressBar->Max(), INT_MAX);
            EXPECT_GT(p->ExpProgressBar->Max(), 0);
            EXPECT_EQ(p->ExpProgressBar->Position(), p->ExpProgressBar->Max() / 2);
        } else {
            EXPECT_EQ(p->ExpProgressBar->Max(), c.Max) << c.Experience;
            EXPECT_EQ(p->ExpProgressBar->Position(), c.Position) << c.Experience;
        }
    }
}

TEST_F(SelfInfoPanel, LinkButtonsOpenTheirAddressesAndAMissingOneNothing)
{
    std::ofstream(Dir.File("Urls.ini")) << "[URL]\r\n"
                                           "ChangePwdBtn=http://127.0.0.1:18080/ChangePwdBtn.html\r\n"
                                           "ExchangePrizeBtn=http://127.0.0.1:18080/prize.html\r\n"
                                           "ChargeBtn=   \r\n";
    TSelfInfoPopupForm *p = Open();
    // Clicks all ten buttons, but only two have a usable address: ChargeBtn has nothing but blanks
    // and the rest have no entry, so neither kind reaches the navigator.
    for (ox::TOXButton *b : p->LinkButtons())
        b->OnClick(b);
    EXPECT_EQ(Opened, (std::vector<std::string>{"http://127.0.0.1:18080/ChangePwdBtn.html (background)",
                                                "http://127.0.0.1:18080/prize.html (background)"}));
    EXPECT_EQ(p->LinkButtons().size(), 10u);
}

TEST_F(SelfInfoPanel, AnOpenPanelShowsTheBalancesAfterAnExchange)
{
    TSelfInfoPopupForm *p = Open();
    Main->SelfInfoDropDownButton->OnClick(Main->SelfInfoDropDownButton);
    ASSERT_TRUE(p->Visible());
    EXPECT_EQ(p->BeanLabel->Caption(), "5000");
    Net->Business->SelfInfo->BaseUserInfo.GameBeans = 15000;
    Net->Business->SelfInfo->BaseUserInfo.Coins = 2;
    // Refreshes the panel in place, without closing and reopening it. The record must hold the new
    // balances first, here 10000 beans more and 10 coins fewer.
    ShowExchangedBalances();
    EXPECT_EQ(p->BeanLabel->Caption(), "15000");
    EXPECT_EQ(p->GoldLabel->Caption(), "2");
}

TEST_F(SelfInfoPanel, TheExchangeButtonSaysWhenThereIsNoExchangeDialog)
{
    TSelfInfoPopupForm *p = Open();
    p->ExchangeBeanBtn->OnClick(p->ExchangeBeanBtn);
    Pump();
    EXPECT_EQ(Boxes(), std::vector<std::string>{NoExchangeDialogText});

    std::vector<std::string> asked;
    ShowExchangeDialog = [&](int Kind, int64_t Beans) {
        asked.push_back(std::to_string(Kind) + " " + std::to_string(Beans));
        return true;
    };
    p->ExchangeBeanBtn->OnClick(p->ExchangeBeanBtn);
    Pump();
    EXPECT_EQ(asked, std::vector<std::string>{"0 10000"});
    // The one box is still the one from the first click; the second click went to the dialog hook
    // and added none.
    EXPECT_EQ(Boxes().size(), 1u);
}

} // namespace
