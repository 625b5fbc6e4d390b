// The Bulletin service end to end: log-in, keep-alive, log-out, forced
// offline and notices, against the local platform server with the fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GatewayRig.h"
#include "TestUtil.h"
#include "ZuBulletinPacket.h"

using namespace zu;
using kit::TGatewayRig;

namespace {

// Sends bulletin requests through the business object of a rig and judges them by three things:
// the log-in event, the stored BulletinSessionId and the packets the rig's server logged. A test
// first hooks the event into a local record with Listen, then scripts or silences the server,
// sends, and pumps until the record's counter has moved. LogIn bundles the scripting, sending and
// waiting for tests that need a live session. Resends come due when a test advances the clock, so
// the tests wait for a copy to arrive before they advance again.
struct TAuthEvent
{
    // Counts events so that a test can wait for the next one; Result alone cannot show it, since 0
    // is both its start value and success.
    int Calls = 0;
    int32_t Result = 0;
    std::string Message;
    uint32_t Session = 0;
};

void Listen(TGatewayRig &Rig, TAuthEvent &E)
{
    Rig.Events->OnBulletinAuth = [&E](int32_t Result, TStr Message, uint32_t Session) {
        ++E.Calls;
        E.Result = Result;
        E.Message = Message;
        E.Session = Session;
    };
}

// The handler ignores the request, so each log-in gets the same reply until this is called again.
// [=] copies the string behind Message, which the handler needs after this function has returned.
void AnswerBulletin(kit::TPlatformServer &Server, int32_t Result, const std::string &Message, uint32_t Session)
{
    Server.On(TBulletinAuthPacket::Command, [=](const kit::TReceived &) {
        std::vector<kit::TOutPacket> Out;
        Out.push_back(kit::MakeOut<TBulletinAuthAckPacket>([&](TBulletinAuthAckPacket &A) {
            A.Result = Result;
            A.Message = Message;
            A.BulletinSessionId = Session;
        }));
        return Out;
    });
}


// The session record as a log-in left it, and a bulletin session 0xB0B.
void LogIn(TGatewayRig &Rig, TAuthEvent &E)
{
    // Keep-alive and log-out take no user id as an argument; the packets they send are expected to
    // carry this one.
    Rig.Business().SelfInfo->BaseUserInfo.UserId = 8001;
    AnswerBulletin(Rig.Server, 0, "", 0xB0B);
    // E may already hold earlier events, as in a second log-in, so the wait is for one more than
    // now. Listen must have run before, or the count never moves.
    const int Before = E.Calls;
    Rig.Business().SendBulletinAuth(8001);
    ASSERT_TRUE(Rig.PumpUntil([&] { return E.Calls > Before; }));
    ASSERT_EQ(Rig.Business().BulletinSessionId, 0xB0Bu);
}

// Three log-ins run on one rig: accepted, refused and damaged. The session stored by the first has
// to outlive the other two.
TEST(BulletinService, LogInStoresTheSessionOnlyOnSuccess)
{
    TGatewayRig Rig;
    TAuthEvent E;
    Listen(Rig, E);

    AnswerBulletin(Rig.Server, 0, "公告", 0xB0B);
    Rig.Business().SendBulletinAuth(8001);
    ASSERT_TRUE(Rig.PumpUntil([&] { return E.Calls == 1; }));
    EXPECT_EQ(E.Result, 0);
    EXPECT_EQ(E.Message, "公告");
    EXPECT_EQ(E.Session, 0xB0Bu);
    EXPECT_EQ(Rig.Business().BulletinSessionId, 0xB0Bu);
    auto Sent = Rig.Server.Received(TBulletinAuthPacket::Command);
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].SenderId, 8001u);
    TBulletinAuthPacket Req;
    ASSERT_TRUE(Sent[0].Decode(Req));
    EXPECT_EQ(Req.UserId, 8001u);

    // A refusal passes the server's code and text on and keeps the session.
    AnswerBulletin(Rig.Server, 4, "拒绝", 0xCCC);
    Rig.Business().SendBulletinAuth(8001);
    ASSERT_TRUE(Rig.PumpUntil([&] { return E.Calls == 2; }));
    EXPECT_EQ(E.Result, 4);
    EXPECT_EQ(E.Message, "拒绝");
    EXPECT_EQ(E.Session, 0xCCCu);
    EXPECT_EQ(Rig.Business().BulletinSessionId, 0xB0Bu);

    // Damaged answers are dropped: after the last send the request counts
    // as unanswered: -1 with the fields of a fresh answer.
    Rig.Server.SetMode(TBulletinAuthPacket::Command, kit::TAnswerMode::BadChecksum);
    const int Before = Rig.Server.CopiesOf(TBulletinAuthPacket::Command);
    Rig.Business().SendBulletinAuth(8001);
    for (int Send = 1; Send <= THvNetBusiness::UdpMaxSends; ++Send) {
        ASSERT_TRUE(Rig.Server.WaitCopies(TBulletinAuthPacket::Command, Before + Send)) << Send;
        EXPECT_EQ(E.Calls, 2) << Send;
        // After the last copy this step runs out the final wait, and that is what ends the request
        // with -1.
        Rig.Advance(THvNetBusiness::UdpResendIntervalMs);
    }
    ASSERT_TRUE(Rig.PumpUntil([&] { return E.Calls == 3; }));
    EXPECT_EQ(E.Result, -1);
    EXPECT_EQ(E.Message, "");
    EXPECT_EQ(E.Session, 0u);
    EXPECT_EQ(Rig.Business().BulletinSessionId, 0xB0Bu);
}

TEST(BulletinService, SilentServerGivesMinusOneAfterSixSends)
{
    TGatewayRig Rig;
    TAuthEvent E;
    Listen(Rig, E);
    Rig.Server.SetMode(TBulletinAuthPacket::Command, kit::TAnswerMode::Silent);
    Rig.Business().SendBulletinAuth(8001);
    for (int Send = 1; Send <= THvNetBusiness::UdpMaxSends; ++Send) {
        ASSERT_TRUE(Rig.Server.WaitCopies(TBulletinAuthPacket::Command, Send)) << Send;
        EXPECT_EQ(E.Calls, 0);
        Rig.Advance(THvNetBusiness::UdpResendIntervalMs);
    }
    ASSERT_TRUE(Rig.PumpUntil([&] { return E.Calls > 0; }));
    // Checked after the event, equality shows that giving up brings no further copy.
    EXPECT_EQ(Rig.Server.CopiesOf(TBulletinAuthPacket::Command), THvNetBusiness::UdpMaxSends);
    EXPECT_EQ(E.Result, -1);
    EXPECT_EQ(Rig.Business().BulletinSessionId, 0u);
}

TEST(BulletinService, KeepAliveAndLogOutOnlyWhileLoggedInWithTheirCopies)
{
    TGatewayRig Rig;
    TAuthEvent E;
    Listen(Rig, E);
    Rig.Business().SelfInfo->BaseUserInfo.UserId = 8001;
    Rig.Business().SendBulletinKeepAlive(); // not logged in there: nothing
    Rig.Business().SendBulletinLogOut();
    LogIn(Rig, E);
    // Drops the log-in request, leaving two keep-alives and one log-out to count: 3 entries at the
    // end.
    Rig.Server.ClearLog();

    for (int Call = 1; Call <= 2; ++Call) {
        Rig.Business().SendBulletinKeepAlive();
        // One keep-alive is three copies, so the waits are for 3 and then 6. The log joins the
        // copies of a packet into one entry.
        ASSERT_TRUE(Rig.Server.WaitCopies(TBulletinKeepAlivePacket::Command, 3 * Call));
        Rig.Advance(30000);
    }
    Rig.Business().SendBulletinLogOut();
    ASSERT_TRUE(Rig.Server.WaitCopies(TBulletinLogOutPacket::Command, 6));
    auto Alives = Rig.Server.Received(TBulletinKeepAlivePacket::Command);
    ASSERT_EQ(Alives.size(), 2u);
    for (const kit::TReceived &R : Alives) {
        EXPECT_EQ(R.Copies, 3);
        EXPECT_EQ(R.SenderId, 8001u);
        TBulletinKeepAlivePacket P;
        ASSERT_TRUE(R.Decode(P));
        EXPECT_EQ(P.UserId, 8001u);
        EXPECT_EQ(P.BulletinSessionId, 0xB0Bu);
    }
    auto Outs = Rig.Server.Received(TBulletinLogOutPacket::Command);
    ASSERT_EQ(Outs.size(), 1u);
    EXPECT_EQ(Outs[0].Copies, 6);
    TBulletinLogOutPacket Out;
    ASSERT_TRUE(Outs[0].Decode(Out));
    EXPECT_EQ(Out.UserId, 8001u);
    EXPECT_EQ(Out.BulletinSessionId, 0xB0Bu);
    EXPECT_EQ(Rig.Server.Log().size(), 3u); // nothing before the log-in went out
}

TEST(BulletinService, WithoutABulletinServerRequestsDoNothingAndRaiseNothing)
{
    TGatewayRig Rig;
    TAuthEvent E;
    Listen(Rig, E);
    LogIn(Rig, E);
    Rig.Server.ClearLog();
    // The session is still set, so the missing address is the sole reason for sending nothing.
    Rig.Manager->AddrManager->Bulletin().Clear();
    EXPECT_NO_THROW(Rig.Business().SendBulletinAuth(8001));
    EXPECT_NO_THROW(Rig.Business().SendBulletinKeepAlive());
    EXPECT_NO_THROW(Rig.Business().SendBulletinLogOut());
    // Seven intervals are one more than the six sends of an unanswered request, enough for a
    // queued one to give up.
    for (int I = 0; I < 7; ++I)
        Rig.Advance(THvNetBusiness::UdpResendIntervalMs);
    EXPECT_EQ(Rig.Server.LogCount(), 0u);
    // The one call is LogIn's own; the later request is not even reported as -1.
    EXPECT_EQ(E.Calls, 1);
    EXPECT_EQ(Rig.Driver().UdpTasks().Count(), 0);
}

// Value1 is a free mark that returns as the event's first argument and tells the messages 7, 8 and
// 9 apart.
kit::TOutPacket ForceOffline(uint32_t Value1, uint32_t Session)
{
    return kit::MakeOut<TBulletinForceOfflinePacket>([=](TBulletinForceOfflinePacket &P) {
        P.Value1 = Value1;
        P.BulletinSessionId = Session;
    });
}

TEST(BulletinService, ForcedOfflineEndsOnlyTheSessionItNames)
{
    TGatewayRig Rig;
    TAuthEvent E;
    Listen(Rig, E);
    LogIn(Rig, E);
    std::vector<std::pair<uint32_t, uint32_t>> Got;
    Rig.Events->OnBulletinForceOffline = [&](uint32_t A, uint32_t B) { Got.emplace_back(A, B); };
    const uint16_t Port = Rig.ClientUdpPort();

    // Another session's message fires the event but keeps the session.
    ASSERT_TRUE(Rig.Server.PushUdp(ForceOffline(7, 0xDEAD), "127.0.0.1", Port));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Got.size() == 1; }));
    EXPECT_EQ(Got.back(), std::make_pair(7u, 0xDEADu));
    EXPECT_EQ(Rig.Business().BulletinSessionId, 0xB0Bu);

    // A stranger naming the session is not believed.
    kit::TPlatformServer Stranger;
    // Its message matches a genuine one but for the mark and the sender's address. It goes out
    // before message 9, so if it were accepted, 8 would be the second entry.
    Stranger.Start();
    ASSERT_TRUE(Stranger.PushUdp(ForceOffline(8, 0xB0B), "127.0.0.1", Port));
    // Our server's message for the session ends it.
    ASSERT_TRUE(Rig.Server.PushUdp(ForceOffline(9, 0xB0B), "127.0.0.1", Port));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Got.size() == 2; }));
    EXPECT_EQ(Got.back(), std::make_pair(9u, 0xB0Bu));
    EXPECT_EQ(Rig.Business().BulletinSessionId, 0u);

    // Logged out there, keep-alives stop until the next log-in.
    Rig.Server.ClearLog();
    Rig.Business().SendBulletinKeepAlive();
    // The log-in also serves as a marker: a keep-alive sent before it would have arrived by the
    // time it is answered.
    LogIn(Rig, E);
    EXPECT_EQ(Rig.Server.CopiesOf(TBulletinKeepAlivePacket::Command), 0);
    EXPECT_EQ(Got.size(), 2u);
}

TEST(BulletinService, NoticesFireWithTheirUserIds)
{
    TGatewayRig Rig;
    struct TNotice
    {
        TIntegerArray Ids;
        uint32_t A, B;
        std::string Text;
    };
    std::vector<TNotice> Got;
    Rig.Events->OnBulletinBroadNotify = [&](const TIntegerArray &Ids, uint32_t A, uint32_t B, TStr Text) {
        Got.push_back({Ids, A, B, Text});
    };
    const std::vector<TIntegerArray> Cases = {{}, {42}, {1, 2, -3}};
    for (const TIntegerArray &Ids : Cases)
        ASSERT_TRUE(Rig.Server.PushUdp(kit::MakeOut<TBulletinBroadNotifyPacket>([&](TBulletinBroadNotifyPacket &P) {
                                           P.UserIds = Ids;
                                           // The size, 0, 1 or 3, ties a notice to its case, and
                                           // 0xFFFFFFFF covers the top of the unsigned range.
                                           P.Value2 = static_cast<uint32_t>(Ids.size());
                                           P.Value3 = 0xFFFFFFFF;
                                           P.Text = "今晚维护";
                                       }),
                                       "127.0.0.1", Rig.ClientUdpPort()));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Got.size() == Cases.size(); }));
    for (size_t I = 0; I < Cases.size(); ++I) {
        EXPECT_EQ(Got[I].Ids, Cases[I]) << I;
        EXPECT_EQ(Got[I].A, Cases[I].size());
        EXPECT_EQ(Got[I].B, 0xFFFFFFFFu);
        EXPECT_EQ(Got[I].Text, "今晚维护");
    }

    // A damaged notice is dropped.
    auto Out = kit::MakeOut<TBulletinBroadNotifyPacket>();
    std::vector<uint8_t> Frame = kit::TPlatformServer::BuildFrame(Out, 77);
    // XOR with a nonzero value changes the byte whatever it held.
    Frame.back() ^= 0x5A;
    // Passed in directly with the server's own address, so the changed byte is the only ground for
    // dropping it.
    Rig.Business().OnUdpPacket(Frame.data(), static_cast<int>(Frame.size()), Rig.ServerUdpAddr());
    EXPECT_EQ(Got.size(), Cases.size());
}

} // namespace
