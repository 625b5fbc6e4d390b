// The tray icon component on the headless presenter's tray: its picture,
// tip and balloon as the tray holds them, the click and double-click
// events, and its popup menu on the right button.
#include "IconBytes.h"
#include "MenuKit.h"
#include "vcl/Menus.h"
#include "vcl/TrayIcon.h"
#include "win/WinMenu.h"
#include "win/WinScreen.h"
#include "win/WinTray.h"

using namespace vcl;
using namespace win;

namespace {

class TrayIcon_ : public mtest::MenuFixture
{
protected:
    void SetUp() override
    {
        // The base fixture resets windows and the application, so it has to run before the tray
        // component is created.
        mtest::MenuFixture::SetUp();
        ResetHeadlessTray();
        Tray = std::make_unique<TTrayIcon>(nullptr);
        TStringStream s(kit::IconBytes(16, 0xFF2080E0, 0xFF102040));
        Tray->Icon()->LoadFromStream(&s);
        Tray->OnClick = [this](TObject *) { Log.push_back("click"); };
        Tray->OnDblClick = [this](TObject *) { Log.push_back("dblclick"); };
        Tray->OnMouseDown = [this](TObject *, TMouseButton B, TShiftState, int X, int Y) {
            Log.push_back(std::string(B == mbLeft ? "left" : "right") + " down at " + std::to_string(X) + "," +
                          std::to_string(Y));
        };
        Tray->OnMouseUp = [this](TObject *, TMouseButton B, TShiftState, int, int) {
            Log.push_back(B == mbLeft ? "left up" : "right up");
        };
    }
    void TearDown() override
    {
        // The component goes while the tray and window state it was created in still exist; the
        // resets follow.
        Tray.reset();
        ResetHeadlessTray();
        mtest::MenuFixture::TearDown();
    }
    // The one icon of the tray.
    TTrayIconInfo Shown()
    {
        // Reports a wrong count without stopping the test, so an empty tray must yield a default
        // entry here instead of indexing past the end.
        std::vector<TTrayIconInfo> icons = HeadlessTrayIcons();
        EXPECT_EQ(icons.size(), 1u);
        return icons.empty() ? TTrayIconInfo{} : icons[0];
    }
    void Mouse(std::initializer_list<UINT> Messages)
    {
        // The whole sequence is injected before the single pump, so a press, release and
        // double-click are handled in one run.
        for (UINT m : Messages)
            EXPECT_TRUE(InjectTrayMouse(Tray->Handle(), TTrayIcon::IconId, m));
        Pump();
    }

    std::unique_ptr<TTrayIcon> Tray;
    std::vector<std::string> Log;
};

TEST_F(TrayIcon_, ShowsItsPictureTipAndBalloonAndLeavesWithTheComponent)
{
    // 200 bytes of two-byte characters: cut to 63 characters (126 bytes).
    std::string tip;
    for (int i = 0; i < 100; ++i)
        tip += "游";
    Tray->SetHint(tip);
    EXPECT_EQ(Tray->Hint().size(), 126u);
    EXPECT_TRUE(HeadlessTrayIcons().empty()) << "not shown before Visible";
    Tray->SetVisible(true);
    ASSERT_TRUE(Tray->Visible());
    TTrayIconInfo i = Shown();
    EXPECT_EQ(i.Tip, Tray->Hint());
    ASSERT_EQ(i.Picture.Width(), 16);
    // Pixel (8, 8) lies in the middle of the 16 x 16 picture and carries the first colour given to
    // IconBytes.
    EXPECT_EQ(i.Picture.Row(8)[8], 0xFF2080E0u);

    Tray->SetHint("大厅");
    // Differs from the first icon in that same colour, so the pixel check below tells whether the
    // visible icon was replaced.
    TStringStream s(kit::IconBytes(16, 0xFF30A040, 0xFF102040));
    TIcon other;
    other.LoadFromStream(&s);
    Tray->SetIcon(&other);
    Tray->BalloonTitle = "消息";
    Tray->BalloonHint = "你有新的邀请";
    Tray->BalloonTimeout = 3000;
    EXPECT_TRUE(Tray->ShowBalloonHint());
    i = Shown();
    EXPECT_EQ(i.Tip, "大厅");
    EXPECT_EQ(i.Picture.Row(8)[8], 0xFF30A040u);
    EXPECT_EQ(i.Balloons, 1);
    EXPECT_EQ(i.InfoTitle, "消息");
    EXPECT_EQ(i.Info, "你有新的邀请");
    EXPECT_EQ(i.InfoTimeout, 3000u);

    // a desktop without a notification service: the balloon goes to the
    // tray but reaches nobody, and the caller is told so
    SetHeadlessTrayBalloons(false);
    EXPECT_FALSE(Tray->ShowBalloonHint());
    // The count goes from 1 to 2 although the call returned false: the tray still received the
    // balloon.
    EXPECT_EQ(Shown().Balloons, 2);
    SetHeadlessTrayBalloons(true);

    Tray->SetVisible(false);
    EXPECT_TRUE(HeadlessTrayIcons().empty());
    // While hidden the request must fail, and it must not be kept for later: the icon shown next
    // starts with a count of 0.
    EXPECT_FALSE(Tray->ShowBalloonHint());
    Tray->SetVisible(true);
    EXPECT_EQ(Shown().Balloons, 0) << "no balloon while hidden";
    Tray.reset();
    EXPECT_TRUE(HeadlessTrayIcons().empty()) << "the icon leaves with the component";
}

TEST_F(TrayIcon_, ClicksAndDoubleClicksReachTheirEvents)
{
    Tray->SetVisible(true);
    // The injected tray messages carry no position, so the coordinates in the expected log come
    // from the pointer set here.
    SetCursorPos(700, 500);
    struct Case
    {
        std::initializer_list<UINT> Messages;
        std::vector<std::string> Log;
    };
    // In the double-click case the second press arrives as WM_LBUTTONDBLCLK. It logs "dblclick"
    // without another "down", and the release after it logs "left up" without a second "click".
    const Case cases[] = {
        {{WM_LBUTTONDOWN, WM_LBUTTONUP}, {"left down at 700,500", "left up", "click"}},
        {{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP},
         {"left down at 700,500", "left up", "click", "dblclick", "left up"}},
        {{WM_RBUTTONDOWN, WM_RBUTTONUP}, {"right down at 700,500", "right up"}},
    };
    for (const Case &c : cases) {
        Log.clear();
        Mouse(c.Messages);
        EXPECT_EQ(Log, c.Log);
    }
}

TEST_F(TrayIcon_, RightButtonOpensThePopupMenuAtThePointer)
{
    TPopupMenu menu(nullptr);
    for (const char *caption : {"&Open", "E&xit"}) {
        auto *item = new TMenuItem(&menu);
        item->SetCaption(caption);
        // The caption pointer is captured by value; it refers to a string literal, so it stays
        // valid after the loop ends.
        item->OnClick = [this, caption](TObject *) { Log.push_back(caption); };
        menu.Items()->Add(item);
    }
    int popups = 0;
    menu.OnPopup = [&](TObject *) { ++popups; };
    Tray->SetPopupMenu(&menu);
    Tray->SetVisible(true);
    SetCursorPos(600, 400);
    // The keys reach the menu's own loop: the tray's message comes first.
    EXPECT_TRUE(InjectTrayMouse(Tray->Handle(), TTrayIcon::IconId, WM_RBUTTONUP));
    RECT at{};
    Later([&] {
        // Runs inside the menu's loop, when its window can be measured. If no menu opened, the
        // rectangle stays zero and the position checks fail instead of the index.
        std::vector<HWND> open = GetOpenMenuWindows();
        if (!open.empty())
            GetWindowRect(open[0], &at);
        // The first Down highlights Open, the second Exit, and Return chooses it, which also ends
        // the loop that Pump is waiting in.
        InputKeyPress(VK_DOWN);
        InputKeyPress(VK_DOWN);
        InputKeyPress(VK_RETURN);
    });
    Pump();
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(at.left, 600);
    EXPECT_EQ(at.top, 400);
    EXPECT_EQ(menu.PopupComponent, Tray.get());
    // "right up" stands first: the mouse event fires before the menu opens, and the choice follows
    // once the loop has run.
    EXPECT_EQ(Log, (std::vector<std::string>{"right up", "E&xit"}));

    // A freed menu is let go of.
    {
        // The menu is destroyed at the end of this block while still assigned to the tray icon.
        TPopupMenu gone(nullptr);
        Tray->SetPopupMenu(&gone);
    }
    EXPECT_EQ(Tray->PopupMenu(), nullptr);
    Log.clear();
    // With no menu left, the same message just fires the mouse event and no modal loop starts.
    Mouse({WM_RBUTTONUP});
    EXPECT_EQ(Log, (std::vector<std::string>{"right up"}));
}

} // namespace
