/*
 * Shows web games as a tree that is filled level by level: catalogues first, then a catalogue's
 * links and game types, then a type's games. OpenFrame hooks up both answers and builds the
 * catalogue level; each later level is requested by id in TreeViewExpanding and added by the
 * matching OnGet method. Requests and answers are tied together only by that id, so an answer
 * looks up its nodes afresh.
 */
#include "WebGameListFra.h"

#include "HvGameListMgr.h"
#include "SysDM.h"
#include "ZnNetBusiness.h"

TWebGameListFrame::TWebGameListFrame(vcl::TComponent *AOwner)
    : TCatalogListFrame(AOwner, SysDataModule ? SysDataModule->ImageListWeb : nullptr)
{
}

TWebGameListFrame::~TWebGameListFrame() = default;

void TWebGameListFrame::OpenFrame()
{
    TGameListFrameBase::OpenFrame();
    FEventDisper->OnGetWbTypeList = [this](int32_t R, uint32_t Id, const std::vector<zu::TWebGameType> &T,
                                           const std::vector<zu::TWebGameCatalogLink> &L) {
        OnGetWbTypeList(R, Id, T, L);
    };
    FEventDisper->OnGetWbGameList = [this](int32_t R, uint32_t Id, const std::vector<zu::TWebGameBaseInfo> &G) {
        OnGetWbGameList(R, Id, G);
    };
    BuildTree();
}

std::vector<zu::TWebGameCatalog> TWebGameListFrame::Catalogs() const
{
    return zu::GameListMgr.GetWbCatalogs();
}

void TWebGameListFrame::TreeViewExpanding(vcl::TObject *, vcl::TTreeNode *Node, bool &AllowExpansion)
{
    AllowExpansion = true;
    int type = NodeType(Node);
    // The type is tested first, so RestartLoading is called just for the two kinds of node that
    // have a level to fetch; when it returns false, no request goes out.
    if ((type != ntCatalog && type != ntGameType) || !RestartLoading(Node))
        return;
    zu::THvNetBusiness *gateway = ListGateway();
    if (!gateway)
        return;
    if (type == ntCatalog) {
        if (auto *cat = NodeRecord<zu::TWebGameCatalog>(Node))
            gateway->SendGetWbTypeList(cat->Id);
    } else if (auto *t = NodeRecord<zu::TWebGameType>(Node)) {
        gateway->SendGetWbGameList(t->TypeId);
    }
}

void TWebGameListFrame::OnGetWbTypeList(int32_t Result, uint32_t CatalogId, const std::vector<zu::TWebGameType> &Types,
                                        const std::vector<zu::TWebGameCatalogLink> &Links)
{
    if (vcl::TTreeNode *n = FindCatalog(CatalogId, ntCatalog)) {
        ListAnswer(n, Result, [&] {
            // Links go in ahead of the types and all use picture 3, while each type brings its own
            // image index.
            for (const zu::TWebGameCatalogLink &link : Links)
                AddNode(n, ntCatalogLink, link.Name, CopyRecord(link), 3);
            for (const zu::TWebGameType &type : Types) {
                vcl::TTreeNode *tn =
                    AddNode(n, ntGameType, vcl::Format("%s", type.Name), CopyRecord(type), int(type.ImageIndex));
                // A tree node without children cannot be expanded, so this child is what lets
                // TreeViewExpanding run for the type and ask for its games.
                AddPlaceholder(tn, ntPlaceholder);
            }
        });
    }
}

void TWebGameListFrame::OnGetWbGameList(int32_t Result, uint32_t TypeId, const std::vector<zu::TWebGameBaseInfo> &Games)
{
    // every type node of that id, taken before the answer deletes placeholders
    std::vector<vcl::TTreeNode *> targets;
    // The answer names a type, not the node that asked. If type 7 stands under two catalogues,
    // expanding it in one fills it in both. The nodes are gathered first because filling them
    // changes the tree being walked.
    for (vcl::TTreeNode *n : AllNodes(TreeView))
        if (auto *type = NodeRecord<zu::TWebGameType>(n); type && NodeType(n) == ntGameType && type->TypeId == TypeId)
            targets.push_back(n);
    for (vcl::TTreeNode *n : targets) {
        ListAnswer(n, Result, [&] {
            for (const zu::TWebGameBaseInfo &game : Games)
                AddNode(n, ntWebGame, game.Name, CopyRecord(game), int(game.ImageIndex));
        });
    }
}

void TWebGameListFrame::TreeViewMouseUp(vcl::TObject *, vcl::TMouseButton Button, vcl::TShiftState, int, int)
{
    vcl::TTreeNode *node = TakeClickedNode(Button);
    if (!node)
        return;
    switch (NodeType(node)) {
    case ntCatalog:
        if (auto *r = NodeRecord<zu::TWebGameCatalog>(node))
            OpenListAddress(r->Url);
        break;
    case ntCatalogLink:
        if (auto *r = NodeRecord<zu::TWebGameCatalogLink>(node))
            OpenListAddress(r->Url);
        break;
    case ntGameType:
        if (auto *r = NodeRecord<zu::TWebGameType>(node))
            OpenListAddress(r->Url);
        break;
    case ntWebGame:
        if (auto *r = NodeRecord<zu::TWebGameBaseInfo>(node))
            OpenListAddress(r->Url);
        break;
    default:
        break;
    }
}
