// The card room page's people side: its controls, the room chat with its
// emotions, private chats, the small horn, and the system pane's messages
// and tips. What other users and the server send is filtered by the word
// filter before it shows, and is drawn, never interpreted.
#include "CardTableListFra.h"

#include <algorithm>
#include <vector>
#include <ctime>

#include "CardRecentChatUserForArea.h"
#include "CardRoomPeople.h"
#include "CardTableListFraInternal.h"
#include "ChatFrm.h"
#include "ClientUtils.h"
#include "FilterWordDM.h"
#include "MsgBox.h"
#include "OXButton.h"
#include "OXSkinMgr.h"
#include "OXUtils.h"
#include "OxelRichEdit.h"
#include "PageMenu.h"
#include "RichEditChatBox.h"
#include "SmallHornFrm.h"
#include "SysDM.h"
#include "TipsFrm.h"
#include "ZRCPictureView.h"
#include "ZuDebug.h"
#include "ZuEmotionDef.h"
#include "ZuPubUtils.h"
#include "vcl/WideText.h"
#include "win/WinShell.h"

using namespace vcl;
using namespace cardpage;

namespace cardpage {

// Formats the local wall clock as hours, minutes and seconds, for example 09:05:07. The 16-byte
// buffer has room for those 8 characters and the terminator, and localtime_r fills the struct
// given here instead of a shared static one.
std::string ClockText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

} // namespace cardpage

namespace {

// The bar's fixed height in pixels. The edit line takes 4 less, 22, and so does a button whose
// skin names no height.
constexpr int ChatBarHeight = 26;
// The two horn kinds OnCardBroadcastNotify accepts; both are handled alike there and a notice of
// another kind is dropped.
constexpr uint32_t HornKindCard = 4001;
constexpr uint32_t HornKindOther = 4000;

// Characters of GBK text (a double-byte character counts one).
int CharCount(const std::string &Text)
{
    // SendBtnClick measures its limit with this, so Chinese and Latin text get the same allowance:
    // two Chinese characters followed by "ab" are 6 bytes in GBK but count as 4.
    return static_cast<int>(GbkToWide(Text).size());
}

} // namespace

// ---------------------------------------------------------------- controls

void TCardTableListFrame::InitPeopleSide()
{
    // Builds the controls in code and wires their events. UserListView, SysRichEdit,
    // SmallHornButton and TimerShowTips are used here without being created, so they must exist
    // before this runs.
    ChatBarPanel = new TPanel(this);
    ChatBarPanel->SetName("ChatBarPanel");
    ChatBarPanel->SetParent(this);
    ChatBarPanel->SetCaption("");
    InputOXComboBox = new TEdit(this);
    InputOXComboBox->SetName("InputOXComboBox");
    InputOXComboBox->SetParent(ChatBarPanel);
    // Return sends the line just as the button does. Key is set to 0 first, so the edit does not
    // go on to handle the same key press.
    InputOXComboBox->OnKeyDown = [this](TObject *Sender, win::WORD &Key, TShiftState) {
        if (Key == win::VK_RETURN) {
            Key = 0;
            SendBtnClick(Sender);
        }
    };
    // Each row holds a reference to the frame's own pointer field, so the loop's assignment to
    // b.Button sets SendBtn and the others themselves. The array can then go out of scope without
    // losing anything.
    struct TBarButton
    {
        ox::TOXButton *&Button;
        const char *Name;
        const char *Caption;
        const char *Skin;
    } buttons[] = {
        {SendBtn, "SendBtn", "发送", "Custom.Common.RoomChatBottom.SendButton"},
        {EmotionBtn, "EmotionBtn", "表情", "Custom.Common.RoomChatBottom.EmotionButton"},
        {HornBtn, "HornBtn", "喇叭", "Custom.Common.RoomChatBottom.HornButton"},
        {ShieldTalkBtn, "ShieldTalkBtn", "屏蔽", "Custom.Common.RoomChatBottom.ShieldChatButton"},
    };
    for (TBarButton &b : buttons) {
        b.Button = new ox::TOXButton(this);
        b.Button->SetName(b.Name);
        b.Button->SetParent(ChatBarPanel);
        b.Button->SetNamePathStr(b.Skin);
        b.Button->SetCaption(b.Caption);
        b.Button->TabStop = false;
        b.Button->SetAnchors(akTop | akRight);
    }
    SendBtn->OnClick = [this](TObject *Sender) { SendBtnClick(Sender); };
    EmotionBtn->OnClick = [this](TObject *Sender) { EmotionBtnClick(Sender); };
    HornBtn->OnClick = [this](TObject *Sender) { SmallHornButtonClick(Sender); };
    SmallHornButton->OnClick = [this](TObject *Sender) { SmallHornButtonClick(Sender); };
    // The panel is looked up through the frame at each click, not captured here, which is why this
    // handler may be set before the panel is created below.
    ShieldTalkBtn->OnClick = [this](TObject *) {
        ShieldTalkPopPanel->SetVisible(!ShieldTalkPopPanel->Visible());
        if (ShieldTalkPopPanel->Visible()) {
            // The panel lies over other children of the frame, so it has to be raised each time it
            // shows or they could cover it.
            ShieldTalkPopPanel->BringToFront();
            if (ShieldTalkPopPanel->CanFocus())
                ShieldTalkPopPanel->SetFocus();
        }
    };

    ShieldTalkPopPanel = new TPanel(this);
    ShieldTalkPopPanel->SetName("ShieldTalkPopPanel");
    ShieldTalkPopPanel->SetParent(this);
    ShieldTalkPopPanel->SetCaption("");
    ShieldTalkPopPanel->SetVisible(false);
    struct TShield
    {
        TCheckBox *&Box;
        const char *Name;
        const char *Caption;
    } shields[] = {
        {ShieldPlayerChatCheckBox, "ShieldPlayerChatCheckBox", "屏蔽玩家聊天"},
        {ShieldPrivateChatCheckBox, "ShieldPrivateChatCheckBox", "屏蔽私聊"},
        {ShieldSysMsgCheckBox, "ShieldSysMsgCheckBox", "屏蔽系统消息"},
        {ShieldHornCheckBox, "ShieldHornCheckBox", "屏蔽小喇叭"},
    };
    // The boxes are stacked 20 pixels apart at tops 4, 24, 44 and 64. The loop leaves top at 84,
    // so the panel becomes 88 high, and its width of 122 is the 110 of a box with 6 on either
    // side.
    int top = 4;
    for (TShield &s : shields) {
        s.Box = new TCheckBox(this);
        s.Box->SetName(s.Name);
        s.Box->SetParent(ShieldTalkPopPanel);
        s.Box->SetCaption(s.Caption);
        s.Box->SetBounds(6, top, 110, 18);
        top += 20;
    }
    ShieldTalkPopPanel->SetBounds(0, 0, 122, top + 4);
    // The panel hides once the mouse left it. Moving onto one of its check
    // boxes leaves the panel's own area too, so every leave asks where the
    // mouse is now.
    std::vector<TControl *> shieldParts{ShieldTalkPopPanel};
    for (TShield &s : shields)
        shieldParts.push_back(s.Box);
    // Wraps the window procedure of the panel and of each box. The former procedure is captured by
    // value and runs first, so normal message handling is kept and the hide test comes after it.
    for (TControl *c : shieldParts) {
        TWndMethod old = c->WindowProc;
        c->WindowProc = [this, old](TMessage &M) {
            old(M);
            if (M.Msg == CM_MOUSELEAVE)
                ShieldPanelMouseLeft();
        };
    }

    // The user list's columns: caption and tag.
    const char *captions[12] = {"", "", "用户名", "昵称", "等级", "游戏豆", "积分", "游戏等级", "胜率", "逃跑率",
                                "断线率", "桌号"};
    // Captions, widths and UserColumnTags run in parallel by index. A column added or moved must
    // change in all three, in the loop bound, and in OpenPeopleSide, which renames columns 5 and 6
    // by position.
    const int widths[12] = {20, 20, 80, 80, 60, 70, 60, 70, 60, 60, 60, 40};
    TListColumns *columns = UserListView->Columns();
    columns->BeginUpdate();
    for (int i = 0; i < 12; ++i) {
        TListColumn *c = columns->Add();
        c->SetCaption(captions[i]);
        c->SetWidth(widths[i]);
        c->Tag = UserColumnTags[i];
    }
    columns->EndUpdate();
    cardpeople::StyleUserList(UserListView);
    UserListView->OnColumnClick = [this](TObject *Sender, TListColumn *Column) {
        UserListViewColumnClick(Sender, Column);
    };
    UserListView->OnMouseDown = [this](TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        UserListViewMouseDown(Sender, Button, Shift, X, Y);
    };
    UserListView->OnCustomDrawItem = [this](TCustomListView *Sender, TListItem *Item, TCustomDrawState State,
                                            bool &DefaultDraw) {
        UserListViewCustomDrawItem(Sender, Item, State, DefaultDraw);
    };

    UserInfoMenu = new TPopupMenu(this);
    UserInfoMenu->SetName("UserInfoMenu");
    // Each entry gives the field to fill, the component name, the caption and the click method;
    // nullptr marks an entry that has no click method.
    AddPageMenuItems<TCardTableListFrame>(this, UserInfoMenu, {
        {&UIMChat, "UIMChat", "发送私聊信息...", &TCardTableListFrame::UIMChatClick},
        {&UIMUserName, "UIMUserName", "", nullptr},
        {&UIMNickName, "UIMNickName", "", nullptr},
        {&UIMBean, "UIMBean", "", nullptr},
        {&UIMEscape, "UIMEscape", "", nullptr},
        {&UIMScore, "UIMScore", "", nullptr},
        {&UIMTableNum, "UIMTableNum", "", nullptr},
        {&UIMInviteUser, "UIMInviteUser", "邀请他(她)加入游戏", &TCardTableListFrame::UIMInviteUserClick},
        {&UIMRegVip, "UIMRegVip", "成为VIP会员", &TCardTableListFrame::UIMRegVipClick},
        {&UIMBrowseZone, "UIMBrowseZone", "进入他(她)的空间", &TCardTableListFrame::UIMBrowseZoneClick},
    });

    TimerShowTips->SetOnTimer([this](TObject *Sender) { TimerShowTipsTimer(Sender); });
    SysRichEdit->OnClick = [this](TObject *Sender) { SysRichEditClick(Sender); };
    // OpenChatWith passes this object to FChats->Open as a raw pointer, so it has to exist before
    // the first private message and stay alive while chats use it.
    FRecentChats = std::make_unique<TCardRecentChatUserForAreaMgr>();
    FChats = std::make_unique<TCardPrivateChats>();
    InitRecentChatList();
    // The data module is tested at each call, not once here. While it is absent the result is
    // null, which InsertEmotionText takes as "no picture".
    EmotionBitmap = [](int Index) { return SysDataModule ? SysDataModule->GetEmotionBitmap(Index) : nullptr; };
}

// Decides by the cursor's real position, not by which control sent the leave message. With the
// panel 122 by 88, client X from 0 to 121 and Y from 0 to 87 count as inside, so a move from the
// panel onto a box at X 6 keeps it open.
void TCardTableListFrame::ShieldPanelMouseLeft()
{
    if (!ShieldTalkPopPanel || !ShieldTalkPopPanel->Visible())
        return;
    win::POINT p{};
    win::GetCursorPos(&p);
    const TPoint at = ShieldTalkPopPanel->ScreenToClient(TPoint{p.x, p.y});
    if (at.X < 0 || at.Y < 0 || at.X >= ShieldTalkPopPanel->Width() || at.Y >= ShieldTalkPopPanel->Height())
        ShieldTalkPopPanel->SetVisible(false);
}

// Places the bar in the frame's coordinates, then the buttons from the right, and gives the edit
// line what is left. It returns at once while the bar does not exist, so a resize before
// InitPeopleSide does no harm.
void TCardTableListFrame::LayoutChatBar(int Left, int Top, int Width)
{
    if (!ChatBarPanel)
        return;
    ChatBarPanel->SetBounds(Left, Top, Width, ChatBarHeight);
    // Each button stands where its own skin keys put it: "Width" and
    // "Height" its size, "RightSpace" the room between its right edge and
    // the bar's, "Top" its top. A skin without them gets a row of equal
    // buttons from the right, 2 pixels apart.
    ox::TOXSkinMgr *mgr = ox::GetSkinMgr();
    ox::TSkinParser *parser = mgr ? mgr->Parser() : nullptr;
    int inputRight = Width - 2;
    int slot = 0;
    // The order is from right to left, with slot counting the fallback places. In a bar 400 wide
    // with no skin values the left edges are 348, 298, 248 and 198; inputRight ends at 196, and
    // the edit line runs from 2 to 196.
    for (ox::TOXButton *b : {ShieldTalkBtn, HornBtn, EmotionBtn, SendBtn}) {
        const ox::TNamePath path = ox::SplitNamePath(b->NamePathStr());
        // Reads one number under this button's own skin path and falls back to the default when
        // there is no parser.
        const auto key = [&](const char *Name, int Default) {
            return parser ? parser->GetInteger(ox::ConcatNamePaths(path, {Name}), Default) : Default;
        };
        // A negative size from the skin is raised to 0, so SetBounds gets no negative extent.
        const int w = std::max(0, key("Width", 48));
        const int h = std::max(0, key("Height", ChatBarHeight - 4));
        const int left = Width - key("RightSpace", 4 + slot * 50) - w;
        b->SetBounds(left, key("Top", 2), w, h);
        // The skin may put the buttons in any order, so the leftmost one found so far limits the
        // edit line, not simply the last one placed.
        inputRight = std::min(inputRight, left - 2);
        ++slot;
    }
    InputOXComboBox->SetBounds(2, 2, std::max(0, inputRight - 2), ChatBarHeight - 4);
    // Puts the shield panel just above the bar, 2 pixels in from its right end. For a bar at 0,
    // 500 and 400 wide, a panel of 122 by 88 goes to 276, 412. The lower bound of 0 keeps its top
    // left corner in view in a small frame.
    ShieldTalkPopPanel->SetBounds(std::max(0, Left + Width - ShieldTalkPopPanel->Width() - 2),
                                  std::max(0, Top - ShieldTalkPopPanel->Height()), ShieldTalkPopPanel->Width(),
                                  ShieldTalkPopPanel->Height());
}

// Clears what an earlier room left behind and then connects this side to the network events.
// FDisper must be set, and its two sit handlers must already be installed, because they are
// wrapped below and called without a test.
void TCardTableListFrame::OpenPeopleSide()
{
    FSortAscending.fill(true);
    FMenuUser.reset();
    FMenuPartner.reset();
    ShowRecentChatList(false);
    FChats->Clear();
    UserListView->Items()->Clear();
    // the beans and score columns carry the server's names of the two currencies
    if (const zu::TCngUserInfoName &names = zu::CngUserInfoName; UserListView->Columns()->Count() > 6) {
        // An empty name from the server leaves the present caption alone. The Count() > 6 test
        // above makes indexes 5 and 6 valid.
        if (!names.BeanName.empty())
            UserListView->Columns()->Items(5)->SetCaption(names.BeanName);
        if (!names.ScoreName.empty())
            UserListView->Columns()->Items(6)->SetCaption(names.ScoreName);
    }
    ShieldTalkPopPanel->SetVisible(false);
    // Starts the wait for tips anew when the page opens; TimerShowTipsTimer measures from this
    // tick.
    FTipTick = Now();
    // Read once per opening. The room chat lines and the private chat windows both take their
    // colours from this copy.
    FChatColors = cardpeople::ReadChatColors();

    zu::THvNetEventDisper &d = *FDisper;
    // These handlers capture the frame as a bare pointer, so the dispatcher must not call them
    // after the frame is gone.
    d.OnCardSysMsgNotify = [this](uint32_t, const std::string &Text) { OnCardSysMsgNotify(Text); };
    // The sender's font is dropped on purpose of the signature here: OnCardChat does not receive
    // it, and AppendChatLine draws with its own font and colours.
    d.OnCardChat = [this](uint32_t RoomId, uint32_t FromId, uint32_t ToId, const std::string &FromName,
                          const std::string &ToName, const zu::TChatFontStyle &, const std::string &Text) {
        OnCardChat(RoomId, FromId, ToId, FromName, ToName, Text);
    };
    d.OnCardBroadcast = [this](int32_t Result, const std::string &Message, uint32_t, uint32_t, const std::string &) {
        OnCardBroadcast(Result, Message);
    };
    d.OnCardBroadcastNotify = [this](uint32_t SenderId, uint32_t Kind, const std::string &Text) {
        OnCardBroadcastNotify(SenderId, Kind, Text);
    };
    d.OnCardUpdateUserInfoNotify = [this](const zu::TBaseUserInfo &User) { OnCardUpdateUserInfoNotify(User); };
    // the sit answers and notices change the user list's table column
    auto sitNotify = d.OnCardUserSitNotify;
    // Runs the earlier handler first, so the seat data is up to date by the time the rows are
    // rebuilt from it.
    d.OnCardUserSitNotify = [this, sitNotify](uint32_t UserId, uint32_t SitKind, int32_t Table, int32_t Chair,
                                              const zu::TCardUserFirstEnterTableRule &Rule) {
        // The wrapped handler may lead to the frame being destroyed. The tracker lives on the
        // stack and can still be asked afterwards, while touching this without asking could reach
        // freed memory.
        const TTracker alive(this);
        sitNotify(UserId, SitKind, Table, Chair, Rule);
        if (!alive.Deleted())
            RefreshUserRows();
    };
    auto sit = d.OnCardUserSit;
    d.OnCardUserSit = [this, sit](int32_t Result, const std::string &Message, uint32_t SitKind, int32_t Table,
                                  int32_t Chair, const zu::TCardUserFirstEnterTableRule &Rule) {
        const TTracker alive(this);
        sit(Result, Message, SitKind, Table, Chair, Rule);
        if (PageLives(alive, this))
            RefreshUserRows();
    };
}

// Lets go of the menu's users, the chats and both lists when the page closes. The emotion popup is
// created on first use, so it may still be null here.
void TCardTableListFrame::ClosePeopleSide()
{
    FMenuUser.reset();
    FMenuPartner.reset();
    UserListViewRecentChat->Items()->Clear();
    FChats->Clear();
    UserListView->Items()->Clear();
    if (FPopupBox)
        FPopupBox->CloseUp();
}

// ---------------------------------------------------------------- system pane

void TCardTableListFrame::ClearSysPane()
{
    // The line spacing is set again straight after the clear, so whatever is appended next starts
    // with it.
    SysRichEdit->Clear();
    SysRichEdit->SetLineSpacing(150);
}

// The timer only offers the chance; TipDue decides whether the interval has passed. The line limit
// is tested just when a tip is due, so between tips the pane can grow beyond SysPaneLineLimit.
void TCardTableListFrame::TimerShowTipsTimer(TObject *)
{
    if (!cardpeople::TipDue(FTipTick, TipIntervalMs))
        return;
    if (SysRichEdit->GetLineCount() >= SysPaneLineLimit)
        ClearSysPane();
    cardpeople::AppendGameTip(FSysBox.get(), FGame.Key);
}

void TCardTableListFrame::SysRichEditClick(TObject *)
{
    cardpeople::OpenPaneLink(SysRichEdit);
}

// Text that is empty after filtering adds no line at all.
void TCardTableListFrame::OnCardSysMsgNotify(const std::string &Text)
{
    const std::string text = cardpeople::FilterText(Text);
    if (!text.empty())
        AppendSystemLine(text, 255);
}

// ---------------------------------------------------------------- room chat

void TCardTableListFrame::InsertEmotionText(const std::string &Text)
{
    // Splits the text at emotion codes, each a slash and three more bytes. If "/xyz" were a code,
    // "a/b/xyz!" would insert "a/", then "b", then the picture, then "!". A slash that starts no
    // code is kept as text and the search goes on right behind it. Searching by byte is sound in
    // GBK, because the second byte of a double-byte character is never a slash.
    IChatTextBox *box = FSysBox.get();
    size_t from = 0;
    for (;;) {
        const size_t slash = Text.find('/', from);
        if (slash == std::string::npos)
            break;
        // Near the end of the text the view is simply shorter than 4 bytes; substr cuts it off and
        // does not throw, since slash is a valid position.
        const int index = zu::IndexOfEmotionCode(std::string_view(Text).substr(slash, 4));
        if (index < 0) {
            box->InsertString(Text.substr(from, slash + 1 - from));
            from = slash + 1;
            continue;
        }
        if (slash > from)
            box->InsertString(Text.substr(from, slash - from));
        // With no bitmap nothing is drawn, but the 4 bytes of the code are still skipped below, so
        // the raw code does not appear in the line.
        if (TBitmap *picture = EmotionBitmap ? EmotionBitmap(index) : nullptr)
            SysRichEdit->InsertPicture(std::string(zu::EmotionNames[static_cast<size_t>(index)]), picture, rvvaMiddle);
        from = slash + 4;
    }
    if (from < Text.size())
        box->InsertString(Text.substr(from));
}

// Public selects which of the two shield boxes can suppress the line. This covers our own lines
// too: with player chat shielded, SendBtnClick still sends the text but the pane does not show it.
void TCardTableListFrame::AppendChatLine(const std::string &FromName, const std::string &ToName, bool Public,
                                         const std::string &Text)
{
    if (Public ? ShieldPlayerChatCheckBox->Checked() : ShieldPrivateChatCheckBox->Checked())
        return;
    IChatTextBox *box = FSysBox.get();
    const uint32_t hint = static_cast<uint32_t>(FChatColors[ChatMsgHintColor]);
    // Updates are held back while the pieces go in, and the read-only state is lifted so they can
    // be inserted. Both are undone after the catch, so a failed insertion does not leave the pane
    // editable or frozen.
    box->BeginUpdate();
    box->SetReadOnly(false);
    try {
        box->SelectToEnd();
        // A missing sign picture loses the picture, never the line.
        try {
            TPicture *sign = SysDataModule ? SysDataModule->GetSignPicture(2) : nullptr;
            // Throwing here sends a missing picture down the same path as a failed insertion: it
            // is logged and the text follows.
            if (!sign)
                throw std::runtime_error("PicError");
            box->InsertPicture(sign, "ChatPic");
        } catch (const std::exception &) {
            zu::Swallowed("TCardTableListFrame::AppendChatLine");
        }
        // The style applies to what is inserted after it, so it is switched around the message:
        // names and time use the hint colour, the message itself the data colour.
        box->SetTextStyle("宋体", 9, hint, 0);
        box->InsertString("[" + FromName + "] 对 [" + ToName + "] 说: ");
        box->SetTextStyle("宋体", 9, static_cast<uint32_t>(FChatColors[ChatMsgDataColor]), 0);
        InsertEmotionText(Text);
        box->SetTextStyle("宋体", 9, hint, 0);
        // The carriage return ends the paragraph, so the next line starts on its own.
        box->InsertString(" (" + ClockText() + ")\r");
    } catch (const std::exception &) {
        zu::Swallowed("TCardTableListFrame::AppendChatLine");
    }
    box->SetReadOnly(true);
    box->EndUpdate();
}

// Checks for empty text, length and rate in that order. A refusal returns before the edit line is
// cleared, so the user can correct the text or send it later.
void TCardTableListFrame::SendBtnClick(TObject *)
{
    const std::string text = Trim(InputOXComboBox->Text());
    if (text.empty()) {
        Ask("发送内容不能为空！", mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    if (CharCount(text) > MaxChatChars) {
        Ask(Format("发送内容不能超过%d个字符！", MaxChatChars), mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    // The tick is set only for an accepted line, so attempts made too early do not lengthen the
    // wait. A tick of 0 lets the first line through at once.
    if (FChatTick != 0 && zu::GetTickDiff(FChatTick, Now()) < ChatIntervalMs) {
        Ask(Format("%d秒内只能发送一条消息！", int(ChatIntervalMs / 1000)), mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    FChatTick = Now();
    if (FChatTick == 0)
        FChatTick = 1; // 0 means never
    // Shown straight away instead of waiting for the server, since OnCardChat drops the copy that
    // comes back.
    AppendChatLine("你", "所有人", true, text);
    if (zu::THvNetBusiness *b = Business()) {
        zu::TChatFontStyle font;
        FontToRecord(InputOXComboBox->Font(), font);
        // Receiver 0 means the whole room, which matches OnCardChat treating a ToId above 0 as
        // private.
        b->SendCardChat(0, "所有人", font, text);
    }
    InputOXComboBox->SetText("");
}

// Sorts an incoming line into the pane or a private chat window. Lines that arrive while we are in
// no room, or that belong to another room, are dropped before anything else.
void TCardTableListFrame::OnCardChat(uint32_t RoomId, uint32_t FromId, uint32_t ToId, const std::string &FromName,
                                     const std::string &ToName, const std::string &Text)
{
    if (!FInRoom || RoomId != FCurrentRoom.RoomId)
        return;
    const std::string text = cardpeople::FilterText(Text);
    if (text.empty())
        return;
    const zu::TCardUserInfo *self = GetSelfUser();
    const uint32_t selfId = self ? self->BaseUserInfo.UserId : 0;
    // The window belongs to the other person whichever way the message went. If our id is 7, a
    // line from 5 to 7 and one from 7 to 5 both go to the chat with 5, and a line from 5 to 9 is
    // ignored.
    if (ToId > 0) {
        if (ToId == selfId)
            OpenChatWith(false, FromId, text, FromName);
        else if (FromId == selfId)
            OpenChatWith(false, ToId, text, ToName);
        return;
    }
    // our own line was shown when it was sent
    if (FromId == selfId)
        return;
    AppendChatLine(FromName, ToName, true, text);
}

void TCardTableListFrame::FocusChatLine()
{
    // In the VCL, setting focus to a hidden or disabled control raises an exception, hence the
    // question first.
    if (InputOXComboBox->CanFocus())
        InputOXComboBox->SetFocus();
}

// Opens the emotion picker above its button. The picker is built at the first click and reused
// later; without an image list nothing opens.
void TCardTableListFrame::EmotionBtnClick(TObject *)
{
    TCustomImageList *images = SysDataModule ? SysDataModule->ImageListEmotion : nullptr;
    if (!images)
        return;
    if (!FPictureView) {
        FPopupBox = new TZRCPopupBox(this);
        FPopupBox->SetParent(this);
        FPictureView = new TZRCPictureView(this);
        FPictureView->SetParent(FPopupBox);
        FPictureView->SetImages(images);
        FPictureView->SetSpacing(2);
        // Room for 15 columns and 6 rows with 2 pixels of spacing. Images of 24 by 24 would give a
        // view of 390 by 158.
        FPictureView->SetBounds(0, 0, (images->Width() + 2) * 15, (images->Height() + 2) * 6 + 2);
        // Both handlers keep the image list pointer from the first opening, so that list must live
        // as long as the view.
        FPictureView->OnChange = [this, images](TObject *) {
            const int i = FPictureView->HoverIndex();
            // The index must fit the name table and the image list, so the shorter one sets the
            // limit: with 90 names and 80 images the last valid index would be 79. A negative
            // index means no cell.
            if (i >= 0 && i <= std::min(zu::EmotionCount - 1, images->Count() - 1))
                FPictureView->PreviewText = std::string(zu::EmotionNames[static_cast<size_t>(i)]);
        };
        FPictureView->OnClick = [this, images](TObject *) {
            const int i = FPictureView->HoverIndex();
            if (i < 0 || i > std::min(zu::EmotionCount - 1, images->Count() - 1))
                return;
            const std::string code(zu::EmotionCodes[static_cast<size_t>(i)]);
            std::string text = InputOXComboBox->Text();
            // The caret is forced into the text because std::string::insert throws for a position
            // past the end. With "ab", the caret at 1 and a 4-byte code, the code lands between
            // the letters and the caret moves to 5.
            const int at = std::clamp(InputOXComboBox->SelStart(), 0, int(text.size()));
            text.insert(size_t(at), code);
            InputOXComboBox->SetText(text);
            InputOXComboBox->SetSelStart(at + int(code.size()));
            // the pick is done: the chat line takes the keys again, so the
            // next Return sends the line
            FPopupBox->CloseUp();
            FocusChatLine();
        };
    }
    // the box hooks the focused control; that must be the chat line, whose
    // caret the pick inserts at, not a button that kept the focus
    FocusChatLine();
    const TPoint top = EmotionBtn->ClientToScreen(TPoint{0, 0});
    // Centres the view over the button with its lower edge on the button's top. For a button 48
    // wide at 600, 500 and a view of 390 by 158, the popup opens at 429, 342.
    FPopupBox->Popup(
        TPoint{top.X + EmotionBtn->Width() / 2 - FPictureView->Width() / 2, top.Y - FPictureView->Height()});
}

// ---------------------------------------------------------------- private chats

TChatForm *TCardTableListFrame::FindChatForm(uint32_t PeerId) const
{
    return FChats->Find(PeerId);
}

void TCardTableListFrame::FreeChatForm(uint32_t PeerId)
{
    FChats->Free(PeerId);
}

// Serves both the menu and incoming messages, with ByMenu telling them apart. A peer id of 0 and
// our own id are refused, so nobody gets a chat window with himself.
void TCardTableListFrame::OpenChatWith(bool ByMenu, uint32_t PeerId, const std::string &Text,
                                       const std::string &PeerName)
{
    const zu::TCardUserInfo *self = GetSelfUser();
    if (PeerId == 0 || (self && self->BaseUserInfo.UserId == PeerId))
        return;
    TChatForm *form = FindChatForm(PeerId);
    // The private shield only stops an incoming message from bringing up a window. A chat already
    // visible goes on receiving, and one the user opens from the menu is let through.
    if ((!form || !form->Visible()) && !ByMenu && ShieldPrivateChatCheckBox->Checked())
        return;
    // FindUser gives null for a peer who is not in the user list, which is why the name is passed
    // separately.
    FChats->Open(ByMenu, PeerId, PeerName, Text, FindUser(PeerId), FChatColors, FRecentChats.get());
}

// ---------------------------------------------------------------- the small horn

void TCardTableListFrame::SmallHornButtonClick(TObject *)
{
    if (IsGameRunning()) {
        Ask("请先退出游戏再使用小喇叭！", mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    const TPageWait wait(this);
    cardpeople::ShowSmallHorn(GetSelfUser());
}

// Result 0 is success and 201 leads to the exchange question with the horn's fee. Any other result
// is reported with the server's message as the reason.
void TCardTableListFrame::OnCardBroadcast(int32_t Result, const std::string &Message)
{
    if (Result == 0) {
        Inform("发送成功", 5);
        return;
    }
    if (Result == 201) {
        AskExchange(Message, HornFee);
        return;
    }
    Inform("发送失败，原因：" + Message, 5);
}

// The leading :: picks the free function. Without it the name would find this one-argument member,
// and the two-argument call would not compile.
void TCardTableListFrame::AppendHornLine(const std::string &Text)
{
    ::AppendHornLine(FSysBox.get(), Text);
}

// Adds a horn message to the pane and passes the same filtered text, with a prefix, to the loader
// if there is one.
void TCardTableListFrame::OnCardBroadcastNotify(uint32_t SenderId, uint32_t Kind, const std::string &Text)
{
    const std::string text = cardpeople::FilterText(Text);
    if (text.empty() || (Kind != HornKindOther && Kind != HornKindCard))
        return;
    AppendHornLine(text);
    if (FLoader)
        FLoader->SendBroadcastData("【小喇叭广播】" + text, SenderId);
}
