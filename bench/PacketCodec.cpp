// The packet codec beside plain copying and zlib's crc32: serialize and
// deserialize of a typical 200-byte datagram and of a 64 KB TCP message,
// next to two memcpy plus two crc32 of the same bytes (what a round trip
// cannot avoid: one copy and one checksum each way), and PacketCRC32 beside
// the textbook table CRC-32. Goal: a 64 KB TCP round trip at most 3x its reference.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "BenchRatio.h"
#include "ZuBaseBizPacket.h"

namespace {

// A typical datagram: a user record, a few numbers and texts (200 bytes).
class TTypicalUdpMsg : public zu::TBizUdpPacket
{
public:
    ZU_PACKET_CREATE(TTypicalUdpMsg)
    zu::TBaseUserInfo User;
    uint32_t A = 0, B = 0;
    std::string Text;

    void WriteFields() override
    {
        zu::TBizUdpPacket::WriteFields();
        zu::WriteBaseUserInfo(*this, User);
        WriteDWord(A);
        WriteDWord(B);
        WriteString(Text);
    }
    void ReadFields() override
    {
        zu::TBizUdpPacket::ReadFields();
        zu::ReadBaseUserInfo(*this, User);
        A = ReadDWord();
        B = ReadDWord();
        ReadString(Text);
    }
};

// A 64 KB TCP message: a length and a raw block (as the plug-in data relay).
class TBlockTcpMsg : public zu::TBizTcpPacket
{
public:
    ZU_PACKET_CREATE(TBlockTcpMsg)
    std::vector<uint8_t> Block;

    void WriteFields() override
    {
        zu::TBizTcpPacket::WriteFields();
        WriteDWord(static_cast<uint32_t>(Block.size()));
        WriteBytes(Block.data(), static_cast<int32_t>(Block.size()));
    }
    void ReadFields() override
    {
        zu::TBizTcpPacket::ReadFields();
        int32_t N = ReadCount32(1);
        Block.resize(static_cast<size_t>(N));
        ReadBytesChecked(Block.data(), N);
    }
};

void Fill(TTypicalUdpMsg &M)
{
    M.InitHeader(0x2001, 1, 2);
    M.User.UserName = "player0001";
    M.User.NickName = "nick-name";
    M.User.LevelTitle = "level";
    M.Text.assign(200 - 24 - (64 + 10 + 9 + 5) - 8 - 2, 't');
}

void Fill(TBlockTcpMsg &M)
{
    M.InitHeader(0x5020, 1);
    M.Block.resize(65536 - 20 - 4);
    for (size_t i = 0; i < M.Block.size(); ++i)
        M.Block[i] = static_cast<uint8_t>(i * 7);
}

// The reference: copy and checksum the same bytes once each way.
struct TCopyAndCrc
{
    explicit TCopyAndCrc(size_t Size) : Src(Size, 0x5A), Mid(Size), Dst(Size) {}
    void Run()
    {
        size_t Size = Src.size();
        std::memcpy(Mid.data(), Src.data(), Size);
        uLong A = crc32(0L, Mid.data(), static_cast<uInt>(Size));
        std::memcpy(Dst.data(), Mid.data(), Size);
        uLong B = crc32(0L, Dst.data(), static_cast<uInt>(Size));
        benchmark::DoNotOptimize(A);
        benchmark::DoNotOptimize(B);
        benchmark::ClobberMemory();
    }
    std::vector<uint8_t> Src, Mid, Dst;
};

// Serialize + deserialize of one message.
template <class Msg> void RoundTrip(benchmark::State &State)
{
    Msg Out, In;
    Fill(Out);
    for (auto _ : State) {
        if (!Out.Serialize())
            State.SkipWithError("serialize failed");
        In.Deserialize(Out.GetBuffer(), Out.GetLength());
        benchmark::DoNotOptimize(In.GetBuffer());
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * Out.GetLength());
}

void CopyAndCrc(benchmark::State &State, size_t Size)
{
    TCopyAndCrc Ref(Size);
    for (auto _ : State)
        Ref.Run();
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Size));
}

// A typical 200-byte datagram and a 64 KB TCP message, each beside two
// memcpy and two crc32 of its size.
void Udp200RoundTrip_ours(benchmark::State &State)
{
    RoundTrip<TTypicalUdpMsg>(State);
}
void Udp200RoundTrip_ref(benchmark::State &State)
{
    CopyAndCrc(State, 200);
}
void Tcp64KRoundTrip_ours(benchmark::State &State)
{
    RoundTrip<TBlockTcpMsg>(State);
}
void Tcp64KRoundTrip_ref(benchmark::State &State)
{
    CopyAndCrc(State, 65536);
}

// One way: one memcpy and one crc32 is the least it can cost.
void OneCopyAndCrc(benchmark::State &State)
{
    std::vector<uint8_t> Src(65536, 0x5A), Dst(65536);
    for (auto _ : State) {
        std::memcpy(Dst.data(), Src.data(), Dst.size());
        benchmark::DoNotOptimize(crc32(0L, Dst.data(), static_cast<uInt>(Dst.size())));
        benchmark::ClobberMemory();
    }
}

void Tcp64KSerialize_ours(benchmark::State &State)
{
    TBlockTcpMsg M;
    Fill(M);
    for (auto _ : State)
        benchmark::DoNotOptimize(M.Serialize());
}
void Tcp64KSerialize_ref(benchmark::State &State)
{
    OneCopyAndCrc(State);
}

void Tcp64KDeserialize_ours(benchmark::State &State)
{
    TBlockTcpMsg Out;
    Fill(Out);
    Out.Serialize();
    TBlockTcpMsg In;
    for (auto _ : State)
        In.Deserialize(Out.GetBuffer(), Out.GetLength());
}
void Tcp64KDeserialize_ref(benchmark::State &State)
{
    OneCopyAndCrc(State);
}

void Crc32_64K_ours(benchmark::State &State)
{
    std::vector<uint8_t> B(65536, 0x5A);
    for (auto _ : State)
        benchmark::DoNotOptimize(zu::PacketCRC32(B.data(), static_cast<int32_t>(B.size())));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * 65536);
}

// The textbook byte-at-a-time table CRC-32 (same polynomial and result):
// what the packet checksum would cost written out by hand. PacketCRC32 calls
// zlib, so zlib itself would only measure the call.
uint32_t TableCrc32(const uint8_t *Data, size_t Size)
{
    static const std::array<uint32_t, 256> Table = [] {
        std::array<uint32_t, 256> T{};
        for (uint32_t N = 0; N < 256; ++N) {
            uint32_t C = N;
            for (int K = 0; K < 8; ++K)
                C = (C & 1) ? 0xEDB88320u ^ (C >> 1) : C >> 1;
            T[N] = C;
        }
        return T;
    }();
    uint32_t C = 0xFFFFFFFFu;
    for (size_t I = 0; I < Size; ++I)
        C = Table[(C ^ Data[I]) & 0xFF] ^ (C >> 8);
    return C ^ 0xFFFFFFFFu;
}

void Crc32_64K_ref(benchmark::State &State)
{
    std::vector<uint8_t> B(65536, 0x5A);
    if (TableCrc32(B.data(), B.size()) != zu::PacketCRC32(B.data(), static_cast<int32_t>(B.size())))
        State.SkipWithError("the reference computes another checksum");
    for (auto _ : State)
        benchmark::DoNotOptimize(TableCrc32(B.data(), B.size()));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * 65536);
}

} // namespace

BENCHMARK(Udp200RoundTrip_ours)->Name("Udp200RoundTrip/ours");
BENCHMARK(Udp200RoundTrip_ref)->Name("Udp200RoundTrip/ref");
BENCHMARK(Tcp64KRoundTrip_ours)->Name("Tcp64KRoundTrip/ours");
BENCHMARK(Tcp64KRoundTrip_ref)->Name("Tcp64KRoundTrip/ref");
BENCHMARK(Tcp64KSerialize_ours)->Name("Tcp64KSerialize/ours");
BENCHMARK(Tcp64KSerialize_ref)->Name("Tcp64KSerialize/ref");
BENCHMARK(Tcp64KDeserialize_ours)->Name("Tcp64KDeserialize/ours");
BENCHMARK(Tcp64KDeserialize_ref)->Name("Tcp64KDeserialize/ref");
BENCHMARK(Crc32_64K_ours)->Name("Crc32_64K/ours");
BENCHMARK(Crc32_64K_ref)->Name("Crc32_64K/ref");

GH_BENCH_MAIN()
