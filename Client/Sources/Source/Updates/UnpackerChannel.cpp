/*
 * Receives fixed-size reports from a child process over a socket pair and passes the valid ones to
 * a handler on the user-interface thread. Open starts a reader thread on the parent's end,
 * ReadLoop checks and queues each report, and Close stops the thread. The tracker made in Open
 * ties queued reports to that opening.
 */
#include "UnpackerChannel.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

#include "vcl/Thread.h"

namespace {

// Built from shifts, so the host's byte order does not matter: E9 07 00 00 gives 0x7E9.
uint32_t ReadLe32(const unsigned char *P)
{
    return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

void WriteLe32(uint32_t V, unsigned char *P)
{
    for (int i = 0; i < 4; ++i)
        P[i] = static_cast<unsigned char>(V >> (8 * i));
}

} // namespace

TUnpackerChannel::TUnpackerChannel(THandler Handler) : FHandler(std::move(Handler)) {}

TUnpackerChannel::~TUnpackerChannel()
{
    Close();
}

void TUnpackerChannel::EncodeReport(uint32_t Msg, int32_t WParam, int32_t LParam, unsigned char (&Out)[ReportSize])
{
    WriteLe32(Msg, Out);
    WriteLe32(static_cast<uint32_t>(WParam), Out + 4);
    WriteLe32(static_cast<uint32_t>(LParam), Out + 8);
}

int TUnpackerChannel::Open()
{
    Close();
    int fds[2];
    // Datagrams keep each report whole; both ends close on exec, so no other
    // child inherits either of them.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        return -1;
    FParentFd = fds[0];
    FChildFd = fds[1];
    try {
        FReader = std::thread(&TUnpackerChannel::ReadLoop, this, FParentFd, vcl::TTracker(this));
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        FParentFd = FChildFd = -1;
        return -1;
    }
    return FChildFd;
}

void TUnpackerChannel::ChildStarted()
{
    if (FChildFd >= 0) {
        ::close(FChildFd);
        FChildFd = -1;
    }
}

void TUnpackerChannel::Close()
{
    RevokeTrackers(); // reports queued but not run yet are dropped
    if (FParentFd >= 0)
        ::shutdown(FParentFd, SHUT_RDWR); // wakes the reader
    // The descriptor is closed only after the join; otherwise its number could be reused while the
    // reader still receives on it.
    if (FReader.joinable())
        FReader.join();
    if (FParentFd >= 0)
        ::close(FParentFd);
    ChildStarted();
    FParentFd = -1;
}

void TUnpackerChannel::ReadLoop(int Fd, vcl::TTracker Session)
{
    for (;;) {
        // The extra byte exposes oversized datagrams: they return 13, not a truncated 12 that
        // would pass the size check.
        unsigned char report[ReportSize + 1];
        ssize_t n = ::recv(Fd, report, sizeof report, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || Session.Deleted())
            return; // the child ended, or the channel is closing
        const uint32_t msg = ReadLe32(report);
        if (static_cast<size_t>(n) != ReportSize || msg < FirstMessage || msg > LastMessage) {
            FDropped.fetch_add(1);
            continue;
        }
        FAccepted.fetch_add(1);
        const int32_t w = static_cast<int32_t>(ReadLe32(report + 4));
        const int32_t l = static_cast<int32_t>(ReadLe32(report + 8));
        // A copy, so the queued call does not touch the channel object.
        THandler handler = FHandler;
        vcl::TThread::Queue(Session, [handler, msg, w, l] {
            if (handler)
                handler(msg, w, l);
        });
    }
}
