// The system data module: the first object start-up creates. It starts the
// network manager, loads the skin and the resource library, fills the image
// lists every window shares, keeps the chat's emotion bitmaps and sign
// pictures, reads the display strings and sets the application title.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "OXSkinMgr.h"
#include "ResourceLibrary.h"
#include "vcl/Component.h"
#include "vcl/Graphics.h"
#include "vcl/ImgList.h"

namespace zu {
class THvNetManager;
}

// The resource library's strings 1 to 7.
extern int FaceImageBase;             // 1: offset of face numbers in the room lists (40 when not a number)
extern std::string ClientDisplayName; // 2
extern std::string DownloadCaption;   // 3
extern std::string BattleTreeRootText; // 4
extern std::string BattleListRootText; // 5
extern std::string InstallRegName;    // 6
extern int MarkImageBase;             // 7: image index base of the battle room's user list (50 when not a number)

// The program's own version, "major.minor".
std::string GetExeVersionString();

class TSysDataModule : public vcl::TComponent
{
public:
    static constexpr int EmotionCount = 90;
    static constexpr int SignPictureCount = 5;

    explicit TSysDataModule(vcl::TComponent *AOwner);
    ~TSysDataModule() override;
    VCL_CLASS(TSysDataModule)

    // The start-up sequence. The network manager's errors reach the caller.
    void DataModuleCreate();
    void DataModuleDestroy();

    // EmotionBitmaps[Index] for 0..89, else null.
    vcl::TBitmap *GetEmotionBitmap(int Index) const;
    // SignPictures[Kind] for kinds 0..4, else null.
    vcl::TPicture *GetSignPicture(int Kind) const;

    ox::TOXSkinMgr *SkinMgr;
    vcl::TImageList *UserSmallFaceImageList;
    vcl::TImageList *UserBigFaceImageList;
    vcl::TImageList *ImageListBattle;
    vcl::TImageList *ImageListCard;
    vcl::TImageList *ImageListWeb;
    vcl::TImageList *ImageListService;
    vcl::TImageList *VipIconImageList;
    vcl::TImageList *LevelIconImageList;
    vcl::TImageList *ImageListEmotion;

    // The resource library ("Marlow.dll" of the installation folder): its
    // Loaded() is false when it is missing or damaged.
    TResourceLibrary Library;
    std::array<std::unique_ptr<vcl::TBitmap>, EmotionCount> EmotionBitmaps;
    std::array<std::unique_ptr<vcl::TPicture>, SignPictureCount> SignPictures;

    // What the start-up found wrong with the resource library and the sign
    // pictures, one line each (also in the debug log).
    const std::vector<std::string> &Problems() const { return Library.Problems(); }

private:
    void LoadStrings();
    void FillImageList(vcl::TImageList *List, const std::string &ResourceName, int MaxCount);
    void LoadEmotionBitmaps();
    void LoadSignPictures();

    std::unique_ptr<zu::THvNetManager> FOwnNetManager;
};

extern TSysDataModule *SysDataModule;
