// The partners of the most recent private chats of one user in one card
// area, newest first, at most 200, kept in the file "<area id>.txt" of the
// folder "ChatLogs\<own id>\RecentChat": one line per partner, "id<TAB>face<TAB>user name<TAB>
// nickname", GBK, CR LF. The file is named from the two ids only, written
// whole into a new file that then replaces the old one, and read line by
// line: a damaged line is skipped and the sound ones still load.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "vcl/Classes.h"

struct TRecentChatUserItem
{
    int32_t UserID = 0;
    int32_t FaceIndex = 0; // into the small face image list
    std::string UserName;
    std::string NickName;
};

// Sender, the entries (newest first) and their count.
using TRecentChatUserChangeEvent =
    std::function<void(vcl::TObject *Sender, const TRecentChatUserItem *Items, int Count)>;

class TCardRecentChatUserForAreaMgr : public vcl::TObject
{
public:
    static constexpr int MaxCount = 200;

    TCardRecentChatUserForAreaMgr() = default;

    // Binds to the user and the area, loads their file and fires OnChange.
    void Open(int32_t OwnUserID, int32_t AreaID);
    // Puts the partner first (ignored before Open, for a negative id and
    // for the own id), saves and fires OnChange; a partner who is first
    // already changes nothing.
    void AddUser(const TRecentChatUserItem &Item);
    bool FindUser(int32_t UserID, TRecentChatUserItem &Item) const;
    // Index of the entry, -1 and false when absent.
    bool IndexOfUser(int32_t UserID, int &Index) const;

    bool Loaded() const { return FLoaded; }
    int Count() const { return FCount; }
    const TRecentChatUserItem &Items(int Index) const { return FItems.at(static_cast<size_t>(Index)); }
    const std::string &FolderName() const { return FFolderName; }
    const std::string &FileName() const { return FFileName; }

    TRecentChatUserChangeEvent OnChange;

private:
    void Load();
    void Save();
    void Changed();

    bool FLoaded = false;
    int32_t FOwnUserID = 0;
    int32_t FAreaID = 0;
    std::string FFolderName;
    std::string FFileName;
    std::array<TRecentChatUserItem, MaxCount> FItems;
    int FCount = 0;
};

