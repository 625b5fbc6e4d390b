// Every registered message class: filled with distinct values, built, read
// back into a fresh object and compared field by field; every shorter body
// fails with the unpack error. The table is the registry itself, so a class
// that is added is covered at once.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ZuBaseBizPacket.h"
#include "PacketTestUtil.h"
#include "ZuPacketFields.h"
#include "ZuPacketRegistry.h"
#include "vcl/SysUtils.h"

using namespace zu;

using namespace ptest;

namespace {

// Distinct values everywhere: every field gets the next number of a counter.
class TFiller : public TFieldVisitor
{
public:
    void U8(uint8_t &V) override { V = static_cast<uint8_t>(Next()); }
    void U16(uint16_t &V) override { V = static_cast<uint16_t>(0x100 + Next()); }
    void U32(uint32_t &V) override { V = 0x01000000u + Next(); }
    void I32(int32_t &V) override { V = -static_cast<int32_t>(Next()); }
    void I64(int64_t &V) override { V = (static_cast<int64_t>(Next()) << 33) | 7; }
    void DateTime(double &V) override { V = 40000.25 + Next(); }
    void Str(std::string &V) override { V = vcl::Format("字段%u", Next()); }
    void Bytes(std::vector<uint8_t> &V, int32_t ElementSize, uint32_t Max) override
    {
        size_t N = std::min<size_t>(static_cast<size_t>(ElementSize) * 2 + (ElementSize == 1 ? 3 : 0), Max);
        V.resize(N);
        for (auto &B : V)
            B = static_cast<uint8_t>(Next());
    }
    size_t Count(size_t) override { return 2; }

private:
    uint32_t Next() { return ++FCounter; }
    uint32_t FCounter = 0;
};

// A text of every field, in order.
class TDumper : public TFieldVisitor
{
public:
    std::string Text;
    void U8(uint8_t &V) override { Text += vcl::Format("u8 %u;", V); }
    void U16(uint16_t &V) override { Text += vcl::Format("u16 %u;", V); }
    void U32(uint32_t &V) override { Text += vcl::Format("u32 %u;", V); }
    void I32(int32_t &V) override { Text += vcl::Format("i32 %d;", V); }
    void I64(int64_t &V) override { Text += vcl::Format("i64 %lld;", static_cast<long long>(V)); }
    void DateTime(double &V) override { Text += vcl::Format("dt %.17g;", V); }
    void Str(std::string &V) override { Text += "s " + V + ";"; }
    void Bytes(std::vector<uint8_t> &V, int32_t, uint32_t) override
    {
        Text += vcl::Format("bytes %zu:", V.size());
        for (auto B : V)
            Text += vcl::Format("%02X", B);
        Text += ";";
    }
    size_t Count(size_t Current) override
    {
        Text += vcl::Format("count %zu;", Current);
        return Current;
    }
};

std::string Dump(TPacket &P)
{
    TDumper D;
    P.VisitFields(D);
    return D.Text;
}

void PutLE32(Bytes &B, size_t At, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        B[At + static_cast<size_t>(i)] = static_cast<uint8_t>(V >> (8 * i));
}

// A frame around a given plain body: the original header with the body's
// length and checksums, the body scrambled unless the class sends it plain.
Bytes Reframe(const Bytes &Header, const Bytes &Plain, bool Udp, bool Scrambled)
{
    Bytes F = Header;
    size_t LenAt = Udp ? 12 : 8;
    PutLE32(F, LenAt, static_cast<uint32_t>(Plain.size()));
    PutLE32(F, LenAt + 4, PacketCRC32(F.data(), static_cast<int32_t>(LenAt + 4)));
    PutLE32(F, LenAt + 8, PacketCRC32(Plain.data(), static_cast<int32_t>(Plain.size())));
    Bytes Body = Plain;
    if (Scrambled)
        ScrambleBytes(Body.data(), static_cast<int32_t>(Body.size()));
    F.insert(F.end(), Body.begin(), Body.end());
    return F;
}

} // namespace

TEST(ZuPacketRegistry, NamesAreUnique)
{
    std::set<std::string> Names;
    for (const auto &C : PacketClasses())
        EXPECT_TRUE(Names.insert(C.Name).second) << C.Name;
    EXPECT_NE(FindPacketClass("TLoginAuthPacket"), nullptr);
    EXPECT_EQ(FindPacketClass("TNoSuchPacket"), nullptr);
}

TEST(ZuPacketRegistry, EveryClassRoundTrips)
{
    for (const auto &C : PacketClasses()) {
        SCOPED_TRACE(C.Name);
        TPacketPtr A = C.Create();
        TFiller Filler;
        A->VisitFields(Filler);
        if (auto *U = dynamic_cast<TBizUdpPacket *>(A.get()))
            U->CommandId = C.CommandId;
        else if (auto *T = dynamic_cast<TBizTcpPacket *>(A.get()))
            T->CommandId = C.CommandId;
        else
            FAIL() << "not a framed message";
        EXPECT_EQ(C.Udp, dynamic_cast<TBizUdpPacket *>(A.get()) != nullptr);
        ASSERT_TRUE(A->Serialize());
        uint32_t WireCommand;
        std::memcpy(&WireCommand, A->GetBuffer(), 4);
        EXPECT_EQ(WireCommand, C.CommandId);
        TPacketPtr B = C.Create();
        B->Deserialize(A->GetBuffer(), A->GetLength());
        EXPECT_EQ(Dump(*B), Dump(*A));
        Bytes Plain(B->GetBuffer(), B->GetBuffer() + B->GetLength());
        ASSERT_TRUE(B->Serialize());
        EXPECT_EQ(BytesOf(*B), BytesOf(*A));

        // Every shorter body, properly framed, fails with the unpack error.
        const size_t H = C.Udp ? 24 : 20;
        Bytes Header(Plain.begin(), Plain.begin() + static_cast<long>(H));
        Bytes Body(Plain.begin() + static_cast<long>(H), Plain.end());
        Bytes Sent(A->GetBuffer() + H, A->GetBuffer() + A->GetLength());
        bool Scrambled = Sent != Body;
        TPacketPtr Q = C.Create();
        for (size_t Cut = 0; Cut < Body.size(); ++Cut) {
            Bytes F = Reframe(Header, Bytes(Body.begin(), Body.begin() + static_cast<long>(Cut)), C.Udp, Scrambled);
            ASSERT_EQ(MessageOf([&] { Q->Deserialize(F.data(), static_cast<int32_t>(F.size())); }), SUnpackError)
                << "body cut to " << Cut << " of " << Body.size();
        }
        // The reframing itself is sound: the whole body reads.
        Bytes Whole = Reframe(Header, Body, C.Udp, Scrambled);
        EXPECT_TRUE(Q->TryDeserialize(Whole.data(), static_cast<int32_t>(Whole.size())));
    }
}

// A pushed message is found by its command id alone: every command other
// than the answers' belongs to exactly one class.
TEST(ZuPacketRegistry, CommandsOtherThanAnswersAreUnique)
{
    size_t Answers = 0;
    for (const auto &C : PacketClasses()) {
        if (C.CommandId == AckCommandId) {
            ++Answers;
            continue;
        }
        EXPECT_EQ(FindPacketClasses(C.CommandId).size(), 1u) << C.Name;
        // The family is in the command's upper byte.
        uint32_t Family = C.CommandId >> 8;
        EXPECT_TRUE(Family == 0x10 || Family == 0x20 || Family == 0x30 || Family == 0x31 || Family == 0x40 ||
                    Family == 0x50 || Family == 0x60 || Family == 0x80)
            << C.Name;
    }
    EXPECT_EQ(FindPacketClasses(AckCommandId).size(), Answers);
    ASSERT_EQ(FindPacketClasses(0x5029).size(), 1u);
    EXPECT_STREQ(FindPacketClasses(0x5029)[0]->Name, "TCardUserSitNotifyPacket");
    EXPECT_TRUE(FindPacketClasses(0x7777).empty());
}
