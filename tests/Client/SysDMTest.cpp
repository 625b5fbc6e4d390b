/*
 * Starts the data module on an installation folder and checks the image lists, emotion and sign
 * pictures, strings and reported problems that result. Cases with a library of their own draw
 * bitmaps, pack them with SkinWriter into Marlow.dll and then look at what was loaded from it. The
 * folder, the library and the network manager must all be in place before DataModuleCreate runs.
 * Demo cases point the process-wide install directory at the demo installation and put the old one
 * back at the end; the last of them reads the settings files without the data module.
 */
#include "SysDM.h"

#include <filesystem>
#include <unistd.h>

#include "ClientFixture.h"
#include "DemoInstall.h"
#include "FilterWordDM.h"
#include "HvConfigMgr.h"
#include "SkinWriter.h"
#include "ZnNetManager.h"
#include "vcl/Classes.h"
#include "vcl/Forms.h"

namespace {

// A network manager on ports of this test's own, which the module starts.
struct TestNetManager
{
    TestNetManager()
    {
        // The step of 20 equals PortRange, so processes whose ids differ modulo 400 get blocks
        // that do not overlap. Process 1234 gives 1234 % 400 = 34 and ports from 31680; the
        // highest base is 31000 + 399 * 20 = 38980.
        Manager.BasePort = 31000 + static_cast<int>(::getpid() % 400) * 20;
        Manager.PortRange = 20;
    }
    // The module is never handed this object, yet the tests expect it to be started, so declare a
    // TestNetManager before the module; it then also outlives it.
    zu::THvNetManager Manager;
};

// Returns the bytes of a 24-bit bitmap file: a two-pixel border in the key colour around a
// rectangle of Color. The border keeps the top-left pixel keyed whatever Color is, so tests can
// look for transparency at the corner and for Color in the middle.
std::string Bmp(int Width, int Height, vcl::TColor Color = 0x00FF00)
{
    vcl::TBitmap bitmap;
    bitmap.SetPixelFormat(vcl::pf24bit);
    bitmap.SetSize(Width, Height);
    bitmap.Canvas()->Brush()->SetColor(0xFF00FF); // the colour key, top left
    bitmap.Canvas()->FillRect(vcl::TRect(0, 0, Width, Height));
    bitmap.Canvas()->Brush()->SetColor(Color);
    bitmap.Canvas()->FillRect(vcl::TRect(2, 2, Width - 2, Height - 2));
    vcl::TStringStream out;
    bitmap.SaveToStream(&out);
    return out.DataString();
}

// Matches any part of a message, so a negative check on a member name rules out every problem that
// mentions it.
bool Reported(const TSysDataModule &Module, const std::string &Part)
{
    for (const std::string &p : Module.Problems())
        if (p.find(Part) != std::string::npos)
            return true;
    return false;
}

class SysDMTest : public ClientInstallTest
{
protected:
    void SetUp() override
    {
        ClientInstallTest::SetUp();
        WriteFile("ServerList.ini", "[Login]\r\nA=127.0.0.1:9:9\r\n[GameList]\r\nA=127.0.0.1:9:9\r\n"
                                    "[Bulletin]\r\nA=127.0.0.1:9:9\r\n");
        // A missing skin stops the start-up; every case here has the skin.
        std::filesystem::create_directories(Dir.File("Skin"));
        std::filesystem::copy_file(std::string(GH_DEMO_INSTALL_DIR) + "/Skin/DefaultSkin.skn",
                                   Dir.File("Skin/DefaultSkin.skn"));
    }
    void WriteLibrary(const kit::SkinWriter &Writer) const { Writer.SaveToFile(Dir.File("Marlow.dll")); }
};

TEST(SysDMDemoTest, TheDemoInstallationFillsEveryListWithItsCountsAndSizes)
{
    const std::string oldDir = win::GetInstallDir();
    win::SetInstallDir(GH_DEMO_INSTALL_DIR);
    {
        // The inner block destroys the module and the manager before the old install directory is
        // put back.
        TestNetManager net;
        TSysDataModule module(nullptr);
        module.DataModuleCreate();
        EXPECT_TRUE(net.Manager.Started);
        EXPECT_TRUE(module.Library.Loaded());
        // The streamed front() is evaluated only when the check fails, and then the list has at
        // least one entry.
        EXPECT_TRUE(module.Problems().empty()) << module.Problems().front();
        EXPECT_TRUE(module.SkinMgr->Active());

        // The order matters: one index runs through this array, the sizes below and
        // demo::DemoImages, so a new list has to go at the same place in all three.
        const vcl::TImageList *lists[] = {module.UserSmallFaceImageList, module.UserBigFaceImageList,
                                          module.ImageListBattle,        module.ImageListCard,
                                          module.ImageListWeb,           module.ImageListService,
                                          module.VipIconImageList,       module.LevelIconImageList,
                                          module.ImageListEmotion};
        const int sizes[] = {16, 32, 20, 20, 20, 20, 16, 18, 24};
        for (size_t i = 0; i < std::size(lists); ++i) {
            const demo::TImageCount &expected = demo::DemoImages[i];
            EXPECT_EQ(lists[i]->Count(), expected.Count) << expected.ResourceName;
            EXPECT_EQ(lists[i]->Width(), sizes[i]) << expected.ResourceName;
            EXPECT_EQ(lists[i]->Height(), sizes[i]) << expected.ResourceName;
            // Checks the demo table itself, which tells a wrong table from a wrongly loaded list.
            EXPECT_EQ(expected.Size, sizes[i]) << expected.ResourceName;
        }
        // The top-left pixel is the colour key: transparent in the list.
        const win::TSurface *face = module.UserBigFaceImageList->ImageSurface(3);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->Bits()[0] >> 24, 0u);
        // The middle of the 32x32 face must be opaque, so an image that is transparent all over
        // fails too.
        EXPECT_EQ(face->Row(16)[16] >> 24, 255u);

        for (int i = 0; i < 90; ++i) {
            ASSERT_NE(module.GetEmotionBitmap(i), nullptr) << i;
            EXPECT_EQ(module.GetEmotionBitmap(i)->Width(), 24);
        }
        // An emotion keeps the list's transparency: copied as a chat line
        // copies it and drawn on white, its keyed corner stays white (not a
        // black square) and its face is drawn.
        for (int i : {0, 13, 89}) {
            SCOPED_TRACE(i);
            vcl::TBitmap copy;
            copy.Assign(module.GetEmotionBitmap(i));
            vcl::TBitmap line;
            line.SetSize(24, 24);
            line.Canvas()->Brush()->SetColor(vcl::clWhite);
            line.Canvas()->FillRect(vcl::Rect(0, 0, 24, 24));
            line.Canvas()->Draw(0, 0, &copy);
            // The mask drops the alpha byte, so only colour is compared with white. Of the 576
            // pixels more than 24, one row's worth, must differ.
            const win::TSurface &drawn = line.Surface();
            EXPECT_EQ(drawn.Row(0)[0] & 0x00FFFFFFu, 0x00FFFFFFu);
            int painted = 0;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 24; ++x)
                    painted += (drawn.Row(y)[x] & 0x00FFFFFFu) != 0x00FFFFFFu;
            EXPECT_GT(painted, 24);
        }
        // Valid indexes are 0 to 89; either side gives null instead of a neighbour's bitmap.
        EXPECT_EQ(module.GetEmotionBitmap(90), nullptr);
        EXPECT_EQ(module.GetEmotionBitmap(-1), nullptr);
        for (int kind = 0; kind < 5; ++kind) {
            ASSERT_NE(module.GetSignPicture(kind), nullptr);
            EXPECT_GT(module.GetSignPicture(kind)->Width(), 0) << kind;
        }
        EXPECT_EQ(module.GetSignPicture(5), nullptr);

        EXPECT_EQ(FaceImageBase, 40);
        EXPECT_EQ(MarkImageBase, 50);
        EXPECT_EQ(ClientDisplayName, demo::DemoStrings[1]);
        EXPECT_EQ(InstallRegName, "GameHall");
        EXPECT_EQ(vcl::Application->Title, std::string(demo::DemoStrings[1]) + " " + GetExeVersionString());
        // Called by hand while the manager still exists, so that its stopped state can be read
        // afterwards.
        module.DataModuleDestroy();
        EXPECT_FALSE(net.Manager.Started);
    }
    win::SetInstallDir(oldDir);
}

TEST_F(SysDMTest, AnUnsoundLibraryLoadsWhatIsSoundAndReportsTheRest)
{
    kit::SkinWriter writer;
    // String 7 has a blank before its number and must still arrive as 12 in MarkImageBase, in
    // place of the 50 used without a library.
    writer.SetDescription("[Strings]\r\n1=abc\r\n2=大厅\r\n7= 12\r\n");
    writer.AddMember("CardIcon0", Bmp(20, 20));
    writer.AddMember("CardIcon1", Bmp(20, 21));                  // wrong size
    // The pixels of a 24-bit 20x20 image alone take 20 * 60 = 1200 bytes, so 200 bytes cannot hold
    // them.
    writer.AddMember("CardIcon2", Bmp(20, 20).substr(0, 200));   // cut bitmap
    writer.AddMember("CardIcon3", Bmp(40, 20));                  // two images wide: still wrong
    writer.AddMember("CardIcon4", Bmp(20, 20, 0x0000FF));
    writer.AddMember("CardIcon6", Bmp(20, 20));                  // after the gap: not read
    for (int n = 0; n < 95; ++n)
        writer.AddMember("Emotion" + std::to_string(n), Bmp(24, 24));
    WriteLibrary(writer);

    TestNetManager net;
    TSysDataModule module(nullptr);
    module.DataModuleCreate();
    EXPECT_TRUE(module.Library.Loaded());
    // Members 0 to 4 each take a place, the three bad ones included, and reading ends at the
    // missing CardIcon5. Dropping bad images instead would shift the later indexes.
    EXPECT_EQ(module.ImageListCard->Count(), 5);
    EXPECT_TRUE(Reported(module, "CardIcon1 is 20x21"));
    EXPECT_TRUE(Reported(module, "CardIcon2 is damaged"));
    EXPECT_TRUE(Reported(module, "CardIcon3 is 40x20"));
    EXPECT_FALSE(Reported(module, "CardIcon4"));
    // The sound image after the bad ones keeps its index.
    EXPECT_EQ(module.ImageListCard->ImageSurface(4)->Row(10)[10], 0xFFFF0000u);

    // Of the 95 members written, 0 to 89 are kept and the surplus is reported.
    EXPECT_EQ(module.ImageListEmotion->Count(), 90);
    EXPECT_TRUE(Reported(module, "more than 90 Emotion"));
    EXPECT_NE(module.GetEmotionBitmap(89), nullptr);

    EXPECT_EQ(FaceImageBase, 40);
    EXPECT_EQ(MarkImageBase, 12);
    EXPECT_EQ(vcl::Application->Title, "大厅 " + GetExeVersionString());
    EXPECT_TRUE(Reported(module, "SignHorn.png"));
    EXPECT_EQ(module.ImageListBattle->Count(), 0);
}

TEST_F(SysDMTest, ACutLibraryKeepsTheMembersBeforeTheCut)
{
    kit::SkinWriter writer;
    writer.SetDescription("[Strings]\r\n2=Hall\r\n");
    for (int n = 0; n < 4; ++n)
        writer.AddMember("VipIcon" + std::to_string(n), Bmp(16, 16));
    const std::string whole = writer.Build();
    const std::vector<size_t> cuts = writer.Boundaries();
    // Cut in the middle of the third member's data.
    const size_t cut = cuts[cuts.size() - 2] - 5;
    WriteFile("Marlow.dll", whole.substr(0, cut));

    TestNetManager net;
    TSysDataModule module(nullptr);
    module.DataModuleCreate();
    // False does not mean empty here: the three icons and the display name read before the cut
    // stay in use.
    EXPECT_FALSE(module.Library.Loaded());
    EXPECT_TRUE(Reported(module, "damaged after 3 members"));
    EXPECT_EQ(module.VipIconImageList->Count(), 3);
    EXPECT_EQ(ClientDisplayName, "Hall");
}

TEST_F(SysDMTest, WithoutALibraryEveryListAndStringIsEmpty)
{
    TestNetManager net;
    TSysDataModule module(nullptr);
    module.DataModuleCreate();
    EXPECT_FALSE(module.Library.Loaded());
    EXPECT_EQ(module.UserSmallFaceImageList->Count(), 0);
    EXPECT_EQ(module.ImageListEmotion->Count(), 0);
    EXPECT_EQ(module.GetEmotionBitmap(0), nullptr);
    EXPECT_EQ(ClientDisplayName, "");
    // Both numbers are globals, and another case sets MarkImageBase to 12. When the cases share a
    // process, creating the module has to bring the defaults back.
    EXPECT_EQ(FaceImageBase, 40);
    EXPECT_EQ(MarkImageBase, 50);
}

TEST_F(SysDMTest, AStringLongerThanTheBufferIsCutOnACharacter)
{
    // At two bytes a character the whole string is 1 + 100 + 200 = 301 bytes, well past the limit.
    std::string wide;
    for (int i = 0; i < 100; ++i)
        wide += "大";
    kit::SkinWriter writer;
    writer.SetDescription("[Strings]\r\n2=a" + std::string(100, 'x') + wide + "\r\n");
    WriteLibrary(writer);
    TResourceLibrary library;
    ASSERT_TRUE(library.LoadFromFile(win::FromNativePath(Dir.File("Marlow.dll"))));
    const std::string s = library.LoadString(2);
    // "a", 100 "x", then 77 two-byte characters fit 255 bytes; half a
    // character is never kept.
    EXPECT_EQ(s.size(), 255u);
    // An id that is not in the description gives an empty string.
    EXPECT_EQ(library.LoadString(3), "");
}

} // namespace

namespace {

TEST(DemoInstallTest, TheSettingsFilesReadBackThroughTheManagers)
{
    const std::string oldDir = win::GetInstallDir();
    win::SetInstallDir(GH_DEMO_INSTALL_DIR);
    {
        TUIConfigMgr ui;
        TCardAreaColor e;
        ui.GetCardAreaColor(1, e);
        EXPECT_EQ(ui.CardAreaColors().size(), 2u);
        EXPECT_EQ(e.IsBold, 1);
        EXPECT_EQ(e.Color, 255);

        TAgentConfigMgr agent;
        EXPECT_EQ(agent.SectionCount(), 1) << "AgentConfig.ini is sealed with the build's key";

        THvConfigMgr config;
        config.Reload();
        // The default of -1 differs from the expected 0, so a missing file or key cannot pass for
        // a stored zero.
        EXPECT_EQ(config.ReadInteger("LoginUsers", "UserCount", -1), 0);

        TFilterWordModule filter;
        ASSERT_TRUE(filter.LoadFromFile());
        vcl::WideString out;
        filter.FilterText(vcl::GbkToWide("卖外挂"), out);
        // The filter works on wide text, hence the conversions. The two-character word becomes a
        // single asterisk, not one for each character, and the text before it stays.
        EXPECT_EQ(vcl::WideToGbk(out), "卖*");
    }
    win::SetInstallDir(oldDir);
}

} // namespace
