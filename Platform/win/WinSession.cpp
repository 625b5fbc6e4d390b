/*
 * Turns SIGTERM and SIGHUP into WM_QUERYENDSESSION and WM_ENDSESSION messages posted to one target
 * window. The signal handler only writes a byte to a pipe, and a separate thread polls that pipe
 * and does the posting, because a handler may call only async-signal-safe functions. A second pipe
 * tells the thread to end. Start and stop share one record and take turns through its mutex.
 */
#include "win/WinSession.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace win {

namespace {

// Written by the signal handler, read by the bridge thread.
std::atomic<int> GSignalWriteFd{-1};

struct TBridge
{
    std::mutex Lock;
    bool Running = false;
    int ReadFd = -1;
    int WriteFd = -1;
    int StopFd[2] = {-1, -1};
    HWND Target = nullptr;
    struct sigaction OldTerm{};
    struct sigaction OldHup{};
    std::thread Thread;
    // Atomic because the thread updates it without Lock; stopping joins the thread while holding
    // Lock, so the thread must not take it.
    std::atomic<int> Posts{0};
};

TBridge &Bridge()
{
    static TBridge bridge;
    return bridge;
}

void OnSignal(int)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    int fd = GSignalWriteFd.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1); // a full pipe drops it: one is enough
    }
    errno = saved;
}

void BridgeLoop(TBridge *B, HWND Target, int ReadFd, int StopFd)
{
    pollfd fds[2] = {{ReadFd, POLLIN, 0}, {StopFd, POLLIN, 0}};
    for (;;) {
        int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Stop is checked first, so a signal byte waiting at the same moment is dropped.
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            // Queued signals merge: three bytes waiting here give one pair of messages and raise
            // Posts by 1.
            char bytes[16];
            ssize_t got = ::read(ReadFd, bytes, sizeof bytes);
            if (got <= 0)
                continue;
            PostMessageA(Target, WM_QUERYENDSESSION, 0, 0);
            PostMessageA(Target, WM_ENDSESSION, TRUE, 0);
            B->Posts.fetch_add(1);
        }
    }
}

void ClosePair(int Fds[2])
{
    for (int i = 0; i < 2; ++i)
        if (Fds[i] >= 0) {
            ::close(Fds[i]);
            Fds[i] = -1;
        }
}

} // namespace

bool StartSessionEndBridge(HWND Target)
{
    TBridge &b = Bridge();
    std::lock_guard<std::mutex> guard(b.Lock);
    if (b.Running)
        return false;
    // The signal pipe lives as long as the process: a handler running on
    // another thread as the bridge stops never writes into a closed (or
    // reused) descriptor.
    if (b.ReadFd < 0) {
        int sig[2] = {-1, -1};
        // Non-blocking at both ends: the handler can't hang on a full pipe, and the draining loop
        // below ends once the pipe is empty.
        if (::pipe2(sig, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        b.ReadFd = sig[0];
        b.WriteFd = sig[1];
    }
    if (::pipe2(b.StopFd, O_CLOEXEC) != 0)
        return false;
    char stale[64];
    // A byte left from an earlier run would otherwise make the new thread post at once.
    while (::read(b.ReadFd, stale, sizeof stale) > 0) {
    }
    b.Target = Target;
    b.Posts = 0;
    try {
        b.Thread = std::thread(BridgeLoop, &b, Target, b.ReadFd, b.StopFd[0]);
    } catch (...) {
        ClosePair(b.StopFd);
        return false;
    }
    // Set before the handlers are installed, so the first signal already finds the pipe.
    GSignalWriteFd = b.WriteFd;
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, &b.OldTerm);
    ::sigaction(SIGHUP, &sa, &b.OldHup);
    b.Running = true;
    return true;
}

void StopSessionEndBridge()
{
    TBridge &b = Bridge();
    std::lock_guard<std::mutex> guard(b.Lock);
    if (!b.Running)
        return;
    ::sigaction(SIGTERM, &b.OldTerm, nullptr);
    ::sigaction(SIGHUP, &b.OldHup, nullptr);
    GSignalWriteFd = -1;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(b.StopFd[1], &byte, 1);
    // The thread polls StopFd[0], so it must end before the pair is closed.
    if (b.Thread.joinable())
        b.Thread.join();
    ClosePair(b.StopFd);
    b.Target = nullptr;
    b.Running = false;
}

// Counts message pairs, not signals; stopping leaves the count, starting resets it.
int SessionEndPosts()
{
    return Bridge().Posts.load();
}

} // namespace win
