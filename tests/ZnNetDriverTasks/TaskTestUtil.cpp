#include "TaskTestUtil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace tasktest {

namespace {

sockaddr_in LoopbackAddr(int Port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(Port));
    return a;
}

// The socket must be bound already; bound to port 0, it reports the port the system picked.
int BoundPort(int Fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    getsockname(Fd, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

// A time of 0 asks without waiting. Poll also returns a positive count for a hang-up or an error,
// so a closed connection counts as readable and the recv that follows tells the difference.
bool WaitReadable(int Fd, int TimeoutMs)
{
    pollfd p{Fd, POLLIN, 0};
    return ::poll(&p, 1, TimeoutMs) > 0;
}

// Lowest byte first, whatever the host's order: 0x3001 becomes 01 30 00 00.
void PutLE32(Bytes &B, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        B.push_back(static_cast<uint8_t>(V >> (8 * i)));
}

// Writes the base class's fields first and then Text as raw bytes, with no length or terminator of
// its own.
class TestUdpPacket : public zu::TBizUdpPacket
{
public:
    ZU_PACKET_CREATE(TestUdpPacket)
    std::string Text;
    void WriteFields() override
    {
        TBizUdpPacket::WriteFields();
        WriteBytes(Text.data(), static_cast<int32_t>(Text.size()));
    }
};

class TestTcpPacket : public zu::TBizTcpPacket
{
public:
    ZU_PACKET_CREATE(TestTcpPacket)
    std::string Text;
    void WriteFields() override
    {
        TBizTcpPacket::WriteFields();
        WriteBytes(Text.data(), static_cast<int32_t>(Text.size()));
    }
};

} // namespace

UdpPeer::UdpPeer()
{
    FFd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = LoopbackAddr(0);
    ::bind(FFd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    FPort = BoundPort(FFd);
}

UdpPeer::~UdpPeer()
{
    if (FFd >= 0)
        ::close(FFd);
}

zu::TNetAddr UdpPeer::Addr() const
{
    // Host byte order, unlike the sockaddr that LoopbackAddr fills.
    return {0x7F000001u, static_cast<uint32_t>(FPort)};
}

void UdpPeer::SendTo(const Bytes &Data, int Port)
{
    sockaddr_in a = LoopbackAddr(Port);
    ::sendto(FFd, Data.data(), Data.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof(a));
}

bool UdpPeer::Recv(Bytes &Data, int TimeoutMs)
{
    if (!WaitReadable(FFd, TimeoutMs))
        return false;
    // Larger than the biggest UDP payload, so no datagram is cut; the buffer is then shrunk to
    // what came. An empty datagram returns true with empty Data.
    Data.resize(65536);
    ssize_t n = ::recv(FFd, Data.data(), Data.size(), 0);
    if (n < 0)
        return false;
    Data.resize(static_cast<size_t>(n));
    return true;
}

int UdpPeer::DrainCount(std::vector<Bytes> *Out)
{
    int count = 0;
    Bytes b;
    // Stops at the first moment nothing is queued, so a datagram still on its way is not counted.
    while (Recv(b, 0)) {
        ++count;
        if (Out)
            Out->push_back(b);
    }
    return count;
}

TcpListener::TcpListener(int Backlog)
{
    FFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = LoopbackAddr(0);
    ::bind(FFd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    ::listen(FFd, Backlog);
    FPort = BoundPort(FFd);
}

TcpListener::~TcpListener()
{
    for (int fd : FFillers)
        ::close(fd);
    if (FFd >= 0)
        ::close(FFd);
}

zu::TNetAddr TcpListener::Addr() const
{
    return {0x7F000001u, static_cast<uint32_t>(FPort)};
}

// The descriptor belongs to the caller, which usually hands it to a TcpPeer.
int TcpListener::Accept(int TimeoutMs)
{
    if (!WaitReadable(FFd, TimeoutMs))
        return -1;
    return ::accept(FFd, nullptr, nullptr);
}

void TcpListener::FillQueue()
{
    // A queue of backlog 0 holds one finished connection; the SYN of the
    // next is dropped while it is full. A few more make sure of it.
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a connect to the full queue would otherwise hold up the test. The
        // results are ignored: some of these are meant to stay pending.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a = LoopbackAddr(FPort);
        ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
        FFillers.push_back(fd);
    }
}

TcpPeer::~TcpPeer()
{
    Close();
}

TcpPeer &TcpPeer::operator=(TcpPeer &&Other) noexcept
{
    // Without this test, a self-assignment would close the descriptor and lose it. Other is set to
    // -1 so that one object alone closes it.
    if (this != &Other) {
        Close();
        FFd = Other.FFd;
        Other.FFd = -1;
    }
    return *this;
}

void TcpPeer::Close()
{
    if (FFd >= 0)
        ::close(FFd);
    // Marks the descriptor as gone, so a second Close, or the destructor after one, does nothing.
    FFd = -1;
}

void TcpPeer::Write(const Bytes &Data)
{
    size_t done = 0;
    while (done < Data.size()) {
        // A send may take part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
        // connection into an error instead of a SIGPIPE that would end the test program.
        ssize_t n = ::send(FFd, Data.data() + done, Data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

bool TcpPeer::ReadExactly(Bytes &Data, int Count, int TimeoutMs)
{
    Data.assign(static_cast<size_t>(Count), 0);
    int got = 0;
    // One deadline covers the whole read, so bytes trickling in do not extend it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (got < Count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitReadable(FFd, static_cast<int>(left.count())))
            return false;
        // Asks for no more than is missing, which leaves the start of a following message in the
        // socket for the next read.
        ssize_t n = ::recv(FFd, Data.data() + got, static_cast<size_t>(Count - got), 0);
        if (n <= 0)
            return false;
        got += static_cast<int>(n);
    }
    return true;
}

bool TcpPeer::ReadMessage(Bytes &Data, int TimeoutMs)
{
    Bytes header, body;
    if (!ReadExactly(header, 20, TimeoutMs))
        return false;
    // The body length sits in bytes 8 to 11, lowest first. Header and body have a time limit each,
    // so a whole message may take up to twice TimeoutMs.
    uint32_t len = header[8] | header[9] << 8 | header[10] << 16 | static_cast<uint32_t>(header[11]) << 24;
    if (len > 0 && !ReadExactly(body, static_cast<int>(len), TimeoutMs))
        return false;
    Data = header;
    Data.insert(Data.end(), body.begin(), body.end());
    return true;
}

bool TcpPeer::Readable()
{
    return WaitReadable(FFd, 0);
}

bool TcpPeer::SeesClose(int TimeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    char buf[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitReadable(FFd, static_cast<int>(left.count())))
            return false;
        // Data still queued is read and thrown away, since the end of the stream shows only behind
        // it. Zero means a proper close and a negative result a reset; both count.
        ssize_t n = ::recv(FFd, buf, sizeof(buf), 0);
        if (n <= 0)
            return true;
    }
}

Bytes UdpFrame(uint32_t Command, uint32_t Sequence, const std::string &Body)
{
    Bytes b;
    PutLE32(b, Command);
    PutLE32(b, Sequence);
    PutLE32(b, 0);
    PutLE32(b, static_cast<uint32_t>(Body.size()));
    // Covers the 16 bytes written so far, so it must come straight after the four fields.
    PutLE32(b, zu::PacketCRC32(b.data(), 16));
    PutLE32(b, zu::PacketCRC32(Body.data(), static_cast<int32_t>(Body.size())));
    b.insert(b.end(), Body.begin(), Body.end());
    // The body checksum above is taken over the plain text, so scrambling comes last. The header
    // stays readable.
    zu::ScrambleBytes(b.data() + zu::UdpHeaderSize, static_cast<int32_t>(Body.size()));
    return b;
}

Bytes TcpHeader(uint32_t Command, uint32_t Sequence, uint32_t BodyLength)
{
    Bytes b;
    PutLE32(b, Command);
    PutLE32(b, Sequence);
    PutLE32(b, BodyLength);
    // Covers the first three fields, 12 bytes. With this field and the closing zero the header is
    // 20 bytes, the size ReadMessage reads first.
    PutLE32(b, zu::PacketCRC32(b.data(), 12));
    PutLE32(b, 0);
    return b;
}

Bytes TcpFrame(uint32_t Command, uint32_t Sequence, const Bytes &Body)
{
    // The length is taken from Body, so a header that lies about its body has to be built with
    // TcpHeader directly.
    Bytes b = TcpHeader(Command, Sequence, static_cast<uint32_t>(Body.size()));
    b.insert(b.end(), Body.begin(), Body.end());
    return b;
}

uint32_t SequenceOf(const Bytes &Frame)
{
    if (Frame.size() < 8)
        return 0;
    // Both framings keep the sequence in bytes 4 to 7. A frame too short to have one gives 0.
    return Frame[4] | Frame[5] << 8 | Frame[6] << 16 | static_cast<uint32_t>(Frame[7]) << 24;
}

std::unique_ptr<zu::TPacket> UdpRequest(uint32_t Command, uint32_t Sequence, const std::string &Text)
{
    auto p = std::make_unique<TestUdpPacket>();
    p->InitHeader(Command, Sequence, 7);
    p->Text = Text;
    // Serializes the packet, so the header values and Text have to be set before it.
    p->Build();
    return p;
}

std::unique_ptr<zu::TPacket> TcpRequest(uint32_t Command, uint32_t Sequence, const std::string &Text)
{
    auto p = std::make_unique<TestTcpPacket>();
    p->InitHeader(Command, Sequence);
    p->Text = Text;
    p->Build();
    return p;
}

bool RunUntil(const std::function<bool()> &Condition, const std::function<void()> &Step, int MaxRounds)
{
    // A busy machine can be slow by seconds: the rounds go on for at least
    // 30 s before the wait gives up.
    const auto Patience = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The limits are joined by "or": the loop ends once the rounds and the 30 seconds are both
    // used up. Step runs before the condition is looked at, so at least one step is made even if
    // it already holds.
    for (int i = 0; i < MaxRounds || std::chrono::steady_clock::now() < Patience; ++i) {
        if (Step)
            Step();
        if (Condition())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return Condition();
}

} // namespace tasktest
