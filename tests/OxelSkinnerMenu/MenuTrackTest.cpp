// Scripted keyboard and mouse sessions through the tracking loop.
#include "MenuKit.h"

#include "OXWindow.h"
#include "PostedCalls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Edits.h"

#include "win/WinAnimate.h"
#include "win/WinPresenter.h"

using namespace ox;
using namespace win;

namespace mtest {
namespace {

// Feeds scripted keys, mouse events and clock ticks to an open popup and checks what the session
// leaves behind. RunPopup opens the menu and works through the steps; a step runs while the
// tracking loop is alive, so it can look at GetTrackingBar and its stack of open bars. Once
// RunPopup is back the bar is gone, so a step copies out whatever is needed later. Names of chosen
// items collect in Log. Later tests free an action, the menu or the form while the loop or a click
// is still running.
class MenuTrack : public MenuFixture
{
};

struct SessionCase
{
    // Becomes the suffix of the test name through the generator below, so it must be unique and
    // consist of letters, digits or underscores.
    const char *Name;
    std::vector<std::string> Script; // see Run below
    std::vector<std::string> Clicked;
};

// Words of a session: a key name ("Down", "Up", "Left", "Right", "Enter",
// "Esc", "Num5" or a single letter or digit), "hover:NAME", "press:NAME",
// "tick:MS", "depth:N", "outside" (a left click on the owner form),
// "down:NAME" (the left button goes down over an item), "move-outside" and
// "up-outside" (the mouse moves to, and the left button comes up over, the
// owner form).
class MenuSession : public MenuTrack, public ::testing::WithParamInterface<SessionCase>
{
protected:
    // Turns one word into a step without running it: whole words first, then prefixes, and at last
    // a single character as its key. Parsing happens before the menu opens, so nothing here may
    // look up an item yet.
    Step Parse(const std::string &W)
    {
        auto arg = [&](const char *Prefix) { return W.substr(std::string(Prefix).size()); };
        if (W == "Down")
            return Key(VK_DOWN);
        if (W == "Up")
            return Key(VK_UP);
        if (W == "Left")
            return Key(VK_LEFT);
        if (W == "Right")
            return Key(VK_RIGHT);
        if (W == "Enter")
            return Key(VK_RETURN);
        if (W == "Esc")
            return Key(VK_ESCAPE);
        if (W == "Num5")
            return Key(VK_NUMPAD0 + 5);
        if (W == "outside")
            return PressAt(500, 150);
        if (W == "move-outside")
            return [] { InjectMouseMove(500, 150); };
        if (W == "up-outside")
            return [] { InjectMouseButton(MB_LEFT, false, 500, 150); };
        // Finding the prefix at position 0 means the word starts with it. The name is captured by
        // value, because the step runs after this call has returned.
        if (W.rfind("down:", 0) == 0)
            return [this, Name = arg("down:")] {
                // Looked up when the step runs, since the item's sub-menu may not be open earlier.
                // A failed assertion only leaves this step, not the test.
                TOXMenuItem *item = ItemNamed(Name);
                ASSERT_NE(item, nullptr) << Name;
                const vcl::TPoint p = item->ClientToScreen(vcl::TPoint{item->Width() / 2, item->Height() / 2});
                // Pressed at the item's centre and not released, so that a following step can drag
                // away. An item of 82 by 20 is hit at (41, 10).
                InjectMouseButton(MB_LEFT, true, p.X, p.Y);
            };
        if (W.rfind("hover:", 0) == 0)
            return Hover(arg("hover:"));
        if (W.rfind("press:", 0) == 0)
            return Press(arg("press:"));
        if (W.rfind("tick:", 0) == 0)
            return Tick(static_cast<DWORD>(std::stoi(arg("tick:"))));
        if (W.rfind("depth:", 0) == 0)
            return Depth(std::stoi(arg("depth:")));
        // A mistyped word fails here, but the step still becomes its first character: Dwon would
        // press D and choose delta.
        EXPECT_EQ(W.size(), 1u) << W;
        return Key(W[0]);
    }
};

TEST_P(MenuSession, ChoosesTheExpectedItemOnceAfterTheLoop)
{
    const SessionCase &c = GetParam();
    TOXPopupMenu *m = StandardMenu();
    std::vector<Step> steps;
    for (const auto &w : c.Script)
        steps.push_back(Parse(w));
    RunPopup(m, 20, 20, steps);
    EXPECT_EQ(Log, c.Clicked);
    EXPECT_FALSE(ClickedDuringTracking);
    EXPECT_EQ(GetTrackingBar(), nullptr);
    EXPECT_EQ(m->Bar(), nullptr);
}

// The scripts rely on the order of the standard menu: Down goes alpha, beta, five, past the
// separator and the disabled gamma, and delta is last. Hover timing rests on a delay of 400 ms:
// after 399 nothing is open, 2 more make 401 and the sub-menu appears. A script that chooses
// nothing ends with an outside click or with enough Esc to close the levels still open.
const SessionCase Sessions[] = {
    {"DownEnterChoosesTheFirst", {"Down", "Enter"}, {"alpha"}},
    {"UpWrapsToTheLast", {"Up", "Enter"}, {"delta"}},
    {"DownSkipsSeparatorAndDisabled", {"Down", "Down", "Down", "Enter"}, {"five"}},
    {"DownWrapsFromTheLast", {"Up", "Down", "Enter"}, {"alpha"}},
    {"RightOpensTheSubMenuWithItsFirstItem", {"Down", "Down", "Right", "depth:2", "Enter"}, {"b1"}},
    {"ArrowsIntoTheThirdLevel", {"Down", "Down", "Right", "Down", "Right", "depth:3", "Enter"}, {"deep"}},
    {"EnterOnASubMenuItemOpensIt", {"Down", "Down", "Enter", "depth:2", "Down", "Enter", "depth:3", "Enter"}, {"deep"}},
    {"LeftClosesOnlyTheSubMenu", {"Down", "Down", "Right", "depth:2", "Left", "depth:1", "Down", "Enter"}, {"five"}},
    {"EscapeClosesOneLevelAtATime", {"Down", "Down", "Right", "Down", "Right", "depth:3", "Esc", "depth:2", "Esc", "depth:1", "Esc"}, {}},
    {"AcceleratorChooses", {"D"}, {"delta"}},
    {"KeypadAcceleratorChoosesTheDigit", {"Num5"}, {"five"}},
    {"AcceleratorOfADisabledItemDoesNothing", {"G", "depth:1", "Esc"}, {}},
    {"AcceleratorOpensASubMenuThenChoosesInIt", {"B", "depth:2", "2", "depth:3", "D"}, {"deep"}},
    {"ClickOutsideEndsTheMenu", {"outside"}, {}},
    {"ClickOutsideClosesEverySubMenu", {"B", "2", "depth:3", "outside"}, {}},
    {"MouseChoosesAnItem", {"hover:alpha", "press:alpha"}, {"alpha"}},
    {"HoverOpensTheSubMenuAfterTheShowDelay",
     {"hover:beta", "depth:1", "tick:399", "depth:1", "tick:2", "depth:2", "hover:b1", "press:b1"},
     {"b1"}},
    {"HoverElsewhereClosesTheDeeperSubMenu",
     {"hover:beta", "tick:401", "depth:2", "hover:alpha", "tick:401", "depth:1", "Esc"},
     {}},
    {"ClickOnASubMenuItemOpensIt", {"hover:beta", "press:beta", "depth:2", "hover:b1", "press:b1"}, {"b1"}},
    {"DisabledItemCannotBeChosen", {"hover:gamma", "press:gamma", "depth:1", "Esc"}, {}},
    {"DisabledItemCancelsThePendingSubMenu", {"hover:beta", "hover:gamma", "tick:401", "depth:1", "Esc"}, {}},
    {"PressAndReleaseOutsideTheItemChoosesNothing",
     {"hover:alpha", "down:alpha", "move-outside", "up-outside", "depth:1", "Esc"},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Sessions, MenuSession, ::testing::ValuesIn(Sessions),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(MenuTrack, TheMouseSelectsOneItemPerBar)
{
    TOXPopupMenu *m = StandardMenu();
    RunPopup(m, 20, 20,
             {Key('B'), Key(VK_DOWN), Hover("alpha"), [&] {
                  // Hovering alpha takes the selection from beta in the root bar only. The
                  // sub-menu opened by B stays, as no tick has passed, with b2 selected by Down;
                  // hence the two Escapes at the end.
                  EXPECT_TRUE(ItemNamed("alpha")->Selected());
                  EXPECT_FALSE(ItemNamed("beta")->Selected());
                  EXPECT_TRUE(ItemNamed("b2")->Selected()); // another bar keeps its own
              },
              Hover("delta"), [&] {
                  EXPECT_TRUE(ItemNamed("delta")->Selected());
                  EXPECT_FALSE(ItemNamed("alpha")->Selected());
              },
              Key(VK_ESCAPE), Key(VK_ESCAPE)});
    EXPECT_TRUE(Log.empty());
}

TEST_F(MenuTrack, AClickOutsideReachesItsTargetAfterTheMenuCloses)
{
    TOXPopupMenu *m = StandardMenu();
    std::vector<std::pair<int, int>> downs;
    Form->OnMouseDown = [&](vcl::TObject *, vcl::TMouseButton, vcl::TShiftState, int X, int Y) {
        downs.emplace_back(X, Y);
        EXPECT_EQ(GetTrackingBar(), nullptr);
    };
    RunPopup(m, 20, 20, {PressAt(500, 150)});
    // Nothing has arrived yet: the click waits in the message queue until the test dispatches it.
    // Screen (500, 150) less the form's client origin (300, 20) is (200, 130).
    EXPECT_TRUE(downs.empty());
    MSG msg;
    for (int i = 0; i < 100 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
        DispatchMessageA(&msg);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0], std::make_pair(200, 130));
}

TEST_F(MenuTrack, RightButtonReleaseOutsideKeepsTheMenuButAPressEndsIt)
{
    TOXPopupMenu *m = StandardMenu();
    // The release leaves one bar open, which Depth(1) confirms; no Escape follows, so the press
    // alone has to end the loop.
    RunPopup(m, 20, 20,
             {[] { InjectMouseMove(500, 150); }, [] { InjectMouseButton(MB_RIGHT, false, 500, 150); }, Depth(1),
              [] { InjectMouseButton(MB_RIGHT, true, 500, 150); }});
    EXPECT_TRUE(Log.empty());
}

TEST_F(MenuTrack, QuitDuringTheMenuClosesItAndReachesTheApplicationsLoop)
{
    TOXPopupMenu *m = StandardMenu();
    RunPopup(m, 20, 20, {Key('B'), Depth(2), [] { PostQuitMessage(7); }});
    EXPECT_EQ(GetTrackingBar(), nullptr);
    MSG msg;
    bool quit = false;
    // The menu loop may not swallow WM_QUIT: it has to be in the queue again, still with exit code
    // 7. PM_REMOVE takes it out here, so that no later test meets it.
    for (int i = 0; i < 100 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
        if (msg.message == WM_QUIT) {
            quit = true;
            EXPECT_EQ(msg.wParam, 7u);
            break;
        }
    EXPECT_TRUE(quit);
    EXPECT_TRUE(Log.empty());
}

TEST_F(MenuTrack, AnotherApplicationsActivationClosesTheMenu)
{
    TOXPopupMenu *m = StandardMenu();
    RunPopup(m, 20, 20,
             {Key('B'), Depth(2), [&] {
                  // told to the sub-menu's window, the whole menu ends
                  SendMessageA(GetTrackingBar()->Stack()->Peek()->Handle(), WM_ACTIVATEAPP, TRUE, 0);
                  // A wParam of TRUE says that this application is being activated, so tracking
                  // goes on; FALSE in the next message says that it loses activation.
                  EXPECT_TRUE(GetTrackingBar()->Tracking);
                  SendMessageA(GetTrackingBar()->Stack()->Peek()->Handle(), WM_ACTIVATEAPP, FALSE, 0);
              }});
    EXPECT_EQ(GetTrackingBar(), nullptr);
    EXPECT_TRUE(Log.empty());
}

TEST_F(MenuTrack, TheMenuIsFocusedOnItsFormAndGivesTheCaretBack)
{
    TOXPopupMenu *m = StandardMenu();
    bool sawPopupVisible = false;
    RunPopup(m, 20, 20, {[&] {
                             TOXMenuBar *bar = GetTrackingBar();
                             ASSERT_NE(bar, nullptr);
                             EXPECT_EQ(bar, m->Bar());
                             EXPECT_EQ(bar->OwnerForm, Form.get());
                             sawPopupVisible = IsWindowVisible(bar->Handle()) != 0;
                             // clicking a popup never takes the activation
                             EXPECT_EQ(SendMessageA(bar->Handle(), WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
                         },
                         Key(VK_ESCAPE)});
    EXPECT_TRUE(sawPopupVisible);
    EXPECT_EQ(GetActiveWindow(), Form->Handle());
}

TEST_F(MenuTrack, PopupWithNoVisibleEntryOpensNothingAndSkipsOnPopup)
{
    Menu = std::make_unique<TOXPopupMenu>(OwnerForm());
    AddItem(Menu->Items(), "-");
    AddItem(Menu->Items(), "Hidden", "hidden")->SetVisible(false);
    int popups = 0;
    Menu->OnPopup = [&](vcl::TObject *) { ++popups; };
    // Called directly instead of through RunPopup, since no loop may start. A lone separator does
    // not count as an entry.
    Menu->Popup(10, 10);
    EXPECT_EQ(popups, 0);
    EXPECT_EQ(Menu->Bar(), nullptr);
    // an empty menu too
    TOXPopupMenu empty(nullptr);
    empty.Popup(10, 10);
    EXPECT_EQ(empty.Bar(), nullptr);
}

TEST_F(MenuTrack, OnPopupMayChangeTheItemsBeforeTheyShow)
{
    TOXPopupMenu *m = StandardMenu();
    // Z can only work if the bar builds its items after this handler has run.
    m->OnPopup = [&](vcl::TObject *) { AddItem(m->Items(), "&Zulu", "zulu"); };
    RunPopup(m, 20, 20, {Key('Z')});
    EXPECT_EQ(Log, std::vector<std::string>{"zulu"});
}

TEST_F(MenuTrack, StaleControlMessagesAreIgnored)
{
    TOXPopupMenu *m = StandardMenu();
    RunPopup(m, 20, 20,
             {Key('B'), Depth(2), [&] {
                  // a click posted for the sub-menu's item, then the sub-menu
                  // closes before the loop takes the message
                  TOXMenuItem *b1 = ItemNamed("b1");
                  ASSERT_NE(b1, nullptr);
                  TOXMenuBar *sub = GetTrackingBar()->Stack()->Peek();
                  // Posted messages wait in the queue, while the sub-menu their pointer belongs to
                  // closes in this same step. The loop has to check the pointer against the
                  // controls it still has before reading through it. The value 0x1234 in the next
                  // step tests the same rule with no object behind it.
                  PostMessageA(sub->Handle(), CM_OXMENUCLICK, 0, reinterpret_cast<LPARAM>(b1));
                  PostMessageA(sub->Handle(), CM_OXMENUACTIVATE, 0, reinterpret_cast<LPARAM>(b1));
                  sub->CloseSubMenus();
              },
              [&] {
                  EXPECT_EQ(OpenDepth(), 1);
                  // and one that never named a control of ours
                  PostMessageA(m->Bar()->Handle(), CM_OXMENUCLICK, 0, LPARAM(0x1234));
              },
              Depth(1), Key(VK_ESCAPE)});
    EXPECT_TRUE(Log.empty());
}

TEST_F(MenuTrack, AClosedSubMenuIsFreedAfterTheStepThatClosedIt)
{
    TOXPopupMenu *m = StandardMenu();
    // Watches the sub-menu across the steps. Closing takes it off the stack, yet it must live on
    // for a while, since its own CloseSubMenus is still running; by the next step it is gone.
    vcl::TTracker sub;
    bool aliveRightAfterClosing = false;
    RunPopup(m, 20, 20,
             {Key('B'), Depth(2),
              [&] {
                  TOXMenuBar *bar = GetTrackingBar()->Stack()->Peek();
                  sub = vcl::TTracker(bar);
                  bar->CloseSubMenus(); // takes the sub-menu off the stack
                  aliveRightAfterClosing = sub.Exists();
              },
              [&] {
                  EXPECT_EQ(OpenDepth(), 1);
                  EXPECT_TRUE(sub.Deleted()); // freed before the loop went idle again
              },
              Key(VK_ESCAPE)});
    EXPECT_TRUE(aliveRightAfterClosing);
    EXPECT_TRUE(sub.Deleted());
}

TEST_F(MenuTrack, PopupAnotherMenuClosesTheOpenOne)
{
    TOXPopupMenu *m = StandardMenu();
    TOXPopupMenu second(OwnerForm());
    AddItem(second.Items(), "&Other", "other");
    RunPopup(m, 20, 20, {Key('B'), Depth(2), Key(VK_ESCAPE), Key(VK_ESCAPE)});
    // a bar left open outside a tracking (a menu bar of another window)
    TOXPopupMenuBar stray(nullptr);
    TOXMenuItemObjects items(&second);
    AddItem(&items, "Stray", "stray");
    stray.OpenAt(&items, true, 0, vcl::TPoint{400, 300});
    EXPECT_TRUE(stray.Opened());
    // Checked in the first step: the stray bar has to close when the second menu opens, not only
    // when it ends.
    RunPopup(&second, 20, 20, {[&] { EXPECT_FALSE(stray.Opened()); }, Key('O')});
    EXPECT_FALSE(IsWindowVisible(stray.Handle()));
    EXPECT_EQ(Log, std::vector<std::string>{"other"});
}

// ---------------------------------------------------------------- placement

struct PlaceCase
{
    const char *Name;
    int X, Y;
    // The value 1 puts the right edge at X and 2 the bottom edge at Y, so 3 ends the popup at the
    // point and 0 starts it there, as far as the monitor leaves room.
    uint8_t Alignment;
};

class MenuPlacement : public MenuTrack, public ::testing::WithParamInterface<PlaceCase>
{
};

TEST_P(MenuPlacement, APopupLandsInsideTheMonitor)
{
    const PlaceCase &c = GetParam();
    TOXPopupMenu *m = StandardMenu();
    vcl::TRect r;
    RunPopup(
        m, c.X, c.Y,
        {[&] {
             TOXMenuBar *bar = GetTrackingBar();
             ASSERT_NE(bar, nullptr);
             r = bar->BoundsRect();
         },
         Key(VK_ESCAPE)},
        c.Alignment);
    EXPECT_GE(r.Left, 0) << c.Name;
    EXPECT_GE(r.Top, 0) << c.Name;
    EXPECT_LE(r.Right, 640) << c.Name;
    EXPECT_LE(r.Bottom, 480) << c.Name;
    // An empty rectangle would pass the four limits above, so this shows that the step ran and
    // read real bounds.
    EXPECT_GT(r.Width(), 0);
}

// Apart from the centre, these points leave too little room on some side: at X = 630 only 10 of
// 640 pixels remain, and aligning right at X = 5 would push the left edge below 0.
const PlaceCase Places[] = {
    {"Centre", 300, 200, 0},       {"RightEdge", 630, 100, 0},     {"BottomEdge", 100, 435, 0},
    {"BottomRightCorner", 639, 439, 0}, {"LeftEdgeAlignedRight", 5, 100, 1}, {"TopEdgeAlignedBottom", 100, 5, 2},
    {"TopLeftAlignedBottomRight", 3, 3, 3}, {"OffScreenLeft", -50, 100, 0},  {"BelowTheWorkArea", 200, 460, 0},
};

INSTANTIATE_TEST_SUITE_P(Places, MenuPlacement, ::testing::ValuesIn(Places),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(MenuTrack, AlignmentAndUpwardOpening)
{
    TOXPopupMenu *m = StandardMenu();
    vcl::TRect r;
    auto grab = [&] { r = GetTrackingBar()->BoundsRect(); };
    RunPopup(m, 300, 200, {grab, Key(VK_ESCAPE)}, 3);
    EXPECT_EQ(r.Right, 300);
    EXPECT_EQ(r.Bottom, 200);
    RunPopup(m, 300, 200, {grab, Key(VK_ESCAPE)}, 1);
    EXPECT_EQ(r.Right, 300);
    EXPECT_EQ(r.Top, 200);
    // 10 pixels above the work area's bottom: opens upward, ending at the point
    RunPopup(m, 100, 430, {grab, Key(VK_ESCAPE)});
    // Only 10 pixels remain below 430, so the popup flips: its bottom takes the given Y while the
    // left edge stays at X.
    EXPECT_EQ(r.Bottom, 430);
    EXPECT_EQ(r.Left, 100);
}

TEST_F(MenuTrack, SubMenuNearTheBottomEndsThreePixelsBelowItsItem)
{
    Menu = std::make_unique<TOXPopupMenu>(OwnerForm());
    AddItem(Menu->Items(), "&A", "a");
    TOXMenuItemObject *b = AddItem(Menu->Items(), "&B", "b", false);
    for (const char *n : {"1", "2", "3", "4"})
        AddItem(b->Items(), n, n);
    vcl::TRect item, sub;
    RunPopup(Menu.get(), 20, 439,
             {Key('B'), [&] {
                  TOXMenuItem *it = ItemNamed("b");
                  ASSERT_NE(it, nullptr);
                  const vcl::TPoint p = it->ClientToScreen(vcl::TPoint{0, 0});
                  item = vcl::Bounds(p.X, p.Y, it->Width(), it->Height());
                  sub = GetTrackingBar()->Stack()->Peek()->BoundsRect();
              },
              Key(VK_ESCAPE), Key(VK_ESCAPE)});
    // Opened at 439, the root popup goes upward and ends there; less the border of 2, its last
    // item ends at 437. The sub-menu then ends at 437 + 3 = 440, the bottom of the work area.
    EXPECT_EQ(item.Bottom, 437);
    EXPECT_EQ(sub.Bottom, item.Bottom + 3);
    EXPECT_EQ(sub.Left, item.Right);
}

TEST_F(MenuTrack, SubMenuWithoutRoomOnTheRightOpensOnTheLeft)
{
    TOXPopupMenu *m = StandardMenu();
    vcl::TRect parent, sub;
    RunPopup(m, 639, 20,
             {Key('B'), [&] {
                  TOXMenuBar *root = GetTrackingBar();
                  parent = root->BoundsRect();
                  sub = root->Stack()->Peek()->BoundsRect();
              },
              Key(VK_ESCAPE), Key(VK_ESCAPE)});
    EXPECT_EQ(parent.Right, 640);
    // The sub-menu's right edge lies 2 pixels inside its parent. With a parent at 540 and a
    // sub-menu 90 wide, it spans 452 to 542.
    EXPECT_EQ(sub.Left, parent.Left - sub.Width() + 2);
}

// ---------------------------------------------------------------- animation

TEST_F(MenuTrack, SubMenusSlideInByTheMouseButNotByTheKeyboard)
{
    std::vector<std::pair<DWORD, DWORD>> anims;
    SetAnimateWindowHook([&](HWND, DWORD T, DWORD F) { anims.emplace_back(T, F); });
    TOXPopupMenu *m = StandardMenu();
    // the keyboard opens inside a click: no animation; the root never animates
    RunPopup(m, 20, 20, {Key('B'), Depth(2), Key(VK_ESCAPE), Key(VK_ESCAPE)});
    EXPECT_TRUE(anims.empty());
    // the show delay opens by the timer: slides down in 125 ms
    RunPopup(m, 20, 20, {Hover("beta"), Tick(401), Depth(2), Key(VK_ESCAPE), Key(VK_ESCAPE)});
    ASSERT_EQ(anims.size(), 1u);
    EXPECT_EQ(anims[0], std::make_pair(DWORD(125), DWORD(AW_SLIDE | AW_VER_POSITIVE)));
    // The hook holds a reference to the local anims, so it must be gone before the test returns.
    SetAnimateWindowHook(nullptr);
}

// ---------------------------------------------------------------- freeing from a click

TEST_F(MenuTrack, FreeingTheActionInsideItsOwnExecuteIsSafe)
{
    TOXPopupMenu *m = StandardMenu();
    auto *action = new vcl::TAction(nullptr);
    action->SetCaption("&Free me");
    int runs = 0;
    action->OnExecute = [&](vcl::TObject *Sender) {
        // Counted before the delete, which destroys the action and with it this handler and its
        // captures; nothing may be read from them afterwards.
        ++runs;
        delete static_cast<vcl::TAction *>(Sender);
    };
    TOXMenuItemObject *item = m->Items()->AddItem();
    item->SetAction(action);
    EXPECT_EQ(item->Caption(), "&Free me");
    RunPopup(m, 20, 20, {Key('F')});
    EXPECT_EQ(runs, 1);
    // the link was dropped with the action: nothing reads it
    EXPECT_EQ(item->Action(), nullptr);
    // Without an action the item falls back to fixed answers: disabled, visible, unchecked and not
    // a line. Click then does nothing, so runs stays at 1.
    EXPECT_FALSE(item->GetEnabled());
    EXPECT_TRUE(item->GetVisible());
    EXPECT_FALSE(item->GetChecked());
    EXPECT_FALSE(item->IsLine());
    item->Click();
    EXPECT_EQ(runs, 1);
}

TEST_F(MenuTrack, FreeingTheActionWhileTheMenuIsOpenIsSafe)
{
    TOXPopupMenu *m = StandardMenu();
    auto *action = new vcl::TAction(nullptr);
    action->SetCaption("&Act");
    action->SetShortCut(vcl::ShortCut('K', vcl::ssCtrl));
    action->OnExecute = [](vcl::TObject *) {};
    m->Items()->AddItem()->SetAction(action);
    // Up wraps to the last item, the one added here, so the action is deleted while its item is
    // selected; the keys that follow make the bar move on from that item.
    RunPopup(m, 20, 20, {Key(VK_UP), [&] { delete action; }, Key(VK_UP), Key(VK_DOWN), Key(VK_ESCAPE)});
    EXPECT_TRUE(Log.empty());
}

TEST_F(MenuTrack, FreeingTheMenuInsideAClickHandlerIsSafe)
{
    TOXPopupMenu *m = StandardMenu();
    TOXMenuItemObject *bye = AddItem(m->Items(), "&Xit", "xit");
    bye->OnClick = [&](vcl::TObject *) {
        // Logged first, because the reset frees the item that holds this handler. Afterwards the
        // local m dangles, so the checks use Menu.
        Log.push_back("xit");
        Menu.reset(); // frees the menu, its items and its bar
    };
    RunPopup(m, 20, 20, {Key('X')});
    EXPECT_EQ(Log, std::vector<std::string>{"xit"});
    EXPECT_EQ(Menu, nullptr);
    EXPECT_EQ(GetTrackingBar(), nullptr);
}

TEST_F(MenuTrack, TheLoopEndsWhenSomethingItDispatchedFreesTheMenuOrItsForm)
{
    enum TWhat { MenuByPost, FormByPost, MenuByTimer };
    for (TWhat what : {MenuByPost, FormByPost, MenuByTimer}) {
        SCOPED_TRACE(what);
        TOXPopupMenu *m = StandardMenu();
        kit::PostedCalls posted;
        vcl::TTimer timer(nullptr);
        // Off until the sub-menu is open; then an advance of 60 passes the interval of 50 and the
        // timer falls due inside the loop.
        timer.SetEnabled(false);
        timer.SetInterval(50);
        auto freeIt = [&] {
            if (what == FormByPost) {
                (void)Menu.release(); // the form owns it and frees it
                Form.reset();
            } else
                Menu.reset();
        };
        timer.SetOnTimer([&](vcl::TObject *) {
            timer.SetEnabled(false);
            freeIt();
        });
        RunPopup(m, 20, 20, {Key('B'), Depth(2), [&] {
                                 if (what == MenuByTimer) {
                                     timer.SetEnabled(true);
                                     Clock.Advance(60);
                                 } else
                                     posted.Later(freeIt);
                             }});
        EXPECT_EQ(Menu, nullptr);
        EXPECT_EQ(GetTrackingBar(), nullptr);
        EXPECT_TRUE(Log.empty());
        posted.Reset();
        // The FormByPost round has freed the form, and the next round needs one again.
        OwnerForm();
    }
}

TEST_F(MenuTrack, PointerMovesOverASkinnedWindowFrameReachItWhileTheMenuIsOpen)
{
    TOXPopupMenu *m = StandardMenu();
    // A frame over the left half of the owner form, a plain panel over the
    // right half (screen x 300..450 and 450..600).
    auto *frame = new TOXWindow(Form.get());
    frame->SetParent(Form.get());
    frame->SetAlign(vcl::alNone);
    frame->SetBounds(0, 0, 150, 200);
    auto *panel = new vcl::TPanel(Form.get());
    panel->SetParent(Form.get());
    panel->SetBounds(150, 0, 150, 200);
    std::map<std::string, int> moves;
    auto count = [&moves](vcl::TControl *C, const std::string &Name) {
        // The previous procedure is copied into the new one and called for each message, so
        // counting does not change how the control behaves.
        auto old = C->WindowProc;
        C->WindowProc = [&moves, old, Name](vcl::TMessage &M) {
            if (M.Msg == WM_MOUSEMOVE)
                ++moves[Name];
            old(M);
        };
    };
    count(frame, "frame");
    count(panel, "panel");
    RunPopup(m, 20, 20,
             {[] { InjectMouseMove(350, 100); }, [] { InjectMouseMove(360, 110); },
              [] { InjectMouseMove(500, 100); }, [] { InjectMouseMove(510, 110); }, Key(VK_ESCAPE)});
    // The moves at x = 350 and 360 hit the frame and are passed on; those at 500 and 510 hit the
    // plain panel, which gets none while the menu is open.
    EXPECT_EQ(moves["frame"], 2);
    EXPECT_EQ(moves["panel"], 0);
}

TEST_F(MenuTrack, OpeningCancelsTheModeOfTheFormsFocusedControl)
{
    TOXPopupMenu *m = StandardMenu();
    auto *edit = new vcl::TEdit(Form.get());
    edit->SetParent(Form.get());
    edit->SetBounds(10, 10, 100, 20);
    edit->SetFocus();
    int cancels = 0;
    auto old = edit->WindowProc;
    edit->WindowProc = [&cancels, old](vcl::TMessage &M) {
        if (M.Msg == vcl::CM_CANCELMODE)
            ++cancels;
        old(M);
    };
    // One cancel is already counted at the first step, so it comes with the opening; the second
    // check shows that closing sends no other.
    RunPopup(m, 20, 20, {[&] { EXPECT_EQ(cancels, 1); }, Key(VK_ESCAPE)});
    EXPECT_EQ(cancels, 1);
}

TEST_F(MenuTrack, AMenuWithoutAFormOrWindowBelongsToTheApplicationsWindow)
{
    TOXPopupMenu loose(nullptr);
    // The form is null but the window is not: the handle falls back to that of the application, so
    // the menu still has an owner window.
    EXPECT_EQ(GetOwnerForm(&loose), nullptr);
    EXPECT_EQ(GetOwnerWindowHandle(&loose), vcl::Application->Handle());
    TOXPopupMenu onForm(OwnerForm());
    EXPECT_EQ(GetOwnerWindowHandle(&onForm), Form->Handle());
}

TEST_F(MenuTrack, AnIdleBarStartsItsTrackingOnAPostedClick)
{
    TOXPopupMenuBar bar(nullptr);
    TOXPopupMenu holder(nullptr);
    AddItem(holder.Items(), "&One", "one");
    bar.OpenAt(holder.Items(), true, 0, vcl::TPoint{50, 50});
    TOXMenuItem *one = bar.GetMenuItem(0);
    // the click that reaches the idle bar is the first thing its loop handles
    PostMessageA(bar.Handle(), CM_OXMENUCLICK, 0, reinterpret_cast<LPARAM>(one));
    int handled = 0;
    // A guard against hanging: dispatching the click starts a loop inside DispatchMessageA, and
    // after 20 idle calls this handler clears Tracking to end it. Done = false asks for further
    // idle calls instead of waiting.
    vcl::Application->OnIdle = [&](vcl::TObject *, bool &Done) {
        Done = false;
        if (++handled > 20 && GetTrackingBar())
            GetTrackingBar()->Tracking = false;
    };
    MSG msg;
    for (int i = 0; i < 10 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
        DispatchMessageA(&msg);
    vcl::Application->OnIdle = nullptr;
    EXPECT_EQ(Log, std::vector<std::string>{"one"});
    EXPECT_FALSE(bar.Opened());
    // a click naming a control of another bar is ignored
    PostMessageA(bar.Handle(), CM_OXMENUCLICK, 0, LPARAM(0x4321));
    for (int i = 0; i < 10 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
        DispatchMessageA(&msg);
    // Still the one entry from above; 0x4321 matches no control of the bar and is dropped.
    EXPECT_EQ(Log.size(), 1u);
}

} // namespace
} // namespace mtest
