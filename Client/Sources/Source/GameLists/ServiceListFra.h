// The service list, the fourth tab of the main window's game list: the
// service catalogues fetched at log-in, each loading its service links from
// the GameList server when first expanded. A click opens the service's web
// page in the home page; the service whose address carries the exchange
// marker opens the exchange dialog instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GameListTree.h"
#include "ZuGlobalST.h"

using TSVTreeNodeTypeMap = TTreeNodeTypeMap;

// The marker of the exchange service's address, matched in any letter case.
extern const char *const ExchangeActionMarker;

class TServiceListFrame : public TCatalogListFrame
{
public:
    // Node types (catalogues and placeholders: TCatalogListFrame).
    static constexpr int ntServiceLink = 2;

    explicit TServiceListFrame(vcl::TComponent *AOwner);
    ~TServiceListFrame() override;
    VCL_CLASS(TServiceListFrame)

    void OpenFrame() override;

    void TreeViewExpanding(vcl::TObject *Sender, vcl::TTreeNode *Node, bool &AllowExpansion) override;
    void TreeViewMouseUp(vcl::TObject *Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void OnGetSlLinkList(int32_t Result, uint32_t CatalogId, const std::vector<zu::TServiceLinkBaseInfo> &Links);

protected:
    bool IsLinkType(int Type) const override { return Type == ntServiceLink; }
    std::vector<zu::TWebGameCatalog> Catalogs() const override;
};
