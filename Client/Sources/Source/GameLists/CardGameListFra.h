// The card-game list, the second tab of the main window's game list: the
// card catalogue fetched at log-in as a tree of catalogues, links, games,
// game links and areas with the areas' live user counts. A click opens a
// web page in the home page, starts a game's version check, or enters an
// area through the main window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "GameListTree.h"
#include "ZuGlobalST.h"
#include "vcl/ExtCtrls.h"

// The game whose nodes blink between red and blue.
extern const char *const HighlightedCardGameKey;

class TCardGameListFrame : public TGameListFrameBase
{
public:
    // Node types.
    static constexpr int ntCatalog = 1;
    static constexpr int ntCatalogLink = 2;
    static constexpr int ntGame = 4;
    static constexpr int ntGameLink = 5;
    static constexpr int ntArea = 6;

    explicit TCardGameListFrame(vcl::TComponent *AOwner);
    ~TCardGameListFrame() override;
    VCL_CLASS(TCardGameListFrame)

    void OpenFrame() override;

    // Selects and opens the last area node with this id; False when none.
    bool SelectArea(uint32_t AreaId);

    vcl::TTimer *GetUserNumTimer;
    vcl::TTimer *UpdateIconTimer;
    vcl::TTimer *ExpandTreeViewTimer;

    void TreeViewMouseUp(vcl::TObject *Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    void TreeViewDblClick(vcl::TObject *Sender);
    void TreeViewCustomDrawItem(vcl::TCustomTreeView *Sender, vcl::TTreeNode *Node, vcl::TCustomDrawState State,
                                bool &DefaultDraw);
    // Sender null: the request goes out at once (the main window's tab change).
    void GetUserNumTimerTimer(vcl::TObject *Sender);
    void UpdateIconTimerTimer(vcl::TObject *Sender);
    void ExpandTreeViewTimerTimer(vcl::TObject *Sender);
    void OnGameListUserNumNotify(uint32_t Kind, const zu::TAreaUserNumInfoAry &Pairs);

    // 0: red, 1: blue.
    static int BlinkIndex();
    static void ResetBlinkIndex();

protected:
    bool IsLinkType(int Type) const override { return Type == ntCatalogLink || Type == ntGameLink; }
    void BuildTree() override;

private:
    // A click on a game or an area (and SelectArea): the version check of
    // games of kind 1 and 2, then the area's room page.
    void OpenNode(vcl::TTreeNode *Node);
    // The selection goes back to the area (or game) the list opened last,
    // when a click on another was refused while that one still loads (and
    // again once the click's button is released, which selects too).
    void RefuseClick();
    void SelectOpenedNode();
    bool FClickRefused = false;
    bool FOpenedOne = false;
    uint32_t FOpenedAreaId = 0; // 0: a game node
    std::string FOpenedGameKey, FOpenedGameName;
};
