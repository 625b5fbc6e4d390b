// A driver on a real network I/O object whose UDP server listens on a free
// local port, with the fake clock installed. The workers are not started:
// tests drive the passes one by one, except where they start them to show
// the path onto the user-interface thread.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "FakeClock.h"
#include "TaskTestUtil.h"
#include "ZnBizNetDriver.h"

namespace tasktest {

class DriverFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drivers join and leave while the network is closed.
        FDriver = std::make_unique<zu::TBizNetDriver>(&FIO);
        ASSERT_TRUE(FIO.OpenUdp(20000 + static_cast<int>(::getpid() % 400) * 50, 2000));
        FLocalPort = FIO.GetUdpServer()->GetPort();
    }
    void TearDown() override
    {
        FDriver->Stop();
        FIO.CloseUdp();
        FDriver.reset();
    }

    SocketScope FSockets;
    kit::FakeClock FClock{50000};
    zu::TNetIO FIO;
    std::unique_ptr<zu::TBizNetDriver> FDriver;
    int FLocalPort = 0;
};

} // namespace tasktest
