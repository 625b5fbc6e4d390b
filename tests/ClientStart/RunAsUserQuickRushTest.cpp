// The quick and web rush areas played as a user plays them: the local
// servers, the GameHall client on its own private X server, clicks in the
// card list and inside the areas' intro pages, and screenshots of each step
// for a person to look at. Every wait is bounded; without Xvfb the tests
// are skipped.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RunAsUserKit.h"

using namespace runkit;

namespace {

// Where the card list shows the demo rush game and, once it is expanded,
// its three areas (the rush match, the quick rush, the web rush): rows of
// 20 pixels, the rush game under the demo card game.
constexpr int ListX = 43, AreaX = 140;
constexpr int RushGameRow = 323;
constexpr int QuickRushRow = RushGameRow + 40, WebRushRow = RushGameRow + 60;

// The colours of the demo intro pages' buttons: the quick rush's start
// button and the web rush's level buttons.
constexpr uint32_t QuickStartButton = 0xE08A1E;
constexpr uint32_t WebLevelButton = 0x3F7FC6;

// The demo game's draw button in its window, and the sizes of the quick
// rush's win-a-round and champion popups (their demo backgrounds).
constexpr int DrawX = 412, DrawY = 302;
constexpr int WonWidth = 446, WonHeight = 320;
constexpr int ChampionWidth = 510, ChampionHeight = 420;
// The champion's buttons (continue, exit) and its first share item, where
// the demo installation puts them.
constexpr int ContinueX = 279, ExitX = 389, ButtonsY = 372, ButtonWidth = 94, ButtonHeight = 30;
constexpr int ShareItemX = 17 + 64, ShareItemY = 262 + 112;

const std::string TableTitle = kit::Utf8("第1号桌");

// A viewable top-level window of exactly Width x Height (0 when none).
Window WindowSized(Display *D, int Width, int Height)
{
    for (const Window window : ViewableWindows(D)) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(D, window, &a) && a.width == Width && a.height == Height)
            return window;
    }
    return 0;
}


// The demo player logged in on a display of his own, the card list's rush
// game expanded; screenshots under the golden-out folder.
struct TRushRun
{
    TServers Servers;
    TPlayerScreen Screen;
    // The browser the client starts: a script that writes down the address.
    kit::TempDir BrowserDir;
    std::string OldPath = std::getenv("PATH") ? std::getenv("PATH") : "";

    TRushRun()
    {
        std::ofstream(BrowserDir.File("xdg-open")) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '"
                                                   << BrowserDir.File("opened") << "'\n";
        std::filesystem::permissions(BrowserDir.File("xdg-open"), std::filesystem::perms::owner_all);
        ::setenv("PATH", (BrowserDir.Path() + ":" + OldPath).c_str(), 1);
    }
    ~TRushRun() { ::setenv("PATH", OldPath.c_str(), 1); }
    // The addresses opened in the browser, one a line.
    std::string Opened()
    {
        std::ifstream in(BrowserDir.File("opened"));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string Outputs()
    {
        return "platform:\n" + Servers.Platform.Output() + "\nclient:\n" +
               (Screen.Client ? Screen.Client->Output() : std::string());
    }
    void Shoot(Window W, const std::string &Name)
    {
        kit::WritePng(kit::GoldenOutDir() + "/" + Name + ".png", Screen.Capture(W));
    }
    bool LogInAndOpenRushGame()
    {
        if (!Servers.Start())
            return false;
        Screen.Client = Servers.StartClientOn(Screen.Xvfb.Display(), "demo");
        Screen.X = XOpenDisplay(Screen.Xvfb.Display().c_str());
        if (!Screen.Client->Started() || !Screen.X || !Screen.LogIn("demo"))
            return false;
        // the rush game's areas appear under it: the first area's row
        // changes from the list's plain background
        const bool expanded = Screen.ExpandNodeAndWaitChange(ListX, RushGameRow, 87, RushGameRow + 20);
        Shoot(Screen.Main, "run-rush-card-list");
        return expanded;
    }
    // Then the area in the card list's row Row: the player logs in at its
    // server (area AreaId).
    bool LogInAndOpenArea(int Row, int AreaId)
    {
        if (!LogInAndOpenRushGame())
            return false;
        Screen.Click(Screen.Main, AreaX, Row);
        const std::string logsIn = "rush area " + std::to_string(AreaId) + ": user 10001 logs in";
        return kit::WaitUntil([&] { return CountOf(logsIn) == 1; }, 50);
    }
    // The viewable top-level windows, bottom to top.
    std::vector<Window> Viewable() { return ViewableWindows(Screen.X); }
    // Waits (bounded) until the main window's pixel at (X, Y) differs from
    // the one in Before.
    bool WaitChange(const win::TSurface &Before, int X, int Y)
    {
        return kit::WaitUntil(
                   [&] {
                       const win::TSurface now = Screen.Capture(Screen.Main);
                       return !Screen.Running() ||
                              (now.Width() == Before.Width() && now.Height() == Before.Height() &&
                               now.Row(Y)[X] != Before.Row(Y)[X]);
                   },
                   50) &&
               Screen.Running();
    }
    size_t CountOf(const std::string &Text) { return CountIn(Servers.Platform.Output(), Text); }
    // Waits (bounded) for patches of Color in the main window, top to
    // bottom; the image is written as Name.
    std::vector<TPatch> WaitPatches(uint32_t Color, const std::string &Name)
    {
        std::vector<TPatch> patches;
        win::TSurface image;
        kit::WaitUntil(
            [&] {
                image = Screen.Capture(Screen.Main);
                patches = PatchesOf(image, Color, 2000);
                return !patches.empty() || !Screen.Running();
            },
            50);
        kit::WritePng(kit::GoldenOutDir() + "/" + Name + ".png", image);
        std::sort(patches.begin(), patches.end(), [](const TPatch &A, const TPatch &B) { return A.Top < B.Top; });
        return patches;
    }
    // One game of the demo card game: its window opens, the player draws
    // until the server ends the table, and the window goes with the race.
    // The window is written as Name when one is given.
    bool PlayOneGame(const std::string &Name)
    {
        const Window game = Screen.WaitWindow(TableTitle);
        if (!game)
            return false;
        if (!Name.empty())
            Shoot(game, Name);
        const std::string ends = " ends, user ";
        const size_t before = CountOf(ends);
        // each click draws the player's card, the demo player's card comes
        // back: the window changes with every step of the game
        for (int click = 0; click < 40 && CountOf(ends) == before && Screen.Running(); ++click) {
            const win::TSurface shown = Screen.Capture(game);
            Screen.Click(game, DrawX, DrawY);
            // a click that changes nothing in the bound ends the game here:
            // the window does not answer
            if (!kit::WaitUntil(
                    [&] {
                        return CountOf(ends) > before || !Screen.Running() || !SameImage(Screen.Capture(game), shown);
                    },
                    20)) {
                if (!Name.empty())
                    Shoot(game, Name + "-unanswered");
                break;
            }
        }
        return CountOf(ends) > before &&
               kit::WaitUntil([&] { return WindowsTitled(Screen.X, TableTitle).empty() || !Screen.Running(); });
    }
};

// The quick rush from its intro page: the area opens from the card list, a
// click on the intro page's start button queues the player on the first
// level, he is seated beside a demo player and plays the game to its end by
// clicks; each won round queues him on the next level by itself, with the
// win-a-round popup, and the next game opens over it and is played by
// clicks in its turn; the last level won shows the champion popup.
TEST(RunAsUserQuickRush, TheQuickRushStartsInItsIntroPageAndIsPlayedLevelByLevelToTheChampion)
{
    TRushRun run;
    if (!run.Screen.Xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    ASSERT_TRUE(run.LogInAndOpenArea(QuickRushRow, 2042)) << run.Outputs();
    const std::vector<TPatch> start = run.WaitPatches(QuickStartButton, "run-quick-rush-intro");
    ASSERT_EQ(start.size(), 1u) << run.Outputs();
    const win::TSurface intro = run.Screen.Capture(run.Screen.Main);
    run.Screen.Click(run.Screen.Main, start[0].CenterX(), start[0].CenterY());

    const std::string queues = "rush area 2042: user 10001 queues on level ";
    ASSERT_TRUE(kit::WaitUntil([&] { return run.CountOf(queues) == 1; }, 50)) << run.Outputs();
    // the arranging box over the page, above the start button
    EXPECT_TRUE(run.WaitChange(intro, start[0].CenterX(), start[0].Top - 40)) << run.Outputs();
    run.Shoot(run.Screen.Main, "run-quick-rush-arranging");
    ASSERT_TRUE(run.PlayOneGame("run-quick-rush-game")) << run.Outputs();
    // the demo match's three levels: two won rounds queue the next one
    for (const int level : {2, 3}) {
        const std::string step = std::to_string(level);
        ASSERT_TRUE(kit::WaitUntil([&] { return run.CountOf(queues) == size_t(level); }, 50))
            << "level " << level << "\n" << run.Outputs();
        EXPECT_EQ(run.CountOf(queues + "2042" + step), 1u) << run.Outputs();
        // The win-a-round popup shows once the queue is answered, unless
        // the next level's table starts first: a popup is never shown over
        // a running game, and the demo seats a lone player at once.
        Window won = 0;
        const std::string nextTable = "rush area 2042: table " + step + " of level ";
        ASSERT_TRUE(kit::WaitUntil([&] {
            return (won = WindowSized(run.Screen.X, WonWidth, WonHeight)) != 0 || run.CountOf(nextTable) == 1;
        }, 50)) << "the win-a-round popup or the next table before level " << level << "\n" << run.Outputs();
        if (won != 0)
            run.Shoot(won, "run-quick-rush-won-" + step);
        // seated again: the new game window answers the clicks
        ASSERT_TRUE(run.PlayOneGame("run-quick-rush-game-" + step)) << "level " << level << "\n" << run.Outputs();
    }
    Window champion = 0;
    ASSERT_TRUE(kit::WaitUntil(
        [&] { return (champion = WindowSized(run.Screen.X, ChampionWidth, ChampionHeight)) != 0; }, 50))
        << "the champion popup\n" << run.Outputs();
    // its buttons carry their captions: white strokes over several rows of
    // each face, below its highlight line (a window shows on the screen
    // before the client has drawn it: the look is taken again, bounded,
    // until both buttons are drawn)
    const auto captionRows = [&](const win::TSurface &Certificate, int Left) {
        int rows = 0;
        for (int y = ButtonsY + 4; y < ButtonsY + ButtonHeight - 2; ++y) {
            int white = 0;
            for (int x = Left + 4; x < Left + ButtonWidth - 4; ++x)
                white += (Certificate.Row(y)[x] & 0xFFFFFF) == 0xFFFFFF;
            rows += white > 0;
        }
        return rows;
    };
    win::TSurface certificate;
    kit::WaitUntil([&] {
        certificate = run.Screen.Capture(champion);
        return (certificate.Width() == ChampionWidth && certificate.Height() == ChampionHeight &&
                captionRows(certificate, ContinueX) >= 8 && captionRows(certificate, ExitX) >= 8) ||
               !run.Screen.Running();
    });
    run.Shoot(champion, "run-quick-rush-champion");
    ASSERT_EQ(certificate.Width(), ChampionWidth);
    ASSERT_EQ(certificate.Height(), ChampionHeight);
    for (const int left : {ContinueX, ExitX})
        EXPECT_GE(captionRows(certificate, left), 8) << "the button at " << left << " shows no caption";
    // a click on the first share item opens its address, and the window
    // stays where it was
    int beforeX = 0, beforeY = 0, afterX = 0, afterY = 0;
    Window child = 0;
    XTranslateCoordinates(run.Screen.X, champion, DefaultRootWindow(run.Screen.X), 0, 0, &beforeX, &beforeY, &child);
    run.Screen.Click(champion, ShareItemX + 8, ShareItemY + 8);
    EXPECT_TRUE(kit::WaitUntil([&] { return !run.Opened().empty(); }, 20)) << run.Outputs();
    EXPECT_EQ(run.Opened().rfind("http://127.0.0.1:18080/Share.html?site=Orlim&title=", 0), 0u) << run.Opened();
    XTranslateCoordinates(run.Screen.X, champion, DefaultRootWindow(run.Screen.X), 0, 0, &afterX, &afterY, &child);
    EXPECT_EQ(afterX, beforeX);
    EXPECT_EQ(afterY, beforeY);
    EXPECT_EQ(run.CountOf(queues), 3u) << run.Outputs();
    EXPECT_TRUE(run.Screen.Running()) << run.Outputs();
    run.Screen.Client->Signal(SIGTERM);
    EXPECT_EQ(run.Screen.Client->Wait(), 0) << run.Outputs();
}

// The web rush: the area opens from the card list, its intro page lists the
// levels, and a click on the first level's button inside the page asks for
// the level's entry case, which Return accepts; the player is queued on that
// level, the arranging box coming over the page.
// The question is known by its title and its two buttons, as the player
// knows it: other windows of the hall (the notices sliding in at the
// screen's corner) come and go meanwhile, so neither the number of windows
// nor the topmost one tells that it came.
TEST(RunAsUserQuickRush, AWebRushLevelIsPickedInsideItsIntroPage)
{
    TRushRun run;
    if (!run.Screen.Xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    ASSERT_TRUE(run.LogInAndOpenArea(WebRushRow, 2043)) << run.Outputs();
    const std::vector<TPatch> levels = run.WaitPatches(WebLevelButton, "run-web-rush-intro");
    ASSERT_EQ(levels.size(), 3u) << run.Outputs();
    const win::TSurface intro = run.Screen.Capture(run.Screen.Main);
    run.Screen.Click(run.Screen.Main, levels[0].CenterX(), levels[0].CenterY());
    // the entry-case question: its first button, Yes, has the focus
    std::vector<TPatch> buttons;
    const Window question = run.Screen.WaitQuestion(kit::Utf8("提示信息"), buttons);
    ASSERT_NE(question, 0u) << run.Outputs();
    const std::string queues = "rush area 2043: user 10001 queues on level ";
    EXPECT_EQ(run.CountOf(queues), 0u) << run.Outputs();
    run.Shoot(question, "run-web-rush-entry-case");
    run.Screen.PointAt(question, 20, 10);
    PressKey(run.Screen.X, XK_Return);
    ASSERT_TRUE(kit::WaitUntil([&] { return run.CountOf(queues) == 1; }, 50)) << run.Outputs();
    EXPECT_TRUE(run.WaitChange(intro, levels[1].CenterX(), levels[1].CenterY())) << run.Outputs();
    run.Shoot(run.Screen.Main, "run-web-rush-queued");
    EXPECT_TRUE(run.Screen.Running()) << run.Outputs();
    run.Screen.Client->Signal(SIGTERM);
    EXPECT_EQ(run.Screen.Client->Wait(), 0) << run.Outputs();
}

} // namespace
