// The demo card server through the client's real network stack (the gateway
// on the fake clock) and a second player speaking the wire directly on
// loopback: log-in, rooms and passwords, seats in both seat modes, ready and
// game start, relay of the game's data both ways, kick, invite, table rules,
// the demo players and the end of a game.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PlatformServerBigRoom.h"
#include "PlatformServerCards.h"
#include "PlatformServerExchange.h"
#include "Pump.h"
#include "CardPeer.h"
#include "GatewayRig.h"
#include "TextLine.h"
#include "ZuCardPacket.h"
#include "ZuRushPacket.h"
#include "ZuPubUtils.h"

using namespace zu;
using kit::Line;
using kit::TGatewayRig;

namespace {

const std::string Digest = "DC7E7AFF7DB9929D5D44DCC6EBC335D7";
constexpr uint32_t SelfId = 10001;
constexpr uint32_t PeerId = 10002;

std::vector<kit::TDemoAccount> Accounts()
{
    return {{SelfId, "demo", Digest, "演示玩家", 5, 12000},
            {PeerId, "guest", Digest, "访客", 1, 500},
            {10003, "rich", Digest, "富翁", 9, 5000000}};
}

// An area of four-chair tables: a room with demo players (base 0), one
// without (base 100), one with password "8888" (base 200).
kit::TDemoCardAreaSetup Area()
{
    kit::TDemoCardGame Game;
    Game.Key = "{GAME}";
    Game.Chairs = 4;
    kit::TDemoCardArea A;
    A.AreaId = 7;
    A.Name = "测试场";
    return kit::DefaultCardArea(Game, A);
}
constexpr uint32_t BotRoom = 71, FreeRoom = 72, PasswordRoom = 73;

std::string RuleText(const TCardUserFirstEnterTableRule &R)
{
    return Line(int(R.HasRule), R.Password, R.Rate, R.EntryMin, R.EntryMax, R.LeaveBelow);
}

// The client's events of the Card family, one line each, in order.
struct TEvents
{
    std::vector<std::string> Seen;
    std::vector<TCardUserInfo> RoomUsers;
    std::vector<TCardTabMstStateMini> Tables;
    std::vector<TCardRoomServerInfo> Rooms;
    std::vector<std::vector<uint8_t>> Data;

    void Attach(THvNetEventDisper &E)
    {
        E.OnCardDisconnect = [this] { Seen.push_back("Disconnect"); };
        E.OnCardAuth = [this](int32_t R, TStr M, uint32_t V, const TCardAuthPairList &P) {
            Seen.push_back(Line("Auth", R, M, V, int(P.Value), P.Pairs[0], P.Pairs[7]));
        };
        E.OnCardGetRoomList = [this](int32_t R, TStr M, const std::vector<TCardRoomServerInfo> &Rooms_,
                                     const TCardRoomRuleAry &Rules, int32_t Offered) {
            Rooms = Rooms_;
            Seen.push_back(Line("RoomList", R, M, Rooms_.size(), Rules.size(), Offered));
        };
        E.OnCardEnterRoom = [this](int32_t R, TStr M, const std::vector<TCardUserInfo> &Users, const TIntegerArray &,
                                   const std::vector<TCardTabMstStateMini> &T) {
            RoomUsers = Users;
            Tables = T;
            Seen.push_back(Line("EnterRoom", R, M, Users.size(), T.size()));
        };
        E.OnCardUserSit = [this](int32_t R, TStr M, uint32_t Kind, int32_t T, int32_t C,
                                 const TCardUserFirstEnterTableRule &Rule) {
            Seen.push_back(Line("Sit", R, M, Kind, T, C, RuleText(Rule)));
        };
        E.OnCardUserKick = [this](int32_t R, TStr M) { Seen.push_back(Line("Kick", R, M)); };
        E.OnCardPluginData = [this](uint32_t A, uint32_t B, uint32_t N, const void *D) {
            const auto *P = static_cast<const uint8_t *>(D);
            Data.emplace_back(P, P + N);
            Seen.push_back(Line("PluginData", A, B, N));
        };
        E.OnCardEnterRoomNotify = [this](uint32_t A, uint32_t, const TCardUserInfo &U) {
            Seen.push_back(Line("EnterRoomNotify", A, U.BaseUserInfo.UserId));
        };
        E.OnCardLeaveRoomNotify = [this](uint32_t A, uint32_t B) { Seen.push_back(Line("LeaveRoomNotify", A, B)); };
        E.OnCardUserNumNotify = [this](const TU32Ary &A, const TU32Ary &B) {
            std::string S = "UserNum";
            for (size_t I = 0; I < A.size() && I < B.size(); ++I)
                S += " " + std::to_string(A[I]) + ":" + std::to_string(B[I]);
            Seen.push_back(S);
        };
        E.OnCardUserReadyNotify = [this](uint32_t A) { Seen.push_back(Line("Ready", A)); };
        E.OnCardUserSitNotify = [this](uint32_t U, uint32_t K, int32_t T, int32_t C,
                                       const TCardUserFirstEnterTableRule &R) {
            Seen.push_back(Line("SitNotify", U, K, T, C, RuleText(R)));
        };
        E.OnCardForceLeaveNotify = [this](uint32_t A, TStr, TStr T2, uint32_t B) {
            Seen.push_back(Line("ForceLeave", A, T2, B));
        };
        E.OnCardGameStateNotify = [this](uint32_t A, uint32_t B) { Seen.push_back(Line("GameState", A, B)); };
        E.OnCardChat = [this](uint32_t Room, uint32_t From, uint32_t To, TStr FromName, TStr, const TChatFontStyle &,
                              TStr Text) { Seen.push_back(Line("Chat", Room, From, To, FromName, Text)); };
        E.OnCardInviteUser = [this](uint32_t A, uint32_t B, TStr T) { Seen.push_back(Line("Invite", A, B, T)); };
        E.OnCardCleanTableNotify = [this](uint32_t A) { Seen.push_back(Line("CleanTable", A)); };
        E.OnCardBroadcast = [this](int32_t R, TStr M, uint32_t, uint32_t, TStr) { Seen.push_back(Line("Horn", R, M)); };
        E.OnCardBroadcastNotify = [this](uint32_t A, uint32_t B, TStr T) { Seen.push_back(Line("HornNotify", A, B, T)); };
        E.OnCardUpdateUserInfoNotify = [this](const TBaseUserInfo &U) {
            Seen.push_back(Line("UserInfo", U.UserId, U.GameBeans));
        };
        E.OnCardSysMsgNotify = [this](uint32_t A, TStr T) { Seen.push_back(Line("SysMsg", A, T)); };
        E.OnCardBeginGameNotify = [this](uint32_t A, uint32_t, const std::vector<TCardUserInfo> &U) {
            Seen.push_back(Line("BeginGame", A, U.size()));
        };
    }
    bool Has(const std::string &S) const { return std::find(Seen.begin(), Seen.end(), S) != Seen.end(); }
    size_t Count(const std::string &Prefix) const
    {
        return size_t(std::count_if(Seen.begin(), Seen.end(), [&](const std::string &X) { return X.rfind(Prefix, 0) == 0; }));
    }
};

// A second player that speaks the Card wire itself over a loopback socket.
class TPeer : public kit::TCardPeer
{
public:
    explicit TPeer(uint16_t Port) : TCardPeer(Port, Digest) {}
};

// A draw of the demo game: [3][u32 user][u32 round]['P']['D'][card].
std::vector<uint8_t> Draw(uint32_t User, uint32_t Round, uint8_t Card)
{
    std::vector<uint8_t> D{3};
    for (uint32_t V : {User, Round})
        for (int I = 0; I < 4; ++I)
            D.push_back(uint8_t(V >> (8 * I)));
    D.insert(D.end(), {'P', 'D', Card});
    return D;
}

class CardServer : public ::testing::Test
{
protected:
    void Start(const kit::TDemoCardAreaSetup &Setup = Area())
    {
        Host = kit::InstallCardArea(Rig.Server, Accounts(), Setup);
        THvSelfInfo &Self = *Rig.Business().SelfInfo;
        Self.BaseUserInfo.UserId = SelfId;
        Self.BaseUserInfo.UserName = "demo";
        Self.PasswordDigest = Digest;
        Ev.Attach(*Rig.Events);
    }
    bool Wait(const std::string &Line_) { return Rig.PumpUntil([&] { return Ev.Has(Line_); }); }
    // Every push the server made to the client before now has fired.
    bool Sync()
    {
        const size_t N = Ev.Count("UserNum");
        Rig.Business().SendCardGetUserNum();
        return Rig.PumpUntil([&] { return Ev.Count("UserNum") > N; });
    }
    void LogIn(const std::string &AreaPassword = "")
    {
        Rig.Business().SendCardAuth(Rig.ServerTcpAddr());
        ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Count("Auth") == 1; }));
        Rig.Business().SendCardGetRoomList(AreaPassword);
        ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Count("RoomList") == 1; }));
    }
    void Enter(uint32_t Room, const std::string &Password = "")
    {
        const size_t N = Ev.Count("EnterRoom ");
        Rig.Business().SendCardEnterRoom(Room, Password);
        ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Count("EnterRoom ") > N; }));
    }
    void Sit(uint8_t Kind, int32_t Table, int32_t Chair, const TCardUserFirstEnterTableRule &Rule = {})
    {
        const size_t N = Ev.Count("Sit ");
        Rig.Business().SendCardUserSit(Kind, uint32_t(Table), uint32_t(Chair), Rule);
        ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Count("Sit ") > N; }));
    }
    // Logged in and in the room without demo players, where players get
    // ready by asking for their own seat.
    void StartInFreeRoom(kit::TDemoCardAreaSetup Setup = Area())
    {
        Setup.ReadyOnSit = false;
        Start(Setup);
        LogIn();
        Enter(FreeRoom);
    }
    std::string LastSit() const
    {
        for (auto It = Ev.Seen.rbegin(); It != Ev.Seen.rend(); ++It)
            if (It->rfind("Sit ", 0) == 0)
                return *It;
        return "";
    }

    TGatewayRig Rig;
    TEvents Ev;
    std::shared_ptr<kit::TCardAreaHost> Host;
};

// ---------------------------------------------------------------- log-in and rooms

TEST_F(CardServer, LogInListsTheRoomsAndOffersTheFirstOpenOne)
{
    Start();
    LogIn();
    EXPECT_EQ(Ev.Seen[0], "Auth 0  0 1 100 10"); // no area password; rules allowed with their ranges
    EXPECT_EQ(Ev.Seen[1], Line("RoomList", 0, "", 3, 3, BotRoom));
    ASSERT_EQ(Ev.Rooms.size(), 3u);
    EXPECT_EQ(Ev.Rooms[1].RoomName, "自由房");
    EXPECT_EQ(Ev.Rooms[1].TableBase, 100u);
    EXPECT_EQ(Ev.Rooms[1].TableCount, 12u);
    EXPECT_EQ(Ev.Rooms[0].WelcomeText, "欢迎来到练习房，陪练玩家随时奉陪！");
    // The password room says that it asks one, but never which.
    EXPECT_EQ(Ev.Rooms[2].EnterCase.Password, "*");
    EXPECT_EQ(Ev.Rooms[0].EnterCase.Password, "");
}

TEST_F(CardServer, AnAreaPasswordIsAskedAndChecked)
{
    auto Setup = Area();
    Setup.AreaPassword = "area";
    Start(Setup);
    LogIn("wrong");
    EXPECT_EQ(Ev.Seen[0], "Auth 0  1 1 100 10");
    EXPECT_EQ(Ev.Seen[1], Line("RoomList", 1, "区域密码错误", 0, 0, 0));
    Rig.Business().SendCardGetRoomList("area");
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Count("RoomList") == 2; }));
    EXPECT_EQ(Ev.Seen.back(), Line("RoomList", 0, "", 3, 3, BotRoom));
}

TEST_F(CardServer, AWrongDigestIsRefusedAndListsNothing)
{
    Start();
    Rig.Business().SelfInfo->PasswordDigest = "00000000000000000000000000000000";
    Rig.Business().SendCardAuth(Rig.ServerTcpAddr());
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Count("Auth") == 1; }));
    EXPECT_EQ(Ev.Seen[0], "Auth 1 认证失败 0 0 0 0");
    EXPECT_EQ(Rig.Business().CardConnection, 0u);

    // Nor does a connection that never authenticated reach the rooms.
    TPeer Peer(Rig.Server.TcpPort());
    ASSERT_TRUE(Peer.Open());
    Peer.Send<TCardEnterRoomPacket>([](TCardEnterRoomPacket &P) { P.RoomId = FreeRoom; });
    TCardEnterRoomAckPacket A;
    ASSERT_TRUE(Peer.Next(A));
    EXPECT_EQ(A.Result, kit::CardRefused);
}

TEST_F(CardServer, EnteringRoomsChecksTheirPasswords)
{
    Start();
    LogIn();
    struct TCase
    {
        uint32_t Room;
        std::string Password;
        std::string Expected;
    } Cases[] = {
        {PasswordRoom, "", "EnterRoom 1 房间密码错误 0 0"},
        {PasswordRoom, "8889", "EnterRoom 1 房间密码错误 0 0"},
        {999, "", "EnterRoom 1 房间不存在 0 0"},
        {PasswordRoom, "8888", "EnterRoom 0  1 6"},
        {FreeRoom, "", "EnterRoom 0  1 12"},
    };
    for (const auto &C : Cases) {
        Enter(C.Room, C.Password);
        EXPECT_EQ(Ev.Seen.back(), C.Expected) << C.Room << " " << C.Password;
    }
    EXPECT_EQ(Rig.Business().CardRoomId, FreeRoom);
    // The table states number the tables from the room's base.
    ASSERT_EQ(Ev.Tables.size(), 12u);
    EXPECT_EQ(Ev.Tables[0].Value1, 100u);
    EXPECT_EQ(Ev.Tables[11].Value1, 111u);
    EXPECT_EQ(Ev.RoomUsers[0].BaseUserInfo.UserId, SelfId);
    EXPECT_EQ(Ev.RoomUsers[0].Table, -1);
}

TEST_F(CardServer, UsersSeeEachOtherEnterAndLeave)
{
    Start();
    LogIn();
    Enter(FreeRoom);
    TPeer Peer(Rig.Server.TcpPort());
    ASSERT_TRUE(Peer.LogIn(PeerId, FreeRoom));
    ASSERT_TRUE(Wait(Line("EnterRoomNotify", FreeRoom, PeerId)));

    // The practice room lists its demo players beside the own user, first.
    Enter(BotRoom);
    ASSERT_EQ(Ev.RoomUsers.size(), 7u);
    EXPECT_EQ(Ev.RoomUsers[0].BaseUserInfo.UserId, SelfId);
    // Switching rooms left the first one.
    TCardLeaveRoomNotifyPacket Left;
    ASSERT_TRUE(Peer.Next(Left));
    EXPECT_EQ(Left.Value1, FreeRoom);
    EXPECT_EQ(Left.Value2, SelfId);

    Enter(FreeRoom);
    TCardEnterRoomNotifyPacket Back;
    ASSERT_TRUE(Peer.Next(Back));
    // A player whose connection ends leaves his room.
    // (The server notices at its next request once the socket closed.)
    Peer.Close();
    ASSERT_TRUE(Rig.ServerConnectionsAre(1));
    ASSERT_TRUE(Sync());
    EXPECT_TRUE(Ev.Has(Line("LeaveRoomNotify", FreeRoom, PeerId)));
}

// ---------------------------------------------------------------- tables

TEST_F(CardServer, BadTableAndChairNumbersAreRefused)
{
    auto Setup = Area();
    Setup.Chairs = 50;                 // capped to the most chairs a table has
    Setup.Rooms[1].TableCount = 90000; // capped too
    Start(Setup);
    LogIn();
    EXPECT_EQ(Ev.Rooms[1].TableCount, kit::CardMaxTables);
    Enter(FreeRoom);
    EXPECT_EQ(Ev.Tables.size(), kit::CardMaxTables);
    EXPECT_EQ(Ev.Tables[0].Value4, kit::CardMaxChairs);

    struct TCase
    {
        uint8_t Kind;
        int32_t Table, Chair;
        std::string Expected; // refused answers name no place: the request's stands
    } Cases[] = {
        {1, 99, 0, "Sit 1 桌号无效 1 99 0 0  0 0 0 0"},
        {1, 100 + int32_t(kit::CardMaxTables), 0, "Sit 1 桌号无效 1 300 0 0  0 0 0 0"},
        {1, 100, int32_t(kit::CardMaxChairs), "Sit 1 椅号无效 1 100 10 0  0 0 0 0"},
        {1, 100, -2, "Sit 1 椅号无效 1 100 -2 0  0 0 0 0"},
        {0, 100, 0, "Sit 1 您不在该座位上 0 100 0 0  0 0 0 0"},
    };
    for (const auto &C : Cases) {
        Sit(C.Kind, C.Table, C.Chair);
        EXPECT_EQ(LastSit(), C.Expected);
    }
    ASSERT_TRUE(Sync());
    EXPECT_EQ(Ev.Count("SitNotify"), 0u);
    EXPECT_EQ(Ev.Count("Ready"), 0u);
}

TEST_F(CardServer, TwoPlayersInChairModeGetReadyPlayAndRelayBothWays)
{
    StartInFreeRoom();
    TPeer Peer(Rig.Server.TcpPort());
    ASSERT_TRUE(Peer.LogIn(PeerId, FreeRoom));

    Sit(1, 105, 2);
    EXPECT_EQ(LastSit(), "Sit 0  1 105 2 0  0 0 0 0");
    TCardUserSitNotifyPacket Seen;
    ASSERT_TRUE(Peer.Next(Seen));
    EXPECT_EQ(Line(Seen.UserId, int(Seen.SitKind), Seen.Table, Seen.Chair), Line(SelfId, 1, 105, 2));

    // The chair is taken; the peer sits beside.
    EXPECT_EQ(Peer.Sit(1, 105, 2).Message, "该座位已经有人");
    EXPECT_EQ(Peer.Sit(1, 105, 0).Result, 0);
    ASSERT_TRUE(Wait(Line("SitNotify", PeerId, 1, 105, 0, "0  0 0 0 0")));

    // Each gets ready by asking for his own seat; the game starts with the last.
    Sit(1, 105, 2);
    ASSERT_TRUE(Wait(Line("Ready", SelfId)));
    EXPECT_FALSE(Host->TableGaming(FreeRoom, 105));
    EXPECT_EQ(Peer.Sit(1, 105, -1).Result, 0);
    ASSERT_TRUE(Wait(Line("BeginGame", 105, 2)));
    EXPECT_TRUE(Ev.Has(Line("Ready", PeerId)));
    EXPECT_TRUE(Ev.Has(Line("GameState", 105, 1)));
    EXPECT_TRUE(Host->TableGaming(FreeRoom, 105));
    // A table in play takes nobody.
    TPeer Third(Rig.Server.TcpPort());
    ASSERT_TRUE(Third.LogIn(10003, FreeRoom));
    EXPECT_EQ(Third.Sit(1, 105, 1).Message, "本桌正在游戏中");

    // Game data from the client reaches the peer untouched, and back.
    const std::vector<uint8_t> Mine = Draw(SelfId, 1, 9);
    Rig.Business().SendCardPluginData(105, SelfId, uint32_t(Mine.size()), Mine.data());
    TCardPluginDataPacket Got;
    ASSERT_TRUE(Peer.Next(Got));
    EXPECT_EQ(Line(Got.Value1, Got.Value2), Line(105, SelfId));
    EXPECT_EQ(Got.Payload, Mine);
    const std::vector<uint8_t> Theirs = Draw(PeerId, 1, 4);
    Peer.Send<TCardPluginDataPacket>([&](TCardPluginDataPacket &P) {
        P.Value1 = 105;
        P.Value2 = PeerId;
        P.Payload = Theirs;
    });
    ASSERT_TRUE(Wait(Line("PluginData", 105, PeerId, Theirs.size())));
    EXPECT_EQ(Ev.Data.back(), Theirs);
    // The third user, not at the table, heard none of it.
    ASSERT_TRUE(Third.Sync());
    EXPECT_EQ(Third.Queued(TCardPluginDataPacket::Command), 0u);

    // The close request stands the client up: the game ends for the table.
    TCardGameStateNotifyPacket State;
    ASSERT_TRUE(Peer.Next(State));
    EXPECT_EQ(Line(State.Value1, State.Value2), Line(105, 1));
    Sit(0, 105, 2);
    EXPECT_EQ(LastSit(), "Sit 0  0 105 2 0  0 0 0 0");
    ASSERT_TRUE(Peer.Next(State));
    EXPECT_EQ(Line(State.Value1, State.Value2), Line(105, 0));
    TCardCleanTableNotifyPacket Clean;
    ASSERT_TRUE(Peer.Next(Clean));
    EXPECT_EQ(Clean.Value1, 105u);
    EXPECT_FALSE(Host->TableGaming(FreeRoom, 105));
    for (const auto &U : Host->Users())
        EXPECT_EQ(U.Info.Table, -1) << U.Info.BaseUserInfo.UserId;
    EXPECT_EQ(Host->GamesEnded(), 1);
}

TEST_F(CardServer, AUserEnteringLaterSeesTheTablesAsTheyStand)
{
    Start();
    LogIn();
    Enter(FreeRoom);
    TPeer Peer(Rig.Server.TcpPort());
    ASSERT_TRUE(Peer.LogIn(PeerId, FreeRoom));
    ASSERT_EQ(Peer.Sit(1, 101, 3).Result, 0);
    Sit(1, 101, 1);
    ASSERT_TRUE(Wait(Line("GameState", 101, 1)));

    TPeer Late(Rig.Server.TcpPort());
    Late.Send<TCardAuthPacket>([](TCardAuthPacket &P) {
        P.UserId = 10003;
        P.PasswordDigest = Digest;
    });
    TCardAuthAckPacket Auth;
    ASSERT_TRUE(Late.Next(Auth));
    Late.Send<TCardEnterRoomPacket>([](TCardEnterRoomPacket &P) { P.RoomId = FreeRoom; });
    TCardEnterRoomAckPacket A;
    ASSERT_TRUE(Late.Next(A));
    ASSERT_EQ(A.Users.size(), 3u);
    EXPECT_EQ(A.Users[0].BaseUserInfo.UserId, 10003u);
    for (const auto &U : A.Users)
        if (U.BaseUserInfo.UserId != 10003u) {
            EXPECT_EQ(U.Table, 101);
            EXPECT_EQ(U.State, 3);
        }
    ASSERT_EQ(A.TableStates.size(), 12u);
    EXPECT_EQ(A.TableStates[1].Value2, 1u);
    EXPECT_EQ(A.TableStates[1].Value3, 2u);
    EXPECT_EQ(A.TableStates[0].Value2, 0u);
}

TEST_F(CardServer, TheServerSeatsPlayersInServerSeatMode)
{
    auto Setup = Area();
    Setup.ServerSeats = true;
    Start(Setup);
    LogIn();
    Enter(FreeRoom);
    // The ready button sends the table and no chair; a chair asked for is
    // not given either: the server picks the lowest free one.
    Sit(1, 100, -1);
    EXPECT_EQ(LastSit(), "Sit 0  1 100 0 0  0 0 0 0");
    ASSERT_TRUE(Wait(Line("Ready", SelfId)));
    TPeer Peer(Rig.Server.TcpPort());
    ASSERT_TRUE(Peer.LogIn(PeerId, FreeRoom));
    const auto A = Peer.Sit(1, 100, 0);
    EXPECT_EQ(Line(A.Result, A.Table, A.Chair), Line(0, 100, 1));
    ASSERT_TRUE(Wait(Line("GameState", 100, 1)));
    // Quick sit: no table named, the first free one that is not in play.
    TPeer Third(Rig.Server.TcpPort());
    ASSERT_TRUE(Third.LogIn(10003, FreeRoom));
    const auto Q = Third.Sit(1, -1, -1);
    EXPECT_EQ(Line(Q.Result, Q.Table, Q.Chair), Line(0, 101, 0));
}

TEST_F(CardServer, ATableRuleAsksItsPasswordAndBeanRange)
{
    StartInFreeRoom();
    TCardUserFirstEnterTableRule Rule;
    Rule.HasRule = 1;
    Rule.Password = "abc123";
    Rule.Rate = 3;
    Rule.EntryMin = 1000;
    Rule.EntryMax = 100000;
    Rule.LeaveBelow = 100;
    TPeer Rich(Rig.Server.TcpPort());
    ASSERT_TRUE(Rich.LogIn(10003, FreeRoom));
    TPeer Poor(Rig.Server.TcpPort());
    ASSERT_TRUE(Poor.LogIn(PeerId, FreeRoom));
    Sit(1, 104, 0, Rule);
    EXPECT_EQ(LastSit(), "Sit 0  1 104 0 1 abc123 3 1000 100000 100");
    struct TCase
    {
        TPeer *Who;
        std::string JoinPassword;
        int32_t Result;
    } Cases[] = {
        {&Rich, "", kit::CardTablePasswordWrong},
        {&Rich, "abc12", kit::CardTablePasswordWrong},
        {&Poor, "abc123", kit::CardBeansBelowTableMin}, // 500 beans, the table asks 1000
        {&Rich, "abc123", kit::CardBeansAboveTableMax}, // 5000000, the table takes up to 100000
    };
    for (const auto &C : Cases) {
        TCardUserFirstEnterTableRule Join;
        Join.JoinPassword = C.JoinPassword;
        EXPECT_EQ(C.Who->Sit(1, 104, 1, Join).Result, C.Result) << C.JoinPassword;
    }
    // Others see the rule's values, never its password.
    TCardUserSitNotifyPacket Seen;
    ASSERT_TRUE(Rich.Next(Seen));
    EXPECT_EQ(Seen.Rule.Password, "*");
    EXPECT_EQ(Seen.Rule.EntryMin, 1000u);

    // Once the owner leaves and the table is empty, the rule is gone.
    Sit(0, 104, 0);
    EXPECT_EQ(Poor.Sit(1, 104, 1).Result, 0);
}

TEST_F(CardServer, KickAndInviteReachTheOtherPlayer)
{
    StartInFreeRoom();
    TPeer Peer(Rig.Server.TcpPort());
    ASSERT_TRUE(Peer.LogIn(PeerId, FreeRoom));

    // An invitation needs a seat of one's own; it reaches the invited user.
    Rig.Business().SendCardInviteUser(PeerId, "来玩");
    Sit(1, 102, 0);
    Rig.Business().SendCardInviteUser(PeerId, "[演示玩家]邀请您进入第3桌游戏, 是否同意？");
    TCardInviteUserPacket Inv;
    ASSERT_TRUE(Peer.Next(Inv));
    EXPECT_EQ(Line(Inv.UserId, Inv.Value2, Inv.Text), Line(SelfId, PeerId, "[演示玩家]邀请您进入第3桌游戏, 是否同意？"));
    ASSERT_TRUE(Peer.Sync());
    EXPECT_EQ(Peer.Queued(TCardInviteUserPacket::Command), 0u);

    // Kicking someone who is not at the own table is refused.
    TCardUserInfo Target;
    Target.BaseUserInfo.UserId = PeerId;
    Target.Table = 102;
    Target.Chair = 1;
    Rig.Business().SendCardUserKick(Target);
    ASSERT_TRUE(Wait("Kick -1 该玩家不在您的桌上"));

    ASSERT_EQ(Peer.Sit(1, 102, 1).Result, 0);
    ASSERT_TRUE(Wait(Line("SitNotify", PeerId, 1, 102, 1, "0  0 0 0 0")));
    Rig.Business().SendCardUserKick(Target);
    ASSERT_TRUE(Wait("Kick 0 "));
    // the stand notice is pushed beside the answer, not before it
    EXPECT_TRUE(Wait(Line("SitNotify", PeerId, 0, 102, 1, "0  0 0 0 0")));
    TCardUserSitNotifyPacket OwnerSat;
    ASSERT_TRUE(Peer.Next(OwnerSat));
    EXPECT_EQ(OwnerSat.UserId, SelfId);
    TCardForceLeaveNotifyPacket F;
    ASSERT_TRUE(Peer.Next(F));
    EXPECT_EQ(F.Value1, SelfId);
    EXPECT_EQ(F.Text2, "演示玩家 请您离开了座位");
    // The kicked player got no stand notice of himself: the force-leave says it.
    ASSERT_TRUE(Peer.Sync());
    EXPECT_EQ(Peer.Queued(TCardUserSitNotifyPacket::Command), 0u);
}

TEST_F(CardServer, ADemoPlayerJoinsPlaysEveryRoundAndTheGameEnds)
{
    Start();
    LogIn();
    Enter(BotRoom);
    Sit(1, 3, 1);
    // A demo player sits at the lowest free chair, both are ready, the game starts.
    ASSERT_TRUE(Wait(Line("BeginGame", 3, 2)));
    const auto Users = Host->Users();
    const auto Bot = std::find_if(Users.begin(), Users.end(), [](const kit::TCardSeatUser &U) {
        return U.Connection == 0 && U.Info.Table == 3;
    });
    ASSERT_NE(Bot, Users.end());
    const uint32_t BotId = Bot->Info.BaseUserInfo.UserId;
    EXPECT_EQ(Bot->Info.Chair, 0);
    EXPECT_TRUE(Ev.Has(Line("SitNotify", BotId, 1, 3, 0, "0  0 0 0 0")));

    for (uint32_t Round = 1; Round <= uint32_t(kit::CardDemoRounds); ++Round) {
        const std::vector<uint8_t> D = Draw(SelfId, Round, 7);
        Rig.Business().SendCardPluginData(3, SelfId, uint32_t(D.size()), D.data());
        ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Count("PluginData") == Round; }));
        const auto &Answer = Ev.Data.back();
        ASSERT_EQ(Answer.size(), 12u);
        const std::vector<uint8_t> Like = Draw(BotId, Round, 0);
        EXPECT_EQ(std::vector<uint8_t>(Answer.begin(), Answer.begin() + 11),
                  std::vector<uint8_t>(Like.begin(), Like.begin() + 11));
        EXPECT_GE(Answer[11], 1);
        EXPECT_LE(Answer[11], 13);
    }
    ASSERT_TRUE(Wait(Line("GameState", 3, 0)));
    EXPECT_EQ(Host->GamesEnded(), 1);
    // The demo player is ready again; the client's own seat asks for the next game.
    Sit(1, 3, 1);
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Count("BeginGame") == 2; }));
    EXPECT_EQ(Host->GamesStarted(), 2);
    // Standing up from a game in play clears the table, the demo player too.
    Sit(0, 3, 1);
    ASSERT_TRUE(Wait(Line("CleanTable", 3)));
    for (const auto &U : Host->Users())
        EXPECT_EQ(U.Info.Table, -1);
}

// After a game the demo game's player asks from inside the game for the
// next one ('R'): he is ready, the game begins with the demo player and the
// table's games hear it begin ('S'); asked again while it runs, nothing.
TEST_F(CardServer, AfterAGameThePlayersAgainFromTheGameStartsTheNextOne)
{
    Start();
    LogIn();
    Enter(BotRoom);
    Sit(1, 3, 1);
    ASSERT_TRUE(Wait(Line("BeginGame", 3, 2)));
    for (uint32_t Round = 1; Round <= uint32_t(kit::CardDemoRounds); ++Round) {
        const std::vector<uint8_t> D = Draw(SelfId, Round, 7);
        Rig.Business().SendCardPluginData(3, SelfId, uint32_t(D.size()), D.data());
        ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Count("PluginData") == Round; }));
    }
    ASSERT_TRUE(Wait(Line("GameState", 3, 0)));
    ASSERT_EQ(Host->GamesStarted(), 1);

    std::vector<uint8_t> Again{3};
    kit::PutLE32(Again, SelfId);
    kit::PutLE32(Again, 0);
    Again.push_back('R');
    Rig.Business().SendCardPluginData(3, SelfId, uint32_t(Again.size()), Again.data());
    ASSERT_TRUE(Wait(Line("Ready", SelfId)));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Count("BeginGame") == 2; }));
    EXPECT_EQ(Host->GamesStarted(), 2);
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Count("PluginData") == uint32_t(kit::CardDemoRounds) + 1; }));
    EXPECT_EQ(Ev.Data.back(), kit::DemoGameBegins());
    EXPECT_TRUE(Ev.Has(Line("PluginData", 3, 0, 10)));

    // while the game runs, asking again starts nothing and reaches nobody
    Rig.Business().SendCardPluginData(3, SelfId, uint32_t(Again.size()), Again.data());
    const std::vector<uint8_t> D = Draw(SelfId, 1, 7);
    Rig.Business().SendCardPluginData(3, SelfId, uint32_t(D.size()), D.data());
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Count("PluginData") == uint32_t(kit::CardDemoRounds) + 2; }));
    EXPECT_EQ(Ev.Data.back().at(9), 'P');
    EXPECT_EQ(Host->GamesStarted(), 2);
}

TEST_F(CardServer, EveryDemoCardAreaHasACardServerOfItsOwn)
{
    const kit::TDemoData Data = kit::ParseDemoData("account=10001,demo," + Digest +
                                                   ",演示,1,100\n"
                                                   "cardgame=1,{A},A,4\n"
                                                   "cardgame=1,{B},B,3,server\n"
                                                   "cardarea={A},31,A1,1\n"
                                                   "cardarea={B},32,B1,1\n");
    ASSERT_EQ(Data.CardGames.size(), 2u);
    EXPECT_EQ(kit::ParseDemoData("cardgame=1,{A},A,4,sideways\n").CardGames.size(), 0u);
    EXPECT_EQ(kit::ParseDemoData("cardgame=1,{A},A,4\ncardarea={A},31,A1,1,\n").CardGames.at(0).Areas.size(), 0u);
    EXPECT_FALSE(Data.CardGames[0].ServerSeats);
    EXPECT_TRUE(Data.CardGames[1].ServerSeats);
    kit::TDemoCardServers Servers(Data);
    ASSERT_NE(Servers.PortOf(31), 0);
    ASSERT_NE(Servers.PortOf(32), 0);
    EXPECT_NE(Servers.PortOf(31), Servers.PortOf(32));
    EXPECT_EQ(Servers.PortOf(99), 0);
    TPeer Peer(Servers.PortOf(32));
    ASSERT_TRUE(Peer.LogIn(10001, 321));
    const auto A = Peer.Sit(1, 0, 2);
    EXPECT_EQ(Line(A.Result, A.Table, A.Chair), Line(0, 0, 0)); // server seats: the lowest chair
}

// An area marked for players only has no practice room: the room offered
// first is the free room, and two players who sit at one table start the
// game between themselves; the server's event lines tell the story.
TEST_F(CardServer, APlayersOnlyAreaLetsTwoPlayersStartAGameAndTellsWhatHappened)
{
    const std::string Accounts = "account=10001,demo," + Digest + ",演示,1,100\naccount=10002,guest," + Digest +
                                 ",访客,1,100\ncardgame=1,{A},A,4\n";
    for (const char *Bad : {"cardarea={A},33,A3,1,,other\n", "cardarea={A},33,A3,1,,players,\n"})
        EXPECT_EQ(kit::ParseDemoData(Accounts + Bad).CardGames.at(0).Areas.size(), 0u) << Bad;
    const kit::TDemoData Data = kit::ParseDemoData(Accounts + "cardarea={A},33,A3,1,,players\n"
                                                              "cardarea={A},34,A4,1,secret,players\n");
    ASSERT_EQ(Data.CardGames.at(0).Areas.size(), 2u);
    const kit::TDemoCardArea &Open = Data.CardGames[0].Areas[0];
    EXPECT_TRUE(Open.PlayersOnly);
    EXPECT_EQ(Open.Password, "");
    EXPECT_EQ(Data.CardGames[0].Areas[1].Password, "secret");
    const kit::TDemoCardAreaSetup Setup = kit::DefaultCardArea(Data.CardGames[0], Open);
    for (const kit::TDemoCardRoomSetup &Room : Setup.Rooms)
        EXPECT_FALSE(Room.Bots) << Room.Name;

    kit::TDemoCardServers Servers(Data);
    TPeer First(Servers.PortOf(33)), Second(Servers.PortOf(33));
    First.Send<TCardAuthPacket>([&](TCardAuthPacket &P) {
        P.UserId = 10001;
        P.PasswordDigest = Digest;
    });
    TCardAuthAckPacket Auth;
    ASSERT_TRUE(First.Next(Auth));
    First.Send<TCardGetRoomListPacket>([](TCardGetRoomListPacket &) {});
    TCardGetRoomListAckPacket Rooms;
    ASSERT_TRUE(First.Next(Rooms));
    const uint32_t Free = 332;
    EXPECT_EQ(Rooms.RoomId, int32_t(Free));
    ASSERT_TRUE(First.LogIn(10001, Free));
    ASSERT_TRUE(Second.LogIn(10002, Free));
    EXPECT_EQ(First.Sit(1, 100, 0).Result, 0);
    EXPECT_EQ(Second.Sit(1, 100, 2).Result, 0);
    const std::vector<std::string> Lines = Servers.NewEvents();
    std::string All;
    for (const std::string &L : Lines)
        All += L + "\n";
    for (const char *Expected :
         {"card area 33: user 10001 logs in", "card area 33: user 10002 enters room 332",
          "card area 33: user 10001 sits at table 100 chair 0", "card area 33: user 10002 is ready at table 100",
          "card area 33: game started in room 332 at table 100, players 10001,10002"})
        EXPECT_NE(All.find(std::string(Expected) + "\n"), std::string::npos) << Expected << "\n" << All;
    EXPECT_EQ(All.find("user 9"), std::string::npos) << "no demo player sat down:\n" << All;
    // Each line is given once.
    EXPECT_TRUE(Servers.NewEvents().empty());
    // The gone connection's user leaves with a request after the server saw
    // the close, which another thread notices: ask until then (bounded).
    Second.Close();
    std::string Later;
    kit::WaitUntil([&] {
        if (!First.Sync())
            return true;
        for (const std::string &L : Servers.NewEvents())
            Later += L + "\n";
        return Later.find("game ended") != std::string::npos;
    });
    EXPECT_NE(Later.find("card area 33: user 10002 stands up from table 100\n"), std::string::npos) << Later;
    EXPECT_NE(Later.find("card area 33: game ended in room 332 at table 100\n"), std::string::npos) << Later;
}

TEST_F(CardServer, ChatReachesTheRoomOrTheAddresseeUnderTheSendersOwnName)
{
    StartInFreeRoom();
    TPeer Peer(Rig.Server.TcpPort());
    ASSERT_TRUE(Peer.LogIn(PeerId, FreeRoom));
    TPeer Other(Rig.Server.TcpPort());
    ASSERT_TRUE(Other.LogIn(10003, BotRoom));
    // The peer claims to be someone else: the server names the connection's user.
    Peer.Send<TCardChatPacket>([](TCardChatPacket &P) {
        P.FromUserId = 10003;
        P.FromUserName = "rich";
        P.Text = "大家好";
    });
    ASSERT_TRUE(Wait(Line("Chat", FreeRoom, PeerId, 0, "guest", "大家好")));
    Rig.Business().SendCardChat(PeerId, "guest", TChatFontStyle{}, "悄悄话");
    TCardChatPacket Got;
    ASSERT_TRUE(Peer.Next(Got)); // his own room message came back first
    ASSERT_TRUE(Peer.Next(Got));
    EXPECT_EQ(Line(Got.FromUserId, Got.ToUserId, Got.Text), Line(SelfId, PeerId, "悄悄话"));
    // The other room heard nothing.
    ASSERT_TRUE(Other.Sync());
    EXPECT_EQ(Other.Queued(TCardChatPacket::Command), 0u);
}

TEST_F(CardServer, AHornCostsItsFeeAndReachesTheRoomOrIsRefusedWhenBeansAreShort)
{
    StartInFreeRoom();
    TPeer rich(Rig.Server.TcpPort());
    ASSERT_TRUE(rich.LogIn(10003, FreeRoom));
    TPeer poor(Rig.Server.TcpPort());
    ASSERT_TRUE(poor.LogIn(PeerId, FreeRoom));

    // demo owns 12000: the fee is taken and the room hears it, the sender too
    Rig.Business().SendCardBroadcast(SelfId, 4001, "小喇叭测试");
    ASSERT_TRUE(Wait(Line("Horn", 0, "")));
    ASSERT_TRUE(Wait(Line("HornNotify", SelfId, 4001, "小喇叭测试")));
    ASSERT_TRUE(Wait(Line("UserInfo", SelfId, 12000 - kit::CardHornFee)));
    EXPECT_EQ(Rig.Business().SelfInfo->BaseUserInfo.GameBeans, 12000 - kit::CardHornFee);
    TCardBroadcastNotifyPacket heard;
    ASSERT_TRUE(rich.Next(heard));
    EXPECT_EQ(Line(heard.Value1, heard.Value2, heard.Text), Line(SelfId, 4001, "小喇叭测试"));
    TCardUpdateUserInfoNotifyPacket balance;
    ASSERT_TRUE(rich.Next(balance));
    EXPECT_EQ(balance.BaseUserInfo.GameBeans, 12000 - kit::CardHornFee);

    // guest owns 500: refused with his balance, and nobody hears anything
    poor.Send<TCardBroadcastPacket>([](TCardBroadcastPacket &P) {
        P.Value1 = SelfId; // claims to be someone else: the connection's user pays
        P.Value2 = 4001;
        P.Text = "没钱也想喊";
    });
    TCardBroadcastAckPacket refused;
    ASSERT_TRUE(poor.Next(refused));
    EXPECT_EQ(refused.Result, kit::CardHornBeansShort);
    EXPECT_EQ(refused.GameBeans, 500);
    EXPECT_FALSE(refused.Message.empty());
    ASSERT_TRUE(Sync());
    ASSERT_TRUE(rich.Sync());
    EXPECT_EQ(Ev.Count("HornNotify"), 1u);
    EXPECT_EQ(rich.Queued(TCardBroadcastNotifyPacket::Command), 0u);

    // a second horn leaves 2000, a third is refused
    Rig.Business().SendCardBroadcast(SelfId, 4001, "第二条");
    ASSERT_TRUE(Wait(Line("HornNotify", SelfId, 4001, "第二条")));
    Rig.Business().SendCardBroadcast(SelfId, 4001, "第三条");
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Count("Horn ") == 3; }));
    EXPECT_EQ(Ev.Seen.back().rfind(Line("Horn", kit::CardHornBeansShort), 0), 0u) << Ev.Seen.back();
    EXPECT_EQ(Rig.Business().SelfInfo->BaseUserInfo.GameBeans, 2000);
}

TEST_F(CardServer, AHornNeedsARoomAndATextOfAFewHundredBytes)
{
    Start();
    TPeer peer(Rig.Server.TcpPort());
    peer.Send<TCardAuthPacket>([](TCardAuthPacket &P) {
        P.UserId = 10003;
        P.PasswordDigest = Digest;
    });
    TCardAuthAckPacket auth;
    ASSERT_TRUE(peer.Next(auth));
    struct TCase
    {
        bool InRoom;
        std::string Text;
        int32_t Result;
    } cases[] = {{false, "hello", kit::CardRefused},
                 {true, "", kit::CardRefused},
                 {true, std::string(401, 'x'), kit::CardRefused},
                 {true, std::string(400, 'x'), 0}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text.size());
        if (c.InRoom) {
            peer.Send<TCardEnterRoomPacket>([](TCardEnterRoomPacket &P) { P.RoomId = FreeRoom; });
            TCardEnterRoomAckPacket enter;
            ASSERT_TRUE(peer.Next(enter));
        }
        peer.Send<TCardBroadcastPacket>([&](TCardBroadcastPacket &P) {
            P.Value2 = 4001;
            P.Text = c.Text;
        });
        TCardBroadcastAckPacket answer;
        ASSERT_TRUE(peer.Next(answer));
        EXPECT_EQ(answer.Result, c.Result);
    }
}

TEST_F(CardServer, ARoomWithASystemMessageTellsEachUserEntering)
{
    kit::TDemoCardAreaSetup setup = Area();
    setup.Rooms[1].SystemMessage = "系统消息：欢迎";
    Start(setup);
    LogIn();
    Enter(FreeRoom);
    ASSERT_TRUE(Wait(Line("SysMsg", FreeRoom, "系统消息：欢迎")));
    // the password room has none
    Enter(PasswordRoom, "8888");
    ASSERT_TRUE(Sync());
    EXPECT_EQ(Ev.Count("SysMsg"), 1u);
}

TEST_F(CardServer, AnExchangesNewBalancesReachTheUserInTheRoom)
{
    StartInFreeRoom();
    kit::TExchangeService Service(Accounts(), kit::DemoExchangeNamespace);
    Service.SetOnTrade([this](uint32_t User, int64_t Gold, int64_t Beans) { Host->UpdateUserBalance(User, Beans, Gold); });
    const std::string Token =
        zu::GetParamStr(Service.Operation("GetRandomStr", "LoginID=10001,UserName=demo"), "RandomStr", "");
    ASSERT_FALSE(Token.empty());
    const std::string Trade = Service.Operation("GetTradeInfo", "LoginID=10001,RandomStr=" + Token + ",Amount=40");
    EXPECT_EQ(zu::GetParamInt(Trade, "ErrCode", -1), 0);
    THvSelfInfo &Self = *Rig.Business().SelfInfo;
    ASSERT_TRUE(Rig.PumpUntil([&] { return Self.BaseUserInfo.GameBeans == 12000 + 4000; }));
    EXPECT_EQ(Self.BaseUserInfo.Coins, kit::ExchangeStartGold - 40);
    EXPECT_EQ(Self.BaseUserInfo.NickName, "演示玩家"); // the rest of the record stays
    // A user who is not logged in gets nothing; the area keeps his beans.
    Host->UpdateUserBalance(PeerId, 1, 1);
    ASSERT_TRUE(Sync());
    EXPECT_EQ(Self.BaseUserInfo.GameBeans, 16000);
}

TEST_F(CardServer, TheDemoCatalogueLeadsToEachAreasCardServer)
{
    kit::InstallDemoScript(Rig.Server, kit::ParseDemoData("account=10001,demo," + Digest +
                                                          ",演示,1,100\n"
                                                          "cardcatalog=1,Cards\n"
                                                          "cardgame=1,{A},A,4\n"
                                                          "cardgame=1,{B},B,3,server\n"
                                                          "cardarea={A},31,A1,1\n"
                                                          "cardarea={B},32,B1,1,secret\n"));
    Ev.Attach(*Rig.Events);
    TCdGameRecordAry Games;
    bool Got = false;
    Rig.Events->OnGetCdCatalog = [&](int32_t, const TCdCatalogRecordAry &, const TCdGameRecordAry &G) {
        Games = G;
        Got = true;
    };
    Rig.Business().SendGetCdCatalog();
    ASSERT_TRUE(Rig.PumpUntil([&] { return Got; }));
    ASSERT_EQ(Games.size(), 2u);
    EXPECT_EQ(Games[0].Game.Value8, 0); // chair mode
    EXPECT_EQ(Games[1].Game.Value8, 1); // the server seats the players
    const TCardAreaInfo &Area = Games[1].Areas.at(0).Area;
    EXPECT_EQ(Area.ServerHost, "127.0.0.1");
    EXPECT_NE(Area.ServerPort, Games[0].Areas.at(0).Area.ServerPort);

    // The client logs in to that area's card server and finds its rooms.
    THvSelfInfo &Self = *Rig.Business().SelfInfo;
    Self.BaseUserInfo.UserId = SelfId;
    Self.PasswordDigest = Digest;
    TNetAddr Addr;
    MakeSockAddr(Area.ServerHost, Area.ServerPort, Addr);
    Rig.Business().SendCardAuth(Addr);
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Count("Auth") == 1; }));
    EXPECT_EQ(Ev.Seen[0], "Auth 0  1 1 100 10"); // this area asks its password
    Rig.Business().SendCardGetRoomList("secret");
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Count("RoomList") == 1; }));
    EXPECT_EQ(Ev.Seen[1], Line("RoomList", 0, "", 3, 3, 321));
}

} // namespace

// ---------------------------------------------------------------- the big room

class BigRoomServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kit::TDemoCardGame game;
        game.Key = "{GAME}";
        game.Chairs = 4;
        kit::TDemoCardArea area;
        area.AreaId = 9;
        area.Name = "大厅";
        area.BigRoom = true;
        Setup = kit::DefaultBigRoomArea(game, area);
        Setup.Clock = [this] { return Now.load(); };
        Host = kit::InstallBigRoomArea(Rig.Server, Accounts(), Setup);
    }
    // Moves the host's clock on and lets it arrange.
    void Pass(uint32_t Ms)
    {
        Now += Ms;
        Host->Tick();
    }
    static std::string Ids(const std::vector<TCardUserInfo> &Users)
    {
        std::string out;
        for (const TCardUserInfo &u : Users)
            out += Line(u.BaseUserInfo.UserId, u.Table, u.Chair, int(u.State)) + ";";
        return out;
    }

    TGatewayRig Rig;
    std::atomic<uint32_t> Now{5000};
    kit::TDemoBigRoomSetup Setup;
    std::shared_ptr<kit::TBigRoomHost> Host;
};

TEST_F(BigRoomServer, TwoWaitingPlayersAreArrangedTogetherAndTheirGameRelaysBothWays)
{
    TPeer a(Rig.Server.TcpPort()), b(Rig.Server.TcpPort());
    ASSERT_TRUE(a.LogIn(SelfId, Setup.RoomId));
    ASSERT_TRUE(b.LogIn(PeerId, Setup.RoomId));
    EXPECT_EQ(a.Sit(1, 0, 0).Result, kit::BigRoomQueued);
    EXPECT_EQ(b.Sit(1, 0, 0).Result, kit::BigRoomQueued);
    // Not before the wait is over.
    Pass(Setup.ArrangeDelayMs - 1);
    ASSERT_TRUE(a.Sync());
    EXPECT_EQ(a.Queued(TCardBeginGameNotifyPacket::Command), 0u);
    Pass(1);
    TCardBeginGameNotifyPacket ga, gb;
    ASSERT_TRUE(a.Next(ga));
    ASSERT_TRUE(b.Next(gb));
    EXPECT_EQ(Ids(ga.Users), Line(SelfId, ga.Value1, 0, 3) + ";" + Line(PeerId, ga.Value1, 1, 3) + ";");
    EXPECT_EQ(Ids(gb.Users), Ids(ga.Users));
    EXPECT_EQ(ga.Value2, 1u);
    EXPECT_EQ(Host->GamesStarted(), 1);
    // Asking again while at the table is refused.
    EXPECT_EQ(a.Sit(1, 0, 0).Result, kit::CardRefused);

    // A move of one player reaches the other, with its table and sender.
    a.Send<TCardPluginDataPacket>([&](TCardPluginDataPacket &P) { P.Payload = Draw(SelfId, 1, 9); });
    TCardPluginDataPacket got;
    ASSERT_TRUE(b.Next(got));
    EXPECT_EQ(got.Value1, ga.Value1);
    EXPECT_EQ(got.Value2, SelfId);
    EXPECT_EQ(got.Payload, Draw(SelfId, 1, 9));
    b.Send<TCardPluginDataPacket>([&](TCardPluginDataPacket &P) { P.Payload = Draw(PeerId, 1, 4); });
    ASSERT_TRUE(a.Next(got));
    EXPECT_EQ(got.Value2, PeerId);

    // A player leaving the game in play cleans the table for the other.
    const TPeer::TSitAnswer stand = a.Sit(0, int32_t(ga.Value1), 0);
    EXPECT_EQ(stand.Result, 0);
    TCardCleanTableNotifyPacket clean;
    ASSERT_TRUE(b.Next(clean));
    EXPECT_EQ(clean.Value1, ga.Value1);
    EXPECT_EQ(Host->GamesEnded(), 1);
    // Both may ask again; each waits alone now.
    EXPECT_EQ(b.Sit(1, 0, 0).Result, kit::BigRoomQueued);
}

TEST_F(BigRoomServer, ALonePlayerGetsADemoPlayerAfterTheLongerWaitAndTheGameEndsAfterItsRounds)
{
    TPeer a(Rig.Server.TcpPort());
    ASSERT_TRUE(a.LogIn(SelfId, Setup.RoomId));
    EXPECT_EQ(a.Sit(1, 0, 0).Result, kit::BigRoomQueued);
    Pass(Setup.ArrangeDelayMs);
    ASSERT_TRUE(a.Sync());
    EXPECT_EQ(a.Queued(TCardBeginGameNotifyPacket::Command), 0u);
    Pass(Setup.BotDelayMs - Setup.ArrangeDelayMs);
    TCardBeginGameNotifyPacket game;
    ASSERT_TRUE(a.Next(game));
    ASSERT_EQ(game.Users.size(), 2u);
    const uint32_t bot = game.Users[1].BaseUserInfo.UserId;
    EXPECT_NE(bot, SelfId);
    // The demo player draws after each of the player's draws; after the
    // last round the game ends.
    for (uint32_t round = 1; round <= uint32_t(kit::CardDemoRounds); ++round) {
        a.Send<TCardPluginDataPacket>([&](TCardPluginDataPacket &P) { P.Payload = Draw(SelfId, round, 7); });
        TCardPluginDataPacket move;
        ASSERT_TRUE(a.Next(move)) << round;
        EXPECT_EQ(move.Value2, bot);
        ASSERT_GE(move.Payload.size(), 12u);
        EXPECT_EQ(move.Payload[5], uint8_t(round));
    }
    TCardGameStateNotifyPacket state;
    ASSERT_TRUE(a.Next(state));
    EXPECT_EQ(state.Value1, game.Value1);
    EXPECT_EQ(state.Value2, 0u);
    EXPECT_EQ(Host->GamesEnded(), 1);
    // Standing after the game leaves the table; the demo player is free.
    EXPECT_EQ(a.Sit(0, int32_t(game.Value1), 0).Result, 0);
    for (const auto &p : Host->Players())
        EXPECT_EQ(p.Info.Table, -1) << p.Info.BaseUserInfo.UserId;
    EXPECT_EQ(a.Sit(1, 0, 0).Result, kit::BigRoomQueued);
}

// ---------------------------------------------------------------- trades and the other areas

namespace {

// The room id of the big room that area AreaId of game "{A}" stands in.
uint32_t BigRoomOf(uint32_t AreaId)
{
    kit::TDemoCardGame game;
    game.Key = "{A}";
    kit::TDemoCardArea area;
    area.AreaId = AreaId;
    area.BigRoom = true;
    return kit::DefaultBigRoomArea(game, area).RoomId;
}

// The own user logs in on Peer's area and enters Room: whether both
// answers came and were yes.
::testing::AssertionResult EnterAsSelf(kit::TCardPeer &Peer, uint32_t Room, TCardEnterRoomAckPacket &Entered)
{
    Peer.Send<TCardAuthPacket>([&](TCardAuthPacket &P) {
        P.UserId = SelfId;
        P.PasswordDigest = Digest;
    });
    TCardAuthAckPacket auth;
    if (!Peer.Next(auth))
        return ::testing::AssertionFailure() << "no answer to the log-in";
    if (auth.Result != 0)
        return ::testing::AssertionFailure() << "log-in refused: " << int(auth.Result);
    Peer.Send<TCardEnterRoomPacket>([&](TCardEnterRoomPacket &P) {
        P.UserId = SelfId;
        P.RoomId = Room;
    });
    if (!Peer.Next(Entered))
        return ::testing::AssertionFailure() << "no answer to the entry";
    if (Entered.Result != 0)
        return ::testing::AssertionFailure() << "entry refused: " << int(Entered.Result);
    return ::testing::AssertionSuccess();
}

// The own user's small horn in the room Peer stands in: whether its answer
// came and was yes.
::testing::AssertionResult HornAsSelf(kit::TCardPeer &Peer, TCardBroadcastAckPacket &Ack)
{
    Peer.Send<TCardBroadcastPacket>([&](TCardBroadcastPacket &P) {
        P.Value1 = SelfId;
        P.Value2 = 4001;
        P.Text = "小喇叭";
    });
    if (!Peer.Next(Ack))
        return ::testing::AssertionFailure() << "no answer to the horn";
    if (Ack.Result != 0)
        return ::testing::AssertionFailure() << "horn refused: " << int(Ack.Result);
    return ::testing::AssertionSuccess();
}

// The exchange's answer to a trade of Coins coins by the own user, on a
// fresh token.
std::string TradeAsSelf(kit::TExchangeService &Service, int Coins)
{
    const std::string token =
        GetParamStr(Service.Operation("GetRandomStr", "LoginID=10001,UserName=demo"), "RandomStr", "");
    EXPECT_FALSE(token.empty()) << "no token";
    return Service.Operation("GetTradeInfo", "LoginID=10001,RandomStr=" + token + ",Amount=" + std::to_string(Coins));
}

} // namespace

// A trade on the exchange service changes the beans and coins every demo
// area reads at its next log-in: the card area, the big room, the rush match
// and the quick rush alike, not the figures of the data file each area was
// given (the account's coins are the exchange service's from the start).
TEST(DemoAreaBalances, ALogInAfterATradeReadsTheBeansTheTradeLeft)
{
    const kit::TDemoData data = kit::ParseDemoData("account=10001,demo," + Digest +
                                                   ",演示,1,100\n"
                                                   "cardcatalog=1,Cards\n"
                                                   "cardgame=1,{A},A,4\n"
                                                   "cardarea={A},31,Tables,1\n"
                                                   "cardarea={A},32,Big,1,,bigroom\n"
                                                   "cardgame=1,{R},R,2,rush,{A}\n"
                                                   "cardarea={R},41,Rush,1\n"
                                                   "cardarea={R},42,Quick,1,,quickrush\n");
    ASSERT_EQ(data.CardGames.size(), 2u);
    ASSERT_TRUE(data.CardGames[1].Rush) << "a rush match's game line";
    EXPECT_EQ(data.CardGames[1].PlayKey, "{A}");
    const auto cards = std::make_shared<kit::TDemoCardServers>(data);
    kit::TExchangeService service(data.Accounts, kit::DemoExchangeNamespace);
    kit::LinkExchangeTrades(service, cards);

    // The beans and coins of the own user as each kind of area reports them
    // after a log-in; -1 when the log-in fails.
    using TFigures = std::pair<int64_t, int64_t>;
    const TFigures failed{-1, -1};
    auto cardBeans = [&](uint32_t Area, uint32_t Room) -> TFigures {
        kit::TCardPeer peer(cards->PortOf(Area), Digest);
        TCardEnterRoomAckPacket entered;
        if (!EnterAsSelf(peer, Room, entered))
            return failed;
        for (const TCardUserInfo &u : entered.Users)
            if (u.BaseUserInfo.UserId == SelfId)
                return {u.BaseUserInfo.GameBeans, u.BaseUserInfo.Coins};
        return failed;
    };
    auto rushBeans = [&](uint32_t Area) -> TFigures {
        kit::TCardPeer peer(cards->PortOf(Area), Digest);
        peer.Send<TRushAuthPacket>([&](TRushAuthPacket &P) {
            P.UserId = SelfId;
            P.PasswordDigest = Digest;
            P.MACAddress = "00-16-3E-00-00-01";
        });
        TRushAuthAckPacket auth;
        if (!peer.Next(auth) || auth.Result != 0)
            return failed;
        peer.Send<TRushGetUserListPacket>([&](TRushGetUserListPacket &P) { P.UserId = SelfId; });
        TRushGetUserListAckPacket list;
        if (!peer.Next(list))
            return failed;
        for (const TRushUserInfo &u : list.Users)
            if (u.ExpUserInfo.BaseUserInfo.UserId == SelfId)
                return {u.ExpUserInfo.BaseUserInfo.GameBeans, u.ExpUserInfo.BaseUserInfo.Coins};
        return failed;
    };
    const uint32_t bigRoom = BigRoomOf(32);
    struct Case
    {
        const char *What;
        std::function<TFigures()> Beans;
    };
    const Case cases[] = {
        {"card area", [&] { return cardBeans(31, 311); }},
        {"big room", [&] { return cardBeans(32, bigRoom); }},
        {"rush match", [&] { return rushBeans(41); }},
        {"quick rush", [&] { return rushBeans(42); }},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.Beans(), TFigures(100, kit::DemoStartCoins)) << c.What << ": before the trade";

    ASSERT_EQ(GetParamInt(TradeAsSelf(service, 40), "ErrCode", -1), 0);
    for (const Case &c : cases)
        EXPECT_EQ(c.Beans(), TFigures(100 + 4000, kit::DemoStartCoins - 40)) << c.What << ": after the trade";
}

// The horn's fee is taken from the beans every part of the demo shares: the
// horn's answer, the exchange's next trade and the next log-in all start
// from what the horn left, not from the figure before it.
TEST(DemoAreaBalances, AHornsFeeIsWhereTheExchangeAndTheNextLogInStart)
{
    const kit::TDemoData data = kit::ParseDemoData("account=10001,demo," + Digest +
                                                   ",演示,1,12000\n"
                                                   "cardcatalog=1,Cards\n"
                                                   "cardgame=1,{A},A,4\n"
                                                   "cardarea={A},31,Tables,1\n"
                                                   "cardarea={A},32,Big,1,,bigroom\n");
    const auto cards = std::make_shared<kit::TDemoCardServers>(data);
    kit::TExchangeService service(data.Accounts, kit::DemoExchangeNamespace);
    kit::LinkExchangeTrades(service, cards);

    // in a room of the card area, the own user's horn
    int64_t enteredWith = -1;
    {
        kit::TCardPeer peer(cards->PortOf(31), Digest);
        TCardEnterRoomAckPacket entered;
        ASSERT_TRUE(EnterAsSelf(peer, 311, entered));
        for (const TCardUserInfo &u : entered.Users)
            if (u.BaseUserInfo.UserId == SelfId)
                enteredWith = u.BaseUserInfo.GameBeans;
        TCardBroadcastAckPacket ack;
        ASSERT_TRUE(HornAsSelf(peer, ack));
        EXPECT_EQ(ack.GameBeans, 12000 - kit::CardHornFee);
        // the sender's record the room's lists get keeps his coins: the
        // client takes it as the logged-in user's
        TCardUpdateUserInfoNotifyPacket record;
        ASSERT_TRUE(peer.Next(record));
        EXPECT_EQ(record.BaseUserInfo.UserId, SelfId);
        EXPECT_EQ(record.BaseUserInfo.GameBeans, 12000 - kit::CardHornFee);
        EXPECT_EQ(record.BaseUserInfo.Coins, kit::DemoStartCoins);
    }
    EXPECT_EQ(enteredWith, 12000);

    // the exchange's trade adds to what the horn left
    const std::string trade = TradeAsSelf(service, 100);
    ASSERT_EQ(GetParamInt(trade, "ErrCode", -1), 0);
    EXPECT_EQ(GetParamInt64(trade, "UserBean", -1), 12000 - kit::CardHornFee + 100 * kit::ExchangeBeansPerCoin);

    // and a later log-in in another area reads the same
    kit::TCardPeer peer(cards->PortOf(32), Digest);
    TCardEnterRoomAckPacket entered;
    ASSERT_TRUE(EnterAsSelf(peer, BigRoomOf(32), entered));
    int64_t later = -1;
    for (const TCardUserInfo &u : entered.Users)
        if (u.BaseUserInfo.UserId == SelfId)
            later = u.BaseUserInfo.GameBeans;
    EXPECT_EQ(later, 12000 - kit::CardHornFee + 100 * kit::ExchangeBeansPerCoin);
}

// A trade made while the player stands in a big room reaches that room: a
// horn sent after it takes its fee from the beans the trade left, and the
// record the room gets carries the coins the trade left, rather than the
// figures of the entry (which would undo the trade).
TEST(DemoAreaBalances, AHornInABigRoomAfterATradeStartsFromTheTradesBalances)
{
    const kit::TDemoData data = kit::ParseDemoData("account=10001,demo," + Digest +
                                                   ",演示,1,12000\n"
                                                   "cardcatalog=1,Cards\n"
                                                   "cardgame=1,{A},A,4\n"
                                                   "cardarea={A},32,Big,1,,bigroom\n");
    const auto cards = std::make_shared<kit::TDemoCardServers>(data);
    kit::TExchangeService service(data.Accounts, kit::DemoExchangeNamespace);
    kit::LinkExchangeTrades(service, cards);
    kit::TCardPeer peer(cards->PortOf(32), Digest);
    TCardEnterRoomAckPacket entered;
    ASSERT_TRUE(EnterAsSelf(peer, BigRoomOf(32), entered));

    ASSERT_EQ(GetParamInt(TradeAsSelf(service, 100), "ErrCode", -1), 0);
    const int64_t traded = 12000 + 100 * kit::ExchangeBeansPerCoin;

    TCardBroadcastAckPacket ack;
    ASSERT_TRUE(HornAsSelf(peer, ack));
    EXPECT_EQ(ack.GameBeans, traded - kit::CardHornFee);
    TCardUpdateUserInfoNotifyPacket record;
    ASSERT_TRUE(peer.Next(record));
    EXPECT_EQ(record.BaseUserInfo.GameBeans, traded - kit::CardHornFee);
    EXPECT_EQ(record.BaseUserInfo.Coins, kit::DemoStartCoins - 100);
    // and the exchange's next trade starts from what the horn left
    int64_t gold = 0, beans = 0;
    const std::string trade = TradeAsSelf(service, 1);
    ASSERT_EQ(GetParamInt(trade, "ErrCode", -1), 0);
    EXPECT_EQ(GetParamInt64(trade, "UserBean", -1), traded - kit::CardHornFee + kit::ExchangeBeansPerCoin);
    ASSERT_TRUE(service.Balance(SelfId, gold, beans));
    EXPECT_EQ(gold, kit::DemoStartCoins - 101);
}
