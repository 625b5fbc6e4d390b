/*
 * Collects the parts of a skin container through chainable setters and joins them into one byte
 * string on request. Content given uncompressed is compressed as it is set, so Build only
 * concatenates and fills in the counts and sizes that were not overridden. Boundaries walks the
 * same fields in the same order without producing bytes, so a layout change must be made in both.
 */
#include "SkinWriter.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <zlib.h>

namespace kit {

namespace {

// substr stops at the end of a short value and resize fills the rest, so "1.0" with Size 11 gives
// three characters and eight NULs. A value of Size bytes or more gets no terminator.
std::string Field(std::string_view Raw, size_t Size)
{
    std::string Out(Raw.substr(0, Size));
    Out.resize(Size, '\0');
    return Out;
}

// Writes the low byte first: 300 (0x12C) becomes 2C 01 00 00, and -1 becomes four FF bytes.
void PutInt32(std::string &Out, int32_t Value)
{
    auto U = static_cast<uint32_t>(Value);
    for (int i = 0; i < 4; ++i)
        Out += static_cast<char>((U >> (8 * i)) & 0xFF);
}

// Raw deflate of Data ending with a full flush: non-final blocks that end on
// a byte boundary and refer to nothing before them, so copies of the result
// can follow each other.
std::string RawDeflateFlushed(std::string_view Data)
{
    z_stream Z{};
    // Negative window bits leave out the zlib header and checksum, which ZlibZeros writes once
    // around all the copies.
    if (deflateInit2(&Z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string Out;
    Z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Data.data()));
    Z.avail_in = static_cast<uInt>(Data.size());
    unsigned char Chunk[16384];
    // A full Chunk may mean that more output is pending, so deflate runs again with the same flush
    // until it leaves room.
    do {
        Z.next_out = Chunk;
        Z.avail_out = sizeof Chunk;
        deflate(&Z, Z_FULL_FLUSH);
        Out.append(reinterpret_cast<char *>(Chunk), sizeof Chunk - Z.avail_out);
    } while (Z.avail_out == 0);
    deflateEnd(&Z);
    return Out;
}

} // namespace

std::string ZlibCompress(std::string_view Data, int Level)
{
    uLongf Bound = compressBound(static_cast<uLong>(Data.size()));
    std::string Out(Bound, '\0');
    if (compress2(reinterpret_cast<Bytef *>(Out.data()), &Bound, reinterpret_cast<const Bytef *>(Data.data()),
                  static_cast<uLong>(Data.size()), Level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    // compress2 has replaced the worst-case size in Bound with the real length.
    Out.resize(Bound);
    return Out;
}

std::string ZlibZeros(uint64_t Count)
{
    const uint64_t ChunkSize = 1 << 20;
    // A Count below one chunk shortens this buffer too; the loop below then never runs and the
    // tail is the whole buffer.
    const std::string Zeros(static_cast<size_t>(std::min<uint64_t>(Count, ChunkSize)), '\0');
    const std::string FullChunk = RawDeflateFlushed(Zeros);
    const uLong ChunkAdler =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(Zeros.data()), static_cast<uInt>(Zeros.size()));

    std::string Out("\x78\xDA", 2); // deflate, 32 KiB window, best compression, check bits
    uLong Adler = adler32(0, nullptr, 0);
    uint64_t Left = Count;
    while (Left >= ChunkSize) {
        Out += FullChunk;
        // Joins the checksums from the chunk's length, without reading the zeros again. For a
        // Count of 2621440 this runs twice and the tail adds the last 524288 bytes.
        Adler = adler32_combine(Adler, ChunkAdler, static_cast<z_off_t>(ChunkSize));
        Left -= ChunkSize;
    }
    if (Left > 0) {
        std::string_view Tail(Zeros.data(), static_cast<size_t>(Left));
        Out += RawDeflateFlushed(Tail);
        Adler = adler32(Adler, reinterpret_cast<const Bytef *>(Tail.data()), static_cast<uInt>(Tail.size()));
    }
    Out += std::string("\x03\x00", 2); // an empty final block with fixed codes
    // The checksum goes high byte first, unlike the container's own integers.
    for (int Shift = 24; Shift >= 0; Shift -= 8)
        Out += static_cast<char>((Adler >> Shift) & 0xFF);
    return Out;
}

SkinWriter &SkinWriter::SetSignature(std::string_view Raw)
{
    FSignature = Field(Raw, 11);
    return *this;
}

SkinWriter &SkinWriter::SetVersion(std::string_view Raw)
{
    FVersion = Field(Raw, 11);
    return *this;
}

SkinWriter &SkinWriter::SetMemberCount(int32_t Count)
{
    FMemberCount = Count;
    return *this;
}

SkinWriter &SkinWriter::SetDescription(std::string_view Xml)
{
    FDescription = ZlibCompress(Xml);
    return *this;
}

SkinWriter &SkinWriter::SetRawDescription(std::string Bytes)
{
    FDescription = std::move(Bytes);
    return *this;
}

SkinWriter &SkinWriter::SetDescriptionSize(int32_t Size)
{
    FDescriptionSize = Size;
    return *this;
}

SkinWriter &SkinWriter::AddMember(std::string Name, std::string_view Bytes)
{
    Member M;
    M.Name = std::move(Name);
    M.Compressed = ZlibCompress(Bytes);
    return AddRawMember(std::move(M));
}

SkinWriter &SkinWriter::AddRawMember(Member M)
{
    FMembers.push_back(std::move(M));
    return *this;
}

SkinWriter &SkinWriter::SetTrailer(std::string Bytes)
{
    FTrailer = std::move(Bytes);
    return *this;
}

std::string SkinWriter::Build() const
{
    std::string Out;
    Out += FSignature;
    Out += FVersion;
    PutInt32(Out, FMemberCount.value_or(static_cast<int32_t>(FMembers.size())));
    PutInt32(Out, FDescriptionSize.value_or(static_cast<int32_t>(FDescription.size())));
    Out += FDescription;
    for (const Member &M : FMembers) {
        // Counts the whole name, not the part that fits: a 100-character name writes 100 before
        // its 80-byte field.
        Out += static_cast<char>(M.NameLength.value_or(static_cast<int>(M.Name.size())) & 0xFF);
        Out += Field(M.Name, 80);
        PutInt32(Out, M.Size.value_or(static_cast<int32_t>(M.Compressed.size())));
        Out += M.Compressed;
    }
    Out += FTrailer;
    return Out;
}

// With nothing set the result is 0, 11, 22, 26, 30, 30: an empty description still gets an offset,
// an empty trailer none. Sizes come from the stored bytes, so overridden counts do not shift the
// offsets.
std::vector<size_t> SkinWriter::Boundaries() const
{
    std::vector<size_t> B;
    size_t At = 0;
    auto Next = [&](size_t FieldSize) {
        B.push_back(At);
        At += FieldSize;
    };
    Next(11);                  // signature
    Next(11);                  // version
    Next(4);                   // member count
    Next(4);                   // description size
    Next(FDescription.size()); // description
    for (const Member &M : FMembers) {
        Next(1);  // name length
        Next(80); // name field
        Next(4);  // data size
        Next(M.Compressed.size());
    }
    if (!FTrailer.empty())
        Next(FTrailer.size());
    B.push_back(At);
    return B;
}

void SkinWriter::SaveToFile(const std::string &NativePath) const
{
    std::ofstream Out(NativePath, std::ios::binary | std::ios::trunc);
    std::string Bytes = Build();
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    if (!Out)
        throw std::runtime_error("cannot write " + NativePath);
}

} // namespace kit
