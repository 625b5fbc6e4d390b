// Field lists of message classes and records. A class names its body fields
// once, in wire order, in a member template
//
//     template <class V> void Fields(V &v) { v(UserId); v(Name); v.Array32(Users); }
//
// and the visitors below turn that list into its writer, its reader and the
// least wire size of a record (which bounds counts before anything is
// allocated). Integer members give their own width (uint8_t u8, uint16_t
// u16, uint32_t and int32_t u32, int64_t 8 bytes, TDateTime the double's 8
// bytes); std::string is a u16 length and the bytes; a member that has a
// field list of its own (the shared records of ZuGlobalST) is its fields.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "ZuBaseBizPacket.h"

namespace zu {

class TFieldSizer;
template <class T>
concept HasFields = requires(T &t, TFieldSizer &s)
{
    t.Fields(s);
};

template <class T> int32_t MinWireSize();

// ---------------------------------------------------------------- visitors

// Appends the fields to a packet being built.
class TFieldWriter
{
public:
    static constexpr bool IsReader = false;
    explicit TFieldWriter(TPacket &P) : FP(P) {}

    void operator()(const uint8_t &V) { FP.WriteByte(V); }
    void operator()(const uint16_t &V) { FP.WriteWord(V); }
    void operator()(const uint32_t &V) { FP.WriteDWord(V); }
    void operator()(const int32_t &V) { FP.WriteInteger(V); }
    void operator()(const int64_t &V) { FP.WriteInt64(V); }
    void operator()(const double &V) { FP.WriteDateTime(V); }
    void operator()(const std::string &V) { FP.WriteString(V); }
    template <class T, size_t N> void operator()(const std::array<T, N> &A)
    {
        for (const auto &E : A)
            (*this)(E);
    }
    template <class T> void operator()(const T &R) requires HasFields<T> { const_cast<T &>(R).Fields(*this); }

    // Counted arrays: u32 count (Checked only matters to the reader) or u16.
    template <class T> void Array32(const std::vector<T> &A, bool /*Checked*/ = false)
    {
        FP.WriteDWord(static_cast<uint32_t>(A.size()));
        for (const auto &E : A)
            (*this)(E);
    }
    template <class T> void Array16(const std::vector<T> &A)
    {
        if (A.size() > 0xFFFF)
            FP.MarkWriteFault();
        FP.WriteWord(static_cast<uint16_t>(A.size()));
        for (const auto &E : A)
            (*this)(E);
    }
    // A u32 count, then the elements of two arrays in turn (A[0], B[0], A[1]...).
    template <class T, class U> void Interleaved32(const std::vector<T> &A, const std::vector<U> &B)
    {
        if (A.size() != B.size())
            FP.MarkWriteFault();
        FP.WriteDWord(static_cast<uint32_t>(A.size()));
        for (size_t i = 0; i < A.size() && i < B.size(); ++i) {
            (*this)(A[i]);
            (*this)(B[i]);
        }
    }
    // Count elements of ElementSize raw bytes each, as one block.
    void Block(const std::vector<uint8_t> &Data, int32_t ElementSize, bool CountFirst = true, bool = false)
    {
        uint32_t Count = static_cast<uint32_t>(Data.size() / static_cast<size_t>(ElementSize));
        if (Data.size() % static_cast<size_t>(ElementSize) != 0)
            FP.MarkWriteFault();
        if (CountFirst)
            FP.WriteDWord(Count);
        FP.WriteBytes(Data.data(), static_cast<int32_t>(Count * static_cast<uint32_t>(ElementSize)));
    }
    // A length (u32 or u16) and that many bytes; longer than Max fails the build.
    void Payload32(const std::vector<uint8_t> &Data, uint32_t Max)
    {
        if (Data.size() > Max)
            FP.MarkWriteFault();
        FP.WriteDWord(static_cast<uint32_t>(Data.size()));
        FP.WriteBytes(Data.data(), static_cast<int32_t>(std::min<size_t>(Data.size(), Max)));
    }
    // Length field and a buffer that may be longer than it.
    void Data16(const uint16_t &Length, const std::vector<uint8_t> &Data)
    {
        FP.WriteWord(Length);
        if (Data.size() < Length)
            FP.MarkWriteFault();
        FP.WriteBytes(Data.data(), static_cast<int32_t>(std::min<size_t>(Data.size(), Length)));
    }
    // A u32 array carried as a string field: u16 byte length, then the values.
    void IntsAsString(const std::vector<uint32_t> &A, const uint32_t & /*Count*/)
    {
        if (A.size() * 4 > 0xFFFF)
            FP.MarkWriteFault();
        FP.WriteWord(static_cast<uint16_t>(A.size() * 4));
        for (uint32_t V : A)
            FP.WriteDWord(V);
    }

private:
    TPacket &FP;
};

// Fills the fields from the packet's read position.
class TFieldReader
{
public:
    static constexpr bool IsReader = true;
    explicit TFieldReader(TPacket &P) : FP(P) {}

    void operator()(uint8_t &V) { V = FP.ReadByte(); }
    void operator()(uint16_t &V) { V = FP.ReadWord(); }
    void operator()(uint32_t &V) { V = FP.ReadDWord(); }
    void operator()(int32_t &V) { V = FP.ReadInteger(); }
    void operator()(int64_t &V) { V = FP.ReadInt64(); }
    void operator()(double &V) { V = FP.ReadDateTime(); }
    void operator()(std::string &V) { FP.ReadString(V); }
    template <class T, size_t N> void operator()(std::array<T, N> &A)
    {
        for (auto &E : A)
            (*this)(E);
    }
    template <class T> void operator()(T &R) requires HasFields<T> { R.Fields(*this); }

    template <class T> void Array32(std::vector<T> &A, bool Checked = false)
    {
        int32_t Count = FP.ReadCount32(MinWireSize<T>(), Checked);
        A.clear();
        A.resize(static_cast<size_t>(Count));
        for (auto &E : A)
            (*this)(E);
    }
    template <class T> void Array16(std::vector<T> &A)
    {
        int32_t Count = FP.ReadCount16(MinWireSize<T>());
        A.clear();
        A.resize(static_cast<size_t>(Count));
        for (auto &E : A)
            (*this)(E);
    }
    template <class T, class U> void Interleaved32(std::vector<T> &A, std::vector<U> &B)
    {
        int32_t Count = FP.ReadCount32(MinWireSize<T>() + MinWireSize<U>());
        A.clear();
        B.clear();
        A.resize(static_cast<size_t>(Count));
        B.resize(static_cast<size_t>(Count));
        for (int32_t i = 0; i < Count; ++i) {
            (*this)(A[static_cast<size_t>(i)]);
            (*this)(B[static_cast<size_t>(i)]);
        }
    }
    // Checked: a count outside 0..65535 reads as 0 (CheckArrayCount).
    void Block(std::vector<uint8_t> &Data, int32_t ElementSize, bool CountFirst = true, bool Checked = false)
    {
        int32_t Count = CountFirst ? FP.ReadCount32(ElementSize, Checked) : 0;
        Data.assign(static_cast<size_t>(Count) * static_cast<size_t>(ElementSize), 0);
        FP.ReadBytesChecked(Data.data(), static_cast<int32_t>(Data.size()));
    }
    void Payload32(std::vector<uint8_t> &Data, uint32_t Max)
    {
        uint32_t Length = FP.ReadDWord();
        if (Length > Max || Length > static_cast<uint32_t>(FP.GetRemaining()))
            TPacket::RaiseUnpackError();
        Data.resize(Length);
        FP.ReadBytesChecked(Data.data(), static_cast<int32_t>(Length));
    }
    void Data16(uint16_t &Length, std::vector<uint8_t> &Data)
    {
        Length = FP.ReadWord();
        if (Length > FP.GetRemaining())
            TPacket::RaiseUnpackError();
        if (Data.size() < Length) // grows, never shrinks
            Data.resize(Length);
        FP.ReadBytesChecked(Data.data(), Length);
    }
    // Count values whose bytes come from a string field: at most Count * 4
    // bytes are taken (the rest stays 0); a longer string fails.
    void IntsAsString(std::vector<uint32_t> &A, const uint32_t &Count)
    {
        std::string S;
        FP.ReadString(S);
        // A string carries at most 65535 bytes, so no larger count can be
        // meant; it is refused before anything is allocated.
        if (Count > 0xFFFF / 4 || S.size() > static_cast<size_t>(Count) * 4)
            TPacket::RaiseUnpackError();
        A.assign(Count, 0);
        for (size_t i = 0; i < S.size(); ++i)
            A[i / 4] |= static_cast<uint32_t>(static_cast<uint8_t>(S[i])) << (8 * (i % 4));
    }

private:
    TPacket &FP;
};

// Adds up the least wire size of a record (strings empty, arrays empty).
class TFieldSizer
{
public:
    static constexpr bool IsReader = false;
    int32_t Size = 0;

    void operator()(const uint8_t &) { Size += 1; }
    void operator()(const uint16_t &) { Size += 2; }
    void operator()(const uint32_t &) { Size += 4; }
    void operator()(const int32_t &) { Size += 4; }
    void operator()(const int64_t &) { Size += 8; }
    void operator()(const double &) { Size += 8; }
    void operator()(const std::string &) { Size += 2; }
    template <class T, size_t N> void operator()(const std::array<T, N> &A)
    {
        for (const auto &E : A)
            (*this)(E);
    }
    template <class T> void operator()(const T &R) requires HasFields<T> { const_cast<T &>(R).Fields(*this); }
    template <class T> void Array32(const std::vector<T> &, bool = false) { Size += 4; }
    template <class T> void Array16(const std::vector<T> &) { Size += 2; }
    template <class T, class U> void Interleaved32(const std::vector<T> &, const std::vector<U> &) { Size += 4; }
    void Block(const std::vector<uint8_t> &, int32_t, bool CountFirst = true, bool = false)
    {
        Size += CountFirst ? 4 : 0;
    }
    void Payload32(const std::vector<uint8_t> &, uint32_t) { Size += 4; }
    void Data16(const uint16_t &, const std::vector<uint8_t> &) { Size += 2; }
    void IntsAsString(const std::vector<uint32_t> &, const uint32_t &) { Size += 2; }
};

// A run-time view of every field of a message, base classes first: what
// generic tools (fillers, dumps, the test server) walk.
class TFieldVisitor
{
public:
    virtual ~TFieldVisitor() = default;
    virtual void U8(uint8_t &V) = 0;
    virtual void U16(uint16_t &V) = 0;
    virtual void U32(uint32_t &V) = 0;
    virtual void I32(int32_t &V) = 0;
    virtual void I64(int64_t &V) = 0;
    virtual void DateTime(double &V) = 0;
    virtual void Str(std::string &V) = 0;
    // Raw bytes: a multiple of ElementSize, at most Max bytes.
    virtual void Bytes(std::vector<uint8_t> &V, int32_t ElementSize, uint32_t Max) = 0;
    // The number of elements an array is to have; Current is its length now.
    virtual size_t Count(size_t Current) = 0;
};

class TFieldVisitorAdapter
{
public:
    static constexpr bool IsReader = false;
    explicit TFieldVisitorAdapter(TFieldVisitor &D) : FD(D) {}

    void operator()(uint8_t &V) { FD.U8(V); }
    void operator()(uint16_t &V) { FD.U16(V); }
    void operator()(uint32_t &V) { FD.U32(V); }
    void operator()(int32_t &V) { FD.I32(V); }
    void operator()(int64_t &V) { FD.I64(V); }
    void operator()(double &V) { FD.DateTime(V); }
    void operator()(std::string &V) { FD.Str(V); }
    template <class T, size_t N> void operator()(std::array<T, N> &A)
    {
        for (auto &E : A)
            (*this)(E);
    }
    template <class T> void operator()(T &R) requires HasFields<T> { R.Fields(*this); }
    template <class T> void Array32(std::vector<T> &A, bool = false) { Elements(A); }
    template <class T> void Array16(std::vector<T> &A) { Elements(A); }
    template <class T, class U> void Interleaved32(std::vector<T> &A, std::vector<U> &B)
    {
        size_t N = FD.Count(A.size());
        A.resize(N);
        B.resize(N);
        for (size_t i = 0; i < N; ++i) {
            (*this)(A[i]);
            (*this)(B[i]);
        }
    }
    void Block(std::vector<uint8_t> &Data, int32_t ElementSize, bool = true, bool = false)
    {
        FD.Bytes(Data, ElementSize, 0xFFFFFFFF);
    }
    void Payload32(std::vector<uint8_t> &Data, uint32_t Max) { FD.Bytes(Data, 1, Max); }
    void Data16(uint16_t &Length, std::vector<uint8_t> &Data)
    {
        FD.Bytes(Data, 1, 0xFFFF);
        Length = static_cast<uint16_t>(Data.size());
    }
    void IntsAsString(std::vector<uint32_t> &A, uint32_t &Count)
    {
        Elements(A);
        Count = static_cast<uint32_t>(A.size());
    }

private:
    template <class T> void Elements(std::vector<T> &A)
    {
        A.resize(FD.Count(A.size()));
        for (auto &E : A)
            (*this)(E);
    }
    TFieldVisitor &FD;
};

template <class T> int32_t MinWireSize()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return 1;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return 2;
    else if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t>)
        return 4;
    else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, double>)
        return 8;
    else if constexpr (std::is_same_v<T, std::string>)
        return 2;
    else {
        static const int32_t Size = [] {
            T Empty{};
            TFieldSizer S;
            Empty.Fields(S);
            return S.Size;
        }();
        return Size;
    }
}

// The command id and virtual constructor of a message class. Answers carry
// AckCommandId. The class's members are declared here and defined once, in
// the .cpp of its header, by ZU_MESSAGE_DEFINE or ZU_PACKET_DEFINE: defined
// in the class, every file that reads the header compiled them again, with
// every visitor of every message (most of each client file's compile).
#define ZU_MESSAGE(ClassName, CommandValue)                                                                            \
    static constexpr uint32_t Command = CommandValue;                                                                  \
    ::zu::TPacketPtr Create() const override;

// The writer and reader of a message class over its Fields, after those of
// its base (which begin with the framing's header); defined by
// ZU_PACKET_FIELDS_DEFINE or ZU_PACKET_DEFINE.
#define ZU_PACKET_FIELDS(Base)                                                                                         \
    using FieldsBase = Base;                                                                                           \
    void WriteFields() override;                                                                                       \
    void ReadFields() override;                                                                                        \
    void VisitFields(::zu::TFieldVisitor &D) override;

#define ZU_MESSAGE_DEFINE(ClassName)                                                                                   \
    ::zu::TPacketPtr ClassName::Create() const                                                                         \
    {                                                                                                                  \
        return std::make_unique<ClassName>();                                                                          \
    }

#define ZU_PACKET_FIELDS_DEFINE(ClassName)                                                                             \
    void ClassName::WriteFields()                                                                                      \
    {                                                                                                                  \
        FieldsBase::WriteFields();                                                                                     \
        ::zu::TFieldWriter W(*this);                                                                                   \
        Fields(W);                                                                                                     \
    }                                                                                                                  \
    void ClassName::ReadFields()                                                                                       \
    {                                                                                                                  \
        FieldsBase::ReadFields();                                                                                      \
        ::zu::TFieldReader R(*this);                                                                                   \
        Fields(R);                                                                                                     \
    }                                                                                                                  \
    void ClassName::VisitFields(::zu::TFieldVisitor &D)                                                                \
    {                                                                                                                  \
        FieldsBase::VisitFields(D);                                                                                    \
        ::zu::TFieldVisitorAdapter A(D);                                                                               \
        Fields(A);                                                                                                     \
    }

// Both, for a message class with fields of its own.
#define ZU_PACKET_DEFINE(ClassName)                                                                                    \
    ZU_MESSAGE_DEFINE(ClassName)                                                                                       \
    ZU_PACKET_FIELDS_DEFINE(ClassName)

} // namespace zu
