// The session bus question, whether a desktop service answers to a name:
// against a private bus the test starts (with and without a program of the
// test owning the name), without a bus, and against one that never answers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "SessionBus.h"
#include "TestUtil.h"
#include "win/WinSessionBus.h"

namespace {

constexpr const char *Notifications = "org.freedesktop.Notifications";

// DBUS_SESSION_BUS_ADDRESS as the test sets it, given back afterwards.
class SessionBusName : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *was = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        FHad = was != nullptr;
        FWas = was ? was : "";
    }
    void TearDown() override
    {
        if (FHad)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", FWas.c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // The test's own bus, skipping the test without one.
    bool PrivateBus()
    {
        if (kit::PrivateSessionBus().empty())
            return false;
        return true;
    }

private:
    bool FHad = false;
    std::string FWas;
};

TEST_F(SessionBusName, AnsweredOnlyWhileAProgramOwnsTheName)
{
    if (!PrivateBus())
        GTEST_SKIP() << "dbus-daemon is missing or did not start (scripts/setup installs dbus-daemon)";
    // a bus with nobody behind the name shows nothing
    EXPECT_FALSE(win::SessionBusNameAvailable(Notifications, 5000));
    {
        kit::TBusNameOwner service(Notifications);
        ASSERT_TRUE(service.Owns());
        EXPECT_TRUE(win::SessionBusNameAvailable(Notifications, 5000));
        EXPECT_FALSE(win::SessionBusNameAvailable("org.example.Nobody", 5000));
    }
    // the service went away with its connection
    EXPECT_FALSE(win::SessionBusNameAvailable(Notifications, 5000));
}

TEST_F(SessionBusName, NoBusIsNoService)
{
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(win::SessionBusNameAvailable(Notifications, 5000));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    EXPECT_FALSE(win::SessionBusNameAvailable(Notifications, 5000));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "not an address", 1);
    EXPECT_FALSE(win::SessionBusNameAvailable(Notifications, 5000));
}

// A bus that takes the connection and never says a word holds the caller
// no longer than its bound.
TEST_F(SessionBusName, ABusThatNeverAnswersIsNoServiceOnceTheTimeIsUp)
{
    kit::TempDir dir;
    const std::string path = dir.Path() + "/bus";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof at.sun_path);
    path.copy(at.sun_path, path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
    const auto from = std::chrono::steady_clock::now();
    EXPECT_FALSE(win::SessionBusNameAvailable(Notifications, 200));
    // far above the bound, far below the library's own 25 s
    EXPECT_LT(std::chrono::steady_clock::now() - from, std::chrono::seconds(10));
    ::close(listener);
}

} // namespace
