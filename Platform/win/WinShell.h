// The shell's services: the user's special folders (mapped to the XDG
// folders), the default browser (xdg-open, web addresses only) and shell
// links (written as freedesktop .desktop files).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "win/WinShowCmd.h"
#include "win/WinTypes.h"

namespace win {

enum class TShellFolder { Desktop, StartMenu, Programs };

// GBK path of the folder without a trailing delimiter: the desktop is
// XDG_DESKTOP_DIR (user-dirs.dirs, else $HOME/Desktop), the start menu and
// its programs are $XDG_DATA_HOME/applications (else
// $HOME/.local/share/applications). Empty when no home folder is known.
std::string GetShellFolderPath(TShellFolder Folder);

// --------------------------------------------------------------- browser

// The program that opens web addresses ("xdg-open" unless set; empty
// restores it). It is started with the address as its only argument.
void SetBrowserProgram(std::string_view Program);
std::string GetBrowserProgram();

// True for an address that may be handed to the browser: it begins with
// "http:" or "https:" (any letter case) and holds no control characters.
bool IsBrowsableUrl(std::string_view Url);
// Starts the browser program (through the process launcher, detached) with
// Url (GBK, converted to UTF-8) as its one argument. False without starting
// anything when the address is not browsable or the start fails.
// A browsable address whose browser program would not start is reported to
// the browser failure handler first.
bool OpenUrlInBrowser(std::string_view Url);

// Told when a browsable address could not be handed to the browser because
// its program would not start (Url in GBK; Program: the program tried;
// Error: the launcher's negative errno value, -ENOENT when there is no such
// program), so that the player learns why nothing opened. Empty: nobody is
// told. Runs on the caller's thread.
using TBrowserFailureHandler =
    std::function<void(const std::string &Url, const std::string &Program, int Error)>;
void SetBrowserFailureHandler(TBrowserFailureHandler Handler);

// ------------------------------------------------------------ shell links

struct TShellLink
{
    std::string Target;      // GBK path of the program
    std::string Arguments;   // GBK command-line tail, split at blanks; "..." groups
    std::string WorkingDir;  // GBK folder; empty: none
    std::string Description; // GBK; empty: none
    int ShowCmd = SW_SHOWNORMAL;
};

// Writes Link to LinkFile (GBK path; a ".lnk" extension becomes ".desktop")
// as a desktop entry, executable, so desktops offer it as a launcher. False
// when a text holds a control character or the file cannot be written.
bool SaveShellLink(const TShellLink &Link, std::string_view LinkFile);
// The file name SaveShellLink writes for LinkFile (GBK).
std::string ShellLinkFileName(std::string_view LinkFile);

} // namespace win
