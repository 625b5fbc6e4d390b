// Reads a skin container (.skn): the zlib-compressed XML description and the
// zlib-compressed image files it names, all inflated into memory.
//
// Layout (little-endian, no padding):
//   "OxelSkinner" (11 bytes), version "1.0" padded with NULs to 11 bytes,
//   member count N (int32), description size D (int32), D bytes of zlib data,
//   then N records: name length L (1 byte, 0..80), 80-byte name field,
//   data size S (int32), S bytes of zlib data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vcl/Classes.h"

namespace ox {

// Raised for a zlib stream that does not inflate or inflates past the limit.
class EZDecompressionError : public vcl::Exception
{
public:
    using Exception::Exception;
};

struct TImageFileItem
{
    std::string Name; // as stored, at most 80 bytes
    std::string Data; // the inflated file bytes
};

class TSkinFiler : public vcl::TObject
{
public:
    static constexpr int SignatureSize = 11;
    static constexpr int VersionSize = 11;
    static constexpr int HeadSize = 26;       // signature, version, member count
    static constexpr int MemberHeadSize = 85; // name length, name field, data size
    static constexpr int MaxNameLength = 80;
    // No inflated description or member may exceed this many bytes unless the
    // owner sets another limit: a small compressed stream cannot make the
    // reader allocate without bound.
    static constexpr size_t DefaultInflateLimit = size_t(64) << 20;

    TSkinFiler() = default;
    ~TSkinFiler() override;

    // Reads the whole file into memory and then the container. True when it
    // was read completely; any failure gives false and raises nothing.
    bool LoadFromFile(const std::string &FileName);
    // Reads a container from the stream's start. False for a wrong signature
    // or version (or fewer than 26 bytes); raises for short data, a member
    // size that is not positive, a name length above 80 or data that does
    // not inflate within the limit. What was read before a failure stays
    // until the next Clear.
    bool LoadFromStream(vcl::TStream *Stream);
    void Clear();

    const std::string &Description() const { return FDescription; }
    int GetMemberCount() const { return static_cast<int>(FMembers.size()); }
    // An index outside 0..count-1 is an assertion failure.
    const TImageFileItem *GetMember(int Index) const;
    // First member whose name equals Name ignoring ASCII case; -1 when none.
    int IndexOfMember(std::string_view Name) const;

    size_t InflateLimit() const { return FInflateLimit; }
    void SetInflateLimit(size_t Limit) { FInflateLimit = Limit; }

private:
    std::string FDescription;
    std::vector<std::unique_ptr<TImageFileItem>> FMembers;
    std::unordered_map<std::string, int> FIndex; // upper-cased name -> index
    size_t FInflateLimit = DefaultInflateLimit;
};

// Inflates one complete zlib stream; raises EZDecompressionError for damaged
// or truncated data and for output beyond Limit bytes.
std::string ZInflate(std::string_view Compressed, size_t Limit);

} // namespace ox
