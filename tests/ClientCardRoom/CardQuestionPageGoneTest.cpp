// Every kind of question the card room and big room pages ask with the
// page freed while it stands: the main window frees a closed page in
// whatever message loop runs next, and a question's modal loop is one. A
// question of the page ends with it, as No, before the player could answer
// it; the one a refused first entry asks after its page closed is the
// player's to answer. The page is never touched again (the sanitizers see
// any read of it) and nothing it would have done follows: no request, no
// further close, no other box. The exchange dialog, which the host opens
// and which needs nothing of the page, follows a Yes to that last one.
#include <gtest/gtest.h>
#include "MessageBoxes.h"

#include "BigRoomKit.h"
#include "InputFrm.h"
#include "MsgBox.h"

using namespace cardroom;
using namespace vcl;

namespace {

enum TAskingPage { apCard, apBig };

enum TCardQuestion {
    cqHornExchange,  // the own horn refused: beans missing
    cqEntryExchange, // the first room refused: beans missing
    cqAreaPassword,  // the area's password during the log-in
    cqInvite,        // another player's invitation to his table
};

struct TCardGoneRow
{
    const char *Name;
    TAskingPage Kind;
    TCardQuestion Question;
    const char *Text; // a piece of the question's text (or of the prompt)
    // Exchange dialogs the host opens all the same: only after the question
    // of a refused first entry, which is asked once the page closed and is
    // the player's to answer.
    size_t Exchanges;
};

const TCardGoneRow CardGoneRows[] = {
    {"CardHornExchange", apCard, cqHornExchange, "是否兑换或领取游戏豆？", 0},
    {"CardEntryExchange", apCard, cqEntryExchange, "是否兑换或领取游戏豆？", 1},
    {"CardAreaPassword", apCard, cqAreaPassword, "需要密码", 0},
    {"CardInvite", apCard, cqInvite, "一起玩吧", 0},
    {"BigHornExchange", apBig, cqHornExchange, "是否兑换或领取游戏豆？", 0},
    {"BigEntryExchange", apBig, cqEntryExchange, "是否兑换或领取游戏豆？", 1},
    {"BigAreaPassword", apBig, cqAreaPassword, "需要密码", 0},
};

class CardQuestionPageGone : public BigRoom, public ::testing::WithParamInterface<TCardGoneRow>
{
protected:
    bool Asking(const std::string &Text) { return kit::QuestionStands(Text); }
    size_t Sent(uint32_t Command) { return Rig->Server.Received(Command).size(); }
};

TEST_P(CardQuestionPageGone, NothingOfThePageIsTouchedAfterTheAnswer)
{
    const TCardGoneRow &row = GetParam();
    const bool big = row.Kind == apBig;
    if (big)
        ScriptBigRoomList();
    Script.Others = {RoomUser(Alice, "alice", TableBase + 3, 1)};
    switch (row.Question) {
    case cqHornExchange:
        Script.HornResult = 201;
        Script.HornMessage = "游戏豆不足";
        break;
    case cqEntryExchange:
        Script.EnterResult = 201;
        Script.EnterMessage = "游戏豆不足";
        break;
    case cqAreaPassword:
        Script.AreaPassword = true;
        InputAnswers = {"区 密码"};
        break;
    case cqInvite:
        break;
    }
    BoxAnswer = mrYes;
    if (big)
        MakeBigPage();
    else
        MakePage();
    const bool inRoomFirst = row.Question == cqHornExchange || row.Question == cqInvite;
    if (inRoomFirst) {
        if (big)
            EnterRoom();
        else
            EnterFirstRoom();
        Pass(2100);
    }

    // Freed while its question stands, as the main window's release would
    // free it; the answer comes on the same turn, after the free.
    size_t boxes = 0, sits = 0, lists = 0, enters = 0, closes = 0;
    bool freed = false;
    auto freeWhileAsked = [&] {
        if (freed || (!Page && !Big) || !Asking(row.Text))
            return;
        boxes = Messages.size();
        sits = Sent(zu::TCardUserSitPacket::Command);
        lists = Sent(zu::TCardGetRoomListPacket::Command);
        enters = Sent(zu::TCardEnterRoomPacket::Command);
        closes = ClosedPages.size();
        if (Page) {
            Page->CloseFrame();
            delete Page;
            Page = nullptr;
            FreePending = false;
        }
        if (Big) {
            Big->CloseFrame();
            delete Big;
            Big = nullptr;
            BigFreePending = false;
        }
        freed = true;
    };
    Turn = freeWhileAsked;
    OnTurn = [&] {
        if (Big && Big->Waiting())
            Rig->Clock.Advance(10);
        freeWhileAsked();
    };
    const size_t exchanges = Exchanges.size();
    switch (row.Question) {
    case cqHornExchange:
        Rig->Business().SendCardBroadcast(SelfId, 4000, "大家好");
        break;
    case cqEntryExchange:
    case cqAreaPassword:
        if (big)
            Big->LoginServer();
        else
            Page->LoginServer();
        break;
    case cqInvite:
        ASSERT_TRUE(Push(kit::MakeOut<zu::TCardInviteUserPacket>([](zu::TCardInviteUserPacket &P) {
            P.UserId = Alice;
            P.Value2 = SelfId;
            P.Text = "一起玩吧";
        })));
        break;
    }
    ASSERT_TRUE(Pump([&] { return freed; })) << Shown();
    Pass(3000);
    OnTurn = nullptr;
    Turn = nullptr;
    // a question of the page goes with it unanswered; one asked after the
    // page closed waits for the player
    EXPECT_EQ(Messages.size(), boxes + (row.Question == cqEntryExchange ? 1 : 0)) << Shown();
    EXPECT_EQ(Sent(zu::TCardUserSitPacket::Command), sits);
    EXPECT_EQ(Sent(zu::TCardGetRoomListPacket::Command), lists);
    EXPECT_EQ(Sent(zu::TCardEnterRoomPacket::Command), enters);
    EXPECT_EQ(ClosedPages.size(), closes) << "the page that went asks for no close";
    EXPECT_EQ(Exchanges.size() - exchanges, row.Exchanges);
}

INSTANTIATE_TEST_SUITE_P(Table, CardQuestionPageGone, ::testing::ValuesIn(CardGoneRows),
                         [](const ::testing::TestParamInfo<TCardGoneRow> &I) { return std::string(I.param.Name); });

} // namespace
