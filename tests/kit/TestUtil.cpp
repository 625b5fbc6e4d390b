#include "TestUtil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "vcl/GbkText.h"

namespace kit {

std::string Utf8(std::string_view Gbk)
{
    return vcl::GbkToUtf8(Gbk);
}

std::string DataPath(std::string_view Relative)
{
    return std::string(GH_TEST_DATA_DIR) + "/" + std::string(Relative);
}

std::string ReadAll(const std::string &Path)
{
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        return {};
    // A file with a size (a program, a package) in one read: the suites
    // read whole programs, and a copy byte by byte or grown in steps was
    // most of what the update tests cost under the sanitizers.
    std::string Bytes;
    std::error_code Error;
    const std::uintmax_t Size = std::filesystem::file_size(Path, Error);
    if (!Error && Size > 0) {
        Bytes.resize(static_cast<size_t>(Size));
        In.read(Bytes.data(), static_cast<std::streamsize>(Size));
        Bytes.resize(static_cast<size_t>(In.gcount()));
    }
    // The rest: all of a file that tells no size (the system's files under
    // /proc), or what a file gained since.
    if (In && In.peek() != std::char_traits<char>::eof()) {
        std::ostringstream Rest;
        Rest << In.rdbuf();
        Bytes += Rest.str();
    }
    return Bytes;
}

TempDir::TempDir()
{
    namespace fs = std::filesystem;
    const char *base = std::getenv("GH_TEST_TMP");
    fs::path root = base ? fs::path(base) : fs::temp_directory_path();
    std::error_code ec;
    fs::create_directories(root, ec);
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = root / ("gh-" + std::to_string(rd()) + "-" + std::to_string(attempt));
        if (fs::create_directory(candidate, ec)) {
            FPath = candidate.string();
            return;
        }
    }
    std::abort();
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

std::string TempDir::File(std::string_view Name) const
{
    return FPath + "/" + std::string(Name);
}

TClosedPort::TClosedPort()
{
    FFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (FFd >= 0 && bind(FFd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0 &&
        getsockname(FFd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        FPort = ntohs(a.sin_port);
}

int ListenOnLoopback(int Backlog, uint16_t &Port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0 && listen(fd, Backlog) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0) {
        Port = ntohs(a.sin_port);
        return fd;
    }
    if (fd >= 0)
        close(fd);
    return -1;
}

TClosedPort::~TClosedPort()
{
    if (FFd >= 0)
        close(FFd);
}

} // namespace kit
