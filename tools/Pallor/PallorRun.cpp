/*
 * Installs the packages of a parsed argument in their given order and reports progress and outcome
 * over a socket. RunInstall resolves both folders, lets the installer code recover first, then
 * stages and commits each package before it turns to the next. The first failure ends the run with
 * one error message and the same code as the result; this code does not undo packages committed
 * earlier.
 */
#include "PallorRun.h"

#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>

#include "maker/UpdatePackage.h"
#include "win/WinFiles.h"

namespace pallor {

namespace {

int CodeOf(maker::TPackageError E)
{
    switch (E) {
    case maker::TPackageError::CannotRead:
        return ecCannotRead;
    case maker::TPackageError::DigestMismatch:
        return ecDigestMismatch;
    case maker::TPackageError::BadArchive:
        return ecDamaged;
    case maker::TPackageError::BadManifest:
    case maker::TPackageError::UnsafeMember:
        return ecRefused;
    case maker::TPackageError::TooLarge:
        return ecTooLarge;
    default:
        return ecCannotWrite;
    }
}

// Trailing slashes go because a "/" is added before each package name; a lone "/" is kept.
std::string NativeFolder(const std::string &Gbk)
{
    std::string Native = win::ResolvePath(Gbk);
    while (Native.size() > 1 && Native.back() == '/')
        Native.pop_back();
    return Native;
}

} // namespace

// Sends 12 bytes, three 32-bit numbers with the lowest byte first, so 0x0401 travels as 01 04 00
// 00. A negative Channel means nobody listens. A failed send is ignored and raises no SIGPIPE, so
// the installation goes on.
void Report(int Channel, unsigned Msg, int WParam, int LParam)
{
    if (Channel < 0)
        return;
    unsigned char B[12];
    auto Put = [&](int At, uint32_t V) {
        for (int i = 0; i < 4; ++i)
            B[At + i] = static_cast<unsigned char>(V >> (8 * i));
    };
    Put(0, Msg);
    Put(4, static_cast<uint32_t>(WParam));
    Put(8, static_cast<uint32_t>(LParam));
    ::send(Channel, B, sizeof B, MSG_NOSIGNAL);
}

int RunInstall(const TArguments &Args, int Channel)
{
    const std::string Install = NativeFolder(Args.InstallPath);
    const std::string Packages = NativeFolder(Args.PackagePath);
    struct stat St
    {
    };
    if (::stat(Install.c_str(), &St) != 0 || !S_ISDIR(St.st_mode) || ::stat(Packages.c_str(), &St) != 0 ||
        !S_ISDIR(St.st_mode)) {
        std::fprintf(stderr, "Pallor: a folder of the argument does not exist\n");
        Report(Channel, MsgError, 0, ecBadArguments);
        return ecBadArguments;
    }
    maker::RecoverInstall(Install, Packages);
    const int Count = static_cast<int>(Args.Packages.size());
    // With no packages the loop is skipped, Overall never divides by zero, and the finish is still
    // reported.
    for (int i = 0; i < Count; ++i) {
        const TPackageRef &P = Args.Packages[i];
        maker::TPackageInstaller Installer(Install, Packages);
        // Progress over all packages: each has an equal share.
        auto Overall = [&](int Percent) { return (i * 100 + Percent) / Count; };
        // For the second of four packages at 50 percent, (100 + 50) / 4 gives 37. Staging and
        // committing cover the same share under different messages.
        Installer.OnStageProgress = [&](int Percent) { Report(Channel, MsgProgress, 0, Overall(Percent)); };
        Installer.OnCommitProgress = [&](int Percent) { Report(Channel, MsgProgressPhase1, 0, Overall(Percent)); };
        maker::TPackageError E = Installer.Stage(Packages + "/" + P.Name, P.Sha256);
        if (E == maker::TPackageError::None)
            E = Installer.Commit();
        if (E != maker::TPackageError::None) {
            std::fprintf(stderr, "Pallor: %s: %s (%s)\n", P.Name.c_str(), maker::PackageErrorText(E),
                         Installer.Detail().c_str());
            Report(Channel, MsgError, 0, CodeOf(E));
            return CodeOf(E);
        }
    }
    Report(Channel, MsgFinished, 0, 0);
    return 0;
}

} // namespace pallor
