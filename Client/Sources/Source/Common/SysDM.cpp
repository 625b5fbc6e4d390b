/*
 * Brings up the resources the client's windows share, in a fixed order because later steps read
 * what earlier ones loaded. The constructor only makes empty lists; DataModuleCreate starts the
 * network manager and the skin, opens Library, and then draws the strings, the image lists and the
 * emotion bitmaps from it. A bad picture is reported through Library and start-up goes on, so
 * indexes stay stable and callers see an empty image instead of a shifted one. DataModuleDestroy
 * undoes the parts that need an order, and the destructor runs it too.
 */
#include "SysDM.h"

#include <climits>
#include <cstdlib>

#include "ClientUtils.h"
#include "ZnNetManager.h"
#include "ZuPubUtils.h"
#include "vcl/Forms.h"

TSysDataModule *SysDataModule = nullptr;

int FaceImageBase = 40;
std::string ClientDisplayName;
std::string DownloadCaption;
std::string BattleTreeRootText;
std::string BattleListRootText;
std::string InstallRegName;
int MarkImageBase = 50;

namespace {

// The position in this table is the kind number used by SignPictures and GetSignPicture: kind 2 is
// SignCommChat.png. Reordering it changes which picture a caller gets.
const char *const SignPictureFiles[TSysDataModule::SignPictureCount] = {
    "SignSysInfo.png", "SignHorn.png", "SignCommChat.png", "SignIndividualChat.png", "SignPize.png"};

// The class library's integer rule: optional blanks and sign, decimal
// digits; Default for anything else.
int NumberOr(const std::string &Text, int Default)
{
    const char *begin = Text.c_str();
    while (*begin == ' ')
        ++begin;
    char *end = nullptr;
    long value = std::strtol(begin, &end, 10);
    // The whole text must be used up, so "40" gives 40, while "40x", "40 " with a trailing blank,
    // and an empty text give Default.
    if (end == begin || *end != '\0' || value < INT_MIN || value > INT_MAX)
        return Default;
    return static_cast<int>(value);
}

vcl::TImageList *MakeList(vcl::TComponent *Owner, const char *Name, int Size)
{
    auto *list = new vcl::TImageList(Owner, Size, Size);
    list->SetName(Name);
    return list;
}

} // namespace

std::string GetExeVersionString()
{
    const uint32_t version = GetExeVersion();
    // The high 16 bits are the major number and the low 16 the minor: 0x00020005 reads "2.5".
    return std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
}

TSysDataModule::TSysDataModule(vcl::TComponent *AOwner)
    : vcl::TComponent(AOwner),
      SkinMgr(new ox::TOXSkinMgr(this)),
      // the sizes of the form resource
      UserSmallFaceImageList(MakeList(this, "UserSmallFaceImageList", 16)),
      UserBigFaceImageList(MakeList(this, "UserBigFaceImageList", 32)),
      ImageListBattle(MakeList(this, "ImageListBattle", 20)),
      ImageListCard(MakeList(this, "ImageListCard", 20)),
      ImageListWeb(MakeList(this, "ImageListWeb", 20)),
      ImageListService(MakeList(this, "ImageListService", 20)),
      VipIconImageList(MakeList(this, "VipIconImageList", 16)),
      LevelIconImageList(MakeList(this, "LevelIconImageList", 18)),
      ImageListEmotion(MakeList(this, "ImageListEmotion", 24))
{
    SkinMgr->SetName("SkinMgr");
}

TSysDataModule::~TSysDataModule()
{
    // DataModuleDestroy may already have been called; resetting empty pointers a second time does
    // nothing. The global is cleared only when it points here, so destroying another instance
    // leaves it alone.
    DataModuleDestroy();
    if (SysDataModule == this)
        SysDataModule = nullptr;
}

void TSysDataModule::DataModuleCreate()
{
    // A manager that already exists is used as it is. Start goes through the global in both cases,
    // so this relies on construction setting zu::NetManager.
    if (!zu::NetManager)
        FOwnNetManager = std::make_unique<zu::THvNetManager>();
    zu::NetManager->Start("ServerList.ini");

    SkinMgr->SetActive(false);
    SkinMgr->SetFileName(zu::GetAppPath("Skin") + "DefaultSkin.skn");
    SkinMgr->SetActive(true);

    // Must come before LoadStrings and the FillImageList calls, which all read from Library.
    Library.LoadFromFile(zu::GetAppDir() + "Marlow.dll");
    LoadStrings();

    UserSmallFaceImageList->SetSize(16, 16);
    UserBigFaceImageList->SetSize(32, 32);
    ImageListBattle->SetSize(20, 20);
    ImageListCard->SetSize(20, 20);
    ImageListEmotion->SetSize(24, 24);
    // INT_MAX means no practical limit. Only the emotions are capped, because their bitmaps go
    // into an array of EmotionCount entries.
    FillImageList(UserSmallFaceImageList, "MINIFACE", INT_MAX);
    FillImageList(UserBigFaceImageList, "SMALLFACE", INT_MAX);
    FillImageList(ImageListBattle, "BattleIcon", INT_MAX);
    FillImageList(ImageListCard, "CardIcon", INT_MAX);
    FillImageList(ImageListWeb, "WebIcon", INT_MAX);
    FillImageList(ImageListService, "ServiceIcon", INT_MAX);
    FillImageList(VipIconImageList, "VipIcon", INT_MAX);
    FillImageList(LevelIconImageList, "LevelIcon", INT_MAX);
    FillImageList(ImageListEmotion, "Emotion", EmotionCount);

    // Copies out of ImageListEmotion, so that list has to be filled first.
    LoadEmotionBitmaps();
    LoadSignPictures();

    if (vcl::Application)
        vcl::Application->Title = ClientDisplayName + " " + GetExeVersionString();
}

void TSysDataModule::DataModuleDestroy()
{
    // A manager made elsewhere is stopped but not destroyed; FOwnNetManager is then empty and its
    // reset does nothing. One made here is stopped first and then freed.
    if (zu::NetManager)
        zu::NetManager->Stop();
    FOwnNetManager.reset();
    for (auto &bitmap : EmotionBitmaps)
        bitmap.reset();
    for (auto &picture : SignPictures)
        picture.reset();
}

void TSysDataModule::LoadStrings()
{
    FaceImageBase = NumberOr(Library.LoadString(1), 40);
    ClientDisplayName = Library.LoadString(2);
    DownloadCaption = Library.LoadString(3);
    BattleTreeRootText = Library.LoadString(4);
    BattleListRootText = Library.LoadString(5);
    InstallRegName = Library.LoadString(6);
    MarkImageBase = NumberOr(Library.LoadString(7), 50);
}

// Bitmaps ResourceName + 0, 1, 2... until a name is missing, each keyed on
// its top-left pixel. A bitmap that is damaged or not exactly one image of
// the list's size is reported and takes an empty image, so the indexes of
// the images after it stay right.
void TSysDataModule::FillImageList(vcl::TImageList *List, const std::string &ResourceName, int MaxCount)
{
    List->Clear();
    List->BeginUpdate();
    vcl::TBitmap blank;
    blank.SetSize(List->Width(), List->Height());
    for (int n = 0;; ++n) {
        const std::string name = ResourceName + std::to_string(n);
        // The name is tested before the limit, so the report appears only when there really is a
        // surplus: Emotion0 to Emotion89 pass silently, and Emotion90 triggers it.
        if (!Library.HasBitmap(name))
            break;
        if (n >= MaxCount) {
            Library.Report("more than " + std::to_string(MaxCount) + " " + ResourceName +
                           " bitmaps: the rest are not used");
            break;
        }
        std::unique_ptr<vcl::TBitmap> bitmap = Library.LoadBitmap(name);
        // An 18x16 bitmap for a 16x16 list is dropped here and replaced by the blank below, just
        // like one that failed to load.
        if (bitmap && (bitmap->Width() != List->Width() || bitmap->Height() != List->Height())) {
            Library.Report("bitmap " + name + " is " + std::to_string(bitmap->Width()) + "x" +
                           std::to_string(bitmap->Height()) + ", not " + std::to_string(List->Width()) + "x" +
                           std::to_string(List->Height()));
            bitmap.reset();
        }
        if (bitmap)
            List->AddMasked(bitmap.get(), vcl::clDefault);
        else
            List->AddMasked(&blank, vcl::clDefault);
    }
    List->EndUpdate();
}

void TSysDataModule::LoadEmotionBitmaps()
{
    // With fewer than 90 images in the list, the remaining EmotionBitmaps entries are not touched
    // and stay null after a first start-up.
    const int count = std::min(ImageListEmotion->Count(), static_cast<int>(EmotionCount));
    for (int i = 0; i < count; ++i) {
        // The picture keeps the list's transparency (its colour key) as
        // alpha, so that a chat line shows its background around it.
        auto bitmap = std::make_unique<vcl::TBitmap>();
        bitmap->SetPixelFormat(vcl::pf32bit);
        if (const win::TSurface *image = ImageListEmotion->ImageSurface(i)) {
            // The list goes on using its own surface, so a copy is handed to the bitmap.
            win::TSurface pixels = *image;
            bitmap->TakeSurface(std::move(pixels));
            bitmap->SetAlphaFormat(vcl::afDefined);
        } else {
            ImageListEmotion->GetBitmap(i, bitmap.get());
        }
        EmotionBitmaps[i] = std::move(bitmap);
    }
}

void TSysDataModule::LoadSignPictures()
{
    const std::string dir = zu::GetAppPath("Skin") + "PicSign\\";
    for (int kind = 0; kind < SignPictureCount; ++kind) {
        auto picture = std::make_unique<vcl::TPicture>();
        try {
            picture->LoadFromFile(dir + SignPictureFiles[kind]);
        } catch (const std::exception &e) {
            Library.Report(std::string("sign picture ") + SignPictureFiles[kind] + ": " + e.what());
        }
        // Stored even when loading failed: after start-up a valid kind yields a picture object
        // without a loaded file, not null.
        SignPictures[kind] = std::move(picture);
    }
}

vcl::TBitmap *TSysDataModule::GetEmotionBitmap(int Index) const
{
    return Index >= 0 && Index < EmotionCount ? EmotionBitmaps[Index].get() : nullptr;
}

vcl::TPicture *TSysDataModule::GetSignPicture(int Kind) const
{
    return Kind >= 0 && Kind < SignPictureCount ? SignPictures[Kind].get() : nullptr;
}
