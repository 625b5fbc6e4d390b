// The quit page: shown for the "CloseAd" page for five seconds (closing
// between 5000 and 5500 ms after the load started), at once on a page that
// does not load, when the page closes itself, never for an empty address;
// its browser raises no script dialogs.
#include <fstream>

#include <gtest/gtest.h>

#include "FormsKit.h"
#include "UserQuitFrm.h"
#include "win/WinFiles.h"
#include "win/WinTime.h"

using namespace vcl;
using namespace formstest;

namespace {

const std::string GAd = "http://127.0.0.1:18080/CloseAd.html";

class UserQuit : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        FOldInstall = win::GetInstallDir();
        win::SetInstallDir(win::FromNativePath(Dir.Path()));
        std::ofstream(Dir.File("Urls.ini")) << "[URL]\r\nCloseAd=" << GAd << "\r\n";
    }
    void TearDown() override
    {
        win::SetInstallDir(FOldInstall);
        FormsFixture::TearDown();
    }
    // Runs the quit page; every idle turn moves the clock by Step ms and
    // runs During with the time since the start. Answers how long the
    // window was on screen (-1: never).
    int Run(unsigned Step = 100, const std::function<void(unsigned)> &During = {})
    {
        const uint32_t start = win::GetTickCount();
        int shownFor = -1;
        WhileIdle(
            [&] {
                ShowUserQuitForm();
                return 0;
            },
            [&] {
                if (!IsUserQuitFormVisible())
                    return;
                shownFor = int(win::GetTickCount() - start);
                if (During)
                    During(shownFor);
                Clock.Advance(Step);
            },
            1000);
        EXPECT_FALSE(IsUserQuitFormVisible());
        return shownFor;
    }

private:
    std::string FOldInstall;
};

TEST_F(UserQuit, ThePageShowsForFiveSeconds)
{
    UseFakeBrowsers({{GAd, web::TFakePage{}}});
    bool silent = false;
    std::string first;
    int shown = Run(10, [&](unsigned) {
        silent = Fake->Options().Silent;
        for (const std::string &line : Fake->Log)
            if (line.rfind("navigate ", 0) == 0 && first.empty())
                first = line;
    });
    // on screen at 5000 ms, gone by 5500 ms (the clock moves 10 ms a turn)
    EXPECT_GE(shown, 5000);
    EXPECT_LE(shown, 5500);
    EXPECT_TRUE(silent);
    EXPECT_EQ(first, "navigate " + GAd);
}

TEST_F(UserQuit, APageThatDoesNotLoadEndsItAtOnce)
{
    web::TFakePage missing;
    missing.Status = 404;
    UseFakeBrowsers({{GAd, missing}});
    EXPECT_LT(Run(), 500);

    // an address the browser refuses to load
    std::ofstream(Dir.File("Urls.ini")) << "[URL]\r\nCloseAd=ftp://127.0.0.1/ad\r\n";
    EXPECT_EQ(Run(), -1);
}

TEST_F(UserQuit, APageThatClosesItselfEndsItThen)
{
    UseFakeBrowsers({{GAd, web::TFakePage{}}});
    bool closed = false;
    const int shown = Run(100, [&](unsigned At) {
        if (At >= 2000 && !closed) {
            closed = true;
            EXPECT_FALSE(Fake->PageCloses({})); // the page's own close is cancelled
        }
    });
    EXPECT_TRUE(closed);
    EXPECT_GE(shown, 2000);
    EXPECT_LT(shown, 2500);
}

TEST_F(UserQuit, AnEmptyAddressShowsNothing)
{
    UseFakeBrowsers({{GAd, web::TFakePage{}}});
    std::ofstream(Dir.File("Urls.ini")) << "[URL]\r\nCloseAd=  \r\n";
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(Fake, nullptr);
}

} // namespace
