// The box that follows the area-password question, on the real GameHall
// under a private X server, with and without a window manager: the player
// answers the password area's question wrongly, again and again, and each
// time the refusal that comes holds the keyboard focus, so that Return
// answers it without a click; so does the drop message when the connection
// goes while the question stands. Every wait is bounded.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "Pump.h"
#include "TestUtil.h"

// Last: it brings in Xlib, whose macros clash with names above.
#include "RunAsUserKit.h"

namespace {

using namespace runkit;

// The card list with the landlord game expanded (its ranking link, then its
// two areas): rows of 20 pixels, the password area second.
constexpr int FocusListX = 43, FocusAreaX = 140;
constexpr int FocusLandlordRow = 263, FocusExpertRow = FocusLandlordRow + 60;

const std::string FocusBoxTitle = kit::Utf8("提示信息");

// The first viewable window titled Title that is not Other.
Window OtherTitled(Display *D, const std::string &Title, Window Other)
{
    for (Window w : WindowsTitled(D, Title))
        if (w != Other)
            return w;
    return 0;
}

class RunAsUserFocus : public TDesktopRun
{
protected:
    std::string FStep;
    int FUnfocused = 0;

    void Shot(const std::string &Name)
    {
        kit::WritePng(kit::GoldenOutDir() + "/" + FStep + Name + ".png", Screen.Capture(DefaultRootWindow(Screen.X)));
    }
    // The area's password question, once it takes the typing; 0 when it
    // did not come.
    Window AskPassword(const std::string &Try)
    {
        Screen.Click(Screen.Main, FocusAreaX, FocusExpertRow);
        const Window question = Screen.WaitWindow(FocusBoxTitle);
        if (!question)
            return 0;
        const bool typing = kit::WaitUntil([&] { return HasKeyboard(Screen.X, question) || !Screen.Running(); }, 10);
        EXPECT_TRUE(typing && HasKeyboard(Screen.X, question)) << Try << ": the question has no keyboard focus";
        return question;
    }
    // The box that came after the question Question went; 0 when none did.
    Window WaitBoxAfter(Window Question)
    {
        Window box = 0;
        kit::WaitUntil([&] {
            box = OtherTitled(Screen.X, FocusBoxTitle, Question);
            return (box && Screen.MapState(Question) != IsViewable) || !Screen.Running();
        });
        return Screen.Running() ? box : 0;
    }
    // The box holds the keyboard: the focus is in it once the client has
    // handled what it was told (it answered two pings after the box
    // showed: a late word of the desktop's focus came before them, and what
    // the client did about it went to the server before the second
    // answer), and Return, typed with the pointer elsewhere, answers it.
    // A box that does not take Return is clicked, so the test goes on.
    void ExpectHoldsKeyboard(Window Box, const std::string &Try)
    {
        Answers(Screen.X, Box, 10);
        Answers(Screen.X, Box, 10);
        const bool focused = HasKeyboard(Screen.X, Box);
        std::printf("%s: box 0x%lx, keyboard focus 0x%lx\n", Try.c_str(), Box, FocusWindow(Screen.X));
        std::fflush(stdout);
        if (!focused) {
            ++FUnfocused;
            Shot(Try + "-unfocused");
            // which window kept it: the hall, or another of ours
            const Window holder = FocusWindow(Screen.X);
            std::printf("%s: the focus is in \"%s\"; the hall is 0x%lx\n", Try.c_str(),
                        TitleOf(Screen.X, holder).c_str(), Screen.Main);
            std::fflush(stdout);
        }
        Screen.PointAt(Screen.Main, 600, 600);
        PressKey(Screen.X, XK_Return);
        const bool answered = WaitAtMost(10, [&] { return Screen.MapState(Box) != IsViewable || !Screen.Running(); });
        if (!answered && Screen.Running()) {
            Shot(Try + "-unanswered");
            const std::vector<TPatch> ok = ButtonsOf(Screen.Capture(Box));
            ASSERT_FALSE(ok.empty()) << Outputs();
            Screen.Click(Box, ok.front().CenterX(), ok.front().CenterY());
            ASSERT_TRUE(kit::WaitUntil([&] { return Screen.MapState(Box) != IsViewable || !Screen.Running(); }))
                << Outputs();
        }
        EXPECT_TRUE(focused && answered) << Try << ": the box did not take the keyboard";
    }
};

TEST_P(RunAsUserFocus, TheBoxAfterTheAreaPasswordTakesTheKeyboardEveryTime)
{
    FStep = GetParam() ? "run-focus-wm-" : "run-focus-";
    Screen.Client = Servers.StartClientOn(Screen.Xvfb.Display(), "demo");
    ASSERT_TRUE(Screen.Client->Started());
    ASSERT_TRUE(Screen.LogIn("demo")) << Outputs();
    ASSERT_TRUE(Screen.ExpandNodeAndWaitChange(FocusListX, FocusLandlordRow, 87, FocusLandlordRow + 20)) << Outputs();

    // A wrong password, again and again: "区域密码错误" each time.
    constexpr int Tries = 12;
    for (int i = 0; i < Tries && Screen.Running(); ++i) {
        const std::string n = "wrong-" + std::to_string(i);
        const Window question = AskPassword(n);
        ASSERT_NE(question, 0u) << n << "\n" << Outputs();
        TypeKeys(Screen.X, "123456");
        PressKey(Screen.X, XK_Return);
        const Window refusal = WaitBoxAfter(question);
        ASSERT_NE(refusal, 0u) << n << "\n" << Outputs();
        ExpectHoldsKeyboard(refusal, n);
    }

    // The connection goes while the question stands: the question goes
    // with its page, and the drop message takes the keyboard.
    const Window question = AskPassword("drop");
    ASSERT_NE(question, 0u) << Outputs();
    ASSERT_TRUE(DropConnections(Servers.Platform)) << Outputs();
    const Window drop = WaitBoxAfter(question);
    ASSERT_NE(drop, 0u) << Outputs();
    Shot("drop");
    ExpectHoldsKeyboard(drop, "drop");

    EXPECT_EQ(FUnfocused, 0) << "boxes without the keyboard, of " << Tries + 1 << "\n" << Outputs();
    EXPECT_TRUE(Screen.Running()) << Outputs();
    Screen.Client->Signal(SIGTERM);
    EXPECT_EQ(Screen.Client->Wait(), 0) << Outputs();
}

INSTANTIATE_TEST_SUITE_P(Desktops, RunAsUserFocus, ::testing::Values(false, true), [](const auto &Info) {
    return Info.param ? std::string("UnderOpenbox") : std::string("Bare");
});

} // namespace
