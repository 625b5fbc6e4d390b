/*
 * Defines the program-wide captions, texts and image bases as plain globals without a lock;
 * loading replaces the seven resource values, and only the reset also clears CngUserInfoName.
 */
#include "ZuGlobalDef.h"

#include "vcl/SysUtils.h"

namespace zu {

TCngUserInfoName CngUserInfoName;
int32_t FaceImageBase = DefaultFaceImageBase;
std::string ClientDisplayName;
std::string DownloadCaption;
std::string BattleTreeRootText;
std::string BattleListRootText;
std::string InstallRegName;
int32_t MarkImageBase = DefaultMarkImageBase;

namespace {
constexpr size_t ResourceBufferChars = 256;

std::string LoadCut(const std::function<std::string(int)> &LoadString, int Id)
{
    std::string S = LoadString(Id);
    // The limit is 255 bytes, one below the buffer size, so a 300-byte text loses its last 45.
    if (S.size() > ResourceBufferChars - 1)
        S.resize(ResourceBufferChars - 1);
    return S;
}
} // namespace

void LoadGlobalDefs(const std::function<std::string(int Id)> &LoadString)
{
    // Values are assigned one by one in id order, so an exception from LoadString leaves the
    // earlier ones already replaced.
    FaceImageBase = vcl::StrToIntDef(LoadCut(LoadString, 1), DefaultFaceImageBase);
    ClientDisplayName = LoadCut(LoadString, 2);
    DownloadCaption = LoadCut(LoadString, 3);
    BattleTreeRootText = LoadCut(LoadString, 4);
    BattleListRootText = LoadCut(LoadString, 5);
    InstallRegName = LoadCut(LoadString, 6);
    MarkImageBase = vcl::StrToIntDef(LoadCut(LoadString, 7), DefaultMarkImageBase);
}

void ResetGlobalDefs()
{
    CngUserInfoName = TCngUserInfoName{};
    FaceImageBase = DefaultFaceImageBase;
    ClientDisplayName.clear();
    DownloadCaption.clear();
    BattleTreeRootText.clear();
    BattleListRootText.clear();
    InstallRegName.clear();
    MarkImageBase = DefaultMarkImageBase;
}

} // namespace zu
