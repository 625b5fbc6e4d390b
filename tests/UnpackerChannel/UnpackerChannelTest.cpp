// The unpacker's report channel: its reader thread takes whole reports of
// the message range only, hands them to the user-interface thread, and its
// sessions drop reports read but not handled when the channel closes; a
// channel opened again delivers its own reports. A suite of its own, so the
// reader also runs under ThreadSanitizer without the client's run tests.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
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

struct TReport
{
    uint32_t Msg;
    int32_t W, L;
    bool operator==(const TReport &) const = default;
};

TEST(UnpackerChannel, OnlyWholeReportsOfTheRangeReachTheHandlerInOrder)
{
    std::vector<TReport> handled;
    TUnpackerChannel channel([&](uint32_t M, int32_t W, int32_t L) { handled.push_back({M, W, L}); });
    const int child = channel.Open();
    ASSERT_GE(child, 0);
    const TReport reports[] = {{TUnpackerChannel::FirstMessage, -1, 2147483647},
                               {TUnpackerChannel::LastMessage, 0x12345678, -2147483647 - 1},
                               {TUnpackerChannel::FirstMessage - 1, 1, 1},
                               {TUnpackerChannel::LastMessage + 1, 1, 1}};
    // the four reports (the first two of the range), then a cut and a long one
    std::vector<std::string> datagrams;
    for (const TReport &r : reports) {
        unsigned char bytes[TUnpackerChannel::ReportSize];
        TUnpackerChannel::EncodeReport(r.Msg, r.W, r.L, bytes);
        datagrams.emplace_back(reinterpret_cast<const char *>(bytes), sizeof bytes);
    }
    datagrams.push_back(datagrams[0].substr(0, 11));
    datagrams.push_back(datagrams[0] + "x");
    for (const std::string &d : datagrams)
        ASSERT_EQ(::send(child, d.data(), d.size(), 0), static_cast<ssize_t>(d.size()));
    ASSERT_TRUE(kit::PumpUntil([&] { return channel.Accepted() + channel.Dropped() == 6 && handled.size() == 2; }));
    EXPECT_EQ(channel.Accepted(), 2);
    EXPECT_EQ(channel.Dropped(), 4);
    EXPECT_EQ(handled, (std::vector<TReport>{reports[0], reports[1]}));
    channel.Close();
    EXPECT_FALSE(channel.IsOpen());
}

TEST(UnpackerChannel, TheReaderEndsWithTheChildAndClosingAfterwardsHoldsNothing)
{
    std::atomic<int> handled{0};
    TUnpackerChannel channel([&](uint32_t, int32_t, int32_t) { ++handled; });
    const int child = channel.Open();
    ASSERT_GE(child, 0);
    // the spawner hands over the child's end; the child reports, then ends
    const int childCopy = ::dup(child);
    ASSERT_GE(childCopy, 0);
    channel.ChildStarted();
    Send(childCopy, TUnpackerChannel::FirstMessage, 1);
    ::close(childCopy);
    ASSERT_TRUE(kit::PumpUntil([&] { return handled.load() == 1; }));
    EXPECT_TRUE(channel.IsOpen());
    channel.Close();
    EXPECT_FALSE(channel.IsOpen());
    channel.Close(); // twice is harmless
}

TEST(UnpackerChannel, AChannelFreedWithReportsQueuedDropsThem)
{
    auto handled = std::make_shared<std::atomic<int>>(0);
    auto channel = std::make_unique<TUnpackerChannel>([handled](uint32_t, int32_t, int32_t) { ++*handled; });
    const int child = channel->Open();
    ASSERT_GE(child, 0);
    for (int i = 0; i < 5; ++i)
        Send(child, TUnpackerChannel::FirstMessage, i);
    ASSERT_TRUE(kit::WaitUntil([&] { return channel->Accepted() == 5; }));
    channel.reset();
    ServeQueuedCalls();
    EXPECT_EQ(handled->load(), 0);
}

TEST(UnpackerChannel, OpeningAgainClosesTheSessionBefore)
{
    std::vector<int32_t> handled;
    TUnpackerChannel channel([&](uint32_t, int32_t W, int32_t) { handled.push_back(W); });
    const int first = channel.Open();
    ASSERT_GE(first, 0);
    Send(first, TUnpackerChannel::FirstMessage, 1);
    ASSERT_TRUE(kit::WaitUntil([&] { return channel.Accepted() == 1; }));
    const int second = channel.Open();
    ASSERT_GE(second, 0);
    Send(second, TUnpackerChannel::FirstMessage, 2);
    ASSERT_TRUE(kit::PumpUntil([&] { return !handled.empty(); }));
    ServeQueuedCalls();
    EXPECT_EQ(handled, std::vector<int32_t>{2});
    channel.Close();
}

} // namespace
