// The private session bus the desktop tests run under: whatever the calling
// shell's DBUS_SESSION_BUS_ADDRESS says (a dead bus here), the test's
// programs get a bus of the test's own that answers, and starting a private
// X server brings it along.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ScreenKit.h"
#include "SessionBus.h"
#include "Xvfb.h"

namespace stest {
namespace {

// Connects to a bus address of the form unix:abstract=NAME,... or
// unix:path=PATH,... and goes through the EXTERNAL authentication; the
// bus's answer line ("OK <guid>" when it lets us in), empty when nothing
// answered within the bound.
std::string Authenticate(const std::string &Address)
{
    std::string name;
    bool abstract = false;
    for (const char *key : {"unix:abstract=", "unix:path="}) {
        if (Address.rfind(key, 0) == 0) {
            abstract = std::string(key) == "unix:abstract=";
            name = Address.substr(std::string(key).size());
            name = name.substr(0, name.find(','));
        }
    }
    if (name.empty())
        return {};
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (name.size() + 2 > sizeof a.sun_path)
        return {};
    std::copy(name.begin(), name.end(), a.sun_path + (abstract ? 1 : 0));
    // an abstract name follows a 0 byte, a path ends with one
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), length) == 0) {
        char uid[32];
        std::snprintf(uid, sizeof uid, "%u", static_cast<unsigned>(::getuid()));
        std::string hex;
        for (const char *c = uid; *c; ++c) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(*c));
            hex += two;
        }
        const std::string hello = std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n";
        if (::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(hello.size())) {
            // bounded: 200 rounds of at most 100 ms
            for (int round = 0; round < 200 && answer.find("\r\n") == std::string::npos; ++round) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0)
                    continue;
                char buf[256];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                answer.append(buf, static_cast<size_t>(n));
            }
        }
    }
    ::close(fd);
    return answer.substr(0, answer.find("\r\n"));
}

class PrivateSessionBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HasProgram("dbus-daemon"))
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs it)";
        const char *old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        FHad = old != nullptr;
        FOld = old ? old : "";
        // the calling shell's bus is gone
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/gh-test-bus", 1);
    }
    void TearDown() override
    {
        if (FHad)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", FOld.c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    static std::string Environment()
    {
        const char *bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        return bus ? bus : "";
    }

private:
    bool FHad = false;
    std::string FOld;
};

TEST_F(PrivateSessionBusTest, TakesThePlaceOfTheCallersBusAndAnswers)
{
    EXPECT_EQ(Authenticate(Environment()), "") << "the dead bus answers nothing";
    const std::string &address = kit::PrivateSessionBus();
    ASSERT_FALSE(address.empty());
    EXPECT_EQ(Environment(), address);
    EXPECT_EQ(Authenticate(address).rfind("OK ", 0), 0u) << Authenticate(address);
    const char *bridge = std::getenv("NO_AT_BRIDGE");
    EXPECT_STREQ(bridge ? bridge : "", "1") << "no accessibility bus to look for";
    // once more: the same bus, put back in place
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/gh-test-bus", 1);
    EXPECT_EQ(&kit::PrivateSessionBus(), &address);
    EXPECT_EQ(Environment(), address);
}

TEST_F(PrivateSessionBusTest, ComesWithEveryPrivateXServer)
{
    if (!HasProgram("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    {
        kit::TXvfb display;
        ASSERT_TRUE(display.Ok());
        EXPECT_EQ(Authenticate(Environment()).rfind("OK ", 0), 0u) << Environment();
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/gh-test-bus", 1);
    TXServer server;
    std::string error;
    ASSERT_TRUE(server.Start(false, &error)) << error;
    EXPECT_EQ(Authenticate(Environment()).rfind("OK ", 0), 0u) << Environment();
}

} // namespace
} // namespace stest
