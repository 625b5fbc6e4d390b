// The card room's waits end with the page when its server connection
// drops while they stand: the table-rule dialog, the small horn, the room's
// own box, the area's password question during the log-in. The server
// closes its socket; the page finds the drop within its second, closes,
// and every one of those goes as Cancel, doing nothing more (no request
// reaches the server after the drop), while the drop message stands in
// front with the keyboard focus.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "CardRoomKit.h"
#include "CardTableRuleFrm.h"
#include "InputFrm.h"
#include "MsgBox.h"
#include "PageDrops.h"
#include "SmallHornFrm.h"

using namespace cardroom;
using namespace vcl;

namespace {

const char *const CardDropText = "与棋牌服务器连接中断！请重新进入房间！";

class CardWaitsEnd;

struct TCardWaitRow
{
    const char *Name;
    bool AreaPassword; // the wait is the log-in's password question
    // Opens the wait; returns once it ended.
    std::function<void(CardWaitsEnd &F, TCardTableListFrame *Page)> Open;
    // Whether the wait stands now.
    std::function<bool()> Stands;
};

void CardRealRuleDialog()
{
    TCardTableRuleDialogs dialogs;
    dialogs.Edit = [](const TCardTableRuleSettings &Settings, zu::TCardUserFirstEnterTableRule &Rule) {
        zu::TCardAuthPairList ranges;
        ranges.Value = Settings.OwnRulesAllowed ? 1 : 0;
        ranges.Pairs = Settings.Values;
        EditCardTableRule(ranges, Rule);
    };
    SetCardTableRuleDialogs(std::move(dialogs));
}

class CardWaitsEnd : public CardRoomFixture, public ::testing::WithParamInterface<TCardWaitRow>
{
public:
    bool PageGoneNow() const { return Page == nullptr || Closed(CardRoomPageKind); }
};

const TCardWaitRow CardWaitRows[] = {
    {"RuleDialog", false,
     [](CardWaitsEnd &, TCardTableListFrame *Page) {
         CardRealRuleDialog();
         Page->GameRuleSettingsButtonClick(nullptr);
     },
     [] { return kit::FormStands<TCardTableRuleForm>(); }},
    {"SmallHorn", false, [](CardWaitsEnd &, TCardTableListFrame *Page) { Page->SmallHornButtonClick(nullptr); },
     [] { return kit::FormStands<TSmallHornFrm>(); }},
    {"RoomBox", false, [](CardWaitsEnd &, TCardTableListFrame *Page) { Page->SendBtnClick(nullptr); },
     [] { return kit::BoxStands("发送内容不能为空！", true); }},
    {"AreaPassword", true,
     [](CardWaitsEnd &F, TCardTableListFrame *Page) {
         Page->LoginServer();
         // the question comes with the authentication's answer and ends
         // with the page
         F.PumpUntil([&] { return F.PageGoneNow(); });
     },
     [] { return kit::FormStands<TInputForm>(); }},
};

TEST_P(CardWaitsEnd, TheDropEndsTheWaitAndTheDropMessageTakesTheFocus)
{
    const TCardWaitRow &row = GetParam();
    // Boxes stand until the page's close ends them.
    BoxAnswer = mrNone;
    HoldInputTurns = 1 << 30;
    LeaveInfoBoxes = true;
    Script.AreaPassword = row.AreaPassword;
    MakePage();
    if (!row.AreaPassword) {
        EnterFirstRoom();
        Pass(2100);
    }

    size_t logged = 0;
    kit::TDropOnceWaiting drop(row.Stands, [&] {
        logged = Rig->Server.Log().size();
        Rig->Server.CloseConnection(CardConnection());
    });
    // the page's second goes by while the wait stands
    OnTurn = [&] { drop.Turn([&] { Rig->Clock.Advance(100); }); };
    row.Open(*this, Page);
    OnTurn = nullptr;
    ASSERT_TRUE(drop.Dropped) << Shown();
    EXPECT_FALSE(drop.Stayed) << "the wait stood after its page closed";
    EXPECT_TRUE(Closed(CardRoomPageKind));
    ASSERT_TRUE(PumpUntil([&] { return PageGone(); }));
    EXPECT_FALSE(row.Stands());
    EXPECT_FALSE(kit::FormStands<TMessageForm>());
    EXPECT_FALSE(kit::FormStands<TInputForm>());
    EXPECT_EQ(Rig->Server.Log().size(), logged) << "a request after the drop";

    // the drop message, alone, in front and with the keyboard
    EXPECT_EQ(kit::DropMessageFault(CardDropText), "");
}

INSTANTIATE_TEST_SUITE_P(Table, CardWaitsEnd, ::testing::ValuesIn(CardWaitRows),
                         [](const ::testing::TestParamInfo<TCardWaitRow> &I) { return std::string(I.param.Name); });

} // namespace
