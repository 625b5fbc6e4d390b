/*
 * Reads a container file into memory and serves numbered strings and named bitmaps from it.
 * LoadFromFile drops what an earlier load left, then fills the member list and the string table,
 * and the lookups answer from whatever was read, without asking whether the load succeeded.
 * Strings are parsed and cut while loading, but a bitmap is decoded anew at each request, so its
 * damage shows only then.
 */
#include "ResourceLibrary.h"

#include <cstdlib>

#include "ClientFiles.h"
#include "ZuConfigMgr.h"
#include "ZuDebug.h"
#include "vcl/Classes.h"
#include "vcl/GbkText.h"
#include "win/WinFiles.h"

namespace {

constexpr int MaxStringCount = 4096;

// Walks from the start because a GBK trail byte can look like a lead byte, so the bytes around the
// limit alone do not tell where a character begins. With a limit of 255, a text of 200 two-byte
// characters is cut to 127 of them, 254 bytes.
std::string CutOnCharacter(const std::string &Text, size_t Limit)
{
    if (Text.size() <= Limit)
        return Text;
    size_t end = 0;
    while (end < Limit) {
        size_t step = vcl::IsGbkLeadByte(static_cast<unsigned char>(Text[end])) ? 2 : 1;
        if (end + step > Limit)
            break;
        end += step;
    }
    return Text.substr(0, end);
}

} // namespace

void TResourceLibrary::Report(const std::string &Problem)
{
    FProblems.push_back(Problem);
    zu::DebugLogText("Resource library: " + Problem);
}

bool TResourceLibrary::LoadFromFile(const std::string &FileName)
{
    FFiler.Clear();
    FStringTable.clear();
    FProblems.clear();
    FLoaded = false;
    FFiler.SetInflateLimit(MaxBitmapBytes);

    if (win::FileSize(FileName) > static_cast<int64_t>(MaxFileBytes)) {
        Report("larger than " + std::to_string(MaxFileBytes >> 20) + " MiB: not read");
        return false;
    }
    std::string data;
    // The size is tested again on the bytes read, as the file can grow after the first look.
    if (!ReadWholeFile(FileName, data) || data.size() > MaxFileBytes)
        return false; // missing: nothing to report, every list stays empty
    bool whole = false;
    try {
        vcl::TStringStream stream(std::move(data));
        whole = FFiler.LoadFromStream(&stream);
        if (!whole)
            Report("not a resource file: " + FileName);
    } catch (const std::exception &e) {
        // The exception ends here so that the code below can still use the description; whole
        // stays false, and so does the result.
        Report("damaged after " + std::to_string(FFiler.GetMemberCount()) + " members: " + e.what());
    }

    zu::TCustomConfigMgr table;
    table.LoadFromText(FFiler.Description());
    if (zu::TPropertyList *strings = table.FindSection("Strings")) {
        for (int i = 0; i < strings->Count() && i < MaxStringCount; ++i) {
            zu::TPropertyPair pair;
            strings->GetItem(i, pair);
            const std::string &name = pair.Name;
            char *end = nullptr;
            long id = std::strtol(name.c_str(), &end, 10);
            // For "12a" the parse stops at the "a", so end is not at the terminator and the name
            // is refused. An empty name does leave end at the terminator and needs its own test.
            if (name.empty() || *end != '\0' || id < 0 || id > 65535) {
                Report("string name is not a number: " + name);
                continue;
            }
            FStringTable.emplace_back(static_cast<int>(id), CutOnCharacter(pair.Value, MaxStringLength));
        }
    }
    FLoaded = whole;
    return whole;
}

std::string TResourceLibrary::LoadString(int Id) const
{
    // Where two names give the same number, as "7" and "07" do, the entry read first wins.
    for (const auto &entry : FStringTable)
        if (entry.first == Id)
            return entry.second;
    return {};
}

bool TResourceLibrary::HasBitmap(const std::string &Name) const
{
    return FFiler.IndexOfMember(Name) >= 0;
}

std::unique_ptr<vcl::TBitmap> TResourceLibrary::LoadBitmap(const std::string &Name)
{
    int index = FFiler.IndexOfMember(Name);
    if (index < 0)
        return nullptr;
    auto bitmap = std::make_unique<vcl::TBitmap>();
    try {
        vcl::TStringStream stream(FFiler.GetMember(index)->Data);
        bitmap->LoadFromStream(&stream);
    } catch (const std::exception &e) {
        Report("bitmap " + Name + " is damaged: " + e.what());
        return nullptr;
    }
    return bitmap;
}
