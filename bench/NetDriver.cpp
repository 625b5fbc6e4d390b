// The network driver's workers at rest and in a request:
//   IdleWakeups: a started stack (UDP server, execute and follow workers)
//     with nothing to do, one second per iteration; the counter is the
//     wake-ups per second of every thread but the user-interface thread
//     (context switches, voluntary or not). Goal: at most 10.
//   UdpRequest/ours: SendUdpTask to a plain loopback server that answers
//     at once, until the completion callback ran on the user-interface
//     thread; UdpRequest/ref: a plain datagram round trip to the same kind
//     of server. The ratio is bounded by the follow worker's 10 ms batching.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchNet.h"
#include "BenchRatio.h"
#include "ZnBizNetDriver.h"
#include "ZnNetBase.h"
#include "ZnWinSock.h"
#include "vcl/Thread.h"

namespace {

using ghbench::LoopbackAddr;

// Context switches of every thread of the process except Skip.
long long ContextSwitches(long Skip)
{
    long long total = 0;
    DIR *d = opendir("/proc/self/task");
    if (!d)
        return 0;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.' || std::atol(e->d_name) == Skip)
            continue;
        const std::string path = std::string("/proc/self/task/") + e->d_name + "/status";
        if (FILE *f = std::fopen(path.c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof(line), f)) {
                long long n = 0;
                if (std::sscanf(line, "voluntary_ctxt_switches: %lld", &n) == 1 ||
                    std::sscanf(line, "nonvoluntary_ctxt_switches: %lld", &n) == 1)
                    total += n;
            }
            std::fclose(f);
        }
    }
    closedir(d);
    return total;
}

// A loopback server that turns every request into its answer: command 0x9000,
// the same sequence number and body, the header checksum made anew.
void MakeAnswer(uint8_t *Data, ssize_t Length)
{
    if (Length < zu::UdpHeaderSize)
        return;
    const uint32_t ack = zu::AckCommandId, none = 0;
    std::memcpy(Data, &ack, 4);
    std::memcpy(Data + 16, &none, 4);
    const uint32_t header = zu::PacketCRC32(Data, 16);
    std::memcpy(Data + 16, &header, 4);
}

// A started stack on loopback, its user-interface thread the caller's.
struct Stack
{
    Stack()
    {
        vcl::SetMainThread();
        zu::WinSockStartup();
        IO = std::make_unique<zu::TNetIO>();
        Driver = std::make_unique<zu::TBizNetDriver>(IO.get());
        Ok = IO->OpenUdp(45000, 2000);
        Driver->Start();
    }
    ~Stack()
    {
        Driver->Stop();
        IO->CloseUdp();
        Driver.reset();
        IO.reset();
        zu::WinSockCleanup();
    }
    std::unique_ptr<zu::TNetIO> IO;
    std::unique_ptr<zu::TBizNetDriver> Driver;
    bool Ok = false;
};

std::unique_ptr<zu::TPacket> Request()
{
    auto p = std::make_unique<zu::TBizUdpPacket>();
    p->InitHeader(0x2001, 0, 1);
    p->EnsureSerialized();
    return p;
}

void IdleWakeups(benchmark::State &State)
{
    Stack s;
    if (!s.Ok) {
        State.SkipWithError("no UDP port");
        return;
    }
    const long self = static_cast<long>(syscall(SYS_gettid));
    // Let the start-up settle first.
    vcl::CheckSynchronize(200);
    double wakeups = 0;
    for (auto _ : State) {
        const long long before = ContextSwitches(self);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end)
            vcl::CheckSynchronize(100);
        wakeups += static_cast<double>(ContextSwitches(self) - before);
    }
    State.counters["wakeups_per_s"] = benchmark::Counter(wakeups, benchmark::Counter::kAvgIterations);
}

void UdpRequest_ours(benchmark::State &State)
{
    Stack s;
    ghbench::UdpEcho server(MakeAnswer);
    if (!s.Ok) {
        State.SkipWithError("no UDP port");
        return;
    }
    const zu::TNetAddr to{0x7F000001u, static_cast<uint32_t>(server.Port())};
    for (auto _ : State) {
        bool done = false, answered = false;
        s.Driver->SendUdpTask(
            Request(), to, true,
            [&](zu::TUdpTask *T) {
                done = true;
                answered = T->GotReply();
            },
            nullptr, 1, 3000);
        for (int i = 0; i < 3000 && !done; ++i)
            vcl::CheckSynchronize(10);
        if (!answered) {
            State.SkipWithError("no answer");
            break;
        }
    }
}

void UdpRequest_ref(benchmark::State &State)
{
    ghbench::UdpEcho server(MakeAnswer);
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = LoopbackAddr(server.Port());
    std::unique_ptr<zu::TPacket> p = Request();
    std::vector<char> back(8192);
    for (auto _ : State) {
        sendto(fd, p->GetBuffer(), static_cast<size_t>(p->GetLength()), 0, reinterpret_cast<sockaddr *>(&to),
               sizeof(to));
        if (recv(fd, back.data(), back.size(), 0) != p->GetLength()) {
            State.SkipWithError("lost datagram");
            break;
        }
    }
    close(fd);
}

} // namespace

BENCHMARK(IdleWakeups)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UdpRequest_ours)->Name("UdpRequest/ours")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(UdpRequest_ref)->Name("UdpRequest/ref")->UseRealTime()->Unit(benchmark::kMicrosecond);

GH_BENCH_MAIN()
