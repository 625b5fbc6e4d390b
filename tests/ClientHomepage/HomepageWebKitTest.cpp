// The home page frame on the real engine under a private X server, with the
// demo web site served by the demo web server on loopback: the home page
// behind the loading page, the history on the tool bar, and an auto-login
// address whose random id comes from the demo endpoint. Skipped without
// Xvfb or the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "DemoWebServer.h"
#include "FormsKit.h"
#include "HomepageFra.h"
#include "OXToolBar.h"
#include "WebAutoLoginMgr.h"
#include "Xvfb.h"
#include "vcl/ActnList.h"
#include "vcl/Thread.h"
#include "web/WebBrowserControl.h"
#include "web/webkit/WebKitBrowser.h"
#include "win/WinFiles.h"

using namespace vcl;
using namespace formstest;

namespace {

// Bound of a wait for the engine; generous for a loaded machine.
constexpr int EngineWaitMs = 30000;

class HomepageOnTheEngine : public FormsFixture
{
protected:
    static void SetUpTestSuite()
    {
        ::setenv("NO_AT_BRIDGE", "1", 1);
        Display = new kit::TXvfb();
    }
    static void TearDownTestSuite()
    {
        delete Display;
        Display = nullptr;
    }

    void SetUp() override
    {
        FormsFixture::SetUp();
        if (!Display->Ok() || !web::WebKitAvailable())
            GTEST_SKIP() << "no X server for the engine";
        std::string error;
        ASSERT_TRUE(Site.Start(0, error)) << error;
        FOldInstall = win::GetInstallDir();
        win::SetInstallDir(Install.Path());
        std::filesystem::create_directories(Install.File("Skin"));
        std::ofstream(Install.File("Skin/WebLoading.htm")) << "<html><body>loading</body></html>";
        std::ofstream(Install.File("Urls.ini")) << "[URL]\r\nHomepage=" << Page("/Homepage.html") << "\r\n";
        web::SetBrowserFactory([this] {
            web::TWebKitConfig config;
            config.LocalRoot = Install.Path();
            config.Width = 400;
            config.Height = 300;
            return web::CreateWebKitBrowser(config);
        });
    }
    void TearDown() override
    {
        delete Frame;
        Frame = nullptr;
        web::WebKitProcessEvents();
        EXPECT_TRUE(WaitForWebAutoLogins(30000));
        if (!FOldInstall.empty())
            win::SetInstallDir(FOldInstall);
        Site.Stop();
        FormsFixture::TearDown();
    }

    std::string Page(const std::string &Path) const { return "http://127.0.0.1:" + std::to_string(Site.Port()) + Path; }
    web::TBrowser *Engine() const { return Frame->WebBrowser->Browser(); }
    // Runs the engine and the user-interface thread's queue until a page
    // has loaded at Url (after the loads counted so far).
    bool Shows(const std::string &Url)
    {
        const size_t seen = Loaded.size();
        return web::WebKitRunUntil(
            [&] {
                vcl::CheckSynchronize(0);
                for (size_t i = seen; i < Loaded.size(); ++i)
                    if (Loaded[i] == Url)
                        return Engine()->LocationURL() == Url;
                return false;
            },
            EngineWaitMs);
    }
    void Open()
    {
        TForm *host = NewForm(640, 480);
        Frame = CreateForm<THomepageFrame>(host);
        Frame->SetParent(host);
        Frame->SetAlign(alClient);
        Frame->WebBrowser->OnDocumentComplete = [this](TObject *, const std::string &Url) { Loaded.push_back(Url); };
    }
    std::string States() const
    {
        std::string s;
        for (int i = 0; i < Frame->ToolBar->Items()->Count(); ++i)
            s += Frame->ToolBar->Items()->GetItem(i)->GetEnabled() ? '1' : '0';
        return s;
    }

    static kit::TXvfb *Display;
    kit::TempDir Install;
    demo::TDemoWebServer Site{GH_DEMO_SITE_DIR};
    THomepageFrame *Frame = nullptr;
    std::vector<std::string> Loaded; // documents the engine completed

private:
    std::string FOldInstall;
};

kit::TXvfb *HomepageOnTheEngine::Display = nullptr;

TEST_F(HomepageOnTheEngine, BrowsesTheDemoSiteWithItsHistoryOnTheToolBar)
{
    // the home page is opened while the loading page may still be on its
    // way, so only the home page is sure to be in the history
    Open();
    ASSERT_TRUE(Engine());
    ASSERT_TRUE(web::WebKitRunUntil(
        [&] {
            return std::count(Loaded.begin(), Loaded.end(), Page("/Homepage.html")) == 1 &&
                   Engine()->LocationURL() == Page("/Homepage.html");
        },
        EngineWaitMs));
    Frame->UpdateToolBar();
    EXPECT_EQ(States().substr(1), "0011");

    Frame->Navigate(Page("/WebGame.html"), false);
    ASSERT_TRUE(Shows(Page("/WebGame.html")));
    Frame->UpdateToolBar();
    EXPECT_EQ(States(), "10011");
    Frame->WebBackAction->Execute();
    ASSERT_TRUE(Shows(Page("/Homepage.html")));
    Frame->UpdateToolBar();
    EXPECT_EQ(States().substr(1), "1011");
    Frame->WebForwardAction->Execute();
    ASSERT_TRUE(Shows(Page("/WebGame.html")));
    Frame->UpdateToolBar();
    EXPECT_EQ(States(), "10011");

    // nothing but http and https is opened
    Frame->Navigate("file:///etc/hosts", false);
    Frame->Navigate("javascript:alert(1)", false);
    EXPECT_FALSE(Frame->Navigating());
    EXPECT_EQ(Engine()->LocationURL(), Page("/WebGame.html"));

    // the auto-login endpoint hands out the random array; the page is then
    // opened with the 20-character id picked out of it
    Frame->Navigate(Page("/AutoLogin?r={RandomID}"), false);
    ASSERT_TRUE(web::WebKitRunUntil(
        [&] {
            vcl::CheckSynchronize(0);
            return !Frame->Navigating() && !Loaded.empty() && Loaded.back().rfind(Page("/AutoLogin?r="), 0) == 0;
        },
        EngineWaitMs));
    EXPECT_EQ(Loaded.back().size(), Page("/AutoLogin?r=").size() + 20);
    EXPECT_EQ(Engine()->LocationURL(), Loaded.back());
}

} // namespace
