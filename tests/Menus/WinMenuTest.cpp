// The window system's menus: the item model behind menu handles, the
// system menu, and TrackPopupMenu's modal loop driven by keyboard and mouse.
#include <cstring>

#include "GoldenImage.h"
#include "MenuKit.h"
#include "win/WinMenu.h"

using namespace win;
using mtest::ClickAt;
using mtest::MoveTo;

namespace {

// Shared setup for the menu tests. Tracking a menu blocks until its modal loop ends, so the input
// that ends it must be queued first, either directly or through Later, whose callbacks run while
// the loop is going. A test that provides no choice, cancel or EndMenu would not return from
// Track.
class WinMenu_ : public mtest::MenuFixture
{
protected:
    // Open, Save (Ctrl+S), separator, Disabled, More >, Exit; More holds A and B.
    HMENU Build()
    {
        // The sub-menu is built first because its handle is passed in the id argument of the
        // MF_POPUP item. The positions matter to the tests: Open 0, Save 1, separator 2, Disabled
        // 3, More 4, Exit 5. Adding an item shifts the indices used with ItemRect and the key
        // sequences.
        HMENU sub = CreatePopupMenu();
        AppendMenuA(sub, MF_STRING, 21, "&Alpha");
        AppendMenuA(sub, MF_STRING, 22, "&Beta");
        HMENU m = CreatePopupMenu();
        AppendMenuA(m, MF_STRING, 11, "&Open");
        AppendMenuA(m, MF_STRING | MF_CHECKED, 12, "&Save\tCtrl+S");
        AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(m, MF_STRING | MF_GRAYED, 13, "&Disabled");
        AppendMenuA(m, MF_POPUP, sub, "&More");
        AppendMenuA(m, MF_STRING, 14, "E&xit");
        return m;
    }
    // With TPM_RETURNCMD the result is the chosen command id, or 0 when the menu was cancelled;
    // without that flag it is just TRUE or FALSE. The menu is asked for at screen point (150,
    // 120), which the outside click test relies on.
    UINT Track(HMENU M, UINT Flags = TPM_RETURNCMD)
    {
        return static_cast<UINT>(TrackPopupMenuEx(M, Flags, 150, 120, Form->Handle(), nullptr));
    }
    // Level 0 is the first popup and level 1 the sub-menu opened from it. The windows exist only
    // while the modal loop runs, so this must be called from a Later callback and not before
    // Track.
    RECT ItemRect(size_t Level, int Index)
    {
        RECT r{};
        auto w = GetOpenMenuWindows();
        EXPECT_GT(w.size(), Level);
        // EXPECT_GT records a failure but lets execution go on, so the size is checked again
        // before indexing. A level that is not open gives an empty rectangle.
        if (w.size() > Level)
            GetMenuWindowItemRect(w[Level], Index, &r);
        return r;
    }
};

TEST_F(WinMenu_, ItemsByPositionAndByCommand)
{
    HMENU m = Build();
    EXPECT_TRUE(IsMenu(m));
    EXPECT_EQ(GetMenuItemCount(m), 6);
    EXPECT_EQ(GetMenuItemID(m, 0), 11u);
    EXPECT_EQ(GetMenuItemID(m, 4), 0xFFFFFFFFu); // a sub-menu has no command
    HMENU sub = GetSubMenu(m, 4);
    EXPECT_EQ(GetMenuItemCount(sub), 2);
    char buf[64];
    // by command searches the sub-menus too
    EXPECT_EQ(GetMenuStringA(m, 22, buf, sizeof buf, MF_BYCOMMAND), 5);
    EXPECT_STREQ(buf, "&Beta");
    // The length covers the whole text with its ampersand and tab: "&Save" is 5, the tab 1 and
    // "Ctrl+S" 6, which makes 12.
    EXPECT_EQ(GetMenuStringA(m, 1, buf, sizeof buf, MF_BYPOSITION), 12);
    EXPECT_EQ(GetMenuState(m, 12, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    // CheckMenuItem returns the state from before the call, so the old check mark shows up here
    // and the next line proves that it is gone.
    EXPECT_EQ(CheckMenuItem(m, 12, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(GetMenuState(m, 12, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(EnableMenuItem(m, 13, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_EQ(GetMenuState(m, 13, MF_BYCOMMAND) & MF_GRAYED, 0u);
    // An unknown command gives all bits set. Testing single flags on that value would find each of
    // them present, so compare with 0xFFFFFFFF first.
    EXPECT_EQ(GetMenuState(m, 99, MF_BYCOMMAND), 0xFFFFFFFFu);
    // DeleteMenu frees a sub-menu, RemoveMenu would keep it
    EXPECT_TRUE(DeleteMenu(m, 4, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(sub));
    EXPECT_EQ(GetMenuItemCount(m), 5);
    EXPECT_TRUE(DestroyMenu(m));
    EXPECT_FALSE(IsMenu(m));
    EXPECT_EQ(GetMenuItemCount(m), -1);
    // Build made two menus: the sub-menu went with DeleteMenu and the main menu with DestroyMenu,
    // so none may be left alive.
    EXPECT_EQ(LiveMenuCount(), 0u);
}

TEST_F(WinMenu_, ItemInfoInsertAndModify)
{
    HMENU m = CreatePopupMenu();
    AppendMenuA(m, MF_STRING, 1, "One");
    AppendMenuA(m, MF_STRING, 3, "Three");
    EXPECT_TRUE(InsertMenuA(m, 3, MF_BYCOMMAND | MF_STRING, 2, "Two")); // before Three
    EXPECT_TRUE(InsertMenuA(m, 0, MF_BYPOSITION | MF_STRING, 0, "Zero"));
    EXPECT_FALSE(InsertMenuA(m, 99, MF_BYCOMMAND, 5, "x")); // no such command
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(m); ++i)
        ids.push_back(GetMenuItemID(m, i));
    // The list grows from 1, 3 to 1, 2, 3 by the insert before command 3, and then to 0, 1, 2, 3
    // by the insert at position 0. The failed insert must leave no trace.
    EXPECT_EQ(ids, (std::vector<UINT>{0, 1, 2, 3}));
    // Modifying replaces the command id as well, so the item keeps position 2 but is found as 20
    // from here on.
    EXPECT_TRUE(ModifyMenuA(m, 2, MF_BYCOMMAND | MF_STRING | MF_GRAYED, 20, "Twenty"));
    MENUITEMINFOA mi;
    char buf[32];
    // The mask selects the fields that are filled in. MIIM_STRING also needs dwTypeData and cch to
    // describe a buffer before the call.
    mi.fMask = MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_DATA;
    mi.dwTypeData = buf;
    mi.cch = sizeof buf;
    ASSERT_TRUE(GetMenuItemInfoA(m, 2, TRUE, &mi));
    EXPECT_EQ(mi.wID, 20u);
    EXPECT_EQ(mi.fState & MFS_GRAYED, static_cast<UINT>(MF_GRAYED));
    EXPECT_STREQ(buf, "Twenty");
    MENUITEMINFOA set;
    // MIIM_ID and MIIM_STRING are left out, so the item keeps its command 20 and its text while
    // the other fields change.
    set.fMask = MIIM_DATA | MIIM_FTYPE | MIIM_STATE;
    set.dwItemData = 77;
    set.fType = MFT_RADIOCHECK;
    set.fState = MFS_CHECKED | MFS_DEFAULT;
    EXPECT_TRUE(SetMenuItemInfoA(m, 20, FALSE, &set));
    mi.fMask = MIIM_DATA | MIIM_FTYPE | MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfoA(m, 20, FALSE, &mi));
    EXPECT_EQ(mi.dwItemData, 77u);
    EXPECT_EQ(mi.fType, static_cast<UINT>(MFT_RADIOCHECK));
    EXPECT_EQ(GetMenuDefaultItem(m, FALSE, 0), 20u); // the default state makes it the default
    EXPECT_TRUE(SetMenuDefaultItem(m, 3, FALSE));    // and there is one default at most
    EXPECT_EQ(GetMenuDefaultItem(m, TRUE, 0), 3u);
    EXPECT_EQ(GetMenuState(m, 20, MF_BYCOMMAND) & MF_DEFAULT, 0u);
    // Commands 0 to 3 form the radio group: 1 gets the mark and the others in that range lose
    // theirs. Command 20 lies outside the range.
    EXPECT_TRUE(CheckMenuRadioItem(m, 0, 3, 1, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuState(m, 1, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(GetMenuState(m, 3, MF_BYCOMMAND) & MF_CHECKED, 0u);
    // a menu cannot hold itself, nor a handle that is no menu
    EXPECT_FALSE(AppendMenuA(m, MF_POPUP, m, "self"));
    EXPECT_FALSE(AppendMenuA(m, MF_POPUP, 12345, "none"));
    DestroyMenu(m);
}

TEST_F(WinMenu_, MenuStringNeverSplitsADoubleByteCharacter)
{
    // The text takes 5 bytes, one for "a" and two for each Chinese character. The buffer size
    // passed to GetMenuStringA includes the terminating NUL, while the returned length does not.
    HMENU m = CreatePopupMenu();
    AppendMenuA(m, MF_STRING, 1, "a关闭");
    char buf[8];
    // Filling the buffer with a visible byte makes a missing terminator show up in the string
    // comparison.
    std::memset(buf, 'x', sizeof buf);
    // room for 3 bytes: "a" and the first character; 4: still only those (a half would follow)
    EXPECT_EQ(GetMenuStringA(m, 1, buf, 4, MF_BYCOMMAND), 3);
    EXPECT_EQ(std::string(buf), std::string("a关"));
    // Size 5 leaves 4 bytes for text. Three are used by "a" and the first character, and the
    // fourth could hold only half of the second, so it stays unused. Size 6 has room for all 5
    // bytes.
    EXPECT_EQ(GetMenuStringA(m, 1, buf, 5, MF_BYCOMMAND), 3);
    EXPECT_EQ(GetMenuStringA(m, 1, buf, 6, MF_BYCOMMAND), 5);
    // With no buffer the call just reports the full length, which a caller can use to size one.
    EXPECT_EQ(GetMenuStringA(m, 1, nullptr, 0, MF_BYCOMMAND), 5);
    DestroyMenu(m);
}

TEST_F(WinMenu_, SystemMenuNamesItsCommandsAndRevertsToTheDefault)
{
    HMENU sys = GetSystemMenu(Form->Handle(), FALSE);
    ASSERT_TRUE(IsMenu(sys));
    EXPECT_EQ(GetSystemMenu(Form->Handle(), FALSE), sys); // the same copy until reverted
    char buf[80];
    struct
    {
        UINT Cmd;
        const char *Text;
    } table[] = {{SC_RESTORE, "还原(&R)"},    {SC_MOVE, "移动(&M)"},       {SC_SIZE, "大小(&S)"},
                 {SC_MINIMIZE, "最小化(&N)"}, {SC_MAXIMIZE, "最大化(&X)"}, {SC_CLOSE, "关闭(&C)\tAlt+F4"}};
    for (auto &t : table) {
        GetMenuStringA(sys, t.Cmd, buf, 80, MF_BYCOMMAND);
        EXPECT_STREQ(buf, t.Text) << t.Cmd;
    }
    DeleteMenu(sys, SC_MOVE, MF_BYCOMMAND);
    EXPECT_EQ(GetMenuItemCount(sys), 6);
    // Reverting destroys the edited copy and returns no handle. The next call with FALSE has to
    // build a new menu, which is why the deleted Move item is back and the count is 7 again.
    EXPECT_EQ(GetSystemMenu(Form->Handle(), TRUE), 0u);
    EXPECT_FALSE(IsMenu(sys));
    HMENU fresh = GetSystemMenu(Form->Handle(), FALSE);
    EXPECT_EQ(GetMenuItemCount(fresh), 7);
}

TEST_F(WinMenu_, KeyboardSelectionSkipsSeparatorsAndChoosesWithEnter)
{
    HMENU m = Build();
    // Down x3: Open, Save, (separator skipped) Disabled; Enter on a disabled item does nothing;
    // Down: More, Down: Exit, Enter
    for (int vk : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN, VK_DOWN, VK_DOWN, VK_RETURN})
        InputKeyPress(vk);
    EXPECT_EQ(Track(m), 14u);
    EXPECT_TRUE(GetOpenMenuWindows().empty());
    DestroyMenu(m);
}

TEST_F(WinMenu_, UpWrapsToTheLastItemAndEscapeCancels)
{
    HMENU m = Build();
    UINT seen = 0;
    InputKeyPress(VK_UP);
    // The selection has to be read inside the loop, after Up was handled and before Escape closes
    // the window. The value 99 stands for no open menu and cannot be confused with the expected
    // index 5.
    Later([&] {
        auto w = GetOpenMenuWindows();
        seen = w.empty() ? 99 : static_cast<UINT>(GetMenuWindowSelection(w[0]));
        InputKeyPress(VK_ESCAPE);
    });
    EXPECT_EQ(Track(m), 0u);
    EXPECT_EQ(seen, 5u);
    DestroyMenu(m);
}

TEST_F(WinMenu_, SubMenuOpensWithRightClosesWithLeftAndEscape)
{
    HMENU m = Build();
    std::vector<size_t> levels;
    InputKeyPress(VK_END);   // Exit
    InputKeyPress(VK_UP);    // More
    InputKeyPress(VK_RIGHT); // opens More with Alpha highlighted
    Later([&] {
        levels.push_back(GetOpenMenuWindows().size());
        InputKeyPress(VK_LEFT);
        // The second Later is nested so that the loop handles Left before the windows are counted
        // again. Counting straight after InputKeyPress would still see two levels.
        Later([&] {
            levels.push_back(GetOpenMenuWindows().size());
            // Left closed the sub-menu but kept More highlighted. Enter therefore opens it with
            // Alpha selected, Down moves to Beta, and the last Enter returns 22.
            InputKeyPress(VK_RETURN); // Enter on More opens it again
            InputKeyPress(VK_DOWN);   // Beta
            InputKeyPress(VK_RETURN);
        });
    });
    EXPECT_EQ(Track(m), 22u);
    EXPECT_EQ(levels, (std::vector<size_t>{2, 1}));
    DestroyMenu(m);
}

TEST_F(WinMenu_, MnemonicsChooseOrOpen)
{
    struct Case
    {
        // Each letter is typed in turn: "mb" opens More with m and then picks Beta with b. The
        // letters d (a disabled item) and q (no such mnemonic) choose nothing, so the expected
        // result is 0.
        std::string Keys;
        UINT Result;
    } cases[] = {{"o", 11}, {"x", 14}, {"mb", 22}, {"d", 0}, {"q", 0}};
    for (const Case &c : cases) {
        HMENU m = Build();
        InputText(c.Keys);
        // These keys leave the menu open, so Escape is needed for Track to return.
        if (c.Result == 0)
            Later([] { InputKeyPress(VK_ESCAPE); });
        EXPECT_EQ(Track(m), c.Result) << c.Keys;
        Pump();
        DestroyMenu(m);
    }
}

TEST_F(WinMenu_, MouseHoverOpensSubMenuAndReleaseChooses)
{
    HMENU m = Build();
    std::vector<int> selections;
    Later([&] {
        MoveTo(ItemRect(0, 4)); // More: hover opens the sub-menu
        // The loop must process the mouse move and open the sub-menu first, since ItemRect(1, 0)
        // needs a second level to exist.
        Later([&] {
            auto w = GetOpenMenuWindows();
            selections.push_back(static_cast<int>(w.size()));
            ClickAt(ItemRect(1, 0));
        });
    });
    EXPECT_EQ(Track(m), 21u);
    EXPECT_EQ(selections, (std::vector<int>{2}));
    DestroyMenu(m);
}

TEST_F(WinMenu_, DisabledItemsAndSeparatorsIgnoreClicks)
{
    HMENU m = Build();
    Later([&] {
        ClickAt(ItemRect(0, 3)); // disabled
        ClickAt(ItemRect(0, 2)); // separator
        // By now both clicks have been handled. One window still open shows that neither closed
        // the menu, and the click on Open then ends the loop with 11.
        Later([&] {
            EXPECT_EQ(GetOpenMenuWindows().size(), 1u);
            ClickAt(ItemRect(0, 0));
        });
    });
    EXPECT_EQ(Track(m), 11u);
    DestroyMenu(m);
}

TEST_F(WinMenu_, ClickOutsideCancelsAndIsNotDelivered)
{
    HMENU m = Build();
    int downs = 0;
    Form->OnMouseDown = [&](vcl::TObject *, vcl::TMouseButton, vcl::TShiftState, int, int) { ++downs; };
    // The menu opens at x 150, so a click at about x 111 falls to the left of it.
    Later([&] { ClickAt(RECT{110, 280, 112, 282}); });
    EXPECT_EQ(Track(m), 0u);
    // Messages still waiting are handled before the counter is checked, so a click passed on to
    // the form late would be noticed.
    Pump();
    EXPECT_EQ(downs, 0);
    DestroyMenu(m);
}

TEST_F(WinMenu_, RightButtonChoosesOnlyWithTheRightButtonFlag)
{
    HMENU m = Build();
    Later([&] {
        ClickAt(ItemRect(0, 0), MB_RIGHT); // ignored without TPM_RIGHTBUTTON
        // If the right click had chosen Open, Track would have returned 11. The later left click
        // on Exit gives 14, which proves that the first click was ignored.
        Later([&] { ClickAt(ItemRect(0, 5), MB_LEFT); });
    });
    EXPECT_EQ(Track(m), 14u);
    Pump();
    Later([&] { ClickAt(ItemRect(0, 0), MB_RIGHT); });
    EXPECT_EQ(Track(m, TPM_RETURNCMD | TPM_RIGHTBUTTON), 11u);
    DestroyMenu(m);
}

TEST_F(WinMenu_, WithoutReturnCmdTheOwnerGetsWmCommandAndNotifications)
{
    HMENU m = Build();
    InputKeyPress(VK_DOWN);
    InputKeyPress(VK_RETURN);
    // Without TPM_RETURNCMD the result only says that tracking succeeded; the command itself
    // reaches the form as a message, hence the Pump before Commands is checked.
    EXPECT_EQ(Track(m, 0), TRUE);
    Pump();
    EXPECT_EQ(Form->Commands, (std::vector<WPARAM>{11}));
    EXPECT_EQ(Form->Messages, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP}));
    Form->Messages.clear();
    InputKeyPress(VK_DOWN);
    InputKeyPress(VK_RETURN);
    // TPM_NONOTIFY suppresses the three messages seen in the first run. The log was cleared
    // before, so an empty log here belongs to this run alone.
    EXPECT_EQ(Track(m, TPM_NONOTIFY | TPM_RETURNCMD), 11u);
    EXPECT_TRUE(Form->Messages.empty());
    DestroyMenu(m);
}

TEST_F(WinMenu_, PlacementKeepsTheMenuOnTheWorkArea)
{
    HMENU m = Build();
    RECT r{};
    // The rectangle is read while the window exists, and EndMenu then makes the tracking call
    // return without a choice.
    Later([&] {
        GetWindowRect(GetOpenMenuWindows()[0], &r);
        EndMenu();
    });
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Five pixels from the screen corner the menu cannot fit to the right or below, so it is moved
    // back until it touches the right and bottom edges of the work area.
    TrackPopupMenuEx(m, TPM_RETURNCMD, sw - 5, sh - 5, Form->Handle(), nullptr);
    RECT wa;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0);
    EXPECT_EQ(r.right, wa.right);
    EXPECT_EQ(r.bottom, wa.bottom);
    Later([&] {
        GetWindowRect(GetOpenMenuWindows()[0], &r);
        EndMenu();
    });
    // With both alignment flags the point is the lower right corner of the menu instead of the
    // upper left one, so (300, 300) must come back as right and bottom.
    TrackPopupMenuEx(m, TPM_RETURNCMD | TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 300, 300, Form->Handle(), nullptr);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 300);
    DestroyMenu(m);
}

TEST_F(WinMenu_, SubMenuOpensToTheLeftAtTheScreensRightEdge)
{
    HMENU m = Build();
    RECT first{}, second{};
    InputKeyPress(VK_END);
    InputKeyPress(VK_UP);
    InputKeyPress(VK_RIGHT);
    Later([&] {
        auto w = GetOpenMenuWindows();
        ASSERT_EQ(w.size(), 2u);
        GetWindowRect(w[0], &first);
        GetWindowRect(w[1], &second);
        EndMenu();
    });
    int sw = GetSystemMetrics(SM_CXSCREEN);
    // Right alignment puts the first level flush with the screen edge, which leaves no room for a
    // sub-menu on its right.
    TrackPopupMenuEx(m, TPM_RETURNCMD | TPM_RIGHTALIGN, sw, 100, Form->Handle(), nullptr);
    EXPECT_EQ(first.right, sw);
    // The tolerance lets the two windows overlap by up to 3 pixels.
    EXPECT_LE(second.right, first.left + 3); // beside the first level, on its left
    DestroyMenu(m);
}

TEST_F(WinMenu_, ExcludedRectangleFlipsTheMenuAboveIt)
{
    HMENU m = Build();
    RECT r{};
    int sh = GetSystemMetrics(SM_CYSCREEN);
    RECT wa;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0);
    TPMPARAMS params;
    // The excluded strip ends 2 pixels above the bottom of the work area, exactly where the menu
    // is asked to open. There is no room below it, so the menu's bottom edge must land on the
    // strip's top, 20 pixels above the work area's bottom.
    params.rcExclude = RECT{100, wa.bottom - 20, 180, wa.bottom - 2};
    Later([&] {
        GetWindowRect(GetOpenMenuWindows()[0], &r);
        EndMenu();
    });
    TrackPopupMenuEx(m, TPM_RETURNCMD, 100, wa.bottom - 2, Form->Handle(), &params);
    EXPECT_EQ(r.bottom, params.rcExclude.top);
    EXPECT_LT(r.bottom, sh);
    DestroyMenu(m);
}

TEST_F(WinMenu_, QuitInsideTheLoopEndsItAndReachesTheOuterLoop)
{
    HMENU m = Build();
    Later([] { PostQuitMessage(3); });
    EXPECT_EQ(Track(m), 0u);
    MSG msg;
    bool quit = false;
    // The menu loop has to hand WM_QUIT on after ending itself, or the program's main loop would
    // never learn of it. PeekMessageA returns TRUE for WM_QUIT too, unlike GetMessageA, so the
    // drain goes on and the exit code 3 can be checked.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            quit = msg.wParam == 3;
        DispatchMessageA(&msg);
    }
    EXPECT_TRUE(quit);
    DestroyMenu(m);
}

TEST_F(WinMenu_, GoldenPopupWithSubMenuOpen)
{
    HMENU m = Build();
    // The radio mark goes on Beta before the menu is shown, so that the second picture covers it.
    // The menu is opened with keys, which leaves Alpha highlighted.
    CheckMenuRadioItem(GetSubMenu(m, 4), 21, 22, 22, MF_BYCOMMAND);
    TSurface first, second;
    InputKeyPress(VK_END);
    InputKeyPress(VK_UP);
    InputKeyPress(VK_RIGHT);
    Later([&] {
        auto w = GetOpenMenuWindows();
        ASSERT_EQ(w.size(), 2u);
        // Pending painting is carried out first, so that the captured pixels are those of the
        // finished windows.
        UpdateWindow(w[0]);
        UpdateWindow(w[1]);
        CaptureWindow(w[0], first);
        CaptureWindow(w[1], second);
        EndMenu();
    });
    Track(m);
    // The comparison can wait until the menu is closed because the surfaces hold their own pixels.
    EXPECT_TRUE(kit::GoldenMatch(first, "menu_popup_items"));
    EXPECT_TRUE(kit::GoldenMatch(second, "menu_popup_submenu_radio"));
    DestroyMenu(m);
}

} // namespace
