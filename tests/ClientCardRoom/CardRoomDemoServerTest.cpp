// The card room page against the local platform server's own card server
// (the demo data's accounts and the demo card game's area): log in, enter
// the practice room, sit down; a demo player joins the table, both are ready,
// the game starts in the page's plug-in, which shows both players, and a
// whole game is played through the game window's draw button. Beside it,
// a second player on the wire in the same room: the two chat, each hears the
// other's horn, the horn costs the sender's beans; a player with too few
// beans is refused and asked to exchange.
#include <gtest/gtest.h>

#include "CardPeer.h"
#include "CardRoomKit.h"
#include "ChatFrm.h"
#include "DemoGame.h"
#include "DemoGameInstall.h"
#include "OXButton.h"
#include "PlugInKit.h"
#include "TextLine.h"
#include "PlatformServerCards.h"
#include "PlatformServerDemo.h"
#include "SmallHornFrm.h"

using namespace cardroom;

namespace {

class CardDemoServer : public CardRoomFixture
{
protected:
    // The demo card server of the demo game's first area, with the page
    // logged in as Login.
    void Serve(const std::string &Login)
    {
        Data = kit::LoadDemoData(GH_PLATFORM_SERVER_DEMO);
        for (const kit::TDemoCardGame &g : Data.CardGames)
            if (g.Key == demo::DemoGameClassId && !g.ServerSeats && !g.Areas.empty())
                Game = g;
        ASSERT_FALSE(Game.Areas.empty());
        Setup = kit::DefaultCardArea(Game, Game.Areas[0]);
        Host = kit::InstallCardArea(Rig->Server, Data.Accounts, Setup);
        const kit::TDemoAccount *a = Account(Login);
        ASSERT_TRUE(a);
        Rig->Business().SelfInfo->BaseUserInfo.UserId = a->UserId;
        Rig->Business().SelfInfo->BaseUserInfo.UserName = a->LoginName;
        Rig->Business().SelfInfo->BaseUserInfo.GameBeans = a->GameBeans;
        Rig->Business().SelfInfo->PasswordDigest = a->PasswordDigest;
    }
    const kit::TDemoAccount *Account(const std::string &Login) const
    {
        for (const kit::TDemoAccount &a : Data.Accounts)
            if (a.LoginName == Login)
                return &a;
        return nullptr;
    }
    kit::TDemoData Data;
    kit::TDemoCardGame Game;
    kit::TDemoCardAreaSetup Setup;
    std::shared_ptr<kit::TCardAreaHost> Host;
};

TEST_F(CardDemoServer, TwoPlayersInOneRoomChatAndHearEachOthersHorn)
{
    Serve("demo");
    const kit::TDemoAccount &demoUser = *Account("demo");
    const kit::TDemoAccount &guest = *Account("guest");
    MakePage(Game.Chairs);
    EnterFirstRoom();
    const uint32_t room = Page->CurrentRoom().RoomId;
    // the room's system message came with the entering
    ASSERT_TRUE(WaitSys(Setup.Rooms[0].SystemMessage));

    kit::TCardPeer peer(Rig->Server.TcpPort(), guest.PasswordDigest);
    ASSERT_TRUE(peer.LogIn(guest.UserId, room));
    ASSERT_TRUE(WaitSys("[" + guest.LoginName + "] 进入了房间("));
    ASSERT_TRUE(PumpUntil([&] { return Page->FindUser(guest.UserId) != nullptr; }));

    // the peer talks to the room, the page answers with an emotion
    peer.Send<zu::TCardChatPacket>([&](zu::TCardChatPacket &P) {
        P.RoomId = room;
        P.ToUserName = "所有人";
        P.Text = "你好，演示玩家";
    });
    ASSERT_TRUE(WaitSys("[" + guest.LoginName + "] 对 [所有人] 说: 你好，演示玩家"));
    Page->InputOXComboBox->SetText("你好/000");
    Page->SendBtnClick(nullptr);
    zu::TCardChatPacket said;
    ASSERT_TRUE(peer.Next(said)); // his own line came back to him first
    ASSERT_TRUE(peer.Next(said));
    EXPECT_EQ(kit::Line(said.FromUserId, said.ToUserId, said.Text), kit::Line(demoUser.UserId, 0, "你好/000"));

    // a private message opens its window on the page
    peer.Send<zu::TCardChatPacket>([&](zu::TCardChatPacket &P) {
        P.RoomId = room;
        P.ToUserId = demoUser.UserId;
        P.ToUserName = demoUser.LoginName;
        P.Text = "私聊一句";
    });
    ASSERT_TRUE(PumpUntil([&] { return Page->FindChatForm(guest.UserId) != nullptr; }));

    // the page's horn: the fee is taken, both hear it
    SendHorn("小喇叭：一起来玩！");
    ASSERT_TRUE(PumpUntil([&] { return HasMessage("发送成功"); })) << Shown();
    ASSERT_TRUE(WaitSys("小喇叭：一起来玩！"));
    zu::TCardBroadcastNotifyPacket heard;
    ASSERT_TRUE(peer.Next(heard));
    EXPECT_EQ(kit::Line(heard.Value1, heard.Value2, heard.Text), kit::Line(demoUser.UserId, 4001, "小喇叭：一起来玩！"));
    const std::string left = std::to_string(demoUser.GameBeans - kit::CardHornFee);
    ASSERT_TRUE(PumpUntil([&] { return Page->UserCellText(0, 5) == left; })) << kit::Utf8(Page->UserCellText(0, 5));

    // the peer's horn: refused, guest owns too few beans; nobody hears it
    peer.Send<zu::TCardBroadcastPacket>([&](zu::TCardBroadcastPacket &P) {
        P.Value1 = guest.UserId;
        P.Value2 = 4001;
        P.Text = "我也要喊";
    });
    zu::TCardBroadcastAckPacket refused;
    ASSERT_TRUE(peer.Next(refused));
    EXPECT_EQ(refused.Result, kit::CardHornBeansShort);

    // the peer goes: the page sees him leave once the server noticed (the
    // page's user count request every ten seconds lets it notice)
    peer.Close();
    for (int i = 0; i < 10 && !SysHas("[" + guest.LoginName + "] 离开了房间("); ++i)
        Pass(10000);
    EXPECT_TRUE(SysHas("[" + guest.LoginName + "] 离开了房间("));
    EXPECT_EQ(Page->FindUser(guest.UserId), nullptr);
    EXPECT_EQ(Page->FindChatForm(guest.UserId), nullptr);
    EXPECT_FALSE(SysHas("我也要喊"));
}

TEST_F(CardDemoServer, APoorPlayersHornIsRefusedAndTheExchangeQuestionOpensTheExchange)
{
    Serve("poor");
    const kit::TDemoAccount &poor = *Account("poor");
    ASSERT_LT(poor.GameBeans, kit::CardHornFee);
    BoxAnswer = vcl::mrYes;
    MakePage(Game.Chairs);
    EnterFirstRoom();
    SendHorn("我没钱也想喊");
    ASSERT_TRUE(PumpUntil([&] { return !Exchanges.empty(); })) << Shown();
    EXPECT_EQ(Exchanges[0], (std::pair<int, int64_t>{1, kit::CardHornFee - poor.GameBeans}));
    EXPECT_TRUE(PumpUntil([&] {
        for (const std::string &m : Messages)
            if (m.find("是否兑换或领取") != std::string::npos)
                return true;
        return false;
    })) << Shown();
    EXPECT_FALSE(SysHas("我没钱也想喊"));
}

// While the page's game runs, both horn buttons ask to leave the game first
// and send nothing; once the game is left the horn goes out again.
TEST_F(CardDemoServer, TheHornWaitsUntilTheGameIsLeft)
{
    Serve("demo");
    MakePage(Game.Chairs);
    EnterFirstRoom();
    Pass(2100);
    const int32_t table = int32_t(Setup.Rooms[0].TableBase) + 5;
    SitAt(table, 0);
    ASSERT_TRUE(PumpUntil([&] { return Page->IsGameRunning(); })) << Shown();
    int dialogs = 0;
    OnTurn = [&] {
        for (int i = vcl::Screen->FormCount() - 1; i >= 0; --i)
            if (auto *f = dynamic_cast<TSmallHornFrm *>(vcl::Screen->Forms(i)); f && f->Visible() && !f->ModalResult) {
                ++dialogs;
                f->ModalResult = vcl::mrCancel;
            }
    };
    for (ox::TOXButton *button : {Page->SmallHornButton, Page->HornBtn}) {
        SCOPED_TRACE(button->Name());
        Messages.clear();
        button->OnClick(button);
        EXPECT_EQ(Messages, std::vector<std::string>{"请先退出游戏再使用小喇叭！"}) << Shown();
        EXPECT_EQ(dialogs, 0);
    }
    OnTurn = nullptr;
    EXPECT_TRUE(Requests<zu::TCardBroadcastPacket>().empty());

    Page->WMGameClosed();
    ASSERT_TRUE(PumpUntil([&] { return !Page->IsGameRunning() && Page->GetSelfUser()->Table < 0; })) << Shown();
    Messages.clear();
    SendHorn("游戏结束了");
    ASSERT_TRUE(PumpUntil([&] { return HasMessage("发送成功"); })) << Shown();
    EXPECT_EQ(Requests<zu::TCardBroadcastPacket>().size(), 1u);
}

TEST_F(CardDemoServer, LogInEnterSitAndTheDemoGameStarts)
{
    const kit::TDemoData data = kit::LoadDemoData(GH_PLATFORM_SERVER_DEMO);
    const kit::TDemoCardGame *game = nullptr;
    for (const kit::TDemoCardGame &g : data.CardGames)
        if (g.Key == demo::DemoGameClassId && !g.ServerSeats && !g.Areas.empty())
            game = &g;
    ASSERT_TRUE(game);
    const kit::TDemoAccount *account = nullptr;
    for (const kit::TDemoAccount &a : data.Accounts)
        if (a.LoginName == "demo")
            account = &a;
    ASSERT_TRUE(account);

    // The demo card server replaces the scripted answers.
    kit::TDemoCardAreaSetup setup = kit::DefaultCardArea(*game, game->Areas[0]);
    std::shared_ptr<kit::TCardAreaHost> host = kit::InstallCardArea(Rig->Server, data.Accounts, setup);
    Rig->Business().SelfInfo->BaseUserInfo.UserId = account->UserId;
    Rig->Business().SelfInfo->BaseUserInfo.UserName = account->LoginName;
    Rig->Business().SelfInfo->PasswordDigest = account->PasswordDigest;

    MakePage(game->Chairs);
    EnterFirstRoom();
    EXPECT_EQ(Page->CurrentRoom().RoomName, setup.Rooms[0].Name);
    EXPECT_EQ(Page->TableListView->ControlCount(), int(setup.Rooms[0].TableCount));

    Pass(2100);
    const int32_t table = int32_t(setup.Rooms[0].TableBase) + 5;
    SitAt(table, 0);
    ASSERT_TRUE(PumpUntil([&] { return Page->IsGameRunning(); })) << Shown();
    // A demo player sits beside and the table's game starts.
    ASSERT_TRUE(PumpUntil([&] { return Page->TableControl(table)->Gaming(); })) << Shown();
    ASSERT_FALSE(Page->TableChair(table, 1)->IsEmpty());
    EXPECT_EQ(host->GamesStarted(), 1);

    // The game took the table's players from the host once it was set up.
    const uint32_t botId = Page->TableChair(table, 1)->Data.lock()->BaseUserInfo.UserId;
    com::TComPtr<com::IDemoGameInspect> demo = plugkit::Inspect(*Page->Loader()->GetPlugin());
    const std::string players = std::to_string(account->UserId) + "@0," + std::to_string(botId) + "@1";
    ASSERT_TRUE(PumpUntil([&] { return plugkit::Value(demo, "Players") == players; }))
        << plugkit::Value(demo, "Players");

    // Each click on the draw button plays a round against the demo player,
    // whose card comes back through the server; after five the game ends.
    uintptr_t handle = 0;
    demo->lpVtbl->GetWindow(demo.Get(), &handle);
    const win::HWND wnd = reinterpret_cast<win::HWND>(handle);
    ASSERT_TRUE(win::IsWindow(wnd));
    for (int round = 1; round <= kit::CardDemoRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(plugkit::Value(demo, "Round"), std::to_string(round));
        win::SendMessageA(wnd, win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(400, 280));
        ASSERT_TRUE(PumpUntil([&] {
            return plugkit::Value(demo, "Round") != std::to_string(round) || !plugkit::Value(demo, "Winner").empty();
        })) << plugkit::Value(demo, "Line");
    }
    EXPECT_FALSE(plugkit::Value(demo, "Winner").empty());
    ASSERT_TRUE(PumpUntil([&] { return host->GamesEnded() == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return !Page->TableControl(table)->Gaming(); }));
}

} // namespace
