/*
 * Keeps the list of installed plug-ins in memory and moves it to and from a sealed ini text.
 * Loading replaces the entries in memory, while Set changes only memory until a save writes the
 * full list. Reading and writing build their key names through the same helper, so the two stay in
 * step.
 */
#include "PluginList.h"

#include "ClientFiles.h"
#include "ZuConfigMgr.h"
#include "ZuDebug.h"
#include "ZuEncrypt.h"
#include "ZuPubUtils.h"
#include "vcl/SysUtils.h"

namespace {

constexpr int MaxEntries = 1000;

std::string Key(const char *Name, int Index)
{
    // At least two digits: index 7 gives "GUID07", index 123 gives "GUID123".
    return vcl::Format("%s%.2d", Name, Index);
}

} // namespace

std::string TPluginList::GetFileName()
{
    return zu::GetAppDir() + "Tesset.dll";
}

void TPluginList::Load()
{
    LoadFromFile(GetFileName());
}

bool TPluginList::Save() const
{
    return SaveToFile(GetFileName());
}

void TPluginList::LoadFromFile(const std::string &FileName)
{
    // Cleared before the read, so a failed load leaves an empty list and not the former one.
    FEntries.clear();
    std::string data;
    if (!ReadTrustedFile(FileName, data) || data.empty())
        return;
    zu::TCustomConfigMgr store;
    store.LoadFromText(zu::UnsealText(data));
    const int count = store.ReadInteger("GameList", "GameCount", 0);
    // A zero or negative count reads nothing.
    for (int i = 0; i < count && i < MaxEntries; ++i)
        FEntries.push_back({store.ReadString("GameList", Key("GUID", i), ""),
                            store.ReadString("GameList", Key("DLLPath", i), ""),
                            store.ReadString("GameList", Key("Digest", i), "")});
}

bool TPluginList::SaveToFile(const std::string &FileName) const
{
    try {
        zu::TCustomConfigMgr store;
        store.WriteInteger("GameList", "GameCount", int32_t(FEntries.size()));
        for (size_t i = 0; i < FEntries.size(); ++i) {
            store.WriteString("GameList", Key("GUID", int(i)), FEntries[i].GUID);
            store.WriteString("GameList", Key("DLLPath", int(i)), FEntries[i].DLLPath);
            store.WriteString("GameList", Key("Digest", int(i)), FEntries[i].Digest);
        }
        return ReplaceFile(FileName, zu::SealText(store.BuildText()), 0600);
    } catch (const std::exception &) {
        zu::Swallowed("TPluginList::SaveToFile");
        return false;
    }
}

const TGameDLLRegData *TPluginList::Find(const std::string &GUID) const
{
    // The result points into FEntries: a later load, or a Set that appends, can leave it dangling.
    for (const TGameDLLRegData &e : FEntries)
        if (vcl::SameText(e.GUID, GUID))
            return &e;
    return nullptr;
}

void TPluginList::Set(const TGameDLLRegData &Entry)
{
    for (TGameDLLRegData &e : FEntries)
        if (vcl::SameText(e.GUID, Entry.GUID)) {
            // The whole entry is replaced, path and digest together.
            e = Entry;
            return;
        }
    FEntries.push_back(Entry);
}
