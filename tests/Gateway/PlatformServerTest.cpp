// The local platform server against hand-written frames and a raw loopback
// client, so that a fault shared with the client's codec cannot hide.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <set>
#include <vector>

#include "CardPeer.h"
#include "PlatformServer.h"
#include "PlatformServerBattle.h"
#include "PlatformServerDemo.h"
#include "Pump.h"
#include "ZuBattlePacket.h"
#include "ZuCardPacket.h"
#include "ZuGameListPacket.h"
#include "ZuLoginPacket.h"

using namespace kit;
using Bytes = std::vector<uint8_t>;

namespace {

// Hand-computed frames (little-endian header, CRC-32 of the header's first
// 16 (UDP) or 12 (TCP) bytes and of the plain body, body scrambled).
const Bytes KeepAliveRequest = {0x03, 0x20, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11, 0x11, 0x27, 0x00,
                                0x00, 0x08, 0x00, 0x00, 0x00, 0x3C, 0xFB, 0xF7, 0x40, 0xBE, 0x4A,
                                0x0F, 0xC3, 0x11, 0x27, 0x20, 0x00, 0x00, 0x10, 0x27, 0x11};
// The answer that BaseLoginAck must produce for KeepAliveRequest. Tests compare it as a whole, so
// header, both checksums and body all have to agree.
const Bytes KeepAliveAnswer = {0x00, 0x90, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11, 0x11, 0x27,
                               0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x97, 0x69, 0xC0, 0x0B,
                               0xA3, 0xA1, 0xC2, 0xB1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// The frame for a user count of 0x0A0B0C0D with sequence 5 and sender 0. The four bytes of the
// count all differ, so a wrong byte order would show.
const Bytes UserNumPush = {0x05, 0x20, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00,
                           0x00, 0x00, 0x9A, 0x48, 0xE6, 0x09, 0x70, 0xCE, 0x15, 0xD9, 0x21, 0x22, 0x17, 0x17};
// A header with no body after it, 20 bytes in all, the shortest complete request on a stream.
const Bytes TcpEmptyRequest = {0x01, 0x50, 0x00, 0x00, 0xEF, 0xBE, 0x00, 0x00, 0x00, 0x00,
                               0x00, 0x00, 0x14, 0x54, 0x74, 0xB2, 0x00, 0x00, 0x00, 0x00};
// The answer that CardAck3 gives to TcpEmptyRequest, 26 bytes long.
const Bytes TcpAnswer = {0x00, 0x90, 0x00, 0x00, 0xEF, 0xBE, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0xD7,
                         0x6B, 0x13, 0xAD, 0x0D, 0xD3, 0x56, 0x37, 0x03, 0x00, 0x00, 0x00, 0x00, 0x03};
// The stream counterpart of UserNumPush: the same value in the body, with sequence 9 and no
// sender.
const Bytes TcpPush = {0x27, 0x50, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
                       0x40, 0xA5, 0xEF, 0xFF, 0x70, 0xCE, 0x15, 0xD9, 0x21, 0x22, 0x17, 0x17};

// Builds a loopback address; port 0 makes a bind pick a free port.
sockaddr_in Addr(uint16_t Port)
{
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(Port);
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return A;
}

// A raw loopback socket with bounded receives.
class RawSocket
{
public:
    // A datagram socket is bound at once, so that Port gives a real number before anything is sent
    // and a push can be addressed to it. A stream socket gets its local port when it connects.
    explicit RawSocket(int Type) : Fd(socket(AF_INET, Type, 0))
    {
        sockaddr_in A = Addr(0);
        if (Type == SOCK_DGRAM)
            bind(Fd, reinterpret_cast<sockaddr *>(&A), sizeof(A));
    }
    ~RawSocket() { close(Fd); }
    uint16_t Port() const
    {
        // The system is asked for the port, because the bind was made with port 0 and the number
        // was chosen there.
        sockaddr_in A{};
        socklen_t L = sizeof(A);
        getsockname(Fd, reinterpret_cast<sockaddr *>(&A), &L);
        return ntohs(A.sin_port);
    }
    bool Connect(uint16_t P)
    {
        sockaddr_in A = Addr(P);
        return connect(Fd, reinterpret_cast<sockaddr *>(&A), sizeof(A)) == 0;
    }
    void SendTo(const Bytes &B, uint16_t P)
    {
        sockaddr_in A = Addr(P);
        sendto(Fd, B.data(), B.size(), 0, reinterpret_cast<sockaddr *>(&A), sizeof(A));
    }
    // Without MSG_NOSIGNAL, writing to a connection the server has closed could raise SIGPIPE and
    // end the whole test program.
    void Send(const Bytes &B) { send(Fd, B.data(), B.size(), MSG_NOSIGNAL); }
    // One datagram, or empty after the bound.
    Bytes RecvDatagram(int BoundMs = 3000)
    {
        pollfd P{Fd, POLLIN, 0};
        if (poll(&P, 1, BoundMs) <= 0)
            return {};
        Bytes B(8192);
        ssize_t N = recv(Fd, B.data(), B.size(), 0);
        // Cuts the buffer to the bytes that came; a failed receive gives an empty result, just as
        // a timeout does.
        B.resize(N > 0 ? static_cast<size_t>(N) : 0);
        return B;
    }
    // Up to Count stream bytes; fewer when the peer closes or the bound passes.
    Bytes RecvStream(size_t Count, bool *Closed = nullptr)
    {
        Bytes B;
        // Each round waits at most 10 ms, so a silent peer cannot hold the test for ever.
        for (int Round = 0; Round < kit::PatientRounds && B.size() < Count; ++Round) {
            pollfd P{Fd, POLLIN, 0};
            if (poll(&P, 1, 10) <= 0)
                continue;
            uint8_t Buf[4096];
            // Never asks for more than is still missing, so bytes beyond Count stay in the socket.
            // A caller can therefore read a header first and then the body in a second call.
            ssize_t N = recv(Fd, Buf, std::min(sizeof(Buf), Count - B.size()), 0);
            // Reached at the peer's close and at a receive error alike. Closed is only ever set to
            // true here, so callers start it at false.
            if (N <= 0) {
                if (Closed)
                    *Closed = true;
                break;
            }
            B.insert(B.end(), Buf, Buf + N);
        }
        return B;
    }
    int Fd;
};

// A handler that ignores the request and answers with an acknowledgement left at its defaults.
// Handlers return a list, so one request can lead to several packets.
std::vector<TOutPacket> BaseLoginAck(const TReceived &)
{
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TLoginBaseAckPacket>());
    return Out;
}

// Result 3 is set so that the body differs from a default acknowledgement; TcpAnswer is computed
// for this value.
std::vector<TOutPacket> CardAck3(const TReceived &)
{
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TCardBaseAckPacket>([](zu::TCardBaseAckPacket &A) { A.Result = 3; }));
    return Out;
}

class PlatformServerTest : public ::testing::Test
{
protected:
    // Every test gets a fixture object of its own, hence a freshly started server with an empty
    // log. Handlers can still be added after the start, as the tests below do.
    void SetUp() override { Server.Start(); }
    TPlatformServer Server;
};

TEST_F(PlatformServerTest, HandWrittenUdpRequestIsLoggedAndAnsweredWithTheGoldenFrame)
{
    Server.On(zu::TLoginKeepAlivePacket::Command, BaseLoginAck);
    RawSocket Client(SOCK_DGRAM);
    Client.SendTo(KeepAliveRequest, Server.UdpPort());
    EXPECT_EQ(Client.RecvDatagram(), KeepAliveAnswer);
    // The answer can reach the client before the log is looked at, so the entry is waited for
    // before index 0 is used.
    ASSERT_TRUE(Server.WaitLogCount(1));
    TReceived R = Server.Log()[0];
    EXPECT_EQ(R.Transport, TTransport::Udp);
    EXPECT_EQ(R.CommandId, 0x2003u);
    EXPECT_EQ(R.SequenceId, 0x11223344u);
    EXPECT_EQ(R.SenderId, 10001u);
    EXPECT_EQ(R.SourceIP, "127.0.0.1");
    EXPECT_EQ(R.SourcePort, Client.Port());
    zu::TLoginKeepAlivePacket P;
    // Decoding the logged frame again proves that the log keeps the body too, not just the header
    // fields checked above.
    ASSERT_TRUE(R.Decode(P));
    EXPECT_EQ(P.UserId, 10001u);
    EXPECT_EQ(P.LoginSessionId, 0x1000u);
}

TEST_F(PlatformServerTest, FramesItBuildsMatchHandComputedBytes)
{
    auto Udp = MakeOut<zu::TLoginUserNumNotifyPacket>([](auto &P) { P.UserNum = 0x0A0B0C0D; });
    // BuildFrame is called without a server object and the result is compared byte for byte, so no
    // socket or client decoder takes part.
    EXPECT_EQ(TPlatformServer::BuildFrame(Udp, 5, 0), UserNumPush);
    auto Tcp = MakeOut<zu::TCardUserReadyNotifyPacket>([](auto &P) { P.Value1 = 0x0A0B0C0D; });
    EXPECT_EQ(TPlatformServer::BuildFrame(Tcp, 9), TcpPush);
}

TEST_F(PlatformServerTest, CopiesOfOneDatagramAreCountedInOneEntry)
{
    RawSocket Client(SOCK_DGRAM);
    for (int I = 0; I < 3; ++I)
        Client.SendTo(KeepAliveRequest, Server.UdpPort());
    // The condition describes the final state and is waited for, since the three datagrams arrive
    // one after the other and the count passes through 1 and 2.
    ASSERT_TRUE(Server.WaitLog([](const auto &L) { return L.size() == 1 && L[0].Copies == 3; }));
}

// The same datagram is sent once for each of the five modes, and all of them fall into one log
// entry. Its Copies count therefore runs on through the test: 4 at the late answer, 5 at the
// silent one. A step added in between shifts these numbers.
TEST_F(PlatformServerTest, AnswerModesShapeTheUdpAnswer)
{
    RawSocket Client(SOCK_DGRAM);
    Server.On(zu::TLoginKeepAlivePacket::Command, BaseLoginAck, TAnswerMode::Twice);
    Client.SendTo(KeepAliveRequest, Server.UdpPort());
    EXPECT_EQ(Client.RecvDatagram(), KeepAliveAnswer);
    EXPECT_EQ(Client.RecvDatagram(), KeepAliveAnswer);

    // Only the mode changes; the handler given to On stays in place and goes on supplying the
    // answer.
    Server.SetMode(zu::TLoginKeepAlivePacket::Command, TAnswerMode::WrongSequence);
    Client.SendTo(KeepAliveRequest, Server.UdpPort());
    Bytes Wrong = Client.RecvDatagram();
    ASSERT_EQ(Wrong.size(), KeepAliveAnswer.size());
    EXPECT_EQ(Wrong[4], 0x45); // 0x11223345
    zu::TLoginBaseAckPacket Ack;
    // The altered frame must still decode, which shows that the sequence number is the one thing
    // wrong and that the checksum fits the altered header.
    EXPECT_TRUE(Ack.TryDeserialize(Wrong.data(), static_cast<int32_t>(Wrong.size())));

    Server.SetMode(zu::TLoginKeepAlivePacket::Command, TAnswerMode::BadChecksum);
    Client.SendTo(KeepAliveRequest, Server.UdpPort());
    Bytes Bad = Client.RecvDatagram();
    ASSERT_EQ(Bad.size(), KeepAliveAnswer.size());
    // The length is right and yet decoding fails, so the damage lies in the content of the frame.
    EXPECT_FALSE(Ack.TryDeserialize(Bad.data(), static_cast<int32_t>(Bad.size())));

    Server.SetMode(zu::TLoginKeepAlivePacket::Command, TAnswerMode::Late);
    Client.SendTo(KeepAliveRequest, Server.UdpPort());
    // The request has to be in the log before ReleaseLate is called, otherwise there might be no
    // held answer to release yet.
    ASSERT_TRUE(Server.WaitLog([](const auto &L) { return L.size() == 1 && L[0].Copies == 4; }));
    EXPECT_EQ(Server.ReleaseLate(), 1);
    EXPECT_EQ(Client.RecvDatagram(), KeepAliveAnswer);

    Server.SetMode(zu::TLoginKeepAlivePacket::Command, TAnswerMode::Silent);
    Client.SendTo(KeepAliveRequest, Server.UdpPort());
    // Waiting for the fifth copy proves that the request arrived, so the silence that follows is
    // the mode's doing and not a lost datagram.
    ASSERT_TRUE(Server.WaitLog([](const auto &L) { return L[0].Copies == 5; }));
    EXPECT_TRUE(Client.RecvDatagram(50).empty());
}

TEST_F(PlatformServerTest, UdpPushReachesTheAddressGiven)
{
    // This client never sends anything; the server knows it only by the address and port passed to
    // the push.
    RawSocket Client(SOCK_DGRAM);
    ASSERT_TRUE(Server.PushUdp(MakeOut<zu::TLoginUserNumNotifyPacket>([](auto &P) { P.UserNum = 42; }), "127.0.0.1",
                               Client.Port()));
    Bytes Got = Client.RecvDatagram();
    zu::TLoginUserNumNotifyPacket P;
    ASSERT_TRUE(P.TryDeserialize(Got.data(), static_cast<int32_t>(Got.size())));
    EXPECT_EQ(P.CommandId, 0x2005u);
    EXPECT_EQ(P.UserNum, 42u);
    EXPECT_FALSE(Server.PushUdp(MakeOut<zu::TLoginUserNumNotifyPacket>(), "10.1.2.3", 5225)); // loopback only
}

TEST_F(PlatformServerTest, TcpRequestSplitAcrossWritesIsAnsweredOnItsConnection)
{
    Server.On(zu::TCardAuthPacket::Command, CardAck3);
    RawSocket Client(SOCK_STREAM);
    ASSERT_TRUE(Client.Connect(Server.TcpPort()));
    // 7 of the 20 bytes end inside the header, so the server has to keep them until the rest
    // arrives. The log staying empty in between shows that no partial frame is taken for a
    // request.
    Client.Send(Bytes(TcpEmptyRequest.begin(), TcpEmptyRequest.begin() + 7));
    ASSERT_FALSE(Server.WaitLogCount(1, 5));
    Client.Send(Bytes(TcpEmptyRequest.begin() + 7, TcpEmptyRequest.end()));
    EXPECT_EQ(Client.RecvStream(TcpAnswer.size()), TcpAnswer);
    ASSERT_TRUE(Server.WaitLogCount(1));
    TReceived R = Server.Log()[0];
    EXPECT_EQ(R.Transport, TTransport::Tcp);
    EXPECT_EQ(R.CommandId, 0x5001u);
    EXPECT_EQ(R.SequenceId, 0xBEEFu);
    // The logged connection number is what PushTcp needs to reach this same client, so it has to
    // be a usable, non-zero one.
    EXPECT_NE(R.Connection, 0);

    // Split writes and a push on the same kept connection.
    Server.SetSplitWrites(5);
    ASSERT_TRUE(Server.PushTcp(R.Connection, MakeOut<zu::TCardUserReadyNotifyPacket>()));
    // 24 bytes are a 20-byte header and a 4-byte body. RecvStream gathers the pieces of the split
    // write until all of them are there.
    Bytes Push = Client.RecvStream(24);
    zu::TCardUserReadyNotifyPacket Ready;
    EXPECT_TRUE(Ready.TryDeserialize(Push.data(), static_cast<int32_t>(Push.size())));
}

TEST_F(PlatformServerTest, CloseMidMessageSendsHalfAFrameThenCloses)
{
    Server.On(zu::TCardAuthPacket::Command, CardAck3, TAnswerMode::CloseMidMessage);
    RawSocket Client(SOCK_STREAM);
    ASSERT_TRUE(Client.Connect(Server.TcpPort()));
    Client.Send(TcpEmptyRequest);
    bool Closed = false;
    // The full 26 bytes are asked for although 13 are expected: only a read that still lacks bytes
    // goes on to meet the close and set Closed.
    Bytes Got = Client.RecvStream(TcpAnswer.size(), &Closed);
    EXPECT_TRUE(Closed);
    EXPECT_EQ(Got, Bytes(TcpAnswer.begin(), TcpAnswer.begin() + TcpAnswer.size() / 2));
}

TEST_F(PlatformServerTest, RefusedConnectionsAreClosedAtOnce)
{
    Server.SetRefuseConnections(true);
    RawSocket Client(SOCK_STREAM);
    // Connecting succeeds even here, because the system completes the handshake for a listening
    // socket. The refusal shows only as a close on the first read.
    ASSERT_TRUE(Client.Connect(Server.TcpPort()));
    bool Closed = false;
    Client.RecvStream(1, &Closed);
    EXPECT_TRUE(Closed);
    EXPECT_TRUE(Server.OpenConnections().empty());
}

TEST_F(PlatformServerTest, StreamThatLosesItsFramingIsClosed)
{
    RawSocket Client(SOCK_STREAM);
    ASSERT_TRUE(Client.Connect(Server.TcpPort()));
    Bytes Huge = TcpEmptyRequest;
    // The body length sits in bytes 8 to 11, lowest first, so 0x10 in byte 10 means 0x10 << 16 =
    // 1048576. The header checksum covers this byte as well and is left as it was.
    Huge[10] = 0x10; // a body of 1 MiB and more
    Client.Send(Huge);
    bool Closed = false;
    Client.RecvStream(1, &Closed);
    EXPECT_TRUE(Closed);
    // The broken header must not leave a log entry behind, although its command field is intact.
    EXPECT_EQ(Server.LogCount(), 0u);
}

TEST(PlatformServerDemo, DataFileLinesAndTheirErrors)
{
    std::vector<std::string> Errors;
    // Good and bad lines are mixed to show that an error costs only its own line. The five errors
    // are the account id that is no number, the account with two fields, the area of the unknown
    // game 8, the unknown key and the line without an equals sign. The comment line counts as
    // neither.
    TDemoData D = ParseDemoData("# demo\n"
                                "account=10001,demo,ABC,Nick,3,500\n"
                                "account=x,demo,ABC,Nick,3,500\n"
                                "account=10002,two\n"
                                "online=1234\n"
                                "battlegame=7,Chess,chess.exe|chess2.exe\n"
                                "battlearea=7,70,Hall,12\n"
                                "battlearea=8,80,Orphan,1\n"
                                "colour=red\n"
                                "no equals sign\n",
                                &Errors);
    ASSERT_EQ(D.Accounts.size(), 1u);
    EXPECT_EQ(D.Accounts[0].UserId, 10001u);
    EXPECT_EQ(D.Accounts[0].LoginName, "demo");
    EXPECT_EQ(D.Accounts[0].GameBeans, 500);
    EXPECT_EQ(D.OnlineCount, 1234u);
    ASSERT_EQ(D.BattleGames.size(), 1u);
    // The file separates program names with a bar, as the comma already separates fields; the
    // parsed value joins them with commas.
    EXPECT_EQ(D.BattleGames[0].ExeNames, "chess.exe,chess2.exe");
    ASSERT_EQ(D.BattleGames[0].Areas.size(), 1u);
    EXPECT_EQ(D.BattleGames[0].Areas[0].UserCount, 12u);
    EXPECT_EQ(Errors.size(), 5u);
}

// The card game line's forms: plain, server-seated, and a rush match naming
// the game its tables play; any other fifth or sixth field is an error.
TEST(PlatformServerDemo, CardGameLinesAsTable)
{
    // One line of the table: the text to parse, whether it is accepted, and the values expected
    // then. The last three are not looked at for a refused line.
    struct TCase
    {
        const char *Line;
        bool Taken;
        bool ServerSeats;
        bool Rush;
        const char *PlayKey;
    } const Cases[] = {
        {"cardgame=1,{K},Game,4", true, false, false, ""},
        {"cardgame=1,{K},Game,3,server", true, true, false, ""},
        {"cardgame=1,{K},Rush,2,rush,{PLAY}", true, false, true, "{PLAY}"},
        {"cardgame=1,{K},Game,3,seats", false, false, false, ""},
        {"cardgame=1,{K},Rush,2,rush,", false, false, false, ""},
        {"cardgame=1,{K},Rush,2,race,{PLAY}", false, false, false, ""},
        {"cardgame=1,{K},Rush,2,server,{PLAY}", false, false, false, ""},
        {"cardgame=1,{K},Rush,2,rush,{PLAY},more", false, false, false, ""},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Line);
        std::vector<std::string> Errors;
        const TDemoData D = ParseDemoData(std::string(C.Line) + "\n", &Errors);
        // A refused line must leave no game behind and exactly one error, so it can neither slip
        // through in part nor be dropped without notice.
        ASSERT_EQ(D.CardGames.size(), C.Taken ? 1u : 0u);
        EXPECT_EQ(Errors.size(), C.Taken ? 0u : 1u);
        if (!C.Taken)
            continue;
        EXPECT_EQ(D.CardGames[0].ServerSeats, C.ServerSeats);
        EXPECT_EQ(D.CardGames[0].Rush, C.Rush);
        EXPECT_EQ(D.CardGames[0].PlayKey, C.PlayKey);
    }
}

TEST(PlatformServerDemo, CataloguesFilterAndOfflineLinesAndTheirErrors)
{
    std::vector<std::string> Errors;
    // Again each kind of line appears in a good and a faulty form where it has one. An area whose
    // game key is unknown is an error, just like a missing field or an id that is no number.
    TDemoData D = ParseDemoData("offline=kicked\n"
                                "offline=\n"
                                "filter=10|bad|worse\n"
                                "filter=11|a|b\n"
                                "cardcatalog=1,Poker\n"
                                "cardcatalog=x,Bad\n"
                                "cardgame=1,{KEY},Game,3\n"
                                "cardgame=1,{KEY2},Game\n"
                                "cardarea={KEY},21,Area,9\n"
                                "cardarea={NONE},22,Orphan,1\n"
                                "webcatalog=5,Web\n"
                                "servicecatalog=6,Service\n"
                                "servicecatalog=7\n",
                                &Errors);
    EXPECT_EQ(D.OfflineNames, std::vector<std::string>{"kicked"});
    // The text after "filter=" is kept as it stands, bars included. The lines are joined with CR
    // LF between them and none after the last.
    EXPECT_EQ(DemoFilterText(D), "10|bad|worse\r\n11|a|b");
    ASSERT_EQ(D.CardCatalogs.size(), 1u);
    ASSERT_EQ(D.CardGames.size(), 1u);
    EXPECT_EQ(D.CardGames[0].Chairs, 3u);
    ASSERT_EQ(D.CardGames[0].Areas.size(), 1u);
    EXPECT_EQ(D.CardGames[0].Areas[0].UserCount, 9u);
    ASSERT_EQ(D.WebCatalogs.size(), 1u);
    ASSERT_EQ(D.ServiceCatalogs.size(), 1u);
    EXPECT_EQ(D.ServiceCatalogs[0].Id, 6u);
    EXPECT_EQ(Errors.size(), 5u);
}

// The battle catalogue sends each area to a Battle server of its own whose
// room list holds that area's rooms alone: the room-list request names no
// area, so one address for every area would list them all in each hall.
TEST(PlatformServerDemo, EachBattleAreaIsServedOnItsOwnLoopbackPortWithItsOwnRooms)
{
    // The account line, the peer and the authentication request all use this one value, so that
    // they agree with each other.
    const std::string digest = "0123456789ABCDEF0123456789ABCDEF";
    TPlatformServer Server;
    // Two areas of one game and one of another: this tells a server per area, which gives three
    // ports, from a server per game, which would give two.
    InstallDemoScript(Server, ParseDemoData("account=10001,demo," + digest + ",Nick,3,500\n"
                                            "battlegame=7,Chess,chess.exe\nbattlearea=7,70,Hall,12\n"
                                            "battlearea=7,71,Expert,3\n"
                                            "battlegame=8,Go,go.exe\nbattlearea=8,80,Go Hall,5\n"));
    Server.Start();
    RawSocket Client(SOCK_STREAM);
    ASSERT_TRUE(Client.Connect(Server.TcpPort()));
    zu::TGameListGetBtGamelistPacket Req;
    Req.InitHeader(zu::TGameListGetBtGamelistPacket::Command, 0);
    ASSERT_TRUE(Req.Build());
    Client.Send(Bytes(Req.GetBuffer(), Req.GetBuffer() + Req.GetLength()));
    // The header is read alone first, because only it tells how long the body is.
    Bytes Head = Client.RecvStream(zu::TcpHeaderSize);
    ASSERT_EQ(Head.size(), static_cast<size_t>(zu::TcpHeaderSize));
    // Puts the length together from the lowest byte up: 0x34, 0x12, 0, 0 gives 0x1234 = 4660. The
    // top byte is widened to unsigned before the shift, as a value of 0x80 or more would not fit a
    // signed int.
    uint32_t BodyLength = Head[8] | Head[9] << 8 | Head[10] << 16 | static_cast<uint32_t>(Head[11]) << 24;
    Bytes Body = Client.RecvStream(BodyLength);
    // The decoder takes the frame in one piece, so the body is put back behind its header.
    Head.insert(Head.end(), Body.begin(), Body.end());
    zu::TGameListGetBtGamelistAckPacket Ack;
    ASSERT_TRUE(Ack.TryDeserialize(Head.data(), static_cast<int32_t>(Head.size())));
    EXPECT_EQ(Ack.SequenceId, Req.SequenceId);
    ASSERT_EQ(Ack.BtGames.size(), 2u);
    EXPECT_EQ(Ack.BtGames[0].Game.GameName, "Chess");
    // The map gives one port for each area id, the set holds the different ports. Both reaching 3
    // means that no two areas share a server.
    std::map<uint32_t, uint16_t> ports;
    std::set<uint16_t> distinct;
    for (const zu::TBtGameRecord &g : Ack.BtGames)
        for (const zu::TBtGameAreaRecord &a : g.Areas) {
            EXPECT_EQ(a.Area.ServerHost, "127.0.0.1");
            EXPECT_NE(a.Area.ServerPort, 0u);
            EXPECT_NE(a.Area.ServerPort, Server.TcpPort()) << a.Area.AreaId;
            ports[a.Area.AreaId] = static_cast<uint16_t>(a.Area.ServerPort);
            distinct.insert(static_cast<uint16_t>(a.Area.ServerPort));
        }
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(distinct.size(), 3u);

    // each area's server lists the area's free and password rooms, no other
    for (const auto &[area, port] : ports) {
        kit::TCardPeer peer(port, digest);
        ASSERT_TRUE(peer.Open()) << area;
        // The peer authenticates before it asks for rooms, and the accepted result is checked
        // first, so an empty list could not be blamed on a refused log-in.
        peer.Send<zu::TBattleAuthPacket>([&](zu::TBattleAuthPacket &P) {
            P.UserId = 10001;
            P.PasswordDigest = digest;
        });
        zu::TBattleAuthAckPacket auth;
        ASSERT_TRUE(peer.Next(auth)) << area;
        ASSERT_EQ(auth.Result, 0) << area;
        peer.Send<zu::TBattleGetRoomListPacket>([&](zu::TBattleGetRoomListPacket &P) { P.UserId = 10001; });
        zu::TBattleGetRoomListAckPacket list;
        ASSERT_TRUE(peer.Next(list)) << area;
        std::vector<uint32_t> rooms;
        for (const zu::TBattleRoomServerInfo &r : list.Rooms)
            rooms.push_back(r.RoomId);
        // The comparison is exact in number and order: the room made with false comes first, then
        // the one made with true. A room of another area would make it fail.
        EXPECT_EQ(rooms, (std::vector<uint32_t>{kit::BattleDemoRoomId(area, false), kit::BattleDemoRoomId(area, true)}))
            << area;
    }
}

TEST(PlatformServerDemo, LoginIsAnsweredFromTheAccounts)
{
    TPlatformServer Server;
    InstallDemoScript(Server, ParseDemoData("account=10001,demo,RIGHT,Nick,3,500\nonline=77\n"));
    Server.Start();
    RawSocket Client(SOCK_DGRAM);
    struct TCase
    {
        const char *Digest;
        int32_t Result;
    };
    // The accepted digest goes first, then the refused one, both over the same socket. Whatever
    // the first log-in sends has to be read before the second, or it would be taken for the second
    // answer.
    for (const TCase &C : {TCase{"RIGHT", 0}, TCase{"WRONG", 1}}) {
        zu::TLoginAuthPacket Req;
        Req.InitHeader(zu::TLoginAuthPacket::Command, 0, 10001);
        Req.UserId = 10001;
        Req.LoginName = "demo";
        Req.PasswordDigest = C.Digest;
        ASSERT_TRUE(Req.Build());
        Client.SendTo(Bytes(Req.GetBuffer(), Req.GetBuffer() + Req.GetLength()), Server.UdpPort());
        Bytes Got = Client.RecvDatagram();
        zu::TLoginAuthAckPacket Ack;
        ASSERT_TRUE(Ack.TryDeserialize(Got.data(), static_cast<int32_t>(Got.size()))) << C.Digest;
        EXPECT_EQ(Ack.SequenceId, Req.SequenceId);
        EXPECT_EQ(Ack.Result, C.Result);
        if (C.Result == 0) {
            EXPECT_EQ(Ack.BaseUserInfo.UserId, 10001u);
            EXPECT_EQ(Ack.BaseUserInfo.NickName, "Nick");
            EXPECT_NE(Ack.LoginSessionId, 0u);
            // A successful log-in is followed by a second datagram with the online count from the
            // data, 77. Reading it here also clears the socket for the next case.
            Bytes PushBytes = Client.RecvDatagram();
            zu::TLoginUserNumNotifyPacket Num;
            ASSERT_TRUE(Num.TryDeserialize(PushBytes.data(), static_cast<int32_t>(PushBytes.size())));
            EXPECT_EQ(Num.UserNum, 77u);
            // The push is no answer to the request, so it must not carry the request's sequence
            // number, by which a client matches answers.
            EXPECT_NE(Num.SequenceId, Req.SequenceId);
        } else
            EXPECT_EQ(Ack.Message, "用户名或密码错误");
    }
}

// The log-in's record carries the account's coins (what the exchange
// service holds, and what a trade left), its rush tickets as the voucher
// count (what the rush matches keep), and the names of the bean, coin and
// score figures, which the client shows beside them.
TEST(PlatformServerDemo, TheLoginRecordCarriesTheCoinsTicketsAndTheFiguresNames)
{
    TPlatformServer Server;
    // The data is kept in a variable because its Balances are shared with the installed script: a
    // change made through it later on shows in the server's next answer.
    const TDemoData Data = ParseDemoData("account=10001,demo,RIGHT,Nick,3,500\n");
    InstallDemoScript(Server, Data);
    Server.Start();
    RawSocket Client(SOCK_DGRAM);
    // Logs in once and fills Ack; False for a packet that does not build, an answer that does not
    // decode or a refused log-in. It takes the next datagram as the answer, which suits data
    // without an online line.
    auto logIn = [&](zu::TLoginAuthAckPacket &Ack) {
        zu::TLoginAuthPacket Req;
        Req.InitHeader(zu::TLoginAuthPacket::Command, 0, 10001);
        Req.UserId = 10001;
        Req.LoginName = "demo";
        Req.PasswordDigest = "RIGHT";
        if (!Req.Build())
            return false;
        Client.SendTo(Bytes(Req.GetBuffer(), Req.GetBuffer() + Req.GetLength()), Server.UdpPort());
        const Bytes Got = Client.RecvDatagram();
        return Ack.TryDeserialize(Got.data(), static_cast<int32_t>(Got.size())) && Ack.Result == 0;
    };
    zu::TLoginAuthAckPacket First;
    ASSERT_TRUE(logIn(First));
    // Coins and tickets are not part of the account line, so they begin at the demo's constants,
    // while the 500 beans come from the line's last field.
    EXPECT_EQ(First.BaseUserInfo.Coins, kit::DemoStartCoins);
    EXPECT_EQ(First.BaseUserInfo.GameBeans, 500);
    EXPECT_EQ(First.VoucherCount, kit::DemoStartTickets);
    EXPECT_EQ(First.CngUserInfoName.BeanName, "游戏豆");
    EXPECT_EQ(First.CngUserInfoName.CoinName, "金币");
    EXPECT_EQ(First.CngUserInfoName.ScoreName, "积分");

    // after a trade and a rush prize
    Data.Balances->SetCoins(10001, 953);
    Data.Balances->SetBeans(10001, 5200);
    Data.Balances->SetTickets(10001, 5);
    zu::TLoginAuthAckPacket Later;
    ASSERT_TRUE(logIn(Later));
    // The second log-in must show the changed balances. The beans read 5200 and no longer the 500
    // of the account line, so the line only supplies the starting value.
    EXPECT_EQ(Later.BaseUserInfo.Coins, 953);
    EXPECT_EQ(Later.BaseUserInfo.GameBeans, 5200);
    EXPECT_EQ(Later.VoucherCount, 5);
}

} // namespace
