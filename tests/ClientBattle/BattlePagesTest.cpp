// The battle hall and room through the client's whole stack against the
// local platform server's battle role: log-in with and without the area
// password, the room list as tiles and their user counts, entering (with a
// room password), users arriving and leaving with their virtual addresses,
// chat both ways, the fight state reported, the forced leave and the lost
// connection with their signals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "BattleKit.h"
#include "CardPeer.h"
#include "ExchangeFrm.h"
#include "GoldenImage.h"
#include "HvConfigMgr.h"
#include "PlatformServerBattle.h"
#include "RecordingLauncher.h"
#include "ReplaceIATWindowFrm.h"
#include "ZRBBattleRoomControl.h"
#include "ZuBattlePacket.h"
#include "vcl/TestFont.h"
#include "win/WinFiles.h"

using namespace battletest;
using namespace vcl;

namespace {

const char *const LostConnection = "与对战服务器连接中断！ 请重新选择区域进入！";

using BattlePages = BattleFixture;

TEST_F(BattlePages, LogsInAndShowsTheRoomsAsTiles)
{
    ASSERT_TRUE(OpenHall());
    ASSERT_EQ(Hall->TileCount(), 2);
    const TZRBBattleRoomControl *free = Hall->Tile(0), *locked = Hall->Tile(1);
    EXPECT_EQ(free->Caption(), "Area-自由房间");
    EXPECT_FALSE(free->Locked());
    EXPECT_EQ(free->Speed(), "----");
    EXPECT_EQ(free->ShownUserCount(), "0/50");
    EXPECT_EQ(locked->Caption(), "Area-密码房间");
    EXPECT_TRUE(locked->Locked());
    EXPECT_EQ(locked->Level(), 2);
    EXPECT_EQ(Hall->TitleText(), "局域网->对战一区");
    EXPECT_TRUE(Closed(pkProgress));
    EXPECT_EQ(ShownPages.back(), (std::pair<int, std::string>{pkBattleHall, " 对战大厅-对战一区 "}));
    EXPECT_TRUE(Messages.empty());
    // No password was asked for the area.
    EXPECT_TRUE(Prompts.empty());
    auto lists = Received<zu::TBattleGetRoomListPacket>();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->Text, "");
}

TEST_F(BattlePages, AreaPasswordAskedAndRefused)
{
    // The area wants a password.
    Rig->Server.On(zu::TBattleAuthPacket::Command, kit::Answer<zu::TBattleAuthAckPacket>([](auto &A) { A.Value1 = 1; }));
    Rig->Server.On(zu::TBattleGetRoomListPacket::Command,
                   kit::Answer<zu::TBattleGetRoomListAckPacket>([](zu::TBattleGetRoomListAckPacket &A) {
                       A.Rooms.emplace_back();
                       A.Rooms.back().RoomId = 5;
                       A.Rooms.back().RoomName = "R";
                       A.Rooms.back().GameServerHost = "127.0.0.1";
                   }));
    InputAnswers = {"secret"};
    ASSERT_TRUE(OpenHall());
    ASSERT_EQ(Prompts.size(), 1u);
    EXPECT_EQ(Prompts[0], "进入“对战一区”需要密码，请输入：");
    auto lists = Received<zu::TBattleGetRoomListPacket>();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->Text, "secret");

    // Cancelled: the hall closes without a message and asks for no list.
    TearDown();
    SetUp();
    Rig->Server.On(zu::TBattleAuthPacket::Command, kit::Answer<zu::TBattleAuthAckPacket>([](auto &A) { A.Value1 = 1; }));
    EXPECT_FALSE(OpenHall());
    EXPECT_TRUE(Closed(pkBattleHall));
    EXPECT_TRUE(Messages.empty());
    EXPECT_TRUE(Received<zu::TBattleGetRoomListPacket>().empty());
}

TEST_F(BattlePages, RefusedLogInSaysWhy)
{
    Rig->Server.On(zu::TBattleAuthPacket::Command, kit::Answer<zu::TBattleAuthAckPacket>([](auto &A) {
                       A.Result = 5;
                       A.Message = "区域已满";
                   }));
    EXPECT_FALSE(OpenHall());
    EXPECT_TRUE(Closed(pkBattleHall));
    EXPECT_TRUE(PumpUntil([&] { return HasMessage("登录服务器失败, 请稍后重试！ \r原因: 区域已满"); }));
}

// A log-in refused for want of beans (301) closes the hall and asks whether
// to exchange: Yes opens the exchange dialog with the "not enough" hint, no
// count and the claim first; No opens nothing.
TEST_F(BattlePages, ALogInShortOfBeansOffersTheExchange)
{
    Rig->Server.On(zu::TBattleAuthPacket::Command, kit::Answer<zu::TBattleAuthAckPacket>([](auto &A) {
                       A.Result = 301;
                       A.Message = "您的游戏豆不足";
                   }));
    struct Case
    {
        int Answer;
        bool Opens;
        std::vector<std::tuple<int, int64_t, bool>> Asked;
        std::vector<std::string> Shown;
    } cases[] = {
        {mrYes, true, {{1, 0, true}}, {"您的游戏豆不足\r\r是否兑换或领取游戏豆？"}},
        {mrNo, true, {}, {"您的游戏豆不足\r\r是否兑换或领取游戏豆？"}},
        {mrYes, false, {{1, 0, true}}, {"您的游戏豆不足\r\r是否兑换或领取游戏豆？", "暂时无法打开兑换窗口，请稍后再试。"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Answer);
        BoxAnswer = c.Answer;
        ExchangeOpens = c.Opens;
        Exchanges.clear();
        Messages.clear();
        ClosedPages.clear();
        EXPECT_FALSE(OpenHall());
        EXPECT_TRUE(Closed(pkBattleHall));
        ASSERT_TRUE(PumpUntil([&] { return Messages.size() >= c.Shown.size() && !Hall; }));
        Pass(100);
        EXPECT_EQ(Messages, c.Shown);
        EXPECT_EQ(Exchanges, c.Asked);
    }
}

TEST_F(BattlePages, AHallClosedWhileWaitingSendsNothing)
{
    Hall = CreateForm<TBattleHallFrame>(Host);
    Hall->Host = this;
    Hall->OpenFrame();
    Hall->SetAreaInfo(GameId, AreaId, "局域网", "对战一区", "127.0.0.1", Rig->Server.TcpPort());
    Application->OnIdle = [this](TObject *, bool &Done) {
        Done = false;
        Rig->Clock.Advance(10);
        if (Hall && Hall->Opened())
            ClosePage(pkBattleHall); // the player switched area meanwhile
    };
    Hall->LoginServer();
    PumpUntil([&] { return !Hall; });
    Pass(1000);
    EXPECT_TRUE(Received<zu::TBattleAuthPacket>().empty());
}

TEST_F(BattlePages, EntersARoomWithTheUsersVirtualAddresses)
{
    ASSERT_TRUE(OpenHall());
    ASSERT_TRUE(EnterRoom(0));
    ASSERT_EQ(Room->Users().size(), 1u);
    EXPECT_EQ(Room->RowTexts(0), (std::vector<std::string>{"demo", "新手", "12000", "10.1.39.17"}));
    EXPECT_EQ(Room->SelfUser().BaseUserInfo.UserId, SelfId);
    EXPECT_EQ(Room->TitleText(), "局域网->对战一区->Area-自由房间");
    EXPECT_NE(Room->SysText().find("[系统消息] demo 欢迎您进入游戏房间"), std::string::npos);
    EXPECT_EQ(ShownPages.back(), (std::pair<int, std::string>{pkBattleRoom, " 对战房间-Area-自由房间 "}));
    // The signal was cleared by the page's opening.
    EXPECT_EQ(ReplaceIATWindow->Caption(), "");
    EXPECT_EQ(SignalFileText(), "");

    // The counts follow: one user in the free room.
    Pass(10000);
    ASSERT_TRUE(PumpUntil([&] { return Hall->Tile(0)->CurUserCount() == 1; }));
    EXPECT_EQ(Hall->Tile(0)->ShownUserCount(), "1/50");
    EXPECT_EQ(Hall->Tile(1)->CurUserCount(), 0);

    // Closing the room with its button.
    Room->ExitHallButtonClick(nullptr);
    EXPECT_EQ(ReplaceIATWindow->Caption(), "2002");
    EXPECT_EQ(SignalFileText(), "2002");
    ASSERT_TRUE(PumpUntil([&] { return !Room; }));
}

// The own row shows the beans the player's trades left: one made before
// entering comes with the server's record, one made in the room reaches the
// own row from the exchange dialog (the logged-in user's record with the new
// balances); the rest of the row stays the room's, other rows stay theirs.
TEST_F(BattlePages, TheOwnRowShowsTheBeansTradesLeft)
{
    Book->SetBeans(SelfId, 5000);
    ASSERT_TRUE(OpenHall());
    ASSERT_TRUE(EnterRoom(0));
    Say("/guest");
    ASSERT_TRUE(PumpUntil([&] { return Room->Users().size() == 2; }));
    EXPECT_EQ(Room->RowTexts(0), (std::vector<std::string>{"demo", "新手", "5000", "10.1.39.17"}));

    zu::TBaseUserInfo after = Rig->Business().SelfInfo->BaseUserInfo;
    after.LevelTitle = "老手";
    after.GameBeans = 15000;
    after.Coins = 853;
    UpdateRoomPagesUserInfo(after, nullptr, nullptr, Room);
    EXPECT_EQ(Room->RowTexts(0), (std::vector<std::string>{"demo", "新手", "15000", "10.1.39.17"}));
    EXPECT_EQ(Room->SelfUser().BaseUserInfo.GameBeans, 15000);
    EXPECT_EQ(Room->SelfUser().BaseUserInfo.Coins, 853);
    EXPECT_EQ(Room->RowTexts(1), (std::vector<std::string>{"对战嘉宾", "新手", "800", "10.1.0.200"}));
    // a user the room does not list changes nothing
    after.UserId = 4242;
    after.GameBeans = 1;
    UpdateRoomPagesUserInfo(after, nullptr, nullptr, Room);
    EXPECT_EQ(Room->RowTexts(0)[2], "15000");
    EXPECT_EQ(Room->RowTexts(1)[2], "800");
}

TEST_F(BattlePages, ALockedRoomAsksForItsPassword)
{
    ASSERT_TRUE(OpenHall());
    InputAnswers = {"9"};
    EXPECT_FALSE(EnterRoom(1));
    EXPECT_EQ(Prompts.back(), "进入此房间需要密码，请输入：");
    EXPECT_TRUE(PumpUntil([&] { return HasMessage("进入房间失败！ \r原因:房间密码错误"); }));
    PumpUntil([&] { return !Room; });

    InputAnswers = {kit::BattleDemoRoomPassword};
    ASSERT_TRUE(EnterRoom(1));
    EXPECT_EQ(Room->RoomInfo().RoomId, kit::BattleDemoRoomId(AreaId, true));

    // Another room asks first whether to leave this one; answered No, the
    // room stays, no password is asked and nothing is sent.
    const size_t enters = Received<zu::TBattleEnterRoomPacket>().size();
    const size_t prompts = Prompts.size(), closes = ClosedPages.size();
    Messages.clear();
    Hall->RoomTileDblClick(Hall->Tile(1));
    Pass(1000);
    EXPECT_EQ(Messages, std::vector<std::string>{"您已经进入一个游戏房间，是否退出？\r"});
    EXPECT_EQ(ClosedPages.size(), closes);
    ASSERT_NE(Room, nullptr);
    EXPECT_TRUE(Room->Opened());
    EXPECT_EQ(Prompts.size(), prompts);
    EXPECT_EQ(Received<zu::TBattleEnterRoomPacket>().size(), enters);
}

TEST_F(BattlePages, ADirectModeGameStartsFromTheHall)
{
    // Game 1103 is started by the client itself, its program pointed at the
    // room's game server: no room page opens, nothing goes to the Battle
    // server.
    ASSERT_EQ(HvConfigMgr, nullptr);
    CreateConfigMgrs();
    struct TConfigGone
    {
        ~TConfigGone() { FreeConfigMgrs(); }
    } configGone;
    const std::string program = Rig->Dir.Path() + "/lan-game";
    std::ofstream(program) << "#!/bin/sh\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    HvConfigMgr->SetBattleGameParam(1103, win::FromNativePath(program), "+connect {IP}:{Port} -game demo");
    kit::RecordingLauncher launcher;
    ASSERT_TRUE(OpenHall(1103));
    const zu::TBattleRoomServerInfo room = Hall->RoomList()[0];
    Hall->RoomTileDblClick(Hall->Tile(0));
    ASSERT_EQ(launcher.Calls.size(), 1u);
    EXPECT_EQ(launcher.Calls[0].Program, program);
    EXPECT_EQ(launcher.Calls[0].Args,
              (std::vector<std::string>{"+connect", room.GameServerHost + ":" + std::to_string(room.GameServerPort),
                                        "-game", "demo"}));
    EXPECT_EQ(room.GameServerHost, "127.0.0.1");
    Pass(1000);
    EXPECT_FALSE(HasMessage("请先设置游戏路径！"));
    EXPECT_EQ(Room, nullptr);
    EXPECT_TRUE(Received<zu::TBattleEnterRoomPacket>().empty());

    // Without its program the start asks for it, and starts nothing.
    HvConfigMgr->SetBattleGameParam(1103, "", "");
    Hall->RoomTileDblClick(Hall->Tile(0));
    EXPECT_TRUE(PumpUntil([&] { return HasMessage("请先设置游戏路径！"); }));
    Pass(1000);
    EXPECT_EQ(launcher.Calls.size(), 1u);
    EXPECT_EQ(Room, nullptr);

    // A locked room asks for its password first; cancelled, nothing starts.
    Messages.clear();
    Hall->RoomTileDblClick(Hall->Tile(1));
    Pass(1000);
    ASSERT_EQ(Prompts.size(), 1u);
    EXPECT_EQ(Prompts[0], "进入此房间需要密码，请输入：");
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Room, nullptr);
}

TEST_F(BattlePages, UsersArriveChatFightAndLeave)
{
    ASSERT_TRUE(OpenHall());
    ASSERT_TRUE(EnterRoom(0));
    Say("/guest");
    ASSERT_TRUE(PumpUntil([&] { return Room->Users().size() == 2; }));
    EXPECT_EQ(Room->RowTexts(1), (std::vector<std::string>{"对战嘉宾", "新手", "800", "10.1.0.200"}));
    EXPECT_NE(Room->SysText().find("[对战嘉宾] 进入了房间("), std::string::npos);

    // Chat both ways: ours shows at once and reaches the server; the
    // guest's arrives.
    size_t sent = Received<zu::TBattleChatPacket>().size();
    Say("你好");
    ASSERT_TRUE(PumpUntil([&] { return Received<zu::TBattleChatPacket>().size() > sent; }));
    EXPECT_NE(Room->RecvText().find("你好 ("), std::string::npos);
    auto chats = Received<zu::TBattleChatPacket>();
    ASSERT_FALSE(chats.empty());
    EXPECT_EQ(chats.back()->Text, "你好");
    EXPECT_EQ(chats.back()->ToUserId, 0u);
    EXPECT_EQ(Room->SendText(), "");
    Say("/guestchat");
    ASSERT_TRUE(PumpUntil([&] { return Room->RecvText().find("大家好，一起来玩吧") != std::string::npos; }));
    EXPECT_NE(Room->RecvText().find("大家好，一起来玩吧 ("), std::string::npos) << kit::Utf8(Room->RecvText());

    // A private line to the guest.
    Room->ChooseAddressee(1);
    EXPECT_EQ(Room->ToUserComboBox->ItemIndex(), 1);
    EXPECT_EQ(Room->ToUserComboBox->Items()->Count(), 2);
    sent = Received<zu::TBattleChatPacket>().size();
    Say("只对你说");
    ASSERT_TRUE(PumpUntil([&] { return Received<zu::TBattleChatPacket>().size() > sent; }));
    chats = Received<zu::TBattleChatPacket>();
    EXPECT_EQ(chats.back()->ToUserId, kit::BattleDemoGuestId);
    EXPECT_EQ(chats.back()->ToUserName, "对战嘉宾");

    // The guest's game starts: its fight state.
    Say("/guestfight");
    ASSERT_TRUE(PumpUntil([&] { return Room->Users()[1]->FightState == 1; }));
    // It leaves.
    Say("/guestleave");
    ASSERT_TRUE(PumpUntil([&] { return Room->Users().size() == 1; }));
    EXPECT_NE(Room->SysText().find("[对战嘉宾] 离开了房间("), std::string::npos);
}

// The main window freed while a hall and its room are open (the client
// quitting from a room) frees them open: each closes before its timers and
// controls go.
TEST_F(BattlePages, PagesFreedWhileOpenCloseFirst)
{
    ASSERT_TRUE(OpenHall());
    ASSERT_TRUE(EnterRoom(0));
    ASSERT_TRUE(Room->Opened());
    // The application's windows go first at the end of a run: the room's
    // signal window among them.
    for (int i = Application->ComponentCount() - 1; i >= 0; --i)
        if (auto *w = dynamic_cast<TReplaceIATRoomWindow *>(Application->Components(i)))
            delete w;
    delete Room;
    Room = nullptr;
    ASSERT_TRUE(Hall->Opened());
    delete Hall;
    Hall = nullptr;
    Pass(2000); // their timers' time: nothing of them runs
}

TEST_F(BattlePages, ChatRules)
{
    ASSERT_TRUE(OpenHall());
    ASSERT_TRUE(EnterRoom(0));
    struct Case
    {
        std::string Text;
        const char *Message; // null: sent
        std::string Sent;
    };
    const Case cases[] = {
        {"  ", "发送内容不能为空！", ""},
        {std::string(81, 'a'), "发送内容不能超过80个字符！", ""},
        {std::string(80, 'a'), nullptr, std::string(80, 'a')},
        {std::string(40, 'a') + std::string(40 * 2, '\xB0'), nullptr, ""}, // 80 wide characters
        {"一\r\n二\n三", nullptr, "一[BR]二[BR]三"},
    };
    for (const Case &k : cases) {
        Messages.clear();
        const size_t before = Received<zu::TBattleChatPacket>().size();
        Say(k.Text);
        PumpUntil([&] { return !Messages.empty() || Received<zu::TBattleChatPacket>().size() > before; });
        if (k.Message) {
            EXPECT_TRUE(HasMessage(k.Message)) << kit::Utf8(k.Text);
            EXPECT_EQ(Received<zu::TBattleChatPacket>().size(), before);
        } else {
            EXPECT_TRUE(Messages.empty()) << kit::Utf8(k.Text);
            if (!k.Sent.empty()) {
                EXPECT_EQ(Received<zu::TBattleChatPacket>().back()->Text, k.Sent);
            }
        }
    }
    // A second line within three seconds is refused, and the refusal does
    // not restart the three seconds.
    Messages.clear();
    Room->SetSendText("one");
    Room->SendChatMsgButtonClick(nullptr);
    Pass(1000);
    Room->SetSendText("two");
    Room->SendChatMsgButtonClick(nullptr);
    EXPECT_TRUE(HasMessage("3秒内只能发送一条消息！"));
    EXPECT_EQ(Room->SendText(), "two");
    Pass(2100);
    Messages.clear();
    Room->SendChatMsgButtonClick(nullptr);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(BattlePages, FightStateReportedWhileTheGameRuns)
{
    ASSERT_TRUE(OpenHall());
    ASSERT_TRUE(EnterRoom(0));
    Loader.Active = 1;
    Pass(1000);
    ASSERT_TRUE(PumpUntil([&] { return !Received<zu::TBattleFightStatePacket>().empty(); }));
    EXPECT_EQ(Received<zu::TBattleFightStatePacket>().back()->FightState, 1);
    EXPECT_FALSE(Room->GameStartButton->Enabled());
    EXPECT_EQ(Room->GameStartButton->Hint, "您已经启动游戏");
    EXPECT_EQ(Room->Users()[0]->FightState, 1);
    EXPECT_TRUE(Room->IsBattleGameRunning());
    // Reported once, not every second.
    Pass(3000);
    EXPECT_EQ(Received<zu::TBattleFightStatePacket>().size(), 1u);
    // The game ends: the button comes back.
    Loader.Active = 0;
    Pass(1000);
    ASSERT_TRUE(PumpUntil([&] { return Received<zu::TBattleFightStatePacket>().size() == 2; }));
    EXPECT_EQ(Received<zu::TBattleFightStatePacket>().back()->FightState, 0);
    EXPECT_TRUE(Room->GameStartButton->Enabled());
    EXPECT_EQ(Room->Users()[0]->FightState, 0);
}

TEST_F(BattlePages, ForcedLeave)
{
    ASSERT_TRUE(OpenHall());
    ASSERT_TRUE(EnterRoom(0));
    // Another room's forced leave is ignored.
    Room->HandleForceUserLeave(4242, "别的房间");
    EXPECT_TRUE(Room->Opened());
    Say("/kick");
    ASSERT_TRUE(PumpUntil([&] { return !Room; }));
    EXPECT_EQ(ReplaceIATWindow->Caption(), "2003");
    EXPECT_EQ(SignalFileText(), "2003");
    EXPECT_TRUE(PumpUntil([&] { return HasMessage("您已被请出房间"); }));
    EXPECT_TRUE(Hall && Hall->Opened()); // the hall stays
}

// Another player who quits (his connection closes) leaves the room's list
// at once, with the line of a leave, without anyone entering after him.
TEST_F(BattlePages, APlayerWhoQuitsLeavesTheList)
{
    const std::string digest = "0123456789ABCDEF0123456789ABCDEF";
    ASSERT_TRUE(OpenHall());
    ASSERT_TRUE(EnterRoom(0));
    {
        kit::TCardPeer guest(Rig->Server.TcpPort(), digest);
        guest.Send<zu::TBattleAuthPacket>([&](zu::TBattleAuthPacket &P) {
            P.UserId = 10002;
            P.PasswordDigest = digest;
        });
        zu::TBattleAuthAckPacket auth;
        ASSERT_TRUE(guest.Next(auth));
        ASSERT_EQ(auth.Result, 0);
        guest.Send<zu::TBattleEnterRoomPacket>([&](zu::TBattleEnterRoomPacket &P) {
            P.UserId = 10002;
            P.RoomId = Room->RoomInfo().RoomId;
        });
        zu::TBattleEnterRoomAckPacket entered;
        ASSERT_TRUE(guest.Next(entered));
        ASSERT_EQ(entered.Result, 0);
        ASSERT_TRUE(PumpUntil([&] { return Room->Users().size() == 2; }));
        EXPECT_EQ(Room->RowTexts(1)[0], "guest");
    } // the guest's client quits
    ASSERT_TRUE(PumpUntil([&] { return Room->Users().size() == 1; }));
    EXPECT_EQ(Room->Users()[0]->BaseUserInfo.UserId, SelfId);
    EXPECT_NE(Room->SysText().find("[guest] 离开了房间("), std::string::npos) << kit::Utf8(Room->SysText());
}

TEST_F(BattlePages, ConnectionLost)
{
    ASSERT_TRUE(OpenHall());
    ASSERT_TRUE(EnterRoom(0));
    for (int c : Rig->Server.OpenConnections())
        Rig->Server.CloseConnection(c);
    ASSERT_TRUE(PumpUntil([&] { return !Room && !Hall; }));
    EXPECT_EQ(ReplaceIATWindow->Caption(), "2001");
    EXPECT_EQ(SignalFileText(), "2001");
    EXPECT_TRUE(Closed(pkProgress));
    EXPECT_TRUE(PumpUntil([&] { return HasMessage(LostConnection); }));
}

TEST_F(BattlePages, UnansweredEnterTimesOut)
{
    ASSERT_TRUE(OpenHall());
    Rig->Server.SetMode(zu::TBattleEnterRoomPacket::Command, kit::TAnswerMode::Silent);
    Hall->RoomTileDblClick(Hall->Tile(0));
    ASSERT_TRUE(PumpUntil([&] { return Room != nullptr; }));
    Pass(16000);
    ASSERT_TRUE(PumpUntil([&] { return !Room && !Hall; }));
    EXPECT_TRUE(PumpUntil([&] { return HasMessage(LostConnection); }));
}

} // namespace

namespace {

// Everything on the page paints again (with the fonts now in use).
void RepaintAll(vcl::TWinControl *Page)
{
    Page->Invalidate();
    for (int i = 0; i < Page->ControlCount(); ++i) {
        Page->Controls(i)->Invalidate();
        if (auto *w = dynamic_cast<vcl::TWinControl *>(Page->Controls(i)))
            RepaintAll(w);
    }
}

// The hall and a room with a guest and some chat, drawn with the host's
// fonts, for a person to look at (not compared).
TEST_F(BattlePages, PagesAsTheyLook)
{
    ASSERT_TRUE(OpenHall());
    win::SetTestFontEnabled(false);
    RepaintAll(Hall);
    EXPECT_TRUE(kit::WritePng(kit::GoldenOutDir() + "/battle_hall-realfont.png", Shot(Host)));
    win::SetTestFontEnabled(true);
    ASSERT_TRUE(EnterRoom(0));
    Say("/guest");
    ASSERT_TRUE(PumpUntil([&] { return Room->Users().size() == 2; }));
    Say("大家好");
    Say("/guestchat");
    ASSERT_TRUE(PumpUntil([&] { return Room->RecvText().find("一起来玩吧") != std::string::npos; }));
    win::SetTestFontEnabled(false);
    RepaintAll(Room);
    EXPECT_TRUE(kit::WritePng(kit::GoldenOutDir() + "/battle_room-realfont.png", Shot(Host)));
    win::SetTestFontEnabled(true);
}

} // namespace
