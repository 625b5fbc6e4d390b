// The window system: message order, queue rules, timers, hooks, subclassing,
// hit-testing, the move/size loop and painting through update regions.
#include <atomic>
#include <chrono>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

#include "Pump.h"
#include "TestUtil.h"
#include "WinKit.h"
#include "win/WinDamage.h"
#include "win/WinWaitSource.h"

using namespace win;
using wtest::WinFixture;
using Strings = std::vector<std::string>;

namespace {

// These tests drive the window system through its own calls and compare what comes back: the order
// of logged messages, return values, window state and pixels of the surfaces. In the fixture tests
// a window from Make writes to the shared Log, an entry in Handlers may answer a message first,
// Pump empties the queue, and Take hands out the entries gathered since the last Take, which is
// why a bare Take() stands before many checks. Their time comes from the fixture's fake clock and
// moves when a test advances it. The WinUserIdle tests use no fixture: they run message loops in
// threads of their own on the real clock and count how often a sleep ended.
class WinUser : public WinFixture
{
};

// Lacks WS_VISIBLE, unlike Child below: a window made with this alone stays hidden until
// ShowWindow, so tests that need it on screen add WS_VISIBLE themselves.
constexpr DWORD Popup = WS_POPUP;
constexpr DWORD Child = WS_CHILD | WS_VISIBLE;

TEST_F(WinUser, CreateShowDestroyOrder)
{
    HWND a = Make("A", Popup, 10, 10, 200, 100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Take(), (Strings{"A:WM_GETMINMAXINFO", "A:WM_NCCREATE", "A:WM_NCCALCSIZE", "A:WM_CREATE", "A:WM_SIZE",
                               "A:WM_MOVE"}));
    ShowWindow(a, SW_SHOW);
    EXPECT_EQ(Take(), (Strings{"A:WM_SHOWWINDOW", "A:WM_WINDOWPOSCHANGING", "A:WM_ACTIVATEAPP", "A:WM_NCACTIVATE",
                               "A:WM_ACTIVATE", "A:WM_SETFOCUS", "A:WM_WINDOWPOSCHANGED"}));
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
    Pump();
    // Showing the window only marks it for painting. The paint waits for the pump, and the frame
    // and background messages are sent while WM_PAINT is being handled, so they follow it in the
    // log.
    EXPECT_EQ(Take(), (Strings{"A:WM_PAINT", "A:WM_NCPAINT", "A:WM_ERASEBKGND"}));
    HWND c = Make("C", Child, 5, 5, 20, 20, a);
    Take();
    // Deactivation and loss of focus come while the window still exists. WM_DESTROY then runs from
    // parent to child, and WM_NCDESTROY from child to parent, so A's last message comes after C is
    // completely gone.
    DestroyWindow(a);
    EXPECT_EQ(Take(), (Strings{"A:WM_WINDOWPOSCHANGING", "A:WM_WINDOWPOSCHANGED", "A:WM_NCACTIVATE", "A:WM_ACTIVATE",
                               "A:WM_ACTIVATEAPP", "A:WM_KILLFOCUS", "A:WM_DESTROY", "C:WM_DESTROY", "C:WM_NCDESTROY",
                               "A:WM_NCDESTROY"}));
    EXPECT_FALSE(IsWindow(a));
    EXPECT_FALSE(IsWindow(c));
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WinUser, SendRunsAtOncePostWaitsForDispatch)
{
    HWND a = Make("A", Popup, 0, 0, 50, 50);
    Take();
    Handlers[a] = [](UINT m, WPARAM w, LPARAM, LRESULT &r) {
        if (m == WM_USER) {
            r = static_cast<LRESULT>(w * 2);
            return true;
        }
        return false;
    };
    // The handler doubles wParam and the call returns its answer directly, 21 * 2 = 42, without
    // any pump in between.
    EXPECT_EQ(SendMessageA(a, WM_USER, 21, 0), 42);
    EXPECT_EQ(Take(), (Strings{"A:WM_USER"}));
    PostMessageA(a, WM_USER + 1, 0, 0);
    PostMessageA(a, WM_USER + 2, 0, 0);
    EXPECT_TRUE(Take().empty());
    MSG m;
    // PM_NOREMOVE leaves WM_USER+1 at the head of the queue, so the filtered peek that follows
    // really has to step over it.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE)); // filtered past the first
    EXPECT_EQ(m.message, WM_USER + 2u);
    DispatchMessageA(&m);
    Pump();
    // The log is in dispatch order, not posting order: WM_USER+2 was picked out and dispatched by
    // hand, and the pump then found WM_USER+1 still waiting.
    EXPECT_EQ(Take(), (Strings{"A:WM_USER+2", "A:WM_USER+1"}));
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(12345), WM_USER, 0, 0));
}

TEST_F(WinUser, QuitComesAfterPostedMessagesAndKeepsItsCode)
{
    HWND a = Make("A", Popup, 0, 0, 50, 50);
    // The quit is requested before the post on purpose. It is held back until no posted message is
    // left, so the first GetMessageA yields WM_USER and the second returns false with WM_QUIT and
    // code 7.
    PostQuitMessage(7);
    PostMessageA(a, WM_USER, 0, 0);
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 7u);
    // Retrieving WM_QUIT uses the request up. Were it to stay, each later loop on this thread
    // would end at once.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WinUser, ThreadMessagesAndWakeFromAnotherThread)
{
    DWORD me = GetCurrentThreadId();
    // The post is addressed to a thread, not a window, so the message arrives with a null hwnd.
    // The id has to be read on the receiving thread, before the poster starts.
    std::thread t([me] { PostThreadMessageA(me, WM_USER + 1, 5, 6); });
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0)); // sleeps until the post arrives
    t.join();
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.message, WM_USER + 1u);
    EXPECT_EQ(m.wParam, 5u);
}

TEST_F(WinUser, SendFromAnotherThreadRunsOnTheOwner)
{
    HWND a = Make("A", Popup, 0, 0, 50, 50);
    // Needs no atomic: the handler writes it on the window's own thread, which is also the thread
    // that reads it at the end.
    std::thread::id ran;
    Handlers[a] = [&](UINT m, WPARAM, LPARAM, LRESULT &r) {
        if (m != WM_USER)
            return false;
        ran = std::this_thread::get_id();
        r = 99;
        return true;
    };
    std::atomic<LRESULT> got{0};
    DWORD me = GetCurrentThreadId();
    std::thread t([&] {
        // This blocks until the owner has served the send from within its message loop. The post
        // that ends that loop comes after it, so when the owner sees WM_USER+2 the result is
        // already stored in got.
        got = SendMessageA(a, WM_USER, 0, 0);
        PostThreadMessageA(me, WM_USER + 2, 0, 0);
    });
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) && m.message != WM_USER + 2) // the send runs inside
        DispatchMessageA(&m);
    t.join();
    EXPECT_EQ(got.load(), 99);
    EXPECT_EQ(ran, std::this_thread::get_id());
}

// The owner destroys the window while another thread keeps sending to it:
// each send either runs on the owner or answers 0 once the window is gone,
// and none touches the freed window (this test runs under ASan and TSan).
TEST_F(WinUser, SendFromAnotherThreadWhileTheOwnerDestroysTheWindow)
{
    // The number of sends served before the destruction varies with the round, as round % 4 + 1:
    // one in round 0, four in round 3, one again in round 4. This moves the point at which the
    // window disappears under the sender.
    for (int round = 0; round < 20; ++round) {
        HWND a = Make("A", Popup, 0, 0, 50, 50);
        // Plain int, because the handler that counts and the loop that compares both run on the
        // owner's thread.
        int served = 0;
        Handlers[a] = [&](UINT m, WPARAM, LPARAM, LRESULT &r) {
            if (m != WM_USER)
                return false;
            ++served;
            r = 7;
            return true;
        };
        std::atomic<bool> done{false};
        std::atomic<int> odd{0};
        std::thread t([&] {
            for (int i = 0; i < 100000; ++i) {
                LRESULT r = SendMessageA(a, WM_USER, 0, 0);
                // A 0 is accepted only when the window is really gone. A 0 from a window that
                // still exists falls through to the next test and counts as odd, like any other
                // answer than 7.
                if (r == 0 && !IsWindow(a))
                    break;
                if (r != 7)
                    ++odd;
            }
            done = true;
        });
        MSG m;
        // some sends run first, then the window goes while sends keep coming
        for (int i = 0; i < 100000 && served < round % 4 + 1; ++i)
            if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&m);
        DestroyWindow(a);
        // The sender may be blocked in a send at this moment, and only the owner's queue calls can
        // release it. Joining straight away could therefore wait for ever; the loop serves the
        // queue until the sender reports that it is done.
        for (int i = 0; i < 1000000 && !done; ++i) {
            PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); // serves the sends still waiting
            std::this_thread::yield();
        }
        EXPECT_TRUE(done.load());
        t.join();
        EXPECT_EQ(odd.load(), 0);
        EXPECT_FALSE(IsWindow(a));
        // The handler holds references to this round's locals, so it must not outlive the round.
        Handlers.erase(a);
        Take();
    }
}

TEST_F(WinUser, TimersFireInOrderOnTheFakeClockAndNeverReenter)
{
    HWND a = Make("A", Popup, 0, 0, 50, 50);
    std::vector<UINT_PTR> fired;
    int depth = 0, maxDepth = 0;
    Handlers[a] = [&](UINT m, WPARAM w, LPARAM, LRESULT &) {
        if (m != WM_TIMER)
            return false;
        fired.push_back(w);
        maxDepth = std::max(maxDepth, ++depth);
        // Only the very first firing opens the nested loop. Without the size test, the second run
        // of timer 1 would advance the clock and pump again.
        if (w == 1 && fired.size() == 1) {
            Clock.Advance(1000); // a nested loop while timer 1 runs
            Pump();
        }
        --depth;
        return true;
    };
    SetTimer(a, 1, 100, nullptr);
    SetTimer(a, 2, 50, nullptr);
    Pump();
    EXPECT_TRUE(fired.empty());
    // Timer 2 fires at 60, ten past its due time, and its next period counts from 60 and not from
    // 50. That is why it is not due at 105 below.
    Clock.Advance(60);
    Pump();
    EXPECT_EQ(fired, (std::vector<UINT_PTR>{2}));
    fired.clear();
    Clock.Advance(45); // 1 due (105 >= 100), 2 not yet (45 < 50)
    Pump();
    // timer 1 ran; inside it the clock jumped and timer 2 fired once, timer 1 did
    // not re-enter; once it returned it was due again and ran once more
    EXPECT_EQ(fired, (std::vector<UINT_PTR>{1, 2, 1}));
    EXPECT_EQ(maxDepth, 2);
    fired.clear();
    KillTimer(a, 1);
    // A hundred periods of timer 2 pass in one step, 5000 / 50, and still a single WM_TIMER comes
    // out.
    Clock.Advance(5000);
    Pump();
    EXPECT_EQ(fired, (std::vector<UINT_PTR>{2})); // a late timer fires once, not once per period
}

TEST_F(WinUser, WaitMessageReturnsWhenATimerFallsDue)
{
    HWND a = Make("A", Popup, 0, 0, 50, 50);
    SetTimer(a, 3, 200, nullptr);
    Clock.Advance(200);
    EXPECT_TRUE(WaitMessage()); // due already
    std::thread t([&] {
        // The pause lets the main thread take the first WM_TIMER before the clock moves. That peek
        // restarts the period; if it came after the advance, the new period would begin at the
        // later time and nothing would be due to end the second wait.
        Sleep(30);
        Clock.Advance(200);
    });
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); // takes the due WM_TIMER, restarts the period
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_TRUE(WaitMessage()); // wakes once the other thread moved the clock
    t.join();
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 3u);
}

// A presenter shows only what was drawn: the damage of a top-level surface
// is where device contexts could draw since it last looked.
TEST_F(WinUser, SurfaceDamageIsWhatWasPaintedSinceTheLastLook)
{
    HWND a = Make("A", Popup, 0, 0, 200, 100);
    HWND c = Make("C", Child, 50, 10, 20, 20, a);
    ShowWindow(a, SW_SHOW);
    Pump();
    std::vector<RECT> rects;
    bool all = false;
    ASSERT_TRUE(TakeSurfaceDamage(a, rects, all));
    EXPECT_TRUE(all); // a surface new to the presenter is taken whole
    EXPECT_FALSE(TakeSurfaceDamage(a, rects, all)); // nothing drawn since
    EXPECT_FALSE(all);
    EXPECT_TRUE(rects.empty());

    // Draw makes one change and Damage lists what the next look must report, in coordinates of A's
    // surface. C sits at 50,10 with a size of 20 by 20, so its whole area appears as {50, 10, 70,
    // 30}.
    struct Case
    {
        const char *What;
        std::function<void()> Draw;
        std::vector<RECT> Damage;
    } cases[] = {
        {"a small invalid area", [&] { RECT r{10, 20, 30, 40}; InvalidateRect(a, &r, TRUE); UpdateWindow(a); },
         {RECT{10, 20, 30, 40}}},
        {"a child's area, in the surface's coordinates", [&] { InvalidateRect(c, nullptr, TRUE); UpdateWindow(a); },
         {RECT{50, 10, 70, 30}}},
        {"a context of the child outside a paint",
         [&] {
             // Only 2 by 2 pixels are filled, yet all of C is expected: damage follows the area a
             // context could draw in, not the pixels it changed.
             HDC dc = GetDC(c);
             RECT r{0, 0, 2, 2};
             FillRect(dc, &r, 0x000000FF);
             ReleaseDC(c, dc);
         },
         {RECT{50, 10, 70, 30}}},
        {"two areas far apart painted at once, not the box around them",
         [&] {
             // The box around both areas would be {10, 20, 160, 80}, far more than was painted, so
             // the two must stay separate entries.
             RECT r1{10, 20, 30, 40}, r2{150, 70, 160, 80};
             InvalidateRect(a, &r1, TRUE);
             InvalidateRect(a, &r2, TRUE);
             UpdateWindow(a);
         },
         {RECT{10, 20, 30, 40}, RECT{150, 70, 160, 80}}},
        {"a shaped child's paint and a small area far away: the shape's box and the area",
         [&] {
             // E covers 130,20 to 190,80 in A. Its elliptic region does not show in the damage,
             // which reports the box of the shape. The window stays alive for the cases after this
             // one.
             HWND e = Make("E", Child, 130, 20, 60, 60, a);
             SetWindowRgn(e, CreateEllipticRgn(0, 0, 60, 60), FALSE);
             ShowWindow(e, SW_SHOW);
             Pump();
             RECT far{2, 80, 6, 84};
             TakeSurfaceDamage(a, rects, all); // the child's first show
             InvalidateRect(e, nullptr, TRUE);
             InvalidateRect(a, &far, TRUE);
             UpdateWindow(a);
             UpdateWindow(e);
         },
         {RECT{130, 20, 190, 80}, RECT{2, 80, 6, 84}}},
        {"a context limited to an area of the window, not the window",
         [&] {
             // The fill asks for the whole 200 by 100 window, but the context was opened for
             // 100,50 to 120,60 and the damage must not exceed that.
             HDC dc = GetDCWithin(a, RECT{100, 50, 120, 60});
             RECT r{0, 0, 200, 100};
             FillRect(dc, &r, 0x000000FF);
             ReleaseDC(a, dc);
         },
         {RECT{100, 50, 120, 60}}},
        {"an invalid area never painted", [&] { RECT r{0, 0, 5, 5}; InvalidateRect(a, &r, TRUE); }, {}},
    };
    // The cases run in order on the same windows, and each look takes away the damage it reports,
    // so a case starts from what the one before left behind. Rectangles are compared by position,
    // which makes their order part of the expectation.
    for (const Case &k : cases) {
        k.Draw();
        TakeSurfaceDamage(a, rects, all);
        EXPECT_FALSE(all) << k.What;
        ASSERT_EQ(rects.size(), k.Damage.size()) << k.What;
        for (size_t i = 0; i < rects.size(); ++i)
            EXPECT_TRUE(EqualRect(&rects[i], &k.Damage[i])) << k.What << ": " << rects[i].left << "," << rects[i].top
                                                            << "," << rects[i].right << "," << rects[i].bottom;
    }
    // The last case left {0, 0, 5, 5} invalid without painting it. Painting it now and discarding
    // the damage gives the open-context check a clean start.
    Pump();
    TakeSurfaceDamage(a, rects, all);

    // a context still open may draw until it is released: it counts every time
    HDC dc = GetDC(c);
    for (int look = 0; look < 2; ++look) {
        ASSERT_TRUE(TakeSurfaceDamage(a, rects, all));
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].left, 50);
        EXPECT_EQ(rects[0].bottom, 30);
    }
    // Something may have been drawn between the last look and the release, so the first look after
    // it still reports damage. The second has nothing left to report.
    ReleaseDC(c, dc);
    EXPECT_TRUE(TakeSurfaceDamage(a, rects, all));
    EXPECT_FALSE(TakeSurfaceDamage(a, rects, all));
}

// On the real clock an idle thread sleeps until its next timer, in one
// sleep: no short naps to look at a queue that nothing changed.
TEST(WinUserIdle, AThreadSleepsUntilItsTimerInOneSleep)
{
    // A tick source would mean that a fake clock is still installed. Nobody would advance it here,
    // and the timer below would never fall due.
    ASSERT_EQ(GetTickSource(), nullptr);
    uint64_t wakeups = 0;
    MSG m{};
    std::thread t([&] {
        // Timers belong to the thread that sets them, so the timer is set, awaited and killed
        // inside the thread. With a null window the system picks the id, which is kept for
        // KillTimer.
        UINT_PTR timer = SetTimer(nullptr, 0, 150, nullptr);
        const uint64_t before = GetThreadWakeups();
        while (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            WaitMessage();
        wakeups = GetThreadWakeups() - before;
        KillTimer(nullptr, timer);
    });
    // m and wakeups are plain variables written by the thread; the join is what makes reading them
    // here valid.
    t.join();
    EXPECT_EQ(m.message, WM_TIMER);
    // one sleep; a second when the clock's milliseconds round the first short
    EXPECT_GE(wakeups, 1u);
    EXPECT_LE(wakeups, 2u);
}

// Without a timer the sleep lasts until something arrives from elsewhere.
TEST(WinUserIdle, AThreadWithoutTimersSleepsUntilAMessageComes)
{
    std::atomic<DWORD> id{0};
    std::atomic<bool> done{false};
    uint64_t wakeups = 0;
    std::thread t([&] {
        MSG m;
        // The peek finds nothing but brings the queue into being. The id is published only
        // afterwards, so a poster that sees a nonzero id can rely on the queue to take its
        // message.
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE); // the queue exists
        id = GetCurrentThreadId();
        const uint64_t before = GetThreadWakeups();
        while (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            WaitMessage();
        wakeups = GetThreadWakeups() - before;
        done = true;
    });
    ASSERT_TRUE(kit::WaitUntil([&] { return id != 0; }));
    EXPECT_TRUE(PostThreadMessageA(id, WM_USER, 0, 0));
    t.join();
    EXPECT_TRUE(done);
    // Only an upper limit: if the message arrives before the thread gets to WaitMessage, the loop
    // ends without any sleep and the count is 0.
    EXPECT_LE(wakeups, 1u);
}

// A thread whose wait takes another loop's work in (a descriptor to watch,
// a time of its own) and runs it from its message loop.
struct TWaitSourceThread
{
    // Non-blocking, because Dispatch also reads it when only the time was due, and that read has
    // to return at once.
    int Ready = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); // the other loop's descriptor
    // Has to be set before Start. From then on the thread owns it and sets it back to -1 once the
    // timed work has run.
    int DueMs = -1; // its own work is due this long after the start (-1: none)
    std::atomic<DWORD> Id{0};
    // Counts the calls of Prepare. A value above 0 tells a test that the thread has reached its
    // wait.
    std::atomic<int> Prepared{0};
    std::atomic<bool> Done{false};
    // Ran, Wakeups and Messages are not atomic. The thread writes them, and a test may read them
    // only after joining it.
    int Ran = 0;
    uint64_t Wakeups = 0;
    std::vector<UINT> Messages;
    std::thread Thread;

    // A failed ASSERT leaves a test before its own join, and destroying a std::thread that is
    // still joinable terminates the program. So the thread is woken and joined here, and the
    // descriptor is closed only when the thread can no longer use it.
    ~TWaitSourceThread()
    {
        if (Thread.joinable()) {
            // a sleep that nothing ends: the source's descriptor ends it
            const uint64_t one = 1;
            EXPECT_EQ(write(Ready, &one, sizeof one), 8);
            Thread.join();
        }
        close(Ready);
    }

    // Runs the message loop until the source's work ran once, or until
    // Until says a message was enough.
    void Start(std::function<bool(UINT)> Until = nullptr)
    {
        Thread = std::thread([this, Until] {
            using TClock = std::chrono::steady_clock;
            const TClock::time_point dueAt = TClock::now() + std::chrono::milliseconds(DueMs);
            auto left = [dueAt] {
                // Rounded up, so that 0.4 ms left gives 1 and not 0. A 0 then means that the time
                // has really come, which is what Dispatch tests for, and the wait does not spin on
                // zero timeouts during the last fraction.
                return std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(dueAt - TClock::now()).count());
            };
            TWaitSource source;
            // Adds the descriptor to those the sleep watches and returns the longest time to sleep
            // in milliseconds, with -1 for no limit.
            source.Prepare = [this, left](std::vector<pollfd> &Fds) {
                Fds.push_back(pollfd{Ready, POLLIN, 0});
                ++Prepared;
                return DueMs < 0 ? -1 : static_cast<int>(left());
            };
            source.Dispatch = [this, left] {
                uint64_t count = 0;
                // An eventfd read takes exactly 8 bytes and resets the counter. Without it the
                // descriptor would stay readable and end every later sleep as well. On a counter
                // of 0 the read fails, which means not ready.
                const bool ready = read(Ready, &count, sizeof count) == 8;
                const bool due = DueMs >= 0 && left() == 0;
                if (due)
                    DueMs = -1; // its own work runs once
                if (ready || due)
                    ++Ran;
                // True reports that work was done, so that WaitMessage returns and the loop below
                // looks at Ran again.
                return ready || due;
            };
            SetQueueWaitSource(source);
            MSG m;
            PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE); // the queue exists
            Id = GetCurrentThreadId();
            const uint64_t before = GetThreadWakeups();
            // as a modal loop waits for an effect of the other loop's work:
            // its work counts as news for the wait
            while (!Ran) {
                // Messages are taken before any wait. Ran needs no lock in the loop condition,
                // since Dispatch runs on this same thread.
                if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                    Messages.push_back(m.message);
                    if (Until && Until(m.message))
                        break;
                    continue;
                }
                WaitMessage();
            }
            Wakeups = GetThreadWakeups() - before;
            // The source's functions refer to this object, so they are taken out of the queue
            // before Done tells the test that the loop is over.
            SetQueueWaitSource({});
            Done = true;
        });
    }
};

// The other loop's descriptor ends the thread's sleep, and its work runs
// from the thread's message loop: one sleep, no looks on a timer.
TEST(WinUserIdle, AWaitSourcesDescriptorEndsTheSleep)
{
    TWaitSourceThread t;
    t.Start();
    // Waits until the thread is about to sleep or already asleep. A write that falls between the
    // two is not lost, since the descriptor stays readable until it is read.
    ASSERT_TRUE(kit::WaitUntil([&] { return t.Prepared > 0; }));
    const uint64_t one = 1;
    ASSERT_EQ(write(t.Ready, &one, sizeof one), 8);
    ASSERT_TRUE(kit::WaitUntil([&] { return t.Done.load(); }));
    t.Thread.join();
    EXPECT_EQ(t.Ran, 1);
    EXPECT_LE(t.Wakeups, 1u);
    EXPECT_TRUE(t.Messages.empty());
}

// A message posted while the thread sleeps on the source's descriptors
// wakes it as it would wake a thread without one.
TEST(WinUserIdle, AMessageEndsASleepOnTheWaitSource)
{
    TWaitSourceThread t;
    // The descriptor is never written in this test, so Ran stays 0 and the loop can end only
    // through this condition on the message.
    t.Start([](UINT Msg) { return Msg == WM_USER; });
    ASSERT_TRUE(kit::WaitUntil([&] { return t.Prepared > 0; }));
    EXPECT_TRUE(PostThreadMessageA(t.Id, WM_USER, 0, 0));
    ASSERT_TRUE(kit::WaitUntil([&] { return t.Done.load(); }));
    t.Thread.join();
    EXPECT_EQ(t.Messages, std::vector<UINT>{WM_USER});
    EXPECT_EQ(t.Ran, 0);
    EXPECT_LE(t.Wakeups, 1u);
}

// The source's own time bounds the sleep of a thread without timers; work
// due now is run without a sleep.
TEST(WinUserIdle, AWaitSourcesOwnTimeEndsTheSleep)
{
    ASSERT_EQ(GetTickSource(), nullptr);
    struct TCase
    {
        int DueMs;
        uint64_t MaxWakeups;
    } cases[] = {{0, 0}, {30, 2}};
    // Work due after 0 ms must run with no sleep at all. Work due after 30 ms gets one sleep, plus
    // a second in case the first ends slightly early.
    for (const TCase &c : cases) {
        TWaitSourceThread t;
        t.DueMs = c.DueMs;
        t.Start();
        ASSERT_TRUE(kit::WaitUntil([&] { return t.Done.load(); })) << c.DueMs;
        t.Thread.join();
        EXPECT_EQ(t.Ran, 1) << c.DueMs;
        EXPECT_LE(t.Wakeups, c.MaxWakeups) << c.DueMs;
    }
}

// Globals, because SubclassProc is a plain function with no object to keep state in. Both must be
// set before a message reaches it: it calls on through OldProc and writes to SubLog.
WNDPROC OldProc = nullptr;
std::vector<std::string> *SubLog = nullptr;

LRESULT SubclassProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L)
{
    if (Msg == WM_USER)
        SubLog->push_back("sub");
    LRESULT r = CallWindowProcA(OldProc, Wnd, Msg, W, L);
    // Changing the result on the way back shows that the answer passes through the subclass: the
    // handler's 1 reaches the sender as 1001.
    return Msg == WM_USER ? r + 1000 : r;
}

TEST_F(WinUser, SubclassingThroughTheWindowLongAndItsRemoval)
{
    HWND a = Make("A", Popup, 0, 0, 50, 50);
    Handlers[a] = [](UINT m, WPARAM, LPARAM, LRESULT &r) {
        if (m != WM_USER)
            return false;
        r = 1;
        return true;
    };
    SubLog = &Log;
    WNDPROC sub = MakeProcInstance(&SubclassProc);
    // SetWindowLongPtrA returns the procedure it replaces. That value is the subclass's way on to
    // the logging procedure and also what is put back at the end.
    OldProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(a, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(sub)));
    Take();
    EXPECT_EQ(SendMessageA(a, WM_USER, 0, 0), 1001);
    EXPECT_EQ(Take(), (Strings{"sub", "A:WM_USER"}));
    // an object-bound procedure replacing the subclass, then removed again
    int seen = 0;
    // Calls sub directly, so a message now goes from bound to sub to OldProc. The result stays
    // 1001 because only sub adds to it.
    WNDPROC bound = MakeObjectInstance([&](HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_USER)
            ++seen;
        return CallWindowProcA(sub, w, m, wp, lp);
    });
    SetWindowLongPtrA(a, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(bound));
    EXPECT_EQ(SendMessageA(a, WM_USER, 0, 0), 1001);
    EXPECT_EQ(seen, 1);
    // Putting the first procedure back removes both layers in one step. This comes before the
    // free, so the window never points at a freed procedure.
    SetWindowLongPtrA(a, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(OldProc));
    FreeObjectInstance(bound);
    EXPECT_EQ(CallWindowProcA(bound, a, WM_USER, 0, 0), 0); // a freed procedure answers nothing
    Take();
    EXPECT_EQ(SendMessageA(a, WM_USER, 0, 0), 1);
    EXPECT_EQ(Take(), (Strings{"A:WM_USER"}));
}

TEST_F(WinUser, CallWndProcRetHookSeesSentMessagesAfterTheirProcedure)
{
    HWND a = Make("A", Popup, 0, 0, 50, 50);
    Handlers[a] = [](UINT m, WPARAM, LPARAM, LRESULT &r) {
        if (m != WM_USER)
            return false;
        r = 5;
        return true;
    };
    Take();
    // Static, since the hook below is a lambda without captures, as a plain function pointer
    // requires. It can reach the log and its own handle only this way.
    static std::vector<std::string> *log;
    static HHOOK hook;
    log = &Log;
    hook = SetWindowsHookExA(
        WH_CALLWNDPROCRET,
        [](int code, WPARAM w, LPARAM l) -> LRESULT {
            auto *r = reinterpret_cast<CWPRETSTRUCT *>(l);
            if (r->message == WM_USER || r->message == WM_USER + 1)
                log->push_back("hook:" + wtest::MsgName(r->message) + "=" + std::to_string(r->lResult));
            return CallNextHookEx(hook, code, w, l);
        },
        nullptr, GetCurrentThreadId());
    int second = 0;
    // The newest hook is called first, so this one runs ahead of the logging hook and decides
    // whether that one is reached.
    HHOOK newer = SetWindowsHookFn(WH_CALLWNDPROCRET, [&](int code, WPARAM w, LPARAM l) {
        ++second;
        return CallNextHookEx(nullptr, code, w, l); // the handle is ignored: the chain goes on
    });
    SendMessageA(a, WM_USER, 0, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(Take(), (Strings{"A:WM_USER", "hook:WM_USER=5"}));
    // Now the newest, and it returns without calling on. Both older hooks are skipped: second
    // stays at 1 and no hook entry is logged.
    HHOOK last = SetWindowsHookFn(WH_CALLWNDPROCRET, [&](int, WPARAM, LPARAM) -> LRESULT { return 0; });
    SendMessageA(a, WM_USER, 0, 0);
    EXPECT_EQ(second, 1); // a hook that does not call on ends the chain
    EXPECT_EQ(Take(), (Strings{"A:WM_USER"}));
    UnhookWindowsHookEx(last);
    UnhookWindowsHookEx(newer);
    SendMessageA(a, WM_USER, 0, 0);
    PostMessageA(a, WM_USER + 1, 0, 0); // posted and dispatched: no hook call
    Pump();
    EXPECT_EQ(Take(), (Strings{"A:WM_USER", "hook:WM_USER=5", "A:WM_USER+1"}));
    // The static log pointer refers to this fixture's Log, so the hook must be gone before the
    // fixture is.
    UnhookWindowsHookEx(hook);
}

TEST_F(WinUser, HitTestTransparentFallsThroughToTheWindowBeneath)
{
    HWND back = Make("Back", Popup | WS_VISIBLE, 0, 0, 200, 200);
    HWND low = Make("Low", Child, 10, 10, 100, 100, back);
    HWND layer = Make("Layer", Child, 0, 0, 200, 200, back); // on top of Low
    Handlers[layer] = [](UINT m, WPARAM, LPARAM, LRESULT &r) {
        if (m != WM_NCHITTEST)
            return false;
        r = HTTRANSPARENT;
        return true;
    };
    // Layer covers both points but answers HTTRANSPARENT. At 50,50 the search goes on to Low; at
    // 150,150, outside Low's 10 to 110, it ends at Back.
    EXPECT_EQ(WindowFromPoint(POINT{50, 50}), low);
    EXPECT_EQ(WindowFromPoint(POINT{150, 150}), back);
    HWND front = Make("Front", Popup | WS_VISIBLE, 100, 100, 50, 50);
    Handlers[front] = Handlers[layer];
    // The same fall-through works between top-level windows: Front covers 100 to 150 and passes
    // 120,120 on to Back.
    EXPECT_EQ(WindowFromPoint(POINT{120, 120}), back);
    Take();
    InputClick(50, 50);
    Pump();
    Strings got = Take({"WM_LBUTTONDOWN", "WM_LBUTTONUP"});
    EXPECT_EQ(got, (Strings{"Low:WM_LBUTTONDOWN", "Low:WM_LBUTTONUP"}));
}

TEST_F(WinUser, ClickOnAnInactiveWindowActivatesThenDelivers)
{
    HWND a = Make("A", Popup | WS_VISIBLE, 0, 0, 100, 100);
    HWND b = Make("B", Popup | WS_VISIBLE, 200, 0, 100, 100);
    Pump();
    ASSERT_EQ(GetActiveWindow(), b);
    Take();
    InputClick(50, 50);
    Pump();
    EXPECT_EQ(Take({"WM_MOUSEACTIVATE", "WM_NCACTIVATE", "WM_ACTIVATE", "WM_SETFOCUS", "WM_KILLFOCUS", "WM_LBUTTONDOWN",
                    "WM_LBUTTONUP", "WM_SETCURSOR", "WM_MOUSEMOVE"}),
              (Strings{"A:WM_SETCURSOR", "A:WM_MOUSEMOVE", "A:WM_SETCURSOR", "A:WM_MOUSEACTIVATE", "B:WM_NCACTIVATE",
                       "B:WM_ACTIVATE", "A:WM_NCACTIVATE", "A:WM_ACTIVATE", "B:WM_KILLFOCUS", "A:WM_SETFOCUS",
                       "A:WM_LBUTTONDOWN", "A:WM_SETCURSOR", "A:WM_LBUTTONUP"}));
    EXPECT_EQ(GetActiveWindow(), a);
}

TEST_F(WinUser, DoubleClicksNeedTheClassStyleAndTheTime)
{
    HWND d = Make("D", Popup | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0, "WTestLogDbl");
    HWND p = Make("P", Popup | WS_VISIBLE, 200, 0, 100, 100);
    (void)d;
    (void)p;
    Pump();
    Take();
    const Strings buttons{"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_LBUTTONDBLCLK"};
    InputDoubleClick(10, 10);
    Pump();
    // The second press itself turns into WM_LBUTTONDBLCLK instead of a further WM_LBUTTONDOWN. P's
    // class lacks the style, so the same input gives it two ordinary presses.
    EXPECT_EQ(Take(buttons), (Strings{"D:WM_LBUTTONDOWN", "D:WM_LBUTTONUP", "D:WM_LBUTTONDBLCLK", "D:WM_LBUTTONUP"}));
    InputDoubleClick(210, 10);
    Pump();
    EXPECT_EQ(Take(buttons), (Strings{"P:WM_LBUTTONDOWN", "P:WM_LBUTTONUP", "P:WM_LBUTTONDOWN", "P:WM_LBUTTONUP"}));
    InputClick(10, 10);
    Pump();
    // The fake clock stands still between inputs, so without this step the second click would
    // count as a double click. One millisecond past the limit is enough.
    Clock.Advance(GetDoubleClickTime() + 1);
    InputClick(10, 10);
    Pump();
    EXPECT_EQ(Take(buttons), (Strings{"D:WM_LBUTTONDOWN", "D:WM_LBUTTONUP", "D:WM_LBUTTONDOWN", "D:WM_LBUTTONUP"}));
}

TEST_F(WinUser, KeyPressWithCharacterAndDoubleByteText)
{
    HWND a = Make("A", Popup | WS_VISIBLE, 0, 0, 100, 100);
    Pump();
    Take();
    std::vector<WPARAM> chars;
    Handlers[a] = [&](UINT m, WPARAM w, LPARAM, LRESULT &) {
        if (m == WM_CHAR)
            chars.push_back(w);
        return false;
    };
    InputKeyPress('A');
    // The letter comes as a full key press. The double-byte character has no key and arrives as
    // two WM_CHAR messages, one for each byte.
    InputText("b中");
    Pump();
    EXPECT_EQ(Take({"WM_KEYDOWN", "WM_CHAR", "WM_KEYUP"}),
              (Strings{"A:WM_KEYDOWN", "A:WM_CHAR", "A:WM_KEYUP", "A:WM_KEYDOWN", "A:WM_CHAR", "A:WM_KEYUP",
                       "A:WM_CHAR", "A:WM_CHAR"}));
    const std::string zhong = "中";
    // Holds only when the source text is compiled in a double-byte code page; in UTF-8 the
    // character would take three bytes.
    ASSERT_EQ(zhong.size(), 2u);
    EXPECT_EQ(chars, (std::vector<WPARAM>{'a', 'b', static_cast<unsigned char>(zhong[0]),
                                          static_cast<unsigned char>(zhong[1])}));
    // Alt+key becomes a system key with a system character
    InputShortCut('X', false, false, true);
    Pump();
    EXPECT_EQ(Take({"WM_SYSKEYDOWN", "WM_SYSCHAR", "WM_SYSKEYUP", "WM_KEYUP"}),
              (Strings{"A:WM_SYSKEYDOWN", "A:WM_SYSKEYDOWN", "A:WM_SYSCHAR", "A:WM_SYSKEYUP", "A:WM_SYSKEYUP"}));
    // The top bit of the key state marks a key that is down and makes the value negative, so zero
    // or more means that Alt was released.
    EXPECT_GE(GetKeyState(VK_MENU), 0);
}

TEST_F(WinUser, CaptureKeepsTheDragOnItsWindow)
{
    HWND a = Make("A", Popup | WS_VISIBLE, 0, 0, 100, 100);
    HWND b = Make("B", Popup | WS_VISIBLE, 100, 0, 100, 100);
    (void)b;
    std::vector<std::pair<int, int>> moves;
    Handlers[a] = [&](UINT m, WPARAM, LPARAM l, LRESULT &) {
        if (m == WM_LBUTTONDOWN)
            SetCapture(a);
        if (m == WM_MOUSEMOVE)
            moves.push_back({GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        if (m == WM_LBUTTONUP)
            ReleaseCapture();
        return false;
    };
    Pump();
    Take();
    // The drag ends at 150,60, which lies over B. A still gets the moves and the release because
    // it took the capture on the press; the separate move after the release goes to B.
    InputDrag(50, 50, 150, 60, 2);
    InjectMouseMove(150, 50);
    Pump();
    EXPECT_EQ(Take({"WM_LBUTTONDOWN", "WM_MOUSEMOVE", "WM_LBUTTONUP", "WM_CAPTURECHANGED"}),
              (Strings{"A:WM_MOUSEMOVE", "A:WM_LBUTTONDOWN", "A:WM_MOUSEMOVE", "A:WM_MOUSEMOVE", "A:WM_LBUTTONUP",
                       "A:WM_CAPTURECHANGED", "B:WM_MOUSEMOVE"}));
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[2], (std::pair<int, int>{150, 60})); // outside A, in A's client coordinates
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WinUser, MessagePosIsTheScreenPointOfTheMessageBeingHandled)
{
    HWND a = Make("A", Popup | WS_VISIBLE, 40, 30, 100, 100);
    std::vector<std::pair<int, int>> seen;
    Handlers[a] = [&](UINT m, WPARAM, LPARAM, LRESULT &) {
        if (m == WM_LBUTTONDOWN || m == WM_APP) {
            const DWORD pos = GetMessagePos();
            seen.push_back({GET_X_LPARAM(pos), GET_Y_LPARAM(pos)});
        }
        return false;
    };
    Pump();
    // The press is at 60,70 on the screen, which is 20,40 in A's client area, so the two
    // coordinate systems cannot be confused in the check.
    InjectMouseButton(MB_LEFT, true, 60, 70);
    InjectMouseMove(130, 120); // the cursor moves on before the press is handled
    SetCursorPos(-5, 90);
    PostMessageA(a, WM_APP, 0, 0); // a posted message takes the cursor of its posting
    Pump();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<int, int>{60, 70}));  // screen, not client, coordinates
    EXPECT_EQ(seen[1], (std::pair<int, int>{-5, 90})); // negative x survives the packing
    // Releases the button pressed above, so that no pressed state is left behind.
    InjectMouseButton(MB_LEFT, false, 130, 120);
    Pump();
}

TEST_F(WinUser, SizingBorderDragResizesWithinMinMaxInfo)
{
    HWND a = Make("A", Popup | WS_VISIBLE | WS_THICKFRAME, 100, 100, 300, 200);
    Handlers[a] = [](UINT m, WPARAM, LPARAM l, LRESULT &) {
        if (m == WM_GETMINMAXINFO) {
            auto *mm = reinterpret_cast<MINMAXINFO *>(l);
            mm->ptMinTrackSize = POINT{250, 150};
            mm->ptMaxTrackSize = POINT{350, 400};
        }
        return false;
    };
    Pump();
    Take();
    // right border: x = 398 (frame of 4 pixels), grow by 200 -> stopped at 350
    InputDrag(398, 200, 598, 200, 3);
    Pump();
    RECT r;
    GetWindowRect(a, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right - r.left, 350);
    EXPECT_EQ(r.bottom - r.top, 200);
    Strings got = Take({"WM_NCLBUTTONDOWN", "WM_SYSCOMMAND", "WM_ENTERSIZEMOVE", "WM_EXITSIZEMOVE"});
    EXPECT_EQ(got, (Strings{"A:WM_NCLBUTTONDOWN", "A:WM_SYSCOMMAND", "A:WM_ENTERSIZEMOVE", "A:WM_EXITSIZEMOVE"}));
    // top-left corner: shrink past the minimum keeps the bottom-right corner fixed
    InputDrag(101, 101, 301, 301, 2);
    Pump();
    GetWindowRect(a, &r);
    EXPECT_EQ(r.right, 450);
    EXPECT_EQ(r.bottom, 300);
    EXPECT_EQ(r.right - r.left, 250);
    EXPECT_EQ(r.bottom - r.top, 150);
}

TEST_F(WinUser, CaptionDragMovesTheWindow)
{
    HWND a = Make("A", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 100, 100, 200, 150);
    Pump();
    RECT r;
    GetWindowRect(a, &r);
    // The press lies 10 pixels below the window's top edge, inside the caption. The window follows
    // by the difference of the end points, 30 across and 40 down.
    InputDrag(150, 110, 180, 150, 2);
    Pump();
    RECT after;
    GetWindowRect(a, &after);
    EXPECT_EQ(after.left, r.left + 30);
    EXPECT_EQ(after.top, r.top + 40);
    EXPECT_EQ(after.right - after.left, 200);
}

TEST_F(WinUser, TheCaptionBandShowsTheTitleAndItsChanges)
{
    HWND a = Make("A", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 120);
    Pump();
    // the text colour's pixels in the caption band, left half and right half
    auto inked = [&] {
        RedrawWindow(a, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        const TSurface *s = GetWindowSurface(a);
        RECT w, c;
        GetWindowRect(a, &w);
        GetClientRect(a, &c);
        POINT origin{0, 0};
        ClientToScreen(a, &origin);
        // The distance from the window's top edge to its client area, which is the height of the
        // frame and caption together.
        const int bandBottom = origin.y - w.top;
        // The reference colour is taken at x = 150, just to the right of the columns that are
        // counted, and close to the lower edge of the band.
        const COLORREF band = PixelToColor(s->Row(bandBottom - 2)[150]);
        int count = 0;
        for (int y = 4; y < bandBottom; ++y)
            for (int x = 4; x < 150; ++x)
                if (PixelToColor(s->Row(y)[x]) != band)
                    ++count;
        return count;
    };
    SetWindowTextA(a, "");
    // A count of 0 for the empty title also proves that the counted area has one even colour, so
    // the pixels counted later come from the text.
    const int blank = inked();
    EXPECT_EQ(blank, 0);
    SetWindowTextA(a, "Demo 高低牌");
    EXPECT_GT(inked(), 20);
    // a new title is drawn at once, without waiting for a frame repaint
    SetWindowTextA(a, "");
    // Reads the surface directly and not through inked, which repaints the frame and would hide a
    // title change that was not drawn by itself.
    const TSurface *s = GetWindowSurface(a);
    int left = 0;
    for (int x = 4; x < 150; ++x)
        if (PixelToColor(s->Row(12)[x]) != PixelToColor(s->Row(12)[200]))
            ++left;
    EXPECT_EQ(left, 0);
}

TEST_F(WinUser, InvalidateAndUpdatePaintOnlyTheInvalidRegion)
{
    HWND a = Make("A", Popup | WS_VISIBLE, 0, 0, 100, 80);
    COLORREF fill = RGB(255, 0, 0);
    RECT seen{};
    Handlers[a] = [&](UINT m, WPARAM, LPARAM, LRESULT &) {
        if (m != WM_PAINT)
            return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(a, &ps);
        seen = ps.rcPaint;
        RECT all{0, 0, 100, 80};
        FillRect(dc, &all, fill); // clipped to the update region
        EndPaint(a, &ps);
        return true;
    };
    UpdateWindow(a);
    const TSurface *s = GetWindowSurface(a);
    EXPECT_EQ(seen, (RECT{0, 0, 100, 80}));
    EXPECT_EQ(PixelToColor(s->Row(50)[50]), fill);
    // The handler holds fill by reference, so the next paint uses blue, and the colour of a pixel
    // tells which of the two paints touched it last.
    fill = RGB(0, 0, 255);
    RECT part{10, 20, 30, 40};
    InvalidateRect(a, &part, FALSE);
    RECT upd;
    EXPECT_TRUE(GetUpdateRect(a, &upd, FALSE));
    EXPECT_EQ(upd, part);
    UpdateWindow(a);
    EXPECT_EQ(seen, part);
    // Right and bottom edges are exclusive: column 29 and row 39 are the last ones painted, while
    // column 30 and row 40 keep the red of the first paint.
    EXPECT_EQ(PixelToColor(s->Row(20)[10]), RGB(0, 0, 255));
    EXPECT_EQ(PixelToColor(s->Row(39)[29]), RGB(0, 0, 255));
    EXPECT_EQ(PixelToColor(s->Row(40)[29]), RGB(255, 0, 0));
    EXPECT_EQ(PixelToColor(s->Row(20)[30]), RGB(255, 0, 0));
    EXPECT_FALSE(GetUpdateRect(a, &upd, FALSE));
    MSG m;
    // WM_PAINT exists only as long as there is an update region; once that has been painted, the
    // queue offers none.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(WinUser, ChildPaintsClipOutSiblingsAboveAndFocusMoves)
{
    HWND a = Make("A", Popup | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100, 100);
    HWND c1 = Make("C1", Child, 0, 0, 60, 60, a);
    HWND c2 = Make("C2", Child, 40, 40, 60, 60, a); // above C1
    Pump();
    HDC dc = GetDC(c1);
    RECT r{0, 0, 60, 60};
    FillRect(dc, &r, RGB(0, 255, 0));
    ReleaseDC(c1, dc);
    const TSurface *s = GetWindowSurface(a);
    EXPECT_EQ(PixelToColor(s->Row(10)[10]), RGB(0, 255, 0));
    // C1 and C2 overlap from 40 to 60. The fill covers all of C1, but the part under C2 must not
    // be touched.
    EXPECT_NE(PixelToColor(s->Row(50)[50]), RGB(0, 255, 0)); // under C2
    Take();
    SetFocus(c1);
    SetFocus(c2);
    EXPECT_EQ(Take({"WM_SETFOCUS", "WM_KILLFOCUS"}),
              (Strings{"A:WM_KILLFOCUS", "C1:WM_SETFOCUS", "C1:WM_KILLFOCUS", "C2:WM_SETFOCUS"}));
    ShowWindow(c2, SW_HIDE);
    // Hiding the window with the focus leaves the thread without one; neither the parent nor the
    // sibling takes it over.
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WinUser, HotKeysTurnKeysIntoHotKeyMessages)
{
    HWND a = Make("A", Popup | WS_VISIBLE, 0, 0, 100, 100);
    Pump();
    ASSERT_TRUE(RegisterHotKey(a, 77, MOD_CONTROL | MOD_ALT, 'Z'));
    // The key combination is already taken, and a different id does not make it available.
    EXPECT_FALSE(RegisterHotKey(a, 78, MOD_CONTROL | MOD_ALT, 'Z'));
    Take();
    InputShortCut('Z', false, true, true);
    Pump();
    Strings got = Take({"WM_HOTKEY", "WM_SYSKEYDOWN", "WM_KEYDOWN"});
    // The two key messages belong to Ctrl and Alt. Z itself does not appear as a key, since the
    // hot key message replaces it.
    EXPECT_EQ(got, (Strings{"A:WM_KEYDOWN", "A:WM_SYSKEYDOWN", "A:WM_HOTKEY"}));
    UnregisterHotKey(a, 77);
    InputShortCut('Z', false, true, true);
    Pump();
    got = Take({"WM_HOTKEY"});
    EXPECT_TRUE(got.empty());
}

TEST_F(WinUser, SystemCommandsMinimizeMaximizeRestoreClose)
{
    HWND a = Make("A", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200);
    Pump();
    SendMessageA(a, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    RECT r, wa;
    GetWindowRect(a, &r);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0);
    EXPECT_TRUE(IsZoomed(a));
    EXPECT_EQ(r, wa);
    SendMessageA(a, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(a));
    SendMessageA(a, WM_SYSCOMMAND, SC_RESTORE, 0);
    // Restoring a minimized window returns it to the state it had before, here maximized. It takes
    // a second restore to get back to the normal rectangle.
    EXPECT_TRUE(IsZoomed(a));
    SendMessageA(a, WM_SYSCOMMAND, SC_RESTORE, 0);
    GetWindowRect(a, &r);
    EXPECT_EQ(r, (RECT{50, 50, 350, 250}));
    Take();
    InputShortCut(VK_F4, false, false, true);
    Pump();
    EXPECT_FALSE(IsWindow(a));
}

TEST_F(WinUser, ScreenCompositionAndWindowRegions)
{
    HWND a = Make("A", Popup | WS_VISIBLE, 10, 10, 40, 40);
    HWND b = Make("B", Popup | WS_VISIBLE, 30, 30, 40, 40);
    Handlers[a] = [](UINT m, WPARAM w, LPARAM, LRESULT &r) {
        if (m != WM_ERASEBKGND)
            return false;
        RECT rc{0, 0, 40, 40};
        FillRect(reinterpret_cast<HDC>(w), &rc, RGB(255, 0, 0));
        // A nonzero result says that the background is done, so the default does not erase over
        // it.
        r = 1;
        return true;
    };
    Handlers[b] = [](UINT m, WPARAM w, LPARAM, LRESULT &r) {
        if (m != WM_ERASEBKGND)
            return false;
        RECT rc{0, 0, 40, 40};
        FillRect(reinterpret_cast<HDC>(w), &rc, RGB(0, 0, 255));
        r = 1;
        return true;
    };
    Pump();
    // The region is given in B's own coordinates and centres on 50,50 on the screen with a radius
    // of 20. SetWindowRgn takes the handle over, so it is not deleted here.
    SetWindowRgn(b, CreateEllipticRgn(0, 0, 40, 40), TRUE);
    TSurface screen;
    ComposeScreen(screen);
    EXPECT_EQ(PixelToColor(screen.Row(20)[20]), RGB(255, 0, 0));
    EXPECT_EQ(PixelToColor(screen.Row(50)[50]), RGB(0, 0, 255));
    // 31,31 is inside B's rectangle but 19 pixels from its centre both ways, about 27 in all and
    // beyond the radius of 20. A shows through there, and the hit test below agrees with the
    // picture.
    EXPECT_EQ(PixelToColor(screen.Row(31)[31]), RGB(255, 0, 0)); // outside B's ellipse
    EXPECT_EQ(WindowFromPoint(POINT{31, 31}), a);
    EXPECT_EQ(WindowFromPoint(POINT{50, 50}), b);
    HDC sdc = GetDC(nullptr);
    EXPECT_EQ(GetPixel(sdc, 50, 50), RGB(0, 0, 255));
    ReleaseDC(nullptr, sdc);
    kit::TempDir dir;
    ASSERT_TRUE(SaveScreenshot(dir.File("s.png")));
    ASSERT_TRUE(SaveScreenshot(dir.File("a.png"), a));
}

} // namespace
