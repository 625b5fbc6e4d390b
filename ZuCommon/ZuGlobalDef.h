// Program-wide definitions: the session record of the logged-in user, the
// captions of the user's value fields and the seven values that start-up
// reads from the resource library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ZuGlobalST.h"
#include "vcl/Classes.h"

namespace zu {

// The logged-in user as the Login server described it. Owned by the business
// gateway; empty until the first successful log-in.
class THvSelfInfo : public vcl::TObject
{
public:
    TBaseUserInfo BaseUserInfo;
    std::string PasswordDigest; // as sent in the successful log-in (at most 32 characters)
    int64_t NextLevelExperience = 0;
    TUserVIPInfo VIPInfo;
    std::string GameKeyList; // items separated by ";"
    std::string VoucherName; // shown followed by ":"
    int64_t VoucherCount = 0;

    uint32_t GetUserID() const { return BaseUserInfo.UserId; }
    void GetUserName(std::string &Name) const { Name = BaseUserInfo.UserName; }
    std::string GetUserName() const { return BaseUserInfo.UserName; }
    bool IsSelf(uint32_t UserId) const { return UserId == BaseUserInfo.UserId; }
    void SetBaseUserInfo(const TBaseUserInfo &Info) { BaseUserInfo = Info; }
};

// ---------------------------------------------------------------- global definitions

// The four captions of the user's value fields; the login dialog fills it
// from the log-in answer.
extern TCngUserInfoName CngUserInfoName;

// Resource strings 1 to 7 of the resource library.
constexpr int32_t DefaultFaceImageBase = 40;
constexpr int32_t DefaultMarkImageBase = 50;
extern int32_t FaceImageBase;          // 1: offset added to a face number (default 40)
extern std::string ClientDisplayName;  // 2: the client's display name
extern std::string DownloadCaption;    // 3: caption of the download dialog
extern std::string BattleTreeRootText; // 4: root of the battle settings game tree
extern std::string BattleListRootText; // 5: root of the battle game list
extern std::string InstallRegName;     // 6: the installation's registry name
extern int32_t MarkImageBase;          // 7: image index base of the battle user list (default 50)

// Sets the seven values from a resource string loader (id -> text). Each
// text is cut to 255 characters, as read into a 256-character buffer; a
// number that is not a number keeps its default.
void LoadGlobalDefs(const std::function<std::string(int Id)> &LoadString);
// Back to the start-up state: empty captions and texts, default numbers.
void ResetGlobalDefs();

} // namespace zu
