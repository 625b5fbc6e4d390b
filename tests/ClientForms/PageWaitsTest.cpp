// The waits a page starts end with the page: the client's boxes, its input
// question, a dialog the page opens and a box that dialog opens in turn,
// and the platform's boxes, each run inside a wait of the page, answer as
// Cancel (No where the box has No) when the page closes, and what the page
// shows as it goes stands in front with the keyboard focus. Loops that ran
// before the page's wait, and the waits of other pages and of no page (the
// tray's exit question), under the page's or over it, are left alone.
//
// And the boxes a page shows together without waiting for them (a room's
// entry) come one at a time: the next shows once the one before it is gone.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FormsKit.h"
#include "InputFrm.h"
#include "MsgBox.h"
#include "win/WinDialogs.h"
#include "win/WinUser.h"

using namespace vcl;
using namespace formstest;

namespace {

constexpr TMsgDlgButtons WaitYes = 1u << mbYes;
constexpr TMsgDlgButtons WaitNo = 1u << mbNo;

class PageWaits : public FormsFixture
{
protected:
    void TearDown() override
    {
        for (int i = Screen->FormCount() - 1; i >= 0; --i)
            if (auto *f = dynamic_cast<TMessageInfoForm *>(Screen->Forms(i)))
                delete f;
        Page.reset();
        Other.reset();
        FormsFixture::TearDown();
    }

    // Whether a form of class T stands unanswered.
    template <class T> bool Standing()
    {
        for (int i = Screen->FormCount() - 1; i >= 0; --i)
            if (auto *f = dynamic_cast<T *>(Screen->Forms(i)); f && f->Visible() && f->ModalResult == mrNone)
                return true;
        return false;
    }

    // Whether any form is in a modal loop.
    bool AnyModal()
    {
        for (int i = Screen->FormCount() - 1; i >= 0; --i)
            if (Screen->Forms(i)->FormState() & fsModal)
                return true;
        return false;
    }

    // The two pages: any component stands for one.
    std::unique_ptr<TComponent> Page = std::make_unique<TComponent>(nullptr);
    std::unique_ptr<TComponent> Other = std::make_unique<TComponent>(nullptr);
};

struct TPageWaitRow
{
    const char *Name;
    // Starts the wait inside the page's TPageWait; what it answered.
    std::function<int(TComponent *Page)> Run;
    // True once the wait stands.
    std::function<bool()> Stands;
    int Expected;
};

TEST_F(PageWaits, EachKindOfWaitEndsWithItsPageAsCancelOrNo)
{
    bool ended = false;
    const TPageWaitRow rows[] = {
        {"a question", [](TComponent *P) {
             const TPageWait wait(P);
             return ShowMessageDlg(nullptr, "是否退出？", mtConfirmation, WaitYes | WaitNo, 0, 0);
         },
         [&] { return Standing<TMessageForm>(); }, mrNo},
        {"a question counting down", [](TComponent *P) {
             const TPageWait wait(P);
             return ShowMessageDlg(nullptr, "是否兑换？", mtInformation, WaitYes | WaitNo, 1, 5);
         },
         [&] { return Standing<TMessageForm>(); }, mrNo},
        {"a note", [](TComponent *P) {
             const TPageWait wait(P);
             return ShowInfoDlg("您正在游戏中，请先退出游戏。", 0);
         },
         [&] { return Standing<TMessageForm>(); }, mrCancel},
        {"the password question", [](TComponent *P) {
             const TPageWait wait(P);
             std::string password = "kept";
             const bool ok = InputQueryEx("提示信息", "需要密码", password, true, false, 0);
             return ok ? 1 : password == "kept" ? 0 : 2;
         },
         [&] { return Standing<TInputForm>(); }, 0},
        {"a dialog of the page", [](TComponent *P) {
             std::unique_ptr<TForm> dialog(CreateForm<TForm>(Application));
             dialog->SetCaption("规则设置");
             const TPageWait wait(P);
             return dialog->ShowModal();
         },
         [&] { return Standing<TForm>(); }, mrCancel},
    };
    for (const TPageWaitRow &row : rows) {
        SCOPED_TRACE(row.Name);
        ended = false;
        const int answer = WhileIdle([&] { return row.Run(Page.get()); },
                                     [&] {
                                         if (!ended && row.Stands()) {
                                             ended = true;
                                             EndPageWaits(Page.get());
                                         }
                                     });
        EXPECT_TRUE(ended);
        EXPECT_EQ(answer, row.Expected);
        EXPECT_FALSE(Application->Terminated()) << "the wait ran out of turns instead";
        EXPECT_FALSE(AnyModal());
        EXPECT_FALSE(Standing<TMessageForm>());
        EXPECT_FALSE(Standing<TInputForm>());
        EXPECT_EQ(win::GetActiveDialog(), nullptr);
        EXPECT_FALSE(PageWaitStands(Page.get()));
    }
}

TEST_F(PageWaits, APlatformBoxEndsWithItsPage)
{
    // The platform's box runs a loop of its own, without idle turns: the
    // page closes from a message that loop serves.
    bool ended = false, stood = false, stayed = false;
    Posted.Later([&] {
        stood = win::GetActiveDialog() != nullptr;
        ended = true;
        EndPageWaits(Page.get());
    });
    // a box that stayed would wait for ever: the end of the run ends it
    Posted.Later([&] {
        if (win::GetActiveDialog() && win::IsWindow(win::GetActiveDialog())) {
            stayed = true;
            win::PostQuitMessage(0);
        }
    });
    const TPageWait wait(Page.get());
    const int answer = win::MessageBoxA(nullptr, "Sure?", "Caption", win::MB_OKCANCEL);
    if (stayed) {
        win::MSG m;
        while (win::PeekMessageA(&m, nullptr, win::WM_QUIT, win::WM_QUIT, win::PM_REMOVE)) {
        }
    }
    EXPECT_TRUE(stood);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(stayed);
    EXPECT_TRUE(wait.Ended());
    EXPECT_EQ(answer, win::IDCANCEL);
    EXPECT_EQ(win::GetActiveDialog(), nullptr);
}

TEST_F(PageWaits, ADialogOfThePageAndTheBoxItOpenedEndTogether)
{
    // The small horn opened from the page, and its own box over it.
    std::unique_ptr<TForm> horn(CreateForm<TForm>(Application));
    horn->SetCaption("小喇叭");
    int boxAnswer = -1;
    bool opened = false, ended = false;
    const int hornAnswer = WhileIdle(
        [&] {
            const TPageWait wait(Page.get());
            return horn->ShowModal();
        },
        [&] {
            if (!opened && horn->Visible()) {
                opened = true;
                // the dialog's own box: no wait of the page around it
                boxAnswer = ShowMessageDlg(horn.get(), "发送内容不能为空！", mtInformation, WaitYes | WaitNo, 0, 0);
            } else if (opened && !ended && Standing<TMessageForm>()) {
                ended = true;
                EndPageWaits(Page.get());
            }
        });
    EXPECT_TRUE(ended);
    EXPECT_FALSE(Application->Terminated()) << "the waits ran out of turns instead";
    EXPECT_EQ(boxAnswer, mrNo);
    EXPECT_EQ(hornAnswer, mrCancel);
    EXPECT_FALSE(horn->Visible());
    EXPECT_FALSE(AnyModal());
    EXPECT_FALSE(Standing<TMessageForm>());
}

TEST_F(PageWaits, LoopsBeforeThePageWaitAndOtherPagesWaitsStay)
{
    // The settings dialog of the main window stands; the page asks over it.
    std::unique_ptr<TForm> settings(CreateForm<TForm>(Application));
    settings->SetCaption("系统设置");
    int question = -1, otherQuestion = -1;
    bool asked = false, ended = false, otherAsked = false;
    const int settingsAnswer = WhileIdle(
        [&] { return settings->ShowModal(); },
        [&] {
            if (!asked && settings->Visible()) {
                asked = true;
                const TPageWait wait(Page.get());
                question = ShowMessageDlg(nullptr, "是否退出？", mtConfirmation, WaitYes | WaitNo, 0, 0);
                return;
            }
            if (asked && !ended && question == -1 && !otherAsked) {
                // another page's question over the page's
                otherAsked = true;
                const TPageWait wait(Other.get());
                otherQuestion = ShowMessageDlg(nullptr, "房间已满员", mtConfirmation, WaitYes | WaitNo, 0, 0);
                return;
            }
            if (otherAsked && !ended && otherQuestion == -1) {
                // the other page closes: its question goes, the page's stays
                ended = true;
                EndPageWaits(Other.get());
                return;
            }
            if (ended && question == -1 && Standing<TMessageForm>()) {
                EXPECT_TRUE(PageWaitStands(Page.get()));
                Showing<TMessageForm>()->ModalResult = mrYes; // the player answers
                return;
            }
            if (question != -1 && settings->Visible() && settings->ModalResult == mrNone)
                settings->ModalResult = mrOk;
        });
    EXPECT_EQ(otherQuestion, mrNo);
    EXPECT_EQ(question, mrYes) << "the page's question waited for the player";
    EXPECT_EQ(settingsAnswer, mrOk) << "the dialog that stood before the page's wait stayed";
}

// A wait that is not the page's, opened over the page's question (the
// player opens it from the tray while the question stands; another page
// asks from its own connection's message) or standing under it (the page
// asks over it). The page closes while both stand: only the page's question
// ends, at once as far as the screen goes; the other stays and returns what
// the player answers.
struct TUnrelatedWaitRow
{
    const char *Name;
    // Runs the other wait (Other: the other page); what it answered.
    std::function<int(TComponent *Other)> Ask;
    // Its window while it stands unanswered, else null.
    std::function<win::HWND()> Standing;
    // The player's answer to it, and what it returns then.
    std::function<void(win::HWND)> Answer;
    int Expected;
    // Over the page's question; else the page asks over it.
    bool Over;
};

// The client's box with Text that stands unanswered.
TMessageForm *BoxSaying(const std::string &Text)
{
    for (int i = Screen->FormCount() - 1; i >= 0; --i)
        if (auto *b = dynamic_cast<TMessageForm *>(Screen->Forms(i));
            b && b->Visible() && b->ModalResult == mrNone && b->Message->Caption() == Text)
            return b;
    return nullptr;
}

win::HWND BoxWindow(const std::string &Text)
{
    TMessageForm *box = BoxSaying(Text);
    return box ? box->Handle() : nullptr;
}

// The form captioned Caption in a modal loop, unanswered.
TCustomForm *DialogCaptioned(const std::string &Caption)
{
    for (int i = Screen->FormCount() - 1; i >= 0; --i)
        if (TCustomForm *f = Screen->Forms(i);
            (f->FormState() & fsModal) && f->Visible() && f->ModalResult == mrNone && f->Caption() == Caption)
            return f;
    return nullptr;
}

void AnswerForm(win::HWND Wnd, int Answer)
{
    if (auto *f = dynamic_cast<TCustomForm *>(FindControl(Wnd)))
        f->ModalResult = Answer;
}

const char *const PageQuestion = "您真的要退出闯关赛吗？";
const char *const TrayQuestion = "确实要退出平台?";
const char *const OtherQuestion = "房间已满员，是否旁观？";

std::vector<TUnrelatedWaitRow> UnrelatedWaitRows()
{
    const auto trayExit = [](TComponent *) {
        const TPageWait wait(nullptr);
        return ShowMessageDlg(nullptr, TrayQuestion, mtConfirmation, WaitYes | WaitNo, 1, 0);
    };
    const auto otherPage = [](TComponent *Other) {
        const TPageWait wait(Other);
        return ShowMessageDlg(nullptr, OtherQuestion, mtConfirmation, WaitYes | WaitNo, 0, 0);
    };
    const auto bossKey = [](TComponent *) {
        std::unique_ptr<TForm> dialog(CreateForm<TForm>(Application));
        dialog->SetCaption("老板键");
        const TPageWait wait(nullptr);
        return dialog->ShowModal();
    };
    const auto platformBox = [](TComponent *) {
        const TPageWait wait(nullptr);
        return win::MessageBoxA(nullptr, "Quit?", "Caption", win::MB_YESNO);
    };
    const auto yes = [](win::HWND W) { AnswerForm(W, mrYes); };
    const auto ok = [](win::HWND W) { AnswerForm(W, mrOk); };
    // the platform's box hears Return on its default button, Yes
    const auto returnKey = [](win::HWND W) { win::PostMessageA(W, win::WM_KEYDOWN, win::VK_RETURN, 0); };
    const auto tray = [] { return BoxWindow(TrayQuestion); };
    const auto other = [] { return BoxWindow(OtherQuestion); };
    const auto boss = [] {
        TCustomForm *f = DialogCaptioned("老板键");
        return f ? f->Handle() : nullptr;
    };
    const auto platform = [] { return win::GetActiveDialog(); };
    std::vector<TUnrelatedWaitRow> rows;
    for (bool over : {true, false}) {
        rows.push_back({over ? "TrayExitOverThePage" : "PageOverTrayExit", trayExit, tray, yes, mrYes, over});
        rows.push_back({over ? "OtherPageOverThePage" : "PageOverOtherPage", otherPage, other, yes, mrYes, over});
        rows.push_back({over ? "BossKeyDialogOverThePage" : "PageOverBossKeyDialog", bossKey, boss, ok, mrOk, over});
        rows.push_back({over ? "PlatformBoxOverThePage" : "PageOverPlatformBox", platformBox, platform, returnKey,
                        win::IDYES, over});
    }
    return rows;
}

TEST_F(PageWaits, ThePageClosingEndsItsOwnWaitsAndLeavesTheOthersToThePlayer)
{
    for (const TUnrelatedWaitRow &row : UnrelatedWaitRows()) {
        SCOPED_TRACE(row.Name);
        enum { Opening, Closing, Answering, Done } step = Opening;
        int pageAnswer = -1, otherAnswer = -1;
        bool pageEnded = false, pageGone = false, otherStayed = false, otherStoodOn = false, stuck = false;
        int turns = 0, closedAt = 0;
        const auto askPage = [&] {
            const TPageWait wait(Page.get());
            pageAnswer = ShowMessageDlg(nullptr, PageQuestion, mtConfirmation, WaitYes | WaitNo, 0, 0);
        };
        const auto askOther = [&] { otherAnswer = row.Ask(Other.get()); };
        // One turn of whichever loop runs: the idle turns of the client's,
        // posted calls in the platform box's (which has no idle turns).
        std::function<void()> turn = [&] {
            ++turns;
            if (step == Opening) {
                if (row.Over && BoxSaying(PageQuestion)) {
                    step = Closing;
                    Posted.Later(turn);
                    askOther();
                } else if (!row.Over && row.Standing()) {
                    step = Closing;
                    askPage();
                }
            } else if (step == Closing && BoxSaying(PageQuestion) && row.Standing()) {
                // both stand: the page's connection drops
                EndPageWaits(Page.get());
                pageEnded = BoxSaying(PageQuestion) == nullptr;
                otherStayed = row.Standing() != nullptr;
                closedAt = turns;
                step = Answering;
            } else if (step == Answering && turns > closedAt + 3) {
                // a few turns later the page's question is off the screen
                // and the other still waits; the player answers it
                pageGone = true;
                for (int i = 0; i < Screen->FormCount(); ++i)
                    if (auto *b = dynamic_cast<TMessageForm *>(Screen->Forms(i));
                        b && b->Visible() && b->Message->Caption() == PageQuestion)
                        pageGone = false;
                otherStoodOn = row.Standing() != nullptr;
                if (otherStoodOn)
                    row.Answer(row.Standing());
                step = Done;
            }
            if (win::HWND dialog = win::GetActiveDialog(); dialog && win::IsWindow(dialog)) {
                // the platform box's loop runs on posted calls; bounded
                if (turns > 150) {
                    stuck = true;
                    win::DestroyWindow(dialog);
                } else {
                    Posted.Later(turn);
                }
            }
        };
        if (row.Over) {
            WhileIdle([&] { return askPage(), 0; }, turn);
        } else {
            Posted.Later(turn);
            WhileIdle([&] { return askOther(), 0; }, turn);
        }
        EXPECT_FALSE(stuck);
        EXPECT_EQ(step, Done);
        EXPECT_TRUE(pageEnded) << "the page's question still waited for the player";
        EXPECT_TRUE(pageGone) << "the page's question stayed on the screen";
        EXPECT_TRUE(otherStayed) << "the other wait ended with the page";
        EXPECT_TRUE(otherStoodOn);
        EXPECT_EQ(pageAnswer, mrNo);
        EXPECT_EQ(otherAnswer, row.Expected) << "the player's answer";
        EXPECT_FALSE(Application->Terminated()) << "the waits ran out of turns instead";
        EXPECT_FALSE(AnyModal());
        EXPECT_EQ(win::GetActiveDialog(), nullptr);
        EXPECT_FALSE(PageWaitStands(Page.get()));
        if (Application->Terminated())
            break;
        Pump();
        Posted.Reset();
    }
}

TEST_F(PageWaits, TheMessageThePageLeavesStandsInFrontWithTheFocus)
{
    std::unique_ptr<TForm> main(CreateForm<TForm>(Application));
    main->SetBounds(50, 50, 600, 400);
    main->Show();
    Pump();
    bool ended = false;
    const int answer = WhileIdle(
        [&] {
            const TPageWait wait(Page.get());
            return ShowMessageDlg(main.get(), "您已经进入一个游戏房间，是否退出？", mtConfirmation, WaitYes | WaitNo, 0, 0);
        },
        [&] {
            if (ended || !Standing<TMessageForm>())
                return;
            ended = true;
            // the connection drops: the page closes and says so
            EndPageWaits(Page.get());
            ShowInfoMsgOwner(main.get(), "与对战服务器连接中断！ 请重新选择区域进入！", 0);
        });
    EXPECT_FALSE(Application->Terminated()) << "the wait ran out of turns instead";
    Pump();
    EXPECT_EQ(answer, mrNo);
    TMessageInfoForm *drop = Showing<TMessageInfoForm>();
    ASSERT_NE(drop, nullptr);
    EXPECT_FALSE(Standing<TMessageForm>());
    EXPECT_EQ(win::GetActiveWindow(), drop->Handle());
    const win::HWND focus = win::GetFocus();
    EXPECT_TRUE(focus == drop->Handle() || win::IsChild(drop->Handle(), focus));
}

TEST_F(PageWaits, WaitsEndOnlyOnceAndTellTheirCaller)
{
    // nothing stands: nothing to end
    EndPageWaits(Page.get());
    EndPageWaits(nullptr);
    bool ended = false;
    bool endedInside = false;
    WhileIdle(
        [&] {
            const TPageWait outer(Page.get());
            const TPageWait inner(Page.get());
            const int r = ShowMessageDlg(nullptr, "q", mtConfirmation, WaitYes | WaitNo, 0, 0);
            endedInside = outer.Ended() && inner.Ended();
            return r;
        },
        [&] {
            if (!ended && Standing<TMessageForm>()) {
                ended = true;
                EndPageWaits(Page.get());
                EndPageWaits(Page.get()); // the second close changes nothing
            }
        });
    EXPECT_TRUE(endedInside);
    // a wait begun after the close is a new one
    const TPageWait later(Page.get());
    EXPECT_FALSE(later.Ended());
    EXPECT_TRUE(PageWaitStands(Page.get()));
}

// ---------------------------------------------------------------- boxes one at a time

TEST_F(PageWaits, ThePageBoxesComeOneAtATime)
{
    TPageMessageBoxes boxes;
    boxes.ShowInTurn(nullptr, "欢迎来到练习房", 15);
    boxes.ShowInTurn(nullptr, "未找到相应的游戏房间图片文件，请重新下载游戏！", 0);
    Pump();
    auto shown = [&] {
        std::vector<std::string> texts;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto *f = dynamic_cast<TMessageInfoForm *>(Screen->Forms(i)); f && f->Visible())
                texts.push_back(f->Message->Caption());
        return texts;
    };
    ASSERT_EQ(shown(), std::vector<std::string>{"欢迎来到练习房"});
    TMessageInfoForm *welcome = Showing<TMessageInfoForm>();
    EXPECT_EQ(win::GetActiveWindow(), welcome->Handle());
    // the note counts down and goes; the next box shows in its place
    for (int i = 0; i < 16 && !shown().empty() && shown()[0] == "欢迎来到练习房"; ++i) {
        Clock.Advance(1000);
        Pump();
    }
    ASSERT_EQ(shown(), std::vector<std::string>{"未找到相应的游戏房间图片文件，请重新下载游戏！"});
    TMessageInfoForm *missing = Showing<TMessageInfoForm>();
    EXPECT_EQ(win::GetActiveWindow(), missing->Handle()) << "the box takes the keyboard";
    // a box the player closes lets the next one in at once
    boxes.ShowInTurn(nullptr, "third", 0);
    Pump();
    EXPECT_EQ(shown().size(), 1u);
    missing->Close();
    Pump();
    EXPECT_EQ(shown(), std::vector<std::string>{"third"});
    // a box not in turn (the answer to what the player did) does not wait
    boxes.ShowInfo(nullptr, "此座位无法就坐！", 0);
    Pump();
    EXPECT_EQ(shown().size(), 2u);
}

TEST_F(PageWaits, ThePageClosingDropsTheBoxesWaitingTheirTurn)
{
    auto boxes = std::make_unique<TPageMessageBoxes>();
    boxes->ShowInTurn(nullptr, "欢迎来到练习房", 15);
    boxes->ShowInTurn(nullptr, "未找到相应的游戏房间图片文件，请重新下载游戏！", 0);
    Pump();
    boxes->CloseAll();
    Pump();
    EXPECT_EQ(Showing<TMessageInfoForm>(), nullptr);
    // a box left standing when its page goes shows nothing after it
    boxes->ShowInTurn(nullptr, "waits for the player", 0);
    boxes->ShowInTurn(nullptr, "never shown", 0);
    Pump();
    TMessageInfoForm *left = Showing<TMessageInfoForm>();
    ASSERT_NE(left, nullptr);
    boxes.reset();
    left->Close();
    Pump();
    EXPECT_EQ(Showing<TMessageInfoForm>(), nullptr);
}

// A dialog of the page (the room's rule question, the exchange dialog: not
// one of the client's boxes), ended by the page while a question of no page
// stands over it (the tray's exit question), leaves the screen at once; its
// loop ends unanswered once the question is answered, even where its close
// query refuses (the exchange while it trades).
TEST_F(PageWaits, APageDialogUnderAnotherQuestionLeavesTheScreenAtOnce)
{
    for (const bool refuses : {false, true}) {
        SCOPED_TRACE(refuses ? "its close query refuses" : "its close query agrees");
        TForm *dialog = NewForm(300, 200);
        if (refuses)
            dialog->OnCloseQuery = [](TObject *, bool &CanClose) { CanClose = false; };
        int dialogAnswer = -1, questionAnswer = -1;
        bool goneAtOnce = false, questionKeeps = false;
        Posted.Later([&] {
            // inside the dialog's loop: the exit question over it
            Posted.Later([&] {
                // inside the question's loop: the page's connection drops
                Posted.Later([&] {
                    EndPageWaits(Page.get());
                    goneAtOnce = !dialog->Visible() && !win::IsWindowVisible(dialog->Handle());
                    questionKeeps = BoxSaying("确实要退出平台?") != nullptr &&
                                    win::GetActiveWindow() == BoxSaying("确实要退出平台?")->Handle();
                    Key(win::VK_ESCAPE);
                });
                const TPageWait none(nullptr);
                questionAnswer = ShowMessageDlg(nullptr, "确实要退出平台?", mtConfirmation, WaitYes | WaitNo, 1, 0);
                // served by the dialog's loop only where it goes on waiting
                Posted.Later([&] {
                    if (dialog->ModalResult == mrNone) {
                        dialog->OnCloseQuery = nullptr;
                        dialog->ModalResult = mrOk;
                    }
                });
            });
            const TPageWait wait(Page.get());
            dialogAnswer = dialog->ShowModal();
        });
        Pump();
        EXPECT_TRUE(goneAtOnce) << "the page's dialog stood under the question";
        EXPECT_TRUE(questionKeeps);
        EXPECT_EQ(questionAnswer, mrNo);
        EXPECT_EQ(dialogAnswer, mrCancel) << "its close query held the page's dialog";
    }
}

} // namespace
