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
#include "vcl/ExtCtrls.h"

using TWGTreeNodeTypeMap = TTreeNodeTypeMap;

class TWebGameListFrame : public TGameListFrameBase
{
public:
    // Node types.
    static constexpr int ntCatalog = 1;
    static constexpr int ntCatalogLink = 2;
    static constexpr int ntPlaceholder = 3;
    static constexpr int ntGameType = 4;
    static constexpr int ntWebGame = 5;

    explicit TWebGameListFrame(vcl::TComponent *AOwner);
    ~TWebGameListFrame() override;
    std::string ClassName() const override { return "TWebGameListFrame"; }

    void OpenFrame() override;

    vcl::TTimer *ExpandTreeViewTimer;

    void TreeViewExpanding(vcl::TObject *Sender, vcl::TTreeNode *Node, bool &AllowExpansion);
    void TreeViewMouseUp(vcl::TObject *Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    void TreeViewCustomDrawItem(vcl::TCustomTreeView *Sender, vcl::TTreeNode *Node, vcl::TCustomDrawState State,
                                bool &DefaultDraw);
    void ExpandTreeViewTimerTimer(vcl::TObject *Sender);
    void OnGetWbTypeList(int32_t Result, uint32_t CatalogId, const std::vector<zu::TWebGameType> &Types,
                         const std::vector<zu::TWebGameCatalogLink> &Links);
    void OnGetWbGameList(int32_t Result, uint32_t TypeId, const std::vector<zu::TWebGameBaseInfo> &Games);

protected:
    bool IsLinkType(int Type) const override { return Type == ntCatalogLink || Type == ntWebGame; }
    void BuildTree() override;
};
