// Plain routines the shell and the game areas share: the installation's
// folders and file paths, the URL table, the whole-text HTTP fetch, the
// remembered-password codec, a game's COM server folder, a wait that keeps
// the message loop turning, tree and list helpers, fonts, the chat box's
// tip and system lines, and the quit routine.
//
// Paths are GBK with "\" separators and end in "\" when they name a folder.
// A class id from outside is used only when it has the form
// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: otherwise a per-game path is empty,
// so no file, key or library is ever named by it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ZuGlobalST.h"
#include "web/WebHttp.h"
#include "win/WinUser.h"

namespace vcl {
class TFont;
class TTreeView;
class TListView;
class TCustomListView;
class TPicture;
} // namespace vcl

// ------------------------------------------------------------------ folders

std::string GetSkinDir();
std::string GetSignPicDir();
// Program folder + "ChatLogs\" + decimal UserId + "\".
std::string GetChatLogDir(int32_t UserId);
std::string GetAdBannerPath();
std::string GetBattleRoomImagePath(int32_t GameId);
std::string GetBattleRoomOverImagePath(int32_t GameId);
std::string GetBattleRoomBgImagePath(int32_t GameId);
std::string GetBattleLockImagePath(int32_t GameId);

// The registered library of a game's COM server with every component in its
// on-disk letter case; empty when ClsId is no class id, is not registered,
// or on any error.
std::string GetInprocServerPath(const std::string &ClsId);
// The folder (with "\") of the game's COM server when it is registered and
// lies inside the installation folder; else the skin folder.
std::string GetGameDir(const std::string &ClsId);
// True when the game's COM server is registered in a folder outside the
// installation folder (a copied installation still naming the original
// one): its library and pictures are not used.
bool IsGameOutsideInstallDir(const std::string &ClsId);

// "<game dir>Image\<ClsId>\..."; empty when ClsId is no class id.
std::string GetTableImagePath(const std::string &ClsId);
std::string GetBigRoomTableImagePath(const std::string &ClsId);
std::string GetTableGamingImagePath(const std::string &ClsId);
std::string GetBigRoomTableGamingImagePath(const std::string &ClsId);
std::string GetChairImagePath(const std::string &ClsId);
std::string GetBigRoomChairImagePath(const std::string &ClsId);
std::string GetRoomBgImagePath(const std::string &ClsId);
std::string GetBigRoomLogoImagePath(const std::string &ClsId);
std::string GetReadyBtnImagePath(const std::string &ClsId);
std::string GetReadyBtnHoverImagePath(const std::string &ClsId);
std::string GetReadyImagePath(const std::string &ClsId);
std::string GetBigRoomReadyImagePath(const std::string &ClsId);
std::string GetLockImagePath(const std::string &ClsId);
std::string GetRushImageDir(const std::string &ClsId);
// A file of the rush folder; empty when FileName would leave that folder
// (a separator climbing out, an absolute name) or ClsId is no class id.
std::string GetRushImagePath(const std::string &ClsId, const std::string &FileName);

// ---------------------------------------------------------------- URL table

// The value of Key in section "URL" of "Urls.ini" in the program folder,
// blanks trimmed; empty when the file or the key is missing. Read anew on
// every call.
std::string GetUrl(const std::string &Key);

// ------------------------------------------------------------------- HTTP

// The whole body of a GET of Url into Data (GBK address). Only a 2xx answer
// with its whole declared body counts; anything else (no length, a cut body,
// a time-out, more than web::MaxTextBytes) leaves Data empty. Never throws:
// worker threads call it.
web::THttpResult HttpGetText(const std::string &Url, std::string &Data);
// The options every fetch uses (agent name, size cap, time-outs).
web::THttpOptions HttpTextOptions();
// Connect and receive time-outs of the fetches (15 s and 30 s unless set).
void SetHttpTextTimeouts(int ConnectMs, int ReceiveMs);

// ------------------------------------------------- remembered passwords

// The codec of the "Password" values of Config.ini: the installation's
// remembered-password codec (HvConfigMgr.h) under the names callers use.
std::string EncryptString(const std::string &Text);
std::string DecryptString(const std::string &Text);

// ------------------------------------------------------------------ version

// Major version in the high 16 bits, minor in the low 16 bits.
uint32_t GetExeVersion();
// GetExeVersionString (major.minor) lives with the system data module.

// ------------------------------------------------------------------- others

// Opens Url in the home page when the main window has one, else in the
// default browser (http and https only). Nothing for blank text.
void OpenUrlInHomepage(const std::string &Url, bool InBackground);
// Where OpenUrlInHomepage goes when the main window's home page exists:
// set by the main window while its home page lives. False: not handled
// (the default browser opens it).
extern std::function<bool(const std::string &Url, bool InBackground)> HomepageNavigator;

// Selects the node under the mouse cursor when the cursor lies on its label
// or icon; True then.
bool SelectTreeNodeAtCursor(vcl::TTreeView *TreeView);
// Selects the item under the mouse cursor, or none.
void SelectListItemAtCursor(vcl::TCustomListView *ListView);
// Clears WS_POPUP of the window's style.
void RemovePopupStyle(win::HWND Handle);

// Processes window messages and sleeps in rounds of 100 ms while a counter
// from 0 in steps of 100 stays below Ms (0 returns at once, 150 waits two
// rounds). Callers must check afterwards that what they work on still exists.
void WaitWithMessages(uint32_t Ms);
// The sleep of one round (tests replace it; null restores win::Sleep).
void SetWaitSleeper(std::function<void(uint32_t Ms)> Sleeper);

// Name, colour and size of Font; its styles as 0 or 1.
void FontToRecord(vcl::TFont *Font, zu::TChatFontStyle &Rec);

// What the tip and system lines need of the chat's rich edit.
class IChatTextBox
{
public:
    virtual ~IChatTextBox() = default;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void SetReadOnly(bool Value) = 0;
    // Caret to the end; may raise.
    virtual void SelectToEnd() = 0;
    // Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out.
    virtual void SetTextStyle(const std::string &FontName, int Size, uint32_t Color, int Style) = 0;
    // The style of the text inserted last.
    virtual void SetNewestTextStyle(const std::string &FontName, int Size, uint32_t Color, int Style) = 0;
    virtual void InsertString(const std::string &Text) = 0;
    virtual void InsertLink(const std::string &Text, const std::string &Link) = 0;
    // A picture on the line, vertically centred; may raise.
    virtual void InsertPicture(vcl::TPicture *Picture, const std::string &Name) = 0;
};

// The fields of a tip that its chat line shows.
struct TTipText
{
    int32_t Size = 9;
    uint32_t Color = 0;
    uint8_t Bold = 0;
    uint8_t Underline = 0;
    std::string Link;
    std::string Text;
};

void AppendTipText(IChatTextBox *RichEdit, const TTipText &Tip);
// Text in red bold after the system sign picture (kind 4 of the system data
// module); without the picture the text still follows.
void AppendSystemText(IChatTextBox *RichEdit, const std::string &Text);
// A line of a room's system pane: plain 9-point text in Color (black unless
// told) after the plain system sign (kind 0).
void AppendSystemLine(IChatTextBox *RichEdit, const std::string &Text, uint32_t Color = 0);
// A small horn's line: 10-point text in the horn colour after the horn sign
// (kind 1).
void AppendHornLine(IChatTextBox *RichEdit, const std::string &Text);

// ----------------------------------------------------------------- quitting

// Set once by QuitApplication, never cleared.
extern bool Quitting;
// The first call sets Quitting and asks the application to terminate; later
// calls do nothing.
void QuitApplication();
