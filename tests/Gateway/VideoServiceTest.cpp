// The Video service of the gateway end to end: its kept connection to the
// local platform server, the data it sends, the pushes it receives and the
// ways the connection ends.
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
#include "ZuVideoPacket.h"

using namespace zu;
using kit::Line;
using kit::TGatewayRig;

namespace {

// The three values go through Line, which joins its arguments with spaces, so the user {7, 8, 9}
// reads "7 8 9" inside an event line. Expected strings in the tests rely on this order of the
// values.
std::string UserText(const TVideoUserInfo &U)
{
    return Line(U.Value1, U.Value2, U.Value3);
}

std::vector<uint8_t> Pattern(size_t N)
{
    std::vector<uint8_t> D(N);
    for (size_t I = 0; I < N; ++I)
        D[I] = static_cast<uint8_t>(I * 13 + 1);
    return D;
}

// Every Video event as a line, in the order it fired, each checked to arrive
// on the test's (user-interface) thread.
struct TVideoEvents
{
    // The tests index this list directly, and entry 0 is the "Auth" line once Authenticate has
    // run.
    std::vector<std::string> Seen;
    std::vector<std::vector<uint8_t>> Data; // the bytes of each video push
    // Counted here instead of asserted in the handler, so the test can check it once at the end.
    int OffThread = 0;
    // Taken when the object is constructed, so it has to be created on the thread that pumps the
    // events.
    std::thread::id Ui = std::this_thread::get_id();

    void Add(std::string S)
    {
        if (std::this_thread::get_id() != Ui)
            ++OffThread;
        Seen.push_back(std::move(S));
    }
    // True from N events upward, which makes it fit as a pumping condition: a surplus event does
    // not stall the wait, and a later check of the exact count finds it.
    bool Has(size_t N) const { return Seen.size() >= N; }

    // The handlers hold a pointer to this object, so a copy of it would record nothing. Attach has
    // to run before the first request, or the "Auth" line is missed and every later index shifts.
    void Attach(THvNetEventDisper &E)
    {
        E.OnVideoDisconnect = [this] { Add("Disconnect"); };
        E.OnVideoAuth = [this](int32_t R, TStr M) { Add(Line("Auth", R, M)); };
        E.OnVideoUserEnterNotify = [this](const TVideoUserInfo &U) { Add(Line("Enter", UserText(U))); };
        E.OnVideoUserLeaveNotify = [this](const TVideoUserInfo &U) { Add(Line("Leave", UserText(U))); };
        E.OnVideoUserVideoNotify = [this](const TVideoUserInfo &U, const void *D, uint32_t N) {
            const auto *P = static_cast<const uint8_t *>(D);
            // The range constructor copies N bytes. An empty push still adds an empty entry, which
            // keeps Data in step with the "Video" lines.
            Data.emplace_back(P, P + N); // valid during the event only
            Add(Line("Video", UserText(U), N));
        };
    }
};

// Must run before the request is sent, since it sets what the server answers. Result 0 goes with
// an empty message, any other result with a text.
void ScriptVideoAuth(TGatewayRig &Rig, int32_t Result = 0)
{
    // Result is captured by value because the handler runs after this function has returned.
    Rig.Server.On(TVideoAuthPacket::Command, [Result](const kit::TReceived &) {
        std::vector<kit::TOutPacket> Out;
        Out.push_back(kit::MakeOut<TVideoAuthAckPacket>([Result](TVideoAuthAckPacket &A) {
            A.Result = Result;
            A.Message = Result == 0 ? "" : "满员";
        }));
        return Out;
    });
}

// Three different values, so two fields swapped in encoding or decoding would not compare equal.
const TVideoUserInfo Me{1, 2, 3};

// Scripts the answer, then lets the rig send the request and watch the number of recorded events.
// The returned number is the server's name for the connection, used with PushTcp and
// CloseConnection; the client's own name for it is VideoConnection. Zero means failure.
int Authenticate(TGatewayRig &Rig, TVideoEvents &Ev)
{
    ScriptVideoAuth(Rig);
    const int Connection = Rig.Authenticate(
        TVideoAuthPacket::Command, [&] { Rig.Business().SendVideoAuth(Rig.ServerTcpAddr(), 42, Me); },
        [&] { return Ev.Seen.size(); });
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns int. Callers that need the number assert it themselves.
    EXPECT_NE(Connection, 0);
    EXPECT_NE(Rig.Business().VideoConnection, 0u);
    return Connection;
}

kit::TOutPacket VideoPush(const TVideoUserInfo &U, const std::vector<uint8_t> &D)
{
    return kit::MakeOut<TVideoUserVideoNotifyPacket>([&](TVideoUserVideoNotifyPacket &P) {
        P.User = U;
        // The length field has 16 bits, so D may hold at most 65535 bytes; a longer vector would
        // give a length that disagrees with the data.
        P.DataLength = static_cast<uint16_t>(D.size());
        P.Data = D;
    });
}

// Each value becomes four bytes, lowest first: 42 gives 2A 00 00 00.
std::vector<uint8_t> LittleEndian(std::initializer_list<uint32_t> Values)
{
    std::vector<uint8_t> Out;
    for (uint32_t V : Values)
        for (int Shift = 0; Shift < 32; Shift += 8)
            Out.push_back(static_cast<uint8_t>(V >> Shift));
    return Out;
}

TEST(VideoService, ScriptedSessionFiresEveryEventInOrderOnTheUiThread)
{
    TGatewayRig Rig;
    TVideoEvents Ev;
    Ev.Attach(*Rig.Events);
    THvNetBusiness &B = Rig.Business();

    const int Conn = Authenticate(Rig, Ev);
    ASSERT_NE(Conn, 0);
    {
        // The server logs a request once its answer is out: wait for it.
        ASSERT_TRUE(Rig.Server.WaitReceived(TVideoAuthPacket::Command));
        auto Log = Rig.Server.Received(TVideoAuthPacket::Command);
        // The size is asserted before Log[0] is touched, as an empty log would make the access
        // invalid.
        ASSERT_EQ(Log.size(), 1u);
        TVideoAuthPacket Req;
        ASSERT_TRUE(Log[0].Decode(Req));
        EXPECT_EQ(Req.Value1, 42u);
        EXPECT_EQ(Req.User, Me);
        // The authentication's body is scrambled on the wire.
        const std::vector<uint8_t> Plain = LittleEndian({42, 1, 2, 3});
        // Four values of four bytes make 16 bytes after the header. Scrambling changes the content
        // of the body but not its length.
        ASSERT_EQ(Log[0].Frame.size(), TcpHeaderSize + Plain.size());
        EXPECT_NE(std::vector<uint8_t>(Log[0].Frame.begin() + TcpHeaderSize, Log[0].Frame.end()), Plain);
    }

    // Sent data travels as it is: the body is the length and the bytes.
    const std::vector<uint8_t> Piece = Pattern(300);
    B.SendVideoData(Piece.data(), static_cast<uint32_t>(Piece.size()));
    // A null pointer is accepted when the length is zero, and a packet with an empty data part
    // still goes out.
    B.SendVideoData(nullptr, 0);
    ASSERT_TRUE(Rig.Server.WaitReceived(TVideoVideoDataPacket::Command, 2));
    {
        auto Log = Rig.Server.Received(TVideoVideoDataPacket::Command);
        // The length 300 is 0x012C and travels low byte first, hence 2C 01 before the data.
        std::vector<uint8_t> Body = {0x2C, 0x01};
        Body.insert(Body.end(), Piece.begin(), Piece.end());
        EXPECT_EQ(std::vector<uint8_t>(Log[0].Frame.begin() + TcpHeaderSize, Log[0].Frame.end()), Body);
        EXPECT_EQ(std::vector<uint8_t>(Log[1].Frame.begin() + TcpHeaderSize, Log[1].Frame.end()),
                  (std::vector<uint8_t>{0, 0}));
        TVideoVideoDataPacket Data;
        ASSERT_TRUE(Log[0].Decode(Data));
        EXPECT_EQ(Data.DataLength, 300);
    }

    // Pushes of every kind, in order.
    const TVideoUserInfo Peer{7, 8, 9};
    ASSERT_TRUE(Rig.Server.PushTcp(
        Conn, kit::MakeOut<TVideoUserEnterNotifyPacket>([&](TVideoUserEnterNotifyPacket &P) { P.User = Peer; })));
    ASSERT_TRUE(Rig.Server.PushTcp(Conn, VideoPush(Peer, Pattern(5))));
    ASSERT_TRUE(Rig.Server.PushTcp(Conn, VideoPush(Peer, {})));
    ASSERT_TRUE(Rig.Server.PushTcp(Conn, VideoPush(Peer, Pattern(1000))));
    ASSERT_TRUE(Rig.Server.PushTcp(
        Conn, kit::MakeOut<TVideoUserLeaveNotifyPacket>([&](TVideoUserLeaveNotifyPacket &P) { P.User = Peer; })));
    // Six events are the authentication, one enter, three video pushes and one leave.
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(6); }));

    // The server goes away; the next piece of data reports the loss.
    Rig.Server.CloseConnection(Conn);
    // Waiting until the driver has noticed the loss matters: a send before that could still be
    // treated as one on a live connection.
    ASSERT_TRUE(Rig.PumpUntil([&] { return !Rig.Driver().ConnectionAlive(B.VideoConnection); }));
    B.SendVideoData(Piece.data(), 10);
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(7); }));
    // The condition is never true, so each round pumps until its limit runs out. This gives a late
    // or repeated event the chance to appear before the exact count is checked.
    for (int I = 0; I < 20; ++I)
        Rig.PumpUntil([] { return false; }, 1);

    // "Auth 0 " ends in a space because the separator is written even though the message is empty.
    const std::vector<std::string> Expected = {"Auth 0 ",          "Enter 7 8 9", "Video 7 8 9 5", "Video 7 8 9 0",
                                               "Video 7 8 9 1000", "Leave 7 8 9", "Disconnect"};
    ASSERT_EQ(Ev.Seen.size(), Expected.size());
    for (size_t I = 0; I < Expected.size(); ++I)
        EXPECT_EQ(Ev.Seen[I], Expected[I]) << I;
    ASSERT_EQ(Ev.Data.size(), 3u);
    EXPECT_EQ(Ev.Data[0], Pattern(5));
    EXPECT_TRUE(Ev.Data[1].empty());
    EXPECT_EQ(Ev.Data[2], Pattern(1000));
    EXPECT_EQ(Ev.OffThread, 0);

    // The field is zeroed by the explicit close; losing the connection alone does not clear it, as
    // the damaged push test shows.
    B.CloseVideoConnection();
    EXPECT_EQ(B.VideoConnection, 0u);
}

TEST(VideoService, DataAtItsLimitPassesAndOneByteMoreIsRefused)
{
    TGatewayRig Rig;
    TVideoEvents Ev;
    Ev.Attach(*Rig.Events);
    const int Conn = Authenticate(Rig, Ev);
    THvNetBusiness &B = Rig.Business();
    // One byte more than a 16-bit length can express.
    const std::vector<uint8_t> Big = Pattern(65536);

    B.SendVideoData(Big.data(), 65535);
    ASSERT_TRUE(Rig.Server.WaitReceived(TVideoVideoDataPacket::Command));
    // Cut to 16 bits these lengths would become 0, 1 and 0 and look valid. The last two also
    // exceed the buffer, so the refusal has to come before any byte is read.
    for (uint32_t Length : {65536u, 65537u, 131072u}) {
        try {
            B.SendVideoData(Big.data(), Length);
            ADD_FAILURE() << Length << ": no exception";
        } catch (const vcl::Exception &E) {
            EXPECT_EQ(std::string(E.what()), "数据包打包错误") << Length;
        }
    }
    // Null is refused as soon as the length is not zero.
    EXPECT_THROW(B.SendVideoData(nullptr, 1), vcl::Exception);
    B.SendVideoData(Big.data(), 1); // a marker behind anything sent
    ASSERT_TRUE(Rig.Server.WaitReceived(TVideoVideoDataPacket::Command, 2));
    auto Log = Rig.Server.Received(TVideoVideoDataPacket::Command);
    // Exactly two packets, the largest one and the marker, prove that none of the refused calls
    // sent anything.
    ASSERT_EQ(Log.size(), 2u);
    TVideoVideoDataPacket Sent;
    ASSERT_TRUE(Log[0].Decode(Sent));
    EXPECT_EQ(Sent.DataLength, 65535);
    EXPECT_EQ(Sent.Data, std::vector<uint8_t>(Big.begin(), Big.end() - 1));
    ASSERT_TRUE(Log[1].Decode(Sent));
    EXPECT_EQ(Sent.DataLength, 1);

    // The largest push arrives whole.
    ASSERT_TRUE(Rig.Server.PushTcp(Conn, VideoPush(Me, std::vector<uint8_t>(Big.begin(), Big.end() - 1))));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(2); }));
    EXPECT_EQ(Ev.Seen[1], "Video 1 2 3 65535");
    EXPECT_EQ(Ev.Data.at(0), std::vector<uint8_t>(Big.begin(), Big.end() - 1));
    EXPECT_NE(B.VideoConnection, 0u);
}

// A video push whose length field promises more bytes than follow.
class TShortVideoPush : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TShortVideoPush, 0x400C)
    TVideoUserInfo User;
    // Promises 100 bytes while Bytes holds 10, so a reader runs out 90 bytes early.
    uint16_t Length = 100;
    std::vector<uint8_t> Bytes = std::vector<uint8_t>(10, 0x33);

    // Length is written as a plain field, independent of the size of Bytes, which is what lets the
    // two disagree.
    template <class V> void Fields(V &v)
    {
        v(User);
        v(Length);
        v.Block(Bytes, 1, false);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
    void EncodeBody() override {}
    void DecodeBody() override {}
};
ZU_PACKET_DEFINE(TShortVideoPush)

TEST(VideoService, DamagedPushClosesTheConnectionAndTheNextRequestReportsIt)
{
    TGatewayRig Rig;
    TVideoEvents Ev;
    Ev.Attach(*Rig.Events);
    const int Conn = Authenticate(Rig, Ev);
    THvNetBusiness &B = Rig.Business();
    // Kept so the driver can still be asked about this connection after the field has been
    // cleared.
    const TConnectionId Id = B.VideoConnection;

    // An unknown command changes nothing: the next push still arrives.
    kit::TOutPacket Unknown = kit::MakeOut<TVideoUserEnterNotifyPacket>();
    // Only the command is replaced after the packet is built; the body remains that of a valid
    // enter push.
    Unknown.CommandId = 0x40FF;
    ASSERT_TRUE(Rig.Server.PushTcp(Conn, std::move(Unknown)));
    ASSERT_TRUE(Rig.Server.PushTcp(Conn, kit::MakeOut<TVideoUserLeaveNotifyPacket>()));
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(2); }));
    // The leave push being the second event shows that the unknown command fired none. Its user
    // was left at the defaults, hence the zeros.
    EXPECT_EQ(Ev.Seen[1], "Leave 0 0 0");
    EXPECT_EQ(B.VideoConnection, Id);

    ASSERT_TRUE(Rig.Server.PushTcp(Conn, kit::MakeOut<TShortVideoPush>()));
    // The connection closes; the field stays, so the next request reports
    // the loss instead of sending.
    ASSERT_TRUE(Rig.PumpUntil([&] { return Rig.Server.OpenConnections().empty(); }));
    EXPECT_EQ(B.VideoConnection, Id);
    // The closing itself fires no event; "Disconnect" comes only with the next request.
    EXPECT_EQ(Ev.Seen.size(), 2u);
    const uint8_t Byte = 1;
    B.SendVideoData(&Byte, 1);
    ASSERT_TRUE(Rig.PumpUntil([&] { return Ev.Has(3); }));
    EXPECT_EQ(Ev.Seen[2], "Disconnect");
    B.CloseVideoConnection();
    EXPECT_FALSE(Rig.Driver().HasConnection(Id));
    EXPECT_EQ(Rig.Driver().TcpTasks().Count(), 0);
}

TEST(VideoService, ASecondAuthenticationClosesTheFirstConnection)
{
    TGatewayRig Rig;
    TVideoEvents Ev;
    Ev.Attach(*Rig.Events);
    Authenticate(Rig, Ev);
    const TConnectionId First = Rig.Business().VideoConnection;
    // With the server silent no answer can complete the second authentication, so the field has no
    // new connection to hold.
    Rig.Server.SetMode(TVideoAuthPacket::Command, kit::TAnswerMode::Silent);
    Rig.Business().SendVideoAuth(Rig.ServerTcpAddr(), 1, Me);
    // Nothing is pumped between the request and these checks, so SendVideoAuth itself must drop
    // the first connection before it returns.
    EXPECT_EQ(Rig.Business().VideoConnection, 0u);
    EXPECT_FALSE(Rig.Driver().HasConnection(First));
}

} // namespace
