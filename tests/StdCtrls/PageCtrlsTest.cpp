// The page control: pages and tabs, changing pages by mouse, arrows and
// Ctrl+Tab with OnChanging/OnChange, hidden tabs, removing pages, focus.
#include "vcl/PageCtrls.h"
#include "StdKit.h"
#include "vcl/StdCtrls.h"

using namespace vcl;
using namespace win;
using stdtest::StdFixture;

namespace {

// Drives a page control through code, mouse and keyboard and checks which page is active, which
// sheets show and which events were fired. Tests call Build first, mostly show the form, then act
// and compare the pages with Sheets. The two change handlers write to Log, so its contents tell a
// change by the user, which is announced, from one made by code, which is silent.
class PageCtrls : public StdFixture
{
protected:
    // Makes the form, the page control and sheets captioned PageA, PageB and so on. The handlers
    // are attached after the sheets, so the first page becoming active leaves nothing in the log.
    void Build(int Pages = 3)
    {
        Form = NewForm(300, 200);
        Pc = new TPageControl(Form);
        Pc->SetBounds(10, 10, 260, 160);
        Pc->SetParent(Form);
        for (int i = 0; i < Pages; ++i) {
            auto *s = new TTabSheet(Form);
            s->SetCaption(std::string("Page") + char('A' + i));
            s->SetPageControl(Pc);
            Sheets.push_back(s);
        }
        // OnChanging runs while the old page is still active and OnChange once the new one is.
        // Going from PageA to PageC therefore logs "changing PageA" and "change PageC".
        Pc->OnChanging = [this](TObject *, bool &Allow) {
            Log.push_back("changing " + Name(Pc->ActivePage()));
            Allow = AllowChange;
        };
        Pc->OnChange = [this](TObject *) { Log.push_back("change " + Name(Pc->ActivePage())); };
    }
    static std::string Name(TTabSheet *S) { return S ? S->Caption() : "none"; }
    // The middle of the visible tab Index.
    void ClickTab(int Index)
    {
        // TabRect counts visible tabs, so Index is not the page index once a tab is hidden.
        TRect r = Pc->TabRect(Index);
        // Time moves on before each click so that two clicks on the same tab are not taken for a
        // double click.
        Clock.Advance(1000);
        Click(Pc, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    TForm *Form = nullptr;
    TPageControl *Pc = nullptr;
    // In order of creation, owned by the form. Entries are not updated when a test reorders or
    // deletes pages, so the pointer of a deleted sheet must not be used again.
    std::vector<TTabSheet *> Sheets;
    bool AllowChange = true;
};

TEST_F(PageCtrls, FirstPageBecomesActiveAndOnlyItShows)
{
    Build();
    Form->Show();
    Pump();
    EXPECT_EQ(Pc->PageCount(), 3);
    EXPECT_EQ(Pc->ActivePage(), Sheets[0]);
    EXPECT_EQ(Pc->ActivePageIndex(), 0);
    EXPECT_TRUE(Sheets[0]->Visible());
    EXPECT_FALSE(Sheets[1]->Visible());
    EXPECT_FALSE(Sheets[2]->Visible());
    EXPECT_EQ(Sheets[1]->PageIndex(), 1);
    // the sheets fill the body under the tab row (test font: 13 + 6 high)
    EXPECT_EQ(Sheets[0]->BoundsRect(), Pc->DisplayRect());
    // A margin of 4 surrounds the body below the 19 high tab row: top 2 + 19 + 4 = 25, right 260 -
    // 4 = 256, bottom 160 - 4 = 156.
    EXPECT_EQ(Pc->DisplayRect(), TRect(4, 2 + 19 + 4, 256, 156));
    // tab widths follow the captions: 5 characters x 6 + 12
    EXPECT_EQ(Pc->TabRect(0), TRect(2, 2, 44, 21));
    // Tabs adjoin without a gap: each is 42 wide, so the second runs from 44 to 86.
    EXPECT_EQ(Pc->TabRect(1), TRect(44, 2, 86, 21));
}

TEST_F(PageCtrls, SettingTheActivePageFromCodeTellsNobody)
{
    Build();
    Form->Show();
    Pc->SetActivePageIndex(2);
    EXPECT_EQ(Pc->ActivePage(), Sheets[2]);
    EXPECT_TRUE(Sheets[2]->Visible());
    EXPECT_FALSE(Sheets[0]->Visible());
    Pc->SetActivePage(Sheets[1]);
    EXPECT_EQ(Pc->ActivePageIndex(), 1);
    // Both setters, by index and by page, have been used by now and neither fired an event.
    EXPECT_TRUE(Log.empty());
    auto *other = new TPageControl(Form);
    auto *stranger = new TTabSheet(Form);
    stranger->SetPageControl(other);
    Pc->SetActivePage(stranger); // not one of ours: ignored
    EXPECT_EQ(Pc->ActivePage(), Sheets[1]);
}

TEST_F(PageCtrls, ClickingATabAsksThenChanges)
{
    Build();
    Form->Show();
    Pump();
    ClickTab(2);
    EXPECT_EQ(Pc->ActivePage(), Sheets[2]);
    EXPECT_EQ(Log, (std::vector<std::string>{"changing PageA", "change PageC"}));
    EXPECT_TRUE(Pc->Focused());
    Log.clear();
    ClickTab(2); // the active one: nothing
    EXPECT_TRUE(Log.empty());
    AllowChange = false;
    ClickTab(0);
    EXPECT_EQ(Pc->ActivePage(), Sheets[2]);
    // A refused change logs the question but no "change", and the page stays.
    EXPECT_EQ(Log, (std::vector<std::string>{"changing PageC"}));
}

TEST_F(PageCtrls, CtrlTabCyclesPagesFromInsideAPage)
{
    Build();
    auto *box = new TCheckBox(Form);
    box->SetParent(Sheets[0]);
    Form->Show();
    box->SetFocus();
    Pump();
    // The flags are Shift, Ctrl and Alt, in that order. The check box inside the first page has
    // the focus, so the key has to find its way to the page control around it.
    KeyWith(VK_TAB, false, true, false);
    EXPECT_EQ(Pc->ActivePage(), Sheets[1]);
    EXPECT_EQ(Log, (std::vector<std::string>{"changing PageA", "change PageB"}));
    // the focus left the hidden page
    EXPECT_FALSE(box->Focused());
    EXPECT_TRUE(Pc->Focused());
    KeyWith(VK_TAB, false, true, false);
    KeyWith(VK_TAB, false, true, false);
    EXPECT_EQ(Pc->ActivePage(), Sheets[0]); // wraps
    KeyWith(VK_TAB, true, true, false);
    EXPECT_EQ(Pc->ActivePage(), Sheets[2]); // Shift goes back
}

TEST_F(PageCtrls, CtrlTabElsewhereOnTheFormLeavesThePagesAlone)
{
    Build();
    auto *b = new TButton(Form);
    b->SetBounds(10, 175, 60, 20);
    b->SetParent(Form);
    Form->Show();
    // The button is a child of the form, not of a page, so Ctrl+Tab from here does not concern the
    // page control.
    b->SetFocus();
    Pump();
    KeyWith(VK_TAB, false, true, false);
    EXPECT_EQ(Pc->ActivePage(), Sheets[0]);
    EXPECT_TRUE(Log.empty());
}

TEST_F(PageCtrls, ArrowKeysMoveAlongTheTabsWithoutWrapping)
{
    Build();
    Form->Show();
    Pc->SetFocus();
    Pump();
    Key(VK_RIGHT);
    EXPECT_EQ(Pc->ActivePage(), Sheets[1]);
    Key(VK_RIGHT);
    // One press more than there are pages: the last page stays active instead of wrapping as
    // Ctrl+Tab does.
    Key(VK_RIGHT);
    EXPECT_EQ(Pc->ActivePage(), Sheets[2]);
    Key(VK_LEFT);
    EXPECT_EQ(Pc->ActivePage(), Sheets[1]);
}

TEST_F(PageCtrls, HiddenTabsAreSkippedAndHidingTheActiveOneMovesOn)
{
    Build(4);
    Form->Show();
    Pump();
    Sheets[1]->SetTabVisible(false);
    EXPECT_EQ(Pc->TabCount(), 3);
    // A hidden sheet keeps its place among the pages but has no tab, and the tabs after it move
    // down by one.
    EXPECT_EQ(Sheets[1]->TabIndex(), -1);
    EXPECT_EQ(Sheets[2]->TabIndex(), 1);
    EXPECT_EQ(Pc->TabRect(1).Left, 44); // PageC's tab where PageB's was
    Pc->SelectNextPage(true);
    EXPECT_EQ(Pc->ActivePage(), Sheets[2]);
    Pc->SelectNextPage(false, false); // hidden tabs count when asked not to check
    EXPECT_EQ(Pc->ActivePage(), Sheets[1]);
    Pc->SetActivePage(Sheets[2]);
    // Cleared here so that the check further down speaks only for pages changed by hiding tabs.
    Log.clear();
    Sheets[2]->SetTabVisible(false); // PageD takes its place
    EXPECT_EQ(Pc->ActivePage(), Sheets[3]);
    Sheets[3]->SetTabVisible(false); // the last: the tab before it
    EXPECT_EQ(Pc->ActivePage(), Sheets[0]);
    EXPECT_TRUE(Log.empty());
    // No visible tab is left, so there is no active page. The first tab shown again becomes active
    // by itself.
    Sheets[0]->SetTabVisible(false);
    EXPECT_EQ(Pc->ActivePage(), nullptr);
    Sheets[3]->SetTabVisible(true);
    EXPECT_EQ(Pc->ActivePage(), Sheets[3]);
}

TEST_F(PageCtrls, RemovingPages)
{
    Build();
    Form->Show();
    Pc->SetActivePage(Sheets[1]);
    delete Sheets[0]; // not the active one: the active page stays
    EXPECT_EQ(Pc->PageCount(), 2);
    EXPECT_EQ(Pc->ActivePage(), Sheets[1]);
    delete Sheets[1]; // the active one: the next takes over
    EXPECT_EQ(Pc->ActivePage(), Sheets[2]);
    EXPECT_TRUE(Sheets[2]->Visible());
    // Taken out without being deleted: the sheet lives on, with no page index, and the control is
    // left empty.
    Sheets[2]->SetPageControl(nullptr);
    EXPECT_EQ(Pc->PageCount(), 0);
    EXPECT_EQ(Pc->ActivePage(), nullptr);
    EXPECT_EQ(Sheets[2]->PageIndex(), -1);
    Pump();
}

TEST_F(PageCtrls, PageIndexReordersTabs)
{
    Build();
    Form->Show();
    // The order becomes C, A, B. An index past the end, as 99 below, puts the sheet last.
    Sheets[2]->SetPageIndex(0);
    EXPECT_EQ(Pc->Pages(0), Sheets[2]);
    EXPECT_EQ(Pc->Pages(1), Sheets[0]);
    EXPECT_EQ(Sheets[0]->TabIndex(), 1);
    Sheets[2]->SetPageIndex(99);
    EXPECT_EQ(Pc->Pages(2), Sheets[2]);
}

TEST_F(PageCtrls, PageControlDestroyedBeforeItsSheets)
{
    Build();
    Form->Show();
    delete Pc;
    // The sheets belong to the form, so they outlive the page control and must have dropped their
    // pointer to it.
    EXPECT_EQ(Sheets[0]->PageControl(), nullptr);
    Sheets[1]->SetTabVisible(false); // no page control to tell: no fault
}

TEST_F(PageCtrls, AcceleratorOfATabSelectsIt)
{
    Build();
    Sheets[2]->SetCaption("&Third");
    Form->Show();
    Pc->SetFocus();
    Pump();
    // Alt+T counts as a change by the user, so both events fire. The log holds the raw caption,
    // ampersand included.
    KeyWith('T', false, false, true);
    EXPECT_EQ(Pc->ActivePage(), Sheets[2]);
    EXPECT_EQ(Log, (std::vector<std::string>{"changing PageA", "change &Third"}));
}

TEST_F(PageCtrls, ShowAndHideEventsOfTheSheets)
{
    Build();
    Sheets[0]->OnHide = [this](TObject *) { Log.push_back("hide A"); };
    Sheets[1]->OnShow = [this](TObject *) { Log.push_back("show B"); };
    Form->Show();
    Pc->SetActivePage(Sheets[1]);
    // The new page is shown before the old one is hidden. No change entries appear, as the page
    // was set from code.
    EXPECT_EQ(Log, (std::vector<std::string>{"show B", "hide A"}));
}

} // namespace
