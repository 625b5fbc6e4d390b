// The rush page's race results and their dialogs, the score reports and
// plug-in data relayed to the game, chat, horn broadcasts and their relay,
// and the dialogs outliving the page, through the client's network stack
// against the scripted rush server.
#include <gtest/gtest.h>

#include "DemoGame.h"
#include "FilterWordDM.h"
#include "GoldenImage.h"
#include "PlugInKit.h"
#include "RushKit.h"
#include "RushUserFailedFrm.h"
#include "RushUserPrizeFrm.h"
#include "SmallHornFrm.h"
#include "SysDM.h"
#include "ZuDebug.h"
#include "vcl/WideText.h"

using namespace vcl;
using namespace rushtest;

namespace {

// Replaces two global modules with its own, opens the rush page, enters the hall, and then lets
// each test push packets as the server would and pump messages until the page, a dialog or the
// demo game shows the effect. SeatOn has to come first wherever a test looks inside the game,
// because it fetches the inspection interface that GameValue reads. Modal dialogs hold up the test
// body, so they are answered from the OnTurn hook, which must be set before the dialog opens.
// Where nothing should happen, Barrier marks the point by which it would have.
class RushResults : public RushFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because it builds the rig. Both globals are replaced before
        // MakePage, so the page meets the test's modules from its first use on.
        RushFixture::SetUp();
        FOldFilter = FilterWordModule;
        FilterWordModule = &Filter;
        // The broadcast test relies on these two rules: under 10 the word is replaced by a single
        // star, while under 11 a text holding both words is blocked whole, even with the words in
        // the other order.
        Filter.SetRules(GbkToWide("10|笨蛋\r\n11|外挂|出售"));
        Module = std::make_unique<TSysDataModule>(nullptr);
        GiveHornSign(true);
        FOldSys = SysDataModule;
        SysDataModule = Module.get();
        MakePage();
        EnterHall();
    }
    void TearDown() override
    {
        // The hook usually captures locals of the test body by reference, and those are gone by
        // now, so it must not run during the teardown pumping.
        OnTurn = nullptr;
        RushFixture::TearDown();
        // The globals are put back only after the base teardown, so whatever that still runs finds
        // the test's modules. Module is destroyed last, once nothing global points at it.
        SysDataModule = FOldSys;
        FilterWordModule = FOldFilter;
        Module.reset();
    }
    void GiveHornSign(bool Present)
    {
        if (!Present) {
            // An empty slot is how a test makes the sign picture missing; it takes effect on a
            // page that is already open.
            Module->SignPictures[1].reset();
            return;
        }
        TBitmap sign;
        sign.SetSize(12, 12);
        sign.Canvas()->Brush()->SetColor(clRed);
        sign.Canvas()->FillRect(TRect(0, 0, 12, 12));
        Module->SignPictures[1] = std::make_unique<TPicture>();
        Module->SignPictures[1]->SetGraphic(&sign);
    }
    // 255 stands for no page or no such tile. It matches neither 0 nor 1, so a wait on a tile
    // state fails cleanly instead of reading through a null pointer.
    uint8_t TileState(int Index) { return Page && Page->LevelTile(Index) ? Page->LevelTile(Index)->State() : 255; }
    void PushResult(bool Passed, uint32_t Rank, int LevelIndex, uint32_t UserId = SelfId,
                    const std::string &Text = "很遗憾，您没有过关。")
    {
        // A failed ASSERT leaves only this helper, not the calling test, which runs on to its own
        // next check. The same goes for the other helpers that assert.
        ASSERT_TRUE(Push(kit::MakeOut<zu::TRushRaceResultNotifyPacket>([&](zu::TRushRaceResultNotifyPacket &P) {
            P.User = RushUser(UserId, UserId == SelfId ? "demo" : "other", 1, LevelIndex);
            P.User.Passed = Passed ? 1 : 0;
            P.User.Rank = Rank;
            // A value found nowhere else in the fixture, so a caption of 9 proves that the label
            // was filled from this result's record.
            P.User.RaceCount = 9;
            P.Text = Text;
        })));
    }
    // Queued on the level, then the race of two starts: the game runs.
    void SeatOn(int Index)
    {
        ClickLevel(Index);
        // The race may start only once the page knows it is queued, which the tile shows as state
        // 1.
        ASSERT_TRUE(PumpUntil([&] { return TileState(Index) == 1; })) << Shown();
        ASSERT_TRUE(Push(kit::MakeOut<zu::TRushRaceStateNotifyPacket>([&](zu::TRushRaceStateNotifyPacket &P) {
            P.Starting = 1;
            // Both players sit at table 40. The score and plug-in tests send 40 for the own table
            // and 41 for a foreign one.
            P.Users = {RushUser(OtherId, "other", 3, Index, 40, 0), RushUser(SelfId, "demo", 3, Index, 40, 1)};
        })));
        ASSERT_TRUE(PumpUntil([&] { return Page->IsGameRunning(); })) << Shown();
        // GetPlugin's result is dereferenced, so this has to stay behind the asserted wait for the
        // running game.
        Game = plugkit::Inspect(*Page->Loader()->GetPlugin());
        ASSERT_TRUE(Game);
    }
    // Gives an empty string until SeatOn has fetched the game, and again after Game is reset.
    std::string GameValue(const std::string &Name) { return Game ? plugkit::Value(Game, Name) : std::string(); }
    // A chat line the test waits for: whatever the server pushed before it
    // has been handled by then.
    void Barrier(const std::string &Text)
    {
        // The text must not stand in the notices yet, or the wait would end at once and prove
        // nothing. Use a new text for each call.
        ASSERT_TRUE(Push(kit::MakeOut<zu::TRushChatPacket>([&](zu::TRushChatPacket &P) { P.Text = Text; })));
        ASSERT_TRUE(PumpUntil([&] { return Page->NoticeText().find(Text) != std::string::npos; }));
    }
    // The own record as the page holds it.
    const zu::TRushUserInfo &Own() { return Page->Users()[size_t(Page->OwnIndex())]; }
    // Lets the result dialog's short delay pass while it waits to show.
    void ShowDialogsOnTurn(const std::function<void()> &WhenShown)
    {
        // Replaces any earlier hook. WhenShown runs on every turn while either dialog is visible,
        // so a callback must check which one it sees and put up with being called again.
        OnTurn = [this, WhenShown] {
            TRushUserPrizeForm *prize = RushUserPrizeFormIfMade();
            TRushUserFailedForm *failed = RushUserFailedFormIfMade();
            // Both forms are null until first made. The clock moves only while a dialog waits, 10
            // per turn, so the delay passes however long the pumping really takes.
            if ((prize && prize->ShowPending()) || (failed && failed->ShowPending()))
                Rig->Clock.Advance(10);
            if ((prize && prize->Visible()) || (failed && failed->Visible()))
                WhenShown();
        };
    }
    // The levels of all enter-queue requests since the test began, oldest first. The click inside
    // SeatOn counts too: after SeatOn(0) the list already holds one entry.
    std::vector<uint32_t> QueuedLevels()
    {
        std::vector<uint32_t> out;
        for (auto &r : Requests<zu::TRushEnterQueuePacket>())
            out.push_back(r->Value2);
        return out;
    }

    TFilterWordModule Filter;
    // The global that was set before the test, kept for TearDown to put back; FOldSys does the
    // same for the other module.
    TFilterWordModule *FOldFilter = nullptr;
    std::unique_ptr<TSysDataModule> Module;
    TSysDataModule *FOldSys = nullptr;
    // Set by SeatOn only. A test that ends the race drops it once the game has stopped.
    com::TComPtr<com::IDemoGameInspect> Game;
};

TEST_F(RushResults, AWonRaceShowsThePrizeAndTheNextLevelQueues)
{
    SeatOn(0);
    // The race ends, then the own result: passed with rank 1.
    ASSERT_TRUE(Push(kit::MakeOut<zu::TRushRaceStateNotifyPacket>([&](zu::TRushRaceStateNotifyPacket &P) {
        P.Starting = 0;
        P.Users = {RushUser(OtherId, "other", 3, 0, 40, 0), RushUser(SelfId, "demo", 3, 0, 40, 1)};
    })));
    // The game has to be down before the reference to it is dropped and the result arrives.
    ASSERT_TRUE(PumpUntil([&] { return !Page->IsGameRunning(); }));
    Game.Reset();
    bool repeat = false, next = false;
    std::string url;
    ShowDialogsOnTurn([&] {
        TRushUserPrizeForm *prize = RushUserPrizeFormIfMade();
        if (!prize || !prize->Visible())
            return;
        // Everything the test checks is read before the click, while the dialog still stands. The
        // expectations come later, outside the modal loop.
        repeat = prize->RepeatButton->Visible();
        next = prize->NextButton->Visible();
        url = prize->PrizeUrl();
        prize->ButtonClick(prize->NextButton);
    });
    PushResult(true, 1, 0);
    // Two requests: the first from SeatOn, the second from the dialog's next button.
    ASSERT_TRUE(PumpUntil([&] { return QueuedLevels().size() == 2; })) << Shown();
    EXPECT_EQ(QueuedLevels().back(), Level2);
    EXPECT_TRUE(repeat);
    EXPECT_TRUE(next);
    // The prize page's parameter is the web code, percent-encoded.
    const size_t q = url.find("?Param=");
    ASSERT_NE(q, std::string::npos) << url;
    // 7 is the length of \"?Param=\", so the first check wants at least one character after it and
    // the second wants only characters that percent-encoding leaves in a URL.
    EXPECT_GT(url.size(), q + 7);
    EXPECT_EQ(url.find_first_not_of("0123456789ABCDEFabcdef%-_.~", q + 7), std::string::npos) << url;
    EXPECT_EQ(TileState(0), 0);
    EXPECT_FALSE(RushUserFailedFormIfMade() && RushUserFailedFormIfMade()->ShowPending());
}

// No hook is set here, so the dialogs are examined while they wait to show and are never answered
// by a click.
TEST_F(RushResults, TheResultPicksTheDialogAndItsButtons)
{
    struct
    {
        const char *Name;
        bool Passed;
        uint32_t Rank;
        int Level;
        // Levels count from 0, so 2 is the third and last, and -1 means no level. Going on takes a
        // pass with rank 1 and a following level; going back takes a failure above level index 0.
        bool Repeat, Other; // the next-level (prize) or first-level (failed) button
    } cases[] = {
        {"won level 1", true, 1, 0, true, true},
        {"second place never goes on", true, 2, 0, true, false},
        {"won the last level", true, 1, 2, true, false},
        {"won in no level", true, 1, -1, false, false},
        {"failed level 1: no way back to it", false, 0, 0, true, false},
        {"failed level 2", false, 0, 1, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The text differs per row, as in \"第1关未过\" for index 0 and \"第2关未过\" for index 1, so a
        // text left over from the previous failure would be noticed.
        PushResult(c.Passed, c.Rank, c.Level, SelfId, "第" + std::to_string(c.Level + 1) + "关未过");
        ASSERT_TRUE(PumpUntil([&] {
            if (c.Passed)
                return RushUserPrizeFormIfMade() && RushUserPrizeFormIfMade()->ShowPending();
            return RushUserFailedFormIfMade() && RushUserFailedFormIfMade()->ShowPending();
        }));
        EXPECT_EQ(int(Page->OwnState()), 1);
        EXPECT_EQ(Page->RaceCountLabel->Caption(), "9"); // the result's own record
        if (c.Passed) {
            TRushUserPrizeForm *prize = RushUserPrizeFormIfMade();
            EXPECT_EQ(prize->RepeatButton->Visible(), c.Repeat);
            EXPECT_EQ(prize->NextButton->Visible(), c.Other);
            // Ends the wait, so that ShowPending in the next row can only come from the next
            // result; several rows share the same form.
            prize->CloseResult();
        } else {
            TRushUserFailedForm *failed = RushUserFailedFormIfMade();
            EXPECT_EQ(failed->RepeatCurLevelButton->Visible(), c.Repeat);
            EXPECT_EQ(failed->GotoFirstLevelButton->Visible(), c.Other);
            EXPECT_EQ(failed->GotoFirstLevelButton->Caption(), "返回资格赛");
            EXPECT_EQ(failed->Text(), "第" + std::to_string(c.Level + 1) + "关未过");
            failed->CloseResult();
        }
    }
    // Another player's result changes nothing here.
    PushResult(true, 1, 0, OtherId);
    Barrier("另一位玩家的结果之后");
    // Both forms were made by the rows above, so they need no null check.
    EXPECT_FALSE(RushUserPrizeFormIfMade()->ShowPending());
    EXPECT_FALSE(RushUserFailedFormIfMade()->ShowPending());
}

TEST_F(RushResults, AFailedRaceGoesBackToTheFirstLevel)
{
    bool shown = false;
    ShowDialogsOnTurn([&] {
        TRushUserFailedForm *failed = RushUserFailedFormIfMade();
        if (!failed || !failed->Visible())
            return;
        shown = true;
        failed->GotoFirstLevelButtonClick(failed->GotoFirstLevelButton);
    });
    PushResult(false, 0, 1);
    // One request is enough here: this test never calls SeatOn, so the only entry comes from the
    // dialog's button.
    ASSERT_TRUE(PumpUntil([&] { return QueuedLevels().size() == 1; })) << Shown();
    EXPECT_TRUE(shown);
    EXPECT_EQ(QueuedLevels()[0], Level1);
}

// The dialogs live for the whole run; the page and its tiles do not. A
// dialog waiting to show, or showing, when the page goes is closed with it,
// and a click afterwards reaches no freed tile.
TEST_F(RushResults, TheDialogsOutliveThePage)
{
    // Waiting to show when the page closes: it never shows.
    PushResult(true, 1, 0);
    ASSERT_TRUE(PumpUntil([&] { return RushUserPrizeFormIfMade() && RushUserPrizeFormIfMade()->ShowPending(); }));
    ClosePage(RushMatchPageKind);
    ASSERT_TRUE(PumpUntil([&] { return Page == nullptr; }));
    bool shownLater = false;
    ShowDialogsOnTurn([&] {
        shownLater = true;
        // Should the dialog show after all, this closes it, and the test fails on shownLater
        // rather than hanging in the modal loop.
        RushUserPrizeFormIfMade()->ModalResult = mrCancel;
    });
    // Moved by hand, because the hook advances the clock only for a dialog that is still pending.
    Rig->Clock.Advance(100);
    // The condition is never true, so this just pumps for its whole limit and the result is of no
    // interest.
    PumpUntil([] { return false; }, 20);
    EXPECT_FALSE(shownLater);
    EXPECT_FALSE(RushUserPrizeFormIfMade()->ShowPending());

    // Showing when the page closes: it closes with the page.
    MakePage();
    EnterHall();
    bool closedUnder = false;
    ShowDialogsOnTurn([&] {
        // The callback returns each turn while the dialog stands, but the page may be closed only
        // once.
        if (!closedUnder && Page) {
            closedUnder = true;
            ClosePage(RushMatchPageKind);
        }
    });
    PushResult(false, 0, 1);
    ASSERT_TRUE(PumpUntil([&] { return closedUnder && Page == nullptr; })) << Shown();
    ASSERT_TRUE(PumpUntil([&] { return !RushUserFailedFormIfMade()->Visible(); }));

    // Shown again later and clicked: there is no page, nothing is entered.
    const size_t queued = Rig->Server.Received(zu::TRushEnterQueuePacket::Command).size();
    int clicks = 0;
    ShowDialogsOnTurn([&] {
        TRushUserFailedForm *failed = RushUserFailedFormIfMade();
        // clicks grows on each visible turn, yet only the first one presses the button.
        if (failed->Visible() && clicks++ == 0)
            failed->RepeatCurLevelButtonClick(failed->RepeatCurLevelButton);
    });
    // Shown directly, without the delay a result goes through. The call returns once the hook's
    // click has closed the dialog, so the hook must already be in place.
    RushUserFailedFormIfMade()->ShowModal();
    ASSERT_TRUE(PumpUntil([&] { return clicks > 0 && !RushUserFailedFormIfMade()->Visible(); }));
    EXPECT_EQ(Rig->Server.Received(zu::TRushEnterQueuePacket::Command).size(), queued);
}

TEST_F(RushResults, ScoresAreCopiedAndRelayedOnlyToTheOwnTable)
{
    SeatOn(0);
    auto record = [](uint32_t Id, int64_t Beans, int64_t Value, uint32_t Wins) {
        // A record is 56 bytes, little-endian: the user id at 0, the beans at 8, the game value at
        // 16 and three 32-bit counters at 40, 44 and 48. The rest stays zero.
        std::vector<uint8_t> r(56, 0);
        auto put64 = [&](size_t At, int64_t V) {
            // Lowest byte first: 12345 is 0x3039, so the bytes are 39, 30 and then six zeros.
            for (int k = 0; k < 8; ++k)
                r[At + size_t(k)] = uint8_t(uint64_t(V) >> (8 * k));
        };
        put64(0, Id);
        put64(8, Beans);
        put64(16, Value);
        for (int k = 0; k < 3; ++k)
            for (int b = 0; b < 4; ++b)
                r[40 + size_t(4 * k + b)] = uint8_t((Wins + uint32_t(k)) >> (8 * b));
        return r;
    };
    auto push = [&](uint32_t Table, int64_t Beans) {
        std::vector<uint8_t> all = record(SelfId, Beans, 678, 11);
        const std::vector<uint8_t> stranger = record(99999, 5, 5, 5);
        all.insert(all.end(), stranger.begin(), stranger.end());
        ASSERT_TRUE(
            Push(kit::MakeOut<zu::TRushScoreReportNotifyPacket>([&](zu::TRushScoreReportNotifyPacket &P) {
                P.Reports = all;
                P.Value2 = 1;
                P.Value3 = Table;
            })));
        // The own beans tell that the report was handled, so each call needs an amount different
        // from the one before.
        ASSERT_TRUE(PumpUntil([&] { return Own().ExpUserInfo.BaseUserInfo.GameBeans == Beans; }));
    };
    push(40, 12345);
    EXPECT_EQ(Own().GameValue, 678);
    EXPECT_EQ(Own().GameCounters[0], 11u);
    EXPECT_EQ(Own().GameCounters[1], 12u);
    EXPECT_EQ(Own().GameCounters[2], 13u);
    EXPECT_EQ(Page->Users().size(), 2u); // the stranger's record is skipped
    // The game counts both records, the stranger's included, although the page skips that one for
    // its own users.
    ASSERT_TRUE(PumpUntil([&] { return GameValue("ScoreCount") == "2"; }));
    EXPECT_EQ(GameValue("FirstScore"), "678");
    // Another table's report still updates the users, but is not relayed.
    push(41, 222);
    Barrier("另一桌之后");
    EXPECT_EQ(GameValue("FirstScore"), "678");
}

TEST_F(RushResults, PluginDataReachesOnlyTheOwnTablesGame)
{
    SeatOn(0);
    auto push = [&](uint32_t Table, const std::string &Text) {
        std::vector<uint8_t> payload;
        plugkit::AddU32(payload, OtherId);
        plugkit::AddU32(payload, 0);
        payload.push_back('I');
        payload.insert(payload.end(), Text.begin(), Text.end());
        ASSERT_TRUE(Push(kit::MakeOut<zu::TRushPluginDataPacket>([&](zu::TRushPluginDataPacket &P) {
            P.Value1 = Table;
            P.Value2 = OtherId;
            P.Payload = payload;
        })));
    };
    push(40, "own table");
    ASSERT_TRUE(PumpUntil([&] { return GameValue("LastGameText") == "own table"; }));
    push(41, "other table");
    Barrier("数据之后");
    EXPECT_EQ(GameValue("LastGameText"), "own table");
}

TEST_F(RushResults, BroadcastsAreShownAndRelayedByKind)
{
    SeatOn(0);
    struct
    {
        uint32_t Kind;
        const char *Text;
        // Kinds 4000 and 4001 are shown, 4002 is not. The filter works on the text first: \"你是笨蛋\"
        // appears as \"你是*\", and the game gets that filtered form too.
        const char *Shown; // empty: neither shown nor relayed
    } cases[] = {
        {4001, "今晚八点决赛", "今晚八点决赛"},
        {4000, "你是笨蛋", "你是*"},
        {4002, "系统维护", ""},
        {4001, "出售外挂", ""}, // the filter blocks it whole
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        // For a row that must not be relayed, the game has to keep the text of the row before it.
        const std::string before = GameValue("LastGameText");
        ASSERT_TRUE(Push(kit::MakeOut<zu::TRushBroadcastNotifyPacket>([&](zu::TRushBroadcastNotifyPacket &P) {
            P.Value1 = OtherId;
            P.Value2 = c.Kind;
            P.Text = c.Text;
        })));
        // Numbered, so that each row waits for a line of its own and not for one already in the
        // notices.
        Barrier("第" + std::to_string(++n) + "条之后");
        const std::string shown = c.Shown;
        if (shown.empty()) {
            EXPECT_EQ(Page->NoticeText().find(c.Text), std::string::npos);
            EXPECT_EQ(GameValue("LastGameText"), before);
        } else {
            EXPECT_NE(Page->NoticeText().find(shown), std::string::npos) << kit::Utf8(Page->NoticeText());
            EXPECT_TRUE(PumpUntil([&] { return GameValue("LastGameText") == "【小喇叭广播】" + shown; }))
                << kit::Utf8(GameValue("LastGameText"));
        }
    }
}

// Without the horn's sign picture the line is left out, quietly: the
// network event goes on, the game still hears the broadcast.
TEST_F(RushResults, AMissingHornPictureDropsTheLineOnly)
{
    SeatOn(0);
    GiveHornSign(false);
    plugkit::TLogCapture log;
    ASSERT_TRUE(Push(kit::MakeOut<zu::TRushBroadcastNotifyPacket>([&](zu::TRushBroadcastNotifyPacket &P) {
        P.Value1 = OtherId;
        P.Value2 = 4001;
        P.Text = "无图广播";
    })));
    // The relay to the game is the sign that the broadcast was handled; the chat line after it
    // shows that notices are still written.
    ASSERT_TRUE(PumpUntil([&] { return GameValue("LastGameText") == "【小喇叭广播】无图广播"; }));
    Barrier("之后的聊天");
    EXPECT_EQ(Page->NoticeText().find("无图广播"), std::string::npos);
    EXPECT_TRUE(log.Has("PicError"));
    EXPECT_TRUE(Page->Opened());
}

TEST_F(RushResults, ChatNoticesAreWrittenAsNotices)
{
    Barrier("比赛即将开始");
    // The server sent the text without the mark, so the page must have put it in front.
    EXPECT_NE(Page->NoticeText().find("※ 比赛即将开始"), std::string::npos);
}

TEST_F(RushResults, TheAnswerToTheOwnBroadcast)
{
    int32_t result = 0;
    // The handler holds result by reference, so each row sets the server's next answer just by
    // assigning it before sending.
    Rig->Server.On(zu::TRushBroadcastPacket::Command, [&](const kit::TReceived &) {
        std::vector<kit::TOutPacket> out;
        out.push_back(kit::MakeOut<zu::TRushBroadcastAckPacket>([&](zu::TRushBroadcastAckPacket &P) {
            P.Result = result;
            P.Message = result ? "游戏豆不足<5000" : "";
            P.GameBeans = 1200;
        }));
        return out;
    });
    struct
    {
        int32_t Result;
        int Answer;
        const char *Message;
        size_t Exchanges;
    } cases[] = {
        {0, mrOk, "发送成功", 0},
        {211, mrNo, "游戏豆不足<5000\r\r是否兑换或领取游戏豆？", 0},
        {211, mrYes, "游戏豆不足<5000\r\r是否兑换或领取游戏豆？", 1},
        {300, mrOk, "发送失败，原因：游戏豆不足<5000", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Result);
        result = c.Result;
        BoxAnswer = c.Answer;
        Messages.clear();
        Exchanges.clear();
        Rig->Business().SendRushBroadcast(SelfId, 4001, "大家好");
        ASSERT_TRUE(PumpUntil([&] { return HasMessage(c.Message); })) << Shown();
        // The exchange dialog opens only after the question is answered, so some further pumping
        // follows before the count.
        PumpUntil([] { return false; }, 10);
        ASSERT_EQ(Exchanges.size(), c.Exchanges);
        if (c.Exchanges) {
            EXPECT_EQ(Exchanges[0].first, 1);
            // The 5000 comes from the server's \"<5000\", and the dialog is asked for what is
            // lacking: a balance of 1200 would make it 3800.
            EXPECT_EQ(Exchanges[0].second, 5000 - Rig->Business().SelfInfo->BaseUserInfo.GameBeans);
        }
    }
    // The exchange dialog opened for the page goes with it, once.
    EXPECT_EQ(ExchangeCloses, 0);
    Page->CloseFrame();
    EXPECT_EQ(ExchangeCloses, 1);
    Page->CloseFrame();
    EXPECT_EQ(ExchangeCloses, 1);
}

// A page that opened no exchange dialog leaves the player's own alone.
TEST_F(RushResults, APageThatOpenedNoExchangeDialogClosesNone)
{
    Page->CloseFrame();
    EXPECT_EQ(ExchangeCloses, 0);
}

TEST_F(RushResults, TheSmallHornWaitsForTheGameToEnd)
{
    // No game: the horn dialog opens in the rush mode with the balance.
    Rig->Business().SelfInfo->BaseUserInfo.GameBeans = 8800;
    int mode = -1;
    int64_t balance = -1;
    OnTurn = [&] {
        TSmallHornFrm *horn = SmallHornForm();
        // ModalResult is still 0 until the hook answers, so the values are read once, from the
        // open dialog.
        if (horn && horn->Visible() && horn->ModalResult == 0) {
            mode = horn->Mode;
            balance = horn->Balance;
            horn->ModalResult = mrCancel;
        }
    };
    // Returns only after the hook has cancelled the dialog, so the values can be checked without
    // pumping.
    Page->SmallHornButtonClick(Page->SmallHornButton);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(balance, 8800);
    // While the game runs only the notice shows.
    SeatOn(0);
    // Back to the value no dialog sets, so that -1 after the click proves the horn dialog stayed
    // shut.
    mode = -1;
    Messages.clear();
    Page->SmallHornButtonClick(Page->SmallHornButton);
    EXPECT_EQ(mode, -1);
    EXPECT_TRUE(HasMessage("请先退出游戏再使用小喇叭！")) << Shown();
}

} // namespace
