// The stand-alone platform server: started as a program on loopback with a
// data file, it answers a log-in.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "GatewayRig.h"
#include "PlatformServerDemo.h"
#include "TestUtil.h"
#include "ZuEncrypt.h"
#include "ZuLoginPacket.h"

// POSIX leaves the declaration of this variable to the program; it is handed to posix_spawn so
// that the child gets the environment of the test.
extern char **environ;

namespace {

#ifdef GH_PLATFORM_SERVER_EXE

// Reads the child's first line within a bound.
std::string ReadLine(int Fd)
{
    std::string Line;
    // Both an empty wait of up to 10 ms and a character read use up a round, which bounds the
    // whole read. Reading single characters leaves everything after the newline in the pipe. End
    // of file also ends the loop, with whatever has arrived so far.
    for (int Round = 0; Round < kit::PatientRounds; ++Round) {
        pollfd P{Fd, POLLIN, 0};
        if (poll(&P, 1, 10) <= 0)
            continue;
        char C;
        if (read(Fd, &C, 1) != 1 || C == '\n')
            break;
        Line += C;
    }
    return Line;
}

// The program started with a data file; stopped (and its exit checked) when
// the object goes.
class TServerProcess
{
public:
    // Returns only after the child's first line has arrived or the wait for it has run out, so a
    // caller can check Listening and use the ports right away.
    explicit TServerProcess(const std::string &DataFile, const std::vector<std::string> &Options = {})
    {
        int Out[2];
        // With no pipe there is no child: FPid stays 0 and FOut stays -1, and the destructor then
        // has nothing to do.
        if (pipe(Out) != 0)
            return;
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        // The child's standard output becomes the write end of the pipe; the read end is of use to
        // the parent alone.
        posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
        posix_spawn_file_actions_addclose(&Actions, Out[0]);
        // Both ports are passed as 0, and the numbers really in use are read from the first line,
        // so no fixed port has to be free.
        std::vector<std::string> Args = {GH_PLATFORM_SERVER_EXE, "--udp", "0", "--tcp", "0", "--data", DataFile};
        Args.insert(Args.end(), Options.begin(), Options.end());
        std::vector<char *> Argv;
        // The pointers lead into the strings of Args, which must not change from here until the
        // spawn. The argument array has to end with a null pointer.
        for (auto &A : Args)
            Argv.push_back(A.data());
        Argv.push_back(nullptr);
        if (posix_spawn(&FPid, GH_PLATFORM_SERVER_EXE, &Actions, nullptr, Argv.data(), environ) != 0)
            FPid = 0;
        posix_spawn_file_actions_destroy(&Actions);
        // The parent has to give up its write end, or a child that exits without a word would
        // never produce an end of file for ReadLine.
        close(Out[1]);
        FOut = Out[0];
        if (FPid == 0)
            return;
        FLine = ReadLine(FOut);
        // Both numbers must be converted for the program to count as listening. "listening
        // udp=4000 tcp=4001" gives 2; a line of another form gives less and leaves Listening
        // false.
        Listening = std::sscanf(FLine.c_str(), "listening udp=%u tcp=%u", &UdpPort, &TcpPort) == 2;
    }
    ~TServerProcess()
    {
        // FPid is 0 when nothing was spawned or Stop has already run. The check matters because
        // kill with process id 0 would signal the test's own process group.
        if (FPid != 0)
            Stop();
        if (FOut >= 0)
            close(FOut);
    }
    // SIGTERM; True when the program then ended with status 0.
    bool Stop()
    {
        kill(FPid, SIGTERM);
        int Status = 0;
        // Waiting also collects a child that had already ended by itself; its own exit status is
        // then what counts, not the signal.
        waitpid(FPid, &Status, 0);
        FPid = 0;
        return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    }
    const std::string &FirstLine() const { return FLine; }

    bool Listening = false;
    unsigned UdpPort = 0, TcpPort = 0;

private:
    pid_t FPid = 0;
    int FOut = -1;
    std::string FLine;
};

TEST(PlatformServerProgram, AnswersALoginOnLoopback)
{
    kit::TempDir Dir;
    std::string Data = Dir.File("demo.txt");
    std::ofstream(Data) << "account=10001,demo,DIGEST,Demo,1,100\n";
    TServerProcess Server(Data);
    EXPECT_TRUE(Server.Listening) << Server.FirstLine();
    const unsigned UdpPort = Server.UdpPort;

    if (Server.Listening) {
        int Fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_port = htons(static_cast<uint16_t>(UdpPort));
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        zu::TLoginAuthPacket Req;
        Req.InitHeader(zu::TLoginAuthPacket::Command, 0, 10001);
        Req.UserId = 10001;
        Req.LoginName = "demo";
        Req.PasswordDigest = "DIGEST";
        ASSERT_TRUE(Req.Build());
        sendto(Fd, Req.GetBuffer(), static_cast<size_t>(Req.GetLength()), 0, reinterpret_cast<sockaddr *>(&A),
               sizeof(A));
        pollfd P{Fd, POLLIN, 0};
        std::vector<uint8_t> Got(8192);
        // A timeout and a failed receive both come out as -1, so one assertion covers them, and
        // the socket is closed before it can leave the test.
        ssize_t N = poll(&P, 1, 5000) > 0 ? recv(Fd, Got.data(), Got.size(), 0) : -1;
        close(Fd);
        ASSERT_GT(N, 0);
        zu::TLoginAuthAckPacket Ack;
        ASSERT_TRUE(Ack.TryDeserialize(Got.data(), static_cast<int32_t>(N)));
        EXPECT_EQ(Ack.Result, 0);
        EXPECT_EQ(Ack.BaseUserInfo.UserId, 10001u);
    }

    EXPECT_TRUE(Server.Stop());
}

// The wait for a real partner is a positive number of milliseconds; anything
// else is refused with the usage line before the server listens.
TEST(PlatformServerProgram, TakesThePartnerWaitOnlyAsMilliseconds)
{
    kit::TempDir Dir;
    std::string Data = Dir.File("demo.txt");
    std::ofstream(Data) << "account=10001,demo,DIGEST,Demo,1,100\n";
    {
        TServerProcess Server(Data, {"--partner-wait-ms", "600000"});
        EXPECT_TRUE(Server.Listening) << Server.FirstLine();
        EXPECT_TRUE(Server.Stop());
    }
    for (const char *Bad : {"0", "-5", "soon", "", "3600001"}) {
        TServerProcess Server(Data, {"--partner-wait-ms", Bad});
        EXPECT_FALSE(Server.Listening) << Bad;
        // A program that refuses its options must not end with status 0. Should the signal reach
        // it before it exits, Stop is false as well, since that is no normal exit.
        EXPECT_FALSE(Server.Stop()) << Bad;
    }
}

TEST(PlatformServerProgram, AnswersTheGatewaysLogin)
{
    TServerProcess Server(GH_PLATFORM_SERVER_DEMO);
    ASSERT_TRUE(Server.Listening) << Server.FirstLine();
    kit::TGatewayRig Rig(static_cast<uint16_t>(Server.UdpPort), static_cast<uint16_t>(Server.TcpPort));
    int Calls = 0;
    // The start value differs from the expected 0, so a callback that never stored a result could
    // not pass for a successful log-in.
    int32_t Result = -2;
    Rig.Events->OnLoginAuth = [&](int32_t R, zu::TStr, int64_t, const zu::TCngUserInfoName &, uint32_t) {
        ++Calls;
        Result = R;
    };
    Rig.Business().SendLoginAuth("demo", zu::HashPassword("demo123"), 1, false);
    ASSERT_TRUE(Rig.PumpUntil([&] { return Calls > 0; }));
    EXPECT_EQ(Result, 0);
    EXPECT_NE(Rig.Business().LoginSessionId, 0u);
    EXPECT_EQ(Rig.Business().SelfInfo->GetUserName(), "demo");
    EXPECT_TRUE(Server.Stop());
}

TEST(PlatformServerProgram, ShippedDemoDataParsesAndHoldsTheDemoAccount)
{
    // Checked first, so that a missing file is reported as such and not as an empty account list.
    ASSERT_TRUE(std::ifstream(GH_PLATFORM_SERVER_DEMO, std::ios::binary));
    std::string Text = kit::ReadAll(GH_PLATFORM_SERVER_DEMO);
    std::vector<std::string> Errors;
    kit::TDemoData D = kit::ParseDemoData(Text, &Errors);
    EXPECT_TRUE(Errors.empty());
    ASSERT_FALSE(D.Accounts.empty());
    EXPECT_EQ(D.Accounts[0].LoginName, "demo");
    // The password the README names, as the client digests it.
    EXPECT_EQ(D.Accounts[0].PasswordDigest, zu::HashPassword("demo123"));
    EXPECT_EQ(D.Accounts[0].NickName, "演示玩家");
}

#endif

} // namespace
