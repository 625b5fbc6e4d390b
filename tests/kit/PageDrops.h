// What the tests of a page whose server connection drops under one of its
// waits share, in tests that link the client library: whether a form or a
// box stands unanswered, the turn that drops the connection once a wait
// stands (and ends a wait that outlives its page, so the test ends), and
// the turn that watches a question asked through the real input while its
// page closes and is released under it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "MessageBoxes.h"
#include "MsgBox.h"
#include "Pump.h"
#include "vcl/Forms.h"

namespace kit {

// Whether a visible form of type T stands unanswered.
template <class T> bool FormStands()
{
    for (int i = vcl::Screen->FormCount() - 1; i >= 0; --i)
        if (auto *f = dynamic_cast<T *>(vcl::Screen->Forms(i)); f && f->Visible() && f->ModalResult == vcl::mrNone)
            return true;
    return false;
}

// Whether a message box stands unanswered whose text is Text (Whole) or
// holds it.
inline bool BoxStands(const std::string &Text, bool Whole = false)
{
    for (int i = vcl::Screen->FormCount() - 1; i >= 0; --i)
        if (auto *b = dynamic_cast<TMessageForm *>(vcl::Screen->Forms(i));
            b && b->Visible() && b->ModalResult == vcl::mrNone &&
            (Whole ? b->Message->Caption() == Text : b->Message->Caption().find(Text) != std::string::npos))
            return true;
    return false;
}

// Drops a page's connection on the first turn one of its waits stands.
// On each later turn AfterDrop lets the page's time go by; a wait that
// still stands long after the drop outlived its page: it is answered with
// EndAnswer (so that the test ends) and Stayed says so.
class TDropOnceWaiting
{
public:
    TDropOnceWaiting(std::function<bool()> Stands, std::function<void()> Drop, int EndAnswer = vcl::mrCancel)
        : FStands(std::move(Stands)), FDrop(std::move(Drop)), FEndAnswer(EndAnswer)
    {
    }

    void Turn(const std::function<void()> &AfterDrop = {})
    {
        if (!Dropped && FStands()) {
            Dropped = true;
            FDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            FDrop();
            return;
        }
        if (!Dropped)
            return;
        if (AfterDrop)
            AfterDrop();
        if (FStands() && std::chrono::steady_clock::now() > FDeadline) {
            // the wait outlived its page: the test ends it
            Stayed = true;
            for (int i = vcl::Screen->FormCount() - 1; i >= 0; --i)
                if (vcl::TCustomForm *f = vcl::Screen->Forms(i); f->FormState() & vcl::fsModal)
                    f->ModalResult = FEndAnswer;
        }
    }

    bool Dropped = false;
    bool Stayed = false;

private:
    std::function<bool()> FStands;
    std::function<void()> FDrop;
    int FEndAnswer;
    std::chrono::steady_clock::time_point FDeadline;
};

// A page's question, asked through the real input, while the server drops
// the connection under it: on the first turn the question stands the
// connection drops (Drop); from then on nothing the question's handler
// holds may be freed while the question stands (Whole), and once the page
// closed (Closed, asked until it says so) Answer lets the question be
// answered. The drop reaches the page through other threads, in their time:
// a page not closed long after the drop (a bound in real time, never in
// turns) has its question answered all the same, and Expect() fails.
// Expect() makes the checks every such test ends with.
struct TDropWhileAsking
{
    std::string Question; // a piece of its text
    std::function<void()> Drop;
    std::function<bool()> Whole;
    std::function<bool()> Closed;
    std::function<void()> Answer;

    bool Dropped = false;
    bool Outlived = false;
    bool FreedUnderIt = false;
    bool Answered = false;
    TRealTimeBound Bound{std::chrono::seconds(20)};

    void Turn()
    {
        if (!Dropped) {
            if (QuestionStands(Question)) {
                Bound.Start();
                Drop();
                Dropped = true;
            }
            return;
        }
        // nothing the question's handler holds is freed while it stands
        if (QuestionStands(Question) && !Whole())
            FreedUnderIt = true;
        if (!Answered && (Closed() || Bound.Passed())) {
            Outlived = QuestionStands(Question);
            Answered = true;
            Answer();
        }
    }

    void Expect() const
    {
        EXPECT_TRUE(Dropped);
        EXPECT_FALSE(Outlived) << "the question outlived its page";
        EXPECT_FALSE(FreedUnderIt) << "a page was freed while its question stood";
    }
};

} // namespace kit
