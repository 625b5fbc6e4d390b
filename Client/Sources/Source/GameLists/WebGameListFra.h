// The web-game list, the third tab of the main window's game list: the
// web-game catalogues fetched at log-in, each loading its links and game
// types from the GameList server when first expanded, and each type its
// games. A click opens the item's web page in the home page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GameListTree.h"
#include "ZuGlobalST.h"

using TWGTreeNodeTypeMap = TTreeNodeTypeMap;

class TWebGameListFrame : public TCatalogListFrame
{
public:
    // Node types (catalogues and placeholders: TCatalogListFrame).
    static constexpr int ntCatalogLink = 2;
    static constexpr int ntGameType = 4;
    static constexpr int ntWebGame = 5;

    explicit TWebGameListFrame(vcl::TComponent *AOwner);
    ~TWebGameListFrame() override;
    VCL_CLASS(TWebGameListFrame)

    void OpenFrame() override;

    void TreeViewExpanding(vcl::TObject *Sender, vcl::TTreeNode *Node, bool &AllowExpansion) override;
    void TreeViewMouseUp(vcl::TObject *Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void OnGetWbTypeList(int32_t Result, uint32_t CatalogId, const std::vector<zu::TWebGameType> &Types,
                         const std::vector<zu::TWebGameCatalogLink> &Links);
    void OnGetWbGameList(int32_t Result, uint32_t TypeId, const std::vector<zu::TWebGameBaseInfo> &Games);

protected:
    bool IsLinkType(int Type) const override { return Type == ntCatalogLink || Type == ntWebGame; }
    std::vector<zu::TWebGameCatalog> Catalogs() const override;
};
