#include "ZuBasePacket.h"

#include <algorithm>
#include <limits>
#include <random>

#include "ZuDebug.h"
#include "ZuPacketReceive.h"
#include "ZuPubUtils.h"
#include "win/WinTime.h"

namespace zu {

const char *const SUnpackError = "数据包解包过程中出现错误。";
const char *const SFixedStreamSizeError = "Set FixedMemoryStream Size Out Of Range!";

// ---------------------------------------------------------------- TFixedMemoryStream

TFixedMemoryStream::TFixedMemoryStream(int32_t Capacity)
    : FMemory(std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(std::max<int32_t>(Capacity, 0)))),
      FCapacity(std::max<int32_t>(Capacity, 0))
{
}

void TFixedMemoryStream::SetSize(int32_t N)
{
    if (N == FSize)
        return;
    if (N < 0 || N > FCapacity)
        throw vcl::Exception(SFixedStreamSizeError);
    FSize = N;
    FPosition = std::min(FPosition, N);
}

int32_t TFixedMemoryStream::Read(void *Buffer, int32_t Count)
{
    int32_t N = std::min(Count, std::max(FSize - FPosition, 0));
    if (N <= 0)
        return 0;
    std::memcpy(Buffer, FMemory.get() + FPosition, static_cast<size_t>(N));
    FPosition += N;
    return N;
}

int32_t TFixedMemoryStream::Write(const void *Buffer, int32_t Count)
{
    int32_t N = std::min(Count, std::max(FCapacity - FPosition, 0));
    if (N <= 0)
        return 0;
    std::memcpy(FMemory.get() + FPosition, Buffer, static_cast<size_t>(N));
    FPosition += N;
    // Writes append, so this is Size + N; it also keeps Size within the
    // capacity should anyone write before the end.
    FSize = std::max(FSize, FPosition);
    return N;
}

// ---------------------------------------------------------------- TPacket

TPacket::~TPacket() = default;

bool TPacket::ReUse()
{
    if (FStream)
        Clear();
    return true;
}

void TPacket::Clear()
{
    if (FStream)
        FStream->SetSize(0);
    FComplete = false;
    FSerialized = false;
}

void TPacket::Assign(const TPacket &Source)
{
    if (&Source == this)
        return;
    PrepareStream();
    int32_t N = Source.GetLength();
    FStream->SetSize(N);
    if (N > 0)
        std::memcpy(FStream->GetMemory(), Source.GetBuffer(), static_cast<size_t>(N));
    FComplete = Source.FComplete;
    FSerialized = Source.FSerialized;
}

void TPacket::PrepareStream()
{
    if (!FStream)
        FStream = std::make_unique<TFixedMemoryStream>(GetMaxSize());
    else
        FStream->SetSize(0);
    FStream->SetPosition(0);
    FWriteFault = false;
}

bool TPacket::Serialize()
{
    try {
        PrepareStream();
        WriteFields();
        if (!FWriteFault) {
            Seal();
            AfterSeal();
        }
        if (!FWriteFault) {
            EncodeBody();
            FComplete = true;
            FSerialized = true;
            return true;
        }
    } catch (...) {
        Swallowed("TPacket::Serialize");
    }
    // The stream no longer holds what the flags described: never leave a
    // half-built message that looks ready to send.
    if (FStream)
        FStream->SetSize(0);
    FComplete = false;
    FSerialized = false;
    return false;
}

namespace {

// The message this thread is deserializing whose received bytes are not in
// its stream yet (one at a time: a nested Deserialize keeps the outer one's
// and gives it back).
struct TReceiving
{
    const TPacket *Packet = nullptr;
    const uint8_t *Bytes = nullptr;
};
thread_local TReceiving Receiving;

class TReceivingScope
{
public:
    TReceivingScope(const TPacket &P, const uint8_t *Bytes) : FOuter(Receiving) { Receiving = {&P, Bytes}; }
    ~TReceivingScope() { Receiving = FOuter; }
    // The bytes when DecodeBody left them untaken.
    const uint8_t *Left(const TPacket &P) const { return Receiving.Packet == &P ? Receiving.Bytes : nullptr; }

private:
    TReceiving FOuter;
};

} // namespace

const uint8_t *TakeReceived(const TPacket &Packet)
{
    if (Receiving.Packet != &Packet)
        return nullptr;
    const uint8_t *Bytes = Receiving.Bytes;
    Receiving = {};
    return Bytes;
}

void TPacket::Deserialize(const void *Buffer, int32_t Length)
{
    try {
        PrepareStream();
        FStream->SetSize(Length);
        if (Length > 0 && !Buffer)
            RaiseUnpackError();
        FStream->SetPosition(0);
        {
            // DecodeBody may copy the bytes while it decodes them (see
            // ZuPacketReceive.h); else they are copied as they came.
            TReceivingScope Scope(*this, Length > 0 ? static_cast<const uint8_t *>(Buffer) : nullptr);
            DecodeBody();
            if (const uint8_t *Left = Scope.Left(*this))
                std::memcpy(FStream->GetMemory(), Left, static_cast<size_t>(Length));
        }
        AfterDecode();
        ReadFields();
        Verify();
        FComplete = true;
        FSerialized = false;
    } catch (...) {
        Clear();
        throw;
    }
}

bool TPacket::TryDeserialize(const void *Buffer, int32_t Length)
{
    try {
        Deserialize(Buffer, Length);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void TPacket::UnpackFrom(vcl::TCustomMemoryStream &Stream)
{
    int64_t Size = Stream.GetSize();
    if (Size > std::numeric_limits<int32_t>::max()) {
        Clear();
        throw vcl::Exception(SFixedStreamSizeError);
    }
    Deserialize(Stream.Memory(), static_cast<int32_t>(Size));
}

bool TPacket::TryUnpackFrom(vcl::TCustomMemoryStream &Stream)
{
    try {
        UnpackFrom(Stream);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TPacket::EnsureSerialized()
{
    if (FSerialized)
        return true;
    return Serialize();
}

int32_t TPacket::WriteBytes(const void *Buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    int32_t N = FStream ? FStream->Write(Buffer, Count) : 0;
    if (N < Count)
        FWriteFault = true;
    return N;
}

void TPacket::ReadBytesChecked(void *Buffer, int32_t Count)
{
    if (Count <= 0)
        return;
    if (!FStream || FStream->Read(Buffer, Count) < Count)
        RaiseUnpackError();
}

void TPacket::WriteString(const std::string &S)
{
    WriteBufferString(S.data(), static_cast<int32_t>(std::min<size_t>(S.size(), 0x7FFFFFFF)));
    if (S.size() > 0xFFFF)
        FWriteFault = true;
}

void TPacket::WriteBufferString(const char *Chars, int32_t Count)
{
    if (Count < 0)
        return;
    // The wire length is 16 bits: a longer text cannot be said and fails the
    // build (the bytes written are still the low 16 bits' worth).
    if (Count > 0xFFFF)
        FWriteFault = true;
    uint16_t Len = static_cast<uint16_t>(Count & 0xFFFF);
    WriteWord(Len);
    if (Len > 0)
        WriteBytes(Chars, Len);
}

void TPacket::ReadString(std::string &S)
{
    S.clear();
    uint16_t Len = ReadWord();
    if (Len == 0)
        return;
    if (GetRemaining() < Len)
        RaiseUnpackError();
    S.resize(Len);
    ReadBytesChecked(S.data(), Len);
}

void TPacket::RaiseUnpackError()
{
    throw vcl::Exception(SUnpackError);
}

void TPacket::WriteDateTime(double V)
{
    uint64_t Bits;
    static_assert(sizeof(Bits) == sizeof(V));
    std::memcpy(&Bits, &V, sizeof(Bits));
    WriteLE(Bits);
}

double TPacket::ReadDateTime()
{
    uint64_t Bits = ReadLE<uint64_t>();
    double V;
    std::memcpy(&V, &Bits, sizeof(V));
    return V;
}

void TPacket::CheckCountFits(int64_t Count, int32_t MinElementSize) const
{
    if (Count < 0 || Count * std::max<int64_t>(MinElementSize, 1) > GetRemaining())
        RaiseUnpackError();
}

int32_t TPacket::ReadCount32(int32_t MinElementSize, bool Checked)
{
    int32_t Count = ReadInteger();
    if (Checked)
        CheckArrayCount(Count);
    CheckCountFits(Count, MinElementSize);
    return Count;
}

int32_t TPacket::ReadCount16(int32_t MinElementSize)
{
    int32_t Count = ReadWord();
    CheckCountFits(Count, MinElementSize);
    return Count;
}

// ---------------------------------------------------------------- TSeqAllocator

namespace {
// A random first number: numbers that follow the uptime are easy to guess
// for anyone who wants an answer of theirs taken for the server's.
uint32_t RandomSeqStart()
{
    std::random_device source;
    return static_cast<uint32_t>(source());
}
} // namespace

TSeqAllocator &SeqAllocator()
{
    static TSeqAllocator Instance(RandomSeqStart());
    return Instance;
}

namespace {
// Seed the allocator while the program starts, not at its first use.
[[maybe_unused]] const TSeqAllocator &StartUpSeqAllocator = SeqAllocator();
} // namespace

} // namespace zu
