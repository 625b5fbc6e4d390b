// The run tests' own finders, on a display of their own with no program on
// it: a question box is found by the beginning of its title and by its two
// buttons, whether it stands alone or inside a window manager's frame (an
// unnamed window that holds the titled one). Without Xvfb the test is
// skipped.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "Xvfb.h"

// Last: it brings in Xlib, whose macros clash with names above.
#include "RunAsUserKit.h"

namespace {

using namespace runkit;

// The face of a box's buttons, as the finders look for it.
constexpr unsigned long ButtonFace = 0xEAEDF1;

// A box titled Title with two buttons' faces, shown at once; under a frame
// window when Framed. The box itself is returned.
Window ShowBox(Display *D, const std::string &Title, bool Framed)
{
    const Window root = DefaultRootWindow(D);
    Window parent = root;
    int x = 100, y = 80;
    if (Framed) {
        parent = XCreateSimpleWindow(D, root, x, y, 260, 150, 0, 0, 0x808080);
        XMapWindow(D, parent);
        x = 10;
        y = 20;
    }
    const Window box = XCreateSimpleWindow(D, parent, x, y, 240, 120, 0, 0, 0xFFFFFF);
    XChangeProperty(D, box, XInternAtom(D, "_NET_WM_NAME", False), XInternAtom(D, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(Title.data()), int(Title.size()));
    XMapWindow(D, box);
    XSync(D, False);
    GC gc = XCreateGC(D, box, 0, nullptr);
    XSetForeground(D, gc, ButtonFace);
    XFillRectangle(D, box, gc, 30, 80, 70, 20);
    XFillRectangle(D, box, gc, 130, 80, 70, 20);
    XFreeGC(D, gc);
    XSync(D, False);
    return box;
}

TEST(RunAsUserKit, AQuestionIsFoundAloneAndInsideAFrame)
{
    const struct
    {
        const char *Name;
        bool Framed;
    } cases[] = {{"alone", false}, {"inside a frame", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TPlayerScreen screen;
        if (!screen.Xvfb.Ok())
            GTEST_SKIP() << "no Xvfb";
        screen.X = XOpenDisplay(screen.Xvfb.Display().c_str());
        ASSERT_NE(screen.X, nullptr);
        const Window box = ShowBox(screen.X, kit::Utf8("确认信息(3)"), c.Framed);
        std::vector<TPatch> buttons;
        EXPECT_EQ(screen.WaitQuestion(kit::Utf8("确认信息"), buttons), box);
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_LT(buttons[0].Left, buttons[1].Left);
        // another title is no question of this one
        EXPECT_EQ(screen.WaitQuestion(kit::Utf8("提示信息"), buttons), 0u);
    }
}

} // namespace
