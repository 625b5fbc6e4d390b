#include "web/WebHttp.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "vcl/GbkText.h"
#include "vcl/SysUtils.h"
#include "win/WinLibrary.h"
#include "win/WinShell.h"
#include "win/WinTime.h"

namespace web {

namespace {

using TClock = std::chrono::steady_clock;

// The longest single wait inside the library, so time-outs and aborts are
// looked at even when the library has no timer of its own pending.
constexpr int MaxPollMs = 250;
// Piece size of a download.
constexpr size_t DownloadPiece = 16384;

// The routines of libcurl this client calls. The library is loaded with the
// first request: it and its dependencies (TLS, name lookup, compression...)
// are many, and the program's start needs none of them.
struct TCurl : win::TRoutineTable
{
    win::TRoutine<decltype(&curl_global_init)> GlobalInit{*this, "curl_global_init"};
    win::TRoutine<decltype(&curl_easy_init)> EasyInit{*this, "curl_easy_init"};
    win::TRoutine<decltype(&curl_easy_setopt)> EasySetopt{*this, "curl_easy_setopt"};
    win::TRoutine<decltype(&curl_easy_getinfo)> EasyGetinfo{*this, "curl_easy_getinfo"};
    win::TRoutine<decltype(&curl_easy_cleanup)> EasyCleanup{*this, "curl_easy_cleanup"};
    win::TRoutine<decltype(&curl_multi_init)> MultiInit{*this, "curl_multi_init"};
    win::TRoutine<decltype(&curl_multi_add_handle)> MultiAddHandle{*this, "curl_multi_add_handle"};
    win::TRoutine<decltype(&curl_multi_remove_handle)> MultiRemoveHandle{*this, "curl_multi_remove_handle"};
    win::TRoutine<decltype(&curl_multi_perform)> MultiPerform{*this, "curl_multi_perform"};
    win::TRoutine<decltype(&curl_multi_info_read)> MultiInfoRead{*this, "curl_multi_info_read"};
    win::TRoutine<decltype(&curl_multi_timeout)> MultiTimeout{*this, "curl_multi_timeout"};
    win::TRoutine<decltype(&curl_multi_poll)> MultiPoll{*this, "curl_multi_poll"};
    win::TRoutine<decltype(&curl_multi_wakeup)> MultiWakeup{*this, "curl_multi_wakeup"};
    win::TRoutine<decltype(&curl_multi_cleanup)> MultiCleanup{*this, "curl_multi_cleanup"};
    win::TRoutine<decltype(&curl_slist_append)> SlistAppend{*this, "curl_slist_append"};
    win::TRoutine<decltype(&curl_slist_free_all)> SlistFreeAll{*this, "curl_slist_free_all"};
};

std::string StartCurl(const TCurl &Routines)
{
    if (Routines.GlobalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return std::string(GH_CURL_SONAME) + " did not initialise";
    return {};
}

// The library, loaded and initialised on the first call.
win::TLazyLibrary<TCurl> &CurlLibrary()
{
    static win::TLazyLibrary<TCurl> library(GH_CURL_SONAME, StartCurl);
    return library;
}

// The library's routines; null when it cannot be loaded.
const TCurl *Curl()
{
    return CurlLibrary().Routines();
}

bool StartsWithNoCase(std::string_view Text, std::string_view Prefix)
{
    return Text.size() >= Prefix.size() && vcl::SameText(Text.substr(0, Prefix.size()), Prefix);
}

std::string_view Trim(std::string_view S)
{
    while (!S.empty() && (S.front() == ' ' || S.front() == '\t'))
        S.remove_prefix(1);
    while (!S.empty() && (S.back() == ' ' || S.back() == '\t' || S.back() == '\r' || S.back() == '\n'))
        S.remove_suffix(1);
    return S;
}

// A Content-Length value: decimal digits only, no overflow; -1 otherwise.
int64_t ParseLength(std::string_view Value)
{
    Value = Trim(Value);
    if (Value.empty() || Value.size() > 18)
        return -1;
    int64_t n = 0;
    for (char c : Value) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Hosts never reached through a proxy: the environment's list plus loopback.
std::string NoProxyList()
{
    const char *env = std::getenv("no_proxy");
    if (!env || !*env)
        env = std::getenv("NO_PROXY");
    std::string list = env ? env : "";
    if (list == "*")
        return list;
    if (!list.empty())
        list += ",";
    return list + "localhost,127.0.0.0/8,::1";
}

// ---------------------------------------------------------------- name lookup

std::mutex GHooksLock;
THostLookup GHostLookup;
THttpClock GHttpClock;
// Counts the replacements of the lookup routine, so lookups made through
// different routines are never shared.
uint64_t GHostLookupGeneration = 0;

bool SystemLookup(const std::string &Host, std::vector<std::string> &Addresses)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(Host.c_str(), nullptr, &hints, &found) != 0)
        return false;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ai_family == AF_INET &&
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr, text, sizeof text))
            Addresses.emplace_back(text);
        else if (a->ai_family == AF_INET6 &&
                 inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(a->ai_addr)->sin6_addr, text, sizeof text))
            Addresses.push_back("[" + std::string(text) + "]");
    }
    freeaddrinfo(found);
    return !Addresses.empty();
}

// One lookup on its own thread. The request waits for it at most until its
// time-out; a lookup that outlives the request ends by itself, holding only
// this and its copy of the lookup routine.
struct TLookupJob
{
    // When it started (win::GetTickCount); set once, before it is shared.
    win::DWORD StartTick = 0;
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    bool Found = false;
    std::vector<std::string> Addresses;
};

// The lookups running, one per host (and lookup routine): a request for a
// host already being looked up waits for that lookup instead of starting
// another, so requests given up while the system's lookup hangs leave one
// thread per host behind, not one per request. Only a lookup younger than
// the request's connect time-out is joined: one that ran longer than that
// has failed a request already and may hang until the resolver's own
// time-out, while a fresh one may answer at once (the network back). The
// fresh one takes the host's place in the table, and the old one ends by
// itself; so a hung resolver adds at most one thread per host per connect
// time-out. A lookup leaves the table when it ends; the next request for
// the host then looks it up afresh. Host names are keyed in lower case, as
// names are looked up without regard to case.
struct TLookupTable
{
    std::mutex Lock;
    std::map<std::pair<uint64_t, std::string>, std::shared_ptr<TLookupJob>> Running;
};

// A lookup thread may outlive the program's static objects: it holds the
// table it leaves.
std::shared_ptr<TLookupTable> Lookups()
{
    static const auto table = std::make_shared<TLookupTable>();
    return table;
}

// The running lookup of Host when it started less than MaxAgeMs ago, or else
// a new one started on a thread of its own; null when no thread can be
// started.
std::shared_ptr<TLookupJob> SharedLookup(const std::string &Host, uint64_t Generation, const THostLookup &Routine,
                                         win::DWORD MaxAgeMs)
{
    std::string name = Host;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; });
    const auto key = std::make_pair(Generation, std::move(name));
    const std::shared_ptr<TLookupTable> lookups = Lookups();
    std::lock_guard table(lookups->Lock);
    const win::DWORD now = win::GetTickCount();
    const auto running = lookups->Running.find(key);
    if (running != lookups->Running.end() && static_cast<win::DWORD>(now - running->second->StartTick) < MaxAgeMs)
        return running->second;
    auto job = std::make_shared<TLookupJob>();
    job->StartTick = now;
    std::shared_ptr<TLookupJob> previous;
    try {
        if (running != lookups->Running.end())
            previous = std::exchange(running->second, job);
        else
            lookups->Running.emplace(key, job);
        std::thread([job, key, lookups, lookup = Routine] {
            std::vector<std::string> addresses;
            bool found = false;
            try {
                found = lookup ? lookup(key.second, addresses) : SystemLookup(key.second, addresses);
            } catch (...) {
                found = false;
            }
            {
                std::lock_guard lock(job->Lock);
                job->Found = found && !addresses.empty();
                job->Addresses = std::move(addresses);
                job->Finished = true;
                job->Done.notify_all();
            }
            std::lock_guard table(lookups->Lock);
            if (const auto entry = lookups->Running.find(key); entry != lookups->Running.end() && entry->second == job)
                lookups->Running.erase(entry);
        }).detach();
    } catch (...) {
        // No thread: the host's older lookup, if any, keeps its place.
        if (previous)
            running->second = std::move(previous);
        else
            lookups->Running.erase(key);
        return nullptr;
    }
    return job;
}

// The host and port a URL (UTF-8, http or https) goes to, when its host is a
// name to look up: ASCII letters, digits, "-", "_" and "." only, and no
// numeric address. False otherwise (the library then does what it does).
bool NameToLookUp(std::string_view Url, std::string &Host, int &Port)
{
    const size_t scheme = Url.find("://");
    if (scheme == std::string_view::npos)
        return false;
    const bool https = StartsWithNoCase(Url, "https");
    std::string_view authority = Url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    const size_t colon = authority.find(':');
    const std::string_view name = authority.substr(0, colon);
    Port = https ? 443 : 80;
    if (colon != std::string_view::npos) {
        const std::string_view digits = authority.substr(colon + 1);
        if (digits.empty() || digits.size() > 5)
            return false;
        int port = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return false;
            port = port * 10 + (c - '0');
        }
        if (port == 0 || port > 65535)
            return false;
        Port = port;
    }
    if (name.empty() || name.size() > 253)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.'))
            return false;
    Host = std::string(name);
    in_addr v4{};
    return inet_pton(AF_INET, Host.c_str(), &v4) != 1;
}

// Whether the environment names a proxy for the scheme: the library then
// looks up the proxy, and the host is the proxy's to find.
bool ProxyInEnvironment(bool Https)
{
    for (const char *name :
         {Https ? "https_proxy" : "http_proxy", Https ? "HTTPS_PROXY" : "", "all_proxy", "ALL_PROXY"}) {
        const char *value = *name ? std::getenv(name) : nullptr;
        if (value && *value)
            return true;
    }
    return false;
}

THttpResult MapCode(CURLcode Code)
{
    switch (Code) {
    case CURLE_OK:
        return THttpResult::Ok;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return THttpResult::BadUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return THttpResult::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return THttpResult::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return THttpResult::TlsFailed;
    case CURLE_TOO_MANY_REDIRECTS:
        return THttpResult::TooManyRedirects;
    case CURLE_PARTIAL_FILE:
        return THttpResult::ShortBody;
    case CURLE_FILESIZE_EXCEEDED:
        return THttpResult::TooLarge;
    case CURLE_ABORTED_BY_CALLBACK:
        return THttpResult::Cancelled;
    default:
        return THttpResult::Failed;
    }
}

} // namespace

void SetHostLookup(THostLookup Lookup)
{
    std::lock_guard lock(GHooksLock);
    GHostLookup = std::move(Lookup);
    ++GHostLookupGeneration;
}

void SetHttpClock(THttpClock Clock)
{
    std::lock_guard lock(GHooksLock);
    GHttpClock = std::move(Clock);
}

std::string HttpLibraryError()
{
    return CurlLibrary().Error();
}

const char *HttpResultText(THttpResult Result)
{
    switch (Result) {
    case THttpResult::Ok:
        return "ok";
    case THttpResult::BadUrl:
        return "address not allowed";
    case THttpResult::CannotConnect:
        return "cannot connect";
    case THttpResult::TimedOut:
        return "timed out";
    case THttpResult::TlsFailed:
        return "secure connection failed";
    case THttpResult::HttpStatus:
        return "server answered with an error status";
    case THttpResult::TooManyRedirects:
        return "too many redirects";
    case THttpResult::NoLength:
        return "answer without a length";
    case THttpResult::BadLength:
        return "answer with an invalid length";
    case THttpResult::TooLarge:
        return "answer too large";
    case THttpResult::ShortBody:
        return "answer cut short";
    case THttpResult::Cancelled:
        return "cancelled";
    case THttpResult::WriteFailed:
        return "could not store the data";
    case THttpResult::NoLibrary:
        return "the HTTP library cannot be loaded";
    case THttpResult::Failed:
        break;
    }
    return "transfer failed";
}

struct THttpConnection::TState
{
    THttpOptions Options;

    // The library, once a request started; for the owning thread (Abort
    // asks Curl() itself).
    const TCurl *Api = nullptr;
    // Abort may come from another thread: it reads Multi under the lock.
    std::mutex MultiLock;
    CURLM *Multi = nullptr;
    std::atomic<bool> Aborted{false};

    CURL *Easy = nullptr;
    curl_slist *Headers = nullptr;
    // The request's host as looked up here ("host:port:addresses").
    curl_slist *Resolve = nullptr;
    // The lookup being waited for (under MultiLock, for Abort's wake-up).
    std::shared_ptr<TLookupJob> Lookup;
    // The hooks in place when the request started.
    THostLookup LookupHook;
    uint64_t LookupGeneration = 0;
    THttpClock ClockHook;
    std::string UrlUtf8;
    bool IsPost = false;
    THttpPost Post;

    // A waiting Read's buffer: body bytes go straight there.
    char *Target = nullptr;
    size_t TargetSize = 0;
    size_t TargetFilled = 0;
    // The part of a received piece that did not fit the reader's buffer.
    std::string Pending;
    size_t PendingAt = 0;
    int64_t Received = 0;

    // The answer whose header lines are arriving; redirects bring several.
    int LineStatus = 0;
    bool LineLocation = false;
    int64_t LineLength = -1;
    bool LineBadLength = false;
    // The final answer's header, once complete.
    bool HeaderDone = false;
    int FinalStatus = 0;
    int64_t Length = -1;
    bool BadLength = false;

    bool Connected = false;
    TClock::time_point Started;
    TClock::time_point LastByte;
    bool Done = false;
    CURLcode DoneCode = CURLE_OK;
    // Set by the write callback when it stops the transfer itself.
    THttpResult StopReason = THttpResult::Ok;
    THttpResult Result = THttpResult::Ok;

    static size_t OnHeader(char *Data, size_t, size_t Count, void *User);
    static size_t OnBody(char *Data, size_t, size_t Count, void *User);

    TClock::time_point Now() const
    {
        return ClockHook ? TClock::time_point(std::chrono::milliseconds(ClockHook())) : TClock::now();
    }
    int64_t SpentMs() const { return std::chrono::duration_cast<std::chrono::milliseconds>(Now() - Started).count(); }
    void Release();
    THttpResult LookUp();
    THttpResult Start(const std::string &Url);
    bool Pump();
    THttpResult Finished() const;
};

size_t THttpConnection::TState::OnHeader(char *Data, size_t, size_t Count, void *User)
{
    auto *s = static_cast<TState *>(User);
    std::string_view line(Data, Count);
    s->Connected = true;
    s->LastByte = s->Now();
    if (StartsWithNoCase(line, "http/")) {
        s->LineStatus = 0;
        s->LineLocation = false;
        s->LineLength = -1;
        s->LineBadLength = false;
        const size_t sp = line.find(' ');
        if (sp != std::string_view::npos && sp + 4 <= line.size()) {
            int code = 0;
            for (size_t i = sp + 1; i < sp + 4; ++i)
                code = line[i] >= '0' && line[i] <= '9' ? code * 10 + (line[i] - '0') : -1000;
            s->LineStatus = std::max(code, 0);
        }
    } else if (StartsWithNoCase(line, "location:")) {
        s->LineLocation = true;
    } else if (StartsWithNoCase(line, "content-length:")) {
        s->LineLength = ParseLength(line.substr(15));
        s->LineBadLength = s->LineLength < 0;
    } else if (Trim(line).empty()) {
        // End of one answer's header. Informational answers and followed
        // redirects are not the final answer.
        const bool followed = !s->IsPost && s->LineStatus >= 300 && s->LineStatus < 400 && s->LineLocation;
        if (s->LineStatus >= 200 && !followed) {
            s->HeaderDone = true;
            s->FinalStatus = s->LineStatus;
            s->Length = s->LineLength;
            s->BadLength = s->LineBadLength;
        }
    }
    return Count;
}

size_t THttpConnection::TState::OnBody(char *Data, size_t, size_t Count, void *User)
{
    auto *s = static_cast<TState *>(User);
    s->LastByte = s->Now();
    const size_t room = s->TargetSize - s->TargetFilled;
    if (s->Options.MaxBytes > 0 && s->Received + static_cast<int64_t>(Count) > s->Options.MaxBytes) {
        s->StopReason = THttpResult::TooLarge;
        return 0;
    }
    if (s->Length >= 0 && s->Received + static_cast<int64_t>(Count) > s->Length) {
        // More than declared: the answer is not what it claims to be.
        s->StopReason = THttpResult::BadLength;
        return 0;
    }
    s->Received += static_cast<int64_t>(Count);
    const size_t direct = std::min(room, Count);
    if (direct) {
        std::memcpy(s->Target + s->TargetFilled, Data, direct);
        s->TargetFilled += direct;
    }
    if (direct < Count) {
        // Held for the next Read. The library runs only inside Open and
        // Read, and one of its rounds reads a bounded amount, so this stays
        // small; room for the rest of a declared body is made at once.
        if (s->PendingAt == s->Pending.size()) {
            s->Pending.clear();
            s->PendingAt = 0;
        }
        try {
            if (s->Pending.capacity() - s->Pending.size() < Count - direct && s->Length > 0)
                s->Pending.reserve(s->Pending.size() + static_cast<size_t>(std::min<int64_t>(
                                                           s->Length - s->Received + Count, 4 << 20)));
            s->Pending.append(Data + direct, Count - direct);
        } catch (...) {
            // Nothing may unwind through the library.
            s->StopReason = THttpResult::Failed;
            return 0;
        }
    }
    return Count;
}

void THttpConnection::TState::Release()
{
    std::lock_guard lock(MultiLock);
    if (Easy) {
        if (Multi)
            Api->MultiRemoveHandle(Multi, Easy);
        Api->EasyCleanup(Easy);
        Easy = nullptr;
    }
    if (Multi) {
        Api->MultiCleanup(Multi);
        Multi = nullptr;
    }
    if (Headers) {
        Api->SlistFreeAll(Headers);
        Headers = nullptr;
    }
    if (Resolve) {
        Api->SlistFreeAll(Resolve);
        Resolve = nullptr;
    }
    Lookup.reset();
}

// Looks the request's host up when it is a name the library would look up
// itself, waiting at most until the connect or whole-request time-out, or
// an Abort; the addresses found are handed to the library (Resolve). A name
// without addresses cannot be connected to.
THttpResult THttpConnection::TState::LookUp()
{
    std::string host;
    int port = 0;
    if (!NameToLookUp(UrlUtf8, host, port) || ProxyInEnvironment(StartsWithNoCase(UrlUtf8, "https")))
        return THttpResult::Ok;
    const int connectMs = std::max(Options.ConnectTimeoutMs, 1);
    const std::shared_ptr<TLookupJob> job =
        SharedLookup(host, LookupGeneration, LookupHook, static_cast<win::DWORD>(connectMs));
    if (!job)
        return THttpResult::Ok; // no thread: the library looks the name up
    {
        std::lock_guard lock(MultiLock);
        Lookup = job;
    }
    int64_t limit = connectMs;
    if (Options.TotalTimeoutMs > 0)
        limit = std::min<int64_t>(limit, Options.TotalTimeoutMs);
    std::unique_lock lock(job->Lock);
    while (!job->Finished) {
        if (Aborted)
            return THttpResult::Cancelled;
        const int64_t spent = SpentMs();
        if (spent >= limit)
            return THttpResult::TimedOut;
        job->Done.wait_for(lock, std::chrono::milliseconds(std::min<int64_t>(MaxPollMs, limit - spent)));
    }
    if (Aborted)
        return THttpResult::Cancelled;
    if (!job->Found)
        return THttpResult::CannotConnect;
    std::string entry = host + ":" + std::to_string(port) + ":";
    for (size_t i = 0; i < job->Addresses.size(); ++i)
        entry += (i ? "," : "") + job->Addresses[i];
    Resolve = Api->SlistAppend(nullptr, entry.c_str());
    return THttpResult::Ok;
}

THttpResult THttpConnection::TState::Start(const std::string &Url)
{
    Api = Curl();
    if (!Api)
        return THttpResult::NoLibrary;
    Pending.clear();
    PendingAt = 0;
    Received = 0;
    LineStatus = 0;
    HeaderDone = false;
    FinalStatus = 0;
    Length = -1;
    BadLength = false;
    Connected = false;
    Done = false;
    DoneCode = CURLE_OK;
    StopReason = THttpResult::Ok;

    if (!win::IsBrowsableUrl(Url))
        return THttpResult::BadUrl;
    if (IsPost) {
        // A header line is one line of its own name: nothing a caller hands
        // over may add lines or end the header early.
        auto clean = [](std::string_view Line) {
            return Line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
        };
        if (!clean(Post.ContentType))
            return THttpResult::BadUrl;
        for (const std::string &line : Post.HeaderLines) {
            const size_t colon = line.find(':');
            if (!clean(line) || colon == 0 || colon == std::string::npos)
                return THttpResult::BadUrl;
        }
    }
    UrlUtf8 = vcl::GbkToUtf8(Url);
    {
        std::lock_guard hooks(GHooksLock);
        LookupHook = GHostLookup;
        LookupGeneration = GHostLookupGeneration;
        ClockHook = GHttpClock;
    }
    Started = Now();
    if (const THttpResult looked = LookUp(); looked != THttpResult::Ok)
        return looked;

    std::lock_guard lock(MultiLock);
    Multi = Api->MultiInit();
    Easy = Api->EasyInit();
    if (!Multi || !Easy)
        return THttpResult::Failed;
    Headers = Api->SlistAppend(nullptr, "Pragma: no-cache");
    if (IsPost) {
        // No "Expect: 100-continue" wait: the body goes out with the header.
        Headers = Api->SlistAppend(Headers, "Expect:");
        if (!Post.ContentType.empty())
            Headers = Api->SlistAppend(Headers, ("Content-Type: " + Post.ContentType).c_str());
        for (const std::string &line : Post.HeaderLines)
            Headers = Api->SlistAppend(Headers, line.c_str());
    }
    const std::string noProxy = NoProxyList();

    CURL *e = Easy;
    Api->EasySetopt(e, CURLOPT_URL, UrlUtf8.c_str());
    Api->EasySetopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    Api->EasySetopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Api->EasySetopt(e, CURLOPT_FOLLOWLOCATION, IsPost ? 0L : 1L);
    if (IsPost) {
        Api->EasySetopt(e, CURLOPT_POST, 1L);
        Api->EasySetopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Post.Body.size()));
        Api->EasySetopt(e, CURLOPT_POSTFIELDS, Post.Body.data());
    }
    Api->EasySetopt(e, CURLOPT_MAXREDIRS, static_cast<long>(std::max(Options.MaxRedirects, 0)));
    Api->EasySetopt(e, CURLOPT_NOSIGNAL, 1L);
    // The lookup's time counts against the connect time-out.
    Api->EasySetopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                    static_cast<long>(std::max<int64_t>(Options.ConnectTimeoutMs - SpentMs(), 1)));
    if (Resolve)
        Api->EasySetopt(e, CURLOPT_RESOLVE, Resolve);
    // A lookup the library makes itself (a proxy's name, a redirect's host)
    // is given up, not waited for, when the request ends before it.
    Api->EasySetopt(e, CURLOPT_QUICK_EXIT, 1L);
    Api->EasySetopt(e, CURLOPT_HTTPHEADER, Headers);
    Api->EasySetopt(e, CURLOPT_NOPROXY, noProxy.c_str());
    if (!Options.Agent.empty())
        Api->EasySetopt(e, CURLOPT_USERAGENT, Options.Agent.c_str());
    if (!Options.CaPem.empty()) {
        curl_blob blob{Options.CaPem.data(), Options.CaPem.size(), CURL_BLOB_COPY};
        Api->EasySetopt(e, CURLOPT_CAINFO_BLOB, &blob);
        Api->EasySetopt(e, CURLOPT_CAPATH, nullptr);
    }
    Api->EasySetopt(e, CURLOPT_HEADERFUNCTION, &TState::OnHeader);
    Api->EasySetopt(e, CURLOPT_HEADERDATA, this);
    Api->EasySetopt(e, CURLOPT_WRITEFUNCTION, &TState::OnBody);
    Api->EasySetopt(e, CURLOPT_WRITEDATA, this);
    // A connection serves one request: closing the request releases it.
    Api->EasySetopt(e, CURLOPT_FORBID_REUSE, 1L);
    if (Api->MultiAddHandle(Multi, Easy) != CURLM_OK)
        return THttpResult::Failed;
    LastByte = Now();
    return THttpResult::Ok;
}

// One round of the transfer: lets the library work, then waits for a socket
// or a timer. False when the request was aborted or timed out.
bool THttpConnection::TState::Pump()
{
    int running = 0;
    Api->MultiPerform(Multi, &running);
    int left = 0;
    while (CURLMsg *m = Api->MultiInfoRead(Multi, &left)) {
        if (m->msg == CURLMSG_DONE) {
            Done = true;
            DoneCode = m->data.result;
        }
    }
    if (Done)
        return true;
    if (Aborted) {
        Result = THttpResult::Cancelled;
        return false;
    }
    const auto now = Now();
    if (!Connected) {
        // The receive time-out counts from the moment the request goes out;
        // before that the connect time-out rules.
        long sent = 0;
        Api->EasyGetinfo(Easy, CURLINFO_REQUEST_SIZE, &sent);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - Started).count();
        if (sent > 0 || waited >= Options.ConnectTimeoutMs) {
            Connected = true;
            LastByte = now;
        }
    }
    int waitMs = MaxPollMs;
    if (Options.TotalTimeoutMs > 0) {
        // A server that drips its answer keeps the receive time-out from
        // ever firing: the whole request has its own bound.
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(now - Started).count();
        if (spent >= Options.TotalTimeoutMs) {
            Result = THttpResult::TimedOut;
            return false;
        }
        waitMs = static_cast<int>(std::min<int64_t>(waitMs, Options.TotalTimeoutMs - spent));
    }
    if (Connected) {
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - LastByte).count();
        if (idle >= Options.ReceiveTimeoutMs) {
            Result = THttpResult::TimedOut;
            return false;
        }
        waitMs = static_cast<int>(std::min<int64_t>(waitMs, Options.ReceiveTimeoutMs - idle));
    }
    long libraryMs = -1;
    Api->MultiTimeout(Multi, &libraryMs);
    if (libraryMs >= 0)
        waitMs = static_cast<int>(std::min<long>(waitMs, libraryMs));
    Api->MultiPoll(Multi, nullptr, 0, std::max(waitMs, 0), nullptr);
    if (Aborted) {
        Result = THttpResult::Cancelled;
        return false;
    }
    return true;
}

// The outcome of a transfer the library reported done.
THttpResult THttpConnection::TState::Finished() const
{
    if (StopReason != THttpResult::Ok)
        return StopReason;
    if (DoneCode == CURLE_OK && Length >= 0 && Received < Length)
        return THttpResult::ShortBody;
    return MapCode(DoneCode);
}

THttpConnection::THttpConnection(THttpOptions Options) : FState(std::make_unique<TState>())
{
    FState->Options = std::move(Options);
}

THttpConnection::~THttpConnection()
{
    Close();
}

THttpResult THttpConnection::Open(std::string_view Url)
{
    TState &s = *FState;
    Close();
    if (s.Aborted)
        return s.Result = THttpResult::Cancelled;
    s.Result = s.Start(std::string(Url));
    if (s.Result != THttpResult::Ok) {
        Close();
        return s.Result;
    }
    while (!s.HeaderDone && !s.Done) {
        if (!s.Pump()) {
            Close();
            return s.Result;
        }
    }
    if (!s.HeaderDone) {
        s.Result = s.Finished();
        if (s.Result == THttpResult::Ok)
            s.Result = THttpResult::Failed; // done without any answer
    } else if (s.FinalStatus < 200 || s.FinalStatus > 299) {
        s.Result = THttpResult::HttpStatus;
    } else if (s.BadLength) {
        s.Result = THttpResult::BadLength;
    } else if (s.Options.MaxBytes > 0 && s.Length > s.Options.MaxBytes) {
        s.Result = THttpResult::TooLarge;
    }
    if (s.Result != THttpResult::Ok)
        Close();
    return s.Result;
}

void THttpConnection::SetPost(THttpPost Post)
{
    FState->IsPost = true;
    FState->Post = std::move(Post);
}

int THttpConnection::Status() const
{
    return FState->FinalStatus;
}

int64_t THttpConnection::ContentLength() const
{
    return FState->BadLength ? -1 : FState->Length;
}

int64_t THttpConnection::Read(void *Buffer, size_t Size)
{
    TState &s = *FState;
    if (s.Result != THttpResult::Ok || !s.Easy)
        return -1;
    if (Size == 0)
        return 0;
    if (s.PendingAt < s.Pending.size()) {
        const size_t n = std::min(Size, s.Pending.size() - s.PendingAt);
        std::memcpy(Buffer, s.Pending.data() + s.PendingAt, n);
        s.PendingAt += n;
        return static_cast<int64_t>(n);
    }
    // Nothing held: the transfer writes into Buffer while we wait. The
    // receive time-out counts from this call, however long the caller took.
    s.Target = static_cast<char *>(Buffer);
    s.TargetSize = Size;
    s.TargetFilled = 0;
    s.LastByte = s.Now();
    bool failed = false;
    while (!s.TargetFilled && !s.Done) {
        if (s.Aborted) {
            s.Result = THttpResult::Cancelled;
            failed = true;
            break;
        }
        if (!s.Pump()) {
            failed = true;
            break;
        }
    }
    const size_t filled = s.TargetFilled;
    s.Target = nullptr;
    s.TargetSize = s.TargetFilled = 0;
    if (filled)
        return static_cast<int64_t>(filled);
    if (failed)
        return -1;
    s.Result = s.Finished();
    return s.Result == THttpResult::Ok ? 0 : -1;
}

void THttpConnection::Close()
{
    FState->Release();
}

void THttpConnection::Abort()
{
    TState &s = *FState;
    s.Aborted = true;
    std::lock_guard lock(s.MultiLock);
    if (s.Multi)
        Curl()->MultiWakeup(s.Multi); // loaded, as there is a Multi
    if (s.Lookup) {
        std::lock_guard wake(s.Lookup->Lock);
        s.Lookup->Done.notify_all();
    }
}

THttpResult THttpConnection::Result() const
{
    return FState->Result;
}

THttpResult HttpGetText(std::string_view Url, std::string &Data, const THttpOptions &Options)
{
    Data.clear();
    THttpOptions o = Options;
    o.MaxBytes = o.MaxBytes > 0 ? std::min(o.MaxBytes, MaxTextBytes) : MaxTextBytes;
    THttpConnection c(std::move(o));
    THttpResult r = c.Open(Url);
    if (r != THttpResult::Ok)
        return r;
    int64_t length = c.ContentLength();
    if (length < 0 && c.Status() == 204)
        length = 0;
    if (length < 0)
        return THttpResult::NoLength;
    // Read straight into Data, whose room the caller may be reusing.
    try {
        Data.resize(static_cast<size_t>(length));
    } catch (...) {
        return THttpResult::Failed;
    }
    size_t at = 0;
    for (;;) {
        // Once the declared length is in, a small read finds the end.
        char tail[64];
        const bool full = at == Data.size();
        const int64_t n = full ? c.Read(tail, sizeof tail) : c.Read(Data.data() + at, Data.size() - at);
        if (n < 0) {
            Data.clear();
            return c.Result();
        }
        if (n == 0)
            break;
        if (full)
            Data.append(tail, static_cast<size_t>(n));
        at += static_cast<size_t>(n);
    }
    Data.resize(at);
    return THttpResult::Ok;
}

THttpResult HttpPostText(THttpConnection &Connection, std::string_view Url, THttpPost Post, std::string &Reply)
{
    Reply.clear();
    Connection.SetPost(std::move(Post));
    THttpResult r = Connection.Open(Url);
    if (r != THttpResult::Ok)
        return r;
    if (Connection.Status() >= 300) {
        // A redirect that was not followed is no answer.
        Connection.Close();
        return THttpResult::HttpStatus;
    }
    const int64_t declared = Connection.ContentLength();
    if (declared > MaxTextBytes) {
        Connection.Close();
        return THttpResult::TooLarge;
    }
    try {
        char piece[DownloadPiece];
        for (;;) {
            const int64_t n = Connection.Read(piece, sizeof piece);
            if (n < 0) {
                r = Connection.Result();
                break;
            }
            if (n == 0)
                break;
            if (static_cast<int64_t>(Reply.size()) + n > MaxTextBytes) {
                r = THttpResult::TooLarge;
                break;
            }
            Reply.append(piece, static_cast<size_t>(n));
        }
    } catch (...) {
        // Out of memory for the answer: a failure like any other.
        r = THttpResult::Failed;
    }
    Connection.Close();
    if (r != THttpResult::Ok)
        Reply.clear();
    return r;
}

THttpResult HttpDownload(THttpConnection &Connection, std::string_view Url, const THttpSink &Sink,
                         const THttpProgress &Progress)
{
    THttpResult r = Connection.Open(Url);
    if (r != THttpResult::Ok)
        return r;
    int64_t size = Connection.ContentLength();
    if (size < 0 && Connection.Status() == 204)
        size = 0;
    if (size < 0) {
        Connection.Close();
        return THttpResult::NoLength;
    }
    try {
        if (Progress)
            Progress(0, size);
        char piece[DownloadPiece];
        int64_t position = 0;
        for (;;) {
            const int64_t n = Connection.Read(piece, sizeof piece);
            if (n < 0) {
                r = Connection.Result();
                break;
            }
            if (n == 0)
                break;
            if (!Sink || !Sink(piece, static_cast<size_t>(n))) {
                r = THttpResult::WriteFailed;
                break;
            }
            position += n;
            if (Progress)
                Progress(position, size);
        }
    } catch (...) {
        // A caller's handler that throws ends the download like a failed write.
        r = THttpResult::WriteFailed;
    }
    Connection.Close();
    return r;
}

} // namespace web
