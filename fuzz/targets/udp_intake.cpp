// Fuzz target: datagrams arriving at the network object (what the listener
// threads hand over) while requests wait for their answers. Answers go to
// the first waiting request they match (sequence number, the server the
// request went to, checksums), and a request keeps the first one; every
// other datagram long enough goes to the cache unchanged and in order.
// No socket is opened: the driver's workers never run.
//
// Input: one byte with the number of requests (1..3) in its low bits, then
// per request a sequence number (4 bytes) and which of two servers it went
// to (1 byte), then datagrams: a flag byte (bit 0: seal the checksums, bit 1:
// an answer's command, bit 2: from the other server, bit 3: take request
// 0's sequence number), a 2-byte length and the bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../FuzzCheck.h"
#include "ZnBizNetDriver.h"
#include "ZnNetBase.h"
#include "ZnWinSock.h"
#include "ZuBaseBizPacket.h"

namespace {

uint32_t GetLE32(const uint8_t *P)
{
    return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

void PutLE32(uint8_t *P, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        P[i] = uint8_t(V >> (8 * i));
}

// Gives the datagram a body length that fits and both checksums.
void Seal(std::vector<uint8_t> &D)
{
    if (D.size() < size_t(zu::UdpHeaderSize))
        return;
    const uint32_t room = uint32_t(D.size() - zu::UdpHeaderSize);
    const uint32_t length = GetLE32(D.data() + 12) % (room + 1);
    PutLE32(D.data() + 12, length);
    PutLE32(D.data() + 16, zu::PacketCRC32(D.data(), 16));
    std::vector<uint8_t> body(D.begin() + zu::UdpHeaderSize, D.end());
    zu::UnscrambleBytes(body.data(), int32_t(body.size()));
    PutLE32(D.data() + 20, zu::PacketCRC32(body.data(), int32_t(length)));
}

const zu::TNetAddr Servers[2] = {{0x7F000001u, 7001}, {0x7F000001u, 7002}};

struct TRequest
{
    uint32_t Sequence = 0;
    int Server = 0;
    zu::TUdpSendRecvPacketTask *Task = nullptr;
    std::string Expected; // the first answer it should have kept
};

struct TSent
{
    std::string Bytes;
    zu::TNetAddr From;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static zu::TNetIO *const IO = new zu::TNetIO;
    static zu::TBizNetDriver *const Driver = new zu::TBizNetDriver(IO);
    static const int Owner = 0;

    size_t pos = 0;
    auto take = [&](size_t N) -> const uint8_t * {
        if (Size - pos < N)
            return nullptr;
        const uint8_t *p = Data + pos;
        pos += N;
        return p;
    };
    const uint8_t *head = take(1);
    if (!head)
        return 0;
    std::vector<TRequest> requests(size_t(head[0] % 3) + 1);
    // Read whole before any request is queued: the driver outlives the input.
    for (TRequest &r : requests) {
        const uint8_t *p = take(5);
        if (!p)
            return 0;
        r.Sequence = GetLE32(p);
        r.Server = p[4] & 1;
    }
    for (TRequest &r : requests) {
        auto task = std::make_unique<zu::TUdpSendRecvPacketTask>();
        auto packet = std::make_unique<zu::TBizUdpPacket>();
        packet->InitHeader(0x2001, r.Sequence == 0 ? 1 : r.Sequence, 0);
        packet->Build();
        r.Sequence = packet->SequenceId;
        task->Packet = std::move(packet);
        task->Dest = Servers[r.Server];
        task->Owner = &Owner;
        task->MaxSends = 6;
        r.Task = static_cast<zu::TUdpSendRecvPacketTask *>(Driver->UdpTasks().AddTask(std::move(task)));
    }

    std::vector<TSent> cached;
    while (const uint8_t *flags = take(3)) {
        const size_t n = std::min<size_t>(flags[1] | (size_t(flags[2]) << 8), Size - pos);
        const uint8_t *bytes = take(n);
        std::vector<uint8_t> d(bytes, bytes + n);
        if (d.size() >= 8) {
            if (flags[0] & 2)
                PutLE32(d.data(), zu::AckCommandId);
            if (flags[0] & 8)
                PutLE32(d.data() + 4, requests[0].Sequence);
        }
        if (flags[0] & 1)
            Seal(d);
        const zu::TNetAddr from = Servers[(flags[0] >> 2) & 1];
        IO->HandleUdpData(nullptr, d.data(), int(d.size()), from);

        // What should have happened to it.
        const std::string s(d.begin(), d.end());
        if (d.size() < size_t(zu::TBizNetDriver::MinUdpBytes))
            continue;
        if (GetLE32(d.data()) != zu::AckCommandId) {
            cached.push_back({s, from});
            continue;
        }
        if (!zu::CheckUdpFrame(d.data(), int32_t(d.size())))
            continue;
        for (TRequest &r : requests)
            if (GetLE32(d.data() + 4) == r.Sequence && zu::SameSockAddr(from, Servers[r.Server])) {
                if (r.Expected.empty())
                    r.Expected = s;
                break;
            }
    }

    for (const TRequest &r : requests) {
        const auto *reply = static_cast<const char *>(r.Task->Reply->GetMemory());
        const std::string got(reply ? reply : "", size_t(r.Task->Reply->Size()));
        fuzzkit::Check(got == r.Expected);
        if (!got.empty())
            fuzzkit::Check(zu::SameSockAddr(r.Task->ReplyFrom, Servers[r.Server]));
    }
    for (const TSent &c : cached) {
        std::unique_ptr<zu::TUdpPacket> p = Driver->UdpCache().Pop();
        fuzzkit::Check(p != nullptr);
        fuzzkit::Check(std::string(p->GetData(), size_t(p->Length)) == c.Bytes);
        fuzzkit::Check(zu::SameSockAddr(p->From, c.From));
    }
    fuzzkit::Check(Driver->UdpCache().Pop() == nullptr);
    Driver->CancelUdpTasksOf(&Owner);
    return 0;
}
