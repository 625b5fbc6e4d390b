// The run tests' own finders, on a display of their own with no program on
// it: a question box is found by the beginning of its title and by its two
// buttons, whether it stands alone or inside a window manager's frame (an
// unnamed window that holds the titled one). A window's capture, read
// through shared memory, is what the socket gives at every size. Without
// Xvfb the tests are skipped.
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

// A window's image as the socket gives it, to hold the shared one against.
win::TSurface ReadThroughTheSocket(Display *D, Window W)
{
    XWindowAttributes a{};
    XGetWindowAttributes(D, W, &a);
    XImage *image = XGetImage(D, W, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    win::TSurface surface = SurfaceOf(image);
    XDestroyImage(image);
    return surface;
}

// Captures go through one shared segment, read after read: each reads the
// window as it is now, at its size now, whether the window grew past the
// segment (a new one) or shrank inside it, and pixel for pixel what the
// socket gives.
TEST(RunAsUserKit, ASharedCaptureReadsTheWindowAsItIsAtEverySize)
{
    TPlayerScreen screen;
    if (!screen.Xvfb.Ok())
        GTEST_SKIP() << "no Xvfb";
    screen.X = XOpenDisplay(screen.Xvfb.Display().c_str());
    ASSERT_NE(screen.X, nullptr);
    Display *d = screen.X;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 20, 20, 200, 100, 0, 0, 0xFFFFFF);
    XMapWindow(d, w);
    GC gc = XCreateGC(d, w, 0, nullptr);
    const struct
    {
        const char *Name;
        unsigned Width, Height;
        unsigned long Colour;
    } sizes[] = {{"first", 200, 100, 0x112233}, {"grown past the segment", 320, 180, 0x445566},
                 {"shrunk", 60, 30, 0x778899}, {"another colour, same size", 60, 30, 0xAABBCC}};
    for (const auto &c : sizes) {
        SCOPED_TRACE(c.Name);
        XResizeWindow(d, w, c.Width, c.Height);
        XSetForeground(d, gc, c.Colour);
        XFillRectangle(d, w, gc, 0, 0, c.Width, c.Height);
        // a mark in the last pixel: rows are read at the window's own width
        XSetForeground(d, gc, 0x010203);
        XFillRectangle(d, w, gc, int(c.Width) - 1, int(c.Height) - 1, 1, 1);
        XSync(d, False);
        const win::TSurface shared = screen.Capture(w);
        if (!screen.Shm || !screen.Shm->Attached())
            GTEST_SKIP() << "the X server shares no memory with this process (the captures go through the socket)";
        ASSERT_EQ(shared.Width(), int(c.Width));
        ASSERT_EQ(shared.Height(), int(c.Height));
        EXPECT_EQ(shared.Row(0)[0], 0xFF000000u | c.Colour);
        EXPECT_EQ(shared.Row(int(c.Height) - 1)[c.Width - 1], 0xFF010203u);
        EXPECT_TRUE(shared == ReadThroughTheSocket(d, w));
    }
    XFreeGC(d, gc);
    XDestroyWindow(d, w);
    // a window that is gone reads as nothing
    XSync(d, False);
    EXPECT_TRUE(screen.Capture(w).Empty());
}

} // namespace
