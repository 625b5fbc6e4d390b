// Update packages: any bytes either stage and commit inside the scratch
// installation or are refused leaving it exactly as it was, and nothing is
// ever written beside it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "maker/UpdatePackage.h"

namespace {

namespace fs = std::filesystem;

std::string TempDir()
{
    const char *base = std::getenv("GH_TEST_TMP");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/package-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern is copied into a writable buffer, and the
    // null pushed below ends the string it reads.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!::mkdtemp(buf.data()))
        std::abort();
    return buf.data();
}

std::string Read(const fs::path &Path)
{
    std::ifstream In(Path, std::ios::binary);
    // A missing file reads as an empty string, so a deleted a.txt also differs from "old" in the
    // check below.
    return std::string(std::istreambuf_iterator<char>(In), {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const fs::path Root = TempDir();
    const fs::path Install = Root / "install", Download = Install / "Download";
    fs::create_directories(Download);
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // installer starts.
    std::ofstream(Install / "a.txt", std::ios::binary) << "old";
    const fs::path Package = Download / "Update0.upd";
    std::ofstream(Package, std::ios::binary).write(reinterpret_cast<const char *>(Data), std::streamsize(Size));
    {
        maker::TPackageInstaller Installer(Install.string(), Download.string());
        maker::TPackageError Error = Installer.Stage(Package.string());
        if (Error == maker::TPackageError::None)
            Error = Installer.Commit();
        if (Error != maker::TPackageError::None) {
            // Refused: the installation holds what it held.
            size_t Entries = 0;
            // The three expected entries are a.txt, Download and Download/Update0.upd. A failed
            // Stage and a failed Commit both come through this check.
            for (const auto &E : fs::recursive_directory_iterator(Install)) {
                (void)E;
                ++Entries;
            }
            if (Entries != 3 || Read(Install / "a.txt") != "old")
                std::abort();
        }
    }
    // Nothing beside the installation.
    size_t Beside = 0;
    for (const auto &E : fs::directory_iterator(Root)) {
        (void)E;
        ++Beside;
    }
    // The one entry allowed in Root is install itself. The installer has been destroyed by now,
    // and its journal must be gone after success and refusal alike.
    if (Beside != 1 || fs::exists(Download / maker::InstallJournalName))
        std::abort();
    fs::remove_all(Root);
    return 0;
}
