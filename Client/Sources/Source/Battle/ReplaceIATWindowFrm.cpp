/*
 * Publishes short texts about the battle room as a window caption and as a file that another
 * process can read. Signal sets both, and WriteSignalFile gets its checked folder from
 * SignalFolder. BattleSignalFile builds the same path without creating or checking anything, so
 * the two must be changed together.
 */
#include "ReplaceIATWindowFrm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "ZuDebug.h"

using namespace vcl;

TReplaceIATWindow *ReplaceIATWindow = nullptr;

namespace {

// The runtime folder of this process, made private; empty when it cannot be.
std::string SignalFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return {};
    const std::string dir = std::string(runtime) + "/gamehall-" + std::to_string(getpid());
    // EEXIST is fine, since an earlier signal may have made the folder; lstat below then judges
    // what is there. Mode 0700 passes, while 0750 leaves 0050 after the mask and is refused.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st{};
    // Ours, a real folder, nobody else's way in.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0077))
        return {};
    return dir;
}

void WriteSignalFile(const std::string &Text)
{
    const std::string dir = SignalFolder();
    if (dir.empty())
        return;
    const std::string temp = dir + "/battle-signal.new";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool ok = write(fd, Text.data(), Text.size()) == static_cast<ssize_t>(Text.size());
    // close stands first so that the descriptor is released even after a short write. The rename
    // happens only when the whole text was written, so a reader never finds half a signal.
    if (close(fd) == 0 && ok && rename(temp.c_str(), (dir + "/battle-signal").c_str()) == 0)
        return;
    unlink(temp.c_str());
    zu::DebugLogText("Battle signal: the file could not be written");
}

} // namespace

std::string BattleSignalFile()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return {};
    return std::string(runtime) + "/gamehall-" + std::to_string(getpid()) + "/battle-signal";
}

TReplaceIATWindow::TReplaceIATWindow(TComponent *AOwner) : TForm(AOwner)
{
    SetCaption("ReplaceIATWindow");
    WriteSignalFile("ReplaceIATWindow");
}

TReplaceIATWindow::~TReplaceIATWindow()
{
    if (ReplaceIATWindow == this)
        ReplaceIATWindow = nullptr;
    const std::string file = BattleSignalFile();
    // The folder is removed only after its file went, and rmdir leaves a folder that still holds
    // something else.
    if (!file.empty() && unlink(file.c_str()) == 0)
        rmdir(file.substr(0, file.rfind('/')).c_str());
}

void TReplaceIATWindow::Signal(const std::string &Text)
{
    SetCaption(Text);
    WriteSignalFile(Text);
}

TReplaceIATRoomWindow::TReplaceIATRoomWindow(TComponent *AOwner) : TForm(AOwner)
{
    SetCaption("ReplaceIATRoomWindow");
}

void TReplaceIATRoomWindow::WndProc(TMessage &Message)
{
    if (Message.Msg == WM_BATTLE_ROOM_PING) {
        LastMessageTime = static_cast<uint32_t>(std::time(nullptr));
        Message.Result = 0;
        return;
    }
    TForm::WndProc(Message);
}

void CreateReplaceIATWindow()
{
    if (!ReplaceIATWindow)
        ReplaceIATWindow = vcl::CreateForm<TReplaceIATWindow>(Application);
}
