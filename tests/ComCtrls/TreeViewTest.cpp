// Tree view: node structure, expansion and deletion events, selection,
// hit-testing, mouse and keyboard, custom-draw hooks with the item
// states, update batching, scrolling, sorting and golden images.
#include "ComKit.h"
#include "win/WinScroll.h"

using namespace vcl;
using namespace win;
using Strings = std::vector<std::string>;

namespace {

class Tree : public comtest::ComFixture
{
protected:
    // A form with a tree view of 160 x 120 (client 156 x 116 inside the edge).
    TTreeView *NewTree(bool Show = true)
    {
        form = NewForm(200, 160);
        auto *tv = new TTreeView(form);
        tv->SetBounds(10, 10, 160, 120);
        tv->SetParent(form);
        if (Show) {
            form->Show();
            Pump();
        }
        return tv;
    }
    // a (a1, a2 (a21)), b, c (c1)
    void Fill(TTreeView *tv)
    {
        TTreeNodes *n = tv->Items();
        a = n->Add(nullptr, "a");
        a1 = n->AddChild(a, "a1");
        a2 = n->AddChild(a, "a2");
        a21 = n->AddChild(a2, "a21");
        b = n->Add(a, "b");
        c = n->Add(nullptr, "c");
        c1 = n->AddChild(c, "c1");
    }
    TForm *form = nullptr;
    TTreeNode *a = nullptr, *a1 = nullptr, *a2 = nullptr, *a21 = nullptr, *b = nullptr, *c = nullptr, *c1 = nullptr;
    Strings Log;
};

void FullExpandAll(TTreeView *tv)
{
    tv->FullExpand();
}

std::string Texts(TTreeNodes *N)
{
    std::string s;
    for (TTreeNode *p = N->GetFirstNode(); p; p = p->GetNext())
        s += (s.empty() ? "" : " ") + std::string(p->Level(), '.') + p->Text();
    return s;
}

TEST_F(Tree, NodesKeepTheirPlacesAndFamily)
{
    TTreeView *tv = NewTree(false);
    Fill(tv);
    TTreeNodes *n = tv->Items();
    n->AddFirst(b, "first");
    n->Insert(c, "beforeC");
    n->AddChildFirst(a, "a0");
    EXPECT_EQ(Texts(n), "first a .a0 .a1 .a2 ..a21 b beforeC c .c1");
    EXPECT_EQ(n->Count(), 10);
    EXPECT_EQ(n->Item(4), a2);
    EXPECT_EQ(a2->AbsoluteIndex(), 4);
    EXPECT_EQ(a21->Level(), 2);
    EXPECT_EQ(a21->Parent(), a2);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(a2->Index(), 2);
    EXPECT_EQ(a->Count(), 3);
    EXPECT_TRUE(a21->HasAsParent(a));
    EXPECT_FALSE(a->HasAsParent(a21));
    EXPECT_EQ(a21->GetNext(), b);
    EXPECT_EQ(b->GetPrev(), a21);
    EXPECT_EQ(a->getNextSibling(), b);
    EXPECT_EQ(n->Item(0)->getPrevSibling(), nullptr);
    EXPECT_THROW(n->Item(10), EListError);
    EXPECT_THROW(a->Item(3), EListError);
    // data and children to come
    int payload = 7;
    TTreeNode *lazy = n->AddChildObject(nullptr, "lazy", &payload);
    EXPECT_EQ(lazy->Data, &payload);
    EXPECT_FALSE(lazy->HasChildren());
    lazy->SetHasChildren(true);
    EXPECT_TRUE(lazy->HasChildren());
    // moving
    a2->MoveTo(c, naAddChild);
    EXPECT_EQ(Texts(n), "first a .a0 .a1 b beforeC c .c1 .a2 ..a21 lazy");
    EXPECT_THROW(c->MoveTo(a21, naAddChild), EInvalidOperation);
}

TEST_F(Tree, ExpandAndCollapseEventsCanRefuseAndFillLazily)
{
    TTreeView *tv = NewTree();
    Fill(tv);
    bool allowExpand = true, allowCollapse = true;
    tv->OnExpanding = [&](TObject *, TTreeNode *N, bool &Allow) {
        Log.push_back("expanding " + N->Text());
        Allow = allowExpand;
        // the platform's lazy lists: the children come while expanding
        if (N->Text() == "lazy" && N->Count() == 0)
            tv->Items()->AddChild(N, "loaded");
    };
    tv->OnExpanded = [&](TObject *, TTreeNode *N) { Log.push_back("expanded " + N->Text()); };
    tv->OnCollapsing = [&](TObject *, TTreeNode *N, bool &Allow) {
        Log.push_back("collapsing " + N->Text());
        Allow = allowCollapse;
    };
    tv->OnCollapsed = [&](TObject *, TTreeNode *N) { Log.push_back("collapsed " + N->Text()); };
    tv->OnChange = [&](TObject *, TTreeNode *N) { Log.push_back("change " + (N ? N->Text() : "nil")); };

    allowExpand = false;
    a->Expand(false);
    EXPECT_FALSE(a->Expanded());
    allowExpand = true;
    a->SetExpanded(true);
    EXPECT_TRUE(a->Expanded());
    a->Expand(false); // already open: no events
    b->Expand(false); // no children: no events
    EXPECT_EQ(Log, (Strings{"expanding a", "expanding a", "expanded a"}));
    Log.clear();

    TTreeNode *lazy = tv->Items()->Add(nullptr, "lazy");
    lazy->SetHasChildren(true);
    lazy->Expand(false);
    EXPECT_TRUE(lazy->Expanded());
    ASSERT_EQ(lazy->Count(), 1);
    EXPECT_EQ(lazy->Item(0)->Text(), "loaded");
    Log.clear();

    // selecting a hidden node opens its ancestors; collapsing an ancestor
    // moves the selection up to it
    a21->SetSelected(true);
    EXPECT_TRUE(a2->Expanded());
    EXPECT_EQ(Log, (Strings{"expanding a2", "expanded a2", "change a21"}));
    Log.clear();
    allowCollapse = false;
    a->Collapse(false);
    EXPECT_TRUE(a->Expanded());
    allowCollapse = true;
    a->Collapse(false);
    EXPECT_FALSE(a->Expanded());
    EXPECT_EQ(tv->Selected(), a);
    EXPECT_EQ(Log, (Strings{"collapsing a", "collapsing a", "change a", "collapsed a"}));
    Log.clear();
    tv->FullExpand();
    EXPECT_TRUE(a2->Expanded() && c->Expanded());
    tv->FullCollapse();
    EXPECT_FALSE(a->Expanded() || a2->Expanded() || c->Expanded());
}

TEST_F(Tree, DeletionTellsEachNodeAndMovesTheSelection)
{
    TTreeView *tv = NewTree();
    Fill(tv);
    tv->OnDeletion = [&](TObject *, TTreeNode *N) { Log.push_back("delete " + N->Text()); };
    tv->OnChange = [&](TObject *, TTreeNode *N) { Log.push_back("change " + (N ? N->Text() : "nil")); };
    a2->SetSelected(true);
    Log.clear();
    a2->Delete(); // the node first, then its children; the selection goes to the previous sibling
    EXPECT_EQ(Log, (Strings{"delete a2", "delete a21", "change a1"}));
    Log.clear();
    a1->Delete(); // the only child left: the selection goes to the parent
    EXPECT_EQ(Log, (Strings{"delete a1", "change a"}));
    EXPECT_FALSE(a->HasChildren());
    EXPECT_FALSE(a->Expanded());
    Log.clear();
    a->Delete(); // the next sibling takes the selection
    EXPECT_EQ(Log, (Strings{"delete a", "change b"}));
    Log.clear();
    // clearing tells every node; the selection just goes
    tv->Items()->BeginUpdate();
    tv->Items()->Clear();
    tv->Items()->EndUpdate();
    EXPECT_EQ(Log, (Strings{"delete c", "delete c1", "delete b"}));
    EXPECT_EQ(tv->Selected(), nullptr);
    EXPECT_EQ(tv->Items()->Count(), 0);
    // a view destroyed (with its owner or alone) calls no handler
    Fill(tv);
    Log.clear();
    Forms.clear();
    EXPECT_TRUE(Log.empty());
}

// Rows: 16 pixels (the test font's 13 + 3, images 8); indent 19 with root
// lines: level 0 starts at 19, its icon is 19..26, the label from 28, 6
// pixels per character plus 4.
TEST_F(Tree, DeletionHandlersMayDeleteNodesThemselves)
{
    TTreeView *tv = NewTree();
    Fill(tv);
    a2->SetSelected(true);
    tv->OnDeletion = [&](TObject *, TTreeNode *N) {
        Log.push_back(N->Text());
        if (N == a2)
            a1->Delete(); // the selection's successor goes as well
        if (N == c)
            c1->Delete(); // a child of the node being deleted
        if (N == c1)
            c->Delete(); // its parent, already going: nothing
        if (N == a21)
            a->Delete(); // an ancestor of a node being deleted: refused
    };
    a2->Delete();
    EXPECT_EQ(tv->Selected(), a); // neither a2 nor a1: the parent
    c->Delete();
    EXPECT_EQ(Log, (Strings{"a2", "a1", "a21", "c", "c1"}));
    EXPECT_EQ(Texts(tv->Items()), "a b");
}

TEST_F(Tree, HitTestingFindsButtonsIconsAndLabels)
{
    TTreeView *tv = NewTree();
    tv->SetImages(Images(form));
    Fill(tv);
    a->Expand(false);
    EXPECT_EQ(tv->ItemHeight(), 16);
    EXPECT_EQ(tv->ClientWidth(), 156);
    struct Case
    {
        int X, Y;
        THitTests Hit;
        TTreeNode **Node;
    };
    TTreeNode *none = nullptr;
    const Case cases[] = {
        {9, 8, htOnButton, &a},              // a's button (it has children)
        {2, 8, htOnButton, &a},              // anywhere in the button column
        {20, 8, htOnItem | htOnIcon, &a},    // icon
        {28, 8, htOnItem | htOnLabel, &a},   // label start
        {32, 8, htOnItem | htOnLabel, &a},   // "a" is 6 + 4 wide
        {38, 8, htOnRight, &a},              // right of the label
        {150, 8, htOnRight, &a},             //
        {10, 24, htOnIndent, &a1},           // a1's ancestor column
        {30, 24, htOnIndent, &a1},           // a1 has no button
        {40, 24, htOnItem | htOnIcon, &a1},  // a1's icon 38..45
        {47, 24, htOnItem | htOnLabel, &a1}, // a1's label 47..63
        {62, 24, htOnItem | htOnLabel, &a1}, //
        {64, 24, htOnRight, &a1},            //
        {28, 56, htOnItem | htOnLabel, &b},  // row 3: b
        {28, 88, htNowhere, &none},          // below the last row (c is row 4)
        {-1, 8, htToLeft, &none},
        {156, 8, htToRight, &none},
        {10, 116, htBelow, &none},
        {10, -3, htAbove, &none},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.X) + "," + std::to_string(k.Y));
        EXPECT_EQ(tv->GetHitTestInfoAt(k.X, k.Y), k.Hit);
        EXPECT_EQ(tv->GetNodeAt(k.X, k.Y), *k.Node);
    }
    EXPECT_EQ(a1->DisplayRect(true), TRect(47, 16, 63, 32));
    EXPECT_EQ(a1->DisplayRect(false), TRect(0, 16, 156, 32));
    EXPECT_TRUE(a21->DisplayRect(true).IsEmpty()); // not shown
    // without root lines level 0 starts at the left edge
    tv->SetShowRoot(false);
    EXPECT_EQ(tv->GetHitTestInfoAt(2, 8), htOnItem | htOnIcon);
}

TEST_F(Tree, MouseOpensWithTheButtonAndSelectsOnTheItem)
{
    TTreeView *tv = NewTree();
    Fill(tv);
    tv->OnChange = [&](TObject *, TTreeNode *N) { Log.push_back("change " + N->Text()); };
    tv->OnExpanded = [&](TObject *, TTreeNode *N) { Log.push_back("expanded " + N->Text()); };
    tv->OnCollapsed = [&](TObject *, TTreeNode *N) { Log.push_back("collapsed " + N->Text()); };
    int clicks = 0, dbl = 0;
    tv->OnClick = [&](TObject *) { ++clicks; };
    tv->OnDblClick = [&](TObject *) { ++dbl; };
    Click(tv, 9, 8); // button of a (no images: the label starts at 19)
    EXPECT_TRUE(a->Expanded());
    EXPECT_TRUE(tv->Focused());
    EXPECT_EQ(tv->Selected(), nullptr);
    Click(tv, 100, 24); // right of a1's label: nothing selected
    EXPECT_EQ(tv->Selected(), nullptr);
    Click(tv, 40, 24); // a1's label
    EXPECT_EQ(tv->Selected(), a1);
    Click(tv, 9, 8); // closing
    EXPECT_FALSE(a->Expanded());
    EXPECT_EQ(tv->Selected(), a);
    EXPECT_EQ(Log, (Strings{"expanded a", "change a1", "change a", "collapsed a"}));
    Log.clear();
    DoubleClick(tv, 22, 40); // c's label, row 2: the double click opens it
    EXPECT_TRUE(c->Expanded());
    EXPECT_EQ(tv->Selected(), c);
    EXPECT_EQ(dbl, 1);
    EXPECT_GE(clicks, 4);
    // row selection takes the whole row
    tv->SetRowSelect(true);
    Click(tv, 140, 56); // c1's row
    EXPECT_EQ(tv->Selected(), c1);
}

TEST_F(Tree, KeyboardWalksTheVisibleNodes)
{
    TTreeView *tv = NewTree();
    Fill(tv);
    tv->SetFocus();
    Pump();
    struct Step
    {
        int Vk;
        TTreeNode **Expect;
    };
    Key(VK_DOWN); // nothing selected: the first node
    EXPECT_EQ(tv->Selected(), a);
    const Step steps[] = {
        {VK_RIGHT, &a},                   // opens a
        {VK_RIGHT, &a1},                  // into it
        {VK_DOWN, &a2},                   //
        {VK_ADD, &a2},                    // opens a2
        {VK_DOWN, &a21},                  //
        {VK_LEFT, &a2},                   // to the parent
        {VK_LEFT, &a2},                   // closes a2
        {VK_DOWN, &b},                    //
        {VK_END, &c},                     //
        {VK_HOME, &a},                    //
        {VK_SUBTRACT, &a}, {VK_DOWN, &b}, // a is closed now
        {VK_UP, &a},       {VK_UP, &a},   // stays at the top
    };
    int i = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(i++);
        Key(s.Vk);
        EXPECT_EQ(tv->Selected(), *s.Expect);
    }
    EXPECT_FALSE(a2->Expanded());
    // OnKeyDown may take the key first
    tv->OnKeyDown = [](TObject *, WORD &K, TShiftState) {
        if (K == VK_DOWN)
            K = 0;
    };
    Key(VK_DOWN);
    EXPECT_EQ(tv->Selected(), a);
}

TEST_F(Tree, TypingLooksForALabelThatStartsWithTheText)
{
    TTreeView *tv = NewTree();
    for (const char *t : {"apple", "Banana", "berry", "cherry", "中国", "中文"})
        tv->Items()->Add(nullptr, t);
    tv->SetFocus();
    Pump();
    auto sel = [&] { return tv->Selected() ? tv->Selected()->Text() : std::string("-"); };
    InputText("b");
    Pump();
    EXPECT_EQ(sel(), "Banana"); // any letter case
    Clock.Advance(1500);
    InputText("b");
    Pump();
    EXPECT_EQ(sel(), "berry"); // a new search starts after the current node
    Clock.Advance(1500);
    InputText("ch");
    Pump();
    EXPECT_EQ(sel(), "cherry");
    Clock.Advance(1500);
    InputText("中文");
    Pump();
    EXPECT_EQ(sel(), "中文");
    Clock.Advance(1500);
    InputText("x");
    Pump();
    EXPECT_EQ(sel(), "中文"); // nothing starts so: the selection stays
}

TEST_F(Tree, CustomDrawHooksGetTheItemStates)
{
    TTreeView *tv = NewTree();
    tv->SetHotTrack(true);
    Fill(tv);
    std::map<std::string, TCustomDrawState> seen;
    std::vector<std::string> stages;
    tv->OnCustomDrawItem = [&](TCustomTreeView *Sender, TTreeNode *N, TCustomDrawState S, bool &Default) {
        seen[N->Text()] = S;
        EXPECT_EQ(Sender, tv);
        EXPECT_TRUE(Default);
        if (N == c) {
            // the handler's font is measured: a bold label hit-tests wider
            TFontStyles st;
            st << fsBold;
            Sender->Canvas()->Font()->SetStyle(st);
            N->SetText("cc"); // setting the same text later paints nothing more
        }
    };
    tv->OnAdvancedCustomDrawItem = [&](TCustomTreeView *, TTreeNode *N, TCustomDrawState, TCustomDrawStage Stage,
                                       bool &, bool &Default) {
        if (N == b)
            stages.push_back(Stage == cdPrePaint ? "pre" : "post");
        if (N == b && Stage == cdPrePaint)
            Default = false; // b is not drawn: no post-paint stage
    };
    auto paint = [&] {
        seen.clear();
        stages.clear();
        tv->Invalidate();
        Shot(tv);
    };
    auto *other = new TTreeView(form); // takes the focus away later
    other->SetBounds(0, 140, 20, 20);
    other->SetParent(form);
    paint(); // renames c while painting (one more paint follows)
    paint();
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen["a"], 0u);
    EXPECT_EQ(stages, (Strings{"pre"}));
    // focused and selected
    tv->SetFocus();
    a->SetSelected(true);
    paint();
    EXPECT_EQ(seen["a"], cdsSelected | cdsFocused);
    EXPECT_EQ(seen["b"], 0u);
    // unfocused: shown only without HideSelection
    other->SetFocus();
    Pump();
    EXPECT_FALSE(tv->Focused());
    paint();
    EXPECT_EQ(seen["a"], 0u);
    tv->SetHideSelection(false);
    paint();
    EXPECT_EQ(seen["a"], cdsSelected);
    // hot tracking
    MoveTo(tv, 22, 24);
    paint();
    EXPECT_EQ(seen["b"], cdsHot);
    // disabled
    tv->SetEnabled(false);
    paint();
    EXPECT_EQ(seen["cc"] & cdsDisabled, cdsDisabled);
    // the label of "cc" drawn bold is as wide as the bold text (test font: same advance) plus 4
    EXPECT_EQ(c->DisplayRect(true).Width(), 16);
}

TEST_F(Tree, AHandlerMayChangeTheTreeWhileItIsDrawn)
{
    TTreeView *tv = NewTree();
    Fill(tv);
    FullExpandAll(tv);
    std::vector<std::string> drawn;
    bool once = true;
    tv->OnCustomDrawItem = [&](TCustomTreeView *, TTreeNode *N, TCustomDrawState, bool &) {
        drawn.push_back(N->Text());
        if (N == a1 && once) {
            once = false;
            c->Delete(); // a row further down, already in the paint's list
            a21->Delete();
        }
    };
    tv->Invalidate();
    Shot(tv);
    // the paint stopped at the change and painted the tree afresh
    EXPECT_EQ(drawn, (Strings{"a", "a1", "a", "a1", "a2", "b"}));
}

TEST_F(Tree, TheParentIsNotifiedAsOnThePlatform)
{
    TTreeView *tv = NewTree();
    Fill(tv);
    int payload = 3;
    a1->Data = &payload;
    Strings seen;
    TWndMethod old = form->WindowProc;
    form->WindowProc = [&](TMessage &M) {
        if (M.Msg == WM_NOTIFY) {
            auto *h = reinterpret_cast<NMHDR *>(M.LParam);
            EXPECT_EQ(h->hwndFrom, tv->Handle());
            auto *nm = reinterpret_cast<NMTREEVIEWA *>(h);
            auto name = [](void *N) { return N ? static_cast<TTreeNode *>(N)->Text() : std::string("-"); };
            switch (h->code) {
            case TVN_SELCHANGEDA:
                seen.push_back("sel " + name(nm->itemOld.hItem) + ">" + name(nm->itemNew.hItem) + " by " +
                               std::to_string(nm->action) + (nm->itemNew.lParam ? " data" : ""));
                break;
            case TVN_ITEMEXPANDEDA:
                seen.push_back((nm->action == TVE_EXPAND ? "expanded " : "collapsed ") + name(nm->itemNew.hItem));
                break;
            case TVN_DELETEITEMA:
                seen.push_back("delete " + name(nm->itemOld.hItem));
                break;
            case NM_CLICK:
                seen.push_back("click");
                break;
            }
        }
        old(M);
    };
    Click(tv, 9, 8);   // a's button
    Click(tv, 40, 24); // a1's label
    tv->SetFocus();
    Key(VK_DOWN);
    a21->Delete();
    form->WindowProc = old;
    EXPECT_EQ(seen, (Strings{"expanded a", "click", "sel ->a1 by 1 data", "click", "sel a1>a2 by 2", "delete a21"}));
}

TEST_F(Tree, UpdatesAreBatchedUntilTheEnd)
{
    TTreeView *tv = NewTree();
    int paints = 0;
    tv->OnCustomDraw = [&](TObject *, const TRect &, bool &) { ++paints; };
    Shot(tv);
    paints = 0;
    tv->Items()->BeginUpdate();
    for (int i = 0; i < 50; ++i)
        tv->Items()->Add(nullptr, "n" + std::to_string(i));
    Shot(tv);
    EXPECT_EQ(paints, 0);
    tv->Items()->EndUpdate();
    Shot(tv);
    EXPECT_EQ(paints, 1);
}

TEST_F(Tree, ScrollingFollowsTheSelectionAndTheWheel)
{
    TTreeView *tv = NewTree();
    for (int i = 0; i < 20; ++i)
        tv->Items()->Add(nullptr, "n" + std::to_string(i));
    EXPECT_EQ(tv->VisibleCount(), 7); // 116 / 16
    tv->SetFocus();
    Key(VK_HOME);
    for (int i = 0; i < 9; ++i)
        Key(VK_DOWN);
    EXPECT_EQ(tv->Selected()->Text(), "n9");
    EXPECT_EQ(tv->TopItem()->Text(), "n3");
    EXPECT_EQ(tv->GetNodeAt(30, 0)->Text(), "n3");
    Key(VK_END);
    EXPECT_EQ(tv->TopItem()->Text(), "n13");
    Key(VK_PRIOR);
    EXPECT_EQ(tv->Selected()->Text(), "n13");
    TPoint p = tv->ClientToScreen(TPoint{30, 30});
    InjectMouseWheel(120, p.X, p.Y);
    Pump();
    EXPECT_EQ(tv->TopItem()->Text(), "n10");
    tv->SetTopItem(tv->Items()->Item(19)); // no further than a full page
    EXPECT_EQ(tv->TopItem()->Text(), "n13");
    tv->Items()->Item(0)->SetSelected(true);
    EXPECT_EQ(tv->TopItem()->Text(), "n0");
}

TEST_F(Tree, WideLabelsScrollSideways)
{
    TTreeView *tv = NewTree();
    Fill(tv);
    a2->SetText(std::string(40, 'w')); // level 1: its label runs from 38 to 38 + 244
    a->Expand(false);
    EXPECT_EQ(tv->ScrollX(), 0);
    SendMessageA(tv->Handle(), WM_HSCROLL, SB_LINERIGHT, 0);
    EXPECT_EQ(tv->ScrollX(), 10);
    EXPECT_EQ(a2->DisplayRect(true).Left, 28);
    EXPECT_EQ(tv->GetHitTestInfoAt(28, 40), htOnItem | htOnLabel);
    EXPECT_EQ(tv->GetHitTestInfoAt(0, 8), htOnButton); // a's button column is 10 pixels narrower now
    SendMessageA(tv->Handle(), WM_HSCROLL, SB_RIGHT, 0);
    int max = 38 + 244 - tv->ClientWidth();
    EXPECT_EQ(tv->ScrollX(), max);
    a->Collapse(false); // the wide label is no longer shown
    EXPECT_EQ(tv->ScrollX(), 0);
}

TEST_F(Tree, SortingByTextOrByTheCompareEvent)
{
    TTreeView *tv = NewTree(false);
    TTreeNodes *n = tv->Items();
    TTreeNode *p = n->Add(nullptr, "p");
    for (const char *s : {"d", "b", "c", "a"})
        n->AddChild(p, s);
    n->Add(nullptr, "k");
    tv->AlphaSort();
    EXPECT_EQ(Texts(n), "k p .a .b .c .d");
    tv->OnCompare = [](TObject *, TTreeNode *A, TTreeNode *B, intptr_t, int &R) { R = -A->Text().compare(B->Text()); };
    p->AlphaSort();
    EXPECT_EQ(Texts(n), "k p .d .c .b .a");
    tv->OnCompare = nullptr;
    tv->SetSortType(stText);
    EXPECT_EQ(Texts(n), "k p .a .b .c .d");
    n->AddChild(p, "bb");
    p->Item(0)->SetText("z");
    EXPECT_EQ(Texts(n), "k p .b .bb .c .d .z");
}

TEST_F(Tree, GoldenNormalFocusedAndDisabled)
{
    TTreeView *tv = NewTree();
    auto *other = new TTreeView(form); // holds the focus at first
    other->SetBounds(0, 140, 20, 20);
    other->SetParent(form);
    other->SetFocus();
    tv->SetImages(Images(form));
    Fill(tv);
    a->SetImageIndex(0);
    a->SetSelectedIndex(1);
    a2->SetImageIndex(2);
    a21->SetImageIndex(3);
    b->SetImageIndex(-1);
    tv->FullExpand();
    c->Collapse(false);
    a2->SetSelected(true);
    EXPECT_TRUE(kit::GoldenMatch(Shot(tv), "treeview_normal"));
    tv->SetFocus();
    a->SetSelected(true);
    EXPECT_TRUE(kit::GoldenMatch(Shot(tv), "treeview_focused"));
    tv->SetEnabled(false);
    EXPECT_TRUE(kit::GoldenMatch(Shot(tv), "treeview_disabled"));
}

} // namespace
