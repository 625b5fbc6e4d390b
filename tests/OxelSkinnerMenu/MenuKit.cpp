/*
 * Builds skins from key maps and drives a real popup tracking loop by script. Skin text goes from
 * a map to XML, into a numbered file in the temporary directory, through the skin manager and
 * finally into the menu cache. A script is a list of closures that the application's idle event
 * runs one at a time while the popup call blocks. Steps look up their item by name when they run,
 * since its control exists only while its bar is open. Clicks report back through the shared log,
 * and teardown undoes the global window, screen and menu settings.
 */
#include "MenuKit.h"

#include "win/WinAnimate.h"
#include "win/WinPresenter.h"
#include "win/WinUser.h"

using namespace ox;

namespace mtest {

std::string MenuSkinXml(const std::string &Style, bool Shadow, const std::map<std::string, std::string> &Overrides)
{
    std::map<std::string, std::string> v = {
        {"MenuStyle", Style},
        {"MenuItemTextColor", "0,0,0"},
        {"MenuItemDisabledTextColor", "128,128,128"},
        {"MenuItemSelectedTextColor", "255,255,255"},
        {"MenuItemSelectedBackColor", "49,106,197"},
        {"MenuItemSelectedBorderColor", "10,36,106"},
        {"MenuItemTextLeftMargin", "24"},
        {"MenuItemTextRightMargin", "12"},
        {"MenuItemHeight", "20"},
        {"MenuItemSeparatorHeight", "7"},
        {"MenuPopupBackColor", "250,250,250"},
        {"MenuPopupShowShadow", Shadow ? "True" : "False"},
        {"MenuPopupBdrTopLeftOuterColor", "100,100,100"},
        {"MenuPopupBdrRigBottOuterColor", "60,60,60"},
        {"MenuPopupBdrTopLeftMiddleColor", "240,240,240"},
        {"MenuPopupBdrRigBottMiddleColor", "180,180,180"},
        {"MenuPopupBdrTopLeftInnerColor", "250,250,250"},
        {"MenuPopupBdrRigBottInnerColor", "200,200,200"},
        {"Classical.MenuItemSeparatorLine1Color", "170,170,170"},
        {"Classical.MenuItemSeparatorLine2Color", "255,255,255"},
        {"Classical.MenuPopupIconBarBackColor", "220,225,235"},
        {"BlurGlass.MenuItemSelectedBackDotColor", "90,140,220"},
        {"BlurGlass.MenuPopupBackColorAdjustLow", "150"},
        {"BlurGlass.MenuPopupBackColorAdjustHigh", "250"},
    };
    // Overrides go in last, so they win over the defaults, and keys not in the table are added. A
    // value of "<missing>" replaces the default here and is dropped in the loop below.
    for (const auto &[k, value] : Overrides)
        v[k] = value;
    std::string menu, classical, glass;
    for (const auto &[k, value] : v) {
        if (value == "<missing>")
            continue;
        // The value is written as it stands, so an override must already be valid attribute text.
        const std::string attr = "=\"" + value + "\" ";
        // The prefix picks the element and is cut off. Both prefixes are 10 characters long, so
        // "Classical.MenuPopupIconBarBackColor" becomes MenuPopupIconBarBackColor on the Classical
        // element.
        if (k.rfind("Classical.", 0) == 0)
            classical += k.substr(10) + attr;
        else if (k.rfind("BlurGlass.", 0) == 0)
            glass += k.substr(10) + attr;
        else
            menu += k + attr;
    }
    return "<?xml version=\"1.0\"?>\n<Skin><System><Menu " + menu + "><Classical " + classical + "/><BlurGlass " +
           glass + "/></Menu></System></Skin>";
}

// Only the assertion type is caught; another exception passes through to the test. Line is
// compared with the number carried by the exception, so it must change whenever that number does.
void ExpectMenuAssertion(const std::function<void()> &Fn, int Line)
{
    try {
        Fn();
        ADD_FAILURE() << "no assertion failure";
    } catch (const vcl::EAssertionFailed &e) {
        EXPECT_EQ(e.File(), "OXMenu");
        EXPECT_EQ(e.Line(), Line);
    }
}

// Windows, screen, cursor, menu parameters and random seed are set to fixed values first, so that
// tests start alike. The skin is loaded last, on top of that state.
void MenuFixture::SetUp()
{
    win::ResetThreadWindows();
    win::SetInputThread(win::GetCurrentThreadId());
    win::SetScreenModel({win::TMonitorInfo{win::RECT{0, 0, 640, 480}, win::RECT{0, 0, 640, 440}, true}});
    win::SetCursorPos(0, 0);
    win::ResetMenuParameters();
    vcl::SetRandSeed(12345);
    LoadSkin("Classical");
}

// The idle handler goes first, since one left behind by an exception in RunPopup would refer to
// dead locals. Menu must go before Form: StandardMenu makes the form its owner, and a form freed
// first would free the menu too, leaving the pointer here to delete it again.
void MenuFixture::TearDown()
{
    vcl::Application->OnIdle = nullptr;
    Menu.reset();
    Form.reset();
    Mgr.reset();
    win::ResetThreadWindows();
    win::ResetScreenModel();
    win::ResetMenuParameters();
}

void MenuFixture::LoadSkinXml(const std::string &Xml)
{
    kit::SkinWriter w;
    w.SetDescription(Xml);
    // Each load gets a new file name, because the manager may still be active on the previous file
    // while this one is written.
    const std::string path = Dir.File("Menu" + std::to_string(++SkinCount) + ".skn");
    w.SaveToFile(path);
    if (!Mgr)
        Mgr = std::make_unique<TOXSkinMgr>(nullptr);
    // The manager is switched off before the name changes, and switching it on again loads the new
    // file.
    Mgr->SetActive(false);
    Mgr->SetFileName(path);
    Mgr->SetActive(true);
    // The menu cache outlives the managers of earlier tests, whose load
    // counts a new manager may repeat.
    GetMenuSkinCacher()->Refresh(true);
}

void MenuFixture::LoadSkin(const std::string &Style, bool Shadow, const std::map<std::string, std::string> &Overrides)
{
    LoadSkinXml(MenuSkinXml(Style, Shadow, Overrides));
}

vcl::TForm *MenuFixture::OwnerForm()
{
    // The form is created once. Later calls return it as it is, without restoring position, colour
    // or focus.
    if (!Form) {
        Form.reset(vcl::CreateForm<vcl::TForm>(nullptr));
        Form->SetBorderStyle(vcl::bsNone);
        Form->SetBounds(300, 20, 300, 200);
        Form->SetColor(vcl::clSilver);
        Form->Show();
        Form->SetFocus();
        win::UpdateWindow(Form->Handle());
    }
    return Form.get();
}

TOXMenuItemObject *MenuFixture::AddItem(TOXMenuItemObjects *Items, const std::string &Caption,
                                        const std::string &Name, bool Clickable)
{
    TOXMenuItemObject *o = Items->AddItem();
    o->SetCaption(Caption);
    if (!Name.empty())
        o->SetName(Name);
    // Name is captured by value, so the log shows the name given here even if the object is
    // renamed later.
    if (Clickable)
        o->OnClick = [this, Name](vcl::TObject *) {
            Log.push_back(Name);
            // The flag is only ever set, so one early click remains visible after later ones.
            if (GetTrackingBar() || (Menu && Menu->Bar() && Menu->Bar()->Opened()))
                ClickedDuringTracking = true;
        };
    return o;
}

// A further call frees the menu of the previous one, along with the item pointers taken from it.
TOXPopupMenu *MenuFixture::StandardMenu()
{
    Menu = std::make_unique<TOXPopupMenu>(OwnerForm());
    TOXMenuItemObjects *items = Menu->Items();
    AddItem(items, "&Alpha", "alpha");
    // Beta and B2 have no click handler but stay enabled through their sub-items. Gamma has
    // neither, which is what makes it disabled.
    TOXMenuItemObject *beta = AddItem(items, "&Beta", "beta", false);
    AddItem(beta->Items(), "B&1", "b1");
    TOXMenuItemObject *b2 = AddItem(beta->Items(), "B&2", "b2", false);
    AddItem(b2->Items(), "&Deep", "deep");
    AddItem(items, "-", "", false);
    AddItem(items, "&Gamma", "gamma", false);
    AddItem(items, "&5 Five", "five");
    AddItem(items, "&Delta", "delta");
    return Menu.get();
}

// Popup returns only when the tracking ends, and until then each idle call runs one step. The
// handler refers to locals of this method, so it is removed before they go out of scope.
void MenuFixture::RunPopup(TOXPopupMenu *M, int X, int Y, std::vector<Step> Steps, uint8_t Alignment)
{
    size_t next = 0;
    int spare = 0;
    vcl::Application->OnIdle = [&](vcl::TObject *, bool &Done) {
        Done = false; // keep the loop going without waiting: the script drives it
        if (next < Steps.size()) {
            // The index moves on before the step runs, so an idle call nested inside a step cannot
            // run that step again.
            Steps[next++]();
            return;
        }
        // With two steps, idle calls 1 and 2 run them, calls 3 to 22 are spare, and call 23
        // reports the failure and ends the tracking.
        if (++spare > 20) {
            ADD_FAILURE() << "the menu is still open after the script";
            if (TOXMenuBar *t = GetTrackingBar())
                t->Tracking = false;
        }
    };
    M->Popup(X, Y, Alignment);
    vcl::Application->OnIdle = nullptr;
    // Catches the opposite case, a menu that closed early and left steps unrun.
    EXPECT_EQ(next, Steps.size()) << "the menu closed before the script ended";
}

MenuFixture::Step MenuFixture::Key(int Vk)
{
    return [Vk] { win::InputKeyPress(Vk); };
}

// Searches the open bars in stack order and returns the first match. Names are unique only within
// one collection, so a name used at two open levels gives the one earlier in the stack. The
// comparison is case-sensitive.
TOXMenuItem *MenuFixture::ItemNamed(const std::string &Name)
{
    TOXMenuBar *root = GetTrackingBar();
    if (!root || !root->Stack())
        return nullptr;
    for (int i = 0; i < root->Stack()->Count(); ++i) {
        TOXMenuBar *bar = root->Stack()->GetItem(i);
        for (int j = 0; j < bar->GetMenuControlCount(); ++j) {
            auto *item = dynamic_cast<TOXMenuItem *>(bar->GetMenuControl(j));
            if (item && item->MenuObject() && item->MenuObject()->Name() == Name)
                return item;
        }
    }
    return nullptr;
}

int MenuFixture::OpenDepth()
{
    TOXMenuBar *root = GetTrackingBar();
    return root && root->Stack() ? root->Stack()->Count() : 0;
}

MenuFixture::Step MenuFixture::Hover(const std::string &Name)
{
    return [this, Name] {
        TOXMenuItem *item = ItemNamed(Name);
        // A failed ASSERT leaves only this step. The test is marked as failed, but the script goes
        // on.
        ASSERT_NE(item, nullptr) << Name;
        // The middle of the item in screen coordinates: an item of 100 x 20 is hit at its own (50,
        // 10).
        const vcl::TPoint p = item->ClientToScreen(vcl::TPoint{item->Width() / 2, item->Height() / 2});
        win::InjectMouseMove(p.X, p.Y);
    };
}

MenuFixture::Step MenuFixture::Press(const std::string &Name)
{
    return [this, Name] {
        TOXMenuItem *item = ItemNamed(Name);
        ASSERT_NE(item, nullptr) << Name;
        const vcl::TPoint p = item->ClientToScreen(vcl::TPoint{item->Width() / 2, item->Height() / 2});
        win::InputClick(p.X, p.Y);
    };
}

MenuFixture::Step MenuFixture::PressAt(int X, int Y, int Button)
{
    return [X, Y, Button] { win::InputClick(X, Y, Button); };
}

// Only moves the fake clock. Effects handled by the loop show from the next step on, so check them
// there.
MenuFixture::Step MenuFixture::Tick(win::DWORD Ms)
{
    return [this, Ms] { Clock.Advance(Ms); };
}

// The depth is read when the step runs, not when the script is put together.
MenuFixture::Step MenuFixture::Depth(int Count)
{
    return [this, Count] { EXPECT_EQ(OpenDepth(), Count); };
}

} // namespace mtest
