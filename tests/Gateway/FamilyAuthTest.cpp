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

struct TBattleFamily
{
    using TAuth = TBattleAuthPacket;
    using TAck = TBattleAuthAckPacket;
    static constexpr int32_t RefusedResult = 3;
    static constexpr const char *Refused = "Auth 3 refused 5";
    static constexpr const char *Failed = "Auth -1 无法连接到指定的服务器 0";

    static void FillRefusal(TAck &A)
    {
        A.Message = "refused";
        A.Value1 = 5;
    }
    static void Listen(THvNetEventDisper &E, TRecord Record)
    {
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
    static constexpr const char *Refused = "Auth 3 拒绝 4 2 1 8";
    static constexpr const char *Failed = "Auth -1 无法连接到指定的服务器 0 0 0 0";

    static void FillRefusal(TAck &A)
    {
        A.Message = "拒绝";
        A.Value1 = 4;
        A.AuthPairs.Value = 2;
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
        const uint8_t Byte = 1;
        EXPECT_NO_THROW(Rig.Business().SendVideoData(&Byte, 1));
        EXPECT_EQ(Rig.Driver().TcpTasks().Count(), 0);
    }
};

template <class Family> class FamilyAuth : public ::testing::Test
{
};

using TFamilies = ::testing::Types<TBattleFamily, TCardFamily, TRushFamily, TVideoFamily>;

class TFamilyNames
{
public:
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

enum class TWay { Refused, Silent, BadChecksum, ClosedAtOnce, NobodyListens };

} // namespace

TYPED_TEST(FamilyAuth, FailedAuthenticationLeavesNoConnectionAndLeaksNoSocket)
{
    using F = TypeParam;
    const struct
    {
        const char *Name;
        TWay Way;
    } Cases[] = {
        {"refused", TWay::Refused},
        {"silent", TWay::Silent},
        {"bad checksum", TWay::BadChecksum},
        {"closed at once", TWay::ClosedAtOnce},
        {"nobody listens", TWay::NobodyListens},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TGatewayRig Rig;
        THvSelfInfo &Self = *Rig.Business().SelfInfo;
        Self.BaseUserInfo.UserId = 20002;
        Self.BaseUserInfo.UserName = "自己";
        Self.PasswordDigest = std::string(32, 'D');

        std::vector<std::string> Events;
        int OffThread = 0;
        const std::thread::id Ui = std::this_thread::get_id();
        kit::TSocketSet SocketsAtEvent;
        F::Listen(*Rig.Events, [&](std::string Text) {
            SocketsAtEvent = kit::OpenSockets();
            if (std::this_thread::get_id() != Ui)
                ++OffThread;
            Events.push_back(std::move(Text));
        });

        kit::TPlatformServer &S = Rig.Server;
        TNetAddr Addr = Rig.ServerTcpAddr();
        kit::TClosedPort Closed;
        const int32_t Result = C.Way == TWay::Refused ? F::RefusedResult : 0;
        S.On(F::TAuth::Command, kit::Answer<typename F::TAck>([Result](typename F::TAck &A) {
                 A.Result = Result;
                 if (Result != 0)
                     F::FillRefusal(A);
             }),
             C.Way == TWay::BadChecksum ? kit::TAnswerMode::BadChecksum : kit::TAnswerMode::Normal);
        if (C.Way == TWay::Silent)
            S.SetMode(F::TAuth::Command, kit::TAnswerMode::Silent);
        if (C.Way == TWay::ClosedAtOnce)
            S.SetRefuseConnections(true);
        if (C.Way == TWay::NobodyListens) {
            ASSERT_NE(Closed.Port(), 0);
            Addr.Port = Closed.Port();
        }

        const kit::TSocketSet Sockets = kit::OpenSockets();
        F::Send(Rig.Business(), Addr);
        if (C.Way == TWay::Silent) {
            ASSERT_TRUE(Rig.AwaitingReplies(1));
            Rig.Advance(THvNetBusiness::TcpReplyTimeoutMs);
            EXPECT_TRUE(Events.empty()); // not before the time is up
            Rig.Advance(1);
        }
        ASSERT_TRUE(Rig.PumpUntil([&] { return !Events.empty(); }));
        if (C.Way == TWay::Refused) {
            // The refused request's own socket is closed before the event:
            // only the server's end (not yet closed) may still be open.
            EXPECT_LE(kit::SocketsAdded(Sockets, SocketsAtEvent).size(), 1u);
        }
        const char *Expected = C.Way == TWay::Refused ? F::Refused : F::Failed;
        EXPECT_EQ(kit::Utf8(Events[0]), kit::Utf8(Expected));
        EXPECT_EQ(Events.size(), 1u);
        EXPECT_EQ(OffThread, 0);
        EXPECT_EQ(F::Connection(Rig.Business()), 0u);
        // The server runs in this process: its end of a connection counts too.
        EXPECT_TRUE(Rig.ServerConnectionsAre(0));
        EXPECT_EQ(kit::SocketsLeftSince(Sockets), std::vector<std::string>{});
        F::AfterFailure(Rig);
    }
}
