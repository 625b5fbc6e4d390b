/*
 * Shows the battle games with their links and areas as a tree and lets the user open a link or
 * enter an area. BuildTree fills the tree from zu::GameListMgr, and the draw handler keeps the
 * user counts in the node texts current. A double-click and OpenGameById both end in EnterArea,
 * which checks the host's state before it swaps pages. Count notifications update the node
 * records, the manager and the host's online total.
 */
#include "BattleGameListFra.h"

#include "ClientUtils.h"
#include "GameListHost.h"
#include "HvGameListMgr.h"
#include "MsgBox.h"
#include "SysDM.h"
#include "ZnNetBusiness.h"
#include "ZuPubUtils.h"

TBattleGameListFrame::TBattleGameListFrame(vcl::TComponent *AOwner)
    : TGameListFrameBase(AOwner, SysDataModule ? SysDataModule->ImageListBattle : nullptr, true),
      GetUserNumTimer(new vcl::TTimer(this))
{
    TreeView->OnClick = [this](vcl::TObject *S) { TreeViewClick(S); };
    TreeView->OnDblClick = [this](vcl::TObject *S) { TreeViewDblClick(S); };
    TreeView->OnCustomDrawItem = [this](vcl::TCustomTreeView *S, vcl::TTreeNode *N, vcl::TCustomDrawState St, bool &D) {
        TreeViewCustomDrawItem(S, N, St, D);
    };
    // The timer is made switched off with a period of 10 seconds; the frame is its owner, so the
    // destructor has nothing to free.
    GetUserNumTimer->SetEnabled(false);
    GetUserNumTimer->SetInterval(10000);
    GetUserNumTimer->SetOnTimer([this](vcl::TObject *S) { GetUserNumTimerTimer(S); });
}

TBattleGameListFrame::~TBattleGameListFrame() = default;

void TBattleGameListFrame::OpenFrame()
{
    TGameListFrameBase::OpenFrame();
    // FEventDisper must exist once the base class has opened the frame. The handler holds a bare
    // this, so it must not be called after the frame is gone.
    FEventDisper->OnGameListUserNumNotify = [this](uint32_t Kind, const zu::TAreaUserNumInfoAry &Pairs) {
        OnGameListUserNumNotify(Kind, Pairs);
    };
    BuildTree();
}

void TBattleGameListFrame::BuildTree()
{
    if (!FNodeTypeMap)
        return;
    // Declared outside the lambda so that the root can be expanded after the rebuild is over.
    vcl::TTreeNode *root = nullptr;
    RebuildTree([&] {
        const zu::THvGameListMgr &mgr = zu::GameListMgr;
        root = AddNode(nullptr, ntRoot, BattleListRootText, nullptr, 0);
        for (const zu::TBattleGameInfo &game : mgr.GetBtGameInfoList()) {
            // Each node type goes with one record type, and NodeRecord reads the record back by
            // that type elsewhere in this code. A change to a pairing here has to be made in the
            // readers too.
            vcl::TTreeNode *gn = AddNode(root, ntGame, game.GameName, CopyRecord(game), int(game.ImageIndex));
            for (const zu::TBattleGameLink &link : mgr.GetBtGameLinks(game.GameId))
                AddNode(gn, ntGameLink, link.Text, CopyRecord(link), 3);
            // This count is only the starting text; drawing the node replaces it with the form
            // from GetUserCountText.
            for (const zu::TBattleAreaInfo &area : mgr.GetBtGameAreas(game.GameId))
                AddNode(gn, ntArea, vcl::Format("%s (%d)", area.AreaName, area.UserCount), CopyRecord(area), 2);
        }
    });
    root->Expand(false);
}

void TBattleGameListFrame::TreeViewCustomDrawItem(vcl::TCustomTreeView *Sender, vcl::TTreeNode *Node,
                                                  vcl::TCustomDrawState, bool &)
{
    vcl::TCanvas *c = Sender->Canvas();
    // Setting a node's text makes the tree repaint it, so writing the same text at each draw would
    // keep the repainting going.
    auto setText = [&](const std::string &Text) {
        if (Node->Text() != Text)
            Node->SetText(Text);
    };
    if (Node->AbsoluteIndex() == 0) {
        c->Font()->SetSize(9);
        c->Font()->SetStyle(vcl::TFontStyles{vcl::fsBold});
    }
    switch (NodeType(Node)) {
    case ntArea:
        if (auto *area = NodeRecord<zu::TBattleAreaInfo>(Node)) {
            uint8_t mode = area->UserCountMode;
            setText(vcl::Format("%s (%s)", area->AreaName,
                                zu::GetUserCountText(int32_t(area->UserCount), mode, area->UserCountLabels)));
        }
        break;
    case ntGame:
        // Only games with Flag 1 get a count, summed up by the manager: 12 users add "(12人)" to
        // the name, and 0 leaves the name alone.
        if (auto *game = NodeRecord<zu::TBattleGameInfo>(Node); game && game->Flag == 1) {
            int64_t count = zu::GameListMgr.GetBtGameUserNum(game->GameId);
            setText(count >= 1 ? vcl::Format("%s (%d人)", game->GameName, count) : game->GameName);
        }
        break;
    default:
        break;
    }
}

void TBattleGameListFrame::TreeViewClick(vcl::TObject *)
{
    // The selection is brought to the cursor first, since the lines below act on the selected
    // node. Links open on a single click; areas need a double-click.
    SelectTreeNodeAtCursor(TreeView);
    vcl::TTreeNode *node = TreeView->Selected();
    if (node && NodeType(node) == ntGameLink)
        if (auto *link = NodeRecord<zu::TBattleGameLink>(node))
            OpenListAddress(link->Url);
}

void TBattleGameListFrame::TreeViewDblClick(vcl::TObject *)
{
    if (vcl::TTreeNode *node = TreeView->Selected())
        EnterArea(node);
}

void TBattleGameListFrame::EnterArea(vcl::TTreeNode *Node)
{
    if (NodeType(Node) != ntArea)
        return;
    const zu::TBattleAreaInfo *area = NodeRecord<zu::TBattleAreaInfo>(Node);
    if (!area)
        return;
    TBattleAreaLogin login;
    login.Server = area->ServerHost;
    login.Port = area->ServerPort;
    login.SecondId = area->GameId;
    login.AreaId = area->AreaId;
    login.AreaName = area->AreaName;
    // Areas are added under their game, so the parent holds the game's record; without one
    // GameName stays empty.
    if (auto *game = NodeRecord<zu::TBattleGameInfo>(Node->Parent()))
        login.GameName = game->GameName;
    IGameListHost *host = GameListHost;
    if (!host)
        return;
    // An open progress page means data is still being fetched, so a second entry is turned away
    // before anything changes.
    if (host->IsProgressPageOpen()) {
        const TPageWait wait(host->ProgressPage());
        MsgDlg("正在获取数据中，请等待数据获取完毕再切换区域", vcl::mtInformation, vcl::MsgDlgButton(vcl::mbOK), 0, 0);
        return;
    }
    std::string server, hallArea;
    uint16_t port = 0;
    // The hall counts as the same when server and port match; its page is then brought to the
    // front without a new log-in.
    if (host->GetBattleHall(server, port, hallArea) && server == login.Server && port == login.Port) {
        host->ShowPage(PageBattleHall, vcl::Format(" 对战大厅-%s ", hallArea), true);
        return;
    }
    // This test and the next come before the first ClosePage, so a refusal leaves the current
    // pages as they are.
    if (!host->CanOpenBattleHall()) {
        MsgDlg(BattleHallMissingText, vcl::mtInformation, vcl::MsgDlgButton(vcl::mbOK), 0, 0);
        return;
    }
    if (!host->CanLeaveCurrentArea())
        return;
    host->ClosePage(PageCardRoom);
    host->ClosePage(PageBattleHall);
    // The progress page must be there before its hint image is set, as the main window's host
    // ignores the image without one. OpenBattleHall comes last because that host may close the
    // progress page again.
    host->ShowPage(PageProgress, " 正在获取数据 ", true);
    host->SetProgressHintImage("LoggingServer");
    host->OpenBattleHall(login);
}

// Id is compared with the area's AreaId. The first match is unfolded, selected and entered; an
// unknown Id does nothing.
void TBattleGameListFrame::OpenGameById(uint32_t Id)
{
    for (vcl::TTreeNode *n : AllNodes(TreeView))
        if (NodeType(n) == ntArea)
            if (auto *a = NodeRecord<zu::TBattleAreaInfo>(n); a && a->AreaId == Id) {
                ExpandAncestors(n);
                TreeView->SetSelected(n);
                EnterArea(n);
                return;
            }
}

void TBattleGameListFrame::GetUserNumTimerTimer(vcl::TObject *Sender)
{
    RequestUserNums(Sender, GetUserNumTimer, 0);
}

void TBattleGameListFrame::OnGameListUserNumNotify(uint32_t Kind, const zu::TAreaUserNumInfoAry &Pairs)
{
    if (Kind != 0)
        return;
    int64_t total = TakeUserNums<zu::TBattleAreaInfo>(Pairs, ntArea, true);
    zu::GameListMgr.SetBtAreaUserNums(Pairs);
    // Repainting comes after the records and the manager have the new numbers, because the draw
    // handler reads both to write the node texts.
    TreeView->Invalidate();
    // The sum is passed as 64 bits; the main window's host limits it to 0 .. INT32_MAX.
    if (GameListHost)
        GameListHost->SetBattleOnlineCount(total + zu::GameListMgr.GetBtTotalUserCount());
}
