// The per-thread message queue: sending (also across threads), posting,
// retrieval, dispatch, timers and thread message hooks.
//
// Message retrieval (PeekMessage/GetMessage) looks, in this order, at:
// messages sent from other threads (run at once), the queue's service hook
// (synchronised calls), posted messages and input in arrival order, WM_QUIT
// once the queue is otherwise empty, WM_PAINT for the first window (parents
// before children, top-level windows top first) with an update region, and
// WM_TIMER for the most overdue timer that is not being dispatched. Input
// becomes window messages when it is taken out: capture or hit test
// (WM_NCHITTEST, HTTRANSPARENT falls through to what lies beneath),
// WM_SETCURSOR, WM_MOUSEACTIVATE with activation, double clicks (class
// style CS_DBLCLKS for the client area), key state, hot keys.
#include "win/WinUserInternal.h"
#include "win/WinMessageLoop.h"

#include "win/WinDamage.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <climits>
#include <utility>

namespace win {

namespace user {

// ---------------------------------------------------------------- threads and queues

std::mutex ThreadsLock;
std::unordered_map<DWORD, std::shared_ptr<TThreadState>> Threads;

thread_local DWORD ThisThreadId = 0;
thread_local std::shared_ptr<TThreadState> ThisState;

DWORD CurrentThreadId()
{
    if (!ThisThreadId)
        ThisThreadId = win::GetCurrentThreadId();
    return ThisThreadId;
}

TThreadState &Me()
{
    if (!ThisState) {
        DWORD id = CurrentThreadId();
        std::lock_guard<std::mutex> g(ThreadsLock);
        auto &slot = Threads[id];
        if (!slot) {
            slot = std::make_shared<TThreadState>();
            slot->Id = id;
        }
        ThisState = slot;
    }
    return *ThisState;
}

std::shared_ptr<TThreadState> StateOf(DWORD Id)
{
    if (Id == CurrentThreadId())
        return Me(), ThisState;
    std::lock_guard<std::mutex> g(ThreadsLock);
    auto it = Threads.find(Id);
    if (it != Threads.end())
        return it->second;
    auto s = std::make_shared<TThreadState>();
    s->Id = Id;
    Threads[Id] = s;
    return s;
}

TQueueState::~TQueueState()
{
    if (WakeFd >= 0)
        close(WakeFd);
}

// Under S.Lock, after news was recorded: the descriptor to write when the
// thread sleeps in poll rather than on its condition (-1: none).
int PollingFd(const TThreadState &S)
{
    return S.Polling ? S.WakeFd : -1;
}

// After S.Lock was left: wakes the thread wherever it sleeps.
void Notify(TThreadState &S, int Fd)
{
    S.Cond.notify_all();
    if (Fd >= 0) {
        const uint64_t one = 1;
        if (write(Fd, &one, sizeof one) < 0) {
            // the counter is full: the thread is woken already
        }
    }
}

void PushItem(TThreadState &S, TItem Item, bool Front)
{
    int fd;
    {
        std::lock_guard<std::mutex> g(S.Lock);
        Item.Serial = S.NextSerial++;
        if (Front)
            S.Items.push_front(std::move(Item));
        else
            S.Items.push_back(std::move(Item));
        ++S.Arrivals;
        fd = PollingFd(S);
    }
    Notify(S, fd);
}

// ---------------------------------------------------------------- sending

LRESULT CallProcId(WNDPROC Proc, HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    auto fn = FindProc(Proc);
    if (!fn)
        return 0;
    return (*fn)(Wnd, Msg, Wp, Lp);
}

LRESULT CallHooks(TThreadState &S, int Type, int Code, WPARAM Wp, LPARAM Lp);

LRESULT SendLocal(TWindow *Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    auto keep = WRef(H(Wnd));
    if (!keep)
        return 0;
    TThreadState &s = Me();
    HWND h = H(Wnd);
    if (!s.Hooks.empty()) {
        CWPSTRUCT cwp{Lp, Wp, Msg, h};
        CallHooks(s, WH_CALLWNDPROC, HC_ACTION, 0, reinterpret_cast<LPARAM>(&cwp));
    }
    ++s.InSend;
    LRESULT r;
    try {
        r = CallProcId(Wnd->Proc, h, Msg, Wp, Lp);
    } catch (...) {
        --s.InSend;
        throw;
    }
    --s.InSend;
    if (!s.Hooks.empty()) {
        CWPRETSTRUCT ret{r, Lp, Wp, Msg, h};
        CallHooks(s, WH_CALLWNDPROCRET, HC_ACTION, 0, reinterpret_cast<LPARAM>(&ret));
    }
    return r;
}

void ServeSent(TThreadState &S)
{
    for (;;) {
        std::shared_ptr<TSent> item;
        {
            std::lock_guard<std::mutex> g(S.Lock);
            if (S.Sent.empty())
                return;
            item = S.Sent.front();
            S.Sent.pop_front();
        }
        LRESULT r = 0;
        if (TWindow *w = W(item->Wnd))
            r = SendLocal(w, item->Msg, item->W, item->L);
        {
            std::lock_guard<std::mutex> g(S.Lock);
            item->Result = r;
            item->Done = true;
        }
        S.Cond.notify_all();
    }
}

LRESULT Send(TWindow *Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    if (!Wnd || Wnd->Destroyed)
        return 0;
    if (Wnd->Thread == CurrentThreadId())
        return SendLocal(Wnd, Msg, Wp, Lp);
    // Another thread's window: queue the call there and wait, serving the
    // calls others send to us meanwhile.
    auto target = StateOf(Wnd->Thread);
    auto item = std::make_shared<TSent>(TSent{H(Wnd), Msg, Wp, Lp});
    int fd;
    {
        std::lock_guard<std::mutex> g(target->Lock);
        target->Sent.push_back(item);
        ++target->Arrivals;
        fd = PollingFd(*target);
    }
    Notify(*target, fd);
    TThreadState &me = Me();
    for (;;) {
        {
            std::unique_lock<std::mutex> g(target->Lock);
            if (target->Cond.wait_for(g, std::chrono::milliseconds(10), [&] { return item->Done; }))
                return item->Result;
        }
        ServeSent(me);
    }
}

// ---------------------------------------------------------------- hooks

std::mutex HookIdLock;
uintptr_t NextHookId = 1;
// The hooks running on this thread, innermost last: CallNextHookEx goes on
// from the innermost one.
struct TRunningHook
{
    int Type;
    uintptr_t Id;
    size_t Index; // where it stood when it was called
};
thread_local std::vector<TRunningHook> HookCursor;

LRESULT CallHookAt(TThreadState &S, int Type, size_t From, int Code, WPARAM Wp, LPARAM Lp)
{
    // newest first: walk the vector from the back
    for (size_t i = std::min(From, S.Hooks.size()); i-- > 0;) {
        if (S.Hooks[i].Type != Type)
            continue;
        THookFunction fn = S.Hooks[i].Fn;
        HookCursor.push_back({Type, S.Hooks[i].Id, i});
        LRESULT r;
        try {
            r = fn(Code, Wp, Lp);
        } catch (...) {
            HookCursor.pop_back();
            throw;
        }
        HookCursor.pop_back();
        return r;
    }
    return 0;
}

LRESULT CallHooks(TThreadState &S, int Type, int Code, WPARAM Wp, LPARAM Lp)
{
    return CallHookAt(S, Type, S.Hooks.size(), Code, Wp, Lp);
}

// ---------------------------------------------------------------- timers

int FindTimer(TThreadState &S, HWND Wnd, UINT_PTR Id)
{
    for (size_t i = 0; i < S.Timers.size(); ++i)
        if (S.Timers[i].Wnd == Wnd && S.Timers[i].Id == Id)
            return static_cast<int>(i);
    return -1;
}

// The most overdue timer that is due and not being dispatched.
int DueTimer(TThreadState &S, HWND Filter, DWORD Now)
{
    int best = -1;
    int64_t bestOver = -1;
    for (size_t i = 0; i < S.Timers.size(); ++i) {
        const TTimer &t = S.Timers[i];
        if (t.InDispatch || !MatchesWindowFilter(Filter, t.Wnd))
            continue;
        DWORD passed = Now - t.Last;
        if (passed < t.Elapse)
            continue;
        int64_t over = static_cast<int64_t>(passed) - t.Elapse;
        if (over > bestOver || (over == bestOver && t.Seq < S.Timers[static_cast<size_t>(best)].Seq)) {
            best = static_cast<int>(i);
            bestOver = over;
        }
    }
    return best;
}

// Milliseconds until the next timer is due (INFINITE when none).
DWORD NextTimerWait(TThreadState &S, DWORD Now)
{
    DWORD best = INFINITE;
    for (const TTimer &t : S.Timers) {
        if (t.InDispatch)
            continue;
        DWORD passed = Now - t.Last;
        DWORD left = passed >= t.Elapse ? 0 : t.Elapse - passed;
        best = std::min(best, left);
    }
    return best;
}

// Calls a hook of the thread's loop with its busy flag set, so that a loop
// the hook runs (a modal box, a nested wait) does not call it again; the
// flag is cleared however the hook ends. The hook is called through a copy:
// it may replace itself while it runs.
template <class Hook, class... Args>
auto CallGuarded(bool &Busy, const Hook &Fn, Args &&...A)
{
    struct TClear {
        bool &Flag;
        ~TClear() { Flag = false; }
    } clear{Busy};
    Busy = true;
    auto fn = Fn;
    return fn(std::forward<Args>(A)...);
}

bool ServeHook(TThreadState &S)
{
    if (!S.Service || S.InService)
        return false;
    const bool did = CallGuarded(S.InService, S.Service);
    if (did)
        S.Served = true;
    return did;
}

void RunPresenterHook(TThreadState &S, const std::function<void()> &Hook)
{
    if (!Hook || S.InPresenter)
        return;
    CallGuarded(S.InPresenter, Hook);
}

// The wait source's ready work, when nothing else was there to give out.
bool DispatchWaitSource(TThreadState &S)
{
    if (!S.WaitSource.Dispatch || S.InWaitSource)
        return false;
    const bool ran = CallGuarded(S.InWaitSource, S.WaitSource.Dispatch);
    // what it did counts as news: a loop waiting for its effect looks again
    if (ran)
        S.Served = true;
    return ran;
}

// The wait source's descriptors (into S.WaitFds) and the milliseconds until
// its work is due (-1: none).
int PrepareWaitSource(TThreadState &S)
{
    S.WaitFds.clear();
    if (!S.WaitSource.Prepare || S.InWaitSource)
        return -1;
    const int due = CallGuarded(S.InWaitSource, S.WaitSource.Prepare, S.WaitFds);
    return due < 0 ? -1 : due;
}

bool PeekInternal(TThreadState &S, MSG *Out, HWND Filter, UINT Min, UINT Max, UINT Remove)
{
    ServeSent(S);
    ServeHook(S);
    RunPresenterHook(S, S.PresenterPump);
    // posted messages and input, in arrival order
    for (;;) {
        bool found = false, restart = false;
        TItem item;
        {
            std::unique_lock<std::mutex> g(S.Lock);
            S.SeenArrivals = S.Arrivals;
            for (size_t index = 0; index < S.Items.size(); ++index) {
                if (S.Items[index].Kind != ikPosted && !S.Items[index].Converted) {
                    // conversion sends messages: do it unlocked on a copy,
                    // then put it back where the item is now
                    TItem copy = S.Items[index];
                    g.unlock();
                    Convert(S, copy);
                    g.lock();
                    auto pos = std::find_if(S.Items.begin(), S.Items.end(),
                                            [&](const TItem &x) { return x.Serial == copy.Serial; });
                    if (pos == S.Items.end()) {
                        restart = true;
                        break;
                    }
                    *pos = copy;
                    index = static_cast<size_t>(pos - S.Items.begin());
                }
                TItem &it = S.Items[index];
                if (it.Dropped) {
                    S.Items.erase(S.Items.begin() + static_cast<long>(index));
                    restart = true;
                    break;
                }
                if (!MatchesWindowFilter(Filter, it.Msg.hwnd) || !MatchesRange(Min, Max, it.Msg.message))
                    continue;
                found = true;
                item = it;
                if (Remove & PM_REMOVE)
                    S.Items.erase(S.Items.begin() + static_cast<long>(index));
                break;
            }
        }
        if (restart)
            continue;
        if (!found)
            break;
        *Out = item.Msg;
        if (Remove & PM_REMOVE) {
            S.Current = *Out;
            if (!S.Hooks.empty())
                CallHooks(S, WH_GETMESSAGE, HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(Out));
        }
        return true;
    }
    if (S.QuitPosted && (Filter == nullptr || Filter == reinterpret_cast<HWND>(-1)) &&
        MatchesRange(Min, Max, WM_QUIT)) {
        *Out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(S.QuitCode), 0, GetTickCount(), POINT{}};
        GetCursorPos(&Out->pt);
        if (Remove & PM_REMOVE)
            S.QuitPosted = false;
        return true;
    }
    if (MatchesRange(Min, Max, WM_PAINT))
        if (TWindow *p = FindPaint(Filter)) {
            *Out = MSG{H(p), WM_PAINT, 0, 0, GetTickCount(), POINT{}};
            GetCursorPos(&Out->pt);
            if (Remove & PM_REMOVE)
                S.Current = *Out;
            return true;
        }
    if (MatchesRange(Min, Max, WM_TIMER)) {
        DWORD now = GetTickCount();
        int t = DueTimer(S, Filter, now);
        if (t >= 0) {
            TTimer &tm = S.Timers[static_cast<size_t>(t)];
            *Out = MSG{tm.Wnd, WM_TIMER, tm.Id, reinterpret_cast<LPARAM>(tm.Proc), now, POINT{}};
            GetCursorPos(&Out->pt);
            if (Remove & PM_REMOVE) {
                tm.Last = now;
                S.Current = *Out;
            }
            return true;
        }
    }
    DispatchWaitSource(S);
    RunPresenterHook(S, S.PresenterIdle);
    return false;
}

bool HasWork(TThreadState &S)
{
    {
        std::lock_guard<std::mutex> g(S.Lock);
        if (S.Wake) {
            S.Wake = false;
            return true;
        }
        if (!S.Sent.empty() || S.Arrivals != S.SeenArrivals || !S.Items.empty())
            return true;
    }
    if (S.QuitPosted || FindPaint(nullptr))
        return true;
    return NextTimerWait(S, GetTickCount()) == 0;
}

} // namespace user

using namespace user;

// ================================================================ messages

LRESULT SendMessageA(HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    auto w = WRef(Wnd); // the owner thread may free the window meanwhile
    if (!w)
        return 0;
    return Send(w.get(), Msg, Wp, Lp);
}

BOOL PostMessageA(HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    DWORD thread;
    if (!Wnd)
        thread = CurrentThreadId();
    else {
        std::lock_guard<std::mutex> g(WinLock);
        auto it = Windows.find(reinterpret_cast<uintptr_t>(Wnd));
        if (it == Windows.end() || it->second->Destroyed)
            return FALSE;
        thread = it->second->Thread;
    }
    auto s = StateOf(thread);
    TItem it;
    it.Msg = MSG{Wnd, Msg, Wp, Lp, GetTickCount(), POINT{}};
    GetCursorPos(&it.Msg.pt);
    PushItem(*s, std::move(it));
    return TRUE;
}

BOOL PostThreadMessageA(DWORD ThreadId, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    {
        std::lock_guard<std::mutex> g(ThreadsLock);
        if (ThreadId != CurrentThreadId() && !Threads.count(ThreadId))
            return FALSE;
    }
    auto s = StateOf(ThreadId);
    TItem it;
    it.Msg = MSG{nullptr, Msg, Wp, Lp, GetTickCount(), POINT{}};
    PushItem(*s, std::move(it));
    return TRUE;
}

void PostQuitMessage(int ExitCode)
{
    TThreadState &s = Me();
    s.QuitPosted = true;
    s.QuitCode = ExitCode;
}

BOOL PeekMessageA(MSG *Msg, HWND Wnd, UINT Min, UINT Max, UINT RemoveMsg)
{
    if (!Msg)
        return FALSE;
    return PeekInternal(Me(), Msg, Wnd, Min, Max, RemoveMsg) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG *Msg, HWND Wnd, UINT Min, UINT Max)
{
    TThreadState &s = Me();
    for (;;) {
        if (PeekInternal(s, Msg, Wnd, Min, Max, PM_REMOVE))
            return Msg->message == WM_QUIT ? FALSE : TRUE;
        WaitMessage();
    }
}

namespace user {

// Sleeps in poll on the wait source's descriptors (S.WaitFds) and the
// thread's wake descriptor, for at most Wait milliseconds. True when the
// source's descriptors have something to read or write.
bool PollWait(TThreadState &S, DWORD Wait)
{
    if (S.WakeFd < 0) {
        const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0) {
            // no descriptor to wake us: look at the source again soon
            std::unique_lock<std::mutex> g(S.Lock);
            S.Cond.wait_for(g, std::chrono::milliseconds(std::min<DWORD>(std::max<DWORD>(Wait, 1), 10)),
                            [&] { return S.Wake || S.Arrivals != S.SeenArrivals || !S.Sent.empty(); });
            ++S.Wakeups;
            return true;
        }
        std::lock_guard<std::mutex> g(S.Lock);
        S.WakeFd = fd;
    }
    const size_t sourceFds = S.WaitFds.size();
    S.WaitFds.push_back(pollfd{S.WakeFd, POLLIN, 0});
    {
        // news recorded before this point is seen here; after it, it
        // writes the wake descriptor
        std::lock_guard<std::mutex> g(S.Lock);
        if (S.Wake || S.Arrivals != S.SeenArrivals || !S.Sent.empty())
            return false;
        S.Polling = true;
    }
    int timeout = Wait == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(Wait, INT32_MAX));
    if (GetTickSource())
        timeout = timeout < 0 ? 20 : std::min(timeout, 20); // a fake clock moves without telling us
    int n = poll(S.WaitFds.data(), S.WaitFds.size(), timeout);
    {
        std::lock_guard<std::mutex> g(S.Lock);
        S.Polling = false;
    }
    uint64_t count = 0;
    if (read(S.WakeFd, &count, sizeof count) < 0) {
        // nothing was written: the sleep ended otherwise
    }
    ++S.Wakeups;
    if (n <= 0)
        return false;
    for (size_t i = 0; i < sourceFds; ++i)
        if (S.WaitFds[i].revents)
            return true;
    return false;
}

} // namespace user

BOOL WaitMessage()
{
    TThreadState &s = Me();
    for (;;) {
        ServeSent(s);
        ServeHook(s);
        if (s.Served) {
            // work done by the service (here or in an earlier look at the
            // queue) counts as news: the caller's loop checks its state again
            s.Served = false;
            return TRUE;
        }
        if (HasWork(s))
            return TRUE;
        DWORD wait = NextTimerWait(s, GetTickCount());
        // Another loop's work taken into the wait: due now, it runs in the
        // look at the queue; otherwise its time bounds the sleep and its
        // descriptors end it.
        const int due = PrepareWaitSource(s);
        if (due == 0)
            return TRUE;
        if (due > 0)
            wait = std::min(wait, static_cast<DWORD>(due));
        auto news = [&] { return s.Wake || s.Arrivals != s.SeenArrivals || !s.Sent.empty(); };
        if (!s.WaitFds.empty()) {
            if (PollWait(s, wait))
                return TRUE;
            std::lock_guard<std::mutex> g(s.Lock);
            if (s.Wake) {
                s.Wake = false;
                return TRUE;
            }
            if (s.Arrivals != s.SeenArrivals || !s.Sent.empty())
                return TRUE;
            continue;
        }
        std::unique_lock<std::mutex> g(s.Lock);
        if (GetTickSource()) {
            // A fake clock moves without telling us: look again in short slices.
            auto slice = std::chrono::milliseconds(std::min<DWORD>(wait == INFINITE ? 20 : std::max<DWORD>(wait, 1), 20));
            s.Cond.wait_for(g, slice, news);
        } else if (wait == INFINITE) {
            // Everything else that is news wakes the thread (posts, input,
            // sent messages, WakeThread): an idle thread sleeps until then.
            s.Cond.wait(g, news);
        } else
            s.Cond.wait_for(g, std::chrono::milliseconds(std::max<DWORD>(wait, 1)), news);
        ++s.Wakeups;
        if (s.Wake) {
            s.Wake = false;
            return TRUE;
        }
        if (s.Arrivals != s.SeenArrivals || !s.Sent.empty())
            return TRUE;
    }
}

uint64_t GetThreadWakeups()
{
    return Me().Wakeups;
}

BOOL TranslateMessage(const MSG *Msg)
{
    if (!Msg || (Msg->message != WM_KEYDOWN && Msg->message != WM_SYSKEYDOWN))
        return FALSE;
    TThreadState &s = Me();
    int vk = static_cast<int>(Msg->wParam);
    bool shift = (s.KeyState[VK_SHIFT] & 0x80) != 0;
    bool ctrl = (s.KeyState[VK_CONTROL] & 0x80) != 0;
    bool alt = (s.KeyState[VK_MENU] & 0x80) != 0;
    int ch = -1;
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl && !alt)
            ch = vk - 'A' + 1;
        else
            ch = shift ? vk : vk + 32;
    } else if (vk >= '0' && vk <= '9') {
        static const char shifted[] = ")!@#$%^&*(";
        ch = shift ? shifted[vk - '0'] : vk;
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        ch = '0' + vk - VK_NUMPAD0;
    else {
        switch (vk) {
        case VK_SPACE:
            ch = ' ';
            break;
        case VK_RETURN:
            ch = 13;
            break;
        case VK_ESCAPE:
            ch = 27;
            break;
        case VK_BACK:
            ch = 8;
            break;
        case VK_TAB:
            ch = 9;
            break;
        case VK_MULTIPLY:
            ch = '*';
            break;
        case VK_ADD:
            ch = '+';
            break;
        case VK_SUBTRACT:
            ch = '-';
            break;
        case VK_DECIMAL:
            ch = '.';
            break;
        case VK_DIVIDE:
            ch = '/';
            break;
        case 0xBA:
            ch = shift ? ':' : ';';
            break;
        case 0xBB:
            ch = shift ? '+' : '=';
            break;
        case 0xBC:
            ch = shift ? '<' : ',';
            break;
        case 0xBD:
            ch = shift ? '_' : '-';
            break;
        case 0xBE:
            ch = shift ? '>' : '.';
            break;
        case 0xBF:
            ch = shift ? '?' : '/';
            break;
        case 0xC0:
            ch = shift ? '~' : '`';
            break;
        case 0xDB:
            ch = shift ? '{' : '[';
            break;
        case 0xDC:
            ch = shift ? '|' : '\\';
            break;
        case 0xDD:
            ch = shift ? '}' : ']';
            break;
        case 0xDE:
            ch = shift ? '"' : '\'';
            break;
        }
    }
    if (ch < 0)
        return FALSE;
    TItem it;
    it.Msg = *Msg;
    it.Msg.message = Msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    it.Msg.wParam = static_cast<WPARAM>(ch);
    {
        std::lock_guard<std::mutex> g(s.Lock);
        it.Serial = s.NextSerial++;
        s.Items.push_front(std::move(it)); // taken next
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG *Msg)
{
    if (!Msg)
        return 0;
    TThreadState &s = Me();
    if (Msg->message == WM_TIMER && Msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(Msg->lParam);
        int t = FindTimer(s, Msg->hwnd, Msg->wParam);
        if (t < 0)
            return 0;
        s.Timers[static_cast<size_t>(t)].InDispatch = true;
        HWND wnd = Msg->hwnd;
        UINT_PTR id = Msg->wParam;
        try {
            proc(wnd, WM_TIMER, id, GetTickCount());
        } catch (...) {
            int k = FindTimer(s, wnd, id);
            if (k >= 0)
                s.Timers[static_cast<size_t>(k)].InDispatch = false;
            throw;
        }
        int k = FindTimer(s, wnd, id);
        if (k >= 0)
            s.Timers[static_cast<size_t>(k)].InDispatch = false;
        return 0;
    }
    auto keep = WRef(Msg->hwnd);
    TWindow *w = keep.get();
    if (!w || w->Destroyed || w->Thread != s.Id)
        return 0;
    if (Msg->message == WM_TIMER) {
        int t = FindTimer(s, Msg->hwnd, Msg->wParam);
        if (t < 0)
            return 0; // killed since it was taken
        s.Timers[static_cast<size_t>(t)].InDispatch = true;
        HWND wnd = Msg->hwnd;
        UINT_PTR id = Msg->wParam;
        auto clear = [&] {
            int k = FindTimer(s, wnd, id);
            if (k >= 0)
                s.Timers[static_cast<size_t>(k)].InDispatch = false;
        };
        LRESULT r;
        try {
            r = CallProcId(w->Proc, Msg->hwnd, Msg->message, Msg->wParam, Msg->lParam);
        } catch (...) {
            clear();
            throw;
        }
        clear();
        return r;
    }
    return CallProcId(w->Proc, Msg->hwnd, Msg->message, Msg->wParam, Msg->lParam);
}

BOOL InSendMessage()
{
    return Me().InSend > 0;
}
DWORD GetMessageTime()
{
    return Me().Current.time;
}

DWORD GetMessagePos()
{
    const POINT &P = Me().Current.pt;
    return static_cast<DWORD>(static_cast<uint16_t>(P.x)) | (static_cast<DWORD>(static_cast<uint16_t>(P.y)) << 16);
}

DWORD GetQueueStatus(UINT)
{
    TThreadState &s = Me();
    std::lock_guard<std::mutex> g(s.Lock);
    return static_cast<DWORD>(s.Items.size());
}

DWORD GetWindowThreadProcessId(HWND Wnd, DWORD *ProcessId)
{
    if (ProcessId)
        *ProcessId = 1;
    std::lock_guard<std::mutex> g(WinLock);
    auto it = Windows.find(reinterpret_cast<uintptr_t>(Wnd));
    return it == Windows.end() ? 0 : it->second->Thread;
}

void WakeThread(DWORD ThreadId)
{
    auto s = StateOf(ThreadId);
    int fd;
    {
        std::lock_guard<std::mutex> g(s->Lock);
        s->Wake = true;
        ++s->Arrivals;
        fd = PollingFd(*s);
    }
    Notify(*s, fd);
}

namespace {
thread_local int GLoopDepth = 0;
thread_local std::function<void()> GLoopEndHook;
} // namespace

int MessageLoopDepth()
{
    return GLoopDepth;
}

void SetMessageLoopEndHook(std::function<void()> Hook)
{
    GLoopEndHook = std::move(Hook);
}

TMessageLoopScope::TMessageLoopScope()
{
    ++GLoopDepth;
}

TMessageLoopScope::~TMessageLoopScope()
{
    --GLoopDepth;
    if (GLoopEndHook) {
        auto hook = GLoopEndHook; // the hook may replace itself
        try {
            hook();
        } catch (...) {
            // untraced: a scope ends on every path out of its loop, unwinding
            // ones too, so nothing may leave this destructor; the hook only
            // posts the deferred release again, which the next loop's end
            // posts once more
        }
    }
}

void SetQueueServiceHook(std::function<bool()> Hook)
{
    Me().Service = std::move(Hook);
}

void SetMessageFilterHook(std::function<bool(MSG &Msg, int Code)> Hook)
{
    Me().MsgFilter = std::move(Hook);
}

BOOL CallMsgFilterA(MSG *Msg, int Code)
{
    // a copy: the filter may replace itself
    const auto filter = Me().MsgFilter;
    return Msg && filter && filter(*Msg, Code);
}

void SetPresenterHooks(std::function<void()> Pump, std::function<void()> Idle)
{
    TThreadState &s = Me();
    s.PresenterPump = std::move(Pump);
    s.PresenterIdle = std::move(Idle);
}

void SetQueueWaitSource(TWaitSource Source)
{
    TThreadState &s = Me();
    if (!Source.Prepare || !Source.Dispatch)
        Source = TWaitSource{};
    s.WaitSource = std::move(Source);
}

// ================================================================ timers

UINT_PTR SetTimer(HWND Wnd, UINT_PTR Id, UINT Elapse, TIMERPROC Proc)
{
    TThreadState &s = Me();
    if (Wnd && !W(Wnd))
        return 0;
    if (Elapse < 10)
        Elapse = 10; // the platform's minimum
    DWORD now = GetTickCount();
    if (!Wnd) {
        int t = Id ? FindTimer(s, nullptr, Id) : -1;
        if (t < 0)
            Id = s.NextThreadTimerId++;
    }
    int t = FindTimer(s, Wnd, Id);
    if (t >= 0) {
        TTimer &tm = s.Timers[static_cast<size_t>(t)];
        tm.Elapse = Elapse;
        tm.Last = now;
        tm.Proc = Proc;
    } else
        s.Timers.push_back(TTimer{Wnd, Id, Elapse, now, Proc, s.TimerSeq++});
    return Wnd ? (Id ? Id : 1) : Id;
}

BOOL KillTimer(HWND Wnd, UINT_PTR Id)
{
    TThreadState &s = Me();
    int t = FindTimer(s, Wnd, Id);
    if (t < 0)
        return FALSE;
    s.Timers.erase(s.Timers.begin() + t);
    return TRUE;
}

// ================================================================ hooks

HHOOK SetWindowsHookFn(int IdHook, THookFunction Proc, DWORD ThreadId)
{
    if (!Proc)
        return nullptr;
    auto s = ThreadId == 0 ? (Me(), ThisState) : StateOf(ThreadId);
    uintptr_t id;
    {
        std::lock_guard<std::mutex> g(HookIdLock);
        id = NextHookId++;
    }
    s->Hooks.push_back(THook{id, IdHook, std::move(Proc)});
    return reinterpret_cast<HHOOK>(id);
}

HHOOK SetWindowsHookExA(int IdHook, HOOKPROC Proc, HINSTANCE, DWORD ThreadId)
{
    if (!Proc)
        return nullptr;
    return SetWindowsHookFn(IdHook, THookFunction(Proc), ThreadId);
}

BOOL UnhookWindowsHookEx(HHOOK Hook)
{
    uintptr_t id = reinterpret_cast<uintptr_t>(Hook);
    std::vector<std::shared_ptr<TThreadState>> states;
    {
        std::lock_guard<std::mutex> g(ThreadsLock);
        for (auto &kv : Threads)
            states.push_back(kv.second);
    }
    for (auto &s : states)
        for (size_t i = 0; i < s->Hooks.size(); ++i)
            if (s->Hooks[i].Id == id) {
                s->Hooks.erase(s->Hooks.begin() + static_cast<long>(i));
                return TRUE;
            }
    return FALSE;
}

void CallReturnHooks(HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp, LRESULT Result)
{
    TThreadState &s = Me();
    if (s.Hooks.empty())
        return;
    CWPRETSTRUCT ret{Result, Lp, Wp, Msg, Wnd};
    CallHooks(s, WH_CALLWNDPROCRET, HC_ACTION, 0, reinterpret_cast<LPARAM>(&ret));
}

LRESULT CallNextHookEx(HHOOK, int Code, WPARAM Wp, LPARAM Lp)
{
    // The handle is not needed (the platform ignores it too): the chain goes
    // on after the hook that is running, whatever handle it passes.
    if (HookCursor.empty())
        return 0;
    TThreadState &s = Me();
    TRunningHook running = HookCursor.back();
    size_t at = running.Index; // a hook that removed itself: where it stood
    for (size_t i = 0; i < s.Hooks.size(); ++i)
        if (s.Hooks[i].Id == running.Id)
            at = i;
    return CallHookAt(s, running.Type, at, Code, Wp, Lp);
}

} // namespace win
