// The business gateway end to end: the whole network stack against the local
// platform server on loopback, with the fake clock.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "GatewayRig.h"
#include "LoginEvent.h"
#include "TestUtil.h"
#include "ZuLoginPacket.h"

using namespace zu;
using kit::TGatewayRig;

namespace {

// The message follows Result: code 0 carries empty text, other codes the refusal text. The
// remaining fields are filled in either way, so a refused answer also carries a session id and a
// user that a test can check were not taken over.
kit::TOutPacket BareLoginAnswer(int32_t Result, uint32_t UserId, uint32_t Session)
{
    return kit::MakeOut<TLoginAuthAckPacket>([&](TLoginAuthAckPacket &A) {
        A.Result = Result;
        A.Message = Result == 0 ? "" : "密码错误";
        A.BaseUserInfo.UserId = UserId;
        A.BaseUserInfo.UserName = "玩家甲";
        // Needs more than 32 bits, so a value cut to an int on the way would no longer match.
        A.NextLevelExperience = 12345678901LL;
        A.CngUserInfoName.CoinName = "金币";
        A.LoginSessionId = Session;
        A.VIPInfo.VIPLevel = 3;
        A.GameKeyList = "a;b";
        A.VoucherName = "券";
        A.VoucherCount = 77;
    });
}

// Adds up Copies instead of counting entries, because resends of one request share a log entry.
// One entry with Copies 6 gives 6 here, not 1.
int SendsIn(const std::vector<kit::TReceived> &Log, uint32_t Command)
{
    int N = 0;
    for (const kit::TReceived &R : Log)
        if (R.CommandId == Command)
            N += R.Copies;
    return N;
}

// The same sum as SendsIn, but read from the server's current log. SendsIn is for use inside a
// WaitLog condition, which is handed the log.
int SendsOf(const kit::TPlatformServer &Server, uint32_t Command)
{
    int N = 0;
    for (const kit::TReceived &R : Server.Log())
        if (R.CommandId == Command)
            N += R.Copies;
    return N;
}

// Follows one accepted log-in through its three results: the event's arguments, the gateway's
// session record, and the request as decoded on the server side.
TEST(GatewayCore, LoginAnsweredFiresItsEventAndFillsTheSessionRecord)
{
    TGatewayRig Rig;
    TLoginEvent R;
    Listen(Rig, R);
    Rig.Server.On(TLoginAuthPacket::Command, [](const kit::TReceived &Req) {
        std::vector<kit::TOutPacket> Out;
        // Answers with the id the request came from, here 10001, so the answer names the account
        // that is logging in.
        Out.push_back(BareLoginAnswer(0, Req.SenderId, 0xABCD));
        return Out;
    });
    // Eight characters longer than what is kept: both the record and the request are expected to
    // hold only the first 32.
    const std::string Digest40(40, 'D');
    Rig.Business().SendLoginAuth("10001", Digest40, 7, true);
    ASSERT_TRUE(Rig.PumpUntil([&] { return R.Calls > 0; }));
    EXPECT_EQ(R.Calls, 1);
    EXPECT_EQ(R.Result, 0);
    EXPECT_EQ(R.Session, 0xABCDu);
    EXPECT_EQ(R.NextLevel, 12345678901LL);
    EXPECT_EQ(R.Names.CoinName, "金币");

    THvNetBusiness &B = Rig.Business();
    EXPECT_EQ(B.LoginSessionId, 0xABCDu);
    EXPECT_EQ(B.SelfInfo->GetUserID(), 10001u);
    EXPECT_EQ(B.SelfInfo->GetUserName(), "玩家甲");
    EXPECT_EQ(B.SelfInfo->PasswordDigest, std::string(32, 'D'));
    EXPECT_EQ(B.SelfInfo->NextLevelExperience, 12345678901LL);
    EXPECT_EQ(B.SelfInfo->VIPInfo.VIPLevel, 3);
    EXPECT_EQ(B.SelfInfo->GameKeyList, "a;b");
    EXPECT_EQ(B.SelfInfo->VoucherName, "券");
    EXPECT_EQ(B.SelfInfo->VoucherCount, 77);

    // The request as the server saw it.
    auto Log = Rig.Server.Log();
    // Must stop the test here, since Log[0] below needs at least one entry.
    ASSERT_FALSE(Log.empty());
    TLoginAuthPacket Req;
    ASSERT_TRUE(Log[0].Decode(Req));
    EXPECT_EQ(Log[0].SenderId, 10001u);
    EXPECT_EQ(Req.UserId, 10001u);
    EXPECT_EQ(Req.LoginName, "10001");
    EXPECT_EQ(Req.PasswordDigest, std::string(32, 'D'));
    EXPECT_EQ(Req.NonNumeric, 0);
    EXPECT_EQ(Req.HallVersion, 7u);
    EXPECT_EQ(Req.ProgramDigest, THvNetBusiness::HashOwnExe());
}

// The sender id is the account number only if the caller asks for it and the whole name is a
// number that fits 32 unsigned bits. Otherwise the tick count takes its place and NonNumeric is
// set to 1.
TEST(GatewayCore, LoginSenderIdFollowsTheNumericAccountRule)
{
    struct TCase
    {
        const char *Name;
        bool Numeric;
        bool UsesNumber;
    };
    // The limits are in the last entries: 4294967295 is the largest 32-bit value and is used as it
    // stands, while 99999999999 is too large and falls back to the tick count, as do a sign, a
    // decimal point and letters.
    const TCase Cases[] = {{"123456", true, true},    {"123456", false, false}, {"abc123", true, false},
                           {"1.5", true, false},      {"-7", true, false},      {"99999999999", true, false},
                           {"4294967295", true, true}};
    TGatewayRig Rig;
    Rig.Server.SetMode(TLoginAuthPacket::Command, kit::TAnswerMode::Silent);
    for (const TCase &C : Cases) {
        // Empties the log so that entry 0 is this case's request and not the one before.
        Rig.Server.ClearLog();
        // C is a reference into Cases, so the subtraction gives its index. The ticks run from
        // 0x5000 to 0x5006, and an id left over from an earlier case would not match.
        Rig.Clock.Set(0x5000 + static_cast<uint32_t>(&C - Cases));
        const uint32_t Tick = win::GetTickCount();
        Rig.Business().SendLoginAuth(C.Name, "d", 1, C.Numeric);
        ASSERT_TRUE(Rig.Server.WaitLogCount(1)) << C.Name;
        TLoginAuthPacket Req;
        ASSERT_TRUE(Rig.Server.Log()[0].Decode(Req));
        // The conversion runs only for names expected to be used as numbers; std::stoull would
        // throw on "abc123".
        const uint32_t Expected = C.UsesNumber ? static_cast<uint32_t>(std::stoull(C.Name)) : Tick;
        EXPECT_EQ(Rig.Server.Log()[0].SenderId, Expected) << C.Name;
        EXPECT_EQ(Req.UserId, Expected) << C.Name;
        EXPECT_EQ(Req.NonNumeric, C.UsesNumber ? 0 : 1) << C.Name;
    }
}

// With no answer at all, the request is sent six times, one resend interval apart, and then ends
// with result -1 and no message. The session id and the record stay at zero.
TEST(GatewayCore, SilentLoginServerGivesMinusOneAfterSixSends)
{
    TGatewayRig Rig;
    TLoginEvent R;
    Listen(Rig, R);
    Rig.Server.SetMode(TLoginAuthPacket::Command, kit::TAnswerMode::Silent);
    Rig.Business().SendLoginAuth("demo", "digest", 1, false);
    for (int Send = 1; Send <= 6; ++Send) {
        // Waits for the datagram to reach the server before moving the clock. The sends cross a
        // real socket, while the intervals exist only on the fake clock.
        ASSERT_TRUE(Rig.Server.WaitLog([&](const std::vector<kit::TReceived> &Log) {
            return SendsIn(Log, TLoginAuthPacket::Command) >= Send;
        })) << Send;
        EXPECT_EQ(R.Calls, 0);
        // The first five steps each bring on the next send; the sixth lets the last send run out
        // and ends the request.
        Rig.Advance(THvNetBusiness::UdpResendIntervalMs);
    }
    ASSERT_TRUE(Rig.PumpUntil([&] { return R.Calls > 0; }));
    // Checked after the event, so a seventh send made while finishing would be counted too.
    EXPECT_EQ(SendsOf(Rig.Server, TLoginAuthPacket::Command), 6);
    EXPECT_EQ(R.Result, -1);
    EXPECT_EQ(R.Message, "");
    EXPECT_EQ(Rig.Business().LoginSessionId, 0u);
    EXPECT_EQ(Rig.Business().SelfInfo->GetUserID(), 0u);
}

TEST(GatewayCore, RefusedOrDamagedLoginLeavesTheSessionRecordAlone)
{
    TGatewayRig Rig;
    TLoginEvent R;
    Listen(Rig, R);
    // Gives the record and the session id recognisable values, so that leaving them alone can be
    // told apart from resetting them.
    Rig.Business().SelfInfo->BaseUserInfo.UserName = "earlier";
    Rig.Business().LoginSessionId = 5;

    Rig.Server.On(TLoginAuthPacket::Command, [](const kit::TReceived &Req) {
        std::vector<kit::TOutPacket> Out;
        Out.push_back(BareLoginAnswer(3, Req.SenderId, 0x77));
        return Out;
    });
    Rig.Business().SendLoginAuth("demo", "digest", 1, false);
    ASSERT_TRUE(Rig.PumpUntil([&] { return R.Calls == 1; }));
    EXPECT_EQ(R.Result, 3);
    EXPECT_EQ(R.Message, "密码错误");
    EXPECT_EQ(Rig.Business().LoginSessionId, 5u);
    EXPECT_EQ(Rig.Business().SelfInfo->GetUserName(), "earlier");

    // An answer with a broken checksum is dropped: the request goes on, and
    // the intact answer to its next copy is the answer.
    Rig.Server.SetMode(TLoginAuthPacket::Command, kit::TAnswerMode::BadChecksum);
    // The count so far includes the refused log-in above, so the waits below are relative to it.
    const int Before = Rig.Server.CopiesOf(TLoginAuthPacket::Command);
    Rig.Business().SendLoginAuth("demo", "digest", 1, false);
    ASSERT_TRUE(Rig.Server.WaitCopies(TLoginAuthPacket::Command, Before + 1));
    // A small step that brings no resend yet: the damaged answer must not have fired the event by
    // now.
    Rig.Advance(10);
    EXPECT_EQ(R.Calls, 1);
    // Has to come before the clock moves on, because the resend is what draws the next answer and
    // that one must be intact.
    Rig.Server.SetMode(TLoginAuthPacket::Command, kit::TAnswerMode::Normal);
    Rig.Advance(THvNetBusiness::UdpResendIntervalMs);
    ASSERT_TRUE(Rig.Server.WaitCopies(TLoginAuthPacket::Command, Before + 2));
    ASSERT_TRUE(Rig.PumpUntil([&] { return R.Calls == 2; }));
    EXPECT_EQ(R.Result, 3);
    EXPECT_EQ(Rig.Business().LoginSessionId, 5u);
    EXPECT_EQ(Rig.Business().SelfInfo->GetUserName(), "earlier");
}

// The missing server is reported by an exception out of SendLoginAuth itself, not later through
// the log-in event.
TEST(GatewayCore, NoSelectedLoginServerReachesTheCaller)
{
    TGatewayRig Rig;
    Rig.Manager->AddrManager->Login().Clear();
    try {
        Rig.Business().SendLoginAuth("demo", "digest", 1, false);
        FAIL() << "no exception";
    } catch (const vcl::Exception &E) {
        EXPECT_EQ(std::string(E.what()), "未选定服务器。");
    }
}

kit::TOutPacket UserNum(uint32_t N)
{
    return kit::MakeOut<TLoginUserNumNotifyPacket>([N](TLoginUserNumNotifyPacket &P) { P.UserNum = N; });
}

TEST(GatewayCore, PushFromTheLoginServerFiresItsEventAndOthersAreDropped)
{
    TGatewayRig Rig;
    std::vector<uint32_t> Got;
    Rig.Events->OnLoginUserNumNotify = [&](uint32_t N) { Got.push_back(N); };

    // Another local process pretending to be the server.
    kit::TPlatformServer Stranger;
    Stranger.Start();
    ASSERT_TRUE(Stranger.PushUdp(UserNum(666), "127.0.0.1", Rig.ClientUdpPort()));
    ASSERT_TRUE(Rig.Server.PushUdp(UserNum(42), "127.0.0.1", Rig.ClientUdpPort()));
    ASSERT_TRUE(Rig.PumpUntil([&] { return !Got.empty(); }));
    ASSERT_TRUE(Stranger.PushUdp(UserNum(667), "127.0.0.1", Rig.ClientUdpPort()));
    ASSERT_TRUE(Rig.Server.PushUdp(UserNum(43), "127.0.0.1", Rig.ClientUdpPort()));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Got.size() >= 2; }));
    EXPECT_EQ(Got, (std::vector<uint32_t>{42, 43}));
}

// Hands datagrams straight to OnUdpPacket without a socket, so the outcome can be read as soon as
// the call returns.
TEST(GatewayCore, DamagedOrUnknownDatagramsFireNothing)
{
    TGatewayRig Rig;
    int Calls = 0;
    Rig.Events->OnLoginUserNumNotify = [&](uint32_t) { ++Calls; };
    auto Out = UserNum(9);
    std::vector<uint8_t> Frame = kit::TPlatformServer::BuildFrame(Out, 1234);
    const TNetAddr From = Rig.ServerUdpAddr();

    std::vector<uint8_t> Damaged = Frame;
    Damaged.back() ^= 0x55; // body checksum no longer matches
    Rig.Business().OnUdpPacket(Damaged.data(), static_cast<int>(Damaged.size()), From);
    // Starts again from the intact frame, so the command byte is the only thing changed.
    std::vector<uint8_t> Unknown = Frame;
    Unknown[0] = 0x77; // a command no family knows
    Rig.Business().OnUdpPacket(Unknown.data(), static_cast<int>(Unknown.size()), From);
    Rig.Business().OnUdpPacket(Frame.data(), 10, From); // shorter than a header
    EXPECT_EQ(Calls, 0);

    // The untouched frame from the same sender does fire, which shows that the refusals above came
    // from the changes and not from the frame itself.
    Rig.Business().OnUdpPacket(Frame.data(), static_cast<int>(Frame.size()), From);
    EXPECT_EQ(Calls, 1);
    TNetAddr Other = From;
    // Same address, next port: the full sender address must match, so the intact frame is dropped
    // as well.
    Other.Port += 1;
    Rig.Business().OnUdpPacket(Frame.data(), static_cast<int>(Frame.size()), Other);
    EXPECT_EQ(Calls, 1);
}

// The return value tells whether the task failed with a socket error; the event depends on which
// family's connection id the task carries. The two are independent, as the cases show.
TEST(GatewayCore, CheckDisconnectFiresTheEventOfTheTasksFamily)
{
    TGatewayRig Rig;
    std::vector<std::string> Fired;
    Rig.Events->OnBattleDisconnect = [&] { Fired.push_back("Battle"); };
    Rig.Events->OnCardDisconnect = [&] { Fired.push_back("Card"); };
    Rig.Events->OnRushDisconnect = [&] { Fired.push_back("Rush"); };
    Rig.Events->OnVideoDisconnect = [&] { Fired.push_back("Video"); };
    THvNetBusiness &B = Rig.Business();
    // Ids the driver never handed out, so closing them at the end is harmless.
    B.BattleConnection = 0x7001;
    B.CardConnection = 0x7002;
    B.RushConnection = 0x7003;
    B.VideoConnection = 0x7004;

    struct TCase
    {
        TConnectionId Connection;
        bool SocketError;
        bool Returns;
        const char *Fires; // "" for nothing
    };
    // 0x7005 and 0 belong to no family: the error is still returned as true, but nothing fires.
    // The last case has a known id without an error, which gives false and no event.
    const TCase Cases[] = {{0x7001, true, true, "Battle"}, {0x7002, true, true, "Card"}, {0x7003, true, true, "Rush"},
                           {0x7004, true, true, "Video"},  {0x7005, true, true, ""},     {0, true, true, ""},
                           {0x7002, false, false, ""}};
    for (const TCase &C : Cases) {
        Fired.clear();
        TTcpTask Task;
        Task.ConnectionId = C.Connection;
        Task.SocketError = C.SocketError;
        EXPECT_EQ(B.CheckDisconnect(&Task), C.Returns) << C.Connection;
        if (*C.Fires)
            EXPECT_EQ(Fired, std::vector<std::string>{C.Fires}) << C.Connection;
        else
            EXPECT_TRUE(Fired.empty()) << C.Connection;
    }
    EXPECT_FALSE(B.CheckDisconnect(nullptr));
    // Takes the made-up ids out of the gateway before the rig is torn down.
    B.BattleConnection = B.CardConnection = B.RushConnection = B.VideoConnection = 0;
}

// A probe on the same driver that reaches the gateway's transports.
class TProbeBusiness : public THvNetBusiness
{
public:
    using THvNetBusiness::SendTcpNoReplyOn;
    using THvNetBusiness::SendTcpRequestOn;
    using THvNetBusiness::SendTcpRequestTo;
    // One entry per finished request: 1 if a reply came, -1 if not.
    std::vector<int> Answers;
    void OpenCard(const TNetAddr &Dest)
    {
        auto P = std::make_unique<TCardAuthPacket>();
        P->InitHeader(TCardAuthPacket::Command, 0);
        // Opened belongs to the derived class, and a pointer to a derived member does not turn
        // into a base-class one without the cast.
        SendTcpRequestTo(Dest, std::move(P), static_cast<TTcpHandler>(&TProbeBusiness::Opened));
    }
    void Opened(TTcpTask *Task)
    {
        Answers.push_back(Task->GotReply() ? 1 : -1);
        if (Task->GotReply()) {
            // Tells the driver to keep the connection beyond this request, so that the id stored
            // next stays usable for later sends.
            BizDriver()->KeepConnection(Task->ConnectionId);
            CardConnection = Task->ConnectionId;
            // Both families share one connection, so a single loss can be seen through either. A
            // test must clear one of the two ids before closing the other.
            RushConnection = Task->ConnectionId;
        }
    }
};

// Two ways of noticing a loss are covered: asking with CheckRushConnection, and sending on the
// dead connection, which reports through the card event.
TEST(GatewayCore, LostKeptConnectionIsReportedByItsFamilysEvents)
{
    TGatewayRig Rig;
    TProbeBusiness Probe;
    Probe.SetAddrManager(Rig.Manager->AddrManager.get());
    Probe.SetDriver(&Rig.Driver());
    // The probe has its own event list, so it needs its own dispatcher; the rig's events belong to
    // the rig's gateway.
    THvNetEventDisper Events(Probe.EventList.get());
    int CardLost = 0, RushLost = 0;
    Events.OnCardDisconnect = [&] { ++CardLost; };
    Events.OnRushDisconnect = [&] { ++RushLost; };

    Rig.Server.On(TCardAuthPacket::Command, [](const kit::TReceived &) {
        std::vector<kit::TOutPacket> Out;
        Out.push_back(kit::MakeOut<TCardAuthAckPacket>());
        return Out;
    });
    Probe.OpenCard(Rig.ServerTcpAddr());
    ASSERT_TRUE(Rig.PumpUntil([&] { return !Probe.Answers.empty(); }));
    ASSERT_EQ(Probe.Answers[0], 1);
    ASSERT_NE(Probe.CardConnection, 0u);

    // While the connection is alive the check stays quiet.
    Probe.CheckRushConnection();
    EXPECT_EQ(RushLost, 0);

    // The server goes away; the next request on the connection reports the loss.
    for (int Id : Rig.Server.OpenConnections())
        Rig.Server.CloseConnection(Id);
    // Asks again on each round, because the driver learns of the server's close only some time
    // after it happens.
    ASSERT_TRUE(Rig.PumpUntil([&] {
        Probe.CheckRushConnection();
        return RushLost > 0;
    }));
    auto P = std::make_unique<TCardAuthPacket>();
    P->InitHeader(TCardAuthPacket::Command, 0);
    // Expects no reply, yet the failed send must still come back as one card disconnect.
    Probe.SendTcpNoReplyOn(Probe.CardConnection, std::move(P));
    ASSERT_TRUE(Rig.PumpUntil([&] { return CardLost > 0; }));
    EXPECT_EQ(CardLost, 1);

    Probe.RushConnection = 0; // the same connection, closed once below
    Probe.CloseCardConnection();
    EXPECT_EQ(Probe.CardConnection, 0u);
    // Detaches the probe from the rig's driver before either is destroyed.
    Probe.SetDriver(nullptr);
}

TEST(GatewayCore, ClosingAConnectionDropsItFromTheDriver)
{
    TGatewayRig Rig;
    TProbeBusiness Probe;
    Probe.SetAddrManager(Rig.Manager->AddrManager.get());
    Probe.SetDriver(&Rig.Driver());
    Rig.Server.On(TCardAuthPacket::Command, [](const kit::TReceived &) {
        std::vector<kit::TOutPacket> Out;
        Out.push_back(kit::MakeOut<TCardAuthAckPacket>());
        return Out;
    });
    Probe.OpenCard(Rig.ServerTcpAddr());
    ASSERT_TRUE(Rig.PumpUntil([&] { return !Probe.Answers.empty(); }));
    // Saved first, since closing sets CardConnection to 0 and the driver is asked about the old id
    // afterwards.
    const TConnectionId Id = Probe.CardConnection;
    Probe.RushConnection = 0;
    ASSERT_TRUE(Rig.Driver().HasConnection(Id));
    Probe.CloseCardConnection();
    EXPECT_EQ(Probe.CardConnection, 0u);
    EXPECT_FALSE(Rig.Driver().HasConnection(Id));
    // The close must reach the other end too, not just the driver's own list.
    EXPECT_TRUE(Rig.ServerConnectionsAre(0));
    Probe.CloseCardConnection(); // closing nothing is harmless
    Probe.SetDriver(nullptr);
}

// The probe goes out of scope with a log-in still waiting. Its destructor must take the request
// out of the shared driver, which lives on and could otherwise call into a destroyed object.
TEST(GatewayCore, DestroyingTheGatewayCancelsItsRequestsWithoutEvents)
{
    TGatewayRig Rig;
    TLoginEvent R;
    Rig.Server.SetMode(TLoginAuthPacket::Command, kit::TAnswerMode::Silent);
    {
        TProbeBusiness Probe;
        Probe.SetAddrManager(Rig.Manager->AddrManager.get());
        Probe.SetDriver(&Rig.Driver());
        THvNetEventDisper Events(Probe.EventList.get());
        Events.OnLoginAuth = [&](int32_t, TStr, int64_t, const TCngUserInfoName &, uint32_t) { ++R.Calls; };
        Probe.SendLoginAuth("demo", "d", 1, false);
        // Makes sure the request is really under way before the probe is destroyed.
        ASSERT_TRUE(Rig.Server.WaitLogCount(1));
        EXPECT_EQ(Rig.Driver().UdpTasks().Count(), 1);
    }
    // No clock step lies between the end of the scope and this check, so the request was cancelled
    // and did not time out.
    EXPECT_EQ(Rig.Driver().UdpTasks().Count(), 0);
    // Seven intervals are one more than the six a silent request lasts, so a leftover one would
    // have run out by now.
    for (int I = 0; I < 7; ++I)
        Rig.Advance(THvNetBusiness::UdpResendIntervalMs);
    EXPECT_EQ(R.Calls, 0);
}

// An MD5 has 16 bytes, each written as two hex digits, hence 32 characters. Lower-case digits
// would fail, and a second call must give the same text.
TEST(GatewayCore, HashOwnExeIsTheProgramsUpperCaseMD5)
{
    const std::string H = THvNetBusiness::HashOwnExe();
    ASSERT_EQ(H.size(), 32u);
    for (char C : H)
        EXPECT_TRUE((C >= '0' && C <= '9') || (C >= 'A' && C <= 'F')) << H;
    EXPECT_EQ(THvNetBusiness::HashOwnExe(), H);
}

} // namespace
