/*
 * Checks how actions share a checked state, how an owned collection names itself, and that
 * cancelling a hint is harmless when none is shown. Actions exclude each other only when they have
 * both the action list and a nonzero group index in common. Checking an action, running it with
 * AutoCheck or moving it into a group while checked all lead to that same rule.
 */
#include <gtest/gtest.h>

#include <memory>

#include "vcl/ActnList.h"
#include "vcl/Forms.h"
#include "vcl/OwnedCollection.h"

using namespace vcl;

namespace {

TEST(ActionGroup, CheckingOneMemberUnchecksTheOthersOfItsListAndGroup)
{
    TActionList list(nullptr);
    TActionList other(nullptr);
    // Declared after both lists, so the actions are destroyed before the lists they belong to.
    std::vector<std::unique_ptr<TAction>> a;
    for (int i = 0; i < 5; ++i)
        a.push_back(std::make_unique<TAction>(nullptr));
    for (int i = 0; i < 4; ++i)
        a[size_t(i)]->SetActionList(&list);
    a[4]->SetActionList(&other);
    a[0]->SetGroupIndex(1);
    a[1]->SetGroupIndex(1);
    a[2]->SetGroupIndex(2);
    a[3]->SetGroupIndex(0);
    a[4]->SetGroupIndex(1);
    // Checked in index order: a[1] comes after a[0] in the same list and group and so unchecks it.
    for (auto &x : a)
        x->SetChecked(true);
    // the last checked of group 1 in the list wins; group 2, no group and
    // the other list are untouched
    EXPECT_FALSE(a[0]->Checked());
    EXPECT_TRUE(a[1]->Checked());
    EXPECT_TRUE(a[2]->Checked());
    EXPECT_TRUE(a[3]->Checked());
    EXPECT_TRUE(a[4]->Checked());
    a[0]->SetChecked(true);
    EXPECT_FALSE(a[1]->Checked());
    // joining a group while checked unchecks the group's checked member
    a[2]->SetGroupIndex(1);
    EXPECT_FALSE(a[0]->Checked());
    EXPECT_TRUE(a[2]->Checked());
}

TEST(ActionGroup, AutoCheckTogglesOnExecuteButAGroupMemberStaysChecked)
{
    TActionList list(nullptr);
    TAction plain(nullptr), radio1(nullptr), radio2(nullptr);
    for (TAction *x : {&plain, &radio1, &radio2}) {
        x->SetActionList(&list);
        x->AutoCheck = true;
        // An empty handler gives Execute something to run, so the checks look at its effect on
        // Checked alone.
        x->OnExecute = [](TObject *) {};
    }
    radio1.SetGroupIndex(3);
    radio2.SetGroupIndex(3);
    EXPECT_TRUE(plain.Execute());
    EXPECT_TRUE(plain.Checked());
    plain.Execute();
    EXPECT_FALSE(plain.Checked());
    radio1.Execute();
    EXPECT_TRUE(radio1.Checked());
    radio1.Execute(); // a radio member is not unchecked by running it again
    EXPECT_TRUE(radio1.Checked());
    radio2.Execute();
    EXPECT_TRUE(radio2.Checked());
    EXPECT_FALSE(radio1.Checked());
    // a disabled action neither runs nor checks itself
    plain.SetEnabled(false);
    EXPECT_FALSE(plain.Execute());
    EXPECT_FALSE(plain.Checked());
}

class Owner : public TComponent
{
public:
    // The name becomes the first part of the collection's path.
    Owner() : TComponent(nullptr) { SetName("Menu1"); }
};

TEST(OwnedCollection, KnowsItsOwnerAndNamesItselfAfterIt)
{
    Owner o;
    // The collection calls this function to make each item that Add returns.
    TOwnedCollection c(&o, [](TCollection *C) { return new TCollectionItem(C); });
    EXPECT_EQ(c.Owner(), &o);
    c.Add();
    c.Add();
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(c.GetNamePath(), "Menu1.TOwnedCollection");
    // An item's path is the collection's path with the item's index, counted from 0.
    EXPECT_EQ(c.Items(1)->GetNamePath(), "Menu1.TOwnedCollection[1]");
    TOwnedCollection none(nullptr, [](TCollection *C) { return new TCollectionItem(C); });
    EXPECT_EQ(none.Owner(), nullptr);
}

TEST(ApplicationHint, CancelHintWithoutAHintIsHarmless)
{
    Application->CancelHint();
    Application->CancelHint();
    SUCCEED();
}

} // namespace
