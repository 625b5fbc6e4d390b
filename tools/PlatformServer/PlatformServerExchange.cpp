/*
 * Runs a small HTTP server on the loopback address that trades coins for game beans over SOAP and
 * hands out free beans through a plain GET. One thread accepts a connection, reads the request,
 * answers it and closes it before taking the next. A trade takes two steps: the client fetches a
 * token with GetRandomStr and then spends it with GetTradeInfo. Balances live in an account table
 * under FLock, are refreshed from the balance book if there is one, and go on to the card areas
 * through the trade callback once the lock is released.
 */
#include "PlatformServerExchange.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "PlatformServerCards.h"
#include "ZuCardPacket.h"
#include "ZuPubUtils.h"
#include "ZuWebEnDeCode.h"
#include "vcl/WideText.h"

namespace kit {

namespace {

// The head's size is tested before each read, so it can exceed this limit by up to one read buffer
// of 4096 bytes. A body is judged by its announced length before the rest of it is read.
constexpr size_t MaxHead = 16 * 1024;
constexpr size_t MaxBody = 64 * 1024;
// Longest wait for the next bytes of a request.
constexpr int ReadWaitMs = 5000;

// Works in a single pass, so "&amp;lt;" becomes "&lt;" and is not unescaped a second time. An
// entity outside the five names is kept as it stands, starting with its ampersand.
std::string XmlUnescape(std::string_view Text)
{
    std::string out;
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '&') {
            out += Text[i];
            continue;
        }
        static const std::pair<std::string_view, char> Names[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool known = false;
        for (const auto &[name, c] : Names) {
            if (Text.substr(i, name.size()) == name) {
                out += c;
                // The loop's own increment steps over the last character of the entity, hence the
                // minus 1.
                i += name.size() - 1;
                known = true;
                break;
            }
        }
        if (!known)
            out += '&';
    }
    return out;
}

// Quotes are left alone, which is enough for element text; an attribute value put through this
// must not contain a double quote.
std::string XmlEscape(std::string_view Text)
{
    std::string out;
    for (char c : Text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string Envelope(std::string_view Inner)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
    out += Inner;
    out += "</soap:Body></soap:Envelope>";
    return out;
}

std::string Fault(std::string_view Text)
{
    return Envelope("<soap:Fault><faultcode>soap:Client</faultcode><faultstring>" + XmlEscape(Text) +
                    "</faultstring></soap:Fault>");
}

// False covers a timeout, an error and a peer that has closed, and the callers give the request up
// in each case. The wait applies to a single read, not to the whole request.
bool ReadSome(int Fd, std::string &In)
{
    pollfd p{Fd, POLLIN, 0};
    if (poll(&p, 1, ReadWaitMs) <= 0)
        return false;
    char buf[4096];
    const ssize_t n = ::recv(Fd, buf, sizeof buf, 0);
    if (n <= 0)
        return false;
    In.append(buf, static_cast<size_t>(n));
    return true;
}

void SendAll(int Fd, const std::string &Out)
{
    size_t at = 0;
    while (at < Out.size()) {
        // send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return; without it SIGPIPE could end the process.
        const ssize_t n = ::send(Fd, Out.data() + at, Out.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        at += static_cast<size_t>(n);
    }
}

// The search starts after the first line break, so the request line is never taken for a header.
// Names compare without regard to case, and a missing header gives an empty string, the same as an
// empty value.
std::string HeaderValue(std::string_view Head, std::string_view Name)
{
    size_t at = 0;
    while ((at = Head.find("\r\n", at)) != std::string_view::npos) {
        at += 2;
        const size_t end = Head.find("\r\n", at);
        std::string_view line = Head.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // The colon has to follow the name directly, which keeps a longer header with the same
        // beginning from matching. The size test comes first so that the index stays inside the
        // line.
        if (line.size() > Name.size() && line[Name.size()] == ':' &&
            strncasecmp(line.data(), Name.data(), Name.size()) == 0) {
            line.remove_prefix(Name.size() + 1);
            while (!line.empty() && line.front() == ' ')
                line.remove_prefix(1);
            return std::string(line);
        }
    }
    return {};
}

} // namespace

TExchangeService::TExchangeService(const std::vector<TDemoAccount> &Accounts, std::string Namespace)
    : FNamespace(std::move(Namespace))
{
    for (const TDemoAccount &a : Accounts) {
        TAccount &x = FAccounts[a.UserId];
        x.Name = a.LoginName;
        x.Gold = a.Coins;
        x.Beans = a.GameBeans;
    }
}

TExchangeService::~TExchangeService()
{
    Stop();
}

std::string TExchangeService::Url(std::string_view Path) const
{
    return "http://127.0.0.1:" + std::to_string(FPort) + std::string(Path);
}

void TExchangeService::SetOnTrade(TOnTrade OnTrade)
{
    std::lock_guard lock(FLock);
    FOnTrade = std::move(OnTrade);
}

// Gives the figures stored here without asking the balance book, so beans changed elsewhere show
// up only after a trade or a draw has refreshed them. For an unknown user the outputs are left
// untouched.
bool TExchangeService::Balance(uint32_t UserId, int64_t &Gold, int64_t &Beans) const
{
    std::lock_guard lock(FLock);
    auto it = FAccounts.find(UserId);
    if (it == FAccounts.end())
        return false;
    Gold = it->second.Gold;
    Beans = it->second.Beans;
    return true;
}

// Creates the account if the user id is new, unlike SetBeans, which ignores an unknown user.
void TExchangeService::SetBalance(uint32_t UserId, int64_t Gold, int64_t Beans)
{
    std::lock_guard lock(FLock);
    FAccounts[UserId].Gold = Gold;
    FAccounts[UserId].Beans = Beans;
}

void TExchangeService::SetBeans(uint32_t UserId, int64_t Beans)
{
    std::lock_guard lock(FLock);
    auto it = FAccounts.find(UserId);
    if (it != FAccounts.end())
        it->second.Beans = Beans;
}

void TExchangeService::UseBalanceBook(std::shared_ptr<const TDemoBalanceBook> Book)
{
    std::lock_guard lock(FLock);
    FBook = std::move(Book);
}

// 16 hex digits carry 64 random bits, and the counter after them keeps two tokens of one run from
// being equal. Call it with FLock held, as Operation does, because the counter has no lock of its
// own.
std::string TExchangeService::NewToken()
{
    // Unguessable per run: a trade needs the token its own client was given.
    std::random_device rd;
    static const char Hex[] = "0123456789ABCDEF";
    std::string t;
    for (int i = 0; i < 16; ++i)
        t += Hex[rd() & 15];
    return t + std::to_string(++FTokenCount);
}

// Replies are name=value lists. ErrCode 2 stands for an unknown account, a missing user name or an
// unknown method, 1 for a wrong token or amount, 4 for too few coins and 0 for success.
std::string TExchangeService::Operation(std::string_view Method, const std::string &Request)
{
    const int32_t loginId = zu::GetParamInt(Request, "LoginID", -1);
    std::string reply;
    std::function<void()> tell;
    {
        std::lock_guard lock(FLock);
        auto it = FAccounts.find(static_cast<uint32_t>(loginId));
        // A missing LoginID reads as -1 and is cast to a large unsigned key for the lookup above;
        // the sign test here rejects it whatever the table holds.
        if (loginId <= 0 || it == FAccounts.end())
            return "ErrCode=2";
        TAccount &a = it->second;
        const std::string id = std::to_string(loginId);
        if (Method == "GetRandomStr") {
            if (zu::GetParamStr(Request, "UserName", "").empty())
                return "ErrCode=2";
            // A new token replaces the previous one, so just the latest one given to an account
            // can be used.
            a.Token = NewToken();
            return "ErrCode=0,RandomStr=" + a.Token + ",LoginID=" + id;
        }
        const std::string token = zu::GetParamStr(Request, "RandomStr", "");
        // The empty test matters: after a trade the stored token is empty, and a request without
        // RandomStr would otherwise match it.
        if (a.Token.empty() || token != a.Token)
            return "ErrCode=1,LoginID=" + id;
        if (Method == "GetRateInfo")
            return "ErrCode=0,LoginID=" + id + ",RandomStr=" + a.Token + ",Base=1,Exchange=" +
                   std::to_string(ExchangeBeansPerCoin) + ",SubMinRate=0,SubRate=0";
        if (Method != "GetTradeInfo")
            return "ErrCode=2";
        const int64_t amount = zu::GetParamInt64(Request, "Amount", 0);
        // With the upper bound and the 64-bit type of amount, the multiplication below is not done
        // in 32 bits.
        if (amount <= 0 || amount > INT32_MAX)
            return "ErrCode=1,LoginID=" + id + ",RandomStr=" + token;
        if (a.Gold < amount)
            return "ErrCode=4,LoginID=" + id + ",RandomStr=" + token;
        // Beans may have changed at the card tables since the last trade. They are taken from the
        // book first, so that the trade adds to the current count and not to an old one.
        if (FBook)
            a.Beans = FBook->Beans(static_cast<uint32_t>(loginId), a.Beans);
        a.Gold -= amount;
        a.Beans += amount * ExchangeBeansPerCoin;
        // Cleared on success only: a trade refused for its amount or for lack of coins leaves the
        // token valid for another try.
        a.Token.clear(); // one trade per token
        reply = "ErrCode=0,RandomStr=" + token + ",LoginID=" + id + ",UserGold=" + std::to_string(a.Gold) +
                ",UserBean=" + std::to_string(a.Beans);
        // The callback and the new balances are copied while the lock is held, so that the call
        // after the block needs nothing from the account table.
        if (FOnTrade)
            tell = [on = FOnTrade, user = static_cast<uint32_t>(loginId), gold = a.Gold, beans = a.Beans] {
                on(user, gold, beans);
            };
    }
    // Runs after FLock is released, because the callback takes the locks of the card areas;
    // holding both at once would tie the two lock orders together.
    if (tell)
        tell();
    return reply;
}

// The request travels as GBK text inside a web parameter code, and the answer goes back the same
// way in reverse. An ErrCode from Operation is an ordinary result with status 200; only a request
// that cannot be understood becomes a fault.
std::string TExchangeService::HandleSoap(std::string_view SoapAction, std::string_view Body, int &Status)
{
    // Preset for the early fault returns; 200 is set only once an answer has been made.
    Status = 500;
    std::string action(SoapAction);
    if (action.size() >= 2 && action.front() == '"' && action.back() == '"')
        action = action.substr(1, action.size() - 2);
    // The method name is whatever follows the namespace, so the namespace has to include its
    // trailing separator: with "urn:x/" the action "urn:x/GetRateInfo" leaves "GetRateInfo".
    if (action.compare(0, FNamespace.size(), FNamespace) != 0)
        return Fault("unknown SOAPAction");
    const std::string method = action.substr(FNamespace.size());
    if (method != "GetRandomStr" && method != "GetRateInfo" && method != "GetTradeInfo")
        return Fault("unknown operation");
    const size_t open = Body.find("<EncodeStr>");
    const size_t close = Body.find("</EncodeStr>");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return Fault("no EncodeStr");
    // 11 is the length of "<EncodeStr>". The tag is searched literally, so one with a prefix or
    // attributes is not found.
    const std::string code = XmlUnescape(Body.substr(open + 11, close - open - 11));
    const std::string request = vcl::WideToGbk(zu::WebParamDecodeWide(vcl::Utf8ToWide(code)));
    if (request.empty())
        return Fault("EncodeStr is no valid code");
    const std::string answer = Operation(method, request);
    const std::string encoded = vcl::WideToUtf8(zu::WebParamEncodeWide(vcl::GbkToWide(answer)));
    Status = 200;
    return Envelope("<" + method + "Response xmlns=\"" + XmlEscape(FNamespace) + "\"><" + method + "Result>" +
                    XmlEscape(encoded) + "</" + method + "Result></" + method + "Response>");
}

// Beans are given once per account and only while it has none. The leading "1|" or "0|" tells
// whether the claim worked, and the text to show follows it.
std::string TExchangeService::HandleDraw(std::string_view Query)
{
    // The query is "LoginID=N" (as a name=value list).
    std::string params(Query);
    const int32_t loginId = zu::GetParamInt(params, "LoginID", -1);
    std::lock_guard lock(FLock);
    auto it = FAccounts.find(static_cast<uint32_t>(loginId));
    // Refreshed before the test below, so that beans won or lost at the tables decide whether the
    // account counts as empty.
    if (loginId > 0 && it != FAccounts.end() && FBook)
        it->second.Beans = FBook->Beans(static_cast<uint32_t>(loginId), it->second.Beans);
    if (loginId <= 0 || it == FAccounts.end() || it->second.Claimed || it->second.Beans > 0)
        return "0|";
    it->second.Claimed = true;
    it->second.Beans += ClaimBeans;
    return "1|您领取了" + std::to_string(ClaimBeans) + "个免费游戏豆。";
}

// Port 0 lets the system choose a free port, which getsockname reads back for Url. The thread
// starts last, when the socket, the pipe and FPort are ready for it.
bool TExchangeService::Start(uint16_t Port, std::string &Error)
{
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListen < 0) {
        Error = std::strerror(errno);
        return false;
    }
    int one = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(Port);
    socklen_t len = sizeof a;
    // pipe2 stands at the end of the chain, so whichever step fails, no pipe is open and closing
    // the socket is enough.
    if (::bind(FListen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(FListen, 16) != 0 ||
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&a), &len) != 0 || ::pipe2(FWake, O_CLOEXEC) != 0) {
        Error = std::strerror(errno);
        ::close(FListen);
        FListen = -1;
        return false;
    }
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] { Serve(); });
    return true;
}

// The byte in the pipe wakes the thread from its endless poll, and the join waits for a request
// still being answered. Descriptors are closed only after that, and set to -1 so that a second
// call, such as the destructor's, does nothing.
void TExchangeService::Stop()
{
    if (FThread.joinable()) {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = ::write(FWake[1], &c, 1);
        FThread.join();
    }
    for (int *fd : {&FListen, &FWake[0], &FWake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void TExchangeService::Serve()
{
    for (;;) {
        pollfd p[2] = {{FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR)
            return;
        // Tested before the listening socket, so that waiting connections cannot delay a stop.
        if (p[1].revents)
            return;
        if (!(p[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        Answer(fd);
        ::close(fd);
    }
}

void TExchangeService::Answer(int Fd)
{
    std::string in;
    size_t end;
    // The reads do not stop at the blank line, so bytes after it already belong to the body and
    // are kept for it below.
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
        if (in.size() > MaxHead || !ReadSome(Fd, in))
            return;
    }
    const std::string head = in.substr(0, end);
    std::string body = in.substr(end + 4);
    const size_t sp1 = head.find(' ');
    const size_t sp2 = head.find(' ', sp1 + 1);
    // Without two spaces there is no method, target and version to take apart, and the connection
    // is closed without an answer.
    if (sp1 == std::string::npos || sp2 == std::string::npos)
        return;
    const std::string method = head.substr(0, sp1);
    const std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    const size_t q = target.find('?');
    // With no question mark q is npos, and substr then takes the whole target as the path.
    const std::string path = target.substr(0, q);
    const std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);

    int status = 404;
    std::string type = "text/plain; charset=gbk";
    std::string out = "not found";
    if (method == "POST" && path == ExchangePath) {
        const std::string lengthText = HeaderValue(head, "Content-Length");
        char *stop = nullptr;
        const unsigned long long length = std::strtoull(lengthText.c_str(), &stop, 10);
        // *stop is set when anything follows the digits, so "12x" is refused. A length of 65536 is
        // still accepted, 65537 is not.
        if (lengthText.empty() || *stop || length > MaxBody) {
            status = 400;
            out = "bad length";
        } else {
            while (body.size() < length)
                if (!ReadSome(Fd, body))
                    return;
            // Drops bytes received beyond the announced length, so that they do not reach the SOAP
            // handler.
            body.resize(length);
            out = HandleSoap(HeaderValue(head, "SOAPAction"), body, status);
            type = "text/xml; charset=utf-8";
        }
    } else if (method == "GET" && path == DrawPath) {
        status = 200;
        out = HandleDraw(query);
    }
    const char *reason = status == 200 ? "OK" : status == 500 ? "Internal Server Error" : status == 400 ? "Bad Request" : "Not Found";
    SendAll(Fd, "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
                    "\r\nContent-Length: " + std::to_string(out.size()) + "\r\nConnection: close\r\n\r\n" + out);
}

// ---------------------------------------------------------------- card areas

void TCardAreaHost::UpdateUserBalance(uint32_t UserId, int64_t Beans, int64_t Coins)
{
    // The account list is changed as well as the seated user, so the new balance also holds for a
    // user who is not connected. Only a connected one is sent the update packet.
    std::lock_guard Lock(FLock);
    for (TDemoAccount &A : FAccounts)
        if (A.UserId == UserId) {
            A.GameBeans = Beans;
            A.Coins = Coins;
        }
    TCardSeatUser *U = FindUser(UserId);
    if (!U || U->Connection == 0)
        return;
    U->Info.BaseUserInfo.GameBeans = Beans;
    U->Info.BaseUserInfo.Coins = Coins;
    const zu::TBaseUserInfo Info = U->Info.BaseUserInfo;
    Send(U->Connection, MakeOut<zu::TCardUpdateUserInfoNotifyPacket>(
                            [&](zu::TCardUpdateUserInfoNotifyPacket &P) { P.BaseUserInfo = Info; }));
    Note("user " + std::to_string(UserId) + " has " + std::to_string(Beans) + " beans");
}

// The book is written first and for every user, whether or not a card area knows him; the areas
// are then told in turn.
void TDemoCardServers::UpdateUserBalance(uint32_t UserId, int64_t Beans, int64_t Coins)
{
    if (FBalances) {
        FBalances->SetBeans(UserId, Beans);
        FBalances->SetCoins(UserId, Coins);
    }
    // a rush match or a big room stands in an entry without a card area
    for (auto &E : FEntries)
        if (E.Area)
            E.Area->UpdateUserBalance(UserId, Beans, Coins);
}

// Ties both directions together: the exchange reads current beans from the card servers' book, and
// a trade writes its result back to them. With no card servers the exchange works on its own table
// alone.
void LinkExchangeTrades(TExchangeService &Exchange, const std::shared_ptr<TDemoCardServers> &Cards)
{
    if (Cards)
        Exchange.UseBalanceBook(Cards->Balances());
    Exchange.SetOnTrade([Cards](uint32_t UserId, int64_t Gold, int64_t Beans) {
        // The callback passes coins before beans, while UpdateUserBalance takes beans first, hence
        // the changed order. The captured pointer keeps the card servers alive as long as the
        // callback is installed.
        if (Cards)
            Cards->UpdateUserBalance(UserId, Beans, Gold);
    });
}

} // namespace kit
