// The channel through which the unpacker of an update reports to the client.
// The unpacker is a child process: the update module opens a channel for
// that child alone, hands the child its end (an inherited descriptor named
// on the child's argument list) and closes the channel when the child ends.
// Only what arrives on the channel reaches the host window; nobody else can
// make the client quit or report progress.
//
// A report is one datagram of 12 bytes, little-endian: the message (32 bits,
// 0x7E9..0x7ED), then WParam and LParam (32 bits each, signed). Anything
// else (another size, another message) is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "vcl/Tracker.h"

// Each opening is a session: closing it drops the reports queued for the
// user-interface thread that have not run yet.
class TUnpackerChannel : private vcl::TTrackable
{
public:
    static constexpr uint32_t FirstMessage = 0x7E9;
    static constexpr uint32_t LastMessage = 0x7ED;
    static constexpr size_t ReportSize = 12;

    // Runs on the user-interface thread, once per accepted report.
    using THandler = std::function<void(uint32_t Msg, int32_t WParam, int32_t LParam)>;

    explicit TUnpackerChannel(THandler Handler);
    // Closes the channel.
    ~TUnpackerChannel();
    TUnpackerChannel(const TUnpackerChannel &) = delete;
    TUnpackerChannel &operator=(const TUnpackerChannel &) = delete;

    // Opens the channel and starts reading; the child's end (close-on-exec:
    // the spawner puts it in place for that one child, then calls
    // ChildStarted). -1 when it cannot be opened. Closes an open channel
    // first.
    int Open();
    // Closes the parent's copy of the child's end once the child holds it,
    // so the channel ends when the child does.
    void ChildStarted();
    // Ends the reader (bounded) and drops reports not handled yet.
    void Close();
    bool IsOpen() const { return FParentFd >= 0; }
    // Reports accepted and dropped so far.
    int Accepted() const { return FAccepted.load(); }
    int Dropped() const { return FDropped.load(); }

    // Encodes a report as the child writes it.
    static void EncodeReport(uint32_t Msg, int32_t WParam, int32_t LParam, unsigned char (&Out)[ReportSize]);

private:
    void ReadLoop(int Fd, vcl::TTracker Session);

    THandler FHandler;
    int FParentFd = -1;
    int FChildFd = -1;
    std::thread FReader;
    std::atomic<int> FAccepted{0};
    std::atomic<int> FDropped{0};
};
