#include "CardTableListFra.h"

#include <algorithm>

#include "CardRecentChatUserForArea.h"
#include "CardRoomPeople.h"
#include "CardTableListFraInternal.h"
#include "ClientUtils.h"
#include "HvConfigMgr.h"
#include "MsgBox.h"
#include "ZRBWebBrowser.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"

using namespace vcl;
using namespace cardpage;

// ---------------------------------------------------------------- log-in steps

void TCardTableListFrame::OnCardAuth(int32_t Result, const std::string &Message, uint32_t NeedAreaPassword,
                                     const zu::TCardAuthPairList &Settings)
{
    const vcl::TTracker alive(this);
    if (!StepAnswered(Result, Message, alive))
        return;
    FRuleSettings = TCardTableRuleSettings();
    FRuleSettings.OwnRulesAllowed = Settings.Value != 0;
    FRuleSettings.Values = Settings.Pairs;
    // {min, max} of entry minimum, entry maximum, leave-below and rate: an
    // own rule starts as wide as the ranges allow.
    FRuleSettings.DefaultEntryMin = Settings.Pairs[0];
    FRuleSettings.DefaultEntryMax = Settings.Pairs[3];
    FRuleSettings.DefaultLeaveBelow = Settings.Pairs[4];
    FRuleSettings.DefaultRate = Settings.Pairs[6];
    OwnTableRule = zu::TCardUserFirstEnterTableRule();
    OwnTableRule.Rate = FRuleSettings.DefaultRate;
    OwnTableRule.EntryMin = FRuleSettings.DefaultEntryMin;
    OwnTableRule.EntryMax = FRuleSettings.DefaultEntryMax;
    OwnTableRule.LeaveBelow = FRuleSettings.DefaultLeaveBelow;
    GameRuleSettingsButton->SetVisible(FRuleSettings.OwnRulesAllowed);
    if (ServerSeatMode() && FRuleSettings.OwnRulesAllowed) {
        AdWebBrowser->SetVisible(false);
        RoomListRoundPanel->SetVisible(true);
        RoomListTreeView->SetVisible(true);
    }

    FSteps.Start();
    if (Host)
        Host->SetProgressHint("GettingRoomList");
    std::string password;
    if (!AskAreaPassword(NeedAreaPassword, password, alive))
        return;
    if (zu::THvNetBusiness *b = Business())
        b->SendCardGetRoomList(password);
}

void TCardTableListFrame::BuildRoomTree(const std::vector<zu::TCardRoomServerInfo> &Rooms)
{
    FHotNode = nullptr;
    RoomListTreeView->Items()->Clear();
    TTreeNode *root = RoomListTreeView->Items()->AddChild(nullptr, FArea.AreaName);
    for (size_t i = 0; i < Rooms.size(); ++i) {
        TTreeNode *node = RoomListTreeView->Items()->AddChild(root, RoomNodeText(Rooms[i]));
        node->SetOwnedData(std::make_unique<TCardRoomNodeData>(Rooms[i], i));
    }
    root->SetExpanded(true);
}

std::string TCardTableListFrame::RoomNodeText(const zu::TCardRoomServerInfo &Room) const
{
    return cardpeople::RoomNodeText(Room);
}

// The node texts follow the rooms' records: the counts change, the
// drawing only picks the font.
void TCardTableListFrame::RefreshRoomNodes()
{
    TTreeNodes *nodes = RoomListTreeView->Items();
    for (int n = 0; n < nodes->Count(); ++n)
        if (const TCardRoomNodeData *data = RoomData(nodes->Item(n)))
            nodes->Item(n)->SetText(RoomNodeText(data->Room));
    RoomListTreeView->Invalidate();
}

void TCardTableListFrame::OnCardGetRoomList(int32_t Result, const std::string &Message,
                                            const std::vector<zu::TCardRoomServerInfo> &Rooms,
                                            const zu::TCardRoomRuleAry &Rules, int32_t RoomId)
{
    const vcl::TTracker alive(this);
    if (!StepAnswered(Result, Message, alive))
        return;
    FSteps.Start();
    BuildRoomTree(Rooms);
    FRoomRules = Rules;
    if (!EnterPickedRoom(RoomId, alive))
        return;
    if (TTreeNode *node = FindRoomNode(static_cast<uint32_t>(RoomId)))
        RoomListTreeView->SetSelected(node);
    if (Host)
        Host->SetProgressHint("LoggingGameRoom");
}

void TCardTableListFrame::SwitchRoom(TTreeNode *Node)
{
    if (!FOpened || !RoomData(Node))
        return;
    if (IsGameRunning()) {
        Ask("请先关闭游戏窗口再切换房间！", mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    const uint32_t roomId = RoomData(Node)->Room.RoomId;
    if (FInRoom && roomId == FCurrentRoom.RoomId)
        return;
    FFirstEntry = false;
    const vcl::TTracker alive(this);
    const bool sent = EnterRoom(roomId);
    if (!PageLives(alive, this) || !sent)
        return;
    if (Host) {
        Host->ShowPage(ProgressPageKind, " 正在获取数据 ");
        Host->SetProgressHint("LoggingGameRoom");
    }
}

void TCardTableListFrame::OnCardEnterRoom(int32_t Result, const std::string &Message,
                                          const std::vector<zu::TCardUserInfo> &Users,
                                          const std::vector<zu::TCardTabMstStateMini> &TableStates)
{
    if (!FOpened)
        return;
    const vcl::TTracker alive(this);
    if (!WaitStep(10, alive))
        return;
    ICardRoomHost *host = Host;
    if (Result != 0) {
        FSteps.Disarm();
        TControl *owner = host ? host->MessageOwner() : nullptr;
        const std::string text = "无法进入“" + FPendingRoom.RoomName + "”！\r原因:" + RefusalReason(Result, Message);
        const int64_t amount = FPendingRoom.EnterCase.MinValue1;
        CloseRefusedEntry();
        // The page may be gone once the question is answered: it asks
        // through the host alone.
        if (Result == 201)
            AskExchangeVia(host, Message, amount);
        else
            ShowInfoMsgOwner(owner, text, 0);
        return;
    }
    FSteps.Disarm();
    // The game of the room left stops with the room; its tables go below.
    StopGame();
    FCurrentRoom = FPendingRoom;
    FCurrentRule = FPendingRule;
    FInRoom = true;
    if (zu::THvNetBusiness *b = Business())
        b->CardRoomId = FCurrentRoom.RoomId;
    const std::string title = FGame.Name + "->" + FArea.AreaName;
    TitleLabel->SetCaption(title);
    TitleLabel->Hint = title;
    RefreshUserCountTimer->SetEnabled(true);

    // The users, the own one first: from the list, or from the session
    // record when the server left it out.
    ClearUsers();
    zu::THvNetBusiness *b = Business();
    const uint32_t selfId = b && b->SelfInfo ? b->SelfInfo->GetUserID() : 0;
    auto own = std::find_if(Users.begin(), Users.end(),
                            [&](const zu::TCardUserInfo &U) { return U.BaseUserInfo.UserId == selfId; });
    if (own != Users.end()) {
        FUsers.push_back(std::make_shared<zu::TCardUserInfo>(*own));
        // The room's record becomes the logged-in user's: the log-in's may
        // be older (what the exchange question asks for is counted from its
        // balances), and a trade builds the new record from it, so the own
        // row keeps the room's face, level and experience after one.
        if (b && b->SelfInfo)
            b->SelfInfo->SetBaseUserInfo(own->BaseUserInfo);
    } else {
        auto self = std::make_shared<zu::TCardUserInfo>();
        if (b && b->SelfInfo) {
            self->BaseUserInfo = b->SelfInfo->BaseUserInfo;
            self->VIPInfo = b->SelfInfo->VIPInfo;
        }
        self->Table = -1;
        self->Chair = -1;
        FUsers.push_back(self);
        zu::DebugSend("card room: the own user was missing from the room's user list");
    }
    for (const zu::TCardUserInfo &u : Users)
        if (u.BaseUserInfo.UserId != selfId)
            FUsers.push_back(std::make_shared<zu::TCardUserInfo>(u));
    AppendSystemLine(" " + FUsers[0]->BaseUserInfo.UserName + " 欢迎您进入游戏房间");
    FillUserList();
    // The recent partners are kept per area, whose id the page only has
    // once the main window gave it (after opening the page): the file is
    // opened here, never under an area not yet set.
    if (b && b->SelfInfo)
        FRecentChats->Open(static_cast<int32_t>(selfId), static_cast<int32_t>(FArea.AreaId));

    HoldInforms(); // until the table-rule question below was answered
    BuildTables(TableStates);
    RoomListTreeView->Invalidate(); // the current room is drawn bold

    if (!ShowEnteredRoom(alive))
        return;
    if (AdWebBrowser->Visible())
        if (const std::string url = GetUrl("CardRoomAd"); !url.empty())
            AdWebBrowser->SetURL(url);
    if (!FCurrentRoom.WelcomeText.empty())
        Inform(FCurrentRoom.WelcomeText, 15);
    if (HvUserConfigMgr)
        HvUserConfigMgr->SetLastExitState(1, static_cast<int32_t>(FArea.AreaId));
    TimerCheckShowForms->SetEnabled(true);
}

void TCardTableListFrame::OnCardUserNumNotify(const std::vector<uint32_t> &RoomIds, const std::vector<uint32_t> &Counts)
{
    TTreeNodes *nodes = RoomListTreeView->Items();
    for (size_t i = 0; i < RoomIds.size() && i < Counts.size(); ++i)
        for (int n = 0; n < nodes->Count(); ++n)
            if (TCardRoomNodeData *data = RoomData(nodes->Item(n)); data && data->Room.RoomId == RoomIds[i])
                data->Room.UserCount = Counts[i];
    RefreshRoomNodes();
}
