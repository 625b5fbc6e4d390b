// The tray icon's menu as a player opens it, on the real GameHall under a
// private X server with a tray (trayer), with and without a window manager:
// the hall's close box hides the hall to the tray, and a right click on the
// icon right after it opens the menu at the icon, not where the pointer last
// was over a window of the hall (nor on a notice of the hall's over it).
// Every wait is bounded; without Xvfb or trayer the test is skipped.
#include <memory>
#include <set>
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

// The viewable window that carries the embedding information (our icon in
// the tray), 0 when none does yet.
Window EmbeddedIcon(Display *D)
{
    const Atom info = XInternAtom(D, "_XEMBED_INFO", False);
    std::vector<Window> todo{DefaultRootWindow(D)};
    while (!todo.empty()) {
        const Window at = todo.back();
        todo.pop_back();
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(D, at, &root, &parent, &kids, &n))
            continue;
        Window found = 0;
        for (unsigned i = 0; i < n && !found; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char *data = nullptr;
            XWindowAttributes a{};
            if (XGetWindowProperty(D, kids[i], info, 0, 2, False, AnyPropertyType, &type, &format, &count, &after,
                                   &data) == Success &&
                data) {
                XFree(data);
                if (XGetWindowAttributes(D, kids[i], &a) && a.map_state == IsViewable)
                    found = kids[i];
            } else {
                todo.push_back(kids[i]);
            }
        }
        if (kids)
            XFree(kids);
        if (found)
            return found;
    }
    return 0;
}

// A window's place on the screen: left, top, right, bottom.
struct TBox
{
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

bool BoxOf(Display *D, Window W, TBox &Box)
{
    XWindowAttributes a{};
    int x = 0, y = 0;
    Window child = 0;
    if (!XGetWindowAttributes(D, W, &a) || !XTranslateCoordinates(D, W, DefaultRootWindow(D), 0, 0, &x, &y, &child))
        return false;
    Box = TBox{x, y, x + a.width, y + a.height};
    return true;
}

// How far the point is from the box (0 inside or on its edge).
int DistanceTo(const TBox &B, int X, int Y)
{
    const int dx = X < B.Left ? B.Left - X : X > B.Right ? X - B.Right : 0;
    const int dy = Y < B.Top ? B.Top - Y : Y > B.Bottom ? Y - B.Bottom : 0;
    return dx > dy ? dx : dy;
}

// The viewable window titled Title of a main window's size (wider than
// the login dialog), 0 while none shows: the hall after the log-in (the
// icon in the tray carries the program's title too, as its tip, and comes
// before the hall shows).
Window HallTitled(Display *D, const std::string &Title)
{
    for (Window w : WindowsTitled(D, Title)) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(D, w, &a) && a.width >= 800 && a.height >= 600)
            return w;
    }
    return 0;
}

// The hall's close box, from the window's top right.
int CloseBoxX(const TBox &Hall)
{
    return Hall.Right - Hall.Left - 15;
}
constexpr int CloseBoxY = 12;

class RunAsUserTray : public TDesktopRun
{
};

TEST_P(RunAsUserTray, TheTrayMenuOpensAtTheIconAfterTheCloseBox)
{
    if (::access("/usr/bin/trayer", X_OK) != 0)
        GTEST_SKIP() << "trayer is missing (scripts/setup installs it)";
    const std::string shot = kit::GoldenOutDir() + (GetParam() ? "/run-tray-wm-" : "/run-tray-");
    Screen.Client = Servers.StartClientOn(Screen.Xvfb.Display(), "demo");
    ASSERT_TRUE(Screen.Client->Started());
    // the tray is there before the hall makes its icon (DISPLAY names the
    // player's display now)
    TProgram tray({"/usr/bin/trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120",
                   "--height", "24", "--SetDockType", GetParam() ? "true" : "false", "--SetPartialStrut", "false"},
                  Servers.Dir.File("trayer.log"));
    ASSERT_TRUE(tray.Started());
    const Atom selection = XInternAtom(Screen.X, "_NET_SYSTEM_TRAY_S0", False);
    ASSERT_TRUE(kit::WaitUntil([&] { return XGetSelectionOwner(Screen.X, selection) != 0; }, 20))
        << "the tray did not start";
    const auto outputs = [this] { return Outputs(); };
    const Window dialog = Screen.WaitLoginDialog();
    ASSERT_NE(dialog, 0u) << outputs();
    Screen.PointAt(dialog, 40, 10);
    TypeKeys(Screen.X, "demo");
    PressKey(Screen.X, XK_Tab);
    TypeKeys(Screen.X, "demo123");
    PressKey(Screen.X, XK_Return);
    ASSERT_TRUE(kit::WaitUntil(
        [&] {
            const Window w = HallTitled(Screen.X, AppTitle);
            Screen.Main = w != dialog ? w : 0;
            return Screen.Main != 0 || !Screen.Running();
        },
        20))
        << outputs();
    // painted: before, its pixels are the screen's black
    const bool painted =
        kit::WaitUntil([&] { return Screen.Pixel(Screen.Main, 160, 600) != 0 || !Screen.Running(); }, 20);
    kit::WritePng(shot + "hall.png", Screen.Capture(DefaultRootWindow(Screen.X)));
    TBox found;
    BoxOf(Screen.X, Screen.Main, found);
    ASSERT_TRUE(painted) << "the hall " << Screen.Main << " at " << found.Left << "," << found.Top << " "
                         << found.Right << "," << found.Bottom << " is not painted\n"
                         << outputs();
    Window icon = 0;
    ASSERT_TRUE(kit::WaitUntil([&] { return (icon = EmbeddedIcon(Screen.X)) != 0 || !Screen.Running(); }, 20))
        << "the hall's icon is not in the tray\n" << outputs();
    TBox iconBox;
    ASSERT_TRUE(BoxOf(Screen.X, icon, iconBox));

    // Waits for a window that shows beside the Known ones (or for the client
    // to end) and keeps a picture of the screen as Missing when none came.
    const auto windowShows = [&](const std::set<Window> &Known, Window &Found, const char *Missing) {
        const bool came = kit::WaitUntil(
            [&] {
                for (Window w : ViewableWindows(Screen.X))
                    if (!Known.count(w))
                        Found = w;
                return Found != 0 || !Screen.Running();
            },
            20);
        if (!came)
            kit::WritePng(shot + Missing, Screen.Capture(DefaultRootWindow(Screen.X)));
        return came;
    };

    // The close box at the hall's top right: the hall goes to the tray.
    TBox hall;
    ASSERT_TRUE(BoxOf(Screen.X, Screen.Main, hall));
    const std::vector<Window> beforeClose = ViewableWindows(Screen.X);
    const std::set<Window> shownBeforeClose(beforeClose.begin(), beforeClose.end());
    Screen.Click(Screen.Main, CloseBoxX(hall), CloseBoxY);
    ASSERT_TRUE(kit::WaitUntil([&] { return Screen.MapState(Screen.Main) != IsViewable || !Screen.Running(); }, 20))
        << outputs();
    // Its hint: the session's bus (the test's own) has no notification
    // service, so the hall shows the hint in a notice of its own.
    Window hint = 0;
    ASSERT_TRUE(windowShows(shownBeforeClose, hint, "no-hint.png")) << "the close box's hint did not show\n"
                                                                      << outputs();
    // At once, as quick a hand as any: nothing of the hall's stands over
    // the icon (the log-in's broadcast notice, still up, keeps clear of it).
    const std::vector<Window> before = ViewableWindows(Screen.X);
    const std::set<Window> known(before.begin(), before.end());

    // A right click on the icon opens the menu there.
    const int x = (iconBox.Left + iconBox.Right) / 2, y = (iconBox.Top + iconBox.Bottom) / 2;
    XTestFakeMotionEvent(Screen.X, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(Screen.X, 3, True, CurrentTime);
    XTestFakeButtonEvent(Screen.X, 3, False, CurrentTime);
    XSync(Screen.X, False);
    Window menu = 0;
    ASSERT_TRUE(windowShows(known, menu, "no-menu.png")) << "no menu opened\n" << outputs();
    ASSERT_TRUE(Screen.Running()) << outputs();
    // drawn before the picture is taken
    WaitAtMost(1, [] { return false; });
    kit::WritePng(shot + "menu.png", Screen.Capture(DefaultRootWindow(Screen.X)));
    TBox menuBox;
    ASSERT_TRUE(BoxOf(Screen.X, menu, menuBox));
    EXPECT_LE(DistanceTo(menuBox, x, y), 2) << "the menu at " << menuBox.Left << "," << menuBox.Top << " "
                                            << menuBox.Right << "," << menuBox.Bottom << ", the click at " << x
                                            << "," << y;

    // Escape closes the menu; the client ends when told to.
    PressKey(Screen.X, XK_Escape);
    WaitAtMost(5, [&] { return Screen.MapState(menu) != IsViewable; });
    Screen.Client->Signal(SIGTERM);
    EXPECT_EQ(Screen.Client->Wait(), 0) << outputs();
}

INSTANTIATE_TEST_SUITE_P(Desktops, RunAsUserTray, ::testing::Values(false, true),
                         [](const auto &Info) { return Info.param ? std::string("UnderOpenbox") : std::string("Bare"); });

} // namespace
