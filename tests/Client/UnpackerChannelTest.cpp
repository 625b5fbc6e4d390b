// The unpacker's report channel as sessions: reports read but not handled
// when the channel closes are dropped; a channel opened again delivers its
// own reports.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <vector>

#include "Pump.h"
#include "UnpackerChannel.h"
#include "vcl/Thread.h"

namespace {

void Send(int Fd, uint32_t Msg, int32_t W)
{
    unsigned char bytes[TUnpackerChannel::ReportSize];
    TUnpackerChannel::EncodeReport(Msg, W, 0, bytes);
    ASSERT_EQ(::send(Fd, bytes, sizeof bytes, 0), static_cast<ssize_t>(sizeof bytes));
}

// Lets every call queued so far for the main thread have its turn.
void ServeQueuedCalls()
{
    std::atomic<bool> marker{false};
    vcl::TThread::ForceQueue(nullptr, [&] { marker = true; });
    ASSERT_TRUE(kit::PumpUntil([&] { return marker.load(); }));
}

TEST(UnpackerChannel, ReportsOfAClosedSessionAreDroppedAndANewSessionDelivers)
{
    std::vector<int32_t> handled;
    TUnpackerChannel channel([&](uint32_t, int32_t W, int32_t) { handled.push_back(W); });

    int child = channel.Open();
    ASSERT_GE(child, 0);
    Send(child, TUnpackerChannel::FirstMessage, 1);
    // read and queued for this thread, which has not served it yet
    ASSERT_TRUE(kit::WaitUntil([&] { return channel.Accepted() == 1; }));
    channel.Close();
    ServeQueuedCalls();
    EXPECT_TRUE(handled.empty());

    child = channel.Open();
    ASSERT_GE(child, 0);
    Send(child, TUnpackerChannel::LastMessage, 2);
    EXPECT_TRUE(kit::PumpUntil([&] { return !handled.empty(); }));
    EXPECT_EQ(handled, (std::vector<int32_t>{2}));
    channel.Close();
}

} // namespace
