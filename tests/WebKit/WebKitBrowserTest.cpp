// The WebKitGTK engine on a private X server: pages from the loopback
// server reach our pixels, links can be refused, errors and new-window
// requests arrive as events, a local page's close request carries its
// fields, and typed text lands in a field. The engine's first page costs
// about half a second, so each test covers one page's story.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "HttpServer.h"
#include "Pump.h"
#include "TestUtil.h"
#include "Xvfb.h"
#include "web/webkit/WebKitBrowser.h"
#include "win/WinFont.h"
#include "win/WinUser.h"
#include "win/WinWaitSource.h"

// after the window system: its TRUE and FALSE are constants, not macros
#include <glib.h>

namespace {

// Bound of a wait for the engine; generous for a loaded machine.
constexpr int EngineWaitMs = 30000;
constexpr int ViewWidth = 400, ViewHeight = 300;

class TDisplay : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ::setenv("NO_AT_BRIDGE", "1", 1);
        Server = std::make_unique<kit::TXvfb>();
    }
    void TearDown() override { Server.reset(); }
    std::unique_ptr<kit::TXvfb> Server;
};

TDisplay *const Display = static_cast<TDisplay *>(::testing::AddGlobalTestEnvironment(new TDisplay));

// B G R A of the pixel at (X, Y) of a view-sized frame.
uint32_t PixelAt(const std::vector<uint8_t> &Frame, int X, int Y)
{
    const uint8_t *p = Frame.data() + (static_cast<size_t>(Y) * ViewWidth + X) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// A process that matches fonts through our font layer and shows a page with
// text in the engine ends with exit code 0: at exit the font layer must not
// finalise fontconfig under the caches the engine's toolkit still holds.
// (A death-test suite runs first, so the engine is not yet up in the parent
// that forks.)
TEST(WebKitExitDeathTest, OurFontsAndTheEngineInOneProcessExitCleanly)
{
    if (!Display->Server->Ok())
        GTEST_SKIP() << "no X server for the engine";
    GTEST_FLAG_SET(death_test_style, "fast");
    kit::TempDir root;
    std::ofstream(root.File("text.html")) << "<html><body><p>Some text in a font</p></body></html>";
    const std::string url = web::LocalFileUrl(root.Path() + "/text.html");
    EXPECT_EXIT(
        {
            win::TFontMatch match;
            win::MatchFont("Sans", false, false, 0, match);
            if (!web::WebKitAvailable())
                std::_Exit(3);
            web::TWebKitConfig config;
            config.LocalRoot = root.Path();
            std::unique_ptr<web::TBrowser> browser = web::CreateWebKitBrowser(config);
            bool done = false;
            browser->OnDocumentComplete = [&](web::TBrowser &, const std::string &) { done = true; };
            if (!browser->Navigate(url) ||
                !web::WebKitRunUntil([&] { return done && browser->FrameCount() > 0; }, EngineWaitMs))
                std::_Exit(4);
            win::MatchFont("Serif", true, false, 0, match);
            browser.reset();
            web::WebKitProcessEvents();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

class WebKitBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Display->Server->Ok() || !web::WebKitAvailable())
            GTEST_SKIP() << "no X server for the engine";
        web::TWebKitConfig config;
        config.LocalRoot = Root.Path();
        config.Width = ViewWidth;
        config.Height = ViewHeight;
        Browser = web::CreateWebKitBrowser(config);
        ASSERT_TRUE(Browser);
        Browser->OnDocumentComplete = [this](web::TBrowser &, const std::string &Url) {
            Events.push_back("document " + Url);
            ++Documents;
        };
        Browser->OnNavigateError = [this](web::TBrowser &, const std::string &Url, int Status, bool &Cancel) {
            Events.push_back("error " + std::to_string(Status) + " " + Url);
            Cancel = true;
        };
    }

    void TearDown() override
    {
        Browser.reset();
        web::WebKitProcessEvents();
    }

    // Navigates and waits for the document.
    void Load(const std::string &Url)
    {
        const int before = Documents;
        ASSERT_TRUE(Browser->Navigate(Url));
        ASSERT_TRUE(web::WebKitRunUntil([&] { return Documents > before; }, EngineWaitMs)) << Url;
    }

    std::vector<uint8_t> Frame()
    {
        std::vector<uint8_t> f(static_cast<size_t>(ViewWidth) * ViewHeight * 4);
        Browser->Paint(f.data(), ViewWidth, ViewHeight, ViewWidth * 4);
        return f;
    }

    // Waits until the frame's pixel at (X, Y) is Rgb.
    bool ShowsColour(int X, int Y, uint32_t Rgb)
    {
        return web::WebKitRunUntil([&] { return Browser->FrameCount() > 0 && PixelAt(Frame(), X, Y) == Rgb; },
                                   EngineWaitMs);
    }

    void Click(int X, int Y)
    {
        Browser->MouseMove(X, Y, 0);
        Browser->MouseDown(web::TMouseButton::Left, X, Y, 0);
        Browser->MouseUp(web::TMouseButton::Left, X, Y, 0);
    }

    kit::TempDir Root;
    std::unique_ptr<web::TBrowser> Browser;
    std::vector<std::string> Events;
    int Documents = 0;
};

// The engine's main context is served from the thread's message wait: work
// due now answers no wait, and a source another thread adds (as the
// engine's helper threads do) ends a sleep that no timer of ours ends, and
// runs from the thread's message loop.
TEST_F(WebKitBrowserTest, TheMessageWaitSleepsUntilTheEngineHasWork)
{
    std::vector<pollfd> fds;
    const guint idle = g_idle_add(+[](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    EXPECT_EQ(web::WebKitPrepareWait(fds), 0);
    g_source_remove(idle);
    while (web::WebKitProcessEvents()) {
    }
    fds.clear();
    web::WebKitPrepareWait(fds);
    ASSERT_FALSE(fds.empty()); // the context's own wake-up at least
    // a source another thread adds makes one of them readable at once
    std::thread([] { g_idle_add(+[](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr); }).join();
    EXPECT_GT(poll(fds.data(), fds.size(), 0), 0);
    while (web::WebKitProcessEvents()) {
    }

    win::TWaitSource source;
    source.Prepare = &web::WebKitPrepareWait;
    source.Dispatch = [] { return web::WebKitProcessEvents(); };
    win::SetQueueWaitSource(source);
    std::atomic<bool> ran{false}, gaveUp{false};
    const win::DWORD self = win::GetCurrentThreadId();
    std::thread other([&] {
        g_idle_add(+[](gpointer Ran) -> gboolean {
            static_cast<std::atomic<bool> *>(Ran)->store(true);
            return G_SOURCE_REMOVE;
        }, &ran);
        if (!kit::WaitUntil([&] { return ran.load(); })) {
            gaveUp = true;
            win::WakeThread(self);
        }
    });
    win::MSG m;
    while (!ran && !gaveUp)
        if (!win::PeekMessageA(&m, nullptr, 0, 0, win::PM_REMOVE))
            win::WaitMessage();
    other.join();
    win::SetQueueWaitSource({});
    EXPECT_TRUE(ran);
}

TEST_F(WebKitBrowserTest, ALoopbackPageReachesOurPixelsAndItsRequestsAreDecidedByUs)
{
    kit::THttpServer server;
    kit::THttpAnswer page;
    page.Body = R"(<html><body style="margin:0;background:#ff0000">
<a href="/next" style="position:absolute;left:0;top:0;width:200px;height:100px;background:#0000ff">next</a>
<a href="/popup" target="_blank" style="position:absolute;left:0;top:150px;width:200px;height:100px;background:#00ff00">new</a>
<p id="msg" style="position:absolute;left:250px;top:0">Hello there</p></body></html>)";
    server.Answer("/red", page);
    std::vector<std::string> asked, newWindows;
    Browser->OnBeforeNavigate = [&](web::TBrowser &, const std::string &Url, bool &Cancel) {
        asked.push_back(Url);
        Cancel = Url.find("/next") != std::string::npos;
    };
    Browser->OnNewWindow = [&](web::TBrowser &, const std::string &Url) { newWindows.push_back(Url); };

    Load(server.Url("/red"));
    EXPECT_EQ(Browser->ReadyState(), web::TReadyState::Complete);
    EXPECT_EQ(Browser->LocationURL(), server.Url("/red"));
    EXPECT_TRUE(ShowsColour(350, 250, 0xFF0000));
    EXPECT_TRUE(ShowsColour(50, 50, 0x0000FF));
    EXPECT_EQ(Browser->ElementText("msg"), "Hello there");
    EXPECT_EQ(Browser->ElementText("nothing"), std::nullopt);

    // A link the host refuses is never fetched.
    Click(50, 50);
    ASSERT_TRUE(web::WebKitRunUntil([&] { return asked.size() == 2; }, EngineWaitMs));
    EXPECT_EQ(asked[1], server.Url("/next"));
    // A new-window link only becomes the event.
    Click(50, 200);
    ASSERT_TRUE(web::WebKitRunUntil([&] { return !newWindows.empty(); }, EngineWaitMs));
    EXPECT_EQ(newWindows[0], server.Url("/popup"));
    EXPECT_EQ(server.Count("/next"), 0);
    EXPECT_EQ(server.Count("/popup"), 0);
    EXPECT_EQ(Browser->LocationURL(), server.Url("/red"));

    // An error status raises navigate-error; cancelling it keeps the page.
    ASSERT_TRUE(Browser->Navigate(server.Url("/missing")));
    ASSERT_TRUE(web::WebKitRunUntil([&] { return !Events.empty() && Events.back().rfind("error", 0) == 0; },
                                    EngineWaitMs));
    EXPECT_EQ(Events.back(), "error 404 " + server.Url("/missing"));
    // Addresses outside the rules never start.
    EXPECT_FALSE(Browser->Navigate("javascript:alert(1)"));
    EXPECT_FALSE(Browser->Navigate("file:///etc/passwd"));
    EXPECT_FALSE(Browser->Navigate("data:text/html,x"));
}

TEST_F(WebKitBrowserTest, ALocalPageClosingHandsOverItsFieldsAndTypedText)
{
    std::ofstream(Root.File("intro.html")) << R"html(<html><body style="margin:0">
<input name="who" onfocus="document.getElementsByName('state')[0].value = 'focused'" style="position:absolute;left:10px;top:10px;width:200px;height:30px">
<input type="hidden" name="RushLevelID" value="3">
<input type="hidden" name="state" value="">
<button id="close" onclick="window.close()" style="position:absolute;left:10px;top:100px;width:200px;height:50px">close</button>
</body></html>)html";
    const std::string url = web::LocalFileUrl(Root.Path() + "/intro.html");
    std::vector<web::TPageFields> closing;
    bool cancel = true;
    Browser->OnWindowClosing = [&](web::TBrowser &, const web::TPageFields &Fields, bool &Cancel) {
        closing.push_back(Fields);
        Cancel = cancel;
    };
    Load(url);

    Browser->SetFocus(true);
    Click(100, 25);
    ASSERT_TRUE(web::WebKitRunUntil([&] { return Browser->ElementValue("state") == "focused"; }, EngineWaitMs));
    Browser->TypeText("hello");
    ASSERT_TRUE(web::WebKitRunUntil([&] { return Browser->ElementValue("who") == "hello"; }, EngineWaitMs))
        << Browser->ElementValue("who").value_or("(none)");

    Click(100, 125);
    ASSERT_TRUE(web::WebKitRunUntil([&] { return closing.size() == 1; }, EngineWaitMs));
    EXPECT_EQ(closing[0].at("RushLevelID"), "3");
    EXPECT_EQ(closing[0].at("who"), "hello");
    // Cancelled: the page stays.
    web::WebKitRunUntil([] { return false; }, 200);
    EXPECT_EQ(Browser->LocationURL(), url);
    EXPECT_EQ(Browser->ElementValue("RushLevelID"), "3");

    cancel = false;
    Click(100, 125);
    ASSERT_TRUE(web::WebKitRunUntil([&] { return Browser->LocationURL() == "about:blank"; }, EngineWaitMs));
    EXPECT_EQ(closing.size(), 2u);
}

// The engine draws its pages without loading a GL driver into our process
// (the views show only as our pixels): no Mesa driver, no LLVM.
TEST_F(WebKitBrowserTest, APageShowsWithoutAGlDriverInOurProcess)
{
    std::ofstream(Root.File("green.html")) << "<html><body style='margin:0;background:#00ff00'></body></html>";
    Load(web::LocalFileUrl(Root.Path() + "/green.html"));
    EXPECT_TRUE(ShowsColour(10, 10, 0x00FF00));
    std::stringstream maps;
    maps << std::ifstream("/proc/self/maps").rdbuf();
    for (const char *gl : {"libGLX_mesa", "libEGL_mesa", "_dri.so", "libLLVM", "libgallium"})
        EXPECT_EQ(maps.str().find(gl), std::string::npos) << gl << " is mapped";
}

// The web processes this process started that are still running.
int OwnWebProcesses()
{
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...: the name may hold spaces, so read after
        // its closing parenthesis
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        long parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && state != 'Z' &&
            line.compare(open + 1, close - open - 1, "WebKitWebProces") == 0)
            ++count;
    }
    return count;
}

// Every view of the process shares one web process, whatever its page's
// origin: each of its own cost the engine's start again. Each page still
// shows its own document, and one view going leaves the other working.
TEST_F(WebKitBrowserTest, ViewsShareOneWebProcessAndEachKeepsItsOwnPage)
{
    kit::THttpServer server;
    kit::THttpAnswer blue;
    blue.Body = "<html><body style='margin:0;background:#0000ff'></body></html>";
    server.Answer("/blue", blue);
    std::ofstream(Root.File("green.html")) << "<html><body style='margin:0;background:#00ff00'></body></html>";
    Load(web::LocalFileUrl(Root.Path() + "/green.html"));

    web::TWebKitConfig config;
    config.LocalRoot = Root.Path();
    config.Width = ViewWidth;
    config.Height = ViewHeight;
    std::unique_ptr<web::TBrowser> second = web::CreateWebKitBrowser(config);
    ASSERT_TRUE(second);
    bool loaded = false;
    second->OnDocumentComplete = [&](web::TBrowser &, const std::string &) { loaded = true; };
    ASSERT_TRUE(second->Navigate(server.Url("/blue")));
    ASSERT_TRUE(web::WebKitRunUntil([&] { return loaded && second->FrameCount() > 0; }, EngineWaitMs));
    const auto secondShows = [&](uint32_t Rgb) {
        return web::WebKitRunUntil(
            [&] {
                std::vector<uint8_t> f(static_cast<size_t>(ViewWidth) * ViewHeight * 4);
                second->Paint(f.data(), ViewWidth, ViewHeight, ViewWidth * 4);
                return PixelAt(f, 10, 10) == Rgb;
            },
            EngineWaitMs);
    };
    EXPECT_TRUE(secondShows(0x0000FF));
    EXPECT_TRUE(ShowsColour(10, 10, 0x00FF00));
    EXPECT_EQ(OwnWebProcesses(), 1);

    Browser.reset();
    web::WebKitProcessEvents();
    loaded = false;
    kit::THttpAnswer red;
    red.Body = "<html><body style='margin:0;background:#ff0000'></body></html>";
    server.Answer("/red", red);
    ASSERT_TRUE(second->Navigate(server.Url("/red")));
    ASSERT_TRUE(web::WebKitRunUntil([&] { return loaded; }, EngineWaitMs));
    EXPECT_TRUE(secondShows(0xFF0000));
    EXPECT_EQ(OwnWebProcesses(), 1);
}

// A host that sizes the view after making it (a browser control placed on
// its form) gets a page laid out at that size: the box centred by the page
// shows in the middle of the smaller view.
TEST_F(WebKitBrowserTest, ThePageIsLaidOutAtTheSizeTheHostGives)
{
    Browser->SetSize(200, 100);
    std::ofstream(Root.File("centre.html")) << R"html(<html><body style="margin:0;background:#ff0000">
<div style="position:fixed;left:calc(50% - 10px);top:calc(50% - 10px);width:20px;height:20px;background:#0000ff"></div>
</body></html>)html";
    Load(web::LocalFileUrl(Root.Path() + "/centre.html"));
    EXPECT_TRUE(ShowsColour(100, 50, 0x0000FF));
    EXPECT_TRUE(ShowsColour(195, 95, 0xFF0000));
}

} // namespace

// The demo's rush intro pages in the engine: each speaks to the hall only by
// asking to close its window with its one field set; a page that tries to
// leave the installation's files stays where it is.
class RushIntroPages : public WebKitBrowserTest
{
protected:
    // Copies the demo installation's rush page under the test's root.
    std::string Page(const std::string &Name, const std::string &Query)
    {
        return InstallPage("Games/Demo/Image/{6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A57}/Rush/" + Name, Query);
    }
    // Copies a page of the demo installation (a path inside it) under the
    // test's root.
    std::string InstallPage(const std::string &Path, const std::string &Query)
    {
        const std::string from = std::string(GH_DEMO_INSTALL_DIR) + "/" + Path;
        std::ifstream in(from, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        EXPECT_FALSE(bytes.str().empty()) << from;
        std::ofstream(Root.File("intro.html"), std::ios::binary) << bytes.str();
        return web::LocalFileUrl(Root.Path() + "/intro.html") + Query;
    }
    void Watch()
    {
        Browser->OnWindowClosing = [this](web::TBrowser &, const web::TPageFields &Fields, bool &Cancel) {
            Closing.push_back(Fields);
            Cancel = true;
        };
    }
    std::vector<web::TPageFields> Closing;
};

TEST_F(RushIntroPages, TheQuickRushPageStartsTheMatchWithOptTypeZero)
{
    Watch();
    const std::string url = Page("QuickRush/Match2042.html", "?Status=5&MatchID=2042");
    Load(url);
    // the area's count as the page's script writes it, in readable words
    web::WebKitRunUntil([&] { return Browser->ElementText("status") == "在线人数：5"; }, 2000);
    EXPECT_EQ(Browser->ElementText("status"), "在线人数：5");
    // the start button, centred below the texts
    Click(ViewWidth / 2, 0);
    for (int y = 150; y < ViewHeight && Closing.empty(); y += 10) {
        Click(ViewWidth / 2, y);
        web::WebKitRunUntil([&] { return !Closing.empty(); }, 100);
    }
    ASSERT_EQ(Closing.size(), 1u);
    EXPECT_EQ(Closing[0].at("OptType"), "0");
    EXPECT_EQ(Browser->LocationURL(), url) << "the close was refused: the page stays";
}

TEST_F(RushIntroPages, TheWebRushPageNamesThePickedLevel)
{
    Watch();
    Load(Page("WebRush/Match2043.html", "?Status=3%2C1%2C0"));
    // each level's button names it with its count, in readable words
    web::WebKitRunUntil([&] { return Browser->ElementText("level2") == "决赛 (0人)"; }, 2000);
    EXPECT_EQ(Browser->ElementText("level0"), "资格赛 (3人)");
    EXPECT_EQ(Browser->ElementText("level2"), "决赛 (0人)");
    // the three level buttons from the top; the second is picked
    std::vector<std::string> picked;
    for (int y = 60; y < ViewHeight && picked.size() < 2; y += 8) {
        const size_t before = Closing.size();
        Click(ViewWidth / 2, y);
        web::WebKitRunUntil([&] { return Closing.size() > before; }, 100);
        if (Closing.size() > before && (picked.empty() || picked.back() != Closing.back().at("RushLevelID")))
            picked.push_back(Closing.back().at("RushLevelID"));
    }
    ASSERT_EQ(picked, (std::vector<std::string>{"0", "1"}));
}

TEST_F(RushIntroPages, APageCannotLeaveTheInstallationOrReachTheProgram)
{
    Watch();
    std::ofstream(Root.File("evil.html")) << R"html(<html><body>
<input type="hidden" name="RushLevelID" value="">
<script>
// a file outside the installation, then a level that is none, then close
try { location.href = 'file:///etc/hostname'; } catch (e) {}
document.getElementsByName('RushLevelID')[0].value = '1; window.external';
setTimeout(function () { window.close(); }, 50);
</script></body></html>)html";
    const std::string url = web::LocalFileUrl(Root.Path() + "/evil.html");
    Load(url);
    ASSERT_TRUE(web::WebKitRunUntil([&] { return !Closing.empty(); }, EngineWaitMs));
    EXPECT_EQ(Browser->LocationURL(), url) << "the file outside the installation did not load";
    EXPECT_EQ(Closing[0].at("RushLevelID"), "1; window.external") << "handed over as text, for the hall to refuse";
}

// The card-game guide's box 以后不再显示 asks to close the window with the
// choice in its fields, ticked and unticked alike.
TEST_F(RushIntroPages, TheGuidesNeverAgainBoxClosesWithItsChoice)
{
    Watch();
    Browser->SetSize(848, 616);
    Load(InstallPage("Skin/PopShortcut/html/guid1.htm", "?CheckValue=0"));
    // the box's line, centred near the bottom of the page: a click on its
    // words ticks the box
    for (const char *checked : {"1", "0"}) {
        const size_t before = Closing.size();
        Click(424, 548);
        ASSERT_TRUE(web::WebKitRunUntil([&] { return Closing.size() > before; }, EngineWaitMs)) << checked;
        EXPECT_EQ(Closing.back().at("OptType"), "3");
        EXPECT_EQ(Closing.back().at("CheckValue"), checked);
    }
}
