// The default skin's tools: the packer assembles the description from key
// fragments (palette names, merging, the image table) and packs a container
// the skin manager reads; the art program's PNG encoder keeps alpha.
#include <fstream>

#include <gtest/gtest.h>

#include "OXSkinMgr.h"
#include "OXUtils.h"
#include "SkinArt.h"
#include "SvgArt.h"
#include "SkinPack.h"
#include "TestUtil.h"
#include "vcl/BmpCodec.h"
#include "vcl/Classes.h"
#include "vcl/GbkText.h"

using skinpack::TFragment;

namespace {

TEST(SkinPack, PaletteNamesBecomeSkinColours)
{
    // Names are replaced by decimal "red,green,blue" text, the form in which the description holds
    // colours.
    EXPECT_EQ(skinpack::SubstitutePalette(R"x(<A C="$(Accent)" D="$(Text)"/>)x", "f"),
              R"x(<A C="37,120,214" D="33,37,43"/>)x");
    // A dollar sign that opens no parenthesis is plain text and passes through.
    EXPECT_EQ(skinpack::SubstitutePalette("no names $ here", "f"), "no names $ here");
    EXPECT_THROW(skinpack::SubstitutePalette("$(NoSuchColour)", "f"), std::runtime_error);
    // An unclosed name is an error too, not text to be kept.
    EXPECT_THROW(skinpack::SubstitutePalette("$(Accent", "f"), std::runtime_error);
}

// Both fragments define System and ScrollBar. The merge keeps Style from the first and still takes
// Extra, which only the second has.
TEST(SkinPack, FragmentsMergeByElementNameFirstDefinitionWins)
{
    const std::string xml = skinpack::AssembleDescription(
        {{"a.xml", R"x(<!-- a --><System><ScrollBar Style="Std"/><List><I N="1"/><I N="2"/></List></System>)x"},
         {"b.xml", vcl::GbkToUtf8(R"x(<System><ScrollBar Style="XP" Extra="1"/><Menu Font="宋体"/></System><Custom K="v"/>)x")}},
        {"Button.png", "Frame.bmp"});
    ox::TOxelXmlDocument doc;
    doc.LoadFromString(xml);
    const ox::TOxelXmlNode *root = doc.Root();
    ASSERT_EQ(root->Name(), "Skin");
    ASSERT_EQ(root->GetChildCount(), 3); // ImageFiles, System, Custom
    const ox::TOxelXmlNode *files = root->FindChild("ImageFiles");
    ASSERT_EQ(files->GetChildCount(), 2);
    // The image table is made from the file names alone: the id is the name without its extension,
    // so Button.png becomes Button.
    EXPECT_EQ(files->GetChild(0)->Props().GetValue("FileId"), "Button");
    EXPECT_EQ(files->GetChild(1)->Props().GetValue("FileName"), "Frame.bmp");
    const ox::TOxelXmlNode *sys = root->FindChild("System");
    ASSERT_EQ(sys->GetChildCount(), 3); // ScrollBar, List, Menu
    EXPECT_EQ(sys->FindChild("ScrollBar")->Props().GetValue("Style"), "Std");
    EXPECT_EQ(sys->FindChild("ScrollBar")->Props().GetValue("Extra"), "1");
    EXPECT_EQ(sys->FindChild("List")->GetChildCount(), 2) << "siblings of one fragment stay a list";
    EXPECT_EQ(sys->FindChild("Menu")->Props().GetValue("Font"), "宋体") << "fragments are UTF-8, the skin GBK";
}

TEST(SkinPack, FragmentErrorsNameTheFragment)
{
    // In turn: an XML declaration, an image table of the fragment's own, mismatched tags, an
    // unknown colour and an unclosed comment.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"decl.xml", R"x(<?xml version="1.0"?><System/>)x"},
        {"images.xml", R"x(<ImageFiles><A FileId="a" FileName="a.png"/></ImageFiles>)x"},
        {"broken.xml", R"x(<System><A></System>)x"},
        {"palette.xml", R"x(<System C="$(Nope)"/>)x"},
        {"comment.xml", R"x(<System/><!-- open)x"},
    };
    for (const auto &[name, text] : bad) {
        // Caught by hand instead of with EXPECT_THROW, because the message must contain the name
        // of the fragment at fault.
        try {
            skinpack::AssembleDescription({{name, text}}, {});
            ADD_FAILURE() << name << " was accepted";
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
}

// Takes the whole path: assemble and pack in memory, write to disk, then let the skin manager load
// the file and look up a colour and an image.
TEST(SkinPack, ContainerLoadsInTheSkinManagerWithItsImages)
{
    win::TSurface px(3, 2);
    // Pixels are alpha, red, green, blue from the high byte down, so 0x80 is the alpha.
    px.Row(0)[0] = 0x80FF0000; // red, half transparent
    px.Row(1)[2] = 0xFF00FF00; // green, opaque
    kit::TempDir dir;
    const std::string file = dir.File("Test.skn");
    {
        const std::string bytes = skinpack::BuildContainer(
            {{"k.xml", R"x(<System><Thing Color="$(Accent)"/><Pic FileId="Dot" Bounds="0,0,3,2"/></System>)x"}},
            {{"Dot.png", art::EncodeRgbaPng(px)}});
        // The enclosing block destroys the stream, and so closes the file, before the manager
        // opens it.
        vcl::TFileStream out(file, vcl::fmCreate);
        out.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    }
    ox::TOXSkinMgr mgr(nullptr);
    mgr.SetFileName(file);
    mgr.SetActive(true);
    EXPECT_EQ(mgr.Parser()->GetColor({"System", "Thing", "Color"}, 0), win::RGB(37, 120, 214));
    // Pic refers to the image as Dot, the id that the table derives from Dot.png.
    ox::TSkinImageElement e = mgr.Parser()->GetImageElement({"System", "Pic"});
    ASSERT_NE(e.Graphic, nullptr);
    EXPECT_EQ(e.Kind, ox::ikPNG);
    EXPECT_EQ(e.Graphic->Width(), 3);
    EXPECT_EQ(e.Graphic->Height(), 2);
    EXPECT_TRUE(e.Graphic->Transparent());
}

TEST(SkinPack, ImageNamesMustBeUniqueAndFitTheContainer)
{
    // The two names differ only in case, in the base name and in the extension, and still count as
    // duplicates.
    EXPECT_THROW(skinpack::BuildContainer({}, {{"A.png", "x"}, {"a.PNG", "y"}}), std::runtime_error);
    // The name is 81 characters before its extension and 85 with it.
    EXPECT_THROW(skinpack::BuildContainer({}, {{std::string(81, 'n') + ".png", "x"}}), std::runtime_error);
}

// The one art family of this test program, registered at the end of the file;
// RegisteredFamiliesPaintTheirImages expects exactly this image.
void PaintTestArt(std::vector<art::TArtImage> &Images)
{
    art::TArtImage dot{"TestDot.png", win::TSurface(2, 2)};
    dot.Pixels.Fill(0xFF102030);
    Images.push_back(std::move(dot));
}

TEST(SkinArt, SvgSourcesRenderScaledWithStraightAlpha)
{
    kit::TempDir dir;
    // a red square over the left half of a 20 x 10 document, half
    // transparent blue over the right half
    const std::string file = dir.File("t.svg");
    // The temporary stream is destroyed at the end of the statement, so the file is complete
    // before RenderSvg reads it.
    std::ofstream(file) << "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                           "<rect x='0' y='0' width='10' height='10' fill='#ff0000'/>"
                           "<rect x='10' y='0' width='10' height='10' fill='#0000ff' fill-opacity='0.5'/></svg>";
    // The scale is the smaller of 40 / 20 and 40 / 10, that is 2. The picture fills rows 10 to 29,
    // red in columns 0 to 19 and blue in 20 to 39, and the samples below are chosen to match.
    const win::TSurface s = art::RenderSvg(file, 40, 40);
    ASSERT_EQ(s.Width(), 40);
    ASSERT_EQ(s.Height(), 40);
    // scaled to fit, proportions kept: 40 x 20 in the middle
    EXPECT_EQ(s.Row(5)[5] >> 24, 0u) << "transparent above the picture";
    EXPECT_EQ(s.Row(20)[5], 0xFFFF0000u) << "opaque red";
    const uint32_t blue = s.Row(20)[35];
    EXPECT_NEAR(int(blue >> 24), 128, 1) << "half transparent";
    // Premultiplied pixels would hold a blue of about 0x80 here.
    EXPECT_EQ(blue & 0xFFFFFF, 0x0000FFu) << "straight, not premultiplied";

    // drawn over an opaque surface: the blend of both
    win::TSurface back(40, 40);
    back.Fill(0xFFFFFFFF);
    art::DrawOver(back, s, 0, 0);
    EXPECT_EQ(back.Row(20)[5], 0xFFFF0000u);
    EXPECT_EQ(back.Row(5)[5], 0xFFFFFFFFu);
    const uint32_t mixed = back.Row(20)[35];
    EXPECT_EQ(mixed >> 24, 0xFFu);
    // Half of the white shows through: 255 * (1 - 128 / 255) = 127. Blue stays at 255, since both
    // layers have it in full.
    EXPECT_NEAR(int((mixed >> 16) & 0xFF), 127, 2);
    EXPECT_EQ(mixed & 0xFF, 0xFFu);

    // a key-coloured bitmap: half-covered pixels and more are the picture
    // over the background, the rest the key
    const win::TSurface keyed = art::Keyed(s, 0xFFFFFF, 0xFF00FF);
    // Above the picture the alpha is 0, so the pixel takes the key colour, made opaque.
    EXPECT_EQ(keyed.Row(5)[5], 0xFFFF00FFu);
    EXPECT_EQ(keyed.Row(20)[5], 0xFFFF0000u);

    EXPECT_THROW(art::RenderSvg(dir.File("missing.svg"), 16, 16), std::runtime_error);
    std::ofstream(dir.File("bad.svg")) << "not an svg";
    EXPECT_THROW(art::RenderSvg(dir.File("bad.svg"), 16, 16), std::runtime_error);
}

// Guards against a missing source or a blank rendering, not against a changed look: it only counts
// the pixels that are more than half opaque.
TEST(SkinArt, EveryArtSourceTheImagesNameRenders)
{
    for (const char *name : {"internet-web-browser", "package-x-generic", "list-add", "x-office-spreadsheet",
                             "internet-group-chat", "system-log-out", "go-previous", "go-next", "process-stop",
                             "view-refresh", "go-home", "applications-games", "input-gaming", "applications-internet",
                             "help-browser", "system-users", "go-jump", "dialog-information", "emblem-favorite"}) {
        SCOPED_TRACE(name);
        const win::TSurface s = art::RenderIcon(name, 20);
        int covered = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                covered += (s.Row(y)[x] >> 24) > 128;
        // More than 20 of the 400 pixels, which a thin glyph still reaches.
        EXPECT_GT(covered, 20);
    }
    const win::TSurface logo = art::RenderSvg(art::SvgSourcePath("gamehall-logo"), 180, 44);
    int covered = 0;
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 180; ++x)
            covered += (logo.Row(y)[x] >> 24) > 128;
    // More than 1000 of the 180 * 44 = 7920 pixels.
    EXPECT_GT(covered, 1000);
}

TEST(SkinArt, RegisteredFamiliesPaintTheirImages)
{
    const std::vector<art::TArtImage> all = art::PaintAllArt();
    // Registering another family in this program changes the count.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].FileName, "TestDot.png");
    const std::string png = art::EncodeRgbaPng(all[0].Pixels);
    // The PNG signature starts with a byte that is not a letter, so the text begins at index 1.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The signature takes 8 bytes, the chunk length and type 8, width and height 8 and the bit
    // depth 1, which puts the colour type at index 25.
    EXPECT_EQ(png[25], 6) << "RGBA colour type";
}

TEST(SkinArt, BitmapImagesAreOpaqueTwentyFourBitFiles)
{
    win::TSurface px(3, 2);
    px.Fill(0xFF336699);
    // A single odd pixel in the last column of the second row, so a flipped or mirrored image
    // would show.
    px.Row(1)[2] = 0xFFFF00FF;
    // The upper-case extension must select the bitmap format just as ".bmp" does.
    const std::string bmp = art::EncodeArtImage({"Frame.BMP", px});
    ASSERT_EQ(bmp.substr(0, 2), "BM");
    const vcl::TDibImage dib = vcl::DecodeBmp(reinterpret_cast<const uint8_t *>(bmp.data()), bmp.size());
    EXPECT_EQ(dib.BitCount, 24);
    ASSERT_EQ(dib.Width, 3);
    ASSERT_EQ(dib.Height, 2);
    const auto at = [&](int X, int Y) {
        // Steps by Stride because rows may be padded: three pixels use 9 bytes, while a bitmap
        // file aligns its rows to 4. The bytes are blue, green, red, so the result reads 0xRRGGBB.
        const uint8_t *p = dib.Bits.data() + Y * dib.Stride + X * 3;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    };
    EXPECT_EQ(at(0, 0), 0x336699u) << "rows stay top-down";
    EXPECT_EQ(at(2, 1), 0xFF00FFu);
    EXPECT_EQ(art::EncodeArtImage({"Frame.png", px}).substr(1, 3), "PNG");

    // Passes by not throwing; an exception would fail the test.
    art::CheckArtImage("T", {"Frame.bmp", px});
    px.Row(0)[1] = 0x80336699; // half transparent: a bitmap would lose it
    EXPECT_THROW(art::CheckArtImage("T", {"Frame.bmp", px}), std::runtime_error);
    // The same half-transparent pixels are accepted as PNG, which keeps alpha.
    art::CheckArtImage("T", {"Frame.png", px});
    EXPECT_THROW(art::CheckArtImage("T", {"Frame.gif", px}), std::runtime_error);
}

} // namespace

// Registers the painter that PaintAllArt runs in the test above.
GH_SKIN_ART_FAMILY(TestFamily, PaintTestArt);
