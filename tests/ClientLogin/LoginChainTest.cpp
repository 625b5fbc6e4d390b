// The log-in chain through the real network stack against the local
// platform server with the demo data, on the fake clock: the requests in
// their order, every catalogue stored once the last one is in, and each
// failure with its message, the dialog ready again and nothing stored.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "ClientUtils.h"
#include "FilterWordDM.h"
#include "FormsKit.h"
#include "GatewayRig.h"
#include "HvConfigMgr.h"
#include "HvGameListMgr.h"
#include "LoginFrm.h"
#include "MessageBoxes.h"
#include "MsgBox.h"
#include "PlatformServerDemo.h"
#include "UpdateDM.h"
#include "UserRegFrm.h"
#include "ZuEncrypt.h"
#include "ZuGameListPacket.h"
#include "ZuLoginPacket.h"
#include "win/WinFiles.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace formstest;

namespace {

const char *const EnterAccount = "请输入账号和密码：";

class CountingBossKey : public IBossKeyRegistry
{
public:
    void RegisterBossKey() override
    {
        ++Count;
        UserIdThen = HvUserConfigMgr ? HvUserConfigMgr->UserId() : -1;
    }
    int Count = 0;
    int32_t UserIdThen = -1;
};

class LoginChain : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        zu::GameListMgr = zu::THvGameListMgr();
        zu::CngUserInfoName = zu::TCngUserInfoName();
        Rig = std::make_unique<kit::TGatewayRig>();
        kit::InstallDemoScript(Rig->Server, kit::LoadDemoData(GH_PLATFORM_SERVER_DEMO));
        CreateConfigMgrs();
        FilterWordModule = &Filter;
        SetBossKeyRegistry(&BossKey);
        // Every message box is answered at once (Answer) and its text kept.
        Application->OnIdle = [this](TObject *, bool &Done) {
            Done = false;
            while (kit::AnswerOpenMessageBox(Messages, Answer)) {
            }
        };
        Form.reset(CreateForm<TLoginForm>(nullptr));
        Form->Show();
        Pump();
    }
    void TearDown() override
    {
        Form.reset();
        Application->OnIdle = nullptr;
        SetBossKeyRegistry(nullptr);
        FilterWordModule = nullptr;
        FreeConfigMgrs();
        Rig.reset();
        zu::GameListMgr = zu::THvGameListMgr();
        FormsFixture::TearDown();
    }
    void LogIn(const std::string &Name, const std::string &Password)
    {
        Form->UserNameComboBox->SetText(Name);
        Form->PasswordEdit->SetText(Password);
        Form->PasswordEditChange(Form->PasswordEdit);
        Form->LoginButtonClick(Form->LoginButton);
    }
    // Pumps until the chain ended (the dialog idle again or finished).
    bool ChainEnds()
    {
        return Rig->PumpUntil([&] { return !Form->Busy(); });
    }
    std::vector<uint32_t> CommandsReceived()
    {
        std::vector<uint32_t> out;
        for (const kit::TReceived &r : Rig->Server.Log())
            if (r.CommandId != zu::TLoginKeepAlivePacket::Command)
                out.push_back(r.CommandId);
        return out;
    }
    bool NothingStored()
    {
        return zu::GameListMgr.BtGames.empty() && zu::GameListMgr.CdCatalogs.empty() &&
               zu::GameListMgr.CdGames.empty() && zu::GameListMgr.WbCatalogs.empty() &&
               zu::GameListMgr.SlCatalogs.empty() && zu::CngUserInfoName == zu::TCngUserInfoName() &&
               !win::FileExists(TFilterWordModule::GetFileName()) && BossKey.Count == 0;
    }
    void ExpectReadyAgain()
    {
        EXPECT_FALSE(Form->Busy());
        EXPECT_TRUE(Form->LoginButton->Enabled());
        EXPECT_EQ(Form->LoginTipMsgLabel->Caption(), EnterAccount);
        EXPECT_EQ(Form->ModalResult, 0);
    }

    std::unique_ptr<kit::TGatewayRig> Rig;
    TFilterWordModule Filter;
    CountingBossKey BossKey;
    std::unique_ptr<TLoginForm> Form;
    std::vector<std::string> Messages;
    int Answer = mrOk;
};

TEST_F(LoginChain, SucceedsWithEveryCatalogueStoredInOrder)
{
    LogIn("demo", "demo123");
    EXPECT_TRUE(Form->Busy());
    EXPECT_FALSE(Form->LoginButton->Enabled());
    EXPECT_EQ(Form->LoginTipMsgLabel->Caption(), "正在登录服务器...");
    ASSERT_TRUE(Rig->PumpUntil([&] { return Form->ModalResult == mrOk; })) << Form->LoginTipMsgLabel->Caption();
    EXPECT_TRUE(Messages.empty());

    const std::vector<uint32_t> expected = {zu::TLoginAuthPacket::Command,
                                            zu::TGameListGetFilterDBPacket::Command,
                                            zu::TGameListGetBtGamelistPacket::Command,
                                            zu::TGameListGetCdCatalogPacket::Command,
                                            zu::TGameListGetWbCatalogPacket::Command,
                                            zu::TGameListGetSlCatalogPacket::Command};
    EXPECT_EQ(CommandsReceived(), expected);

    // What the demo data holds, with its Chinese names.
    ASSERT_EQ(zu::GameListMgr.BtGames.size(), 6u);
    EXPECT_EQ(zu::GameListMgr.BtGames[0].Game.GameName, "中国象棋");
    ASSERT_EQ(zu::GameListMgr.CdCatalogs.size(), 2u);
    EXPECT_EQ(zu::GameListMgr.CdCatalogs[1].Catalog.Name, "麻将游戏");
    // the rush match is a game of its own beside the demo game it plays
    EXPECT_EQ(zu::GameListMgr.CdGames.size(), 5u);
    EXPECT_EQ(zu::GameListMgr.GetCdCatalogGames(1).size(), 4u);
    EXPECT_EQ(zu::GameListMgr.GetCdGameAreas("{6B1F2E30-4C5D-4E6F-8A9B-0C1D2E3F4A5B}").size(), 2u);
    ASSERT_EQ(zu::GameListMgr.WbCatalogs.size(), 2u);
    EXPECT_EQ(zu::GameListMgr.WbCatalogs[0].Name, "网页游戏");
    ASSERT_EQ(zu::GameListMgr.SlCatalogs.size(), 2u);
    EXPECT_EQ(zu::GameListMgr.SlCatalogs[1].Name, "充值服务");
    EXPECT_EQ(zu::CngUserInfoName.BeanName, "游戏豆");

    // The first log-in had no filter file: the server's rules made it.
    const kit::TDemoData data = kit::LoadDemoData(GH_PLATFORM_SERVER_DEMO);
    EXPECT_EQ(kit::ReadAll(win::ToNativePath(TFilterWordModule::GetFileName())), kit::DemoFilterText(data));
    EXPECT_EQ(Filter.Rules().size(), data.FilterRules.size());

    // The user's own settings are loaded before the boss key is registered.
    EXPECT_EQ(BossKey.Count, 1);
    EXPECT_EQ(BossKey.UserIdThen, 10001);
    EXPECT_FALSE(Form->Busy());
}

TEST_F(LoginChain, SecondLogInSendsTheFilterDigestAndKeepsTheFile)
{
    LogIn("demo", "demo123");
    ASSERT_TRUE(Rig->PumpUntil([&] { return Form->ModalResult == mrOk; }));
    Form->ModalResult = 0;
    Rig->Server.ClearLog();
    LogIn("demo", "demo123");
    ASSERT_TRUE(Rig->PumpUntil([&] { return Form->ModalResult == mrOk; }));
    zu::TGameListGetFilterDBPacket request;
    ASSERT_EQ(Rig->Server.Received(zu::TGameListGetFilterDBPacket::Command).size(), 1u);
    ASSERT_TRUE(Rig->Server.Received(zu::TGameListGetFilterDBPacket::Command)[0].Decode(request));
    EXPECT_EQ(request.Digest, zu::MD5Hex(kit::DemoFilterText(kit::LoadDemoData(GH_PLATFORM_SERVER_DEMO))));
    EXPECT_FALSE(Filter.Rules().empty());
}

TEST_F(LoginChain, AccountsByNameAndByNumberAndRefusedOnes)
{
    struct Case
    {
        const char *Name;
        const char *Password;
        bool LogsIn;
    } cases[] = {
        {"demo", "demo123", true}, {"10001", "demo123", true},    {"guest", "demo123", true},
        {"demo", "wrong", false},  {"wrongpw", "demo123", false}, {"nobody", "demo123", false},
    };
    for (const Case &c : cases) {
        Messages.clear();
        Form->ModalResult = 0;
        LogIn(c.Name, c.Password);
        ASSERT_TRUE(Rig->PumpUntil([&] { return Form->ModalResult == mrOk || !Messages.empty(); })) << c.Name;
        ASSERT_TRUE(ChainEnds());
        EXPECT_EQ(Form->ModalResult == mrOk, c.LogsIn) << c.Name;
        if (!c.LogsIn) {
            ASSERT_EQ(Messages.size(), 1u) << c.Name;
            EXPECT_EQ(Messages[0], "用户名或密码错误") << c.Name; // the server's message
            EXPECT_EQ(Form->LoginTipMsgLabel->Caption(), EnterAccount);
        }
    }
}

TEST_F(LoginChain, EachRefusedOrCutCatalogueShowsItsMessageAndStoresNothing)
{
    struct Case
    {
        uint32_t Command;
        const char *Message;
    } cases[] = {
        {zu::TGameListGetFilterDBPacket::Command, "获取系统配置信息失败! 请重试!"},
        {zu::TGameListGetBtGamelistPacket::Command, "获取游戏目录失败! 请重试!"},
        {zu::TGameListGetCdCatalogPacket::Command, "获取棋牌游戏目录失败! 请重试!"},
        {zu::TGameListGetWbCatalogPacket::Command, "获取网页游戏目录失败! 请重试!"},
        {zu::TGameListGetSlCatalogPacket::Command, "获取综合服务目录失败! 请重试!"},
    };
    for (const Case &c : cases) {
        for (kit::TAnswerMode mode : {kit::TAnswerMode::Normal, kit::TAnswerMode::CloseMidMessage}) {
            SCOPED_TRACE(std::string(c.Message) + (mode == kit::TAnswerMode::Normal ? " refused" : " cut"));
            Messages.clear();
            if (mode == kit::TAnswerMode::Normal)
                // an answer with a failure result
                Rig->Server.On(c.Command, [](const kit::TReceived &) {
                    std::vector<kit::TOutPacket> out;
                    out.push_back(
                        kit::MakeOut<zu::TGameListBaseAckPacket>([](zu::TGameListBaseAckPacket &A) { A.Result = 5; }));
                    return out;
                });
            else {
                kit::InstallDemoScript(Rig->Server, kit::LoadDemoData(GH_PLATFORM_SERVER_DEMO));
                Rig->Server.SetMode(c.Command, mode);
            }
            LogIn("demo", "demo123");
            ASSERT_TRUE(Rig->PumpUntil([&] { return !Messages.empty(); }));
            ASSERT_TRUE(ChainEnds());
            EXPECT_EQ(Messages, std::vector<std::string>{c.Message});
            ExpectReadyAgain();
            EXPECT_TRUE(NothingStored());
            Rig->Server.SetMode(c.Command, kit::TAnswerMode::Normal);
            kit::InstallDemoScript(Rig->Server, kit::LoadDemoData(GH_PLATFORM_SERVER_DEMO));
        }
    }
    // and then the player tries again, this time to the end
    LogIn("demo", "demo123");
    ASSERT_TRUE(Rig->PumpUntil([&] { return Form->ModalResult == mrOk; }));
}

TEST_F(LoginChain, SilentServerEndsTheLogInAfterTheResends)
{
    Rig->Server.SetMode(zu::TLoginAuthPacket::Command, kit::TAnswerMode::Silent);
    LogIn("demo", "demo123");
    for (int i = 0; i < 20 && Messages.empty(); ++i)
        Rig->Advance(3000);
    ASSERT_TRUE(ChainEnds());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "登录失败，请稍后重试!");
    ExpectReadyAgain();
    EXPECT_TRUE(NothingStored());
}

TEST_F(LoginChain, ConnectionLostMidwayFailsThatStep)
{
    // The log-in and the filter pass; the battle list's connection is
    // refused by the server.
    Rig->Server.On(zu::TGameListGetFilterDBPacket::Command, [this](const kit::TReceived &) {
        Rig->Server.SetRefuseConnections(true);
        std::vector<kit::TOutPacket> out;
        out.push_back(kit::MakeOut<zu::TGameListGetFilterDBAckPacket>());
        return out;
    });
    LogIn("demo", "demo123");
    ASSERT_TRUE(Rig->PumpUntil([&] { return !Messages.empty(); }));
    ASSERT_TRUE(ChainEnds());
    EXPECT_EQ(Messages, std::vector<std::string>{"获取游戏目录失败! 请重试!"});
    ExpectReadyAgain();
    EXPECT_TRUE(NothingStored());
}

TEST_F(LoginChain, NotActivatedAnsweredNoLeavesTheDialogReady)
{
    Rig->Server.On(zu::TLoginAuthPacket::Command, [](const kit::TReceived &) {
        std::vector<kit::TOutPacket> out;
        out.push_back(kit::MakeOut<zu::TLoginAuthAckPacket>([](zu::TLoginAuthAckPacket &A) {
            A.Result = 103;
            A.Message = "not shown";
        }));
        return out;
    });
    Answer = mrNo;
    LogIn("demo", "demo123");
    ASSERT_TRUE(Rig->PumpUntil([&] { return !Messages.empty(); }));
    ASSERT_TRUE(ChainEnds());
    EXPECT_EQ(Messages, std::vector<std::string>{"该用户尚未激活或注册，是否激活或注册？\r"});
    ExpectReadyAgain();
}

// "Not activated" answered Yes opens the registration dialog on the URL
// table's sign-up page; the account made there logs in at once, with its
// password not remembered, and the log-in runs to its end.
TEST_F(LoginChain, NotActivatedAnsweredYesRegistersAndLogsInWithTheNewAccount)
{
    const std::string signUpUrl = "https://reg.example.test/register.html";
    std::ofstream(Rig->Dir.File("Urls.ini")) << "[URL]\r\nFastRegister=" << signUpUrl << "\r\n";
    web::TFakePage signUp;
    signUp.Texts = {{"tdUserName", "demo"}, {"tdPassword", "demo123"}};
    UseFakeBrowsers({{signUpUrl, signUp}});
    std::unique_ptr<TUserRegForm> reg(CreateForm<TUserRegForm>(nullptr));
    UserRegForm = reg.get();
    // the pause before the new account's log-in lets the fake clock run
    std::vector<uint32_t> waits;
    SetWaitSleeper([&](uint32_t Ms) {
        waits.push_back(Ms);
        Rig->Clock.Advance(Ms);
    });
    Rig->Server.On(zu::TLoginAuthPacket::Command, [](const kit::TReceived &) {
        std::vector<kit::TOutPacket> out;
        out.push_back(kit::MakeOut<zu::TLoginAuthAckPacket>([](zu::TLoginAuthAckPacket &A) { A.Result = 103; }));
        return out;
    });
    // Yes to the question; the dialog closed by the player once it shows,
    // the account by then known to the server
    Answer = mrYes;
    std::string shownAt;
    Application->OnIdle = [&](TObject *, bool &Done) {
        Done = false;
        while (kit::AnswerOpenMessageBox(Messages, Answer)) {
        }
        if (reg->Visible() && shownAt.empty()) {
            shownAt = Fake ? Fake->LocationURL() : "no browser";
            EXPECT_FALSE(Form->Visible()) << "the log-in dialog hides behind the registration";
            kit::InstallDemoScript(Rig->Server, kit::LoadDemoData(GH_PLATFORM_SERVER_DEMO));
            reg->OXWindow->CloseButtonClick();
        }
    };
    LogIn("newbie", "pw");
    ASSERT_TRUE(Rig->PumpUntil([&] { return Form->ModalResult == mrOk; })) << Form->LoginTipMsgLabel->Caption();
    SetWaitSleeper(nullptr);
    UserRegForm = nullptr;

    EXPECT_EQ(Messages, std::vector<std::string>{"该用户尚未激活或注册，是否激活或注册？\r"});
    EXPECT_EQ(shownAt, signUpUrl);
    EXPECT_TRUE(Form->Visible());
    EXPECT_EQ(waits, (std::vector<uint32_t>{100, 100, 100, 100, 100}));
    const std::vector<kit::TReceived> auths = Rig->Server.Received(zu::TLoginAuthPacket::Command);
    ASSERT_EQ(auths.size(), 2u);
    zu::TLoginAuthPacket first, second;
    ASSERT_TRUE(auths[0].Decode(first));
    ASSERT_TRUE(auths[1].Decode(second));
    EXPECT_EQ(first.LoginName, "newbie");
    EXPECT_EQ(second.LoginName, "demo");
    EXPECT_EQ(second.PasswordDigest, zu::HashPassword("demo123"));
    EXPECT_EQ(Form->UserNameComboBox->Text(), "demo");
    EXPECT_FALSE(Form->RemPwdCheckBox->Checked());
    EXPECT_FALSE(reg->HasAccount()) << "the account left the registration dialog";
    // the whole chain ran for the new account
    EXPECT_EQ(CommandsReceived().back(), zu::TGameListGetSlCatalogPacket::Command);
    EXPECT_EQ(zu::GameListMgr.BtGames.size(), 6u);
    EXPECT_EQ(BossKey.Count, 1);
    EXPECT_EQ(BossKey.UserIdThen, 10001);
    TLoginUserAry users = HvConfigMgr->GetLoginUsers();
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[1].Name, "demo");
    EXPECT_FALSE(users[1].RememberPwd);
}

TEST_F(LoginChain, LateAnswersKeepTheButtonsDisabledUntilTheyCome)
{
    Rig->Server.SetMode(zu::TGameListGetCdCatalogPacket::Command, kit::TAnswerMode::Late);
    LogIn("demo", "demo123");
    ASSERT_TRUE(
        Rig->PumpUntil([&] { return Rig->Server.Received(zu::TGameListGetCdCatalogPacket::Command).size() == 1; }));
    Pump();
    EXPECT_TRUE(Form->Busy());
    for (TControl *c : std::initializer_list<TControl *>{
             Form->LoginButton, Form->ServerComboBox, Form->UserNameComboBox, Form->PasswordEdit, Form->RemPwdCheckBox})
        EXPECT_FALSE(c->Enabled()) << c->Name();
    EXPECT_TRUE(Form->ExitButton->Enabled());
    EXPECT_EQ(Form->LoginTipMsgLabel->Caption(), "正在获取棋牌游戏列表...");
    EXPECT_TRUE(zu::GameListMgr.BtGames.empty()); // nothing stored before the end
    EXPECT_EQ(Rig->Server.ReleaseLate(), 1);
    ASSERT_TRUE(Rig->PumpUntil([&] { return Form->ModalResult == mrOk; }));
    EXPECT_TRUE(Form->LoginButton->Enabled());
}

TEST_F(LoginChain, TheAccountIsRememberedWhenTheButtonIsPressed)
{
    Rig->Server.SetMode(zu::TLoginAuthPacket::Command, kit::TAnswerMode::Silent);
    Form->RemPwdCheckBox->SetChecked(true);
    LogIn("Player1", "pw");
    TLoginUserAry users = HvConfigMgr->GetLoginUsers();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].Name, "Player1");
    EXPECT_TRUE(users[0].RememberPwd);
    EXPECT_EQ(users[0].Password, zu::HashPassword("pw"));
    // a fresh manager reads the same from the file
    FreeConfigMgrs();
    CreateConfigMgrs();
    users = HvConfigMgr->GetLoginUsers();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].Password, zu::HashPassword("pw"));
}

// The player types the account, Tab, the password and Return the moment the
// dialog shows, while the hall still downloads its update list and the
// fields are greyed. Nothing goes to the server then; once the update is
// done the fields take what was typed, and its Return logs in with it.
TEST_F(LoginChain, KeysTypedWhileTheHallUpdatesLogInOnceItIsDone)
{
    TUpdateModule update(nullptr);
    Form.reset(); // the dialog made with the fixture had no update to wait for
    Form.reset(CreateForm<TLoginForm>(nullptr));
    Form->Show();
    update.DelayTimer->SetEnabled(false); // the test reports the update's steps
    Pump();
    Form->UpdateProgress(2, 0, 0, 0, "");
    ASSERT_TRUE(Form->Busy());
    ASSERT_FALSE(Form->UserNameComboBox->Enabled());
    win::InputText("demo");
    Key(win::VK_TAB);
    win::InputText("demo123");
    Key(win::VK_RETURN);
    Pump();
    EXPECT_TRUE(CommandsReceived().empty());
    EXPECT_EQ(Form->ModalResult, 0);
    EXPECT_EQ(Form->UserNameComboBox->Text(), "");

    Form->UpdateProgress(8, 0, 0, 0, "");
    Pump(); // the message loop takes the keys typed again
    ASSERT_TRUE(Rig->PumpUntil([&] { return Form->ModalResult == mrOk || !Messages.empty(); }))
        << Form->LoginTipMsgLabel->Caption();
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Form->ModalResult, mrOk);
    EXPECT_EQ(Form->UserNameComboBox->Text(), "demo");
    ASSERT_FALSE(CommandsReceived().empty());
    EXPECT_EQ(CommandsReceived()[0], zu::TLoginAuthPacket::Command);
}

// Return with no account sends nothing: the status line keeps asking for
// the account and the password.
TEST_F(LoginChain, ReturnWithoutAnAccountSendsNothing)
{
    struct Case
    {
        const char *Name;
        const char *Password; // typed after Tab, when given
    } cases[] = {{"both empty", nullptr}, {"password alone", "demo123"}};
    for (const Case &c : cases) {
        Form->UserNameComboBox->SetFocus();
        if (c.Password) {
            Key(win::VK_TAB);
            win::InputText(c.Password);
        }
        Key(win::VK_RETURN);
        Pump();
        EXPECT_TRUE(CommandsReceived().empty()) << c.Name;
        EXPECT_TRUE(Messages.empty()) << c.Name;
        ExpectReadyAgain();
    }
}

} // namespace
