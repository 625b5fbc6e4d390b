// A loopback HTTP/1.1 server with fixed answers, for the HTTP client and
// browser tests (and the demo installation's web pages): status codes,
// redirects, chunked, cut, slow and mis-declared bodies, optional TLS with a
// certificate made at start-up, and a log of the requests.
//
// One thread accepts; each connection has its own thread, so a slow answer
// holds up nobody else. Stopping wakes every wait and joins every thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kit {

struct THttpAnswer
{
    int Status = 200;
    std::string Body;
    std::string ContentType = "text/html; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> Headers; // extra header lines
    // The Content-Length value sent: "" the body's size, "-" no header (the
    // body then ends with the connection), anything else as it stands.
    std::string Length;
    bool Chunked = false;     // Transfer-Encoding: chunked, one chunk per piece
    int64_t CutAfter = -1;    // close the connection after this many body bytes
    size_t PieceSize = 0;     // body sent in pieces of this size; 0: at once
    int DelayMs = 0;          // wait before every piece of the body
};

struct THttpRequest
{
    std::string Method;
    std::string Target; // path and query as sent
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body; // as its Content-Length declares (capped), empty without one
    // The first value of header Name (any letter case), "" without one.
    std::string Header(std::string_view Name) const;
};

class THttpServer
{
public:
    // Tls: the server speaks https with the certificate of CaPem().
    explicit THttpServer(bool Tls = false);
    ~THttpServer();
    THttpServer(const THttpServer &) = delete;
    THttpServer &operator=(const THttpServer &) = delete;

    uint16_t Port() const { return FPort; }
    // "http://127.0.0.1:port" + Path (https for a TLS server).
    std::string Url(std::string_view Path) const;

    // The answer for requests whose path (without the query) is Path.
    // Unknown paths get 404.
    void Answer(const std::string &Path, THttpAnswer Answer);
    // A redirect to Location (absolute, or a path on this server).
    void Redirect(const std::string &Path, const std::string &Location, int Status = 301);
    // Answers for Path made per request (on the connection's thread), in
    // place of a fixed answer.
    using THandler = std::function<THttpAnswer(const THttpRequest &)>;
    void Handle(const std::string &Path, THandler Handler);

    std::vector<THttpRequest> Log() const;
    // Requests whose path (without the query) is Path.
    int Count(std::string_view Path) const;
    // Connections whose thread is still running.
    int OpenConnections() const;

    // The self-signed certificate (PEM) of TLS servers, valid for 127.0.0.1:
    // what a client must trust to talk to them. Made once per process.
    static const std::string &CaPem();

private:
    struct TConnection;
    void AcceptLoop();
    void Serve(TConnection &C);
    bool WaitMs(int Ms);
    void Reap(bool All);

    bool FTls = false;
    void *FSslCtx = nullptr;
    int FListen = -1;
    int FWake = -1;
    uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    std::condition_variable FStopped;
    // Shared, not copied, per request: bodies can be large.
    std::map<std::string, std::shared_ptr<const THttpAnswer>> FAnswers;
    std::map<std::string, std::shared_ptr<const THandler>> FHandlers;
    std::vector<THttpRequest> FLog;
    std::vector<std::unique_ptr<TConnection>> FConnections;
    std::thread FAcceptor;
};

} // namespace kit
