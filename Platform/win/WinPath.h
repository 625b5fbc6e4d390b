// File names: the system writes paths with "\"; these helpers split on "\"
// and "/", GBK-aware (a trail byte 0x5C is not a separator).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace win {

constexpr char PathDelim = '\\';
bool IsPathDelimiter(std::string_view S, size_t Index);
std::string IncludeTrailingPathDelimiter(std::string_view S);
std::string ExcludeTrailingPathDelimiter(std::string_view S);
std::string ExtractFilePath(std::string_view FileName); // with the trailing delimiter
std::string ExtractFileDir(std::string_view FileName);  // without it
std::string ExtractFileName(std::string_view FileName);
std::string ExtractFileExt(std::string_view FileName); // with the dot
std::string ChangeFileExt(std::string_view FileName, std::string_view Extension);

} // namespace win
