// The packet codec beside plain copying and zlib's crc32: serialize and
// deserialize of a typical 200-byte datagram and of a 64 KB TCP message,
// next to two memcpy plus two crc32 of the same bytes (what a round trip
// cannot avoid: one copy and one checksum each way). Goal: a 64 KB TCP round
// trip at most 3x that reference.
#include <benchmark/benchmark.h>

#include <chrono>

#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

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

template <class Fn> double SecondsFor(int Reps, Fn F)
{
    auto Start = std::chrono::steady_clock::now();
    for (int i = 0; i < Reps; ++i)
        F();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Serialize + deserialize; the counter "x_copy_crc" is the time of one round
// trip over the time of two memcpy plus two crc32 of the same size.
template <class Msg> void RoundTrip(benchmark::State &State)
{
    Msg Out, In;
    Fill(Out);
    auto Once = [&] {
        if (!Out.Serialize())
            State.SkipWithError("serialize failed");
        In.Deserialize(Out.GetBuffer(), Out.GetLength());
        benchmark::DoNotOptimize(In.GetBuffer());
    };
    for (auto _ : State)
        Once();
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * Out.GetLength());
    State.counters["bytes"] = Out.GetLength();

    TCopyAndCrc Ref(static_cast<size_t>(Out.GetLength()));
    const int Reps = 2000;
    double Ours = SecondsFor(Reps, Once);
    double Reference = SecondsFor(Reps, [&] { Ref.Run(); });
    State.counters["x_copy_crc"] = Ours / Reference;
}

void CopyAndCrc(benchmark::State &State, size_t Size)
{
    TCopyAndCrc Ref(Size);
    for (auto _ : State)
        Ref.Run();
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Size));
}

void BM_Udp200_RoundTrip(benchmark::State &State)
{
    RoundTrip<TTypicalUdpMsg>(State);
}
void BM_Udp200_TwoMemcpyTwoCrc32(benchmark::State &State)
{
    CopyAndCrc(State, 200);
}
void BM_Tcp64K_RoundTrip(benchmark::State &State)
{
    RoundTrip<TBlockTcpMsg>(State);
}
void BM_Tcp64K_TwoMemcpyTwoCrc32(benchmark::State &State)
{
    CopyAndCrc(State, 65536);
}

void BM_Tcp64K_Serialize(benchmark::State &State)
{
    TBlockTcpMsg M;
    Fill(M);
    for (auto _ : State)
        benchmark::DoNotOptimize(M.Serialize());
}

void BM_Tcp64K_Deserialize(benchmark::State &State)
{
    TBlockTcpMsg Out;
    Fill(Out);
    Out.Serialize();
    TBlockTcpMsg In;
    for (auto _ : State)
        In.Deserialize(Out.GetBuffer(), Out.GetLength());
}

void BM_PacketCRC32_64K(benchmark::State &State)
{
    std::vector<uint8_t> B(65536, 0x5A);
    auto Once = [&] { benchmark::DoNotOptimize(zu::PacketCRC32(B.data(), static_cast<int32_t>(B.size()))); };
    for (auto _ : State)
        Once();
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * 65536);
    double Ours = SecondsFor(5000, Once);
    double Zlib = SecondsFor(5000, [&] { benchmark::DoNotOptimize(crc32(0L, B.data(), static_cast<uInt>(B.size()))); });
    State.counters["x_zlib"] = Ours / Zlib;
}

void BM_ZlibCrc32_64K(benchmark::State &State)
{
    std::vector<uint8_t> B(65536, 0x5A);
    for (auto _ : State)
        benchmark::DoNotOptimize(crc32(0L, B.data(), static_cast<uInt>(B.size())));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * 65536);
}

void BM_Scramble_64K(benchmark::State &State)
{
    std::vector<uint8_t> B(65536, 0x5A);
    for (auto _ : State) {
        zu::ScrambleBytes(B.data(), static_cast<int32_t>(B.size()));
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * 65536);
}

} // namespace

BENCHMARK(BM_Udp200_RoundTrip);
BENCHMARK(BM_Udp200_TwoMemcpyTwoCrc32);
BENCHMARK(BM_Tcp64K_RoundTrip);
BENCHMARK(BM_Tcp64K_TwoMemcpyTwoCrc32);
BENCHMARK(BM_Tcp64K_Serialize);
BENCHMARK(BM_Tcp64K_Deserialize);
BENCHMARK(BM_PacketCRC32_64K);
BENCHMARK(BM_ZlibCrc32_64K);
BENCHMARK(BM_Scramble_64K);
