/*
 * Moves an installation's registrations to the folder the program now runs from.
 * IsProgramPathChanged compares the folder stored in the registry with the program's own; Restore
 * writes the new one, then the shortcuts, then the plug-in classes. The plug-in list is read again
 * from disk before each lookup or change, so FList is only as fresh as the last reading. A
 * shortcut or plug-in that reports failure is logged and the rest goes on.
 */
#include "FastRestore.h"

#include <memory>

#include "SysDM.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "com/ComObj.h"
#include "vcl/Registry.h"
#include "win/WinFiles.h"
#include "win/WinShell.h"

namespace {

std::string InstallKey()
{
    return "\\SOFTWARE\\" + InstallRegName + "\\";
}

// Folder paths compared as the system does: letter case ignored, and "/"
// the same separator as "\" (0x2F is never a byte of a GBK character).
bool SameFolder(const std::string &A, const std::string &B)
{
    if (A.size() != B.size())
        return false;
    auto Fold = [](char C) { return C == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(C))); };
    for (size_t i = 0; i < A.size(); ++i)
        if (Fold(A[i]) != Fold(B[i]))
            return false;
    return true;
}

std::string WithSeparator(std::string Path)
{
    // An empty path stays empty, so a missing value does not turn into the root folder.
    if (!Path.empty() && Path.back() != '\\' && Path.back() != '/')
        Path += '\\';
    return Path;
}

} // namespace

bool IsInstallRelativePath(const std::string &Path)
{
    if (Path.empty() || Path[0] == '\\' || Path[0] == '/' || Path.find(':') != std::string::npos)
        return false;
    size_t Start = 0;
    // Start may equal the size, so a trailing separator yields an empty last part: "a\" is
    // refused, while "a\b.dll" passes as "a" and "b.dll".
    while (Start <= Path.size()) {
        size_t End = Path.find_first_of("\\/", Start);
        const std::string Part = Path.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
        if (Part.empty() || Part == "." || Part == "..")
            return false;
        if (End == std::string::npos)
            break;
        Start = End + 1;
    }
    return true;
}

void TFastRestoreMgr::Reload()
{
    FList.Load();
}

std::string TFastRestoreMgr::GetGameDllPath(const std::string &GUID)
{
    Reload();
    const TGameDLLRegData *Entry = FList.Find(GUID);
    return Entry ? Entry->DLLPath : std::string();
}

void TFastRestoreMgr::SetGameDllPath(const std::string &GUID, const std::string &Path, const std::string &Digest)
{
    // The list on disk first: saving a list never read would drop the
    // entries of every other game.
    Reload();
    const TGameDLLRegData *Old = FList.Find(GUID);
    // Copies are taken before Set changes the list that Old points into. An existing entry keeps
    // its stored spelling of the class id, and an empty Digest keeps the digest already recorded.
    TGameDLLRegData Entry{Old ? Old->GUID : GUID, Path, Digest.empty() && Old ? Old->Digest : Digest};
    FList.Set(Entry);
    if (!FList.Save())
        zu::DebugLogText("fast restore: the plug-in list could not be written");
}

bool TFastRestoreMgr::IsProgramPathChanged()
{
    std::string Stored;
    try {
        vcl::TRegistry Reg(vcl::KEY_READ);
        Reg.RootKey = win::HKEY_LOCAL_MACHINE;
        if (Reg.OpenKeyReadOnly(InstallKey()))
            Stored = Reg.ReadString("ShortCutPath");
    } catch (const vcl::Exception &E) {
        zu::DebugLogText(std::string("fast restore: ShortCutPath unreadable: ") + E.what());
        // An unreadable value is treated like a missing one.
        Stored.clear();
    }
    return !SameFolder(WithSeparator(Stored), zu::GetAppDir());
}

void TFastRestoreMgr::Restore()
{
    const std::string App = zu::GetAppDir();
    Reload();
    {
        vcl::TRegistry Reg;
        Reg.RootKey = win::HKEY_LOCAL_MACHINE;
        // The key is created when missing. If it cannot be opened, the shortcuts and plug-ins are
        // still done and the stored folder stays as it was.
        if (Reg.OpenKey(InstallKey(), true))
            Reg.WriteString("ShortCutPath", App);
    }

    // Desktop entries pointing at the running program, started in the
    // program folder.
    const std::string Program = win::GetModuleFileName();
    const std::string Name = ClientDisplayName + ".desktop";
    auto Link = [&](const std::string &Folder) {
        if (Folder.empty())
            return;
        win::ForceDirectories(Folder);
        if (!zu::CreateShortcut(Program, WithSeparator(Folder) + Name, "", App, ClientDisplayName, 5))
            zu::DebugLogText("fast restore: a shortcut could not be written");
    };
    Link(win::GetShellFolderPath(win::TShellFolder::Desktop));
    Link(win::GetShellFolderPath(win::TShellFolder::StartMenu));
    const std::string Programs = win::GetShellFolderPath(win::TShellFolder::Programs);
    // Tested before the subfolder is added: an empty Programs would otherwise become a relative
    // path that Link accepts.
    if (!Programs.empty())
        Link(WithSeparator(Programs) + ClientDisplayName);

    // The plug-ins from the new folder.
    for (const TGameDLLRegData &Entry : FList.Entries()) {
        com::GUID Clsid;
        if (!com::TryStringToGUID(Entry.GUID, Clsid) || !IsInstallRelativePath(Entry.DLLPath)) {
            zu::DebugLogText("fast restore: a plug-in entry that is not a class id and a path inside the "
                             "installation is left out");
            continue;
        }
        // App is joined without a separator, so it has to end in one: "C:\Hall\" and "Games\a.dll"
        // give "C:\Hall\Games\a.dll".
        if (!com::RegisterInprocServer(Clsid, App + Entry.DLLPath))
            zu::DebugLogText("fast restore: a plug-in could not be registered");
    }
}

TFastRestoreMgr &FastRestoreMgr()
{
    static TFastRestoreMgr Manager;
    return Manager;
}
