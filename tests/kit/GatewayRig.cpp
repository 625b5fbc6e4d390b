/*
 * Builds the client's network stack for a test and moves it along by pumping the user-interface
 * thread and advancing the fake clock. Both constructors end in StartStack, which writes the
 * server list and sets the installation folder before it starts the manager. The waiting methods
 * check a condition again and again within a bound and report whether it came true. The free
 * functions at the end compare sets of socket names taken at two moments.
 */
#include "GatewayRig.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>

#include "Pump.h"
#include "ZnWinSock.h"
#include "win/WinFiles.h"

namespace kit {

TGatewayRig::TGatewayRig()
{
    // The server starts first, because its ports go into the server list.
    Server.Start();
    StartStack(Server.UdpPort(), Server.TcpPort());
}

TGatewayRig::TGatewayRig(uint16_t ExternalUdpPort, uint16_t ExternalTcpPort)
{
    StartStack(ExternalUdpPort, ExternalTcpPort);
}

void TGatewayRig::StartStack(uint16_t UdpPort, uint16_t TcpPort)
{
    FUdpPort = UdpPort;
    FTcpPort = TcpPort;
    {
        // The inner block closes the stream, so the file is complete on disk before the manager
        // starts.
        std::ofstream Out(Dir.File("ServerList.ini"), std::ios::binary);
        const std::string Entry = "127.0.0.1:" + std::to_string(UdpPort) + ":" + std::to_string(TcpPort);
        Out << "[Login]\r\nLocal=" << Entry << "\r\n[GameList]\r\nLocal=" << Entry
            << "\r\n[Bulletin]\r\nLocal=" << Entry << "\r\n";
    }
    FOldInstallDir = win::GetInstallDir();
    win::SetInstallDir(Dir.Path());
    Manager = std::make_unique<zu::THvNetManager>();
    // Parallel test programs each look for their own free port.
    Manager->BasePort = 20000 + static_cast<int>(::getpid() % 400) * 50;
    // The base port follows from the process id: 12345 % 400 is 345, and 20000 + 345 * 50 gives
    // 37250. Bases lie 50 apart, so ranges of 2000 overlap and two programs may still try the same
    // port.
    Manager->PortRange = 2000;
    Manager->Start("ServerList.ini");
    Events = std::make_unique<zu::THvNetEventDisper>(Manager->Business->EventList.get());
}

TGatewayRig::~TGatewayRig()
{
    // Events was built on a list that belongs to the manager's Business, so it goes before the
    // manager. The server stops once the client is gone.
    Events.reset();
    Manager.reset();
    Server.Stop();
    win::SetInstallDir(FOldInstallDir);
}

zu::THvSelfInfo &TGatewayRig::LogInSelf(uint32_t UserId, const std::string &UserName)
{
    auto self = std::make_unique<zu::THvSelfInfo>();
    self->BaseUserInfo.UserId = UserId;
    self->BaseUserInfo.UserName = UserName;
    self->PasswordDigest = "0123456789ABCDEF0123456789ABCDEF";
    Business().SelfInfo = std::move(self);
    // self was moved from above, so the reference has to come from the new owner.
    return *Business().SelfInfo;
}

zu::TNetAddr TGatewayRig::ServerTcpAddr() const
{
    zu::TNetAddr A;
    zu::MakeSockAddr("127.0.0.1", FTcpPort, A);
    return A;
}

zu::TNetAddr TGatewayRig::ServerUdpAddr() const
{
    zu::TNetAddr A;
    zu::MakeSockAddr("127.0.0.1", FUdpPort, A);
    return A;
}

uint16_t TGatewayRig::ClientUdpPort() const
{
    return static_cast<uint16_t>(Manager->NetIO->GetUdpServer()->GetPort());
}

bool TGatewayRig::PumpUntil(const std::function<bool()> &Condition)
{
    return kit::PumpUntil(Condition);
}

bool TGatewayRig::PumpUntil(const std::function<bool()> &Condition, int MaxRounds)
{
    return kit::PumpUntil(Condition, MaxRounds);
}

void TGatewayRig::Advance(uint32_t Ms)
{
    Clock.Advance(Ms);
    int Rounds = 0;
    // The condition counts its own calls and holds at the fifth, which makes this a fixed number
    // of rounds.
    kit::PumpUntil([&] { return ++Rounds >= 5; }, 5);
}

bool TGatewayRig::AwaitingReplies(size_t Count)
{
    return PumpUntil([&] {
        zu::TTcpTaskList &Tasks = Driver().TcpTasks().Tasks();
        // Held over the count and the states, so that both describe the same moment.
        zu::TSyncLock Lock(Tasks);
        if (static_cast<size_t>(Tasks.Count()) != Count)
            return false;
        for (int I = 0; I < Tasks.Count(); ++I)
            if (Tasks.GetTask(I)->State != zu::tsWaitReply)
                return false;
        return true;
    });
}

bool TGatewayRig::LetReplyTimeOut(const std::function<bool()> &Done)
{
    // Each try jumps 1 ms past the time-out and then pumps for up to 2 real seconds, so failure
    // takes about 20 seconds.
    for (int I = 0; I < 10; ++I) {
        Advance(zu::THvNetBusiness::TcpReplyTimeoutMs + 1);
        if (kit::PumpWithin(Done, std::chrono::seconds(2)))
            return true;
    }
    return false;
}

bool TGatewayRig::ServerConnectionsAre(size_t Count)
{
    const TRealTimeBound Bound;
    while (!Bound.Passed() && Server.OpenConnections().size() != Count)
        Server.WaitLogCount(Server.LogCount() + 1, 1);
    // Counted afresh, so a change right at the end of the bound still counts.
    return Server.OpenConnections().size() == Count;
}

int TGatewayRig::Authenticate(uint32_t AuthCommand, const std::function<void()> &Send,
                              const std::function<size_t()> &SeenCount)
{
    // Both counts are taken before Send, so that even an immediate answer shows up as growth.
    const size_t Before = SeenCount();
    const size_t Sent = Server.Received(AuthCommand).size();
    Send();
    // The server logs a request just after it answered.
    if (!PumpUntil([&] { return SeenCount() >= Before + 1; }) || !Server.WaitReceived(AuthCommand, Sent + 1))
        return 0;
    return Server.Received(AuthCommand).back().Connection;
}

TSocketSet OpenSockets()
{
    TSocketSet Out;
    if (DIR *D = opendir("/proc/self/fd")) {
        while (dirent *E = readdir(D)) {
            // Skips the entries "." and "..".
            if (E->d_name[0] == '.')
                continue;
            char Target[128] = {};
            const std::string Link = std::string("/proc/self/fd/") + E->d_name;
            const ssize_t N = readlink(Link.c_str(), Target, sizeof(Target) - 1);
            // readlink adds no terminating zero, so N bounds the text. A descriptor closed since
            // readdir gives -1 and is passed over.
            if (N > 0 && std::string(Target, static_cast<size_t>(N)).rfind("socket:", 0) == 0)
                Out.insert(std::string(Target, static_cast<size_t>(N)));
        }
        closedir(D);
    }
    return Out;
}

std::vector<std::string> SocketsAdded(const TSocketSet &Before, const TSocketSet &Now)
{
    std::vector<std::string> Out;
    for (const std::string &S : Now)
        if (!Before.count(S))
            Out.push_back(S);
    return Out;
}

std::vector<std::string> SocketsLeftSince(const TSocketSet &Before)
{
    std::vector<std::string> Left;
    kit::PumpUntil([&] {
        // Rewritten on each check, so when the wait runs out Left holds the sockets still open at
        // the last one.
        Left = SocketsAdded(Before, OpenSockets());
        return Left.empty();
    });
    return Left;
}

} // namespace kit
