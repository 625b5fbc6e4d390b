// Fast restore of an installation whose folder was copied or moved, and the
// installed-plug-in list the game update keeps.
//
// The installation key's "ShortCutPath" (under HKEY_LOCAL_MACHINE,
// "\SOFTWARE\<registry name>\") names the folder the shortcuts were made
// for. When it differs from the program folder, Restore records the new
// folder, writes the desktop, start-menu and programs-menu shortcuts again
// (desktop entries of this system) and registers every plug-in of the list
// from the new folder. Only entries whose class id is a class id and whose
// library path stays inside the installation are registered; nothing is
// loaded.
//
// The list is TPluginList ("Tesset.dll"): a missing or unreadable list
// reads as empty, so a list emptied on disk never brings back old entries.
#pragma once

#include <string>

#include "PluginList.h"

class TFastRestoreMgr
{
public:
    // Reads the plug-in list again.
    void Reload();
    // The library path (relative to the program folder) of a class id,
    // letter case ignored; empty when none. Reloads first.
    std::string GetGameDllPath(const std::string &GUID);
    // Sets the path (and the library's digest as installed) of a class id,
    // replacing its entry or adding one in the list as it is on disk, and
    // saves the list.
    void SetGameDllPath(const std::string &GUID, const std::string &Path, const std::string &Digest = {});
    // True when the folder of the shortcuts differs from the program folder
    // (a missing value counts as different).
    bool IsProgramPathChanged();
    // Records the folder, makes the shortcuts and registers the plug-ins.
    void Restore();

    const TPluginList &List() const { return FList; }

private:
    TPluginList FList;
};

// The one manager, made on first use.
TFastRestoreMgr &FastRestoreMgr();

// A library path of the list that may be used: relative, with no "." or
// ".." segment and no empty one, so it stays inside the installation.
bool IsInstallRelativePath(const std::string &Path);
