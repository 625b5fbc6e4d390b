// The big room page's people side, on the card room's fixtures: the hidden
// user list's rows and their updates (the server's update notice, a score
// report), the user menu and the anonymous rule, private chat started by a
// typed name that the local platform server looks up, private messages
// (room chat is ignored), the recent partners' list, the small horn through
// the server's fee, system messages and notices, room counts, the zone link,
// and the page closed while its questions and dialogs are open.
#include <cstring>

#include <gtest/gtest.h>

#include "BigRoomKit.h"
#include "MessageBoxes.h"
#include "CardRecentChatUserForArea.h"
#include "ChatFrm.h"
#include "ClientUtils.h"
#include "ExchangeFrm.h"
#include "MsgBox.h"
#include "OxelRichEdit.h"
#include "SmallHornFrm.h"
#include "TextLine.h"
#include "TipsFrm.h"
#include "vcl/WideText.h"

using namespace cardroom;
using namespace vcl;

namespace {

class BigPeople : public BigRoom
{
protected:
    void SetUp() override
    {
        BigRoom::SetUp();
        ScriptBigRoomList();
    }
    void TearDown() override
    {
        FormTips = nullptr;
        HomepageNavigator = nullptr;
        BigRoom::TearDown();
    }
    // The page in the scripted big room, its menus recorded instead of shown.
    void Enter()
    {
        MakeBigPage();
        Big->PopupMenuAt = [this](TPopupMenu *Menu, int, int) { Popped.push_back(Menu); };
        EnterRoom();
    }
    std::string Cell(uint32_t UserId, int Column) const
    {
        for (int r = 0; r < Big->UserListView->Items()->Count(); ++r)
            if (Big->RowUser(r) && Big->RowUser(r)->BaseUserInfo.UserId == UserId)
                return Big->UserCellText(r, Column);
        return "(no row)";
    }
    bool PushPrivate(uint32_t From, const std::string &FromName, uint32_t To, const std::string &ToName,
                     const std::string &Text)
    {
        return PushChat(Big->CurrentRoom().RoomId, From, FromName, To, ToName, Text);
    }
    TTestWordFilter Filter;
    std::vector<TPopupMenu *> Popped;
};

// ---------------------------------------------------------------- the user list

TEST_F(BigPeople, RowsShowTheRoomsUsersTheOwnFirstWithRatesGamesAndTable)
{
    zu::TCardUserInfo a = Player(Alice, "alice", 12345, -7, 0, 2);
    a.BaseUserInfo.NickName = "爱丽丝";
    a.BaseUserInfo.LevelTitle = "新手";
    a.Wins = 1, a.Losses = 2, a.Draws = 1, a.Escapes = 1, a.Drops = 3;
    Script.Others = {a, Player(Bob, "bob", 0, 0)};
    zu::CngUserInfoName.BeanName = "银豆";
    Enter();
    ASSERT_EQ(Big->UserListView->Items()->Count(), 3);
    EXPECT_FALSE(Big->UserListView->Visible());
    // The own user first although the server listed him last; his record
    // became the session's.
    EXPECT_EQ(Big->RowUser(0)->BaseUserInfo.UserId, SelfId);
    EXPECT_EQ(Big->UserListView->Columns()->Items(5)->Caption(), "银豆");
    struct Case
    {
        uint32_t User;
        int Column;
        const char *Want;
    } cases[] = {
        {Alice, 2, "alice"}, {Alice, 3, "爱丽丝"}, {Alice, 4, "新手"},    {Alice, 5, "12345"},
        {Alice, 6, "-7"},    {Alice, 8, "25.00%"}, {Alice, 9, "25.00%"},  {Alice, 10, "75.00%"},
        {Alice, 11, "1"},    {Alice, 12, "2"},     {Alice, 13, "1"},      {Alice, 14, "4"},
        {Alice, 15, "1"}, // the room's first table
        // no games: every rate 0, and at no table an empty table column
        {Bob, 8, "0.00%"},   {Bob, 9, "0.00%"},    {Bob, 10, "0.00%"},    {Bob, 14, "0"},
        {Bob, 15, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.User) + "/" + std::to_string(c.Column));
        EXPECT_EQ(Cell(c.User, c.Column), c.Want) << kit::Utf8(Cell(c.User, c.Column));
    }
    // An arranged game replacing the page's users leaves the rows of the
    // users it does not list as they were.
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardBeginGameNotifyPacket>([&](zu::TCardBeginGameNotifyPacket &P) {
        P.Value1 = 0;
        P.Value2 = 1;
        P.Users = {RoomUser(SelfId, "demo", 0, 0), RoomUser(Bob, "bob", 0, 1)};
    })));
    ASSERT_TRUE(Pump([&] { return Big->Users().size() == 2u; }));
    EXPECT_EQ(Cell(Alice, 5), "12345");
    EXPECT_EQ(Big->UserListView->Items()->Count(), 3);
}

TEST_F(BigPeople, UpdatesAndScoreReportsRewriteTheRowsAndTheOwnSession)
{
    Script.Others = {Player(Alice, "alice", 100, 5)};
    Enter();
    zu::TBaseUserInfo b = Big->RowUser(1)->BaseUserInfo;
    b.GameBeans = 777;
    b.NickName = "新名字";
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardUpdateUserInfoNotifyPacket>(
        [&](zu::TCardUpdateUserInfoNotifyPacket &P) { P.BaseUserInfo = b; })));
    ASSERT_TRUE(Pump([&] { return Cell(Alice, 5) == "777"; }));
    EXPECT_EQ(Cell(Alice, 3), "新名字");
    // An unknown user changes nothing.
    b.UserId = 99999;
    Big->UpdateUserInfo(b);
    EXPECT_EQ(Big->UserListView->Items()->Count(), 2);

    // Two records: beans, score and games follow.
    std::vector<uint8_t> records = ScoreRecord(Alice, 50, 9, 3, 1, 0);
    const std::vector<uint8_t> own = ScoreRecord(SelfId, 4321, 2, 1, 0, 0);
    records.insert(records.end(), own.begin(), own.end());
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardScoreReportNotifyPacket>([&](zu::TCardScoreReportNotifyPacket &P) {
        P.Reports = records;
        P.Value3 = 5;
    })));
    ASSERT_TRUE(Pump([&] { return Cell(Alice, 5) == "50"; }));
    EXPECT_EQ(Cell(Alice, 6), "9");
    EXPECT_EQ(Cell(Alice, 8), "75.00%");
    EXPECT_EQ(Cell(Alice, 14), "4");
    EXPECT_EQ(Cell(SelfId, 5), "4321");
    EXPECT_EQ(Rig->Business().SelfInfo->BaseUserInfo.GameBeans, 4321);
}

// The page keeps one record per user: what the server's update notice and
// a score report write is what the horn dialog offers and what an arranged
// game starts the plug-in with, also after an arranged game.
TEST_F(BigPeople, UpdatesReachTheOwnRecordTheHornAndTheGameRead)
{
    Script.OwnBeans = 12000;
    Script.Others = {Player(Alice, "alice", 100, 5), Player(Bob, "bob", 0, 0)};
    Enter();
    Form->Update();
    TControl *button = Big->SmallHornButton;
    ASSERT_GT(button->Width(), 0);
    const TPoint at = button->ClientToScreen(TPoint{button->Width() / 2, button->Height() / 2});
    // The player's click opens the dialog; it is read and shut.
    const auto offered = [&] {
        int64_t balance = -1;
        Turn = [&] {
            for (int i = 0; i < Screen->FormCount(); ++i)
                if (auto *f = dynamic_cast<TSmallHornFrm *>(Screen->Forms(i)); f && f->Visible() && !f->ModalResult) {
                    balance = f->Balance;
                    f->ModalResult = mrCancel;
                }
        };
        win::InputClick(at.X, at.Y);
        Pump([&] { return balance >= 0; });
        Turn = nullptr;
        return balance;
    };
    ASSERT_EQ(offered(), 12000);
    // The horn's fee, as the server's update notice tells it.
    zu::TBaseUserInfo self = Big->GetSelfUser()->BaseUserInfo;
    self.GameBeans = 7000;
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardUpdateUserInfoNotifyPacket>(
        [&](zu::TCardUpdateUserInfoNotifyPacket &P) { P.BaseUserInfo = self; })));
    ASSERT_TRUE(Pump([&] { return Cell(SelfId, 5) == "7000"; }));
    EXPECT_EQ(Big->GetSelfUser()->BaseUserInfo.GameBeans, 7000);
    EXPECT_EQ(offered(), 7000);
    // A score report, then an arranged game: the notices after it reach the
    // record the page reads.
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardScoreReportNotifyPacket>([&](zu::TCardScoreReportNotifyPacket &P) {
        P.Reports = ScoreRecord(SelfId, 6500, 2, 1, 0, 0);
        P.Value3 = 5;
    })));
    ASSERT_TRUE(Pump([&] { return Cell(SelfId, 5) == "6500"; }));
    EXPECT_EQ(Big->GetSelfUser()->BaseUserInfo.GameBeans, 6500);
    EXPECT_EQ(offered(), 6500);
    zu::TCardUserInfo seated = RoomUser(SelfId, "demo", 0, 0);
    seated.BaseUserInfo = Big->GetSelfUser()->BaseUserInfo;
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardBeginGameNotifyPacket>([&](zu::TCardBeginGameNotifyPacket &P) {
        P.Value1 = 0;
        P.Value2 = 1;
        P.Users = {seated, RoomUser(Bob, "bob", 0, 1)};
    })));
    ASSERT_TRUE(Pump([&] { return Big->Users().size() == 2u; }));
    EXPECT_EQ(Cell(SelfId, 15), "1"); // the row knows the arranged table
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardScoreReportNotifyPacket>([&](zu::TCardScoreReportNotifyPacket &P) {
        P.Reports = ScoreRecord(SelfId, 1500, 3, 1, 1, 0);
        P.Value3 = 5;
    })));
    ASSERT_TRUE(Pump([&] { return Cell(SelfId, 5) == "1500"; }));
    EXPECT_EQ(Big->GetSelfUser()->BaseUserInfo.GameBeans, 1500);
    self.GameBeans = 900;
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardUpdateUserInfoNotifyPacket>(
        [&](zu::TCardUpdateUserInfoNotifyPacket &P) { P.BaseUserInfo = self; })));
    ASSERT_TRUE(Pump([&] { return Cell(SelfId, 5) == "900"; }));
    EXPECT_EQ(Big->GetSelfUser()->BaseUserInfo.GameBeans, 900);
}

// Without a card room page, the exchange dialog's record after a trade
// reaches the big room page's own row.
TEST_F(BigPeople, ATradesRecordReachesTheOwnRowWithoutACardRoom)
{
    Script.Others = {Player(Alice, "alice", 100, 5)};
    Enter();
    zu::TBaseUserInfo after = Rig->Business().SelfInfo->BaseUserInfo;
    after.GameBeans = 98765;
    after.Coins = 3;
    UpdateRoomPagesUserInfo(after, nullptr, Big);
    EXPECT_EQ(Cell(SelfId, 5), "98765");
    EXPECT_EQ(Big->RowUser(0)->BaseUserInfo.Coins, 3);
    EXPECT_EQ(Cell(Alice, 5), "100");
}

// ---------------------------------------------------------------- menus

TEST_F(BigPeople, TheUserMenuDescribesItsUser)
{
    zu::CngUserInfoName.CoinName = "金币";
    zu::TCardUserInfo a = Player(Alice, "alice", 300, 10, 0, 1);
    a.BaseUserInfo.NickName = "爱丽丝";
    a.VIPInfo.VIPLevel = 3;
    Script.Others = {a};
    Enter();
    Big->FillUserMenu(*Big->RowUser(1));
    EXPECT_EQ(Big->UIMUserName->Caption(), "alice[20002]，VIP(3)");
    EXPECT_EQ(Big->UIMNickName->Caption(), "昵称：爱丽丝");
    EXPECT_EQ(Big->UIMBean->Caption(), "游戏豆：300");
    EXPECT_EQ(Big->UIMEscape->Caption(), "胜率：0.00%  逃跑率：0.00%  断线率：0.00%");
    EXPECT_EQ(Big->UIMScore->Caption(), "游戏等级：" + Big->LevelName(10, 300) + "  积分：10");
    EXPECT_EQ(Big->UIMRegVip->Caption(), "成为VIP会员");
    EXPECT_EQ(Big->UIMBrowseZone->Caption(), "进入他(她)的空间");
    Big->FillUserMenu(*Big->RowUser(0));
    EXPECT_EQ(Big->UIMUserName->Caption(), "demo[10001]，普通用户");
    EXPECT_EQ(Big->UIMBean->Caption(), "游戏豆：0  金币：0");
    EXPECT_EQ(Big->UIMBrowseZone->Caption(), "进入我的空间");
}

// One room rule per run: the menus of the list and of the chairs.
class BigPeopleAnonymous : public BigPeople, public ::testing::WithParamInterface<bool>
{
};

TEST_P(BigPeopleAnonymous, MenusOpenOnlyWhereTheRoomRuleLets)
{
    const bool anonymous = GetParam();
    Script.FirstRoomRule.Flags[4] = anonymous ? 1 : 0;
    Script.Others = {Player(Alice, "alice", 0, 0)};
    Enter();
    ASSERT_EQ(Big->Anonymous(), anonymous);
    // The list: one selected row with a record, right button only.
    Big->UserListView->Items()->Item(1)->SetSelected(true);
    Big->UserListViewMouseDown(nullptr, mbLeft, {}, 5, 5);
    EXPECT_TRUE(Popped.empty());
    Big->UserListViewMouseDown(nullptr, mbRight, {}, 5, 5);
    EXPECT_EQ(Popped.size(), anonymous ? 0u : 1u);
    if (!anonymous) {
        ASSERT_TRUE(Big->MenuUser());
        EXPECT_EQ(Big->MenuUser()->BaseUserInfo.UserId, Alice);
    }

    // The chairs of an arranged game: another's opens a menu unless the room
    // is anonymous, the own one always.
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardBeginGameNotifyPacket>([&](zu::TCardBeginGameNotifyPacket &P) {
        P.Value1 = 0;
        P.Value2 = 1;
        P.Users = {RoomUser(SelfId, "demo", 0, 0), RoomUser(Alice, "alice", 0, 1)};
    })));
    ASSERT_TRUE(Pump([&] { return Big->IsGameRunning(); })) << Shown();
    Popped.clear();
    Big->RightClickChair(10, 10, Big->Table(), Big->TableChair(1));
    EXPECT_EQ(Popped.size(), anonymous ? 0u : 1u);
    Big->RightClickChair(10, 10, Big->Table(), Big->TableChair(0));
    ASSERT_EQ(Popped.size(), anonymous ? 1u : 2u);
    EXPECT_EQ(Popped.back(), Big->UserInfoMenu);
    EXPECT_EQ(Big->MenuUser()->BaseUserInfo.UserId, SelfId);
    // An empty chair opens none.
    Big->RightClickChair(10, 10, Big->Table(), Big->TableChair(3));
    EXPECT_EQ(Popped.size(), anonymous ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Rule, BigPeopleAnonymous, ::testing::Bool());

TEST_F(BigPeople, TheZoneLinkReplacesItsFirstPlaceholderInAnyCase)
{
    std::vector<std::string> opened;
    HomepageNavigator = [&](const std::string &Url, bool) {
        opened.push_back(Url);
        return true;
    };
    Script.Others = {Player(Alice, "alice", 0, 0)};
    Enter();
    WriteUrls("BrowseZone=http://127.0.0.1:18080/Zone.html?a={zoneloginid}&b={ZoneLoginID}\r\n");
    Big->FillUserMenu(*Big->RowUser(1));
    Big->UserListView->Items()->Item(1)->SetSelected(true);
    Big->UserListViewMouseDown(nullptr, mbRight, {}, 5, 5);
    Big->UIMBrowseZoneClick(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "http://127.0.0.1:18080/Zone.html?a=20002&b={ZoneLoginID}");
    // The menu's user is used once.
    EXPECT_EQ(Big->MenuUser(), nullptr);
    Big->UIMBrowseZoneClick(nullptr);
    EXPECT_EQ(opened.size(), 1u);
}

// ---------------------------------------------------------------- private chat

TEST_F(BigPeople, APrivateChatStartsFromATypedNameTheServerFinds)
{
    UseDemoServer();
    Enter();
    struct Case
    {
        const char *Name;
        const char *Shown; // empty: a window opens
    } cases[] = {
        {"", "请输入对方用户名！"},
        {"DEMO", "不能对自己进行私聊！"},
        {"nobody", "不能进行私聊，原因：用户不在线"},
        {"BOT950001", ""},
    };
    size_t asked = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.clear();
        Big->ChatUserNameEdit->SetText(c.Name);
        // Enter in the name box clicks the button and is swallowed.
        win::WORD key = win::VK_RETURN;
        Big->ChatUserNameEditKeyDown(nullptr, key, {});
        EXPECT_EQ(key, 0);
        const bool local = c.Shown[0] && std::string(c.Name) != "nobody";
        if (local) {
            EXPECT_TRUE(Pump([&] { return HasMessage(c.Shown); })) << Shown();
            EXPECT_EQ(Requests<zu::TCardFindChatUserPacket>().size(), asked);
            continue;
        }
        ++asked;
        EXPECT_FALSE(Big->SendChatMsgButton->Enabled());
        ASSERT_TRUE(Pump([&] { return Big->SendChatMsgButton->Enabled(); })) << Shown();
        if (*c.Shown) {
            EXPECT_TRUE(Pump([&] { return HasMessage(c.Shown); })) << Shown();
        }
    }
    EXPECT_EQ(Requests<zu::TCardFindChatUserPacket>().size(), 2u);
    TChatForm *chat = Big->FindChatForm(950001);
    ASSERT_TRUE(chat);
    EXPECT_TRUE(chat->Visible());
    EXPECT_EQ(chat->PeerName(), "bot950001");
    // The partner heads the recent list, which the right column shows.
    ASSERT_GE(Big->UserListViewRecentChat->Items()->Count(), 1);
    EXPECT_EQ(Big->UserListViewRecentChat->Items()->Item(0)->SubItems()->Strings(0), "bot950001");
    EXPECT_TRUE(Big->UserListViewRecentChat->Visible());
    EXPECT_TRUE(Big->ChatUserNameEdit->Visible());
}

TEST_F(BigPeople, PrivateMessagesOpenTheirWindowAndRoomChatIsIgnored)
{
    Script.Others = {Player(Alice, "alice", 0, 0), Player(Bob, "bob", 0, 0)};
    Enter();
    struct Case
    {
        uint32_t From, To;
        const char *Text;
        uint32_t Window; // the peer whose window shows Text; 0: none
    } cases[] = {
        {Alice, SelfId, "悄悄话", Alice},
        {Bob, 0, "大家好", 0},          // room chat: the big room has none
        {Bob, SelfId, "出售外挂", 0},   // blocked by the filter
        {SelfId, Bob, "我说的", Bob},   // the own message echoed: the peer's window
        {Alice, SelfId, "你是笨蛋", Alice}, // shown as received
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(kit::Utf8(c.Text));
        ASSERT_TRUE(PushPrivate(c.From, c.From == Alice ? "alice" : c.From == Bob ? "bob" : "demo", c.To,
                                c.To == Bob ? "bob" : "demo", c.Text));
    }
    Flush("标记");
    TChatForm *alice = Big->FindChatForm(Alice);
    TChatForm *bob = Big->FindChatForm(Bob);
    ASSERT_TRUE(alice && bob);
    const std::string aliceText = alice->RichEditChat->GetPlainTextA(0);
    const std::string bobText = bob->RichEditChat->GetPlainTextA(0);
    EXPECT_NE(aliceText.find("悄悄话"), std::string::npos);
    EXPECT_NE(aliceText.find("你是笨蛋"), std::string::npos);
    EXPECT_NE(bobText.find("我说的"), std::string::npos);
    EXPECT_EQ(bobText.find("大家好"), std::string::npos);
    EXPECT_EQ(bobText.find("外挂"), std::string::npos);
    EXPECT_FALSE(SysHas("大家好"));
    // A message of another room opens nothing.
    ASSERT_TRUE(PushChat(999, Bob, "bob", SelfId, "demo", "别的房间"));
    Flush("标记二");
    EXPECT_EQ(Big->FindChatForm(Bob)->RichEditChat->GetPlainTextA(0).find("别的房间"), std::string::npos);
    TRecentChatUserItem item;
    EXPECT_TRUE(Big->RecentChats()->FindUser(int32_t(Alice), item));
    EXPECT_EQ(item.UserName, "alice");
}

TEST_F(BigPeople, TheRecentListKeepsSurplusRowsAndItsMenuOpensAChat)
{
    Script.Others = {Player(Alice, "alice", 0, 0), Player(Bob, "bob", 0, 0)};
    Enter();
    TCardRecentChatUserForAreaMgr *recent = Big->RecentChats();
    ASSERT_TRUE(recent);
    for (uint32_t id : {Alice, Bob}) {
        TRecentChatUserItem item;
        item.UserID = int32_t(id);
        item.UserName = id == Alice ? "alice" : "bob";
        item.NickName = item.UserName;
        recent->AddUser(item);
    }
    TListItems *rows = Big->UserListViewRecentChat->Items();
    ASSERT_EQ(rows->Count(), 2);
    EXPECT_EQ(rows->Item(0)->SubItems()->Strings(0), "bob");
    // The manager reporting fewer partners leaves the surplus rows alone.
    recent->OnChange(recent, &recent->Items(0), 1);
    EXPECT_EQ(rows->Count(), 2);
    EXPECT_EQ(rows->Item(1)->SubItems()->Strings(0), "alice");

    // Right click on one selected row: its partner's menu; its item chats.
    rows->Item(1)->SetSelected(true);
    Big->UserListViewRecentChatMouseDown(nullptr, mbRight, {}, 5, 5);
    ASSERT_EQ(Popped.size(), 1u);
    EXPECT_EQ(Popped[0], Big->RecentChatMenu);
    EXPECT_EQ(Big->RecentChatPartner().UserID, int32_t(Alice));
    Big->RCMChatClick(nullptr);
    ASSERT_TRUE(Big->FindChatForm(Alice));
    EXPECT_TRUE(Big->FindChatForm(Alice)->Visible());
    EXPECT_EQ(Big->RecentChatPartner().UserID, 0);
    // Used once: a second click opens nothing more.
    Big->RCMChatClick(nullptr);
    EXPECT_EQ(Big->FindChatForm(Bob), nullptr);
}

// ---------------------------------------------------------------- the system pane and the horn

TEST_F(BigPeople, TheSystemPaneWelcomesFiltersServerMessagesAndTakesNotices)
{
    Enter();
    EXPECT_TRUE(WaitSys("[系统消息] demo 欢迎您进入游戏房间")) << kit::Utf8(Big->SystemText());
    const auto sysmsg = [&](const std::string &Text) {
        return Push(kit::MakeOut<zu::TCardSysMsgNotifyPacket>([&](zu::TCardSysMsgNotifyPacket &P) { P.Text = Text; }));
    };
    ASSERT_TRUE(sysmsg("不要做笨蛋"));
    ASSERT_TRUE(WaitSys("不要做*"));
    ASSERT_TRUE(sysmsg("出售外挂"));
    Flush("标记");
    EXPECT_FALSE(SysHas("外挂"));
    Big->ShowSystemNotice("系统维护通知");
    EXPECT_TRUE(SysHas("系统维护通知"));
    EXPECT_FALSE(Big->SysRichEdit->Visible());
}

TEST_F(BigPeople, HornBroadcastsOfKinds4000And4001Show)
{
    Enter();
    CheckHornBroadcasts(Alice, "标记");
}

TEST_F(BigPeople, TheHornCostsItsFeeAtTheServerUntilTheBeansAreShort)
{
    UseDemoServer();
    BoxAnswer = mrYes;
    Enter();
    // The room's system message came on entering.
    EXPECT_TRUE(WaitSys(Setup.SystemMessage));
    // The demo account holds 12000: two horns pass, the third is refused.
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        Messages.clear();
        SendHorn("喇叭" + std::to_string(i));
        if (i < 3) {
            EXPECT_TRUE(Pump([&] { return HasMessage("发送成功"); })) << Shown();
            EXPECT_TRUE(WaitSys("喇叭" + std::to_string(i)));
        } else {
            ASSERT_TRUE(Pump([&] { return !Exchanges.empty(); })) << Shown();
            EXPECT_TRUE(HasMessage("您的游戏豆不足5000，不能发送小喇叭。\r\r是否兑换或领取游戏豆？")) << Shown();
        }
    }
    EXPECT_EQ(Requests<zu::TCardBroadcastPacket>().size(), 3u);
    // The fee came off the own row through the server's update notice.
    EXPECT_TRUE(Pump([&] { return Cell(SelfId, 5) == "2000"; })) << kit::Utf8(Cell(SelfId, 5));
}

TEST_F(BigPeople, TheHornStaysShutWhileAGameRuns)
{
    Enter();
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardBeginGameNotifyPacket>([&](zu::TCardBeginGameNotifyPacket &P) {
        P.Value1 = 0;
        P.Value2 = 1;
        P.Users = {RoomUser(SelfId, "demo", 0, 0), RoomUser(Alice, "alice", 0, 1)};
    })));
    ASSERT_TRUE(Pump([&] { return Big->IsGameRunning(); })) << Shown();
    Big->SmallHornButtonClick(nullptr);
    EXPECT_TRUE(HasMessage("请先退出游戏再使用小喇叭！")) << Shown();
    EXPECT_EQ(SmallHornForm()->Visible(), false);
}

// ---------------------------------------------------------------- rooms and counts

TEST_F(BigPeople, CountNoticesUpdateTheRoomNodeAndWithOneCountThePopulation)
{
    Enter();
    TTreeNode *node = nullptr;
    for (int n = 0; n < Big->RoomListTreeView->Items()->Count(); ++n)
        if (Big->RoomListTreeView->Items()->Item(n)->Level() == 1)
            node = Big->RoomListTreeView->Items()->Item(n);
    ASSERT_TRUE(node);
    EXPECT_EQ(Big->RoomNodeText(node), "新手房 (3/100)");
    const int population = Big->TableListView->UserCount();
    auto counts = [&](std::vector<uint32_t> Rooms, std::vector<uint32_t> Counts) {
        return Push(kit::MakeOut<zu::TCardUserNumNotifyPacket>([&](zu::TCardUserNumNotifyPacket &P) {
            P.Count = uint32_t(Rooms.size());
            P.First = Rooms;
            P.Second = Counts;
        }));
    };
    ASSERT_TRUE(counts({1, 2}, {7, 9}));
    ASSERT_TRUE(Pump([&] { return Big->RoomNodeText(node) == "新手房 (7/100)"; }));
    EXPECT_EQ(Big->TableListView->UserCount(), population);
    ASSERT_TRUE(counts({1}, {42}));
    ASSERT_TRUE(Pump([&] { return Big->RoomNodeText(node) == "新手房 (42/100)"; }));
    EXPECT_EQ(Big->TableListView->UserCount(), 42);
    // The timer asks every ten seconds once in the room.
    const size_t asked = Rig->Server.Received(zu::TCardGetUserNumPacket::Command).size();
    Pass(10500);
    // The request reaches the server's thread a moment after it is sent.
    EXPECT_TRUE(Pump([&] { return Rig->Server.Received(zu::TCardGetUserNumPacket::Command).size() > asked; }));
}

// ---------------------------------------------------------------- closing while asking

TEST_F(BigPeople, ThePageClosedDuringTheKickQuestionOrTheHornDialogIsLeftAlone)
{
    Rig->Server.On(zu::TCardUserKickPacket::Command, [&](const kit::TReceived &) {
        std::vector<kit::TOutPacket> out;
        out.push_back(kit::MakeOut<zu::TCardUserKickAckPacket>([&](zu::TCardUserKickAckPacket &P) {
            P.Result = 206;
            P.Message = "您的VIP等级不够";
        }));
        return out;
    });
    Script.Others = {Player(Alice, "alice", 0, 0)};
    for (int point = 0; point < 2; ++point) {
        SCOPED_TRACE(point == 0 ? "kick question" : "horn dialog");
        Enter();
        BoxAnswer = mrYes;
        bool closed = false;
        Turn = [&] {
            if (closed || !Big)
                return;
            for (int i = 0; i < Screen->FormCount(); ++i) {
                TCustomForm *f = Screen->Forms(i);
                const bool open = f->Visible() && (point == 0 ? dynamic_cast<TMessageForm *>(f) != nullptr
                                                              : dynamic_cast<TSmallHornFrm *>(f) != nullptr);
                if (open) {
                    closed = true;
                    Big->CloseFrame();
                    delete Big;
                    Big = nullptr;
                    if (auto *horn = dynamic_cast<TSmallHornFrm *>(f))
                        horn->ModalResult = mrCancel;
                    return;
                }
            }
        };
        if (point == 0) {
            ASSERT_TRUE(Push(kit::MakeOut<zu::TCardBeginGameNotifyPacket>([&](zu::TCardBeginGameNotifyPacket &P) {
                P.Value1 = 0;
                P.Value2 = 1;
                P.Users = {RoomUser(SelfId, "demo", 0, 0), RoomUser(Alice, "alice", 0, 1)};
            })));
            ASSERT_TRUE(Pump([&] { return Big->IsGameRunning(); })) << Shown();
            Big->KickUser(Alice);
        } else {
            Big->SmallHornButtonClick(nullptr);
        }
        ASSERT_TRUE(Pump([&] { return closed; })) << Shown();
        Pass(1000);
        Turn = nullptr;
    }
}

// The exchange dialog the page opened (Yes to the question of a horn's
// refusal or a forced leave) closes with the page; a page that opened none,
// or closed while the question was open, closes none.
TEST_F(BigPeople, ClosingThePageClosesOnlyTheExchangeDialogItOpened)
{
    struct Case
    {
        const char *Name;
        bool Horn; // the horn's refusal asks; else a forced leave
        int Answer;
        bool Opens; // the host has a dialog to open
        bool CloseWhileAsking;
        size_t Asked; // exchange dialogs asked of the host
        int Closes;
    } cases[] = {
        {"horn, yes", true, mrYes, true, false, 1, 1},
        {"forced leave, yes", false, mrYes, true, false, 1, 1},
        {"no", true, mrNo, true, false, 0, 0},
        {"no dialog to open", false, mrYes, false, false, 1, 0},
        // the question goes with the page, as No: nothing is asked of the host
        {"closed while asking", true, mrYes, true, true, 0, 0},
    };
    Script.HornResult = 201;
    Script.HornMessage = "游戏豆不足";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Enter();
        Messages.clear();
        Exchanges.clear();
        ExchangeCloses = 0;
        BoxAnswer = c.Answer;
        ExchangeOpens = c.Opens;
        bool closed = false;
        Turn = [&] {
            if (!c.CloseWhileAsking || closed || !Big)
                return;
            for (int i = 0; i < Screen->FormCount(); ++i)
                if (Screen->Forms(i)->Visible() && dynamic_cast<TMessageForm *>(Screen->Forms(i))) {
                    closed = true;
                    Big->CloseFrame();
                    delete Big;
                    Big = nullptr;
                    return;
                }
        };
        std::string question;
        if (c.Horn) {
            SendHorn("大家好");
            question = "游戏豆不足\r\r是否兑换或领取游戏豆？";
        } else {
            ASSERT_TRUE(Push(kit::MakeOut<zu::TCardForceLeaveNotifyPacket>([&](zu::TCardForceLeaveNotifyPacket &P) {
                P.Value1 = 0;
                P.Text2 = "x";
                P.Value4 = 201;
            })));
            question = "系统 强制您离开座位！ \r原因: x\r\r是否兑换或领取游戏豆？";
        }
        ASSERT_TRUE(Pump([&] {
            return (c.CloseWhileAsking ? closed && !kit::QuestionStands(question) : HasMessage(question)) &&
                   Exchanges.size() == c.Asked;
        })) << Shown();
        Turn = nullptr;
        Pass(1000);
        EXPECT_EQ(Exchanges.size(), c.Asked);
        EXPECT_EQ(closed, c.CloseWhileAsking);
        if (Big) {
            Big->CloseFrame();
            delete Big;
            Big = nullptr;
        }
        EXPECT_EQ(ExchangeCloses, c.Closes);
    }
}

} // namespace
