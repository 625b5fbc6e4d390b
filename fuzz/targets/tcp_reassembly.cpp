// Fuzz target: the TCP receiver's reassembly of messages from a byte stream.
// The same stream is fed once as the peer would send it in one piece and
// once cut into pieces (with "no data yet" between them); both must give the
// same messages, then the same end (the peer closing, or the same error).
// Every message delivered has a header whose checksum holds and the length
// its header gives.
//
// Input: one byte of options, a cut table of up to 16 bytes (lengths of the
// pieces, used in turn), then the stream. Option bit 0 seals the stream
// first: each header gets a body length that fits in what follows and a
// correct checksum, so the search reaches whole messages quickly.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../FuzzCheck.h"
#include "ZnBizNetDriver.h"
#include "ZnSocketObj.h"
#include "ZnWinSock.h"
#include "ZuBaseBizPacket.h"

namespace {

void PutLE32(uint8_t *P, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        P[i] = uint8_t(V >> (8 * i));
}

uint32_t GetLE32(const uint8_t *P)
{
    return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

// Makes every header in the stream hold together (last one may be cut).
void Seal(std::vector<uint8_t> &Stream)
{
    constexpr size_t H = zu::TcpHeaderSize;
    size_t pos = 0;
    while (pos + H <= Stream.size()) {
        uint8_t *h = Stream.data() + pos;
        const size_t room = Stream.size() - pos - H;
        const uint32_t body = room == 0 ? 0 : GetLE32(h + 8) % uint32_t(room + 1);
        PutLE32(h + 8, body);
        PutLE32(h + 12, zu::PacketCRC32(h, 12));
        pos += H + body;
    }
}

// A connection that gives out a fixed stream: up to the current piece's
// length per call, 0 ("nothing yet") once between pieces, and the peer's
// close at the end.
class TFeedClient : public zu::TTcpClient
{
public:
    TFeedClient(const std::vector<uint8_t> &Stream, std::vector<size_t> Cuts) : FStream(Stream), FCuts(std::move(Cuts))
    {
    }
    int Recv(void *Buffer, int Length) override
    {
        if (Length < 1)
            return 0;
        if (FPos >= FStream.size())
            throw zu::ESocketException("connection closed by the peer", 0);
        if (FPieceLeft == 0) {
            if (!FCuts.empty()) {
                FPieceLeft = FCuts[FCut++ % FCuts.size()];
                if (FPieceLeft == 0)
                    FPieceLeft = 1;
                return 0;
            }
            FPieceLeft = FStream.size() - FPos;
        }
        size_t n = std::min({size_t(Length), FPieceLeft, FStream.size() - FPos});
        std::memcpy(Buffer, FStream.data() + FPos, n);
        FPos += n;
        FPieceLeft -= n;
        return int(n);
    }

private:
    const std::vector<uint8_t> &FStream;
    std::vector<size_t> FCuts;
    size_t FPos = 0;
    size_t FPieceLeft = 0;
    size_t FCut = 0;
};

struct TOutcome
{
    std::vector<std::string> Messages;
    std::string End; // the error's text
};

TOutcome Run(const std::vector<uint8_t> &Stream, std::vector<size_t> Cuts)
{
    TOutcome out;
    auto conn = std::make_shared<TFeedClient>(Stream, std::move(Cuts));
    zu::TTcpPacketReceiver receiver(1, conn, 0);
    // Every call reads at least one byte or reports "nothing yet" once, and
    // pieces are at least one byte: the stream ends within this bound.
    const size_t bound = 4 * Stream.size() + 16;
    for (size_t step = 0; step < bound; ++step) {
        try {
            receiver.ReceiveStep([&](const void *Buffer, int Length) {
                const auto *b = static_cast<const uint8_t *>(Buffer);
                fuzzkit::Check(Length >= zu::TcpHeaderSize && zu::CheckTcpHeaderCrc(b));
                fuzzkit::Check(uint32_t(Length) == zu::TcpHeaderSize + GetLE32(b + 8));
                fuzzkit::Check(GetLE32(b + 8) <= uint32_t(zu::TcpPacketMaxBody));
                out.Messages.emplace_back(reinterpret_cast<const char *>(b), size_t(Length));
            });
        } catch (const zu::ESocketException &e) {
            out.End = e.Message();
            return out;
        }
    }
    fuzzkit::Check(false); // the receiver stopped making progress
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size < 2)
        return 0;
    const uint8_t options = Data[0];
    const size_t cutCount = std::min<size_t>(Data[1] % 17, Size - 2);
    std::vector<size_t> cuts(Data + 2, Data + 2 + cutCount);
    std::vector<uint8_t> stream(Data + 2 + cutCount, Data + Size);
    if (options & 1)
        Seal(stream);

    const TOutcome whole = Run(stream, {});
    const TOutcome pieces = Run(stream, cuts.empty() ? std::vector<size_t>{1} : cuts);
    fuzzkit::Check(whole.Messages == pieces.Messages);
    fuzzkit::Check(whole.End == pieces.End);
    // Everything before the end was delivered, byte for byte, in order.
    size_t used = 0;
    for (const std::string &m : whole.Messages) {
        fuzzkit::Check(std::memcmp(m.data(), stream.data() + used, m.size()) == 0);
        used += m.size();
    }
    return 0;
}
