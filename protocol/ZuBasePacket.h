// Packet base: every protocol message is a TPacket descendant that owns one
// fixed-capacity buffer holding its wire form. TPacket fixes the order of the
// steps that turn member fields into wire bytes and back; the framings fill in
// the header, checksum and scramble steps, the message classes their fields.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "vcl/Classes.h"
#include "vcl/SysUtils.h"

namespace zu {

// Error texts of the packet layer.
extern const char *const SUnpackError;          // "数据包解包过程中出现错误。"
extern const char *const SFixedStreamSizeError; // "Set FixedMemoryStream Size Out Of Range!"

// Root of the objects that can be reset and used again.
class TReUseObject : public vcl::TObject
{
public:
    virtual bool ReUse() = 0;
};

// A byte buffer whose capacity is fixed at creation. Writes only append at
// the end of the data; a write that does not fit is cut at the capacity.
class TFixedMemoryStream : public vcl::TObject
{
public:
    explicit TFixedMemoryStream(int32_t Capacity);

    uint8_t *GetMemory() { return FMemory.get(); }
    const uint8_t *GetMemory() const { return FMemory.get(); }
    int32_t Position() const { return FPosition; }
    void SetPosition(int32_t Value) { FPosition = Value; }
    int32_t Size() const { return FSize; }
    int32_t Capacity() const { return FCapacity; }

    // Raises vcl::Exception SFixedStreamSizeError when N is outside
    // 0..Capacity; the position is clipped to the new size.
    void SetSize(int32_t N);
    // Returns the number of bytes moved.
    int32_t Read(void *Buffer, int32_t Count);
    int32_t Write(const void *Buffer, int32_t Count);

private:
    std::unique_ptr<uint8_t[]> FMemory;
    int32_t FPosition = 0;
    int32_t FSize = 0;
    int32_t FCapacity = 0;
};

class TPacket;
class TFieldVisitor;
using TPacketPtr = std::unique_ptr<TPacket>;

// Declares the virtual constructor of a concrete packet class.
#define ZU_PACKET_CREATE(ClassName)                                                                                    \
    ::zu::TPacketPtr Create() const override                                                                           \
    {                                                                                                                  \
        return std::make_unique<ClassName>();                                                                          \
    }

class TPacket : public TReUseObject
{
public:
    TPacket() = default;
    ~TPacket() override;

    // Virtual operations, in slot order.
    bool ReUse() override;                           // 0
    virtual void WriteFields() {}                    // 1
    virtual void ReadFields() {}                     // 2
    virtual void Seal() {}                           // 3
    virtual void Verify() {}                         // 4
    virtual void EncodeBody() {}                     // 5
    virtual void DecodeBody() {}                     // 6
    virtual void AfterSeal() {}                      // 7
    virtual void AfterDecode() {}                    // 8
    virtual int32_t GetMaxSize() const { return 0; } // 9
    virtual TPacketPtr Create() const = 0;           // 10: a fresh object of the same class
    virtual void Clear();                            // 11
    virtual void Assign(const TPacket &Source);      // 12
    // Walks the member fields (header first) for generic tools; classes that
    // list their fields override it.
    virtual void VisitFields(TFieldVisitor &) {}

    TFixedMemoryStream *Stream() const { return FStream.get(); }
    bool Complete() const { return FComplete; }
    bool Serialized() const { return FSerialized; }

    uint8_t *GetBuffer() const { return FStream ? FStream->GetMemory() : nullptr; }
    int32_t GetLength() const { return FStream ? FStream->Size() : 0; }
    // Bytes between the read position and the end of the data.
    int32_t GetRemaining() const { return FStream ? FStream->Size() - FStream->Position() : 0; }

    // Builds the wire form. False when a step raised or a field did not fit
    // (a message cut at the capacity is never reported as built).
    bool Serialize();
    // Takes in a received message; raises on any fault after clearing.
    void Deserialize(const void *Buffer, int32_t Length);
    bool TryDeserialize(const void *Buffer, int32_t Length);
    // The whole content of a memory stream.
    void UnpackFrom(vcl::TCustomMemoryStream &Stream);
    bool TryUnpackFrom(vcl::TCustomMemoryStream &Stream);
    // Serialize unless the stream already holds this object's wire form.
    bool EnsureSerialized();

    // ---- primitive writers and readers (little-endian, no padding)
    void PrepareStream();
    int32_t WriteBytes(const void *Buffer, int32_t Count);
    void ReadBytesChecked(void *Buffer, int32_t Count);
    void WriteString(const std::string &S);
    void ReadString(std::string &S);
    void WriteBufferString(const char *Chars, int32_t Count);
    void ReadBufferString(std::string &S) { ReadString(S); }
    [[noreturn]] static void RaiseUnpackError();

    void WriteByte(uint8_t V) { WriteLE(V); }
    void WriteWord(uint16_t V) { WriteLE(V); }
    void WriteDWord(uint32_t V) { WriteLE(V); }
    void WriteInteger(int32_t V) { WriteLE(static_cast<uint32_t>(V)); }
    void WriteInt64(int64_t V) { WriteLE(static_cast<uint64_t>(V)); }
    // A date-time: the IEEE-754 double of the day count, its 8 raw bytes.
    void WriteDateTime(double V);

    uint8_t ReadByte() { return ReadLE<uint8_t>(); }
    uint16_t ReadWord() { return ReadLE<uint16_t>(); }
    uint32_t ReadDWord() { return ReadLE<uint32_t>(); }
    int32_t ReadInteger() { return static_cast<int32_t>(ReadLE<uint32_t>()); }
    int64_t ReadInt64() { return static_cast<int64_t>(ReadLE<uint64_t>()); }
    double ReadDateTime();
    std::string ReadString()
    {
        std::string S;
        ReadString(S);
        return S;
    }

    // The count of a counted array. Checked counts (the range rule of
    // CheckArrayCount) read any value outside 0..65535 as 0. Every count is
    // then held against the bytes left: when Count elements of at least
    // MinElementSize bytes cannot follow, the unpack error is raised before
    // anything is allocated.
    int32_t ReadCount32(int32_t MinElementSize, bool Checked = false);
    int32_t ReadCount16(int32_t MinElementSize);
    void CheckCountFits(int64_t Count, int32_t MinElementSize) const;

    // True when a write since PrepareStream was cut (capacity, or a string
    // longer than its 16-bit length can say).
    bool WriteFault() const { return FWriteFault; }
    // For writers of fields the wire cannot hold: the build fails.
    void MarkWriteFault() { FWriteFault = true; }

protected:
    template <class T> void WriteLE(T V)
    {
        static_assert(std::is_unsigned_v<T>);
        uint8_t B[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i)
            B[i] = static_cast<uint8_t>(V >> (8 * i));
        WriteBytes(B, sizeof(T));
    }
    template <class T> T ReadLE()
    {
        static_assert(std::is_unsigned_v<T>);
        uint8_t B[sizeof(T)];
        ReadBytesChecked(B, sizeof(T));
        T V = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            V |= static_cast<T>(static_cast<T>(B[i]) << (8 * i));
        return V;
    }

private:
    std::unique_ptr<TFixedMemoryStream> FStream;
    bool FComplete = false;
    bool FSerialized = false;
    bool FWriteFault = false;
};

// Hands out request sequence numbers; Next is one atomic fetch-and-add and
// wraps from 4294967295 to 0.
class TSeqAllocator : public vcl::TObject
{
public:
    explicit TSeqAllocator(uint32_t First) : FValue(First) {}
    uint32_t Next() { return FValue.fetch_add(1, std::memory_order_relaxed); }
    uint32_t Value() const { return FValue.load(std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> FValue;
};

// The process-wide allocator, seeded with a random number at start-up.
TSeqAllocator &SeqAllocator();

} // namespace zu
