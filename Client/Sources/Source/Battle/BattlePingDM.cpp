#include "BattlePingDM.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "vcl/Forms.h"
#include "win/WinTime.h"

TBattlePingModule *BattlePingModule = nullptr;

namespace {

void PutU16(uint8_t *P, uint16_t V)
{
    P[0] = uint8_t(V);
    P[1] = uint8_t(V >> 8);
}

void PutU32(uint8_t *P, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        P[i] = uint8_t(V >> (8 * i));
}

uint32_t GetU32(const uint8_t *P)
{
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

uint16_t InternetChecksum(const uint8_t *Data, size_t Length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < Length; i += 2)
        sum += uint32_t(Data[i]) << 8 | Data[i + 1];
    if (Length & 1)
        sum += uint32_t(Data[Length - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

// The ICMP socket: the unprivileged datagram kind (the kernel sets the
// identifier and hands back only the replies to it), else, with the right
// to raw sockets, the raw kind (every ICMP packet arrives, IP header first,
// and the identifier is ours to set and to match). Kind is set to which.
int OpenIcmpSocket(int &Error, bool AllowRaw, bool &Raw)
{
    Raw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    Error = fd < 0 ? errno : 0;
    if (fd < 0 && AllowRaw) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
        Raw = fd >= 0;
    }
    return fd;
}

std::string IcmpRefusal(int Error)
{
    return "ICMP datagram sockets are not allowed here (" + std::string(std::strerror(Error)) +
           "), nor raw ones; the sysctl net.ipv4.ping_group_range must include the user's group";
}

class TIcmpSocketProber : public IIcmpProber
{
public:
    explicit TIcmpSocketProber(bool AllowRaw) : FAllowRaw(AllowRaw) {}

    TIcmpReply Echo(const std::string &Host, uint16_t Seq, const std::string &Data, uint32_t TimeoutMs,
                    const std::function<bool()> &Stop) override
    {
        TIcmpReply reply;
        in_addr dest{};
        if (!zu::IsIPAddress(Host) || ::inet_pton(AF_INET, Host.c_str(), &dest) != 1)
            return reply;
        int error = 0;
        bool raw = false;
        const int fd = OpenIcmpSocket(error, FAllowRaw, raw);
        if (fd < 0) {
            if (!FRefusalLogged.exchange(true))
                zu::DebugLogText("Ping: " + IcmpRefusal(error));
            return reply;
        }
        if (raw && !FRawLogged.exchange(true))
            zu::DebugLogText("Ping: ICMP datagram sockets are not allowed here; raw ICMP sockets are used");
        // Type 8 (echo request), code 0, identifier, sequence, data.
        const uint16_t id = raw ? uint16_t(::getpid() ^ (FNextId++ << 8)) : 0;
        std::vector<uint8_t> packet(8 + Data.size());
        packet[0] = ICMP_ECHO;
        packet[4] = uint8_t(id >> 8);
        packet[5] = uint8_t(id);
        packet[6] = uint8_t(Seq >> 8);
        packet[7] = uint8_t(Seq);
        std::memcpy(packet.data() + 8, Data.data(), Data.size());
        const uint16_t sum = InternetChecksum(packet.data(), packet.size());
        packet[2] = uint8_t(sum >> 8);
        packet[3] = uint8_t(sum);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr = dest;
        using clock = std::chrono::steady_clock;
        const clock::time_point start = clock::now();
        if (::sendto(fd, packet.data(), packet.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) <
            0) {
            ::close(fd);
            return reply;
        }
        const clock::time_point deadline = start + std::chrono::milliseconds(TimeoutMs);
        uint8_t buf[1500];
        for (;;) {
            const clock::time_point now = clock::now();
            if (now >= deadline || (Stop && Stop()))
                break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            pollfd p{fd, POLLIN, 0};
            // Slices, so a stop request is seen soon.
            const int ready = ::poll(&p, 1, int(std::min<long long>(left + 1, 50)));
            if (ready <= 0)
                continue;
            sockaddr_in from{};
            socklen_t fromLen = sizeof(from);
            const ssize_t n = ::recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
            if (n <= 0)
                continue;
            size_t at = 0;
            if (raw) {
                // The IP header's length is in its first byte; bounded by n.
                at = size_t(buf[0] & 0x0F) * 4;
                if (at < 20)
                    continue;
            }
            if (size_t(n) < at + 8)
                continue;
            const uint8_t *icmp = buf + at;
            if (icmp[0] != ICMP_ECHOREPLY || uint16_t(icmp[6] << 8 | icmp[7]) != Seq)
                continue;
            if (raw && (uint16_t(icmp[4] << 8 | icmp[5]) != id || from.sin_addr.s_addr != dest.s_addr))
                continue; // another program's echo, or another host's
            const auto rtt = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
            reply.Answered = true;
            reply.SourceText = text;
            reply.RoundTrip = uint32_t(rtt);
            break;
        }
        ::close(fd);
        return reply;
    }

    bool Available(std::string *Reason) override { return IcmpSocketsAllowed(FAllowRaw, Reason); }

private:
    const bool FAllowRaw;
    std::atomic<bool> FRefusalLogged{false};
    std::atomic<bool> FRawLogged{false};
    std::atomic<uint16_t> FNextId{1};
};

} // namespace

std::unique_ptr<IIcmpProber> MakeIcmpProber(bool AllowRaw)
{
    return std::make_unique<TIcmpSocketProber>(AllowRaw);
}

bool IcmpSocketsAllowed(bool AllowRaw, std::string *Reason)
{
    int error = 0;
    bool raw = false;
    const int fd = OpenIcmpSocket(error, AllowRaw, raw);
    if (fd < 0) {
        if (Reason)
            *Reason = IcmpRefusal(error);
        return false;
    }
    ::close(fd);
    return true;
}

// ================================================================ worker

TExecuteThread::TExecuteThread(TBattlePingModule *AOwner) : vcl::TThread(true), Owner(AOwner) {}

TExecuteThread::~TExecuteThread()
{
    TerminateAndWait();
}

void TExecuteThread::Execute()
{
    while (!Terminated()) {
        try {
            if (Owner->FPaused.load(std::memory_order_acquire)) {
                WaitTerminated(100);
                continue;
            }
            uint8_t mode;
            {
                std::lock_guard<std::mutex> lock(Owner->FLock);
                mode = Owner->FProbeMode;
            }
            if (mode == 0) {
                ReadUdpReplies();
                SendUdpRound();
            } else {
                IcmpRound();
            }
        } catch (const std::exception &e) {
            zu::DebugLogText(std::string("Ping: worker: ") + e.what());
        }
        WaitTerminated(10);
    }
}

void TExecuteThread::ReadUdpReplies()
{
    TBattlePingModule &m = *Owner;
    for (int guard = 0; guard < 4096; ++guard) {
        uint8_t buf[64];
        zu::TNetAddr from{};
        const int n = m.Socket->RecvFrom(buf, sizeof(buf), from);
        if (n < 0)
            break;
        if (n != TBattlePingModule::ProbeSize)
            continue; // only the probe's own size is an echo
        const win::DWORD now = win::GetTickCount();
        const uint32_t seq = GetU32(buf + 2);
        const win::DWORD tick = GetU32(buf + 12);
        std::lock_guard<std::mutex> lock(m.FLock);
        if (m.FPaused.load() || m.FGeneration != FSeenGeneration)
            break;
        const int i = m.FindServerLocked(from);
        if (i < 0)
            continue;
        TBattlePingModule::TServerEntry &e = m.FServers[size_t(i)];
        // Only the echo of the entry's latest probe, carrying the tick that
        // probe was sent with, completes it.
        if (e.State >= TBattlePingModule::esAnswered || e.Seq != seq || e.SentTick != tick)
            continue;
        e.State = TBattlePingModule::esAnswered;
        e.Ping = zu::GetTickDiff(tick, now);
        ++m.FDoneCount;
    }
    std::lock_guard<std::mutex> lock(m.FLock);
    if (!m.FPaused.load() && m.FGeneration == FSeenGeneration && m.AllDoneLocked())
        m.FinishLocked();
}

void TExecuteThread::SendUdpRound()
{
    TBattlePingModule &m = *Owner;
    std::lock_guard<std::mutex> lock(m.FLock);
    if (m.FPaused.load())
        return;
    const win::DWORD now = win::GetTickCount();
    // A new measurement sends its first round at once.
    if (m.FGeneration == FSeenGeneration && zu::GetTickDiff(FLastSend, now) <= uint32_t(m.FSendOpt.Interval))
        return;
    FSeenGeneration = m.FGeneration;
    FLastSend = now;
    for (TBattlePingModule::TServerEntry &e : m.FServers) {
        if (e.State >= TBattlePingModule::esAnswered)
            continue;
        if (e.SendCount < uint32_t(std::max(m.FSendOpt.Tries, 0))) {
            ++m.FProbeSeq;
            ++e.SendCount;
            e.Seq = m.FProbeSeq;
            e.State = TBattlePingModule::esProbeSent;
            e.SentTick = now;
            uint8_t probe[TBattlePingModule::ProbeSize] = {};
            PutU16(probe, 0x1401);
            PutU32(probe + 2, e.Seq);
            PutU16(probe + 10, TBattlePingModule::ProbeSize);
            PutU32(probe + 12, now);
            PutU32(probe + 16, e.SendCount);
            m.Socket->SendTo(probe, sizeof(probe), 1, e.Addr);
        } else {
            e.State = TBattlePingModule::esGivenUp;
            ++m.FDoneCount;
        }
    }
    if (m.AllDoneLocked())
        m.FinishLocked();
}

void TExecuteThread::IcmpRound()
{
    TBattlePingModule &m = *Owner;
    uint64_t generation;
    size_t count;
    {
        std::lock_guard<std::mutex> lock(m.FLock);
        generation = m.FGeneration;
        count = m.FServers.size();
    }
    const auto stop = [&] {
        if (Terminated() || m.FPaused.load())
            return true;
        std::lock_guard<std::mutex> lock(m.FLock);
        return m.FGeneration != generation;
    };
    for (size_t i = 0; i < count && !stop(); ++i) {
        std::string host;
        uint32_t timeout;
        uint16_t seq;
        {
            std::lock_guard<std::mutex> lock(m.FLock);
            if (m.FGeneration != generation || i >= m.FServers.size())
                return;
            if (m.FServers[i].State >= TBattlePingModule::esAnswered)
                continue;
            host = zu::IPToStr(m.FServers[i].Addr.IP);
            timeout = uint32_t(std::max(m.FSendOpt.Interval, 0));
            seq = uint16_t(m.FProbeSeq++);
        }
        std::string data; // the first echo carries nothing, a further one the host
        for (;;) {
            const TIcmpReply r = m.FProber->Echo(host, seq, data, timeout, stop);
            std::lock_guard<std::mutex> lock(m.FLock);
            if (m.FGeneration != generation || m.FPaused.load())
                return;
            TBattlePingModule::TServerEntry &e = m.FServers[i];
            ++e.SendCount;
            if (r.Answered && r.SourceText == host) {
                e.State = TBattlePingModule::esAnswered;
                e.Ping = r.RoundTrip;
                ++m.FDoneCount;
                break;
            }
            if (e.SendCount < uint32_t(std::max(m.FSendOpt.Tries, 0)) && !Terminated()) {
                data = host;
                seq = uint16_t(m.FProbeSeq++);
                continue;
            }
            e.State = TBattlePingModule::esGivenUp;
            e.Ping = TBattlePingModule::NoAnswer;
            ++m.FDoneCount;
            break;
        }
    }
    std::lock_guard<std::mutex> lock(m.FLock);
    if (m.FGeneration == generation && !m.FPaused.load() && m.AllDoneLocked())
        m.FinishLocked();
}

// ================================================================ module

TBattlePingModule::TBattlePingModule(vcl::TComponent *AOwner, std::unique_ptr<IIcmpProber> Prober)
    : vcl::TComponent(AOwner), FProber(std::move(Prober))
{
    DataModuleCreate();
}

TBattlePingModule::~TBattlePingModule()
{
    DataModuleDestroy();
    if (BattlePingModule == this)
        BattlePingModule = nullptr;
}

void TBattlePingModule::DataModuleCreate()
{
    if (!FProber)
        FProber = MakeIcmpProber();
    zu::WinSockStartup();
    FPaused = true;
    FSelf = vcl::TTracker(this);
    Socket = std::make_unique<zu::TUdpClient>();
    Socket->Open();
    Socket->SetBlocking(false);
    Worker = std::make_unique<TExecuteThread>(this);
    Worker->Start();
}

void TBattlePingModule::DataModuleDestroy()
{
    if (!Worker && !Socket)
        return;
    FPaused = true;
    Worker.reset(); // told to stop and waited for
    if (Socket)
        Socket->Close();
    Socket.reset();
    zu::WinSockCleanup();
    std::lock_guard<std::mutex> lock(FLock);
    FServers.clear();
    FPublished.clear();
}

void TBattlePingModule::SetSendOpt(const TSendOpt &Opt)
{
    std::lock_guard<std::mutex> lock(FLock);
    if (Opt.Interval != FSendOpt.Interval || Opt.Tries != FSendOpt.Tries)
        FSendOpt = Opt; // the echo's wait is the interval as well
}

TSendOpt TBattlePingModule::SendOpt() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FSendOpt;
}

int TBattlePingModule::FindServerLocked(const zu::TNetAddr &Addr) const
{
    for (size_t i = 0; i < FServers.size(); ++i)
        if (zu::SameSockAddr(FServers[i].Addr, Addr))
            return int(i);
    return -1;
}

bool TBattlePingModule::AddServer(const std::string &Ip, uint16_t Port)
{
    if (!zu::IsIPAddress(Ip) || Running())
        return false;
    zu::TNetAddr addr{};
    zu::MakeSockAddr(Ip, Port, addr);
    std::lock_guard<std::mutex> lock(FLock);
    if (FindServerLocked(addr) >= 0)
        return false;
    TServerEntry e;
    e.Addr = addr;
    FServers.push_back(e);
    FPublished.push_back({addr, NoAnswer});
    return true;
}

uint32_t TBattlePingModule::GetPing(const std::string &Ip, uint16_t Port) const
{
    if (Running() || !zu::IsIPAddress(Ip))
        return NoAnswer;
    zu::TNetAddr addr{};
    zu::MakeSockAddr(Ip, Port, addr);
    for (const TPublished &p : FPublished)
        if (zu::SameSockAddr(p.Addr, addr))
            return p.Ping;
    return NoAnswer;
}

void TBattlePingModule::StartMeasure(uint8_t Mode)
{
    if (Running())
        return; // one measurement at a time
    std::lock_guard<std::mutex> lock(FLock);
    for (TServerEntry &e : FServers) {
        e.State = esIdle;
        e.SendCount = 0;
        e.Ping = NoAnswer;
        e.SentTick = 0;
    }
    for (TPublished &p : FPublished)
        p.Ping = NoAnswer;
    FDoneCount = 0;
    FProbeMode = Mode;
    ++FGeneration;
    FRunning = true;
    FPaused = false;
}

void TBattlePingModule::StopMeasureLocked()
{
    FPaused = true;
    FDoneCount = 0;
    FRunning = false;
    ++FGeneration; // whatever the worker still holds of this round is void
}

void TBattlePingModule::ClearServers()
{
    std::lock_guard<std::mutex> lock(FLock);
    if (FRunning.load())
        StopMeasureLocked();
    FServers.clear();
    FPublished.clear();
}

void TBattlePingModule::FinishLocked()
{
    FPaused = true;
    struct TResult
    {
        zu::TNetAddr Addr;
        uint32_t Ping;
    };
    std::vector<TResult> results;
    results.reserve(FServers.size());
    for (const TServerEntry &e : FServers)
        results.push_back({e.Addr, e.Ping});
    const uint64_t generation = FGeneration;
    vcl::TThread::ForceQueue(FSelf, [this, generation, results = std::move(results)] {
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (generation != FGeneration || !FRunning.load())
                return; // cleared or restarted meanwhile
            FDoneCount = 0;
        }
        for (const TResult &r : results)
            for (TPublished &p : FPublished)
                if (zu::SameSockAddr(p.Addr, r.Addr))
                    p.Ping = r.Ping;
        FRunning = false;
        if (OnMeasured)
            OnMeasured(this);
    });
}

std::vector<TBattlePingModule::TServerEntry> TBattlePingModule::ServersSnapshot() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FServers;
}

uint32_t TBattlePingModule::ProbeSeq() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FProbeSeq;
}

int TBattlePingModule::LocalPort() const
{
    if (!Socket)
        return 0;
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    if (::getsockname(int(Socket->GetHandle()), reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

bool TBattlePingModule::IcmpAvailable(std::string *Reason)
{
    // The prober is made with the module and kept until it goes.
    return FProber && FProber->Available(Reason);
}

TBattlePingModule *GetBattlePingModule()
{
    if (!BattlePingModule)
        BattlePingModule = new TBattlePingModule(vcl::Application);
    return BattlePingModule;
}
