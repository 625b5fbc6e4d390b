// The Card service of the gateway end to end: its kept connection to the
// local platform server, every request and answer, every push, and the ways
// the connection ends.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GatewayRig.h"
#include "TestUtil.h"
#include "TextLine.h"
#include "ZuCardPacket.h"

using namespace zu;
using kit::Answer;
using kit::Line;
using kit::TGatewayRig;

namespace {

// Drives card requests and server pushes through a rig and compares the outcome as lines of text.
// TCardEvents turns each fired event into a string in Seen; a test pumps until Seen has the length
// it expects and then compares entries. The usual order is CardLogIn to fill the session record,
// Attach before anything is sent, then Authenticate, which makes the Auth line entry 0 and returns
// the server's connection id that pushes need. Beside the events, the tests read the state that
// requests and pushes share: CardConnection, CardRoomId and the balance in SelfInfo.
constexpr uint32_t SelfId = 10001;

// "a b c": the arguments of one event, in order.
std::string FontText(const TChatFontStyle &F)
{
    // The casts to int have the size and the flags written as digits, as in "宋体 255 10 1 1 0 0".
    return Line(F.Name, F.Color, int(F.Size), int(F.Bold), int(F.Italic), int(F.Underline), int(F.StrikeOut));
}

// Both the expected and the received user go through here, so one string compares eight fields.
// SomeUser(20002, 3, 1) gives "20002 玩家20002 -5000000000 7 3 1 2 9".
std::string UserText(const TCardUserInfo &U)
{
    return Line(U.BaseUserInfo.UserId, U.BaseUserInfo.UserName, U.Score, U.Wins, U.Table, U.Chair, U.VIPInfo.VIPLevel,
                U.Rate);
}

// SomeRule(30) gives "1 pw 30 10 20 5 jp"; the third value is the rate, the one that differs
// between the rules used here.
std::string RuleText(const TCardUserFirstEnterTableRule &R)
{
    return Line(int(R.HasRule), R.Password, R.Rate, R.EntryMin, R.EntryMax, R.LeaveBelow, R.JoinPassword);
}

// Puts a comma before each element but the first: {-1, 4} gives "[-1,4]" and an empty list gives
// "[]".
template <class T> std::string Join(const std::vector<T> &A)
{
    std::ostringstream S;
    for (size_t I = 0; I < A.size(); ++I)
        S << (I ? "," : "") << A[I];
    return "[" + S.str() + "]";
}

TCardUserInfo SomeUser(uint32_t Id, int32_t Table, int32_t Chair)
{
    TCardUserInfo U;
    U.BaseUserInfo.UserId = Id;
    U.BaseUserInfo.UserName = "玩家" + std::to_string(Id);
    // Lies below the 32-bit range, so a score cut to 32 bits on the way would change the line.
    U.Score = -5000000000LL;
    U.Wins = 7;
    U.Table = Table;
    U.Chair = Chair;
    U.VIPInfo.VIPLevel = 2;
    U.Rate = 9;
    return U;
}

// Rate marks whose rule it is: a test sends one rate and has the server answer with another, so an
// event that echoed the request's rule would not match.
TCardUserFirstEnterTableRule SomeRule(uint32_t Rate)
{
    TCardUserFirstEnterTableRule R;
    R.HasRule = 1;
    R.Password = "pw";
    R.Rate = Rate;
    R.EntryMin = 10;
    R.EntryMax = 20;
    R.LeaveBelow = 5;
    R.JoinPassword = "jp";
    return R;
}

// Every Card event, written down as a line in the order it fired, each
// checked to arrive on the test's (user-interface) thread.
struct TCardEvents
{
    std::vector<std::string> Seen;
    // Counted rather than asserted on the spot, because the handler may run on another thread; the
    // test looks at the total at the end.
    int OffThread = 0;
    // Taken when the object is built, so it has to be built on the thread that later pumps.
    std::thread::id Ui = std::this_thread::get_id();

    void Add(std::string S)
    {
        if (std::this_thread::get_id() != Ui)
            ++OffThread;
        Seen.push_back(std::move(S));
    }
    // True for N or more, so a wait does not fail on an extra event. Where extras matter, the size
    // is compared separately.
    bool Has(size_t N) const { return Seen.size() >= N; }

    // The handlers hold this pointer, so the object must stay in place while events can fire. Call
    // it before the first request, since earlier events would go unrecorded. A test may replace a
    // single handler afterwards.
    void Attach(THvNetEventDisper &E)
    {
        E.OnCardDisconnect = [this] { Add("Disconnect"); };
        E.OnCardAuth = [this](int32_t R, TStr M, uint32_t V, const TCardAuthPairList &P) {
            // Of the eight pair values the first and the last are written, which pins both ends of
            // the array. An empty message leaves two spaces in a row, as in "Auth 0  4 2 1 8".
            Add(Line("Auth", R, M, V, int(P.Value), P.Pairs[0], P.Pairs[7]));
        };
        E.OnCardGetRoomList = [this](int32_t R, TStr M, const std::vector<TCardRoomServerInfo> &Rooms,
                                     const TCardRoomRuleAry &Rules, int32_t F) {
            std::string S = Line("RoomList", R, M, Rooms.size(), Rules.size(), F);
            // Bounded by both lists, which are paired by index. If their lengths differ, the two
            // counts written before show it and the loop does not read past the shorter one.
            for (size_t I = 0; I < Rooms.size() && I < Rules.size(); ++I)
                S += " " + Line(Rooms[I].RoomId, Rooms[I].RoomName, Rules[I].Text);
            Add(S);
        };
        E.OnCardEnterRoom = [this](int32_t R, TStr M, const std::vector<TCardUserInfo> &Users, const TIntegerArray &I,
                                   const std::vector<TCardTabMstStateMini> &T) {
            std::string S = Line("EnterRoom", R, M, Users.size(), Join(I), T.size());
            for (const TCardUserInfo &U : Users)
                S += " {" + UserText(U) + "}";
            Add(S);
        };
        E.OnCardUserSit = [this](int32_t R, TStr M, uint32_t Kind, int32_t T, int32_t C,
                                 const TCardUserFirstEnterTableRule &Rule) {
            Add(Line("Sit", R, M, Kind, T, C, RuleText(Rule)));
        };
        E.OnCardBroadcast = [this](int32_t R, TStr M, uint32_t A, uint32_t B, TStr T) {
            Add(Line("Broadcast", R, M, A, B, T));
        };
        E.OnCardUserKick = [this](int32_t R, TStr M) { Add(Line("Kick", R, M)); };
        E.OnCardFindChatUser = [this](int32_t R, TStr M, const TBaseUserInfo &U) {
            Add(Line("FindChatUser", R, M, U.UserId, U.UserName));
        };
        E.OnCardChat = [this](uint32_t Room, uint32_t From, uint32_t To, TStr FromName, TStr ToName,
                              const TChatFontStyle &F,
                              TStr Text) { Add(Line("Chat", Room, From, To, FromName, ToName, FontText(F), Text)); };
        E.OnCardPluginData = [this](uint32_t A, uint32_t B, uint32_t N, const void *D) {
            const auto *P = static_cast<const uint8_t *>(D);
            // Writes the first and last byte as numbers. With N at 0 both become -1 and the
            // pointer is not read, so it may be null then.
            Add(Line("PluginData", A, B, N, N ? int(P[0]) : -1, N ? int(P[N - 1]) : -1));
        };
        E.OnCardEnterRoomNotify = [this](uint32_t A, uint32_t B, const TCardUserInfo &U) {
            Add(Line("EnterRoomNotify", A, B, UserText(U)));
        };
        E.OnCardLeaveRoomNotify = [this](uint32_t A, uint32_t B) { Add(Line("LeaveRoomNotify", A, B)); };
        E.OnCardUserNumNotify = [this](const TU32Ary &A, const TU32Ary &B) {
            Add(Line("UserNumNotify", Join(A), Join(B)));
        };
        E.OnCardUserReadyNotify = [this](uint32_t A) { Add(Line("UserReadyNotify", A)); };
        E.OnCardUserSitNotify = [this](uint32_t U, uint32_t K, int32_t T, int32_t C,
                                       const TCardUserFirstEnterTableRule &R) {
            Add(Line("UserSitNotify", U, K, T, C, RuleText(R)));
        };
        E.OnCardUserBrokenNotify = [this](uint32_t A, TStr T) { Add(Line("UserBrokenNotify", A, T)); };
        E.OnCardForceLeaveNotify = [this](uint32_t A, TStr T1, TStr T2, uint32_t B) {
            Add(Line("ForceLeaveNotify", A, T1, T2, B));
        };
        E.OnCardGameStateNotify = [this](uint32_t A, uint32_t B) { Add(Line("GameStateNotify", A, B)); };
        E.OnCardScoreReportNotify = [this](const TByteAry &R, uint32_t A, uint32_t B) {
            // An empty list gives -1; a filled one must hold at least 56 bytes for index 55 to
            // exist. The scripted push has 112 bytes and 0xAB there, which gives "112 171".
            Add(Line("ScoreReportNotify", R.size(), R.empty() ? -1 : int(R[55]), A, B));
        };
        E.OnCardUpdateUserInfoNotify = [this](const TBaseUserInfo &U) {
            Add(Line("UpdateUserInfoNotify", U.UserId, U.GameBeans));
        };
        E.OnCardBroadcastNotify = [this](uint32_t A, uint32_t B, TStr T) { Add(Line("BroadcastNotify", A, B, T)); };
        E.OnCardInviteUser = [this](uint32_t A, uint32_t B, TStr T) { Add(Line("InviteUser", A, B, T)); };
        E.OnCardCleanTableNotify = [this](uint32_t A) { Add(Line("CleanTableNotify", A)); };
        E.OnCardSysMsgNotify = [this](uint32_t A, TStr T) { Add(Line("SysMsgNotify", A, T)); };
        E.OnCardBeginGameNotify = [this](uint32_t A, uint32_t B, const std::vector<TCardUserInfo> &U) {
            Add(Line("BeginGameNotify", A, B, U.size(), U.empty() ? std::string() : UserText(U[0])));
        };
    }
};

// A logged-in user whose session record the Card requests read.
void CardLogIn(TGatewayRig &Rig)
{
    // Writes the record directly instead of logging in over the network, so the card tests need no
    // other service.
    THvSelfInfo &Self = *Rig.Business().SelfInfo;
    Self.BaseUserInfo.UserId = SelfId;
    Self.BaseUserInfo.UserName = "自己";
    // A round start value that differs from the 900, 4321 and 777 the server sends later, so a
    // changed balance is easy to tell from an untouched one.
    Self.BaseUserInfo.GameBeans = 1000;
    Self.PasswordDigest = "0123456789ABCDEF0123456789ABCDEF";
}

void ScriptAuth(TGatewayRig &Rig, int32_t Result = 0)
{
    Rig.Server.On(TCardAuthPacket::Command, Answer<TCardAuthAckPacket>([Result](TCardAuthAckPacket &A) {
                      A.Result = Result;
                      A.Message = Result == 0 ? "" : "拒绝";
                      A.Value1 = 4;
                      A.AuthPairs.Value = 2;
                      // Ascending values make Pairs[0] 1 and Pairs[7] 8, so a shifted array would
                      // show in the Auth line.
                      A.AuthPairs.Pairs = {1, 2, 3, 4, 5, 6, 7, 8};
                  }));
}

// Authenticates and returns the server's id of the kept connection.
int Authenticate(TGatewayRig &Rig, TCardEvents &Ev)
{
    // The rig gets one function that sends and one that counts events, and it takes the growth of
    // Seen as the sign that the answer came. Ev must therefore be attached first. The id returned
    // belongs to the server's side and serves PushTcp and CloseConnection; the client's own id is
    // CardConnection.
    ScriptAuth(Rig);
    const int Connection = Rig.Authenticate(
        TCardAuthPacket::Command, [&] { Rig.Business().SendCardAuth(Rig.ServerTcpAddr()); },
        [&] { return Ev.Seen.size(); });
    // Non-fatal checks, because the fatal ones of the test library need a function that returns
    // void. A caller that cannot go on without a connection has to check the id itself.
    EXPECT_NE(Connection, 0);
    EXPECT_NE(Rig.Business().CardConnection, 0u);
    return Connection;
}

// Waits (bounded) until the server holds Count open connections.
bool ServerConnectionsAre(TGatewayRig &Rig, size_t Count)
{
    return Rig.ServerConnectionsAre(Count);
}

// Runs one connection through its whole life, with waits that count upwards: 1 event for the
// authentication, 6 for answered requests, 17 for pushes and 1 for the loss make 25. A new step in
// the middle shifts each later count and needs its line in Expected at the same position.
TEST(CardService, ScriptedSessionFiresEveryEventInOrderOnTheUiThread)
{
    TGatewayRig Rig;
    CardLogIn(Rig);
    TCardEvents Ev;
    Ev.Attach(*Rig.Events);
    THvNetBusiness &B = Rig.Business();

    // --- authentication
    const int Conn = Authenticate(Rig, Ev);
    ASSERT_NE(Conn, 0);
    {
        // The server logs a request once its answer is out: wait for it.
        ASSERT_TRUE(Rig.Server.WaitReceived(TCardAuthPacket::Command));
        auto Log = Rig.Server.Received(TCardAuthPacket::Command);
        ASSERT_EQ(Log.size(), 1u);
        TCardAuthPacket Req;
        ASSERT_TRUE(Log[0].Decode(Req));
        EXPECT_EQ(Req.UserId, SelfId);
        EXPECT_EQ(Req.PasswordDigest, B.SelfInfo->PasswordDigest);
    }

    // --- requests with answers
    Rig.Server.On(TCardGetRoomListPacket::Command, Answer<TCardGetRoomListAckPacket>([](TCardGetRoomListAckPacket &A) {
                      // Room and rule are built from the same id and appended together, because
                      // the event pairs them by index; swapped entries would show as "房间12
                      // rule13".
                      for (uint32_t Id : {12u, 13u}) {
                          TCardRoomServerInfo Room;
                          Room.RoomId = Id;
                          Room.RoomName = "房间" + std::to_string(Id);
                          TCardRoomRule Rule;
                          Rule.Text = "rule" + std::to_string(Id);
                          A.Rooms.push_back(Room);
                          A.Rules.push_back(Rule);
                      }
                      // Comes back as the last argument of the event, here as -1 to show that the
                      // sign survives.
                      A.RoomId = -1;
                  }));
    B.SendCardGetRoomList("list");
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(2); }));

    Rig.Server.On(TCardEnterRoomPacket::Command, Answer<TCardEnterRoomAckPacket>([](TCardEnterRoomAckPacket &A) {
                      // One user without a place, both values -1, and one seated at table 3, chair
                      // 1, so both forms pass through the event.
                      A.Users = {SomeUser(SelfId, -1, -1), SomeUser(20002, 3, 1)};
                      A.Ints = {-1, 4};
                      A.TableStates.resize(3);
                  }));
    B.SendCardEnterRoom(12, "门");
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(3); }));
    // The scripted answer names no room, so the 12 is the one asked for. Later requests such as
    // the chat take their room from this field.
    EXPECT_EQ(B.CardRoomId, 12u);

    Rig.Server.On(TCardUserSitPacket::Command, Answer<TCardUserSitAckPacket>([](TCardUserSitAckPacket &A) {
                      A.Table = 5;
                      A.Chair = 2;
                      A.Rule = SomeRule(30);
                  }));
    // Asks for a place without naming one, so the table 5 and chair 2 in the event can come only
    // from the answer. Likewise the rule returns with rate 30, not the 1 sent here.
    B.SendCardUserSit(1, 0xFFFFFFFF, 0xFFFFFFFF, SomeRule(1));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(4); }));

    Rig.Server.On(TCardFindChatUserPacket::Command,
                  Answer<TCardFindChatUserAckPacket>([](TCardFindChatUserAckPacket &A) {
                      A.BaseUserInfo.UserId = 30003;
                      A.BaseUserInfo.UserName = "找到";
                  }));
    B.SendCardFindChatUser("找到");
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(5); }));

    Rig.Server.On(TCardUserKickPacket::Command, Answer<TCardUserKickAckPacket>([](TCardUserKickAckPacket &A) {
                      // A refusal still fires the event, with the server's code and text in it.
                      A.Result = 2;
                      A.Message = "不能踢";
                  }));
    B.SendCardUserKick(SomeUser(20002, 3, 1));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(6); }));

    Rig.Server.On(TCardBroadcastPacket::Command,
                  Answer<TCardBroadcastAckPacket>([](TCardBroadcastAckPacket &A) { A.GameBeans = 900; }));
    int64_t BeansAtEvent = 0;
    // Replaces the handler set by Attach, because the balance has to be read inside the event to
    // prove the order of storing and firing. It still adds the usual line; without it the event
    // counts below would be one short.
    Rig.Events->OnCardBroadcast = [&](int32_t R, TStr M, uint32_t A, uint32_t Bv, TStr T) {
        BeansAtEvent = B.SelfInfo->BaseUserInfo.GameBeans;
        Ev.Add(Line("Broadcast", R, M, A, Bv, T));
    };
    B.SendCardBroadcast(8, 9, "喇叭");
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(7); }));
    EXPECT_EQ(BeansAtEvent, 900); // stored before the event fires
    EXPECT_EQ(B.SelfInfo->BaseUserInfo.GameBeans, 900);

    // --- requests without answers, as the server reads them
    TChatFontStyle Font{"宋体", 0xFF, 10, 1, 1, 1, 1};
    B.SendCardChat(20002, "玩家20002", Font, "你好");
    B.SendCardInviteUser(77, "来玩");
    B.SendCardGetUserNum();
    const std::vector<uint8_t> Plugin = {1, 2, 3, 250};
    B.SendCardPluginData(5, 6, static_cast<uint32_t>(Plugin.size()), Plugin.data());
    // These requests share one connection and arrive in the order sent, so once the last is logged
    // the three before it are as well.
    ASSERT_TRUE(Rig.Server.WaitReceived(TCardPluginDataPacket::Command));
    {
        TCardChatPacket Chat;
        ASSERT_TRUE(Rig.Server.Received(TCardChatPacket::Command).at(0).Decode(Chat));
        // Room, sender id and sender name were not passed to the call; they come from CardRoomId
        // and the session record. All four style flags were set to 1, yet the last two are
        // expected as 0: an outgoing chat keeps bold and italic and clears underline and
        // strike-out.
        EXPECT_EQ(Line(Chat.RoomId, Chat.FromUserId, Chat.ToUserId, Chat.FromUserName, Chat.ToUserName,
                       FontText(Chat.Font), Chat.Text),
                  Line(12, SelfId, 20002, "自己", "玩家20002", "宋体 255 10 1 1 0 0", "你好"));
        TCardInviteUserPacket Invite;
        ASSERT_TRUE(Rig.Server.Received(TCardInviteUserPacket::Command).at(0).Decode(Invite));
        EXPECT_EQ(Line(Invite.UserId, Invite.Value2, Invite.Text), Line(SelfId, 77, "来玩"));
        EXPECT_EQ(Rig.Server.Received(TCardGetUserNumPacket::Command).size(), 1u);
        TCardPluginDataPacket Data;
        ASSERT_TRUE(Rig.Server.Received(TCardPluginDataPacket::Command).at(0).Decode(Data));
        EXPECT_EQ(Line(Data.Value1, Data.Value2), "5 6");
        EXPECT_EQ(Data.Payload, Plugin);
        TCardEnterRoomPacket Enter;
        ASSERT_TRUE(Rig.Server.Received(TCardEnterRoomPacket::Command).at(0).Decode(Enter));
        EXPECT_EQ(Line(Enter.UserId, Enter.RoomId, Enter.Password), Line(SelfId, 12, "门"));
        TCardUserKickPacket Kick;
        ASSERT_TRUE(Rig.Server.Received(TCardUserKickPacket::Command).at(0).Decode(Kick));
        // The request was given a whole user, but what identifies the one to remove is the id with
        // the table and chair.
        EXPECT_EQ(Line(Kick.UserId, Kick.Table, Kick.Chair), "20002 3 1");
    }

    // --- every push the Card server sends
    std::vector<kit::TOutPacket> Pushes;
    Pushes.push_back(kit::MakeOut<TCardChatPacket>([](TCardChatPacket &P) {
        P.RoomId = 12;
        P.FromUserId = 20002;
        P.ToUserId = SelfId;
        P.FromUserName = "玩家20002";
        P.ToUserName = "自己";
        // The color is written in decimal: 0x00FF00 appears as 65280.
        P.Font = {"黑体", 0x00FF00, 12, 0, 1, 0, 0};
        P.Text = "回话";
    }));
    Pushes.push_back(kit::MakeOut<TCardInviteUserPacket>([](TCardInviteUserPacket &P) {
        P.UserId = 20002;
        P.Value2 = 4;
        P.Text = "邀请";
    }));
    Pushes.push_back(kit::MakeOut<TCardPluginDataPacket>([](TCardPluginDataPacket &P) {
        P.Value1 = 1;
        P.Value2 = 2;
        P.Payload = {9, 8, 7};
    }));
    Pushes.push_back(kit::MakeOut<TCardEnterRoomNotifyPacket>([](TCardEnterRoomNotifyPacket &P) {
        P.Value1 = 12;
        P.Value2 = 3;
        P.User = SomeUser(40004, -1, -1);
    }));
    Pushes.push_back(kit::MakeOut<TCardLeaveRoomNotifyPacket>([](TCardLeaveRoomNotifyPacket &P) {
        P.Value1 = 12;
        P.Value2 = 40004;
    }));
    Pushes.push_back(kit::MakeOut<TCardUserNumNotifyPacket>([](TCardUserNumNotifyPacket &P) {
        // Has to agree with the length of both arrays. A count of 1 with two elements each makes
        // the body fail to unpack, which another test uses.
        P.Count = 2;
        P.First = {10, 11};
        P.Second = {20, 21};
    }));
    Pushes.push_back(kit::MakeOut<TCardUserReadyNotifyPacket>([](TCardUserReadyNotifyPacket &P) { P.Value1 = 20002; }));
    Pushes.push_back(kit::MakeOut<TCardUserSitNotifyPacket>([](TCardUserSitNotifyPacket &P) {
        P.UserId = 20002;
        P.SitKind = 1;
        P.Table = 5;
        P.Chair = 3;
        P.Rule = SomeRule(40);
    }));
    Pushes.push_back(kit::MakeOut<TCardUserBrokenNotifyPacket>([](TCardUserBrokenNotifyPacket &P) {
        P.Value1 = 20002;
        P.Text = "断线";
    }));
    Pushes.push_back(kit::MakeOut<TCardForceLeaveNotifyPacket>([](TCardForceLeaveNotifyPacket &P) {
        P.Value1 = 1;
        P.Text1 = "甲";
        P.Text2 = "乙";
        P.Value4 = 4;
    }));
    Pushes.push_back(kit::MakeOut<TCardGameStateNotifyPacket>([](TCardGameStateNotifyPacket &P) {
        P.Value1 = 5;
        P.Value2 = 1;
    }));
    Pushes.push_back(kit::MakeOut<TCardScoreReportNotifyPacket>([](TCardScoreReportNotifyPacket &P) {
        // Two reports make 112 bytes, so one is 56 and byte 55 is the last byte of the first. The
        // mark there shows that the block arrives unshifted.
        P.Reports.assign(2 * CardScoreReportSize, 0);
        P.Reports[55] = 0xAB;
        P.Value2 = 1;
        P.Value3 = 99;
    }));
    Pushes.push_back(kit::MakeOut<TCardUpdateUserInfoNotifyPacket>([](TCardUpdateUserInfoNotifyPacket &P) {
        // Names the logged-in user, which is the condition for the new balance to reach the
        // session record.
        P.BaseUserInfo.UserId = SelfId;
        P.BaseUserInfo.UserName = "自己";
        P.BaseUserInfo.GameBeans = 4321;
    }));
    Pushes.push_back(kit::MakeOut<TCardBroadcastNotifyPacket>([](TCardBroadcastNotifyPacket &P) {
        P.Value1 = 1;
        P.Value2 = 2;
        P.Text = "大家好";
    }));
    Pushes.push_back(kit::MakeOut<TCardCleanTableNotifyPacket>([](TCardCleanTableNotifyPacket &P) { P.Value1 = 5; }));
    Pushes.push_back(kit::MakeOut<TCardSysMsgNotifyPacket>([](TCardSysMsgNotifyPacket &P) {
        P.Value1 = 3;
        P.Text = "系统";
    }));
    Pushes.push_back(kit::MakeOut<TCardBeginGameNotifyPacket>([](TCardBeginGameNotifyPacket &P) {
        P.Value1 = 5;
        P.Value2 = 1;
        P.Users = {SomeUser(20002, 5, 3)};
    }));
    const size_t PushCount = Pushes.size();
    // Sent in list order, which Expected repeats. The packets are moved out, so Pushes must not be
    // read after this loop.
    for (kit::TOutPacket &P : Pushes)
        ASSERT_TRUE(Rig.Server.PushTcp(Conn, std::move(P)));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(7 + PushCount); }));
    EXPECT_EQ(B.SelfInfo->BaseUserInfo.GameBeans, 4321); // the push about the user itself

    // --- the server goes away while a request waits for its answer
    Rig.Server.SetMode(TCardGetRoomListPacket::Command, kit::TAnswerMode::Silent);
    B.SendCardGetRoomList("again");
    // The earlier room list request is still in the log, so this one is number 2. Waiting for it
    // makes sure the request is pending when the connection goes.
    ASSERT_TRUE(Rig.Server.WaitReceived(TCardGetRoomListPacket::Command, 2));
    Rig.Server.CloseConnection(Conn);
    // Just one event is due: the loss is reported as a disconnect, and the pending request gets no
    // failed answer of its own.
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(8 + PushCount); }));
    Rig.Advance(THvNetBusiness::TcpReplyTimeoutMs + 1000); // nothing more comes later
    // The condition is never true, so each call pumps for its full short time and gives a stray
    // event the chance to show up before the sizes are compared.
    for (int I = 0; I < 20; ++I)
        Rig.PumpUntil([] { return false; }, 1);

    const std::string U20002 = UserText(SomeUser(20002, 3, 1));
    const std::vector<std::string> Expected = {
        "Auth 0  4 2 1 8",
        "RoomList 0  2 2 -1 12 房间12 rule12 13 房间13 rule13",
        "EnterRoom 0  2 [-1,4] 3 {" + UserText(SomeUser(SelfId, -1, -1)) + "} {" + U20002 + "}",
        "Sit 0  1 5 2 " + RuleText(SomeRule(30)),
        "FindChatUser 0  30003 找到",
        "Kick 2 不能踢",
        "Broadcast 0  8 9 喇叭",
        "Chat 12 20002 10001 玩家20002 自己 黑体 65280 12 0 1 0 0 回话",
        "InviteUser 20002 4 邀请",
        "PluginData 1 2 3 9 7",
        "EnterRoomNotify 12 3 " + UserText(SomeUser(40004, -1, -1)),
        "LeaveRoomNotify 12 40004",
        "UserNumNotify [10,11] [20,21]",
        "UserReadyNotify 20002",
        "UserSitNotify 20002 1 5 3 " + RuleText(SomeRule(40)),
        "UserBrokenNotify 20002 断线",
        "ForceLeaveNotify 1 甲 乙 4",
        "GameStateNotify 5 1",
        "ScoreReportNotify 112 171 1 99",
        "UpdateUserInfoNotify 10001 4321",
        "BroadcastNotify 1 2 大家好",
        "CleanTableNotify 5",
        "SysMsgNotify 3 系统",
        "BeginGameNotify 5 1 1 " + UserText(SomeUser(20002, 5, 3)),
        "Disconnect",
    };
    // Fatal, because the loop below indexes both lists by the length of one.
    ASSERT_EQ(Ev.Seen.size(), Expected.size());
    for (size_t I = 0; I < Expected.size(); ++I)
        EXPECT_EQ(kit::Utf8(Ev.Seen[I]), kit::Utf8(Expected[I])) << I;
    EXPECT_EQ(Ev.OffThread, 0);

    // The area closes the family after the loss.
    B.CloseCardConnection();
    EXPECT_EQ(B.CardConnection, 0u);
}

TEST(CardService, RequestsWithoutTheConnectionSendAndFireNothing)
{
    TGatewayRig Rig;
    // The session record is filled and just the connection is missing, so nothing else can be the
    // reason for the silence.
    CardLogIn(Rig);
    TCardEvents Ev;
    Ev.Attach(*Rig.Events);
    THvNetBusiness &B = Rig.Business();
    // A real byte, since a null pointer with a nonzero length raises an exception of its own.
    const uint8_t Byte = 1;
    EXPECT_NO_THROW({
        B.SendCardGetRoomList("x");
        B.SendCardEnterRoom(1, "");
        B.SendCardUserSit(1, 2, 3, SomeRule(1));
        B.SendCardUserKick(SomeUser(2, 1, 1));
        B.SendCardFindChatUser("x");
        B.SendCardBroadcast(1, 2, "x");
        B.SendCardChat(1, "x", TChatFontStyle{}, "x");
        B.SendCardInviteUser(1, "x");
        B.SendCardGetUserNum();
        B.SendCardPluginData(1, 2, 1, &Byte);
        B.CloseCardConnection();
    });
    // Anything sent would arrive within these rounds.
    EXPECT_FALSE(Rig.Server.WaitLogCount(1, 20));
    for (int I = 0; I < 20; ++I)
        Rig.PumpUntil([] { return false; }, 1);
    EXPECT_TRUE(Ev.Seen.empty());
    // No request may be left queued either, where it could still go out after a later
    // authentication.
    EXPECT_EQ(Rig.Driver().TcpTasks().Count(), 0);
}

TEST(CardService, ASecondAuthenticationClosesTheFirstConnectionBeforeItIsSent)
{
    TGatewayRig Rig;
    CardLogIn(Rig);
    TCardEvents Ev;
    Ev.Attach(*Rig.Events);
    Authenticate(Rig, Ev);
    const TConnectionId First = Rig.Business().CardConnection;
    ASSERT_TRUE(Rig.Driver().HasConnection(First));

    // Holds the second answer back until ReleaseLate, which leaves time to look at the state
    // between sending and answering.
    Rig.Server.SetMode(TCardAuthPacket::Command, kit::TAnswerMode::Late);
    Rig.Business().SendCardAuth(Rig.ServerTcpAddr());
    // Checked without pumping: the old connection is dropped within the call itself, not when the
    // new answer arrives.
    EXPECT_EQ(Rig.Business().CardConnection, 0u);
    EXPECT_FALSE(Rig.Driver().HasConnection(First));
    ASSERT_TRUE(Rig.Server.WaitReceived(TCardAuthPacket::Command, 2));
    EXPECT_TRUE(ServerConnectionsAre(Rig, 1)); // the first one is closed
    Rig.Server.ReleaseLate();
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(2); }));
    EXPECT_NE(Rig.Business().CardConnection, 0u);
    // A new id, so code that still holds the old one cannot reach the new connection with it.
    EXPECT_NE(Rig.Business().CardConnection, First);
}

TEST(CardService, TwoAuthenticationsAnsweredTogetherKeepOnlyTheLastConnection)
{
    TGatewayRig Rig;
    CardLogIn(Rig);
    TCardEvents Ev;
    Ev.Attach(*Rig.Events);
    ScriptAuth(Rig);
    // With both answers held back, neither connection is stored when the second request starts, so
    // that request finds no earlier one to close. The choice between the two falls when the
    // answers are handled.
    Rig.Server.SetMode(TCardAuthPacket::Command, kit::TAnswerMode::Late);
    Rig.Business().SendCardAuth(Rig.ServerTcpAddr());
    Rig.Business().SendCardAuth(Rig.ServerTcpAddr()); // the first is not stored yet
    ASSERT_TRUE(Rig.Server.WaitReceived(TCardAuthPacket::Command, 2));
    EXPECT_EQ(Rig.Server.ReleaseLate(), 2);
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(2); }));
    // A family never holds two connections: the one answered first is closed.
    EXPECT_NE(Rig.Business().CardConnection, 0u);
    // Both log-ins raised their event, yet one connection remains; a stored id alone would not
    // reveal a second one left open.
    EXPECT_TRUE(ServerConnectionsAre(Rig, 1));
}

TEST(CardService, SitAnswerGivesThePlaceOnlyWhenAskedForAndKnown)
{
    struct TCase
    {
        uint8_t Kind;
        int32_t AnsTable, AnsChair;
        int32_t Table, Chair; // in the event
    };
    // Each request asks with place 7, 8. Kind 1 takes the answer's 5, 2, but if either half is -1
    // the event falls back to 7, 8 as a whole, never to a mix such as 5, 8. Kind 0 ignores the
    // answered place. Kind 2 takes it too, and 0, 0 shows that zero counts as a known place.
    const TCase Cases[] = {{1, 5, 2, 5, 2}, {1, -1, 2, 7, 8}, {1, 5, -1, 7, 8}, {0, 5, 2, 7, 8}, {2, 0, 0, 0, 0}};
    TGatewayRig Rig;
    CardLogIn(Rig);
    TCardEvents Ev;
    Ev.Attach(*Rig.Events);
    Authenticate(Rig, Ev);
    for (const TCase &C : Cases) {
        Rig.Server.On(TCardUserSitPacket::Command, Answer<TCardUserSitAckPacket>([C](TCardUserSitAckPacket &A) {
                          A.Table = C.AnsTable;
                          A.Chair = C.AnsChair;
                          A.Rule = SomeRule(50);
                      }));
        // The connection and the list carry over from case to case, so the wait is relative to the
        // present length.
        const size_t N = Ev.Seen.size();
        Rig.Business().SendCardUserSit(C.Kind, 7, 8, SomeRule(1));
        ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(N + 1); }));
        // The rule is the answer's, rate 50, in all five cases, even where the place is the
        // request's.
        EXPECT_EQ(Ev.Seen.back(), Line("Sit", 0, "", int(C.Kind), C.Table, C.Chair, RuleText(SomeRule(50))))
            << int(C.Kind) << " " << C.AnsTable << " " << C.AnsChair;
    }
}

// A broadcast answer that passes its checks sets the balance whatever its
// result; only a successful enter-room answer changes the room.
TEST(CardService, AnswersThatUnpackSetTheBalanceAndOnlySuccessChangesTheRoom)
{
    TGatewayRig Rig;
    CardLogIn(Rig);
    TCardEvents Ev;
    Ev.Attach(*Rig.Events);
    Authenticate(Rig, Ev);
    THvNetBusiness &B = Rig.Business();
    // Set by hand to a value that is neither 0 nor the 44 asked for below, so an unchanged room
    // can be told from a cleared one.
    B.CardRoomId = 3;

    struct TCase
    {
        int32_t Result;
        kit::TAnswerMode Mode;
        int64_t Beans; // the session record's afterwards
        uint32_t Room;
        const char *Message;
    };
    // A refusal with 5 still sets 777 but leaves room 3; damaged and missing answers leave 1000
    // and 3; success sets 777 and 44. The success has to come last, because the balance is reset
    // in each round while the room is not.
    const TCase Cases[] = {{5, kit::TAnswerMode::Normal, 777, 3, "失败"},
                           {0, kit::TAnswerMode::BadChecksum, 1000, 3, ""},
                           {0, kit::TAnswerMode::Silent, 1000, 3, ""},
                           {0, kit::TAnswerMode::Normal, 777, 44, ""}};
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Result);
        B.SelfInfo->BaseUserInfo.GameBeans = 1000;
        // Takes the base class of the answers, so both get the same result and message. C is
        // copied because the server calls this later.
        auto Fill = [C](TCardBaseAckPacket &A) {
            A.Result = C.Result;
            A.Message = C.Message;
        };
        Rig.Server.On(TCardBroadcastPacket::Command,
                      Answer<TCardBroadcastAckPacket>([Fill](TCardBroadcastAckPacket &A) {
                          Fill(A);
                          A.GameBeans = 777;
                      }),
                      C.Mode);
        Rig.Server.On(TCardEnterRoomPacket::Command,
                      Answer<TCardEnterRoomAckPacket>([Fill](TCardEnterRoomAckPacket &A) { Fill(A); }), C.Mode);
        const size_t N = Ev.Seen.size();
        // Both requests go out back to back, and their events are expected in the same order:
        // broadcast at N, enter-room at N + 1.
        B.SendCardBroadcast(1, 2, "t");
        B.SendCardEnterRoom(44, "");
        if (C.Mode == kit::TAnswerMode::Silent) {
            // One request at a time on a connection: the second waits for the first.
            ASSERT_TRUE(Rig.Server.WaitReceived(TCardBroadcastPacket::Command));
            ASSERT_TRUE(Rig.LetReplyTimeOut([&] { return Ev.Has(N + 1); }));
            ASSERT_TRUE(Rig.Server.WaitReceived(TCardEnterRoomPacket::Command));
            ASSERT_TRUE(Rig.LetReplyTimeOut([&] { return Ev.Has(N + 2); }));
        }
        ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(N + 2); }));
        // Without a usable answer the events carry -1 and an empty message, whatever the server's
        // script had set.
        const int32_t Result = C.Mode == kit::TAnswerMode::Normal ? C.Result : -1;
        EXPECT_EQ(kit::Utf8(Ev.Seen[N]), kit::Utf8(Line("Broadcast", Result, C.Message, 1, 2, "t")));
        EXPECT_EQ(kit::Utf8(Ev.Seen[N + 1]), kit::Utf8(Line("EnterRoom", Result, C.Message, 0, "[]", 0)));
        EXPECT_EQ(B.SelfInfo->BaseUserInfo.GameBeans, C.Beans);
        EXPECT_EQ(B.CardRoomId, C.Room);
        // The server logs a request once its answer is out: clear only then.
        ASSERT_TRUE(Rig.Server.WaitReceived(TCardEnterRoomPacket::Command));
        Rig.Server.ClearLog();
    }
    // Every request went over the one kept connection.
    EXPECT_EQ(Rig.Server.OpenConnections().size(), 1u);
}

TEST(CardService, UserInfoPushAboutAnotherUserLeavesTheSessionRecordAlone)
{
    TGatewayRig Rig;
    CardLogIn(Rig);
    TCardEvents Ev;
    Ev.Attach(*Rig.Events);
    const int Conn = Authenticate(Rig, Ev);
    ASSERT_TRUE(
        Rig.Server.PushTcp(Conn, kit::MakeOut<TCardUpdateUserInfoNotifyPacket>([](TCardUpdateUserInfoNotifyPacket &P) {
                               // The push sets another id and a balance but no name. The event
                               // still passes it on; the record must keep both its 1000 and its
                               // name, which copying the push over it would replace.
                               P.BaseUserInfo.UserId = 20002;
                               P.BaseUserInfo.GameBeans = 5;
                           })));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(2); }));
    EXPECT_EQ(Ev.Seen[1], "UpdateUserInfoNotify 20002 5");
    EXPECT_EQ(Rig.Business().SelfInfo->BaseUserInfo.GameBeans, 1000);
    EXPECT_EQ(Rig.Business().SelfInfo->GetUserName(), "自己");
}

// A plug-in data push with any length field, bytes as given.
class TRawPluginPush : public TBizTcpPacket
{
public:
    // The receiver takes this command for plug-in data: the limit test gets a PluginData event
    // from it. A class of its own lets a test build lengths beyond the limit.
    ZU_MESSAGE(TRawPluginPush, 0x5019)
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;
    uint32_t Length = 0;
    std::vector<uint8_t> Bytes;

    // The order of these calls is the order of the fields in the message, so it must stay in step
    // with what the receiver reads.
    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
        v(Length);
        v.Block(Bytes, 1, false);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};
ZU_PACKET_DEFINE(TRawPluginPush)

kit::TOutPacket RawPlugin(uint32_t Length)
{
    // Length must be at least 1, since front and back need an element. From 2 upwards the two
    // marks land on different bytes, and the event shows whether both ends arrived.
    return kit::MakeOut<TRawPluginPush>([Length](TRawPluginPush &P) {
        P.Value1 = 1;
        P.Value2 = 2;
        P.Length = Length;
        P.Bytes.assign(Length, 0x5A);
        P.Bytes.front() = 0x11;
        P.Bytes.back() = 0x22;
    });
}

TEST(CardService, PluginDataAtItsLimitPassesAndOneByteMoreIsRefused)
{
    TGatewayRig Rig;
    CardLogIn(Rig);
    TCardEvents Ev;
    Ev.Attach(*Rig.Events);
    const int Conn = Authenticate(Rig, Ev);
    THvNetBusiness &B = Rig.Business();

    // Sent: 65536 bytes go out whole; 65537 are refused before anything is sent.
    std::vector<uint8_t> Big(PluginDataMaxSize + 1);
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats; index 37
    // gives 259, stored as 3. A lost or moved piece would break the comparison.
    for (size_t I = 0; I < Big.size(); ++I)
        Big[I] = static_cast<uint8_t>(I * 7);
    B.SendCardPluginData(3, 4, PluginDataMaxSize, Big.data());
    ASSERT_TRUE(Rig.Server.WaitReceived(TCardPluginDataPacket::Command));
    TCardPluginDataPacket Sent;
    ASSERT_TRUE(Rig.Server.Received(TCardPluginDataPacket::Command).at(0).Decode(Sent));
    // Big is one byte longer than the limit, so leaving off its last byte gives what was sent.
    EXPECT_EQ(Sent.Payload, std::vector<uint8_t>(Big.begin(), Big.end() - 1));
    // Written out instead of using the throw macro because the message text is checked as well,
    // not just the type.
    try {
        B.SendCardPluginData(3, 4, PluginDataMaxSize + 1, Big.data());
        ADD_FAILURE() << "no exception";
    } catch (const vcl::Exception &E) {
        EXPECT_EQ(std::string(E.what()), "数据包打包错误");
    }
    // A length of 1 with no data behind it is refused in the same way, well below the limit.
    EXPECT_THROW(B.SendCardPluginData(3, 4, 1, nullptr), vcl::Exception);
    B.SendCardGetUserNum(); // a marker behind anything sent
    ASSERT_TRUE(Rig.Server.WaitReceived(TCardGetUserNumPacket::Command));
    EXPECT_EQ(Rig.Server.Received(TCardPluginDataPacket::Command).size(), 1u);

    // Pushed: 65536 bytes reach the event; 65537 close the connection (its
    // field stays until the area closes it).
    ASSERT_TRUE(Rig.Server.PushTcp(Conn, RawPlugin(PluginDataMaxSize)));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(2); }));
    EXPECT_EQ(Ev.Seen[1], Line("PluginData", 1, 2, PluginDataMaxSize, 0x11, 0x22));
    ASSERT_TRUE(Rig.Server.PushTcp(Conn, RawPlugin(PluginDataMaxSize + 1)));
    // Watched from the server's side, because the client's own field does not change here.
    ASSERT_TRUE(Rig.PumpUntil([&] { return Rig.Server.OpenConnections().empty(); }));
    EXPECT_NE(B.CardConnection, 0u);
    // Auth and the accepted push; neither the oversized push nor the closing it causes raises an
    // event by itself.
    EXPECT_EQ(Ev.Seen.size(), 2u);
}

TEST(CardService, DamagedPushClosesTheConnectionAndTheNextRequestReportsIt)
{
    TGatewayRig Rig;
    CardLogIn(Rig);
    TCardEvents Ev;
    Ev.Attach(*Rig.Events);
    const int Conn = Authenticate(Rig, Ev);
    THvNetBusiness &B = Rig.Business();
    const TConnectionId Id = B.CardConnection;

    // An unknown command changes nothing: the next push still arrives.
    kit::TOutPacket Unknown = kit::MakeOut<TCardCleanTableNotifyPacket>();
    // Overwrites the command of an otherwise valid packet, so the number is the one thing the
    // client cannot place.
    Unknown.CommandId = 0x50FF;
    ASSERT_TRUE(Rig.Server.PushTcp(Conn, std::move(Unknown)));
    ASSERT_TRUE(Rig.Server.PushTcp(
        Conn, kit::MakeOut<TCardCleanTableNotifyPacket>([](TCardCleanTableNotifyPacket &P) { P.Value1 = 6; })));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(2); }));
    // This push followed the unknown one on the same connection, so its arrival as entry 1 shows
    // that the unknown one was skipped without an event.
    EXPECT_EQ(Ev.Seen[1], "CleanTableNotify 6");
    EXPECT_EQ(B.CardConnection, Id);

    // Arrays longer than the count say: the body does not unpack.
    ASSERT_TRUE(Rig.Server.PushTcp(Conn, kit::MakeOut<TCardUserNumNotifyPacket>([](TCardUserNumNotifyPacket &P) {
                                       // One element is announced and two are present in each
                                       // array; unlike an unknown command, this costs the
                                       // connection.
                                       P.Count = 1;
                                       P.First = {1, 2};
                                       P.Second = {3, 4};
                                   })));
    // The connection closes; the field stays, so the next request reports
    // the loss instead of sending.
    ASSERT_TRUE(Rig.PumpUntil([&] { return Rig.Server.OpenConnections().empty(); }));
    EXPECT_EQ(B.CardConnection, Id);
    const size_t N = Ev.Seen.size();
    // The stored id is still set but its connection is gone, and this combination turns the
    // request into a disconnect event.
    B.SendCardGetRoomList("x");
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(N + 1); }));
    EXPECT_EQ(Ev.Seen[N], "Disconnect");
    // The request itself is given up, not kept for a later connection.
    EXPECT_TRUE(Rig.Server.Received(TCardGetRoomListPacket::Command).empty());
    B.CloseCardConnection();
    // After the area's own close the driver no longer knows the id either.
    EXPECT_FALSE(Rig.Driver().HasConnection(Id));
}

} // namespace
