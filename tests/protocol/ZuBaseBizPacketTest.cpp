// The two framings: golden frames computed by hand from the wire layout (so
// a fault shared by our encoder and decoder cannot hide), the checksum, the
// scramble and the verify rules.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ZuBaseBizPacket.h"
#include "PacketTestUtil.h"
#include "ZuContainers.h"

using namespace zu;

using namespace ptest;

namespace {

// A datagram with a few fields of every width.
class TTestUdpMsg : public TBizUdpPacket
{
public:
    ZU_PACKET_CREATE(TTestUdpMsg)
    uint32_t A = 0;
    std::string S;
    uint8_t B = 0;
    int64_t C = 0;

    void WriteFields() override
    {
        TBizUdpPacket::WriteFields();
        WriteDWord(A);
        WriteString(S);
        WriteByte(B);
        WriteInt64(C);
    }
    void ReadFields() override
    {
        TBizUdpPacket::ReadFields();
        A = ReadDWord();
        ReadString(S);
        B = ReadByte();
        C = ReadInt64();
    }
};

class TTestTcpMsg : public TBizTcpPacket
{
public:
    ZU_PACKET_CREATE(TTestTcpMsg)
    uint16_t W = 0;
    std::string S;
    int64_t I = 0;
    double D = 0;

    void WriteFields() override
    {
        TBizTcpPacket::WriteFields();
        WriteWord(W);
        WriteString(S);
        WriteInt64(I);
        WriteDateTime(D);
    }
    void ReadFields() override
    {
        TBizTcpPacket::ReadFields();
        W = ReadWord();
        ReadString(S);
        I = ReadInt64();
        D = ReadDateTime();
    }
};

// Command 0x2001, sequence 0x12345678, sender 0x0A0B0C0D, no body:
// HeaderCrc = CRC-32 of the first 16 bytes, BodyCrc = 0.
const Bytes UdpEmptyFrame = {
    0x01, 0x20, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12, 0x0D, 0x0C, 0x0B, 0x0A,
    0x00, 0x00, 0x00, 0x00, 0x45, 0xDB, 0xA7, 0xE7, 0x00, 0x00, 0x00, 0x00,
};

// Command 0x5001, sequence 7, no body.
const Bytes TcpEmptyFrame = {
    0x01, 0x50, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x3D, 0x5E, 0x0B, 0x92, 0x00, 0x00, 0x00, 0x00,
};

// Command 0x2004, sequence 0x101, sender 12345; plain body (19 bytes):
// 04 03 02 01 | 04 00 B5 C7 C2 BC ("登录") | FF | FE FF FF FF FF FF FF FF (-2)
// HeaderCrc 0x9A29BF96, BodyCrc 0x1B42C5C8, body scrambled (odd length: the
// middle byte is XORed with the new first byte).
const Bytes UdpBodyFrame = {
    0x04, 0x20, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x39, 0x30, 0x00, 0x00, 0x13, 0x00, 0x00,
    0x00, 0x96, 0xBF, 0x29, 0x9A, 0xC8, 0xC5, 0x42, 0x1B, 0x02, 0x01, 0x00, 0xFF, 0x02, 0xFE,
    0xB3, 0xC3, 0xC0, 0xBE, 0xC1, 0xC5, 0xB4, 0xFF, 0x03, 0x00, 0x01, 0x02, 0x03,
};

// Command 0x9000 (an answer), sequence 0xFFFFFFFF; plain body (23 bytes):
// EF BE (0xBEEF) | 03 00 61 62 63 ("abc") | 08 07 06 05 04 03 02 01 |
// 00 00 00 00 10 F9 E5 40 (the date-time 45000.5).
const Bytes TcpBodyFrame = {
    0x00, 0x90, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x17, 0x00, 0x00, 0x00, 0x8B, 0x78, 0xD1,
    0xF5, 0x1E, 0xA2, 0x70, 0x93, 0x6F, 0x88, 0xF5, 0x20, 0x61, 0x62, 0x63, 0x08, 0x09, 0x0A,
    0x0B, 0x6B, 0x08, 0x08, 0x08, 0x08, 0x63, 0x62, 0x61, 0x10, 0xFC, 0xA3, 0x2F,
};

} // namespace

// ---------------------------------------------------------------- golden frames

TEST(ZuBaseBizPacket, UdpEmptyBodyFrame)
{
    TBizUdpPacket P;
    P.InitHeader(0x2001, 0x12345678, 0x0A0B0C0D);
    ASSERT_TRUE(P.Build());
    EXPECT_EQ(BytesOf(P), UdpEmptyFrame);
    EXPECT_EQ(P.BodyLength, 0u);
    EXPECT_EQ(P.HeaderCrc, 0u); // only the buffer carries the checksums
    EXPECT_EQ(P.BodyCrc, 0u);

    TBizUdpPacket Q;
    Q.Deserialize(UdpEmptyFrame.data(), 24);
    EXPECT_EQ(Q.CommandId, 0x2001u);
    EXPECT_EQ(Q.SequenceId, 0x12345678u);
    EXPECT_EQ(Q.SenderId, 0x0A0B0C0Du);
    EXPECT_EQ(Q.BodyLength, 0u);
    EXPECT_EQ(Q.HeaderCrc, 0xE7A7DB45u);
    EXPECT_EQ(Q.BodyCrc, 0u);
}

TEST(ZuBaseBizPacket, TcpEmptyBodyFrame)
{
    TBizTcpPacket P;
    P.InitHeader(0x5001, 7);
    ASSERT_TRUE(P.Build());
    EXPECT_EQ(BytesOf(P), TcpEmptyFrame);
    EXPECT_TRUE(CheckTcpHeaderCrc(TcpEmptyFrame.data()));

    TBizTcpPacket Q;
    Q.Deserialize(TcpEmptyFrame.data(), 20);
    EXPECT_EQ(Q.CommandId, 0x5001u);
    EXPECT_EQ(Q.SequenceId, 7u);
    EXPECT_EQ(Q.HeaderCrc, 0x920B5E3Du);
}

TEST(ZuBaseBizPacket, UdpFrameWithBody)
{
    TTestUdpMsg P;
    P.InitHeader(0x2004, 0x101, 12345);
    P.A = 0x01020304;
    P.S = "登录";
    P.B = 0xFF;
    P.C = -2;
    ASSERT_TRUE(P.Build());
    EXPECT_EQ(BytesOf(P), UdpBodyFrame);
    EXPECT_EQ(P.BodyLength, 19u);

    TTestUdpMsg Q;
    Q.Deserialize(UdpBodyFrame.data(), static_cast<int32_t>(UdpBodyFrame.size()));
    EXPECT_EQ(Q.CommandId, 0x2004u);
    EXPECT_EQ(Q.SequenceId, 0x101u);
    EXPECT_EQ(Q.SenderId, 12345u);
    EXPECT_EQ(Q.BodyLength, 19u);
    EXPECT_EQ(Q.BodyCrc, 0x1B42C5C8u);
    EXPECT_EQ(Q.A, 0x01020304u);
    EXPECT_EQ(Q.S, "登录");
    EXPECT_EQ(Q.B, 0xFF);
    EXPECT_EQ(Q.C, -2);
    EXPECT_TRUE(Q.Complete());
    EXPECT_FALSE(Q.Serialized());
    // The stream holds the plain (unscrambled) body after reading.
    EXPECT_EQ(Q.GetBuffer()[24], 0x04);
}

TEST(ZuBaseBizPacket, TcpFrameWithBody)
{
    TTestTcpMsg P;
    P.InitHeader(0x9000, 0xFFFFFFFF);
    P.W = 0xBEEF;
    P.S = "abc";
    P.I = 0x0102030405060708;
    P.D = 45000.5;
    ASSERT_TRUE(P.Build());
    EXPECT_EQ(BytesOf(P), TcpBodyFrame);
    EXPECT_TRUE(CheckTcpHeaderCrc(TcpBodyFrame.data()));

    TTestTcpMsg Q;
    Q.Deserialize(TcpBodyFrame.data(), static_cast<int32_t>(TcpBodyFrame.size()));
    EXPECT_EQ(Q.CommandId, 0x9000u);
    EXPECT_EQ(Q.SequenceId, 0xFFFFFFFFu);
    EXPECT_EQ(Q.BodyLength, 23u);
    EXPECT_EQ(Q.W, 0xBEEF);
    EXPECT_EQ(Q.S, "abc");
    EXPECT_EQ(Q.I, 0x0102030405060708);
    EXPECT_EQ(Q.D, 45000.5);
}

// A message class whose body travels unscrambled overrides the body steps
// to do nothing: it receives the bytes as they came, and the framing's own
// messages still get their plain body into the stream.
TEST(ZuBaseBizPacket, BodyStepsOverriddenToDoNothingKeepTheBytesAsTheyCame)
{
    class TPlainTcpMsg : public TTestTcpMsg
    {
    public:
        ZU_PACKET_CREATE(TPlainTcpMsg)
        void EncodeBody() override {}
        void DecodeBody() override {}
    };
    TPlainTcpMsg P;
    P.InitHeader(0x9000, 0xFFFFFFFF);
    P.W = 0xBEEF;
    P.S = "abc";
    P.I = 0x0102030405060708;
    P.D = 45000.5;
    ASSERT_TRUE(P.Build());
    const Bytes Wire = BytesOf(P);
    // The golden frame's header, with its body left plain.
    EXPECT_EQ(Bytes(Wire.begin(), Wire.begin() + TcpHeaderSize),
              Bytes(TcpBodyFrame.begin(), TcpBodyFrame.begin() + TcpHeaderSize));
    EXPECT_EQ(Wire[TcpHeaderSize], 0xEF);

    TPlainTcpMsg Q;
    Q.Deserialize(Wire.data(), static_cast<int32_t>(Wire.size()));
    EXPECT_EQ(BytesOf(Q), Wire);
    EXPECT_EQ(Q.W, 0xBEEF);
    EXPECT_EQ(Q.S, "abc");
    EXPECT_EQ(Q.D, 45000.5);

    TTestTcpMsg R;
    R.Deserialize(TcpBodyFrame.data(), static_cast<int32_t>(TcpBodyFrame.size()));
    EXPECT_EQ(BytesOf(R), Wire);
}

// The header accessors read the fields where the framings put them, and
// give 0 for a buffer too short to hold the field.
TEST(ZuBaseBizPacket, PeekReadsHeaderFieldsOfBothFramings)
{
    EXPECT_EQ(PeekCommandId(UdpBodyFrame.data(), static_cast<int32_t>(UdpBodyFrame.size())), 0x2004u);
    EXPECT_EQ(PeekSequenceId(UdpBodyFrame.data(), static_cast<int32_t>(UdpBodyFrame.size())), 0x101u);
    EXPECT_EQ(PeekCommandId(TcpBodyFrame.data(), TcpHeaderSize), 0x9000u);
    EXPECT_EQ(PeekSequenceId(TcpBodyFrame.data(), TcpHeaderSize), 0xFFFFFFFFu);
    EXPECT_EQ(PeekTcpBodyLength(TcpBodyFrame.data()), 23u);

    EXPECT_EQ(PeekCommandId(TcpBodyFrame.data(), 3), 0u);
    EXPECT_EQ(PeekCommandId(TcpBodyFrame.data(), 4), 0x9000u);
    EXPECT_EQ(PeekSequenceId(TcpBodyFrame.data(), 7), 0u);
    EXPECT_EQ(PeekSequenceId(TcpBodyFrame.data(), 8), 0xFFFFFFFFu);
    EXPECT_EQ(PeekCommandId(nullptr, 24), 0u);
}

// ---------------------------------------------------------------- checksum

TEST(ZuBaseBizPacket, PacketCRC32IsTheStandardCrc)
{
    EXPECT_EQ(PacketCRC32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(PacketCRC32("a", 1), 0xE8B7BE43u);
    EXPECT_EQ(PacketCRC32("abc", 0), 0u);
    EXPECT_EQ(PacketCRC32("abc", -5), 0u);
}

TEST(ZuBaseBizPacket, CheckTcpHeaderCrcSeesEveryHeaderByte)
{
    for (size_t i = 0; i < 16; ++i) {
        Bytes H(TcpBodyFrame.begin(), TcpBodyFrame.begin() + 20);
        H[i] ^= 0x01;
        EXPECT_FALSE(CheckTcpHeaderCrc(H.data())) << i;
    }
}

// ---------------------------------------------------------------- scramble

TEST(ZuBaseBizPacket, ScrambleExamples)
{
    struct Case
    {
        Bytes In, Out;
    };
    const Case Cases[] = {
        {{}, {}},
        {{0x61}, {0x61}},                                     // one byte: unchanged
        {{0x10, 0x90}, {0x30, 0xA0}},                         // a + 2c, a + c (mod 256)
        {{0x61, 0x62, 0x63}, {0x27, 0x45, 0xC4}},             // "abc"
        {{0x61, 0x62, 0x63, 0x64}, {0x29, 0x28, 0xC5, 0xC5}}, // "abcd"
    };
    for (const auto &C : Cases) {
        Bytes B = C.In;
        ScrambleBytes(B.data(), static_cast<int32_t>(B.size()));
        EXPECT_EQ(B, C.Out);
        UnscrambleBytes(B.data(), static_cast<int32_t>(B.size()));
        EXPECT_EQ(B, C.In);
    }
}

// The routine exactly as the algorithm states it, one pair at a time.
static Bytes ReferenceScramble(Bytes B)
{
    int N = static_cast<int>(B.size());
    if (N <= 1)
        return B;
    int i = 0, j = N - 1;
    while (j > i) {
        int a = B[i], c = B[j];
        B[i] = static_cast<uint8_t>((a + 2 * c) % 256);
        B[j] = static_cast<uint8_t>((a + c) % 256);
        ++i;
        --j;
    }
    if (N % 2 == 1)
        B[i] = static_cast<uint8_t>(B[i] ^ B[0]);
    return B;
}

TEST(ZuBaseBizPacket, ScrambleMatchesThePairwiseRule)
{
    std::mt19937 Rng(7);
    for (int N = 0; N <= 300; ++N) {
        for (int Trial = 0; Trial < 3; ++Trial) {
            Bytes In(static_cast<size_t>(N));
            for (auto &B : In)
                B = static_cast<uint8_t>(Trial == 0 ? 0x80 : Rng());
            Bytes B = In;
            ScrambleBytes(B.data(), N);
            ASSERT_EQ(B, ReferenceScramble(In)) << "length " << N;
        }
    }
}

TEST(ZuBaseBizPacket, ScrambleRoundTripsEveryLength)
{
    std::mt19937 Rng(20261214);
    for (int N = 0; N <= 300; ++N) {
        for (int Trial = 0; Trial < 4; ++Trial) {
            Bytes In(static_cast<size_t>(N));
            for (auto &B : In)
                B = static_cast<uint8_t>(Trial == 0 ? 0xFF : Rng());
            Bytes B = In;
            ScrambleBytes(B.data(), N);
            UnscrambleBytes(B.data(), N);
            ASSERT_EQ(B, In) << "length " << N;
        }
    }
}

// Long bodies go through the vector steps, at any alignment of the buffer:
// the bytes must be those of the pairwise rule all the same.
TEST(ZuBaseBizPacket, ScrambleOfLongBodiesAtEveryAlignment)
{
    std::mt19937 Rng(42);
    for (int N : {127, 128, 129, 255, 256, 257, 1000, 1001, 65516, TcpPacketMaxBody}) {
        for (int Offset = 0; Offset < 8; Offset += 3) {
            Bytes Buffer(static_cast<size_t>(N + Offset));
            for (auto &B : Buffer)
                B = static_cast<uint8_t>(Rng());
            const Bytes In(Buffer.begin() + Offset, Buffer.end());
            ScrambleBytes(Buffer.data() + Offset, N);
            ASSERT_EQ(Bytes(Buffer.begin() + Offset, Buffer.end()), ReferenceScramble(In))
                << "length " << N << " offset " << Offset;
            UnscrambleBytes(Buffer.data() + Offset, N);
            ASSERT_EQ(Bytes(Buffer.begin() + Offset, Buffer.end()), In) << "length " << N << " offset " << Offset;
        }
    }
}

// ---------------------------------------------------------------- header and verify rules

// The receiver's whole-datagram check: header checksum, body length and the
// plain body's checksum, on the bytes as they arrived (never changed).
TEST(ZuBaseBizPacket, CheckUdpFrameCases)
{
    auto Damaged = [](size_t At) {
        Bytes B = UdpBodyFrame;
        B[At] ^= 0x01;
        return B;
    };
    Bytes Longer = UdpBodyFrame; // BodyLength 19 of 20 scrambled bytes
    Longer.push_back(0x00);
    Bytes Short = UdpBodyFrame;
    Short[12] = 20; // BodyLength past the bytes held
    struct Case
    {
        const char *Name;
        Bytes Frame;
        bool Good;
    };
    const Case Cases[] = {
        {"golden frame", UdpBodyFrame, true},
        {"empty body", UdpEmptyFrame, true},
        {"header only, cut", Bytes(UdpEmptyFrame.begin(), UdpEmptyFrame.end() - 1), false},
        {"command changed", Damaged(0), false},
        {"header checksum changed", Damaged(16), false},
        {"body checksum changed", Damaged(20), false},
        {"body byte changed", Damaged(30), false},
        {"last body byte changed", Damaged(UdpBodyFrame.size() - 1), false},
        {"body length past the end", Short, false},
        {"a byte more than the frame", Longer, false},
    };
    for (const auto &C : Cases) {
        const Bytes Before = C.Frame;
        EXPECT_EQ(CheckUdpFrame(C.Frame.data(), static_cast<int32_t>(C.Frame.size())), C.Good) << C.Name;
        EXPECT_EQ(C.Frame, Before) << C.Name;
    }
    EXPECT_FALSE(CheckUdpFrame(nullptr, 100));
}

// A buffer longer than any datagram is still checked, whole.
TEST(ZuBaseBizPacket, CheckUdpFrameOfAnOversizedBuffer)
{
    Bytes Plain(UdpPacketMaxSize + 100 - UdpHeaderSize);
    for (size_t i = 0; i < Plain.size(); ++i)
        Plain[i] = static_cast<uint8_t>(i * 13 + 5);
    Bytes Frame(UdpHeaderSize);
    const uint32_t L = static_cast<uint32_t>(Plain.size());
    auto Put = [&](size_t At, uint32_t V) {
        for (int k = 0; k < 4; ++k)
            Frame[At + k] = static_cast<uint8_t>(V >> (8 * k));
    };
    Put(0, 0x2001);
    Put(12, L);
    Put(16, PacketCRC32(Frame.data(), 16));
    Put(20, PacketCRC32(Plain.data(), static_cast<int32_t>(L)));
    Bytes Body = ReferenceScramble(Plain);
    Frame.insert(Frame.end(), Body.begin(), Body.end());
    EXPECT_TRUE(CheckUdpFrame(Frame.data(), static_cast<int32_t>(Frame.size())));
    Frame.back() ^= 0x80;
    EXPECT_FALSE(CheckUdpFrame(Frame.data(), static_cast<int32_t>(Frame.size())));
}

TEST(ZuBaseBizPacket, InitHeaderTakesSequenceZeroFromTheAllocator)
{
    TBizUdpPacket U;
    U.HeaderCrc = 5;
    U.InitHeader(0x2002, 0, 9);
    TBizTcpPacket T;
    T.InitHeader(0x5002, 0);
    EXPECT_EQ(T.SequenceId, U.SequenceId + 1);
    EXPECT_EQ(U.HeaderCrc, 0u);
    T.InitHeader(0x5002, 42);
    EXPECT_EQ(T.SequenceId, 42u);
}

TEST(ZuBaseBizPacket, WrongUdpHeaderCrcIsAccepted)
{
    Bytes F = UdpBodyFrame;
    F[16] ^= 0xFF;
    TTestUdpMsg Q;
    EXPECT_TRUE(Q.TryDeserialize(F.data(), static_cast<int32_t>(F.size())));
    EXPECT_EQ(Q.S, "登录");
}

TEST(ZuBaseBizPacket, VerifyFailures)
{
    struct Case
    {
        const char *Name;
        int Offset;   // byte to change, -1: none
        int Truncate; // bytes to drop from the end
        const char *Error;
    };
    const Case Cases[] = {
        {"body byte changed", 30, 0, SPacketCheckError},
        {"body crc changed", 20, 0, SPacketCheckError},
        {"body length past the end", 12, 0, SPacketCheckError},
        {"message cut inside the fields", -1, 1, SUnpackError},
        {"header only", -1, 19, SUnpackError},
        {"shorter than the header", -1, 20, SUnpackError},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        Bytes F = UdpBodyFrame;
        if (C.Offset == 12)
            F[12] = 0x14; // BodyLength 20 with 19 body bytes
        else if (C.Offset >= 0)
            F[static_cast<size_t>(C.Offset)] ^= 0x01;
        F.resize(F.size() - static_cast<size_t>(C.Truncate));
        TTestUdpMsg Q;
        EXPECT_EQ(MessageOf([&] { Q.Deserialize(F.data(), static_cast<int32_t>(F.size())); }), C.Error);
        EXPECT_EQ(Q.GetLength(), 0);
        EXPECT_FALSE(Q.Complete());
    }
}

TEST(ZuBaseBizPacket, HugeBodyLengthIsACheckError)
{
    Bytes F = TcpEmptyFrame;
    F[8] = F[9] = F[10] = F[11] = 0xFF;
    TBizTcpPacket Q;
    EXPECT_EQ(MessageOf([&] { Q.Deserialize(F.data(), 20); }), SPacketCheckError);
}

TEST(ZuBaseBizPacket, DeserializeOfNothingFailsInReadFields)
{
    TBizUdpPacket U;
    EXPECT_EQ(MessageOf([&] { U.Deserialize(nullptr, 0); }), SUnpackError);
    TBizTcpPacket T;
    EXPECT_EQ(MessageOf([&] { T.Deserialize(nullptr, 0); }), SUnpackError);
}

// Capacity: 5120 and 135168 bytes in all; one byte more does not fit.
TEST(ZuBaseBizPacket, CapacityOfBothFramings)
{
    struct Case
    {
        std::function<std::unique_ptr<TPacket>()> Make;
        int32_t Max;
        int32_t Header;
        int32_t LenAt;
    };
    const Case Cases[] = {
        {[] { return std::make_unique<TBizUdpPacket>(); }, 5120, 24, 12},
        {[] { return std::make_unique<TBizTcpPacket>(); }, 135168, 20, 8},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Max);
        // A frame of exactly the capacity, made by hand: header with the body
        // length and the CRC of a plain body of zeros (which scrambles to zeros).
        Bytes F(static_cast<size_t>(C.Max), 0);
        uint32_t L = static_cast<uint32_t>(C.Max - C.Header);
        for (int i = 0; i < 4; ++i)
            F[static_cast<size_t>(C.LenAt + i)] = static_cast<uint8_t>(L >> (8 * i));
        uint32_t Crc = PacketCRC32(F.data() + C.Header, static_cast<int32_t>(L));
        for (int i = 0; i < 4; ++i)
            F[static_cast<size_t>(C.LenAt + 8 + i)] = static_cast<uint8_t>(Crc >> (8 * i));
        auto P = C.Make();
        EXPECT_EQ(P->GetMaxSize(), C.Max);
        EXPECT_TRUE(P->TryDeserialize(F.data(), C.Max));
        F.push_back(0);
        EXPECT_EQ(MessageOf([&] { P->Deserialize(F.data(), C.Max + 1); }), SFixedStreamSizeError);
    }
}

TEST(ZuBaseBizPacket, MessageLargerThanTheFramingDoesNotBuild)
{
    TTestUdpMsg P;
    P.InitHeader(0x2001, 1, 1);
    P.S.assign(5120 - 24 - 4 - 2 - 1 - 8, 'x'); // exactly 5120 bytes
    EXPECT_TRUE(P.Build());
    EXPECT_EQ(P.GetLength(), 5120);
    P.S.push_back('x');
    EXPECT_FALSE(P.Build());
    EXPECT_FALSE(P.Serialized());
}

TEST(ZuBaseBizPacket, RoundTripThroughCreate)
{
    TTestTcpMsg P;
    P.InitHeader(0x6001, 3);
    P.S = "测试";
    ASSERT_TRUE(P.Build());
    TPacketPtr Q = P.Create();
    ASSERT_TRUE(Q->TryDeserialize(P.GetBuffer(), P.GetLength()));
    EXPECT_EQ(static_cast<TTestTcpMsg &>(*Q).S, "测试");
}

// The driver hands answers over in a buffer stream.
TEST(ZuBaseBizPacket, UnpackFromABufferStream)
{
    TBufferStream B;
    B.LoadFromBuffer(UdpBodyFrame.data(), static_cast<int64_t>(UdpBodyFrame.size()));
    TTestUdpMsg Q;
    ASSERT_TRUE(Q.TryUnpackFrom(B));
    EXPECT_EQ(Q.S, "登录");
    B.LoadFromBuffer(UdpBodyFrame.data(), 30);
    EXPECT_FALSE(Q.TryUnpackFrom(B));
    EXPECT_FALSE(Q.Complete());
}
