// The installed-plug-in list: "Tesset.dll" in the program folder, sealed
// ini text with one section "GameList": "GameCount", then for each entry i
// "GUID%.2d" (the plug-in's class id), "DLLPath%.2d" (its library, relative
// to the program folder) and "Digest%.2d" (the SHA-256 of the library as
// installed, lower-case hexadecimal). The game update writes an entry after
// each install; the plug-in host loads only what the list holds, and only
// when the library's bytes still have the recorded digest.
#pragma once

#include <string>
#include <vector>

struct TGameDLLRegData
{
    std::string GUID;
    std::string DLLPath;
    std::string Digest;
};

class TPluginList
{
public:
    static std::string GetFileName();
    // Reads the list. A missing file, one its group or others may write, or
    // one whose seal does not open reads as empty. At most 1000 entries.
    void Load();
    // Writes the list (mode 0600); False when it cannot be written.
    bool Save() const;
    // The same on another file (GBK path): an installer writing a folder
    // that is not the running installation.
    void LoadFromFile(const std::string &FileName);
    bool SaveToFile(const std::string &FileName) const;

    // The entry of a class id (letter case ignored), or null.
    const TGameDLLRegData *Find(const std::string &GUID) const;
    // Replaces the entry of that class id or appends one.
    void Set(const TGameDLLRegData &Entry);

    const std::vector<TGameDLLRegData> &Entries() const { return FEntries; }

private:
    std::vector<TGameDLLRegData> FEntries;
};
