/*
 * Checks the whole path of a skin: TOXSkinMgr opens a container written by the fixture, its XML
 * becomes keys and values in the parser, and its pictures become the image table that image
 * elements draw on. The parser tests share one XML text, whose odd values serve the cases below.
 * The later tests drive the manager's own state: switching on and off, failed loads, and which
 * manager GetSkinMgr returns. CountingCacher stands for code that keeps skin values and must let
 * go of them when the skin changes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "OXPngImage.h"
#include "OXSkinMgr.h"
#include "OXUtils.h"
#include "SkinFixture.h"
#include "vcl/SysUtils.h"

using namespace ox;

namespace {

// Names differ in case between the XML, the container members and the lookups on purpose. The id
// bmp1 is defined twice, nothere.bmp has no member in the container, and Window_Main appears again
// in capitals, so the rules for repeated and absent entries can be seen. Changing a value here
// changes what the tests must expect.
const std::string SkinXml = R"(<?xml version="1.0"?>
<Skin>
  <BaseInfo><Description>Test skin</Description></BaseInfo>
  <ImageFiles>
    <A FileId="bmp1" FileName="Frame.BMP"/>
    <B FileId="png1" FileName="alpha.png"/>
    <C FileId="noext" FileName="noext"/>
    <D FileId="lost" FileName="nothere.bmp"/>
    <E FileId="bmp1" FileName="second.bmp"/>
  </ImageFiles>
  <System>
    <Window_Main Caption="Main" TopHeight="30" Hex="$1F" Spaced=" 12" Trailing="12 " Big="99999999999"
                 Yes="TRUE" No="false" Maybe="yes"
                 Red="255,0,0" Clamp="300,-5,10" Two="1,2" Letters="a,b,c"
                 Arr="1, 2,x,-4," Pt="5,6" Pt3="1,2,3" R="1,2,3,4" R3="1,2,3" Huge="2147483000,0,1000,5">
      <Title>Hello</Title>
      <Empty Value=""/>
      <Valued Value="7" Other="8"/>
      <Texted Value="ignored">9</Texted>
      <Back FileId="BMP1" Bounds="1,2,3,4" Place="5,6" Mode="tile" Align="RightBottom" TransColor="255,0,255"
            SliceRule="hv,1,2,3,4"/>
      <Png FileId="png1" Bounds="0,0,8,4" Mode="Stretch" SliceRule="Vert,2,3"/>
      <NoFile FileId="lost" Bounds="0,0,8,4"/>
      <Short FileId="bmp1" SliceRule="HV,1,2,3" Align="middle" Mode="Other" TransColor=""/>
      <Hori FileId="noext" SliceRule="Hori,4,5,6"/>
    </Window_Main>
    <WINDOW_MAIN Caption="Second" Extra="only here">
      <Title>Shadowed</Title>
    </WINDOW_MAIN>
  </System>
</Skin>)";

// The pictures differ in size, so a width alone tells which file was found: 6 for frame.bmp, 2 for
// second.bmp.
std::vector<std::pair<std::string, std::string>> Members()
{
    return {{"frame.bmp", fixture::BmpBytes(6, 5)},
            {"ALPHA.PNG", fixture::PngBytes(fixture::AlphaSurface(8, 4))},
            {"NoExt", fixture::PngBytes(fixture::AlphaSurface(3, 3))},
            {"second.bmp", fixture::BmpBytes(2, 2)}};
}

class SkinMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Mgr = std::make_unique<TOXSkinMgr>(nullptr);
        // The name must be set first: switching on loads the file, and an active manager refuses a
        // new name outside design mode.
        Mgr->SetFileName(File.Path);
        Mgr->SetActive(true);
    }
    // Declared before Mgr and so destroyed after it, which keeps the skin file in place for the
    // manager's whole life.
    fixture::Skin File{SkinXml, Members()};
    std::unique_ptr<TOXSkinMgr> Mgr;
    TSkinParser &P() { return *Mgr->Parser(); }
};

const TNamePath W = {"system", "WINDOW_MAIN"};

// Builds the path of a name below the main window element. W is spelled unlike the XML, so these
// lookups also test that case is ignored.
TNamePath K(const std::string &Name)
{
    return ConcatNamePaths(W, {Name});
}

TEST_F(SkinMgrTest, LoadsAndFlattensWithFirstDefinitionWinning)
{
    EXPECT_TRUE(Mgr->Active());
    EXPECT_EQ(Mgr->LoadCount(), 1);
    EXPECT_EQ(GetSkinMgr(), Mgr.get());
    EXPECT_EQ(P().GetString({"BASEINFO", "description"}), "Test skin");
    EXPECT_EQ(P().GetString(K("caption")), "Main");    // the second WINDOW_MAIN is the same key
    EXPECT_EQ(P().GetString(K("Extra")), "only here"); // ... but adds keys of its own
    EXPECT_EQ(P().GetString(K("Title")), "Hello");
    EXPECT_EQ(P().GetString({"System.Window_Main.Title"}), "Hello"); // one dotted part works too
    // An element's Value attribute also serves as the value of the element itself, but element
    // text takes precedence: Texted gives 9, not "ignored".
    EXPECT_EQ(P().GetString(K("Valued")), "7");
    EXPECT_EQ(P().GetString({"System", "Window_Main", "Valued", "Value"}), "7");
    EXPECT_EQ(P().GetString({"System", "Window_Main", "Valued", "Other"}), "8");
    EXPECT_EQ(P().GetString(K("Texted")), "9");
    EXPECT_EQ(P().GetString(K("Missing")), "");
    // The container's bytes are dropped once decoded.
    EXPECT_EQ(Mgr->Filer()->GetMemberCount(), 0);
}

TEST_F(SkinMgrTest, IntegerBooleanAndEmptyValues)
{
    // "$1F" is read as hexadecimal, 31. A leading space is accepted but a trailing one is not, and
    // 99999999999 does not fit 32 bits. Text that cannot be read gives the caller's default, here
    // -1.
    struct Case
    {
        const char *Key;
        int32_t Expected;
    } cases[] = {{"TopHeight", 30}, {"Hex", 31},     {"Spaced", 12}, {"Trailing", -1},
                 {"Big", -1},       {"Caption", -1}, {"Empty", -1},  {"Missing", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(P().GetInteger(K(c.Key), -1), c.Expected) << c.Key;
    // An empty value is stored: the text is empty and the integer its default.
    EXPECT_EQ(P().GetString(K("Empty")), "");
    EXPECT_TRUE(P().GetBoolean(K("Yes"), false));
    EXPECT_FALSE(P().GetBoolean(K("No"), true));
    // "yes" counts as neither true nor false, so the default comes back; asking with both defaults
    // proves it.
    EXPECT_TRUE(P().GetBoolean(K("Maybe"), true));
    EXPECT_FALSE(P().GetBoolean(K("Maybe"), false));
    EXPECT_TRUE(P().GetBoolean(K("Missing"), true));
}

TEST_F(SkinMgrTest, ColoursArraysPointsAndRects)
{
    EXPECT_EQ(P().GetColor(K("Red"), 7), 255);
    // Parts are limited to 0..255 before being packed with red lowest: 300, -5, 10 becomes 255, 0,
    // 10.
    EXPECT_EQ(P().GetColor(K("Clamp"), 7), 255 + 10 * 65536);
    EXPECT_EQ(P().GetColor(K("Two"), 7), 7);
    // Three parts are present, so this counts as a colour: the unreadable parts become 0 and the
    // default is not used.
    EXPECT_EQ(P().GetColor(K("Letters"), 7), 0);
    EXPECT_EQ(P().GetColor(K("Missing"), 7), 7);
    // An unreadable part becomes 0 and keeps its place, while the trailing comma adds no element.
    EXPECT_EQ(P().GetIntArray(K("Arr")), (std::vector<int32_t>{1, 2, 0, -4})); // " 2" is a number
    EXPECT_TRUE(P().GetIntArray(K("Missing")).empty());
    EXPECT_EQ(P().GetPoint(K("Pt")), (vcl::TPoint{5, 6}));
    EXPECT_EQ(P().GetPoint(K("Pt3")), (vcl::TPoint{0, 0}));
    // The text holds left, top, width and height but the rectangle holds edges: right = 1 + 3,
    // bottom = 2 + 4.
    EXPECT_EQ(P().GetRect(K("R")), vcl::TRect(1, 2, 4, 6));
    EXPECT_EQ(P().GetRect(K("R3")), vcl::TRect());
    // x + w past the integer range saturates instead of wrapping.
    EXPECT_EQ(P().GetRect(K("Huge")), vcl::TRect(2147483000, 0, 2147483647, 5));
}

TEST_F(SkinMgrTest, ImageElements)
{
    TSkinImageElement e = P().GetImageElement(K("back"));
    ASSERT_NE(e.Graphic, nullptr);
    EXPECT_EQ(e.Kind, ikBitmap);
    EXPECT_TRUE(IsBitmapGraphic(e.Graphic));
    EXPECT_EQ(e.Graphic->Width(), 6); // the first file with the id, not second.bmp
    EXPECT_EQ(e.Bounds, vcl::TRect(1, 2, 4, 6));
    EXPECT_EQ(e.Place, (vcl::TPoint{5, 6}));
    EXPECT_EQ(e.Mode, imTile);
    EXPECT_EQ(e.Align, iaRightBottom);
    EXPECT_TRUE(e.HasTransColor);
    EXPECT_EQ(e.TransColor, 0xFF00FF);
    EXPECT_EQ(e.SliceRule.Kind, skHV);
    EXPECT_EQ(e.SliceRule.Sizes, (std::array<int32_t, 4>{1, 2, 3, 4}));

    TSkinImageElement png = P().GetImageElementStr("System.Window_Main.Png");
    EXPECT_EQ(png.Kind, ikPNG);
    EXPECT_TRUE(IsPNGGraphic(png.Graphic));
    EXPECT_EQ(png.Graphic->Width(), 8);
    EXPECT_EQ(png.Mode, imStretch);
    EXPECT_FALSE(png.HasTransColor);
    EXPECT_EQ(png.SliceRule.Kind, skVert);
    EXPECT_EQ(png.SliceRule.Sizes, (std::array<int32_t, 4>{2, 3, 0, 0}));

    TSkinImageElement s = P().GetImageElement(K("Short"));
    EXPECT_EQ(s.SliceRule.Sizes, (std::array<int32_t, 4>{})); // HV needs five parts for its sizes
    // The kind is kept even though the sizes are rejected: "HV,1,2,3" has only four parts.
    EXPECT_EQ(s.SliceRule.Kind, skHV);
    EXPECT_EQ(s.Align, iaNone);
    EXPECT_EQ(s.Mode, imNormal);
    EXPECT_FALSE(s.HasTransColor);

    TSkinImageElement h = P().GetImageElement(K("Hori"));
    EXPECT_EQ(h.Kind, ikPNG); // no extension: PNG
    // A one-direction rule takes two sizes; the third number, 6, is ignored.
    EXPECT_EQ(h.SliceRule.Sizes, (std::array<int32_t, 4>{4, 5, 0, 0}));

    // Without a picture the whole element comes back empty: NoFile has Bounds in the XML, yet they
    // are not returned. Title exists as a key but names no file.
    for (const char *missing : {"NoFile", "Missing", "Title"}) {
        TSkinImageElement m = P().GetImageElement(K(missing));
        EXPECT_EQ(m.Graphic, nullptr) << missing;
        EXPECT_EQ(m.Bounds, vcl::TRect()) << missing;
    }
    EXPECT_EQ(P().GetImageElementStr("").Graphic, nullptr);
}

TEST_F(SkinMgrTest, ImageTable)
{
    TImageFileList *l = Mgr->Images();
    ASSERT_EQ(l->Count(), 4); // the entry without a member adds nothing
    EXPECT_EQ(l->GetItem(0).FileName, "Frame.BMP");
    EXPECT_EQ(l->GetItem(0).Kind, ikBitmap);
    EXPECT_EQ(l->GetItem(1).Kind, ikPNG);
    TImageFileRecord r;
    // The search ignores case, but the record keeps the spelling of the XML.
    EXPECT_TRUE(l->FindById("PNG1", r));
    EXPECT_EQ(r.FileId, "png1");
    EXPECT_FALSE(l->FindById("lost", r));
    EXPECT_THROW(l->GetItem(4), vcl::Exception);
    EXPECT_THROW(l->GetItem(-1), vcl::Exception);
}

// Keeps a caption and an image element between skin changes and counts how often they are fetched.
// Both getters call Refresh(false) first, which runs Reload only when the skin has changed since
// the last call; reading the fields directly would skip that check. The element's graphic is freed
// when the skin is unloaded, so a kept element is valid only until then.
struct CountingCacher : TSkinCacher
{
    CountingCacher() { Init(); }
    void Init() override { Caption = "default"; }
    void Reload() override
    {
        ++Reloads;
        Caption = GetSkinMgr()->Parser()->GetString({"System", "Window_Main", "Caption"});
        Element = GetSkinMgr()->Parser()->GetImageElement({"System", "Window_Main", "Back"});
    }
    const std::string &GetCaption()
    {
        Refresh(false);
        return Caption;
    }
    TSkinImageElement GetElement()
    {
        Refresh(false);
        return Element;
    }
    std::string Caption;
    TSkinImageElement Element;
    int Reloads = 0;
};

TEST(SkinMgr, CachersFollowLoadsUnloadsAndFailedReloads)
{
    fixture::Skin good(SkinXml, Members());
    CountingCacher c; // before any manager: the internal one, never loaded
    EXPECT_EQ(c.GetCaption(), "default");
    EXPECT_EQ(c.Reloads, 0);

    TOXSkinMgr mgr(nullptr);
    mgr.SetFileName(good.Path);
    mgr.SetActive(true);
    EXPECT_EQ(c.GetCaption(), "Main");
    // The getter before this one already reloaded both values, so the count stays at 1.
    EXPECT_NE(c.GetElement().Graphic, nullptr);
    EXPECT_EQ(c.Reloads, 1);
    EXPECT_EQ(c.GetCaption(), "Main");
    EXPECT_EQ(c.Reloads, 1);

    // Unloading frees the graphics: the cache must drop its element.
    mgr.SetActive(false);
    EXPECT_EQ(mgr.LoadCount(), 1);
    EXPECT_EQ(c.GetElement().Graphic, nullptr);
    // Reload ran against the emptied parser, so the caption is empty and not the "default" set by
    // Init. LoadCount has not moved, so a count of loads alone could not tell the cache about an
    // unload.
    EXPECT_EQ(c.GetCaption(), "");
    EXPECT_EQ(c.Reloads, 2);

    mgr.SetActive(true);
    EXPECT_EQ(mgr.LoadCount(), 2);
    EXPECT_NE(c.GetElement().Graphic, nullptr);
}

TEST(SkinMgr, FailedLoadsLeaveNothingBehind)
{
    fixture::Skin good(SkinXml, Members());
    // The closing tag does not match, so this skin fails while its XML is read. badImage has
    // well-formed XML and fails on its picture instead; the message tells the two apart.
    fixture::Skin badXml("<?xml version=\"1.0\"?><Skin><A></B>", Members());
    fixture::Skin badImage(
        R"(<?xml version="1.0"?><Skin><ImageFiles><A FileId="x" FileName="x.png"/></ImageFiles></Skin>)",
        {{"x.png", "not a png at all"}});
    TOXSkinMgr mgr(nullptr);
    CountingCacher c;
    mgr.SetFileName(good.Path);
    mgr.SetActive(true);
    EXPECT_NE(c.GetElement().Graphic, nullptr);

    struct Case
    {
        const std::string *Path;
        bool XmlError;
    } cases[] = {{&badXml.Path, true}, {&badImage.Path, false}};
    for (const auto &k : cases) {
        // Switching off comes first because an active manager would refuse the new name.
        mgr.SetActive(false);
        mgr.SetFileName(*k.Path);
        try {
            mgr.SetActive(true);
            ADD_FAILURE() << "no exception";
        } catch (const vcl::Exception &e) {
            EXPECT_EQ(e.Message() == "Invalid file format", k.XmlError) << e.Message();
        }
        EXPECT_FALSE(mgr.Active());
        // A failed load is not counted; the 1 comes from the good skin loaded before the loop.
        EXPECT_EQ(mgr.LoadCount(), 1);
        EXPECT_EQ(mgr.Images()->Count(), 0);
        EXPECT_EQ(mgr.Parser()->KeyCount(), 0);
        // The cache sees the change and holds no freed graphic.
        EXPECT_EQ(c.GetElement().Graphic, nullptr);
    }
    // A reload straight over an active skin that fails (no unload between).
    mgr.SetFileName(good.Path);
    mgr.SetActive(true);
    EXPECT_NE(c.GetElement().Graphic, nullptr);
    // LoadSkin is called directly while the cache still holds a graphic of the old skin, which
    // must not survive the failure.
    EXPECT_THROW(mgr.LoadSkin(badXml.Path), vcl::Exception);
    EXPECT_EQ(c.GetElement().Graphic, nullptr);
}

TEST(SkinMgr, ActiveAndFileNameRules)
{
    fixture::Skin good(SkinXml, Members());
    TOXSkinMgr mgr(nullptr);
    mgr.SetFileName(good.Path + ".missing");
    try {
        mgr.SetActive(true);
        FAIL() << "no exception";
    } catch (const vcl::Exception &e) {
        EXPECT_EQ(e.Message(), "Fail to load skin");
    }
    EXPECT_FALSE(mgr.Active());
    mgr.SetFileName(good.Path);
    mgr.SetActive(true);
    mgr.SetActive(true); // no change: no second load
    EXPECT_EQ(mgr.LoadCount(), 1);
    try {
        mgr.SetFileName("other.skn");
        FAIL() << "no exception";
    } catch (const vcl::Exception &e) {
        EXPECT_EQ(e.Message(), "Cannot perform this operation on an open skin manager");
    }
    // The refused change has left the old name in place.
    EXPECT_EQ(mgr.FileName(), good.Path);
    mgr.SetFileName(good.Path); // the same name is no change
    mgr.SetDesigning(true);
    mgr.SetFileName("other.skn"); // at design time the manager is switched off first
    EXPECT_FALSE(mgr.Active());
    EXPECT_EQ(mgr.Parser()->KeyCount(), 0);
}

TEST(SkinMgr, FirstManagerIsTheApplicationsOne)
{
    // No other manager exists at this point, so this is the internal one. It has no keys, and
    // lookups give their defaults.
    TOXSkinMgr *internal = GetSkinMgr();
    EXPECT_EQ(internal->Parser()->GetInteger({"A", "B"}, 42), 42);
    EXPECT_EQ(internal->Parser()->GetImageElement({"A"}).Graphic, nullptr);
    {
        TOXSkinMgr first(nullptr);
        TOXSkinMgr second(nullptr);
        // Of several managers, the one created first is used. At the end of the block second is
        // destroyed before first, and with both gone the internal manager is returned again.
        EXPECT_EQ(GetSkinMgr(), &first);
    }
    EXPECT_EQ(GetSkinMgr(), internal);
    auto later = std::make_unique<TOXSkinMgr>(nullptr);
    EXPECT_EQ(GetSkinMgr(), later.get());
    later.reset();
    EXPECT_EQ(GetSkinMgr(), internal);
}

TEST(SkinMgr, OwnedByAComponent)
{
    vcl::TComponent owner(nullptr);
    // The owner frees the manager in DestroyComponents, so the test must not delete it.
    auto *mgr = new TOXSkinMgr(&owner);
    EXPECT_EQ(GetSkinMgr(), mgr);
    EXPECT_EQ(owner.ComponentCount(), 1);
    owner.DestroyComponents();
    EXPECT_EQ(owner.ComponentCount(), 0);
    // The freed manager's address may be reused, so the one now in use is
    // told by its owner, never by its address.
    EXPECT_EQ(GetSkinMgr()->Owner(), nullptr);
}

} // namespace
