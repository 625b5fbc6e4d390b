// Events the gateway posts for later (an answer it knows at once, told
// after the call returned): they run on the user-interface thread while
// the gateway lives, and are dropped once it is freed.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "Pump.h"
#include "ZnNetBusiness.h"
#include "vcl/Thread.h"

namespace {

// Lets every call queued so far for the main thread have its turn.
void ServeQueuedCalls()
{
    std::atomic<bool> marker{false};
    vcl::TThread::ForceQueue(nullptr, [&] { marker = true; });
    ASSERT_TRUE(kit::PumpUntil([&] { return marker.load(); }));
}

TEST(BusinessPostedEvent, RunsAfterTheCallWhileTheGatewayLives)
{
    zu::THvNetBusiness gateway;
    zu::THvNetEventDisper events(gateway.EventList.get());
    int result = 0;
    events.OnRushEnterQueue = [&](int32_t Result, const std::string &, const zu::TRushLevelBaseInfo &,
                                  const zu::TRushUserInfo &) { result = Result; };
    gateway.SendRushEnterQueue(1, 2); // no connection: a failure, told later
    EXPECT_EQ(result, 0);
    ServeQueuedCalls();
    EXPECT_EQ(result, -1);
}

TEST(BusinessPostedEvent, IsDroppedOnceTheGatewayIsFreed)
{
    auto gateway = std::make_unique<zu::THvNetBusiness>();
    int result = 0;
    {
        zu::THvNetEventDisper events(gateway->EventList.get());
        events.OnRushEnterQueue = [&](int32_t Result, const std::string &, const zu::TRushLevelBaseInfo &,
                                      const zu::TRushUserInfo &) { result = Result; };
        gateway->SendRushEnterQueue(1, 2);
    }
    // the event would reach the freed gateway's event list
    gateway.reset();
    ServeQueuedCalls();
    EXPECT_EQ(result, 0);
}

} // namespace
