/*
 * Builds the client's folder and picture paths and holds the small helpers its screens share.
 * Per-game paths start from the class id: its registered COM server gives a folder, which is used
 * only when it lies inside the installation folder, and the skin folder stands in otherwise.
 * Lookups of a server path, a URL or a web text turn exceptions into an empty or failed result, so
 * callers test the result. The quitting flag, the home page hook, the wait's sleeper and the HTTP
 * time-outs are state shared by the whole process.
 */
#include "ClientUtils.h"

#include <algorithm>
#include <stdexcept>

#include "HvConfigMgr.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"
#include "win/WinFiles.h"
#include "win/WinPath.h"
#include "win/WinTime.h"
#include "win/WinUser.h"

#ifndef GH_CLIENT_VERSION_MAJOR
// The fallback applies only when the build does not define the number itself.
#define GH_CLIENT_VERSION_MAJOR 1
#endif
#ifndef GH_CLIENT_VERSION_MINOR
#define GH_CLIENT_VERSION_MINOR 0
#endif

bool Quitting = false;
std::function<bool(const std::string &, bool)> HomepageNavigator;

namespace {

std::function<void(uint32_t)> GWaitSleeper;
// In milliseconds; HttpTextOptions copies both values on each call, so a change reaches only
// fetches started after it.
int GHttpConnectTimeoutMs = 15000;
int GHttpReceiveTimeoutMs = 30000;

// The id is a number, so its text is digits with at most a minus sign and can add no separator to
// the path. Id 12 with Room.png gives Battle\12\Room.png below the skin folder.
std::string BattleImagePath(int32_t GameId, const char *Name)
{
    return GetSkinDir() + "Battle\\" + std::to_string(GameId) + "\\" + Name;
}

// Format("%sImage\%s\" + Rest, [GetGameDir(ClsId), ClsId]); empty for text
// that is no class id.
std::string GameImagePath(const std::string &ClsId, const char *Rest)
{
    // This test has to come first: GetGameDir answers an unusable id with the skin folder, not
    // with empty text, so the id would otherwise become part of a path there.
    if (!zu::IsClsId(ClsId))
        return {};
    return GetGameDir(ClsId) + "Image\\" + ClsId + "\\" + Rest;
}

// The Linux form of a GBK path, components in their on-disk case, without a
// trailing "/".
std::string NativeFolder(const std::string &GbkPath)
{
    std::string native = win::ResolvePath(GbkPath);
    // The size test keeps a lone "/" from being stripped to nothing.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    return native;
}

// True when Folder is the installation folder or lies below it, after "."
// and ".." are resolved.
bool IsInsideInstallDir(const std::string &Folder)
{
    // Only an absolute path can be compared with the installation folder; empty or relative text
    // counts as outside.
    std::string text = win::ToNativePath(Folder);
    if (text.empty() || text[0] != '/')
        return false;
    // Looks for ".." as a whole component, at the end or followed by "/". "/a/../b" is refused,
    // while "/a/..b" goes on to the comparison, since there the dots only begin a name.
    for (size_t pos = 0; (pos = text.find("/..", pos)) != std::string::npos; ++pos)
        if (pos + 3 == text.size() || text[pos + 3] == '/')
            return false; // no climbing, whatever it would resolve to
    const std::string base = NativeFolder(zu::GetAppDir());
    const std::string folder = NativeFolder(Folder);
    // The character after the common part must be "/", or a sibling would pass: with the base
    // "/opt/game", "/opt/game/x" is inside but "/opt/game2" is not.
    return folder == base || (folder.size() > base.size() && folder.compare(0, base.size(), base) == 0 &&
                              folder[base.size()] == '/');
}

vcl::TPoint CursorPoint()
{
    win::POINT p = zu::GetMousePos();
    return vcl::TPoint{p.x, p.y};
}

} // namespace

// ------------------------------------------------------------------ folders

std::string GetSkinDir()
{
    return zu::GetAppPath("Skin");
}

std::string GetSignPicDir()
{
    return GetSkinDir() + "PicSign\\";
}

std::string GetChatLogDir(int32_t UserId)
{
    return zu::GetAppPath("ChatLogs") + std::to_string(UserId) + "\\";
}

std::string GetAdBannerPath()
{
    return GetSkinDir() + "AdBanner.Gif";
}

std::string GetBattleRoomImagePath(int32_t GameId)
{
    return BattleImagePath(GameId, "Room.png");
}

std::string GetBattleRoomOverImagePath(int32_t GameId)
{
    return BattleImagePath(GameId, "RoomOver.png");
}

std::string GetBattleRoomBgImagePath(int32_t GameId)
{
    return BattleImagePath(GameId, "RoomBg.png");
}

std::string GetBattleLockImagePath(int32_t GameId)
{
    return BattleImagePath(GameId, "Lock.png");
}

std::string GetInprocServerPath(const std::string &ClsId)
{
    // An unregistered server and a failed lookup both end as empty text, but only the exception is
    // reported through Swallowed.
    try {
        std::string path = zu::GetComServerPath(ClsId);
        return path.empty() ? path : zu::GetRealCasePath(path);
    } catch (const std::exception &) {
        zu::Swallowed("GetInprocServerPath");
        return {};
    }
}

bool IsGameOutsideInstallDir(const std::string &ClsId)
{
    const std::string server = GetInprocServerPath(ClsId);
    // No server found is not the same as a server elsewhere: the answer is False here, although
    // GetGameDir falls back to the skin folder in both cases.
    if (server.empty())
        return false;
    const std::string folder = win::ExtractFilePath(server);
    // A server path without a folder part cannot be shown to lie inside, so it counts as outside.
    return folder.empty() || !IsInsideInstallDir(folder);
}

std::string GetGameDir(const std::string &ClsId)
{
    std::string server = GetInprocServerPath(ClsId);
    // Falls back silently when no server is found, and with a log line when one is found but its
    // folder is not accepted.
    if (!server.empty()) {
        std::string folder = win::ExtractFilePath(server);
        if (!folder.empty() && IsInsideInstallDir(folder))
            return win::IncludeTrailingPathDelimiter(folder);
        zu::DebugLogText("game " + ClsId + ": its library lies outside the installation folder");
    }
    return GetSkinDir();
}

std::string GetTableImagePath(const std::string &ClsId)
{
    return GameImagePath(ClsId, "Table.png");
}

std::string GetBigRoomTableImagePath(const std::string &ClsId)
{
    return GameImagePath(ClsId, "BR\\Table.png");
}

std::string GetTableGamingImagePath(const std::string &ClsId)
{
    return GameImagePath(ClsId, "TableGaming.png");
}

std::string GetBigRoomTableGamingImagePath(const std::string &ClsId)
{
    return GameImagePath(ClsId, "BR\\TableGaming.png");
}

std::string GetChairImagePath(const std::string &ClsId)
{
    return GameImagePath(ClsId, "Chair.png");
}

std::string GetBigRoomChairImagePath(const std::string &ClsId)
{
    return GameImagePath(ClsId, "BR\\Chair.png");
}

std::string GetRoomBgImagePath(const std::string &ClsId)
{
    return GameImagePath(ClsId, "RoomBg.png");
}

std::string GetBigRoomLogoImagePath(const std::string &ClsId)
{
    return GameImagePath(ClsId, "BR\\RoomLogo.png");
}

std::string GetReadyBtnImagePath(const std::string &ClsId)
{
    return GameImagePath(ClsId, "ReadyBtn.png");
}

std::string GetReadyBtnHoverImagePath(const std::string &ClsId)
{
    return GameImagePath(ClsId, "ReadyBtnHover.png");
}

std::string GetReadyImagePath(const std::string &ClsId)
{
    return GameImagePath(ClsId, "Ready.png");
}

std::string GetBigRoomReadyImagePath(const std::string &ClsId)
{
    return GameImagePath(ClsId, "BR\\Ready.png");
}

std::string GetLockImagePath(const std::string &ClsId)
{
    return GameImagePath(ClsId, "Lock.png");
}

std::string GetRushImageDir(const std::string &ClsId)
{
    return GameImagePath(ClsId, "Rush\\");
}

std::string GetRushImagePath(const std::string &ClsId, const std::string &FileName)
{
    std::string dir = GetRushImageDir(ClsId);
    // Without this return the file name would be joined to an empty folder, and the result would
    // no longer be tied to the rush folder.
    if (dir.empty())
        return {};
    return win::SafeJoinPath(dir, FileName);
}

// ---------------------------------------------------------------- URL table

std::string GetUrl(const std::string &Key)
{
    // A missing key takes the empty default of ReadString; an exception while opening or reading
    // ends in the same empty result.
    try {
        vcl::TIniFile ini(zu::GetAppDir() + "Urls.ini");
        return vcl::Trim(ini.ReadString("URL", Key, ""));
    } catch (const std::exception &) {
        zu::Swallowed("GetUrl");
        return {};
    }
}

// ------------------------------------------------------------------- HTTP

web::THttpOptions HttpTextOptions()
{
    web::THttpOptions options;
    options.Agent = "Project1.exe";
    options.MaxBytes = web::MaxTextBytes;
    options.ConnectTimeoutMs = GHttpConnectTimeoutMs;
    options.ReceiveTimeoutMs = GHttpReceiveTimeoutMs;
    return options;
}

void SetHttpTextTimeouts(int ConnectMs, int ReceiveMs)
{
    GHttpConnectTimeoutMs = ConnectMs;
    GHttpReceiveTimeoutMs = ReceiveMs;
}

web::THttpResult HttpGetText(const std::string &Url, std::string &Data)
{
    // Cleared before the fetch and again in the handler, so neither the caller's old text nor a
    // partly received body survives an exception.
    Data.clear();
    try {
        // Everything is caught, not just std::exception, because an exception that leaves a
        // thread's function ends the whole process.
        return web::HttpGetText(Url, Data, HttpTextOptions());
    } catch (...) {
        zu::Swallowed("HttpGetText");
        Data.clear();
        return web::THttpResult::Failed;
    }
}

// ------------------------------------------------- remembered passwords

std::string EncryptString(const std::string &Text)
{
    return EncryptRememberedPassword(Text);
}

std::string DecryptString(const std::string &Text)
{
    return DecryptRememberedPassword(Text);
}

// ------------------------------------------------------------------ version

uint32_t GetExeVersion()
{
    // The mask keeps a large minor number out of the major half. Version 2.5 gives 0x00020005, so
    // versions compare correctly as plain numbers.
    return (uint32_t(GH_CLIENT_VERSION_MAJOR) << 16) | (uint32_t(GH_CLIENT_VERSION_MINOR) & 0xFFFF);
}

// ------------------------------------------------------------------- others

void OpenUrlInHomepage(const std::string &Url, bool InBackground)
{
    std::string url = vcl::Trim(Url);
    if (url.empty())
        return;
    // The hook is tested before the call because calling an empty std::function throws. When it
    // returns False, control goes on to the browser below.
    if (HomepageNavigator && HomepageNavigator(url, InBackground))
        return;
    zu::OpenURL(url);
}

bool SelectTreeNodeAtCursor(vcl::TTreeView *TreeView)
{
    if (!TreeView)
        return false;
    vcl::TPoint p = TreeView->ScreenToClient(CursorPoint());
    vcl::THitTests hits = TreeView->GetHitTestInfoAt(p.X, p.Y);
    // A point beside the text or on blank space returns here, with the present selection
    // unchanged.
    if (!(hits & (vcl::htOnLabel | vcl::htOnIcon)))
        return false;
    vcl::TTreeNode *node = TreeView->GetNodeAt(p.X, p.Y);
    if (!node)
        return false;
    TreeView->SetSelected(node);
    return true;
}

void SelectListItemAtCursor(vcl::TCustomListView *ListView)
{
    if (!ListView)
        return;
    vcl::TPoint p = ListView->ScreenToClient(CursorPoint());
    // Unlike the tree routine, this one does not keep the old selection when there is no item
    // under the cursor.
    ListView->SetSelected(ListView->GetItemAt(p.X, p.Y));
}

void RemovePopupStyle(win::HWND Handle)
{
    win::LONG style = win::GetWindowLongA(Handle, win::GWL_STYLE);
    // The style is read, one bit is cleared and the result written back, so the window's other
    // style bits stay as they were.
    win::SetWindowLongA(Handle, win::GWL_STYLE, static_cast<win::LONG>(static_cast<uint32_t>(style) & ~uint32_t(win::WS_POPUP)));
}

void SetWaitSleeper(std::function<void(uint32_t)> Sleeper)
{
    GWaitSleeper = std::move(Sleeper);
}

void WaitWithMessages(uint32_t Ms)
{
    // The counter adds up rounds, not measured time: 250 runs at 0, 100 and 200, which is three
    // sleeps or 300 ms, plus whatever the message handlers take.
    for (uint32_t counter = 0; counter < Ms; counter += 100) {
        // Handlers run inside this call and may close windows or free objects the caller holds.
        if (vcl::Application)
            vcl::Application->ProcessMessages();
        if (GWaitSleeper)
            GWaitSleeper(100);
        else
            win::Sleep(100);
    }
}

void FontToRecord(vcl::TFont *Font, zu::TChatFontStyle &Rec)
{
    Rec.Name = Font->Name();
    Rec.Color = static_cast<uint32_t>(Font->Color());
    // The record keeps the size in one byte. Without the clamp a size of 300 would wrap to 44;
    // with it, it becomes 255, and a negative size becomes 0.
    Rec.Size = static_cast<uint8_t>(std::clamp(Font->Size(), 0, 255));
    const vcl::TFontStyles style = Font->Style();
    Rec.Bold = style.Contains(vcl::fsBold) ? 1 : 0;
    Rec.Italic = style.Contains(vcl::fsItalic) ? 1 : 0;
    Rec.Underline = style.Contains(vcl::fsUnderline) ? 1 : 0;
    Rec.StrikeOut = style.Contains(vcl::fsStrikeOut) ? 1 : 0;
}

// ----------------------------------------------------------------- quitting

void QuitApplication()
{
    if (Quitting)
        return;
    // Set before Terminate, so code that runs because of it already sees the flag, and a nested
    // call returns at the test above.
    Quitting = true;
    if (vcl::Application)
        vcl::Application->Terminate();
}
