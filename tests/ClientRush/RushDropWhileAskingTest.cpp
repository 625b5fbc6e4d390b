// The rush pages' questions asked through the real mouse (a click on the
// exit button, a click on a level tile's enter button, a click on the quick
// rush's lost-round popup's ready button) while the rush server
// drops the connection: the page closes while the question stands and is
// released as the main window releases a closed page. It stays whole until
// the question's loop and the click under it have returned, is freed right
// after, and the answer does nothing to it (the sanitizers see any read of a
// freed control).
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "PageDrops.h"
#include "QuickRushMatchFra.h"
#include "QuickRushUserFailedFrm.h"
#include "RecordingLauncher.h"
#include "RushKit.h"
#include "RushSelectEnterCaseFrm.h"
#include "WebRushMatchFra.h"
#include "ZuPubUtils.h"
#include "win/WinFiles.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace rushtest;

namespace {

enum TDropPage { dpRush, dpQuick, dpWeb };

enum TDropAsk {
    daExit,       // the exit button's question
    daEntry,      // the first tile's entry question (a level with no entry case)
    daLeaveQueue, // the tile of the level the player queues in: leaving
    daSignUp,     // the first tile, the queue refused: not signed up
    daPopupReady, // the quick rush's lost-round popup: its ready button,
                  // the queue refused: not signed up
};

struct TRushDropRow
{
    const char *Name;
    TDropPage Kind;
    TDropAsk Ask;
    const char *Question; // a piece of its text
    int Answer;
};

const TRushDropRow RushDropRows[] = {
    {"ExitYes", dpRush, daExit, "您真的要退出闯关赛吗？", mrYes},
    {"ExitNo", dpRush, daExit, "您真的要退出闯关赛吗？", mrNo},
    {"EntryYes", dpRush, daEntry, "不消耗任何物品", mrYes},
    {"EntryNo", dpRush, daEntry, "不消耗任何物品", mrNo},
    {"LeaveQueueOk", dpRush, daLeaveQueue, "真的要离开吗?", mrOk},
    {"LeaveQueueCancel", dpRush, daLeaveQueue, "真的要离开吗?", mrCancel},
    {"SignUpYes", dpRush, daSignUp, "现在是否报名？", mrYes},
    {"SignUpNo", dpRush, daSignUp, "现在是否报名？", mrNo},
    {"QuickExitYes", dpQuick, daExit, "您真的要退出闯关赛吗？", mrYes},
    {"QuickExitNo", dpQuick, daExit, "您真的要退出闯关赛吗？", mrNo},
    {"QuickLostRoundReadySignUpYes", dpQuick, daPopupReady, "现在是否报名？", mrYes},
    {"QuickLostRoundReadySignUpNo", dpQuick, daPopupReady, "现在是否报名？", mrNo},
    {"WebExitYes", dpWeb, daExit, "您真的要退出闯关赛吗？", mrYes},
    {"WebExitNo", dpWeb, daExit, "您真的要退出闯关赛吗？", mrNo},
};

class RushDropWhileAsking : public QuickRushFixture, public ::testing::WithParamInterface<TRushDropRow>
{
protected:
    void SetUp() override
    {
        QuickRushFixture::SetUp();
        WriteRushPictures();
        std::ofstream(Rig->Dir.File("Urls.ini"), std::ios::binary)
            << "[URL]\nSignUp=http://127.0.0.1:18080/SignUp.html\n";
        switch (GetParam().Kind) {
        case dpRush:
            break;
        case dpQuick:
            WriteIntroPage("QuickRush\\Match31.html");
            PageMaker = [](TComponent *Owner) { return CreateForm<TQuickRushMatchFrame>(Owner); };
            ReleasedKind = pkQuickRushMatch;
            break;
        case dpWeb:
            WriteIntroPage("WebRush\\Match31.html");
            PageMaker = [](TComponent *Owner) { return CreateForm<TWebRushMatchFrame>(Owner); };
            ReleasedKind = pkWebRushMatch;
            break;
        }
    }

    size_t Sent(uint32_t Command) { return Rig->Server.Received(Command).size(); }

    // The quick rush popups' background and buttons in the test
    // installation, and the popups shown as the program shows them.
    void ShowPopups()
    {
        auto write = [](const std::string &File, int Width, int Height) {
            const std::string file = win::ToNativePath(zu::GetAppPath("Skin\\QuickRush\\") + File);
            std::filesystem::create_directories(std::filesystem::path(file).parent_path());
            ASSERT_TRUE(kit::WritePng(file, win::TSurface(Width, Height))) << file;
        };
        write("FailedBack.png", 420, 300);
        for (const char *button : {"BtnGiveup", "BtnReady"})
            for (int i = 0; i < 4; ++i)
                write(std::string(button) + "\\0" + std::to_string(i) + ".png", 60, 24);
        SetQuickRushPopupShow(nullptr);
    }

    // The middle of a part of the control, on the screen.
    static TPoint Middle(TControl *C, int X, int Y, int W, int H)
    {
        return C->ClientToScreen(TPoint{X + W / 2, Y + H / 2});
    }
};

TEST_P(RushDropWhileAsking, ThePageGoesOnlyAfterTheQuestionAndTheAnswerDoesNothing)
{
    const TRushDropRow &row = GetParam();
    kit::RecordingLauncher launcher;
    ReleaseClosedPages = true;
    MakePage();
    EnterHall();
    Form->Update();
    TControl *target = nullptr;
    TPoint at;
    if (row.Ask == daPopupReady) {
        ShowPopups();
        target = Page; // (the popup is the hall's, not the page's)
        at = Middle(Page, 0, 0, 100, 100);
    } else if (row.Ask == daExit) {
        TZRBPictureButton *exit = Page->ExitButton;
        ASSERT_GT(exit->Width(), 0) << "the exit button has its picture";
        target = exit;
        at = Middle(exit, 0, 0, exit->Width(), exit->Height());
    } else {
        TZRBRushLevelControl *tile = Page->LevelTile(0);
        ASSERT_TRUE(tile);
        ASSERT_GT(tile->Width(), 0) << "the tile has its picture";
        target = tile;
        // the enter button's place on the tile (its picture is 60 x 24)
        at = Middle(tile, 12, 113, 60, 24);
    }
    if (row.Ask == daEntry)
        SetRushEnterCaseChooser({}); // the real question
    if (row.Ask == daLeaveQueue) {
        win::InputClick(at.X, at.Y);
        ASSERT_TRUE(PumpUntil([&] { return Page->OwnState() == rsQueued; })) << Shown();
        Form->Update();
    }
    if (row.Ask == daPopupReady) {
        // queued on the first level, the round lost: the popup comes
        ClickLevel(0);
        ASSERT_TRUE(PumpUntil([&] { return Page->OwnState() == rsQueued; })) << Messages.size() << " boxes";
    }
    if (row.Ask == daSignUp || row.Ask == daPopupReady) {
        Script.EnterQueueResult = 208;
        Script.EnterQueueMessage = "您还没有报名";
    }
    const TTracker page(Page), targetAlive(target);
    const size_t closes = ClosedPages.size(), links = launcher.Calls.size();
    size_t closesAtAnswer = 0, queuesAtAnswer = 0, leavesAtAnswer = 0;
    // boxes are answered only once the page closed
    LeaveInfoBoxes = true;
    BoxAnswer = 0;
    bool readyClicked = false;
    kit::TDropWhileAsking watch{
        .Question = row.Question,
        .Drop = [&] { DropRushConnection(); },
        // (a closing page lets its tiles go at once: the tile's click and
        // the dispatch under it must not touch the tile again)
        .Whole = [&] { return page.Exists() && (row.Ask != daExit || targetAlive.Exists()); },
        // (a page that never closes is answered all the same, and fails below)
        .Closed = [&] { return Closed(ReleasedKind); },
        .Answer =
            [&] {
                closesAtAnswer = ClosedPages.size();
                queuesAtAnswer = Sent(zu::TRushEnterQueuePacket::Command);
                leavesAtAnswer = Sent(zu::TRushLeaveQueuePacket::Command);
                BoxAnswer = row.Answer;
                LeaveInfoBoxes = false;
            },
    };
    OnTurn = [&] {
        if (row.Ask == daPopupReady && !readyClicked && GetQuickRushUserFailedForm()->Visible()) {
            // the popup's own loop runs: the player clicks its ready button
            TControl *ready = GetQuickRushUserFailedForm()->BtnReady;
            const TPoint p = ready->ClientToScreen(TPoint{ready->Width() / 2, ready->Height() / 2});
            win::InputClick(p.X, p.Y);
            readyClicked = true;
            return;
        }
        if (row.Ask == daPopupReady && !readyClicked) {
            Rig->Clock.Advance(10); // the popup shows on its timer
            return;
        }
        // the page's connection check finds the drop in its time
        if (watch.Dropped)
            Rig->Clock.Advance(200);
        watch.Turn();
    };
    if (row.Ask == daPopupReady)
        ASSERT_TRUE(Push(kit::MakeOut<zu::TRushRaceResult2NotifyPacket>([&](zu::TRushRaceResult2NotifyPacket &P) {
            P.Value1 = Level1;
            P.Value4 = 2;
            P.Value5 = 120;
            P.User = RushUser(SelfId, "demo", 3, 0);
            P.User.Passed = 0;
            P.User.Rank = 2;
        })));
    else
        win::InputClick(at.X, at.Y);
    ASSERT_TRUE(PumpUntil([&] { return watch.Answered && page.Deleted(); })) << Messages.size() << " boxes";
    Pass(1000);
    OnTurn = nullptr;

    watch.Expect();
    EXPECT_GT(closesAtAnswer, closes);
    EXPECT_EQ(Page, nullptr);
    // the answer did nothing to the page that went: no request, no second
    // close, no sign-up link
    EXPECT_EQ(Sent(zu::TRushEnterQueuePacket::Command), queuesAtAnswer);
    EXPECT_EQ(Sent(zu::TRushLeaveQueuePacket::Command), leavesAtAnswer);
    EXPECT_EQ(ClosedPages.size(), closesAtAnswer);
    EXPECT_EQ(launcher.Calls.size(), links);
    if (row.Ask == daPopupReady) {
        EXPECT_TRUE(readyClicked);
    }
    // the form still answers the mouse where the page was
    win::InputClick(at.X, at.Y);
    Pass(500);
}

INSTANTIATE_TEST_SUITE_P(Table, RushDropWhileAsking, ::testing::ValuesIn(RushDropRows),
                         [](const ::testing::TestParamInfo<TRushDropRow> &I) { return std::string(I.param.Name); });

} // namespace
