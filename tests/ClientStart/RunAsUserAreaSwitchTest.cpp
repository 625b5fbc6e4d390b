// Switching between the main window's pages as a user does it: one client
// on its own private X server walks from page to page by clicks in the game
// lists and the page tabs, over every kind of page the demo installation
// has (a card room, the big room, the rush match, the quick rush, the web
// rush, the battle hall and its room, the home page). Each switch closes the
// page being left and opens the new one: the new area's server sees the
// player log in and the page comes up. The walks are a table; each one runs
// in a session of its own. Every wait is bounded; without Xvfb the tests
// are skipped.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RunAsUserKit.h"

using namespace runkit;

namespace {

// The kinds of page a walk goes to.
enum TStop : char {
    CardRoom = 'C',
    BigRoom = 'G',
    Rush = 'R',
    QuickRush = 'Q',
    WebRush = 'W',
    BattleHall = 'H',
    BattleRoom = 'B',
    HomePage = 'P',
};

// Where things are in the main window. The card list, once the demo card
// game and the rush game are expanded: rows of 20 pixels, the demo card
// game's three areas (practice, among players, big room) under it, then the
// rush game with its three (rush match, quick rush, web rush).
constexpr int ListX = 43, AreaX = 140;
constexpr int DemoGameRow = 303;
constexpr int CardRoomRow = DemoGameRow + 20, BigRoomRow = DemoGameRow + 60;
constexpr int RushGameRow = DemoGameRow + 80;
constexpr int RushRow = RushGameRow + 20, QuickRushRow = RushGameRow + 40, WebRushRow = RushGameRow + 60;
// The game lists' tabs (the battle list and the card list), the LAN battle
// game and its area in the battle list, the hall's free room tile.
constexpr int BattleTabX = 28, CardTabX = 78, ListTabY = 200;
constexpr int LanGameRow = 283, LanAreaRow = 303;
constexpr int FreeRoomX = 494, FreeRoomY = 254;
// The home page's tab, the first of the page tabs.
constexpr int HomeTabX = 392, HomeTabY = 96;

struct TWalk
{
    const char *Name;
    // The stops in order, one letter each (TStop); the session starts on
    // the home page.
    const char *Stops;
};

// The rush, quick rush, web rush, card room and big room areas: every
// ordered pair of them once.
const TWalk AreaWalk{"Areas", "RQRWRCRGQWQCQGWCWGCGR"};
// The battle hall after each of those areas and before some, the battle
// room before others, and the home page's tab between two areas.
const TWalk BattleWalk{"BattleAndHome", "RHCHBGHQHBWHBRPQHBPC"};

std::ostream &operator<<(std::ostream &Out, const TWalk &Walk)
{
    return Out << Walk.Name;
}

class RunAsUserAreaSwitch : public testing::TestWithParam<TWalk>
{
protected:
    TServers Servers;
    TPlayerScreen Screen;
    char At = HomePage;
    // Which game list shows; unknown after a step whose clicks may have
    // been taken by a question that came late.
    std::optional<bool> CardListShown = true;
    bool LanGameExpanded = false;

    std::string Outputs()
    {
        return "platform:\n" + Servers.Platform.Output() + "\nclient:\n" +
               (Screen.Client ? Screen.Client->Output() : std::string());
    }
    size_t CountOf(const std::string &Text) { return CountIn(Servers.Platform.Output(), Text); }
    void Shoot(const std::string &Name)
    {
        kit::WritePng(kit::GoldenOutDir() + "/run-switch-" + Name + ".png", Screen.Capture(Screen.Main));
    }
    void DoubleClick(int X, int Y)
    {
        Screen.Click(Screen.Main, X, Y);
        XTestFakeButtonEvent(Screen.X, 1, True, CurrentTime);
        XTestFakeButtonEvent(Screen.X, 1, False, CurrentTime);
        XSync(Screen.X, False);
    }
    bool Dark(int X, int Y)
    {
        const unsigned long p = Screen.Pixel(Screen.Main, X, Y);
        return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
    }
    // Closes the message boxes showing ("提示信息"): a switch asked while an
    // area still logs in is refused in a box, and some areas greet the
    // player in one. Returns how many there were.
    int DismissBoxes()
    {
        int closed = 0;
        const std::string title = kit::Utf8("提示信息");
        for (Window box = FirstOf(WindowsTitled(Screen.X, title)); box && closed < 5;
             box = FirstOf(WindowsTitled(Screen.X, title))) {
            Screen.PointAt(box, 20, 10);
            PressKey(Screen.X, XK_Return);
            kit::WaitUntil([&] {
                const std::vector<Window> left = WindowsTitled(Screen.X, title);
                return std::find(left.begin(), left.end(), box) == left.end() || !Screen.Running();
            });
            ++closed;
        }
        return closed;
    }
    // Shows the card list or the battle list (the game lists' tabs).
    void ShowList(bool Card)
    {
        if (CardListShown == Card)
            return;
        Screen.Click(Screen.Main, Card ? CardTabX : BattleTabX, ListTabY);
        CardListShown = Card;
        // the LAN battle game's area appears under it once
        if (!Card && !LanGameExpanded)
            LanGameExpanded = Screen.ExpandNodeAndWaitChange(ListX, LanGameRow, 87, LanAreaRow);
    }
    // What proves that the stop's page came: a line of the platform server.
    std::string Proof(char Stop)
    {
        switch (Stop) {
        case CardRoom:
            return "card area 2031: user 10001 enters room";
        case BigRoom:
            return "big room 2033: user 10001 logs in";
        case Rush:
            return "rush area 2041: user 10001 logs in";
        case QuickRush:
            return "rush area 2042: user 10001 logs in";
        case WebRush:
            return "rush area 2043: user 10001 logs in";
        case BattleHall:
            return "battle: demo logged in";
        case BattleRoom:
            return "battle: demo entered room 900111";
        default:
            return std::string();
        }
    }
    // The clicks that go to the stop.
    void Go(char Stop)
    {
        switch (Stop) {
        case CardRoom:
        case BigRoom:
        case Rush:
        case QuickRush:
        case WebRush: {
            ShowList(true);
            const std::map<char, int> rows{{CardRoom, CardRoomRow},
                                           {BigRoom, BigRoomRow},
                                           {Rush, RushRow},
                                           {QuickRush, QuickRushRow},
                                           {WebRush, WebRushRow}};
            Screen.Click(Screen.Main, AreaX, rows.at(Stop));
            break;
        }
        case BattleHall:
            ShowList(false);
            DoubleClick(AreaX, LanAreaRow);
            break;
        case BattleRoom:
            DoubleClick(FreeRoomX, FreeRoomY);
            break;
        case HomePage:
            Screen.Click(Screen.Main, HomeTabX, HomeTabY);
            break;
        }
    }
    // The stop's page is up and takes the next click: an area's page once
    // the progress page gave way to it; the battle hall shows its rooms on
    // its dark ground, the room leaves it.
    bool Up(char Stop)
    {
        switch (Stop) {
        case CardRoom:
        case BigRoom:
        case Rush:
        case QuickRush:
        case WebRush:
            return kit::WaitUntil([&] { return !Screen.ProgressShown() || !Screen.Running(); }) && Screen.Running();
        case BattleHall:
            return kit::WaitUntil([&] {
                const unsigned long p = Screen.Pixel(Screen.Main, FreeRoomX, FreeRoomY);
                return (Dark(400, 950) && (p & 0xFF) > ((p >> 16) & 0xFF) + 30) || !Screen.Running();
            }) && Screen.Running();
        case BattleRoom:
            return kit::WaitUntil([&] { return !Dark(400, 950) || !Screen.Running(); }) && Screen.Running();
        default:
            return Screen.Running();
        }
    }
    // A card room asks for a table rule on entering (once): Escape declines.
    void DeclineTableRule()
    {
        const std::string title = kit::Utf8("规则设置");
        if (const Window rules = FirstOf(WindowsTitled(Screen.X, title))) {
            Screen.PointAt(rules, 60, 10);
            PressKey(Screen.X, XK_Escape);
            kit::WaitUntil([&] { return WindowsTitled(Screen.X, title).empty() || !Screen.Running(); });
        }
    }
    // Goes to the stop; a click refused while the last area still logged in
    // (a box says so) is made again.
    void Visit(char Stop, const std::string &Step)
    {
        DeclineTableRule();
        const std::string proof = Proof(Stop);
        const size_t seen = proof.empty() ? 0 : CountOf(proof);
        bool came = false;
        for (int attempt = 0; attempt < 4 && !came; ++attempt) {
            Go(Stop);
            if (proof.empty()) {
                came = true;
                break;
            }
            // a card room's rule question can come after its page showed,
            // on a loaded machine after the check above: it holds the hall,
            // so a click meant for the list lands on nothing until it ends
            const std::string title = kit::Utf8("提示信息"), rules = kit::Utf8("规则设置");
            kit::WaitUntil([&] {
                return CountOf(proof) > seen || !WindowsTitled(Screen.X, title).empty() ||
                       !WindowsTitled(Screen.X, rules).empty() || !Screen.Running();
            });
            came = CountOf(proof) > seen;
            if (!came) {
                DeclineTableRule();
                DismissBoxes();
                // the list's tab may have been clicked under the question
                CardListShown.reset();
            }
        }
        if (!came)
            Shoot(Step);
        ASSERT_TRUE(came) << Step << ": the page did not come\n" << Outputs();
        const bool up = Up(Stop);
        Shoot(Step);
        ASSERT_TRUE(up) << Step << ": the page did not show\n" << Outputs();
        At = Stop;
    }
};

TEST_P(RunAsUserAreaSwitch, EveryPageGivesWayToTheNext)
{
    if (!Screen.Xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    ASSERT_TRUE(Servers.Start()) << Outputs();
    Screen.Client = Servers.StartClientOn(Screen.Xvfb.Display(), "demo");
    Screen.X = XOpenDisplay(Screen.Xvfb.Display().c_str());
    ASSERT_TRUE(Screen.Client->Started() && Screen.X && Screen.LogIn("demo")) << Outputs();
    // the demo card game's areas, then the rush game's under them
    ASSERT_TRUE(Screen.ExpandNodeAndWaitChange(ListX, DemoGameRow, 87, DemoGameRow + 40)) << Outputs();
    ASSERT_TRUE(Screen.ExpandNodeAndWaitChange(ListX, RushGameRow, 87, RushGameRow + 20)) << Outputs();
    Shoot("lists");
    const std::string stops = GetParam().Stops;
    for (size_t i = 0; i < stops.size(); ++i) {
        const std::string step = std::to_string(i + 1) + "-" + At + "-to-" + stops[i];
        ASSERT_NO_FATAL_FAILURE(Visit(stops[i], step));
    }
    EXPECT_EQ(Screen.Client->Output().find("already exists"), std::string::npos) << Outputs();
    EXPECT_TRUE(Screen.Running()) << Outputs();
    Screen.Client->Signal(SIGTERM);
    EXPECT_EQ(Screen.Client->Wait(), 0) << Outputs();
}

INSTANTIATE_TEST_SUITE_P(Walks, RunAsUserAreaSwitch, testing::Values(AreaWalk, BattleWalk),
                         [](const testing::TestParamInfo<TWalk> &I) { return std::string(I.param.Name); });

} // namespace
