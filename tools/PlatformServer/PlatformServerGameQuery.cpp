/*
 * Answers UDP datagrams on loopback for a set of pretend game servers, from one thread that polls
 * their sockets. A datagram takes the path Run, Serve, Reply, and the text Reply returns goes back
 * to its sender; AnswerFor enters at Reply for servers that have no socket here. FLock guards the
 * server list with its counters and silent flags, so other threads may read or change them while
 * the thread runs. Servers are added first, then Start is called, and Stop ends the thread.
 */
#include "PlatformServerGameQuery.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kit {

namespace {

const std::string Header("\xFF\xFF\xFF\xFF", 4);
const char *const Maps[] = {"arena1", "harbour", "canyon"};

// A shorter S gives False: compare then sees only the characters S has.
bool StartsWith(const std::string &S, const std::string &Prefix)
{
    return S.compare(0, Prefix.size(), Prefix) == 0;
}

} // namespace

TGameQueryKind DemoGameQueryKind(uint32_t GameId)
{
    if (GameId == 1103)
        return TGameQueryKind::InfoString;
    if (GameId == 1104)
        return TGameQueryKind::SourceInfo;
    return TGameQueryKind::EchoOnly;
}

TFakeGameServers::TFakeGameServers()
{
    if (::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("game servers: no wake-up pipe");
}

TFakeGameServers::~TFakeGameServers()
{
    Stop();
    for (TServer &s : FServers)
        if (s.Fd >= 0)
            ::close(s.Fd);
    ::close(FWake[0]);
    ::close(FWake[1]);
}

uint16_t TFakeGameServers::Add(TGameQueryKind Kind, const std::string &Name, bool Silent)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw std::runtime_error("game servers: no socket");
    // The port stays 0, so the system picks a free one, and getsockname then tells which.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sa);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("game servers: cannot bind");
    }
    TServer s;
    s.Kind = Kind;
    s.Silent = Silent;
    s.Name = Name;
    s.Fd = fd;
    s.Port = ntohs(sa.sin_port);
    std::lock_guard<std::mutex> lock(FLock);
    FServers.push_back(s);
    return s.Port;
}

void TFakeGameServers::Start()
{
    if (!FThread.joinable())
        FThread = std::thread([this] { Run(); });
}

void TFakeGameServers::Stop()
{
    // Without a running thread no byte is written, so the destructor may call this after an
    // earlier Stop.
    if (!FThread.joinable())
        return;
    const char c = 1;
    (void)!::write(FWake[1], &c, 1);
    FThread.join();
}

void TFakeGameServers::SetSilent(uint16_t Port, bool Silent)
{
    std::lock_guard<std::mutex> lock(FLock);
    for (TServer &s : FServers)
        if (s.Port == Port)
            s.Silent = Silent;
}

uint32_t TFakeGameServers::ProbesEchoed(uint16_t Port) const
{
    std::lock_guard<std::mutex> lock(FLock);
    for (const TServer &s : FServers)
        if (s.Port == Port)
            return s.Probes;
    return 0;
}

uint32_t TFakeGameServers::QueriesAnswered(uint16_t Port) const
{
    std::lock_guard<std::mutex> lock(FLock);
    for (const TServer &s : FServers)
        if (s.Port == Port)
            return s.Answers;
    return 0;
}

// The player count stays within 0 to 16, the stated maximum: N = 0 gives 3 on arena1, N = 1 gives
// 8 on harbour, N = 3 gives 18 % 17 = 1 on arena1 again. The zero bytes are added as strings of
// length 1, since a "\0" literal would append nothing.
std::string TFakeGameServers::InfoStringReply(const std::string &Name, uint32_t N)
{
    const std::string map = Maps[N % 3];
    return Header + "infostringresponse" + std::string(1, '\0') + "\\protocol\\46\\players\\" +
           std::to_string((N * 5 + 3) % 17) + "\\max\\16\\hostname\\" + Name + "\\map\\" + map + std::string(1, '\0');
}

std::string TFakeGameServers::SourceInfoReply(const std::string &Name, uint16_t Port, uint32_t N)
{
    const std::string z(1, '\0');
    std::string r = Header + "m" + "127.0.0.1:" + std::to_string(Port) + z + Name + z + Maps[N % 3] + z + "demo" + z +
                    "Demo game" + z;
    // Runs 2, 5, 8 up to 20 for N = 0 to 6 and starts again at 2, so it never passes the maximum
    // of 20.
    r += char((N * 3 + 2) % 21); // players
    r += char(20);          // maximum
    r += char(47);          // protocol
    r += "dl";              // dedicated, Linux
    r += std::string(2, '\0');
    return r;
}

// The caller holds FLock, as the counters change here. A silent server returns before anything is
// counted, and the probe is tested before the kind, so servers of every kind echo it.
std::string TFakeGameServers::Reply(TServer &S, const std::string &In)
{
    if (S.Silent)
        return {};
    if (In.size() == 20 && uint8_t(In[0]) == 0x01 && uint8_t(In[1]) == 0x14) {
        ++S.Probes;
        return In; // the speed probe comes back as it is
    }
    // The old count goes into the reply and the new one stays, so the first answer is built with N
    // = 0 while QueriesAnswered then reports 1.
    if (S.Kind == TGameQueryKind::InfoString && StartsWith(In, Header + "infostring"))
        return InfoStringReply(S.Name, S.Answers++);
    if (S.Kind == TGameQueryKind::SourceInfo && StartsWith(In, Header + "TSource Engine Query"))
        return SourceInfoReply(S.Name, S.Port, S.Answers++);
    return {};
}

void TFakeGameServers::AddShared(TGameQueryKind Kind, const std::string &Name, uint16_t Port)
{
    TServer s;
    s.Kind = Kind;
    s.Name = Name;
    s.Port = Port; // no socket: poll leaves a negative descriptor alone
    std::lock_guard<std::mutex> lock(FLock);
    FServers.push_back(std::move(s));
}

std::string TFakeGameServers::AnswerFor(uint16_t Port, const std::string &In)
{
    std::lock_guard<std::mutex> lock(FLock);
    for (TServer &s : FServers)
        if (s.Port == Port)
            return Reply(s, In);
    return {};
}

// S refers into FServers and is used outside the lock too, so the list must not grow while the
// thread runs: a reallocation would leave the reference dangling.
void TFakeGameServers::Serve(TServer &S)
{
    // At most 256 datagrams a turn, so that one busy socket cannot hold up the others or the
    // wake-up; poll reports again what is left.
    for (int guard = 0; guard < 256; ++guard) {
        char buf[2048];
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        const ssize_t n = ::recvfrom(S.Fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&from), &len);
        if (n < 0)
            return;
        const std::string in(buf, size_t(n));
        std::string out;
        {
            // Held for the answer only, not while sending.
            std::lock_guard<std::mutex> lock(FLock);
            out = Reply(S, in);
        }
        if (!out.empty())
            ::sendto(S.Fd, out.data(), out.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&from), len);
    }
}

void TFakeGameServers::Run()
{
    for (;;) {
        std::vector<pollfd> fds;
        {
            std::lock_guard<std::mutex> lock(FLock);
            for (const TServer &s : FServers)
                fds.push_back({s.Fd, POLLIN, 0});
        }
        // The pipe goes last, which keeps fds[i] and FServers[i] the same server in the loop
        // below.
        fds.push_back({FWake[0], POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 1000) < 0)
            continue;
        if (fds.back().revents)
            return;
        for (size_t i = 0; i + 1 < fds.size(); ++i)
            if (fds[i].revents & POLLIN)
                Serve(FServers[i]);
    }
}

} // namespace kit
