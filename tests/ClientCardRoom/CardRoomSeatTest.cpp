// The card room page's tables, seats and game against the scripted card
// server: sitting in chair mode and in server-seat mode, refusals and their
// texts, changing seats, quick-sit, kick, invitations, the demo game started
// at the own table with data relayed both ways, and its close request
// standing the user up; counts from the server held to what a room shows.
#include <gtest/gtest.h>

#include "CardRoomKit.h"
#include "DemoGame.h"
#include "DemoGameInstall.h"
#include "OXButton.h"
#include "PlugInKit.h"

using namespace cardroom;
using namespace vcl;
using namespace com;

namespace {

// Plays a card room page against scripted server replies and checks the outcome in the requests
// the server received, the page's chairs and pending flags, and the bytes the running demo game
// got. Script fields that shape the room are set before MakePage, then EnterFirstRoom brings the
// page to the tables. Answers arrive only while PumpUntil runs, so a state read straight after a
// click is the one before the server replied. The page refuses seat attempts less than two seconds
// apart, which is why Pass(2100) comes before clicks meant to go through.
class CardSeats : public CardRoomFixture
{
protected:
    // The sit requests the server received: (kind, table, chair).
    std::vector<std::tuple<int, int32_t, int32_t>> Sits()
    {
        // Rebuilt from the server's requests on each call, so counts include everything since the
        // page started. Sitting (1) and standing up (0) share one packet type: a sit followed by a
        // close gives two entries, not one.
        std::vector<std::tuple<int, int32_t, int32_t>> out;
        for (const auto &p : Requests<zu::TCardUserSitPacket>())
            out.emplace_back(p->SitKind, p->Table, p->Chair);
        return out;
    }
    com::TComPtr<com::IDemoGameInspect> Game()
    {
        // Dereferences the loader's plug-in, so call this only once IsGameRunning is true.
        return plugkit::Inspect(*Page->Loader()->GetPlugin());
    }
    com::HRESULT Act(int Action, int32_t Arg = 0, const char *Text = nullptr)
    {
        // The local pointer keeps a reference until the call returns, which matters for actions
        // such as DEMO_ACT_CLOSE that end the game. The interface takes the text before the
        // number, the reverse of this helper's parameters.
        auto game = Game();
        return game->lpVtbl->Act(game.Get(), Action, Text, Arg);
    }
    kit::TOutPacket SitNotify(uint32_t UserId, bool Sit, int32_t Table, int32_t Chair)
    {
        // A server notice, not a request: it can name another user, and its SitKind uses the same
        // 1 and 0 as the requests do.
        return kit::MakeOut<zu::TCardUserSitNotifyPacket>([&](zu::TCardUserSitNotifyPacket &P) {
            P.UserId = UserId;
            P.SitKind = Sit ? 1 : 0;
            P.Table = Table;
            P.Chair = Chair;
        });
    }
    // Sits at the chair and waits until the own game runs.
    void SitAndPlay(int32_t Table, int32_t Chair)
    {
        // Clears the two-second spacing, so a test can call this helper again on the same page.
        Pass(2100);
        SitAt(Table, Chair);
        // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
        ASSERT_TRUE(PumpUntil([&] { return Page->IsGameRunning(); })) << Shown();
    }
};

// The steps build on one another: one seat and one game last from the first click to the final
// stand, so counts such as the single sit request hold across the whole test.
TEST_F(CardSeats, SittingStartsTheTablesGameWhichTalksBothWaysAndStandsUpOnClose)
{
    // alice already sits at the table to be joined; bob sits nowhere (-1, -1), so he is free to
    // come and go there later.
    Script.Others = {RoomUser(20002, "alice", TableBase + 1, 1), RoomUser(20003, "bob", -1, -1)};
    MakePage();
    EnterFirstRoom();
    Pass(2100);
    SitAt(TableBase + 1, 2);
    // The request is out but nothing has been pumped yet, so the answer cannot have cleared the
    // flag.
    EXPECT_TRUE(Page->SitPending());
    ASSERT_TRUE(PumpUntil([&] { return Page->IsGameRunning(); })) << Shown();
    ASSERT_EQ(Sits(), (std::vector<std::tuple<int, int32_t, int32_t>>{{1, TableBase + 1, 2}}));
    EXPECT_EQ(Requests<zu::TCardUserSitPacket>()[0]->Rule, Page->OwnTableRule);

    // The own chair and record.
    EXPECT_FALSE(Page->SitPending());
    TZRBChair *own = Page->TableChair(TableBase + 1, 2);
    EXPECT_EQ(own->UserName(), "demo");
    EXPECT_EQ(own->State(), 1);
    // Compares identity: the chair's weak reference must lead to the very user object the page
    // holds as its own, not to a copy with equal fields.
    EXPECT_EQ(own->Data.lock().get(), Page->GetSelfUser());
    EXPECT_EQ(Page->GetSelfUser()->Table, int32_t(TableBase + 1));
    EXPECT_EQ(Page->GetSelfUser()->Chair, 2);

    // The game of area 7, table 101 (the room's second table).
    EXPECT_EQ(Page->Loader()->GetKey(), CardGameKey(7, TableBase + 1));
    // The key carries the server's table number, the caption the place in the room counted from 1:
    // table 101 with TableBase 100 is index 1 and so reads as number 2.
    EXPECT_EQ(plugkit::Value(Game(), "Caption"), "第2号桌");

    // The game's data reaches the server ...
    ASSERT_EQ(Act(DEMO_ACT_PASSWORD, 0, "pw"), 0);
    ASSERT_TRUE(PumpUntil([&] { return !Requests<zu::TCardPluginDataPacket>().empty(); }));
    EXPECT_EQ(Requests<zu::TCardPluginDataPacket>()[0]->Payload.at(0), 3);
    // ... and the server's data of the own table reaches the game unchanged;
    // another table's does not.
    const size_t before = plugkit::Received(Game()).size();
    // The other table's packet goes first. Once the own table's data has arrived, the earlier
    // packet has had its turn too, so growth by exactly one entry shows it was dropped.
    for (int32_t table : {int32_t(TableBase + 2), int32_t(TableBase + 1)})
        ASSERT_TRUE(Push(kit::MakeOut<zu::TCardPluginDataPacket>([&](zu::TCardPluginDataPacket &P) {
            P.Value1 = uint32_t(table);
            P.Payload = {uint8_t(table), 0xAB, 0xCD};
        })));
    ASSERT_TRUE(PumpUntil([&] { return plugkit::Received(Game()).size() > before; }));
    // A condition that is never true makes this a bounded wait, giving an unwanted second delivery
    // the chance to turn up before the count.
    PumpUntil([] { return false; }, 20);
    ASSERT_EQ(plugkit::Received(Game()).size(), before + 1);
    // The game sees the command byte 3 in front of the payload. The payload's own first byte is
    // the table number, 101 here, so a packet from table 102 could not pass for it.
    EXPECT_EQ(plugkit::Received(Game()).back(), (std::vector<uint8_t>{3, uint8_t(TableBase + 1), 0xAB, 0xCD}));

    // Another user sitting down at the own table and standing up again
    // reaches the game (commands 9 and 12).
    ASSERT_TRUE(Push(SitNotify(20003, true, TableBase + 1, 0)));
    ASSERT_TRUE(PumpUntil([&] { return Page->TableChair(TableBase + 1, 0)->UserName() == "bob"; }));
    ASSERT_TRUE(PumpUntil([&] { return plugkit::Received(Game()).back().at(0) == 9; }));
    ASSERT_TRUE(Push(SitNotify(20003, false, TableBase + 1, 0)));
    ASSERT_TRUE(PumpUntil([&] { return Page->TableChair(TableBase + 1, 0)->IsEmpty(); }));
    ASSERT_TRUE(PumpUntil([&] { return plugkit::Received(Game()).back().at(0) == 12; }));
    EXPECT_EQ(Page->FindUser(20003)->Table, -1);

    // Changing seats while the game runs is refused.
    Pass(2100);
    // The two seconds have gone by, so the refusal can come only from the running game and not
    // from the spacing of tries.
    SitAt(TableBase + 3, 0);
    EXPECT_TRUE(HasMessage("请先关闭游戏窗口再更换座位！"));
    EXPECT_EQ(Sits().size(), 1u);

    // The game asks to close: a stand request for the own seat; its answer
    // empties the chair and the game is gone.
    ASSERT_EQ(Act(DEMO_ACT_CLOSE), 0);
    ASSERT_TRUE(PumpUntil([&] { return Sits().size() == 2u; }));
    EXPECT_EQ(Sits()[1], std::make_tuple(0, int32_t(TableBase + 1), 2));
    // Waiting for the second request first matters: StandPending is also false before the stand
    // has begun, and this wait alone could end too early.
    ASSERT_TRUE(PumpUntil([&] { return !Page->StandPending(); }));
    EXPECT_FALSE(Page->IsGameRunning());
    EXPECT_TRUE(Page->TableChair(TableBase + 1, 2)->IsEmpty());
    EXPECT_EQ(Page->GetSelfUser()->Table, -1);
    EXPECT_EQ(Page->GetSelfUser()->State, 0);
}

TEST_F(CardSeats, RefusalsSayWhyAndSitTriesAreTwoSecondsApart)
{
    MakePage();
    EnterFirstRoom();
    struct Case
    {
        // Codes 227, 215 and 221 put a fixed reason and a comma before the server's text, and the
        // comma stays when that text is empty. 216 gives the server's text as the whole reason,
        // 210 has a message of its own, and 201 adds a question after the server's text.
        int32_t Code;
        const char *Message;
        std::string Text;
    } cases[] = {
        {227, "x", "此座位无法就坐！\r原因:与本桌桌主设置的本桌密码不对,x"},
        {215, "x", "此座位无法就坐！\r原因:不够本桌桌主设置的最小游戏豆,x"},
        {221, "", "此座位无法就坐！\r原因:超出本桌桌主设置的最大积分,"},
        {216, "x", "此座位无法就坐！\r原因:x"},
        {210, "", "已经接受您的请求，请稍等，在下一个时刻将给您安排座位游戏,请不要离开本房间"},
        {201, "豆不够", "豆不够\r\r是否兑换或领取游戏豆？"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Code);
        Script.SitResult = c.Code;
        Script.SitMessage = c.Message;
        // Without this, every case after the first would meet the spacing refusal instead of its
        // own code.
        Pass(2100);
        SitAt(TableBase, 1);
        ASSERT_TRUE(PumpUntil([&] { return HasMessage(c.Text); })) << Shown();
        // A refusal has to end the pending state and leave the chair empty, or the next try could
        // not start from a clean seat.
        EXPECT_FALSE(Page->SitPending());
        EXPECT_TRUE(Page->TableChair(TableBase, 1)->IsEmpty());
    }
    // 1.5 s after the last try: refused without a request.
    const size_t sent = Sits().size();
    Pass(1500);
    SitAt(TableBase, 1);
    EXPECT_TRUE(PumpUntil([&] { return HasMessage("请不要频繁就坐。"); }));
    EXPECT_EQ(Sits().size(), sent);
}

TEST_F(CardSeats, AFreeChairWhileSeatedElsewhereStandsUpFirst)
{
    // The server lists the own user as already seated when the room is entered. No game runs for
    // that seat, so the change is not refused as it would be with a game open.
    Script.OwnTable = TableBase + 1;
    Script.OwnChair = 3;
    MakePage();
    EnterFirstRoom();
    EXPECT_EQ(Page->TableChair(TableBase + 1, 3)->Data.lock().get(), Page->GetSelfUser());
    Pass(2100);
    SitAt(TableBase + 2, 0);
    // One click yields two requests in a fixed order: stand up from chair 3 of table 101, then sit
    // on chair 0 of table 102.
    ASSERT_TRUE(PumpUntil([&] { return Sits().size() == 2u && Page->IsGameRunning(); }));
    EXPECT_EQ(Sits(), (std::vector<std::tuple<int, int32_t, int32_t>>{{0, TableBase + 1, 3}, {1, TableBase + 2, 0}}));
    EXPECT_TRUE(Page->TableChair(TableBase + 1, 3)->IsEmpty());
    EXPECT_EQ(Page->GetSelfUser()->Table, int32_t(TableBase + 2));
}

TEST_F(CardSeats, AGameThatCannotStartStandsTheUserUpAgain)
{
    MakePage();
    zu::TCardGameInfo game;
    game.Key = "{00000000-0000-0000-0000-0000000000AA}"; // not installed
    game.Name = "演示牌";
    game.ChairCount = 4;
    zu::TCardAreaInfo area;
    area.AreaId = 7;
    area.AreaName = "测试区";
    area.ImageKey = demo::DemoGameClassId;
    area.ServerHost = "127.0.0.1";
    area.ServerPort = Rig->Server.TcpPort();
    // Replaces the area MakePage set up, and must come before the room is entered. The address and
    // port still point at the scripted server, so only the game's start fails.
    Page->SetAreaInfo("演示牌", game, area);
    EnterFirstRoom();
    Pass(2100);
    SitAt(TableBase, 0);
    // The server grants the seat before the start fails, so the page has to give it back with a
    // stand request rather than just clear the chair locally.
    ASSERT_TRUE(PumpUntil([&] { return Sits().size() == 2u && !Page->StandPending(); })) << Shown();
    EXPECT_EQ(Sits()[1], std::make_tuple(0, int32_t(TableBase), 0));
    EXPECT_TRUE(PumpUntil([&] { return HasMessage("启动游戏失败，请重新下载游戏！"); }));
    EXPECT_FALSE(Page->IsGameRunning());
    EXPECT_TRUE(Page->TableChair(TableBase, 0)->IsEmpty());
}

TEST_F(CardSeats, ServerSeatModeShowsReadyButtonsAndTheServerPicksTheChair)
{
    MakePage(4, true);
    EnterFirstRoom();
    EXPECT_FALSE(Page->RapidSitButton->Visible());
    TZRBCustomCardTableControl *table = Page->TableControl(TableBase);
    EXPECT_TRUE(table->ShowReadyButton());
    EXPECT_FALSE(table->ShowChairs());
    // A chair click does nothing in this mode.
    Pass(2100);
    SitAt(TableBase, 0);
    EXPECT_TRUE(Sits().empty());

    Page->ReadyClick(nullptr, table);
    ASSERT_TRUE(PumpUntil([&] { return Page->IsGameRunning(); })) << Shown();
    // Chair -1 leaves the choice to the server. Exactly one entry also shows that the earlier
    // chair click sent nothing, even late.
    EXPECT_EQ(Sits(), (std::vector<std::tuple<int, int32_t, int32_t>>{{1, TableBase, -1}}));
    // The seat comes from the server's answer, not from the table clicked; the chair, the own
    // record and the game's key all have to follow it.
    EXPECT_EQ(Page->GetSelfUser()->Table, Script.PickTable);
    EXPECT_EQ(Page->GetSelfUser()->Chair, Script.PickChair);
    EXPECT_EQ(Page->TableChair(Script.PickTable, Script.PickChair)->Data.lock().get(), Page->GetSelfUser());
    EXPECT_FALSE(Page->TableControl(Script.PickTable)->ShowReadyButton());
    EXPECT_EQ(Page->Loader()->GetKey(), CardGameKey(7, Script.PickTable));
}

TEST_F(CardSeats, QuickSitSkipsTablesInPlayAndTablesWithAPassword)
{
    zu::TCardUserInfo owner = RoomUser(20002, "alice", TableBase, 0);
    owner.HasRule = 1;
    owner.HasPassword = 1;
    Script.Others = {owner, RoomUser(20003, "bob", TableBase + 2, 0)};
    // Gaming tables are given as an index from 0, so 1 means table 101, as the two checks after
    // entering the room confirm.
    Script.GamingTables = {1};
    MakePage();
    EnterFirstRoom();
    ASSERT_TRUE(Page->TableControl(TableBase + 1)->Gaming());
    ASSERT_FALSE(Page->TableControl(TableBase + 2)->Gaming());
    Pass(2100);
    Page->RapidSitButtonClick(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !Sits().empty(); }));
    // Table 100 has a password and 101 is in play, which leaves 102; bob holds chair 0 there, so
    // chair 1 is the first free one.
    EXPECT_EQ(Sits()[0], std::make_tuple(1, int32_t(TableBase + 2), 1));
}

TEST_F(CardSeats, QuickSitWithoutAFittingTableSaysSo)
{
    zu::TCardUserInfo owner = RoomUser(20002, "alice", TableBase, 0);
    owner.HasRule = 1;
    owner.HasPassword = 1;
    Script.Others = {owner};
    // With two tables, the password on 100 and the game on 101 rule out the whole room.
    Script.TableCount = 2;
    Script.GamingTables = {1};
    MakePage();
    EnterFirstRoom();
    Pass(2100);
    Page->RapidSitButtonClick(nullptr);
    EXPECT_TRUE(PumpUntil([&] { return HasMessage("没有找到合适座位，请稍候重试！"); }));
    EXPECT_TRUE(Sits().empty());
}

TEST_F(CardSeats, ATableWithAnOwnersPasswordAsksItBeforeSitting)
{
    zu::TCardUserInfo owner = RoomUser(20002, "alice", TableBase, 0);
    owner.HasRule = 1;
    owner.HasPassword = 1;
    Script.Others = {owner};
    MakePage();
    EnterFirstRoom();
    // Cancelled: nothing sent.
    Pass(2100);
    SitAt(TableBase, 1);
    // The question was asked once, and with no answer scripted it counts as cancelled.
    EXPECT_EQ(Prompts.size(), 1u);
    EXPECT_TRUE(Sits().empty());
    // Typed: the join password goes with the sit request.
    InputAnswers = {"8888"};
    Pass(2100);
    SitAt(TableBase, 1);
    ASSERT_TRUE(PumpUntil([&] { return !Sits().empty(); }));
    EXPECT_EQ(Requests<zu::TCardUserSitPacket>()[0]->Rule.JoinPassword, "8888");

    // The rule dialogs can be replaced (the rule module's own).
    int confirms = 0;
    // The second entry is the question to someone joining: it gets the table's owner, fills in the
    // password, and returns true to go on with the sit.
    SetCardTableRuleDialogs({nullptr, [&](const zu::TCardUserInfo &Owner, std::string &Join) {
                                 ++confirms;
                                 EXPECT_EQ(Owner.BaseUserInfo.UserId, 20002u);
                                 Join = "1234";
                                 return true;
                             }});
    ASSERT_TRUE(PumpUntil([&] { return Page->IsGameRunning(); }));
    ASSERT_EQ(Act(DEMO_ACT_CLOSE), 0);
    ASSERT_TRUE(PumpUntil([&] { return !Page->IsGameRunning() && !Page->StandPending(); }));
    Pass(2100);
    SitAt(TableBase, 2);
    // Three requests by now: the first sit, the stand from closing the game, and this sit, whose
    // rule is therefore at index 2.
    ASSERT_TRUE(PumpUntil([&] { return Sits().size() == 3u; }));
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(Requests<zu::TCardUserSitPacket>()[2]->Rule.JoinPassword, "1234");
}

TEST_F(CardSeats, KickOnlyAnotherUserAtTheOwnTableAlsoFromTheGame)
{
    Script.Others = {RoomUser(20002, "alice", TableBase + 1, 1), RoomUser(20003, "bob", TableBase + 2, 0)};
    MakePage();
    EnterFirstRoom();
    Page->KickUser(20002); // not seated yet: nothing
    SitAndPlay(TableBase + 1, 2);
    Page->KickUser(20003);    // another table
    Page->KickUser(SelfId);   // the own user
    Page->KickUser(99999);    // nobody
    // The only kick that may go out, and it comes last: had an earlier call sent a request, the
    // count of one would fail.
    ASSERT_EQ(Act(DEMO_ACT_KICK, 20002), 0);
    ASSERT_TRUE(PumpUntil([&] { return !Requests<zu::TCardUserKickPacket>().empty(); }));
    PumpUntil([] { return false; }, 20);
    ASSERT_EQ(Requests<zu::TCardUserKickPacket>().size(), 1u);
    const auto kick = Requests<zu::TCardUserKickPacket>()[0];
    EXPECT_EQ(kick->UserId, 20002u);
    // KickUser is given just a user id; the page adds table and chair from where that user sits.
    EXPECT_EQ(kick->Table, int32_t(TableBase + 1));
    EXPECT_EQ(kick->Chair, 1);
}

TEST_F(CardSeats, InvitationsBothWays)
{
    Script.Others = {RoomUser(20002, "alice", TableBase + 3, 1), RoomUser(20003, "bob", -1, -1)};
    MakePage();
    EnterFirstRoom();
    // Asked by alice: on Yes, the lowest free chair of her table.
    BoxAnswer = mrYes;
    // Accepting an invitation leads to a sit request, so the spacing of tries has to be over.
    Pass(2100);
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardInviteUserPacket>([](zu::TCardInviteUserPacket &P) {
        P.UserId = 20002;
        P.Value2 = SelfId;
        P.Text = "一起玩吧";
    })));
    ASSERT_TRUE(PumpUntil([&] { return !Sits().empty(); })) << Shown();
    EXPECT_TRUE(HasMessage("一起玩吧"));
    // alice holds chair 1, so the lowest free chair is 0.
    EXPECT_EQ(Sits()[0], std::make_tuple(1, int32_t(TableBase + 3), 0));
    ASSERT_TRUE(PumpUntil([&] { return Page->IsGameRunning(); }));

    // Inviting: only a user sitting nowhere.
    EXPECT_FALSE(Page->CanInvite(20002));
    EXPECT_FALSE(Page->CanInvite(SelfId));
    ASSERT_TRUE(Page->CanInvite(20003));
    Page->InviteUser(20003);
    ASSERT_TRUE(PumpUntil([&] { return !Requests<zu::TCardInviteUserPacket>().empty(); }));
    EXPECT_EQ(Requests<zu::TCardInviteUserPacket>()[0]->Value2, 20003u);
    // The text names the own user and the own table counted from 1: index 3, taken through alice's
    // invitation, reads as table 4.
    EXPECT_EQ(Requests<zu::TCardInviteUserPacket>()[0]->Text, "[demo]邀请您进入第4桌游戏, 是否同意？");
}

TEST_F(CardSeats, CleanTableAndForcedLeaveEndTheOwnGame)
{
    MakePage();
    EnterFirstRoom();
    SitAndPlay(TableBase, 1);
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardCleanTableNotifyPacket>(
        [](zu::TCardCleanTableNotifyPacket &P) { P.Value1 = TableBase; })));
    ASSERT_TRUE(PumpUntil([&] { return !Page->IsGameRunning(); }));
    EXPECT_TRUE(Page->TableChair(TableBase, 1)->IsEmpty());
    EXPECT_EQ(Page->GetSelfUser()->Table, -1);
    EXPECT_TRUE(PumpUntil([&] { return HasMessage("有人退出该游戏，请重新点击空座进入游戏"); }));

    // Sitting again on the same page works only if the cleaning left neither a game nor a pending
    // request behind.
    SitAndPlay(TableBase, 2);
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardForceLeaveNotifyPacket>([](zu::TCardForceLeaveNotifyPacket &P) {
        P.Value1 = 0;
        P.Text2 = "欠费";
        // The box shows Text2 followed directly by the fixed wording for this code, then the
        // question about game beans.
        P.Value4 = 231;
    })));
    ASSERT_TRUE(PumpUntil([&] { return !Page->IsGameRunning(); }));
    EXPECT_TRUE(Page->TableChair(TableBase, 2)->IsEmpty());
    EXPECT_TRUE(PumpUntil([&] {
        return HasMessage("系统 强制您离开房间！ \r原因: 欠费本房间系统固定间隔时间收费后您已无余额，请充值"
                          "\r\r是否兑换或领取游戏豆？");
    })) << Shown();
}

TEST_F(CardSeats, ACleanedOwnTableEndsAStandStillPending)
{
    Script.CleanBeforeStandAck = true;
    MakePage();
    EnterFirstRoom();
    SitAndPlay(TableBase, 1);
    // The player closes the game; the table is cleaned before the stand is
    // answered, and the answer then names a seat the player no longer holds.
    Page->WMGameClosed();
    // Closing ends the game at once, while the stand stays pending until the server is heard from.
    EXPECT_FALSE(Page->IsGameRunning());
    EXPECT_TRUE(Page->StandPending());
    ASSERT_TRUE(PumpUntil([&] { return !Page->StandPending(); }));
    EXPECT_TRUE(PumpUntil([&] { return HasMessage("有人退出该游戏，请重新点击空座进入游戏"); })) << Shown();
    EXPECT_EQ(Page->GetSelfUser()->Table, -1);

    // The player may sit again.
    const size_t sent = Sits().size();
    Pass(2100);
    SitAt(TableBase, 2);
    // Had the old stand still been pending, this click could not have begun a new sit.
    EXPECT_TRUE(Page->SitPending());
    EXPECT_TRUE(PumpUntil([&] { return Sits().size() == sent + 1; }));
}

TEST_F(CardSeats, ServerCountsAreCappedAndNumbersOutsideTheRoomIgnored)
{
    // Both this count and the 1000 chairs passed to MakePage exceed the page's limits, so the
    // controls built must match the caps and not the server's numbers.
    Script.TableCount = 5000;
    Script.OwnUserListed = false; // the own user comes from the session record
    MakePage(1000);
    EnterFirstRoom();
    ASSERT_EQ(Page->TableListView->ControlCount(), int(TCardTableListFrame::MaxTables));
    EXPECT_EQ(Page->TableControl(TableBase)->GetChairCount(), CardTableMaxChairs);
    ASSERT_TRUE(Page->GetSelfUser());
    EXPECT_EQ(Page->GetSelfUser()->BaseUserInfo.UserId, SelfId);
    EXPECT_EQ(Page->GetSelfUser()->BaseUserInfo.UserName, "demo");
    EXPECT_EQ(Page->GetSelfUser()->Table, -1);

    // Notices about tables and chairs that are not there change nothing.
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardEnterRoomNotifyPacket>([](zu::TCardEnterRoomNotifyPacket &P) {
        P.User = RoomUser(20005, "eve", -1, -1);
    })));
    ASSERT_TRUE(PumpUntil([&] { return Page->FindUser(20005) != nullptr; }));
    // Covers a table past the end, one just below the first, a chair one past the last, chair -1,
    // and the smallest 32-bit number, from which subtracting TableBase would overflow.
    for (auto [table, chair] : {std::pair<int32_t, int32_t>{TableBase + 1000, 0},
                                {int32_t(TableBase) - 1, 0},
                                {TableBase, CardTableMaxChairs},
                                {TableBase, -1},
                                {-2147483647 - 1, 0}})
        ASSERT_TRUE(Push(SitNotify(20005, true, table, chair)));
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardGameStateNotifyPacket>([](zu::TCardGameStateNotifyPacket &P) {
        // The largest unsigned value, which turns into -1 if it is read as a signed table number.
        P.Value1 = 0xFFFFFFFF;
        P.Value2 = 1;
    })));
    ASSERT_TRUE(Push(SitNotify(20005, true, TableBase + 7, 3))); // the last one is real
    // The valid notice was pushed last, so seeing its effect means the page has worked through the
    // bad ones and still responds.
    ASSERT_TRUE(PumpUntil([&] { return Page->FindUser(20005)->Table == int32_t(TableBase + 7); }));
    EXPECT_EQ(Page->FindUser(20005)->Chair, 3);
    EXPECT_EQ(Page->TableChair(TableBase + 7, 3)->UserName(), "eve");
}

TEST_F(CardSeats, FixedChairPlacesOfNineAndTenChairTables)
{
    MakePage(9);
    EnterFirstRoom();
    TZRBChair *chair = Page->TableChair(TableBase, 0);
    EXPECT_EQ(chair->X, 325);
    EXPECT_EQ(chair->Y, 15);
    // Chairs count from 0, so index 8 is the ninth and last chair of this table.
    EXPECT_EQ(Page->TableChair(TableBase, 8)->X, 126);
}

} // namespace
