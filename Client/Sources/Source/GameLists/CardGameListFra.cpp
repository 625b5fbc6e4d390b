/*
 * Shows the card catalogue held by zu::GameListMgr as a tree and turns clicks into web pages or
 * room entries through GameListHost. BuildTree gives each node a type and a record, which drawing,
 * clicks and searches read back. One click takes two paths: OnClick ends in OpenNode, which starts
 * games and areas, while the button's release opens the web address of a catalogue, game or link.
 * OpenNode notes what it opened, and a refused click puts the selection back to that.
 */
#include "CardGameListFra.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "ClientUtils.h"
#include "GameListHost.h"
#include "HvConfigMgr.h"
#include "HvGameListMgr.h"
#include "MsgBox.h"
#include "SysDM.h"
#include "ZnNetBusiness.h"
#include "ZuPubUtils.h"

const char *const HighlightedCardGameKey = "{0003F192-C0B5-4C0B-9176-6DB5296ED6E0}";

namespace {

const vcl::TColor HotBrush = 0xB7EFFF;
const vcl::TColor SelectedBrush = 0x6FCAFF;
const vcl::TColor BlinkColors[2] = {0x0000FF, 0xFF0000};

// Shared by all frames of this class. ResetBlinkIndex and the icon timer write it, and only with 0
// or 1, so it can index BlinkColors unchecked.
int BlinkIdx = 0;

void Inform(const std::string &Text)
{
    MsgDlg(Text, vcl::mtInformation, vcl::MsgDlgButton(vcl::mbOK), 0, 0);
}

} // namespace

TCardGameListFrame::TCardGameListFrame(vcl::TComponent *AOwner)
    : TGameListFrameBase(AOwner, SysDataModule ? SysDataModule->ImageListCard : nullptr, true),
      GetUserNumTimer(new vcl::TTimer(this)), UpdateIconTimer(new vcl::TTimer(this)),
      ExpandTreeViewTimer(new vcl::TTimer(this))
{
    TreeView->OnMouseUp = [this](vcl::TObject *S, vcl::TMouseButton B, vcl::TShiftState Sh, int X, int Y) {
        TreeViewMouseUp(S, B, Sh, X, Y);
    };
    // A single click is wired to the method named for double clicks, so one click opens a game or
    // an area.
    TreeView->OnClick = [this](vcl::TObject *S) { TreeViewDblClick(S); };
    TreeView->OnCustomDrawItem = [this](vcl::TCustomTreeView *S, vcl::TTreeNode *N, vcl::TCustomDrawState St, bool &D) {
        TreeViewCustomDrawItem(S, N, St, D);
    };
    GetUserNumTimer->SetEnabled(false);
    GetUserNumTimer->SetInterval(10000);
    GetUserNumTimer->SetOnTimer([this](vcl::TObject *S) { GetUserNumTimerTimer(S); });
    UpdateIconTimer->SetInterval(500);
    UpdateIconTimer->SetOnTimer([this](vcl::TObject *S) { UpdateIconTimerTimer(S); });
    ExpandTreeViewTimer->SetEnabled(false);
    ExpandTreeViewTimer->SetOnTimer([this](vcl::TObject *S) { ExpandTreeViewTimerTimer(S); });
}

TCardGameListFrame::~TCardGameListFrame() = default;

void TCardGameListFrame::OpenFrame()
{
    TGameListFrameBase::OpenFrame();
    FEventDisper->OnGameListUserNumNotify = [this](uint32_t Kind, const zu::TAreaUserNumInfoAry &Pairs) {
        OnGameListUserNumNotify(Kind, Pairs);
    };
    BuildTree();
}

int TCardGameListFrame::BlinkIndex()
{
    return BlinkIdx;
}

void TCardGameListFrame::ResetBlinkIndex()
{
    BlinkIdx = 0;
}

// AddNode's last argument is the image index: links take 3 and areas 2, while catalogues and games
// bring their own. The tree is left closed here; the expand timer opens it later.
void TCardGameListFrame::BuildTree()
{
    if (!FNodeTypeMap)
        return;
    RebuildTree([this] {
        const zu::THvGameListMgr &mgr = zu::GameListMgr;
        for (const zu::TCardCatalog &cat : mgr.GetCdCatalogs()) {
            if (cat.CatalogId == zu::OwnGameListCatalogId && !mgr.HasUserGames)
                continue;
            vcl::TTreeNode *cn = AddNode(nullptr, ntCatalog, cat.Name, CopyRecord(cat), int(cat.ImageIndex));
            for (const zu::TCardCatalogLink &link : mgr.GetCdCatalogLinks(cat.CatalogId))
                AddNode(cn, ntCatalogLink, link.Text, CopyRecord(link), 3);
            for (const zu::TCardGameInfo &game : mgr.GetCdCatalogGames(cat.CatalogId)) {
                vcl::TTreeNode *gn = AddNode(cn, ntGame, game.Name, CopyRecord(game), int(game.ImageIndex));
                for (const zu::TCardGameLink &link : mgr.GetCdGameLinks(game.Key))
                    AddNode(gn, ntGameLink, link.Text, CopyRecord(link), 3);
                for (const zu::TCardAreaInfo &area : mgr.GetCdGameAreas(game.Key))
                    AddNode(gn, ntArea, area.AreaName, CopyRecord(area), 2);
            }
        }
    });
    ExpandTreeViewTimer->SetEnabled(true);
}

void TCardGameListFrame::ExpandTreeViewTimerTimer(vcl::TObject *)
{
    // Disabled before anything can return or throw, so one BuildTree leads to one expansion.
    ExpandTreeViewTimer->SetEnabled(false);
    try {
        vcl::TTreeNodes *items = TreeView->Items();
        if (items->Count() == 0)
            return;
        items->GetFirstNode()->Expand(false);
        for (vcl::TTreeNode *n : AllNodes(TreeView))
            if (NodeType(n) == ntCatalog)
                n->Expand(false);
        items->Item(items->Count() - 1)->Expand(false);
    } catch (...) {
        // the tree stays as it is
    }
}

// Sets up the canvas and leaves DefaultDraw alone, so the tree still paints the node. Selected is
// tested after hot, so its brush wins when both hold. An area's configured colour comes last and
// replaces even the black of a selected node.
void TCardGameListFrame::TreeViewCustomDrawItem(vcl::TCustomTreeView *Sender, vcl::TTreeNode *Node,
                                                vcl::TCustomDrawState State, bool &)
{
    vcl::TCanvas *c = Sender->Canvas();
    bool selected = (State & vcl::cdsSelected) != 0;
    if (State & vcl::cdsHot)
        c->Brush()->SetColor(HotBrush);
    if (selected) {
        c->Brush()->SetColor(SelectedBrush);
        c->Font()->SetColor(vcl::clBlack);
    }
    c->Font()->SetStyle(vcl::TFontStyles());
    if (!selected)
        c->Font()->SetColor(vcl::clBlack);
    auto setText = [&](const std::string &Text) {
        // SetText can make the control repaint the node; without this test each drawing could
        // bring on the next one.
        if (Node->Text() != Text)
            Node->SetText(Text);
    };
    const vcl::TFontStyles bold{vcl::fsBold};
    switch (NodeType(Node)) {
    case ntCatalog:
        if (auto *cat = NodeRecord<zu::TCardCatalog>(Node)) {
            c->Font()->SetStyle(bold);
            setText(cat->Name);
        }
        break;
    case ntGame:
        if (auto *game = NodeRecord<zu::TCardGameInfo>(Node); game && (game->Kind == 1 || game->Kind == 2)) {
            setText(game->Name);
            if (game->Key == HighlightedCardGameKey) {
                c->Font()->SetStyle(bold);
                if (!selected)
                    c->Font()->SetColor(BlinkColors[BlinkIdx]);
            }
        }
        break;
    case ntArea:
        if (auto *area = NodeRecord<zu::TCardAreaInfo>(Node)) {
            uint8_t mode = area->UserCountMode;
            setText(vcl::Format("%s (%s)", area->AreaName,
                                zu::GetUserCountText(int32_t(area->UserCount), mode, area->UserCountLabels)));
            TCardAreaColor color;
            if (UIConfigMgr)
                UIConfigMgr->GetCardAreaColor(int32_t(area->AreaId), color);
            if (color.IsBold)
                c->Font()->SetStyle(bold);
            c->Font()->SetColor(vcl::TColor(color.Color));
        }
        break;
    default:
        break;
    }
}

void TCardGameListFrame::UpdateIconTimerTimer(vcl::TObject *)
{
    for (vcl::TTreeNode *n : AllNodes(TreeView))
        if (NodeType(n) == ntGame)
            if (auto *game = NodeRecord<zu::TCardGameInfo>(n); game && game->Key == HighlightedCardGameKey) {
                // One flip per tick, then return: with two highlighted nodes, a flip for each
                // would go 0, 1, 0 and the colour would never change.
                BlinkIdx = BlinkIdx == 0 ? 1 : 0;
                TreeView->Invalidate();
                return;
            }
}

void TCardGameListFrame::TreeViewMouseUp(vcl::TObject *, vcl::TMouseButton Button, vcl::TShiftState, int, int)
{
    // The button's release selects the node under the pointer; after a
    // refused click the selection goes back to what still loads.
    struct TAfterRefusal
    {
        TCardGameListFrame *Frame;
        bool Refused;
        // As a destructor this runs on every return below, also when no node was clicked. The flag
        // is already cleared, so one refusal restores the selection once.
        ~TAfterRefusal()
        {
            if (Refused)
                Frame->SelectOpenedNode();
        }
    } afterRefusal{this, std::exchange(FClickRefused, false)};
    vcl::TTreeNode *node = TakeClickedNode(Button);
    if (!node)
        return;
    // OpenListAddress can lead to a changed tree, so neither node nor r may be read after it. The
    // test below the switch merely compares pointers before node is used again.
    switch (NodeType(node)) {
    case ntCatalog:
        if (auto *r = NodeRecord<zu::TCardCatalog>(node))
            OpenListAddress(r->Url);
        break;
    case ntCatalogLink:
        if (auto *r = NodeRecord<zu::TCardCatalogLink>(node))
            OpenListAddress(r->Url);
        break;
    case ntGame:
        if (auto *r = NodeRecord<zu::TCardGameInfo>(node))
            OpenListAddress(r->Url);
        break;
    case ntGameLink:
        if (auto *r = NodeRecord<zu::TCardGameLink>(node))
            OpenListAddress(r->Url);
        break;
    default:
        break;
    }
    // the home page may have changed the tree meanwhile
    if (node == FLastClickNode)
        node->Expand(false);
}

void TCardGameListFrame::TreeViewDblClick(vcl::TObject *)
{
    // A click on empty space can leave an older node selected; the cursor test keeps that node
    // from being opened again.
    if (TreeView->Selected() && NodeAtCursor(TreeView))
        OpenNode(TreeView->Selected());
}

// Checks first, then notes the target, then acts. An area node takes its game from its parent; a
// game node has no area and so does not reach EnterRoomPage.
void TCardGameListFrame::OpenNode(vcl::TTreeNode *Node)
{
    int type = NodeType(Node);
    if (type != ntGame && type != ntArea)
        return;
    vcl::TTreeNode *gameNode = type == ntGame ? Node : Node->Parent();
    const zu::TCardGameInfo *gameRec = NodeRecord<zu::TCardGameInfo>(gameNode);
    if (!gameRec)
        return;
    // copies: a message box turns the message loop, which may rebuild the tree
    const zu::TCardGameInfo game = *gameRec;
    std::optional<zu::TCardAreaInfo> area;
    if (type == ntArea)
        if (auto *a = NodeRecord<zu::TCardAreaInfo>(Node))
            area = *a;
    std::string caption;
    if (auto *cat = NodeRecord<zu::TCardCatalog>(gameNode->Parent()))
        caption = cat->Name;
    IGameListHost *host = GameListHost;
    if (!host)
        return;
    if (game.Kind == 1 || game.Kind == 2) {
        if (host->IsProgressPageOpen()) {
            // Comes before the box, whose message loop may already deliver the button's release:
            // by then the flag must be set.
            RefuseClick();
            const TPageWait wait(host->ProgressPage());
            Inform("正在获取数据中，请等待数据获取完毕再切换区域");
            return;
        }
        if (host->IsGameUpdateBusy()) {
            RefuseClick();
            Inform("升级操作正在进行中，请等待操作完成后再切换区域！");
            return;
        }
    }
    // Written only after the busy checks have passed, so a refused click leaves the earlier target
    // in place for SelectOpenedNode.
    FOpenedOne = true;
    FOpenedAreaId = area ? area->AreaId : 0;
    FOpenedGameKey = game.Key;
    FOpenedGameName = game.Name;
    if (game.Kind == 1 || game.Kind == 2) {
        host->ClearEnterRoomInfo();
        // True ends the work here without EnterRoomPage. The area pointer refers to this method's
        // local copy and is valid only until OpenNode returns; it is null for a game node.
        if (host->CheckCardGameVersion(caption, game, area ? &*area : nullptr))
            return;
    }
    if (area)
        host->EnterRoomPage(caption, game, *area);
}

void TCardGameListFrame::RefuseClick()
{
    FClickRefused = true;
    SelectOpenedNode();
}

void TCardGameListFrame::SelectOpenedNode()
{
    if (!FOpenedOne)
        return;
    // The game is found again by key and name, not by a stored node pointer, which a rebuilt tree
    // would leave dangling.
    const auto opened = [this](const zu::TCardGameInfo *G) {
        return G && G->Key == FOpenedGameKey && G->Name == FOpenedGameName;
    };
    for (vcl::TTreeNode *n : AllNodes(TreeView)) {
        const int type = NodeType(n);
        bool found = false;
        // An area id alone does not decide: the parent must be the opened game too. The first
        // match in tree order is selected.
        if (FOpenedAreaId != 0 && type == ntArea) {
            const auto *a = NodeRecord<zu::TCardAreaInfo>(n);
            found = a && a->AreaId == FOpenedAreaId && opened(NodeRecord<zu::TCardGameInfo>(n->Parent()));
        } else if (FOpenedAreaId == 0 && type == ntGame) {
            found = opened(NodeRecord<zu::TCardGameInfo>(n));
        }
        if (found) {
            TreeView->SetSelected(n);
            return;
        }
    }
}

// The loop has no break, so a later node with the same id replaces an earlier one. True means a
// node was found, even when OpenNode then refused it.
bool TCardGameListFrame::SelectArea(uint32_t AreaId)
{
    vcl::TTreeNode *found = nullptr;
    for (vcl::TTreeNode *n : AllNodes(TreeView))
        if (NodeType(n) == ntArea)
            if (auto *a = NodeRecord<zu::TCardAreaInfo>(n); a && a->AreaId == AreaId)
                found = n;
    if (!found)
        return false;
    ExpandAncestors(found);
    TreeView->SetSelected(found);
    OpenNode(found);
    // No button release follows a switch asked for from elsewhere: a
    // refusal put the selection back already, and the player's next click
    // must keep the node it selects.
    FClickRefused = false;
    return true;
}

void TCardGameListFrame::GetUserNumTimerTimer(vcl::TObject *Sender)
{
    RequestUserNums(Sender, GetUserNumTimer, 1);
}

void TCardGameListFrame::OnGameListUserNumNotify(uint32_t Kind, const zu::TAreaUserNumInfoAry &Pairs)
{
    if (Kind != 1)
        return;
    int64_t total = TakeUserNums<zu::TCardAreaInfo>(Pairs, ntArea, false);
    zu::GameListMgr.SetCdAreaUserNums(Pairs);
    // The manager has taken the new counts before its total is read, and the larger sum is used:
    // 120 from the tree and 150 from the manager give 150; with a GetCdTotalUserCount of 30 the
    // host gets 180.
    total = std::max(total, zu::GameListMgr.GetCdAreaTotalUserCount());
    // Area texts are put together while drawing, so new counts show only after a repaint.
    TreeView->Invalidate();
    if (GameListHost)
        GameListHost->SetCardOnlineCount(zu::GameListMgr.GetCdTotalUserCount() + total);
}
