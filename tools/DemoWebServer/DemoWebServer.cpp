/*
 * Answers HTTP requests on the loopback address from files in two folders and from two built-in
 * addresses. Start opens the socket and a wake pipe and launches a thread; that thread runs Serve,
 * which accepts connections and hands them one after another to Answer until Stop writes to the
 * pipe. Answer reads one request head, tries the built-in addresses, then lets MapRequestPath turn
 * the target into a real file inside the site or update folder. Each connection gets at most one
 * answer and is then closed.
 */
#include "DemoWebServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "win/WinHex.h"

namespace demo {

namespace {

constexpr size_t GMaxRequestBytes = 16384;
// Limits each wait for more bytes, not the whole request.
constexpr int GReadTimeoutMs = 5000;
// 64 MiB. Answer reads a file whole into memory before sending it, so this also bounds that
// memory.
constexpr int64_t GMaxFileBytes = 64ll << 20;

// Decodes "%2E" to 2 * 16 + 14 = 46, a dot; "+" stays as it is. False on a cut-off or non-hex
// escape, and on "%00", since a zero byte would end the path early in the system calls.
bool PercentDecode(const std::string &In, std::string &Out)
{
    Out.clear();
    for (size_t i = 0; i < In.size(); ++i) {
        if (In[i] != '%') {
            Out += In[i];
            continue;
        }
        if (i + 2 >= In.size())
            return false;
        int hi = win::HexDigitValue(In[i + 1]), lo = win::HexDigitValue(In[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return false;
        Out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// The absolute path with links and dots resolved, or empty when it doesn't exist or can't be
// reached.
std::string RealPath(const std::string &Path)
{
    char buffer[PATH_MAX];
    return ::realpath(Path.c_str(), buffer) ? std::string(buffer) : std::string();
}

bool SendAll(int Fd, const char *Data, size_t Size)
{
    while (Size) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // has gone into an error return; otherwise the signal could end the program.
        ssize_t n = ::send(Fd, Data, Size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        Data += n;
        Size -= static_cast<size_t>(n);
    }
    return true;
}

void SendAnswer(int Fd, int Status, const char *Reason, const std::string &Type, const std::string &Body, bool Head)
{
    std::ostringstream out;
    out << "HTTP/1.1 " << Status << ' ' << Reason << "\r\n"
        << "Content-Type: " << Type << "\r\n"
        << "Content-Length: " << Body.size() << "\r\n"
        << "Cache-Control: no-cache\r\n"
        << "X-Content-Type-Options: nosniff\r\n"
        << "Connection: close\r\n\r\n";
    std::string header = out.str();
    // A HEAD request gets the same header, with the length the body would have, but no body.
    if (SendAll(Fd, header.data(), header.size()) && !Head)
        SendAll(Fd, Body.data(), Body.size());
}

} // namespace

// Gives the real path of the file a request target names, or an empty string for whatever can't be
// served. "/a/b%20c.html?x=1" becomes "a/b c.html" below the root. The target is decoded first and
// then checked piece by piece, so "%2e%2e" is refused just like "..".
std::string MapRequestPath(const std::string &SiteRoot, const std::string &Target)
{
    std::string path = Target.substr(0, Target.find_first_of("?#"));
    std::string decoded;
    if (path.empty() || path[0] != '/' || !PercentDecode(path, decoded))
        return {};
    std::string relative;
    size_t pos = 1;
    // "<=" allows one more round after a final "/", where the empty part ends the loop. For "/a/"
    // the parts are "a" and then an empty one at the end; in "/a//b" the empty part lies in the
    // middle and is refused.
    while (pos <= decoded.size()) {
        size_t slash = decoded.find('/', pos);
        if (slash == std::string::npos)
            slash = decoded.size();
        std::string part = decoded.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty()) {
            if (slash == decoded.size())
                break; // a trailing "/"
            return {};  // "//"
        }
        if (part == "." || part == ".." || part.find('\\') != std::string::npos)
            return {};
        relative += (relative.empty() ? "" : "/") + part;
    }
    // decoded starts with "/", so back() has a character to read. "/" alone gives "index.html",
    // "/a/" gives "a/index.html".
    if (decoded.back() == '/')
        relative += (relative.empty() ? "" : "/") + std::string("index.html");
    // The root is resolved too; if it were reached through a link, the resolved file would not
    // begin with it.
    const std::string root = RealPath(SiteRoot);
    if (root.empty())
        return {};
    const std::string file = RealPath(root + "/" + relative);
    // The "/" after the root matters: with root "/srv/site", the file "/srv/site2/x" has the same
    // beginning but is outside. The size test comes first, so the index stays in range.
    if (file.size() <= root.size() || file.compare(0, root.size(), root) != 0 || file[root.size()] != '/')
        return {}; // a link that points out of the folder
    struct stat st{};
    // A folder asked for without its final "/" isn't a regular file, so it ends here too.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > GMaxFileBytes)
        return {};
    return file;
}

namespace {

const std::string &AutoLoginArray()
{
    // one array per run, as the web side hands out: the marker and 400
    // letters and digits
    static const std::string array = [] {
        static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device seed;
        std::mt19937 random(seed());
        // sizeof counts the final zero: 63 bytes, so the last letter's index is 61, and both
        // bounds can be drawn.
        std::uniform_int_distribution<size_t> pick(0, sizeof Alphabet - 2);
        std::string text = "<!-DATA-!>";
        for (int i = 0; i < 400; ++i)
            text += Alphabet[pick(random)];
        return text;
    }();
    return array;
}

// Without a query the answer is the array as plain text; with one, even an empty one, it is the
// result page. Type is set in both cases.
std::string AutoLoginAnswer(const std::string &Target, std::string &Type)
{
    const size_t query = Target.find('?');
    if (query == std::string::npos) {
        Type = "text/plain; charset=us-ascii";
        return AutoLoginArray();
    }
    // the page says whether a random id of the right length arrived; it
    // never repeats what the address carried. Its Chinese is written as
    // character references, so the bytes are the same whatever the
    // compiler's literal encoding.
    bool idArrived = false;
    std::istringstream params(Target.substr(query + 1));
    // Splits the query at "&". An item counts when it starts with "r=" and has 22 characters, so
    // 20 after the sign; what those are isn't checked.
    for (std::string item; std::getline(params, item, '&');)
        if (item.rfind("r=", 0) == 0 && item.size() == 22)
            idArrived = true;
    Type = "text/html; charset=utf-8";
    const char *const title = "&#33258;&#21160;&#30331;&#24405;"; // auto-login
    const char *const received = "&#24050;&#25910;&#21040;&#38543;&#26426;&#30721; / Auto-login: random id received";
    const char *const missing = "&#27809;&#26377;&#38543;&#26426;&#30721; / Auto-login: no random id";
    return std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + title +
           " - Auto-login</title></head><body style=\"font-family:sans-serif;margin:2em\"><h1 id=\"result\">" + title +
           "&#65306;" + (idArrived ? received : missing) +
           "</h1><p><a href=\"Homepage.html\">&#39318;&#39029; / Home page</a></p></body></html>\n";
}

} // namespace

// Goes by the letters after the last dot, in either case. The type has to be right because the
// nosniff header stops browsers from guessing: a stylesheet sent as another type would be ignored.
// No dot or an unknown ending gives plain bytes.
std::string ContentTypeOf(const std::string &FileName)
{
    const size_t dot = FileName.rfind('.');
    std::string ext = dot == std::string::npos ? "" : FileName.substr(dot + 1);
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (ext == "html" || ext == "htm")
        return "text/html; charset=utf-8";
    if (ext == "txt" || ext == "ini")
        return "text/plain; charset=utf-8";
    if (ext == "css")
        return "text/css; charset=utf-8";
    if (ext == "js")
        return "text/javascript; charset=utf-8";
    if (ext == "png")
        return "image/png";
    if (ext == "gif")
        return "image/gif";
    if (ext == "jpg" || ext == "jpeg")
        return "image/jpeg";
    return "application/octet-stream";
}

TDemoWebServer::TDemoWebServer(std::string SiteRoot, std::string UpdateRoot)
    : FSiteRoot(std::move(SiteRoot)), FUpdateRoot(std::move(UpdateRoot))
{
}

TDemoWebServer::~TDemoWebServer()
{
    // Destroying a std::thread that is still joinable ends the program, so the thread is joined
    // first.
    Stop();
}

// On failure returns false with the reason in Error and no thread started. Port 0 lets the system
// choose a free port.
bool TDemoWebServer::Start(uint16_t Port, std::string &Error)
{
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListen < 0) {
        Error = std::strerror(errno);
        return false;
    }
    // Lets the port be bound again right after a restart, while old connections still linger in
    // the system.
    int one = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(Port);
    socklen_t len = sizeof addr;
    // The pipe is made last, so when any step fails only the listening socket has to be closed.
    // getsockname writes the port really bound into addr.
    if (::bind(FListen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(FListen, 32) != 0 ||
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&addr), &len) != 0 ||
        ::pipe2(FWake, O_CLOEXEC) != 0) {
        // Built before the close, which could change errno.
        Error = std::string("127.0.0.1:") + std::to_string(Port) + ": " + std::strerror(errno);
        ::close(FListen);
        FListen = -1;
        return false;
    }
    FPort = ntohs(addr.sin_port);
    // Started last, since Serve uses the socket and the pipe at once.
    FThread = std::thread(&TDemoWebServer::Serve, this);
    return true;
}

// Wakes the thread, waits for it, and only then closes the descriptors, which it may be using
// until it ends. An answer under way is finished first. A second call finds nothing left to do.
void TDemoWebServer::Stop()
{
    if (FWake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(FWake[1], &byte, 1);
    }
    if (FThread.joinable())
        FThread.join();
    for (int *fd : {&FListen, &FWake[0], &FWake[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

void TDemoWebServer::Serve()
{
    for (;;) {
        pollfd fds[2] = {{FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before accepting, so a stop goes ahead of connections still waiting.
        if (fds[1].revents)
            return;
        int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        Answer(fd);
        ::close(fd);
    }
}

void TDemoWebServer::Answer(int Fd)
{
    // The request head, up to its blank line, within a size and a time limit.
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd p{Fd, POLLIN, 0};
        if (::poll(&p, 1, GReadTimeoutMs) <= 0)
            return;
        char buffer[2048];
        ssize_t n = ::recv(Fd, buffer, sizeof buffer, 0);
        // The client closed or failed before its head was complete; nothing is sent back.
        if (n <= 0)
            return;
        head.append(buffer, static_cast<size_t>(n));
        if (head.size() > GMaxRequestBytes) {
            SendAnswer(Fd, 431, "Request Header Fields Too Large", "text/plain", "too large\n", false);
            return;
        }
    }
    // The loop above ended on a blank line, so a line end is sure to be found. Missing words leave
    // version empty, which the next check refuses.
    std::istringstream line(head.substr(0, head.find("\r\n")));
    std::string method, target, version;
    line >> method >> target >> version;
    if (version.rfind("HTTP/1.", 0) != 0) {
        SendAnswer(Fd, 400, "Bad Request", "text/plain", "bad request\n", false);
        return;
    }
    const bool isHead = method == "HEAD";
    if (method != "GET" && !isHead) {
        SendAnswer(Fd, 405, "Method Not Allowed", "text/plain", "GET or HEAD only\n", false);
        return;
    }
    // The path must match whole or be followed by "?"; a longer name that merely begins the same
    // way is looked up as a file.
    if (target == AutoLoginPath || target.rfind(std::string(AutoLoginPath) + "?", 0) == 0) {
        std::string type;
        const std::string body = AutoLoginAnswer(target, type);
        SendAnswer(Fd, 200, "OK", type, body, isHead);
        return;
    }
    if (target == MsgCountPath || target.rfind(std::string(MsgCountPath) + "?", 0) == 0) {
        // Sends the count as it was before this request, then raises it; a HEAD request counts as
        // well.
        SendAnswer(Fd, 200, "OK", "text/plain; charset=us-ascii", std::to_string(FMsgCount++), isHead);
        return;
    }
    // Without the final zero of the array. The cut below starts one character earlier, keeping the
    // prefix's last one, because MapRequestPath needs a target that begins with "/".
    const size_t prefix = sizeof(UpdateSitePrefix) - 1;
    const std::string file = !FUpdateRoot.empty() && target.compare(0, prefix, UpdateSitePrefix) == 0
                                 ? MapRequestPath(FUpdateRoot, target.substr(prefix - 1))
                                 : MapRequestPath(FSiteRoot, target);
    std::string body;
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream data;
        data << in.rdbuf();
        if (in.good() || in.eof())
            body = data.str();
        else
            body.clear();
    }
    // A refused path, a missing file and one over the size limit all get the same 404.
    if (file.empty()) {
        SendAnswer(Fd, 404, "Not Found", "text/html; charset=utf-8",
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>404</title></head>"
                   "<body><p>页面不存在 / Page not found</p></body></html>\n",
                   isHead);
        return;
    }
    // The type comes from the resolved file, not the target, so "/" is sent as the HTML of its
    // index page.
    SendAnswer(Fd, 200, "OK", ContentTypeOf(file), body, isHead);
}

} // namespace demo
