// Authentication with the four families that keep a TCP connection (Battle,
// Card, Rush, Video): however it fails, it leaves no connection behind on
// either side and no socket open. One typed test; each family's traits give
// its messages, its event as text and what it checks afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "GatewayRig.h"
#include "TestUtil.h"
#include "TextLine.h"
#include "ZuBattlePacket.h"
#include "ZuCardPacket.h"
#include "ZuRushPacket.h"
#include "ZuVideoPacket.h"

using namespace zu;
using kit::Line;
using kit::TGatewayRig;

namespace {

using TRecord = std::function<void(std::string)>;

// The typed test reaches these members through F:: and there is no common base class, so every
// family has to offer the same set of names or the test does not compile for it.
struct TBattleFamily
{
    using TAuth = TBattleAuthPacket;
    using TAck = TBattleAuthAckPacket;
    static constexpr int32_t RefusedResult = 3;
    // This is the text Listen builds from the event: result 3, the message, then the 5 that
    // FillRefusal puts into Value1.
    static constexpr const char *Refused = "Auth 3 refused 5";
    // Every failure other than a refusal shows this one text: result -1, the client's own message
    // and a zero where the server's value would be.
    static constexpr const char *Failed = "Auth -1 无法连接到指定的服务器 0";

    static void FillRefusal(TAck &A)
    {
        A.Message = "refused";
        A.Value1 = 5;
    }
    // Both events go into one record, so a disconnect event fired after a failed log-in would show
    // up as a second entry and break the test's count of one.
    static void Listen(THvNetEventDisper &E, TRecord Record)
    {
        // The handler takes its own copy of Record, because the parameter is gone once Listen
        // returns while the handler is called much later.
        E.OnBattleAuth = [Record](int32_t R, TStr M, uint32_t F) { Record(Line("Auth", R, M, F)); };
        E.OnBattleDisconnect = [Record] { Record("Disconnect"); };
    }
    static void Send(THvNetBusiness &B, const TNetAddr &Addr) { B.SendBattleAuth(Addr); }
    static TConnectionId Connection(THvNetBusiness &B) { return B.BattleConnection; }
    static void AfterFailure(TGatewayRig &) {}
};

struct TCardFamily
{
    using TAuth = TCardAuthPacket;
    using TAck = TCardAuthAckPacket;
    static constexpr int32_t RefusedResult = 3;
    // In order: result 3, the message, Value1 as 4, the pair list's Value as 2, then the first and
    // the last of the eight pairs, 1 and 8.
    static constexpr const char *Refused = "Auth 3 拒绝 4 2 1 8";
    static constexpr const char *Failed = "Auth -1 无法连接到指定的服务器 0 0 0 0";

    static void FillRefusal(TAck &A)
    {
        A.Message = "拒绝";
        A.Value1 = 4;
        A.AuthPairs.Value = 2;
        // Eight different numbers, so that the first and last ones printed by Listen show whether
        // the list arrived whole and in order.
        A.AuthPairs.Pairs = {1, 2, 3, 4, 5, 6, 7, 8};
    }
    static void Listen(THvNetEventDisper &E, TRecord Record)
    {
        E.OnCardAuth = [Record](int32_t R, TStr M, uint32_t V, const TCardAuthPairList &P) {
            Record(Line("Auth", R, M, V, int(P.Value), P.Pairs[0], P.Pairs[7]));
        };
        E.OnCardDisconnect = [Record] { Record("Disconnect"); };
    }
    static void Send(THvNetBusiness &B, const TNetAddr &Addr) { B.SendCardAuth(Addr); }
    static TConnectionId Connection(THvNetBusiness &B) { return B.CardConnection; }
    static void AfterFailure(TGatewayRig &) {}
};

struct TRushFamily
{
    using TAuth = TRushAuthPacket;
    using TAck = TRushAuthAckPacket;
    static constexpr int32_t RefusedResult = 3;
    static constexpr const char *Refused = "Auth 3 refused 7";
    static constexpr const char *Failed = "Auth -1 无法连接到指定的服务器 0";

    static void FillRefusal(TAck &A)
    {
        A.Message = "refused";
        A.Value1 = 7;
    }
    static void Listen(THvNetEventDisper &E, TRecord Record)
    {
        E.OnRushAuth = [Record](int32_t R, TStr M, uint32_t F) { Record(Line("Auth", R, M, F)); };
        E.OnRushDisconnect = [Record] { Record("Disconnect"); };
    }
    static void Send(THvNetBusiness &B, const TNetAddr &Addr) { B.SendRushAuth(Addr); }
    static TConnectionId Connection(THvNetBusiness &B) { return B.RushConnection; }
    // Without a connection a request has nothing to go on.
    static void AfterFailure(TGatewayRig &Rig)
    {
        // The request is made after the failure, and the clock then moves on a little so that a
        // packet sent by mistake could still go out. The server must have seen none.
        Rig.Business().SendRushGetLevelList();
        Rig.Advance(10);
        EXPECT_EQ(Rig.Server.Received(TRushGetLevelListPacket::Command).size(), 0u);
    }
};

struct TVideoFamily
{
    using TAuth = TVideoAuthPacket;
    using TAck = TVideoAuthAckPacket;
    static constexpr int32_t RefusedResult = 4;
    // The video event carries just a result and a message, so neither this text nor the failure
    // text ends in a number.
    static constexpr const char *Refused = "Auth 4 满员";
    static constexpr const char *Failed = "Auth -1 无法连接到指定的服务器";

    static void FillRefusal(TAck &A) { A.Message = "满员"; }
    static void Listen(THvNetEventDisper &E, TRecord Record)
    {
        E.OnVideoAuth = [Record](int32_t R, TStr M) { Record(Line("Auth", R, M)); };
        E.OnVideoDisconnect = [Record] { Record("Disconnect"); };
    }
    static void Send(THvNetBusiness &B, const TNetAddr &Addr) { B.SendVideoAuth(Addr, 1, TVideoUserInfo{1, 2, 3}); }
    static TConnectionId Connection(THvNetBusiness &B) { return B.VideoConnection; }
    // Without a connection, data goes nowhere.
    static void AfterFailure(TGatewayRig &Rig)
    {
        // Sending without a connection must be quiet: no exception, and no TCP task left waiting
        // for a connection that will not come.
        const uint8_t Byte = 1;
        EXPECT_NO_THROW(Rig.Business().SendVideoData(&Byte, 1));
        EXPECT_EQ(Rig.Driver().TcpTasks().Count(), 0);
    }
};

// The fixture is empty on purpose of the typed suite: the test builds a new rig for each case, so
// there is no state to share here.
template <class Family> class FamilyAuth : public ::testing::Test
{
};

using TFamilies = ::testing::Types<TBattleFamily, TCardFamily, TRushFamily, TVideoFamily>;

class TFamilyNames
{
public:
    // gtest puts this name into the test's name in place of a bare index. The last branch takes
    // whatever is left, so a family added to TFamilies needs its own branch or it is listed as
    // Video.
    template <class T> static std::string GetName(int)
    {
        if constexpr (std::is_same_v<T, TBattleFamily>)
            return "Battle";
        else if constexpr (std::is_same_v<T, TCardFamily>)
            return "Card";
        else if constexpr (std::is_same_v<T, TRushFamily>)
            return "Rush";
        else
            return "Video";
    }
};

TYPED_TEST_SUITE(FamilyAuth, TFamilies, TFamilyNames);

// Refused is the one way in which a complete answer arrives and says no. In the others no usable
// answer comes: none at all, a damaged one, a connection closed by the server, or a port without a
// listener.
enum class TWay { Refused, Silent, BadChecksum, ClosedAtOnce, NobodyListens };

} // namespace

TYPED_TEST(FamilyAuth, FailedAuthenticationLeavesNoConnectionAndLeaksNoSocket)
{
    using F = TypeParam;
    const struct
    {
        const char *Name;
        TWay Way;
    } cases[] = {
        {"refused", TWay::Refused},
        {"silent", TWay::Silent},
        {"bad checksum", TWay::BadChecksum},
        {"closed at once", TWay::ClosedAtOnce},
        {"nobody listens", TWay::NobodyListens},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TGatewayRig rig;
        THvSelfInfo &self = *rig.Business().SelfInfo;
        self.BaseUserInfo.UserId = 20002;
        self.BaseUserInfo.UserName = "自己";
        self.PasswordDigest = std::string(32, 'D');

        std::vector<std::string> events;
        int offThread = 0;
        const std::thread::id ui = std::this_thread::get_id();
        kit::TSocketSet socketsAtEvent;
        // The open sockets are listed before anything else, so the snapshot shows what was still
        // open at the moment the event fired. Calls on another thread are counted and checked at
        // the end.
        F::Listen(*rig.Events, [&](std::string text) {
            socketsAtEvent = kit::OpenSockets();
            if (std::this_thread::get_id() != ui)
                ++offThread;
            events.push_back(std::move(text));
        });

        kit::TPlatformServer &server = rig.Server;
        TNetAddr addr = rig.ServerTcpAddr();
        // Made for every case though just one uses it, and before the snapshot below, so that a
        // socket it may hold is part of the baseline.
        kit::TClosedPort closed;
        // Outside the refused case the scripted answer would be a success with result 0, so the
        // failure can come from the transport alone.
        const int32_t result = c.Way == TWay::Refused ? F::RefusedResult : 0;
        server.On(F::TAuth::Command, kit::Answer<typename F::TAck>([result](typename F::TAck &A) {
                      A.Result = result;
                      if (result != 0)
                          F::FillRefusal(A);
                  }),
                  c.Way == TWay::BadChecksum ? kit::TAnswerMode::BadChecksum : kit::TAnswerMode::Normal);
        // The mode is changed after On has registered the answer, so the command is known but gets
        // no reply.
        if (c.Way == TWay::Silent)
            server.SetMode(F::TAuth::Command, kit::TAnswerMode::Silent);
        if (c.Way == TWay::ClosedAtOnce)
            server.SetRefuseConnections(true);
        if (c.Way == TWay::NobodyListens) {
            ASSERT_NE(closed.Port(), 0);
            addr.Port = closed.Port();
        }

        // Taken when the rig is already running and nothing has been sent, so whatever is added
        // later belongs to this log-in attempt.
        const kit::TSocketSet sockets = kit::OpenSockets();
        F::Send(rig.Business(), addr);
        if (c.Way == TWay::Silent) {
            // The request must be waiting for its reply before the clock moves, or the time-out
            // would be measured from the wrong moment. Advancing by exactly the limit fires
            // nothing; one millisecond more does.
            ASSERT_TRUE(rig.AwaitingReplies(1));
            rig.Advance(THvNetBusiness::TcpReplyTimeoutMs);
            EXPECT_TRUE(events.empty()); // not before the time is up
            rig.Advance(1);
        }
        ASSERT_TRUE(rig.PumpUntil([&] { return !events.empty(); }));
        if (c.Way == TWay::Refused) {
            // The refused request's own socket is closed before the event:
            // only the server's end (not yet closed) may still be open.
            EXPECT_LE(kit::SocketsAdded(sockets, socketsAtEvent).size(), 1u);
        }
        const char *expected = c.Way == TWay::Refused ? F::Refused : F::Failed;
        EXPECT_EQ(kit::Utf8(events[0]), kit::Utf8(expected));
        // A failed log-in is reported once. A disconnect event on top of it would make two.
        EXPECT_EQ(events.size(), 1u);
        EXPECT_EQ(offThread, 0);
        // Connection number 0 means that the client has no connection for this family.
        EXPECT_EQ(F::Connection(rig.Business()), 0u);
        // The server runs in this process: its end of a connection counts too.
        EXPECT_TRUE(rig.ServerConnectionsAre(0));
        // Comparing with an empty list, not just a count, makes a failure print the sockets that
        // were left.
        EXPECT_EQ(kit::SocketsLeftSince(sockets), std::vector<std::string>{});
        F::AfterFailure(rig);
    }
}
