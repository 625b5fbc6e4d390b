// The rush hall page: the levels, the queue, the match's users, seating
// and the game.
#include <algorithm>
#include <charconv>

#include "ArrangeAni.h"
#include "ClientUtils.h"
#include "MsgBox.h"
#include "RushMatchFraInternal.h"
#include "RushSelectEnterCaseFrm.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "ZuWebEnDeCode.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace rushpage;

namespace {

// The static is built on first use, so a chooser can be set however early the caller runs.
TRushEnterCaseChooser &Chooser()
{
    static TRushEnterCaseChooser chooser;
    return chooser;
}

} // namespace

// Replaces the dialog that QueueOnLevel shows to pick an entry case. Passing an empty chooser
// brings the built-in dialog back.
void SetRushEnterCaseChooser(TRushEnterCaseChooser AChooser)
{
    Chooser() = std::move(AChooser);
}

// ---------------------------------------------------------------- the own user

int TRushMatchFrame::UserIndexOf(uint32_t UserId) const
{
    // A linear search that gives the position, or -1. The position holds only until FUsers
    // changes: an erase moves the later records down, so look it up again after one.
    for (size_t i = 0; i < FUsers.size(); ++i)
        if (FUsers[i].ExpUserInfo.BaseUserInfo.UserId == UserId)
            return int(i);
    return -1;
}

int TRushMatchFrame::OwnIndex() const
{
    // A negative own id means there is no own user. Without this test -1 would be searched for as
    // 4294967295.
    return FOwnUserId < 0 ? -1 : UserIndexOf(uint32_t(FOwnUserId));
}

// The record carries the index unsigned; the server's "no level" is a
// negative number, and any index past the list is no level either.
int TRushMatchFrame::OwnLevelIndex() const
{
    const int own = OwnIndex();
    if (own < 0)
        return -1;
    const int32_t index = int32_t(FUsers[size_t(own)].LevelIndex);
    // With five levels, 0 to 4 pass and 5 gives -1. A stored 4294967295 has become -1 in the cast
    // above and is turned away too.
    return index >= 0 && size_t(index) < FLevels.size() ? index : -1;
}

// Gives 0 when the own user is not listed, so a caller that must tell that case apart checks
// OwnIndex first, as LevelEnter does.
uint8_t TRushMatchFrame::OwnState() const
{
    const int own = OwnIndex();
    return own < 0 ? 0 : FUsers[size_t(own)].State;
}

void TRushMatchFrame::SetOwnState(uint8_t State)
{
    const int own = OwnIndex();
    if (own >= 0)
        FUsers[size_t(own)].State = State;
}

// The result says whether the own user is listed, not whether User was taken over. A record with
// another id changes nothing and still gives true, so OnRushEnterQueue can go on to show a refusal
// that came with an empty record.
bool TRushMatchFrame::UpdateOwnUser(const zu::TRushUserInfo &User)
{
    const int own = OwnIndex();
    if (own < 0)
        return false;
    if (User.ExpUserInfo.BaseUserInfo.UserId == uint32_t(FOwnUserId)) {
        FUsers[size_t(own)] = User;
        UpdateOwnLabels();
    }
    return true;
}

// Replaces records with a known id and appends the others; nobody is removed. If an id comes
// twice, the later record wins.
void TRushMatchFrame::MergeUsers(const std::vector<zu::TRushUserInfo> &List)
{
    for (const zu::TRushUserInfo &u : List) {
        const int i = UserIndexOf(u.ExpUserInfo.BaseUserInfo.UserId);
        if (i < 0)
            FUsers.push_back(u);
        else
            FUsers[size_t(i)] = u;
    }
    UpdateOwnLabels();
}

// ---------------------------------------------------------------- clicks on a level

void TRushMatchFrame::LevelEnter(TObject *, TZRBRushLevelControl *Control, uint8_t)
{
    if (!FOpened || !Control)
        return;
    if (OwnIndex() < 0) {
        const TPageWait wait(this);
        ShowInfoDlgOwner(Host ? Host->MessageOwner() : nullptr, "您还没有登录！", 5);
        return;
    }
    // The tile knows its level by id, while the page's list is addressed by position.
    const int index = LevelIndexOf(Control->LevelInfo().BaseInfo.LevelId);
    if (index < 0)
        return;
    // A copy: the question below may see the tiles rebuilt or the page closed.
    const zu::TRushLevel level = FLevels[size_t(index)];
    // The own state decides what a click means: join the queue, offer to leave it, or just say why
    // neither is possible.
    switch (OwnState()) {
    case rsFree:
        QueueOnLevel(level);
        break;
    case rsQueued:
        // A click on the level being waited for offers to leave; a click on another level does not
        // move the player there.
        if (OwnLevelIndex() == index)
            AskLeaveQueue(level.BaseInfo.LevelId);
        else
            Inform("您已经在等待匹配座位。", 5);
        break;
    case rsInMatch:
        Inform("您已经进入比赛！", 5);
        break;
    case rsMayQueue:
    case rsMayQueueNoReturn:
        // The state is freed before the question is asked, so it stays free even if the player
        // then declines to queue.
        SetOwnState(rsFree);
        QueueOnLevel(level);
        break;
    case rsPlaying:
        Inform("您已经进入比赛。", 5);
        break;
    default:
        break;
    }
}

// Asks which entry case to use and sends the request. Nothing is marked as queued here: that waits
// for the server's reply in OnRushEnterQueue.
void TRushMatchFrame::QueueOnLevel(const zu::TRushLevel &Level)
{
    // The dialog runs its own message loop, in which the page may be closed. The tracker is taken
    // beforehand so that this can be seen afterwards, before a member is touched.
    const TTracker alive(this);
    int32_t caseId = -1;
    bool agreed;
    {
        const TPageWait wait(this);
        if (Chooser())
            agreed = Chooser()(Level, caseId);
        else
            agreed = ChooseRushEnterCase(
                Level, caseId, [this](const zu::TRushLevelEnterCase &Item) { return FormatEnterCaseItem(Item); },
                this);
    }
    if (!PageLives(alive, this))
        return;
    // Kept for the reply: NeedItemsText and ExchangeForEntry look up the chosen catalog by it. It
    // is overwritten even when the player declines.
    FChosenCaseId = caseId;
    if (!agreed)
        return;
    if (zu::THvNetBusiness *b = Business())
        b->SendRushEnterQueue(Level.BaseInfo.LevelId, uint32_t(caseId));
}

// Sends just the request. The state, the animation and the tile change when OnRushLeaveQueue
// reports success.
void TRushMatchFrame::AskLeaveQueue(uint32_t LevelId)
{
    const TTracker alive(this);
    // A box that closes by itself counts as Cancel: the player stays queued.
    const int answer = Ask("真的要离开吗?", mtInformation, mbOKCancel, 1, 5);
    if (!PageLives(alive, this) || answer == mrCancel || answer == mrNone)
        return;
    if (zu::THvNetBusiness *b = Business())
        b->SendRushLeaveQueue(LevelId);
}

// Turns one entry condition into a line of text. Kind 1 with Count 500 gives a bullet, 500 and the
// name of the beans. An unknown kind, or a product missing from FTokens, gives an empty string.
std::string TRushMatchFrame::FormatEnterCaseItem(const zu::TRushLevelEnterCase &Item) const
{
    std::string name;
    switch (Item.Kind) {
    case 3: {
        auto token = std::find_if(FTokens.begin(), FTokens.end(),
                                  [&](const zu::TProductBaseInfo &T) { return T.ProductId == Item.Id; });
        if (token == FTokens.end())
            return std::string();
        name = token->Name;
        break;
    }
    case 1:
        name = zu::CngUserInfoName.BeanName;
        break;
    case 2:
        name = zu::CngUserInfoName.CoinName;
        break;
    default:
        return std::string();
    }
    return "  ● " + std::to_string(int32_t(Item.Count)) + "个" + name;
}

// ---------------------------------------------------------------- queue replies

void TRushMatchFrame::SetLevelRecord(const zu::TRushLevelBaseInfo &Level, int TileState)
{
    // A reply about a level that is not in the list is ignored.
    const int i = LevelIndexOf(Level.LevelId);
    if (i < 0)
        return;
    // Just the base record is replaced; the level's catalogs and room servers stay as they were
    // loaded.
    FLevels[size_t(i)].BaseInfo = Level;
    RefreshLevelTile(i);
    // A negative TileState means that the tile keeps the state it has.
    if (TileState >= 0)
        SetLevelState(i, uint8_t(TileState));
}

// Puts the server's message above the items of the entry case chosen last. If the level or the
// case is not found, the heading stands with no items under it.
std::string TRushMatchFrame::NeedItemsText(const std::string &Message, uint32_t LevelId) const
{
    std::string items;
    const int i = LevelIndexOf(LevelId);
    if (i >= 0)
        for (const zu::TRushLevelEnterCaseCatalog &c : FLevels[size_t(i)].Catalogs)
            if (int32_t(c.CatalogId) == FChosenCaseId) {
                for (const zu::TRushLevelEnterCase &item : c.Items)
                    items += FormatEnterCaseItem(item) + "\r";
                break;
            }
    return "\r" + Message + "\r\r" + "闯本关需要有以下物品：" + "\r\r" + items;
}

void TRushMatchFrame::QueueJoined(const zu::TRushLevelBaseInfo &Level)
{
    (void)Level;
    // An animation still running from an earlier wait is ended before the new one is placed and
    // started.
    ArrangeAni->Stop();
    PlaceArrangeAni();
    ArrangeAni->BringToFront();
    ArrangeAni->Start(ArrangeSeconds);
}

// Shared by the ways out of the wait: leaving the queue, being freed by the server, a race
// starting and a return to a running game.
void TRushMatchFrame::ArrangeEnded()
{
    ArrangeAni->Stop();
}

// The reply to the request from QueueOnLevel. The own record is updated first, then the result
// code picks the follow-up: joined, sign up, shop, exchange, or a plain message.
void TRushMatchFrame::OnRushEnterQueue(int32_t Result, const std::string &Message,
                                       const zu::TRushLevelBaseInfo &Level, const zu::TRushUserInfo &User)
{
    if (!FOpened || !FHallShown)
        return;
    // Taken before the wait below, during which the page may go away. When WaitStep fails the
    // handler leaves without touching the page again.
    const TTracker alive(this);
    MarkStep();
    if (!WaitStep(10, alive))
        return;
    // Without an own user in the list there is nobody the reply could be for.
    if (!UpdateOwnUser(User))
        return;
    if (Result != -1) {
        // only the own record: a refusal may carry an empty one
        if (zu::THvNetBusiness *b = Business();
            b && b->SelfInfo && int64_t(User.ExpUserInfo.BaseUserInfo.UserId) == FOwnUserId &&
            b->SelfInfo->IsSelf(User.ExpUserInfo.BaseUserInfo.UserId))
            b->SelfInfo->SetBaseUserInfo(User.ExpUserInfo.BaseUserInfo);
        // Redrawn after the own record has been taken over, so the tiles are refreshed against the
        // new data.
        RefreshAllTiles();
    }
    switch (Result) {
    case 0:
        // The tile gets state 1 here; OnRushLeaveQueue and a freeing state notice set it back to
        // 0.
        SetLevelRecord(Level, 1);
        QueueJoined(Level);
        break;
    case 208: {
        // The question may outlive the page, and OpenSignUp reads the page's members, hence the
        // check before it is called.
        const int answer = Ask(Message + "\r\r" + "现在是否报名？", mtInformation, mbYesNo, 1, 5);
        if (PageLives(alive, this) && answer == mrYes)
            OpenSignUp();
        break;
    }
    case 209:
    case 210: {
        const int answer =
            Ask(NeedItemsText(Message, Level.LevelId) + "\r\r" + "现在是否到商城购买？", mtInformation, mbYesNo, 1, 5);
        if (answer == mrYes)
            zu::OpenURL(GetUrl("BuyProduct"));
        break;
    }
    case 211:
        ExchangeForEntry(Message, Level.LevelId);
        break;
    case 217:
    case 218:
        Inform(NeedItemsText(Message, Level.LevelId), 5);
        break;
    default:
        Inform(Message, 5);
        break;
    }
}

// Opens the sign-up page with the player and the match in one encoded parameter. For id 7, name
// abc and match 12 the text before encoding is "LoginID=7,UserName=abc, MatchID=12".
void TRushMatchFrame::OpenSignUp()
{
    const std::string url = GetUrl("SignUp");
    if (url.empty())
        return;
    // An own user who is not listed gives an empty name; the link is opened all the same.
    const int own = OwnIndex();
    const std::string name = own >= 0 ? FUsers[size_t(own)].ExpUserInfo.BaseUserInfo.UserName : std::string();
    const std::string param = zu::WebParamEncode("LoginID=" + std::to_string(FOwnUserId) + ",UserName=" + name +
                                                 ", MatchID=" + std::to_string(FMatch.MatchId));
    zu::OpenURL(RushLinkWithParam(url, param));
}

// The amount after the last "<" of the server's text; 0 when there is no
// such part or it is not a 64-bit number.
int64_t RushAmountOfMessage(const std::string &Message)
{
    // The search runs from the end, so an earlier "<" in the text does no harm.
    const size_t lt = Message.rfind('<');
    if (lt == std::string::npos)
        return 0;
    const std::string tail = Message.substr(lt + 1);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), value);
    // The number must fill the whole tail: "<500" gives 500, while "<500>" and "< 500" give 0.
    if (ec != std::errc() || end != tail.data() + tail.size())
        return 0;
    return value;
}

// Works out how many beans the entry needs. The server's text comes first, then the first room
// server's minimum if the text has no amount, and the chosen case can raise the result.
void TRushMatchFrame::ExchangeForEntry(const std::string &Message, uint32_t LevelId)
{
    const int i = LevelIndexOf(LevelId);
    if (i < 0)
        return;
    const zu::TRushLevel &level = FLevels[size_t(i)];
    int64_t amount = RushAmountOfMessage(Message);
    if (amount == 0 && !level.RoomServers.empty())
        amount = level.RoomServers[0].EnterCase.MinValue1;
    for (const zu::TRushLevelEnterCaseCatalog &c : level.Catalogs)
        if (int32_t(c.CatalogId) == FChosenCaseId) {
            // Takes the largest Kind 1 count, not a sum. With 300 from the message and an item of
            // 500 the amount becomes 500; with an item of 200 it stays 300.
            for (const zu::TRushLevelEnterCase &item : c.Items)
                if (item.Kind == 1 && int64_t(item.Count) > amount)
                    amount = item.Count;
            break;
        }
    // With no amount to ask for, no question is shown.
    if (amount <= 0)
        return;
    AskExchange(Message, amount);
}

void TRushMatchFrame::AskExchange(const std::string &Message, int64_t Needed)
{
    const TTracker alive(this);
    // Copied from the page so that the code after the question can reach the host without reading
    // a member.
    ICardRoomHost *host = Host;
    TControl *owner = host ? host->MessageOwner() : nullptr;
    const std::string question = Message + "\r\r" + "是否兑换或领取" + zu::CngUserInfoName.BeanName + "？";
    {
        const TPageWait wait(this);
        // The block closes the wait before the exchange dialog opens. Leaves on any answer but
        // Yes, or when the wait has ended meanwhile.
        if (ShowMessageDlg(owner, question, mtInformation, mbYesNo, 1, 5) != mrYes || wait.Ended())
            return;
    }
    // The dialog is asked for the shortfall: 500 needed and 200 owned makes 300. Without a user
    // record the own amount counts as 0 and the full sum is asked for.
    int64_t own = 0;
    if (zu::THvNetBusiness *b = Business(); b && b->SelfInfo)
        own = b->SelfInfo->BaseUserInfo.GameBeans;
    // The page may be gone once the question is answered: only the host is
    // asked, and a dialog opened after the page closed is the player's own.
    if (!host || !host->ShowExchangeDialog(1, Needed - own))
        ShowInfoMsgOwner(owner, "暂时无法打开兑换窗口，请稍后再试。", 0);
    else if (PageLives(alive, this))
        FExchangeOpened = true;
}

void TRushMatchFrame::OnRushLeaveQueue(int32_t Result, const std::string &Message,
                                       const zu::TRushLevelBaseInfo &Level)
{
    if (!FOpened || !FHallShown)
        return;
    const TTracker alive(this);
    MarkStep();
    if (!WaitStep(10, alive))
        return;
    if (OwnIndex() < 0)
        return;
    // A refused request changes nothing: the animation runs on and the player stays queued.
    if (Result == 0) {
        ArrangeEnded();
        SetOwnState(rsFree);
        SetLevelRecord(Level, 0);
    } else {
        Inform(Message, 5);
    }
}

void TRushMatchFrame::OnRushRefreshUserInfo(int32_t Result, const std::string &Message, const zu::TRushUserInfo &User)
{
    if (!FOpened || !FHallShown)
        return;
    const TTracker alive(this);
    MarkStep();
    if (!WaitStep(10, alive))
        return;
    if (Result != 0) {
        Inform(Message, 10);
        return;
    }
    const uint32_t id = User.ExpUserInfo.BaseUserInfo.UserId;
    const int i = UserIndexOf(id);
    // A user not seen before is added. For a known one the record is replaced only if it is the
    // own user's; the others are left as they are.
    if (i < 0) {
        FUsers.push_back(User);
    } else if (int64_t(id) == FOwnUserId) {
        FUsers[size_t(i)] = User;
        UpdateOwnLabels();
    }
    RefreshAllTiles();
}

// ---------------------------------------------------------------- the match's users

void TRushMatchFrame::OnRushEnterMatchNotify(uint32_t MatchId, const zu::TRushUserInfo &User)
{
    // The notice is dropped when it is about another match than the one this page shows.
    if (!FOpened || !FHallShown || int32_t(MatchId) != FMatch.MatchId)
        return;
    const uint32_t id = User.ExpUserInfo.BaseUserInfo.UserId;
    const int i = UserIndexOf(id);
    if (i < 0) {
        FUsers.push_back(User);
    } else if (int64_t(id) == FOwnUserId) {
        FUsers[size_t(i)] = User;
        UpdateOwnLabels();
    }
}

void TRushMatchFrame::OnRushLeaveMatchNotify(uint32_t UserId)
{
    if (!FOpened || !FHallShown)
        return;
    const int i = UserIndexOf(UserId);
    // This shifts the records after it, so positions found earlier, the own one included, no
    // longer hold.
    if (i >= 0)
        FUsers.erase(FUsers.begin() + i);
}

void TRushMatchFrame::OnRushUserStateNotify(uint32_t LevelIndex, uint32_t UserId, uint32_t State,
                                            const zu::TRushLevelBaseInfo &Level)
{
    if (!FOpened || !FHallShown)
        return;
    const int i = UserIndexOf(UserId);
    if (i < 0)
        return;
    // The notice carries just these two values, so the rest of the user's record is kept.
    FUsers[size_t(i)].State = uint8_t(State);
    FUsers[size_t(i)].LevelIndex = LevelIndex;
    // The -1 refreshes the level's figures without changing its tile state, since the notice may
    // be about another player.
    SetLevelRecord(Level, -1);
    if (State == rsFree && int64_t(UserId) == FOwnUserId) {
        // The server took the player out of the queue: no table is being
        // looked for any more, and the intro pages may start again.
        ArrangeEnded();
        // Reads the LevelIndex stored a few lines above. If it names no level, there is no tile to
        // reset.
        const int level = OwnLevelIndex();
        if (level >= 0)
            SetLevelRecord(FLevels[size_t(level)].BaseInfo, 0);
    }
}

void TRushMatchFrame::OnRushUserBrokenNotify(uint32_t UserId)
{
    if (!FOpened || !FHallShown)
        return;
    const int i = UserIndexOf(UserId);
    if (i < 0)
        return;
    const int32_t level = int32_t(FUsers[size_t(i)].LevelIndex);
    // A user in no valid level is dropped from the list. One who is in a level stays listed and
    // only that tile is redrawn.
    if (level < 0 || size_t(level) >= FLevels.size()) {
        FUsers.erase(FUsers.begin() + i);
        return;
    }
    RefreshLevelTile(level);
}

// ---------------------------------------------------------------- races and the game

void TRushMatchFrame::OnRushRaceStateNotify(const std::vector<zu::TRushUserInfo> &List, uint32_t Starting)
{
    if (!FOpened || !FHallShown)
        return;
    // The own player's place in List, which is also the chair number later; -1 means that the race
    // is other players' business.
    int pos = -1;
    for (size_t k = 0; k < List.size(); ++k)
        if (int64_t(List[k].ExpUserInfo.BaseUserInfo.UserId) == FOwnUserId)
            pos = int(k);
    // Merged before the states are set, so that setListed finds each listed user.
    MergeUsers(List);
    auto setListed = [&](uint8_t State) {
        for (const zu::TRushUserInfo &u : List)
            if (const int i = UserIndexOf(u.ExpUserInfo.BaseUserInfo.UserId); i >= 0)
                FUsers[size_t(i)].State = State;
    };
    if (Starting == 0) {
        setListed(rsFree);
        if (pos >= 0) {
            MergeUsers(List);
            StopOwnGame(OwnIndex());
        }
        return;
    }
    // A start needs exactly one full table that also fits the seat records. With three players per
    // table, a list of two is ignored.
    if (List.size() != FMatch.PlayersPerTable || List.size() > size_t(CardTableMaxChairs))
        return;
    setListed(rsPlaying);
    // For a race without the own player, the new states are all that is recorded.
    if (pos >= 0) {
        ArrangeEnded();
        // Must come before StartRushGame, which checks the chair against FSeatUsers and reads the
        // player's record from it.
        PrepareSeats(List);
        StartRushGame(OwnIndex(), pos);
    }
}

// Builds the seat records in the order of List, so a user's place there is the chair. The smallest
// of the three limits keeps the loop inside both the list and the table.
void TRushMatchFrame::PrepareSeats(const std::vector<zu::TRushUserInfo> &List)
{
    const size_t chairs = std::min<size_t>(std::min<size_t>(FMatch.PlayersPerTable, CardTableMaxChairs), List.size());
    FSeatUsers.assign(chairs, zu::TCardUserInfo());
    for (size_t i = 0; i < chairs; ++i)
        zu::RushUserToCardUser(List[i], FSeatUsers[i], 2);
    // The view points at the page's own vector rather than holding a copy, so FSeatUsers must stay
    // in place while the loader uses the view.
    FSeatView->Users = &FSeatUsers;
}

// Needs the seats from PrepareSeats and a valid own level. Any failure while starting is caught
// here, so callers do not see those exceptions.
void TRushMatchFrame::StartRushGame(int OwnIdx, int Seat)
{
    if (OwnIdx < 0 || Seat < 0 || size_t(Seat) >= FSeatUsers.size() || !FLoader)
        return;
    // One game at a time: the player is asked to close the running one, and the new start is given
    // up.
    if (FLoader->IsPluginLoaded()) {
        const TPageWait wait(this);
        ShowInfoDlgOwner(Host ? Host->MessageOwner() : nullptr, "请先关闭游戏窗口！", 5);
        return;
    }
    const int level = OwnLevelIndex();
    if (level < 0) {
        zu::DebugLogText("rush page: a game start for a player in no level was ignored");
        return;
    }
    Screen->SetCursor(crHourGlass);
    try {
        // The ids are set on the loader before StartGame, so they are in place when the game comes
        // up.
        FLoader->MatchId = uint32_t(FMatch.MatchId);
        FLoader->LevelId = FLevels[size_t(level)].BaseInfo.LevelId;
        const zu::TCardUserInfo self = FSeatUsers[size_t(Seat)];
        FLoader->StartGame(Handle(), int32_t(FArea.AreaId), self.Table, FSeatView.get(), MatchClassId(), self);
        // Reached only if StartGame did not throw, so a failed start does not set the tile to
        // state 2.
        SetLevelState(level, 2);
        const zu::TRushLevel &l = FLevels[size_t(level)];
        if (!l.RoomServers.empty() && !l.RoomServers[0].GameParam.empty())
            FLoader->SendPluginData("7@" + l.RoomServers[0].GameParam, 0);
    } catch (const std::exception &e) {
        Screen->SetCursor(crDefault);
        zu::DebugLogText(std::string("rush page: the game did not start: ") + e.what());
        // The same message that WMGameClosed sends when a game ends, here with the table and chair
        // the player was about to take.
        if (zu::THvNetBusiness *b = Business())
            b->SendRushUserSit(0, uint32_t(FSeatUsers[size_t(Seat)].Table), uint32_t(FSeatUsers[size_t(Seat)].Chair));
        // Stopping a half-started game may throw as well. That is swallowed so that the player
        // still gets the message below.
        try {
            FLoader->StopGame();
        } catch (...) {
            zu::Swallowed("TRushMatchFrame::StartRushGame");
        }
        Inform("启动游戏失败，请重新下载游戏！", 5);
        return;
    }
    Screen->SetCursor(crDefault);
}

// A negative OwnIdx stops the game but leaves the tiles alone.
void TRushMatchFrame::StopOwnGame(int OwnIdx)
{
    if (FLoader && FLoader->IsPluginLoaded())
        FLoader->StopGame();
    if (OwnIdx >= 0)
        SetLevelState(OwnLevelIndex(), 0);
}

// Brings a player who lost the connection back to the running game. It goes through the same steps
// as a race start, but only if no game is running and the server's record does not rule out a
// return.
void TRushMatchFrame::OnRushDropRetNotify(const std::vector<zu::TRushUserInfo> &List, uint32_t Allowed)
{
    if (!FOpened || !FHallShown)
        return;
    const TTracker alive(this);
    MarkStep();
    if (!WaitStep(10, alive))
        return;
    if (List.size() != FMatch.PlayersPerTable || List.size() > size_t(CardTableMaxChairs))
        return;
    MergeUsers(List);
    int pos = -1;
    for (size_t k = 0; k < List.size(); ++k)
        if (int64_t(List[k].ExpUserInfo.BaseUserInfo.UserId) == FOwnUserId)
            pos = int(k);
    // Looks at the state in the server's list, before the own state is overwritten below.
    if (pos < 0 || IsGameRunning() || List[size_t(pos)].State == rsMayQueueNoReturn)
        return;
    SetOwnState(rsPlaying);
    SetLevelState(OwnLevelIndex(), 2);
    if (Allowed == 0) {
        Inform("您掉线次数过多，返回游戏失败。", 10);
        return;
    }
    // The wait is over and the seats are filled before the game starts, in the same order as in
    // OnRushRaceStateNotify.
    ArrangeEnded();
    PrepareSeats(List);
    StartRushGame(OwnIndex(), pos);
}

void TRushMatchFrame::WMGameClosed()
{
    const int own = OwnIndex();
    if (!FOpened || own < 0)
        return;
    // The table and the seat come from the own record in the list, so they are sent before
    // StopOwnGame runs.
    if (zu::THvNetBusiness *b = Business())
        b->SendRushUserSit(0, FUsers[size_t(own)].TableValue, FUsers[size_t(own)].SeatValue);
    StopOwnGame(own);
}

void TRushMatchFrame::OnRushPluginData(uint32_t Table, uint32_t Len, const void *Data)
{
    if (!FOpened || !FLoader || OwnIndex() < 0 || !FLoader->IsPluginLoaded())
        return;
    if (int32_t(Table) != FLoader->GetTag())
        return; // another table's
    // The length goes on as a signed number; without the cap 4294967295 would arrive as -1.
    FLoader->SendGameData(int32_t(std::min<uint32_t>(Len, INT32_MAX)), Data);
}

void TRushMatchFrame::OnRushScoreReportNotify(const std::vector<uint8_t> &Records, uint32_t Flag, uint32_t Table)
{
    if (!FOpened || OwnIndex() < 0)
        return;
    // The scores are copied before the game is looked at, so the page gets them even when no game
    // is open or the report is for another table.
    CopyScores(Records);
    if (!FLoader || !FLoader->IsPluginLoaded() || int32_t(Table) != FLoader->GetTag())
        return; // no game, or another table's
    FLoader->SendScoreReport(Records, uint8_t(Flag));
}

void TRushMatchFrame::OnRushChat(const std::string &Text)
{
    // An open page is enough here; the hall need not be on display, as it must for the queue and
    // match notices.
    if (FOpened)
        AppendNoticeLine(Text);
}
