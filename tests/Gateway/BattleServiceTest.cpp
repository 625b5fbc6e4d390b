// The Battle service end to end: the gateway's Battle requests, answers and
// pushed messages over the kept connection, against the local platform
// server with the fake clock.
#include <gtest/gtest.h>

#include "PlatformServerBattle.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "GatewayRig.h"
#include "PlatformServerDemo.h"
#include "TestUtil.h"
#include "ZuBattlePacket.h"
#include "ZuPubUtils.h"

using namespace zu;
using kit::Answer;
using kit::TGatewayRig;

namespace {

using TAnswers = std::vector<kit::TOutPacket>;

// The address is fixed at 2 and 3, so each user made here shows as "id/2.3" in the EnterRoom
// lines.
TBattleUserInfo User(uint32_t Id, const std::string &Name)
{
    TBattleUserInfo U;
    U.BaseUserInfo.UserId = Id;
    U.BaseUserInfo.UserName = Name;
    U.FightState = 1;
    U.AddrX = 2;
    U.AddrY = 3;
    U.VIPInfo.VIPLevel = 1;
    return U;
}

// The rig, a user in the session record and every Battle event as one line
// of text, in the order the events came. Each event notes whether it came on
// the test's (the user-interface) thread.
struct TBattleFixture
{
    TGatewayRig Rig;
    // Tests compare whole lines, so a change to the text built in Listen changes the expected
    // strings as well.
    std::vector<std::string> Events;
    int OffThread = 0;
    // Taken when the fixture is constructed, so the fixture has to be made on the same thread that
    // later pumps the events.
    std::thread::id UiThread = std::this_thread::get_id();
    kit::TSocketSet SocketsAtAuth;

    TBattleFixture()
    {
        // The requests take the user's id, name and digest from this record instead of from
        // parameters, so it is filled before anything is sent.
        THvSelfInfo &Self = *Rig.Business().SelfInfo;
        Self.BaseUserInfo.UserId = 20002;
        Self.BaseUserInfo.UserName = "战士";
        // Longer than the Battle server reads: it gets the first 32.
        Self.PasswordDigest = std::string(32, 'D') + "EXTRA";
        Listen();
    }

    THvNetBusiness &B() { return Rig.Business(); }

    // Each handler ends up here. An event on the wrong thread is counted and still recorded, so a
    // test can check the order and the thread separately.
    void Note(const std::string &Line)
    {
        if (std::this_thread::get_id() != UiThread)
            ++OffThread;
        Events.push_back(Line);
    }

    // The 64-bit parameter holds both signed and unsigned 32-bit values, so a result of -1 prints
    // as -1 and a large id does not turn negative.
    static std::string N(int64_t V) { return std::to_string(V); }

    // The size and the four flags are joined without spaces: size 9 with flags 0, 1, 1, 1 reads
    // "90111".
    static std::string Font(const TChatFontStyle &F)
    {
        return F.Name + " " + N(F.Color) + " " + N(F.Size) + N(F.Bold) + N(F.Italic) + N(F.Underline) + N(F.StrikeOut);
    }

    static std::string Ints(const TU32Ary &A)
    {
        // The text starts as "[", so a length above 1 means that a number is already there and a
        // comma is needed: {3, 4} gives "[3,4]" and an empty array "[]".
        std::string S = "[";
        for (uint32_t V : A)
            S += (S.size() > 1 ? "," : "") + N(V);
        return S + "]";
    }

    void Listen()
    {
        THvNetEventDisper &E = *Rig.Events;
        E.OnBattleDisconnect = [this] { Note("Disconnect"); };
        E.OnBattleAuth = [this](int32_t R, TStr M, uint32_t F) {
            // The open sockets are captured inside the handler, so the set shows the state at the
            // moment the answer is reported.
            SocketsAtAuth = kit::OpenSockets();
            // An empty message still leaves its two separators, which is why a success reads "Auth
            // 0  5" with two spaces.
            Note("Auth " + N(R) + " " + M + " " + N(F));
        };
        E.OnBattleGetRoomList = [this](int32_t R, TStr M, const std::vector<TBattleRoomServerInfo> &A) {
            // The rooms are appended after the message, so a failed answer that carries no rooms
            // ends with its message.
            std::string S = "RoomList " + N(R) + " " + M;
            for (const TBattleRoomServerInfo &Room : A)
                S += " " + N(Room.RoomId) + ":" + Room.RoomName + ":" + Room.GameServerHost + ":" +
                     N(Room.GameServerPort);
            Note(S);
        };
        E.OnBattleEnterRoom = [this](int32_t R, TStr M, const std::vector<TBattleUserInfo> &A) {
            // Without users the line ends in the space before the empty message, as in "EnterRoom
            // 0 ".
            std::string S = "EnterRoom " + N(R) + " " + M;
            for (const TBattleUserInfo &U : A)
                S += " " + N(U.BaseUserInfo.UserId) + "/" + N(U.AddrX) + "." + N(U.AddrY);
            Note(S);
        };
        E.OnBattleChat = [this](uint32_t Room, uint32_t From, uint32_t To, TStr FromName, TStr ToName,
                                const TChatFontStyle &F, TStr Text) {
            Note("Chat " + N(Room) + " " + N(From) + " " + N(To) + " " + FromName + " " + ToName + " " + Font(F) + " " +
                 Text);
        };
        E.OnBattleFightState = [this](uint32_t Room, uint32_t UserId, uint32_t State) {
            Note("FightState " + N(Room) + " " + N(UserId) + " " + N(State));
        };
        E.OnBattleEnterRoomNotify = [this](uint32_t A, uint32_t Bv, const TBattleUserInfo &U) {
            Note("EnterRoomNotify " + N(A) + " " + N(Bv) + " " + N(U.BaseUserInfo.UserId) + " " +
                 U.BaseUserInfo.UserName);
        };
        E.OnBattleLeaveRoomNotify = [this](uint32_t A, uint32_t Bv) { Note("LeaveRoomNotify " + N(A) + " " + N(Bv)); };
        E.OnBattleUserNumNotify = [this](const TU32Ary &A, const TU32Ary &Bv) {
            Note("UserNum " + Ints(A) + " " + Ints(Bv));
        };
        E.OnBattleForceUserLeave = [this](uint32_t A, TStr T) { Note("ForceLeave " + N(A) + " " + T); };
    }

    // Accepts more events than asked for, so tests that must rule out extra ones compare the whole
    // list or its size afterwards. Check the result before indexing Events.
    bool WaitEvents(size_t Count)
    {
        return Rig.PumpUntil([&] { return Events.size() >= Count; });
    }

    // Authenticates with an answer of Result; returns the server's id of the
    // connection.
    int Authenticate(int32_t Result = 0)
    {
        // The answer stays installed on the server after this call. Its Value1 of 5 is the last
        // number in the "Auth 0  5" line.
        Rig.Server.On(TBattleAuthPacket::Command, Answer<TBattleAuthAckPacket>([Result](TBattleAuthAckPacket &A) {
                          A.Result = Result;
                          A.Message = Result == 0 ? "" : "refused";
                          A.Value1 = 5;
                      }));
        // The second callback lets the rig see from the number of events that the answer has been
        // delivered.
        return Rig.Authenticate(
            TBattleAuthPacket::Command, [&] { B().SendBattleAuth(Rig.ServerTcpAddr()); },
            [&] { return Events.size(); });
    }

    bool ServerConnectionsGone() { return Rig.ServerConnectionsAre(0); }

    // Tests wait for this before they advance the clock, so that the time passes while the request
    // is already waiting for its reply.
    bool AwaitingReply() { return Rig.AwaitingReplies(1); }

    std::vector<kit::TReceived> Received(uint32_t Command) { return Rig.Server.Received(Command); }
    // For requests that bring no event back, this is how a test knows that the server has read
    // them.
    bool WaitReceived(uint32_t Command, size_t Count) { return Rig.Server.WaitReceived(Command, Count); }
};

TEST(BattleService, ScriptedSessionFiresEveryEventInOrderOnTheUiThread)
{
    TBattleFixture F;
    kit::TPlatformServer &S = F.Rig.Server;
    S.On(TBattleGetRoomListPacket::Command, Answer<TBattleGetRoomListAckPacket>([](TBattleGetRoomListAckPacket &A) {
             TBattleRoomServerInfo R;
             R.RoomId = 3;
             R.RoomName = "一号房";
             R.GameServerHost = "127.0.0.1";
             R.GameServerPort = 6112;
             A.Rooms.push_back(R);
             R.RoomId = 4;
             R.RoomName = "二号房";
             A.Rooms.push_back(R);
         }));
    S.On(TBattleEnterRoomPacket::Command, Answer<TBattleEnterRoomAckPacket>([](TBattleEnterRoomAckPacket &A) {
             A.Users = {User(20002, "战士"), User(20003, "法师")};
         }));

    const int Conn = F.Authenticate();
    // Conn is the server's own number for the connection, needed for pushing and closing;
    // BattleConnection is the gateway's number for the same link. They are not interchangeable.
    ASSERT_NE(Conn, 0);
    ASSERT_NE(F.B().BattleConnection, 0u);

    // Both requests go out without waiting in between. The three events awaited are the
    // authentication and these two answers, in the order sent.
    F.B().SendBattleGetRoomList("game=9");
    F.B().SendBattleEnterRoom(3, "pw");
    ASSERT_TRUE(F.WaitEvents(3));
    // Set by the accepted enter-room answer; the chat and fight state below take their room from
    // it.
    EXPECT_EQ(F.B().BattleRoomId, 3u);
    const TChatFontStyle Font{"宋体", 0xFF00, 12, 1, 0, 1, 1};
    F.B().SendBattleChat(20003, "法师", Font, "准备好了吗");
    F.B().SendBattleFightState(1);
    F.B().SendBattleGetUserNum();
    // The chat and the fight state bring no event back. The user-number request was sent last on
    // the same connection, so once it has arrived the two before it have as well.
    ASSERT_TRUE(F.WaitReceived(TBattleGetUserNumPacket::Command, 1));

    // The assertion returns from this lambda alone: a failed push is recorded, and the pushes
    // after it are still made.
    auto Push = [&](kit::TOutPacket Out) { ASSERT_TRUE(S.PushTcp(Conn, std::move(Out))); };
    Push(kit::MakeOut<TBattleChatPacket>([&](TBattleChatPacket &P) {
        P.RoomId = 3;
        P.FromUserId = 20003;
        P.ToUserId = 20002;
        P.FromUserName = "法师";
        P.ToUserName = "战士";
        P.Font = {"Tahoma", 7, 9, 0, 1, 1, 1};
        P.Text = "好了";
    }));
    Push(kit::MakeOut<TBattleFightStatePacket>([](TBattleFightStatePacket &P) {
        P.RoomId = 3;
        P.UserId = 20003;
        P.FightState = 2;
    }));
    Push(kit::MakeOut<TBattleEnterRoomNotifyPacket>([](TBattleEnterRoomNotifyPacket &P) {
        P.Value1 = 3;
        P.Value2 = 11;
        P.User = User(20004, "牧师");
    }));
    Push(kit::MakeOut<TBattleLeaveRoomNotifyPacket>([](TBattleLeaveRoomNotifyPacket &P) {
        P.Value1 = 3;
        P.Value2 = 20004;
    }));
    Push(kit::MakeOut<TBattleUserNumNotifyPacket>([](TBattleUserNumNotifyPacket &P) {
        // The count matches the length of both arrays. 70000 does not fit in 16 bits, so it also
        // checks the width of the numbers.
        P.Count = 2;
        P.First = {3, 4};
        P.Second = {10, 70000};
    }));
    Push(kit::MakeOut<TBattleForceUserLeavePacket>([](TBattleForceUserLeavePacket &P) {
        P.Value1 = 20002;
        P.Text = "房间已关闭";
    }));
    // Three answers and six pushed messages make nine.
    ASSERT_TRUE(F.WaitEvents(9));

    // The server goes away; the next request on the connection reports it.
    S.CloseConnection(Conn);
    // Waits until the gateway's side has noticed the close. Sent earlier, the request could still
    // go into a connection that looks alive, and no loss would be reported.
    ASSERT_TRUE(F.Rig.PumpUntil([&] { return !F.Rig.Driver().ConnectionAlive(F.B().BattleConnection); }));
    F.B().SendBattleFightState(0);
    ASSERT_TRUE(F.WaitEvents(10));
    // Gives a stray extra event the chance to arrive before the list is compared.
    F.Rig.Advance(10);

    const std::vector<std::string> Expected = {
        "Auth 0  5",
        "RoomList 0  3:一号房:127.0.0.1:6112 4:二号房:127.0.0.1:6112",
        "EnterRoom 0  20002/2.3 20003/2.3",
        "Chat 3 20003 20002 法师 战士 Tahoma 7 90111 好了",
        "FightState 3 20003 2",
        "EnterRoomNotify 3 11 20004 牧师",
        "LeaveRoomNotify 3 20004",
        "UserNum [3,4] [10,70000]",
        "ForceLeave 20002 房间已关闭",
        "Disconnect",
    };
    // Stops the test on a different length, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(F.Events.size(), Expected.size());
    for (size_t I = 0; I < Expected.size(); ++I)
        EXPECT_EQ(F.Events[I], Expected[I]) << I << ": " << kit::Utf8(F.Events[I]);
    // The network work may run elsewhere, but each handler has to be called on the thread that
    // built the fixture.
    EXPECT_EQ(F.OffThread, 0);
    // The connection stays stored until the hall closes it.
    EXPECT_NE(F.B().BattleConnection, 0u);

    // The requests as the server read them.
    TBattleAuthPacket Auth;
    // Taking element 0 with at() throws when the request never arrived, instead of reading past
    // the end.
    ASSERT_TRUE(F.Received(TBattleAuthPacket::Command).at(0).Decode(Auth));
    EXPECT_EQ(Auth.UserId, 20002u);
    // The session record holds 37 characters, 32 times D and "EXTRA"; the packet carries the first
    // 32.
    EXPECT_EQ(Auth.PasswordDigest, std::string(32, 'D'));
    EXPECT_EQ(Auth.MACAddress, GetMACAddress());
    TBattleGetRoomListPacket List;
    ASSERT_TRUE(F.Received(TBattleGetRoomListPacket::Command).at(0).Decode(List));
    EXPECT_EQ(List.UserId, 20002u);
    EXPECT_EQ(List.Text, "game=9");
    TBattleEnterRoomPacket Enter;
    ASSERT_TRUE(F.Received(TBattleEnterRoomPacket::Command).at(0).Decode(Enter));
    EXPECT_EQ(Enter.UserId, 20002u);
    EXPECT_EQ(Enter.RoomId, 3u);
    EXPECT_EQ(Enter.Text, "pw");
    TBattleChatPacket Chat;
    ASSERT_TRUE(F.Received(TBattleChatPacket::Command).at(0).Decode(Chat));
    EXPECT_EQ(Chat.RoomId, 3u);
    EXPECT_EQ(Chat.FromUserId, 20002u);
    EXPECT_EQ(Chat.ToUserId, 20003u);
    EXPECT_EQ(Chat.FromUserName, "战士");
    EXPECT_EQ(Chat.ToUserName, "法师");
    EXPECT_EQ(Chat.Font, Font); // underline and strike-out travel too
    EXPECT_EQ(Chat.Text, "准备好了吗");
    TBattleFightStatePacket Fight;
    ASSERT_TRUE(F.Received(TBattleFightStatePacket::Command).at(0).Decode(Fight));
    EXPECT_EQ(Fight.RoomId, 3u);
    EXPECT_EQ(Fight.UserId, 20002u);
    // This is the state 1 sent while the link was up; the 0 sent after the close was answered with
    // the Disconnect event.
    EXPECT_EQ(Fight.FightState, 1);
    TBattleGetUserNumPacket Num;
    EXPECT_TRUE(F.Received(TBattleGetUserNumPacket::Command).at(0).Decode(Num));
    for (const kit::TReceived &R : S.Log())
        EXPECT_EQ(R.Connection, Conn) << std::hex << R.CommandId; // one kept connection for everything

    F.B().CloseBattleConnection();
    // An explicit close clears the field, while the loss above left it set. Code that tests the
    // field for 0 therefore sees a lost connection as still there.
    EXPECT_EQ(F.B().BattleConnection, 0u);
}

TEST(BattleService, EnterRoomSetsTheRoomOfLaterChatAndFightStateOnlyOnSuccess)
{
    TBattleFixture F;
    F.Authenticate();
    // Drops the Auth line, so that the counts below cover the enter-room answers alone.
    F.Events.clear();
    int32_t Result = 0;
    // Result is captured by reference, so each step changes the server's answer by assigning the
    // variable and the handler is registered once.
    F.Rig.Server.On(TBattleEnterRoomPacket::Command, [&Result](const kit::TReceived &) {
        TAnswers Out;
        Out.push_back(kit::MakeOut<TBattleEnterRoomAckPacket>([&](TBattleEnterRoomAckPacket &A) {
            A.Result = Result;
            A.Message = Result ? "满" : "";
        }));
        return Out;
    });
    struct TStep
    {
        int32_t Result; // answer to entering Room, or -2: no enter-room before
        uint32_t Room;
        uint32_t RoomAfter;
    };
    // Before any enter-room the room id is 0; a refused one keeps the last.
    const TStep Steps[] = {{-2, 0, 0}, {0, 3, 3}, {1, 8, 3}, {0, 9, 9}};
    size_t Fights = 0;
    for (const TStep &St : Steps) {
        SCOPED_TRACE(St.Room);
        if (St.Result != -2) {
            Result = St.Result;
            // Steps without an enter-room add no event, so the wait counts from the current size
            // and not from the step number.
            const size_t Before = F.Events.size();
            F.B().SendBattleEnterRoom(St.Room, "");
            ASSERT_TRUE(F.WaitEvents(Before + 1));
            EXPECT_EQ(F.Events.back(), St.Result ? "EnterRoom 1 满" : "EnterRoom 0 ");
        }
        EXPECT_EQ(F.B().BattleRoomId, St.RoomAfter);
        F.B().SendBattleFightState(2);
        F.B().SendBattleChat(0, "", TChatFontStyle(), "x");
        ++Fights;
        // The server's log grows with each step. The chat is sent after the fight state, so when
        // the chat of this step is there, back() gives this step's packet for both commands.
        ASSERT_TRUE(F.WaitReceived(TBattleChatPacket::Command, Fights));
        TBattleFightStatePacket Fight;
        ASSERT_TRUE(F.Received(TBattleFightStatePacket::Command).back().Decode(Fight));
        EXPECT_EQ(Fight.RoomId, St.RoomAfter);
        TBattleChatPacket Chat;
        ASSERT_TRUE(F.Received(TBattleChatPacket::Command).back().Decode(Chat));
        EXPECT_EQ(Chat.RoomId, St.RoomAfter);
    }
}

TEST(BattleService, WithoutConnectionNothingIsSentAndRoomListReportsFailure)
{
    TBattleFixture F;
    THvNetBusiness &B = F.B();
    // These calls return quietly when there is no connection, and closing one that does not exist
    // is harmless as well. The room list is the request that reports the failure.
    B.SendBattleEnterRoom(1, "");
    B.SendBattleChat(1, "x", TChatFontStyle(), "x");
    B.SendBattleFightState(1);
    B.SendBattleGetUserNum();
    B.CloseBattleConnection();
    EXPECT_TRUE(F.Events.empty());
    // The failure arrives after the call returned, as an answer would.
    B.SendBattleGetRoomList("x");
    // The handler must not run inside the send call, so a caller can treat the failure like an
    // ordinary answer that comes later.
    EXPECT_TRUE(F.Events.empty());
    ASSERT_TRUE(F.WaitEvents(1));
    EXPECT_EQ(F.Events, std::vector<std::string>{"RoomList -1 无法连接到指定的服务器"});
    F.Rig.Advance(10);
    // Time is moved on first, so that a request sent late would show up in the server's log.
    EXPECT_EQ(F.Rig.Server.LogCount(), 0u);
}

TEST(BattleService, LostOrDamagedAnswersCarryNoFields)
{
    TBattleFixture F;
    F.Authenticate();
    F.Events.clear();
    F.Rig.Server.SetMode(TBattleGetRoomListPacket::Command, kit::TAnswerMode::Silent);
    F.B().SendBattleGetRoomList("x");
    ASSERT_TRUE(F.AwaitingReply());
    // One millisecond past the limit, so that the timeout has certainly expired.
    F.Rig.Advance(THvNetBusiness::TcpReplyTimeoutMs + 1);
    ASSERT_TRUE(F.WaitEvents(1));
    EXPECT_EQ(F.Events, std::vector<std::string>{"RoomList -1 无法连接到指定的服务器"});
    // A damaged answer reads as none: no room of it shows.
    F.Rig.Server.On(TBattleGetRoomListPacket::Command,
                    Answer<TBattleGetRoomListAckPacket>([](TBattleGetRoomListAckPacket &A) {
                        A.Message = "unchecked";
                        // Two empty rooms and a message are put into the answer; if any of it were
                        // used, the line would differ from the plain failure text below.
                        A.Rooms.resize(2);
                    }),
                    kit::TAnswerMode::BadChecksum);
    F.B().SendBattleGetRoomList("x");
    ASSERT_TRUE(F.WaitEvents(2));
    EXPECT_EQ(F.Events[1], "RoomList -1 无法连接到指定的服务器");
    // The enter-room answer that never comes says nothing more.
    F.Rig.Server.SetMode(TBattleEnterRoomPacket::Command, kit::TAnswerMode::Silent);
    F.B().SendBattleEnterRoom(5, "");
    ASSERT_TRUE(F.AwaitingReply());
    F.Rig.Advance(THvNetBusiness::TcpReplyTimeoutMs + 1);
    ASSERT_TRUE(F.WaitEvents(3));
    // The message is empty here, whereas a room list that fails the same way carries a text.
    EXPECT_EQ(F.Events[2], "EnterRoom -1 ");
    EXPECT_EQ(F.B().BattleRoomId, 0u);
    // Two missing answers and one with a bad checksum leave the connection stored; a damaged
    // pushed message, tested below, closes it.
    EXPECT_NE(F.B().BattleConnection, 0u);
}

TEST(BattleService, DamagedPushClosesTheConnectionAndTheNextRequestReportsIt)
{
    struct TCase
    {
        const char *Name;
        std::function<kit::TOutPacket()> Make;
    };
    // Each entry builds a message that arrives whole but does not decode: one has the body of a
    // different command, the other has more values than its count allows.
    const TCase Cases[] = {
        {"body of another message",
         [] {
             kit::TOutPacket Out = kit::MakeOut<TBattleLeaveRoomNotifyPacket>();
             Out.CommandId = TBattleEnterRoomNotifyPacket::Command;
             return Out;
         }},
        {"user numbers longer than their count",
         [] {
             // Two values on the wire for a count of one.
             kit::TOutPacket Out = kit::MakeOut<TBattleUserNumNotifyPacket>([](TBattleUserNumNotifyPacket &P) {
                 P.Count = 1;
                 P.First = {1, 2};
                 P.Second = {3};
             });
             return Out;
         }},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each case ends with its connection closed, so it gets a fixture and a server of its own.
        TBattleFixture F;
        const int Conn = F.Authenticate();
        const TConnectionId Id = F.B().BattleConnection;
        F.Events.clear();

        kit::TOutPacket Unknown = kit::MakeOut<TBattleLeaveRoomNotifyPacket>();
        // A command the gateway does not know is skipped: the connection stays, and the next push
        // on it is still delivered.
        Unknown.CommandId = 0x10FF;
        ASSERT_TRUE(F.Rig.Server.PushTcp(Conn, std::move(Unknown)));
        // A count with shorter arrays is fine: the rest reads as zeros.
        ASSERT_TRUE(
            F.Rig.Server.PushTcp(Conn, kit::MakeOut<TBattleUserNumNotifyPacket>([](TBattleUserNumNotifyPacket &P) {
                                     // The count decides the length. With 3, the one value becomes
                                     // [1,0,0] and the empty array [0,0,0].
                                     P.Count = 3;
                                     P.First = {1};
                                     P.Second = {};
                                 })));
        ASSERT_TRUE(F.WaitEvents(1));
        EXPECT_EQ(F.Events, std::vector<std::string>{"UserNum [1,0,0] [0,0,0]"});
        EXPECT_EQ(F.B().BattleConnection, Id);

        ASSERT_TRUE(F.Rig.Server.PushTcp(Conn, C.Make()));
        // The connection closes; the field stays, so the loss shows.
        ASSERT_TRUE(F.Rig.PumpUntil([&] { return F.Rig.Server.OpenConnections().empty(); }));
        EXPECT_EQ(F.Events.size(), 1u);
        // The id is the same as before the damage, which is how the next request can tell a lost
        // connection from one that never existed.
        EXPECT_EQ(F.B().BattleConnection, Id);
        // The next request on it reports the loss and sends nothing.
        F.B().SendBattleGetUserNum();
        ASSERT_TRUE(F.WaitEvents(2));
        EXPECT_EQ(F.Events[1], "Disconnect");
        // The request is dropped and not repeated on a new connection.
        EXPECT_EQ(F.Received(TBattleGetUserNumPacket::Command).size(), 0u);
        F.B().CloseBattleConnection();
        // Closing also makes the driver forget the id, so the dead connection does not linger
        // there.
        EXPECT_FALSE(F.Rig.Driver().HasConnection(Id));
    }
}

TEST(BattleService, ConnectionLostDuringARequestFiresDisconnectInsteadOfTheAnswer)
{
    TBattleFixture F;
    F.Authenticate();
    F.Events.clear();
    // The server breaks off partway through its answer. The gateway then has a partial message and
    // a closed link, and the user it contains must not be reported.
    F.Rig.Server.On(TBattleEnterRoomPacket::Command,
                    Answer<TBattleEnterRoomAckPacket>([](TBattleEnterRoomAckPacket &A) { A.Users = {User(1, "a")}; }),
                    kit::TAnswerMode::CloseMidMessage);
    F.B().SendBattleEnterRoom(3, "");
    ASSERT_TRUE(F.WaitEvents(1));
    F.Rig.Advance(10);
    // The loss stands in for the answer: there is one event, with no "EnterRoom -1" beside it.
    EXPECT_EQ(F.Events, std::vector<std::string>{"Disconnect"});
    EXPECT_EQ(F.B().BattleRoomId, 0u);
    F.B().CloseBattleConnection();
    EXPECT_EQ(F.B().BattleConnection, 0u);
}

} // namespace

// The stand-alone server's demo answers carry a whole battle-hall visit.
TEST(BattleService, DemoServerAnswersABattleHallVisit)
{
    TBattleFixture F;
    // The script supplies its own answers from this data. The account's digest of 32 times D
    // equals what the fixture sends, and area 70 yields the rooms 701 and 702.
    kit::InstallDemoScript(F.Rig.Server, kit::ParseDemoData("account=20002,fighter," + std::string(32, 'D') +
                                                            ",Nick,3,500\n"
                                                            "battlegame=7,Chess,chess.exe\n"
                                                            "battlearea=7,70,Hall,12\n"));
    // Sent directly, because the fixture's Authenticate would put its fixed answer in place of the
    // demo's check of the account.
    F.B().SendBattleAuth(F.Rig.ServerTcpAddr());
    ASSERT_TRUE(F.WaitEvents(1));
    // Each area has a free room and a password room, each with its game
    // server on loopback.
    F.B().SendBattleGetRoomList("7");
    // The password room refuses a wrong password; the free room lets in.
    F.B().SendBattleEnterRoom(702, "");
    // Sent right after the refused attempt, which shows that a wrong password does not cost the
    // connection.
    F.B().SendBattleEnterRoom(701, "");
    ASSERT_TRUE(F.WaitEvents(4));
    // each game server on a free port of its own
    F.Events[1] = std::regex_replace(F.Events[1], std::regex(":127\\.0\\.0\\.1:[1-9][0-9]*"), ":127.0.0.1:P");
    EXPECT_EQ(F.Events, (std::vector<std::string>{"Auth 0  0",
                                                  "RoomList 0  701:Hall-自由房间:127.0.0.1:P "
                                                  "702:Hall-密码房间:127.0.0.1:P",
                                                  "EnterRoom 3 房间密码错误", "EnterRoom 0  20002/78.34"}))
        << kit::Utf8(F.Events.back());
    // The room's other users hear chat and fight states; the speaker does
    // not hear them back. The demo guest shows the room's traffic.
    F.B().SendBattleChat(0, "", TChatFontStyle{"Tahoma", 1, 9, 0, 0, 1, 0}, "hello");
    // Neither the "hello" above nor this state comes back as an event, so Events[4] is already the
    // guest's arrival.
    F.B().SendBattleFightState(1);
    // The demo takes texts that start with a slash as commands. Their order matters: the guest has
    // to be in the room before it can fight, chat or leave.
    F.B().SendBattleChat(0, "", TChatFontStyle(), "/guest");
    // Asked while the guest is present, so room 701 counts two users and room 702 none.
    F.B().SendBattleGetUserNum();
    F.B().SendBattleChat(0, "", TChatFontStyle(), "/guestfight");
    F.B().SendBattleChat(0, "", TChatFontStyle(), "/guestchat");
    F.B().SendBattleChat(0, "", TChatFontStyle(), "/guestleave");
    F.B().SendBattleChat(0, "", TChatFontStyle(), "/kick");
    // Four events came before; the guest's arrival, the user numbers, its fight state, its chat,
    // its leaving and the kick make ten.
    ASSERT_TRUE(F.WaitEvents(10));
    EXPECT_EQ(F.Events[4], "EnterRoomNotify 701 " + std::to_string(kit::BattleDemoGuestId) + " " +
                               std::to_string(kit::BattleDemoGuestId) + " 对战嘉宾");
    EXPECT_EQ(F.Events[5], "UserNum [701,702] [2,0]");
    EXPECT_EQ(F.Events[6], "FightState 701 " + std::to_string(kit::BattleDemoGuestId) + " 1");
    // Searching backwards from position 0 can match only at the start, so this compares the prefix
    // and leaves the font and the text of the chat open.
    EXPECT_EQ(F.Events[7].rfind("Chat 701 " + std::to_string(kit::BattleDemoGuestId) + " 0 对战嘉宾 所有人 ", 0), 0u)
        << kit::Utf8(F.Events[7]);
    EXPECT_EQ(F.Events[8], "LeaveRoomNotify 701 " + std::to_string(kit::BattleDemoGuestId));
    EXPECT_EQ(F.Events[9], "ForceLeave 701 您已被请出房间");

    // Another digest is refused.
    F.B().SelfInfo->PasswordDigest = std::string(32, 'E');
    F.B().SendBattleAuth(F.Rig.ServerTcpAddr());
    ASSERT_TRUE(F.WaitEvents(11));
    EXPECT_EQ(F.Events.back(), "Auth 1 认证失败 0");
    // A refused authentication leaves no connection stored, so later Battle requests behave as
    // they do before any login.
    EXPECT_EQ(F.B().BattleConnection, 0u);
}
