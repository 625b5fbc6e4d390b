/*
 * Keeps the room's user records, draws its tables and moves users in and out of chairs. FUsers
 * owns the records with the own user at its front; chairs hold weak references to them, and list
 * rows hold plain pointers. A click leads through SitDown or ReadyClick to SendSitRequest, and the
 * seat changes only when OnCardUserSit or OnCardUserSitNotify brings the server's word.
 * FSitPending and FStandPending hold back further clicks in the meantime. BuildTables needs the
 * room, its rule and FUsers set beforehand, since it loads the skin by them and seats the users
 * last.
 */
#include "CardTableListFra.h"

#include <algorithm>

#include "CardTableListFraInternal.h"
#include "ClientUtils.h"
#include "InputFrm.h"
#include "MsgBox.h"
#include "SysDM.h"
#include "ZuPubUtils.h"

using namespace vcl;
using namespace cardpage;

namespace {

// The room rule's flag of an anonymous room: other users' names and faces
// are hidden.
bool IsAnonymous(const zu::TCardRoomRule &Rule)
{
    return Rule.Flags[4] != 0;
}

// The room rule's flag that switches the chair menus and the lock picture off.
bool NoChairMenus(const zu::TCardRoomRule &Rule)
{
    return Rule.Flags[3] != 0;
}

// The gaming state of a table as the enter-room answer carries it (after
// the table's number; then its seated and chair counts).
bool TableGaming(const zu::TCardTabMstStateMini &State)
{
    return State.Value2 != 0;
}

// The question asked when no Confirm dialog is registered. An owner without a password needs no
// answer. Otherwise the input starts from the last password given, and JoinPassword changes only
// when the user confirms, so a cancelled question leaves the old one in place.
bool PlainConfirm(const zu::TCardUserInfo &Owner, std::string &JoinPassword)
{
    if (!Owner.HasPassword)
        return true;
    std::string typed = JoinPassword;
    if (!InputQueryEx("提示信息", "本桌设置了密码，请输入：", typed, true, false, 0))
        return false;
    JoinPassword = typed;
    return true;
}

// The table-rule part of a user record from the rule he sat down with.
void CopyRule(zu::TCardUserInfo &User, const zu::TCardUserFirstEnterTableRule &Rule)
{
    // Only the fact that a password exists goes into the record, never the password itself.
    // SendSitRequest and RapidSitButtonClick read these fields through the chairs to decide
    // whether a table asks something of a newcomer.
    User.HasRule = Rule.HasRule;
    User.HasPassword = Rule.Password.empty() ? 0 : 1;
    User.Rate = Rule.Rate;
    User.EntryMin = Rule.EntryMin;
    User.EntryMax = Rule.EntryMax;
    User.LeaveBelow = Rule.LeaveBelow;
}

} // namespace

// ---------------------------------------------------------------- users

void TCardTableListFrame::ClearUsers()
{
    // the rows point at the records
    UserListView->Items()->Clear();
    // The records go only after the rows, whose data are plain pointers into them. Chairs need no
    // such care, as their weak references simply expire.
    FUsers.clear();
}

// Relies on the own user being the first entry, which entering the room sets up and sorting
// restores. Null until the users are filled.
zu::TCardUserInfo *TCardTableListFrame::GetSelfUser() const
{
    return FUsers.empty() ? nullptr : FUsers.front().get();
}

std::shared_ptr<zu::TCardUserInfo> TCardTableListFrame::UserPtr(uint32_t UserId) const
{
    for (const auto &u : FUsers)
        if (u->BaseUserInfo.UserId == UserId)
            return u;
    return nullptr;
}

// The plain pointer is valid only while FUsers keeps the record. Code that holds on to a user
// across a list change should take UserPtr instead.
zu::TCardUserInfo *TCardTableListFrame::FindUser(uint32_t UserId) const
{
    return UserPtr(UserId).get();
}

// Trimming only decides whether a nickname counts as blank. A nickname of spaces gives the user
// name, while " Li " is shown with its spaces.
std::string TCardTableListFrame::DisplayName(const zu::TCardUserInfo &User) const
{
    const std::string nick = Trim(User.BaseUserInfo.NickName);
    return nick.empty() ? User.BaseUserInfo.UserName : User.BaseUserInfo.NickName;
}

// ---------------------------------------------------------------- tables

int32_t TCardTableListFrame::TableNumber(int TableIndex) const
{
    // The server numbers tables from the room's TableBase, the controls count from 0. With a base
    // of 100, the control with index 3 is table 103 in messages.
    return TableIndex + static_cast<int32_t>(FCurrentRoom.TableBase);
}

// Players see tables counted from 1: with a base of 100, table 103 is shown as 4. A negative
// number means no table and gives 0.
int32_t TCardTableListFrame::ShownTableNumber(int32_t Number) const
{
    if (Number < 0)
        return 0;
    return Number - static_cast<int32_t>(FCurrentRoom.TableBase) + 1;
}

TZRBCustomCardTableControl *TCardTableListFrame::TableControl(int32_t Number) const
{
    // Taken in 64 bits so that the subtraction cannot wrap. The -1 of an unseated user falls below
    // 0 here and finds no table, which lets callers pass a record's Table unchecked.
    const int64_t index = int64_t(Number) - int64_t(FCurrentRoom.TableBase);
    if (index < 0 || index >= TableListView->ControlCount())
        return nullptr;
    // Matches on TableIndex rather than on the position among the controls, so the list may hold
    // other controls or another order.
    for (int i = 0; i < TableListView->ControlCount(); ++i)
        if (auto *t = dynamic_cast<TZRBCustomCardTableControl *>(TableListView->Controls(i));
            t && t->TableIndex == index)
            return t;
    return nullptr;
}

// Null for an unknown table as well as for a chair outside it, so -1 for either is a normal input
// that means not seated.
TZRBChair *TCardTableListFrame::TableChair(int32_t Number, int32_t Chair) const
{
    TZRBCustomCardTableControl *t = TableControl(Number);
    if (!t || Chair < 0 || Chair >= t->GetChairCount())
        return nullptr;
    return t->GetChair(Chair);
}

std::string TCardTableListFrame::GameOutsideText() const
{
    return "游戏“" + FGame.Name + "”的程序不在本平台的安装目录中，无法显示游戏桌子，也无法开始游戏，请重新安装该游戏！";
}

void TCardTableListFrame::LoadTableSkin()
{
    // The area's own picture set comes first, the game's key is the fallback. Both keys are tested
    // below, since an area key inside the installation says nothing about the game itself.
    const std::string &id = FArea.ImageKey.empty() ? FGame.Key : FArea.ImageKey;
    ZRBCardTableCtrlSkin->SetUserFaceImageList(SysDataModule ? SysDataModule->UserBigFaceImageList : nullptr);
    // A game registered outside the installation (a copy of an installation
    // names the original folder) is refused: the room says why, in words.
    if (IsGameOutsideInstallDir(id) || IsGameOutsideInstallDir(FGame.Key)) {
        const std::string why = GameOutsideText();
        AppendSystemLine(why, 255);
        Inform(why);
        return;
    }
    try {
        TZRBCardTableCtrlSkin *skin = ZRBCardTableCtrlSkin;
        const std::pair<std::string, TPicture *> pictures[] = {
            {GetTableImagePath(id), skin->TableWaitingImage()},
            {GetTableGamingImagePath(id), skin->TableGamingImage()},
            {GetChairImagePath(id), skin->ChairImage()},
            {GetReadyImagePath(id), skin->ReadyImage()},
            {GetReadyBtnImagePath(id), skin->ReadyBtnNormalImage()},
            {GetReadyBtnHoverImagePath(id), skin->ReadyBtnHoverImage()},
            {ServerSeatMode() || NoChairMenus(FCurrentRule) ? std::string() : GetLockImagePath(id), skin->LockImage()},
        };
        for (const auto &[path, picture] : pictures) {
            // An empty path clears the lock picture only; for the other pictures it still goes to
            // LoadFromFile. The lock path is left empty in server-seat rooms and where the rule
            // switches chair menus off, so FCurrentRule must already be the new room's.
            if (!path.empty() || picture != skin->LockImage())
                picture->LoadFromFile(path);
            else
                picture->SetGraphic(nullptr); // a room without locks shows none
        }
        TPicture background;
        background.LoadFromFile(GetRoomBgImagePath(id));
        TableListView->SetBackground(&background);
    } catch (const std::exception &) {
        // The first picture that throws ends the loading, background included. BuildTables goes on
        // regardless, so the room still gets its tables.
        Inform("未找到相应的游戏房间图片文件，请重新下载游戏！");
    }
}

void TCardTableListFrame::BuildTables(const std::vector<zu::TCardTabMstStateMini> &TableStates)
{
    LoadTableSkin();
    // The game's view of the own table is a plain pointer to one of the controls, so it is dropped
    // before the list is cleared.
    FGameTable->Table = nullptr;
    TableListView->Clear();
    // Counts from the server are held to what a room can show before
    // anything is made.
    const uint32_t count = std::min(FCurrentRoom.TableCount, MaxTables);
    const int chairs = static_cast<int>(std::min<uint32_t>(FGame.ChairCount, CardTableMaxChairs));
    const bool server = ServerSeatMode();
    for (uint32_t i = 0; i < count; ++i) {
        auto *t = new TZRBCardTableControl(TableListView);
        t->SetParent(TableListView);
        t->OnClickChair = [this](TObject *Sender, TZRBCustomCardTableControl *Table, TZRBChair *Chair) {
            SitDown(Sender, Table, Chair);
        };
        t->OnClickReadyBtn = [this](TObject *Sender, TZRBCustomCardTableControl *Table) { ReadyClick(Sender, Table); };
        t->OnCalcChairCoord = [this](TObject *, TZRBCustomCardTableControl *Table, TZRBChair *Chair, TPoint &Coord) {
            CalcChairCoord(Table, Chair, Coord);
        };
        t->SetSkin(ZRBCardTableCtrlSkin);
        t->SetChairCount(chairs);
        // States are matched to tables by position. When the server sends fewer states than there
        // are tables, the rest start as not gaming.
        t->SetGaming(i < TableStates.size() && TableGaming(TableStates[i]));
        t->TableIndex = static_cast<int>(i);
        t->SetShowReadyButton(server);
        t->SetShowChairs(!server);
        // The first table sets the cell size for the whole list. It is measured after the skin and
        // the chair count are set and before it is added.
        if (i == 0) {
            const TPoint size = t->GetPreferredSize();
            TableListView->SetControlWidth(size.X);
            TableListView->SetControlHeight(size.Y);
        }
        TableListView->AddControl(t);
    }
    // Index 0 is the own user, who keeps his name and face even in an anonymous room. Users
    // without a seat are passed too and find no chair.
    for (size_t r = 0; r < FUsers.size(); ++r)
        SeatUser(FUsers[r], r == 0);
}

// Draws a user into the chair his record names, so Table and Chair must be set before the call.
// The chair gets only a weak reference; the record stays owned by FUsers.
void TCardTableListFrame::SeatUser(const std::shared_ptr<zu::TCardUserInfo> &User, bool Own)
{
    TZRBChair *chair = TableChair(User->Table, User->Chair);
    if (!chair)
        return;
    const bool hidden = IsAnonymous(FCurrentRule) && !Own;
    chair->SetUserName(hidden ? std::string() : DisplayName(*User));
    chair->SetFaceIndex(hidden ? 0 : static_cast<int>(User->BaseUserInfo.FaceId));
    chair->Highlightable = false;
    chair->Data = User;
    // States 1 to 3 are seated, ready and playing, as the ready and game-state notices move them.
    // Another value leaves the chair's state as it was.
    if (User->State >= 1 && User->State <= 3)
        chair->SetState(User->State);
}

// Takes name and face from the session record, not from the room's list, and hides the ready
// button while the own user sits. It does not write the user's record: the callers set Table,
// Chair and State themselves.
void TCardTableListFrame::MarkOwnChair(TZRBCustomCardTableControl *Table, TZRBChair *Chair)
{
    Table->SetShowReadyButton(false);
    Chair->Highlightable = true;
    zu::THvNetBusiness *b = Business();
    if (b && b->SelfInfo) {
        const zu::TBaseUserInfo &self = b->SelfInfo->BaseUserInfo;
        Chair->SetFaceIndex(static_cast<int>(self.FaceId));
        const std::string nick = Trim(self.NickName);
        Chair->SetUserName(nick.empty() ? self.UserName : self.NickName);
    }
    Chair->SetState(1);
    if (!FUsers.empty())
        Chair->Data = FUsers.front();
}

// Empties the chair on screen and drops its reference, but leaves the user's record alone. Callers
// that need the old seat must read it before resetting the record.
void TCardTableListFrame::ClearChair(TZRBCustomCardTableControl *Table, TZRBChair *Chair)
{
    Chair->Clear();
    Chair->Highlightable = true;
    Chair->Data.reset();
    Table->SetShowReadyButton(ServerSeatMode());
}

void TCardTableListFrame::ResetOwnSeat()
{
    if (zu::TCardUserInfo *self = GetSelfUser()) {
        self->State = 0;
        self->Table = -1;
        self->Chair = -1;
        // Rate, limits and password flag stay behind in the record. They count for nothing once
        // HasRule is 0, because the readers test that first.
        self->HasRule = 0;
    }
}

void TCardTableListFrame::StopGame()
{
    if (FLoader)
        FLoader->StopGame();
}

// ---------------------------------------------------------------- sitting

bool TCardTableListFrame::SitRefused()
{
    if (IsGameRunning()) {
        Ask("请先关闭游戏窗口再更换座位！", mtInformation, MsgDlgButton(mbOK), 0, 0);
        return true;
    }
    // Measured from the last attempt let through, not from the last seat won. A click refused here
    // does not move the tick, so impatient clicking does not lengthen the wait.
    if (zu::GetTickDiff(FLastSitTick, Now()) < SitIntervalMs) {
        Inform("请不要频繁就坐。");
        return true;
    }
    return false;
}

void TCardTableListFrame::SitDown(TObject *, TZRBCustomCardTableControl *Table, TZRBChair *Chair)
{
    if (!FInRoom || ServerSeatMode() || FSitPending || FStandPending || !Table || !Chair)
        return;
    if (SitRefused())
        return;
    // Stamped before the chair is looked at, so a click on an occupied chair also starts the
    // interval.
    FLastSitTick = Now();
    if (!Chair->IsEmpty())
        return;
    const int chairIndex = Chair->GetIndex();
    // Changing seats is two requests: stand up from the old chair, then ask for the new one. The
    // record keeps the old seat until the answer arrives, which is how OnCardUserSit recognises
    // the stand-up as its own.
    if (zu::TCardUserInfo *self = GetSelfUser(); self && self->Table >= 0 && self->Chair >= 0)
        SendStandUp(self->Table, self->Chair);
    SendSitRequest(Table, chairIndex);
}

void TCardTableListFrame::ReadyClick(TObject *, TZRBCustomCardTableControl *Table)
{
    if (!FInRoom || !ServerSeatMode() || FSitPending || FStandPending || !Table)
        return;
    if (SitRefused())
        return;
    FLastSitTick = Now();
    // No chair is chosen in this mode: the -1 goes out as 4294967295 after the cast to unsigned.
    SendSitRequest(Table, -1);
}

void TCardTableListFrame::SendSitRequest(TZRBCustomCardTableControl *Table, int ChairIndex)
{
    // Taken before the question below. Messages may be handled while a dialog is open, and after
    // it the code uses only this number, not the Table pointer.
    const int32_t number = TableNumber(Table->TableIndex);
    for (int i = 0; i < Table->GetChairCount(); ++i) {
        std::shared_ptr<zu::TCardUserInfo> owner = Table->GetChair(i)->Data.lock();
        if (!owner || !owner->HasRule)
            continue;
        // A copy, so that notices arriving during the dialog cannot change what it shows. The
        // first owner with a rule speaks for the table; the loop stops after him.
        const zu::TCardUserInfo rule = *owner;
        std::string join = OwnTableRule.JoinPassword;
        const vcl::TTracker alive(this);
        bool ok = false;
        {
            const TPageWait wait(this);
            ok = RuleDialogs().Confirm ? RuleDialogs().Confirm(rule, join) : PlainConfirm(rule, join);
        }
        // The page can be closed while the question is open. Its members may be touched only once
        // PageLives has confirmed it, which is why that test stands first and the typed password
        // waits in a local.
        if (!PageLives(alive, this) || !ok)
            return;
        OwnTableRule.JoinPassword = join;
        break;
    }
    zu::THvNetBusiness *b = Business();
    if (!b)
        return;
    // Set only when a request really goes out. A cancelled question or a missing connection must
    // leave it false, or further clicks would be ignored.
    FSitPending = true;
    b->SendCardUserSit(1, static_cast<uint32_t>(number), static_cast<uint32_t>(ChairIndex), OwnTableRule);
}

void TCardTableListFrame::SendStandUp(int32_t TableNumber, int32_t ChairIndex)
{
    zu::THvNetBusiness *b = Business();
    if (!b)
        return;
    FStandPending = true;
    b->SendCardUserSit(0, static_cast<uint32_t>(TableNumber), static_cast<uint32_t>(ChairIndex),
                       zu::TCardUserFirstEnterTableRule());
}

void TCardTableListFrame::RapidSitButtonClick(TObject *)
{
    if (!FInRoom)
        return;
    for (int i = 0; i < TableListView->ControlCount(); ++i) {
        auto *t = dynamic_cast<TZRBCustomCardTableControl *>(TableListView->Controls(i));
        if (!t || t->Gaming())
            continue;
        int free = 0;
        TZRBChair *first = nullptr;
        bool locked = false;
        for (int c = 0; c < t->GetChairCount(); ++c) {
            TZRBChair *chair = t->GetChair(c);
            // A table counts as locked if someone seated there has a rule with a password; a rule
            // without one does not rule it out. With one of four chairs taken and no password,
            // free is 3 and first is the lowest empty chair.
            if (std::shared_ptr<zu::TCardUserInfo> u = chair->Data.lock(); u && !chair->IsEmpty()) {
                if (u->HasRule && u->HasPassword)
                    locked = true;
            } else if (chair->IsEmpty()) {
                ++free;
                if (!first)
                    first = chair;
            }
        }
        if (locked || free == 0 || !first)
            continue;
        TableListView->ScrollToControl(t);
        // SitDown applies its usual checks and may refuse. The search ends here either way and
        // does not try another table.
        SitDown(nullptr, t, first);
        return;
    }
    ShowInfoMsgOwner(Host ? Host->MessageOwner() : nullptr, "没有找到合适座位，请稍候重试！", 5);
}

void TCardTableListFrame::GameRuleSettingsButtonClick(TObject *)
{
    if (!FRuleSettings.OwnRulesAllowed || !RuleDialogs().Edit)
        return;
    // Edited as a copy that is taken over only if the page outlives the dialog. The new rule goes
    // out with the next sit request; a seat already held is not affected.
    zu::TCardUserFirstEnterTableRule rule = OwnTableRule;
    const vcl::TTracker alive(this);
    {
        const TPageWait wait(this);
        RuleDialogs().Edit(FRuleSettings, rule);
    }
    if (!PageLives(alive, this))
        return;
    OwnTableRule = rule;
}

void TCardTableListFrame::OnCardUserSit(int32_t Result, const std::string &Message, bool Sit, int32_t Number,
                                        int32_t ChairIndex, const zu::TCardUserFirstEnterTableRule &Rule)
{
    if (!FInRoom)
        return;
    TZRBChair *chair = TableChair(Number, ChairIndex);
    // A refused sit may name no real chair, as a request from ReadyClick has none, and its answer
    // must still release FSitPending below. The other answers need the chair.
    if (!chair && (Result == 0 || !Sit))
        return;
    TZRBCustomCardTableControl *table = TableControl(Number);
    if (!table)
        return;
    zu::TCardUserInfo *self = GetSelfUser();
    if (!self)
        return;
    // A stand-up answer counts only for the seat the record still names. An answer that comes
    // after the seat was lost or changed is dropped before it touches the pending flag.
    if (!Sit && (self->Table != Number || self->Chair != ChairIndex))
        return;
    if (Sit)
        FSitPending = false;
    else
        FStandPending = false;

    if (Result == 0 && Sit) {
        CopyRule(*self, Rule);
        MarkOwnChair(table, chair);
        self->Table = Number;
        self->Chair = ChairIndex;
        self->State = 1;
        // Started last, when chair and record both show the new seat.
        StartTableGame(table);
    } else if (Result == 0) {
        // The chair may have passed to someone else by now, so it is emptied only while it still
        // refers to the own record.
        if (chair->Data.lock().get() == self)
            ClearChair(table, chair);
        ResetOwnSeat();
    } else if (Sit) {
        if (Result == 201)
            AskExchange(Message, FCurrentRoom.EnterCase.MinValue1);
        else if (Result == 210)
            Inform("已经接受您的请求，请稍等，在下一个时刻将给您安排座位游戏,请不要离开本房间");
        else
            Inform("此座位无法就坐！\r原因:" + RefusalReason(Result, Message));
    } else {
        Inform("站起过程中出现错误！\r原因:" + Message);
    }
}

// Applies seat changes the server announces, for other users and for the own one. When the own
// user is placed, this ends a pending request and starts the game just as a direct answer would.
void TCardTableListFrame::OnCardUserSitNotify(uint32_t UserId, bool Sit, int32_t Number, int32_t ChairIndex,
                                              const zu::TCardUserFirstEnterTableRule &Rule)
{
    if (!FInRoom)
        return;
    TZRBChair *chair = TableChair(Number, ChairIndex);
    TZRBCustomCardTableControl *table = TableControl(Number);
    std::shared_ptr<zu::TCardUserInfo> user = UserPtr(UserId);
    if (!chair || !table || !user)
        return;
    const bool own = user.get() == GetSelfUser();
    if (Sit) {
        CopyRule(*user, Rule);
        user->State = 1;
        user->Table = Number;
        user->Chair = ChairIndex;
        SeatUser(user, own);
        if (own) {
            FSitPending = false;
            MarkOwnChair(table, chair);
            // A newcomer at the own table is handed to the running game, which otherwise would not
            // learn of him from the page.
            StartTableGame(table);
        } else if (const zu::TCardUserInfo *self = GetSelfUser();
                   self && Number == self->Table && IsGameRunning()) {
            FLoader->SendUser(*user);
        }
    } else {
        user->State = 0;
        user->Table = -1;
        user->Chair = -1;
        user->HasRule = 0;
        ClearChair(table, chair);
        if (IsGameRunning())
            FLoader->RemoveUser(static_cast<int32_t>(UserId));
    }
}

void TCardTableListFrame::OnCardUserReadyNotify(uint32_t UserId)
{
    zu::TCardUserInfo *user = FindUser(UserId);
    // Only a seated user can become ready. A repeated notice, or one for a user already playing,
    // changes nothing.
    if (!user || user->State != 1)
        return;
    TZRBChair *chair = TableChair(user->Table, user->Chair);
    if (!chair)
        return;
    user->State = 2;
    chair->Highlightable = false;
    if (!ServerSeatMode())
        chair->SetState(2);
}

void TCardTableListFrame::OnCardGameStateNotify(int32_t Number, uint32_t State)
{
    TZRBCustomCardTableControl *table = TableControl(Number);
    if (!table)
        return;
    table->SetGaming(State != 0);
    // A start (1) moves ready chairs from 2 to 3, the end (0) moves playing chairs from 3 back to
    // 1, and chair and record change together. Someone who was merely seated stays at 1. Other
    // nonzero states mark the table as gaming without moving a chair.
    if (!ServerSeatMode())
        for (int i = 0; i < table->GetChairCount(); ++i) {
            TZRBChair *chair = table->GetChair(i);
            std::shared_ptr<zu::TCardUserInfo> user = chair->Data.lock();
            if (!user || chair->IsEmpty())
                continue;
            if (State == 0 && chair->State() == 3) {
                chair->SetState(1);
                user->State = 1;
            } else if (State == 1 && chair->State() == 2) {
                chair->SetState(3);
                user->State = 3;
            }
        }
    table->SetShowReadyButton(ServerSeatMode());
}

void TCardTableListFrame::OnCardCleanTableNotify(int32_t Number)
{
    TZRBCustomCardTableControl *table = TableControl(Number);
    if (!table)
        return;
    // Known before the chairs are cleared: the own record goes with its chair.
    const zu::TCardUserInfo *self = GetSelfUser();
    // The second test covers a game still running on this table although the record no longer
    // places the own user there.
    const bool ownTable = (self && self->Table == Number) || (IsGameRunning() && FGameTable->Table == table);
    for (int i = 0; i < table->GetChairCount(); ++i) {
        TZRBChair *chair = table->GetChair(i);
        std::shared_ptr<zu::TCardUserInfo> user = chair->Data.lock();
        if (!user || chair->IsEmpty())
            continue;
        user->State = 0;
        user->Table = -1;
        user->Chair = -1;
        user->HasRule = 0;
        ClearChair(table, chair);
    }
    table->SetShowReadyButton(ServerSeatMode());
    if (ownTable) {
        Inform("有人退出该游戏，请重新点击空座进入游戏", 5);
        StopGame();
        // A stand request still out is answered for a seat the own user
        // no longer holds, and would be ignored: nothing is pending now.
        FStandPending = false;
    }
}

void TCardTableListFrame::OnCardForceLeaveNotify(uint32_t ById, const std::string &Reason, uint32_t Code)
{
    zu::TCardUserInfo *self = GetSelfUser();
    // The chair is found through the record's seat, so it is cleared before ResetOwnSeat sets that
    // seat to -1.
    if (self)
        if (TZRBChair *chair = TableChair(self->Table, self->Chair))
            ClearChair(chair->Table(), chair);
    ResetOwnSeat();
    StopGame();
    // With an id the reason is shown as it came. With 0 it is the system's doing: the code's text
    // is appended, and codes 201 and 231 lead to the exchange question instead of a plain notice.
    if (ById != 0) {
        Inform(Reason);
        return;
    }
    const std::string text = SitResultText(static_cast<int32_t>(Code));
    const std::string reason = Reason + text;
    const std::string what = Code == 231 ? "离开房间" : "离开座位";
    const std::string message = "系统 强制您" + what + "！ \r原因: " + reason;
    if (Code == 201 || Code == 231)
        AskExchange(message, FCurrentRoom.EnterCase.MinValue1);
    else
        Inform(message);
}
