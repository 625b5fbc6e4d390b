// The card-game guide and its badge over a copy of the demo installation's
// guide folder: what the page's close request does for each field value,
// the show-at-start choice written back, the badge's frames, shape, place
// and drag zone, and its click showing the guide.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AnimKit.h"
#include "CardGameShortcutFrm.h"
#include "MainFrm.h"
#include "OXBeveler.h"
#include "PostedCalls.h"
#include "TestUtil.h"
#include "ZRBWebBrowser.h"
#include "vcl/IniFiles.h"
#include "web/FakeBrowser.h"
#include "web/WebBrowserControl.h"
#include "win/WinFiles.h"
#include "win/WinGdi.h"
#include "win/WinUser.h"

using namespace vcl;

namespace {

namespace fs = std::filesystem;

// The guide writes to its Config.ini, so each test works on its own copy of the guide folder. The
// guide is freed in TearDown, and Browser stays null until a guide has asked the factory for one.
class ShortcutGuide : public animkit::AnimFixture
{
protected:
    void SetUp() override
    {
        animkit::AnimFixture::SetUp();
        OldDir = win::GetInstallDir();
        fs::create_directories(fs::path(Dir.Path()) / "Skin");
        fs::copy(fs::path(GH_DEMO_INSTALL_DIR) / "Skin" / "PopShortcut", fs::path(Dir.Path()) / "Skin" / "PopShortcut",
                 fs::copy_options::recursive);
        win::SetInstallDir(win::FromNativePath(Dir.Path()));
        web::SetBrowserFactory([this]() -> std::unique_ptr<web::TBrowser> {
            auto fake = std::make_unique<web::TFakeBrowser>(win::GetInstallDir());
            // The guide takes ownership of the fake and the fixture keeps only a bare pointer,
            // which is valid no longer than the guide's browser.
            Browser = fake.get();
            return fake;
        });
    }
    void TearDown() override
    {
        // The guide goes first, while the factory, the base fixture and the copied folder are
        // still in place. Deleting null is harmless for tests that never made one.
        delete Guide;
        Guide = nullptr;
        web::SetBrowserFactory({});
        animkit::AnimFixture::TearDown();
        win::SetInstallDir(OldDir);
    }
    void MakeGuide()
    {
        Guide = CreateForm<TCardGameShortcutFrm>(nullptr);
        // ShowCardGameShortcut and the badge are never handed a guide, so the global has to point
        // at this one before either is used.
        CardGameShortcutFrm = Guide;
    }
    int PopShortcut()
    {
        // A new TIniFile for each read picks up what the guide has written meanwhile. The default
        // of -1 matches none of the expected values, so a missing key fails the test.
        return TIniFile(win::GetInstallDir() + "\\Skin\\PopShortcut\\Config.ini").ReadInteger("User", "PopShortcut", -1);
    }
    // A guide reads its setting when it is made and a badge when MakeBadge loads it, so a changed
    // value shows only in one made afterwards.
    void SetIni(const std::string &Section, const std::string &Key, int Value)
    {
        TIniFile(win::GetInstallDir() + "\\Skin\\PopShortcut\\Config.ini").WriteInteger(Section, Key, Value);
    }

    kit::TempDir Dir;
    std::string OldDir;
    TCardGameShortcutFrm *Guide = nullptr;
    web::TFakeBrowser *Browser = nullptr;
};

TEST_F(ShortcutGuide, ReadsItsSettingAndLoadsItsPageWhenFirstShown)
{
    MakeGuide();
    EXPECT_TRUE(Guide->ShowAtStart);
    EXPECT_EQ(Guide->Width(), 848);
    EXPECT_EQ(Guide->Height(), 616);
    EXPECT_EQ(Guide->BorderStyle(), bsNone);
    // The page is told the opposite of the setting: PopShortcut 1 gives CheckValue=0, and
    // PopShortcut 0 gives CheckValue=1 in the second half of the test.
    EXPECT_NE(Guide->GuideUrl().find("guid1.htm?CheckValue=0"), std::string::npos) << Guide->GuideUrl();
    EXPECT_EQ(Guide->WebBrowserGuide, nullptr) << "no browser before the guide shows";
    EXPECT_EQ(Browser, nullptr);
    Guide->ShowModeless();
    Pump();
    ASSERT_NE(Browser, nullptr);
    EXPECT_NE(Browser->LocationURL().find("guid1.htm"), std::string::npos) << Browser->LocationURL();
    EXPECT_TRUE(Guide->OXBevelerTitle->Visible()) << "the title strip shows once the page is in";
    // GetWindowRgn copies into a region that must already exist, hence the empty one made first.
    // The copy belongs to the caller and is deleted below.
    win::HRGN region = win::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(win::GetWindowRgn(Guide->Handle(), region), win::ERROR_REGION);
    EXPECT_FALSE(win::PtInRegion(region, 0, 0));
    win::DeleteObject(region);

    SetIni("User", "PopShortcut", 0);
    delete Guide;
    MakeGuide();
    EXPECT_FALSE(Guide->ShowAtStart);
    EXPECT_NE(Guide->GuideUrl().find("?CheckValue=1"), std::string::npos);
}

TEST_F(ShortcutGuide, ThePagesCloseRequestDoesWhatItsFieldsSay)
{
    MakeGuide();
    int rushAsked = 0;
    // Accepting area 7 tells the guide that a rush page took the area, so it may close and keeps
    // no pending area.
    Guide->EnterRushArea = [&](int32_t AreaId) {
        ++rushAsked;
        return AreaId == 7;
    };
    // The rows probe the limits of the fields: 2147483648 is one more than a 32-bit signed integer
    // holds, and " 2031 " must be read in spite of its blanks. A refused row leaves the guide
    // open, no area pending and the setting at 1.
    struct TCase
    {
        const char *Name;
        web::TPageFields Fields;
        bool StaysOpen;
        int PendingArea;
        int PopShortcut;
    } cases[] = {
        {"no OptType", {}, true, -1, 1},
        {"OptType not a number", {{"OptType", "two"}}, true, -1, 1},
        {"OptType out of range", {{"OptType", "4"}}, true, -1, 1},
        {"AreaID 0", {{"OptType", "2"}, {"AreaID", "0"}}, true, -1, 1},
        {"AreaID negative", {{"OptType", "2"}, {"AreaID", "-3"}}, true, -1, 1},
        {"AreaID too large", {{"OptType", "2"}, {"AreaID", "2147483648"}}, true, -1, 1},
        {"card area without a main window", {{"OptType", "2"}, {"AreaID", " 2031 "}}, true, 2031, 1},
        {"never again", {{"OptType", "3"}, {"CheckValue", "1"}}, true, -1, 0},
        {"CheckValue out of range", {{"OptType", "3"}, {"CheckValue", "2"}}, true, -1, 1},
        {"show again", {{"OptType", "3"}, {"CheckValue", "0"}}, true, -1, 1},
        // taken by the page: no later log-in to the area starts a level unasked
        {"rush area a rush page takes", {{"OptType", "1"}, {"AreaID", "7"}}, false, -1, 1},
        {"close", {{"OptType", "0"}}, false, -1, 1},
    };
    for (const TCase &c : cases) {
        // Setting and pending area are put back before each row, so that a row shows its own
        // effect and not that of the one before.
        SetIni("User", "PopShortcut", 1);
        Guide->PendingAreaId = -1;
        Guide->ShowModeless();
        Pump();
        ASSERT_NE(Browser, nullptr);
        EXPECT_FALSE(Browser->PageCloses(c.Fields)) << c.Name << ": the close is always cancelled";
        Pump();
        EXPECT_EQ(Guide->Visible(), c.StaysOpen) << c.Name;
        EXPECT_EQ(Guide->PendingAreaId, c.PendingArea) << c.Name;
        // CheckValue 1 is stored as PopShortcut 0, the same reversal as in the page's address.
        EXPECT_EQ(PopShortcut(), c.PopShortcut) << c.Name;
        EXPECT_FALSE(Guide->Busy);
    }
    // Only the row with OptType 1 may reach the callback; card areas and refused rows must not.
    EXPECT_EQ(rushAsked, 1);
    // The last row that carries a CheckValue is "show again" with 0, and the two rows after it
    // leave that value alone.
    EXPECT_EQ(Guide->CheckValue, 0);
}

// At start the guide stands modal; an area picked on its page opens a room
// whose own modal dialogs come with its log-in's answer. The guide's loop
// ends first and the area is entered after it, so the two never stand modal
// together; a close without an area enters nothing.
TEST_F(ShortcutGuide, AnAreaPickedInTheModalGuideIsEnteredAfterItsLoop)
{
    MakeGuide();
    struct TCase
    {
        const char *Name;
        web::TPageFields Fields;
        int Entered;
    } cases[] = {
        {"rush area", {{"OptType", "1"}, {"AreaID", "7"}}, 1},
        {"close", {{"OptType", "0"}}, 0},
        {"not an area", {{"OptType", "1"}, {"AreaID", "0"}}, 0},
    };
    for (const TCase &c : cases) {
        int entered = 0;
        bool enteredInLoop = false;
        Guide->EnterRushArea = [&](int32_t AreaId) {
            ++entered;
            // Either sign is enough to show that the loop has not ended: the guide is still
            // visible, or its state still has the modal flag.
            enteredInLoop = Guide->Visible() || (Guide->FormState() & fsModal);
            return AreaId == 7;
        };
        kit::PostedCalls posted;
        // ShowCardGameShortcut does not return until the guide closes, so the page's answer is
        // queued beforehand and runs inside the modal loop.
        posted.Later([&] {
            ASSERT_NE(Browser, nullptr);
            EXPECT_TRUE(Guide->FormState() & fsModal) << c.Name;
            EXPECT_FALSE(Browser->PageCloses(c.Fields)) << c.Name;
            // a page that asked nothing leaves the guide up: close it
            if (Guide->Visible() && !Guide->ModalResult)
                Guide->Close();
        });
        ShowCardGameShortcut();
        EXPECT_FALSE(Guide->Visible()) << c.Name;
        EXPECT_EQ(entered, c.Entered) << c.Name;
        EXPECT_FALSE(enteredInLoop) << c.Name << ": entered while the guide stood modal";
        EXPECT_FALSE(Guide->EnterAfterModal) << c.Name;
        posted.Reset();
    }
}

TEST_F(ShortcutGuide, APendingRushAreaIsTakenOnce)
{
    MakeGuide();
    Guide->OptType = 1;
    Guide->PendingAreaId = 12;
    EXPECT_FALSE(Guide->IsPendingRushArea(13));
    // Asking does not use the area up; taking it does, so the same question after
    // TakePendingRushArea gets false.
    EXPECT_TRUE(Guide->IsPendingRushArea(12));
    EXPECT_TRUE(Guide->TakePendingRushArea(12));
    EXPECT_FALSE(Guide->IsPendingRushArea(12));
    Guide->PendingAreaId = 12;
    // Even a take for the wrong area clears the pending one, which is why it has to be set again
    // for the next check.
    EXPECT_FALSE(Guide->TakePendingRushArea(5));
    EXPECT_EQ(Guide->PendingAreaId, -1) << "dropped in every case";
    Guide->OptType = 2;
    Guide->PendingAreaId = 12;
    EXPECT_FALSE(Guide->IsPendingRushArea(12)) << "a card area is no rush area";
}

TEST_F(ShortcutGuide, AHiddenGuideIgnoresThePage)
{
    MakeGuide();
    bool cancel = false;
    // The handler is called directly because a guide that was never shown has no browser. The same
    // fields would store 0 in a visible guide; here the close is still cancelled but the setting
    // stays 1.
    Guide->WebBrowserGuideWindowClosing({{"OptType", "3"}, {"CheckValue", "1"}}, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(PopShortcut(), 1);
}

// Adds a main window to the guide's fixture. That window owns the badges, so tests do not free
// them.
class ShortcutBadge : public ShortcutGuide
{
protected:
    void SetUp() override
    {
        ShortcutGuide::SetUp();
        Main = NewForm(1024, 768);
        Main->Show();
    }
    TCardShortcutAni *MakeBadge()
    {
        auto *badge = new TCardShortcutAni(Main);
        badge->SetParent(Main);
        badge->LoadAnimation();
        return badge;
    }
    TForm *Main = nullptr;
};

TEST_F(ShortcutBadge, LoadsItsFramesAndPaceFromTheFolder)
{
    TCardShortcutAni *badge = MakeBadge();
    EXPECT_EQ(badge->Width(), 100);
    EXPECT_EQ(badge->Height(), 110);
    const TPngAnimationPic &pic = badge->Animation->Picture();
    EXPECT_EQ(pic.Interval, 120);
    ASSERT_EQ(pic.Frames.size(), 8u);
    // Ticks count timer periods: at 120 ms each, the first frame stays for 360 ms and the second
    // for 120 ms.
    EXPECT_EQ(pic.Frames[0].Ticks, 3);
    EXPECT_EQ(pic.Frames[1].Ticks, 1);
    EXPECT_TRUE(badge->Animation->Loop);
    EXPECT_EQ(badge->Animation->Cursor(), crHandPoint);
    // the first frame's magenta is cut out of the window
    win::HRGN region = win::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(win::GetWindowRgn(badge->Handle(), region), win::ERROR_REGION);
    EXPECT_FALSE(win::PtInRegion(region, 0, 0));
    EXPECT_TRUE(win::PtInRegion(region, 50, 44));
    EXPECT_TRUE(win::PtInRegion(region, 50, 100));
    win::DeleteObject(region);
}

TEST_F(ShortcutBadge, WithoutAPaceItStepsEveryTenthOfASecond)
{
    // Unusable values fall back instead of failing: an interval of 0 becomes 100 ms, and a frame
    // count of -2 still loads one frame.
    SetIni("Ani", "Interval", 0);
    SetIni("Ani", "FrameCount", -2);
    TCardShortcutAni *badge = MakeBadge();
    EXPECT_EQ(badge->Animation->Picture().Interval, 100);
    EXPECT_EQ(badge->Animation->Picture().Frames.size(), 1u);
}

TEST_F(ShortcutBadge, SitsBottomRightOfALargeEnoughWindow)
{
    TCardShortcutAni *badge = MakeBadge();
    struct TCase
    {
        // The smallest window that shows the badge is 1000 by 700, both included; one pixel less
        // in either direction hides it.
        int W, H;
        bool Visible;
    } cases[] = {{1024, 768, true}, {1000, 700, true}, {999, 768, false}, {1024, 699, false}};
    for (const TCase &c : cases) {
        badge->UpdatePosition(c.W, c.H);
        EXPECT_EQ(badge->Visible(), c.Visible) << c.W << "x" << c.H;
        // The place is worked out even when the badge is hidden. For 1024 by 768 it is left 894
        // and top 598.
        EXPECT_EQ(badge->Left(), c.W - 100 - 30);
        EXPECT_EQ(badge->Top(), c.H - 110 - 60);
    }
}

TEST_F(ShortcutBadge, ItsUpperPartDragsItAndAClickBelowShowsTheGuide)
{
    MakeGuide();
    TCardShortcutAni *badge = MakeBadge();
    badge->UpdatePosition(Main->Width(), Main->Height());
    badge->Play();
    EXPECT_TRUE(badge->Animation->Playing());
    const win::POINT top = At(badge, 50, 20), below = At(badge, 50, 70);
    // WM_NCHITTEST carries screen coordinates, so the badge's own points are converted first.
    // Answering HTCAPTION makes the system drag the badge like a window by its title bar, while
    // HTCLIENT lets the press arrive as a click.
    EXPECT_EQ(win::SendMessageA(badge->Handle(), win::WM_NCHITTEST, 0, win::MAKELPARAM(top.x, top.y)),
              win::HTCAPTION);
    EXPECT_EQ(win::SendMessageA(badge->Handle(), win::WM_NCHITTEST, 0, win::MAKELPARAM(below.x, below.y)),
              win::HTCLIENT);
    EXPECT_FALSE(Guide->Visible());
    Click(badge, 50, 100);
    Pump();
    EXPECT_TRUE(Guide->Visible());
}

TEST_F(ShortcutBadge, AnimatesOnTheTimerThread)
{
    TCardShortcutAni *badge = MakeBadge();
    badge->UpdatePosition(Main->Width(), Main->Height());
    badge->Play();
    // Three periods use up the first frame's three ticks. The second frame has a single tick, so
    // one more period moves on to index 2.
    AdvanceBy(3 * 120, 120);
    EXPECT_EQ(badge->Animation->FrameIndex(), 1) << "frame 0 stays three periods";
    Advance(120);
    EXPECT_EQ(badge->Animation->FrameIndex(), 2);
}

// The badge sits over the page beside it: where its shape is cut, the page
// shows, not the window under both.
TEST_F(ShortcutBadge, ItsCutCornersShowTheSiblingBelow)
{
    // Main window grey, page white: the colour found in the badge's cut corner then tells which of
    // the two shows through.
    Main->SetColor(0x808080);
    auto *page = new TPanel(Main);
    page->SetParent(Main);
    page->SetBevelOuter(bvNone);
    page->SetColor(clWhite);
    page->SetAlign(alClient);
    TCardShortcutAni *badge = MakeBadge();
    badge->UpdatePosition(Main->Width(), Main->Height());
    // The page fills the whole client area, so the badge has to lie above it for its cut corner to
    // have the page beneath.
    badge->BringToFront();
    badge->Play();
    const win::TSurface shot = Shot(Main);
    EXPECT_EQ(win::PixelToColor(shot.Row(badge->Top() + 1)[badge->Left() + 1]), clWhite);
    // TColor keeps blue in the high byte, so 0xB05E1A means red 1A, green 5E and blue B0. The mask
    // drops the top byte before comparing.
    EXPECT_EQ(win::PixelToColor(shot.Row(badge->Top() + 6)[badge->Left() + 50]) & 0xFFFFFF, TColor(0xB05E1A))
        << "the emblem's rim";
}

TEST_F(ShortcutBadge, TheMainWindowsCompanionMakesAndFreesIt)
{
    InstallCardShortcutCompanion();
    std::unique_ptr<ICardShortcutAni> hook = MainFormCompanions().CreateCardShortcutAni(Main, Main);
    // The hook is global and would otherwise stay set for later tests, so it is cleared as soon as
    // it has been used.
    MainFormCompanions().CreateCardShortcutAni = nullptr;
    ASSERT_NE(hook, nullptr);
    // The count is taken with the badge already on the window, so freeing the companion must lower
    // it by exactly one.
    const int children = Main->ControlCount();
    hook->PlaceFor(1024, 768);
    hook->Play();
    hook.reset();
    EXPECT_EQ(Main->ControlCount(), children - 1);
}

} // namespace
