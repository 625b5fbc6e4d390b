/*
 * Unpacks a skin container into an inflated description and a list of named members. LoadFromFile
 * copies the file to memory and hands it to LoadFromStream, which walks the records in order,
 * takes each block through ReadBytes and inflates it with ZInflate. A name index kept in step with
 * the member list serves IndexOfMember, whose result is the argument for GetMember.
 */
#include "OXSkinFiler.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

namespace ox {

namespace {

const char Signature[] = "OxelSkinner";
const char Version[] = "1.0";

int32_t LittleEndian32(const unsigned char *P)
{
    // Bytes are widened to unsigned before shifting, so a top byte of 0x80 or more cannot overflow
    // a signed int. FF FF FF FF comes out as -1.
    return static_cast<int32_t>(uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24);
}

// Reads up to Count bytes, as many as the stream gives.
int64_t ReadUpTo(vcl::TStream *Stream, void *Buffer, int64_t Count)
{
    auto *P = static_cast<char *>(Buffer);
    int64_t Total = 0;
    // A single read may return fewer bytes than asked, so reading goes on until Count is met or
    // nothing more comes.
    while (Total < Count) {
        int64_t Got = Stream->Read(P + Total, Count - Total);
        if (Got <= 0)
            break;
        Total += Got;
    }
    return Total;
}

// Every size read from the file is held against what is left of the stream
// before anything is allocated for it.
std::string ReadBytes(vcl::TStream *Stream, int64_t Count)
{
    int64_t Remaining = Stream->GetSize() - Stream->GetPosition();
    if (Count < 0 || Count > Remaining)
        throw vcl::EReadError("Stream read error");
    std::string Bytes(static_cast<size_t>(Count), '\0');
    Stream->ReadBuffer(Bytes.data(), Count);
    return Bytes;
}

} // namespace

std::string ZInflate(std::string_view Compressed, size_t Limit)
{
    z_stream Z{};
    if (inflateInit(&Z) != Z_OK)
        throw EZDecompressionError("Cannot initialise decompression");
    // Declared only after inflateInit succeeded, so inflateEnd runs on every later way out, the
    // throws included.
    struct TEnd
    {
        z_stream &Z;
        ~TEnd() { inflateEnd(&Z); }
    } End{Z};

    std::string Out;
    unsigned char Chunk[64 * 1024];
    Z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Compressed.data()));
    size_t InLeft = Compressed.size();
    for (;;) {
        if (Z.avail_in == 0 && InLeft > 0) {
            // The input count of zlib is a uInt, so longer input is fed in steps of at most 1 GiB.
            // inflate advances next_in itself; only the count is refilled.
            uInt Take = static_cast<uInt>(std::min<size_t>(InLeft, 1u << 30));
            Z.avail_in = Take;
            InLeft -= Take;
        }
        Z.next_out = Chunk;
        Z.avail_out = sizeof Chunk;
        int Rc = inflate(&Z, Z_NO_FLUSH);
        size_t Produced = sizeof Chunk - Z.avail_out;
        // Out never exceeds Limit, so the subtraction cannot wrap. With a limit of 100 and 90
        // bytes held, 10 more pass and 11 raise.
        if (Produced > Limit - Out.size())
            throw EZDecompressionError("Compressed data inflates beyond the size limit");
        Out.append(reinterpret_cast<const char *>(Chunk), Produced);
        if (Rc == Z_STREAM_END)
            return Out;
        // Z_BUF_ERROR means no progress was possible; with all input used up, the end of the
        // stream can no longer come.
        if (Rc == Z_BUF_ERROR && Z.avail_in == 0 && InLeft == 0)
            throw EZDecompressionError("Compressed data is truncated");
        if (Rc != Z_OK && Rc != Z_BUF_ERROR)
            throw EZDecompressionError("Invalid compressed data");
    }
}

TSkinFiler::~TSkinFiler()
{
    Clear();
}

void TSkinFiler::Clear()
{
    FDescription.clear();
    FMembers.clear();
    FIndex.clear();
}

const TImageFileItem *TSkinFiler::GetMember(int Index) const
{
    VCL_ASSERT(Index >= 0 && Index < GetMemberCount());
    return FMembers[static_cast<size_t>(Index)].get();
}

int TSkinFiler::IndexOfMember(std::string_view Name) const
{
    auto It = FIndex.find(vcl::UpperCase(Name));
    return It == FIndex.end() ? -1 : It->second;
}

bool TSkinFiler::LoadFromStream(vcl::TStream *Stream)
{
    Clear();
    Stream->Seek(0, vcl::soBeginning);

    unsigned char Head[HeadSize];
    if (ReadUpTo(Stream, Head, HeadSize) < HeadSize)
        return false;
    if (std::memcmp(Head, Signature, SignatureSize) != 0)
        return false;
    const char *VersionField = reinterpret_cast<const char *>(Head + SignatureSize);
    // strnlen is bounded because a version that fills the whole field has no NUL.
    if (std::string_view(VersionField, strnlen(VersionField, VersionSize)) != Version)
        return false;
    int32_t MemberCount = LittleEndian32(Head + SignatureSize + VersionSize);

    std::string SizeField = ReadBytes(Stream, 4);
    int32_t DescriptionSize = LittleEndian32(reinterpret_cast<const unsigned char *>(SizeField.data()));
    if (DescriptionSize > 0)
        FDescription = ZInflate(ReadBytes(Stream, DescriptionSize), FInflateLimit);

    // A negative count runs no pass; one that is too large ends in the read error of ReadBytes.
    for (int32_t i = 0; i < MemberCount; ++i) {
        std::string RecordHead = ReadBytes(Stream, MemberHeadSize);
        const auto *P = reinterpret_cast<const unsigned char *>(RecordHead.data());
        int NameLength = P[0];
        if (NameLength > MaxNameLength)
            throw vcl::Exception(vcl::Format("Invalid skin member name length (%d)", NameLength));
        // The name field takes its full 80 bytes however short the name is, so the size sits at
        // offset 1 + 80 = 81.
        int32_t DataSize = LittleEndian32(P + 1 + MaxNameLength);
        if (DataSize <= 0)
            throw vcl::Exception(vcl::Format("Invalid skin member size (%d)", DataSize));
        std::string Data = ZInflate(ReadBytes(Stream, DataSize), FInflateLimit);

        // The index filed for a new name is the list size before the push, which is the position
        // the item then takes.
        auto Item = std::make_unique<TImageFileItem>();
        Item->Name.assign(RecordHead.data() + 1, static_cast<size_t>(NameLength));
        Item->Data = std::move(Data);
        // A later member of the same name (ASCII case ignored) is dropped.
        if (FIndex.emplace(vcl::UpperCase(Item->Name), GetMemberCount()).second)
            FMembers.push_back(std::move(Item));
    }
    return true;
}

bool TSkinFiler::LoadFromFile(const std::string &FileName)
{
    try {
        vcl::TMemoryStream Memory;
        {
            vcl::TFileStream File(FileName, vcl::fmOpenRead | vcl::fmShareDenyNone);
            Memory.CopyFrom(&File, 0);
        }
        return LoadFromStream(&Memory);
    } catch (...) {
        return false;
    }
}

} // namespace ox
