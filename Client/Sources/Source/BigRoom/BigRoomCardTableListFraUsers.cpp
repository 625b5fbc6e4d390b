// The big room page's people side: the (hidden) user list and its menu,
// the recent partners and private chats of the right column, the small horn,
// the (hidden) system pane with its notices and tips, the room tree's counts
// and the user record updates. What other users and the server send passes
// the word filter before it shows, and is drawn, never interpreted.
#include "BigRoomCardTableListFra.h"

#include <algorithm>
#include <cstring>

#include "CardRoomPeople.h"
#include "CardTableListFra.h"
#include "ClientUtils.h"
#include "MsgBox.h"
#include "OXButton.h"
#include "OxelRichEdit.h"
#include "PageMenu.h"
#include "RichEditChatBox.h"
#include "SmallHornFrm.h"
#include "SysDM.h"
#include "TipsFrm.h"
#include "ZRBListView.h"
#include "ZnNetManager.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "vcl/SysUtils.h"

using namespace vcl;

namespace {

// The two kinds of horn message OnCardBroadcastNotify takes; a message of another kind is dropped
// there without a line.
constexpr uint32_t HornKindOther = 4000;
constexpr uint32_t HornKindCard = 4001;
// The one kick answer besides -1 that gets a reaction: OnCardUserKick turns it into a question
// that can lead to the VIP page.
constexpr int32_t ResultVipNeeded = 206;
// Bytes in one record of a score report: user id at 0, beans at 8 and score at 16, each of 8
// bytes, then wins at 40, losses at 44 and draws at 48, each of 4 bytes. ScoreReportRows leaves
// bytes 24 to 39 and 52 to 55 unread. A change of the layout needs both this size and the offsets
// there changed.
constexpr int ScoreRecordSize = 56;
// Base height of the private chat line: its panel is 4 higher (30), while the edit and the button
// inside are 4 lower (22).
constexpr int ChatLineHeight = 26;

// Null while there is no net manager or no business object, so callers look it up anew at each use
// and test it.
zu::THvNetBusiness *Business()
{
    return zu::NetManager ? zu::NetManager->Business.get() : nullptr;
}

// Copied rather than cast, because a field inside a byte buffer need not be aligned for its type.
// The bytes are taken in the machine's own order.
int64_t ReadI64(const uint8_t *P)
{
    int64_t v;
    std::memcpy(&v, P, 8);
    return v;
}

uint32_t ReadU32(const uint8_t *P)
{
    uint32_t v;
    std::memcpy(&v, P, 4);
    return v;
}

// Empty while there is no own record, so a comparison with it then matches only an empty name.
std::string OwnUserName()
{
    zu::THvNetBusiness *b = Business();
    return b && b->SelfInfo ? b->SelfInfo->BaseUserInfo.UserName : std::string();
}

// Gives 0 while there is no own record. OpenChatWith refuses 0 as a partner in any case, so it
// cannot be mistaken there for somebody.
uint32_t OwnId()
{
    zu::THvNetBusiness *b = Business();
    return b && b->SelfInfo ? b->SelfInfo->GetUserID() : 0;
}

} // namespace

// ---------------------------------------------------------------- controls

void TBigRoomCardTableListFrame::InitPeopleSide()
{
    // The page is passed as owner of every control made here, so they are freed along with it.
    // This runs before OpenPeopleSide, which uses the lists and the pane without testing them.
    UserListView = new TZRBListView(this);
    UserListView->SetName("UserListView");
    UserListView->SetParent(this);
    UserListView->SetBounds(584, 28, 216, 0);
    UserListView->SetVisible(false);
    // Entry 0 is the item's own caption and entry n is sub-item n - 1, so this order and the one
    // of the texts in FillUserRow must change together. Entries 5 and 6 are placeholders that
    // OpenPeopleSide replaces with the configured names.
    const char *captions[UserColumnCount] = {"",     "",     "用户名", "昵称",  "等级",   "游戏豆", "积分", "游戏等级",
                                             "胜率", "逃跑率", "断线率", "胜", "负", "和",   "局数", "桌号"};
    TListColumns *columns = UserListView->Columns();
    columns->BeginUpdate();
    for (const char *caption : captions) {
        TListColumn *c = columns->Add();
        c->SetCaption(caption);
        c->SetWidth(60);
    }
    columns->EndUpdate();
    cardpeople::StyleUserList(UserListView);
    UserListView->OnMouseDown = [this](TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        UserListViewMouseDown(Sender, Button, Shift, X, Y);
    };
    UserListView->OnCustomDrawItem = [this](TCustomListView *Sender, TListItem *Item, TCustomDrawState State,
                                            bool &DefaultDraw) {
        UserListViewCustomDrawItem(Sender, Item, State, DefaultDraw);
    };

    // Only the node, its state and the default flag are handed on; the handler finds the canvas
    // through the room tree itself.
    RoomListTreeView->OnCustomDrawItem = [this](TCustomTreeView *, TTreeNode *Node, TCustomDrawState State,
                                                bool &DefaultDraw) {
        RoomListTreeViewCustomDrawItem(Node, State, DefaultDraw);
    };
    cardpeople::TrackHotNode(RoomListTreeView, [this](TTreeNode *Node) { SetHotNode(Node); });

    SysRichEdit = new TOxelRichEdit(this);
    SysRichEdit->SetName("SysRichEdit");
    SysRichEdit->SetParent(this);
    SysRichEdit->SetBounds(584, 28, 216, 0);
    SysRichEdit->SetReadOnly(true);
    SysRichEdit->SetVisible(false);
    SysRichEdit->OnClick = [this](TObject *Sender) { SysRichEditClick(Sender); };
    // Wraps the pane for the functions that append lines, so it can only be made once SysRichEdit
    // exists.
    FSysBox = std::make_unique<TRichEditChatBox>(SysRichEdit);

    // The right column: who to talk to privately, then the recent partners.
    RecentChatBeveler = new TPanel(this);
    RecentChatBeveler->SetName("RecentChatBeveler");
    RecentChatBeveler->SetParent(this);
    RecentChatBeveler->SetCaption("");
    ChatUserLabel = new TLabel(this);
    ChatUserLabel->SetName("ChatUserLabel");
    ChatUserLabel->SetParent(RecentChatBeveler);
    ChatUserLabel->SetCaption("私聊对象：");
    ChatUserNameEdit = new TEdit(this);
    ChatUserNameEdit->SetName("ChatUserNameEdit");
    ChatUserNameEdit->SetParent(RecentChatBeveler);
    ChatUserNameEdit->OnKeyDown = [this](TObject *Sender, win::WORD &Key, TShiftState Shift) {
        ChatUserNameEditKeyDown(Sender, Key, Shift);
    };
    ChatUserNameEdit->OnMouseDown = [this](TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        ChatUserNameEditMouseDown(Sender, Button, Shift, X, Y);
    };
    SendChatMsgButton = new ox::TOXButton(this);
    SendChatMsgButton->SetName("SendChatMsgButton");
    SendChatMsgButton->SetParent(RecentChatBeveler);
    SendChatMsgButton->SetNamePathStr("System.Button");
    SendChatMsgButton->SetCaption("私聊");
    SendChatMsgButton->TabStop = false;
    SendChatMsgButton->OnClick = [this](TObject *Sender) { SendChatMsgButtonClick(Sender); };

    SendChatMsgBeveler = new TPanel(this);
    SendChatMsgBeveler->SetName("SendChatMsgBeveler");
    SendChatMsgBeveler->SetParent(this);
    SendChatMsgBeveler->SetCaption("");
    RecentChatLabel = new TLabel(this);
    RecentChatLabel->SetName("RecentChatLabel");
    RecentChatLabel->SetParent(SendChatMsgBeveler);
    RecentChatLabel->SetCaption("最近联系人");
    UserListViewRecentChat = new TZRBListView(this);
    UserListViewRecentChat->SetName("UserListViewRecentChat");
    UserListViewRecentChat->SetParent(SendChatMsgBeveler);
    // The second number is the column's width. Entries 1 and 2 line up with the two texts
    // RecentChatsChanged writes, user name and then nickname.
    const std::pair<const char *, int> recentColumns[] = {{"", 24}, {"用户名", 90}, {"昵称", 90}};
    for (const auto &[caption, width] : recentColumns) {
        TListColumn *c = UserListViewRecentChat->Columns()->Add();
        c->SetCaption(caption);
        c->SetWidth(width);
    }
    cardpeople::StyleUserList(UserListViewRecentChat);
    UserListViewRecentChat->OnMouseDown = [this](TObject *Sender, TMouseButton Button, TShiftState Shift, int X,
                                                 int Y) { UserListViewRecentChatMouseDown(Sender, Button, Shift, X, Y); };

    // The menus open only when the page opens them.
    UserInfoMenu = new TPopupMenu(this);
    UserInfoMenu->SetName("UserInfoMenu");
    UserInfoMenu->AutoPopup = false;
    // Each entry gives the member to set, the component name, the caption and the click handler.
    // The entries without a handler only show text that FillUserMenu writes before each opening,
    // and "-" makes a separator line.
    AddPageMenuItems<TBigRoomCardTableListFrame>(this, UserInfoMenu, {
        {&UIMUserName, "UIMUserName", "", nullptr},
        {&UIMNickName, "UIMNickName", "", nullptr},
        {nullptr, "", "-", nullptr},
        {&UIMBean, "UIMBean", "", nullptr},
        {&UIMEscape, "UIMEscape", "", nullptr},
        {&UIMScore, "UIMScore", "", nullptr},
        {nullptr, "", "-", nullptr},
        {&UIMRegVip, "UIMRegVip", "成为VIP会员", &TBigRoomCardTableListFrame::UIMRegVipClick},
        {&UIMBrowseZone, "UIMBrowseZone", "进入他(她)的空间", &TBigRoomCardTableListFrame::UIMBrowseZoneClick},
    });
    RecentChatMenu = new TPopupMenu(this);
    RecentChatMenu->SetName("RecentChatMenu");
    RecentChatMenu->AutoPopup = false;
    RCMChat = new TMenuItem(RecentChatMenu);
    RCMChat->SetName("RCMChat");
    RCMChat->SetCaption("发送私聊信息...");
    RCMChat->OnClick = [this](TObject *Sender) { RCMChatClick(Sender); };
    RecentChatMenu->Items()->Add(RCMChat);

    SmallHornButton->OnClick = [this](TObject *Sender) { SmallHornButtonClick(Sender); };
    TimerShowTips->SetOnTimer([this](TObject *Sender) { TimerShowTipsTimer(Sender); });
    RefreshUserCountTimer->SetOnTimer([this](TObject *Sender) { RefreshUserCountTimerTimer(Sender); });
}

// Places the private chat line on top and the partner list below it, with 2 pixels between. With a
// Height of 200 the line takes 30, the list panel gets 168 and the list view inside it 144. Sizes
// that could go negative in a small window are held at 0.
void TBigRoomCardTableListFrame::LayoutRightColumn(int Left, int Top, int Width, int Height)
{
    // A layout pass that comes while the panels are not made has nothing to place.
    if (!RecentChatBeveler)
        return;
    const int lineHeight = ChatLineHeight + 4;
    RecentChatBeveler->SetBounds(Left, Top, Width, lineHeight);
    const int labelWidth = 64, buttonWidth = 44;
    ChatUserLabel->SetBounds(4, 7, labelWidth, 16);
    // The button is set from the right edge and the edit fills what is left. For a width of 216
    // the button starts at 168, and the edit runs from 68 to 164, which leaves a gap of 4.
    SendChatMsgButton->SetBounds(std::max(0, Width - buttonWidth - 4), 3, buttonWidth, ChatLineHeight - 4);
    ChatUserNameEdit->SetBounds(labelWidth + 4, 3, std::max(0, Width - labelWidth - buttonWidth - 12),
                                ChatLineHeight - 4);
    const int listTop = Top + lineHeight + 2;
    const int listHeight = std::max(0, Height - lineHeight - 2);
    SendChatMsgBeveler->SetBounds(Left, listTop, Width, listHeight);
    RecentChatLabel->SetBounds(4, 4, std::max(0, Width - 8), 16);
    UserListViewRecentChat->SetBounds(2, 22, std::max(0, Width - 4), std::max(0, listHeight - 24));
}

// Puts the people side back to an empty state for a new opening and then hooks the card events.
// FDisper must be set before the call, since it is dereferenced without a test.
void TBigRoomCardTableListFrame::OpenPeopleSide()
{
    FMenuUser.reset();
    FRecentPartner = TRecentChatUserItem();
    FRightTable = FRightChair = -1;
    FHotNode = nullptr;
    // Columns 5 and 6 are touched only when both exist; their names come from the configuration
    // and are read again at each opening.
    if (TListColumns *c = UserListView->Columns(); c->Count() > 6) {
        c->Items(5)->SetCaption(zu::CngUserInfoName.BeanName);
        c->Items(6)->SetCaption(zu::CngUserInfoName.ScoreName);
    }
    // The rows go before the records: a row's data is a bare pointer to a record that FRowUsers
    // may be the last to keep alive.
    UserListView->Items()->Clear();
    FRowUsers.clear();
    UserListViewRecentChat->Items()->Clear();
    ClearSysPane();
    FChatColors = cardpeople::ReadChatColors();
    // New managers for each opening, so no chat window or partner list object is carried over from
    // an earlier one.
    FChats = std::make_unique<TCardPrivateChats>();
    FRecentChats = std::make_unique<TCardRecentChatUserForAreaMgr>();
    FRecentChats->OnChange = [this](TObject *, const TRecentChatUserItem *Items, int Count) {
        RecentChatsChanged(Items, Count);
    };
    // A page closed while a name search was under way leaves the button disabled, because
    // OnCardFindChatUser ignores answers to a closed page. This brings it back.
    SendChatMsgButton->SetEnabled(true);

    zu::THvNetEventDisper &d = *FDisper;
    // The handlers below drop the event arguments this page has no use for, such as the font style
    // of a chat message.
    d.OnCardBroadcast = [this](int32_t Result, const std::string &Message, uint32_t, uint32_t, const std::string &) {
        OnCardBroadcast(Result, Message);
    };
    d.OnCardUserKick = [this](int32_t Result, const std::string &Message) { OnCardUserKick(Result, Message); };
    d.OnCardFindChatUser = [this](int32_t Result, const std::string &Message, const zu::TBaseUserInfo &User) {
        OnCardFindChatUser(Result, Message, User);
    };
    d.OnCardChat = [this](uint32_t RoomId, uint32_t FromId, uint32_t ToId, const std::string &FromName,
                          const std::string &ToName, const zu::TChatFontStyle &, const std::string &Text) {
        OnCardChat(RoomId, FromId, ToId, FromName, ToName, Text);
    };
    d.OnCardUserNumNotify = [this](const zu::TU32Ary &RoomIds, const zu::TU32Ary &Counts) {
        OnCardUserNumNotify(RoomIds, Counts);
    };
    d.OnCardUpdateUserInfoNotify = [this](const zu::TBaseUserInfo &User) { OnCardUpdateUserInfoNotify(User); };
    d.OnCardBroadcastNotify = [this](uint32_t SenderId, uint32_t Kind, const std::string &Text) {
        OnCardBroadcastNotify(SenderId, Kind, Text);
    };
    d.OnCardSysMsgNotify = [this](uint32_t, const std::string &Text) { OnCardSysMsgNotify(Text); };
}

// The counterpart of OpenPeopleSide. The timer stops first, so a closed page asks for no more room
// counts.
void TBigRoomCardTableListFrame::ClosePeopleSide()
{
    RefreshUserCountTimer->SetEnabled(false);
    FMenuUser.reset();
    FRecentPartner = TRecentChatUserItem();
    // Rows before records, as in OpenPeopleSide, so no row is left pointing at a freed record.
    UserListView->Items()->Clear();
    FRowUsers.clear();
    FHotNode = nullptr;
    // From here on both pointers are null, which FindChatForm, OpenChatWith and the partner list's
    // mouse handler test for.
    FRecentChats.reset();
    FChats.reset();
}

// ---------------------------------------------------------------- the user list

std::string TBigRoomCardTableListFrame::LevelName(int64_t Score, int64_t Beans) const
{
    // Mind the order: this method takes the score first, the shared function takes the beans
    // first. Both are int64_t, so the compiler would not notice a swap.
    return cardusers::LevelName(FLevelTable, Beans, Score);
}

// Writes the whole row anew from the record, so callers change the record first and then call
// this. That keeps the rates, the level and the game count in step with the numbers they are
// worked out from.
void TBigRoomCardTableListFrame::FillUserRow(TListItem *Item, const zu::TCardUserInfo &User)
{
    const zu::TBaseUserInfo &base = User.BaseUserInfo;
    TCustomImageList *images = UserListView->SmallImages();
    Item->SetCaption("");
    // VIP icons share one image list with the faces and start at FaceImageBase, so icon 2 is image
    // FaceImageBase + 2. The sum is made in 64 bits before ImageOf turns it into an index.
    Item->SetImageIndex(cardpeople::ImageOf(images, int64_t(FaceImageBase) + User.VIPInfo.VIPIconIndex));
    // The first term is widened so that three large counters cannot overflow while being added.
    const int64_t games = int64_t(User.Wins) + User.Losses + User.Draws;
    // Text n belongs to column n + 1. The first one is empty because that cell shows the face
    // picture, and the last one is empty for a user at no table, whose Table is negative.
    const std::string texts[UserColumnCount - 1] = {
        "",
        base.UserName,
        base.NickName,
        base.LevelTitle,
        std::to_string(base.GameBeans),
        std::to_string(User.Score),
        LevelName(User.Score, base.GameBeans),
        cardpeople::PercentText(cardusers::WinRate(User)),
        cardpeople::PercentText(cardusers::EscapeRate(User)),
        cardpeople::PercentText(cardusers::DropRate(User)),
        std::to_string(User.Wins),
        std::to_string(User.Losses),
        std::to_string(User.Draws),
        std::to_string(games),
        User.Table >= 0 ? std::to_string(ShownTableNumber(User.Table)) : std::string(),
    };
    cardpeople::SetRowTexts(Item, texts);
    // Sub-item 0 is the second column; the row's own image, in the first column, is the VIP icon.
    Item->SetSubItemImages(0, cardpeople::ImageOf(images, base.FaceId));
}

// Rebuilds the rows and the records behind them from scratch, with the player's own row on top.
void TBigRoomCardTableListFrame::FillUserList(const std::vector<zu::TCardUserInfo> &Users)
{
    TListItems *items = UserListView->Items();
    UserListView->SetVisible(false);
    items->BeginUpdate();
    items->Clear();
    FRowUsers.clear();
    const uint32_t own = OwnId();
    for (const zu::TCardUserInfo &u : Users) {
        // The page's shared record is preferred, so what a row's update writes is seen by whoever
        // else holds that record. A user the page has no record of gets a private copy, which
        // FRowUsers keeps alive.
        std::shared_ptr<zu::TCardUserInfo> shared = UserPtr(u.BaseUserInfo.UserId);
        FRowUsers.push_back(shared ? shared : std::make_shared<zu::TCardUserInfo>(u));
        // The bare pointer stays good while FRowUsers grows: the vector moves its shared pointers,
        // not the records they point to.
        zu::TCardUserInfo *record = FRowUsers.back().get();
        TListItem *row;
        if (u.BaseUserInfo.UserId == own) {
            if (zu::THvNetBusiness *b = Business(); b && b->SelfInfo)
                b->SelfInfo->SetBaseUserInfo(u.BaseUserInfo);
            // From here row numbers and positions in FRowUsers differ. For users A, self, B the
            // rows read self, A, B while the vector keeps A, self, B, so a record must be looked
            // up by id and not by row.
            row = items->Insert(0);
        } else {
            row = items->Add();
        }
        row->SetData(record);
        FillUserRow(row, *record);
    }
    items->EndUpdate();
    // The list is the page's data; the big room never shows it.
}

// Returns shared ownership, so the caller's record outlives a refill of the list. Null when no row
// belongs to that id.
std::shared_ptr<zu::TCardUserInfo> TBigRoomCardTableListFrame::RowRecord(uint32_t UserId) const
{
    for (const auto &u : FRowUsers)
        if (u->BaseUserInfo.UserId == UserId)
            return u;
    return nullptr;
}

// Walks the rows themselves and reads each one's record, because the position of a row says
// nothing about the position in FRowUsers. Null when the user has no row.
TListItem *TBigRoomCardTableListFrame::FindUserRow(uint32_t UserId) const
{
    TListItems *items = UserListView->Items();
    for (int i = 0; i < items->Count(); ++i)
        if (auto *u = static_cast<zu::TCardUserInfo *>(items->Item(i)->Data()); u && u->BaseUserInfo.UserId == UserId)
            return items->Item(i);
    return nullptr;
}

// The pointer is borrowed: FillUserList and ClosePeopleSide may free the record behind it.
// RowRecord is the one to use for keeping it.
const zu::TCardUserInfo *TBigRoomCardTableListFrame::RowUser(int Row) const
{
    TListItems *items = UserListView->Items();
    if (Row < 0 || Row >= items->Count())
        return nullptr;
    return static_cast<const zu::TCardUserInfo *>(items->Item(Row)->Data());
}

std::string TBigRoomCardTableListFrame::UserCellText(int Row, int Column) const
{
    return cardpeople::ListCellText(UserListView, Row, Column);
}

// Replaces only the base part of the record; score, wins, losses, draws and table stay as they
// were. A user without a row is passed over.
void TBigRoomCardTableListFrame::UpdateUserInfo(const zu::TBaseUserInfo &User)
{
    TListItem *row = FindUserRow(User.UserId);
    auto *record = row ? static_cast<zu::TCardUserInfo *>(row->Data()) : nullptr;
    if (!record)
        return;
    record->BaseUserInfo = User;
    FillUserRow(row, *record);
}

void TBigRoomCardTableListFrame::OnCardUpdateUserInfoNotify(const zu::TBaseUserInfo &User)
{
    UpdateUserInfo(User);
}

// Walks the report in steps of one record and updates the users that have a row. A report of 130
// bytes gives the records at 0 and 56; a third would need 168, so the last 18 bytes are left.
void TBigRoomCardTableListFrame::ScoreReportRows(const std::vector<uint8_t> &Records)
{
    const uint32_t own = OwnId();
    // Only whole records: a short tail is no record.
    for (size_t at = 0; at + ScoreRecordSize <= Records.size(); at += ScoreRecordSize) {
        const uint8_t *r = Records.data() + at;
        // The id comes as 8 bytes but user ids are 32 bits wide here, so only the low half is used
        // for the search.
        TListItem *row = FindUserRow(static_cast<uint32_t>(ReadI64(r)));
        auto *record = row ? static_cast<zu::TCardUserInfo *>(row->Data()) : nullptr;
        if (!record)
            continue;
        record->BaseUserInfo.GameBeans = ReadI64(r + 8);
        record->Score = ReadI64(r + 16);
        record->Wins = ReadU32(r + 40);
        record->Losses = ReadU32(r + 44);
        record->Draws = ReadU32(r + 48);
        // Called after all the fields are written, since the rates, the level and the game count
        // are worked out from them again.
        FillUserRow(row, *record);
        // One's own new numbers go to the session's record too, which other code reads, for
        // example AskExchangeVia for the bean balance.
        if (record->BaseUserInfo.UserId == own)
            if (zu::THvNetBusiness *b = Business(); b && b->SelfInfo)
                b->SelfInfo->SetBaseUserInfo(record->BaseUserInfo);
    }
}

void TBigRoomCardTableListFrame::UserListViewCustomDrawItem(TCustomListView *, TListItem *Item, TCustomDrawState,
                                                            bool &DefaultDraw)
{
    // The default drawing stays on: for one's own row only the canvas colours are changed, and the
    // list then draws the text with them.
    DefaultDraw = true;
    const auto *record = Item ? static_cast<const zu::TCardUserInfo *>(Item->Data()) : nullptr;
    if (!record || record->BaseUserInfo.UserId != OwnId())
        return;
    TCanvas *canvas = UserListView->Canvas();
    canvas->Font()->SetColor(FUserListSelectFont);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(FUserListSelectBackground);
}

// ---------------------------------------------------------------- the user menu

void TBigRoomCardTableListFrame::FillUserMenu(const zu::TCardUserInfo &User)
{
    // One's own record can get other wording than a stranger's. Only captions are set here; the
    // caller must also keep a copy in FMenuUser, which the browse click reads.
    const bool own = User.BaseUserInfo.UserId == OwnId();
    const cardpeople::TUserMenuTexts texts =
        cardpeople::UserMenuTexts(User, own, LevelName(User.Score, User.BaseUserInfo.GameBeans));
    UIMUserName->SetCaption(texts.UserName);
    UIMNickName->SetCaption(texts.NickName);
    UIMBean->SetCaption(texts.Bean);
    UIMEscape->SetCaption(texts.Escape);
    UIMScore->SetCaption(texts.Score);
    UIMRegVip->SetCaption("成为VIP会员");
    UIMBrowseZone->SetCaption(texts.BrowseZone);
}

void TBigRoomCardTableListFrame::UserListViewMouseDown(TObject *, TMouseButton Button, TShiftState, int X, int Y)
{
    // In an anonymous room nobody is described, not even oneself.
    if (Button != mbRight || Anonymous())
        return;
    // Exactly one selected row is required, which is also what makes Selected() below usable
    // without a null test.
    if (UserListView->SelCount() != 1)
        return;
    const auto *record = static_cast<const zu::TCardUserInfo *>(UserListView->Selected()->Data());
    if (!record)
        return;
    FillUserMenu(*record);
    // A copy and not the row's pointer, because the list may be refilled between the opening of
    // the menu and the click on an entry.
    FMenuUser = std::make_unique<zu::TCardUserInfo>(*record);
    const TPoint at = UserListView->ClientToScreen(TPoint{X, Y});
    PopupMenuAt(UserInfoMenu, at.X, at.Y);
}

// The table and chair under the mouse are noted first, with -1 for none, even when no menu
// follows. Later returns therefore leave the new position and not an old one.
void TBigRoomCardTableListFrame::RightClickChair(int X, int Y, TZRBCustomCardTableControl *Table, TZRBChair *Chair)
{
    FRightTable = Table ? Table->TableIndex : -1;
    FRightChair = Chair ? Chair->GetIndex() : -1;
    if (!Table || !Chair)
        return;
    // The chair holds its user weakly. The lock keeps the record alive to the end of this method,
    // and an empty chair gives null.
    const std::shared_ptr<zu::TCardUserInfo> user = Chair->Data.lock();
    if (!user)
        return;
    // Another player of an anonymous room stays unnamed; one's own chair
    // describes oneself all the same.
    if (user->BaseUserInfo.UserId != FOwnUserId && Anonymous())
        return;
    FillUserMenu(*user);
    FMenuUser = std::make_unique<zu::TCardUserInfo>(*user);
    const TPoint at = Table->ClientToScreen(TPoint{X, Y});
    PopupMenuAt(UserInfoMenu, at.X, at.Y);
}

void TBigRoomCardTableListFrame::UIMBrowseZoneClick(TObject *)
{
    // Moving the user out clears the field, so one opening of the menu serves one click at most.
    // An id of 0 names nobody and opens nothing.
    const std::unique_ptr<zu::TCardUserInfo> user = std::move(FMenuUser);
    if (user && user->BaseUserInfo.UserId != 0)
        BrowseZone(user->BaseUserInfo.UserId);
}

// ---------------------------------------------------------------- recent partners

void TBigRoomCardTableListFrame::RecentChatsChanged(const TRecentChatUserItem *Items, int Count)
{
    // Called with the whole partner list at each change. Rows are added when there are too few and
    // then overwritten from the top.
    TListItems *rows = UserListViewRecentChat->Items();
    rows->BeginUpdate();
    while (rows->Count() < Count) {
        TListItem *row = rows->Add();
        row->SetCaption("");
        // The two empty sub-items match the two texts, user name and nickname, that are set below.
        row->SubItems()->Add("");
        row->SubItems()->Add("");
    }
    // Rows beyond the partners keep what they show.
    for (int i = 0; i < Count; ++i) {
        TListItem *row = rows->Item(i);
        // The id itself is stored in the pointer-sized data field, unlike in the user list, where
        // it is a real pointer. It must never be dereferenced, only cast back as the mouse handler
        // does.
        row->SetData(reinterpret_cast<void *>(static_cast<intptr_t>(Items[i].UserID)));
        row->SetImageIndex(cardpeople::ImageOf(UserListViewRecentChat->SmallImages(), Items[i].FaceIndex));
        const std::string texts[] = {Items[i].UserName, Items[i].NickName};
        cardpeople::SetRowTexts(row, texts);
    }
    rows->EndUpdate();
}

void TBigRoomCardTableListFrame::UserListViewRecentChatMouseDown(TObject *, TMouseButton Button, TShiftState, int X,
                                                                 int Y)
{
    if (Button != mbRight || UserListViewRecentChat->SelCount() != 1 || !FRecentChats)
        return;
    // The reverse of the cast in RecentChatsChanged. The id is then looked up in the manager,
    // since the row holds no more than its texts.
    const auto id = static_cast<int32_t>(reinterpret_cast<intptr_t>(UserListViewRecentChat->Selected()->Data()));
    TRecentChatUserItem item;
    if (!FRecentChats->FindUser(id, item))
        return;
    FRecentPartner = item;
    const TPoint at = UserListViewRecentChat->ClientToScreen(TPoint{X, Y});
    PopupMenuAt(RecentChatMenu, at.X, at.Y);
}

// Works on a copy and clears the id in the field, so a second click without a new menu does
// nothing. The test for a positive id comes before the cast, which would turn a negative one into
// a large valid-looking number.
void TBigRoomCardTableListFrame::RCMChatClick(TObject *)
{
    const TRecentChatUserItem partner = FRecentPartner;
    FRecentPartner.UserID = 0;
    if (partner.UserID > 0 && static_cast<uint32_t>(partner.UserID) != OwnId())
        OpenChatWith(true, static_cast<uint32_t>(partner.UserID), partner.UserName, "");
}

// ---------------------------------------------------------------- private chats

TChatForm *TBigRoomCardTableListFrame::FindChatForm(uint32_t PeerId) const
{
    return FChats ? FChats->Find(PeerId) : nullptr;
}

// Every private chat of this page starts here, both those the player opens (IsOwn true, empty
// text) and those a message brings. A closed page, the id 0 and one's own id are refused in this
// one place.
void TBigRoomCardTableListFrame::OpenChatWith(bool IsOwn, uint32_t PeerId, const std::string &PeerName,
                                              const std::string &Text)
{
    if (!FChats || PeerId == 0 || PeerId == OwnId())
        return;
    FChats->Open(IsOwn, PeerId, PeerName, Text, FindUser(PeerId), FChatColors, FRecentChats.get());
}

// A chat needs the user's id, but the player types a name, so the server is asked first. The chat
// opens in OnCardFindChatUser when the answer comes.
void TBigRoomCardTableListFrame::SendChatMsgButtonClick(TObject *)
{
    const std::string name = ChatUserNameEdit->Text();
    if (name.empty()) {
        Inform("请输入对方用户名！", 5);
        return;
    }
    // SameText ignores case, so one's own name typed as "ABC" for "abc" is caught before anything
    // is sent.
    if (SameText(name, OwnUserName())) {
        Inform("不能对自己进行私聊！", 5);
        return;
    }
    zu::THvNetBusiness *b = Business();
    if (!b)
        return;
    // Disabled before sending, so there is one search at a time. The answer enables the button
    // again, and so does the handler below when sending fails and no answer can come.
    SendChatMsgButton->SetEnabled(false);
    try {
        b->SendCardFindChatUser(name);
    } catch (const std::exception &) {
        // no connection: the player may try again
        zu::Swallowed("TBigRoomCardTableListFrame::SendChatMsgButtonClick");
        SendChatMsgButton->SetEnabled(true);
    }
}

void TBigRoomCardTableListFrame::ChatUserNameEditKeyDown(TObject *, win::WORD &Key, TShiftState)
{
    if (Key != win::VK_RETURN)
        return;
    // Clearing the key marks Enter as handled. The button's state is then tested by hand, because
    // calling its handler directly would get round a disabled button.
    Key = 0;
    if (SendChatMsgButton->Enabled())
        SendChatMsgButtonClick(SendChatMsgButton);
}

void TBigRoomCardTableListFrame::ChatUserNameEditMouseDown(TObject *, TMouseButton Button, TShiftState, int, int)
{
    if (Button == mbLeft)
        ChatUserNameEdit->SelectAll();
}

// The answer to SendChatMsgButtonClick's search.
void TBigRoomCardTableListFrame::OnCardFindChatUser(int32_t Result, const std::string &Message,
                                                    const zu::TBaseUserInfo &User)
{
    if (!FOpened)
        return;
    // Done before the result is looked at, so a refusal frees the button for another try just as a
    // success does.
    SendChatMsgButton->SetEnabled(true);
    if (Result != 0) {
        Inform("不能进行私聊，原因：" + Message, 5);
        return;
    }
    if (User.UserName == OwnUserName()) {
        Inform("不能对自己进行私聊", 5);
        return;
    }
    // The name test above catches oneself by exact spelling, this one by id.
    if (User.UserId != OwnId())
        OpenChatWith(true, User.UserId, User.UserName, "");
    FMenuUser.reset();
}

void TBigRoomCardTableListFrame::OnCardChat(uint32_t RoomId, uint32_t FromId, uint32_t ToId,
                                            const std::string &FromName, const std::string &ToName,
                                            const std::string &Text)
{
    // The big room has no room chat: what is addressed to nobody is dropped.
    if (!FInRoom || RoomId != FCurrentRoom.RoomId || ToId < 1)
        return;
    if (cardpeople::FilterText(Text).empty())
        return;
    // The chat belongs to the other side, whoever sent the message. With own id 7, a message from
    // 9 to 7 opens the chat with 9, and so does the echo of one from 7 to 9.
    if (ToId == OwnId())
        OpenChatWith(false, FromId, FromName, Text);
    else
        OpenChatWith(false, ToId, ToName, Text);
}

// ---------------------------------------------------------------- system pane

void TBigRoomCardTableListFrame::ClearSysPane()
{
    // The pane is writable only for the clearing itself. The line spacing is set again afterwards,
    // so each emptied pane starts with the same spacing.
    SysRichEdit->SetReadOnly(false);
    SysRichEdit->Clear();
    SysRichEdit->SetReadOnly(true);
    SysRichEdit->SetLineSpacing(150);
}

std::string TBigRoomCardTableListFrame::SystemText() const
{
    return SysRichEdit->GetPlainTextA(0);
}

void TBigRoomCardTableListFrame::AppendWelcomeLine()
{
    AppendSystemLine(FSysBox.get(), Format("[系统消息] %s 欢迎您进入游戏房间", OwnUserName().c_str()));
}

void TBigRoomCardTableListFrame::OnCardSysMsgNotify(const std::string &Text)
{
    // Filtered first and tested afterwards, so a notice the filter empties leaves no blank line.
    const std::string text = cardpeople::FilterText(Text);
    if (!text.empty())
        AppendSystemLine(FSysBox.get(), text, 0x0000FF);
}

void TBigRoomCardTableListFrame::TimerShowTipsTimer(TObject *)
{
    // The timer may tick more often than tips are wanted; FTipTick carries the time between ticks
    // for TipDue.
    if (!cardpeople::TipDue(FTipTick, TipIntervalMs))
        return;
    // The length is tested just before a tip is added, and a pane at the limit is emptied whole
    // rather than trimmed. The notice and horn handlers do not make this test themselves.
    if (SysRichEdit->GetLineCount() >= SysPaneLineLimit)
        ClearSysPane();
    cardpeople::AppendGameTip(FSysBox.get(), FGame.Key);
}

void TBigRoomCardTableListFrame::SysRichEditClick(TObject *)
{
    cardpeople::OpenPaneLink(SysRichEdit);
}

// ---------------------------------------------------------------- the small horn

void TBigRoomCardTableListFrame::SmallHornButtonClick(TObject *)
{
    if (IsGameRunning()) {
        Ask("请先退出游戏再使用小喇叭！", mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    // Held while the horn dialog is open, as Ask does for its questions, because the page can be
    // closed in the meantime.
    const TPageWait wait(this);
    cardpeople::ShowSmallHorn(GetSelfUser());
}

void TBigRoomCardTableListFrame::OnCardBroadcast(int32_t Result, const std::string &Message)
{
    // Too few beans is not shown as a failure but leads to the exchange question, with the horn's
    // price as the amount needed.
    if (Result == ResultNeedBeans)
        AskExchange(Message, HornFee);
    else if (Result == 0)
        Inform("发送成功", 5);
    else
        Inform("发送失败，原因：" + Message, 5);
}

void TBigRoomCardTableListFrame::OnCardBroadcastNotify(uint32_t SenderId, uint32_t Kind, const std::string &Text)
{
    const std::string text = cardpeople::FilterText(Text);
    // Text and kind are both tested before anything is shown, so a dropped message reaches neither
    // the pane nor the game.
    if (text.empty() || (Kind != HornKindOther && Kind != HornKindCard))
        return;
    AppendHornLine(FSysBox.get(), text);
    // The game's side gets the filtered text as well, with the sender's id, provided there is a
    // loader.
    if (FLoader)
        FLoader->SendBroadcastData("【小喇叭广播】" + text, SenderId);
}

// ---------------------------------------------------------------- kick answers

void TBigRoomCardTableListFrame::OnCardUserKick(int32_t Result, const std::string &Message)
{
    // Results other than -1 and ResultVipNeeded end here without a message.
    if (Result == -1) {
        Inform(Message);
    } else if (Result == ResultVipNeeded) {
        const int answer = Ask(Message + "\r\r是否升级VIP会员？", mtInformation, mbYesNo, 1, 5);
        // The answer needs nothing of the page, which may be gone by now.
        if (answer == mrYes)
            if (const std::string url = GetUrl("RegVip"); !url.empty())
                zu::OpenURL(url);
    }
}

// ---------------------------------------------------------------- rooms and counts

std::string TBigRoomCardTableListFrame::RoomNodeText(TTreeNode *Node) const
{
    return Node ? Node->Text() : std::string();
}

// The two lists run in parallel and the shorter one sets the end: three ids with two counts update
// two rooms. The whole tree is searched for each id without stopping at a hit, so each node of the
// room is renewed. A single count also goes to the table list, held to INT32_MAX before it becomes
// an int.
void TBigRoomCardTableListFrame::OnCardUserNumNotify(const std::vector<uint32_t> &RoomIds,
                                                     const std::vector<uint32_t> &Counts)
{
    TTreeNodes *nodes = RoomListTreeView->Items();
    for (size_t i = 0; i < RoomIds.size() && i < Counts.size(); ++i)
        for (int n = 0; n < nodes->Count(); ++n)
            if (zu::TCardRoomServerInfo *room = NodeRoom(nodes->Item(n)); room && room->RoomId == RoomIds[i]) {
                // The count is stored first because the node's text is built from the room record.
                room->UserCount = Counts[i];
                nodes->Item(n)->SetText(cardpeople::RoomNodeText(*room));
            }
    RoomListTreeView->Invalidate();
    // A count of the one room is the table list's population too.
    if (RoomIds.size() == 1 && Counts.size() == 1)
        TableListView->SetUserCount(static_cast<int>(std::min<uint32_t>(Counts[0], INT32_MAX)));
}

void TBigRoomCardTableListFrame::RefreshUserCountTimerTimer(TObject *)
{
    try {
        zu::THvNetBusiness *b = Business();
        // A missing connection is thrown into the handler below, so it ends the same way as a
        // failed send.
        if (!b)
            throw std::runtime_error("no connection");
        b->SendCardGetUserNum();
    } catch (const std::exception &) {
        zu::Swallowed("TBigRoomCardTableListFrame::RefreshUserCountTimerTimer");
        // Without a connection every further tick would fail too, so the timer stops itself here
        // and stays off until other code starts it.
        RefreshUserCountTimer->SetEnabled(false);
    }
}
