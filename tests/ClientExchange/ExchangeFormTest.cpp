// The exchange dialog: its amount, fee and rate rules, the opening steps in
// their order (claim first, token, rate) and their failures, the trade's
// answers, a whole exchange through the local platform server's service
// changing the own balances, and a dialog closed or freed while a call is
// out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "ExchangeFrm.h"
#include "FormsKit.h"
#include "HttpHooks.h"
#include "HttpServer.h"
#include "MessageBoxes.h"
#include "PlatformServerCards.h"
#include "PlatformServerExchange.h"
#include "Pump.h"
#include "SoapReplyKit.h"
#include "ZnNetBusiness.h"
#include "ZnNetManager.h"
#include "ZuGlobalDef.h"
#include "ZuLoginPacket.h"
#include "ZuPubUtils.h"
#include "vcl/Thread.h"
#include "win/WinFiles.h"

using namespace vcl;
using namespace formstest;
using exchangetest::Ns;

namespace {

// The answer's result text as the service encodes it.
std::string EncodedReply(const std::string &Method, const std::string &Text)
{
    return exchangetest::SoapReply(Method, vcl::WideToUtf8(EncodeExchangeText(Text)));
}

kit::THttpAnswer Text(const std::string &Body)
{
    kit::THttpAnswer a;
    a.Body = Body;
    a.ContentType = "text/plain";
    return a;
}

class ExchangeForm : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        OldDir = win::GetInstallDir();
        win::SetInstallDir(win::FromNativePath(Dir.Path()));
        kit::TDemoAccount demo;
        demo.UserId = 10001;
        demo.LoginName = "demo";
        demo.GameBeans = 12000;
        kit::TDemoAccount poor;
        poor.UserId = 10009;
        poor.LoginName = "poor";
        poor.GameBeans = 0;
        Service = std::make_unique<kit::TExchangeService>(std::vector<kit::TDemoAccount>{demo, poor}, Ns);
        std::string error;
        ASSERT_TRUE(Service->Start(0, error)) << error;
        WriteUrls(Service->Url(kit::ExchangePath), Service->Url(kit::DrawPath));
        Net = std::make_unique<zu::THvNetManager>();
        auto self = std::make_unique<zu::THvSelfInfo>();
        self->BaseUserInfo.UserId = 10001;
        self->BaseUserInfo.UserName = "demo";
        self->BaseUserInfo.GameBeans = 12000;
        self->BaseUserInfo.Coins = kit::ExchangeStartGold;
        Net->Business->SelfInfo = std::move(self);
        zu::CngUserInfoName.CoinName = "Zarbo币";
        zu::CngUserInfoName.BeanName = "游戏豆";
        Form.reset(vcl::CreateForm<TExchangeFrm>(nullptr));
        Form->OnUserInfoChanged = [this](const zu::TBaseUserInfo &I) { Told.push_back(I.GameBeans); };
    }
    void TearDown() override
    {
        Form.reset();
        // aborted workers end by themselves, soon
        EXPECT_TRUE(WaitForExchangeWorkers(10000));
        for (int i = Screen->FormCount() - 1; i >= 0; --i)
            if (auto *box = dynamic_cast<TMessageForm *>(Screen->Forms(i)))
                delete box;
        zu::CngUserInfoName = zu::TCngUserInfoName();
        Net.reset();
        Service.reset();
        win::SetInstallDir(OldDir);
        FormsFixture::TearDown();
    }
    void WriteUrls(const std::string &Exchange, const std::string &Draw)
    {
        std::ofstream(Dir.File("Urls.ini")) << "[URL]\r\nExchangeBean=" << Exchange << "?WSDL\r\nDrawBean=" << Draw
                                            << "\r\nCharge=\r\n";
    }
    zu::TBaseUserInfo &Self() { return Net->Business->SelfInfo->BaseUserInfo; }

    // Opens the dialog as a caller does and plays the user: every message
    // box is answered (its text kept) with BoxAnswer; once the dialog shows,
    // OnShown runs (once). Ends when nothing is under way any more.
    void Play(uint8_t Kind, int64_t Beans, bool ClaimFirst, const std::function<void()> &OnShown)
    {
        bool shownDone = false;
        WhileIdle(
            [&] {
                OpenOnce(Kind, Beans, ClaimFirst);
                kit::PumpUntil([&] {
                    Clock.Advance(1);
                    Application->ProcessMessages();
                    return !Form->Preparing() && !Form->Busy() && !Form->Visible();
                });
                return 0;
            },
            [&] {
                Clock.Advance(1);
                if (kit::AnswerOpenMessageBox(Boxes, BoxAnswer))
                    return;
                if (Form->Visible() && !shownDone) {
                    shownDone = true;
                    WasShown = true;
                    if (OnShown)
                        OnShown();
                    return;
                }
                // A call is out: wait for its answer (woken as it arrives).
                if (Form->Busy())
                    vcl::CheckSynchronize(5);
            },
            20000);
    }
    void OpenOnce(uint8_t Kind, int64_t Beans, bool ClaimFirst)
    {
        Form->SetHintKind(Kind);
        Form->SetBeanCount(Beans);
        Form->ClaimFirst = ClaimFirst;
        EXPECT_EQ(Form->ShowModal(), 1);
        EXPECT_FALSE(Form->Visible()); // shown only once the service answered
    }

    std::unique_ptr<kit::TExchangeService> Service;
    std::unique_ptr<zu::THvNetManager> Net;
    std::unique_ptr<TExchangeFrm> Form;
    std::vector<std::string> Boxes;
    std::vector<int64_t> Told;
    int BoxAnswer = mrOk;
    bool WasShown = false;
    std::string OldDir;
};

TEST_F(ExchangeForm, AmountFeeAndRateRules)
{
    struct Case
    {
        int64_t Base, Exchange, SubMinRate;
        int32_t SubRate;
        std::string Typed; // the bean field
        std::string Coins, Fee;
    } cases[] = {
        {1, 100, 0, 0, "150", "2", "0"},
        {5, 100, 1, 10, "150", "5", "1"},
        {1, 100, 0, 10, "2500", "25", "2"},   // 2.5 to the even neighbour
        {1, 100, 0, 10, "3500", "35", "4"},   // 3.5 to the even neighbour
        {1, 100, 3, 50, "100", "1", "3"},     // the minimum fee wins
        {1, 1, 0, 0, "999999999999999999", "999999999999999999", "0"},
        {1, 100, 0, 0, "999999999999999999", "10000000000000000", "0"},
        {17, 1, 0, 0, "999999999999999999", "1000000000000000002", "0"},
        {1, 1, 0, 100, "999999999999999999", "999999999999999999", "999999999999999999"},
        {0, 100, 0, 0, "150", "0", "0"},       // an invalid rate needs nothing
        {1, 0, 0, 0, "150", "0", "0"},
        {1, 100, -1, 0, "150", "0", "0"},
        {1, 100, 0, -1, "150", "0", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Typed + " at base " + std::to_string(c.Base) + " exchange " + std::to_string(c.Exchange));
        Form->Rate.Base = c.Base;
        Form->Rate.Exchange = c.Exchange;
        Form->Rate.SubMinRate = c.SubMinRate;
        Form->Rate.SubRate = c.SubRate;
        Form->BeanCountEdit->SetText(c.Typed);
        Form->Recalculate(); // as after the rate arrived
        EXPECT_EQ(Form->NeededGoldCountabel->Caption(), c.Coins);
        EXPECT_EQ(Form->FeeLabel->Caption(), c.Fee);
    }
}

TEST_F(ExchangeForm, TheBeanFieldKeepsAGoodCount)
{
    Form->SetBeanCount(-3);
    EXPECT_EQ(Form->BeanCount, 1);
    EXPECT_EQ(Form->BeanCountEdit->GetText(), "1");
    Form->SetBeanCount(0);
    EXPECT_EQ(Form->BeanCountEdit->GetText(), "1");
    Form->SetBeanCount(INT64_MAX);
    EXPECT_EQ(Form->BeanCountEdit->GetText(), "9223372036854775807");
    Form->SetBeanCount(250);
    for (const char *typed : {"abc", "0", "", "12x"}) {
        Form->BeanCountEdit->SetText(typed);
        EXPECT_EQ(Form->BeanCountEdit->GetText(), "250") << typed;
        EXPECT_EQ(Form->NeededGoldCountabel->Caption(), "3") << typed;
    }
    Form->BeanCountEdit->SetText("-100");
    EXPECT_EQ(Form->NeededGoldCountabel->Caption(), "0");
}

TEST_F(ExchangeForm, AnExchangeChangesTheOwnBalances)
{
    Play(1, 650, true, [&] {
        EXPECT_EQ(Form->NeededGoldCountabel->Caption(), "7");
        EXPECT_EQ(Form->Caption(), "兑换游戏豆");
        Form->ExchangeButtonClick(nullptr);
    });
    EXPECT_TRUE(WasShown);
    EXPECT_EQ(Boxes, std::vector<std::string>{"恭喜兑换成功！"});
    int64_t gold = 0, beans = 0;
    ASSERT_TRUE(Service->Balance(10001, gold, beans));
    EXPECT_EQ(gold, kit::ExchangeStartGold - 7);
    EXPECT_EQ(beans, 12700);
    EXPECT_EQ(Self().GameBeans, 12700);
    EXPECT_EQ(Self().Coins, kit::ExchangeStartGold - 7);
    EXPECT_EQ(Told, std::vector<int64_t>{12700});
    EXPECT_FALSE(Form->Visible());
}

// Closed by its page while a later box stands over it (the tray's exit
// question), the dialog leaves the screen at once; its loop ends after.
TEST_F(ExchangeForm, ClosedUnderAQuestionItLeavesTheScreenAtOnce)
{
    bool goneAtOnce = false, asked = false;
    Play(1, 650, true, [&] {
        Posted.Later([&] {
            asked = true;
            Form->CloseExchange();
            goneAtOnce = !win::IsWindowVisible(Form->Handle());
        });
        ShowMessageDlg(nullptr, "确实要退出平台?", mtConfirmation, 1u << mbYes | 1u << mbNo, 1, 0);
    });
    EXPECT_TRUE(WasShown);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(goneAtOnce) << "the closed dialog stood under the question";
    EXPECT_FALSE(Form->Visible());
}

TEST_F(ExchangeForm, TooFewCoinsAsksToRecharge)
{
    Service->SetBalance(10001, 3, 12000);
    BoxAnswer = mrNo;
    Play(0, 1000, false, [&] { Form->ExchangeButtonClick(nullptr); });
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "对不起，您的Zarbo币不足，是否充值？\r");
    EXPECT_EQ(Self().GameBeans, 12000);
    EXPECT_TRUE(Told.empty());
}

TEST_F(ExchangeForm, AClaimThatGivesBeansOpensNoDialog)
{
    Self().UserId = 10009;
    Self().UserName = "poor";
    Play(1, 500, true, nullptr);
    EXPECT_FALSE(WasShown);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].substr(0, 8), "您领取了");
    // The second time the claim gives nothing and the dialog opens.
    Boxes.clear();
    Play(1, 500, true, [&] { Form->CancelButtonClick(nullptr); });
    EXPECT_TRUE(WasShown);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(ExchangeForm, OpeningFailuresShowTheirTextAndNoDialog)
{
    kit::THttpServer web;
    struct Case
    {
        const char *Name;
        std::string Claim;       // the claim's answer ("-": 404)
        std::string RandomReply; // GetRandomStr's parameter text
        std::string RateReply;
        std::string Shown;
    } cases[] = {
        {"claim without a bar", "nothing", "", "", "连接服务器失败！"},
        {"claim of three fields", "0|a|b", "", "", "连接服务器失败！"},
        {"claim not found", "-", "", "", "连接服务器失败！"},
        {"token refused", "0|", "ErrCode=1", "", "连接服务器失败，请稍后重试"},
        {"token of another user", "0|", "ErrCode=0,RandomStr=T1,LoginID=10002", "", "连接服务器失败，请稍后重试"},
        {"token that adds a pair", "0|", "ErrCode=0,RandomStr=T1=Amount,LoginID=10001", "",
         "连接服务器失败，请稍后重试"},
        {"rate for another token", "0|", "ErrCode=0,RandomStr=T1,LoginID=10001",
         "ErrCode=0,LoginID=10001,RandomStr=T2,Base=1,Exchange=100,SubMinRate=0,SubRate=0",
         "连接服务器失败，请稍后重试"},
        {"rate not valid", "0|", "ErrCode=0,RandomStr=T1,LoginID=10001",
         "ErrCode=0,LoginID=10001,RandomStr=T1,Base=0,Exchange=100,SubMinRate=0,SubRate=0",
         "连接服务器失败，请稍后重试"},
        {"rate missing a value", "0|", "ErrCode=0,RandomStr=T1,LoginID=10001",
         "ErrCode=0,LoginID=10001,RandomStr=T1,Base=1,Exchange=100,SubRate=0", "连接服务器失败，请稍后重试"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        kit::THttpAnswer claim;
        claim.Body = c.Claim;
        claim.Status = c.Claim == "-" ? 404 : 200;
        web.Answer("/draw", claim);
        const std::string randomReply = c.RandomReply, rateReply = c.RateReply;
        web.Handle("/ws", [randomReply, rateReply](const kit::THttpRequest &R) {
            kit::THttpAnswer a;
            a.ContentType = "text/xml; charset=utf-8";
            a.Body = R.Header("SOAPAction").find("GetRandomStr") != std::string::npos
                         ? EncodedReply("GetRandomStr", randomReply)
                         : EncodedReply("GetRateInfo", rateReply);
            return a;
        });
        WriteUrls(web.Url("/ws"), web.Url("/draw"));
        Boxes.clear();
        WasShown = false;
        Play(1, 100, true, nullptr);
        EXPECT_FALSE(WasShown);
        EXPECT_EQ(Boxes, std::vector<std::string>{c.Shown});
    }
    // No call went out with the token that would have added a pair.
    for (const kit::THttpRequest &r : web.Log())
        EXPECT_EQ(r.Body.find("Amount"), std::string::npos);
}

TEST_F(ExchangeForm, TradeAnswers)
{
    kit::THttpServer web;
    TExchangeWork work(std::make_unique<KestrelWSSoap>(web.Url("/ws"), Ns, web::THttpOptions{}));
    struct Case
    {
        std::string Reply;
        TExchangeTrade::TKind Kind;
        int64_t Gold, Bean;
    } cases[] = {
        {"ErrCode=0,RandomStr=T1,LoginID=10001,UserGold=5,UserBean=9000000000", TExchangeTrade::Done, 5, 9000000000},
        {"ErrCode=0,RandomStr=T1,LoginID=10001,UserGold=-1,UserBean=100", TExchangeTrade::Done, -1, 100},
        {"ErrCode=0,RandomStr=T9,LoginID=10001,UserGold=5,UserBean=5", TExchangeTrade::ServiceFailed, -1, -1},
        {"ErrCode=0,RandomStr=T1,LoginID=10002,UserGold=5,UserBean=5", TExchangeTrade::ServiceFailed, -1, -1},
        {"ErrCode=1", TExchangeTrade::Failed, -1, -1},
        {"ErrCode=3", TExchangeTrade::TimedOut, -1, -1},
        {"ErrCode=4", TExchangeTrade::ShortOfCoins, -1, -1},
        {"ErrCode=7", TExchangeTrade::ServiceFailed, -1, -1},
        {"", TExchangeTrade::ServiceFailed, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Reply);
        kit::THttpAnswer a;
        a.Body = EncodedReply("GetTradeInfo", c.Reply);
        web.Answer("/ws", a);
        const TExchangeTrade t = RunExchangeTrade(work, 10001, "T1", 3);
        EXPECT_EQ(t.Kind, c.Kind);
        EXPECT_EQ(t.UserGold, c.Gold);
        EXPECT_EQ(t.UserBean, c.Bean);
    }
    // Coins the service cannot read as its 32-bit amount are refused here.
    const int before = web.Count("/ws");
    EXPECT_EQ(RunExchangeTrade(work, 10001, "T1", int64_t(INT32_MAX) + 1).Kind, TExchangeTrade::ServiceFailed);
    EXPECT_EQ(web.Count("/ws"), before);
}

TEST_F(ExchangeForm, ATradeWithAnotherTokenKeepsTheBalances)
{
    kit::THttpServer web;
    web.Answer("/draw", Text("0|"));
    web.Handle("/ws", [](const kit::THttpRequest &R) {
        const std::string action = R.Header("SOAPAction");
        kit::THttpAnswer a;
        if (action.find("GetRandomStr") != std::string::npos)
            a.Body = EncodedReply("GetRandomStr", "ErrCode=0,RandomStr=T1,LoginID=10001");
        else if (action.find("GetRateInfo") != std::string::npos)
            a.Body = EncodedReply("GetRateInfo", "ErrCode=0,LoginID=10001,RandomStr=T1,Base=1,Exchange=100,SubMinRate=0,"
                                          "SubRate=0");
        else
            a.Body = EncodedReply("GetTradeInfo", "ErrCode=0,RandomStr=XX,LoginID=10001,UserGold=1,UserBean=99999");
        return a;
    });
    WriteUrls(web.Url("/ws"), web.Url("/draw"));
    Play(1, 100, true, [&] { Form->ExchangeButtonClick(nullptr); });
    EXPECT_TRUE(WasShown);
    EXPECT_EQ(Boxes, std::vector<std::string>{"连接服务器失败，请稍后重试"});
    EXPECT_EQ(Self().GameBeans, 12000);
    EXPECT_TRUE(Told.empty());
}

TEST_F(ExchangeForm, ShowModalWhilePreparingDoesNothing)
{
    kit::THttpServer web;
    kit::THttpAnswer slow;
    slow.Body = "0|";
    slow.DelayMs = 60000; // only the close ends it
    web.Answer("/draw", slow);
    WriteUrls(web.Url("/ws"), web.Url("/draw"));
    OpenOnce(1, 100, true);
    ASSERT_TRUE(kit::PumpUntil([&] {
        Clock.Advance(1);
        Pump();
        return Form->Busy();
    }));
    EXPECT_EQ(Form->ShowModal(), 1);
    EXPECT_TRUE(kit::WaitUntil([&] { return web.Count("/draw") == 1; }));
    Form->CloseExchange();
    EXPECT_FALSE(Form->Preparing());
    // The answer, if any, is dropped: nothing shows.
    Pump();
    EXPECT_FALSE(Form->Visible());
    EXPECT_EQ(web.Count("/draw"), 1);
    EXPECT_EQ(web.Count("/ws"), 0);
}

// The dialog's calls as the program makes them (the service's client and the
// free-bean claim) end 20 s after they started however their answers
// trickle in. The requests' clock moves in steps the receive time-out never
// sees while the answer drips: a call still runs 1 ms short of 20 s and ends
// as timed out at 20 s.
TEST_F(ExchangeForm, EachCallEndsTwentySecondsAfterItStarted)
{
    kit::THttpServer drip;
    kit::THttpAnswer service;
    service.ContentType = "text/xml; charset=utf-8";
    service.Body = EncodedReply("GetRandomStr", "ErrCode=0,RandomStr=abc,LoginID=10001");
    service.PieceSize = 1;
    service.DelayMs = 20;
    drip.Answer("/ws", service);
    kit::THttpAnswer claim = Text("0|" + std::string(2000, 'x'));
    claim.PieceSize = 1;
    claim.DelayMs = 20;
    drip.Answer("/draw", claim);
    WriteUrls(drip.Url("/ws"), drip.Url("/draw"));
    ASSERT_GT(service.Body.size() * service.DelayMs, 4000u); // the drip outlasts the test's steps
    kit::ManualHttpClock clock;
    // Runs Call on a thread once, moving the clock while Path's answer drips.
    const auto runOut = [&](const std::string &Path, const std::function<void()> &Call) {
        std::atomic<bool> done{false};
        std::thread call([&] {
            Call();
            done = true;
        });
        EXPECT_TRUE(kit::WaitUntil([&] { return drip.Count(Path) == 1; }));
        for (int64_t spent = 0; spent < SoapDeadlineMs - 1;) {
            const int64_t step = std::min<int64_t>(1000, SoapDeadlineMs - 1 - spent);
            clock.Advance(step);
            spent += step;
            EXPECT_TRUE(clock.WaitReads(3));
            EXPECT_FALSE(done) << spent;
        }
        clock.Advance(1);
        EXPECT_TRUE(kit::WaitUntil([&] { return done.load(); }));
        call.join();
    };
    std::unique_ptr<KestrelWSSoap> soap = GetKestrelWSSoap();
    ASSERT_NE(soap, nullptr);
    bool answered = true;
    runOut("/ws", [&] {
        vcl::WideString out;
        answered = soap->GetRandomStr(u"00", out);
    });
    EXPECT_FALSE(answered);
    EXPECT_EQ(soap->LastError(), "GetRandomStr: timed out");

    TExchangeWork work(nullptr);
    TExchangeOpening opening;
    runOut("/draw", [&] { opening = RunExchangeOpening(work, true, drip.Url("/draw"), 10001, "demo"); });
    EXPECT_EQ(opening.Kind, TExchangeOpening::ClaimFailed);
    EXPECT_EQ(opening.Error, "timed out");
    EXPECT_EQ(SoapDeadlineMs, 20000);
}

TEST_F(ExchangeForm, FreedWhileACallIsOut)
{
    kit::THttpServer web;
    kit::THttpAnswer slow;
    slow.Body = "0|";
    slow.DelayMs = 60000;
    web.Answer("/draw", slow);
    WriteUrls(web.Url("/ws"), web.Url("/draw"));
    OpenOnce(1, 100, true);
    ASSERT_TRUE(kit::PumpUntil([&] {
        Clock.Advance(1);
        Pump();
        return Form->Busy();
    }));
    EXPECT_TRUE(kit::WaitUntil([&] { return web.Count("/draw") == 1; }));
    // The free aborts the call without waiting for its worker, which ends
    // by itself; what it queued is dropped (the sanitizer sees any touch of
    // the freed form).
    Form.reset();
    EXPECT_TRUE(WaitForExchangeWorkers(10000));
    Pump();
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(ExchangeWorkersRunning(), 0);
}

// An answer crafted to make the XML parser work for seconds (one element
// with a hundred thousand attributes) is refused without being parsed, and
// a dialog closed while such a call is out closes at once.
TEST_F(ExchangeForm, AnAnswerBuiltToStallTheParserFailsTheOpening)
{
    std::string attrs;
    for (int i = 0; i < 100000; ++i)
        attrs += " a" + std::to_string(i) + "=\"\"";
    const std::string bomb = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                             "<GetRandomStrResponse xmlns=\"urn:x\"><GetRandomStrResult" +
                             attrs + ">x</GetRandomStrResult></GetRandomStrResponse></soap:Body></soap:Envelope>";
    ASSERT_LT(bomb.size(), size_t(1) << 20);
    kit::THttpServer web;
    web.Answer("/draw", Text("0|"));
    kit::THttpAnswer a;
    a.ContentType = "text/xml; charset=utf-8";
    a.Body = bomb;
    web.Answer("/ws", a);
    WriteUrls(web.Url("/ws"), web.Url("/draw"));
    Play(1, 100, true, nullptr);
    EXPECT_FALSE(WasShown);
    EXPECT_EQ(Boxes, std::vector<std::string>{"连接服务器失败，请稍后重试"});

    // The same answer, just under the size cap, with the dialog closed
    // while the call is out.
    std::string small;
    for (int i = 0; small.size() + 300 < size_t(MaxSoapReplyBytes); ++i)
        small += " a" + std::to_string(i) + "=\"\"";
    a.Body = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
             "<GetRandomStrResponse xmlns=\"urn:x\"><GetRandomStrResult" +
             small + ">x</GetRandomStrResult></GetRandomStrResponse></soap:Body></soap:Envelope>";
    a.DelayMs = 50;
    web.Answer("/ws", a);
    Boxes.clear();
    OpenOnce(1, 100, true);
    ASSERT_TRUE(kit::PumpUntil([&] {
        Clock.Advance(1);
        Pump();
        return Form->Busy();
    }));
    Form->CloseExchange();
    EXPECT_FALSE(Form->Busy());
    EXPECT_TRUE(WaitForExchangeWorkers(10000));
    Pump();
    EXPECT_TRUE(Boxes.empty());
    EXPECT_FALSE(Form->Visible());
}

// The service may take the coins whatever the dialog does meanwhile: while a
// trade is out the dialog cannot be cancelled or closed, and the trade's
// answer changes the balances and is told.
TEST_F(ExchangeForm, ATradeOutKeepsTheDialogUntilItsAnswer)
{
    kit::THttpServer web;
    web.Answer("/draw", Text("0|"));
    web.Handle("/ws", [](const kit::THttpRequest &R) {
        const std::string action = R.Header("SOAPAction");
        kit::THttpAnswer a;
        if (action.find("GetRandomStr") != std::string::npos) {
            a.Body = EncodedReply("GetRandomStr", "ErrCode=0,RandomStr=T1,LoginID=10001");
        } else if (action.find("GetRateInfo") != std::string::npos) {
            a.Body = EncodedReply("GetRateInfo", "ErrCode=0,LoginID=10001,RandomStr=T1,Base=1,Exchange=100,SubMinRate=0,"
                                          "SubRate=0");
        } else {
            a.Body = EncodedReply("GetTradeInfo", "ErrCode=0,RandomStr=T1,LoginID=10001,UserGold=1,UserBean=99999");
            a.DelayMs = 200;
        }
        return a;
    });
    WriteUrls(web.Url("/ws"), web.Url("/draw"));
    struct Attempt
    {
        const char *Name;
        std::function<void(TExchangeFrm &)> Close;
    } attempts[] = {
        {"the cancel button", [](TExchangeFrm &F) { F.CancelButtonClick(nullptr); }},
        {"a caller's close", [](TExchangeFrm &F) { F.CloseExchange(); }},
        {"the window's close", [](TExchangeFrm &F) { F.Close(); }},
    };
    for (const Attempt &attempt : attempts) {
        SCOPED_TRACE(attempt.Name);
        Boxes.clear();
        Told.clear();
        Self().GameBeans = 12000;
        bool trading = false, cancellable = true, stayed = false;
        Play(1, 100, true, [&] {
            Form->ExchangeButtonClick(nullptr);
            trading = Form->Trading() && Form->Busy();
            cancellable = Form->CancelButton->Enabled();
            attempt.Close(*Form);
            Application->ProcessMessages();
            stayed = Form->Visible() && Form->Busy();
        });
        EXPECT_TRUE(trading);
        EXPECT_FALSE(cancellable);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(Boxes, std::vector<std::string>{"恭喜兑换成功！"});
        EXPECT_EQ(Self().GameBeans, 99999);
        EXPECT_EQ(Told, std::vector<int64_t>{99999});
        EXPECT_FALSE(Form->Visible());
        EXPECT_FALSE(Form->Trading());
    }
}

// The beans the Login server answers an account's log-in with (-1 when it
// does not answer within the bound), asked over UDP as a client does.
int64_t LoggedInBeans(const kit::TPlatformServer &Server, const kit::TDemoAccount &Account)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(Server.UdpPort());
    zu::TLoginAuthPacket req;
    req.InitHeader(zu::TLoginAuthPacket::Command, 0, Account.UserId);
    req.UserId = Account.UserId;
    req.LoginName = Account.LoginName;
    req.PasswordDigest = Account.PasswordDigest;
    int64_t beans = -1;
    if (req.Build() && ::sendto(fd, req.GetBuffer(), size_t(req.GetLength()), 0, reinterpret_cast<sockaddr *>(&to),
                                sizeof to) == req.GetLength()) {
        // the answer, past any push that comes first
        for (int i = 0; i < 4 && beans < 0; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0)
                break;
            std::vector<uint8_t> got(8192);
            const ssize_t n = ::recv(fd, got.data(), got.size(), 0);
            zu::TLoginAuthAckPacket ack;
            if (n > 0 && ack.TryDeserialize(got.data(), int32_t(n)) && ack.Result == 0)
                beans = ack.BaseUserInfo.GameBeans;
        }
    }
    ::close(fd);
    return beans;
}

// On the demo platform server a trade changes what its Login server
// answers: a log-in after the trade reads the beans the trade left. The
// demo data holds a rush match and a big room beside the card areas, which
// the trade's news passes over.
TEST_F(ExchangeForm, ATradeOnTheDemoServerIsWhatTheNextLogInReads)
{
    const kit::TDemoData data = kit::LoadDemoData(GH_PLATFORM_SERVER_DEMO);
    const kit::TDemoAccount *demo = nullptr;
    for (const kit::TDemoAccount &a : data.Accounts)
        if (a.LoginName == "demo")
            demo = &a;
    ASSERT_TRUE(demo);
    ASSERT_EQ(demo->UserId, 10001u);
    Self().GameBeans = demo->GameBeans;
    kit::TPlatformServer server;
    const std::shared_ptr<kit::TDemoCardServers> cards = kit::InstallDemoScript(server, data);
    server.Start();
    Service = std::make_unique<kit::TExchangeService>(data.Accounts, kit::DemoExchangeNamespace);
    kit::LinkExchangeTrades(*Service, cards);
    std::string error;
    ASSERT_TRUE(Service->Start(0, error)) << error;
    WriteUrls(Service->Url(kit::ExchangePath), Service->Url(kit::DrawPath));
    ASSERT_EQ(LoggedInBeans(server, *demo), demo->GameBeans);

    Play(1, 650, true, [&] { Form->ExchangeButtonClick(nullptr); });
    EXPECT_EQ(Boxes, std::vector<std::string>{"恭喜兑换成功！"});
    EXPECT_EQ(Self().GameBeans, demo->GameBeans + 700);
    EXPECT_EQ(LoggedInBeans(server, *demo), demo->GameBeans + 700);
    server.Stop();
}

} // namespace
