// The menu model: menu objects, their collections and actions.
#include "MenuKit.h"

#include "vcl/ActnList.h"

using namespace ox;

namespace mtest {
namespace {

class MenuModel : public MenuFixture
{
};

TEST_F(MenuModel, SeparatorsAndCaptions)
{
    TOXPopupMenu m(nullptr);
    TOXMenuItemObject *line = AddItem(m.Items(), "-", "", false);
    EXPECT_TRUE(line->IsLine());
    vcl::TAction a(nullptr);
    a.SetCaption("Act");
    TOXMenuItemObject *acted = AddItem(m.Items(), "-", "", false);
    acted->SetAction(&a);
    EXPECT_FALSE(acted->IsLine()); // an ordinary entry showing "-"
    EXPECT_EQ(acted->GetCaption(), "-");
    // The display name comes from the action, although the caption stays "-".
    EXPECT_EQ(acted->GetDisplayName(), "Act");

    // The zero character is appended separately because inside the literal it would end the
    // string. The line feed, the carriage return and the zero each become one space, so seven
    // characters stay seven.
    TOXMenuItemObject *broken = AddItem(m.Items(), std::string("a\nb\rc") + '\0' + "d", "", false);
    EXPECT_EQ(broken->Caption(), "a b c d");

    // an empty caption takes the action's; a later action change keeps it
    TOXMenuItemObject *fresh = m.Items()->AddItem();
    fresh->SetAction(&a);
    EXPECT_EQ(fresh->Caption(), "Act");
    vcl::TAction b(nullptr);
    b.SetCaption("Other");
    fresh->SetAction(&b);
    EXPECT_EQ(fresh->Caption(), "Act");
    // Clearing the caption refills it at once from the linked action, which is now b.
    fresh->SetCaption("");
    EXPECT_EQ(fresh->Caption(), "Other");
    EXPECT_EQ(fresh->GetDisplayName(), "Other");
}

// GetEnabled combines the stored flag with whether there is anything to do: a click handler,
// sub-items, or an enabled action that has an execute handler.
TEST_F(MenuModel, AnEntryWithNothingToDoShowsDisabled)
{
    TOXPopupMenu m(nullptr);
    TOXMenuItemObject *idle = AddItem(m.Items(), "Idle", "", false);
    EXPECT_FALSE(idle->GetEnabled());
    TOXMenuItemObject *clickable = AddItem(m.Items(), "Click", "c");
    EXPECT_TRUE(clickable->GetEnabled());
    clickable->SetEnabled(false);
    EXPECT_FALSE(clickable->GetEnabled());
    // Click checks the enabled state itself, so a disabled entry does not call its handler.
    clickable->Click();
    EXPECT_TRUE(Log.empty());
    TOXMenuItemObject *parent = AddItem(m.Items(), "Parent", "", false);
    AddItem(parent->Items(), "Child", "child");
    EXPECT_TRUE(parent->GetEnabled());
    EXPECT_TRUE(parent->HasSubItems());
    EXPECT_EQ(parent->GetSubItem(0)->Caption(), "Child");

    vcl::TAction a(nullptr);
    TOXMenuItemObject *acted = AddItem(m.Items(), "Acted", "", false);
    acted->SetAction(&a);
    EXPECT_FALSE(acted->GetEnabled()); // no execute handler
    int runs = 0;
    a.OnExecute = [&](vcl::TObject *) { ++runs; };
    // The handler was attached after the action was linked and the item was not told, so the
    // answer must be worked out on each call.
    EXPECT_TRUE(acted->GetEnabled());
    acted->Click();
    EXPECT_EQ(runs, 1);
    a.SetEnabled(false);
    EXPECT_FALSE(acted->GetEnabled());
    a.SetEnabled(true);
    a.SetChecked(true);
    EXPECT_TRUE(acted->GetChecked());
    a.SetVisible(false);
    EXPECT_FALSE(acted->GetVisible());

    // the design mode answers the stored fields
    acted->SetEnabled(false);
    m.SetDesigning(true);
    EXPECT_FALSE(acted->GetEnabled());
    // The linked action is hidden and idle has nothing to do, yet the items' own flags for these
    // were never changed, and in design mode only those count.
    EXPECT_TRUE(acted->GetVisible());
    EXPECT_TRUE(idle->GetEnabled());
}

TEST_F(MenuModel, NamesAreUniqueInTheirCollectionWithoutRegardToCase)
{
    TOXPopupMenu m(nullptr);
    TOXMenuItemObject *a = AddItem(m.Items(), "A", "Open");
    TOXMenuItemObject *b = AddItem(m.Items(), "B");
    EXPECT_THROW(b->SetName("OPEN"), vcl::Exception);
    // The check comes before the store, so a refused name leaves the old one in place.
    EXPECT_EQ(b->Name(), "");
    b->SetName("Close");
    // The search for duplicates has to skip the object itself, or a change of case alone would
    // fail.
    a->SetName("open"); // its own name in another case
    EXPECT_EQ(a->Name(), "open");
    AddItem(a->Items(), "Sub", "Close"); // another collection
    AddItem(m.Items(), "C");
    AddItem(m.Items(), "D"); // empty names any number of times
    // The other item is now called "open", so "Open" still clashes.
    try {
        b->SetName("Open");
        FAIL();
    } catch (const vcl::Exception &e) {
        EXPECT_STREQ(e.what(), "Duplicate menu object name");
    }
}

TEST_F(MenuModel, ObjectsFindTheirMenuAndTheirControl)
{
    TOXPopupMenu m(nullptr);
    TOXMenuItemObject *top = AddItem(m.Items(), "Top", "top");
    TOXMenuItemObject *deep = AddItem(AddItem(top->Items(), "Mid", "mid")->Items(), "Deep", "deep");
    EXPECT_EQ(top->GetParentMenu(), &m);
    // Two levels down, the menu is found by climbing through the parent collections.
    EXPECT_EQ(deep->GetParentMenu(), &m);
    TOXPopupMenu other(nullptr);
    // This collection is not the menu's own item list, but its owner still leads to the menu. It
    // is declared after that menu so that it is destroyed first.
    TOXMenuItemObjects loose(&other);
    EXPECT_EQ(AddItem(&loose, "Loose")->GetParentMenu(), &other);
    EXPECT_EQ(top->GetMenuControl(), nullptr);
    {
        // The inner scope destroys the bar while the menu is still alive, which the checks after
        // it depend on.
        TOXPopupMenuBar bar(nullptr);
        bar.OpenAt(m.Items(), true, 0, vcl::TPoint{10, 10});
        EXPECT_EQ(m.Items()->ShowingBar, &bar);
        ASSERT_NE(top->GetMenuControl(), nullptr);
        EXPECT_EQ(top->GetMenuControl()->MenuObject(), top);
        // Only the top level is open, so a nested object has no control yet.
        EXPECT_EQ(deep->GetMenuControl(), nullptr);
    }
    // the bar is gone: nothing points at it
    EXPECT_EQ(m.Items()->ShowingBar, nullptr);
    EXPECT_EQ(top->GetMenuControl(), nullptr);
}

TEST_F(MenuModel, AssignCopiesTheTreeActionAndCaptionOnly)
{
    TOXPopupMenu m(nullptr);
    vcl::TAction a(nullptr);
    TOXMenuItemObject *src = AddItem(m.Items(), "Source", "src");
    src->SetAction(&a);
    src->SetEnabled(false);
    src->Tag = 5;
    AddItem(AddItem(src->Items(), "Kid", "kid")->Items(), "Grandkid", "gk");
    TOXMenuItemObject *dst = m.Items()->AddItem();
    dst->Assign(src);
    EXPECT_EQ(dst->Caption(), "Source");
    EXPECT_EQ(dst->Action(), &a);
    ASSERT_EQ(dst->Items()->Count(), 1);
    EXPECT_EQ(dst->GetSubItem(0)->Caption(), "Kid");
    EXPECT_EQ(dst->GetSubItem(0)->GetSubItem(0)->Caption(), "Grandkid");
    // The copy sits in the same collection as its source, where a copied name would be a
    // duplicate. The enabled flag, tag and click handler were all set on the source, so these
    // checks show that they are left out.
    EXPECT_EQ(dst->Name(), "");
    EXPECT_TRUE(dst->Enabled());
    EXPECT_EQ(dst->Tag, 0);
    EXPECT_FALSE(dst->OnClick);
    vcl::TFont font;
    EXPECT_THROW(font.Assign(src), vcl::Exception);
}

TEST_F(MenuModel, CollectionsBelongToMenuObjectsOrPopupMenus)
{
    vcl::TForm f(nullptr);
    // A form is not accepted as owner. 4300 is the line number the exception has to carry.
    ExpectMenuAssertion([&] { TOXMenuItemObjects items(&f); }, 4300);
}

TEST_F(MenuModel, FreeingAnActionClearsEveryItemLinkedToIt)
{
    TOXPopupMenu m(nullptr);
    auto a = std::make_unique<vcl::TAction>(nullptr);
    a->SetCaption("Shared");
    a->OnExecute = [](vcl::TObject *) {};
    TOXMenuItemObject *one = m.Items()->AddItem();
    // This item sits one level deeper, so clearing the action must also reach nested collections.
    TOXMenuItemObject *two = AddItem(AddItem(m.Items(), "P")->Items(), "");
    one->SetAction(a.get());
    two->SetAction(a.get());
    EXPECT_TRUE(two->GetEnabled());
    a.reset();
    EXPECT_EQ(one->Action(), nullptr);
    EXPECT_EQ(two->Action(), nullptr);
    // The caption taken over from the action has become the item's own and outlives it.
    EXPECT_EQ(one->Caption(), "Shared");
    EXPECT_FALSE(one->GetEnabled());
    // the items outlive the action, and the action can outlive the items
    vcl::TAction b(nullptr);
    {
        TOXPopupMenu n(nullptr);
        n.Items()->AddItem()->SetAction(&b);
    }
    // The linked item is already freed. Had it not removed its link, this change would notify a
    // dead object.
    b.SetCaption("still here");
}

TEST_F(MenuModel, ARadioActionIsCheckedWhenItsItemIsChosen)
{
    vcl::TActionList list(nullptr);
    vcl::TAction r1(nullptr), r2(nullptr);
    for (vcl::TAction *x : {&r1, &r2}) {
        x->SetActionList(&list);
        // The empty handler is needed: without one, the entry would show disabled and could not be
        // chosen.
        x->OnExecute = [](vcl::TObject *) {};
    }
    r1.SetGroupIndex(1);
    r2.SetGroupIndex(1);
    TOXPopupMenu *m = StandardMenu();
    // The standard menu is wanted only for its owner form and its place in the fixture, so its
    // items are replaced.
    m->Items()->Clear();
    // The menu outlives these local actions and is freed in TearDown, so it relies on a freed
    // action clearing its links.
    m->Items()->AddItem()->SetAction(&r1);
    m->Items()->AddItem()->SetAction(&r2);
    RunPopup(m, 20, 20, {Key(win::VK_DOWN), Key(win::VK_RETURN)});
    EXPECT_TRUE(r1.Checked());
    // The selection starts afresh with each popup, so two presses of Down reach the second entry.
    RunPopup(m, 20, 20, {Key(win::VK_DOWN), Key(win::VK_DOWN), Key(win::VK_RETURN)});
    EXPECT_TRUE(r2.Checked());
    // Both actions share a list and group index 1, so checking one clears the other.
    EXPECT_FALSE(r1.Checked());
}

} // namespace
} // namespace mtest
