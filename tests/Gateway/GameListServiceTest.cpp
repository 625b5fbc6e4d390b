// The GameList service end to end: the catalogue, web, service and filter
// requests (one TCP connection each), the user-number query and push, and
// the game-list manager fed from what the server answered.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GatewayRig.h"
#include "HvGameListMgr.h"
#include "PlatformServerDemo.h"
#include "TestUtil.h"
#include "ZuGameListPacket.h"
#include "ZuLoginPacket.h"

using namespace zu;
using kit::TGatewayRig;

namespace {

// What one answer event carried, in a form the cases compare.
struct TGot
{
    // Record raises this while it overwrites the other fields, so a test that sends the same
    // request again can tell a new event from the old result.
    int Calls = 0;
    int32_t Result = 0;
    uint32_t Query = 0;  // the request's own id the event hands back
    std::string Summary; // the answer's contents, item by item
};

// {"a", "b"} becomes "a,b" and an empty list becomes "". The comma depends on the text so far, not
// on the position, so an empty first item leaves no leading comma.
std::string Join(const std::vector<std::string> &Items)
{
    std::string S;
    for (const auto &I : Items)
        S += (S.empty() ? "" : ",") + I;
    return S;
}

// One record per event, keyed by the event's name.
struct TEvents
{
    std::map<std::string, TGot> Got;
    int Total = 0;

    void Record(const std::string &Name, int32_t Result, uint32_t Query, const std::string &Summary)
    {
        // Indexing creates a zeroed record for a name seen for the first time. Tests may therefore
        // look up an event before it has fired and find Calls at 0.
        TGot &G = Got[Name];
        ++G.Calls;
        G.Result = Result;
        G.Query = Query;
        G.Summary = Summary;
        ++Total;
    }

    // The names given to Record here must match the Event names in Requests(), since the tests use
    // those to find the record. The handlers keep a pointer to this object, so it must stay where
    // it is while they are set.
    void Listen(THvNetEventDisper &D)
    {
        D.OnGetBtGameList = [this](int32_t R, const TBtGameRecordAry &A) {
            std::vector<std::string> S;
            // Each game shows its name, number of areas and number of links: one game with two
            // areas and one link gives "红警/2/1".
            for (const auto &G : A)
                S.push_back(G.Game.GameName + "/" + std::to_string(G.Areas.size()) + "/" +
                            std::to_string(G.Links.size()));
            // This event hands back no request id, so 0 is recorded, and the matching request case
            // expects 0 as well.
            Record("BtGameList", R, 0, Join(S));
        };
        // Two lists share one summary, catalogue names first and game keys after them, which is
        // the order the expected text follows.
        D.OnGetCdCatalog = [this](int32_t R, const TCdCatalogRecordAry &A, const TCdGameRecordAry &B) {
            std::vector<std::string> S;
            for (const auto &C : A)
                S.push_back(C.Catalog.Name);
            for (const auto &G : B)
                S.push_back(G.Game.Key);
            Record("CdCatalog", R, 0, Join(S));
        };
        D.OnGetWbCatalog = [this](int32_t R, const std::vector<TWebGameCatalog> &A) {
            std::vector<std::string> S;
            for (const auto &C : A)
                S.push_back(C.Name);
            Record("WbCatalog", R, 0, Join(S));
        };
        D.OnGetWbTypeList = [this](int32_t R, uint32_t Q, const std::vector<TWebGameType> &A,
                                   const std::vector<TWebGameCatalogLink> &B) {
            std::vector<std::string> S;
            for (const auto &T : A)
                S.push_back(T.Name);
            for (const auto &L : B)
                S.push_back(L.Name);
            Record("WbTypeList", R, Q, Join(S));
        };
        D.OnGetWbGameList = [this](int32_t R, uint32_t Q, const std::vector<TWebGameBaseInfo> &A) {
            std::vector<std::string> S;
            for (const auto &G : A)
                S.push_back(G.Name);
            Record("WbGameList", R, Q, Join(S));
        };
        D.OnGetSlCatalog = [this](int32_t R, const std::vector<TServiceLinkCatalog> &A) {
            std::vector<std::string> S;
            for (const auto &C : A)
                S.push_back(C.Name);
            Record("SlCatalog", R, 0, Join(S));
        };
        D.OnGetSlLinkList = [this](int32_t R, uint32_t Q, const std::vector<TServiceLinkBaseInfo> &A) {
            std::vector<std::string> S;
            for (const auto &L : A)
                S.push_back(L.Name);
            Record("SlLinkList", R, Q, Join(S));
        };
        // The flag and the separator are written even when there is no data, so an empty answer
        // reads "0:" here and not "".
        D.OnGetFilterDB = [this](int32_t R, uint32_t Flag, TStr Data) {
            Record("FilterDB", R, 0, std::to_string(Flag) + ":" + Data);
        };
    }
};

// Also fills the service catalogue answer, not just the web one.
TWebGameCatalog Named(uint32_t Id, const std::string &Name)
{
    TWebGameCatalog C;
    C.Id = Id;
    C.Name = Name;
    return C;
}

// Also fills the service link answer, not just the web games.
TWebGameBaseInfo Info(uint32_t Id, const std::string &Name)
{
    TWebGameBaseInfo I;
    I.Id = Id;
    I.Name = Name;
    return I;
}

// One request of the family: how to send it, the server's full answer, the
// event it fires, what that event shows for the full answer, and a check of
// the request's body as the server received it.
struct TRequestCase
{
    const char *Event;
    uint32_t Command;
    std::function<void(THvNetBusiness &)> Send;
    // Takes the result code as a parameter, so the same contents can go out with a success or with
    // a refusal.
    std::function<kit::TOutPacket(int32_t Result)> Answer;
    // The id the event must hand back, or 0 for an event that carries none.
    uint32_t Query;
    std::string Summary;
    std::function<void(const kit::TReceived &)> CheckRequest;
};

// The fill function runs whatever the result is, so a refusal carries the full data too; the
// failure test relies on this. F is copied into the returned function because the parameter ends
// with this call.
template <class TAck, class Fill> std::function<kit::TOutPacket(int32_t)> Ack(Fill F)
{
    return [F](int32_t Result) {
        return kit::MakeOut<TAck>([&](TAck &A) {
            A.Result = Result;
            F(A);
        });
    };
}

// A frame no longer than the header means that the request carried no body at all.
void NoBody(const kit::TReceived &R)
{
    EXPECT_EQ(R.Frame.size(), static_cast<size_t>(TcpHeaderSize)) << R.CommandId;
}

std::vector<TRequestCase> Requests()
{
    std::vector<TRequestCase> C;
    C.push_back({"BtGameList", TGameListGetBtGamelistPacket::Command, [](auto &B) { B.SendGetBtGameList(); },
                 Ack<TGameListGetBtGamelistAckPacket>([](auto &A) {
                     TBtGameRecord G;
                     G.Game.GameName = "红警";
                     G.Areas.resize(2);
                     G.Links.resize(1);
                     A.BtGames.push_back(G);
                 }),
                 0, "红警/2/1", NoBody});
    C.push_back({"CdCatalog", TGameListGetCdCatalogPacket::Command, [](auto &B) { B.SendGetCdCatalog(); },
                 Ack<TGameListGetCdCatalogAckPacket>([](auto &A) {
                     TCdCatalogRecord Cat;
                     Cat.Catalog.Name = "棋类";
                     A.Catalogs.push_back(Cat);
                     TCdGameRecord G;
                     G.Game.Key = "{CHESS}";
                     A.CdGames.push_back(G);
                 }),
                 0, "棋类,{CHESS}", NoBody});
    C.push_back({"WbCatalog", TGameListGetWbCatalogPacket::Command, [](auto &B) { B.SendGetWbCatalog(); },
                 Ack<TGameListGetWbCatalogAckPacket>([](auto &A) {
                     A.Catalogs = {Named(1, "网页"), Named(2, "小游戏")};
                 }),
                 0, "网页,小游戏", NoBody});
    // The catalogue id 0x1234 is checked twice, in the body the server received and in the id the
    // event hands back.
    C.push_back({"WbTypeList", TGameListGetWbTypeListPacket::Command, [](auto &B) { B.SendGetWbTypeList(0x1234); },
                 Ack<TGameListGetWbTypeListAckPacket>([](auto &A) {
                     TWebGameType T;
                     T.Name = "休闲";
                     A.Types.push_back(T);
                     TWebGameCatalogLink L;
                     L.Name = "主页";
                     A.Links.push_back(L);
                 }),
                 0x1234, "休闲,主页",
                 [](const kit::TReceived &R) {
                     TGameListGetWbTypeListPacket P;
                     // Inside a lambda ASSERT_TRUE returns from that lambda alone, so the fields
                     // are not compared after a failed decode, and the calling test goes on to its
                     // next case.
                     ASSERT_TRUE(R.Decode(P));
                     EXPECT_EQ(P.CatalogId, 0x1234u);
                     EXPECT_EQ(P.UserId, 9001u); // the session record's user
                 }});
    C.push_back({"WbGameList", TGameListGetWbGameListPacket::Command, [](auto &B) { B.SendGetWbGameList(77); },
                 Ack<TGameListGetWbGameListAckPacket>([](auto &A) {
                     A.Games = {Info(5, "泡泡"), Info(6, "连连看")};
                 }),
                 77, "泡泡,连连看",
                 [](const kit::TReceived &R) {
                     TGameListGetWbGameListPacket P;
                     ASSERT_TRUE(R.Decode(P));
                     EXPECT_EQ(P.TypeId, 77u);
                 }});
    C.push_back({"SlCatalog", TGameListGetSlCatalogPacket::Command, [](auto &B) { B.SendGetSlCatalog(); },
                 Ack<TGameListGetSlCatalogAckPacket>([](auto &A) { A.Catalogs = {Named(3, "客服")}; }), 0, "客服",
                 NoBody});
    // The largest 32-bit id shows that the value passes through the request and the event without
    // being cut or taken for "none".
    C.push_back({"SlLinkList", TGameListGetSlLinkListPacket::Command, [](auto &B) { B.SendGetSlLinkList(0xFFFFFFFF); },
                 Ack<TGameListGetSlLinkListAckPacket>([](auto &A) { A.Links = {Info(8, "充值")}; }), 0xFFFFFFFF, "充值",
                 [](const kit::TReceived &R) {
                     TGameListGetSlLinkListPacket P;
                     ASSERT_TRUE(R.Decode(P));
                     EXPECT_EQ(P.CatalogId, 0xFFFFFFFFu);
                 }});
    C.push_back({"FilterDB", TGameListGetFilterDBPacket::Command,
                 [](auto &B) { B.SendGetFilterDB("0123456789ABCDEF0123456789ABCDEF"); },
                 Ack<TGameListGetFilterDBAckPacket>([](auto &A) {
                     A.Flag = 1;
                     A.FilterData = "坏词|脏话";
                 }),
                 0, "1:坏词|脏话",
                 [](const kit::TReceived &R) {
                     TGameListGetFilterDBPacket P;
                     ASSERT_TRUE(R.Decode(P));
                     EXPECT_EQ(P.Digest, "0123456789ABCDEF0123456789ABCDEF");
                 }});
    return C;
}

// What a failed request's event shows: -1 and the fields of a fresh answer.
std::string EmptySummary(const TRequestCase &C)
{
    return std::string(C.Event) == "FilterDB" ? "0:" : "";
}

// Tests call this again for the same command with another result or mode, and count on the newer
// script taking the place of the older one.
void Script(kit::TPlatformServer &Server, const TRequestCase &C, int32_t Result,
            kit::TAnswerMode Mode = kit::TAnswerMode::Normal)
{
    // The server's handler gets its own copy of the answer function, so it does not hold a
    // reference into the caller's case.
    auto Make = C.Answer;
    Server.On(
        C.Command,
        [Make, Result](const kit::TReceived &) {
            std::vector<kit::TOutPacket> Out;
            Out.push_back(Make(Result));
            return Out;
        },
        Mode);
}

// Every connection the requests opened is closed again, on both ends.
void ExpectNoConnectionsLeft(TGatewayRig &Rig, const kit::TSocketSet &Sockets)
{
    // The same thing is checked from three sides: the server's open connections, the client's
    // pending TCP tasks, and the sockets this process holds beyond the baseline.
    EXPECT_TRUE(Rig.ServerConnectionsAre(0));
    EXPECT_EQ(Rig.Driver().TcpTasks().Count(), 0);
    EXPECT_EQ(kit::SocketsLeftSince(Sockets), std::vector<std::string>{}); // no socket left behind
}

class GameListService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The check on the WbTypeList request expects this user id in the packet's body, so the
        // two numbers have to change together.
        Rig.Business().SelfInfo->BaseUserInfo.UserId = 9001;
        Events.Listen(*Rig.Events);
        // Taken last, with the rig already up, so the rig's own sockets belong to the baseline and
        // are not reported as left over.
        Sockets = kit::OpenSockets();
    }
    TGatewayRig Rig;
    TEvents Events;
    kit::TSocketSet Sockets;
};

TEST_F(GameListService, EachRequestIsAnsweredOnAConnectionOfItsOwn)
{
    const auto Cases = Requests();
    for (const TRequestCase &C : Cases)
        Script(Rig.Server, C, 0);
    for (const TRequestCase &C : Cases) {
        C.Send(Rig.Business());
        // Waiting for each answer before sending the next request keeps the server's log in the
        // order of the cases, which the comparison by index below needs.
        ASSERT_TRUE(Rig.PumpUntil([&] { return Events.Got[C.Event].Calls == 1; })) << C.Event;
        const TGot &G = Events.Got[C.Event];
        EXPECT_EQ(G.Result, 0) << C.Event;
        EXPECT_EQ(G.Query, C.Query) << C.Event;
        EXPECT_EQ(G.Summary, C.Summary) << C.Event;
    }
    // An event fired twice or under another name would make the total larger than the number of
    // cases.
    EXPECT_EQ(Events.Total, static_cast<int>(Cases.size()));

    // The server logs a request once its answer is out.
    ASSERT_TRUE(Rig.Server.WaitLogCount(Cases.size()));
    const auto Log = Rig.Server.Log();
    ASSERT_EQ(Log.size(), Cases.size());
    std::vector<int> Connections;
    for (size_t I = 0; I < Cases.size(); ++I) {
        EXPECT_EQ(Log[I].Transport, kit::TTransport::Tcp);
        EXPECT_EQ(Log[I].CommandId, Cases[I].Command);
        Cases[I].CheckRequest(Log[I]);
        // Each entry is compared with the connections of all earlier ones, so a connection used
        // again fails even when its two requests are not neighbours.
        for (int Seen : Connections)
            EXPECT_NE(Log[I].Connection, Seen) << Cases[I].Event;
        Connections.push_back(Log[I].Connection);
    }
    ExpectNoConnectionsLeft(Rig, Sockets);
}

TEST_F(GameListService, RefusedOrFailedRequestsReportTheirResult)
{
    struct TFailure
    {
        const char *Name;
        kit::TAnswerMode Mode;
        int32_t ServerResult;
        bool RefuseConnections;
        int32_t Expected; // 1 below: the server's code with its data
    };
    // Just the first row brings a code from the server, and 5 reaches the event unchanged. In the
    // other rows no whole answer arrives, and the client reports its own -1 even though the script
    // says 0.
    const TFailure Failures[] = {
        {"server says no", kit::TAnswerMode::Normal, 5, false, 5},
        {"damaged answer", kit::TAnswerMode::BadChecksum, 0, false, -1},
        {"half an answer", kit::TAnswerMode::CloseMidMessage, 0, false, -1},
        {"connection refused", kit::TAnswerMode::Normal, 0, true, -1},
    };
    const auto Cases = Requests();
    for (const TFailure &F : Failures) {
        Rig.Server.SetRefuseConnections(F.RefuseConnections);
        for (const TRequestCase &C : Cases) {
            Script(Rig.Server, C, F.ServerResult, F.Mode);
            // The records keep their values from one kind of failure to the next, so waiting for
            // any call would succeed at once on old data. The wait is for the count to grow.
            const int Before = Events.Got[C.Event].Calls;
            C.Send(Rig.Business());
            ASSERT_TRUE(Rig.PumpUntil([&] { return Events.Got[C.Event].Calls > Before; })) << F.Name << C.Event;
            const TGot &G = Events.Got[C.Event];
            EXPECT_EQ(G.Result, F.Expected) << F.Name << " " << C.Event;
            // The id comes back even when no answer arrived, so it must be taken from the request
            // and not from the reply.
            EXPECT_EQ(G.Query, C.Query) << F.Name << " " << C.Event;
            // A refusal with data passes the data on; a failure has none.
            EXPECT_EQ(G.Summary, F.Expected == -1 ? EmptySummary(C) : C.Summary) << F.Name << " " << C.Event;
        }
    }
    Rig.Server.SetRefuseConnections(false);
    ExpectNoConnectionsLeft(Rig, Sockets);
}

TEST_F(GameListService, SilentServerTimesOutAfterThirtySeconds)
{
    const auto Cases = Requests();
    for (const TRequestCase &C : Cases) {
        Script(Rig.Server, C, 0, kit::TAnswerMode::Silent);
        C.Send(Rig.Business());
    }
    // All requests are pending together here, unlike in the test above. The clock may move only
    // when each is waiting for its reply, or some would time out later than others.
    ASSERT_TRUE(Rig.AwaitingReplies(Cases.size()));
    // One second short of the limit nothing may fire. The 1001 below then brings the total to one
    // millisecond past it.
    Rig.Advance(THvNetBusiness::TcpReplyTimeoutMs - 1000);
    EXPECT_EQ(Events.Total, 0);
    // The requests are out; the server's thread takes their connections in
    // its own time: none is closed before the time-out.
    EXPECT_TRUE(Rig.ServerConnectionsAre(Cases.size())) << Rig.Server.OpenConnections().size();
    Rig.Advance(1001);
    ASSERT_TRUE(Rig.PumpUntil([&] { return Events.Total == static_cast<int>(Cases.size()); }));
    for (const TRequestCase &C : Cases) {
        const TGot &G = Events.Got[C.Event];
        EXPECT_EQ(G.Calls, 1) << C.Event;
        EXPECT_EQ(G.Result, -1) << C.Event;
        EXPECT_EQ(G.Query, C.Query) << C.Event;
        EXPECT_EQ(G.Summary, EmptySummary(C)) << C.Event;
    }
    ExpectNoConnectionsLeft(Rig, Sockets);
}

TEST_F(GameListService, WithoutAGameListServerTheRequestsRaise)
{
    // With no address for this service the requests have nowhere to go and must fail at the call
    // itself, not through an event.
    Rig.Manager->AddrManager->GameList().Clear();
    auto Cases = Requests();
    // The user-number query goes by UDP and is not among Requests(), so it is added by hand. Its
    // answer and check stay empty, as this test calls nothing but Send.
    TRequestCase Query{"UserNum", 0, [](auto &B) { B.SendGetGameUserNum(1); }, {}, 0, "", {}};
    Cases.push_back(Query);
    for (const TRequestCase &C : Cases) {
        try {
            C.Send(Rig.Business());
            // Reached when Send returns normally. Without it a request that wrongly went through
            // would pass unnoticed.
            ADD_FAILURE() << C.Event << ": no exception";
        } catch (const vcl::Exception &E) {
            EXPECT_EQ(std::string(E.what()), "未选定服务器。") << C.Event;
        }
    }
    // Moving past the time-out shows that the raised requests left nothing pending: no late event
    // fires, and the server has logged nothing.
    Rig.Advance(THvNetBusiness::TcpReplyTimeoutMs + 1);
    EXPECT_EQ(Events.Total, 0);
    EXPECT_EQ(Rig.Server.LogCount(), 0u);
}

// Kind 0 is for battle areas and any other kind for card areas, as the manager test below hands
// them on. Each pair is an area id and its number of users.
kit::TOutPacket UserNums(uint8_t Kind, const TAreaUserNumInfoAry &Pairs)
{
    return kit::MakeOut<TGameListUserNumNotifyPacket>([&](TGameListUserNumNotifyPacket &P) {
        P.Kind = Kind;
        P.UserNums = Pairs;
    });
}

TEST_F(GameListService, UserNumberQueryIsOneDatagramAndThePushFiresItsEvent)
{
    std::vector<std::pair<uint32_t, TAreaUserNumInfoAry>> Pushed;
    Rig.Events->OnGameListUserNumNotify = [&](uint32_t Kind, const TAreaUserNumInfoAry &A) {
        Pushed.emplace_back(Kind, A);
    };
    for (uint8_t Kind : {uint8_t(1), uint8_t(0)}) {
        Rig.Server.ClearLog();
        Rig.Business().SendGetGameUserNum(Kind);
        ASSERT_TRUE(Rig.Server.WaitLogCount(1));
        // Time for a repeat to go out, if there were one. Copies staying at 1 shows that the query
        // is sent once and not again for want of a reply.
        Rig.Advance(3000);
        const auto Log = Rig.Server.Log();
        ASSERT_EQ(Log.size(), 1u);
        EXPECT_EQ(Log[0].Transport, kit::TTransport::Udp);
        EXPECT_EQ(Log[0].CommandId, TGameListGetUserNumPacket::Command);
        EXPECT_EQ(Log[0].Copies, 1);
        // The query goes out under this sender id although the session's user is 9001.
        EXPECT_EQ(Log[0].SenderId, 0xFFFFFFFFu);
        TGameListGetUserNumPacket P;
        ASSERT_TRUE(Log[0].Decode(P));
        EXPECT_EQ(P.Kind, Kind);
    }
    EXPECT_EQ(Events.Total, 0);
    EXPECT_TRUE(Pushed.empty());
    // No task remains, because the query does not wait for a reply; the numbers come as a push of
    // their own.
    EXPECT_EQ(Rig.Driver().UdpTasks().Count(), 0);

    const uint16_t Port = Rig.ClientUdpPort();
    kit::TPlatformServer Stranger;
    Stranger.Start();
    // A second server, on the same host but not the one the client uses, pushes first. If its 999
    // were accepted it would be the first entry, or a third one, and the checks below would fail.
    ASSERT_TRUE(Stranger.PushUdp(UserNums(1, {{1, 999}}), "127.0.0.1", Port));
    ASSERT_TRUE(Rig.Server.PushUdp(UserNums(1, {{11, 5}, {12, 7}}), "127.0.0.1", Port));
    ASSERT_TRUE(Rig.Server.PushUdp(UserNums(0, {}), "127.0.0.1", Port));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Pushed.size() >= 2; }));
    ASSERT_EQ(Pushed.size(), 2u);
    EXPECT_EQ(Pushed[0].first, 1u);
    EXPECT_EQ(Pushed[0].second, (TAreaUserNumInfoAry{{11, 5}, {12, 7}}));
    EXPECT_EQ(Pushed[1].first, 0u);
    EXPECT_TRUE(Pushed[1].second.empty());

    // A damaged push is dropped.
    auto Out = UserNums(1, {{11, 6}});
    std::vector<uint8_t> Frame = kit::TPlatformServer::BuildFrame(Out, 5);
    // Changing one byte after the frame is built makes its contents disagree with its checksum.
    // The frame is handed straight to the client as if from the right server, so the damage is the
    // one reason to drop it, and no pumping is needed before the check.
    Frame.back() ^= 0x11;
    Rig.Business().OnUdpPacket(Frame.data(), static_cast<int>(Frame.size()), Rig.ServerUdpAddr());
    EXPECT_EQ(Pushed.size(), 2u);
}

// ------------------------------------------------------------------ the manager fed from the answers

TBtGameRecord BattleGame(uint32_t Id, const std::string &Name, uint32_t OwnCount, std::vector<uint32_t> AreaIds)
{
    TBtGameRecord G;
    G.Game.GameId = Id;
    G.Game.GameName = Name;
    G.Game.Flag = OwnCount;
    for (uint32_t A : AreaIds) {
        TBtGameAreaRecord R;
        R.Extra = 1000 + A;
        R.Area.AreaId = A;
        R.Area.AreaName = Name + std::to_string(A);
        G.Areas.push_back(R);
    }
    TBattleGameLink L;
    L.Text = "官网";
    G.Links.push_back(L);
    return G;
}

TCdCatalogRecord CardCatalog(uint32_t Id, uint32_t OwnCount)
{
    TCdCatalogRecord C;
    C.Catalog.CatalogId = Id;
    C.Catalog.Name = "目录" + std::to_string(Id);
    // This field carries the catalogue's own user count, which goes into the card total.
    C.Catalog.Value5 = OwnCount;
    TCardCatalogLink L;
    L.Text = "帮助";
    C.Links.push_back(L);
    return C;
}

// Values: first catalogue, second catalogue, order in the first, order in the second.
TCdGameRecord CardGame(const std::string &Key, std::array<uint32_t, 4> Values, std::vector<uint32_t> AreaIds)
{
    TCdGameRecord G;
    G.Game.Key = Key;
    G.Game.Values = Values;
    for (uint32_t A : AreaIds) {
        TCdAreaRecord R;
        R.Area.AreaId = A;
        G.Areas.push_back(R);
    }
    return G;
}

std::vector<std::string> Keys(const TCardGameInfoAry &Games)
{
    std::vector<std::string> R;
    for (const auto &G : Games)
        R.push_back(G.Key);
    return R;
}

TEST_F(GameListService, TheManagerIsFedFromTheServersAnswers)
{
    // The log-in gives the user's own game list.
    Rig.Server.On(TLoginAuthPacket::Command, [](const kit::TReceived &) {
        std::vector<kit::TOutPacket> Out;
        Out.push_back(kit::MakeOut<TLoginAuthAckPacket>([](TLoginAuthAckPacket &A) {
            A.BaseUserInfo.UserId = 9001;
            A.LoginSessionId = 1;
            // Of these three keys just {DOU} ends up in the own list: {nothere} is no game of the
            // catalogue, and {Mahjong} differs in letter case from the server's {MAHJONG}.
            A.GameKeyList = "{DOU};{nothere};{Mahjong}";
        }));
        return Out;
    });
    int LoggedIn = 0;
    Rig.Events->OnLoginAuth = [&](int32_t, TStr, int64_t, const TCngUserInfoName &, uint32_t) { ++LoggedIn; };
    Rig.Business().SendLoginAuth("9001", "d", 1, true);
    ASSERT_TRUE(Rig.PumpUntil([&] { return LoggedIn == 1; }));

    Rig.Server.On(TGameListGetBtGamelistPacket::Command, [](const kit::TReceived &) {
        std::vector<kit::TOutPacket> Out;
        Out.push_back(kit::MakeOut<TGameListGetBtGamelistAckPacket>([](TGameListGetBtGamelistAckPacket &A) {
            // 0xFFFFFFFF is -1 when read as a signed 32-bit number, so the second game has a
            // negative own count, which the totals must leave out.
            A.BtGames = {BattleGame(1, "星际", 4, {101, 102}), BattleGame(2, "魔兽", 0xFFFFFFFF, {201})};
        }));
        return Out;
    });
    Rig.Server.On(TGameListGetCdCatalogPacket::Command, [](const kit::TReceived &) {
        std::vector<kit::TOutPacket> Out;
        Out.push_back(kit::MakeOut<TGameListGetCdCatalogAckPacket>([](TGameListGetCdCatalogAckPacket &A) {
            // 0x80000000 is the lowest signed 32-bit number, so the second catalogue adds nothing
            // and the card total stays at 3.
            A.Catalogs = {CardCatalog(10, 3), CardCatalog(20, 0x80000000)};
            A.CdGames = {
                CardGame("{DOU}", {10, 20, 3, 1}, {301, 302}), // first in 20, third in 10
                CardGame("{MAHJONG}", {10, 0, 1, 0}, {}),
                CardGame("{Poker}", {20, 10, 2, 2}, {401}),
                CardGame("{Chess}", {10, 0, 2, 9}, {}),
            };
        }));
        return Out;
    });
    int WbCalls = 0;
    Rig.Server.On(TGameListGetWbCatalogPacket::Command, [&WbCalls](const kit::TReceived &) {
        std::vector<kit::TOutPacket> Out;
        // The first request gets catalogues 1 and 2, later ones get 2 under a new name and a new
        // 3, which gives the merge both a known id and an unknown one.
        const bool First = WbCalls++ == 0;
        Out.push_back(kit::MakeOut<TGameListGetWbCatalogAckPacket>([&](TGameListGetWbCatalogAckPacket &A) {
            if (First)
                A.Catalogs = {Named(1, "网页"), Named(2, "小游戏")};
            else
                A.Catalogs = {Named(2, "改名"), Named(3, "新目录")};
        }));
        return Out;
    });

    // The login dialog's part: hand each answer to the manager, which reads
    // the own game list through the network manager's session record.
    THvGameListMgr Mgr;
    // A manager of the test's own, so the program's shared one is not filled with test data. It
    // borrows just the function that finds the session record.
    Mgr.SelfInfo = GameListMgr.SelfInfo;
    ASSERT_TRUE(Mgr.SelfInfo);
    ASSERT_EQ(Mgr.SelfInfo(), Rig.Business().SelfInfo.get());
    // One counter for all four handlers. Each step waits for the next number, so the answers are
    // taken in strictly one at a time: 1 battle, 2 card, 3 and 4 web, 5 to 7 the pushes.
    int Answers = 0;
    // Assigning here replaces the handlers the fixture set on the same dispatcher, so Events does
    // not record these answers.
    Rig.Events->OnGetBtGameList = [&](int32_t R, const TBtGameRecordAry &A) {
        ++Answers;
        if (R == 0)
            Mgr.SetBtGameList(A);
    };
    Rig.Events->OnGetCdCatalog = [&](int32_t R, const TCdCatalogRecordAry &A, const TCdGameRecordAry &B) {
        ++Answers;
        if (R == 0)
            Mgr.SetCdCatalog(A, B);
    };
    Rig.Events->OnGetWbCatalog = [&](int32_t R, const std::vector<TWebGameCatalog> &A) {
        ++Answers;
        if (R == 0)
            Mgr.MergeWbCatalog(A);
    };
    Rig.Events->OnGameListUserNumNotify = [&](uint32_t Kind, const TAreaUserNumInfoAry &A) {
        ++Answers;
        if (Kind == 0)
            Mgr.SetBtAreaUserNums(A);
        else
            Mgr.SetCdAreaUserNums(A);
    };
    Rig.Business().SendGetBtGameList();
    ASSERT_TRUE(Rig.PumpUntil([&] { return Answers == 1; }));
    Rig.Business().SendGetCdCatalog();
    ASSERT_TRUE(Rig.PumpUntil([&] { return Answers == 2; }));
    Rig.Business().SendGetWbCatalog();
    ASSERT_TRUE(Rig.PumpUntil([&] { return Answers == 3; }));
    Rig.Business().SendGetWbCatalog();
    ASSERT_TRUE(Rig.PumpUntil([&] { return Answers == 4; }));

    // Battle records as read: the game id in every area and link, each
    // area's extra value in its copy field.
    const auto Areas = Mgr.GetBtGameAreas(1);
    ASSERT_EQ(Areas.size(), 2u);
    for (const auto &A : Areas) {
        EXPECT_EQ(A.GameId, 1u);
        // The server sent 1101 and 1102 as the extra values of areas 101 and 102. They stand here
        // until the first push of user numbers overwrites them.
        EXPECT_EQ(A.Value4, 1000 + A.AreaId);
    }
    ASSERT_EQ(Mgr.GetBtGameLinks(2).size(), 1u);
    EXPECT_EQ(Mgr.GetBtGameLinks(2)[0].GameId, 2u);
    EXPECT_EQ(Mgr.GetBtTotalUserCount(), 4); // a negative own count is none

    // Catalogue games, each ordered by its own order in that catalogue.
    struct TOrderCase
    {
        uint32_t Catalog;
        std::vector<std::string> Keys;
    };
    // In catalogue 10 the orders are {MAHJONG} 1, {Poker} 2, {Chess} 2 and {DOU} 3. {Poker} has 10
    // as its second catalogue, so its second order counts. The tie at 2 keeps the server's order.
    // An unknown catalogue such as 30 gives an empty list.
    const TOrderCase Orders[] = {
        {10, {"{MAHJONG}", "{Poker}", "{Chess}", "{DOU}"}}, // equal orders keep list order
        {20, {"{DOU}", "{Poker}"}},
        {OwnGameListCatalogId, {"{DOU}"}}, // exact keys, in the own list's order
        {30, {}},
    };
    for (const TOrderCase &O : Orders)
        EXPECT_EQ(Keys(Mgr.GetCdCatalogGames(O.Catalog)), O.Keys) << O.Catalog;
    EXPECT_TRUE(Mgr.HasUserGames);
    // The tree has one node for each catalogue, in the order the server sent them, so index 1 is
    // catalogue 20. Its first game is {DOU}, whose order there is 1, with areas 301 and 302.
    ASSERT_EQ(Mgr.CatalogGameTree.size(), 2u);
    EXPECT_EQ(Mgr.CatalogGameTree[1].CatalogId, 20u);
    ASSERT_EQ(Mgr.CatalogGameTree[1].Games.size(), 2u);
    EXPECT_EQ(Mgr.CatalogGameTree[1].Games[0].AreaIds, (TIntegerArray{301, 302}));

    // Look-ups: game keys ignore letter case, catalogue ids do not exist twice.
    struct TLookUp
    {
        const char *Key;
        size_t Areas;
    };
    // {Mahjong} is found but has no areas, and {none} is not found. Both give an empty list, so a
    // caller cannot tell the two apart from the size.
    const TLookUp LookUps[] = {{"{dou}", 2}, {"{POKER}", 1}, {"{Mahjong}", 0}, {"{none}", 0}};
    for (const TLookUp &L : LookUps)
        EXPECT_EQ(Mgr.GetCdGameAreas(L.Key).size(), L.Areas) << L.Key;
    // The area carries the key as the server spelled it, not as it was typed in the look-up.
    EXPECT_EQ(Mgr.GetCdGameAreas("{dou}")[0].ImageKey, "{DOU}");
    ASSERT_EQ(Mgr.GetCdCatalogLinks(20).size(), 1u);
    EXPECT_EQ(Mgr.GetCdCatalogLinks(20)[0].CatalogId, 20u);
    EXPECT_EQ(Mgr.GetCdTotalUserCount(), 3);

    // Web catalogues only grow: a known id keeps its old entry.
    std::vector<std::string> Web;
    // The second answer renamed catalogue 2 to "改名", but the entry from the first one stays; just
    // the unknown id 3 is added, at the end.
    for (const auto &C : Mgr.GetWbCatalogs())
        Web.push_back(std::to_string(C.Id) + C.Name);
    EXPECT_EQ(Web, (std::vector<std::string>{"1网页", "2小游戏", "3新目录"}));

    // User numbers pushed by the server update the totals.
    const uint16_t Port = Rig.ClientUdpPort();
    // Area 999 belongs to no game, so its 50 users must not turn up in either game's number.
    ASSERT_TRUE(Rig.Server.PushUdp(UserNums(0, {{101, 10}, {201, 7}, {999, 50}}), "127.0.0.1", Port));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Answers == 5; }));
    EXPECT_EQ(Mgr.GetBtGameUserNum(1), 10 + 0 + 4); // area 102 has no number; own count 4
    EXPECT_EQ(Mgr.GetBtGameUserNum(2), 7);          // own count negative: not added
    EXPECT_EQ(Mgr.GetBtGameAreas(1)[0].Value4, 10u);
    ASSERT_TRUE(Rig.Server.PushUdp(UserNums(1, {{301, 5}, {401, 6}}), "127.0.0.1", Port));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Answers == 6; }));
    // 5 for area 301 plus 6 for area 401. Area 302 was not in the push and adds nothing.
    EXPECT_EQ(Mgr.GetCdAreaTotalUserCount(), 11);
    EXPECT_EQ(Mgr.GetCdAreaUserNum(401), 6u);
    // This push names area 102 alone. Area 101's earlier 10 is dropped with the old set, so game 1
    // has 3 users plus its own count of 4.
    ASSERT_TRUE(Rig.Server.PushUdp(UserNums(0, {{102, 3}}), "127.0.0.1", Port));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Answers == 7; }));
    EXPECT_EQ(Mgr.GetBtGameUserNum(1), 3 + 4); // the numbers are replaced, not added up
}

TEST_F(GameListService, TheDemoServerAnswersEveryRequest)
{
    kit::TDemoData Data;
    // Each area is given as id, name and number of users; the numbers 12 and 3 come back in the
    // push at the end of the test.
    Data.BattleGames.push_back({7, "演示", "demo.exe", {{71, "一区", 12}, {72, "二区", 3}}});
    kit::InstallDemoScript(Rig.Server, Data);
    std::vector<std::pair<uint32_t, TAreaUserNumInfoAry>> Pushed;
    Rig.Events->OnGameListUserNumNotify = [&](uint32_t Kind, const TAreaUserNumInfoAry &A) {
        Pushed.emplace_back(Kind, A);
    };
    const auto Cases = Requests();
    // All requests go out without waiting, so the answers may come in any order. The wait is
    // therefore on the total, and the results are looked up by event name.
    for (const TRequestCase &C : Cases)
        C.Send(Rig.Business());
    ASSERT_TRUE(Rig.PumpUntil([&] { return Events.Total == static_cast<int>(Cases.size()); }));
    for (const TRequestCase &C : Cases)
        EXPECT_EQ(Events.Got[C.Event].Result, 0) << C.Event;
    // One game with two areas and no links, which shows that the demo data was sent and not an
    // empty list.
    EXPECT_EQ(Events.Got["BtGameList"].Summary, "演示/2/0");
    Rig.Business().SendGetGameUserNum(0);
    ASSERT_TRUE(Rig.PumpUntil([&] { return !Pushed.empty(); }));
    EXPECT_EQ(Pushed[0].second, (TAreaUserNumInfoAry{{71, 12}, {72, 3}}));
}

// A plain TEST without the fixture: the fixture's rig would live until the end of the test, and
// the last check needs a moment when no rig exists.
TEST(GameListServiceWiring, TheProgramsManagerReadsTheNetworkManagersSessionRecord)
{
    ASSERT_TRUE(GameListMgr.SelfInfo);
    {
        // The inner block ends the rig's life before the last check. The function has to look the
        // record up at each call, since a pointer kept from here would outlive its record.
        TGatewayRig Rig;
        EXPECT_EQ(GameListMgr.SelfInfo(), Rig.Business().SelfInfo.get());
    }
    EXPECT_EQ(GameListMgr.SelfInfo(), nullptr); // no network manager: no own game list
}

} // namespace
