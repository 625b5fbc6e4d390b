/*
 * Shows the service links as a tree of catalogs whose links are fetched when a catalog is
 * expanded. Opening the frame connects the answer handler and then builds the catalogs from the
 * game list manager. Expanding a catalog sends a request through the gateway, and the answer,
 * matched by catalog id, fills in the link nodes. A click opens the node's address, except for
 * links carrying the exchange marker, which go to the host's exchange dialog.
 */
#include "ServiceListFra.h"

#include "GameListHost.h"
#include "HvGameListMgr.h"
#include "SysDM.h"
#include "ZnNetBusiness.h"

// Compared with an upper-cased address, so it must stay in upper case or it would never match.
const char *const ExchangeActionMarker = "{ACTION:SHOWEXCHANAGE}";

TServiceListFrame::TServiceListFrame(vcl::TComponent *AOwner)
    : TGameListFrameBase(AOwner, SysDataModule ? SysDataModule->ImageListService : nullptr, false),
      ExpandTreeViewTimer(new vcl::TTimer(this))
{
    TreeView->OnExpanding = [this](vcl::TObject *S, vcl::TTreeNode *N, bool &A) { TreeViewExpanding(S, N, A); };
    TreeView->OnMouseUp = [this](vcl::TObject *S, vcl::TMouseButton B, vcl::TShiftState Sh, int X, int Y) {
        TreeViewMouseUp(S, B, Sh, X, Y);
    };
    TreeView->OnCustomDrawItem = [this](vcl::TCustomTreeView *S, vcl::TTreeNode *N, vcl::TCustomDrawState St,
                                        bool &D) { TreeViewCustomDrawItem(S, N, St, D); };
    // Off from the start; BuildTree and ExpandFlaggedCatalogs receive the timer.
    ExpandTreeViewTimer->SetEnabled(false);
    ExpandTreeViewTimer->SetOnTimer([this](vcl::TObject *S) { ExpandTreeViewTimerTimer(S); });
}

TServiceListFrame::~TServiceListFrame() = default;

void TServiceListFrame::OpenFrame()
{
    // The base goes first because FEventDisper is used right after it and must exist by then.
    TGameListFrameBase::OpenFrame();
    FEventDisper->OnGetSlLinkList = [this](int32_t R, uint32_t Id, const std::vector<zu::TServiceLinkBaseInfo> &L) {
        OnGetSlLinkList(R, Id, L);
    };
    BuildTree();
}

void TServiceListFrame::BuildTree()
{
    BuildCatalogTree(zu::GameListMgr.GetSlCatalogs(), ntCatalog, ntPlaceholder, ExpandTreeViewTimer);
}

void TServiceListFrame::ExpandTreeViewTimerTimer(vcl::TObject *)
{
    ExpandFlaggedCatalogs(ntCatalog, ExpandTreeViewTimer);
}

void TServiceListFrame::TreeViewExpanding(vcl::TObject *, vcl::TTreeNode *Node, bool &AllowExpansion)
{
    // Expansion is allowed whether or not a request goes out; the links arrive later through
    // OnGetSlLinkList.
    AllowExpansion = true;
    if (NodeType(Node) != ntCatalog || !RestartLoading(Node))
        return;
    if (auto *cat = NodeRecord<zu::TServiceLinkCatalog>(Node))
        if (zu::THvNetBusiness *gateway = ListGateway())
            gateway->SendGetSlLinkList(cat->Id);
}

void TServiceListFrame::OnGetSlLinkList(int32_t Result, uint32_t CatalogId,
                                        const std::vector<zu::TServiceLinkBaseInfo> &Links)
{
    // The node is looked up again by id instead of being kept from the request; an answer for a
    // catalog no longer in the tree is dropped.
    if (vcl::TTreeNode *n = FindCatalog(CatalogId, ntCatalog)) {
        // The callback captures by reference, so it may only run before this method returns.
        ListAnswer(n, Result, [&] {
            for (const zu::TServiceLinkBaseInfo &link : Links)
                AddNode(n, ntServiceLink, link.Name, CopyRecord(link), int(link.ImageIndex));
        });
    }
}

void TServiceListFrame::TreeViewMouseUp(vcl::TObject *, vcl::TMouseButton Button, vcl::TShiftState, int, int)
{
    vcl::TTreeNode *node = TakeClickedNode(Button);
    if (!node)
        return;
    switch (NodeType(node)) {
    case ntCatalog:
        if (auto *r = NodeRecord<zu::TServiceLinkCatalog>(node))
            OpenListAddress(r->Url);
        break;
    case ntServiceLink:
        if (auto *r = NodeRecord<zu::TServiceLinkBaseInfo>(node)) {
            // Only the copy used for the search is upper-cased, so the marker matches in any case
            // and anywhere in the address, while OpenListAddress gets the address unchanged.
            if (vcl::UpperCase(r->Url).find(ExchangeActionMarker) != std::string::npos) {
                if (GameListHost)
                    GameListHost->ShowExchangeDialog(0, true);
            } else {
                OpenListAddress(r->Url);
            }
        }
        break;
    default:
        break;
    }
}

void TServiceListFrame::TreeViewCustomDrawItem(vcl::TCustomTreeView *Sender, vcl::TTreeNode *Node, vcl::TCustomDrawState, bool &)
{
    DrawCatalog(Sender, Node, ntCatalog);
}
