// The engine-neutral side of the browser control: which addresses load, and
// the fake engine keeping the events' order and rules.
#include <gtest/gtest.h>

#include <fstream>

#include "TestUtil.h"
#include "web/FakeBrowser.h"

namespace {

// Checks address by address what the browser control may load: web pages, about:blank, and
// existing files inside the installation folder. The scheme is matched without regard to case, a
// query or fragment after a file's name is ignored, and a host other than localhost is refused.
TEST(BrowserRulesTest, OnlyWebPagesAndTheInstallationsOwnFilesLoad)
{
    kit::TempDir root, outside;
    std::ofstream(root.File("intro.html")) << "<html></html>";
    std::ofstream(outside.File("other.html")) << "<html></html>";
    const std::string page = root.Path() + "/intro.html";
    struct TCase
    {
        std::string Url;
        bool Allowed;
    };
    const TCase cases[] = {
        {"http://127.0.0.1/", true},
        {"HTTPS://example.invalid/a?b", true},
        {"about:blank", true},
        {"file://" + page, true},
        {"file://localhost" + page, true},
        {web::LocalFileUrl(page), true},
        {"file://" + page + "?x=1#top", true},
        {"file://" + root.Path() + "/../" + outside.Path().substr(outside.Path().rfind('/') + 1) + "/other.html", false},
        {"file://" + outside.Path() + "/other.html", false},
        {"file://" + root.Path() + "/missing.html", false},
        {"file://" + root.Path(), false},
        {"file://otherhost" + page, false},
        {"file://" + root.Path() + "/intro%00.html", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"ftp://127.0.0.1/", false},
        {"about:config", false},
        {"http://127.0.0.1/\n", false},
        {"", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Url);
        // Both functions get the same address and must agree on it.
        EXPECT_EQ(web::IsAllowedPage(c.Url, root.Path()), c.Allowed);
        EXPECT_EQ(web::IsAllowedPageUtf8(c.Url, root.Path()), c.Allowed);
    }
    // Backslashes as the program writes its paths.
    std::string backslashed = "file://" + page;
    for (char &ch : backslashed)
        if (ch == '/')
            ch = '\\';
    // The loop also turned the two slashes of the scheme. The first seven characters are put back,
    // so only the path keeps its backslashes.
    backslashed.replace(0, 7, "file://");
    EXPECT_TRUE(web::IsAllowedPage(backslashed, root.Path()));
    // Without a local folder no file loads.
    EXPECT_FALSE(web::IsAllowedPage("file://" + page, ""));
}

// A blank becomes %20 and # becomes %23. Left as it is, the # would begin a fragment and the
// address would name the file "a b". The last check takes the address back through the page rule,
// which has to decode it to find the file.
TEST(BrowserRulesTest, LocalFileUrlEncodesThePath)
{
    kit::TempDir root;
    std::ofstream(root.File("a b#c.html")) << "x";
    const std::string url = web::LocalFileUrl(root.Path() + "/a b#c.html");
    EXPECT_EQ(url.substr(0, 8), "file:///");
    EXPECT_NE(url.find("a%20b%23c.html"), std::string::npos) << url;
    EXPECT_TRUE(web::IsAllowedPage(url, root.Path()));
}

// The handlers write each event as a line of text, so a test can compare the whole sequence at
// once. Addresses containing "blocked" are cancelled before they load.
class FakeBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Browser.OnBeforeNavigate = [this](web::TBrowser &, const std::string &Url, bool &Cancel) {
            Events.push_back("before " + Url);
            Cancel = Url.find("blocked") != std::string::npos;
        };
        Browser.OnNavigateComplete = [this](web::TBrowser &, const std::string &Url) {
            Events.push_back("navigated " + Url);
        };
        Browser.OnDocumentComplete = [this](web::TBrowser &B, const std::string &Url) {
            EXPECT_EQ(B.ReadyState(), web::TReadyState::Complete);
            Events.push_back("document " + Url);
        };
        Browser.OnDownloadComplete = [this](web::TBrowser &) { Events.push_back("download"); };
        Browser.OnNavigateError = [this](web::TBrowser &, const std::string &Url, int Status, bool &Cancel) {
            Events.push_back("error " + std::to_string(Status) + " " + Url);
            // Read when the error occurs, so a test can change the answer between two loads.
            Cancel = CancelErrors;
        };
        Browser.SetPage("http://a/", {});
        Browser.SetPage("http://b/", {});
    }

    web::TFakeBrowser Browser;
    std::vector<std::string> Events;
    bool CancelErrors = true;
};

TEST_F(FakeBrowserTest, ALoadRaisesItsEventsInOrder)
{
    EXPECT_EQ(Browser.ReadyState(), web::TReadyState::Uninitialized);
    // Holds the load open until FinishLoad, so that the Loading state can be seen.
    Browser.AutoFinish = false;
    ASSERT_TRUE(Browser.Navigate("http://a/"));
    EXPECT_EQ(Browser.ReadyState(), web::TReadyState::Loading);
    ASSERT_TRUE(Browser.FinishLoad());
    // No load is pending any more, so a second finish reports false and adds no events.
    EXPECT_FALSE(Browser.FinishLoad());
    EXPECT_EQ(Events, (std::vector<std::string>{"before http://a/", "navigated http://a/", "document http://a/",
                                                "download"}));
    EXPECT_EQ(Browser.LocationURL(), "http://a/");
}

// The two addresses stop at different points. The blocked one raises the before event and is
// cancelled by the handler, while the javascript one is refused without raising any event.
TEST_F(FakeBrowserTest, CancelledAndRefusedAddressesLoadNothing)
{
    EXPECT_FALSE(Browser.ClickLink("http://blocked/"));
    EXPECT_FALSE(Browser.Navigate("javascript:alert(1)"));
    EXPECT_EQ(Events, std::vector<std::string>{"before http://blocked/"});
    EXPECT_EQ(Browser.LocationURL(), "");
}

// On a failure the error event takes the place of the navigated and document events, but the
// download event still comes. The handler's Cancel then decides the location: set, the old page
// stays; not set, the location moves to the failed address.
TEST_F(FakeBrowserTest, AFailedLoadRaisesNavigateErrorAndKeepsTheOldPage)
{
    Browser.Navigate("http://a/");
    Events.clear();
    Browser.Navigate("http://missing/");
    EXPECT_EQ(Events, (std::vector<std::string>{"before http://missing/", "error 404 http://missing/", "download"}));
    EXPECT_EQ(Browser.LocationURL(), "http://a/");
    CancelErrors = false;
    Browser.Navigate("http://missing/");
    EXPECT_EQ(Browser.LocationURL(), "http://missing/");
}

// With a and b visited, one step back reaches a and one forward returns to b. A step past either
// end returns false.
TEST_F(FakeBrowserTest, HistoryGoesBackAndForward)
{
    EXPECT_FALSE(Browser.GoBack());
    Browser.Navigate("http://a/");
    Browser.Navigate("http://b/");
    ASSERT_TRUE(Browser.GoBack());
    EXPECT_EQ(Browser.LocationURL(), "http://a/");
    EXPECT_FALSE(Browser.GoBack());
    ASSERT_TRUE(Browser.GoForward());
    EXPECT_EQ(Browser.LocationURL(), "http://b/");
    EXPECT_FALSE(Browser.GoForward());
}

TEST_F(FakeBrowserTest, WindowClosingCarriesTheFieldsAndCanBeCancelled)
{
    web::TFakePage intro;
    intro.Values["RushLevelID"] = "3";
    Browser.SetPage("http://a/intro", intro);
    Browser.Navigate("http://a/intro");
    web::TPageFields seen;
    // The handler captures this by reference, so changing it later makes the same handler allow
    // the close.
    bool cancel = true;
    Browser.OnWindowClosing = [&](web::TBrowser &, const web::TPageFields &Fields, bool &Cancel) {
        seen = Fields;
        Cancel = cancel;
    };
    // The handler still receives the fields when it cancels, and the page stays with its values.
    EXPECT_FALSE(Browser.PageCloses({{"RushLevelID", "3"}}));
    EXPECT_EQ(seen.at("RushLevelID"), "3");
    EXPECT_EQ(Browser.LocationURL(), "http://a/intro");
    EXPECT_EQ(Browser.ElementValue("RushLevelID"), "3");
    cancel = false;
    EXPECT_TRUE(Browser.PageCloses({}));
    // A close that is allowed leaves a blank page, not the one visited before.
    EXPECT_EQ(Browser.LocationURL(), "about:blank");
}

TEST_F(FakeBrowserTest, PaintsThePageColourIntoOurPixels)
{
    // Two rows of four pixels at four bytes each, which gives the 16 bytes per row passed to
    // Paint.
    uint8_t pixels[4 * 4 * 2] = {};
    // No page has been loaded yet, so there is nothing to paint.
    EXPECT_FALSE(Browser.Paint(pixels, 4, 2, 16));
    web::TFakePage red;
    red.Colour = 0xFFFF0000;
    Browser.SetPage("http://red/", red);
    // One pixel narrower than the buffer, so the last pixel of each row lies outside the view.
    Browser.SetSize(3, 2);
    Browser.Navigate("http://red/");
    ASSERT_TRUE(Browser.Paint(pixels, 4, 2, 16));
    // The colour 0xFFFF0000 is opaque red and is stored blue first: byte 0 is blue, byte 2 red,
    // byte 3 alpha.
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[2], 0xFF);
    EXPECT_EQ(pixels[3], 0xFF);
    EXPECT_EQ(pixels[3 * 4 + 2], 0); // outside the view's width
}

} // namespace
