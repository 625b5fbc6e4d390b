// A player who meets a failing network: one client on its own private X
// server walks the pages of the main window (a card room, the password
// area, the big room, the rush match, the quick rush, the web rush, the
// battle hall and its room) and opens what they ask (the table-rule dialog,
// the small horn, the area password, the queue questions, the battle hall's
// "leave your room?" question, the box that refuses a second area while one
// logs in, the horn's "leave the game first" while seated in a running
// game), while the local platform server drops every connection at a
// chosen moment: while a page logs in, once it shows, or while its question
// stands. After each step the client must hold:
// - no sanitizer report in its output;
// - no box of a page left standing once the page closed on the drop;
// - its main window still answers (a ping of the window manager's protocol).
// What it met is collected, not stopped at, and told at the end: the
// sanitizer report's first lines, the box left and its title, and a
// screenshot under the golden-out folder (run-chaos-*.png).
//
// The scripted cases drop the connection while one known question stands,
// each in a session of its own. The seeded walk plays every scene once in
// an order of the seed's, then scenes the seed picks, each with a moment of
// the drop the seed picks; it prints the seed and its steps.
// GH_CHAOS_SEED replays a walk, GH_CHAOS_STEPS and GH_CHAOS_SECONDS bound
// it in steps and seconds of play (12 and 60 by default; a step begun is
// played to its end). Every wait is bounded; without Xvfb the tests are
// skipped.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "Pump.h"
#include "TestUtil.h"

// Last: it brings in Xlib, whose macros clash with names above.
#include "RunAsUserKit.h"

namespace {

using namespace runkit;

// Where things are in the main window. The card list, once the landlord
// game (its ranking link, then its two areas), the demo card game and the
// rush game are expanded (in that order): rows of 20 pixels.
constexpr int ListX = 43, AreaX = 140;
constexpr int LandlordGameRow = 263, ExpertRow = LandlordGameRow + 60;
constexpr int DemoGameRow = LandlordGameRow + 100;
constexpr int CardRoomRow = DemoGameRow + 20, PlayersRoomRow = DemoGameRow + 40, BigRoomRow = DemoGameRow + 60;
constexpr int RushGameRow = DemoGameRow + 80;
constexpr int RushRow = RushGameRow + 20, QuickRushRow = RushGameRow + 40, WebRushRow = RushGameRow + 60;
// The game lists' tabs, the LAN battle game and its area in the battle list,
// the hall's two room tiles (the free room, then the password room).
constexpr int BattleTabX = 28, CardTabX = 78, ListTabY = 200;
constexpr int LanGameRow = 283, LanAreaRow = 303;
constexpr int FreeRoomX = 494, FreeRoomY = 254;
constexpr int LockedRoomX = 494 + 200, LockedRoomY = 254;
// The page tabs: the home page first, then the pages in their order.
constexpr int HomeTabX = 392, PageTabWidth = 120, PageTabY = 96;
// Colours of the rush pages' own buttons: the quick rush's start, a web rush
// level's button (a level's enter button is the kit's RushEnterGreen).
constexpr uint32_t QuickStartButton = 0xE08A1E, WebLevelButton = 0x3F7FC6;

// What the player does: a page, and the question he opens on it.
enum TScene {
    RuleDialog,     // the practice room's table-rule dialog
    Horn,           // the card room's small horn
    ExpertPassword, // the password area's password question
    BigRoomNote,    // the big room and its welcome note
    RushQueue,      // the rush match: a level's queue question
    QuickRush,      // the quick rush, queued from its intro page
    WebRushQueue,   // the web rush: a level's queue question in its page
    BattleTile,     // in a battle room, the hall's other tile: "leave your room?"
    FetchingBox,    // an area logging in, another asked: "wait for the data"
    InGameBox,      // seated in a running game, the horn: "leave the game first"
    SceneCount
};
const char *const SceneNames[] = {"rule-dialog", "horn",     "expert-password", "big-room-note", "rush-queue",
                                  "quick-rush",  "web-rush", "battle-tile",     "fetching-box",  "in-game-box"};

const char *const SceneTestNames[] = {"RuleDialog",   "Horn",       "ExpertPassword", "BigRoomNote",
                                      "RushQueue",    "QuickRush",  "WebRushQueue",   "BattleTile",
                                      "FetchingBox",  "InGameBox"};

// When the connection drops.
enum TDrop {
    NoDrop,        // the question is answered (Escape)
    WhileEntering, // right after the click that enters the page
    OnThePage,     // once the page shows
    WhileAsking,   // while the question stands
};
const char *const DropNames[] = {"no-drop", "drop-while-entering", "drop-on-the-page", "drop-while-asking"};

// The titles of windows that are no box of a page.
bool IsBoxTitle(const std::string &Title)
{
    return !Title.empty() && Title != AppTitle && Title.rfind(kit::Utf8("游戏指引"), 0) != 0;
}

// One client on its own display against the local servers, its findings.
class TChaosRun
{
public:
    TServers Servers{5000};
    TPlayerScreen Screen;
    std::vector<std::string> Findings;

    std::string Outputs() const
    {
        return "platform:\n" + Servers.Platform.Output() + "\nclient:\n" +
               (Screen.Client ? Screen.Client->Output() : std::string());
    }
    // The servers, the client, the log-in and the game lists expanded;
    // false when a step did not come.
    bool Start()
    {
        if (!Servers.Start())
            return false;
        Screen.Client = Servers.StartClientOn(Screen.Xvfb.Display(), "demo");
        Screen.X = XOpenDisplay(Screen.Xvfb.Display().c_str());
        if (!Screen.Client->Started() || !Screen.X || !Screen.LogIn("demo"))
            return false;
        const bool expanded = Screen.ExpandNodeAndWaitChange(ListX, LandlordGameRow, 87, LandlordGameRow + 20) &&
                              Screen.ExpandNodeAndWaitChange(ListX, DemoGameRow, 87, DemoGameRow + 20) &&
                              Screen.ExpandNodeAndWaitChange(ListX, RushGameRow, 87, RushGameRow + 20);
        FStep = "start";
        Shoot("lists");
        return expanded;
    }
    bool Running() { return Screen.Running(); }

    // One step: the scene's page, its question, the drop where Drop says.
    void Play(TScene Scene, TDrop Drop, const std::string &Name)
    {
        FStep = Name;
        std::printf("chaos step %s at %lld s\n", Name.c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::steady_clock::now() - FBegun)
                                               .count()));
        std::fflush(stdout);
        ClearBoxes();
        if (!Running())
            return;
        if (Scene == FetchingBox) {
            PlayFetchingBox(Drop);
            CheckAlive();
            return;
        }
        Enter(Scene);
        if (Drop == WhileEntering) {
            DropAndClear();
            return;
        }
        if (!WaitUp(Scene)) {
            Shoot("page-did-not-come");
            std::printf("chaos step %s: the page did not come\n", Name.c_str());
            ClearBoxes();
            CheckAlive();
            return;
        }
        if (Drop == OnThePage) {
            DropAndClear();
            return;
        }
        const Window question = Ask(Scene);
        if (!question) {
            Shoot("no-question");
            std::printf("chaos step %s: the question did not come\n", Name.c_str());
            if (Drop == WhileAsking)
                DropAndClear();
            else
                ClearBoxes();
            CheckAlive();
            return;
        }
        if (Drop == WhileAsking)
            DropWhileStanding(question);
        else
            Dismiss(question);
        CheckAlive();
    }

    // The findings, one a paragraph, for a failure's message.
    std::string Report() const
    {
        std::string text;
        for (const std::string &f : Findings)
            text += f + "\n\n";
        return text;
    }

private:
    std::string FStep;
    const std::chrono::steady_clock::time_point FBegun = std::chrono::steady_clock::now();
    int FShots = 0;
    bool FSanitizerTold = false;
    bool FCardList = true;
    bool FLanExpanded = false;
    std::vector<Window> FStubborn;

    void Note(const std::string &What)
    {
        const std::string finding = FStep + ": " + What;
        std::printf("chaos finding: %s\n", finding.c_str());
        std::fflush(stdout);
        Findings.push_back(finding);
    }
    // The whole screen under the golden-out folder; the file's name.
    std::string Shoot(const std::string &What)
    {
        const std::string name = "run-chaos-" + std::to_string(++FShots) + "-" + FStep + "-" + What + ".png";
        if (Screen.X)
            kit::WritePng(kit::GoldenOutDir() + "/" + name, Screen.Capture(DefaultRootWindow(Screen.X)));
        return name;
    }
    // A sanitizer report in the client's output is a finding (once).
    bool CheckSanitizer()
    {
        if (FSanitizerTold || !Screen.Client)
            return !FSanitizerTold;
        const std::string report = SanitizerReport(Screen.Client->Output());
        if (report.empty())
            return true;
        FSanitizerTold = true;
        Note("sanitizer report (" + Shoot("sanitizer") + "):\n" + report);
        return false;
    }
    // The client still runs, clean, and its main window answers.
    void CheckAlive()
    {
        if (!CheckSanitizer())
            return;
        if (!Running()) {
            Note("the client ended");
            return;
        }
        if (!Answers(Screen.X, Screen.Main, 20))
            Note("the main window does not answer within 20 s (" + Shoot("no-answer") + ")");
    }

    // The boxes standing, topmost first.
    std::vector<Window> Boxes()
    {
        std::vector<Window> boxes;
        for (Window w : ViewableWindows(Screen.X)) {
            if (w == Screen.Main)
                continue;
            // under the top-level window, its title (a window manager's
            // frame holds it)
            if (IsBoxTitle(TitleOf(Screen.X, w)))
                boxes.push_back(w);
        }
        std::reverse(boxes.begin(), boxes.end());
        return boxes;
    }
    bool Shows(Window W) { return Screen.MapState(W) == IsViewable; }
    // Answers the box W as a player who wants it gone: Escape, then Return,
    // then its close box. False when it stays.
    bool Dismiss(Window W)
    {
        for (int way = 0; way < 3 && Shows(W) && Running(); ++way) {
            if (way == 2) {
                Screen.CloseWindow(W);
            } else {
                Screen.PointAt(W, 20, 10);
                PressKey(Screen.X, way == 0 ? XK_Escape : XK_Return);
            }
            WaitAtMost(4, [&] { return !Shows(W) || !Running(); });
            CheckSanitizer();
        }
        return !Shows(W);
    }
    // Every box answered, topmost first (bounded); one that does not go
    // (a notice that closes by itself) is left alone from then on.
    void ClearBoxes()
    {
        for (int round = 0; round < 8 && Running(); ++round) {
            Window next = 0;
            for (Window w : Boxes())
                if (std::find(FStubborn.begin(), FStubborn.end(), w) == FStubborn.end() && !next)
                    next = w;
            if (!next)
                return;
            const std::string title = TitleOf(Screen.X, next);
            if (!Dismiss(next)) {
                std::printf("chaos step %s: the window \"%s\" does not go; left alone\n", FStep.c_str(),
                            title.c_str());
                FStubborn.push_back(next);
            }
        }
    }
    // The first box that was not among Before, 0 when none; with a
    // Prefix, the first whose title begins with it (a page's message, not
    // the rule dialog of a page that opened meanwhile).
    Window NewBox(const std::vector<Window> &Before, const std::string &Prefix = "")
    {
        for (Window w : Boxes())
            if (std::find(Before.begin(), Before.end(), w) == Before.end() &&
                TitleOf(Screen.X, w).rfind(Prefix, 0) == 0)
                return w;
        return 0;
    }

    void Drop()
    {
        if (!DropConnections(Servers.Platform))
            Note("the platform server did not drop its connections");
    }
    // A drop while no question stands: the page closes and says so; its
    // message is answered.
    void DropAndClear()
    {
        const std::vector<Window> before = Boxes();
        Drop();
        WaitAtMost(20, [&] { return NewBox(before) != 0 || !Running(); });
        ClearBoxes();
        CheckAlive();
    }
    // The drop while Question stands: the question goes with its page, at
    // the latest a moment after the page said it closed.
    void DropWhileStanding(Window Question, const std::function<void()> &DropIt = {})
    {
        const std::string title = TitleOf(Screen.X, Question);
        std::vector<Window> before = Boxes();
        if (DropIt)
            DropIt();
        else
            Drop();
        Window said = 0;
        const std::string message = kit::Utf8("提示信息");
        WaitAtMost(25, [&] { return !Shows(Question) || (said = NewBox(before, message)) != 0 || !Running(); });
        if (said && Shows(Question))
            WaitAtMost(5, [&] { return !Shows(Question) || !Running(); });
        if (Running() && Shows(Question)) {
            const std::string shot = Shoot("box-left");
            Note("the box \"" + title + "\" still stands " +
                 (said ? "after its page closed and said so (\"" + TitleOf(Screen.X, said) + "\" came)"
                       : std::string("25 s after the drop, and nothing was said")) +
                 " (" + shot + ")");
        }
        // the message first, then what was left: answering a box whose page
        // is gone is where a freed control is met
        ClearBoxes();
    }

    // ---------------------------------------------------------------- the pages

    void DoubleClick(int X, int Y) { Screen.DoubleClick(Screen.Main, X, Y); }
    void ShowList(bool Card)
    {
        if (FCardList == Card)
            return;
        Screen.Click(Screen.Main, Card ? CardTabX : BattleTabX, ListTabY);
        FCardList = Card;
        if (!Card && !FLanExpanded)
            FLanExpanded = Screen.ExpandNodeAndWaitChange(ListX, LanGameRow, 87, LanAreaRow);
    }
    bool Dark(int X, int Y)
    {
        const unsigned long p = Screen.Pixel(Screen.Main, X, Y);
        return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
    }
    size_t Logged(const std::string &Line) const { return CountIn(Servers.Platform.Output(), Line); }
    bool HallShown()
    {
        const unsigned long p = Screen.Pixel(Screen.Main, FreeRoomX, FreeRoomY);
        return Dark(400, 950) && (p & 0xFF) > ((p >> 16) & 0xFF) + 30;
    }
    std::vector<TPatch> Patches(uint32_t Color)
    {
        std::vector<TPatch> found = PatchesOf(Screen.Capture(Screen.Main), Color, 800);
        std::sort(found.begin(), found.end(), [](const TPatch &A, const TPatch &B) {
            return std::pair(A.Top, A.Left) < std::pair(B.Top, B.Left);
        });
        return found;
    }
    int FLastRow = 0; // the area clicked last in the card list
    void ClickArea(int Row)
    {
        ShowList(true);
        Screen.Click(Screen.Main, AreaX, Row);
        FLastRow = Row;
    }

    size_t FEnteredBefore = 0;
    std::string FProof;

    // The clicks that open the scene's page.
    void Enter(TScene Scene)
    {
        static const char *const proofs[] = {
            "card area 2031: user 10001 enters room", "card area 2031: user 10001 enters room",
            "card area 2002: user 10001 logs in",     "big room 2033: user 10001 logs in",
            "rush area 2041: user 10001 logs in",     "rush area 2042: user 10001 logs in",
            "rush area 2043: user 10001 logs in",     "battle: demo entered room 900111",
            "",                                       "card area 2031: user 10001 enters room"};
        FProof = proofs[Scene];
        FEnteredBefore = Logged(FProof);
        switch (Scene) {
        case RuleDialog:
        case Horn:
        case InGameBox:
            ClickArea(CardRoomRow);
            break;
        case ExpertPassword:
            ClickArea(ExpertRow);
            break;
        case BigRoomNote:
            ClickArea(BigRoomRow);
            break;
        case RushQueue:
            ClickArea(RushRow);
            break;
        case QuickRush:
            ClickArea(QuickRushRow);
            break;
        case WebRushQueue:
            ClickArea(WebRushRow);
            break;
        case BattleTile:
            // the hall, then its free room
            ShowList(false);
            DoubleClick(AreaX, LanAreaRow);
            if (WaitAtMost(30, [&] { return HallShown() || !Running(); }) && Running())
                DoubleClick(FreeRoomX, FreeRoomY);
            break;
        default:
            break;
        }
    }
    // The page is up and takes clicks.
    bool WaitUp(TScene Scene)
    {
        if (!WaitAtMost(30, [&] { return Logged(FProof) > FEnteredBefore || !Running(); }) || !Running())
            return false;
        switch (Scene) {
        case RuleDialog:
        case Horn:
        case InGameBox:
        case BigRoomNote:
            return WaitAtMost(30, [&] { return !Screen.ProgressShown() || !Running(); }) && Running();
        case ExpertPassword:
            return true;
        case RushQueue:
            return WaitAtMost(30, [&] { return Patches(RushEnterGreen).size() >= 2 || !Running(); }) && Running();
        case QuickRush:
            return WaitAtMost(30, [&] { return !Patches(QuickStartButton).empty() || !Running(); }) && Running();
        case WebRushQueue:
            return WaitAtMost(30, [&] { return Patches(WebLevelButton).size() >= 3 || !Running(); }) && Running();
        case BattleTile:
            return WaitAtMost(30, [&] { return !Dark(400, 950) || !Running(); }) && Running();
        default:
            return Running();
        }
    }
    // A question of the title Prefix with two buttons, waiting (bounded).
    Window WaitQuestion(const std::string &Prefix, int Seconds = 20)
    {
        Window found = 0;
        WaitAtMost(Seconds, [&] {
            for (Window w : ViewableWindows(Screen.X))
                if (TitleOf(Screen.X, w).rfind(Prefix, 0) == 0 && ButtonsOf(Screen.Capture(w)).size() == 2)
                    found = w;
            return found != 0 || !Running();
        });
        return found;
    }
    Window WaitTitled(const std::string &Prefix, int Seconds = 20)
    {
        Window found = 0;
        WaitAtMost(Seconds, [&] { return (found = WindowTitledFrom(Screen.X, Prefix)) != 0 || !Running(); });
        return found;
    }
    // Opens the scene's question on its page; its window, 0 when none came.
    Window Ask(TScene Scene)
    {
        const std::string ask = kit::Utf8("提示信息");
        switch (Scene) {
        case RuleDialog:
            return WaitTitled(kit::Utf8("规则设置"));
        case Horn:
        case InGameBox: {
            // the rule dialog and the welcome note first
            if (const Window rules = WaitTitled(kit::Utf8("规则设置")))
                Dismiss(rules);
            if (const Window note = WaitTitled(ask, 10))
                Dismiss(note);
            if (Scene == InGameBox) {
                // seated, the demo players join and the game starts
                const size_t started = Logged("card area 2031: game started in room ");
                if (!Screen.SitAtFirstTable() ||
                    !WaitAtMost(30, [&] { return Logged("card area 2031: game started in room ") > started; }))
                    return 0;
            }
            Screen.Click(Screen.Main, 813, 125); // the room's 小喇叭(S)
            return WaitTitled(Scene == InGameBox ? ask : kit::Utf8("小喇叭"));
        }
        case ExpertPassword:
            return WaitTitled(ask);
        case BigRoomNote:
            return WaitTitled(ask);
        case RushQueue: {
            const std::vector<TPatch> enter = Patches(RushEnterGreen);
            Screen.Click(Screen.Main, enter[0].CenterX(), enter[0].CenterY());
            return WaitTitled(ask);
        }
        case QuickRush: {
            const std::vector<TPatch> start = Patches(QuickStartButton);
            Screen.Click(Screen.Main, start[0].CenterX(), start[0].CenterY());
            // queued: the page's question is its exit
            WaitAtMost(20, [&] { return Logged("rush area 2042: user 10001 queues on level ") > 0 || !Running(); });
            return WaitTitled(ask, 5);
        }
        case WebRushQueue: {
            const std::vector<TPatch> levels = Patches(WebLevelButton);
            Screen.Click(Screen.Main, levels[0].CenterX(), levels[0].CenterY());
            return WaitQuestion(ask);
        }
        case BattleTile:
            // back to the hall's tab, the other room's tile
            Screen.Click(Screen.Main, HomeTabX + PageTabWidth, PageTabY);
            if (!WaitAtMost(20, [&] { return HallShown() || !Running(); }))
                return 0;
            DoubleClick(LockedRoomX, LockedRoomY);
            return WaitQuestion(ask);
        default:
            return 0;
        }
    }
    // An area logging in while the server stands still, another area
    // asked: the box that refuses it; the drop comes as the server goes on.
    void PlayFetchingBox(TDrop Drop)
    {
        const std::string ask = kit::Utf8("提示信息");
        // two card areas, neither the one an earlier step may have left open
        std::vector<int> rows;
        for (const int row : {CardRoomRow, PlayersRoomRow, BigRoomRow})
            if (row != FLastRow)
                rows.push_back(row);
        Servers.Platform.Signal(SIGSTOP);
        ClickArea(rows[0]);
        // the progress page, then the second area
        WaitAtMost(20, [&] { return Screen.ProgressShown() || !Running(); });
        ClickArea(rows[1]);
        // The box that refuses the second area while the first logs in. On
        // a loaded machine the first area's log-in can fail first (its step
        // has a time limit, and the server stands still): that page is gone
        // and the box that came says so; there is no question to drop.
        const Window box = WaitTitled(ask);
        if (!box || !Screen.ProgressShown()) {
            Servers.Platform.Signal(SIGCONT);
            Shoot("no-question");
            std::printf("chaos step %s: the question did not come\n", FStep.c_str());
            ClearBoxes();
            return;
        }
        if (Drop == NoDrop) {
            Servers.Platform.Signal(SIGCONT);
            Dismiss(box);
            ClearBoxes();
            return;
        }
        // the server goes on and takes the first area's log-in (a drop
        // before it accepted the connection would find none to drop), and
        // the connection drops at once
        DropWhileStanding(box, [&] {
            const size_t logins = Logged("user 10001 logs in");
            Servers.Platform.Signal(SIGCONT);
            WaitAtMost(20, [&] { return Logged("user 10001 logs in") > logins || !Running(); });
            this->Drop();
        });
    }
};

// Skips without Xvfb; otherwise the run starts and logs in (a fatal
// failure when it does not).
#define START_CHAOS_RUN(run)                                                                                          \
    if (!(run).Screen.Xvfb.Ok())                                                                                      \
        GTEST_SKIP() << "Xvfb is missing";                                                                            \
    ASSERT_TRUE((run).Start()) << (run).Outputs()

// The client ends cleanly; a leak or other report at its exit is a finding.
void EndClean(TChaosRun &Run)
{
    if (!Run.Screen.Running())
        return;
    Run.Screen.Client->Signal(SIGTERM);
    const int code = Run.Screen.Client->Wait();
    EXPECT_EQ(code, 0) << Run.Outputs();
    const std::string report = SanitizerReport(Run.Screen.Client->Output());
    EXPECT_EQ(report, "") << "at the client's exit";
}

// ---------------------------------------------------------------- scripted

struct TScripted
{
    TScene Scene;
};

std::ostream &operator<<(std::ostream &Out, const TScripted &S)
{
    return Out << SceneNames[S.Scene];
}

class RunAsUserChaosDrop : public ::testing::TestWithParam<TScripted>
{
};

// The drop comes while the scene's question stands: the question goes with
// its page, nothing is freed under it, and the client answers.
TEST_P(RunAsUserChaosDrop, TheQuestionGoesWithItsPage)
{
    TChaosRun run;
    START_CHAOS_RUN(run);
    const TScene scene = GetParam().Scene;
    run.Play(scene, WhileAsking, SceneNames[scene]);
    EXPECT_TRUE(run.Findings.empty()) << run.Findings.size() << " findings:\n\n" << run.Report();
    if (run.Findings.empty())
        EndClean(run);
}

INSTANTIATE_TEST_SUITE_P(Scenes, RunAsUserChaosDrop,
                         ::testing::Values(TScripted{BattleTile}, TScripted{RuleDialog}, TScripted{Horn},
                                           TScripted{ExpertPassword}, TScripted{RushQueue}, TScripted{WebRushQueue},
                                           TScripted{FetchingBox}, TScripted{InGameBox}),
                         [](const ::testing::TestParamInfo<TScripted> &I) {
                             return std::string(SceneTestNames[I.param.Scene]);
                         });

// The platform server's drop on demand: an open connection is closed, the
// server says how many it dropped, and it takes the next connection.
TEST(RunAsUserChaos, ThePlatformServerDropsItsConnectionsOnDemandAndStaysUp)
{
    TServers servers;
    ASSERT_TRUE(servers.Start()) << servers.Platform.Output();
    const auto connect = [&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(servers.Platform.ListeningPort("tcp")));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    // Whether the server closed the connection fd (bounded).
    const auto closed = [](int Fd) {
        pollfd p{Fd, POLLIN, 0};
        char b = 0;
        return ::poll(&p, 1, 10000) == 1 && ::recv(Fd, &b, 1, 0) <= 0;
    };
    const int first = connect();
    ASSERT_GE(first, 0);
    // the drop is asked again until the server had accepted the connection
    // (a drop before that finds none open)
    for (int ask = 0; ask < 50 && servers.Platform.Output().find("dropped 1 connections") == std::string::npos;
         ++ask)
        ASSERT_TRUE(DropConnections(servers.Platform)) << servers.Platform.Output();
    EXPECT_NE(servers.Platform.Output().find("dropped 1 connections"), std::string::npos)
        << servers.Platform.Output();
    EXPECT_TRUE(closed(first));
    ::close(first);
    const int second = connect();
    ASSERT_GE(second, 0) << "the server no longer listens";
    ::close(second);
    EXPECT_TRUE(servers.Platform.Running());
}

// A program whose end Running saw keeps its exit status for Wait (the
// runs above look at Running after every step; a client that ended under
// a sanitizer report is then waited for and ended by the harness).
TEST(RunAsUserChaos, AProgramSeenEndedKeepsItsStatusForWait)
{
    kit::TempDir dir;
    TProgram program({"/bin/sh", "-c", "exit 3"}, dir.File("sh.log"));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitAtMost(20, [&] { return !program.Running(); }));
    EXPECT_FALSE(program.Running());
    EXPECT_EQ(program.Wait(), 3);
}

// The run's eye for a window that no longer answers: the main window
// answers the ping while its client runs, not while the client stands
// still, and again once it goes on.
TEST(RunAsUserChaos, TheAnswerProbeTellsAStoppedClient)
{
    TChaosRun run;
    START_CHAOS_RUN(run);
    Atom *taken = nullptr;
    int count = 0;
    const Atom ping = XInternAtom(run.Screen.X, "_NET_WM_PING", False);
    bool pingable = false;
    if (XGetWMProtocols(run.Screen.X, run.Screen.Main, &taken, &count)) {
        pingable = std::find(taken, taken + count, ping) != taken + count;
        XFree(taken);
    }
    ASSERT_TRUE(pingable) << "the main window takes no ping: the run could not tell a window that no longer answers";
    EXPECT_TRUE(Answers(run.Screen.X, run.Screen.Main, 20));
    run.Screen.Client->Signal(SIGSTOP);
    EXPECT_FALSE(Answers(run.Screen.X, run.Screen.Main, 2));
    run.Screen.Client->Signal(SIGCONT);
    EXPECT_TRUE(Answers(run.Screen.X, run.Screen.Main, 20));
    EndClean(run);
}

// ---------------------------------------------------------------- the walk

unsigned long FromEnvironment(const char *Name, unsigned long Default)
{
    const char *text = std::getenv(Name);
    if (!text || !*text)
        return Default;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    return *end ? Default : value;
}

// A seeded walk: every scene once in an order the seed picks, then scenes
// the seed picks, each with a moment of the drop the seed picks (a drop
// while the question stands more often than the others), until the steps
// or the seconds of play are spent (a step begun is played to its end).
TEST(RunAsUserChaos, ASeededWalkWithDropsAtRandomMoments)
{
    const uint32_t seed = static_cast<uint32_t>(FromEnvironment("GH_CHAOS_SEED", 20261221));
    const unsigned long steps = FromEnvironment("GH_CHAOS_STEPS", 12);
    const unsigned long seconds = FromEnvironment("GH_CHAOS_SECONDS", 60);
    std::printf("chaos seed %u (GH_CHAOS_SEED=%u replays this walk), at most %lu steps, %lu s of play\n", seed, seed,
                steps, seconds);
    std::fflush(stdout);
    RecordProperty("chaos_seed", std::to_string(seed));
    TChaosRun run;
    START_CHAOS_RUN(run);
    std::mt19937 pick(seed);
    static const TDrop drops[] = {NoDrop, WhileEntering, OnThePage, WhileAsking, WhileAsking, WhileAsking};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string walked;
    // every scene once in an order of the seed's, then any scene
    std::vector<TScene> order;
    for (int s = 0; s < SceneCount; ++s)
        order.push_back(static_cast<TScene>(s));
    for (size_t i = order.size() - 1; i > 0; --i)
        std::swap(order[i], order[pick() % (i + 1)]);
    for (unsigned long step = 1; step <= steps && std::chrono::steady_clock::now() < end && run.Running(); ++step) {
        const TScene scene = step <= order.size() ? order[step - 1] : static_cast<TScene>(pick() % SceneCount);
        const TDrop drop = drops[pick() % (sizeof(drops) / sizeof(drops[0]))];
        const std::string name = std::to_string(step) + "-" + SceneNames[scene] + "-" + DropNames[drop];
        walked += name + " ";
        run.Play(scene, drop, name);
    }
    std::printf("chaos walk: %s\n", walked.c_str());
    EXPECT_TRUE(run.Findings.empty()) << "seed " << seed << " (GH_CHAOS_SEED=" << seed << " replays it), walk: "
                                      << walked << "\n"
                                      << run.Findings.size() << " findings:\n\n"
                                      << run.Report();
    if (run.Findings.empty())
        EndClean(run);
}

} // namespace
