// A form with the default skin's window frame on a real X server, with and
// without a window manager: it shows our composed pixels, moves by its
// caption and sizes by its border as a desktop window does, and opens its
// system menu under the icon from a click and from Alt+Space.
#include <functional>
#include <memory>

#include "IconBytes.h"
#include "OXMenu.h"
#include "OXSkinMgr.h"
#include "OXWindow.h"
#include "ScreenKit.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace win;

namespace stest {
namespace {

class SkinnedFormScreen : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Mgr = std::make_unique<ox::TOXSkinMgr>(nullptr);
        Mgr->SetFileName(GH_DEFAULT_SKIN);
        Mgr->SetActive(true);
    }
    void TearDown() override
    {
        Form.reset();
        Mgr.reset();
        ScreenTest::TearDown();
    }

    // A skinned form of 300 x 160 at (X, Y), shown.
    ox::TOXWindow *ShowSkinned(int X, int Y)
    {
        Form.reset(vcl::CreateForm<vcl::TForm>(nullptr));
        Form->SetBorderStyle(vcl::bsNone);
        Form->SetBounds(X, Y, 300 + 20 - 8, 160 + 50 - 34);
        Form->SetText("Lobby");
        vcl::TStringStream icon(kit::IconBytes(16, 0xFF2578D6, 0xFF1A5EB0));
        Form->Icon()->LoadFromStream(&icon);
        auto *frame = new ox::TOXWindow(Form.get());
        frame->SetParent(Form.get());
        frame->Loaded();
        Form->Show();
        return frame;
    }
    bool DesktopRectIs(const RECT &Want)
    {
        GetWindowRect(Form->Handle(), &Ours);
        return XWindowRect(X(), ScreenWindowId(Form->Handle()), Theirs) && EqualRect(&Ours, &Want) &&
               EqualRect(&Theirs, &Want) && GetCapture() == nullptr;
    }
    std::string Places() const
    {
        auto text = [](const RECT &R) {
            return std::to_string(R.left) + "," + std::to_string(R.top) + "," + std::to_string(R.right) + "," +
                   std::to_string(R.bottom);
        };
        return "ours " + text(Ours) + ", desktop " + text(Theirs);
    }
    RECT Ours{}, Theirs{};
    // A press at (FromX, FromY), four moves to (FromX + Dx, FromY + Dy) and
    // the release. The frame reads the pointer's place when it handles a
    // message, so each step waits until it was handled: the button down (the
    // frame holds the capture), then the form's place after each move (Step
    // gives it).
    void PacedDrag(int FromX, int FromY, int Dx, int Dy, const std::function<RECT(int)> &Step)
    {
        FakeMove(X(), FromX, FromY); // the press carries the place as well
        FakeButton(X(), 1, true);
        EXPECT_TRUE(PumpUntil([] { return GetCapture() != nullptr; }, 5000));
        for (int i = 1; i <= 4; ++i) {
            FakeMove(X(), FromX + Dx * i / 4, FromY + Dy * i / 4);
            const RECT want = Step(i);
            EXPECT_TRUE(PumpUntil([&] {
                GetWindowRect(Form->Handle(), &Ours);
                return EqualRect(&Ours, &want);
            }, 5000)) << "step " << i << ": " << Places();
        }
        FakeButton(X(), 1, false);
    }
    // The same at once: the system's sizing loop takes the places from the
    // messages themselves (and holds the thread until the release).
    void Drag(int FromX, int FromY, int Dx, int Dy)
    {
        FakeMove(X(), FromX, FromY);
        FakeButton(X(), 1, true);
        for (int i = 1; i <= 4; ++i)
            FakeMove(X(), FromX + Dx * i / 4, FromY + Dy * i / 4);
        FakeButton(X(), 1, false);
    }

    std::unique_ptr<ox::TOXSkinMgr> Mgr;
    std::unique_ptr<vcl::TForm> Form;
};

TEST_P(SkinnedFormScreen, ShowsMovesAndSizesAsADesktopWindow)
{
    ox::TOXWindow *frame = ShowSkinned(100, 100);
    ASSERT_EQ(Form->Width(), 300);
    ASSERT_EQ(Form->Height(), 160);
    ASSERT_TRUE(WaitShown(Form->Handle()));
    // Below the rounded top corners, the screen shows exactly our pixels.
    const RECT inner{100, 110, 400, 260};
    EXPECT_TRUE(PumpUntil([&] { return Mismatches(X(), inner) == 0; })) << Mismatches(X(), inner) << " pixels differ";

    // By the caption: past the drag threshold the form follows the pointer.
    PacedDrag(200, 100 + frame->GetTopHeight() / 2, 60, 40,
         [](int I) { return RECT{100 + 15 * I, 100 + 10 * I, 400 + 15 * I, 260 + 10 * I}; });
    EXPECT_TRUE(PumpUntil([&] { return DesktopRectIs(RECT{160, 140, 460, 300}); }, 8000)) << Places();

    // By the bottom-right corner band: the system sizes it.
    Drag(460 - 2, 300 - 2, 40, 30);
    EXPECT_TRUE(PumpUntil([&] { return DesktopRectIs(RECT{160, 140, 500, 330}); }, 8000)) << Places();
    EXPECT_EQ(frame->Width(), 340);
    EXPECT_EQ(frame->Height(), 190);
}

// Watches from inside the menu's own loop: once the system menu is on the
// screen, notes where, and types Keys to it (Escape after a bound of real
// time, so a menu that never shows cannot hold the test).
class TMenuWatch
{
public:
    TMenuWatch(Display *Dpy, ox::TOXWindow *Frame, std::vector<unsigned long> Keys)
        : FTimer(nullptr), FDpy(Dpy), FFrame(Frame), FKeys(std::move(Keys))
    {
        FTimer.SetInterval(20);
        FTimer.SetOnTimer([this](vcl::TObject *) { Tick(); });
        FTimer.SetEnabled(true);
    }
    bool Seen = false;
    RECT At{};

private:
    void Tick()
    {
        ++FTicks;
        ox::TOXPopupMenuBar *bar = FFrame->SystemMenu()->Bar();
        if (!Seen && bar && bar->Opened() && bar->HandleAllocated()) {
            XWindowAttributes a;
            const unsigned long id = ScreenWindowId(bar->Handle());
            if (id && XGetWindowAttributes(FDpy, id, &a) && a.map_state == IsViewable &&
                XWindowRect(FDpy, id, At)) {
                Seen = true;
                FakeType(FDpy, FKeys);
            }
        }
        if (!Seen && FTicks == 500)
            FakeType(FDpy, {XK_Escape});
    }
    vcl::TTimer FTimer;
    Display *FDpy;
    ox::TOXWindow *FFrame;
    std::vector<unsigned long> FKeys;
    int FTicks = 0;
};

TEST_P(SkinnedFormScreen, SystemMenuOpensUnderTheIconFromAClickAndFromAltSpace)
{
    ox::TOXWindow *frame = ShowSkinned(200, 150);
    ASSERT_TRUE(WaitShown(Form->Handle()));
    std::vector<std::string> log;
    frame->OnClickCloseBtn = [&](vcl::TObject *) { log.push_back("close"); };
    frame->OnClickMaxBtn = [&](vcl::TObject *) { log.push_back("max"); };
    const vcl::TRect icon = frame->GetIconRect();
    {
        TMenuWatch watch(X(), frame, {XK_Up, XK_Return});
        FakeMove(X(), 200 + icon.Left + 8, 150 + icon.Top + 8);
        FakeButton(X(), 1, true);
        FakeButton(X(), 1, false);
        EXPECT_TRUE(PumpUntil([&] { return !log.empty(); }, 15000));
        EXPECT_TRUE(watch.Seen);
        EXPECT_EQ(watch.At.left, 200 + icon.Left);
        EXPECT_EQ(watch.At.top, 150 + icon.Top + 17);
        EXPECT_EQ(log, (std::vector<std::string>{"close"}));
    }
    // The window manager keeps Alt+Space for its own window menu.
    if (GetParam())
        return;
    log.clear();
    TMenuWatch watch(X(), frame, {XK_Down, XK_Down, XK_Return});
    const KeyCode alt = XKeysymToKeycode(X(), XK_Alt_L), space = XKeysymToKeycode(X(), XK_space);
    XTestFakeKeyEvent(X(), alt, True, CurrentTime);
    XTestFakeKeyEvent(X(), space, True, CurrentTime);
    XTestFakeKeyEvent(X(), space, False, CurrentTime);
    XTestFakeKeyEvent(X(), alt, False, CurrentTime);
    XFlush(X());
    EXPECT_TRUE(PumpUntil([&] { return !log.empty(); }, 15000));
    EXPECT_TRUE(watch.Seen);
    EXPECT_EQ(log, (std::vector<std::string>{"max"}));
}

INSTANTIATE_TEST_SUITE_P(Desktop, SkinnedFormScreen, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &I) { return I.param ? "Openbox" : "Bare"; });

} // namespace
} // namespace stest
