// The battle-game list, the first tab of the main window's game list: the
// battle games fetched at log-in under one root, each with its links and
// areas and the areas' live user counts. A game link opens in the home page;
// a double click on an area opens the battle hall page on its server (while
// the client holds no battle hall, it says so and stays where it is).
#pragma once

#include <cstdint>
#include <string>

#include "GameListTree.h"
#include "ZuGlobalST.h"
#include "vcl/ExtCtrls.h"

// What a double click on a battle area says while no battle hall exists.
inline constexpr char BattleHallMissingText[] = "对战大厅暂未开放，敬请期待！";

class TBattleGameListFrame : public TGameListFrameBase
{
public:
    // Node types.
    static constexpr int ntRoot = 1;
    static constexpr int ntGame = 3;
    static constexpr int ntArea = 4;
    static constexpr int ntGameLink = 5;

    explicit TBattleGameListFrame(vcl::TComponent *AOwner);
    ~TBattleGameListFrame() override;
    VCL_CLASS(TBattleGameListFrame)

    void OpenFrame() override;

    // Opens the first area node with this area id; nothing for an unknown id.
    void OpenGameById(uint32_t Id);

    vcl::TTimer *GetUserNumTimer;

    void TreeViewClick(vcl::TObject *Sender);
    void TreeViewDblClick(vcl::TObject *Sender);
    void TreeViewCustomDrawItem(vcl::TCustomTreeView *Sender, vcl::TTreeNode *Node, vcl::TCustomDrawState State,
                                bool &DefaultDraw);
    // Sender null: the request goes out at once (the main window's tab change).
    void GetUserNumTimerTimer(vcl::TObject *Sender);
    void OnGameListUserNumNotify(uint32_t Kind, const zu::TAreaUserNumInfoAry &Pairs);

protected:
    bool IsLinkType(int Type) const override { return Type == ntGameLink; }
    void BuildTree() override;

private:
    void EnterArea(vcl::TTreeNode *Node);
};
