// Small helpers shared by the suites: readable GBK in failure messages,
// temporary folders and the test data folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

// GBK text as UTF-8, for failure messages.
std::string Utf8(std::string_view Gbk);

// Absolute path of a file under tests/data.
std::string DataPath(std::string_view Relative);

// A file's bytes as they stand ("" when it cannot be read).
std::string ReadAll(const std::string &Path);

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

// A loopback TCP port where nobody listens: bound, never listening, so a
// connect there is refused and no other program takes the port meanwhile.
class TClosedPort
{
public:
    TClosedPort();
    ~TClosedPort();
    TClosedPort(const TClosedPort &) = delete;
    TClosedPort &operator=(const TClosedPort &) = delete;
    // Host order; 0 when no port could be bound.
    uint16_t Port() const { return FPort; }

private:
    int FFd = -1;
    uint16_t FPort = 0;
};

// A TCP socket listening on a free loopback port, which goes to Port (host
// order); -1 when none could be made.
int ListenOnLoopback(int Backlog, uint16_t &Port);

} // namespace kit
