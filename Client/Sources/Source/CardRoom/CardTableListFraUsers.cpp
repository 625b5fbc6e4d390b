// The card room page's user list: its rows, its sorting and the user menu
// of a row.
#include "CardTableListFra.h"

#include <algorithm>
#include <cstdio>

#include "CardRecentChatUserForArea.h"
#include "CardRoomPeople.h"
#include "CardTableListFraInternal.h"
#include "ClientUtils.h"
#include "SysDM.h"
#include "ZRBStrokeLabel.h"
#include "ZuPubUtils.h"
#include "vcl/SysUtils.h"

using namespace vcl;
using namespace cardpage;

// ---------------------------------------------------------------- rules

namespace cardusers {

namespace {

// A share of the finished games in percent. With 30 wins, 50 losses and 20 draws, the win rate is
// 30, and 10 escapes make an escape rate of 10: escapes and drops are measured against the same
// total, not added to it. The sum is 64 bits wide, and a user without games gets 0 instead of a
// division by zero.
double Rate(uint32_t Part, const zu::TCardUserInfo &User)
{
    const int64_t games = int64_t(User.Wins) + User.Losses + User.Draws;
    return games <= 0 ? 0.0 : double(Part) * 100.0 / double(games);
}

// Compares instead of subtracting, so unsigned fields cannot wrap around and strings work as well.
template <class T> int Sign(T A, T B)
{
    return A < B ? -1 : (B < A ? 1 : 0);
}

} // namespace

double WinRate(const zu::TCardUserInfo &User)
{
    return Rate(User.Wins, User);
}

double EscapeRate(const zu::TCardUserInfo &User)
{
    return Rate(User.Escapes, User);
}

double DropRate(const zu::TCardUserInfo &User)
{
    return Rate(User.Drops, User);
}

// The last entry whose threshold is reached wins, so the table has to be in ascending order for
// the highest level to come out. With thresholds 0, 100 and 500, a value of 250 gives the second
// name. A value below every threshold gives an empty name.
std::string LevelName(const TCardLevelTable &Levels, int64_t Beans, int64_t Score)
{
    const int64_t value = Levels.LevelRelateScore() ? Score : Beans;
    std::string name;
    for (const TCardLevel &l : Levels.Levels())
        if (l.Threshold <= value)
            name = l.Name;
    return name;
}

// Tag is the column's tag, from -1 for the VIP mark to 14 for the table. An unknown tag makes all
// users equal, and the stable sort then leaves their order alone.
int CompareUsers(const zu::TCardUserInfo &A, const zu::TCardUserInfo &B, int Tag, bool LevelRelateScore)
{
    const zu::TBaseUserInfo &a = A.BaseUserInfo, &b = B.BaseUserInfo;
    switch (Tag) {
    case -1: return Sign(A.VIPInfo.VIPIconIndex, B.VIPInfo.VIPIconIndex);
    // Names are compared byte by byte, without regard to language or case rules.
    case 0: return Sign(a.FaceId, b.FaceId);
    case 1: return Sign(std::string_view(a.UserName), std::string_view(b.UserName));
    case 2: return Sign(std::string_view(a.NickName), std::string_view(b.NickName));
    case 3: return Sign(a.Level, b.Level);
    case 4: return Sign(a.GameBeans, b.GameBeans);
    case 5: return Sign(A.Score, B.Score);
    // Sorts by the number behind the level name, the same one LevelName picks, and not by the
    // name's text.
    case 6: return LevelRelateScore ? Sign(A.Score, B.Score) : Sign(a.GameBeans, b.GameBeans);
    case 7: return Sign(WinRate(A), WinRate(B));
    case 8: return Sign(EscapeRate(A), EscapeRate(B));
    case 9: return Sign(DropRate(A), DropRate(B));
    case 10: return Sign(A.Wins, B.Wins);
    case 11: return Sign(A.Losses, B.Losses);
    case 12: return Sign(A.Draws, B.Draws);
    case 13: return Sign(int64_t(A.Wins) + A.Losses + A.Draws, int64_t(B.Wins) + B.Losses + B.Draws);
    // Users without a table carry -1 and so come first in ascending order.
    case 14: return Sign(A.Table, B.Table);
    default: return 0;
    }
}

} // namespace cardusers

namespace {

} // namespace

// ---------------------------------------------------------------- rows

void TCardTableListFrame::FillUserRow(TListItem *Item, const zu::TCardUserInfo &User)
{
    const zu::TBaseUserInfo &base = User.BaseUserInfo;
    TCustomImageList *images = UserListView->SmallImages();
    Item->SetCaption("");
    // The row's own image is the VIP mark; the face goes on the first sub-item, whose text is
    // therefore left blank. The texts follow the column order, so a new column has to be added at
    // the same place in both.
    Item->SetImageIndex(cardpeople::ImageOf(images, int64_t(MarkImageBase) + User.VIPInfo.VIPIconIndex));
    const std::string texts[11] = {
        "",
        base.UserName,
        base.NickName,
        base.LevelTitle,
        std::to_string(base.GameBeans),
        std::to_string(User.Score),
        cardusers::LevelName(FLevelTable, base.GameBeans, User.Score),
        cardpeople::PercentText(cardusers::WinRate(User)),
        cardpeople::PercentText(cardusers::EscapeRate(User)),
        cardpeople::PercentText(cardusers::DropRate(User)),
        User.Table >= 0 ? std::to_string(ShownTableNumber(User.Table)) : std::string(),
    };
    cardpeople::SetRowTexts(Item, texts);
    Item->SetSubItemImages(0, cardpeople::ImageOf(images, int64_t(FaceImageBase) + base.FaceId));
}

void TCardTableListFrame::FillUserList()
{
    TListItems *items = UserListView->Items();
    // hidden while it fills; shown again unless the recent-chat tab is up
    const bool shown = !RecentChatListShown();
    UserListView->SetVisible(false);
    items->BeginUpdate();
    items->Clear();
    for (const auto &u : FUsers) {
        TListItem *row = items->Add();
        // A plain pointer into FUsers. A record must lose its row, or the row must be pointed
        // elsewhere, before the record is freed. Rows are added in FUsers order, which
        // RefreshUserRows depends on.
        row->SetData(u.get());
        FillUserRow(row, *u);
    }
    items->EndUpdate();
    UserListView->SetVisible(shown);
}

// Pairs row i with FUsers[i] and rewrites both pointer and texts. After a sort the records have
// moved while the rows stayed, so renewing the pointer matters as much as the text. The loop stops
// at the shorter of the two.
void TCardTableListFrame::RefreshUserRows()
{
    TListItems *items = UserListView->Items();
    for (int i = 0; i < items->Count() && size_t(i) < FUsers.size(); ++i) {
        TListItem *row = items->Item(i);
        row->SetData(FUsers[size_t(i)].get());
        FillUserRow(row, *FUsers[size_t(i)]);
    }
}

// Reads the user id through the row's pointer, so it must run while the record still exists. Going
// from the end keeps the remaining indexes right after a deletion.
void TCardTableListFrame::RemoveUserRow(uint32_t UserId)
{
    TListItems *items = UserListView->Items();
    for (int i = items->Count() - 1; i >= 0; --i)
        if (auto *u = static_cast<zu::TCardUserInfo *>(items->Item(i)->Data()); u && u->BaseUserInfo.UserId == UserId)
            items->Delete(i);
}

std::string TCardTableListFrame::UserCellText(int Row, int Column) const
{
    return cardpeople::ListCellText(UserListView, Row, Column);
}

// ---------------------------------------------------------------- entering, leaving, updates

void TCardTableListFrame::OnCardEnterRoomNotify(const zu::TCardUserInfo &User)
{
    const uint32_t id = User.BaseUserInfo.UserId;
    // The own user is handled when the room is entered. A notice about him must not replace the
    // first record, which the page treats as his.
    if (!FInRoom || FUsers.empty() || FUsers.front()->BaseUserInfo.UserId == id)
        return;
    AppendSystemLine("[" + User.BaseUserInfo.UserName + "] 进入了房间(" + ClockText() + ")");
    // A user entering again replaces his old record: its balances and seat
    // are stale.
    auto old = std::find_if(FUsers.begin(), FUsers.end(), [&](const auto &U) { return U->BaseUserInfo.UserId == id; });
    if (old != FUsers.end()) {
        // The old seat is emptied only if the chair still refers to this very record; someone else
        // may have taken it since.
        if (TZRBChair *chair = TableChair((*old)->Table, (*old)->Chair); chair && chair->Data.lock() == *old)
            ClearChair(chair->Table(), chair);
        RemoveUserRow(id);
        FUsers.erase(old);
    }
    auto user = std::make_shared<zu::TCardUserInfo>(User);
    // Record and row are both added at the end, which keeps their positions in step. The newcomer
    // is not sorted in; he finds his place at the next column click.
    FUsers.push_back(user);
    TListItem *row = UserListView->Items()->Add();
    row->SetData(user.get());
    FillUserRow(row, *user);
    SeatUser(user, false);
}

void TCardTableListFrame::OnCardLeaveRoomNotify(uint32_t UserId)
{
    if (!FInRoom || FUsers.empty() || FUsers.front()->BaseUserInfo.UserId == UserId)
        return;
    auto it = std::find_if(FUsers.begin(), FUsers.end(),
                           [&](const auto &U) { return U->BaseUserInfo.UserId == UserId; });
    if (it == FUsers.end())
        return;
    AppendSystemLine("[" + (*it)->BaseUserInfo.UserName + "] 离开了房间(" + ClockText() + ")");
    // Chair, then row, then record: the first two are found through the record, so erasing comes
    // last. The iterator is invalid after that, which is why the chat window is closed by UserId.
    if (TZRBChair *chair = TableChair((*it)->Table, (*it)->Chair); chair && chair->Data.lock() == *it)
        ClearChair(chair->Table(), chair);
    RemoveUserRow(UserId);
    FUsers.erase(it);
    FreeChatForm(UserId);
}

void TCardTableListFrame::OnCardUpdateUserInfoNotify(const zu::TBaseUserInfo &User)
{
    UpdateUserInfo(User);
}

void TCardTableListFrame::UpdateUserInfo(const zu::TBaseUserInfo &User)
{
    for (size_t i = 0; i < FUsers.size(); ++i)
        if (FUsers[i]->BaseUserInfo.UserId == User.UserId) {
            // Only the base part is replaced; seat, score and game counts stay as they are. The
            // record keeps its address, so chairs and rows remain valid.
            FUsers[i]->BaseUserInfo = User;
            RefreshUserRows();
            return;
        }
}

// ---------------------------------------------------------------- sorting

bool TCardTableListFrame::SortAscending(int Tag) const
{
    // Tags start at -1, so tag -1 uses slot 0 and tag 14 uses slot 15. A tag outside that range
    // counts as ascending.
    return Tag < -1 || Tag > 14 ? true : FSortAscending[size_t(Tag + 1)];
}

void TCardTableListFrame::UserListViewColumnClick(TObject *, TListColumn *Column)
{
    if (Column)
        SortUsers(static_cast<int>(Column->Tag));
}

void TCardTableListFrame::SortUsers(int Tag)
{
    if (Tag >= -1 && Tag <= 14) {
        // The direction is flipped before it is used, so every click on a column reverses that
        // column's last order. Each column remembers its own direction, and it flips even while
        // the list is empty.
        bool &ascending = FSortAscending[size_t(Tag + 1)];
        ascending = !ascending;
    }
    if (FUsers.empty())
        return;
    const bool ascending = SortAscending(Tag);
    const bool byScore = FLevelTable.LevelRelateScore();
    // Kept as a shared pointer, because after the sort the own user may stand anywhere and has to
    // be found again.
    const auto own = FUsers.front();
    std::stable_sort(FUsers.begin(), FUsers.end(), [&](const auto &A, const auto &B) {
        const int c = cardusers::CompareUsers(*A, *B, Tag, byScore);
        // Descending order swaps the test instead of reversing the result. Equal users thus keep
        // the order of the previous sort in both directions, so sorting by name and then by level
        // leaves the names ordered within a level.
        return ascending ? c < 0 : c > 0;
    });
    // the own user stays first
    FUsers.erase(std::find(FUsers.begin(), FUsers.end(), own));
    FUsers.insert(FUsers.begin(), own);
    RefreshUserRows();
}

void TCardTableListFrame::UserListViewCustomDrawItem(TCustomListView *Sender, TListItem *Item, TCustomDrawState,
                                                     bool &DefaultDraw)
{
    // Stays true, so the list still paints the row itself; the canvas colours set below only
    // change how the own user's row looks.
    DefaultDraw = true;
    if (!Sender || !Item || FUsers.empty() || Item->Data() != FUsers.front().get())
        return;
    TCanvas *c = Sender->Canvas();
    c->Font()->SetColor(FUserListSelectFont);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(FUserListSelectBackground);
}

// ---------------------------------------------------------------- the user menu

void TCardTableListFrame::UserListViewMouseDown(TObject *, TMouseButton Button, TShiftState, int X, int Y)
{
    // Flag 4 is the anonymous-room flag that also hides names at the tables. The menu would show
    // them, so it does not open there.
    if (Button != mbRight || (FCurrentRule.Flags[4] != 0))
        return;
    TListItem *row = UserListView->GetItemAt(X, Y);
    auto *user = row ? static_cast<zu::TCardUserInfo *>(row->Data()) : nullptr;
    if (!user)
        return;
    FillUserMenu(*user);
    const TPoint at = UserListView->ClientToScreen(TPoint{X, Y});
    UserInfoMenu->Popup(at.X, at.Y);
}

// Works on a copy of the record, so the user may leave or be replaced while the menu is open
// without affecting a later click. Chatting with oneself is switched off.
void TCardTableListFrame::FillUserMenu(const zu::TCardUserInfo &User)
{
    FMenuUser = std::make_shared<zu::TCardUserInfo>(User);
    const zu::TBaseUserInfo &base = User.BaseUserInfo;
    const bool own = !FUsers.empty() && FUsers.front()->BaseUserInfo.UserId == base.UserId;
    const cardpeople::TUserMenuTexts texts =
        cardpeople::UserMenuTexts(User, own, cardusers::LevelName(FLevelTable, base.GameBeans, User.Score));
    UIMChat->SetEnabled(!own);
    UIMUserName->SetCaption(texts.UserName);
    UIMNickName->SetCaption(texts.NickName);
    UIMBean->SetCaption(texts.Bean);
    UIMEscape->SetCaption(texts.Escape);
    UIMScore->SetCaption(texts.Score);
    UIMTableNum->SetCaption(User.Table >= 0 ? "游戏桌号：" + std::to_string(ShownTableNumber(User.Table))
                                            : std::string("游戏桌号：无"));
    UIMInviteUser->SetEnabled(CanInvite(base.UserId));
    UIMBrowseZone->SetCaption(texts.BrowseZone);
}

void TCardTableListFrame::UIMChatClick(TObject *)
{
    // Moving the record out leaves FMenuUser null, so one opening of the menu serves one click.
    // The name comes from the copy and is there even if the user has left meanwhile.
    const auto user = std::move(FMenuUser);
    if (user)
        OpenChatWith(true, user->BaseUserInfo.UserId, "", user->BaseUserInfo.UserName);
}

void TCardTableListFrame::UIMInviteUserClick(TObject *)
{
    const auto user = std::move(FMenuUser);
    if (user)
        InviteUser(user->BaseUserInfo.UserId);
}

void TCardTableListFrame::UIMRegVipClick(TObject *)
{
    // The link does not depend on the chosen user, so the record is just dropped.
    FMenuUser.reset();
    OpenVipLink();
}

void TCardTableListFrame::UIMBrowseZoneClick(TObject *)
{
    const auto user = std::move(FMenuUser);
    if (user)
        BrowseZone(user->BaseUserInfo.UserId);
}

// ---------------------------------------------------------------- the recent-chat list and the tabs

namespace {

// A TColor holds blue, green and red from the high byte down: 65535 is 00FFFF in hex, full green
// and full red.
constexpr TColor TabHotColor = 65535; // yellow
constexpr TColor TabColor = clBlack;

void PaintTab(TZRBStrokeLabel *Label, bool Hot)
{
    Label->Font()->SetColor(Hot ? TabHotColor : TabColor);
    Label->StrokeColor = Hot ? clBlack : clWhite;
    Label->StrokeShadowColor = Label->StrokeColor;
    Label->Invalidate();
}

} // namespace

// Builds the second list, its menu and the two tab labels in code and connects them. FRecentChats
// must exist before the call, since its change event is set at the end. The list starts hidden, so
// the user list is the one first seen.
void TCardTableListFrame::InitRecentChatList()
{
    UserListViewRecentChat = new TZRBListView(this);
    UserListViewRecentChat->SetName("UserListViewRecentChat");
    UserListViewRecentChat->SetParent(this);
    UserListViewRecentChat->SetVisible(false);
    const char *captions[3] = {"", "用户名", "昵称"};
    const int widths[3] = {24, 90, 90};
    TListColumns *columns = UserListViewRecentChat->Columns();
    columns->BeginUpdate();
    for (int i = 0; i < 3; ++i) {
        TListColumn *c = columns->Add();
        c->SetCaption(captions[i]);
        c->SetWidth(widths[i]);
    }
    columns->EndUpdate();
    cardpeople::StyleUserList(UserListViewRecentChat);
    // Rows must stay in the order of FRecentChats, because PrepareRecentChatMenu uses the row's
    // index to look up the partner there.
    UserListViewRecentChat->ColumnClick = false;
    UserListViewRecentChat->OnMouseDown = [this](TObject *Sender, TMouseButton Button, TShiftState Shift, int X,
                                                 int Y) { UserListViewRecentChatMouseDown(Sender, Button, Shift, X, Y); };

    RecentChatMenu = new TPopupMenu(this);
    RecentChatMenu->SetName("RecentChatMenu");
    RCMChat = new TMenuItem(RecentChatMenu);
    RCMChat->SetName("RCMChat");
    RCMChat->SetCaption("发送私聊信息...");
    RCMChat->OnClick = [this](TObject *Sender) { RCMChatClick(Sender); };
    RecentChatMenu->Items()->Add(RCMChat);

    struct TTab
    {
        // A reference to the page's member, so that the loop below can store each new label in it.
        TZRBStrokeLabel *&Label;
        const char *Name;
        const char *Caption;
        bool Recent;
    } tabs[] = {
        {UserListTabLabel, "UserListTabLabel", "用户列表", false},
        {RecentChatTabLabel, "RecentChatTabLabel", "最近联系人", true},
    };
    for (TTab &t : tabs) {
        TZRBStrokeLabel *label = new TZRBStrokeLabel(this);
        t.Label = label;
        label->SetName(t.Name);
        label->SetParent(this);
        label->SetCaption(t.Caption);
        label->SetCursor(crHandPoint);
        PaintTab(label, false);
        // Copied for the click handler, which runs long after the local tab array is gone.
        const bool recent = t.Recent;
        label->OnClick = [this, recent](TObject *) { ShowRecentChatList(recent); };
        // The label's former window procedure is kept and called first, so its normal handling
        // goes on; the hover colours are only added after it.
        TWndMethod old = label->WindowProc;
        label->WindowProc = [label, old](TMessage &M) {
            old(M);
            if (M.Msg == CM_MOUSEENTER || M.Msg == CM_MOUSELEAVE)
                PaintTab(label, M.Msg == CM_MOUSEENTER);
        };
    }

    FRecentChats->OnChange = [this](TObject *, const TRecentChatUserItem *Items, int Count) {
        RecentChatChanged(Items, Count);
    };
}

// Brings the row count to Count by adding or dropping rows at the end, then rewrites each row.
// Existing rows are reused instead of the list being cleared. A negative count is taken as 0 and
// empties the list.
void TCardTableListFrame::RecentChatChanged(const TRecentChatUserItem *Items, int Count)
{
    TListItems *rows = UserListViewRecentChat->Items();
    TCustomImageList *images = UserListViewRecentChat->SmallImages();
    Count = std::max(0, Count);
    rows->BeginUpdate();
    while (rows->Count() < Count)
        rows->Add();
    while (rows->Count() > Count)
        rows->Delete(rows->Count() - 1);
    for (int i = 0; i < Count; ++i) {
        const TRecentChatUserItem &item = Items[i];
        TListItem *row = rows->Item(i);
        row->SetCaption("");
        row->SetImageIndex(cardpeople::ImageOf(images, int64_t(FaceImageBase) + item.FaceIndex));
        const std::string texts[] = {item.UserName, item.NickName};
        cardpeople::SetRowTexts(row, texts);
    }
    rows->EndUpdate();
}

// Returns true only when a partner was found for the row, which is the condition for opening the
// menu. The earlier partner is dropped first, so a failed call leaves none behind. Both counts are
// tested, since the rows and the stored partners are separate lists.
bool TCardTableListFrame::PrepareRecentChatMenu(int Row)
{
    FMenuPartner.reset();
    if (Row < 0 || Row >= FRecentChats->Count() || Row >= UserListViewRecentChat->Items()->Count())
        return false;
    FMenuPartner = std::make_shared<TRecentChatUserItem>(FRecentChats->Items(Row));
    const zu::TCardUserInfo *self = GetSelfUser();
    // Without an own record there is nothing to compare with, and the entry stays enabled.
    RCMChat->SetEnabled(!self || int64_t(self->BaseUserInfo.UserId) != FMenuPartner->UserID);
    return true;
}

void TCardTableListFrame::UserListViewRecentChatMouseDown(TObject *, TMouseButton Button, TShiftState, int X, int Y)
{
    if (Button != mbRight)
        return;
    TListItem *row = UserListViewRecentChat->GetItemAt(X, Y);
    if (!row || !PrepareRecentChatMenu(row->Index()))
        return;
    const TPoint at = UserListViewRecentChat->ClientToScreen(TPoint{X, Y});
    RecentChatMenu->Popup(at.X, at.Y);
}

void TCardTableListFrame::RCMChatClick(TObject *)
{
    const auto partner = std::move(FMenuPartner);
    // Stored ids are signed here while the chat takes an unsigned one, so zero and negative ids
    // are stopped before the cast.
    if (partner && partner->UserID > 0)
        OpenChatWith(true, static_cast<uint32_t>(partner->UserID), "", partner->UserName);
}

bool TCardTableListFrame::RecentChatListShown() const
{
    // Before InitRecentChatList has run there is no such list, and the answer is no. FillUserList
    // uses this to avoid bringing the user list back over the recent-chat tab.
    return UserListViewRecentChat && UserListViewRecentChat->Visible();
}

void TCardTableListFrame::ShowRecentChatList(bool Recent)
{
    if (!UserListViewRecentChat)
        return;
    // Exactly one of the two lists is visible afterwards. The user list is only hidden and keeps
    // being updated, so switching back needs no refill.
    UserListView->SetVisible(!Recent);
    UserListViewRecentChat->SetVisible(Recent);
    TZRBListView *shown = Recent ? UserListViewRecentChat : UserListView;
    // In the VCL, SetFocus raises an error on a window that cannot take the focus, for instance
    // while its parent is hidden.
    if (shown->CanFocus())
        shown->SetFocus();
}
