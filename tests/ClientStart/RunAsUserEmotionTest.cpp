// The room chat's emotion picker as a player meets it on the screen: in
// the demo game's card room, with the main window filling the screen, the
// 表情 button opens the picker above it and wholly on the screen; a click on
// an emotion puts its code into the chat line and closes the picker, and
// Return then sends the line (it does not open the small horn, whose button
// had the keys before). Every wait is bounded; without Xvfb the test is
// skipped.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "Pump.h"
#include "TestUtil.h"
#include "Xvfb.h"

// Last: it brings in Xlib, whose macros clash with names above.
#include "RunAsUserKit.h"

namespace {

using namespace runkit;

const std::string RuleTitle = kit::Utf8("规则设置");
const std::string HornTitle = kit::Utf8("小喇叭");

// Places in the main window (the whole 1280 x 1024 private screen): the
// chat bar's 表情 and 喇叭 buttons.
constexpr int EmotionButtonX = 1139, EmotionButtonY = 996;
constexpr int HornBarButtonX = 1189, HornBarButtonY = 996;
// A strip inside the chat line, where its text starts.
constexpr int ChatLineLeft = 370, ChatLineTop = 990, ChatLineWidth = 200, ChatLineHeight = 12;

// Whether the chat line's strip shows the same pixels in both images.
bool SameChatLine(const win::TSurface &A, const win::TSurface &B)
{
    if (A.Width() < ChatLineLeft + ChatLineWidth || B.Width() < ChatLineLeft + ChatLineWidth ||
        A.Height() < ChatLineTop + ChatLineHeight || B.Height() < ChatLineTop + ChatLineHeight)
        return false;
    for (int y = ChatLineTop; y < ChatLineTop + ChatLineHeight; ++y)
        if (!std::equal(A.Row(y) + ChatLineLeft, A.Row(y) + ChatLineLeft + ChatLineWidth, B.Row(y) + ChatLineLeft))
            return false;
    return true;
}

// The viewable top-level windows that Before did not hold.
std::vector<Window> NewWindows(Display *D, const std::vector<Window> &Before)
{
    std::vector<Window> out;
    for (Window w : ViewableWindows(D))
        if (std::find(Before.begin(), Before.end(), w) == Before.end())
            out.push_back(w);
    return out;
}

// The viewable top-level windows other than Main that show on the screen.
std::vector<Window> NotesShown(Display *D, Window Main)
{
    XWindowAttributes screen{};
    if (!XGetWindowAttributes(D, DefaultRootWindow(D), &screen))
        return {};
    std::vector<Window> out;
    for (Window w : ViewableWindows(D)) {
        XWindowAttributes a{};
        if (w == Main || !XGetWindowAttributes(D, w, &a))
            continue;
        if (a.x + a.width > 0 && a.y + a.height > 0 && a.x < screen.width && a.y < screen.height)
            out.push_back(w);
    }
    return out;
}

TEST(RunAsUser, TheEmotionPickerStaysOnTheScreenAndAPickGivesTheChatLineTheKeys)
{
    TPlayerScreen player;
    if (!player.Xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    TServers servers;
    ASSERT_TRUE(servers.Start()) << servers.Platform.Output() << servers.Web.Output();
    TProgram &platform = servers.Platform;
    player.Client = servers.StartClientOn(player.Xvfb.Display(), "demo");
    ASSERT_TRUE(player.Client->Started());
    player.X = XOpenDisplay(player.Xvfb.Display().c_str());
    ASSERT_NE(player.X, nullptr);
    const auto outputs = [&] { return "platform:\n" + platform.Output() + "\nclient:\n" + player.Client->Output(); };
    const Window root = DefaultRootWindow(player.X);
    ASSERT_TRUE(player.LogIn("demo")) << outputs();
    ASSERT_TRUE(player.ExpandNodeAndWaitChange(43, 303, 87, 343)) << outputs();
    player.Click(player.Main, 140, 343);
    const Window rules = player.WaitWindow(RuleTitle);
    ASSERT_NE(rules, 0u) << outputs();
    player.PointAt(rules, 60, 10);
    PressKey(player.X, XK_Escape);
    ASSERT_TRUE(kit::WaitUntil([&] { return WindowsTitled(player.X, RuleTitle).empty(); })) << outputs();
    // the room's own notes go first (a click on the window answers nothing):
    // the sliding note at the foot of the screen; the toolkit's own window
    // off the screen's corner stays, and counts for nothing
    ASSERT_TRUE(kit::WaitUntil([&] { return NotesShown(player.X, player.Main).empty() || !player.Running(); }, 50))
        << "the room's note stayed on the screen";
    kit::WritePng(kit::GoldenOutDir() + "/run-emotion-1-room.png", player.Capture(root));

    // the bar's horn button has the keys, as after a cancelled horn
    player.Click(player.Main, HornBarButtonX, HornBarButtonY);
    const Window horn = player.WaitWindow(HornTitle);
    ASSERT_NE(horn, 0u) << outputs();
    // closed with its right-hand button (关闭)
    std::vector<TPatch> hornButtons;
    ASSERT_TRUE(kit::WaitUntil([&] { return !(hornButtons = ButtonsOf(player.Capture(horn))).empty(); }));
    kit::WritePng(kit::GoldenOutDir() + "/run-emotion-1-horn.png", player.Capture(horn));
    player.Click(horn, hornButtons.back().CenterX(), hornButtons.back().CenterY());
    ASSERT_TRUE(kit::WaitUntil([&] { return WindowsTitled(player.X, HornTitle).empty(); })) << outputs();

    const std::vector<Window> before = ViewableWindows(player.X);
    player.Click(player.Main, EmotionButtonX, EmotionButtonY);
    std::vector<Window> shown;
    ASSERT_TRUE(kit::WaitUntil([&] { return !(shown = NewWindows(player.X, before)).empty() || !player.Running(); },
                               50) &&
                !shown.empty())
        << outputs();
    const Window picker = shown.back();
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(player.X, picker, &a));
    XWindowAttributes screen{};
    ASSERT_TRUE(XGetWindowAttributes(player.X, root, &screen));
    kit::WritePng(kit::GoldenOutDir() + "/run-emotion-2-picker.png", player.Capture(root));
    EXPECT_GE(a.x, 0);
    EXPECT_LE(a.x + a.width, screen.width) << "the picker runs off the screen's right edge";
    EXPECT_GE(a.y, 0);
    EXPECT_LE(a.y + a.height, screen.height);

    // the first emotion, clicked: the picker goes and its code stands in
    // the chat line; Return sends the line, which empties it
    const win::TSurface empty = player.Capture(player.Main);
    player.Click(picker, 14, 14);
    EXPECT_TRUE(kit::WaitUntil([&] { return player.MapState(picker) != IsViewable || !player.Running(); }))
        << "the picker stayed after the pick";
    win::TSurface picked;
    EXPECT_TRUE(kit::WaitUntil([&] { return !SameChatLine(picked = player.Capture(player.Main), empty); }))
        << "no code in the chat line";
    kit::WritePng(kit::GoldenOutDir() + "/run-emotion-3-picked.png", picked);
    PressKey(player.X, XK_Return);
    EXPECT_TRUE(kit::WaitUntil([&] {
        return SameChatLine(player.Capture(player.Main), empty) || !WindowsTitled(player.X, HornTitle).empty() ||
               !player.Running();
    })) << outputs();
    kit::WritePng(kit::GoldenOutDir() + "/run-emotion-4-sent.png", player.Capture(root));
    EXPECT_TRUE(WindowsTitled(player.X, HornTitle).empty()) << "Return opened the small horn";
    EXPECT_TRUE(SameChatLine(player.Capture(player.Main), empty)) << "the chat line was not sent";
    ASSERT_TRUE(player.Running()) << outputs();
}

} // namespace
