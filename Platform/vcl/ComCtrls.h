// The class library's tree view and list view (report style), drawn by the
// controls themselves with the control's canvas in the platform's plain
// look: nodes and items with texts, data and image indexes from image
// lists, expansion and selection events, hit-testing, custom-draw hooks
// given the item states, keyboard navigation and scrolling. The list
// view's column header is a child window of its own class
// ("SysHeader32"), so it can be subclassed like the platform's.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Forms.h"
#include "vcl/ImgList.h"

namespace win {
struct NMHDR;
}

namespace vcl {

using TBorderStyle = TFormBorderStyle; // bsNone or bsSingle (a sunken client edge)

// Where a point lies relative to a tree node or list item (a set of bits).
enum THitTestBit : unsigned {
    htAbove = 1u << 0,
    htBelow = 1u << 1,
    htNowhere = 1u << 2,
    htOnItem = 1u << 3, // on the icon, the label or the state icon
    htOnButton = 1u << 4,
    htOnIcon = 1u << 5,
    htOnIndent = 1u << 6,
    htOnLabel = 1u << 7,
    htOnRight = 1u << 8,
    htOnStateIcon = 1u << 9,
    htToLeft = 1u << 10,
    htToRight = 1u << 11
};
using THitTests = unsigned;

// The state of an item being drawn (the platform's custom-draw item states).
enum TCustomDrawStateBit : unsigned {
    cdsSelected = 1u << 0,
    cdsGrayed = 1u << 1,
    cdsDisabled = 1u << 2,
    cdsChecked = 1u << 3,
    cdsFocused = 1u << 4,
    cdsDefault = 1u << 5,
    cdsHot = 1u << 6,
    cdsMarked = 1u << 7,
    cdsIndeterminate = 1u << 8
};
using TCustomDrawState = unsigned;
enum TCustomDrawStage { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
enum TSortType { stNone, stData, stText, stBoth };

// Draws the platform's sunken 3-D edge in the frame of a window with
// WS_EX_CLIENTEDGE (the tree and list views' single border).
void DrawSunkenClientEdge(win::HWND Wnd);
// Sends WM_NOTIFY with Header (its hwndFrom, idFrom and code filled in
// from Wnd and Code) to Wnd's parent; 0 when Wnd has none.
win::LRESULT SendNotify(win::HWND Wnd, win::UINT Code, win::NMHDR *Header);

using TCustomDrawEvent = std::function<void(TObject *Sender, const TRect &ARect, bool &DefaultDraw)>;
using TAdvancedCustomDrawEvent =
    std::function<void(TObject *Sender, const TRect &ARect, TCustomDrawStage Stage, bool &DefaultDraw)>;

// Type-ahead: characters typed within a second of each other build a
// prefix that the views look for (ASCII letters in any case); a double-byte
// character counts once both bytes have come.
class TTypeAhead
{
public:
    // Takes a typed byte; true when the prefix is ready to look for.
    bool Feed(char C, win::DWORD Now);
    const std::string &Prefix() const { return FPrefix; }
    // Whether Text starts with the prefix.
    bool Matches(const std::string &Text) const;
    // A fresh prefix of one character searches from the item after the current one.
    bool Fresh() const;

private:
    std::string FPrefix;
    win::DWORD FLast = 0;
    char FLead = 0;
};

// What the tree and list views do alike. Each view holds one (both stay
// direct TCustomControl descendants) and offers it every message first:
// the dialog code, wheel and own scroll-bar scrolling, the sunken edge,
// repainting on focus changes, mouse enter and leave (the hot row is
// forgotten), and the click notifications after a button goes up. It also
// gives the hit-test flags of a point outside the rows and sets image lists
// and the border style. TView provides FTopRow, ScrollTo(TopRow),
// OwnScrollBar(Msg, Code), ForgetHot(), Painting() and OnMouseEnter/Leave.
template <class TView> class TRowViewShared
{
public:
    explicit TRowViewShared(TView &View) : FView(View) {}
    // True when M was answered (the view leaves it alone).
    bool Message(TMessage &M);
    // htAbove, htBelow, htToLeft and htToRight of a point against the rows
    // area (from Top down to the client bottom); 0 inside it.
    static THitTests Outside(const TRect &Client, int Top, int X, int Y);
    // Swaps the image list Field (registered through Link) for Value; false
    // when Value is already there.
    bool SetImages(TCustomImageList *&Field, TChangeLink &Link, TCustomImageList *Value);
    // bsNone or bsSingle (anything else); a change recreates the window.
    void SetBorderStyle(TBorderStyle &Field, TBorderStyle Value);

private:
    TView &FView;
};

// ================================================================ tree view

class TTreeNodes;
class TCustomTreeView;

enum TNodeAttachMode { naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert };

// Data a tree node owns. Derive the record a node carries from it and hand
// it to the node (TTreeNode::SetOwnedData): the node frees it through the
// virtual destructor when the node goes (after OnDeletion, which still sees
// it) or when other data replaces it, so nobody frees node data by hand.
// The untyped Data pointer beside it stays the caller's.
class TTreeNodeData
{
public:
    virtual ~TTreeNodeData() = default;
};

class TTreeNode : public TPersistent
{
public:
    ~TTreeNode() override;
    VCL_CLASS(TTreeNode)

    TTreeNodes *Owner() const { return FOwner; }
    TCustomTreeView *TreeView() const;
    const std::string &Text() const { return FText; }
    void SetText(const std::string &Value);
    void *Data = nullptr;
    // The data the node owns (null for none); replacing it frees the old.
    TTreeNodeData *OwnedData() const { return FOwnedData.get(); }
    void SetOwnedData(std::unique_ptr<TTreeNodeData> Value) { FOwnedData = std::move(Value); }
    // The owned data when it is a T (null for none or another type).
    template <class T> T *DataAs() const { return dynamic_cast<T *>(FOwnedData.get()); }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    int SelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(int Value);
    // An index into the view's StateImages; 0 and below show none (the
    // platform cannot use the first image of a state image list).
    int StateIndex() const { return FStateIndex; }
    void SetStateIndex(int Value);
    int OverlayIndex = -1;

    // The parent node (null for a top-level node), depth (0 at the top),
    // place among its siblings, children.
    TTreeNode *Parent() const;
    int Level() const;
    int Index() const;
    int Count() const { return static_cast<int>(FChildren.size()); }
    TTreeNode *Item(int Index) const;
    TTreeNode *operator[](int Index) const { return Item(Index); }
    // True with children, or when set (a node whose children come later).
    bool HasChildren() const { return FHasChildren || !FChildren.empty(); }
    void SetHasChildren(bool Value);
    bool HasAsParent(TTreeNode *Value) const;
    int AbsoluteIndex() const;

    TTreeNode *getFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front().get(); }
    TTreeNode *GetLastChild() const { return FChildren.empty() ? nullptr : FChildren.back().get(); }
    TTreeNode *getNextSibling() const;
    TTreeNode *getPrevSibling() const;
    TTreeNode *GetNext() const; // the next node in document order
    TTreeNode *GetPrev() const;
    TTreeNode *GetNextVisible() const;
    TTreeNode *GetPrevVisible() const;
    TTreeNode *GetNextChild(TTreeNode *Value) const { return Value ? Value->getNextSibling() : nullptr; }

    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool Value);
    void Expand(bool Recurse);
    void Collapse(bool Recurse);
    bool Selected() const;
    void SetSelected(bool Value);
    bool Focused() const { return Selected(); }
    bool DropTarget() const { return FDropTarget; }
    void SetDropTarget(bool Value);
    // True when every ancestor is expanded.
    bool IsVisible() const;
    void MakeVisible();
    // The node's row (TextOnly: its label) in client coordinates; empty
    // when the node is not shown.
    TRect DisplayRect(bool TextOnly) const;
    bool Deleting() const { return FDeleting; }
    void Delete();
    void DeleteChildren();
    void MoveTo(TTreeNode *Destination, TNodeAttachMode Mode);
    bool AlphaSort(bool ARecurse = false);
    bool CustomSort(std::function<int(TTreeNode *, TTreeNode *, intptr_t)> SortProc, intptr_t Data,
                    bool ARecurse = false);

private:
    friend class TTreeNodes;
    friend class TCustomTreeView;
    explicit TTreeNode(TTreeNodes *AOwner) : FOwner(AOwner) {}
    void Changed(bool Structure);

    TTreeNodes *FOwner;
    TTreeNode *FParent = nullptr; // the hidden root for top-level nodes
    std::vector<std::unique_ptr<TTreeNode>> FChildren;
    std::string FText;
    int FImageIndex = -1;
    int FSelectedIndex = -1;
    int FStateIndex = -1;
    bool FHasChildren = false;
    bool FExpanded = false;
    bool FDeleting = false;
    bool FDropTarget = false;
    int FLabelWidth = -1; // measured at the last paint (with the font the drawing used)
    std::unique_ptr<TTreeNodeData> FOwnedData;
};

// The nodes of a tree view: adding, inserting, deleting, and access by
// absolute index (document order over the whole tree).
class TTreeNodes : public TPersistent
{
public:
    explicit TTreeNodes(TCustomTreeView *AOwner);
    ~TTreeNodes() override;
    VCL_CLASS(TTreeNodes)
    TCustomTreeView *Owner() const { return FOwner; }

    int Count() const; // every node
    TTreeNode *Item(int Index) const;
    TTreeNode *operator[](int Index) const { return Item(Index); }
    TTreeNode *GetFirstNode() const { return FRoot->getFirstChild(); }

    // Sibling's siblings (top level for a null Sibling): appended, first, or before Sibling.
    TTreeNode *Add(TTreeNode *Sibling, const std::string &S) { return AddObject(Sibling, S, nullptr); }
    TTreeNode *AddObject(TTreeNode *Sibling, const std::string &S, void *Ptr);
    TTreeNode *AddFirst(TTreeNode *Sibling, const std::string &S) { return AddObjectFirst(Sibling, S, nullptr); }
    TTreeNode *AddObjectFirst(TTreeNode *Sibling, const std::string &S, void *Ptr);
    TTreeNode *Insert(TTreeNode *Sibling, const std::string &S) { return InsertObject(Sibling, S, nullptr); }
    TTreeNode *InsertObject(TTreeNode *Sibling, const std::string &S, void *Ptr);
    // Children of Parent (top level for a null Parent): appended or first.
    TTreeNode *AddChild(TTreeNode *Parent, const std::string &S) { return AddChildObject(Parent, S, nullptr); }
    TTreeNode *AddChildObject(TTreeNode *Parent, const std::string &S, void *Ptr);
    TTreeNode *AddChildFirst(TTreeNode *Parent, const std::string &S)
    {
        return AddChildObjectFirst(Parent, S, nullptr);
    }
    TTreeNode *AddChildObjectFirst(TTreeNode *Parent, const std::string &S, void *Ptr);

    void Delete(TTreeNode *Node);
    void Clear();
    // While updating the view neither paints nor scrolls; EndUpdate repaints once.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

private:
    friend class TTreeNode;
    friend class TCustomTreeView;
    TTreeNode *InsertAt(TTreeNode *Parent, size_t Pos, const std::string &S, void *Ptr);
    TTreeNode *RootOf(TTreeNode *Sibling) const;

    TCustomTreeView *FOwner;
    std::unique_ptr<TTreeNode> FRoot;
    int FUpdateCount = 0;
};

using TTVChangingEvent = std::function<void(TObject *Sender, TTreeNode *Node, bool &AllowChange)>;
using TTVChangedEvent = std::function<void(TObject *Sender, TTreeNode *Node)>;
using TTVExpandingEvent = std::function<void(TObject *Sender, TTreeNode *Node, bool &AllowExpansion)>;
using TTVCollapsingEvent = std::function<void(TObject *Sender, TTreeNode *Node, bool &AllowCollapse)>;
using TTVExpandedEvent = std::function<void(TObject *Sender, TTreeNode *Node)>;
using TTVCompareEvent =
    std::function<void(TObject *Sender, TTreeNode *Node1, TTreeNode *Node2, intptr_t Data, int &Compare)>;
using TTVCustomDrawItemEvent =
    std::function<void(TCustomTreeView *Sender, TTreeNode *Node, TCustomDrawState State, bool &DefaultDraw)>;
using TTVAdvancedCustomDrawItemEvent =
    std::function<void(TCustomTreeView *Sender, TTreeNode *Node, TCustomDrawState State, TCustomDrawStage Stage,
                       bool &PaintImages, bool &DefaultDraw)>;

class TCustomTreeView : public TCustomControl
{
public:
    explicit TCustomTreeView(TComponent *AOwner);
    ~TCustomTreeView() override;
    VCL_CLASS(TCustomTreeView)

    TTreeNodes *Items() const { return FNodes.get(); }
    TTreeNode *Selected() const { return FSelected; }
    void SetSelected(TTreeNode *Value);
    // The first node shown at the top of the client area.
    TTreeNode *TopItem() const;
    void SetTopItem(TTreeNode *Value);
    // Pixels the content is scrolled to the left (the widest shown label sets the range).
    int ScrollX() const { return FScrollX; }
    TTreeNode *DropTarget() const;
    int VisibleCount(); // whole rows that fit

    TCustomImageList *Images() const { return FImages; }
    void SetImages(TCustomImageList *Value);
    TCustomImageList *StateImages() const { return FStateImages; }
    void SetStateImages(TCustomImageList *Value);

    int Indent() const { return FIndent; }
    void SetIndent(int Value);
    bool ShowLines() const { return FShowLines; }
    void SetShowLines(bool Value);
    bool ShowRoot() const { return FShowRoot; }
    void SetShowRoot(bool Value);
    bool ShowButtons() const { return FShowButtons; }
    void SetShowButtons(bool Value);
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool Value);
    bool HotTrack() const { return FHotTrack; }
    void SetHotTrack(bool Value);
    bool RowSelect() const { return FRowSelect; }
    void SetRowSelect(bool Value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    bool ReadOnly = false;
    bool AutoExpand = false; // selecting a node expands it (and collapses the one left)
    TSortType SortType() const { return FSortType; }
    void SetSortType(TSortType Value);
    // The height of a row: the font's line height plus 3, at least the images' height.
    int ItemHeight();

    THitTests GetHitTestInfoAt(int X, int Y);
    // The node on the row at (X, Y), wherever on the row; null elsewhere.
    TTreeNode *GetNodeAt(int X, int Y);
    void FullExpand();
    void FullCollapse();
    bool AlphaSort(bool ARecurse = true);
    bool CustomSort(std::function<int(TTreeNode *, TTreeNode *, intptr_t)> SortProc, intptr_t Data,
                    bool ARecurse = true);
    bool IsEditing() const { return false; }

    TTVChangingEvent OnChanging;
    TTVChangedEvent OnChange;
    TTVExpandingEvent OnExpanding;
    TTVExpandedEvent OnExpanded;
    TTVCollapsingEvent OnCollapsing;
    TTVExpandedEvent OnCollapsed;
    TTVExpandedEvent OnDeletion;
    TTVExpandedEvent OnAddition;
    TTVExpandedEvent OnGetImageIndex;    // may set the node's ImageIndex before it is drawn
    TTVExpandedEvent OnGetSelectedIndex; // may set the node's SelectedIndex before it is drawn
    TTVCompareEvent OnCompare;
    TCustomDrawEvent OnCustomDraw;
    TAdvancedCustomDrawEvent OnAdvancedCustomDraw;
    TTVCustomDrawItemEvent OnCustomDrawItem;
    TTVAdvancedCustomDrawItemEvent OnAdvancedCustomDrawItem;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

    void WndProc(TMessage &Message) override;

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void KeyDown(win::WORD &Key, TShiftState Shift) override;
    void KeyPress(char &Key) override;
    void Notification(TComponent *AComponent, TOperation Operation) override;
    void Resize() override;
    virtual bool CanExpand(TTreeNode *Node);
    virtual void Expand(TTreeNode *Node);
    virtual bool CanCollapse(TTreeNode *Node);
    virtual void Collapse(TTreeNode *Node);
    virtual bool CanChange(TTreeNode *Node);
    virtual void Change(TTreeNode *Node);
    virtual void Delete(TTreeNode *Node);

private:
    friend class TTreeNode;
    friend class TTreeNodes;
    friend class TRowViewShared<TCustomTreeView>;
    struct TRowLayout
    {
        TRect Row;          // the whole row
        bool Joint = false; // the node has a button column (not a top-level node without root lines)
        int ButtonX = 0;    // centre of the button column
        TRect StateIcon;    // empty when none
        TRect Icon;         // empty without Images
        TRect Label;
    };
    const std::vector<TTreeNode *> &Rows();
    int RowOf(const TTreeNode *Node);
    TRowLayout Layout(TTreeNode *Node, int Row);
    int MeasureLabel(TTreeNode *Node);
    void PaintRows();
    void DrawNode(TTreeNode *Node, int Row, const TRect &Clip);
    void DrawLines(TTreeNode *Node, const TRowLayout &L);
    void StructureChanged();
    void NodeChanged(TTreeNode *Node);
    void ScrollTo(int TopRow);
    void EnsureVisible(TTreeNode *Node);
    void UpdateScrollRange();
    void ScrollMessage(int Code);
    void HScrollMessage(int Code);
    void ScrollHorz(int X);
    int ContentWidth();
    bool DoExpand(TTreeNode *Node, bool Expand);
    void NotifyExpanded(TTreeNode *Node, win::UINT Action);
    void NodeDeleting(TTreeNode *Node);
    void Select(TTreeNode *Node);
    void SetHot(TTreeNode *Node);
    void ForgetHot() { SetHot(nullptr); }
    void OwnScrollBar(win::UINT Msg, int Code);
    void PaintEdge();
    bool Painting() const;

    std::unique_ptr<TTreeNodes> FNodes;
    TTreeNode *FSelected = nullptr;
    TTreeNode *FHot = nullptr;
    TCustomImageList *FImages = nullptr;
    TCustomImageList *FStateImages = nullptr;
    TChangeLink FImageLink;
    TChangeLink FStateLink;
    int FIndent = 19;
    bool FShowLines = true;
    bool FShowRoot = true;
    bool FShowButtons = true;
    bool FHideSelection = true;
    bool FHotTrack = false;
    bool FRowSelect = false;
    TBorderStyle FBorderStyle = bsSingle;
    TSortType FSortType = stNone;
    int FTopRow = 0;
    int FScrollX = 0;       // pixels scrolled to the left
    int FContentWidth = -1; // as the scroll range last had it
    bool FInPaint = false;
    std::vector<TTreeNode *> FRows;
    bool FRowsValid = false;
    bool FClearing = false;
    bool FDestroying = false;
    bool FSettingScroll = false;
    unsigned FGeneration = 0; // counts changes of the structure (a paint stops when a handler made one)
    win::UINT FSelAction = 0; // how the selection is changing (TVC_BYMOUSE, TVC_BYKEYBOARD)
    TTypeAhead FTypeAhead;
    TRowViewShared<TCustomTreeView> FShared{*this};
};

class TTreeView : public TCustomTreeView
{
public:
    using TCustomTreeView::TCustomTreeView;
    VCL_CLASS(TTreeView)
};

// ================================================================ list view

class TCustomListView;
class TListItems;
class TListColumns;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TItemChange { ctText, ctImage, ctState };
enum TDisplayCode { drBounds, drIcon, drLabel, drSelectBounds };

class TListColumn
{
public:
    std::string ClassName() const { return "TListColumn"; }
    TListColumns *Collection() const { return FOwner; }
    int Index() const;
    const std::string &Caption() const { return FCaption; }
    void SetCaption(const std::string &Value);
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    int MinWidth = 0;
    int MaxWidth = 0;
    intptr_t Tag = 0;

private:
    friend class TListColumns;
    friend class TCustomListView;
    friend struct THeaderAccess;
    explicit TListColumn(TListColumns *AOwner) : FOwner(AOwner) {}
    void Changed();
    TListColumns *FOwner;
    std::string FCaption;
    int FWidth = 50;
    TAlignment FAlignment = taLeftJustify;
    int FImageIndex = -1;
};

class TListColumns
{
public:
    explicit TListColumns(TCustomListView *AOwner) : FOwner(AOwner) {}
    TCustomListView *Owner() const { return FOwner; }
    TListColumn *Add();
    int Count() const { return static_cast<int>(FItems.size()); }
    TListColumn *Items(int Index) const;
    TListColumn *operator[](int Index) const { return Items(Index); }
    void Delete(int Index);
    void Clear();
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

private:
    friend class TListColumn;
    friend class TCustomListView;
    friend struct THeaderAccess;
    TCustomListView *FOwner;
    std::vector<std::unique_ptr<TListColumn>> FItems;
    int FUpdateCount = 0;
};

class TListItem : public TPersistent
{
public:
    ~TListItem() override;
    VCL_CLASS(TListItem)
    TListItems *Owner() const { return FOwner; }
    TCustomListView *ListView() const;
    int Index() const;

    const std::string &Caption() const { return FCaption; }
    void SetCaption(const std::string &Value);
    // Texts of the columns after the first (changes repaint the row).
    TStrings *SubItems() const { return FSubItems.get(); }
    int SubItemImages(int Index) const;
    void SetSubItemImages(int Index, int Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    int StateIndex() const { return FStateIndex; }
    void SetStateIndex(int Value);
    void *Data() const { return FData; }
    void SetData(void *Value);

    bool Selected() const { return FSelected; }
    void SetSelected(bool Value);
    bool Focused() const;
    void SetFocused(bool Value);
    bool Deleting() const { return FDeleting; }
    // The row, icon, label or selection rectangle in client coordinates
    // (outside the client area for a row scrolled out of view).
    TRect DisplayRect(TDisplayCode Code) const;
    void MakeVisible(bool PartialOK);
    void Update();
    void Delete();

private:
    friend class TListItems;
    friend class TCustomListView;
    explicit TListItem(TListItems *AOwner);
    void Changed(TItemChange Change);

    TListItems *FOwner;
    std::string FCaption;
    std::unique_ptr<TStringList> FSubItems;
    std::vector<int> FSubItemImages;
    int FImageIndex = -1;
    int FStateIndex = -1;
    void *FData = nullptr;
    bool FSelected = false;
    bool FDeleting = false;
};

class TListItems : public TPersistent
{
public:
    explicit TListItems(TCustomListView *AOwner) : FOwner(AOwner) {}
    ~TListItems() override;
    VCL_CLASS(TListItems)
    TCustomListView *Owner() const { return FOwner; }
    TListItem *Add();
    TListItem *Insert(int Index);
    TListItem *AddItem(TListItem *Item, int Index = -1); // copies Item's texts, images and data
    int Count() const { return static_cast<int>(FItems.size()); }
    TListItem *Item(int Index) const;
    TListItem *operator[](int Index) const { return Item(Index); }
    int IndexOf(const TListItem *Value) const;
    void Delete(int Index);
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

private:
    friend class TListItem;
    friend class TCustomListView;
    TCustomListView *FOwner;
    std::vector<std::unique_ptr<TListItem>> FItems;
    int FUpdateCount = 0;
};

using TLVSelectItemEvent = std::function<void(TObject *Sender, TListItem *Item, bool Selected)>;
using TLVChangeEvent = std::function<void(TObject *Sender, TListItem *Item, TItemChange Change)>;
using TLVChangingEvent = std::function<void(TObject *Sender, TListItem *Item, TItemChange Change, bool &AllowChange)>;
using TLVDeletedEvent = std::function<void(TObject *Sender, TListItem *Item)>;
using TLVColumnClickEvent = std::function<void(TObject *Sender, TListColumn *Column)>;
using TLVCompareEvent =
    std::function<void(TObject *Sender, TListItem *Item1, TListItem *Item2, intptr_t Data, int &Compare)>;
using TLVCustomDrawItemEvent =
    std::function<void(TCustomListView *Sender, TListItem *Item, TCustomDrawState State, bool &DefaultDraw)>;
using TLVCustomDrawSubItemEvent = std::function<void(TCustomListView *Sender, TListItem *Item, int SubItem,
                                                     TCustomDrawState State, bool &DefaultDraw)>;
using TLVDrawItemEvent =
    std::function<void(TCustomListView *Sender, TListItem *Item, const TRect &Rect, TCustomDrawState State)>;
// Draws one column of the header; leaving DefaultDraw true draws the plain look.
using TLVDrawColumnHeaderEvent = std::function<void(TCustomListView *Sender, TListColumn *Column, TCanvas *Canvas,
                                                    const TRect &Rect, bool Pressed, bool &DefaultDraw)>;
using TLVSortProc = std::function<int(TListItem *Item1, TListItem *Item2, intptr_t Data)>;

class TCustomListView : public TCustomControl
{
public:
    explicit TCustomListView(TComponent *AOwner);
    ~TCustomListView() override;
    VCL_CLASS(TCustomListView)

    TListColumns *Columns() const { return FColumns.get(); }
    TListColumn *Column(int Index) const { return FColumns->Items(Index); }
    TListItems *Items() const { return FItems.get(); }
    TViewStyle ViewStyle = vsReport; // only the report style is drawn
    TCustomImageList *SmallImages() const { return FSmallImages; }
    void SetSmallImages(TCustomImageList *Value);
    TCustomImageList *LargeImages() const { return FLargeImages; }
    void SetLargeImages(TCustomImageList *Value);
    TCustomImageList *StateImages() const { return FStateImages; }
    void SetStateImages(TCustomImageList *Value);

    // The first selected item (null when none) and its index (-1).
    TListItem *Selected() const;
    void SetSelected(TListItem *Value); // selects only Value (null: none)
    int ItemIndex() const;
    void SetItemIndex(int Value);
    int SelCount() const;
    TListItem *ItemFocused() const { return FFocused; }
    void SetItemFocused(TListItem *Value);
    TListItem *GetNextItem(TListItem *StartItem, bool SelectedOnly) const; // after StartItem (null: from the top)
    void ClearSelection();
    void SelectAll();

    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool Value);
    bool RowSelect() const { return FRowSelect; }
    void SetRowSelect(bool Value);
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool Value);
    bool GridLines() const { return FGridLines; }
    void SetGridLines(bool Value);
    bool ShowColumnHeaders() const { return FShowColumnHeaders; }
    void SetShowColumnHeaders(bool Value);
    bool ColumnClick = true; // header buttons press and report OnColumnClick
    bool ReadOnly = false;
    bool HotTrack = false;
    // Rows are drawn by OnDrawItem (the custom-draw hooks are not called).
    bool OwnerDraw = false;
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);

    // Sorting: with SortType other than stNone the list keeps itself
    // sorted (stText: by captions, stData: when Data changes, stBoth:
    // both), through OnCompare when set, else captions compared as the
    // platform's plain text comparison. Sorts are stable.
    TSortType SortType() const { return FSortType; }
    void SetSortType(TSortType Value);
    bool AlphaSort();
    bool CustomSort(TLVSortProc SortProc, intptr_t Data);

    // The item whose icon or label (the whole row with RowSelect) is at (X, Y).
    TListItem *GetItemAt(int X, int Y);
    THitTests GetHitTestInfoAt(int X, int Y);
    TListItem *TopItem();
    int VisibleRowCount();
    void Scroll(int DX, int DY); // pixels; vertically in whole rows
    int ItemHeight();
    // The header window (class "SysHeader32"; null before the view has a window).
    win::HWND HeaderHandle() const { return FHeader; }
    int HeaderHeight() const;

    TLVSelectItemEvent OnSelectItem;
    TLVChangeEvent OnChange;
    TLVChangingEvent OnChanging;
    TLVDeletedEvent OnDeletion;
    TLVDeletedEvent OnInsert;
    TLVColumnClickEvent OnColumnClick;
    TLVCompareEvent OnCompare;
    TCustomDrawEvent OnCustomDraw;
    TLVCustomDrawItemEvent OnCustomDrawItem;
    TLVCustomDrawSubItemEvent OnCustomDrawSubItem;
    TLVDrawItemEvent OnDrawItem;
    TLVDrawColumnHeaderEvent OnDrawColumnHeader;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

    void WndProc(TMessage &Message) override;

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void KeyDown(win::WORD &Key, TShiftState Shift) override;
    void KeyPress(char &Key) override;
    void Notification(TComponent *AComponent, TOperation Operation) override;
    void Resize() override;
    virtual void ColClick(TListColumn *Column);
    virtual void DoSelectItem(TListItem *Item, bool Selected);
    virtual void Delete(TListItem *Item);
    virtual void InsertItem(TListItem *Item);

private:
    friend class TListItem;
    friend class TListItems;
    friend class TListColumn;
    friend class TListColumns;
    friend struct THeaderAccess;
    friend class TRowViewShared<TCustomListView>;
    int RowTop(int Index);
    int TotalColumnsWidth() const;
    TRect CellRect(int Row, int Column);
    bool DrawRow(int Index, const TRect &Clip); // false when a handler changed the items
    void ItemChanged(TListItem *Item, TItemChange Change);
    void ItemDeleting(TListItem *Item);
    void ColumnsChanged(TListColumn *Column);
    void SetItemSelected(TListItem *Item, bool Value);
    void DeselectOthers(TListItem *Keep);
    void SelectRange(int From, int To, bool Clear);
    void FocusAndSelect(int Index, TShiftState Shift);
    void EnsureVisible(int Index, bool PartialOK);
    void ScrollTo(int TopRow);
    void UpdateScrollBars();
    void ScrollMessage(int Bar, int Code);
    void OwnScrollBar(win::UINT Msg, int Code) { ScrollMessage(Msg == win::WM_VSCROLL ? 1 : 0, Code); }
    void ForgetHot();
    void Resort();
    bool DoSort(const TLVSortProc &Proc, intptr_t Data);
    void LayoutHeader();
    void PaintHeader(win::HDC Dc);
    void PaintEdge();
    bool Painting() const;
    int Compare(TListItem *A, TListItem *B, intptr_t Data);

    std::unique_ptr<TListColumns> FColumns;
    std::unique_ptr<TListItems> FItems;
    TCustomImageList *FSmallImages = nullptr;
    TCustomImageList *FLargeImages = nullptr;
    TCustomImageList *FStateImages = nullptr;
    TChangeLink FSmallLink, FLargeLink, FStateLink;
    TListItem *FFocused = nullptr;
    TListItem *FHot = nullptr;
    int FAnchor = -1; // where a shift-selection starts
    bool FMultiSelect = false;
    bool FRowSelect = false;
    bool FHideSelection = true;
    bool FGridLines = false;
    bool FShowColumnHeaders = true;
    TBorderStyle FBorderStyle = bsSingle;
    TSortType FSortType = stNone;
    int FTopRow = 0;
    int FScrollX = 0;
    int FPressedColumn = -1;
    int FSizingColumn = -1; // the column whose right edge the mouse drags
    int FSizingFrom = 0;    // where the drag started (header x) less the column's width then
    win::HWND FHeader = nullptr;
    bool FSorting = false;
    bool FDestroying = false;
    bool FSettingScroll = false;
    unsigned FGeneration = 0; // counts insertions, deletions and sorts
    TTypeAhead FTypeAhead;
    TRowViewShared<TCustomListView> FShared{*this};
};

class TListView : public TCustomListView
{
public:
    using TCustomListView::TCustomListView;
    VCL_CLASS(TListView)
};

} // namespace vcl

namespace win {

// The platform's header control messages and structures (the part the
// list view's header answers).
enum : UINT {
    HDM_FIRST = 0x1200,
    HDM_GETITEMCOUNT = HDM_FIRST + 0,
    HDM_GETITEMA = HDM_FIRST + 3,
    HDM_SETITEMA = HDM_FIRST + 4,
    HDM_LAYOUT = HDM_FIRST + 5,
    HDM_GETITEMRECT = HDM_FIRST + 7,
    LVM_FIRST = 0x1000,
    LVM_GETHEADER = LVM_FIRST + 31,
    LVM_GETITEMCOUNT = LVM_FIRST + 4,
    LVM_GETTOPINDEX = LVM_FIRST + 39,
    TVM_FIRST = 0x1100,
    TVM_GETCOUNT = TVM_FIRST + 5,
};
enum : UINT {
    HDI_WIDTH = 0x0001,
    HDI_TEXT = 0x0002,
    HDI_FORMAT = 0x0004,
    HDI_LPARAM = 0x0008,
    HDI_IMAGE = 0x0020,
};
enum : int {
    HDF_LEFT = 0x0000,
    HDF_RIGHT = 0x0001,
    HDF_CENTER = 0x0002,
    HDF_JUSTIFYMASK = 0x0003,
    HDF_IMAGE = 0x0800,
    HDF_STRING = 0x4000,
    HDF_OWNERDRAW = 0x8000,
};
struct HDITEMA
{
    UINT mask = 0;
    int cxy = 0;
    char *pszText = nullptr; // GBK; HDM_GETITEMA copies at most cchTextMax - 1 bytes
    void *hbm = nullptr;
    int cchTextMax = 0;
    int fmt = 0;
    LPARAM lParam = 0;
    int iImage = 0;
    int iOrder = 0;
};
struct HDLAYOUT
{
    RECT *prc = nullptr;
    WINDOWPOS *pwpos = nullptr;
};
// Notifications (WM_NOTIFY) the views send their parent window, and the
// header sends the list view: after the change they report, with the
// view's events. Tree items are named by their TTreeNode; list items by index.
enum : UINT {
    NM_CLICK = static_cast<UINT>(-2),
    NM_DBLCLK = static_cast<UINT>(-3),
    NM_RCLICK = static_cast<UINT>(-5),
    LVN_ITEMCHANGED = static_cast<UINT>(-101),
    LVN_DELETEITEM = static_cast<UINT>(-103),
    LVN_COLUMNCLICK = static_cast<UINT>(-108),
    HDN_ITEMCLICKA = static_cast<UINT>(-302),
    TVN_SELCHANGEDA = static_cast<UINT>(-402),
    TVN_ITEMEXPANDEDA = static_cast<UINT>(-406),
    TVN_DELETEITEMA = static_cast<UINT>(-409),
};
enum : UINT { TVE_COLLAPSE = 1, TVE_EXPAND = 2 };
enum : UINT { TVC_UNKNOWN = 0, TVC_BYMOUSE = 1, TVC_BYKEYBOARD = 2 };
enum : UINT { LVIF_STATE = 0x0008, LVIS_FOCUSED = 0x0001, LVIS_SELECTED = 0x0002 };
struct NMHDR
{
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};
struct TVITEMA
{
    UINT mask = 0;
    void *hItem = nullptr; // the vcl::TTreeNode
    UINT state = 0;
    UINT stateMask = 0;
    char *pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    int iSelectedImage = 0;
    int cChildren = 0;
    LPARAM lParam = 0; // the node's Data
};
struct NMTREEVIEWA
{
    NMHDR hdr;
    UINT action = 0;
    TVITEMA itemOld;
    TVITEMA itemNew;
    POINT ptDrag;
};
struct NMLISTVIEW
{
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0; // the item's Data
};
struct NMHEADERA
{
    NMHDR hdr;
    int iItem = -1;
    int iButton = 0;
    HDITEMA *pitem = nullptr;
};

// Header item rectangle, as the platform's macro sends it.
inline BOOL Header_GetItemRect(HWND Header, int Index, RECT *R)
{
    return static_cast<BOOL>(
        SendMessageA(Header, HDM_GETITEMRECT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(R)));
}
inline int Header_GetItemCount(HWND Header)
{
    return static_cast<int>(SendMessageA(Header, HDM_GETITEMCOUNT, 0, 0));
}
inline HWND ListView_GetHeader(HWND ListView)
{
    return reinterpret_cast<HWND>(SendMessageA(ListView, LVM_GETHEADER, 0, 0));
}

} // namespace win
