/*
 * Offers the WinSock calls on top of POSIX sockets, with the file descriptor itself as the SOCKET
 * handle. Failing socket calls go through Fail or FailErrno, which store a WinSock code for the
 * calling thread and return SOCKET_ERROR; WSAGetLastError then reads it. WSAStartup must succeed
 * before socket(), the one call that checks the shared startup count. Functions here bear the
 * names of the system's own, so the leading "::" is needed: without it they would call themselves.
 * select is built on poll and rewrites the caller's sets in place.
 */
#include "win/WinSock.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace win {

namespace {

// One value per thread, so a failure in one thread does not disturb another's. Successful calls
// leave it alone, so it tells something only right after a failure.
thread_local int t_lastError = 0;

std::mutex g_startupLock;
int g_startupCount = 0;

int Fail(int Code)
{
    t_lastError = Code;
    return SOCKET_ERROR;
}

// Must run before anything else that could change errno.
int FailErrno()
{
    return Fail(WSAErrorFromErrno(errno));
}

bool Started()
{
    std::lock_guard<std::mutex> g(g_startupLock);
    return g_startupCount > 0;
}

} // namespace

// Several errno values share one code, so the mapping cannot be reversed. A value not listed
// becomes WSAEINVAL, and so does 0; callers therefore test for an error first.
int WSAErrorFromErrno(int Errno)
{
    switch (Errno) {
    case EINTR:
        return WSAEINTR;
    // A descriptor that is closed or was never open reads as "not a socket", the same answer
    // select gives for it.
    case EBADF:
        return WSAENOTSOCK;
    case EACCES:
    case EPERM:
        return WSAEACCES;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // On Linux both names have the same value, and a second case label with it would not compile.
    case EWOULDBLOCK:
#endif
    // A non-blocking connect that has just begun reports "would block", which is what WinSock
    // programs test for before they wait in select.
    case EINPROGRESS:
        return WSAEWOULDBLOCK;
    case EALREADY:
        return WSAEALREADY;
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EDESTADDRREQ:
        return WSAEDESTADDRREQ;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EPROTOTYPE:
        return WSAEPROTOTYPE;
    case ENOPROTOOPT:
        return WSAENOPROTOOPT;
    case EPROTONOSUPPORT:
        return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT:
        return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP:
        return WSAEOPNOTSUPP;
    case EPFNOSUPPORT:
        return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT:
        return WSAEAFNOSUPPORT;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ENETRESET:
        return WSAENETRESET;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
        return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ESHUTDOWN:
    case EPIPE:
        return WSAESHUTDOWN;
    case ETOOMANYREFS:
        return WSAETOOMANYREFS;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case ELOOP:
        return WSAELOOP;
    case ENAMETOOLONG:
        return WSAENAMETOOLONG;
    case EHOSTDOWN:
        return WSAEHOSTDOWN;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    case ENOTEMPTY:
        return WSAENOTEMPTY;
    default:
        return WSAEINVAL;
    }
}

// Errors are returned directly and not stored for WSAGetLastError. The low byte holds the major
// version, so 0x0101 (1.1) is refused. The count rises only on success, and each success needs its
// own WSACleanup.
int WSAStartup(WORD VersionRequested, WSADATA *Data)
{
    // Versions 2.0 to 2.2 are served as 2.2.
    if ((VersionRequested & 0xFF) < 2)
        return WSAVERNOTSUPPORTED;
    if (!Data)
        return WSAEFAULT;
    std::memset(Data, 0, sizeof(*Data));
    Data->wVersion = MAKEWORD(2, 2);
    Data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(Data->szDescription, "POSIX sockets");
    std::strcpy(Data->szSystemStatus, "Running");
    std::lock_guard<std::mutex> g(g_startupLock);
    ++g_startupCount;
    return 0;
}

// Only lowers the count. Sockets that are still open stay open and usable; once the count is 0,
// just the making of new ones is refused.
int WSACleanup()
{
    std::lock_guard<std::mutex> g(g_startupLock);
    if (g_startupCount <= 0)
        return Fail(WSANOTINITIALISED);
    --g_startupCount;
    return 0;
}

int WSAStartupCount()
{
    std::lock_guard<std::mutex> g(g_startupLock);
    return g_startupCount;
}

// Reading does not reset the value, so repeated calls give the same code until the next failure or
// WSASetLastError.
int WSAGetLastError()
{
    return t_lastError;
}

void WSASetLastError(int Code)
{
    t_lastError = Code;
}

SOCKET socket(int Family, int Type, int Protocol)
{
    if (!Started())
        return Fail(WSANOTINITIALISED);
    // Handles are never inherited by programs the client starts.
    int fd = ::socket(Family, Type | SOCK_CLOEXEC, Protocol);
    if (fd < 0)
        return FailErrno();
    return fd;
}

int closesocket(SOCKET S)
{
    if (S < 0)
        return Fail(WSAENOTSOCK);
    // Linux has already released the descriptor when close reports EINTR. A second close could hit
    // a descriptor that another thread has just been given, so this counts as success.
    if (::close(S) != 0 && errno != EINTR)
        return FailErrno();
    return 0;
}

int shutdown(SOCKET S, int How)
{
    // A How other than SD_RECEIVE and SD_SEND shuts down both directions.
    int how = How == SD_RECEIVE ? SHUT_RD : How == SD_SEND ? SHUT_WR : SHUT_RDWR;
    if (::shutdown(S, how) != 0)
        return FailErrno();
    return 0;
}

int bind(SOCKET S, const sockaddr *Addr, int AddrLen)
{
    if (::bind(S, Addr, static_cast<socklen_t>(AddrLen)) != 0)
        return FailErrno();
    return 0;
}

int listen(SOCKET S, int Backlog)
{
    if (::listen(S, Backlog) != 0)
        return FailErrno();
    return 0;
}

SOCKET accept(SOCKET S, sockaddr *Addr, int *AddrLen)
{
    // The length goes in as the size of Addr and comes out as the address's real size, which is
    // larger than the buffer when the address was cut. It is written back only on success.
    socklen_t len = AddrLen ? static_cast<socklen_t>(*AddrLen) : 0;
    int fd;
    do {
        // The close-on-exec flag is not inherited from the listening socket and must be asked for
        // again.
        fd = ::accept4(S, Addr, AddrLen ? &len : nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return FailErrno();
    if (AddrLen)
        *AddrLen = static_cast<int>(len);
    return fd;
}

int connect(SOCKET S, const sockaddr *Addr, int AddrLen)
{
    // Unlike the other calls this one is not repeated after a signal, since a second connect would
    // fail with EALREADY. The caller waits for the socket to become writable and then reads
    // SO_ERROR.
    if (::connect(S, Addr, static_cast<socklen_t>(AddrLen)) != 0) {
        // An interrupted connect goes on in the background, like one that
        // is in progress.
        if (errno == EINTR)
            return Fail(WSAEWOULDBLOCK);
        return FailErrno();
    }
    return 0;
}

int getsockname(SOCKET S, sockaddr *Addr, int *AddrLen)
{
    if (!AddrLen)
        return Fail(WSAEFAULT);
    socklen_t len = static_cast<socklen_t>(*AddrLen);
    if (::getsockname(S, Addr, &len) != 0)
        return FailErrno();
    *AddrLen = static_cast<int>(len);
    return 0;
}

int setsockopt(SOCKET S, int Level, int Name, const void *Value, int Len)
{
    if (::setsockopt(S, Level, Name, Value, static_cast<socklen_t>(Len)) != 0)
        return FailErrno();
    return 0;
}

int getsockopt(SOCKET S, int Level, int Name, void *Value, int *Len)
{
    if (!Len)
        return Fail(WSAEFAULT);
    socklen_t len = static_cast<socklen_t>(*Len);
    if (::getsockopt(S, Level, Name, Value, &len) != 0)
        return FailErrno();
    *Len = static_cast<int>(len);
    // SO_ERROR reads as a WinSock code.
    if (Level == SOL_SOCKET && Name == SO_ERROR && Value && len >= sizeof(int)) {
        // The pending error is a value, not a failure of this call: a refused connection puts
        // WSAECONNREFUSED into Value while the call returns 0. Zero must stay zero, as the mapping
        // would turn it into WSAEINVAL.
        int *code = static_cast<int *>(Value);
        if (*code != 0)
            *code = WSAErrorFromErrno(*code);
    }
    return 0;
}

int ioctlsocket(SOCKET S, long Cmd, ULONG *Arg)
{
    if (Cmd != WSA_FIONBIO)
        return Fail(WSAEINVAL);
    if (!Arg)
        return Fail(WSAEFAULT);
    int flags = ::fcntl(S, F_GETFL);
    if (flags < 0)
        return FailErrno();
    // Only the non-blocking bit changes and the other flags are kept; the second fcntl is left out
    // when the bit already stands as wanted.
    int wanted = *Arg ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (wanted != flags && ::fcntl(S, F_SETFL, wanted) != 0)
        return FailErrno();
    return 0;
}

int WSAIoctl(SOCKET S, DWORD Code, const void *In, DWORD InLen, void *, DWORD, DWORD *BytesReturned)
{
    // Set to 0 before the checks, so it is defined on failure too.
    if (BytesReturned)
        *BytesReturned = 0;
    if (Code != SIO_UDP_CONNRESET)
        return Fail(WSAEINVAL);
    if (!In || InLen < 1)
        return Fail(WSAEFAULT);
    // The request changes nothing on the socket and the value at In is not read; the type is
    // looked up just to refuse sockets that are not datagram sockets.
    int type = 0;
    socklen_t len = sizeof(type);
    if (::getsockopt(S, SOL_SOCKET, SO_TYPE, &type, &len) != 0)
        return FailErrno();
    return type == SOCK_DGRAM ? 0 : Fail(WSAEINVAL);
}

int send(SOCKET S, const void *Buf, int Len, int Flags)
{
    // A negative length would become a huge one when cast to size_t.
    if (Len < 0)
        return Fail(WSAEINVAL);
    ssize_t n;
    do {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed raises SIGPIPE, which
        // by default ends the process. With it the call fails with EPIPE, reported as
        // WSAESHUTDOWN. On a stream fewer than Len bytes may be taken, so callers must look at the
        // result.
        n = ::send(S, Buf, static_cast<size_t>(Len), Flags | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return FailErrno();
    return static_cast<int>(n);
}

int recv(SOCKET S, void *Buf, int Len, int Flags)
{
    if (Len < 0)
        return Fail(WSAEINVAL);
    ssize_t n;
    do {
        n = ::recv(S, Buf, static_cast<size_t>(Len), Flags);
    } while (n < 0 && errno == EINTR);
    // Zero is no failure: on a stream it means that the peer has ended its sending side.
    if (n < 0)
        return FailErrno();
    return static_cast<int>(n);
}

int sendto(SOCKET S, const void *Buf, int Len, int Flags, const sockaddr *To, int ToLen)
{
    if (Len < 0)
        return Fail(WSAEINVAL);
    ssize_t n;
    do {
        n = ::sendto(S, Buf, static_cast<size_t>(Len), Flags | MSG_NOSIGNAL, To, static_cast<socklen_t>(ToLen));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return FailErrno();
    return static_cast<int>(n);
}

int recvfrom(SOCKET S, void *Buf, int Len, int Flags, sockaddr *From, int *FromLen)
{
    if (Len < 0)
        return Fail(WSAEINVAL);
    socklen_t len = FromLen ? static_cast<socklen_t>(*FromLen) : 0;
    ssize_t n;
    do {
        // MSG_TRUNC makes the result the datagram's real length.
        n = ::recvfrom(S, Buf, static_cast<size_t>(Len), Flags | MSG_TRUNC, From, FromLen ? &len : nullptr);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return FailErrno();
    // Written before the size check below, so the sender's address is known for a datagram that
    // did not fit as well.
    if (FromLen)
        *FromLen = static_cast<int>(len);
    int type = 0;
    socklen_t tlen = sizeof(type);
    // A datagram of 800 bytes read with Len 512 gives n = 800 and so WSAEMSGSIZE; Buf then holds
    // its first 512 bytes.
    if (n > Len && ::getsockopt(S, SOL_SOCKET, SO_TYPE, &type, &tlen) == 0 && type == SOCK_DGRAM)
        return Fail(WSAEMSGSIZE);
    return static_cast<int>(n > Len ? Len : n);
}

// The first parameter is ignored, as each set carries its own count. The sets are changed only
// after the wait has succeeded, so a failing call leaves them as they were. When the time runs out
// no socket is ready, all given sets become empty and the result is 0.
int select(int, fd_set *ReadFds, fd_set *WriteFds, fd_set *ExceptFds, const timeval *Timeout)
{
    fd_set *sets[3] = {ReadFds, WriteFds, ExceptFds};
    const short events[3] = {POLLIN, POLLOUT, POLLPRI};
    // Readiness as Linux's select counts it.
    const short ready[3] = {POLLIN | POLLHUP | POLLERR, POLLOUT | POLLERR, POLLPRI | POLLERR};

    // Large enough for three full sets without a shared socket.
    pollfd fds[3 * WINSOCK_FD_SETSIZE];
    nfds_t count = 0;
    for (int k = 0; k < 3; ++k) {
        if (!sets[k])
            continue;
        if (sets[k]->fd_count > WINSOCK_FD_SETSIZE)
            return Fail(WSAEINVAL);
        for (UINT i = 0; i < sets[k]->fd_count; ++i) {
            SOCKET s = sets[k]->fd_array[i];
            if (s < 0)
                return Fail(WSAENOTSOCK);
            // A socket named in several sets gets one entry with the events joined: socket 7 in
            // the read and the write set is polled once for POLLIN | POLLOUT.
            nfds_t j = 0;
            while (j < count && fds[j].fd != s)
                ++j;
            if (j == count) {
                fds[count].fd = s;
                fds[count].events = 0;
                fds[count].revents = 0;
                ++count;
            }
            fds[j].events |= events[k];
        }
    }
    // With no socket to watch the call fails at once, so it cannot serve as a plain sleep.
    if (count == 0)
        return Fail(WSAEINVAL);

    using Clock = std::chrono::steady_clock;
    const bool forever = Timeout == nullptr;
    Clock::time_point deadline{};
    if (!forever) {
        if (Timeout->tv_sec < 0 || Timeout->tv_usec < 0)
            return Fail(WSAEINVAL);
        // A fixed end time keeps signals from stretching the wait: after EINTR only the rest is
        // waited for.
        deadline = Clock::now() + std::chrono::seconds(Timeout->tv_sec) + std::chrono::microseconds(Timeout->tv_usec);
    }
    int n;
    for (;;) {
        int waitMs = -1;
        if (!forever) {
            // Rounded up, because 0.4 ms rounded down would be 0 and end the wait before its time.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            waitMs = left <= 0 ? 0 : left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
        }
        n = ::poll(fds, count, waitMs);
        if (n >= 0 || errno != EINTR)
            break;
    }
    if (n < 0)
        return FailErrno();
    // poll reports a bad descriptor in its entry and not as an error of its own; here it fails the
    // whole call.
    for (nfds_t j = 0; j < count; ++j)
        if (fds[j].revents & POLLNVAL)
            return Fail(WSAENOTSOCK);

    int total = 0;
    for (int k = 0; k < 3; ++k) {
        if (!sets[k])
            continue;
        UINT kept = 0;
        for (UINT i = 0; i < sets[k]->fd_count; ++i) {
            SOCKET s = sets[k]->fd_array[i];
            nfds_t j = 0;
            // Needs no bound, since the first pass made an entry for each socket in the sets.
            while (fds[j].fd != s)
                ++j;
            // poll reports POLLERR and POLLHUP unasked. A failed connect thus shows up in the
            // write set and, through POLLERR, in the except set.
            if (fds[j].revents & ready[k]) {
                bool dup = false;
                for (UINT m = 0; m < kept; ++m)
                    dup = dup || sets[k]->fd_array[m] == s;
                // Kept sockets move to the front of the same array; kept never passes i, so no
                // unread entry is overwritten. A socket listed twice is kept once.
                if (!dup)
                    sets[k]->fd_array[kept++] = s;
            }
        }
        sets[k]->fd_count = kept;
        // Counted per set: a socket that is both readable and writable adds 2.
        total += static_cast<int>(kept);
    }
    return total;
}

int gethostname(char *Name, int NameLen)
{
    if (!Name || NameLen <= 0)
        return Fail(WSAEFAULT);
    if (::gethostname(Name, static_cast<size_t>(NameLen)) != 0)
        return Fail(WSAEFAULT);
    // POSIX leaves open whether a name that was cut ends in a zero, so the last byte is set in any
    // case.
    Name[NameLen - 1] = '\0';
    return 0;
}

uint32_t inet_addr(const char *Text)
{
    in_addr a{};
    if (!Text || ::inet_pton(AF_INET, Text, &a) != 1)
        return INADDR_NONE;
    return a.s_addr;
}

// Takes the first IPv4 address found and leaves NetOrderAddr untouched on failure. getaddrinfo has
// error codes of its own instead of errno, so each failure is stored as WSAHOST_NOT_FOUND. The
// call blocks while the name is looked up.
bool ResolveHostV4(const char *Name, uint32_t &NetOrderAddr)
{
    if (!Name || !*Name) {
        t_lastError = WSAHOST_NOT_FOUND;
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo *res = nullptr;
    if (::getaddrinfo(Name, nullptr, &hints, &res) != 0 || !res) {
        t_lastError = WSAHOST_NOT_FOUND;
        return false;
    }
    bool found = false;
    for (addrinfo *p = res; p; p = p->ai_next) {
        if (p->ai_family == AF_INET && p->ai_addr) {
            NetOrderAddr = reinterpret_cast<const sockaddr_in *>(p->ai_addr)->sin_addr.s_addr;
            found = true;
            break;
        }
    }
    ::freeaddrinfo(res);
    if (!found)
        t_lastError = WSAHOST_NOT_FOUND;
    return found;
}

} // namespace win
