// What the four game-list frames share: the node type map, the placeholder
// node of lists loaded on demand, the tree view's look, the node under the
// mouse cursor and the web addresses the lists may open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <memory>

#include "BaseFra.h"
#include "ZuGlobalST.h"
#include "vcl/ComCtrls.h"
#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"

namespace vcl {
class TImageList;
} // namespace vcl
namespace zu {
class THvNetEventDisper;
class THvNetBusiness;
} // namespace zu

// The type of each node beside the node: entries of the decimal type text
// and the node, looked up from the first entry. A node without an entry has
// type 0.
class TTreeNodeTypeMap
{
public:
    // The node's entry gets the type, or a new entry is appended.
    void SetNodeType(int Type, vcl::TTreeNode *Node);
    int GetNodeType(const vcl::TTreeNode *Node) const;
    void RemoveNode(const vcl::TTreeNode *Node);
    int Count() const { return static_cast<int>(FEntries.size()); }

private:
    std::vector<std::pair<std::string, vcl::TTreeNode *>> FEntries;
};

// The placeholder child of a node whose children come from the server owns
// this mark as its data.
struct TListPlaceholder : vcl::TTreeNodeData
{
};
extern const char *const ListLoadingText;
extern const char *const ListFailedText;
bool IsPlaceholder(const vcl::TTreeNode *Node);
// A node awaits loading while its only child is a placeholder.
bool AwaitsLoading(const vcl::TTreeNode *Node);
// The first child when it is a placeholder (null otherwise).
vcl::TTreeNode *FirstPlaceholder(const vcl::TTreeNode *Node);

// The lists' tree view: read-only, no border, Images, indent 23, "宋体" 12
// pixels black, selection kept when unfocused, double-buffered; HotTrack
// for the hot tracking and whole-row selection of the game lists.
void SetUpListTree(vcl::TTreeView *Tree, vcl::TImageList *Images, bool HotTrack);

// The node whose label or icon lies under the mouse cursor; null elsewhere.
vcl::TTreeNode *NodeAtCursor(vcl::TTreeView *Tree);

// The network manager's gateway; null without one.
zu::THvNetBusiness *ListGateway();

// Opens an address of a list in the home page (switching to it). Addresses
// come from the servers: only http and https ones are opened; True then.
bool OpenListAddress(const std::string &Url);

// Every node of the tree in document order.
std::vector<vcl::TTreeNode *> AllNodes(vcl::TTreeView *Tree);
// Expands every ancestor of Node from the top down to its parent.
void ExpandAncestors(vcl::TTreeNode *Node);

// The copy of a record a node owns; the tree frees it with the node.
template <class T> struct TNodeRecordOf : vcl::TTreeNodeData
{
    explicit TNodeRecordOf(const T &Record) : Value(Record) {}
    T Value;
};
template <class T> std::unique_ptr<vcl::TTreeNodeData> CopyRecord(const T &Record)
{
    return std::make_unique<TNodeRecordOf<T>>(Record);
}
// The record of type T a node owns (null for none, another type or a
// placeholder).
template <class T> T *NodeRecord(const vcl::TTreeNode *Node)
{
    auto *r = Node ? Node->DataAs<TNodeRecordOf<T>>() : nullptr;
    return r ? &r->Value : nullptr;
}

// The frame of each list: the tree view filling it, the node type map and
// the event dispatcher (both made by OpenFrame, freed by CloseFrame) and
// the last clicked node; each node owns its record (the tree frees it).
class TGameListFrameBase : public TBaseFrame
{
public:
    TGameListFrameBase(vcl::TComponent *AOwner, vcl::TImageList *Images, bool HotTrack);
    ~TGameListFrameBase() override;

    // The skinned window replaces the tree view's scroll bars.
    void InitFrame() override;
    void DoneFrame() override;
    void OpenFrame() override;
    // Clears the tree (the records go with their nodes), frees the type map
    // and the dispatcher.
    void CloseFrame() override;

    vcl::TTreeView *TreeView;

    // The type of a node (0 for none).
    int NodeType(const vcl::TTreeNode *Node) const;
    vcl::TTreeNode *LastClickNode() const { return FLastClickNode; }
    zu::THvNetEventDisper *EventDisper() const { return FEventDisper.get(); }

    void TreeViewDeletion(vcl::TObject *Sender, vcl::TTreeNode *Node);
    void TreeViewMouseMove(vcl::TObject *Sender, vcl::TShiftState Shift, int X, int Y);
    void TreeViewMouseLeave(vcl::TObject *Sender);

protected:
    // The node types that show the hand cursor.
    virtual bool IsLinkType(int Type) const = 0;
    // Builds the tree from the game-list manager.
    virtual void BuildTree() = 0;
    // A node owning Record (none when null).
    vcl::TTreeNode *AddNode(vcl::TTreeNode *Parent, int Type, const std::string &Text,
                            std::unique_ptr<vcl::TTreeNodeData> Record, int Image);
    // A placeholder child ("正在获取列表...") under Parent.
    vcl::TTreeNode *AddPlaceholder(vcl::TTreeNode *Parent, int Type);
    void ClearTree();
    // The mouse-up rule: with the left button on a label or icon, the node
    // there is selected; it is returned when it is not the last clicked
    // node, and becomes it.
    vcl::TTreeNode *TakeClickedNode(vcl::TMouseButton Button);
    // A node's first expansion while its placeholder is first: the text
    // turns back to "正在获取列表..."; True then (the caller asks again).
    static bool RestartLoading(vcl::TTreeNode *Node);
    // A list answer for Node: a failure turns its placeholder's text into
    // "获取列表失败，请稍后重试！"; a success while Node awaits loading deletes
    // the placeholder and runs Fill.
    void ListAnswer(vcl::TTreeNode *Node, int32_t Result, const std::function<void()> &Fill);

    // The user-count timer of the game lists: from the timer (Sender not
    // null) nothing while less than its interval passed since the last
    // request; called directly the request goes out at once and the tick
    // stays. Kind 1: card, 0: battle.
    void RequestUserNums(vcl::TObject *Sender, vcl::TTimer *Timer, uint8_t Kind);

    // Clears the tree and runs Fill inside one begin-update/end-update pair.
    void RebuildTree(const std::function<void()> &Fill);
    // A user-count push: each pair's count goes into the records (TArea)
    // of the area nodes (AreaType) of its id, every such node or only the
    // first; the sum of the pairs' counts, known areas or not.
    template <class TArea> int64_t TakeUserNums(const zu::TAreaUserNumInfoAry &Pairs, int AreaType, bool FirstOnly)
    {
        int64_t total = 0;
        const std::vector<vcl::TTreeNode *> nodes = AllNodes(TreeView);
        for (const zu::TAreaUserNumInfo &pair : Pairs) {
            for (vcl::TTreeNode *n : nodes)
                if (auto *a = NodeRecord<TArea>(n); a && NodeType(n) == AreaType && a->AreaId == pair.AreaId) {
                    a->UserCount = pair.UserNum;
                    if (FirstOnly)
                        break;
                }
            total += pair.UserNum;
        }
        return total;
    }
    // The top-level node of that type whose catalogue has this id.
    vcl::TTreeNode *FindCatalog(uint32_t CatalogId, int CatalogType);

    std::unique_ptr<zu::THvNetEventDisper> FEventDisper;
    std::unique_ptr<TTreeNodeTypeMap> FNodeTypeMap;
    vcl::TTreeNode *FLastClickNode = nullptr;
    uint32_t FLastGetUserNumTick = 0;
};

// The web and service lists: one top-level node per catalogue, each with a
// placeholder child until its list arrives from the GameList server; the
// catalogues flagged so are expanded at start; catalogues are drawn bold.
class TCatalogListFrame : public TGameListFrameBase
{
public:
    static constexpr int ntCatalog = 1;
    static constexpr int ntPlaceholder = 3;

    TCatalogListFrame(vcl::TComponent *AOwner, vcl::TImageList *Images);
    ~TCatalogListFrame() override;

    vcl::TTimer *ExpandTreeViewTimer;

    // The list request of a node whose placeholder is first.
    virtual void TreeViewExpanding(vcl::TObject *Sender, vcl::TTreeNode *Node, bool &AllowExpansion) = 0;
    virtual void TreeViewMouseUp(vcl::TObject *Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                                 int Y) = 0;
    void TreeViewCustomDrawItem(vcl::TCustomTreeView *Sender, vcl::TTreeNode *Node, vcl::TCustomDrawState State,
                                bool &DefaultDraw);
    // Once: every catalogue flagged to expand at start is expanded a level.
    void ExpandTreeViewTimerTimer(vcl::TObject *Sender);

protected:
    // The catalogues of the list, from the game-list manager.
    virtual std::vector<zu::TWebGameCatalog> Catalogs() const = 0;
    void BuildTree() override;
};
