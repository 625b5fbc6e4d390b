// The Rush service end to end: the gateway's Rush requests, answers and
// pushed messages over the kept connection, against the local platform
// server with the fake clock.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "GatewayRig.h"
#include "TestUtil.h"
#include "ZuPubUtils.h"
#include "ZuRushPacket.h"

using namespace zu;
using kit::Answer;
using kit::TGatewayRig;

namespace {

using TAnswers = std::vector<kit::TOutPacket>;

// Builds a user record whose side values are fixed, so a test picks just the id, the name and the
// beans. The rank of 8 reaches the expected text: the refresh event's line ends with it, so
// changing the constant here means changing that line too.
TRushUserInfo User(uint32_t Id, const std::string &Name, int64_t Beans)
{
    TRushUserInfo U;
    U.ExpUserInfo.BaseUserInfo.UserId = Id;
    U.ExpUserInfo.BaseUserInfo.UserName = Name;
    U.ExpUserInfo.BaseUserInfo.GameBeans = Beans;
    U.ExpUserInfo.BaseUserInfo.Level = 4;
    U.ExpUserInfo.Products.push_back({31, 2});
    U.TableValue = 12;
    U.SeatValue = 3;
    U.Rank = 8;
    return U;
}

// The id is the one field of a level that the event lines print: Level(4) shows up as the last
// number of "UserState 1 2 3 4". The name and the hours fill the record with text, some of it
// outside ASCII.
TRushLevelBaseInfo Level(uint32_t Id)
{
    TRushLevelBaseInfo L;
    L.LevelId = Id;
    L.Name = "初赛";
    L.OpenHours = ",8,9,";
    return L;
}

// The rig, a user in the session record and every Rush event as one line of
// text, in the order the events came. Each event notes whether it came on
// the test's (the user-interface) thread.
struct TRushFixture
{
    TGatewayRig Rig;
    std::vector<std::string> Events;
    // Counted instead of asserted on the spot, so an event from a wrong thread is still recorded
    // in its place; the scripted session expects 0 at its end.
    int OffThread = 0;
    // Taken while the fixture is built, so the fixture has to be created on the thread that runs
    // the test body and pumps the events.
    std::thread::id UiThread = std::this_thread::get_id();
    // The bytes of the latest plug-in data event. A further event replaces them, so a test
    // compares them before it causes another one.
    std::vector<uint8_t> PluginBytes;
    kit::TSocketSet SocketsAtAuth;

    // Fills the session record before a request can read it. The tests rely on these values: id
    // 10001 goes out in the requests and decides whether an answer's user record is the own one,
    // and "player" with 500 beans is what an unchanged record still shows.
    TRushFixture()
    {
        THvSelfInfo &Self = *Rig.Business().SelfInfo;
        Self.BaseUserInfo.UserId = 10001;
        Self.BaseUserInfo.UserName = "player";
        Self.BaseUserInfo.GameBeans = 500;
        Self.PasswordDigest = std::string(32, 'D');
        Listen();
    }

    THvNetBusiness &B() { return Rig.Business(); }

    // The single way into Events. The thread is checked here, so a handler gets that check by
    // passing its line through Note.
    void Note(const std::string &Line)
    {
        if (std::this_thread::get_id() != UiThread)
            ++OffThread;
        Events.push_back(Line);
    }

    // Takes 64 bits so that ids, sizes and signed values go through one function: -5 keeps its
    // sign and 6000000000, which is too large for 32 bits, prints whole.
    static std::string N(int64_t V) { return std::to_string(V); }

    // Turns the arguments of an event into one line, its parts divided by single spaces. An empty
    // message therefore leaves two spaces in a row, as in "Auth 0  7", and the expected texts
    // depend on that. The handlers hold this, so the fixture must stay where it was built.
    void Listen()
    {
        THvNetEventDisper &E = *Rig.Events;
        E.OnRushDisconnect = [this] { Note("Disconnect"); };
        E.OnRushAuth = [this](int32_t R, TStr M, uint32_t F) {
            SocketsAtAuth = kit::OpenSockets();
            Note("Auth " + N(R) + " " + M + " " + N(F));
        };
        // Prints the number of products and then the id of the first one. Without products the
        // line ends after the count, which also keeps A[0] from being read in an empty list.
        E.OnRushGetMatchInfo = [this](int32_t R, TStr M, const TRushMatch &Match, const TProductBaseInfoAry &A) {
            Note("MatchInfo " + N(R) + " " + M + " " + N(Match.MatchId) + " " + Match.Name + " " + N(A.size()) +
                 (A.empty() ? "" : " " + N(A[0].ProductId)));
        };
        // A level is written as its id and its number of prizes, and the plain integers follow:
        // level 1 with two prizes and the integers 4 and -5 give "1 L1/2 4 -5" after the message.
        E.OnRushGetLevelList = [this](int32_t R, TStr M, const std::vector<TRushLevel> &A, const TIntegerArray &I) {
            std::string S = "LevelList " + N(R) + " " + M + " " + N(A.size());
            for (const TRushLevel &L : A)
                S += " L" + N(L.BaseInfo.LevelId) + "/" + N(L.Prizes.size());
            for (int32_t V : I)
                S += " " + N(V);
            Note(S);
        };
        // The space after the message is written even when no user follows, so an empty list with
        // an empty message reads "UserList 0 " with a space at its end.
        E.OnRushGetUserList = [this](int32_t R, TStr M, const std::vector<TRushUserInfo> &A) {
            std::string S = "UserList " + N(R) + " " + M;
            for (const TRushUserInfo &U : A)
                S += " " + N(U.ExpUserInfo.BaseUserInfo.UserId);
            Note(S);
        };
        // The scripted session sets no answer for this request and expects no such line; an event
        // arriving here would show up as an extra entry and fail its comparison.
        E.OnRushIsDropRet = [this](int32_t, TStr) { Note("IsDropRet"); };
        // Prints the first and the third value of a count, so the entry {1, 0, 40, 1} becomes
        // "1:40". The event has no result code to print.
        E.OnRushGetUserCount = [this](const std::vector<TRushLevelUserCount> &A) {
            std::string S = "UserCount";
            for (const TRushLevelUserCount &C : A)
                S += " " + N(C.Value1) + ":" + N(C.Value3);
            Note(S);
        };
        E.OnRushEnterQueue = [this](int32_t R, TStr M, const TRushLevelBaseInfo &L, const TRushUserInfo &U) {
            Note("EnterQueue " + N(R) + " " + M + " " + N(L.LevelId) + " " + N(U.ExpUserInfo.BaseUserInfo.UserId));
        };
        E.OnRushLeaveQueue = [this](int32_t R, TStr M, const TRushLevelBaseInfo &L) {
            Note("LeaveQueue " + N(R) + " " + M + " " + N(L.LevelId));
        };
        E.OnRushUserSit = [this](int32_t R, TStr M, uint32_t Kind, int32_t Table, int32_t Chair) {
            Note("UserSit " + N(R) + " " + M + " " + N(Kind) + " " + N(Table) + " " + N(Chair));
        };
        E.OnRushRefreshUserInfo = [this](int32_t R, TStr M, const TRushUserInfo &U) {
            Note("Refresh " + N(R) + " " + M + " " + N(U.ExpUserInfo.BaseUserInfo.UserId) + " " + N(U.Rank));
        };
        E.OnRushBroadcast = [this](int32_t R, TStr M, uint32_t A, uint32_t Bv, TStr T) {
            Note("Broadcast " + N(R) + " " + M + " " + N(A) + " " + N(Bv) + " " + T);
        };
        // The size and the four style flags are joined without spaces. Size 9 with bold and italic
        // set and the other two clear gives "91100".
        E.OnRushChat = [this](uint32_t A, uint32_t Bv, TStr T1, TStr T2, const TChatFontStyle &F, TStr T) {
            Note("Chat " + N(A) + " " + N(Bv) + " " + T1 + " " + T2 + " " + F.Name + " " + N(F.Color) + " " +
                 N(F.Size) + N(F.Bold) + N(F.Italic) + N(F.Underline) + N(F.StrikeOut) + " " + T);
        };
        // Copies the bytes while the event runs, since it gets just a pointer and a count. The
        // line holds the length alone; the content is compared through PluginBytes.
        E.OnRushPluginData = [this](uint32_t A, uint32_t Bv, uint32_t Count, const void *Data) {
            const auto *P = static_cast<const uint8_t *>(Data);
            PluginBytes.assign(P, P + Count);
            Note("PluginData " + N(A) + " " + N(Bv) + " " + N(Count));
        };
        E.OnRushEnterMatchNotify = [this](uint32_t A, const TRushUserInfo &U) {
            Note("EnterMatch " + N(A) + " " + N(U.ExpUserInfo.BaseUserInfo.UserId));
        };
        E.OnRushLeaveMatchNotify = [this](uint32_t First, uint32_t Second) {
            Note("LeaveMatch " + N(First) + " " + N(Second));
        };
        E.OnRushUserStateNotify = [this](uint32_t A, uint32_t Bv, uint32_t C, const TRushLevelBaseInfo &L) {
            Note("UserState " + N(A) + " " + N(Bv) + " " + N(C) + " " + N(L.LevelId));
        };
        E.OnRushRaceStateNotify = [this](const std::vector<TRushUserInfo> &Users, uint32_t Starting) {
            Note("RaceState " + N(Users.size()) + " " + N(Starting));
        };
        E.OnRushUserBrokenNotify = [this](uint32_t A, TStr T) { Note("UserBroken " + N(A) + " " + T); };
        E.OnRushForceLeaveNotify = [this](uint32_t A, TStr T1, TStr T2) {
            Note("ForceLeave " + N(A) + " " + T1 + " " + T2);
        };
        // Reports is a flat run of bytes, so the first number is a byte count and the second is
        // the first byte in decimal. Two records of 56 bytes filled with 0x11 print as "112 17".
        // An empty run prints 0 for the byte instead of reading past the end.
        E.OnRushScoreReportNotify = [this](const TByteAry &Reports, uint32_t A, uint32_t Bv) {
            Note("ScoreReport " + N(Reports.size()) + " " + N(Reports.empty() ? 0 : Reports[0]) + " " + N(A) + " " +
                 N(Bv));
        };
        E.OnRushDropRetNotify = [this](const std::vector<TRushUserInfo> &Users, uint32_t A) {
            Note("DropRet " + N(Users.size()) + " " + N(A));
        };
        E.OnRushRaceResultNotify = [this](const TRushUserInfo &U, TStr T) {
            Note("RaceResult " + N(U.ExpUserInfo.BaseUserInfo.UserId) + " " + T);
        };
        E.OnRushRaceResult2Notify = [this](const TRushRaceResult2NotifyPacket &R) {
            Note("RaceResult2 " + N(R.Value1) + " " + R.Text + " " + N(R.Value3) + " " + N(R.Value4) + " " +
                 N(R.Value5) + " " + N(R.Value6) + " " + N(R.User.ExpUserInfo.BaseUserInfo.UserId));
        };
        E.OnRushBroadcastNotify = [this](uint32_t A, uint32_t Bv, TStr T) {
            Note("BroadcastNotify " + N(A) + " " + N(Bv) + " " + T);
        };
    }

    // Pumps until Count events in all arrived.
    bool WaitEvents(size_t Count)
    {
        // Counts the whole list, so a test that wants to count from zero clears Events after
        // authenticating. More events than Count satisfy it too; to rule out extra ones, compare
        // the list itself afterwards.
        return Rig.PumpUntil([&] { return Events.size() >= Count; });
    }

    // Authenticates with an answer of Result; returns the server's id of the
    // connection.
    int Authenticate(int32_t Result = 0)
    {
        // Sets the server's answer anew on each call, before the request goes out. The 7 in Value1
        // comes back as the last number of "Auth 0  7".
        Rig.Server.On(TRushAuthPacket::Command, Answer<TRushAuthAckPacket>([Result](TRushAuthAckPacket &A) {
                          A.Result = Result;
                          A.Message = Result == 0 ? "" : "refused";
                          A.Value1 = 7;
                      }));
        // The rig gets the command to look for, the call that sends the request and a way to read
        // the event count. The count is passed as a function because it changes while the rig
        // waits for the answer.
        return Rig.Authenticate(
            TRushAuthPacket::Command, [&] { B().SendRushAuth(Rig.ServerTcpAddr()); },
            [&] { return Events.size(); });
    }

    // Waits (bounded) until the server has Count connections left open.
    bool ServerConnectionsAre(size_t Count) { return Rig.ServerConnectionsAre(Count); }
    bool ServerConnectionsGone() { return ServerConnectionsAre(0); }

    // Waits (bounded) until the one pending request has been sent and waits
    // for its reply, so that its time-out counts from the present tick.
    bool AwaitingReply() { return Rig.AwaitingReplies(1); }

    std::vector<kit::TReceived> Received(uint32_t Command) { return Rig.Server.Received(Command); }
    bool WaitReceived(uint32_t Command, size_t Count) { return Rig.Server.WaitReceived(Command, Count); }
};

// Runs one connection through its whole life: authentication, nine answered requests, two without
// an answer, thirteen pushes and the loss of the connection. The event lines are compared as one
// ordered list, so a missing, doubled or swapped event fails the test.
TEST(RushService, ScriptedSessionFiresEveryEventInOrderOnTheUiThread)
{
    TRushFixture F;
    kit::TPlatformServer &S = F.Rig.Server;
    // The answers are set before anything is sent, so the server has one ready for whichever
    // request reaches it first. Fields not set here keep their defaults, which is why most of the
    // expected lines show result 0 and an empty message.
    S.On(TRushGetMatchInfoPacket::Command, Answer<TRushGetMatchInfoAckPacket>([](TRushGetMatchInfoAckPacket &A) {
             A.Match.MatchId = 5;
             A.Match.Name = "大奖赛";
             TProductBaseInfo P;
             P.ProductId = 31;
             A.Products.push_back(P);
         }));
    S.On(TRushGetLevelListPacket::Command, Answer<TRushGetLevelListAckPacket>([](TRushGetLevelListAckPacket &A) {
             TRushLevel L;
             L.BaseInfo = Level(1);
             L.Prizes.resize(2);
             A.Levels.push_back(L);
             A.Ints = {4, -5};
         }));
    S.On(TRushGetUserListPacket::Command, Answer<TRushGetUserListAckPacket>([](TRushGetUserListAckPacket &A) {
             A.Users = {User(10001, "player", 1), User(10002, "other", 2)};
         }));
    S.On(TRushGetUserCountPacket::Command, Answer<TRushGetUserCountAckPacket>([](TRushGetUserCountAckPacket &A) {
             A.Counts.push_back({1, 0, 40, 1});
         }));
    // Carries the own user id with 900 beans, so the session record takes the balance over. The
    // broadcast answer further down brings 850, and since it comes later, 850 is what remains.
    S.On(TRushEnterQueuePacket::Command, Answer<TRushEnterQueueAckPacket>([](TRushEnterQueueAckPacket &A) {
             A.LevelBaseInfo = Level(1);
             A.User = User(10001, "player", 900);
         }));
    // The answer sets nothing, yet the event reads "0 12 3": the kind, the table and the chair
    // reported are those of the request.
    S.On(TRushUserSitPacket::Command, Answer<TRushUserSitAckPacket>([](TRushUserSitAckPacket &) {}));
    S.On(TRushRefreshUserInfoPacket::Command,
         Answer<TRushRefreshUserInfoAckPacket>([](TRushRefreshUserInfoAckPacket &A) { A.User = User(10001, "p", 3); }));
    S.On(TRushBroadcastPacket::Command,
         Answer<TRushBroadcastAckPacket>([](TRushBroadcastAckPacket &A) { A.GameBeans = 850; }));
    S.On(TRushLeaveQueuePacket::Command, Answer<TRushLeaveQueueAckPacket>([](TRushLeaveQueueAckPacket &A) {
             A.Message = "bye";
             A.LevelBaseInfo = Level(1);
         }));

    // The server's own number for the connection, used to push on it and to close it. It is not
    // the id that the gateway keeps in RushConnection.
    const int Conn = F.Authenticate();
    ASSERT_NE(Conn, 0);
    ASSERT_NE(F.B().RushConnection, 0u);

    // The requests go one after another on the kept connection, and their
    // answers come back in the same order.
    F.B().SendRushGetMatchInfo("m1");
    F.B().SendRushGetLevelList();
    F.B().SendRushGetUserList();
    F.B().SendRushGetUserCount();
    F.B().SendRushEnterQueue(21, 22);
    F.B().SendRushUserSit(0, 12, 3);
    F.B().SendRushRefreshUserInfo(99);
    F.B().SendRushBroadcast(1, 2, "大家好");
    F.B().SendRushLeaveQueue(23);
    const std::vector<uint8_t> Plugin = {1, 2, 3, 250};
    // Neither this request nor the next one leads to an event here, so the count of events cannot
    // tell when they have arrived.
    F.B().SendRushPluginData(41, 42, static_cast<uint32_t>(Plugin.size()), Plugin.data());
    F.B().SendRushIsDropRet();
    // The authentication and the nine answered requests make ten events.
    ASSERT_TRUE(F.WaitEvents(10));
    // Waits on the server's log for the two requests without an event. The drop query was sent
    // last on the same connection, so once it is the last entry the plug-in data before it has
    // been read too. The check for an empty log has to come before back().
    ASSERT_TRUE(S.WaitLog([](const std::vector<kit::TReceived> &Log) {
        return !Log.empty() && Log.back().CommandId == TRushIsDropRetPacket::Command;
    }));
    EXPECT_EQ(F.B().SelfInfo->BaseUserInfo.GameBeans, 850); // the enter-queue user's 900, then the broadcast's 850

    // Pushes of every kind on the connection.
    auto Push = [&](kit::TOutPacket Out) { ASSERT_TRUE(S.PushTcp(Conn, std::move(Out))); };
    // The event hands the two values over in the opposite order to the packet: Value1 7 and Value2
    // 9 give "LeaveMatch 9 7".
    Push(kit::MakeOut<TRushLeaveMatchNotifyPacket>([](TRushLeaveMatchNotifyPacket &P) {
        P.Value1 = 7;
        P.Value2 = 9;
    }));
    Push(kit::MakeOut<TRushChatPacket>([](TRushChatPacket &P) {
        P.Value1 = 1;
        P.Value2 = 2;
        P.Text1 = "甲";
        P.Text2 = "乙";
        P.Font = {"Tahoma", 255, 9, 1, 1, 1, 1}; // underline and strike-out are not on the wire
        P.Text = "你好";
    }));
    Push(kit::MakeOut<TRushPluginDataPacket>([](TRushPluginDataPacket &P) {
        P.Value1 = 3;
        P.Value2 = 4;
        P.Payload = {9, 8, 7};
    }));
    Push(kit::MakeOut<TRushEnterMatchNotifyPacket>([](TRushEnterMatchNotifyPacket &P) {
        P.Value1 = 6;
        P.User = User(10003, "c", 0);
    }));
    Push(kit::MakeOut<TRushUserStateNotifyPacket>([](TRushUserStateNotifyPacket &P) {
        P.Value1 = 1;
        P.Value2 = 2;
        P.Value3 = 3;
        P.LevelBaseInfo = Level(4);
    }));
    Push(kit::MakeOut<TRushRaceStateNotifyPacket>([](TRushRaceStateNotifyPacket &P) {
        P.Starting = 1;
        P.Users = {User(1, "a", 0), User(2, "b", 0)};
    }));
    Push(kit::MakeOut<TRushUserBrokenNotifyPacket>([](TRushUserBrokenNotifyPacket &P) {
        P.Value1 = 5;
        P.Text = "断线";
    }));
    Push(kit::MakeOut<TRushForceLeaveNotifyPacket>([](TRushForceLeaveNotifyPacket &P) {
        P.Value1 = 6;
        P.Text1 = "x";
        P.Text2 = "y";
    }));
    // Two whole records, 2 * 56 = 112 bytes, because the event reports the length in bytes and not
    // in records.
    Push(kit::MakeOut<TRushScoreReportNotifyPacket>([](TRushScoreReportNotifyPacket &P) {
        P.Reports.assign(2 * RushScoreReportSize, 0x11);
        P.Value2 = 1;
        P.Value3 = 77;
    }));
    Push(kit::MakeOut<TRushDropRetNotifyPacket>([](TRushDropRetNotifyPacket &P) {
        P.Users = {User(1, "a", 0)};
        P.Value2 = 2;
    }));
    Push(kit::MakeOut<TRushRaceResultNotifyPacket>([](TRushRaceResultNotifyPacket &P) {
        P.User = User(10001, "player", 0);
        P.Text = "第一名";
    }));
    // The values differ from one another so that swapped fields would show. -5 needs a signed
    // field, and 6000000000 lies above 4294967296, so a field cut to 32 bits would print
    // 1705032704 instead.
    Push(kit::MakeOut<TRushRaceResult2NotifyPacket>([](TRushRaceResult2NotifyPacket &P) {
        P.Value1 = 1;
        P.Text = "t";
        P.Value3 = 3;
        P.Value4 = 4;
        P.Value5 = -5;
        P.Value6 = 6000000000LL;
        P.User = User(10001, "player", 0);
    }));
    Push(kit::MakeOut<TRushBroadcastNotifyPacket>([](TRushBroadcastNotifyPacket &P) {
        P.Value1 = 8;
        P.Value2 = 9;
        P.Text = "喇叭";
    }));
    // Ten events from before and thirteen pushes make 23.
    ASSERT_TRUE(F.WaitEvents(23));
    F.B().CheckRushConnection(); // still connected: nothing to report
    // WaitEvents accepts more than it was asked for, so the exact count is checked here, after the
    // call that must not add a line.
    EXPECT_EQ(F.Events.size(), 23u);

    // The server goes away; the frames' timer check reports it.
    S.CloseConnection(Conn);
    // The check runs in each round of pumping because the gateway notices the closed connection at
    // some later round. The count is read right after the check, so the loop ends in the round
    // that reports the loss and a second check adds no second "Disconnect".
    ASSERT_TRUE(F.Rig.PumpUntil([&] {
        F.B().CheckRushConnection();
        return F.Events.size() >= 24;
    }));

    const std::vector<std::string> Expected = {
        "Auth 0  7",
        "MatchInfo 0  5 大奖赛 1 31",
        "LevelList 0  1 L1/2 4 -5",
        "UserList 0  10001 10002",
        "UserCount 1:40",
        "EnterQueue 0  1 10001",
        "UserSit 0  0 12 3",
        "Refresh 0  10001 8",
        "Broadcast 0  1 2 大家好",
        "LeaveQueue 0 bye 1",
        "LeaveMatch 9 7",
        "Chat 1 2 甲 乙 Tahoma 255 91100 你好",
        "PluginData 3 4 3",
        "EnterMatch 6 10003",
        "UserState 1 2 3 4",
        "RaceState 2 1",
        "UserBroken 5 断线",
        "ForceLeave 6 x y",
        "ScoreReport 112 17 1 77",
        "DropRet 1 2",
        "RaceResult 10001 第一名",
        "RaceResult2 1 t 3 4 -5 6000000000 10001",
        "BroadcastNotify 8 9 喇叭",
        "Disconnect",
    };
    // Stops the test on a different length, since the loop below reads Events by the index of
    // Expected.
    ASSERT_EQ(F.Events.size(), Expected.size());
    for (size_t I = 0; I < Expected.size(); ++I)
        EXPECT_EQ(F.Events[I], Expected[I]) << I << ": " << kit::Utf8(F.Events[I]);
    EXPECT_EQ(F.OffThread, 0);
    // These are the bytes the server pushed; the ones the gateway sent are compared in the decoded
    // request further down.
    EXPECT_EQ(F.PluginBytes, (std::vector<uint8_t>{9, 8, 7}));

    // The requests as the server read them.
    TRushAuthPacket Auth;
    // at(0) throws if the server got no such request, so a missing one fails the test instead of
    // reading past the end of the list.
    ASSERT_TRUE(F.Received(TRushAuthPacket::Command).at(0).Decode(Auth));
    EXPECT_EQ(Auth.UserId, 10001u);
    EXPECT_EQ(Auth.PasswordDigest, std::string(32, 'D'));
    EXPECT_EQ(Auth.MACAddress, GetMACAddress());
    TRushGetMatchInfoPacket Info;
    ASSERT_TRUE(F.Received(TRushGetMatchInfoPacket::Command).at(0).Decode(Info));
    EXPECT_EQ(Info.UserId, 10001u);
    EXPECT_EQ(Info.Text, "m1");
    TRushEnterQueuePacket Queue;
    ASSERT_TRUE(F.Received(TRushEnterQueuePacket::Command).at(0).Decode(Queue));
    EXPECT_EQ(Queue.UserId, 10001u);
    // The two arguments of SendRushEnterQueue land in Value2 and Value3, behind the user id that
    // the gateway adds from the session record.
    EXPECT_EQ(Queue.Value2, 21u);
    EXPECT_EQ(Queue.Value3, 22u);
    TRushUserSitPacket Sit;
    ASSERT_TRUE(F.Received(TRushUserSitPacket::Command).at(0).Decode(Sit));
    EXPECT_EQ(Sit.SitKind, 0);
    EXPECT_EQ(Sit.Table, 12);
    EXPECT_EQ(Sit.Chair, 3);
    TRushLeaveQueuePacket Leave;
    ASSERT_TRUE(F.Received(TRushLeaveQueuePacket::Command).at(0).Decode(Leave));
    EXPECT_EQ(Leave.Value2, 23u);
    TRushRefreshUserInfoPacket Refresh;
    ASSERT_TRUE(F.Received(TRushRefreshUserInfoPacket::Command).at(0).Decode(Refresh));
    EXPECT_EQ(Refresh.Value1, 99u);
    TRushPluginDataPacket Data;
    ASSERT_TRUE(F.Received(TRushPluginDataPacket::Command).at(0).Decode(Data));
    EXPECT_EQ(Data.Value1, 41u);
    EXPECT_EQ(Data.Value2, 42u);
    EXPECT_EQ(Data.Payload, Plugin);
    TRushIsDropRetPacket Drop;
    ASSERT_TRUE(F.Received(TRushIsDropRetPacket::Command).at(0).Decode(Drop));
    EXPECT_EQ(Drop.UserId, 10001u);
    for (const kit::TReceived &R : S.Log())
        EXPECT_EQ(R.Connection, Conn) << std::hex << R.CommandId; // one kept connection for everything

    // The server has already gone, but the field still holds the old id until this call sets it to
    // 0.
    F.B().CloseRushConnection();
    EXPECT_EQ(F.B().RushConnection, 0u);
}

// Checks both ends: the gateway must drop the first id from its driver, and the server must be
// left with the second connection alone.
TEST(RushService, AnotherAuthenticationClosesTheKeptConnectionFirst)
{
    TRushFixture F;
    const int First = F.Authenticate();
    const TConnectionId FirstId = F.B().RushConnection;
    ASSERT_NE(FirstId, 0u);
    const int Second = F.Authenticate();
    ASSERT_NE(Second, First);
    EXPECT_NE(F.B().RushConnection, 0u);
    EXPECT_NE(F.B().RushConnection, FirstId);
    EXPECT_FALSE(F.Rig.Driver().HasConnection(FirstId));
    // The server may see the first connection close a little later than the gateway does, so this
    // waits before the list of open connections is compared.
    ASSERT_TRUE(F.ServerConnectionsAre(1));
    EXPECT_EQ(F.Rig.Server.OpenConnections(), std::vector<int>{Second});
    F.B().CloseRushConnection();
    EXPECT_TRUE(F.ServerConnectionsGone());
}

// Enter-queue and broadcast answers that pass their checks change the
// session record whatever their result (a refused broadcast carries the
// server's current balance); a damaged one changes nothing.
TEST(RushService, AnswersThatUnpackChangeTheSessionRecord)
{
    struct TCase
    {
        const char *Name;
        // The result put into both answers. A nonzero one also changes their message from "ok" to
        // "full".
        int32_t Result;
        kit::TAnswerMode Mode;
        uint32_t RecordId; // whose user record the queue answer carries
        bool Changes;      // the queue answer's record replaces the own
        // Kept apart from Changes because a broadcast answer carries a balance and no user record:
        // with RecordId 10002 the queue answer is ignored while the broadcast still sets 850.
        bool BroadcastChanges;
        const char *EnterQueue;
        const char *Broadcast;
    };
    // A damaged answer reads as a fresh one: none of its fields shows. A
    // queue answer carrying someone else's record (a refusal may carry an
    // empty one) leaves the own record as it was.
    const TCase Cases[] = {
        {"success", 0, kit::TAnswerMode::Normal, 10001, true, true, "EnterQueue 0 ok 2 10001",
         "Broadcast 0 ok 1 2 hi"},
        {"refused", 2, kit::TAnswerMode::Normal, 10001, true, true, "EnterQueue 2 full 2 10001",
         "Broadcast 2 full 1 2 hi"},
        {"refused with -1", -1, kit::TAnswerMode::Normal, 10001, true, true, "EnterQueue -1 full 2 10001",
         "Broadcast -1 full 1 2 hi"},
        {"refused with an empty record", 5, kit::TAnswerMode::Normal, 0, false, true, "EnterQueue 5 full 2 0",
         "Broadcast 5 full 1 2 hi"},
        {"another user's record", 0, kit::TAnswerMode::Normal, 10002, false, true, "EnterQueue 0 ok 2 10002",
         "Broadcast 0 ok 1 2 hi"},
        {"damaged", 0, kit::TAnswerMode::BadChecksum, 10001, false, false, "EnterQueue -1  0 0",
         "Broadcast -1  1 2 hi"},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new fixture per case brings back "player" and 500 beans, so a record changed by one
        // case cannot hide a failure in the next.
        TRushFixture F;
        F.Authenticate();
        // Drops the "Auth" line, so the two answers below are events 1 and 2.
        F.Events.clear();
        const int32_t Result = C.Result;
        const uint32_t RecordId = C.RecordId;
        F.Rig.Server.On(TRushEnterQueuePacket::Command,
                        Answer<TRushEnterQueueAckPacket>([Result, RecordId](TRushEnterQueueAckPacket &A) {
                            A.Result = Result;
                            A.Message = Result ? "full" : "ok";
                            A.LevelBaseInfo = Level(2);
                            // A RecordId of 0 stands for the empty record. Its user id of 0
                            // differs from 10001, so the own record must stay, and the event shows
                            // the 0.
                            A.User = RecordId ? User(RecordId, "renamed", 900) : TRushUserInfo();
                        }),
                        C.Mode);
        F.Rig.Server.On(TRushBroadcastPacket::Command,
                        Answer<TRushBroadcastAckPacket>([Result](TRushBroadcastAckPacket &A) {
                            A.Result = Result;
                            A.Message = Result ? "full" : "ok";
                            A.GameBeans = 850;
                        }),
                        C.Mode);
        F.B().SendRushEnterQueue(1, 2);
        ASSERT_TRUE(F.WaitEvents(1));
        EXPECT_EQ(F.B().SelfInfo->GetUserID(), 10001u);
        EXPECT_EQ(F.B().SelfInfo->GetUserName(), C.Changes ? "renamed" : "player");
        EXPECT_EQ(F.B().SelfInfo->BaseUserInfo.GameBeans, C.Changes ? 900 : 500);
        // Puts the balance back so that the broadcast is judged by itself: after a queue answer
        // that set 900, the record has to start from 500 again for the next check to mean the same
        // in all cases.
        F.B().SelfInfo->BaseUserInfo.GameBeans = 500;
        F.B().SendRushBroadcast(1, 2, "hi");
        ASSERT_TRUE(F.WaitEvents(2));
        EXPECT_EQ(F.B().SelfInfo->BaseUserInfo.GameBeans, C.BroadcastChanges ? 850 : 500);
        // The damaged broadcast still prints "1 2 hi", since the event takes these from the
        // request; from the answer it shows just the result -1 and an empty message.
        EXPECT_EQ(F.Events, (std::vector<std::string>{C.EnterQueue, C.Broadcast}));
    }
}

// Covers two ways to get no count, a refusal and a lost answer. Neither may fire the event, and
// neither may block the requests that follow.
TEST(RushService, UserCountFiresOnlyForSuccess)
{
    TRushFixture F;
    F.Authenticate();
    F.Events.clear();
    F.Rig.Server.On(TRushGetUserCountPacket::Command,
                    Answer<TRushGetUserCountAckPacket>([](TRushGetUserCountAckPacket &A) { A.Result = 1; }));
    F.B().SendRushGetUserCount();
    // The authentication and the first count request make two log entries. Waiting for both keeps
    // the change to a silent server from affecting the first request.
    ASSERT_TRUE(F.Rig.Server.WaitLogCount(2));
    // A silent server: the answer is lost after 30000 ms.
    F.Rig.Server.SetMode(TRushGetUserCountPacket::Command, kit::TAnswerMode::Silent);
    F.B().SendRushGetUserCount();
    // The fake clock may move only once the request is waiting for its reply; moved earlier, the
    // advance would not count towards the time-out.
    ASSERT_TRUE(F.AwaitingReply());
    F.Rig.Advance(THvNetBusiness::TcpReplyTimeoutMs + 1);
    // A later request still goes through: nothing hangs on the connection.
    F.Rig.Server.On(TRushGetUserListPacket::Command,
                    Answer<TRushGetUserListAckPacket>([](TRushGetUserListAckPacket &) {}));
    F.B().SendRushGetUserList();
    ASSERT_TRUE(F.WaitEvents(1));
    // A count event from either request would stand in this list as well, so the comparison of the
    // whole list proves that none fired.
    EXPECT_EQ(F.Events, std::vector<std::string>{"UserList 0 "});
}

// No authentication takes place, so RushConnection is still 0. Requests, the check and the close
// must then pass quietly; joining the queue is the one call that answers with an event.
TEST(RushService, WithoutConnectionNothingIsSentAndEnterQueueReportsFailure)
{
    TRushFixture F;
    THvNetBusiness &B = F.B();
    const std::vector<uint8_t> Data(4, 1);
    B.SendRushGetMatchInfo("x");
    B.SendRushGetLevelList();
    B.SendRushGetUserList();
    B.SendRushGetUserCount();
    B.SendRushLeaveQueue(1);
    B.SendRushUserSit(0, 1, 2);
    B.SendRushRefreshUserInfo(1);
    B.SendRushBroadcast(1, 2, "x");
    B.SendRushIsDropRet();
    B.SendRushPluginData(1, 2, 4, Data.data());
    B.CheckRushConnection();
    B.CloseRushConnection();
    EXPECT_TRUE(F.Events.empty());
    // The failure arrives after the call returned, as an answer would.
    B.SendRushEnterQueue(1, 2);
    // Still empty straight after the call, because the failure is delivered while the events are
    // pumped and not from inside SendRushEnterQueue.
    EXPECT_TRUE(F.Events.empty());
    ASSERT_TRUE(F.WaitEvents(1));
    // Result -1 with an empty message, a level of 0 and a user of 0. The empty user record must
    // not replace the own one, which the next line checks.
    EXPECT_EQ(F.Events, std::vector<std::string>{"EnterQueue -1  0 0"});
    EXPECT_EQ(B.SelfInfo->GetUserName(), "player");
    // Gives a stray message time to turn up before the log is read. The log must be empty
    // altogether, as not even an authentication was sent.
    F.Rig.Advance(10);
    EXPECT_EQ(F.Rig.Server.LogCount(), 0u);
}

TEST(RushService, PluginDataUpToItsLimitIsSentAndLongerIsRefused)
{
    TRushFixture F;
    F.Authenticate();
    std::vector<uint8_t> Data(PluginDataMaxSize + 1);
    // A changing pattern instead of one repeated byte, so lost or shifted data would show. The
    // cast keeps the low 8 bits: index 37 gives 259 and is stored as 3.
    for (size_t I = 0; I < Data.size(); ++I)
        Data[I] = static_cast<uint8_t>(I * 7);
    // The refusal comes as an exception from the call itself, so it can be caught here without
    // pumping. The line after the call is reached only if nothing was thrown.
    try {
        F.B().SendRushPluginData(1, 2, PluginDataMaxSize + 1, Data.data());
        ADD_FAILURE() << "no exception";
    } catch (const vcl::Exception &E) {
        EXPECT_EQ(std::string(E.what()), "数据包打包错误");
    }
    F.B().SendRushPluginData(1, 2, PluginDataMaxSize, Data.data());
    // The authentication and the accepted data make two entries. The refused block must not be
    // among them, which the count of 1 below confirms.
    ASSERT_TRUE(F.Rig.Server.WaitLogCount(2));
    auto Sent = F.Received(TRushPluginDataPacket::Command);
    ASSERT_EQ(Sent.size(), 1u);
    TRushPluginDataPacket P;
    ASSERT_TRUE(Sent[0].Decode(P));
    // Data is one byte longer than the limit, so its last byte is left out of the comparison.
    EXPECT_EQ(P.Payload, std::vector<uint8_t>(Data.begin(), Data.end() - 1));
    EXPECT_NE(F.B().RushConnection, 0u);
}

// Plug-in data with any length the test chooses, up to the wire's own rules.
class TRawPluginData : public TBizTcpPacket
{
public:
    // Shares the command of the real message, so the gateway unpacks these bytes as plug-in data.
    // The layout must match that message: two values, the length, then the bytes.
    ZU_MESSAGE(TRawPluginData, TRushPluginDataPacket::Command)
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;
    uint32_t Length = 0;
    std::vector<uint8_t> Bytes;

    // The order of these calls is the order on the wire. The length is a plain field here, so a
    // test can go past the limit that the real packet enforces when it is packed.
    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
        v(Length);
        v.Block(Bytes, 1, false);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};
ZU_PACKET_DEFINE(TRawPluginData)

kit::TOutPacket RawPluginData(uint32_t Length)
{
    // The length field and the number of bytes agree, so when a block of 65537 is turned down, its
    // size is the reason and not a mismatch between the two.
    return kit::MakeOut<TRawPluginData>([Length](TRawPluginData &P) {
        P.Value1 = 1;
        P.Value2 = 2;
        P.Length = Length;
        P.Bytes.assign(Length, 0x5A);
    });
}

// A push that does not unpack closes the connection and fires nothing; the
// field stays, so CheckRushConnection and the next request report the loss.
// An unknown one changes nothing.
TEST(RushService, DamagedPushClosesTheConnectionAndTheChecksReportIt)
{
    struct TCase
    {
        const char *Name;
        // A function instead of a finished packet, so the packet is built when its case runs and
        // can be moved straight into the push.
        std::function<kit::TOutPacket()> Make;
    };
    const TCase Cases[] = {
        {"body of another message",
         [] {
             // The content has the two values of a leave message, but the command changed below
             // announces a value and a whole user record, so unpacking runs out of data.
             kit::TOutPacket Out = kit::MakeOut<TRushLeaveMatchNotifyPacket>();
             Out.CommandId = TRushEnterMatchNotifyPacket::Command;
             return Out;
         }},
        {"plug-in data one byte over", [] { return RawPluginData(PluginDataMaxSize + 1); }},
        {"score report count beyond the data",
         [] {
             // Three records would need 3 * 56 = 168 bytes after the count, far more than this
             // small packet has left.
             kit::TOutPacket Out = kit::MakeOut<TRushLeaveMatchNotifyPacket>([](TRushLeaveMatchNotifyPacket &P) {
                 P.Value1 = 3; // read as the count of three 56-byte records
             });
             Out.CommandId = TRushScoreReportNotifyPacket::Command;
             return Out;
         }},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        TRushFixture F;
        const int Conn = F.Authenticate();
        // Kept to show later that the field still holds this same id after the connection has
        // gone.
        const TConnectionId Id = F.B().RushConnection;
        F.Events.clear();

        // Unknown command first: nothing happens, the connection stays.
        kit::TOutPacket Unknown = kit::MakeOut<TRushLeaveMatchNotifyPacket>();
        Unknown.CommandId = 0x60FF;
        ASSERT_TRUE(F.Rig.Server.PushTcp(Conn, std::move(Unknown)));
        // The longest plug-in data still arrives.
        ASSERT_TRUE(F.Rig.Server.PushTcp(Conn, RawPluginData(PluginDataMaxSize)));
        // The plug-in data was pushed after the unknown command on the same connection, so its
        // arrival also proves that the unknown one was passed over and reading went on.
        ASSERT_TRUE(F.WaitEvents(1));
        EXPECT_EQ(F.Events, std::vector<std::string>{"PluginData 1 2 65536"});
        EXPECT_EQ(F.PluginBytes, std::vector<uint8_t>(PluginDataMaxSize, 0x5A));
        EXPECT_EQ(F.B().RushConnection, Id);

        ASSERT_TRUE(F.Rig.Server.PushTcp(Conn, C.Make()));
        // The connection closes; the field stays, so the checks see the loss.
        ASSERT_TRUE(F.Rig.PumpUntil([&] { return F.Rig.Server.OpenConnections().empty(); }));
        EXPECT_EQ(F.B().RushConnection, Id);
        EXPECT_EQ(F.Events.size(), 1u);
        // Reports the loss before it returns, so the new line can be compared without pumping.
        F.B().CheckRushConnection();
        EXPECT_EQ(F.Events, (std::vector<std::string>{"PluginData 1 2 65536", "Disconnect"}));
        // A request on the lost connection reports the loss a second time instead of sending. The
        // server's log, checked below, holds no level-list request.
        F.B().SendRushGetLevelList();
        ASSERT_TRUE(F.WaitEvents(3));
        EXPECT_EQ(F.Events[2], "Disconnect");
        EXPECT_EQ(F.Received(TRushGetLevelListPacket::Command).size(), 0u);
        F.B().CloseRushConnection();
        EXPECT_FALSE(F.Rig.Driver().HasConnection(Id));
    }
}

// The server breaks off in the middle of its reply, so the request can no longer get an answer.
// The loss must be reported once, and no "LevelList" line may come with it.
TEST(RushService, ConnectionLostDuringARequestFiresDisconnectInsteadOfTheAnswer)
{
    TRushFixture F;
    F.Authenticate();
    F.Events.clear();
    F.Rig.Server.On(TRushGetLevelListPacket::Command,
                    Answer<TRushGetLevelListAckPacket>([](TRushGetLevelListAckPacket &) {}),
                    kit::TAnswerMode::CloseMidMessage);
    F.B().SendRushGetLevelList();
    ASSERT_TRUE(F.WaitEvents(1));
    // Leaves time for a late answer or a second report to arrive, so the exact comparison that
    // follows would catch it.
    F.Rig.Advance(10);
    EXPECT_EQ(F.Events, std::vector<std::string>{"Disconnect"});
    // The connection stays stored until the area closes it.
    EXPECT_NE(F.B().RushConnection, 0u);
    F.B().CloseRushConnection();
    EXPECT_EQ(F.B().RushConnection, 0u);
}

} // namespace
