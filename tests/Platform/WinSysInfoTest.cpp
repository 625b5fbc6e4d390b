// Machine facts: the hardware address from a fake sysfs folder, process
// and thread ids, the host name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "TestUtil.h"
#include "win/WinSysInfo.h"

using namespace win;

namespace {

// Lays out a folder in the shape of Linux's /sys/class/net, so the choice of hardware address can
// be tested without real network cards. The constructor points the lookup at the folder and the
// destructor resets it, so a test adds its interfaces while the object lives. The remaining tests
// ask the running system itself.
struct FakeNetClass
{
    kit::TempDir Dir;
    FakeNetClass() { SetNetClassRoot(Dir.Path()); }
    ~FakeNetClass() { SetNetClassRoot(""); }
    void Add(const std::string &Name, const std::string &Type, const std::string &Address, int Index,
             bool Device = false, const std::string &Flags = "0x1003")
    {
        std::filesystem::path p = std::filesystem::path(Dir.Path()) / Name;
        std::filesystem::create_directories(p);
        std::ofstream(p / "type") << Type << "\n";
        std::ofstream(p / "address") << Address << "\n";
        std::ofstream(p / "ifindex") << Index << "\n";
        std::ofstream(p / "flags") << Flags << "\n";
        // A real card has a "device" entry in sysfs, while bridges and other virtual interfaces
        // lack it; its presence alone decides the preference.
        if (Device)
            std::filesystem::create_directories(p / "device");
    }
};

} // namespace

TEST(WinSysInfo, MacAddressOfTheFirstRealInterface)
{
    FakeNetClass net;
    net.Add("lo", "772", "00:00:00:00:00:00", 1, false, "0x9");
    net.Add("docker0", "1", "02:42:ac:11:00:01", 2);
    net.Add("eth1", "1", "52:54:00:ab:cd:ef", 4, true);
    // docker0 has the lower index 2 but no device, so it loses to both cards. Of those, eth0 with
    // index 3 beats eth1 with 4 although it was added later.
    net.Add("eth0", "1", "52:54:00:12:34:56", 3, true);
    // Devices come first, then by interface index.
    EXPECT_EQ(GetMacAddressText(), "52-54-00-12-34-56");
}

TEST(WinSysInfo, MacAddressSkipsLoopbacksZerosAndGarbage)
{
    FakeNetClass net;
    // Has a non-zero address and ordinary flags, so the type 772 alone must rule it out.
    net.Add("lo", "772", "00:00:00:00:00:01", 1);
    net.Add("lo2", "1", "00:00:00:00:00:02", 2, true, "0x9"); // loopback flag
    net.Add("zero", "1", "00:00:00:00:00:00", 3, true);
    net.Add("tun0", "65534", "", 4, true);
    // Five pairs instead of six; the next one has six but with dashes, which the parser does not
    // take.
    net.Add("bad", "1", "52:54:00:12:34", 5, true);
    net.Add("bad2", "1", "52-54-00-12-34-56", 6, true);
    EXPECT_EQ(GetMacAddressText(), "");
    // With no usable device left, an interface without one is accepted. The result is in capitals
    // with dashes.
    net.Add("virt", "1", "aa:bb:cc:dd:ee:0f", 9);
    EXPECT_EQ(GetMacAddressText(), "AA-BB-CC-DD-EE-0F");
}

TEST(WinSysInfo, NoInterfacesGiveEmptyText)
{
    FakeNetClass net;
    EXPECT_EQ(GetMacAddressText(), "");
    SetNetClassRoot("/nonexistent/net");
    EXPECT_EQ(GetMacAddressText(), "");
}

TEST(WinSysInfo, ProcessAndThreadIds)
{
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
    DWORD mine = GetCurrentThreadId();
    DWORD other = 0;
    // The join makes the write to other visible before it is read.
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(other, 0u);
    EXPECT_NE(mine, other);
    EXPECT_EQ(mine, GetCurrentThreadId());
}

TEST(WinSysInfo, HostNameAndAddresses)
{
    EXPECT_FALSE(GetHostName().empty());
    EXPECT_EQ(GetHostAddresses("localhost").empty(), false);
    // A search held to position 0 is a prefix test: the addresses must be IPv4 loopback ones.
    for (const auto &a : GetHostAddresses("localhost"))
        EXPECT_EQ(a.rfind("127.", 0), 0u) << a;
    EXPECT_TRUE(GetHostAddresses("").empty());
}
