// The tree view: nodes, expansion and selection with their events,
// layout, hit-testing, painting with custom-draw hooks, keyboard and
// scrolling.
//
// Row layout (client coordinates, rows of ItemHeight from the top row
// shown): a node of level L starts at (L + R) * Indent, R being 1 with
// ShowRoot, else 0; the column left of that start holds the node's
// button and line joint (its centre at start - Indent / 2). Then come the
// state icon (only for a state index above 0), the icon (whenever Images
// is set) plus one pixel, and the label: the text's width plus 2 pixels
// on each side, the row's height. Lines are dotted (every other pixel,
// by the parity of x + y) in grey; buttons are 9 x 9 boxes.
#include <algorithm>

#include "vcl/ComCtrls.h"
#include "vcl/GbkText.h"
#include "win/WinScroll.h"
#include "win/WinTime.h"

using namespace win;

namespace vcl {

namespace {
// Shared by the dotted lines and the frame of the expansion buttons, so both change together.
constexpr TColor LineColor = clGray;
}

// ================================================================ TTreeNode

TTreeNode::~TTreeNode() = default;

// Null for a node list built without a view, so callers test the result before using it.
TCustomTreeView *TTreeNode::TreeView() const
{
    return FOwner ? FOwner->Owner() : nullptr;
}

// The hidden root is the node without an FParent. A top-level node has that root as FParent but
// gets null here, so loops over Parent() stop before the root. Code that needs the list holding a
// node uses FParent instead.
TTreeNode *TTreeNode::Parent() const
{
    return FParent && FParent->FParent ? FParent : nullptr;
}

// Counts the ancestors below the hidden root: a top-level node gives 0, its grandchild gives 2.
int TTreeNode::Level() const
{
    int l = 0;
    for (TTreeNode *p = Parent(); p; p = p->Parent())
        ++l;
    return l;
}

// Searches the parent's list, so the cost grows with the number of siblings. The hidden root,
// having no list around it, gives -1.
int TTreeNode::Index() const
{
    if (!FParent)
        return -1;
    const auto &c = FParent->FChildren;
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i].get() == this)
            return static_cast<int>(i);
    return -1;
}

TTreeNode *TTreeNode::Item(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FChildren[static_cast<size_t>(Index)].get();
}

void TTreeNode::SetHasChildren(bool Value)
{
    if (Value == FHasChildren)
        return;
    FHasChildren = Value;
    Changed(false);
}

// Tests strict ancestry: a node is not its own parent here, and the hidden root is not found
// because the walk uses Parent().
bool TTreeNode::HasAsParent(TTreeNode *Value) const
{
    if (!Value)
        return false;
    for (TTreeNode *p = Parent(); p; p = p->Parent())
        if (p == Value)
            return true;
    return false;
}

// Counts the nodes before this one in tree order, collapsed ones included, so the result is the
// number TTreeNodes::Item takes for this node.
int TTreeNode::AbsoluteIndex() const
{
    int i = 0;
    for (const TTreeNode *n = GetPrev(); n; n = n->GetPrev())
        ++i;
    return i;
}

TTreeNode *TTreeNode::getNextSibling() const
{
    int i = Index();
    // The root's index of -1 ends here as well, before its null FParent would be used.
    if (i < 0 || i + 1 >= static_cast<int>(FParent->FChildren.size()))
        return nullptr;
    return FParent->FChildren[static_cast<size_t>(i + 1)].get();
}

TTreeNode *TTreeNode::getPrevSibling() const
{
    int i = Index();
    if (i <= 0)
        return nullptr;
    return FParent->FChildren[static_cast<size_t>(i - 1)].get();
}

// Steps through the whole tree in order, parent before children, whatever is expanded: first
// child, else the next sibling of the node or of the nearest ancestor that has one.
TTreeNode *TTreeNode::GetNext() const
{
    if (!FChildren.empty())
        return FChildren.front().get();
    for (const TTreeNode *n = this; n; n = n->Parent())
        if (TTreeNode *s = n->getNextSibling())
            return s;
    return nullptr;
}

// The reverse of GetNext. With A holding A1 and A2, followed by its sibling B, the predecessor of
// B is A2: go to the previous sibling, then down through last children. A first child leads back
// to its parent.
TTreeNode *TTreeNode::GetPrev() const
{
    TTreeNode *s = getPrevSibling();
    if (!s)
        return Parent();
    while (!s->FChildren.empty())
        s = s->FChildren.back().get();
    return s;
}

// Like GetNext, but goes down only into expanded nodes. The ancestors of the starting node are not
// checked, so the result is a shown row only if the start was one.
TTreeNode *TTreeNode::GetNextVisible() const
{
    if (FExpanded && !FChildren.empty())
        return FChildren.front().get();
    for (const TTreeNode *n = this; n; n = n->Parent())
        if (TTreeNode *s = n->getNextSibling())
            return s;
    return nullptr;
}

TTreeNode *TTreeNode::GetPrevVisible() const
{
    TTreeNode *s = getPrevSibling();
    if (!s)
        return Parent();
    while (s->FExpanded && !s->FChildren.empty())
        s = s->FChildren.back().get();
    return s;
}

void TTreeNode::SetText(const std::string &Value)
{
    if (Value == FText)
        return;
    FText = Value;
    // A negative width marks the label as unmeasured; MeasureLabel fills it in again when the
    // layout asks for it.
    FLabelWidth = -1;
    TCustomTreeView *tv = TreeView();
    // Under a text sort a new text can change the node's place, so the siblings are sorted again,
    // though not their children.
    if (tv && (tv->FSortType == stText || tv->FSortType == stBoth) && !tv->FClearing && FParent)
        FParent->AlphaSort(false);
    Changed(false);
}

void TTreeNode::SetImageIndex(int Value)
{
    if (Value == FImageIndex)
        return;
    FImageIndex = Value;
    Changed(false);
}

void TTreeNode::SetSelectedIndex(int Value)
{
    if (Value == FSelectedIndex)
        return;
    FSelectedIndex = Value;
    Changed(false);
}

void TTreeNode::SetStateIndex(int Value)
{
    if (Value == FStateIndex)
        return;
    FStateIndex = Value;
    Changed(false);
}

void TTreeNode::SetExpanded(bool Value)
{
    if (Value)
        Expand(false);
    else
        Collapse(false);
}

// The node is opened before its children are visited, so children that an OnExpanding handler adds
// are reached too. The recursion goes on below a node whose expansion was refused.
void TTreeNode::Expand(bool Recurse)
{
    if (TCustomTreeView *tv = TreeView())
        tv->DoExpand(this, true);
    // index by index: an event handler may delete children
    for (size_t i = 0; Recurse && i < FChildren.size(); ++i)
        FChildren[i]->Expand(true);
}

// Works from the top down: once this node is closed its descendants have no rows, and their own
// collapse changes what shows when it is opened again.
void TTreeNode::Collapse(bool Recurse)
{
    if (TCustomTreeView *tv = TreeView())
        tv->DoExpand(this, false);
    // index by index: an event handler may delete children
    for (size_t i = 0; Recurse && i < FChildren.size(); ++i)
        FChildren[i]->Collapse(true);
}

bool TTreeNode::Selected() const
{
    TCustomTreeView *tv = TreeView();
    return tv && tv->FSelected == this;
}

// Passing false clears the selection only when this node holds it, so deselecting some other node
// leaves the selection alone.
void TTreeNode::SetSelected(bool Value)
{
    TCustomTreeView *tv = TreeView();
    if (!tv)
        return;
    if (Value)
        tv->SetSelected(this);
    else if (tv->FSelected == this)
        tv->SetSelected(nullptr);
}

void TTreeNode::SetDropTarget(bool Value)
{
    if (Value == FDropTarget)
        return;
    FDropTarget = Value;
    Changed(false);
}

// Tells whether the ancestors are open, not whether the row is scrolled into view.
bool TTreeNode::IsVisible() const
{
    for (TTreeNode *p = Parent(); p; p = p->Parent())
        if (!p->FExpanded)
            return false;
    return true;
}

void TTreeNode::MakeVisible()
{
    // The ancestors are gathered from the inside out and opened in reverse, so events come for the
    // outermost node first. If a handler refuses one, the node has no row and EnsureVisible does
    // nothing.
    std::vector<TTreeNode *> chain;
    for (TTreeNode *p = Parent(); p; p = p->Parent())
        chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->Expand(false);
    if (TCustomTreeView *tv = TreeView())
        tv->EnsureVisible(this);
}

// Gives a default rectangle for a node without a row. For a node that has one, the rectangle may
// lie above or below the client area, since it is reckoned from the top row.
TRect TTreeNode::DisplayRect(bool TextOnly) const
{
    TCustomTreeView *tv = TreeView();
    if (!tv)
        return TRect();
    // The cast is needed because finding the row and measuring the label fill caches in the view
    // and the node.
    auto *self = const_cast<TTreeNode *>(this);
    int row = tv->RowOf(self);
    if (row < 0)
        return TRect();
    auto l = tv->Layout(self, row);
    return TextOnly ? l.Label : l.Row;
}

void TTreeNode::Delete()
{
    if (FOwner)
        FOwner->Delete(this);
}

void TTreeNode::DeleteChildren()
{
    while (!FChildren.empty())
        FOwner->Delete(FChildren.back().get());
}

// Child modes place the node under Destination, the others in Destination's own list. A null
// Destination stands for the top level. The node keeps its children and its object, so pointers to
// it stay valid.
void TTreeNode::MoveTo(TTreeNode *Destination, TNodeAttachMode Mode)
{
    // Hanging a node below itself or a descendant would cut the branch off from the root and make
    // it own itself.
    if (Destination == this || (Destination && Destination->HasAsParent(this)))
        throw EInvalidOperation("Cannot move a node into itself");
    TTreeNode *newParent;
    size_t pos;
    TTreeNode *root = FOwner->FRoot.get();
    switch (Mode) {
    case naAddChild:
    case naAddChildFirst:
        newParent = Destination ? Destination : root;
        pos = Mode == naAddChild ? newParent->FChildren.size() : 0;
        break;
    default:
        newParent = Destination ? Destination->FParent : root;
        // Modes other than naAdd and naAddFirst insert before Destination, or at the front when
        // there is none.
        pos = Mode == naAdd        ? newParent->FChildren.size()
              : Mode == naAddFirst ? 0
                                   : static_cast<size_t>(Destination ? Destination->Index() : 0);
        break;
    }
    auto &from = FParent->FChildren;
    auto it = std::find_if(from.begin(), from.end(), [&](auto &p) { return p.get() == this; });
    // Ownership is taken out of the slot first; erasing the slot while it still held the pointer
    // would destroy the node.
    std::unique_ptr<TTreeNode> self = std::move(*it);
    size_t oldIndex = static_cast<size_t>(it - from.begin());
    from.erase(it);
    // Removing the node moved the later siblings down by one. Moving A before D in A B C D gives
    // pos 3 and oldIndex 0; after the erase pos must be 2, for B C A D.
    if (newParent == FParent && oldIndex < pos)
        --pos;
    FParent = newParent;
    pos = std::min(pos, newParent->FChildren.size());
    newParent->FChildren.insert(newParent->FChildren.begin() + static_cast<long>(pos), std::move(self));
    Changed(true);
}

bool TTreeNode::AlphaSort(bool ARecurse)
{
    return CustomSort(nullptr, 0, ARecurse);
}

bool TTreeNode::CustomSort(std::function<int(TTreeNode *, TTreeNode *, intptr_t)> SortProc, intptr_t Data,
                           bool ARecurse)
{
    TCustomTreeView *tv = TreeView();
    // A sort procedure passed in wins over OnCompare, which wins over comparing the texts. A
    // negative result puts the first node ahead. The sort moves the owning pointers while it
    // compares, so a comparison must neither walk nor change this list of children.
    auto cmp = [&](const std::unique_ptr<TTreeNode> &a, const std::unique_ptr<TTreeNode> &b) {
        int r;
        if (SortProc)
            r = SortProc(a.get(), b.get(), Data);
        else if (tv && tv->OnCompare) {
            r = 0;
            tv->OnCompare(tv, a.get(), b.get(), Data, r);
        } else
            r = AnsiCompareStr(a->FText, b->FText);
        return r < 0;
    };
    // Stable, so nodes that compare equal keep their present order.
    std::stable_sort(FChildren.begin(), FChildren.end(), cmp);
    if (ARecurse)
        for (auto &c : FChildren)
            c->CustomSort(SortProc, Data, true);
    // Runs once for each sorted level of a recursive sort. Enclosing the sort in BeginUpdate and
    // EndUpdate reduces that to one refresh.
    Changed(true);
    return true;
}

// The single way from a node's setters to the view. A node being deleted reports nothing, so a
// deletion handler can alter it without causing a refresh.
void TTreeNode::Changed(bool Structure)
{
    TCustomTreeView *tv = TreeView();
    if (!tv || FDeleting)
        return;
    if (Structure)
        tv->StructureChanged();
    else
        tv->NodeChanged(this);
}

// ================================================================ TTreeNodes

TTreeNodes::TTreeNodes(TCustomTreeView *AOwner) : FOwner(AOwner), FRoot(new TTreeNode(this))
{
    // Top-level nodes are children of this hidden node, so they have an FParent and a list like
    // the others, and the insert, move and sort code needs no special case for them.
    FRoot->FExpanded = true;
}

TTreeNodes::~TTreeNodes() = default;

// Walks the whole tree on each call, collapsed branches included; nothing is cached.
int TTreeNodes::Count() const
{
    int n = 0;
    for (TTreeNode *p = GetFirstNode(); p; p = p->GetNext())
        ++n;
    return n;
}

// Counts in tree order from the first node, so a loop over rising indexes costs quadratic time;
// stepping with GetNext does not.
TTreeNode *TTreeNodes::Item(int Index) const
{
    if (Index >= 0) {
        int i = 0;
        for (TTreeNode *p = GetFirstNode(); p; p = p->GetNext(), ++i)
            if (i == Index)
                return p;
    }
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

// Gives the node whose list holds Sibling, which is the hidden root for a top-level node or for
// null.
TTreeNode *TTreeNodes::RootOf(TTreeNode *Sibling) const
{
    return Sibling ? Sibling->FParent : FRoot.get();
}

// The way in for all the add and insert methods. The node is linked, sorted and the view refreshed
// before OnAddition runs, so the handler finds it in its final place. Pos is cut to the end of the
// list.
TTreeNode *TTreeNodes::InsertAt(TTreeNode *Parent, size_t Pos, const std::string &S, void *Ptr)
{
    if (Parent != FRoot.get() && Parent->FOwner != this)
        throw EInvalidOperation("The node belongs to another tree");
    std::unique_ptr<TTreeNode> n(new TTreeNode(this));
    n->FText = S;
    n->Data = Ptr;
    n->FImageIndex = 0;
    n->FSelectedIndex = 0;
    n->FParent = Parent;
    // Kept for the event and the result, since the move into the list leaves n empty.
    TTreeNode *raw = n.get();
    Pos = std::min(Pos, Parent->FChildren.size());
    Parent->FChildren.insert(Parent->FChildren.begin() + static_cast<long>(Pos), std::move(n));
    TCustomTreeView *tv = FOwner;
    // With a text sort in force Pos matters only among nodes that compare equal, whose order the
    // stable sort keeps.
    if (tv && (tv->FSortType == stText || tv->FSortType == stBoth))
        Parent->AlphaSort(false);
    if (tv)
        tv->StructureChanged();
    if (tv && tv->OnAddition)
        tv->OnAddition(tv, raw);
    return raw;
}

TTreeNode *TTreeNodes::AddObject(TTreeNode *Sibling, const std::string &S, void *Ptr)
{
    TTreeNode *p = RootOf(Sibling);
    return InsertAt(p, p->FChildren.size(), S, Ptr);
}

TTreeNode *TTreeNodes::AddObjectFirst(TTreeNode *Sibling, const std::string &S, void *Ptr)
{
    return InsertAt(RootOf(Sibling), 0, S, Ptr);
}

TTreeNode *TTreeNodes::InsertObject(TTreeNode *Sibling, const std::string &S, void *Ptr)
{
    // Without a sibling to insert before, the node goes to the end of the top level.
    if (!Sibling)
        return AddObject(nullptr, S, Ptr);
    return InsertAt(Sibling->FParent, static_cast<size_t>(Sibling->Index()), S, Ptr);
}

TTreeNode *TTreeNodes::AddChildObject(TTreeNode *Parent, const std::string &S, void *Ptr)
{
    TTreeNode *p = Parent ? Parent : FRoot.get();
    return InsertAt(p, p->FChildren.size(), S, Ptr);
}

TTreeNode *TTreeNodes::AddChildObjectFirst(TTreeNode *Parent, const std::string &S, void *Ptr)
{
    return InsertAt(Parent ? Parent : FRoot.get(), 0, S, Ptr);
}

namespace {
// Looks through the whole subtree for a node whose deletion is still running. Destroying an
// ancestor at that moment would free the node under the feet of the outer Delete.
bool HasDeletingDescendant(const TTreeNode *Node)
{
    for (int i = 0; i < Node->Count(); ++i)
        if (Node->Item(i)->Deleting() || HasDeletingDescendant(Node->Item(i)))
            return true;
    return false;
}
} // namespace

// Runs in a fixed order: choose a successor for the selection, tell the handlers, unlink, destroy,
// refresh, select. The hidden root, foreign nodes and a node already being deleted are ignored,
// which makes a repeated call from a handler harmless.
void TTreeNodes::Delete(TTreeNode *Node)
{
    if (!Node || Node->FDeleting || Node == FRoot.get() || Node->FOwner != this)
        return;
    // a deletion handler cannot take away an ancestor of the node being deleted
    if (HasDeletingDescendant(Node))
        return;
    TCustomTreeView *tv = FOwner;
    // Where the selection goes when it is deleted with this node: the next
    // sibling, else the previous one, else the parent.
    TTreeNode *newSel = nullptr;
    // Found out while the branch is still linked, since both the ancestor test and the search for
    // a successor need the links. In A B C, deleting the selected B picks C, and deleting the
    // selected C picks B.
    bool selGone = tv && tv->FSelected && (tv->FSelected == Node || tv->FSelected->HasAsParent(Node));
    // While everything is being cleared a successor would itself be deleted next, with a selection
    // event for every step.
    if (selGone && !tv->FClearing && !tv->FDestroying) {
        newSel = Node->getNextSibling();
        if (!newSel)
            newSel = Node->getPrevSibling();
        if (!newSel)
            newSel = Node->Parent();
    }
    if (tv)
        tv->NodeDeleting(Node);
    else
        Node->FDeleting = true;
    TTreeNode *parent = Node->FParent;
    auto &c = parent->FChildren;
    // The position is looked up after the handlers have run, because they may have added or
    // removed siblings.
    auto it = std::find_if(c.begin(), c.end(), [&](auto &p) { return p.get() == Node; });
    if (it == c.end())
        return;
    // The branch leaves the list before it is destroyed, so the list holds no half-destroyed node.
    std::unique_ptr<TTreeNode> gone = std::move(*it);
    c.erase(it);
    // A node without children does not stay expanded; this happens without a collapse event.
    if (parent->FChildren.empty() && parent != FRoot.get())
        parent->FExpanded = false;
    gone.reset();
    if (!tv)
        return;
    tv->StructureChanged();
    if (selGone) {
        // Cleared directly, because Select would otherwise report the destroyed node as the old
        // one. If OnChanging then refuses the successor, nothing is selected.
        tv->FSelected = nullptr;
        // the deletion handlers may have deleted the successor too: then the parent
        auto alive = [&](TTreeNode *N) {
            // Compares addresses only, as the successor may already be freed. The hidden root is
            // not met in this walk, so a top-level node without a successor leaves the selection
            // empty.
            for (TTreeNode *p = GetFirstNode(); p && N; p = p->GetNext())
                if (p == N)
                    return true;
            return false;
        };
        if (newSel && !alive(newSel))
            newSel = alive(parent) ? parent : nullptr;
        if (newSel)
            tv->Select(newSel);
    }
}

// Deletes from the last top-level node back, with deletion events but no selection events, and
// then puts selection, hot node and scroll positions back to their start.
void TTreeNodes::Clear()
{
    TCustomTreeView *tv = FOwner;
    // Remembered so that a Clear inside another one does not end the outer one's clearing state.
    bool wasClearing = tv && tv->FClearing;
    if (tv)
        tv->FClearing = true;
    BeginUpdate();
    while (TTreeNode *n = FRoot->GetLastChild())
        Delete(n);
    if (tv) {
        tv->FSelected = nullptr;
        tv->FHot = nullptr;
        tv->FTopRow = 0;
        tv->FScrollX = 0;
        tv->FClearing = wasClearing;
    }
    EndUpdate();
}

void TTreeNodes::BeginUpdate()
{
    ++FUpdateCount;
}

// Pairs nest, and the outermost call brings the view up to date once. A call without a matching
// BeginUpdate does nothing.
void TTreeNodes::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FOwner) {
        FOwner->StructureChanged();
        FOwner->UpdateScrollRange();
    }
}

// ================================================================ TCustomTreeView

TCustomTreeView::TCustomTreeView(TComponent *AOwner) : TCustomControl(AOwner), FNodes(new TTreeNodes(this))
{
    ControlStyle = csCaptureMouse | csClickEvents | csDoubleClicks | csOpaque;
    SetBounds(0, 0, 121, 97);
    TabStop = true;
    FParentColor = false;
    FColor = clWindow;
    // A changed image list can alter the row height and the label positions, so the full refresh
    // is needed rather than a repaint.
    FImageLink.OnChange = [this](TObject *) { StructureChanged(); };
    FStateLink.OnChange = FImageLink.OnChange;
}

TCustomTreeView::~TCustomTreeView()
{
    // Nodes go without events: a handler's object may already be gone when
    // the view is destroyed with its owner (clear the items first to be told).
    FDestroying = true;
    FClearing = true;
    // Released here rather than with the members, so that code reached later in the teardown finds
    // FNodes null and tests for it.
    FNodes.reset();
}

void TCustomTreeView::CreateParams(TCreateParams &Params)
{
    TCustomControl::CreateParams(Params);
    if (FBorderStyle == bsSingle)
        Params.ExStyle |= WS_EX_CLIENTEDGE;
}

// Tells whether asking for a repaint makes sense: there is a window, no update is open and the
// view is not going away. Whether a paint is running is kept in FInPaint.
bool TCustomTreeView::Painting() const
{
    return !FDestroying && FNodes && FNodes->FUpdateCount == 0 && HandleAllocated();
}

// Called after changes to nodes, order, expansion or layout settings. The row list is dropped and
// FGeneration raised even inside an update, so a running paint notices the change; the remaining
// work then waits for EndUpdate.
void TCustomTreeView::StructureChanged()
{
    FRowsValid = false;
    ++FGeneration;
    if (!FNodes || FNodes->FUpdateCount > 0)
        return;
    // keep the positions in range
    ScrollTo(FTopRow);
    // At 0 there is nothing to pull back into range, which spares measuring the content here.
    if (FScrollX > 0)
        ScrollHorz(FScrollX);
    UpdateScrollRange();
    if (Painting())
        Invalidate();
}

// For changes that leave the rows as they are. FGeneration is not raised, so a handler may set
// image indexes during a paint without breaking it off.
void TCustomTreeView::NodeChanged(TTreeNode *)
{
    if (!FNodes || FNodes->FUpdateCount > 0)
        return;
    // a new text may change the width of the content (while painting,
    // the paint looks at it when it is done)
    if (!FInPaint) {
        if (FScrollX > 0)
            ScrollHorz(FScrollX);
        UpdateScrollRange();
    }
    if (Painting())
        Invalidate();
}

// The list of nodes not hidden by a collapsed ancestor, from top to bottom, rebuilt on demand. The
// reference is to the cache itself: after a structure change the next call refills it, so code
// that runs handlers while walking the rows needs a copy.
const std::vector<TTreeNode *> &TCustomTreeView::Rows()
{
    if (!FRowsValid) {
        FRows.clear();
        if (FNodes)
            for (TTreeNode *n = FNodes->GetFirstNode(); n; n = n->GetNextVisible())
                FRows.push_back(n);
        FRowsValid = true;
    }
    return FRows;
}

// Gives -1 for a node hidden in a collapsed branch, which callers take as having no place on
// screen.
int TCustomTreeView::RowOf(const TTreeNode *Node)
{
    const auto &r = Rows();
    auto it = std::find(r.begin(), r.end(), Node);
    return it == r.end() ? -1 : static_cast<int>(it - r.begin());
}

// The text height plus 3, or the tallest image if that is more: text of 13 with images of 16 gives
// 16, text of 15 gives 18. It is measured anew on each call.
int TCustomTreeView::ItemHeight()
{
    TDeviceContext dc;
    dc.SelectFont(Font()->LogFont());
    int h = dc.TextExtent("Wg").cy + 3;
    if (FImages)
        h = std::max(h, FImages->Height());
    if (FStateImages)
        h = std::max(h, FStateImages->Height());
    return h;
}

// Counts whole rows only: a height of 100 with rows of 18 gives 5. It can be 0 in a very low
// window, so callers that page or divide the range use at least 1.
int TCustomTreeView::VisibleCount()
{
    int h = ItemHeight();
    return h > 0 ? std::max(0, ClientHeight() / h) : 0;
}

// Measures with the control's font and keeps the result in the node. DrawNode overwrites it with
// the width in the font really used, which a draw handler may have changed.
int TCustomTreeView::MeasureLabel(TTreeNode *Node)
{
    if (Node->FLabelWidth < 0) {
        TDeviceContext dc;
        dc.SelectFont(Font()->LogFont());
        Node->FLabelWidth = dc.TextExtent(Node->FText).cx + 4;
    }
    return Node->FLabelWidth;
}

// Painting, hit-testing and the content width all take their positions from here, so they agree.
// Row must be the node's place in Rows(); rows above the top one get a negative y.
TCustomTreeView::TRowLayout TCustomTreeView::Layout(TTreeNode *Node, int Row)
{
    TRowLayout l;
    int h = ItemHeight();
    int y = (Row - FTopRow) * h;
    l.Row = TRect(0, y, std::max(ClientWidth(), 0), y + h);
    int col = Node->Level() + (FShowRoot ? 1 : 0);
    // With an FIndent of 19, ShowRoot on and level 1, the start is 2 * 19 = 38 and the button
    // centre 38 - 9 = 29. An icon 16 wide then covers 38 to 53 and the label starts at 55.
    int x = col * FIndent - FScrollX;
    if (col > 0) {
        l.Joint = true;
        l.ButtonX = x - FIndent / 2;
    }
    if (FStateImages && Node->FStateIndex > 0) {
        // Centred in the row: an image of 16 in a row of 18 starts one pixel down.
        l.StateIcon = Bounds(x, y + (h - FStateImages->Height()) / 2, FStateImages->Width(), FStateImages->Height());
        x += FStateImages->Width();
    }
    if (FImages) {
        l.Icon = Bounds(x, y + (h - FImages->Height()) / 2, FImages->Width(), FImages->Height());
        x += FImages->Width() + 1;
    }
    l.Label = TRect(x, y, x + MeasureLabel(Node), y + h);
    return l;
}

// ---------------------------------------------------------------- properties

void TCustomTreeView::SetImages(TCustomImageList *Value)
{
    if (FShared.SetImages(FImages, FImageLink, Value))
        StructureChanged();
}

void TCustomTreeView::SetStateImages(TCustomImageList *Value)
{
    if (FShared.SetImages(FStateImages, FStateLink, Value))
        StructureChanged();
}

void TCustomTreeView::Notification(TComponent *AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    // A pointer to a list being removed must not be kept. Both fields are tested separately
    // because one list may serve for both.
    if (Operation == opRemove) {
        if (AComponent == FImages)
            SetImages(nullptr);
        if (AComponent == FStateImages)
            SetStateImages(nullptr);
    }
}

// The setters made here share the full refresh, which also raises FGeneration. Setting one of
// these properties from a draw handler therefore ends the running paint pass and asks for a new
// one.
#define TV_SETTER(Name, Field, Type)                                                                                   \
    void TCustomTreeView::Set##Name(Type Value)                                                                        \
    {                                                                                                                  \
        if (Field == Value)                                                                                            \
            return;                                                                                                    \
        Field = Value;                                                                                                 \
        StructureChanged();                                                                                            \
    }
TV_SETTER(ShowLines, FShowLines, bool)
TV_SETTER(ShowRoot, FShowRoot, bool)
TV_SETTER(ShowButtons, FShowButtons, bool)
TV_SETTER(HideSelection, FHideSelection, bool)
TV_SETTER(HotTrack, FHotTrack, bool)
TV_SETTER(RowSelect, FRowSelect, bool)
#undef TV_SETTER

void TCustomTreeView::SetIndent(int Value)
{
    // A negative indent would place children to the left of their parent.
    Value = std::max(Value, 0);
    if (Value == FIndent)
        return;
    FIndent = Value;
    StructureChanged();
}

void TCustomTreeView::SetBorderStyle(TBorderStyle Value)
{
    FShared.SetBorderStyle(FBorderStyle, Value);
}

// A text sort is applied to the whole tree at once, and later inserts and new texts keep it. Other
// values are just stored and leave the present order.
void TCustomTreeView::SetSortType(TSortType Value)
{
    if (Value == FSortType)
        return;
    FSortType = Value;
    if (Value == stText || Value == stBoth)
        AlphaSort(true);
}

bool TCustomTreeView::AlphaSort(bool ARecurse)
{
    return FNodes->FRoot->AlphaSort(ARecurse);
}

bool TCustomTreeView::CustomSort(std::function<int(TTreeNode *, TTreeNode *, intptr_t)> SortProc, intptr_t Data,
                                 bool ARecurse)
{
    return FNodes->FRoot->CustomSort(std::move(SortProc), Data, ARecurse);
}

// Starts only at the top-level nodes, since Expand(true) goes through the levels below.
void TCustomTreeView::FullExpand()
{
    for (TTreeNode *n = FNodes->GetFirstNode(); n; n = n->getNextSibling())
        n->Expand(true);
}

void TCustomTreeView::FullCollapse()
{
    for (TTreeNode *n = FNodes->GetFirstNode(); n; n = n->getNextSibling())
        n->Collapse(true);
}

// ---------------------------------------------------------------- expansion, selection, deletion

bool TCustomTreeView::CanExpand(TTreeNode *Node)
{
    bool allow = true;
    if (OnExpanding)
        OnExpanding(this, Node, allow);
    return allow;
}

void TCustomTreeView::Expand(TTreeNode *Node)
{
    if (OnExpanded)
        OnExpanded(this, Node);
}

bool TCustomTreeView::CanCollapse(TTreeNode *Node)
{
    bool allow = true;
    if (OnCollapsing)
        OnCollapsing(this, Node, allow);
    return allow;
}

void TCustomTreeView::Collapse(TTreeNode *Node)
{
    if (OnCollapsed)
        OnCollapsed(this, Node);
}

// Node is null when the selection is about to be cleared, so handlers must expect that.
bool TCustomTreeView::CanChange(TTreeNode *Node)
{
    bool allow = true;
    if (OnChanging)
        OnChanging(this, Node, allow);
    return allow;
}

void TCustomTreeView::Change(TTreeNode *Node)
{
    if (OnChange)
        OnChange(this, Node);
}

void TCustomTreeView::Delete(TTreeNode *Node)
{
    if (OnDeletion)
        OnDeletion(this, Node);
}

// The one place where a node opens or closes with its events. The order is permission, state, row
// list, message, then event, so that the later handlers see the finished tree. A node already in
// the wanted state gives true without events.
bool TCustomTreeView::DoExpand(TTreeNode *Node, bool Expanding)
{
    if (!Node || Node->FDeleting)
        return false;
    if (Expanding) {
        if (Node->FExpanded)
            return true;
        // Tested before OnExpanding runs; a node that passes may still be empty and be filled by
        // the handler.
        if (!Node->HasChildren())
            return false;
        if (!CanExpand(Node))
            return false;
        // the handler may have filled or emptied the node
        Node->FExpanded = !Node->FChildren.empty();
        StructureChanged();
        NotifyExpanded(Node, TVE_EXPAND);
        Expand(Node);
        return true;
    }
    if (!Node->FExpanded)
        return true;
    if (!CanCollapse(Node))
        return false;
    Node->FExpanded = false;
    StructureChanged();
    // The selection must not stay in a hidden branch. The row list is dropped first, so Select
    // scrolls by the new rows, and it opens only the ancestors of Node, which leaves Node itself
    // closed.
    if (FSelected && FSelected->HasAsParent(Node))
        Select(Node);
    NotifyExpanded(Node, TVE_COLLAPSE);
    Collapse(Node);
    return true;
}

// The node's address serves as the item handle in the message, and its Data goes along as lParam.
// The reply is not used.
void TCustomTreeView::NotifyExpanded(TTreeNode *Node, UINT Action)
{
    if (!HandleAllocated())
        return;
    NMTREEVIEWA nm;
    nm.action = Action;
    nm.itemNew.hItem = Node;
    nm.itemNew.lParam = reinterpret_cast<LPARAM>(Node->Data);
    SendNotify(FHandle, TVN_ITEMEXPANDEDA, &nm.hdr);
}

// Marks and announces a whole branch, parent before children, while it is still linked and
// readable. Unlinking and freeing are left to TTreeNodes::Delete.
void TCustomTreeView::NodeDeleting(TTreeNode *Node)
{
    // Set before the handlers run, so that deleting the same node again from one of them returns
    // at once.
    Node->FDeleting = true;
    ++FGeneration;
    if (!FDestroying) {
        if (HandleAllocated()) {
            NMTREEVIEWA nm;
            nm.itemOld.hItem = Node;
            nm.itemOld.lParam = reinterpret_cast<LPARAM>(Node->Data);
            SendNotify(FHandle, TVN_DELETEITEMA, &nm.hdr);
        }
        Delete(Node);
    }
    // index by index: a deletion handler may delete children itself
    for (size_t i = 0; i < Node->FChildren.size(); ++i)
        NodeDeleting(Node->FChildren[i].get());
    // FHot is a plain pointer and would dangle after the node is freed.
    if (FHot == Node)
        FHot = nullptr;
    // Dropped again after the handlers, which may have caused the row list to be rebuilt with this
    // node in it.
    FRowsValid = false;
}

void TCustomTreeView::SetSelected(TTreeNode *Value)
{
    // A node of another tree or one being deleted is ignored; null goes through and clears the
    // selection.
    if (Value && (Value->FOwner != FNodes.get() || Value->FDeleting))
        return;
    Select(Value);
}

// Asks OnChanging first, then opens the ancestors, sets the selection, scrolls, and reports the
// change last. Choosing the node already selected does nothing, not even scrolling to it.
void TCustomTreeView::Select(TTreeNode *Node)
{
    if (Node == FSelected)
        return;
    if (!CanChange(Node))
        return;
    if (Node) {
        std::vector<TTreeNode *> chain;
        for (TTreeNode *p = Node->Parent(); p; p = p->Parent())
            chain.push_back(p);
        // Outermost first, as in MakeVisible. If an expansion is refused the node is still
        // selected, though it has no row to scroll to.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            DoExpand(*it, true);
    }
    TTreeNode *old = FSelected;
    FSelected = Node;
    if (Node)
        EnsureVisible(Node);
    if (Painting())
        Invalidate();
    if (HandleAllocated()) {
        NMTREEVIEWA nm;
        // Tells the receiver what caused the change. The mouse and keyboard code sets FSelAction
        // around its call of Select and puts it back to TVC_UNKNOWN after.
        nm.action = FSelAction;
        nm.itemOld.hItem = old;
        nm.itemOld.lParam = old ? reinterpret_cast<LPARAM>(old->Data) : 0;
        nm.itemNew.hItem = Node;
        nm.itemNew.lParam = Node ? reinterpret_cast<LPARAM>(Node->Data) : 0;
        SendNotify(FHandle, TVN_SELCHANGEDA, &nm.hdr);
    }
    Change(Node);
}

// Searches the whole tree, hidden nodes included, and gives the first flagged one in tree order.
TTreeNode *TCustomTreeView::DropTarget() const
{
    for (TTreeNode *n = FNodes->GetFirstNode(); n; n = n->GetNext())
        if (n->FDropTarget)
            return n;
    return nullptr;
}

// ---------------------------------------------------------------- scrolling

TTreeNode *TCustomTreeView::TopItem() const
{
    auto *self = const_cast<TCustomTreeView *>(this);
    const auto &r = self->Rows();
    return FTopRow >= 0 && FTopRow < static_cast<int>(r.size()) ? r[static_cast<size_t>(FTopRow)] : nullptr;
}

// A node without a row is ignored. Near the end the request is cut back: with 20 rows, 5 of them
// shown, asking for row 18 gives 15 as the top row.
void TCustomTreeView::SetTopItem(TTreeNode *Value)
{
    int row = Value ? RowOf(Value) : -1;
    if (row >= 0)
        ScrollTo(row);
}

void TCustomTreeView::ScrollTo(int TopRow)
{
    int rows = static_cast<int>(Rows().size());
    // The last page stays full: 12 rows with 5 shown allow a top row up to 7. If everything fits,
    // the top row stays 0.
    int maxTop = std::max(0, rows - std::max(1, VisibleCount()));
    TopRow = std::clamp(TopRow, 0, maxTop);
    if (TopRow == FTopRow)
        return;
    FTopRow = TopRow;
    UpdateScrollRange();
    if (Painting())
        Invalidate();
}

// Scrolls no further than needed. With top row 0 and 5 rows shown, row 7 becomes the last shown
// row with a top row of 3; a row above the view becomes the top one.
void TCustomTreeView::EnsureVisible(TTreeNode *Node)
{
    int row = RowOf(Node);
    if (row < 0)
        return;
    int vis = std::max(1, VisibleCount());
    if (row < FTopRow)
        ScrollTo(row);
    else if (row >= FTopRow + vis)
        ScrollTo(row - vis + 1);
}

// The position is kept here (FTopRow, in rows); the window's vertical
// scroll bar mirrors it (range: the rows, page: the whole rows shown) and
// its requests come back as WM_VSCROLL.
void TCustomTreeView::UpdateScrollRange()
{
    // Setting the ranges can show or hide a scroll bar and so resize the client area, and Resize
    // comes back here. FSettingScroll stops that round.
    if (!HandleAllocated() || FSettingScroll || FDestroying || (FNodes && FNodes->FUpdateCount > 0))
        return;
    // Remembered for Paint, which compares it with the width after drawing.
    FContentWidth = ContentWidth();
    FSettingScroll = true;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The upper end is inclusive: 20 rows give 0 to 19, and a page of 5 then lets the bar reach
    // 15, the same limit ScrollTo sets.
    si.nMax = std::max(0, static_cast<int>(Rows().size()) - 1);
    si.nPage = static_cast<UINT>(std::max(1, VisibleCount()));
    si.nPos = FTopRow;
    SetScrollInfo(FHandle, SB_VERT, &si, TRUE);
    si.nMax = std::max(0, FContentWidth - 1);
    si.nPage = static_cast<UINT>(std::max(1, ClientWidth()));
    si.nPos = FScrollX;
    SetScrollInfo(FHandle, SB_HORZ, &si, TRUE);
    FSettingScroll = false;
}

// The width of what the shown rows hold: the rightmost label edge unscrolled.
int TCustomTreeView::ContentWidth()
{
    int w = 0;
    const auto rows = Rows();
    // Goes through the whole row list, not just the part on screen. Layout has FScrollX taken off,
    // so it is added back to make the result independent of the scroll position.
    for (size_t r = 0; r < rows.size(); ++r)
        w = std::max(w, Layout(rows[r], static_cast<int>(r)).Label.Right + FScrollX);
    return w;
}

void TCustomTreeView::ScrollHorz(int X)
{
    // Content of 300 in a client width of 200 allows positions 0 to 100; narrower content forces
    // 0.
    X = std::clamp(X, 0, std::max(0, ContentWidth() - ClientWidth()));
    if (X == FScrollX)
        return;
    FScrollX = X;
    UpdateScrollRange();
    if (Painting())
        Invalidate();
}

// Takes the same codes as ScrollMessage, with a step of 10 pixels and a page of one client width.
void TCustomTreeView::HScrollMessage(int Code)
{
    int page = std::max(1, ClientWidth());
    switch (Code) {
    case 0:
        ScrollHorz(FScrollX - 10);
        break;
    case 1:
        ScrollHorz(FScrollX + 10);
        break;
    case 2:
        ScrollHorz(FScrollX - page);
        break;
    case 3:
        ScrollHorz(FScrollX + page);
        break;
    case 4:
    case 5: {
        SCROLLINFO si;
        // Only the code is passed in, so the position of the dragged thumb is read from the scroll
        // bar.
        si.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(FHandle, SB_HORZ, &si))
            ScrollHorz(si.nTrackPos);
        break;
    }
    case 6:
        ScrollHorz(0);
        break;
    case 7:
        // Beyond the last position on purpose; ScrollHorz cuts it back to the right end.
        ScrollHorz(ContentWidth());
        break;
    }
}

// The targets may lie outside the range, since ScrollTo limits them; other codes do nothing.
void TCustomTreeView::ScrollMessage(int Code)
{
    int vis = std::max(1, VisibleCount());
    switch (Code) {
    case 0: // line up
        ScrollTo(FTopRow - 1);
        break;
    case 1: // line down
        ScrollTo(FTopRow + 1);
        break;
    case 2: // page up
        ScrollTo(FTopRow - vis);
        break;
    case 3: // page down
        ScrollTo(FTopRow + vis);
        break;
    case 4: // thumb position
    case 5: // thumb track
    {
        SCROLLINFO si;
        si.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(FHandle, SB_VERT, &si))
            ScrollTo(si.nTrackPos);
        break;
    }
    case 6: // top
        ScrollTo(0);
        break;
    case 7: // bottom
        ScrollTo(static_cast<int>(Rows().size()));
        break;
    }
}

void TCustomTreeView::CreateWnd()
{
    TCustomControl::CreateWnd();
    // Before the window exists UpdateScrollRange returns at once, so the bars get their first
    // values here.
    UpdateScrollRange();
}

void TCustomTreeView::Resize()
{
    TCustomControl::Resize();
    // A higher window can lower the limit: with 20 rows and top row 15, going from 5 to 10 shown
    // rows brings the top row to 10.
    ScrollTo(FTopRow);
    if (FScrollX > 0)
        ScrollHorz(FScrollX);
    // Needed even if neither position moved, because the page sizes follow the client area.
    UpdateScrollRange();
}

// ---------------------------------------------------------------- hit-testing

THitTests TCustomTreeView::GetHitTestInfoAt(int X, int Y)
{
    if (THitTests r = FShared.Outside(ClientRect(), 0, X, Y))
        return r;
    int h = ItemHeight();
    // With rows of 18 and top row 3, a Y of 40 falls into row 3 + 2 = 5. The lower bound of 1
    // keeps the division from meeting a zero height.
    int row = FTopRow + Y / std::max(h, 1);
    const auto &rows = Rows();
    if (row >= static_cast<int>(rows.size()))
        return htNowhere;
    TTreeNode *n = rows[static_cast<size_t>(row)];
    TRowLayout l = Layout(n, row);
    // Only X is compared, as the row is already settled; the strip above or below a small icon
    // thus counts as the icon.
    auto in = [&](const TRect &R) { return !R.IsEmpty() && X >= R.Left && X < R.Right; };
    if (in(l.Label))
        return htOnItem | htOnLabel;
    if (in(l.Icon))
        return htOnItem | htOnIcon;
    if (in(l.StateIcon))
        return htOnItem | htOnStateIcon;
    // Undoes Layout's subtraction with the same rounding: a centre of 29 and an indent of 19 give
    // 38, so the column runs from 19 to 37. All of it counts as the button, not just the drawn
    // box.
    int start = l.ButtonX + FIndent / 2; // where the node's own column ends
    if (l.Joint && X >= start - FIndent && X < start)
        return n->HasChildren() && FShowButtons ? htOnButton : htOnIndent;
    if (X < l.Label.Left)
        return htOnIndent;
    return htOnRight;
}

// Gives the node for a hit anywhere in its row, including the space right of the label. Points
// below the last row were answered with htNowhere, so the index is in range.
TTreeNode *TCustomTreeView::GetNodeAt(int X, int Y)
{
    THitTests h = GetHitTestInfoAt(X, Y);
    if (h & (htAbove | htBelow | htToLeft | htToRight | htNowhere))
        return nullptr;
    int row = FTopRow + Y / std::max(ItemHeight(), 1);
    return Rows()[static_cast<size_t>(row)];
}

// ---------------------------------------------------------------- painting

void TCustomTreeView::Paint()
{
    // While this is set NodeChanged leaves the scroll ranges alone; they are checked once after
    // the rows are drawn.
    FInPaint = true;
    PaintRows();
    FInPaint = false;
    // labels drawn in another font than measured before change the content's width
    if (HandleAllocated() && !FDestroying && ContentWidth() != FContentWidth) {
        if (FScrollX > 0)
            ScrollHorz(FScrollX);
        UpdateScrollRange();
    }
}

// Clears the background, calls the draw handlers and then draws the rows touched by the clip
// rectangle. A handler that clears the flag suppresses the rows, but the post-paint event still
// comes.
void TCustomTreeView::PaintRows()
{
    TCanvas *c = Canvas();
    TRect cr = ClientRect();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(cr);
    bool def = true;
    if (OnCustomDraw)
        OnCustomDraw(this, cr, def);
    if (OnAdvancedCustomDraw)
        OnAdvancedCustomDraw(this, cr, cdPrePaint, def);
    if (def) {
        int h = std::max(ItemHeight(), 1);
        TRect clip = c->ClipRect();
        // the row list may change under a handler: copy it
        std::vector<TTreeNode *> rows = Rows();
        // Rounds down for the first row and up for the last. With rows of 18, top row 0 and a clip
        // from 40 to 100, rows 2 to 5 are drawn; row 5 covers 90 to 107.
        int first = FTopRow + std::max(0, clip.Top) / h;
        int last = std::min(static_cast<int>(rows.size()), FTopRow + (clip.Bottom + h - 1) / h);
        // Compared after each row; StructureChanged and NodeDeleting raise the counter, so
        // equality means that the copied pointers still hold.
        unsigned gen = FGeneration;
        for (int r = first; r < last; ++r) {
            DrawNode(rows[static_cast<size_t>(r)], r, clip);
            if (gen != FGeneration) {
                // a handler changed the tree: the copied rows may be gone; paint afresh
                Invalidate();
                break;
            }
        }
    }
    if (OnAdvancedCustomDraw) {
        bool d = true;
        OnAdvancedCustomDraw(this, cr, cdPostPaint, d);
    }
}

// Sets the default font and colours on the canvas, lets the handlers change them, and then draws
// with what the canvas holds. A handler that does its own drawing clears the flag, and the
// post-paint call is then left out as well.
void TCustomTreeView::DrawNode(TTreeNode *Node, int Row, const TRect &)
{
    TCanvas *c = Canvas();
    bool focused = Focused();
    bool enabled = Enabled();
    bool sel = Node == FSelected;
    // With HideSelection a view without the focus shows no highlight, although the node stays
    // selected and keeps its selected icon.
    bool showSel = sel && (focused || !FHideSelection);
    bool hot = Node == FHot && FHotTrack;
    TCustomDrawState st = 0;
    if (showSel)
        st |= cdsSelected;
    if (sel && focused)
        st |= cdsFocused;
    if (hot)
        st |= cdsHot;
    if (!enabled)
        st |= cdsDisabled | cdsGrayed;
    // Set afresh for each node, because the canvas still carries the changes made for the row
    // before.
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    if (Node->FDropTarget || (showSel && focused)) {
        c->Font()->SetColor(clHighlightText);
        c->Brush()->SetColor(clHighlight);
    } else if (showSel) {
        c->Brush()->SetColor(clBtnFace);
    }
    if (hot && !showSel) {
        c->Font()->SetColor(clHotLight);
        TFontStyles s = c->Font()->Style();
        s << fsUnderline;
        c->Font()->SetStyle(s);
    }
    if (!enabled)
        c->Font()->SetColor(clGrayText);
    if (OnGetImageIndex)
        OnGetImageIndex(this, Node); // (handlers here set indexes, they change no structure)
    if (OnGetSelectedIndex)
        OnGetSelectedIndex(this, Node);
    bool defaultDraw = true, paintImages = true;
    unsigned gen = FGeneration;
    if (OnCustomDrawItem)
        OnCustomDrawItem(this, Node, st, defaultDraw);
    // A handler that changed the tree may have deleted this node, so nothing of it is read from
    // here on.
    if (gen != FGeneration)
        return;
    if (OnAdvancedCustomDrawItem)
        OnAdvancedCustomDrawItem(this, Node, st, cdPrePaint, paintImages, defaultDraw);
    if (!defaultDraw || gen != FGeneration)
        return;
    // the label is as wide as the text in the font the drawing uses
    Node->FLabelWidth = c->TextWidth(Node->FText) + 4;
    TRowLayout l = Layout(Node, Row);
    // Read back after the handlers, and kept because drawing the lines and buttons changes the
    // brush.
    TColor textColor = c->Font()->Color();
    TColor back = c->Brush()->Color();
    // A handler can leave the label transparent by setting the colour clNone or a clear brush.
    bool fill = back != clNone && c->Brush()->Style() != bsClear;
    // The background is already painted in the control's colour, so the row is filled only when
    // its colour differs.
    if (fill && FRowSelect && back != Color()) {
        c->FillRect(l.Row);
    }
    DrawLines(Node, l);
    if (paintImages) {
        if (!l.StateIcon.IsEmpty())
            FStateImages->Draw(c, l.StateIcon.Left, l.StateIcon.Top, Node->FStateIndex, enabled);
        if (!l.Icon.IsEmpty())
            FImages->Draw(c, l.Icon.Left, l.Icon.Top, sel ? Node->FSelectedIndex : Node->FImageIndex, true);
    }
    if (fill) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(back);
        c->FillRect(l.Label);
    }
    // With a clear brush the text does not paint a background over the fill beneath it.
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(textColor);
    int th = c->TextHeight("Wg");
    // Starts after the 2 pixels of margin that the label width includes, and is centred: text of
    // 14 in a row of 18 starts 2 down.
    c->TextOut(l.Label.Left + 2, l.Label.Top + (l.Label.Height() - th) / 2, Node->FText);
    c->Brush()->SetStyle(bsSolid);
    if (sel && focused) {
        c->Brush()->SetColor(Color());
        c->Font()->SetColor(clWindowText);
        c->DrawFocusRect(FRowSelect ? l.Row : l.Label);
    }
    if (OnAdvancedCustomDrawItem && gen == FGeneration) {
        bool d = true, p = true;
        OnAdvancedCustomDrawItem(this, Node, st, cdPostPaint, p, d);
    }
}

// Draws the joint in the node's own column, the lines of its ancestors passing through the row,
// and then the button on top of them.
void TCustomTreeView::DrawLines(TTreeNode *Node, const TRowLayout &L)
{
    if (!L.Joint || (!FShowLines && !FShowButtons))
        return;
    TCanvas *c = Canvas();
    int rootShift = FShowRoot ? 1 : 0;
    int mid = L.Row.Top + L.Row.Height() / 2;
    // Using the parity of the absolute position keeps the dots in step where pieces from
    // neighbouring rows or columns meet. The end value is not drawn.
    auto dotH = [&](int X1, int X2, int Y) {
        for (int x = X1; x < X2; ++x)
            if (((x + Y) & 1) == 0)
                c->SetPixel(x, Y, LineColor);
    };
    auto dotV = [&](int X, int Y1, int Y2) {
        for (int y = Y1; y < Y2; ++y)
            if (((X + y) & 1) == 0)
                c->SetPixel(X, y, LineColor);
    };
    if (FShowLines) {
        int cx = L.ButtonX;
        int level = Node->Level();
        dotH(cx, (level + rootShift) * FIndent - FScrollX, mid);
        // The upper half is drawn if something above is to be joined, so the very first top-level
        // node has none; the lower half is drawn if a sibling follows.
        if (Node->getPrevSibling() || Node->Parent())
            dotV(cx, L.Row.Top, mid);
        if (Node->getNextSibling())
            dotV(cx, mid, L.Row.Bottom);
        // An ancestor's line runs through this row when that ancestor has a later sibling further
        // down. With an indent of 19 and ShowRoot, level 0 has its line at 19 - 9 = 10. Without
        // ShowRoot the top level has no column, hence the test of col.
        for (TTreeNode *a = Node->Parent(); a; a = a->Parent()) {
            int col = a->Level() + rootShift;
            if (col > 0 && a->getNextSibling())
                dotV(col * FIndent - FIndent / 2 - FScrollX, L.Row.Top, L.Row.Bottom);
        }
    }
    if (FShowButtons && Node->HasChildren()) {
        int cx = L.ButtonX;
        // Right and bottom edges are exclusive, so this covers cx - 4 to cx + 4, nine pixels each
        // way.
        TRect box(cx - 4, mid - 4, cx + 5, mid + 5);
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(clWindow);
        c->FillRect(box);
        c->Brush()->SetColor(LineColor);
        c->FrameRect(box);
        c->Brush()->SetColor(clWindowText);
        c->FillRect(TRect(cx - 2, mid, cx + 3, mid + 1));
        // A collapsed node gets the upright stroke too, turning the minus into a plus.
        if (!Node->FExpanded)
            c->FillRect(TRect(cx, mid - 2, cx + 1, mid + 3));
    }
}

// ---------------------------------------------------------------- input

void TCustomTreeView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        if (CanFocus() && !Focused())
            SetFocus();
        // Taken after the focus change, whose handlers could already have altered the rows.
        THitTests hit = GetHitTestInfoAt(X, Y);
        TTreeNode *n = GetNodeAt(X, Y);
        if (n) {
            // The second press of a double click toggles the node and leaves the selection to the
            // first press.
            if (Shift & ssDouble) {
                if ((hit & htOnItem) || (FRowSelect && (hit & (htOnRight | htOnIndent))))
                    DoExpand(n, !n->FExpanded);
            } else if (hit & htOnButton) {
                DoExpand(n, !n->FExpanded);
            } else if ((hit & htOnItem) || (FRowSelect && (hit & (htOnRight | htOnIndent)))) {
                TTreeNode *old = FSelected;
                FSelAction = TVC_BYMOUSE;
                Select(n);
                FSelAction = TVC_UNKNOWN;
                // Follows only if the selection was accepted; OnChanging may have refused it.
                if (AutoExpand && FSelected == n) {
                    // An ancestor of the new node must stay open: collapsing it would hide the new
                    // node and draw the selection back to the ancestor.
                    if (old && old != n && !n->HasAsParent(old))
                        DoExpand(old, false);
                    DoExpand(n, true);
                }
            }
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomTreeView::SetHot(TTreeNode *Node)
{
    if (Node == FHot)
        return;
    FHot = Node;
    // The hot node is tracked even without HotTrack, but only then does it affect the drawing.
    if (FHotTrack && Painting())
        Invalidate();
}

void TCustomTreeView::MouseMove(TShiftState Shift, int X, int Y)
{
    THitTests hit = GetHitTestInfoAt(X, Y);
    // With RowSelect the space right of the label counts as the item too.
    SetHot((hit & htOnItem) || (FRowSelect && (hit & htOnRight)) ? GetNodeAt(X, Y) : nullptr);
    TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomTreeView::KeyDown(WORD &Key, TShiftState Shift)
{
    TCustomControl::KeyDown(Key, Shift);
    // The inherited handling comes first, and a key set to 0 there is taken as used up.
    if (Key == 0)
        return;
    // This is the live list, not a copy, so the target row is picked before Select or DoExpand can
    // change it.
    const auto &rows = Rows();
    if (rows.empty())
        return;
    TTreeNode *cur = FSelected;
    int row = cur ? RowOf(cur) : -1;
    // One row less than a full page, so that a row of the old view stays in sight: 5 shown rows
    // page by 4.
    int page = std::max(1, VisibleCount() - 1);
    TTreeNode *to = nullptr;
    // Cuts the row to the list, so moving past either end stops at the first or last row. It
    // relies on the list not being empty, as tested above.
    auto at = [&](int R) { return rows[static_cast<size_t>(std::clamp(R, 0, static_cast<int>(rows.size()) - 1))]; };
    switch (Key) {
    case VK_UP:
        to = row < 0 ? at(0) : at(row - 1);
        break;
    case VK_DOWN:
        to = row < 0 ? at(0) : at(row + 1);
        break;
    case VK_HOME:
        to = at(0);
        break;
    case VK_END:
        to = at(static_cast<int>(rows.size()) - 1);
        break;
    case VK_PRIOR:
        to = at(row - page);
        break;
    case VK_NEXT:
        to = at(row < 0 ? page : row + page);
        break;
    case VK_LEFT:
        // Left first closes an open node and on the next press goes to its parent; at the top
        // level there is no parent and nothing happens. Right mirrors this, opening first and then
        // entering the first child.
        if (!cur)
            to = at(0);
        else if (cur->FExpanded)
            DoExpand(cur, false);
        else
            to = cur->Parent();
        break;
    case VK_RIGHT:
        if (!cur)
            to = at(0);
        else if (cur->HasChildren()) {
            if (!cur->FExpanded)
                DoExpand(cur, true);
            else
                to = cur->getFirstChild();
        }
        break;
    case VK_ADD:
        if (cur)
            DoExpand(cur, true);
        break;
    case VK_SUBTRACT:
        if (cur)
            DoExpand(cur, false);
        break;
    case VK_MULTIPLY:
        // Opens the whole branch below the selected node.
        if (cur)
            cur->Expand(true);
        break;
    default:
        return;
    }
    // Reached with a target only by keys that move the selection; for those that just open or
    // close a node, to is null. Automatic expansion follows the same rules as for the mouse.
    if (to && to != cur) {
        FSelAction = TVC_BYKEYBOARD;
        Select(to);
        FSelAction = TVC_UNKNOWN;
        if (AutoExpand && FSelected == to) {
            if (cur && !to->HasAsParent(cur))
                DoExpand(cur, false);
            DoExpand(to, true);
        }
    }
}

void TCustomTreeView::KeyPress(char &Key)
{
    TCustomControl::KeyPress(Key);
    // Control characters take no part in the search. The cast matters because bytes from 0x80 up,
    // as in GBK text, would be negative in a signed char and be dropped too.
    if (static_cast<unsigned char>(Key) < 0x20 || !FTypeAhead.Feed(Key, GetTickCount()))
        return;
    const auto rows = Rows();
    int n = static_cast<int>(rows.size());
    int cur = FSelected ? RowOf(FSelected) : -1;
    // A fresh search starts after the selected row, so it moves on; a continued one starts at the
    // selected row, which may still match the longer text.
    int start = FTypeAhead.Fresh() ? cur + 1 : std::max(cur, 0);
    for (int k = 0; k < n; ++k) {
        // Wraps round the end: with 5 rows and the last one selected, a fresh search starts at 5 %
        // 5 = 0. Nodes in collapsed branches are not searched, and an empty list skips the loop
        // and its division.
        TTreeNode *node = rows[static_cast<size_t>((start + k) % n)];
        if (FTypeAhead.Matches(node->FText)) {
            FSelAction = TVC_BYKEYBOARD;
            Select(node);
            FSelAction = TVC_UNKNOWN;
            return;
        }
    }
}

void TCustomTreeView::OwnScrollBar(UINT Msg, int Code)
{
    if (Msg == WM_VSCROLL)
        ScrollMessage(Code);
    else
        HScrollMessage(Code);
}

void TCustomTreeView::WndProc(TMessage &M)
{
    // During destruction the nodes are gone or going, so messages pass straight to the base class.
    if (FDestroying) {
        TCustomControl::WndProc(M);
        return;
    }
    if (FShared.Message(M))
        return;
    switch (M.Msg) {
    case CM_FONTCHANGED:
        // Widths are cached in hidden nodes too, so the walk covers the whole tree and not just
        // the rows.
        for (TTreeNode *n = FNodes ? FNodes->GetFirstNode() : nullptr; n; n = n->GetNext())
            n->FLabelWidth = -1;
        FRowsValid = false;
        break;
    case TVM_GETCOUNT:
        // The answer includes nodes in collapsed branches.
        M.Result = FNodes->Count();
        return;
    }
    TCustomControl::WndProc(M);
}

} // namespace vcl
