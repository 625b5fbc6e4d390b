// The card room page's people side against the scripted card server: users
// entering and leaving (rows and system lines), a user entering again
// replacing his record, the rows' texts, sorting by each column, the user
// menu, room chat with its refusals and emotions, private chats, the word
// filter on chat, system messages and horns, the small horn's answers and
// the exchange question, and the tips of the system pane with their links.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "CardRoomKit.h"
#include "ChatFrm.h"
#include "ExchangeFrm.h"
#include "CardRecentChatUserForArea.h"
#include "FilterWordDM.h"
#include "HttpServer.h"
#include "OxelRichEdit.h"
#include "PlatformServerExchange.h"
#include "RecordingLauncher.h"
#include "SmallHornFrm.h"
#include "TextLine.h"
#include "SysDM.h"
#include "TestUtil.h"
#include "TipsFrm.h"
#include "ZRCPictureView.h"
#include "ZuEmotionDef.h"
#include "ZRBStrokeLabel.h"
#include "vcl/Thread.h"
#include "vcl/WideText.h"

using namespace cardroom;
using namespace vcl;

namespace {

class CardPeople : public CardRoomFixture
{
protected:
    void TearDown() override
    {
        FormTips = nullptr;
        CardRoomFixture::TearDown();
    }
    // The recent partners' list, row by row: "name/nick name", newest first.
    std::string RecentRows() const
    {
        TZRBListView *recent = Page->UserListViewRecentChat;
        std::string out;
        for (int i = 0; i < recent->Items()->Count(); ++i) {
            TStrings *s = recent->Items()->Item(i)->SubItems();
            out += (i ? "," : "") + s->Strings(0) + "/" + s->Strings(1);
        }
        return out;
    }
    // The user names of the list's rows, in order.
    std::string RowNames() const
    {
        std::string out;
        for (int i = 0; i < Page->UserListView->Items()->Count(); ++i)
            out += (i ? "," : "") + Page->UserCellText(i, 2);
        return out;
    }
    bool PushChat(uint32_t From, const std::string &FromName, uint32_t To, const std::string &ToName,
                  const std::string &Text)
    {
        return CardRoomFixture::PushChat(Page->CurrentRoom().RoomId, From, FromName, To, ToName, Text);
    }
    TTestWordFilter Filter;
};

TEST_F(CardPeople, UsersEnterAndLeaveWithTheirLinesAndRows)
{
    Script.Others = {Player(Alice, "alice", 100, 5, TableBase + 1, 1), Player(Bob, "bob", 200, 7)};
    MakePage();
    EnterFirstRoom();
    // the own user first, then the others in the answer's order
    EXPECT_EQ(RowNames(), "demo,alice,bob");

    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardEnterRoomNotifyPacket>(
        [&](zu::TCardEnterRoomNotifyPacket &P) { P.User = Player(Carol, "carol", 300, 1, TableBase + 2, 0); })));
    ASSERT_TRUE(WaitSys("[carol] 进入了房间("));
    EXPECT_EQ(RowNames(), "demo,alice,bob,carol");
    ASSERT_FALSE(Page->TableChair(TableBase + 2, 0)->IsEmpty());

    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardLeaveRoomNotifyPacket>([&](zu::TCardLeaveRoomNotifyPacket &P) {
        P.Value1 = 1;
        P.Value2 = Alice;
    })));
    ASSERT_TRUE(WaitSys("[alice] 离开了房间("));
    EXPECT_EQ(RowNames(), "demo,bob,carol");
    EXPECT_TRUE(Page->TableChair(TableBase + 1, 1)->IsEmpty());
    EXPECT_EQ(Page->FindUser(Alice), nullptr);
    // the own user never leaves his own list
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardLeaveRoomNotifyPacket>(
        [&](zu::TCardLeaveRoomNotifyPacket &P) { P.Value2 = SelfId; })));
    Flush("标记一");
    EXPECT_EQ(RowNames(), "demo,bob,carol");
}

TEST_F(CardPeople, AUserEnteringAgainReplacesHisStaleRecord)
{
    Script.Others = {Player(Alice, "alice", 100, 5, TableBase + 1, 1)};
    MakePage();
    EnterFirstRoom();
    ASSERT_FALSE(Page->TableChair(TableBase + 1, 1)->IsEmpty());

    // back from elsewhere with another balance, standing
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardEnterRoomNotifyPacket>(
        [&](zu::TCardEnterRoomNotifyPacket &P) { P.User = Player(Alice, "alice", 9999, 6); })));
    ASSERT_TRUE(PumpUntil([&] { return Page->FindUser(Alice)->BaseUserInfo.GameBeans == 9999; }));
    EXPECT_EQ(RowNames(), "demo,alice");
    EXPECT_EQ(Page->UserCellText(1, 5), "9999");
    EXPECT_EQ(Page->UserCellText(1, 11), ""); // sits nowhere now
    EXPECT_TRUE(Page->TableChair(TableBase + 1, 1)->IsEmpty());
    EXPECT_EQ(std::count_if(Page->Users().begin(), Page->Users().end(),
                            [](const auto &U) { return U->BaseUserInfo.UserId == Alice; }),
              1);
}

TEST_F(CardPeople, RowsShowTheRecordsTextsAndRates)
{
    zu::TCardUserInfo a = Player(Alice, "alice", 12345, -7, TableBase + 3, 2);
    a.BaseUserInfo.NickName = "爱丽丝";
    a.BaseUserInfo.LevelTitle = "新手";
    a.Wins = 1;
    a.Losses = 2;
    a.Draws = 1;
    a.Escapes = 1;
    a.Drops = 3;
    Script.Others = {a, Player(Bob, "bob", 0, 0)};
    MakePage();
    EnterFirstRoom();
    struct Case
    {
        int Row, Column;
        const char *Want;
    } cases[] = {
        {1, 2, "alice"}, {1, 3, "爱丽丝"}, {1, 4, "新手"},  {1, 5, "12345"},  {1, 6, "-7"},  {1, 8, "25.00%"},
        {1, 9, "25.00%"}, {1, 10, "75.00%"}, {1, 11, "4"}, // the fourth table of the room
        // no games: 0.00% everywhere, and no table
        {2, 8, "0.00%"}, {2, 9, "0.00%"}, {2, 10, "0.00%"}, {2, 11, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.Row) + "/" + std::to_string(c.Column));
        EXPECT_EQ(Page->UserCellText(c.Row, c.Column), c.Want) << kit::Utf8(Page->UserCellText(c.Row, c.Column));
    }
    // a balance update of the server redraws the row
    zu::TBaseUserInfo b = a.BaseUserInfo;
    b.GameBeans = 1;
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardUpdateUserInfoNotifyPacket>(
        [&](zu::TCardUpdateUserInfoNotifyPacket &P) { P.BaseUserInfo = b; })));
    ASSERT_TRUE(PumpUntil([&] { return Page->UserCellText(1, 5) == "1"; }));
    EXPECT_EQ(Page->UserCellText(1, 3), "爱丽丝");
}

TEST_F(CardPeople, SortingTogglesPerColumnAndKeepsTheOwnUserFirst)
{
    zu::TCardUserInfo a = Player(Alice, "alice", 300, 10, TableBase + 2, 0);
    zu::TCardUserInfo b = Player(Bob, "bob", 100, 30, TableBase + 0, 1);
    zu::TCardUserInfo c = Player(Carol, "carol", 200, 20);
    a.Wins = 1, a.Losses = 1; // 50%
    b.Wins = 3, b.Losses = 1; // 75%
    Script.Others = {a, b, c};
    MakePage();
    EnterFirstRoom();
    struct Case
    {
        int Column;
        const char *First, *Second; // after one click, after two
    } cases[] = {
        {2, "demo,carol,bob,alice", "demo,alice,bob,carol"},   // user name
        {5, "demo,alice,carol,bob", "demo,bob,carol,alice"},   // beans
        {6, "demo,bob,carol,alice", "demo,alice,carol,bob"},   // score
        {8, "demo,bob,alice,carol", "demo,carol,alice,bob"},   // win rate
        {11, "demo,alice,bob,carol", "demo,carol,bob,alice"},  // table (nowhere is -1)
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Column);
        TListColumn *column = Page->UserListView->Columns()->Items(k.Column);
        Page->UserListViewColumnClick(Page->UserListView, column);
        EXPECT_EQ(RowNames(), k.First);
        EXPECT_FALSE(Page->SortAscending(int(column->Tag)));
        Page->UserListViewColumnClick(Page->UserListView, column);
        EXPECT_EQ(RowNames(), k.Second);
        // every row shows its own record
        for (int i = 0; i < Page->UserListView->Items()->Count(); ++i)
            EXPECT_EQ(static_cast<zu::TCardUserInfo *>(Page->UserListView->Items()->Item(i)->Data()),
                      Page->Users()[size_t(i)].get());
    }
    // the rule of each tag, both ways
    EXPECT_LT(cardusers::CompareUsers(b, a, 4, true), 0);
    EXPECT_EQ(cardusers::CompareUsers(a, a, 4, true), 0);
    EXPECT_GT(cardusers::CompareUsers(a, b, 6, false), 0); // beans when levels follow beans
    EXPECT_LT(cardusers::CompareUsers(a, b, 6, true), 0);  // else the score
    EXPECT_GT(cardusers::CompareUsers(b, a, 13, true), 0); // games
    EXPECT_EQ(cardusers::CompareUsers(a, b, 99, true), 0);
}

// The list draws its own header, names the two currencies as the server
// does, paints the own row in the skin's selection colours whatever is
// selected, and a click on a header cell sorts.
TEST_F(CardPeople, TheUserListIsTheSkinnedListWithTheOwnRowMarked)
{
    zu::CngUserInfoName.BeanName = "金豆";
    zu::CngUserInfoName.ScoreName = "经验";
    Script.Others = {Player(Alice, "alice", 300, 10), Player(Bob, "bob", 100, 30)};
    MakePage();
    EnterFirstRoom();
    TZRBListView *list = Page->UserListView;
    EXPECT_EQ(list->Columns()->Items(5)->Caption(), "金豆");
    EXPECT_EQ(list->Columns()->Items(6)->Caption(), "经验");
    ASSERT_EQ(list->HeaderHeight(), ZRBListViewHeaderHeight);
    // another row selected: the own row keeps its colours all the same
    list->SetSelected(list->Items()->Item(2));

    auto pixel = [&](const win::TSurface &S, int X, int Y) {
        const TPoint at = list->ClientToScreen(TPoint{X, Y});
        const TPoint origin = Form->ClientToScreen(TPoint{0, 0});
        return win::PixelToColor(S.Row(at.Y - origin.Y)[at.X - origin.X]);
    };
    const int rowH = list->ItemHeight(), top = list->HeaderHeight();
    // a spot of the user name cell past the short names
    const int x = 20 + 20 + 74;
    const win::TSurface s = Shot(Form);
    EXPECT_EQ(pixel(s, 10, 4), ColorToRGB(list->HeaderBgColor));
    EXPECT_EQ(pixel(s, x, top + rowH / 2), ColorToRGB(Page->UserListSelectBackground()));
    EXPECT_NE(pixel(s, x, top + rowH + rowH / 2), ColorToRGB(Page->UserListSelectBackground()));

    // the user name's header cell: descending first, the own user kept first
    Click(list, 20 + 20 + 30, 6);
    EXPECT_EQ(RowNames(), "demo,bob,alice");
    EXPECT_FALSE(Page->SortAscending(1));
    Click(list, 20 + 20 + 30, 6);
    EXPECT_EQ(RowNames(), "demo,alice,bob");
    EXPECT_EQ(pixel(Shot(Form), x, top + rowH / 2), ColorToRGB(Page->UserListSelectBackground()));
}

TEST_F(CardPeople, TheUserMenuDescribesItsUser)
{
    zu::CngUserInfoName.CoinName = "金币";
    zu::TCardUserInfo a = Player(Alice, "alice", 300, 10, TableBase + 2, 0);
    a.BaseUserInfo.NickName = "爱丽丝";
    a.VIPInfo.VIPLevel = 3;
    Script.Others = {a, Player(Bob, "bob", 5, 0)};
    MakePage();
    EnterFirstRoom();
    Page->FillUserMenu(*Page->FindUser(Alice));
    EXPECT_TRUE(Page->UIMChat->Enabled());
    EXPECT_EQ(Page->UIMUserName->Caption(), "alice[20002]，VIP(3)");
    EXPECT_EQ(Page->UIMNickName->Caption(), "昵称：爱丽丝");
    EXPECT_EQ(Page->UIMBean->Caption(), "游戏豆：300");
    EXPECT_EQ(Page->UIMEscape->Caption(), "胜率：0.00%  逃跑率：0.00%  断线率：0.00%");
    EXPECT_EQ(Page->UIMScore->Caption(),
              "游戏等级：" + cardusers::LevelName(Page->LevelTable(), 300, 10) + "  积分：10");
    EXPECT_EQ(Page->UIMTableNum->Caption(), "游戏桌号：3");
    EXPECT_EQ(Page->UIMBrowseZone->Caption(), "进入他(她)的空间");

    Page->FillUserMenu(*Page->GetSelfUser());
    EXPECT_FALSE(Page->UIMChat->Enabled());
    EXPECT_EQ(Page->UIMUserName->Caption(), "demo[10001]，普通用户");
    EXPECT_EQ(Page->UIMBean->Caption(), "游戏豆：0  金币：0");
    EXPECT_EQ(Page->UIMTableNum->Caption(), "游戏桌号：无");
    EXPECT_EQ(Page->UIMBrowseZone->Caption(), "进入我的空间");
    // a chat with oneself opens nothing
    Page->UIMChatClick(nullptr);
    EXPECT_EQ(Page->FindChatForm(SelfId), nullptr);
    EXPECT_EQ(Page->MenuUser(), nullptr);
}

TEST_F(CardPeople, RoomChatIsCheckedSentAndShown)
{
    MakePage();
    TBitmap smile;
    smile.SetSize(8, 8);
    Page->EmotionBitmap = [&](int Index) { return Index == 0 ? &smile : nullptr; };
    EnterFirstRoom();
    struct Case
    {
        std::string Text;
        win::DWORD After; // ms since the last accepted message
        const char *Refusal; // empty: sent
    } cases[] = {
        {"   ", 5000, "发送内容不能为空！"},
        {std::string(81, 'a'), 5000, "发送内容不能超过80个字符！"},
        {std::string(80, 'a'), 5000, ""},
        {"太快了", 2000, "3秒内只能发送一条消息！"},
        {"你好/000再见", 1000, ""}, // 3 s after the last one sent
        {std::string(160, '\xC4'), 5000, ""}, // 80 Chinese characters
        {std::string(162, '\xC4'), 5000, "发送内容不能超过80个字符！"},
    };
    size_t sent = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(kit::Utf8(c.Text));
        Pass(c.After);
        Messages.clear();
        Page->InputOXComboBox->SetText(c.Text);
        Page->SendBtnClick(nullptr);
        if (*c.Refusal) {
            EXPECT_EQ(Messages, std::vector<std::string>{c.Refusal}) << Shown();
            EXPECT_EQ(Page->InputOXComboBox->Text(), c.Text);
            continue;
        }
        ++sent;
        EXPECT_TRUE(Messages.empty()) << Shown();
        EXPECT_EQ(Page->InputOXComboBox->Text(), "");
        ASSERT_TRUE(PumpUntil([&] { return Requests<zu::TCardChatPacket>().size() == sent; }));
        const auto chat = Requests<zu::TCardChatPacket>().back();
        EXPECT_EQ(chat->ToUserId, 0u);
        EXPECT_EQ(chat->ToUserName, "所有人");
        EXPECT_EQ(chat->Text, vcl::Trim(c.Text));
    }
    EXPECT_TRUE(SysHas("[你] 对 [所有人] 说: " + std::string(80, 'a') + " ("));
    // the emotion code became a picture between the two words
    EXPECT_TRUE(SysHas("[你] 对 [所有人] 说: 你好"));
    EXPECT_FALSE(SysHas("/000"));
    int pictures = 0;
    for (int i = 0; i < Page->SysRichEdit->ItemCount(); ++i)
        pictures += Page->SysRichEdit->GetItemStyle(i) == rvsPicture ? 1 : 0;
    EXPECT_GE(pictures, 1);
}

// An emotion picked while a bar button kept the focus (the horn's, after
// its dialog was cancelled) lands in the chat line, and the chat line has
// the keys afterwards: Return sends the line, it does not open the horn.
TEST_F(CardPeople, AfterAnEmotionIsPickedTheChatLineHasTheKeys)
{
    TSysDataModule *oldSys = SysDataModule;
    auto sys = std::make_unique<TSysDataModule>(nullptr);
    TImageList *emotions = sys->ImageListEmotion;
    emotions->Clear();
    for (int i = 0; i < zu::EmotionCount; ++i) {
        TBitmap b;
        b.SetSize(emotions->Width(), emotions->Height());
        emotions->Add(&b, nullptr);
    }
    MakePage();
    EnterFirstRoom();
    // the picker takes the module's emotions when it opens (the page's own
    // lists keep the images they took when it was made)
    SysDataModule = sys.get();
    struct Restore
    {
        TSysDataModule *Old;
        ~Restore() { SysDataModule = Old; }
    } restore{oldSys};
    TEdit *line = Page->InputOXComboBox;
    struct Case
    {
        const char *What;
        bool ByKey;
        const char *Text;
    } cases[] = {
        {"a click on a cell", false, "/017"},
        {"arrows and Return", true, "/001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Page->HornBtn->SetFocus();
        Pump();
        ASSERT_TRUE(Page->HornBtn->Focused());
        line->SetText("");
        Click(Page->EmotionBtn, 4, 4);
        TZRCPictureView *view = Page->EmotionPicker();
        ASSERT_NE(view, nullptr);
        TZRCPopupBox *box = dynamic_cast<TZRCPopupBox *>(view->Parent());
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->Visible());
        EXPECT_EQ(box->HookedControl(), line);
        if (c.ByKey) {
            view->SetHoverIndex(0);
            Key(win::VK_RIGHT);
            Key(win::VK_RETURN);
        } else {
            const TRect r = view->CellRect(17);
            const win::POINT p = At(view, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
            win::InjectMouseMove(p.x, p.y);
            Pump();
            Click(view, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        }
        EXPECT_EQ(line->Text(), c.Text);
        EXPECT_FALSE(box->Visible());
        ASSERT_TRUE(line->Focused());
        Pass(5000);
        const size_t before = Requests<zu::TCardChatPacket>().size();
        Key(win::VK_RETURN);
        ASSERT_TRUE(PumpUntil([&] { return Requests<zu::TCardChatPacket>().size() == before + 1; }));
        EXPECT_EQ(Requests<zu::TCardChatPacket>().back()->Text, c.Text);
        EXPECT_EQ(line->Text(), "");
    }
}

// The shield button shows and hides its panel; the panel also hides once
// the mouse left it, not while the mouse only moves onto its check boxes.
TEST_F(CardPeople, TheShieldPanelHidesWhenTheMouseLeavesIt)
{
    MakePage();
    EnterFirstRoom();
    TPanel *panel = Page->ShieldTalkPopPanel;
    ASSERT_NE(panel, nullptr);
    auto moveTo = [&](TControl *C, int X, int Y) {
        const win::POINT p = At(C, X, Y);
        win::InjectMouseMove(p.x, p.y);
        Pump();
    };
    Click(Page->ShieldTalkBtn, 4, 4);
    ASSERT_TRUE(panel->Visible());
    Click(Page->ShieldTalkBtn, 4, 4);
    EXPECT_FALSE(panel->Visible());

    Click(Page->ShieldTalkBtn, 4, 4);
    ASSERT_TRUE(panel->Visible());
    moveTo(panel, panel->Width() - 3, panel->Height() - 3);
    TCheckBox *box = Page->ShieldPrivateChatCheckBox;
    moveTo(box, 4, 4);
    EXPECT_TRUE(panel->Visible());
    moveTo(panel, panel->Width() - 3, panel->Height() - 3);
    EXPECT_TRUE(panel->Visible());
    // out over the system pane
    moveTo(panel, panel->Width() / 2, -20);
    EXPECT_FALSE(panel->Visible());
    // straight from a check box out of the panel
    Click(Page->ShieldTalkBtn, 4, 4);
    ASSERT_TRUE(panel->Visible());
    moveTo(box, 4, 4);
    moveTo(panel, -20, panel->Height() / 2);
    EXPECT_FALSE(panel->Visible());
    // a check box keeps working while the panel shows
    Click(Page->ShieldTalkBtn, 4, 4);
    moveTo(box, 4, 4);
    Click(box, 4, 4);
    EXPECT_TRUE(box->Checked());
    EXPECT_TRUE(panel->Visible());
}

TEST_F(CardPeople, ReceivedChatIsFilteredAndShieldable)
{
    Script.Others = {Player(Alice, "alice", 0, 0)};
    MakePage();
    EnterFirstRoom();
    ASSERT_TRUE(PushChat(Alice, "alice", 0, "所有人", "大家好 /a 你是笨蛋"));
    ASSERT_TRUE(WaitSys("[alice] 对 [所有人] 说: 大家好 /a 你是* ("));
    // a blocked text shows nothing; a message of another room neither
    ASSERT_TRUE(PushChat(Alice, "alice", 0, "所有人", "出售外挂"));
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardChatPacket>([&](zu::TCardChatPacket &P) {
        P.RoomId = 999;
        P.FromUserId = Alice;
        P.FromUserName = "alice";
        P.Text = "别的房间";
    })));
    Page->ShieldPlayerChatCheckBox->SetChecked(true);
    ASSERT_TRUE(PushChat(Alice, "alice", 0, "所有人", "被屏蔽了"));
    Flush("标记二");
    EXPECT_FALSE(SysHas("外挂"));
    EXPECT_FALSE(SysHas("别的房间"));
    EXPECT_FALSE(SysHas("被屏蔽了"));
}

TEST_F(CardPeople, APrivateMessageOpensItsWindowAndTheRecentList)
{
    Script.Others = {Player(Alice, "alice", 0, 0), Player(Bob, "bob", 0, 0)};
    MakePage();
    EnterFirstRoom();
    ASSERT_TRUE(PushChat(Alice, "alice", SelfId, "demo", "悄悄话"));
    ASSERT_TRUE(PumpUntil([&] { return Page->FindChatForm(Alice) != nullptr; }));
    TChatForm *chat = Page->FindChatForm(Alice);
    EXPECT_TRUE(chat->Visible());
    EXPECT_EQ(chat->PeerName(), "alice");
    EXPECT_NE(chat->RichEditChat->GetPlainTextA(0).find("悄悄话"), std::string::npos);
    TRecentChatUserItem item;
    EXPECT_TRUE(Page->RecentChats()->FindUser(int32_t(Alice), item));
    EXPECT_EQ(item.UserName, "alice");
    // private chats shielded: bob's message opens nothing
    Page->ShieldPrivateChatCheckBox->SetChecked(true);
    ASSERT_TRUE(PushChat(Bob, "bob", SelfId, "demo", "在吗"));
    Flush("标记三");
    EXPECT_EQ(Page->FindChatForm(Bob), nullptr);
    EXPECT_FALSE(Page->RecentChats()->FindUser(int32_t(Bob), item));
    // the menu opens one all the same; leaving frees it
    Page->FillUserMenu(*Page->FindUser(Bob));
    Page->UIMChatClick(nullptr);
    ASSERT_NE(Page->FindChatForm(Bob), nullptr);
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardLeaveRoomNotifyPacket>(
        [&](zu::TCardLeaveRoomNotifyPacket &P) { P.Value2 = Bob; })));
    ASSERT_TRUE(PumpUntil([&] { return Page->FindChatForm(Bob) == nullptr; }));
    EXPECT_NE(Page->FindChatForm(Alice), nullptr);
}

// The chat window takes the player's keys in its send box each time it
// shows: popped up by the partner's message, and opened again from the user
// menu after the player had clicked into the conversation and closed it.
TEST_F(CardPeople, TypingGoesIntoTheChatWindowsSendBox)
{
    Script.Others = {Player(Alice, "alice", 0, 0)};
    MakePage();
    EnterFirstRoom();
    ASSERT_TRUE(PushChat(Alice, "alice", SelfId, "demo", "在吗"));
    ASSERT_TRUE(PumpUntil([&] { return Page->FindChatForm(Alice) != nullptr; }));
    TChatForm *chat = Page->FindChatForm(Alice);
    ASSERT_TRUE(PumpUntil([&] { return chat->Active(); }));
    const std::string conversation = chat->RichEditChat->GetPlainTextA(0);
    win::InputText("abc");
    Pump();
    EXPECT_EQ(WideToGbk(chat->RichEditSend->GetPlainText()), "abc");
    EXPECT_EQ(chat->RichEditChat->GetPlainTextA(0), conversation);

    Click(chat->RichEditChat, 20, 20);
    ASSERT_EQ(chat->ActiveControl(), chat->RichEditChat);
    Click(chat->BtnCancel, 10, 10);
    ASSERT_FALSE(chat->Visible());
    Page->FillUserMenu(*Page->FindUser(Alice));
    Page->UIMChatClick(nullptr);
    ASSERT_EQ(Page->FindChatForm(Alice), chat) << "the same window shows again";
    ASSERT_TRUE(PumpUntil([&] { return chat->Active(); }));
    win::InputText("de");
    Pump();
    EXPECT_EQ(WideToGbk(chat->RichEditSend->GetPlainText()), "abcde");
    EXPECT_EQ(chat->RichEditChat->GetPlainTextA(0), conversation);
}

// The recent partners show under their tab, newest first, as the recent
// chat manager keeps them; the tabs switch the lists and light up under the
// mouse; the list's menu opens a private chat with the chosen partner.
TEST_F(CardPeople, TheRecentPartnersShowUnderTheirTab)
{
    zu::TCardUserInfo a = Player(Alice, "alice", 0, 0);
    a.BaseUserInfo.NickName = "爱丽丝";
    Script.Others = {a, Player(Bob, "bob", 0, 0)};
    MakePage();
    EnterFirstRoom();
    TZRBListView *recent = Page->UserListViewRecentChat;
    EXPECT_EQ(RecentRows(), "");
    EXPECT_TRUE(Page->UserListView->Visible());
    EXPECT_FALSE(recent->Visible());

    ASSERT_TRUE(PushChat(Alice, "alice", SelfId, "demo", "在吗"));
    ASSERT_TRUE(PushChat(Bob, "bob", SelfId, "demo", "你好"));
    ASSERT_TRUE(PumpUntil([&] { return Page->FindChatForm(Bob) != nullptr; }));
    EXPECT_EQ(RecentRows(), "bob/,alice/爱丽丝");

    // the tabs switch the two lists
    Click(Page->RecentChatTabLabel, 8, 6);
    EXPECT_TRUE(recent->Visible());
    EXPECT_FALSE(Page->UserListView->Visible());
    Click(Page->UserListTabLabel, 8, 6);
    EXPECT_FALSE(recent->Visible());
    EXPECT_TRUE(Page->UserListView->Visible());
    // and light up under the mouse
    auto moveTo = [&](TControl *C, int X, int Y) {
        const win::POINT p = At(C, X, Y);
        win::InjectMouseMove(p.x, p.y);
        Pump();
    };
    moveTo(Page->RecentChatTabLabel, 8, 6);
    EXPECT_EQ(Page->RecentChatTabLabel->Font()->Color(), TColor(65535));
    EXPECT_EQ(Page->RecentChatTabLabel->StrokeColor, clBlack);
    EXPECT_EQ(Page->UserListTabLabel->Font()->Color(), clBlack);
    moveTo(Page->TableListView, 10, 10);
    EXPECT_EQ(Page->RecentChatTabLabel->Font()->Color(), clBlack);
    EXPECT_EQ(Page->RecentChatTabLabel->StrokeColor, clWhite);

    // the menu of a row: alice's closed window opens again, and she is first
    Page->FindChatForm(Alice)->Hide();
    ASSERT_TRUE(Page->PrepareRecentChatMenu(1));
    EXPECT_TRUE(Page->RCMChat->Enabled());
    Page->RCMChatClick(nullptr);
    EXPECT_TRUE(Page->FindChatForm(Alice)->Visible());
    EXPECT_EQ(RecentRows(), "alice/爱丽丝,bob/");
    EXPECT_FALSE(Page->PrepareRecentChatMenu(2));
    Page->RCMChatClick(nullptr); // no partner kept: nothing
}

// The recent partners belong to the room's area: the page, opened before
// the main window tells it the area, reads and writes the area's own file,
// never the one of area 0 that every area would share.
TEST_F(CardPeople, TheRecentPartnersAreKeptInTheFileOfTheRoomsArea)
{
    const std::filesystem::path folder = std::filesystem::path(Rig->Dir.Path()) / "ChatLogs" / "10001" / "RecentChat";
    std::filesystem::create_directories(folder);
    auto write = [&](const char *Name, const std::string &Text) {
        std::ofstream(folder / Name, std::ios::binary | std::ios::trunc) << Text;
    };
    auto read = [&](const char *Name) {
        return kit::ReadAll((folder / Name).string());
    };
    const std::string otherArea = "20009\t2\tmallory\t\r\n";
    write("7.txt", "20004\t1\tcarol\t卡罗\r\n");
    write("0.txt", otherArea);
    Script.Others = {Player(Alice, "alice", 0, 0)};
    MakePage();
    EnterFirstRoom();
    EXPECT_EQ(RecentRows(), "carol/卡罗");
    const std::string name = Page->RecentChats()->FileName();
    EXPECT_EQ(name.substr(name.rfind("RecentChat")), "RecentChat\\7.txt");

    ASSERT_TRUE(PushChat(Alice, "alice", SelfId, "demo", "在吗"));
    ASSERT_TRUE(PumpUntil([&] { return Page->FindChatForm(Alice) != nullptr; }));
    EXPECT_EQ(RecentRows(), "alice/,carol/卡罗");
    EXPECT_EQ(read("7.txt"), "20002\t3\talice\t\r\n20004\t1\tcarol\t卡罗\r\n");
    EXPECT_EQ(read("0.txt"), otherArea);
}

TEST_F(CardPeople, SystemMessagesPassTheWordFilter)
{
    MakePage();
    EnterFirstRoom();
    const auto sysmsg = [&](const std::string &Text) {
        return Push(kit::MakeOut<zu::TCardSysMsgNotifyPacket>([&](zu::TCardSysMsgNotifyPacket &P) { P.Text = Text; }));
    };
    ASSERT_TRUE(sysmsg("不要做笨蛋"));
    ASSERT_TRUE(WaitSys("不要做*"));
    EXPECT_FALSE(SysHas("笨蛋"));
    ASSERT_TRUE(sysmsg("出售外挂"));
    Flush("标记四");
    EXPECT_FALSE(SysHas("出售外挂"));
}

TEST_F(CardPeople, HornBroadcastsOfTheRoomShowAndReachTheGame)
{
    MakePage();
    EnterFirstRoom();
    CheckHornBroadcasts(Alice, "标记五");
}

TEST_F(CardPeople, TheHornsAnswerIsShownOrLeadsToTheExchangeQuestion)
{
    BoxAnswer = mrYes;
    // The log-in's balance is older than the room's record.
    Rig->Business().SelfInfo->BaseUserInfo.GameBeans = 6000;
    Script.OwnBeans = 1200;
    MakePage();
    EnterFirstRoom();
    ASSERT_EQ(Page->GetSelfUser()->BaseUserInfo.GameBeans, 1200);
    struct Case
    {
        int32_t Result;
        const char *Message;
        const char *Shown;
        bool Exchange;
    } cases[] = {
        {0, "", "发送成功", false},
        {7, "服务器忙", "发送失败，原因：服务器忙", false},
        {201, "游戏豆不足", "游戏豆不足\r\r是否兑换或领取游戏豆？", true},
    };
    size_t asked = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Result);
        Script.HornResult = c.Result;
        Script.HornMessage = c.Message;
        Script.HornBeans = 1200;
        Messages.clear();
        Exchanges.clear();
        SendHorn("大家好");
        ++asked;
        ASSERT_TRUE(PumpUntil([&] { return Requests<zu::TCardBroadcastPacket>().size() == asked; }));
        const auto horn = Requests<zu::TCardBroadcastPacket>().back();
        EXPECT_EQ(horn->Value1, SelfId);
        EXPECT_EQ(horn->Value2, 4001u);
        EXPECT_EQ(horn->Text, "大家好");
        ASSERT_TRUE(PumpUntil([&] { return HasMessage(c.Shown); })) << Shown();
        if (c.Exchange) {
            ASSERT_TRUE(PumpUntil([&] { return !Exchanges.empty(); }));
            // the fee less the beans the user owns
            EXPECT_EQ(Exchanges, (std::vector<std::pair<int, int64_t>>{{1, 5000 - 1200}}));
        } else {
            EXPECT_TRUE(Exchanges.empty());
        }
    }
}

// The exchange dialog the page opened (the horn's refusal, Yes) goes with
// the page: a dialog showing closes, one still preparing drops its call and
// never shows. The page is freed after; the sanitizers see any later touch.
TEST_F(CardPeople, ClosingThePageClosesTheExchangeDialogItOpened)
{
    kit::TDemoAccount own;
    own.UserId = SelfId;
    own.LoginName = "demo";
    own.GameBeans = 1200;
    kit::TExchangeService service({own}, kit::DemoExchangeNamespace);
    std::string error;
    ASSERT_TRUE(service.Start(0, error)) << error;
    kit::THttpServer slow;
    kit::THttpAnswer late;
    late.Body = "0|";
    late.DelayMs = 60000;
    slow.Answer("/draw", late);
    std::unique_ptr<TExchangeFrm> dialog(CreateForm<TExchangeFrm>(nullptr));
    ExchangeFrm = dialog.get();
    RealExchange = true;
    BoxAnswer = mrYes;
    Script.HornResult = 201;
    Script.HornMessage = "游戏豆不足";
    Script.HornBeans = 1200;

    for (const bool showing : {true, false}) {
        SCOPED_TRACE(showing ? "showing" : "preparing");
        std::ofstream(Rig->Dir.Path() + "/Urls.ini", std::ios::binary | std::ios::trunc)
            << "[URL]\r\nExchangeBean=" << service.Url(kit::ExchangePath)
            << "?WSDL\r\nDrawBean=" << (showing ? service.Url(kit::DrawPath) : slow.Url("/draw")) << "\r\n";
        ExchangeCloses = 0;
        Script.OwnBeans = 1200;
        MakePage();
        EnterFirstRoom();
        bool shown = false, stuck = false;
        int turnsShown = 0;
        OnTurn = [&] {
            // the dialog's timers run on the fake clock
            if (ExchangeFrm->Preparing())
                Rig->Clock.Advance(1);
            // the main window closes the page while the dialog shows
            if (showing && ExchangeFrm->Visible() && !shown) {
                shown = true;
                ClosePage(CardRoomPageKind);
            }
            // a dialog left open past the page is ended here, or the test
            // would never leave its modal loop
            if (shown && ExchangeFrm->Visible() && ++turnsShown > 500) {
                stuck = true;
                ExchangeFrm->ModalResult = mrCancel;
            }
        };
        SendHorn("大家好");
        if (!showing) {
            ASSERT_TRUE(PumpUntil([&] { return ExchangeFrm->Busy() && slow.Count("/draw") == 1; }));
            ClosePage(CardRoomPageKind);
        }
        // the page is freed once closed
        ASSERT_TRUE(PumpUntil([&] { return PageGone(); })) << Shown();
        OnTurn = nullptr;
        EXPECT_EQ(shown, showing);
        EXPECT_FALSE(stuck);
        EXPECT_EQ(ExchangeCloses, 1);
        EXPECT_TRUE(PumpUntil([&] { return !ExchangeFrm->Visible() && !ExchangeFrm->Busy(); }));
        EXPECT_FALSE(ExchangeFrm->Preparing());
        for (int i = 0; i < 20; ++i) {
            vcl::CheckSynchronize(0);
            Pump();
        }
        EXPECT_FALSE(ExchangeFrm->Visible());
    }
    // closing a page that opened no dialog leaves the dialog alone
    ExchangeCloses = 0;
    MakePage();
    EnterFirstRoom();
    ClosePage(CardRoomPageKind);
    EXPECT_EQ(ExchangeCloses, 0);
}

// Entering a room makes the room's record of the own user the logged-in
// user's whole record: the exchange question after a refused sit counts from
// its balances, and its face, level and experience replace the log-in's.
TEST_F(CardPeople, EnteringARoomTakesTheRoomsRecordOfTheOwnUser)
{
    struct Case
    {
        int64_t LoggedIn, InRoom, Asked;
    } cases[] = {
        {6000, 800, FirstRoomBeans - 800},  // the log-in's is higher
        {100, 4999, 1},                     // lower: one bean short
        {6000, 0, FirstRoomBeans},          // the room says none
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.LoggedIn);
        Rig->Business().SelfInfo->BaseUserInfo.GameBeans = c.LoggedIn;
        Rig->Business().SelfInfo->BaseUserInfo.Coins = 77;
        Rig->Business().SelfInfo->BaseUserInfo.FaceId = 3;
        Rig->Business().SelfInfo->BaseUserInfo.Level = 9;
        Rig->Business().SelfInfo->BaseUserInfo.Experience = 777;
        Script.OwnBeans = c.InRoom;
        Script.SitResult = 201;
        Script.SitMessage = "豆不够";
        BoxAnswer = mrYes;
        Exchanges.clear();
        MakePage();
        EnterFirstRoom();
        EXPECT_EQ(Rig->Business().SelfInfo->BaseUserInfo.GameBeans, c.InRoom);
        EXPECT_EQ(Rig->Business().SelfInfo->BaseUserInfo.Coins, 0); // the room's record has none
        // the room lists another face, and no level or experience
        EXPECT_EQ(Rig->Business().SelfInfo->BaseUserInfo.FaceId, SelfId % 7);
        EXPECT_EQ(Rig->Business().SelfInfo->BaseUserInfo.Level, 0u);
        EXPECT_EQ(Rig->Business().SelfInfo->BaseUserInfo.Experience, 0);
        EXPECT_EQ(Rig->Business().SelfInfo->GetUserID(), SelfId);
        Pass(2100);
        SitAt(TableBase, 1);
        ASSERT_TRUE(PumpUntil([&] { return !Exchanges.empty(); })) << Shown();
        EXPECT_EQ(Exchanges, (std::vector<std::pair<int, int64_t>>{{1, c.Asked}}));
        ClosePage(CardRoomPageKind);
        ASSERT_TRUE(PumpUntil([&] { return PageGone(); }));
    }
}

// After a trade the exchange dialog hands the new own record to the card
// room page (or, without one, the big room page): the own row and what the
// horn dialog offers follow at once, with no notice from the server. The
// record is the logged-in user's with the new balances, as the dialog builds
// it: the room's face, level and experience stay on the row.
TEST_F(CardPeople, ATradesRecordReachesTheOwnRowAndTheHornDialog)
{
    Rig->Business().SelfInfo->BaseUserInfo.Level = 9;
    Rig->Business().SelfInfo->BaseUserInfo.Experience = 777;
    Script.OwnBeans = 1200;
    Script.Others = {Player(Alice, "alice", 500, 10)};
    MakePage();
    EnterFirstRoom();
    const zu::TBaseUserInfo room = Page->GetSelfUser()->BaseUserInfo;
    ASSERT_EQ(room.FaceId, SelfId % 7);
    zu::TBaseUserInfo after = Rig->Business().SelfInfo->BaseUserInfo;
    after.GameBeans = 98765;
    after.Coins = 3;
    UpdateRoomPagesUserInfo(after, Page, nullptr);
    EXPECT_EQ(Page->GetSelfUser()->BaseUserInfo.GameBeans, 98765);
    EXPECT_EQ(Page->GetSelfUser()->BaseUserInfo.Coins, 3);
    EXPECT_EQ(Page->GetSelfUser()->BaseUserInfo.FaceId, room.FaceId);
    EXPECT_EQ(Page->GetSelfUser()->BaseUserInfo.Level, room.Level);
    EXPECT_EQ(Page->GetSelfUser()->BaseUserInfo.Experience, room.Experience);
    bool rowShows = false;
    TListItem *row = Page->UserListView->Items()->Item(0);
    for (int i = 0; i < row->SubItems()->Count(); ++i)
        rowShows |= row->SubItems()->Strings(i) == "98765";
    EXPECT_TRUE(rowShows);
    // the horn dialog, opened from the page, offers the new balance
    TSmallHornFrm *horn = SmallHornForm();
    ASSERT_NE(horn, nullptr);
    OnTurn = [&] {
        if (horn->Visible())
            horn->ModalResult = mrCancel;
    };
    ClickHorn();
    OnTurn = nullptr;
    EXPECT_EQ(horn->Balance, 98765);
    // Another user's record changes his row only, and a user the room does
    // not list changes nothing.
    zu::TBaseUserInfo alice = Player(Alice, "alice", 4321, 10).BaseUserInfo;
    UpdateRoomPagesUserInfo(alice, Page, nullptr);
    EXPECT_EQ(Page->GetSelfUser()->BaseUserInfo.GameBeans, 98765);
    EXPECT_EQ(RowNames(), "demo,alice");
    EXPECT_EQ(Page->UserCellText(0, 5), "98765");
    EXPECT_EQ(Page->UserCellText(1, 5), "4321");
    zu::TBaseUserInfo stranger = after;
    stranger.UserId = 4242;
    stranger.GameBeans = 1;
    UpdateRoomPagesUserInfo(stranger, Page, nullptr);
    EXPECT_EQ(RowNames(), "demo,alice");
    EXPECT_EQ(Page->UserCellText(0, 5), "98765");
    EXPECT_EQ(Page->UserCellText(1, 5), "4321");
}

TEST_F(CardPeople, TheSmallHornDialogKeepsItsRules)
{
    MakePage();
    EnterFirstRoom();
    TSmallHornFrm *horn = SmallHornForm();
    ASSERT_NE(horn, nullptr);
    horn->Balance = 12000;
    EXPECT_EQ(horn->BalanceText(), "您当前拥有 12000 游戏豆");
    EXPECT_EQ(horn->FeeText(), "每条信息收费 5000 游戏豆，发送成功后自动扣除。");
    // 250 characters keep 200
    horn->MsgMemo->SetText(std::string(250 * 2, '\xB0'));
    horn->MsgMemoChange(nullptr);
    EXPECT_EQ(GbkToWide(horn->MsgMemo->Text()).size(), 200u);
    EXPECT_EQ(horn->LeftCharCountLabel->Caption(), "0");
    horn->MsgMemo->SetText("abc");
    horn->MsgMemoChange(nullptr);
    EXPECT_EQ(horn->LeftCharCountLabel->Caption(), "197");

    // refusals keep the dialog and the text; mode 0 sends nothing
    struct Case
    {
        const char *Text;
        uint8_t Mode;
        const char *Refusal;
    } cases[] = {{"", 1, "发送内容不能为空"},
                 {"出售外挂", 1, "您输入的内容含有非法字符，不能发送"},
                 {"随便说说", 0, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(kit::Utf8(c.Text));
        Messages.clear();
        horn->Mode = c.Mode;
        horn->MsgMemo->SetText(c.Text);
        horn->ModalResult = 0;
        horn->SendButtonClick(nullptr);
        if (*c.Refusal) {
            EXPECT_TRUE(HasMessage(c.Refusal)) << Shown();
            EXPECT_EQ(horn->ModalResult, 0);
            EXPECT_EQ(horn->MsgMemo->Text(), c.Text);
        } else {
            EXPECT_EQ(horn->ModalResult, mrOk);
        }
    }
    Pass(500);
    EXPECT_TRUE(Requests<zu::TCardBroadcastPacket>().empty());
    // a replaceable word is sent starred
    Script.HornResult = 0;
    SendHorn("你是笨蛋");
    ASSERT_TRUE(PumpUntil([&] { return Requests<zu::TCardBroadcastPacket>().size() == 1; }));
    EXPECT_EQ(Requests<zu::TCardBroadcastPacket>()[0]->Text, "你是*");
}

TEST_F(CardPeople, TipsComeEveryThirtySecondsAndTheirLinksOpenOnlyInTheBrowser)
{
    TFormTips tips(nullptr);
    FormTips = &tips;
    tips.Script().LoadScript("[Public]\r\nTotalCount=1\r\n"
                             "Content0=-1|9|0|0|1|http://127.0.0.1:18080/OnlineHelp.html|公共提示链接\r\n"
                             "[CardGame]\r\nTotalCount=2\r\n"
                             "Content0={6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A57}|9|255|1|0||本游戏提示\r\n"
                             "Content1={OTHER}|9|0|0|0||别的游戏提示\r\n");
    MakePage();
    EnterFirstRoom();
    Pass(31000);
    ASSERT_TRUE(SysHas("公共提示链接"));
    // the next only thirty seconds after it: the game's own
    Pass(20000);
    EXPECT_FALSE(SysHas("本游戏提示"));
    Pass(15000);
    ASSERT_TRUE(SysHas("本游戏提示"));
    EXPECT_FALSE(SysHas("别的游戏提示"));

    // a click on the link opens it through the browser route
    kit::RecordingLauncher launcher;
    const WideString plain = Page->SysRichEdit->GetPlainText();
    const size_t at = plain.find(GbkToWide("公共提示链接"));
    ASSERT_NE(at, WideString::npos);
    Page->SysRichEdit->SetCaretOffset(int(at) + 2);
    Page->SysRichEditClick(nullptr);
    ASSERT_EQ(launcher.Calls.size(), 1u);
    EXPECT_EQ(launcher.Calls[0].Args.back(), "http://127.0.0.1:18080/OnlineHelp.html");
    // elsewhere in the pane nothing opens
    Page->SysRichEdit->SetCaretOffset(0);
    Page->SysRichEditClick(nullptr);
    EXPECT_EQ(launcher.Calls.size(), 1u);
    Page->CloseFrame();
}

} // namespace
