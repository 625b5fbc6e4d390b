/*
 * Builds and keeps up trees whose branches are loaded on demand. OpenFrame creates the type map,
 * AddNode then enters each node's type there and hands the node its record, and the tree's
 * deletion event takes the entry out again. A branch starts with a placeholder child; ListAnswer
 * either swaps it for the loaded children or shows the failure in its text, and RestartLoading
 * resets that text for another try. Catalogue lists add a one-shot timer that opens flagged
 * branches after the tree is built.
 */
#include "GameListTree.h"

#include "BaseFrm.h"
#include "ClientUtils.h"
#include "GameListHost.h"
#include "OXWindow.h"
#include "ZnNetBusiness.h"
#include "ZnNetManager.h"
#include "ZuPubUtils.h"
#include "vcl/ImgList.h"
#include "win/WinScreen.h"
#include "win/WinShell.h"
#include "win/WinTime.h"

const char *const ListLoadingText = "正在获取列表...";
const char *const ListFailedText = "获取列表失败，请稍后重试！";

// Updating an existing entry in place keeps one entry per node, so the first match that the other
// methods stop at is also the only one.
void TTreeNodeTypeMap::SetNodeType(int Type, vcl::TTreeNode *Node)
{
    for (auto &e : FEntries)
        if (e.second == Node) {
            e.first = std::to_string(Type);
            return;
        }
    FEntries.emplace_back(std::to_string(Type), Node);
}

// The stored text comes from std::to_string in SetNodeType, so std::stoi can read it back: type 3
// is kept as "3" and returned as 3.
int TTreeNodeTypeMap::GetNodeType(const vcl::TTreeNode *Node) const
{
    for (const auto &e : FEntries)
        if (e.second == Node)
            return std::stoi(e.first);
    return 0;
}

void TTreeNodeTypeMap::RemoveNode(const vcl::TTreeNode *Node)
{
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
        if (it->second == Node) {
            // The erase invalidates the iterator, so the loop has to be left at once.
            FEntries.erase(it);
            return;
        }
}

// The mark is the node's data, not its text or type, so a placeholder stays one when its text
// changes to the failure message.
bool IsPlaceholder(const vcl::TTreeNode *Node)
{
    return Node && Node->DataAs<TListPlaceholder>();
}

// A branch that was loaded but came back empty has no children and so does not count as waiting.
// One whose request failed still holds its placeholder and does.
bool AwaitsLoading(const vcl::TTreeNode *Node)
{
    return Node && Node->Count() == 1 && IsPlaceholder(Node->getFirstChild());
}

vcl::TTreeNode *FirstPlaceholder(const vcl::TTreeNode *Node)
{
    vcl::TTreeNode *first = Node ? Node->getFirstChild() : nullptr;
    return IsPlaceholder(first) ? first : nullptr;
}

// The parent's font is switched off before the tree's own is set, so that later changes to the
// parent's font do not replace it.
void SetUpListTree(vcl::TTreeView *Tree, vcl::TImageList *Images, bool HotTrack)
{
    Tree->ReadOnly = true;
    Tree->SetBorderStyle(vcl::bsNone);
    Tree->SetImages(Images);
    Tree->SetIndent(23);
    Tree->SetHideSelection(false);
    Tree->SetShowLines(true);
    Tree->SetHotTrack(HotTrack);
    Tree->SetRowSelect(HotTrack);
    Tree->DoubleBuffered = true;
    Tree->SetParentFont(false);
    Tree->Font()->SetName("宋体");
    // A negative height gives the character height in pixels, without the internal leading.
    Tree->Font()->SetHeight(-12);
    Tree->Font()->SetColor(vcl::clBlack);
}

vcl::TTreeNode *NodeAtCursor(vcl::TTreeView *Tree)
{
    win::POINT sp{};
    win::GetCursorPos(&sp);
    vcl::TPoint p = Tree->ScreenToClient(vcl::TPoint{sp.x, sp.y});
    // GetNodeAt can also answer for the indent or the space beside a label, so the hit test has to
    // pass first.
    if (!(Tree->GetHitTestInfoAt(p.X, p.Y) & (vcl::htOnLabel | vcl::htOnIcon)))
        return nullptr;
    return Tree->GetNodeAt(p.X, p.Y);
}

zu::THvNetBusiness *ListGateway()
{
    return zu::NetManager ? zu::NetManager->Business.get() : nullptr;
}

bool OpenListAddress(const std::string &Url)
{
    std::string url = vcl::Trim(Url);
    if (!win::IsBrowsableUrl(url))
        return false;
    OpenUrlInHomepage(url, false);
    return true;
}

// The pointers are a snapshot: they hold only until a node is deleted. Children of collapsed nodes
// are included.
std::vector<vcl::TTreeNode *> AllNodes(vcl::TTreeView *Tree)
{
    std::vector<vcl::TTreeNode *> out;
    for (vcl::TTreeNode *n = Tree->Items()->GetFirstNode(); n; n = n->GetNext())
        out.push_back(n);
    return out;
}

// The walk up collects the parent first, so the chain is run backwards: for Root, A, Node it holds
// A, Root and expands Root, then A. Node itself is left as it is, and null does nothing.
void ExpandAncestors(vcl::TTreeNode *Node)
{
    std::vector<vcl::TTreeNode *> chain;
    for (vcl::TTreeNode *p = Node ? Node->Parent() : nullptr; p; p = p->Parent())
        chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->Expand(false);
}

// ------------------------------------------------------------ the frame

TGameListFrameBase::TGameListFrameBase(vcl::TComponent *AOwner, vcl::TImageList *Images, bool HotTrack)
    : TBaseFrame(AOwner), TreeView(new vcl::TTreeView(this))
{
    TreeView->SetParent(this);
    TreeView->SetAlign(vcl::alClient);
    SetUpListTree(TreeView, Images, HotTrack);
    TreeView->OnDeletion = [this](vcl::TObject *S, vcl::TTreeNode *N) { TreeViewDeletion(S, N); };
    TreeView->OnMouseMove = [this](vcl::TObject *S, vcl::TShiftState Sh, int X, int Y) {
        TreeViewMouseMove(S, Sh, X, Y);
    };
    TreeView->OnMouseLeave = [this](vcl::TObject *S) { TreeViewMouseLeave(S); };
}

TGameListFrameBase::~TGameListFrameBase() = default;

void TGameListFrameBase::InitFrame()
{
    if (ox::TOXWindow *w = FindOXWindow(this))
        w->ReplaceScrollBars({TreeView});
    // Counting from here makes the user-count timer wait a full interval before its first request.
    FLastGetUserNumTick = win::GetTickCount();
}

void TGameListFrameBase::DoneFrame()
{
    // before the frame's components go: the tree view's deletions still
    // reach the type map
    ClearTree();
}

// This must run before any AddNode, which uses the type map without checking for null.
void TGameListFrameBase::OpenFrame()
{
    FEventDisper = std::make_unique<zu::THvNetEventDisper>();
    FNodeTypeMap = std::make_unique<TTreeNodeTypeMap>();
    TreeView->DoubleBuffered = true;
}

void TGameListFrameBase::CloseFrame()
{
    // The tree goes first, while the map still exists for the deletion events to remove their
    // entries from.
    ClearTree();
    FNodeTypeMap.reset();
    FEventDisper.reset();
}

int TGameListFrameBase::NodeType(const vcl::TTreeNode *Node) const
{
    return FNodeTypeMap && Node ? FNodeTypeMap->GetNodeType(Node) : 0;
}

// A null Parent gives a top-level node. The same image serves the selected state, so the icon does
// not change on selection.
vcl::TTreeNode *TGameListFrameBase::AddNode(vcl::TTreeNode *Parent, int Type, const std::string &Text,
                                            std::unique_ptr<vcl::TTreeNodeData> Record, int Image)
{
    vcl::TTreeNode *node = TreeView->Items()->AddChild(Parent, Text);
    node->SetOwnedData(std::move(Record));
    node->SetImageIndex(Image);
    node->SetSelectedIndex(Image);
    FNodeTypeMap->SetNodeType(Type, node);
    return node;
}

vcl::TTreeNode *TGameListFrameBase::AddPlaceholder(vcl::TTreeNode *Parent, int Type)
{
    return AddNode(Parent, Type, ListLoadingText, std::make_unique<TListPlaceholder>(), 1);
}

// A null Fill just empties the tree. If Fill throws, the update is still ended before the
// exception goes on; otherwise the tree would stop repainting.
void TGameListFrameBase::RebuildTree(const std::function<void()> &Fill)
{
    vcl::TTreeNodes *items = TreeView->Items();
    items->BeginUpdate();
    try {
        items->Clear();
        if (Fill)
            Fill();
    } catch (...) {
        items->EndUpdate();
        throw;
    }
    items->EndUpdate();
}

void TGameListFrameBase::ClearTree()
{
    RebuildTree(nullptr);
    FLastClickNode = nullptr;
}

void TGameListFrameBase::TreeViewDeletion(vcl::TObject *, vcl::TTreeNode *Node)
{
    // a node that goes is never compared with a later click
    if (Node == FLastClickNode)
        FLastClickNode = nullptr;
    // The map is null before OpenFrame and after CloseFrame, yet the tree can still delete nodes
    // then.
    if (FNodeTypeMap)
        FNodeTypeMap->RemoveNode(Node);
}

void TGameListFrameBase::TreeViewMouseMove(vcl::TObject *, vcl::TShiftState, int, int)
{
    vcl::TTreeNode *node = NodeAtCursor(TreeView);
    TreeView->SetCursor(node && IsLinkType(NodeType(node)) ? vcl::crHandPoint : vcl::crDefault);
}

void TGameListFrameBase::TreeViewMouseLeave(vcl::TObject *)
{
    TreeView->SetCursor(vcl::crDefault);
}

// Clicks on A, A, B, A return A, null, B, A: a repeated click opens nothing twice, but a click
// elsewhere in between frees the node again.
vcl::TTreeNode *TGameListFrameBase::TakeClickedNode(vcl::TMouseButton Button)
{
    if (Button != vcl::mbLeft || !SelectTreeNodeAtCursor(TreeView))
        return nullptr;
    vcl::TTreeNode *node = TreeView->Selected();
    if (!node || node == FLastClickNode)
        return nullptr;
    FLastClickNode = node;
    return node;
}

bool TGameListFrameBase::RestartLoading(vcl::TTreeNode *Node)
{
    vcl::TTreeNode *placeholder = FirstPlaceholder(Node);
    if (!placeholder)
        return false;
    placeholder->SetText(ListLoadingText);
    return true;
}

// Only a branch still waiting takes a successful answer, so a second answer for the same node
// cannot add its children twice. A null Node is accepted and ignored.
void TGameListFrameBase::ListAnswer(vcl::TTreeNode *Node, int32_t Result, const std::function<void()> &Fill)
{
    if (Result != 0) {
        // only the placeholder tells of the failure: children already
        // loaded keep their names
        if (vcl::TTreeNode *placeholder = FirstPlaceholder(Node))
            placeholder->SetText(ListFailedText);
        return;
    }
    if (!AwaitsLoading(Node))
        return;
    Node->getFirstChild()->Delete();
    Fill();
}

// Only top-level nodes are walked. The record is tested before its Id is read, because a node may
// own another kind of record or none.
vcl::TTreeNode *TGameListFrameBase::FindCatalog(uint32_t CatalogId, int CatalogType)
{
    for (vcl::TTreeNode *n = TreeView->Items()->GetFirstNode(); n; n = n->getNextSibling())
        if (auto *cat = NodeRecord<zu::TWebGameCatalog>(n); cat && NodeType(n) == CatalogType && cat->Id == CatalogId)
            return n;
    return nullptr;
}

// With an interval of 60000, a timer call after 59999 ms returns and one after 60000 ms sends. A
// null Sender skips the test and never touches Timer.
void TGameListFrameBase::RequestUserNums(vcl::TObject *Sender, vcl::TTimer *Timer, uint8_t Kind)
{
    if (Sender) {
        win::DWORD now = win::GetTickCount();
        if (zu::GetTickDiff(FLastGetUserNumTick, now) < Timer->Interval())
            return;
        FLastGetUserNumTick = now;
    }
    if (zu::THvNetBusiness *gateway = ListGateway())
        gateway->SendGetGameUserNum(Kind);
}

// ------------------------------------------------------------ catalogue lists

TCatalogListFrame::TCatalogListFrame(vcl::TComponent *AOwner, vcl::TImageList *Images)
    : TGameListFrameBase(AOwner, Images, false), ExpandTreeViewTimer(new vcl::TTimer(this))
{
    TreeView->OnExpanding = [this](vcl::TObject *S, vcl::TTreeNode *N, bool &A) { TreeViewExpanding(S, N, A); };
    TreeView->OnMouseUp = [this](vcl::TObject *S, vcl::TMouseButton B, vcl::TShiftState Sh, int X, int Y) {
        TreeViewMouseUp(S, B, Sh, X, Y);
    };
    TreeView->OnCustomDrawItem = [this](vcl::TCustomTreeView *S, vcl::TTreeNode *N, vcl::TCustomDrawState St, bool &D) {
        TreeViewCustomDrawItem(S, N, St, D);
    };
    // The timer stays off until BuildTree has nodes for it to expand.
    ExpandTreeViewTimer->SetEnabled(false);
    ExpandTreeViewTimer->SetOnTimer([this](vcl::TObject *S) { ExpandTreeViewTimerTimer(S); });
}

TCatalogListFrame::~TCatalogListFrame() = default;

// The placeholder gives each catalogue a child, without which it could not be expanded and its
// list would never be requested.
void TCatalogListFrame::BuildTree()
{
    if (!FNodeTypeMap)
        return;
    RebuildTree([this] {
        for (const zu::TWebGameCatalog &cat : Catalogs()) {
            vcl::TTreeNode *cn = AddNode(nullptr, ntCatalog, cat.Name, CopyRecord(cat), int(cat.ImageIndex));
            AddPlaceholder(cn, ntPlaceholder);
        }
    });
    ExpandTreeViewTimer->SetEnabled(true);
}

void TCatalogListFrame::ExpandTreeViewTimerTimer(vcl::TObject *)
{
    // Switched off before the expansion, so it fires once for each BuildTree.
    ExpandTreeViewTimer->SetEnabled(false);
    for (vcl::TTreeNode *n = TreeView->Items()->GetFirstNode(); n; n = n->getNextSibling())
        if (auto *cat = NodeRecord<zu::TWebGameCatalog>(n); cat && NodeType(n) == ntCatalog && cat->Expand == 1)
            n->Expand(false);
}

void TCatalogListFrame::TreeViewCustomDrawItem(vcl::TCustomTreeView *Sender, vcl::TTreeNode *Node,
                                               vcl::TCustomDrawState, bool &)
{
    if (NodeType(Node) != ntCatalog)
        return;
    if (auto *cat = NodeRecord<zu::TWebGameCatalog>(Node)) {
        Sender->Canvas()->Font()->SetStyle(vcl::TFontStyles{vcl::fsBold});
        // The text is set only when it differs, since setting it while drawing would ask for
        // another repaint each time.
        if (Node->Text() != cat->Name)
            Node->SetText(cat->Name);
    }
}
