// The home page frame on the browser control's fake engine: the URL table's
// home page behind the loading page, tool-bar states that follow the
// history and the load, addresses and links other than http and https
// refused, a second address dropped while the first is expanded, the
// background path, and a frame freed while its expansion still runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "ClientUtils.h"
#include "FormsKit.h"
#include "HomepageFra.h"
#include "HttpServer.h"
#include "OXToolBar.h"
#include "PageFrames.h"
#include "WebAutoLoginMgr.h"
#include "ZRBWebBrowser.h"
#include "vcl/ActnList.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Thread.h"
#include "web/FakeBrowser.h"
#include "web/WebBrowserControl.h"
#include "win/WinFiles.h"

using namespace vcl;
using namespace formstest;

namespace {

const std::string Home = "http://127.0.0.1:18080/Homepage.html";
const std::string HomeButton = "http://127.0.0.1:18080/HomePage.html";
const std::string GamePage = "http://127.0.0.1:18080/game.html";
const std::string ServicePage = "https://127.0.0.1:18443/service.html";

class HomepageFrame : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        FOldInstall = win::GetInstallDir();
        win::SetInstallDir(Install.Path());
        std::filesystem::create_directories(Install.File("Skin"));
        std::ofstream(Install.File("Skin/WebLoading.htm")) << "<html><body>loading</body></html>";
        std::ofstream(Install.File("Skin/Other.htm")) << "<html><body>other</body></html>";
        std::ofstream(Install.File("Urls.ini"))
            << "[URL]\r\nHomepage=" << Home << "\r\nHomePage=" << HomeButton << "\r\n";
        web::SetBrowserFactory([this] {
            auto b = std::make_unique<web::TFakeBrowser>(Install.Path());
            for (const std::string &url : {Home, HomeButton, GamePage, ServicePage})
                b->SetPage(url, {});
            Fake = b.get();
            return b;
        });
        Host = NewForm(640, 480);
    }
    void TearDown() override
    {
        delete Frame;
        Frame = nullptr;
        EXPECT_TRUE(WaitForWebAutoLogins(30000));
        win::SetInstallDir(FOldInstall);
        FormsFixture::TearDown();
    }

    void Open()
    {
        Frame = CreateForm<THomepageFrame>(Host);
        Frame->SetParent(Host);
        Frame->SetAlign(alClient);
        Frame->AutoLoginMgr()->Account = [] { return TAutoLoginAccount{10086, "DIGEST"}; };
        Frame->AutoLoginMgr()->HttpOptions.CaPem = kit::THttpServer::CaPem();
        Frame->OpenInDefaultBrowser = [this](const std::string &Url) {
            External.push_back(Url);
            return true;
        };
    }

    // Back, forward, stop, refresh, home: "1" enabled, "0" not, as the
    // tool bar's items show them.
    std::string States() const
    {
        std::string s;
        for (int i = 0; i < Frame->ToolBar->Items()->Count(); ++i)
            s += Frame->ToolBar->Items()->GetItem(i)->GetEnabled() ? '1' : '0';
        return s;
    }

    // The addresses the engine was told to navigate to.
    std::vector<std::string> Navigations() const
    {
        std::vector<std::string> out;
        for (const std::string &line : Fake->Log)
            if (line.rfind("navigate ", 0) == 0)
                out.push_back(line.substr(9));
        return out;
    }

    static bool Serve(const std::function<bool()> &Condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Condition() && std::chrono::steady_clock::now() < end)
            vcl::CheckSynchronize(20);
        return Condition();
    }

    kit::TempDir Install;
    TForm *Host = nullptr;
    THomepageFrame *Frame = nullptr;
    std::vector<std::string> External;

private:
    std::string FOldInstall;
};

TEST_F(HomepageFrame, OpensTheHomePageBehindTheLoadingPage)
{
    Open();
    const std::string loading = THomepageFrame::LoadingPageUrl();
    EXPECT_NE(loading.find("/Skin/WebLoading.htm"), std::string::npos);
    EXPECT_EQ(Navigations(), (std::vector<std::string>{loading, Home}));
    EXPECT_EQ(Fake->LocationURL(), Home);
    EXPECT_FALSE(Frame->Navigating());
    EXPECT_TRUE(Fake->Options().Silent);
    // the browser's 2-pixel border lies outside its panel
    const TRect r = Frame->WebBrowser->BoundsRect();
    EXPECT_EQ(r, TRect(-2, -2, Frame->WebBrowserPanel->Width() + 2, Frame->WebBrowserPanel->Height() + 2));
    EXPECT_EQ(Frame->ToolBar->NamePathStr(), "Custom.MainForm.HomepageToolBar");
    EXPECT_EQ(Frame->WebHomePageAction->Caption(), "主页");
}

TEST_F(HomepageFrame, ToolBarStatesFollowTheHistory)
{
    Open();
    // the loading page and the home page are two entries
    EXPECT_EQ(States(), "10011");
    Frame->WebBackAction->Execute();
    EXPECT_EQ(Fake->LocationURL(), THomepageFrame::LoadingPageUrl());
    EXPECT_EQ(States(), "01011");
    Frame->WebForwardAction->Execute();
    EXPECT_EQ(Fake->LocationURL(), Home);
    EXPECT_EQ(States(), "10011");

    // a load in progress: stop is on until it finishes or is stopped
    Fake->AutoFinish = false;
    Frame->Navigate(GamePage, false);
    EXPECT_EQ(States(), "10111");
    Fake->FinishLoad();
    Fake->FinishLoad();
    EXPECT_EQ(Fake->LocationURL(), GamePage);
    EXPECT_EQ(States(), "10011");
    Fake->ClickLink(ServicePage);
    Host->UpdateActions(); // the idle update
    EXPECT_EQ(States(), "10111");
    Frame->WebStopAction->Execute();
    EXPECT_EQ(Fake->LocationURL(), GamePage);
    EXPECT_EQ(States(), "10011");

    // going back past the start does nothing and raises nothing
    Fake->AutoFinish = true;
    for (int i = 0; i < 6; ++i)
        Frame->WebBackAction->Execute();
    EXPECT_EQ(States(), "01011");
    // the home button reads its own entry, anew
    std::ofstream(Install.File("Urls.ini"), std::ios::trunc) << "[URL]\r\nHomePage=" << HomeButton << "\r\n";
    Frame->WebHomePageAction->Execute();
    EXPECT_EQ(Fake->LocationURL(), HomeButton);
    EXPECT_EQ(States(), "10011");
}

TEST_F(HomepageFrame, OnlyHttpAndHttpsOpen)
{
    Open();
    const size_t before = Fake->Log.size();
    for (const char *url :
         {"ftp://127.0.0.1/a", "javascript:alert(1)", "file:///etc/hosts", "about:blank", "  ", "mailto:a@b.test",
          "http://127.0.0.1/a\x01"
          "b"})
        Frame->Navigate(url, false);
    for (const char *url : {"ftp://127.0.0.1/a", "file:///etc/hosts"})
        Frame->Navigate(url, true);
    EXPECT_EQ(Fake->Log.size(), before);
    EXPECT_TRUE(External.empty());
    EXPECT_FALSE(Frame->Navigating());

    // a page's own links: only http and https, never an installation file
    EXPECT_FALSE(Fake->ClickLink("ftp://127.0.0.1/a"));
    EXPECT_FALSE(Fake->ClickLink(web::LocalFileUrl(win::GetInstallDir() + "Skin/Other.htm")));
    EXPECT_FALSE(Fake->ClickLink("file:///etc/hosts"));
    EXPECT_EQ(Fake->LocationURL(), Home);
    EXPECT_TRUE(Fake->ClickLink(GamePage));
    EXPECT_EQ(Fake->LocationURL(), GamePage);
}

TEST_F(HomepageFrame, InTheBackgroundTheDefaultBrowserOpensTheAddress)
{
    Open();
    const size_t before = Fake->Log.size();
    Frame->Navigate(" https://127.0.0.1:18443/service.html?page=2 ", true);
    EXPECT_EQ(External, (std::vector<std::string>{"https://127.0.0.1:18443/service.html?page=2"}));
    // the home page keeps what it shows
    EXPECT_EQ(Fake->Log.size(), before);
    EXPECT_EQ(Fake->LocationURL(), Home);
}

// The default browser gets its address on its command line, which every
// program of the machine may read: the player's id and password digest
// never go there, whatever the caller asked for.
TEST_F(HomepageFrame, AnAddressWithCredentialsOpensOnlyInTheEmbeddedBrowser)
{
    Open();
    for (const char *url : {" https://127.0.0.1:18443/service.html?u={UserID}&p={Password} ",
                            "https://127.0.0.1:18443/msg.html?p={password}", "https://127.0.0.1:18443/u?{userid}"}) {
        SCOPED_TRACE(url);
        Frame->Navigate(url, true);
        EXPECT_FALSE(Frame->InBackground());
        EXPECT_FALSE(Frame->Navigating());
    }
    EXPECT_TRUE(External.empty());
    EXPECT_EQ(Navigations().back(), "https://127.0.0.1:18443/u?10086");
    const std::vector<std::string> all = Navigations();
    EXPECT_NE(std::find(all.begin(), all.end(), "https://127.0.0.1:18443/service.html?u=10086&p=DIGEST"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "https://127.0.0.1:18443/msg.html?p=DIGEST"), all.end());
    // the navigator of the main window's home page does the same
    ASSERT_TRUE(HomepageNavigator);
    External.clear();
    OpenUrlInHomepage("https://127.0.0.1:18443/center.html?p={Password}", true);
    EXPECT_TRUE(External.empty());
    EXPECT_EQ(Fake->LocationURL(), "https://127.0.0.1:18443/center.html?p=DIGEST");
    // credentials never go into an http address: nothing opens
    Frame->Navigate("http://127.0.0.1:18080/service.html?u={UserID}", true);
    EXPECT_TRUE(External.empty());
    EXPECT_EQ(Navigations().back(), THomepageFrame::LoadingPageUrl());
    EXPECT_FALSE(Frame->Navigating());
}

TEST_F(HomepageFrame, ASecondAddressDuringAnExpansionIsDroppedAndAFailedOneLeavesTheLoadingPage)
{
    auto server = std::make_unique<kit::THttpServer>(true);
    kit::THttpAnswer held;
    held.Body = std::string(410, 'x');
    held.DelayMs = 60000;
    server->Answer("/auto", held);
    Open();
    Frame->Navigate(server->Url("/auto?r={RandomID}&u={UserID}"), false);
    EXPECT_TRUE(Frame->Navigating());
    EXPECT_EQ(Fake->LocationURL(), THomepageFrame::LoadingPageUrl());
    const size_t before = Fake->Log.size();
    Frame->Navigate(GamePage, false);
    Frame->WebHomePageAction->Execute();
    EXPECT_EQ(Fake->Log.size(), before);
    ASSERT_TRUE(Serve([&] { return server->Count("/auto") == 1; }));

    // the web side goes away mid-answer: the expansion fails, the loading
    // page stays and the frame takes addresses again
    server.reset();
    ASSERT_TRUE(Serve([&] { return !Frame->Navigating(); }));
    EXPECT_EQ(Fake->LocationURL(), THomepageFrame::LoadingPageUrl());
    Frame->Navigate(GamePage, false);
    EXPECT_EQ(Fake->LocationURL(), GamePage);
}

TEST_F(HomepageFrame, AFrameFreedDuringItsExpansionIsNeverCalled)
{
    kit::THttpServer server(true);
    kit::THttpAnswer held;
    held.Body = std::string(410, 'x');
    held.DelayMs = 60000;
    server.Answer("/auto", held);
    Open();
    Frame->Navigate(server.Url("/auto?r={RandomID}&u={UserID}"), false);
    ASSERT_TRUE(Serve([&] { return server.Count("/auto") == 1; }));
    EXPECT_EQ(WebAutoLoginThreads(), 1);
    delete Frame;
    Frame = nullptr;
    EXPECT_TRUE(WaitForWebAutoLogins(30000));
    // nothing queued for the freed frame runs into it
    vcl::CheckSynchronize(0);
    Pump();
}

TEST_F(HomepageFrame, IsPageKindZeroAndTakesTheShellsAddresses)
{
    Frame = dynamic_cast<THomepageFrame *>(MakePageFrame(0, Host));
    ASSERT_TRUE(Frame);
    Frame->OpenInDefaultBrowser = [this](const std::string &Url) {
        External.push_back(Url);
        return true;
    };
    EXPECT_EQ(Fake->LocationURL(), Home);
    OpenUrlInHomepage("  " + GamePage + " ", false);
    EXPECT_EQ(Fake->LocationURL(), GamePage);
    OpenUrlInHomepage(ServicePage, true);
    EXPECT_EQ(External, (std::vector<std::string>{ServicePage}));
    // a refused address goes nowhere, not to the default browser either
    OpenUrlInHomepage("ftp://127.0.0.1/a", false);
    EXPECT_EQ(External.size(), 1u);
    EXPECT_EQ(Fake->LocationURL(), GamePage);
    // once the frame is gone the shell's addresses go elsewhere
    delete Frame;
    Frame = nullptr;
    EXPECT_FALSE(HomepageNavigator);
}

TEST_F(HomepageFrame, ZRBBrowserOptions)
{
    auto *browser = new TZRBWebBrowser(Host);
    browser->SetParent(Host);
    web::TFakeBrowser *engine = Fake;
    // scripting off, images on by default; the options only restrict
    EXPECT_FALSE(engine->Options().Scripting);
    EXPECT_TRUE(engine->Options().ShowImages);
    browser->UIProperties()->EnableScripting = true;
    browser->UIProperties()->ShowImages = false;
    browser->UIProperties()->Apply();
    EXPECT_TRUE(engine->Options().Scripting);
    EXPECT_FALSE(engine->Options().ShowImages);

    // the stored address until loaded, then the location
    browser->SetURL(GamePage);
    EXPECT_EQ(browser->URL(), GamePage);
    EXPECT_EQ(engine->LocationURL(), "");
    browser->Loaded();
    EXPECT_EQ(browser->URL(), GamePage);
    // the page's scroll bars are hidden unless enabled
    EXPECT_EQ(engine->BodyAttributes["scroll"], "no");
    browser->SetURL("");
    EXPECT_EQ(engine->LocationURL(), "about:blank");

    // without its own context menu the page never sees the right button
    const size_t before = engine->Log.size();
    browser->Perform(win::WM_RBUTTONDOWN, 0, win::MAKELPARAM(5, 5));
    browser->Perform(win::WM_RBUTTONUP, 0, win::MAKELPARAM(5, 5));
    EXPECT_EQ(engine->Log.size(), before);
    browser->UIProperties()->EnableContextMenu = true;
    browser->Perform(win::WM_RBUTTONDOWN, 0, win::MAKELPARAM(5, 5));
    EXPECT_GT(engine->Log.size(), before);
}

} // namespace
