/*
 * Keeps the recent chat partners in a fixed array whose first FCount slots are in use, newest at
 * index 0. Open comes first: it derives the file name, lets Load fill the array and reports the
 * list; until it has run, AddUser does nothing. AddUser moves or inserts a partner at the front,
 * writes the whole list to disk and reports it through OnChange.
 */
#include "CardRecentChatUserForArea.h"

#include <vector>

#include "ClientFiles.h"
#include "ClientUtils.h"
#include "ZuPubUtils.h"
#include "vcl/SysUtils.h"
#include "win/WinFiles.h"

namespace {

// The file holds one entry a line and its fields split at TAB: a name that
// holds a TAB, CR or LF would break its line, so those become blanks.
std::string FieldText(const std::string &Text)
{
    std::string s = Text;
    for (char &c : s)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return s;
}

} // namespace

void TCardRecentChatUserForAreaMgr::Open(int32_t OwnUserID, int32_t AreaID)
{
    // These must be set before Load, which reads FFileName and compares with FOwnUserID. FLoaded
    // is set before Changed so that a listener already finds the manager open.
    FOwnUserID = OwnUserID;
    FAreaID = AreaID;
    FFolderName = GetChatLogDir(OwnUserID) + "RecentChat\\";
    FFileName = FFolderName + std::to_string(AreaID) + ".txt";
    Load();
    FLoaded = true;
    Changed();
}

void TCardRecentChatUserForAreaMgr::Load()
{
    FCount = 0;
    std::string data;
    if (!ReadWholeFile(FFileName, data))
        return;
    // lines end in CR LF, LF or CR
    size_t pos = 0;
    while (pos < data.size() && FCount < MaxCount) {
        size_t end = data.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(pos, end - pos);
        pos = end;
        if (pos < data.size() && data[pos] == '\r')
            ++pos;
        if (pos < data.size() && data[pos] == '\n')
            ++pos;
        std::vector<std::string> fields;
        size_t f = 0;
        while (true) {
            size_t tab = line.find('\t', f);
            fields.push_back(line.substr(f, tab == std::string::npos ? std::string::npos : tab - f));
            if (tab == std::string::npos)
                break;
            f = tab + 1;
        }
        if (fields.size() < 4)
            continue;
        TRecentChatUserItem item;
        item.UserID = vcl::StrToIntDef(fields[0], 0);
        item.FaceIndex = vcl::StrToIntDef(fields[1], 0);
        item.UserName = fields[2];
        item.NickName = fields[3];
        int dummy = 0;
        // The file runs newest first, so of two lines for one id the first, newer one is kept. An
        // id that is no number becomes 0 through StrToIntDef and is skipped here as well.
        if (item.UserID <= 0 || item.UserID == FOwnUserID || IndexOfUser(item.UserID, dummy))
            continue;
        FItems[static_cast<size_t>(FCount++)] = std::move(item);
    }
}

void TCardRecentChatUserForAreaMgr::Save()
{
    std::string text;
    for (int i = 0; i < FCount; ++i) {
        const TRecentChatUserItem &e = FItems[static_cast<size_t>(i)];
        text += std::to_string(e.UserID) + "\t" + std::to_string(e.FaceIndex) + "\t" + FieldText(e.UserName) + "\t" +
                FieldText(e.NickName) + "\r\n";
    }
    // a failed save keeps the list in memory and the old file on disk
    if (win::ForceDirectories(FFolderName))
        ReplaceFile(FFileName, text);
}

void TCardRecentChatUserForAreaMgr::Changed()
{
    if (OnChange)
        OnChange(this, FItems.data(), FCount);
}

void TCardRecentChatUserForAreaMgr::AddUser(const TRecentChatUserItem &Item)
{
    if (!FLoaded || Item.UserID < 0 || Item.UserID == FOwnUserID)
        return;
    int index = -1;
    if (IndexOfUser(Item.UserID, index)) {
        if (index == 0)
            return;
        // Closes the gap at the partner's old place: with A, B, C and a new chat with B this
        // leaves A, C, and the shift below then gives B, A, C.
        for (int i = index; i + 1 < FCount; ++i)
            FItems[static_cast<size_t>(i)] = std::move(FItems[static_cast<size_t>(i + 1)]);
        --FCount;
    }
    if (FCount == MaxCount)
        --FCount; // the oldest goes
    // Runs from the end so that each entry is moved on before its slot is overwritten. FCount is
    // at most 199 here, so the highest slot written is the last one, 199.
    for (int i = FCount; i > 0; --i)
        FItems[static_cast<size_t>(i)] = std::move(FItems[static_cast<size_t>(i - 1)]);
    FItems[0] = Item;
    ++FCount;
    Save();
    Changed();
}

bool TCardRecentChatUserForAreaMgr::FindUser(int32_t UserID, TRecentChatUserItem &Item) const
{
    int index = -1;
    if (!IndexOfUser(UserID, index))
        return false;
    Item = FItems[static_cast<size_t>(index)];
    return true;
}

bool TCardRecentChatUserForAreaMgr::IndexOfUser(int32_t UserID, int &Index) const
{
    for (int i = 0; i < FCount; ++i)
        if (FItems[static_cast<size_t>(i)].UserID == UserID) {
            Index = i;
            return true;
        }
    Index = -1;
    return false;
}
