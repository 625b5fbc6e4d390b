// The battle game's program search as a player runs it, by clicks on the
// real GameHall under a private X server, with and without a window manager:
// from the LAN battle game's free room the player opens the game settings,
// its search, and starts the search of the drive the dialog offers first
// (his home folder, which holds a copy of the demo LAN game). The search
// finds the game and asks "确认文件"; the player clicks on the search dialog
// while the question is up. At every look the question stays viewable above
// the search dialog and leaves the dialog's folder label in sight. Yes takes
// the file: the search dialog closes, the settings save the found path, and
// Exit ends the client with code 0. Every wait is bounded.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "Pump.h"
#include "TestUtil.h"
#include "Xvfb.h"
#include "ZuEncrypt.h"

// Last: it brings in Xlib, whose macros clash with names above.
#include "RunAsUserKit.h"

namespace RunAsUserProgramSearchTest {

using namespace runkit;

const std::string SettingsTitle = kit::Utf8("对战游戏参数设置");
const std::string SearchTitle = kit::Utf8("搜索游戏启动文件");
const std::string QuestionTitle = kit::Utf8("确认文件");
const std::string SavedNoteTitle = kit::Utf8("提示信息");

// The dialogs are plain ones with a fixed dialog border (3 pixels) and a
// 19-pixel caption above their client area. Spots below are in the
// dialog's window.
constexpr int FrameWidth = 3, CaptionHeight = 19;
constexpr int ClientLeft = FrameWidth, ClientTop = FrameWidth + CaptionHeight;
// The settings dialog: its page (at 195, 0) holds 搜索 (75 x 23 at 230,
// 196); 保存 (80 x 25 at 330, 280) is on the dialog itself.
constexpr int SearchButtonX = ClientLeft + 195 + 230 + 37, SearchButtonY = ClientTop + 196 + 11;
constexpr int SaveButtonX = ClientLeft + 330 + 40, SaveButtonY = ClientTop + 280 + 12;
// The search dialog: 开始搜索 (96 x 25 at 88, 130); a spot of bare dialog
// left of the buttons and below the labels; the folder's line, the label
// "当前位置：" (at 12, 98) and the folder after it (316 x 16 at 88, 98).
constexpr int StartButtonX = ClientLeft + 88 + 48, StartButtonY = ClientTop + 130 + 12;
constexpr int BareSpotX = ClientLeft + 40, BareSpotY = ClientTop + 122;
constexpr int FolderLineLeft = ClientLeft + 12, FolderLineTop = ClientTop + 98;
constexpr int FolderLineRight = ClientLeft + 88 + 316, FolderLineBottom = ClientTop + 98 + 16;

// The question (a message box with the same border and caption) centres
// its row of two buttons (75 x 23, 6 apart) at its bottom, 12 above the
// edge of its client area: the middle of Yes, the left one, in a box Width
// x Height.
constexpr int YesX(int Width)
{
    return ClientLeft + (Width - 2 * FrameWidth - (2 * 75 + 6)) / 2 + 37;
}
constexpr int YesY(int Height)
{
    return Height - FrameWidth - 12 - 23 + 11;
}

// Whether the dialog W shows with the caption of the active window (dark
// blue): drawn and taking the player's input.
bool ActiveCaption(TPlayerScreen &Screen, Window W)
{
    const unsigned long p = Screen.Pixel(W, FrameWidth + 4, FrameWidth + 4);
    return (p & 0xFF) > ((p >> 16) & 0xFF) + 40;
}

struct TRect
{
    int Left = 0, Top = 0, Right = 0, Bottom = 0; // Right and Bottom excluded
    bool Meets(const TRect &O) const { return Left < O.Right && O.Left < Right && Top < O.Bottom && O.Top < Bottom; }
    std::string Text() const
    {
        return "(" + std::to_string(Left) + "," + std::to_string(Top) + ")-(" + std::to_string(Right) + "," +
               std::to_string(Bottom) + ")";
    }
};

// The root's child that holds W (W itself without a window manager, the
// frame around it under one); 0 when W is gone.
Window TopLevelOf(Display *D, Window W)
{
    const Window rootWindow = DefaultRootWindow(D);
    for (int depth = 0; depth < 8 && W; ++depth) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(D, W, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == rootWindow)
            return W;
        W = parent;
    }
    return 0;
}

// Where the window W stands on the screen, borders included.
std::optional<TRect> ScreenRectOf(Display *D, Window W)
{
    XWindowAttributes a{};
    if (!W || !XGetWindowAttributes(D, W, &a))
        return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(D, W, DefaultRootWindow(D), 0, 0, &x, &y, &child);
    return TRect{x - a.border_width, y - a.border_width, x + a.width + a.border_width,
                 y + a.height + a.border_width};
}

// One look at the screen while the question is up: the first fault seen
// is kept, with a screenshot of the whole screen.
struct TQuestionWatch
{
    Display *D;
    Window Search, Question;
    std::string Fault;
    int Looks = 0;

    void Look()
    {
        ++Looks;
        std::string seen;
        XWindowAttributes a{};
        const int question = StackPlaceOf(D, Question), search = StackPlaceOf(D, Search);
        if (!XGetWindowAttributes(D, Question, &a) || a.map_state != IsViewable || question < 0)
            seen = "the question does not show";
        else if (search < 0)
            seen = "the search dialog does not show";
        else if (question < search)
            seen = "the question stands below the search dialog (places " + std::to_string(question) + " and " +
                   std::to_string(search) + ")";
        if (seen.empty()) {
            // the question's whole window (its frame under a window
            // manager) against the folder's line of the dialog
            const std::optional<TRect> box = ScreenRectOf(D, TopLevelOf(D, Question));
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates(D, Search, DefaultRootWindow(D), FolderLineLeft, FolderLineTop, &x, &y, &child);
            const TRect line{x, y, x + FolderLineRight - FolderLineLeft, y + FolderLineBottom - FolderLineTop};
            if (!box)
                seen = "the question's window cannot be read";
            else if (box->Meets(line))
                seen = "the question " + box->Text() + " covers the folder's line " + line.Text();
        }
        if (Fault.empty() && !seen.empty()) {
            Fault = seen;
            Screenshot(D, DefaultRootWindow(D), 0, 0, DisplayWidth(D, DefaultScreen(D)),
                       DisplayHeight(D, DefaultScreen(D)), "run-search-fault");
        }
    }
};

// HOME for the client while it starts: the search dialog offers the home
// folder first. The test program's own is back when the object goes.
class THomeFor
{
public:
    explicit THomeFor(const std::string &Home)
    {
        if (const char *old = std::getenv("HOME"))
            FOld = old;
        ::setenv("HOME", Home.c_str(), 1);
    }
    ~THomeFor()
    {
        if (FOld)
            ::setenv("HOME", FOld->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    THomeFor(const THomeFor &) = delete;
    THomeFor &operator=(const THomeFor &) = delete;

private:
    std::optional<std::string> FOld;
};

// The installation's settings, unsealed.
std::string SettingsText(const std::string &Install)
{
    std::ifstream in(Install + "/Config.ini", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return zu::UnsealText(ss.str());
}

// Parameter: whether a window manager (openbox) runs on the display.
class RunAsUserProgramSearch : public TDesktopRun
{
};

TEST_P(RunAsUserProgramSearch, TheFoundFilesQuestionStaysAboveTheSearchAndLeavesItsFolderInSight)
{
    // the player's home folder holds the demo LAN game, a few folders down
    const std::string home = Servers.Dir.Path() + "/home";
    const std::string gameFolder = home + "/Games/LanDemo/";
    std::filesystem::create_directories(gameFolder);
    std::filesystem::copy_file(std::string(GH_DEMO_INSTALL_DIR) + "/BattleLan", gameFolder + "BattleLan");
    {
        THomeFor homeFor(home);
        Screen.Client = Servers.StartClientOn(Screen.Xvfb.Display(), "demo");
    }
    ASSERT_TRUE(Screen.Client->Started());
    TProgram &platform = Servers.Platform;
    TProgram &client = *Screen.Client;
    const auto outputs = [this] { return Outputs(); };
    const std::string step = GetParam() ? "/run-search-wm-" : "/run-search-";
    const auto shot = [&](const std::string &Name) {
        kit::WritePng(kit::GoldenOutDir() + step + Name + ".png", Screen.Capture(DefaultRootWindow(Screen.X)));
    };
    ASSERT_TRUE(Screen.LogIn("demo")) << outputs();
    ASSERT_TRUE(Screen.EnterLanFreeRoom(platform, "demo")) << outputs();

    // The room's 游戏设置, then the settings' 搜索.
    Screen.Click(Screen.Main, RoomGameSetX, RoomButtonsY);
    const Window settings = Screen.WaitWindow(SettingsTitle);
    ASSERT_NE(settings, 0u) << outputs();
    ASSERT_TRUE(kit::WaitUntil([&] { return ActiveCaption(Screen, settings) || !Screen.Running(); })) << outputs();
    shot("1-settings");
    Screen.Click(settings, SearchButtonX, SearchButtonY);
    const Window search = Screen.WaitWindow(SearchTitle);
    ASSERT_NE(search, 0u) << outputs();
    ASSERT_TRUE(kit::WaitUntil([&] { return ActiveCaption(Screen, search) || !Screen.Running(); })) << outputs();
    shot("2-search");

    // 开始搜索 on the drive offered first: the copy is found and asked about.
    Screen.Click(search, StartButtonX, StartButtonY);
    Window question = 0;
    ASSERT_TRUE(kit::WaitUntil([&] {
        question = FirstOf(WindowsTitled(Screen.X, QuestionTitle));
        return (question && ActiveCaption(Screen, question)) || !Screen.Running();
    })) << outputs();
    ASSERT_TRUE(Screen.Running()) << outputs();
    TQuestionWatch watch{Screen.X, search, question, "", 0};
    watch.Look();
    shot("3-question");
    EXPECT_EQ(watch.Fault, "") << outputs();

    // A click on the search dialog while the question is up: the question
    // stays above it and keeps off the folder's line at every look.
    Screen.Click(search, BareSpotX, BareSpotY);
    WaitAtMost(3, [&] {
        watch.Look();
        return !watch.Fault.empty() || !Screen.Running();
    });
    shot("4-after-click");
    EXPECT_EQ(watch.Fault, "") << outputs();
    EXPECT_GT(watch.Looks, 1);
    ASSERT_TRUE(Screen.Running()) << outputs();

    // Yes: the search ends with the file and its dialog closes, the settings
    // stay, and the question went.
    const TRect box = ScreenRectOf(Screen.X, question).value_or(TRect{});
    Screen.Click(question, YesX(box.Right - box.Left), YesY(box.Bottom - box.Top));
    ASSERT_TRUE(kit::WaitUntil([&] {
        return (WindowsTitled(Screen.X, SearchTitle).empty() && WindowsTitled(Screen.X, QuestionTitle).empty()) ||
               !Screen.Running();
    })) << outputs();
    ASSERT_TRUE(Screen.Running()) << outputs();
    EXPECT_EQ(FirstOf(WindowsTitled(Screen.X, SettingsTitle)), settings) << outputs();
    shot("5-found");

    // 保存 keeps the path the search filled in; its note's button closes the
    // note, and the settings close with it.
    Screen.Click(settings, SaveButtonX, SaveButtonY);
    Window note = 0;
    std::vector<TPatch> ok;
    ASSERT_TRUE(kit::WaitUntil([&] {
        note = WindowTitledFrom(Screen.X, SavedNoteTitle);
        return (note && (ok = ButtonsOf(Screen.Capture(note))).size() == 1) || !Screen.Running();
    })) << outputs();
    ASSERT_EQ(ok.size(), 1u) << outputs();
    Screen.Click(note, ok.front().CenterX(), ok.front().CenterY());
    ASSERT_TRUE(kit::WaitUntil([&] {
        return (WindowsTitled(Screen.X, SettingsTitle).empty() && !WindowTitledFrom(Screen.X, SavedNoteTitle)) ||
               !Screen.Running();
    })) << outputs();
    EXPECT_NE(SettingsText(Servers.Dir.Path() + "/demo").find("GameExe_9001=" + gameFolder + "BattleLan"),
              std::string::npos)
        << SettingsText(Servers.Dir.Path() + "/demo");

    // Exit, Yes: the client ends by itself.
    ASSERT_TRUE(Screen.ExitByToolBar()) << outputs();
    EXPECT_EQ(client.Wait(), 0) << outputs();
}

INSTANTIATE_TEST_SUITE_P(Desktops, RunAsUserProgramSearch, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &Info) {
                             return Info.param ? std::string("UnderOpenbox") : std::string("Bare");
                         });

} // namespace RunAsUserProgramSearchTest
