/*
 * Decides whether a battle game can start and then runs it, either as a child process of the
 * client or through the hook loader. StartBattleGame leads the way: it settles the program's path,
 * makes the renamed copy where one is needed, and goes through its checks in a fixed order,
 * returning the first one that fails as the outcome. Paths are GBK text until win::ResolvePath
 * turns them into native ones for system calls, so the scans here step over double-byte
 * characters. The copy is made before the later checks and stays on disk even if one of them stops
 * the start.
 */
#include "BattleGameStart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "BattleHookLoader.h"
#include "BattleInjectMgr.h"
#include "ZnWinSock.h"
#include "ZuDebug.h"
#include "vcl/SysUtils.h"
#include "win/WinCommandLine.h"
#include "win/WinFiles.h"
#include "win/WinGbkText.h"
#include "win/WinProcess.h"

namespace {

// Changes ASCII letters only and ignores the locale, so the bytes of GBK characters pass through
// untouched.
char Lower(char C)
{
    return (C >= 'A' && C <= 'Z') ? char(C - 'A' + 'a') : C;
}

// The first Pattern (ASCII, any letter case) in Text, GBK-aware, or npos.
size_t FindNoCase(const std::string &Text, const std::string &Pattern)
{
    for (size_t i = 0; i + Pattern.size() <= Text.size();) {
        size_t k = 0;
        while (k < Pattern.size() && Lower(Text[i + k]) == Lower(Pattern[k]))
            ++k;
        if (k == Pattern.size())
            return i;
        // A GBK lead byte takes its second byte along. That second byte can have the value of "{"
        // or of a letter, and a match must not begin in the middle of a character.
        const auto u = static_cast<unsigned char>(Text[i]);
        i += (u >= 0x81 && u <= 0xFE && i + 1 < Text.size()) ? 2 : 1;
    }
    return std::string::npos;
}

// Replaces inside one argument and stops at the first hit, so blanks in Value cannot split it and
// a second placeholder stays as it is.
bool ReplaceFirst(std::vector<std::string> &Args, const std::string &Pattern, const std::string &Value)
{
    for (std::string &a : Args) {
        const size_t at = FindNoCase(a, Pattern);
        if (at != std::string::npos) {
            a.replace(at, Pattern.size(), Value);
            return true;
        }
    }
    return false;
}

// The folder part of a path: up to and including its last "/", "\" or ":".
std::string FolderOf(const std::string &Path)
{
    size_t cut = std::string::npos;
    for (size_t i = 0; i < Path.size(); ++i) {
        const auto u = static_cast<unsigned char>(Path[i]);
        // The second byte of a GBK character can equal a backslash; without the skip such a name
        // would be cut in two. "C:\Games\a.exe" gives "C:\Games\", "C:a.exe" gives "C:", and
        // "a.exe" gives an empty folder.
        if (u >= 0x81 && u <= 0xFE && i + 1 < Path.size()) {
            ++i;
            continue;
        }
        if (Path[i] == '/' || Path[i] == '\\' || Path[i] == ':')
            cut = i;
    }
    return cut == std::string::npos ? std::string() : Path.substr(0, cut + 1);
}

std::string FileNameOf(const std::string &Path)
{
    return Path.substr(FolderOf(Path).size());
}

// Follows links, so a link to a regular file counts as a program here, while CopyFileSafely
// refuses it.
bool IsRegularFile(const std::string &GbkPath)
{
    struct stat st{};
    return stat(win::ResolvePath(GbkPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Opened for reading and closed again.
bool Readable(const std::string &GbkPath)
{
    const int fd = open(win::ResolvePath(GbkPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Suffix must be given in lower case, because only the end of Name is lowered for the comparison:
// "TamsinB.DLL" without ".dll" is "TamsinB". A name with another ending comes back whole.
std::string WithoutSuffix(const std::string &Name, const char *Suffix)
{
    const size_t n = std::char_traits<char>::length(Suffix);
    if (Name.size() < n || vcl::LowerCase(Name.substr(Name.size() - n)) != Suffix)
        return Name;
    return Name.substr(0, Name.size() - n);
}

// A hook library is there as the table names it or as its Linux build
// ("TamsinB.dll" or "libTamsinB.so"); a helper as named or without ".exe".
bool HookFileReadable(const std::string &AppPath, const std::string &HookDll)
{
    return Readable(AppPath + HookDll) || Readable(AppPath + "lib" + WithoutSuffix(HookDll, ".dll") + ".so");
}

bool HelperFileReadable(const std::string &AppPath, const std::string &HelperExe)
{
    return Readable(AppPath + HelperExe) || Readable(AppPath + WithoutSuffix(HelperExe, ".exe"));
}

// Both paths are native. On failure the temporary file is removed and an older copy at To stays as
// it was, since To is only touched by the final rename.
bool CopyFileSafely(const std::string &From, const std::string &To)
{
    struct stat src{};
    if (lstat(From.c_str(), &src) != 0 || !S_ISREG(src.st_mode))
        return false;
    struct stat dst{};
    if (lstat(To.c_str(), &dst) == 0 && !S_ISREG(dst.st_mode))
        return false; // a link or anything else in the copy's place stays
    // O_NOFOLLOW repeats the link check at the moment of opening, in case the file was exchanged
    // after lstat.
    const int in = open(From.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    std::string temp;
    int out = -1;
    // O_EXCL accepts only a name that does not exist yet. A taken name leads to the next number,
    // up to 100 tries; any other error ends the search at once. The file lies beside To, so the
    // rename stays within one folder.
    for (int i = 0; i < 100 && out < 0; ++i) {
        temp = To + ".part" + std::to_string(getpid()) + "-" + std::to_string(i);
        out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, src.st_mode & 0755);
        if (out < 0 && errno != EEXIST)
            break;
    }
    bool ok = out >= 0;
    char buf[65536];
    while (ok) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped. An
        // interrupted call is repeated, and a write of zero bytes counts as failure.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = write(out, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    close(in);
    if (out >= 0) {
        // The umask may have narrowed the mode given to open, so it is set again here. The mask
        // keeps the execute bits but drops write access for group and others: 0777 becomes 0755.
        ok = (fchmod(out, src.st_mode & 0755) == 0) && ok;
        // The call stands before "&& ok" so that the file is closed after an earlier failure too;
        // close itself can still report a write error.
        ok = (close(out) == 0) && ok;
        if (ok)
            ok = rename(temp.c_str(), To.c_str()) == 0;
        if (!ok)
            unlink(temp.c_str());
    }
    return ok;
}

} // namespace

std::string BattleVirtualAddress(uint8_t X, uint8_t Y)
{
    return vcl::Format("10.1.%d.%d", int(X), int(Y));
}

std::vector<std::string> DirectStartArgs(const std::string &Params, const std::string &Address, uint16_t Port)
{
    // Splitting comes before replacing, so the values are never parsed. "+port {Port}" with port
    // 7000 gives the two arguments "+port" and "7000".
    std::vector<std::string> args = win::SplitCommandLine(Params.empty() ? std::string(" ") : Params);
    ReplaceFirst(args, "{IP}", Address);
    ReplaceFirst(args, "{Port}", std::to_string(Port));
    return args;
}

bool IsWindowsProgram(const std::string &Exe)
{
    return Exe.size() >= 4 && vcl::LowerCase(Exe.substr(Exe.size() - 4)) == ".exe";
}

std::string FindWine()
{
    const char *path = std::getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t pos = 0;
    // The last entry has no colon after it, so its end is the list's size and the next pos lies
    // beyond that, which ends the loop. For "/a:/b" pos runs 0, 3, 6.
    while (pos <= list.size()) {
        size_t colon = list.find(':', pos);
        if (colon == std::string::npos)
            colon = list.size();
        const std::string dir = list.substr(pos, colon - pos);
        // An empty PATH entry would mean the current folder; it is skipped, so Wine is not taken
        // from wherever the client happens to run.
        if (!dir.empty()) {
            const std::string candidate = dir + "/wine";
            struct stat st{};
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        pos = colon + 1;
    }
    return {};
}

int StartGameProcess(const std::string &Exe, const std::vector<std::string> &Args)
{
    const std::string folder = FolderOf(Exe);
    int pid = 0;
    if (IsWindowsProgram(Exe)) {
        const std::string wine = FindWine();
        if (wine.empty())
            return 0;
        // Wine gets the program as its first argument, in native form, and the player's arguments
        // after it in UTF-8.
        std::vector<std::string> args{win::ResolvePath(Exe)};
        for (const auto &a : Args)
            args.push_back(win::GbkToUtf8(a));
        pid = win::GetProcessLauncher()->Start(wine, args, folder.empty() ? std::string() : win::ResolvePath(folder),
                                               true);
    } else {
        // A bare name would be looked up in PATH: the game is always a file.
        const std::string exe = folder.empty() ? "./" + Exe : Exe;
        pid = win::StartProcess(exe, Args, folder, true);
    }
    return pid > 0 ? pid : 0;
}

bool PrepareGameExeCopy(uint32_t GameId, std::string &Exe)
{
    static const char CopyName[] = "111111.exe";
    // Three cases need no copy: another game, a program that already has the name (it would be
    // copied onto itself), and a missing program. The copy is made anew at each start, so a
    // changed program reaches it.
    if (GameId != 1101 || vcl::LowerCase(FileNameOf(Exe)) == CopyName || !IsRegularFile(Exe))
        return true; // no program: the start asks for one
    const std::string copy = FolderOf(Exe) + CopyName;
    if (!CopyFileSafely(win::ResolvePath(Exe), win::ResolvePath(copy))) {
        zu::DebugLogText("Battle start: the program could not be copied to " + copy);
        return false;
    }
    Exe = copy;
    return true;
}

std::string BattleProgramPath(const std::string &Exe, const std::string &AppPath)
{
    // A colon in second place is enough, so "C:a.exe" counts as absolute although no separator
    // follows the drive.
    const bool absolute =
        !Exe.empty() && (Exe[0] == '/' || Exe[0] == '\\' || (Exe.size() >= 2 && Exe[1] == ':'));
    if (Exe.empty() || absolute)
        return Exe;
    return win::SafeJoinPath(AppPath, Exe);
}

TBattleStartResult StartBattleGame(TBattleStartInfo Info)
{
    using O = TBattleStartOutcome;
    // Info is passed by value, so the changes to Exe and Params stay in this call. A refused path
    // comes back empty and ends as NeedProgram below.
    Info.Exe = BattleProgramPath(Info.Exe, Info.AppPath);
    if (!PrepareGameExeCopy(Info.GameId, Info.Exe))
        return {O::CopyFailed, FileNameOf(Info.Exe), 0};
    if (Info.Exe.empty() || !IsRegularFile(Info.Exe))
        return {O::NeedProgram, {}, 0};
    if (Info.Params.empty())
        Info.Params = " ";
    const TBattleInjectItem *row = InjectMgr->FindItem(Info.GameId);
    if (!row)
        return {O::NoRow, {}, 0};
    // Asked before the start because StartGameProcess can only answer 0, which would not tell the
    // player that Wine is the reason.
    if (IsWindowsProgram(Info.Exe) && FindWine().empty())
        return {O::NeedWine, FileNameOf(Info.Exe), 0};
    // Server text reaches the game's arguments and environment: a dotted
    // IPv4 address only.
    if (!zu::IsIPAddress(Info.ServerAddress))
        return {O::BadServerAddress, {}, 0};

    // Direct mode ends here, before the hook library, the helper and the loader are looked at. The
    // outcome is Direct even when the process did not start; only a Pid of 0 tells.
    if (row->Mode == BattleModeDirect) {
        const int pid = StartGameProcess(Info.Exe, DirectStartArgs(Info.Params, Info.ServerAddress, Info.ServerPort));
        return {O::Direct, {}, pid};
    }

    // An empty name in the row means that the game uses no such file, so there is nothing to
    // check.
    if (!row->HookDll.empty() && !HookFileReadable(Info.AppPath, row->HookDll))
        return {O::FileBlocked, row->HookDll, 0};
    if (!row->HelperExe.empty() && !HelperFileReadable(Info.AppPath, row->HelperExe))
        return {O::FileBlocked, row->HelperExe, 0};
    TBattleHookLoader *loader = BattleHookLoader();
    if (!loader)
        return {O::FileBlocked, "Orrery.dll", 0};

    // The library and the room's data go in before the launch, because the launch calls below pass
    // only the program, its parameters, the helper and a number.
    loader->OrrSetShim(row->HookDll.empty() ? nullptr : row->HookDll.c_str());
    const std::string vaddr = BattleVirtualAddress(Info.VirtualX, Info.VirtualY);
    loader->OrrConfigure(vaddr.c_str(), Info.ServerAddress.c_str(), Info.ServerPort, Info.GameId, 0, 0, Info.UserId,
                         Info.UserName.c_str());
    // The loader gets the program's path as this file system has it.
    const std::string exe = win::FromNativePath(win::ResolvePath(Info.Exe));
    const std::string helper =
        row->HelperExe.empty() ? std::string() : win::FromNativePath(win::ResolvePath(Info.AppPath + row->HelperExe));
    // Any mode other than direct, inject and helper takes the last branch, which differs from the
    // helper one only in the number passed.
    if (row->Mode == BattleModeInject)
        loader->OrrLaunch(exe.c_str(), Info.Params.c_str());
    else if (row->Mode == BattleModeHelper)
        loader->OrrLaunchLater(exe.c_str(), Info.Params.c_str(), helper.c_str(), 6000);
    else
        loader->OrrLaunchLater(exe.c_str(), Info.Params.c_str(), helper.c_str(), 8000);
    // Launched means only that the loader was called; its calls give no result here, and Pid stays
    // 0.
    return {O::Launched, {}, 0};
}
