// Fixture of the client's form tests: the form fixture of the control tests
// (fresh window system, test font, fake clock, pump) with a small skin of
// solid pieces loaded: the frames "System.Window", "System.Window_Dialog"
// and "System.Window_Login" (24-pixel title bar, 3-pixel sides, each in a
// colour of its own) and the push button "System.Button".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "OXSkinMgr.h"
#include "PostedCalls.h"
#include "StdKit.h"
#include "TestUtil.h"
#include "vcl/Forms.h"
#include "web/FakeBrowser.h"

namespace formstest {

// Marks a control and everything inside it for painting, so the next pump
// draws the whole tree (a picture of it is then complete).
void RepaintTree(vcl::TWinControl *Control);

// Colours of the test skin's frames (title bars) and backgrounds.
constexpr vcl::TColor WindowTitle = 0x00905020;
constexpr vcl::TColor DialogTitle = 0x00308040;
constexpr vcl::TColor LoginTitle = 0x00203090;
constexpr vcl::TColor Background = 0x00E8F0F0;

class FormsFixture : public stdtest::StdFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The top-level form of class T that is showing now (the last one).
    template <class T> T *Showing()
    {
        for (int i = vcl::Screen->FormCount() - 1; i >= 0; --i)
            if (auto *f = dynamic_cast<T *>(vcl::Screen->Forms(i)); f && f->Visible())
                return f;
        return nullptr;
    }
    // Runs Step on every idle turn of the modal loop that Run starts (at
    // most Limit turns; then the application is told to end so the loop
    // stops) and returns what Run returned.
    int WhileIdle(const std::function<int()> &Run, const std::function<void()> &Step, int Limit = 200);
    // Every web browser control made from now on gets a fake engine serving
    // Pages; Fake is the last one made.
    void UseFakeBrowsers(std::map<std::string, web::TFakePage> Pages);

    web::TFakeBrowser *Fake = nullptr;

    kit::TempDir Dir;
    std::unique_ptr<ox::TOXSkinMgr> Mgr;
    kit::PostedCalls Posted;
};

// Serving a page under test as the message loop would: messages, idle
// turns and the calls the network's threads queued for this thread, with
// the pages its host closed freed between turns (outside every handler).
class TPagePump
{
public:
    virtual ~TPagePump() = default;
    // Serves until Condition holds, bounded in real time (kit::PumpUntil's
    // bound: what the page waits for comes from the network's threads);
    // whether it held.
    bool PumpUntil(const std::function<bool()> &Condition);
    // The same bounded in rounds: for what this thread's own turns bring.
    bool PumpUntil(const std::function<bool()> &Condition, int Rounds);
    // Lets Ms pass on the fake clock in steps of 500 ms (timers run).
    void Pass(win::DWORD Ms);

protected:
    // One round: whether Condition held, else the messages, an idle turn
    // and the queued calls served.
    bool PumpRound(const std::function<bool()> &Condition);
    // Frees the pages whose host closed them since the last turn.
    virtual void FreeClosedPages() {}
    // The fake clock the page's timers run on.
    virtual kit::FakeClock &PumpClock() = 0;
};

// The boxes a page under test shows, answered on each idle turn as its user
// would: a message box with BoxAnswer, an information box read and closed,
// an input dialog with the next of InputAnswers (an empty one, or none
// left: Cancel) once it has stayed open HoldInputTurns turns. What they
// said is kept for the test.
class TBoxAnswers
{
public:
    // Answers the boxes showing now (call it from the application's idle turn).
    void AnswerBoxes();
    bool HasMessage(const std::string &Text) const;
    // The messages shown so far, readable (UTF-8), for failure output.
    std::string Shown() const;

    std::vector<std::string> Messages; // every box's text, in order
    std::vector<std::string> Prompts;  // every input dialog's prompt
    int BoxAnswer = vcl::mrOk;
    std::vector<std::string> InputAnswers;
    // Idle turns an input dialog stays open before it is answered.
    int HoldInputTurns = 0;
    // Modeless boxes stay up, unanswered and unread, while set.
    bool LeaveInfoBoxes = false;
};

} // namespace formstest
