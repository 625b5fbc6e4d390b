// The Login service end to end: log-in, keep-alive, log-out and the Login
// server's pushes, against the local platform server with the fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GatewayRig.h"
#include "LoginEvent.h"
#include "TestUtil.h"
#include "ZuLoginPacket.h"
#include "ZuPubUtils.h"

using namespace zu;
using kit::TGatewayRig;

namespace {

// A full answer; the user it names is UserId.
kit::TOutPacket LoginAnswer(int32_t Result, const std::string &Message, uint32_t UserId, uint32_t Session)
{
    return kit::MakeOut<TLoginAuthAckPacket>([&](TLoginAuthAckPacket &A) {
        A.Result = Result;
        A.Message = Message;
        A.BaseUserInfo.UserId = UserId;
        A.BaseUserInfo.UserName = "玩家乙";
        A.BaseUserInfo.NickName = "乙";
        A.BaseUserInfo.Level = 9;
        // Negative on purpose: the sign must survive the trip through the packet and into the
        // record.
        A.NextLevelExperience = -5;
        A.CngUserInfoName.BeanName = "游戏豆";
        A.CngUserInfoName.CoinName = "金币";
        A.LoginSessionId = Session;
        A.VIPInfo.VIPLevel = 2;
        A.GameKeyList = "{A};{B}";
        A.VoucherName = "点券";
        // Does not fit 32 bits, so a shortened count would show up.
        A.VoucherCount = 0x123456789LL;
    });
}

void AnswerLogin(kit::TPlatformServer &Server, int32_t Result, const std::string &Message, uint32_t UserId, uint32_t Session)
{
    // Captures by value because the server runs this after AnswerLogin has returned; even Message,
    // a reference here, is copied. The user id is fixed and not taken from the request, which lets
    // a test answer for a different account.
    Server.On(TLoginAuthPacket::Command, [=](const kit::TReceived &) {
        std::vector<kit::TOutPacket> Out;
        Out.push_back(LoginAnswer(Result, Message, UserId, Session));
        return Out;
    });
}


// Logs in as user 5001 with session 0x5151.
void LogIn(TGatewayRig &Rig, TLoginEvent &E)
{
    AnswerLogin(Rig.Server, 0, "", 5001, 0x5151);
    // Compares with the earlier count, so the helper also works after previous log-in events.
    const int Before = E.Calls;
    Rig.Business().SendLoginAuth("5001", "digest", 1, true);
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_TRUE(Rig.PumpUntil([&] { return E.Calls > Before; }));
    ASSERT_EQ(E.Result, 0);
    ASSERT_EQ(Rig.Business().LoginSessionId, 0x5151u);
}

// Each case logs in once and compares the request on the wire, the event's arguments and the
// session record with the same expected values.
TEST(LoginService, LogInSendsEveryFieldAndFillsTheSessionRecord)
{
    struct TCase
    {
        const char *Name;
        bool Numeric;
        std::string Digest;
        std::string DigestSent;
        bool NameIsId;
    };
    const std::string D40 = "0123456789ABCDEF0123456789ABCDEFfedcba98";
    // The digests cover longer than 32 characters, shorter, and exactly 32: only the first is cut,
    // and the short one is not padded.
    const TCase Cases[] = {
        {"7788", true, D40, D40.substr(0, 32), true},                       // numeric: the number is the sender id
        {"玩家乙", true, "short", "short", false},                          // not a number: the tick count
        {"7788", false, std::string(32, 'e'), std::string(32, 'e'), false}, // numeric not asked for
    };
    // A new rig per case gives an empty record and a log with this case's request alone.
    for (const TCase &C : Cases) {
        TGatewayRig Rig;
        TLoginEvent E;
        Listen(Rig, E);
        // A fixed, easily recognised tick count, expected as the sender id wherever the name is
        // not used as a number.
        Rig.Clock.Set(0x00C0FFEE);
        // The server answers for its own account id, whatever the request's.
        AnswerLogin(Rig.Server, 0, "欢迎", 7788, 0x4242);
        Rig.Business().SendLoginAuth(C.Name, C.Digest, 0x01020304, C.Numeric);
        ASSERT_TRUE(Rig.PumpUntil([&] { return E.Calls > 0; })) << C.Name;

        auto Log = Rig.Server.Received(TLoginAuthPacket::Command);
        ASSERT_EQ(Log.size(), 1u);
        TLoginAuthPacket Req;
        ASSERT_TRUE(Log[0].Decode(Req));
        const uint32_t Id = C.NameIsId ? 7788u : 0x00C0FFEEu;
        EXPECT_EQ(Log[0].SenderId, Id) << C.Name;
        EXPECT_EQ(Req.UserId, Id) << C.Name;
        EXPECT_EQ(Req.LoginName, C.Name);
        EXPECT_EQ(Req.PasswordDigest, C.DigestSent);
        EXPECT_EQ(Req.NonNumeric, C.NameIsId ? 0 : 1);
        EXPECT_EQ(Req.HallVersion, 0x01020304u);
        EXPECT_EQ(Req.MACAddress, GetMACAddress());
        EXPECT_EQ(Req.ProgramDigest, THvNetBusiness::HashOwnExe());
        EXPECT_EQ(Req.ProgramDigest.size(), 32u);

        EXPECT_EQ(E.Result, 0);
        EXPECT_EQ(E.Message, "欢迎");
        EXPECT_EQ(E.NextLevel, -5);
        EXPECT_EQ(E.Names.BeanName, "游戏豆");
        EXPECT_EQ(E.Session, 0x4242u);

        const THvSelfInfo &S = *Rig.Business().SelfInfo;
        // Comes from the answer, not the request: it is 7788 even in the cases that were sent
        // under the tick count.
        EXPECT_EQ(S.GetUserID(), 7788u);
        EXPECT_EQ(S.BaseUserInfo.NickName, "乙");
        EXPECT_EQ(S.BaseUserInfo.Level, 9u);
        // The digest is not part of the answer; the record keeps the one that was sent, after the
        // cut to 32 characters.
        EXPECT_EQ(S.PasswordDigest, C.DigestSent);
        EXPECT_EQ(S.NextLevelExperience, -5);
        EXPECT_EQ(S.VIPInfo.VIPLevel, 2);
        EXPECT_EQ(S.GameKeyList, "{A};{B}");
        EXPECT_EQ(S.VoucherName, "点券");
        EXPECT_EQ(S.VoucherCount, 0x123456789LL);
        EXPECT_EQ(Rig.Business().LoginSessionId, 0x4242u);
    }
}

// The server's code and text reach the event unchanged, while the session id and the record stay
// as empty as before. One rig serves all the cases, so anything kept from one refusal would show
// in the next.
TEST(LoginService, RefusedLogInFiresTheServersCodeAndChangesNothing)
{
    struct TCase
    {
        int32_t Result;
        const char *Message;
    };
    // A negative code with no text is passed on just like the positive ones and is not turned into
    // -1.
    const TCase Cases[] = {{1, "用户名或密码错误"}, {2, "帐号已冻结"}, {3, "版本过低"}, {-7, ""}};
    TGatewayRig Rig;
    TLoginEvent E;
    Listen(Rig, E);
    for (const TCase &C : Cases) {
        AnswerLogin(Rig.Server, C.Result, C.Message, 5001, 0x99);
        const int Before = E.Calls;
        Rig.Business().SendLoginAuth("5001", "digest", 1, true);
        ASSERT_TRUE(Rig.PumpUntil([&] { return E.Calls > Before; })) << C.Result;
        EXPECT_EQ(E.Result, C.Result);
        EXPECT_EQ(E.Message, C.Message);
        // The event passes the answer's fields on; the gateway keeps none.
        EXPECT_EQ(E.Session, 0x99u);
        EXPECT_EQ(Rig.Business().LoginSessionId, 0u);
        EXPECT_EQ(Rig.Business().SelfInfo->GetUserID(), 0u);
        EXPECT_EQ(Rig.Business().SelfInfo->PasswordDigest, "");
        EXPECT_EQ(Rig.Business().SelfInfo->GameKeyList, "");
    }
}

// Starts from a good log-in, so there is a record to protect. Two bad answers follow, one
// unreadable and one for another account; both end as -1 without any of their fields.
TEST(LoginService, DamagedOrForeignAnswerCountsAsNoneAndCarriesNoFields)
{
    TGatewayRig Rig;
    TLoginEvent E;
    Listen(Rig, E);
    LogIn(Rig, E);

    // Damaged answers are dropped: after the last send the request counts
    // as unanswered: no message, no values, and the record stays.
    AnswerLogin(Rig.Server, 0, "欢迎", 5001, 0x7777);
    Rig.Server.SetMode(TLoginAuthPacket::Command, kit::TAnswerMode::BadChecksum);
    // The log-in above has already been counted, so the copies of this request are measured from
    // here.
    const int Before = Rig.Server.CopiesOf(TLoginAuthPacket::Command);
    // A different digest from the first log-in, so a record overwritten by this attempt could be
    // recognised.
    Rig.Business().SendLoginAuth("5001", "other", 1, true);
    for (int Send = 1; Send <= THvNetBusiness::UdpMaxSends; ++Send) {
        ASSERT_TRUE(Rig.Server.WaitCopies(TLoginAuthPacket::Command, Before + Send)) << Send;
        // Still the one event from LogIn: no damaged answer may end the request early.
        EXPECT_EQ(E.Calls, 1) << Send;
        Rig.Advance(THvNetBusiness::UdpResendIntervalMs);
    }
    ASSERT_TRUE(Rig.PumpUntil([&] { return E.Calls == 2; }));
    // E still held the first log-in's values, such as session 0x5151 and next level -5. Finding
    // empty ones shows that the event itself passed them.
    EXPECT_EQ(E.Result, -1);
    EXPECT_EQ(E.Message, "");
    EXPECT_EQ(E.Session, 0u);
    EXPECT_EQ(E.NextLevel, 0);
    EXPECT_EQ(E.Names.BeanName, "");

    // A log-in by account number answered for another account is not ours.
    AnswerLogin(Rig.Server, 0, "欢迎", 6002, 0x7777);
    Rig.Server.SetMode(TLoginAuthPacket::Command, kit::TAnswerMode::Normal);
    Rig.Business().SendLoginAuth("5001", "other", 1, true);
    // Comes without a step of the clock: an intact answer for the wrong account ends the request,
    // unlike a damaged one, which is ignored until the sends run out.
    ASSERT_TRUE(Rig.PumpUntil([&] { return E.Calls == 3; }));
    EXPECT_EQ(E.Result, -1);
    EXPECT_EQ(E.Session, 0u);

    const THvSelfInfo &After = *Rig.Business().SelfInfo;
    EXPECT_EQ(After.GetUserID(), 5001u);
    EXPECT_EQ(After.PasswordDigest, "digest");
    EXPECT_EQ(After.GameKeyList, "{A};{B}");
    EXPECT_EQ(Rig.Business().LoginSessionId, 0x5151u);
}

// An answer whose sequence does not belong to the request is worth as much as silence: the resends
// go on and the result is the same -1.
TEST(LoginService, SilentOrMismatchedServerGivesMinusOneAfterSixSends)
{
    for (kit::TAnswerMode Mode : {kit::TAnswerMode::Silent, kit::TAnswerMode::WrongSequence}) {
        TGatewayRig Rig;
        TLoginEvent E;
        Listen(Rig, E);
        // Matters for the WrongSequence round, where it would be a valid success. Taking it by
        // mistake would show as result 0 and session 1.
        AnswerLogin(Rig.Server, 0, "", 5001, 1);
        Rig.Server.SetMode(TLoginAuthPacket::Command, Mode);
        Rig.Business().SendLoginAuth("5001", "digest", 1, true);
        for (int Send = 1; Send <= THvNetBusiness::UdpMaxSends; ++Send) {
            ASSERT_TRUE(Rig.Server.WaitCopies(TLoginAuthPacket::Command, Send)) << Send;
            EXPECT_EQ(E.Calls, 0) << Send;
            Rig.Advance(THvNetBusiness::UdpResendIntervalMs);
        }
        ASSERT_TRUE(Rig.PumpUntil([&] { return E.Calls > 0; }));
        // The exact total once the request is over, so a send too many would fail here.
        EXPECT_EQ(Rig.Server.CopiesOf(TLoginAuthPacket::Command), THvNetBusiness::UdpMaxSends);
        EXPECT_EQ(E.Result, -1);
        EXPECT_EQ(E.Message, "");
        EXPECT_EQ(Rig.Business().LoginSessionId, 0u);
        EXPECT_EQ(Rig.Business().SelfInfo->GetUserID(), 0u);
    }
}

// Neither message gets an answer, so the gateway sends several copies of each: three for a
// keep-alive and six for a log-out. Both carry the account and session id from the log-in.
TEST(LoginService, KeepAliveAndLogOutOnlyWhileLoggedInWithTheirCopies)
{
    TGatewayRig Rig;
    TLoginEvent E;
    Listen(Rig, E);
    // Not logged in: nothing goes out.
    Rig.Business().SendLoginKeepAlive();
    Rig.Business().SendLoginLogOut();
    LogIn(Rig, E);
    // Leaves the log-in request out of the entries and counts checked below.
    Rig.Server.ClearLog();

    // The main window's timer: one keep-alive per call, three copies each.
    for (int Call = 1; Call <= 3; ++Call) {
        Rig.Business().SendLoginKeepAlive();
        // The count runs on over the calls, so 3, 6 and then 9 copies are awaited.
        ASSERT_TRUE(Rig.Server.WaitCopies(TLoginKeepAlivePacket::Command, 3 * Call)) << Call;
        Rig.Advance(30000);
    }
    Rig.Business().SendLoginLogOut();
    ASSERT_TRUE(Rig.Server.WaitCopies(TLoginLogOutPacket::Command, 6));

    auto Alives = Rig.Server.Received(TLoginKeepAlivePacket::Command);
    ASSERT_EQ(Alives.size(), 3u); // one entry per call: each call has its own sequence
    for (const kit::TReceived &R : Alives) {
        EXPECT_EQ(R.Copies, 3);
        EXPECT_EQ(R.SenderId, 5001u);
        TLoginKeepAlivePacket P;
        ASSERT_TRUE(R.Decode(P));
        EXPECT_EQ(P.UserId, 5001u);
        EXPECT_EQ(P.LoginSessionId, 0x5151u);
    }
    auto Outs = Rig.Server.Received(TLoginLogOutPacket::Command);
    ASSERT_EQ(Outs.size(), 1u);
    EXPECT_EQ(Outs[0].Copies, 6);
    EXPECT_EQ(Outs[0].SenderId, 5001u);
    TLoginLogOutPacket Out;
    ASSERT_TRUE(Outs[0].Decode(Out));
    EXPECT_EQ(Out.UserId, 5001u);
    EXPECT_EQ(Out.LoginSessionId, 0x5151u);
    // Nothing was logged before the log-in, and nothing else came.
    Rig.Advance(3000);
    // Three calls of three copies make 9. The extra three seconds before this would have brought
    // out any further copy.
    EXPECT_EQ(Rig.Server.CopiesOf(TLoginKeepAlivePacket::Command), 9);
    EXPECT_EQ(Rig.Server.CopiesOf(TLoginLogOutPacket::Command), 6);
    // Log-out does not end the session in the gateway; the client ends.
    EXPECT_EQ(Rig.Business().LoginSessionId, 0x5151u);
}

// Covers the two messages that expect no answer: a missing server must raise from the call itself
// for them too.
TEST(LoginService, LoginRequestsWithoutALoginServerRaiseToTheCaller)
{
    TGatewayRig Rig;
    TLoginEvent E;
    Listen(Rig, E);
    // Needed first, because without a session both calls return without sending and would never
    // look for a server.
    LogIn(Rig, E);
    Rig.Manager->AddrManager->Login().Clear();
    // Both methods have the same signature, so one loop can call them through a member pointer.
    for (auto Send : {&THvNetBusiness::SendLoginKeepAlive, &THvNetBusiness::SendLoginLogOut}) {
        try {
            (Rig.Business().*Send)();
            // Records the failure without leaving the test, so the second method is still tried.
            ADD_FAILURE() << "no exception";
        } catch (const vcl::Exception &X) {
            EXPECT_EQ(std::string(X.what()), "未选定服务器。");
        }
    }
}

// The three handlers write into one list as text, so a single comparison covers which events
// fired, their arguments and their order.
TEST(LoginService, PushesFromTheLoginServerFireTheirEvents)
{
    TGatewayRig Rig;
    std::vector<std::string> Got;
    Rig.Events->OnLoginForceOffline = [&](uint32_t A, uint32_t B, TStr C, TStr D) {
        Got.push_back("offline " + std::to_string(A) + " " + std::to_string(B) + " " + C + " " + D);
    };
    Rig.Events->OnLoginBroadNotify = [&](uint32_t A, uint32_t B, uint32_t C, TStr D) {
        Got.push_back("notice " + std::to_string(A) + " " + std::to_string(B) + " " + std::to_string(C) + " " + D);
    };
    Rig.Events->OnLoginUserNumNotify = [&](uint32_t N) { Got.push_back("users " + std::to_string(N)); };
    const uint16_t Port = Rig.ClientUdpPort();

    // A stranger's copies are never believed.
    kit::TPlatformServer Stranger;
    Stranger.Start();
    // Sent ahead of the genuine pushes; if it were accepted, the list would hold an extra offline
    // entry.
    ASSERT_TRUE(Stranger.PushUdp(kit::MakeOut<TLoginForceOfflinePacket>(), "127.0.0.1", Port));

    ASSERT_TRUE(Rig.Server.PushUdp(kit::MakeOut<TLoginForceOfflinePacket>([](TLoginForceOfflinePacket &P) {
                                       P.Value1 = 1;
                                       P.Value2 = 2;
                                       P.Text1 = "重复登录";
                                       P.Text2 = "10.0.0.1";
                                   }),
                                   "127.0.0.1", Port));
    ASSERT_TRUE(Rig.Server.PushUdp(kit::MakeOut<TLoginBroadNotifyPacket>([](TLoginBroadNotifyPacket &P) {
                                       P.Value1 = 3;
                                       P.Value2 = 4;
                                       P.Value3 = 5;
                                       P.Text = "系统维护";
                                   }),
                                   "127.0.0.1", Port));
    ASSERT_TRUE(Rig.Server.PushUdp(
        kit::MakeOut<TLoginUserNumNotifyPacket>([](TLoginUserNumNotifyPacket &P) { P.UserNum = 321; }), "127.0.0.1",
        Port));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Got.size() >= 3; }));
    // Compares the whole list, so an extra, missing or reordered event fails as well as a wrong
    // value.
    EXPECT_EQ(Got, (std::vector<std::string>{"offline 1 2 重复登录 10.0.0.1", "notice 3 4 5 系统维护", "users 321"}));
}

} // namespace
