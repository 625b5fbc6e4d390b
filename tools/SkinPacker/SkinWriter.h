// Builds skin container files (.skn) byte by byte from the container's
// layout, for tests of the skin engine. Every field can be set to a wrong
// value so tests can make broken containers as easily as good ones.
//
// Layout (little-endian, no padding): signature (11 bytes), version
// (11 bytes), member count (int32), description size D (int32), D bytes of
// zlib data, then per member: name length (1 byte), name field (80 bytes),
// data size S (int32), S bytes of zlib data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// A complete zlib stream (header, deflate data, Adler-32) of Data.
std::string ZlibCompress(std::string_view Data, int Level = 6);

// A complete zlib stream that inflates to Count zero bytes, built without
// ever holding them: about one compressed kilobyte per inflated megabyte.
std::string ZlibZeros(uint64_t Count);

class SkinWriter
{
public:
    struct Member
    {
        std::string Name;              // written into the 80-byte name field (cut at 80)
        std::string Compressed;        // the data bytes as written
        std::optional<int> NameLength; // the length byte; default the name's length
        std::optional<int32_t> Size;   // the declared data size; default Compressed's size
    };

    // Raw field contents; shorter values are padded with NUL bytes, longer
    // ones cut to 11 bytes.
    SkinWriter &SetSignature(std::string_view Raw);
    SkinWriter &SetVersion(std::string_view Raw);
    // The member count written; default the number of members added.
    SkinWriter &SetMemberCount(int32_t Count);

    // The description, compressed; SetRawDescription writes bytes as given.
    SkinWriter &SetDescription(std::string_view Xml);
    SkinWriter &SetRawDescription(std::string Bytes);
    // The description size written; default the description bytes' size.
    SkinWriter &SetDescriptionSize(int32_t Size);

    // A member whose data is Bytes, compressed.
    SkinWriter &AddMember(std::string Name, std::string_view Bytes);
    SkinWriter &AddRawMember(Member M);

    // Bytes written after the last member.
    SkinWriter &SetTrailer(std::string Bytes);

    std::string Build() const;
    // Offsets at which each field starts, in file order, ending with the
    // file size: cutting the file at any of them (but the last) truncates it
    // at a field boundary.
    std::vector<size_t> Boundaries() const;
    // Writes Build() to a native path.
    void SaveToFile(const std::string &NativePath) const;

private:
    std::string FSignature = std::string("OxelSkinner", 11);
    std::string FVersion = std::string("1.0\0\0\0\0\0\0\0\0", 11);
    std::optional<int32_t> FMemberCount;
    std::string FDescription;
    std::optional<int32_t> FDescriptionSize;
    std::vector<Member> FMembers;
    std::string FTrailer;
};

} // namespace kit
