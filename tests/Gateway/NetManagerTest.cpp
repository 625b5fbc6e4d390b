// The network manager: the stack's start and stop, the UDP port search, the
// global instance.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "TestUtil.h"
#include "ZnNetManager.h"
#include "Pump.h"
#include "ZnWinSock.h"
#include "vcl/Forms.h"
#include "win/WinUser.h"
#include "win/WinFiles.h"

using namespace zu;

namespace {

// A temporary installation folder with a server list.
class NetManagerTest : public ::testing::Test
{
protected:
    // The server list must exist before the installation folder is switched to it, since the tests
    // pass Start the bare name "ServerList.ini".
    void SetUp() override
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test reads it.
        std::ofstream(FDir.File("ServerList.ini"), std::ios::binary)
            << "[Login]\r\nA=127.0.0.1:9:9\r\n[GameList]\r\nA=127.0.0.1:9:9\r\n[Bulletin]\r\nA=127.0.0.1:9:9\r\n";
        // The installation folder outlives a single test, so the old value is kept here and
        // TearDown puts it back.
        FOldDir = win::GetInstallDir();
        win::SetInstallDir(FDir.Path());
    }
    void TearDown() override { win::SetInstallDir(FOldDir); }

    // Gives each process id modulo 400 a block of 40 ports of its own, so test processes running
    // side by side seldom meet. Process id 1234 gives 34, and 21000 + 34 * 40 = 22360; the highest
    // block ends at port 36999.
    static int TestBasePort() { return 21000 + static_cast<int>(::getpid() % 400) * 40; }

    kit::FakeClock FClock{1000};
    kit::TempDir FDir;
    std::string FOldDir;
};

// Binds a datagram socket to the port on every address; -1 when taken.
int HoldUdpPort(int Port)
{
    // No address reuse is set, so the bind fails if another socket has the port on any local
    // address. Close-on-exec keeps a started program from inheriting the socket and holding the
    // port longer.
    int Fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(static_cast<uint16_t>(Port));
    A.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(Fd, reinterpret_cast<sockaddr *>(&A), sizeof(A)) != 0) {
        close(Fd);
        return -1;
    }
    return Fd;
}

// Takes the port and gives it back at once, so the answer holds only for the moment of the call.
bool PortFree(int Port)
{
    int Fd = HoldUdpPort(Port);
    if (Fd < 0)
        return false;
    close(Fd);
    return true;
}

TEST_F(NetManagerTest, StartsAndStopsTwiceInOneProcess)
{
    // The count before the first Start is the measure for both rounds: each Stop has to bring it
    // back to this value.
    const int Sockets = WinSockStartupCount();
    THvNetManager M;
    EXPECT_EQ(NetManager, &M);
    M.BasePort = TestBasePort();
    M.PortRange = 40;
    for (int Round = 0; Round < 2; ++Round) {
        M.Start("ServerList.ini");
        ASSERT_TRUE(M.Started) << Round;
        EXPECT_FALSE(M.Stopping) << Round;
        // The search may settle on any port of the range, so the port is read from the server and
        // only its bounds are checked.
        const int Port = M.NetIO->GetUdpServer()->GetPort();
        EXPECT_GE(Port, M.BasePort);
        EXPECT_LT(Port, M.BasePort + M.PortRange);
        EXPECT_FALSE(PortFree(Port)) << Round;
        EXPECT_NE(M.Driver->ExecuteProcessor().GetThread(), nullptr);
        EXPECT_NE(M.Driver->FollowProcessor().GetThread(), nullptr);
        EXPECT_EQ(M.AddrManager->Login().SelectedIndex, 0);
        M.Start("ServerList.ini"); // a second start does nothing
        EXPECT_EQ(M.NetIO->GetUdpServer()->GetPort(), Port);

        M.Stop();
        EXPECT_FALSE(M.Started);
        EXPECT_TRUE(M.Stopping);
        EXPECT_EQ(M.Driver->ExecuteProcessor().GetThread(), nullptr);
        EXPECT_EQ(M.Driver->FollowProcessor().GetThread(), nullptr);
        EXPECT_TRUE(PortFree(Port)) << Round;
        EXPECT_EQ(WinSockStartupCount(), Sockets);
    }
}

// The workers end by themselves once the application terminates.
TEST_F(NetManagerTest, ApplicationTerminationEndsTheWorkers)
{
    THvNetManager M;
    M.BasePort = TestBasePort();
    M.PortRange = 40;
    M.Start("ServerList.ini");
    ASSERT_TRUE(M.Started);
    // The thread pointers are fetched while the processors still hand them out; after Stop,
    // GetThread returns null.
    THvTPWorkerThread *Execute = M.Driver->ExecuteProcessor().GetThread();
    THvTPWorkerThread *Follow = M.Driver->FollowProcessor().GetThread();
    ASSERT_NE(Execute, nullptr);
    EXPECT_FALSE(Execute->ShouldStop());
    win::PostQuitMessage(0);
    vcl::Application->ProcessMessages();
    ASSERT_TRUE(vcl::Application->Terminated());
    EXPECT_TRUE(Execute->ShouldStop());
    // Both workers have to finish before Stop is called, otherwise their end could be the work of
    // Stop and not of the termination.
    EXPECT_TRUE(kit::PumpUntil([&] { return Execute->Finished() && Follow->Finished(); }));
    M.Stop();
    // The application object is shared by the whole process, so its terminated state is cleared
    // for the tests that follow.
    vcl::Application->Reset();
    EXPECT_FALSE(vcl::Application->Terminated());
}

TEST_F(NetManagerTest, StopBeforeStartOnlySetsStopping)
{
    const int Sockets = WinSockStartupCount();
    THvNetManager M;
    M.Stop();
    EXPECT_TRUE(M.Stopping);
    EXPECT_FALSE(M.Started);
    EXPECT_EQ(WinSockStartupCount(), Sockets);
}

TEST_F(NetManagerTest, StartFailsClearlyWhenEveryPortIsTaken)
{
    {
        THvNetManager M; // by default the search covers 5225 to 6224
        EXPECT_EQ(M.BasePort, 5225);
        EXPECT_EQ(M.PortRange, 1000);
    }
    // A range this test holds whole: a port another program holds now may be
    // free a moment later, so a range with such a port is passed over.
    std::vector<int> Held;
    // 0 stands for "no range yet"; it cannot be mistaken for a result, as candidates begin at
    // 21000.
    int Base = 0;
    for (int Try = 0; Try < 40 && Base == 0; ++Try) {
        // 97 and 400 share no factor, so the 40 tries visit 40 different blocks. Process id 1000
        // gives 29000 first and 32880 next.
        const int Candidate = 21000 + static_cast<int>((::getpid() + Try * 97) % 400) * 40;
        for (int Port = Candidate; Port < Candidate + 40; ++Port) {
            int Fd = HoldUdpPort(Port);
            if (Fd < 0)
                break;
            Held.push_back(Fd);
        }
        // Only a block held in full counts. A block broken off early is released again, so that
        // Held never mixes ports of two candidates.
        if (Held.size() == 40)
            Base = Candidate;
        else {
            for (int Fd : Held)
                close(Fd);
            Held.clear();
        }
    }
    ASSERT_NE(Base, 0) << "no range of 40 free UDP ports found";
    const int Sockets = WinSockStartupCount();
    {
        THvNetManager M;
        M.BasePort = Base;
        M.PortRange = 40;
        try {
            M.Start("ServerList.ini");
            ADD_FAILURE() << "Start succeeded";
        } catch (const vcl::Exception &E) {
            EXPECT_EQ(std::string(E.what()), "无法初始化UDP服务器。");
        }
        EXPECT_FALSE(M.Started);
        // A failed Start has to leave the manager as Stop does: stopping, without a worker thread
        // and with the socket startup count back where it was.
        EXPECT_TRUE(M.Stopping);
        EXPECT_EQ(M.Driver->ExecuteProcessor().GetThread(), nullptr);
        EXPECT_EQ(WinSockStartupCount(), Sockets);
    }
    for (int Fd : Held)
        close(Fd);
}

TEST_F(NetManagerTest, DispatchersJoinTheGatewaysListWhileTheManagerLives)
{
    {
        // Locals go in reverse order, so the dispatcher is destroyed first and leaves the list
        // while the manager still owns it.
        THvNetManager M;
        THvNetEventDisper D;
        EXPECT_EQ(D.List(), M.Business->EventList.get());
        EXPECT_EQ(M.Business->EventList->Count(), 1);
        EXPECT_EQ(M.Business->GetDriver(), M.Driver.get());
        EXPECT_EQ(M.Driver->GetNetIO(), M.NetIO.get());
    }
    EXPECT_EQ(NetManager, nullptr);
    EXPECT_EQ(GetNetEventList(), nullptr);
    THvNetEventDisper Alone;
    EXPECT_EQ(Alone.List(), nullptr);
}

TEST_F(NetManagerTest, DispatcherOutlivingTheManagerIsLetGo)
{
    // Heap objects let the manager go first, the opposite of the order that scoped locals would
    // give.
    auto M = std::make_unique<THvNetManager>();
    auto D = std::make_unique<THvNetEventDisper>();
    M.reset();
    EXPECT_EQ(D->List(), nullptr);
    D.reset(); // touches nothing that is gone
}

} // namespace
