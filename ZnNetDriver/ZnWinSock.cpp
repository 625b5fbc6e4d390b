/*
 * Wraps the WinSock basics: counted startup and cleanup, socket sets, error texts and exceptions,
 * and IPv4 address conversion. Addresses are kept in host byte order with the first part in the
 * highest byte, and are turned into network order only on the way into a sockaddr_in and back on
 * the way out. Startup must succeed before sockets are used, and each successful startup is paired
 * with one cleanup, as the port probe does around its own socket.
 */
#include "ZnWinSock.h"

#include <mutex>

namespace zu {

namespace {

std::mutex g_startLock;
int g_startCount = 0;

struct TErrorText
{
    int Code;
    const char *Text;
};

constexpr TErrorText ErrorTexts[] = {
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block. "},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty"},
};

// A part of an address text read as a decimal number: an optional sign and
// digits; anything else reads as 0.
int64_t DecimalPart(std::string_view S)
{
    size_t i = 0;
    bool negative = false;
    if (i < S.size() && (S[i] == '-' || S[i] == '+')) {
        negative = S[i] == '-';
        ++i;
    }
    // A lone sign or an empty part reads as 0. The limit of 18 digits keeps v within int64_t, so
    // the loop below cannot overflow.
    if (i == S.size() || S.size() - i > 18)
        return 0;
    int64_t v = 0;
    for (; i < S.size(); ++i) {
        if (S[i] < '0' || S[i] > '9')
            return 0;
        v = v * 10 + (S[i] - '0');
    }
    return negative ? -v : v;
}

} // namespace

void WinSockStartup()
{
    // The lock is held across WSAStartup, so a second caller cannot return before the library is
    // ready.
    std::lock_guard<std::mutex> g(g_startLock);
    if (g_startCount == 0) {
        win::WSADATA data;
        if (win::WSAStartup(win::MAKEWORD(2, 2), &data) != 0)
            throw ESocketException("WinSock init error");
    }
    // Counted only after success: a startup that throws leaves the count as it was, needs no
    // cleanup, and lets the next call try again.
    ++g_startCount;
}

void WinSockCleanup()
{
    std::lock_guard<std::mutex> g(g_startLock);
    // A surplus cleanup is ignored, so the count never drops below zero.
    if (g_startCount <= 0)
        return;
    if (--g_startCount == 0)
        win::WSACleanup();
}

int WinSockStartupCount()
{
    std::lock_guard<std::mutex> g(g_startLock);
    return g_startCount;
}

void FdZero(win::fd_set &Set)
{
    Set.fd_count = 0;
}

void FdAdd(win::SOCKET Socket, win::fd_set &Set)
{
    // A full set leaves the socket out without notice, and FdIsSet then answers false for it.
    if (Set.fd_count < win::WINSOCK_FD_SETSIZE)
        Set.fd_array[Set.fd_count++] = Socket;
}

bool FdIsSet(win::SOCKET Socket, const win::fd_set &Set)
{
    for (win::UINT i = 0; i < Set.fd_count && i < win::WINSOCK_FD_SETSIZE; ++i)
        if (Set.fd_array[i] == Socket)
            return true;
    return false;
}

std::string SocketErrorMessage(int Code)
{
    // An unlisted code keeps the empty text, so its message still carries the number. Code 10061
    // gives "Socket Error #10061", a line break and "Connection refused."
    const char *text = "";
    for (const auto &e : ErrorTexts)
        if (e.Code == Code)
            text = e.Text;
    return vcl::Format("Socket Error #%d\r\n%s", Code, text);
}

void RaiseSocketError(int Code)
{
    throw ESocketException(SocketErrorMessage(Code), Code);
}

void RaiseSocketError()
{
    throw ESocketException("Socket Error");
}

uint32_t MakeSockAddr(std::string_view IPText, int Port, TNetAddr &Addr)
{
    Addr.IP = StrToIP(IPText);
    Addr.Port = static_cast<uint32_t>(Port);
    return Addr.IP;
}

void SetSockAddr(uint32_t IP, int Port, TNetAddr &Addr)
{
    Addr.IP = IP;
    Addr.Port = static_cast<uint32_t>(Port);
}

bool SameSockAddr(const TNetAddr &A, const TNetAddr &B)
{
    return A.IP == B.IP && A.Port == B.Port;
}

std::string IPToStr(uint32_t IP)
{
    return vcl::Format("%u.%u.%u.%u", (IP >> 24) & 0xFF, (IP >> 16) & 0xFF, (IP >> 8) & 0xFF, IP & 0xFF);
}

// Never fails: missing or unreadable parts count as 0 and text after the fourth part is ignored.
// "1.2.3" gives 0x01020300. Callers that need a strict check use IsIPAddress.
uint32_t StrToIP(std::string_view Text)
{
    uint32_t ip = 0;
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        std::string_view part;
        if (pos <= Text.size()) {
            size_t dot = Text.find('.', pos);
            size_t end = dot == std::string_view::npos ? Text.size() : dot;
            part = Text.substr(pos, end - pos);
            // Size + 1 marks the text as used up, while a trailing dot leaves pos at the size and
            // yields one more empty part.
            pos = dot == std::string_view::npos ? Text.size() + 1 : dot + 1;
        }
        // Only the low 8 bits of a part count, so 300 becomes 44 and -1 becomes 255.
        ip = (ip << 8) | static_cast<uint32_t>(DecimalPart(part) & 0xFF);
    }
    return ip;
}

bool IsIPAddress(std::string_view Text)
{
    int parts = 0;
    size_t pos = 0;
    for (;;) {
        size_t dot = Text.find('.', pos);
        std::string_view part = Text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        // Rejects doubled, leading and trailing dots as empty parts; the three-digit limit also
        // keeps v at 999 or less.
        if (part.empty() || part.size() > 3)
            return false;
        int v = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        if (v > 255)
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        pos = dot + 1;
    }
    return parts == 4;
}

std::string ResolveHostIP(std::string_view Host)
{
    if (Host.empty())
        return {};
    std::string host(Host);
    if (IsIPAddress(Host))
        return win::inet_addr(host.c_str()) != INADDR_NONE ? host : std::string();
    uint32_t addr = 0;
    if (!win::ResolveHostV4(host.c_str(), addr))
        return {};
    // The bytes are read in memory order, so the first byte in memory becomes the first part of
    // the text, with no byte swap.
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&addr);
    return vcl::Format("%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

// Kind 0 probes UDP, any other value TCP. Returns the first port that binds, or 0 when none does.
// The socket is closed before returning, so the port is not reserved for the caller.
int ProbeFreeUdpPort(int Kind, int BasePort, int Count)
{
    WinSockStartup();
    int found = 0;
    win::SOCKET s = win::socket(AF_INET, Kind == 0 ? SOCK_DGRAM : SOCK_STREAM, Kind == 0 ? IPPROTO_UDP : IPPROTO_TCP);
    if (s != win::INVALID_SOCKET) {
        for (int i = 0; i < Count; ++i) {
            // The unsigned modulo wraps past the top of the port range: base 65530 with i = 10
            // gives 65540, hence port 4.
            int port = static_cast<int>(static_cast<uint32_t>(BasePort + i) % 65536u);
            TNetAddr a{0, static_cast<uint32_t>(port)};
            sockaddr_in sa = ToSockAddr(a);
            // A failed bind leaves the socket unbound, so the same socket can try the next port.
            if (win::bind(s, reinterpret_cast<const sockaddr *>(&sa), sizeof(sa)) == 0) {
                found = port;
                break;
            }
        }
        win::closesocket(s);
    }
    WinSockCleanup();
    return found;
}

sockaddr_in ToSockAddr(const TNetAddr &Addr)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // Only the low 16 bits of the port are kept.
    sa.sin_port = htons(static_cast<uint16_t>(Addr.Port));
    sa.sin_addr.s_addr = htonl(Addr.IP);
    return sa;
}

TNetAddr FromSockAddr(const sockaddr_in &Addr)
{
    return TNetAddr{ntohl(Addr.sin_addr.s_addr), ntohs(Addr.sin_port)};
}

} // namespace zu
