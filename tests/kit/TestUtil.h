// Small helpers shared by the suites: readable GBK in failure messages,
// temporary folders and the test data folder.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// GBK text as UTF-8, for failure messages.
std::string Utf8(std::string_view Gbk);

// Absolute path of a file under tests/data.
std::string DataPath(std::string_view Relative);

// A fresh folder, removed with everything in it when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    // Native (UTF-8) path without a trailing "/".
    const std::string &Path() const { return FPath; }
    // Native path of a name inside the folder.
    std::string File(std::string_view Name) const;

private:
    std::string FPath;
};

} // namespace kit
