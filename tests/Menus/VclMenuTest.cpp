// The class library's menus: items and their rules (radio groups,
// auto-check, shortcuts, mnemonics), the popup menu's modal loop, the
// context menu of a control, and the main menu's bar on a form.
#include <cstring>
#include <memory>

#include "GoldenImage.h"
#include "MenuKit.h"
#include "vcl/ExtCtrls.h"
#include "vcl/ImgList.h"
#include "vcl/Menus.h"
#include "win/WinMenu.h"

using namespace vcl;
using namespace win;
using mtest::ClickAt;
using mtest::MoveTo;
using Strings = std::vector<std::string>;

namespace {

class VclMenu_ : public mtest::MenuFixture
{
protected:
    // Appends a new item to Parent. The form owns it, which is why the component count of the form
    // changes when items are deleted. An empty Log leaves OnClick unset; otherwise each click adds
    // that text to Clicks, so its order shows the order of the events.
    TMenuItem *Item(TMenuItem *Parent, const std::string &Caption, const std::string &Log = "")
    {
        auto *i = new TMenuItem(Form);
        i->SetCaption(Caption);
        if (!Log.empty())
            i->OnClick = [this, Log](TObject *) { Clicks.push_back(Log); };
        Parent->Add(i);
        return i;
    }
    // Level 0 is the first open menu window and level 1 the submenu opened from it. The windows
    // exist just while a menu tracks, so this has to be called from inside the modal loop. A
    // missing level is reported and gives an empty rectangle.
    RECT ItemRect(size_t Level, int Index)
    {
        RECT r{};
        auto w = GetOpenMenuWindows();
        EXPECT_GT(w.size(), Level);
        if (w.size() > Level)
            GetMenuWindowItemRect(w[Level], Index, &r);
        return r;
    }
    Strings Clicks;
};

TEST_F(VclMenu_, ShortCutTextRoundTrip)
{
    struct
    {
        const char *Text;
        TShortCut Value;
    } table[] = {{"Ctrl+S", static_cast<TShortCut>('S' | scCtrl)},
                 {"Shift+Ctrl+F1", static_cast<TShortCut>(VK_F1 | scCtrl | scShift)},
                 {"Alt+Enter", static_cast<TShortCut>(VK_RETURN | scAlt)},
                 {"Del", static_cast<TShortCut>(VK_DELETE)}};
    for (auto &t : table) {
        EXPECT_EQ(TextToShortCut(t.Text), t.Value) << t.Text;
        EXPECT_EQ(ShortCutToText(t.Value), t.Text);
    }
    EXPECT_EQ(TextToShortCut("ctrl+s"), TextToShortCut("Ctrl+S"));
    // A modifier without a key and an unknown key name both give 0, the value for no shortcut.
    EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
    EXPECT_EQ(TextToShortCut("Bogus"), 0);
}

TEST_F(VclMenu_, RadioItemsOfAGroupExcludeEachOther)
{
    TPopupMenu menu(nullptr);
    TMenuItem *a = Item(menu.Items(), "A"), *b = Item(menu.Items(), "B"), *c = Item(menu.Items(), "C");
    for (TMenuItem *i : {a, b, c})
        i->SetRadioItem(true);
    // Moves C out of the group that A and B share by default, before anything is checked.
    c->SetGroupIndex(1);
    a->SetChecked(true);
    c->SetChecked(true);
    // A is already checked, so checking B has to clear it, while C keeps its own check from the
    // line before.
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked()); // same group as b
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(c->Checked()); // another group
}

TEST_F(VclMenu_, ItemTreeRulesAndLifetime)
{
    TPopupMenu menu(nullptr);
    TMenuItem *file = Item(menu.Items(), "&File");
    TMenuItem *open = Item(file, "&Open...");
    EXPECT_EQ(open->Parent(), file);
    EXPECT_EQ(open->GetParentMenu(), &menu);
    // Find ignores case and the ampersand, so "file" matches "&File".
    EXPECT_EQ(menu.Items()->Find("file"), file);
    EXPECT_EQ(file->Find("Open..."), open);
    EXPECT_EQ(file->Mnemonic(), 'F');
    // File is the parent of Open, so adding it below Open would make the tree contain itself.
    EXPECT_THROW(open->Add(file), EMenuError);         // no cycles
    EXPECT_THROW(menu.Items()->Add(open), EMenuError); // already placed
    EXPECT_EQ(menu.FindItem(open->Command()), open);
    // Counts File and Open among the form's components, hence the expected drop of 2 after the
    // deletion.
    int before = Form->ComponentCount();
    delete file; // takes its sub-items along, each leaving the form
    EXPECT_EQ(menu.Items()->Count(), 0);
    EXPECT_EQ(Form->ComponentCount(), before - 2);
}

TEST_F(VclMenu_, PopupByKeyboardClicksTheItemAndAutoChecks)
{
    TPopupMenu menu(nullptr);
    Item(menu.Items(), "&Cut", "cut");
    Item(menu.Items(), "-");
    TMenuItem *hidden = Item(menu.Items(), "Hidden", "hidden");
    hidden->SetVisible(false);
    TMenuItem *wrap = Item(menu.Items(), "&Wrap", "wrap");
    wrap->AutoCheck = true;
    int popups = 0;
    menu.OnPopup = [&](TObject *) { ++popups; };
    // Down twice: Cut, then Wrap (the separator and the hidden item are not there)
    InputKeyPress(VK_DOWN);
    InputKeyPress(VK_DOWN);
    InputKeyPress(VK_RETURN);
    // Popup returns once the menu has closed, so the keys that drive it must be queued beforehand.
    menu.Popup(200, 200);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(Clicks, (Strings{"wrap"}));
    EXPECT_TRUE(wrap->Checked());
    // The mnemonic chooses Wrap directly, and the second choice toggles the automatic check off
    // again.
    InputText("w");
    menu.Popup(200, 200);
    EXPECT_FALSE(wrap->Checked());
    EXPECT_EQ(Clicks, (Strings{"wrap", "wrap"}));
}

// A popup menu whose owner (a page) is freed while the menu tracks goes
// with it: nothing is chosen and the menu is not touched again.
TEST_F(VclMenu_, AMenuFreedWhileItTracksChoosesNothing)
{
    // Owns the menu, and through it the item, so resetting it destroys both at once.
    auto page = std::make_unique<TComponent>(nullptr);
    auto *menu = new TPopupMenu(page.get());
    auto *cut = new TMenuItem(menu);
    cut->SetCaption("&Cut");
    cut->OnClick = [this](TObject *) { Clicks.push_back("cut"); };
    menu->Items()->Add(cut);
    // The page is freed from within the menu's own loop. The key queued after that would have
    // chosen Cut had the menu still been there.
    Later([&] {
        page.reset();
        InputText("c");
    });
    menu->Popup(200, 200);
    // Drains input the closed menu did not take, so that a late choice would still show up in
    // Clicks.
    Pump();
    EXPECT_TRUE(Clicks.empty());
}

TEST_F(VclMenu_, AutoCheckRadioItemStaysCheckedWhenClickedAgain)
{
    TPopupMenu menu(nullptr);
    TMenuItem *small = Item(menu.Items(), "&Small");
    TMenuItem *large = Item(menu.Items(), "&Large");
    for (TMenuItem *i : {small, large}) {
        i->SetRadioItem(true);
        i->AutoCheck = true;
    }
    small->SetChecked(true);
    // Small starts checked. The first "l" moves the check to Large, the second must leave it there
    // instead of toggling it off, and "s" moves it back to Small.
    for (const char *keys : {"l", "l", "s"}) {
        InputText(keys);
        menu.Popup(200, 200);
        Pump();
    }
    EXPECT_TRUE(small->Checked());
    EXPECT_FALSE(large->Checked());
    InputText("l");
    menu.Popup(200, 200);
    EXPECT_TRUE(large->Checked());
    EXPECT_FALSE(small->Checked());
}

TEST_F(VclMenu_, DisabledItemsAreNotClickedAndEscapeClicksNothing)
{
    TPopupMenu menu(nullptr);
    TMenuItem *off = Item(menu.Items(), "&Off", "off");
    off->SetEnabled(false);
    Item(menu.Items(), "O&n", "on");
    // "o" is the mnemonic of the disabled Off, while the other item answers to "n". The key
    // therefore chooses nothing and Escape is needed to end the loop.
    InputText("o");
    Later([] { InputKeyPress(VK_ESCAPE); });
    menu.Popup(200, 200);
    EXPECT_TRUE(Clicks.empty());
    off->Click(); // a direct click on a disabled item does nothing either
    EXPECT_TRUE(Clicks.empty());
}

TEST_F(VclMenu_, MouseOpensSubMenuRunsItsParentsClickAndChooses)
{
    TPopupMenu menu(nullptr);
    Item(menu.Items(), "&Top", "top");
    TMenuItem *more = Item(menu.Items(), "&More", "more opens");
    Item(more, "&Deep", "deep");
    Later([&] {
        // Hovering More opens its submenu, which also fires the parent's OnClick and logs "more
        // opens".
        MoveTo(ItemRect(0, 1));
        // Posted from inside the first call so that the mouse move is handled before the submenu's
        // rectangle is asked for; at the time of the move that window does not exist yet.
        Later([&] { ClickAt(ItemRect(1, 0)); });
    });
    menu.Popup(200, 200);
    EXPECT_EQ(Clicks, (Strings{"more opens", "deep"}));
}

// A 16 x 16 picture: a magenta background (the transparent colour, taken
// from the bottom-left pixel) around a square of Color.
void Paint16(TBitmap *B, TColor Color)
{
    B->SetSize(16, 16);
    B->Canvas()->Brush()->SetColor(static_cast<TColor>(0xFF00FF));
    B->Canvas()->FillRect(TRect(0, 0, 16, 16));
    B->Canvas()->Brush()->SetColor(Color);
    // Covers pixels 3 to 12 each way, a 10 x 10 square with a border of 3 pixels. The corner stays
    // magenta for the transparent colour, and pixel (8, 8) falls inside the square.
    B->Canvas()->FillRect(TRect(3, 3, 13, 13));
}

TEST_F(VclMenu_, PicturesComeFromTheImageListOrTheItemsOwnBitmap)
{
    TPopupMenu menu(nullptr);
    // This picture belongs to the item itself, so it must not show up among the indexes the drawer
    // records.
    Paint16(Item(menu.Items(), "&Own picture")->Bitmap(), clGreen);
    TMenuItem *fromList = Item(menu.Items(), "&From the list");
    fromList->SetImageIndex(1);
    TMenuItem *checked = Item(menu.Items(), "&Checked");
    checked->SetImageIndex(0);
    checked->SetChecked(true);
    TMenuItem *off = Item(menu.Items(), "&Disabled");
    off->SetImageIndex(2);
    off->SetEnabled(false);
    TMenuItem *nothing = Item(menu.Items(), "&Nothing");
    nothing->SetImageIndex(5); // the list has no such image
    // A skin may draw the pictures its own way through the drawer.
    auto *list = new TImageList(nullptr, 16, 16);
    // The position in this array is the image index: 0 red, 1 blue, 2 navy.
    static const TColor colors[] = {clRed, clBlue, clNavy};
    for (TColor c : colors) {
        TBitmap b;
        Paint16(&b, c);
        list->AddMasked(&b, static_cast<TColor>(0xFF00FF));
    }
    std::vector<int> drawn;
    // Returning false declines the picture. The bound of 2 also keeps the item with index 5 from
    // reading past the colour array.
    SetMenuImageDrawer([&](TCustomImageList *L, int Index, TBitmap *Dest) {
        if (L != list || Index > 2)
            return false;
        drawn.push_back(Index);
        Paint16(Dest, colors[Index]);
        return true;
    });
    menu.SetImages(list);
    TSurface img;
    // Highlights the first item so that the captured image includes a selected row.
    InputKeyPress(VK_DOWN);
    Later([&] {
        auto w = GetOpenMenuWindows();
        // Paints whatever is still pending, so the capture does not hold a half-drawn menu.
        // EndMenu then lets Popup return.
        UpdateWindow(w[0]);
        CaptureWindow(w[0], img);
        EndMenu();
    });
    menu.Popup(200, 200);
    // The drawer refers to local variables of this test, so it must be removed before they go; the
    // checks below also need it gone.
    SetMenuImageDrawer(nullptr);
    // The indexes come in menu order: 1 for the list item, 0 for the checked one and 2 for the
    // disabled one, each drawn once.
    EXPECT_EQ(drawn, (std::vector<int>{1, 0, 2}));
    EXPECT_TRUE(kit::GoldenMatch(img, "menu_popup_pictures"));
    // Without a drawer the list's own pictures are used.
    TBitmap own;
    ASSERT_TRUE(list->GetBitmap(1, &own));
    win::HBITMAP picture = fromList->Picture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 16);
    // Compares the bytes of one pixel inside the coloured square, where the item's picture and the
    // list's image must agree.
    EXPECT_EQ(std::memcmp(&picture->Row(8)[8], &own.Surface().Row(8)[8], sizeof(win::TPixel)), 0);
    EXPECT_EQ(nothing->Picture(), nullptr);
    delete list; // the menu lets go of a list that goes
    EXPECT_EQ(menu.Images(), nullptr);
}

TEST_F(VclMenu_, AlignmentPlacesTheMenuAgainstThePoint)
{
    TPopupMenu menu(nullptr);
    Item(menu.Items(), "Item");
    menu.Alignment = paRight;
    RECT r{};
    // The window has to be measured while the menu is open, then EndMenu closes it without a
    // choice.
    Later([&] {
        GetWindowRect(GetOpenMenuWindows()[0], &r);
        EndMenu();
    });
    menu.Popup(300, 200);
    // With right alignment the point's x of 300 is the menu's right edge, while y still gives the
    // top.
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.top, 200);
}

TEST_F(VclMenu_, RightClickOnAControlPopsItsMenuUpWithPopupComponent)
{
    TPopupMenu menu(Form);
    Item(menu.Items(), "&Copy", "copy");
    auto *panel = new TCustomControl(Form);
    panel->SetBounds(10, 10, 100, 80);
    panel->SetParent(Form);
    panel->SetPopupMenu(&menu);
    Form->Update();
    // Injected mouse input takes screen coordinates, so the point inside the panel is converted
    // first.
    TPoint at = panel->ClientToScreen(TPoint{20, 20});
    std::vector<POINT> where;
    // Each entry in the list stands for one popup, and the queued "c" chooses Copy. Without that
    // key the menu would stay open and Pump would not return.
    menu.OnPopup = [&](TObject *) {
        POINT p;
        GetCursorPos(&p);
        where.push_back(p);
        InputText("c");
    };
    InjectMouseMove(at.X, at.Y);
    InjectMouseButton(MB_RIGHT, true, at.X, at.Y);
    InjectMouseButton(MB_RIGHT, false, at.X, at.Y);
    Pump();
    EXPECT_EQ(Clicks, (Strings{"copy"}));
    EXPECT_EQ(menu.PopupComponent, panel);
    ASSERT_EQ(where.size(), 1u);
    // AutoPopup off: the same click opens nothing
    menu.AutoPopup = false;
    InjectMouseButton(MB_RIGHT, true, at.X, at.Y);
    InjectMouseButton(MB_RIGHT, false, at.X, at.Y);
    Pump();
    // Still one entry, so the second right click did not reach OnPopup.
    EXPECT_EQ(where.size(), 1u);
    // the menu going away leaves the control without it
    menu.AutoPopup = true;
    TPopupMenu *gone = new TPopupMenu(nullptr);
    panel->SetPopupMenu(gone);
    // Deleted while the panel still refers to it; the panel must drop its pointer by itself.
    delete gone;
    EXPECT_EQ(panel->PopupMenu(), nullptr);
}

TEST_F(VclMenu_, KeyboardAsksForTheContextMenuAtTheControlsCorner)
{
    TPopupMenu menu(Form);
    Item(menu.Items(), "&Copy", "copy");
    Form->SetPopupMenu(&menu);
    std::vector<RECT> where;
    menu.OnPopup = [&](TObject *) {
        // OnPopup fires before the menu window is open, so measuring it and pressing the key are
        // put off until the loop runs.
        Later([&] {
            RECT r;
            GetWindowRect(GetOpenMenuWindows()[0], &r);
            where.push_back(r);
            InputText("c");
        });
    };
    // The flags after the key are Shift, Ctrl and Alt in that order, which makes this Shift+F10.
    InputShortCut(VK_F10, true, false, false);
    Pump();
    InputKeyPress(VK_APPS);
    Pump();
    EXPECT_EQ(Clicks, (Strings{"copy", "copy"}));
    ASSERT_EQ(where.size(), 2u);
    // With no pointer position to go by, the menu opened by the keyboard is expected at the
    // top-left of the form's client area.
    TPoint corner = Form->ClientToScreen(TPoint{0, 0});
    EXPECT_EQ(where[0].left, corner.X);
    EXPECT_EQ(where[0].top, corner.Y);
}

TEST_F(VclMenu_, WindowlessControlGetsItsOwnContextMenu)
{
    TPopupMenu formMenu(Form), labelMenu(Form);
    Item(formMenu.Items(), "&Form", "form");
    Item(labelMenu.Items(), "&Label", "label");
    Form->SetPopupMenu(&formMenu);
    // Has no window of its own, so the form's window receives the click and has to find the
    // control under the point.
    auto *label = new TGraphicControl(Form);
    label->SetBounds(200, 100, 60, 20);
    label->SetParent(Form);
    label->SetPopupMenu(&labelMenu);
    Form->Update();
    // Each menu queues the mnemonic of its own item, so Clicks shows which of the two opened.
    labelMenu.OnPopup = [](TObject *) { InputText("l"); };
    formMenu.OnPopup = [](TObject *) { InputText("f"); };
    // The label spans 200 to 260 by 100 to 120 in the form: (210, 110) hits it, while (300, 250)
    // misses and must get the form's menu.
    TPoint onLabel = Form->ClientToScreen(TPoint{210, 110});
    TPoint offLabel = Form->ClientToScreen(TPoint{300, 250});
    for (TPoint p : {onLabel, offLabel}) {
        InjectMouseMove(p.X, p.Y);
        InjectMouseButton(MB_RIGHT, true, p.X, p.Y);
        InjectMouseButton(MB_RIGHT, false, p.X, p.Y);
        Pump();
    }
    EXPECT_EQ(Clicks, (Strings{"label", "form"}));
    EXPECT_EQ(labelMenu.PopupComponent, label);
}

// ---------------------------------------------------------------- main menu

class MainMenu_ : public VclMenu_
{
protected:
    void SetUp() override
    {
        // The base call creates Form, which owns the menu and the items made below.
        VclMenu_::SetUp();
        Main = new TMainMenu(Form);
        File = Item(Main->Items(), "&File", "file opens");
        Item(File, "&New", "new");
        TMenuItem *save = Item(File, "&Save", "save");
        save->SetShortCut(TextToShortCut("Ctrl+S"));
        Edit = Item(Main->Items(), "&Edit", "edit opens");
        Item(Edit, "&Undo", "undo");
        Item(Main->Items(), "&About", "about"); // no sub-items: the bar item itself is a command
        Form->SetMenu(Main);
        Form->Update();
    }
    RECT BarItem(int Index)
    {
        // The bar gives item rectangles in its own client coordinates. The top-left corner is
        // converted to the screen and the size added, since the mouse helpers expect screen
        // positions.
        TRect r = Main->Bar()->ItemRect(Index);
        TPoint a = Main->Bar()->ClientToScreen(TPoint{r.Left, r.Top});
        return RECT{a.X, a.Y, a.X + r.Width(), a.Y + r.Height()};
    }
    TMainMenu *Main = nullptr;
    TMenuItem *File = nullptr, *Edit = nullptr;
};

TEST_F(MainMenu_, BarSitsAtTheTopOfTheForm)
{
    ASSERT_NE(Main->Bar(), nullptr);
    EXPECT_EQ(Main->Bar()->Parent(), Form);
    EXPECT_EQ(Main->Bar()->Top(), 0);
    EXPECT_EQ(Main->Bar()->Width(), Form->ClientWidth());
    EXPECT_EQ(Main->Bar()->ItemCount(), 3);
    // Detaching the menu removes the bar, and attaching it again makes a new one, so a pointer to
    // the bar must not be kept across SetMenu.
    Form->SetMenu(nullptr);
    EXPECT_EQ(Main->Bar(), nullptr);
    Form->SetMenu(Main);
    EXPECT_NE(Main->Bar(), nullptr);
}

TEST_F(MainMenu_, ShortCutsAreDispatchedFromTheFormsKeys)
{
    InputShortCut('S', false, true, false);
    Pump();
    // No "file opens" is logged: the shortcut clicks Save without dropping the menu that holds it.
    EXPECT_EQ(Clicks, (Strings{"save"}));
}

TEST_F(MainMenu_, ClickOnTheBarDropsTheMenuAndAClickChooses)
{
    ClickAt(BarItem(0));
    // The click on the bar is queued first, so its menu is already tracking when this call is
    // served. Index 1 of the File menu is Save.
    Later([&] { ClickAt(ItemRect(0, 1)); });
    Pump();
    EXPECT_EQ(Clicks, (Strings{"file opens", "save"}));
    // Once the choice is made the bar must have no selected item, which it reports as -1.
    EXPECT_EQ(Main->Bar()->Selected(), -1);
    Clicks.clear();
    // About has no sub-items, so the click chooses it at once and no call is needed to close a
    // menu.
    ClickAt(BarItem(2));
    Pump();
    EXPECT_EQ(Clicks, (Strings{"about"}));
}

TEST_F(MainMenu_, ArrowsMoveBetweenTheBarsMenus)
{
    // Alt+F opens File with New highlighted; Right moves to Edit; Enter chooses Undo
    InputShortCut('F', false, false, true);
    // Served by the loop that Alt+F starts, so both keys go to the open menu instead of the form.
    Later([&] {
        InputKeyPress(VK_RIGHT);
        InputKeyPress(VK_RETURN);
    });
    Pump();
    EXPECT_EQ(Clicks, (Strings{"file opens", "edit opens", "undo"}));
}

TEST_F(MainMenu_, MouseMovingToAnotherBarItemSwitchesMenus)
{
    ClickAt(BarItem(0));
    Later([&] {
        MoveTo(BarItem(1));
        // By now the File menu has given way to Edit, so level 0 is the Edit menu and its item 0
        // is Undo.
        Later([&] { ClickAt(ItemRect(0, 0)); });
    });
    Pump();
    EXPECT_EQ(Clicks, (Strings{"file opens", "edit opens", "undo"}));
}

TEST_F(MainMenu_, F10HighlightsTheBarAndKeysOpen)
{
    // Neither a bar index nor the -1 for no selection, so the check below fails if the deferred
    // call never runs.
    int highlighted = -2;
    InputKeyPress(VK_F10);
    Later([&] {
        highlighted = Main->Bar()->Selected();
        // Moves the highlight from File (0) to Edit (1) with no menu dropped, which is why "file
        // opens" is missing from the expected clicks.
        InputKeyPress(VK_RIGHT);
        InputKeyPress(VK_DOWN); // opens Edit
        InputKeyPress(VK_RETURN);
    });
    Pump();
    EXPECT_EQ(highlighted, 0);
    EXPECT_EQ(Clicks, (Strings{"edit opens", "undo"}));
    // Escape leaves the bar without a click
    Clicks.clear();
    InputKeyPress(VK_F10);
    // Escape has to arrive once the bar is tracking, so it is pressed from inside that loop.
    Later([] { InputKeyPress(VK_ESCAPE); });
    Pump();
    EXPECT_TRUE(Clicks.empty());
    EXPECT_EQ(Main->Bar()->Selected(), -1);
}

TEST_F(MainMenu_, AltAloneHighlightsTheBarButAltWithAKeyDoesNot)
{
    int highlighted = -2;
    // Alt pressed and released with no other key between counts as a tap and highlights the bar.
    InputKeyPress(VK_MENU);
    Later([&] {
        highlighted = Main->Bar()->Selected();
        InputText("e"); // the mnemonic opens Edit with Undo highlighted
        // A second deferred call gives the mnemonic time to drop the Edit menu before Return is
        // pressed.
        Later([] { InputKeyPress(VK_RETURN); });
    });
    Pump();
    EXPECT_EQ(highlighted, 0);
    EXPECT_EQ(Clicks, (Strings{"edit opens", "undo"}));
    // Alt+Shift: a chord, not a tap
    Clicks.clear();
    // Single key events are needed here because Shift must go down and up while Alt is still held.
    InjectKey(VK_MENU, true);
    InjectKey(VK_SHIFT, true);
    InjectKey(VK_SHIFT, false);
    InjectKey(VK_MENU, false);
    Pump();
    EXPECT_EQ(Main->Bar()->Selected(), -1);
    EXPECT_TRUE(Clicks.empty());
}

TEST_F(MainMenu_, DestroyingTheMenuTakesTheBarOffTheForm)
{
    int controls = Form->ControlCount();
    delete Main;
    EXPECT_EQ(Form->Menu(), nullptr);
    // The one control that disappears is the bar, which counted among the form's controls.
    EXPECT_EQ(Form->ControlCount(), controls - 1);
}

TEST_F(MainMenu_, GoldenBarNormalSelectedAndDisabled)
{
    // Disabled before either capture, so both images show Edit greyed, and just the first item
    // differs between them.
    Edit->SetEnabled(false);
    Form->Update();
    TSurface normal, selected;
    ASSERT_TRUE(CaptureWindow(Main->Bar()->Handle(), normal));
    // Queued before TrackItem, which does not return until the tracking ends. The call repaints
    // the bar with File selected, captures it and then ends the loop.
    Later([&] {
        Main->Bar()->Update();
        CaptureWindow(Main->Bar()->Handle(), selected);
        EndMenu();
    });
    Main->Bar()->TrackItem(0, true);
    EXPECT_TRUE(kit::GoldenMatch(normal, "menu_bar_normal"));
    EXPECT_TRUE(kit::GoldenMatch(selected, "menu_bar_selected"));
}

} // namespace
