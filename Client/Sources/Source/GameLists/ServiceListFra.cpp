/*
 * Fills a tree with service catalogues and acts on clicks in it. OpenFrame hooks up the link-list
 * answer and builds the tree from the catalogues the game-list manager holds. Expanding a
 * catalogue sends a request with its id; the answer arrives through the event dispatcher in
 * OnGetSlLinkList, which finds the catalogue again by that id and hangs the links under it.
 */
#include "ServiceListFra.h"

#include "GameListHost.h"
#include "HvGameListMgr.h"
#include "SysDM.h"
#include "ZnNetBusiness.h"

// Keep this in upper case: TreeViewMouseUp upper-cases the address before searching it, so a
// lower-case letter here would never match.
const char *const ExchangeActionMarker = "{ACTION:SHOWEXCHANAGE}";

TServiceListFrame::TServiceListFrame(vcl::TComponent *AOwner)
    : TCatalogListFrame(AOwner, SysDataModule ? SysDataModule->ImageListService : nullptr)
{
}

TServiceListFrame::~TServiceListFrame() = default;

void TServiceListFrame::OpenFrame()
{
    TGameListFrameBase::OpenFrame();
    FEventDisper->OnGetSlLinkList = [this](int32_t R, uint32_t Id, const std::vector<zu::TServiceLinkBaseInfo> &L) {
        OnGetSlLinkList(R, Id, L);
    };
    BuildTree();
}

std::vector<zu::TWebGameCatalog> TServiceListFrame::Catalogs() const
{
    return zu::GameListMgr.GetSlCatalogs();
}

void TServiceListFrame::TreeViewExpanding(vcl::TObject *, vcl::TTreeNode *Node, bool &AllowExpansion)
{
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
    // An answer whose catalogue is not found in the tree is dropped.
    if (vcl::TTreeNode *n = FindCatalog(CatalogId, ntCatalog)) {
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
            if (vcl::UpperCase(r->Url).find(ExchangeActionMarker) != std::string::npos) {
                // Without a host the click does nothing; the marked address is not opened as a
                // page instead.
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
