// The layer list: adding, removing and switching layers, the event, the
// focus hand-over, layer order, show requests from a hidden layer's
// controls, and a list that is being freed.
#include "CtrlKit.h"
#include "OXLayerList.h"

using namespace vcl;
using namespace win;
using namespace ox;
using ctrltest::CtrlFixture;

namespace {

// Every test starts with an empty list of 150 x 90 on a form. Log collects one entry for each
// change event, and tests clear it just before the step they check. The form owns the list, so
// List is a plain pointer that goes stale once either is freed.
class Layers : public CtrlFixture
{
protected:
    void SetUp() override
    {
        CtrlFixture::SetUp();
        Form = NewForm(200, 120);
        List = new TOXLayerList(Form);
        List->SetBounds(10, 10, 150, 90);
        List->SetParent(Form);
        // The index is read while the event runs, so the log also proves that the new layer is
        // already active when the handler is called.
        List->OnLayerChanged = [this](TObject *) {
            Log.push_back("changed " + std::to_string(List->GetActiveLayerIndex()));
        };
    }
    // A layer holding one focusable control.
    TOXLayer *AddWithEdit(TWinControl **Edit = nullptr)
    {
        // Adding makes the new layer the active one, so after two calls layer 1 is shown and layer
        // 0 is hidden.
        TOXLayer *l = List->AddLayer();
        auto *e = new TCustomControl(Form);
        e->TabStop = true;
        e->SetBounds(5, 5, 30, 20);
        e->SetParent(l);
        if (Edit)
            *Edit = e;
        return l;
    }
    // Shows the form and gives Control the focus.
    void ShowFocused(TWinControl *Control)
    {
        // A window has to be visible before it can take the focus, so the form is shown first. For
        // the same reason Control must be on the active layer.
        Form->Show();
        Pump();
        Control->SetFocus();
        Pump();
    }
    void SwitchTo(int Index)
    {
        List->SetActiveLayerIndex(Index);
        Pump();
    }
    // Visibility by position in the list, so a mismatch shows which layer is wrongly shown or
    // hidden.
    std::vector<bool> Shown() const
    {
        std::vector<bool> v;
        for (int i = 0; i < List->GetLayerCount(); ++i)
            v.push_back(List->GetLayer(i)->Visible());
        return v;
    }
    TForm *Form = nullptr;
    TOXLayerList *List = nullptr;
};

TEST_F(Layers, Defaults)
{
    EXPECT_EQ(List->GetLayerCount(), 0);
    EXPECT_EQ(List->ActiveLayer(), nullptr);
    EXPECT_EQ(List->GetActiveLayerIndex(), -1);
    EXPECT_FALSE(List->SelectFirstLayer());
    EXPECT_FALSE(List->SelectLastLayer());
    TOXLayerList fresh(nullptr);
    EXPECT_EQ(fresh.Width(), 80);
    EXPECT_EQ(fresh.Height(), 80);
    // Compares the whole set, so an additional style flag fails the test as well as a missing one.
    EXPECT_EQ(fresh.ControlStyle, TControlStyle(csDoubleClicks));
    EXPECT_THROW(fresh.GetLayer(0), EListError);
}

TEST_F(Layers, AddSwitchAndRemove)
{
    for (int i = 0; i < 3; ++i)
        List->AddLayer();
    EXPECT_EQ(Log, (std::vector<std::string>{"changed 0", "changed 1", "changed 2"}));
    Log.clear();
    TOXLayer *fourth = List->AddLayer();
    EXPECT_EQ(fourth->GetIndex(), 3);
    EXPECT_EQ(List->ActiveLayer(), fourth);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(Log, (std::vector<std::string>{"changed 3"}));
    // The layer belongs to the owner of the list, and the list is only its parent. The component
    // count in the last test relies on this.
    EXPECT_EQ(fourth->Owner(), Form);
    EXPECT_EQ(fourth->Parent(), List);
    Form->Show();
    Pump();
    EXPECT_EQ(fourth->BoundsRect(), TRect(0, 0, 150, 90));
    List->SetBorderWidth(4);
    // The layer fills what the border leaves: 150 - 4 = 146 and 90 - 4 = 86. It follows at once,
    // without a pump.
    EXPECT_EQ(fourth->BoundsRect(), TRect(4, 4, 146, 86));

    Log.clear();
    // Four layers, with index 3 active. Of the four calls from here two succeed, 3 to 2 and then 2
    // to 0, and only those may log an event.
    EXPECT_FALSE(List->SelectNextLayer()); // on the last one
    EXPECT_TRUE(List->SelectPriorLayer());
    EXPECT_TRUE(List->SelectFirstLayer());
    EXPECT_FALSE(List->SelectPriorLayer());
    EXPECT_EQ(List->GetActiveLayerIndex(), 0);
    List->SetActiveLayerIndex(0); // already active: nothing
    EXPECT_EQ(Log, (std::vector<std::string>{"changed 2", "changed 0"}));

    // Out of range: none active, none shown, no event.
    Log.clear();
    // The valid indexes are 0 to 3, so 4 is the first one past the end.
    List->SetActiveLayerIndex(4);
    EXPECT_EQ(List->ActiveLayer(), nullptr);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(List->SelectNextLayer()); // with none active, the next is layer 0
    // Drops the active layer 0 again without an event, which is why the log holds only the entry
    // of SelectNextLayer.
    List->SetActiveLayerIndex(-1);
    EXPECT_EQ(Log, (std::vector<std::string>{"changed 0"}));

    // A layer of another list is ignored.
    TOXLayerList other(nullptr);
    TOXLayer *foreign = other.AddLayer();
    // Nothing is active in List at this point, so a null result shows that the foreign layer was
    // not taken over.
    List->SetActiveLayer(foreign);
    EXPECT_EQ(List->ActiveLayer(), nullptr);
}

TEST_F(Layers, FreeingTheActiveLayerActivatesTheFirst)
{
    TOXLayer *a = List->AddLayer();
    TOXLayer *b = List->AddLayer();
    TOXLayer *c = List->AddLayer();
    Log.clear();
    // The order is a, b, c. The first layer takes over, not the neighbour b.
    delete c; // the active one
    EXPECT_EQ(List->ActiveLayer(), a);
    EXPECT_EQ(Log, (std::vector<std::string>{"changed 0"}));
    delete b; // not active: nothing switches
    EXPECT_EQ(List->ActiveLayer(), a);
    Log.clear();
    delete a; // the last one
    EXPECT_EQ(List->ActiveLayer(), nullptr);
    EXPECT_EQ(List->GetLayerCount(), 0);
    EXPECT_TRUE(Log.empty());

    // Leaving a list without being freed: unlinked, and the first takes over.
    TOXLayer *d = List->AddLayer();
    TOXLayer *e = List->AddLayer();
    // e was added last and is active, so d leaving causes no switch; it only loses its index.
    d->SetLayerList(nullptr);
    EXPECT_EQ(d->GetIndex(), -1);
    EXPECT_EQ(List->ActiveLayer(), e);
    e->SetLayerList(nullptr);
    EXPECT_EQ(List->ActiveLayer(), nullptr);
    d->SetLayerList(List); // rejoins at the end and becomes active
    EXPECT_EQ(List->ActiveLayer(), d);
}

TEST_F(Layers, IndexMovesALayerAndRejectsValuesOutsideTheList)
{
    TOXLayer *a = List->AddLayer();
    TOXLayer *b = List->AddLayer();
    TOXLayer *c = List->AddLayer();
    // The layers behind the old place move up by one: a, b, c becomes b, c, a.
    a->SetIndex(2);
    EXPECT_EQ(List->GetLayer(0), b);
    EXPECT_EQ(List->GetLayer(1), c);
    EXPECT_EQ(List->GetLayer(2), a);
    // With three layers, 3 and -1 are the nearest values outside on either side.
    for (int bad : {3, -1}) {
        try {
            a->SetIndex(bad);
            // Reached only when SetIndex did not throw; without it a silently accepted index would
            // pass.
            ADD_FAILURE() << bad;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), std::to_string(bad) + " is an invalid index value. Index must be between 0 and 2");
        }
    }
    // A rejected move must leave the order as it was.
    EXPECT_EQ(a->GetIndex(), 2);
    TOXLayer alone(nullptr);
    alone.SetIndex(5); // without a list: nothing
    EXPECT_EQ(alone.GetIndex(), -1);
}

TEST_F(Layers, FocusFollowsTheSwitchOnlyWhenItWasInsideTheList)
{
    TWinControl *e0 = nullptr, *e1 = nullptr;
    AddWithEdit(&e0);
    AddWithEdit(&e1);
    auto *outside = new TCustomControl(Form);
    outside->TabStop = true;
    outside->SetBounds(170, 10, 20, 20);
    outside->SetParent(Form);
    // e1 is on the layer added last, the active one, so the focus starts inside the list.
    ShowFocused(e1);
    SwitchTo(0);
    EXPECT_TRUE(e0->Focused());
    EXPECT_EQ(Form->ActiveControl(), e0);
    // Now the focus is outside the list, and the next switch must not pull it in.
    outside->SetFocus();
    Pump();
    SwitchTo(1);
    EXPECT_TRUE(outside->Focused());
}

TEST_F(Layers, FocusGoesToAControlThatIsNoTabStopWhenTheLayerHasNoneThatIs)
{
    TWinControl *e0 = nullptr, *e1 = nullptr;
    AddWithEdit(&e0);
    AddWithEdit(&e1);
    // Leaves layer 0 with no tab stop at all, so the switch has to fall back on a control that can
    // merely take the focus.
    e0->TabStop = false;
    ShowFocused(e1);
    SwitchTo(0);
    EXPECT_TRUE(e0->Focused());
    EXPECT_EQ(Form->ActiveControl(), e0);
    // A tab stop still comes first.
    auto *second = new TCustomControl(Form);
    second->TabStop = true;
    second->SetBounds(40, 5, 30, 20);
    second->SetParent(List->GetLayer(0));
    // Layer 0 is already active and setting it again would do nothing, so the test switches away
    // and back to make the list choose a control anew.
    SwitchTo(1);
    SwitchTo(0);
    EXPECT_EQ(Form->ActiveControl(), second);
}

TEST_F(Layers, ShowingAControlOnAHiddenLayerActivatesThatLayer)
{
    TWinControl *e0 = nullptr;
    TOXLayer *first = AddWithEdit(&e0);
    // Becomes active and thereby hides the first layer, together with e0 on it.
    List->AddLayer();
    // Made invisible first, so that Show has something to change.
    e0->SetVisible(false);
    Log.clear();
    e0->Show();
    EXPECT_EQ(List->ActiveLayer(), first);
    EXPECT_TRUE(first->Visible());
    EXPECT_EQ(Log, (std::vector<std::string>{"changed 0"}));
}

TEST_F(Layers, AListBeingFreedOnlyLetsItsLayersGo)
{
    List->AddLayer();
    List->AddLayer();
    const int components = Form->ComponentCount();
    Log.clear();
    delete List;
    EXPECT_TRUE(Log.empty());
    // The three are the list and its two layers, all owned by the form. List is stale from the
    // delete until it is assigned again below.
    EXPECT_EQ(Form->ComponentCount(), components - 3);

    // The same when the form frees everything it owns.
    List = new TOXLayerList(Form);
    List->SetParent(Form);
    // Reads nothing from List, so the handler could run at any stage of the teardown.
    List->OnLayerChanged = [this](TObject *) { Log.push_back("changed"); };
    List->AddLayer();
    List->AddLayer();
    Log.clear();
    // Destroys the form and with it the list and its layers; Form and List must not be used
    // afterwards.
    Forms.clear();
    EXPECT_TRUE(Log.empty());
}

} // namespace
