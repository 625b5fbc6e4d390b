/*
 * Serves scripted HTTP/1.1 answers on loopback, plain or over TLS, with one accepting thread and
 * one more for each connection. Answer, Redirect and Handle fill maps by path; Serve parses a
 * request, logs it and looks up its reply under FLock, then sends without the lock. FLock also
 * guards the list of connections, which AcceptLoop fills and Reap empties. Shutting down depends
 * on order: stop flag, wake-up, socket shutdown, joining the acceptor, then joining the
 * connections.
 */
#include "HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "vcl/SysUtils.h"

namespace kit {

namespace {

// Tested before each read while the head is incomplete, so a head may run over by up to one
// buffer.
constexpr size_t MaxRequestHead = 64 * 1024;
// 4 << 20 is 4194304 bytes. A request that declares more ends the connection without an answer.
constexpr unsigned long long MaxRequestBody = 4 << 20;

std::string PathOf(std::string_view Target)
{
    // Without a '?' find gives npos and the whole target is kept; "/a?x=1" gives "/a".
    return std::string(Target.substr(0, Target.find('?')));
}

const char *Reason(int Status)
{
    switch (Status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Any other code still gets a complete status line, such as "503 Status".
    default: return "Status";
    }
}

// The key and self-signed certificate of TLS servers: EC P-256, valid for
// the loopback address, made in memory when first needed.
struct TTestCertificate
{
    EVP_PKEY *Key = nullptr;
    X509 *Cert = nullptr;
    std::string Pem;

    TTestCertificate()
    {
        Key = EVP_EC_gen("P-256");
        Cert = X509_new();
        if (!Key || !Cert)
            throw std::runtime_error("test certificate: key generation failed");
        // The version field counts from zero, so 2 means X.509 version 3, which extensions need.
        X509_set_version(Cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(Cert), 1);
        // Starting an hour in the past keeps the certificate valid for a client whose clock is a
        // little behind.
        X509_gmtime_adj(X509_getm_notBefore(Cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(Cert), 7 * 24 * 3600);
        X509_set_pubkey(Cert, Key);
        X509_NAME *name = X509_get_subject_name(Cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"),
                                   -1, -1, 0);
        // Issuer and subject are the same, so a client given this certificate as its CA can verify
        // the server with it.
        X509_set_issuer_name(Cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, Cert, Cert, nullptr, nullptr, 0);
        for (auto [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                                  std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                  std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"}}) {
            X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            X509_add_ext(Cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // The signature covers the fields and extensions, so it has to follow the last change to
        // them.
        X509_sign(Cert, Key, EVP_sha256());
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, Cert);
        char *data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        // data points into the BIO's own memory, so the text is copied before the BIO is freed.
        Pem.assign(data, static_cast<size_t>(n));
        BIO_free(bio);
    }
    ~TTestCertificate()
    {
        X509_free(Cert);
        EVP_PKEY_free(Key);
    }
};

TTestCertificate &Certificate()
{
    // Built once, at the first call, even when several threads arrive together.
    static TTestCertificate C;
    return C;
}

} // namespace

std::string THttpRequest::Header(std::string_view Name) const
{
    // Names match without regard to case and the first match wins. A missing header and an empty
    // one both give an empty string.
    for (const auto &[n, v] : Headers)
        if (vcl::SameText(n, Name))
            return v;
    return {};
}

// Kept behind a unique_ptr, so its address holds while the list changes; the connection's thread
// works through a plain pointer to it. Only that thread closes Fd, and it does so under FLock.
struct THttpServer::TConnection
{
    int Fd = -1;
    SSL *Ssl = nullptr;
    std::atomic<bool> Done{false};
    std::thread Thread;

    bool Send(std::string_view Data)
    {
        while (!Data.empty()) {
            // Either call may take only part of the data, hence the loop. MSG_NOSIGNAL covers
            // plain sockets; for TLS the thread blocks SIGPIPE instead.
            const int n = Ssl ? SSL_write(Ssl, Data.data(), static_cast<int>(Data.size()))
                              : static_cast<int>(::send(Fd, Data.data(), Data.size(), MSG_NOSIGNAL));
            if (n <= 0)
                return false;
            Data.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    int Recv(char *Buffer, size_t Size)
    {
        return Ssl ? SSL_read(Ssl, Buffer, static_cast<int>(Size))
                   : static_cast<int>(::recv(Fd, Buffer, Size, 0));
    }
};

const std::string &THttpServer::CaPem()
{
    return Certificate().Pem;
}

THttpServer::THttpServer(bool Tls) : FTls(Tls)
{
    if (Tls) {
        SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx, Certificate().Cert);
        SSL_CTX_use_PrivateKey(ctx, Certificate().Key);
        FSslCtx = ctx;
    }
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0, so the system picks a free one, and getsockname then reports which.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (::bind(FListen, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || ::listen(FListen, 64) != 0 ||
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        throw std::runtime_error("http test server: cannot listen on loopback");
    FPort = ntohs(sa.sin_port);
    FWake = ::eventfd(0, EFD_CLOEXEC);
    // Started last, because the loop uses the listening socket and the wake-up descriptor at once.
    FAcceptor = std::thread([this] { AcceptLoop(); });
}

THttpServer::~THttpServer()
{
    // Set before the wake-up, so that the acceptor finds it when poll returns.
    FStop = true;
    const uint64_t one = 1;
    (void)!::write(FWake, &one, sizeof one);
    {
        // Shutting down the sockets frees threads blocked in a read or write. Taking the lock
        // after setting FStop also means that a thread in WaitMs has either seen the flag or is
        // already waiting for the notification below.
        std::lock_guard lock(FLock);
        for (auto &c : FConnections)
            if (c->Fd >= 0)
                ::shutdown(c->Fd, SHUT_RDWR);
    }
    FStopped.notify_all();
    // Joined before Reap, so no connection can be added after the list is emptied.
    FAcceptor.join();
    Reap(true);
    ::close(FListen);
    ::close(FWake);
    // Freed only now, when no connection thread is left to use it.
    if (FSslCtx)
        SSL_CTX_free(static_cast<SSL_CTX *>(FSslCtx));
}

std::string THttpServer::Url(std::string_view Path) const
{
    return std::string(FTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(FPort) + std::string(Path);
}

void THttpServer::Answer(const std::string &Path, THttpAnswer Answer)
{
    std::lock_guard lock(FLock);
    // A request already being answered holds its own pointer to the old answer, so replacing an
    // entry does not disturb it.
    FAnswers[Path] = std::make_shared<const THttpAnswer>(std::move(Answer));
}

void THttpServer::Redirect(const std::string &Path, const std::string &Location, int Status)
{
    THttpAnswer a;
    a.Status = Status;
    a.Headers.emplace_back("Location", Location);
    Answer(Path, std::move(a));
}

void THttpServer::Handle(const std::string &Path, THandler Handler)
{
    std::lock_guard lock(FLock);
    FHandlers[Path] = std::make_shared<const THandler>(std::move(Handler));
}

std::vector<THttpRequest> THttpServer::Log() const
{
    std::lock_guard lock(FLock);
    return FLog;
}

int THttpServer::Count(std::string_view Path) const
{
    std::lock_guard lock(FLock);
    int n = 0;
    // The query is cut off, so "/a" and "/a?x=1" both count for "/a".
    for (const auto &r : FLog)
        n += PathOf(r.Target) == Path;
    return n;
}

int THttpServer::OpenConnections() const
{
    std::lock_guard lock(FLock);
    int n = 0;
    // A finished connection may stay in the list until the next Reap, so Done decides and not the
    // size of the list.
    for (const auto &c : FConnections)
        n += !c->Done;
    return n;
}

// Waits Ms or until the server stops; False when it stopped.
bool THttpServer::WaitMs(int Ms)
{
    std::unique_lock lock(FLock);
    // wait_for returns the value of the condition, true when stopped, hence the negation.
    return !FStopped.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return FStop.load(); });
}

void THttpServer::Reap(bool All)
{
    std::vector<std::unique_ptr<TConnection>> ended;
    {
        std::lock_guard lock(FLock);
        for (auto it = FConnections.begin(); it != FConnections.end();) {
            if (All || (*it)->Done) {
                ended.push_back(std::move(*it));
                it = FConnections.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined after the lock is released: an ending thread needs FLock to close its socket, so
    // joining under the lock would deadlock.
    for (auto &c : ended)
        c->Thread.join();
}

void THttpServer::AcceptLoop()
{
    while (!FStop) {
        // Waits without a time limit; either a new connection or the destructor's write to FWake
        // ends it.
        pollfd fds[2] = {{FListen, POLLIN, 0}, {FWake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || FStop)
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Called before the lock below is taken, since Reap locks FLock itself.
        Reap(false);
        auto c = std::make_unique<TConnection>();
        c->Fd = fd;
        TConnection *raw = c.get();
        // Held until the thread is stored in raw->Thread, so Reap cannot meet a connection whose
        // thread is not yet set.
        std::lock_guard lock(FLock);
        // Checked again under the lock: the destructor may already have gone through the list and
        // would not shut this socket down.
        if (FStop) {
            ::close(fd);
            break;
        }
        FConnections.push_back(std::move(c));
        raw->Thread = std::thread([this, raw] {
            // TLS writes go through write(), which raises SIGPIPE on a socket
            // the destructor has shut down: blocked here, the write fails
            // with EPIPE and only this thread sees it.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            Serve(*raw);
            if (raw->Ssl)
                SSL_free(raw->Ssl);
            // Under the lock: the destructor shuts down descriptors that are open.
            std::lock_guard closing(FLock);
            ::close(raw->Fd);
            // The system may give the closed number to another socket, which the destructor must
            // not shut down.
            raw->Fd = -1;
            raw->Done = true;
        });
    }
}

void THttpServer::Serve(TConnection &C)
{
    if (FTls) {
        C.Ssl = SSL_new(static_cast<SSL_CTX *>(FSslCtx));
        SSL_set_fd(C.Ssl, C.Fd);
        if (SSL_accept(C.Ssl) != 1) {
            ERR_clear_error();
            return;
        }
    }
    // Kept across requests: bytes read past the end of one are the start of the next.
    std::string in;
    char buf[4096];
    while (!FStop) {
        size_t end;
        while ((end = in.find("\r\n\r\n")) == std::string::npos) {
            if (in.size() > MaxRequestHead)
                return;
            const int n = C.Recv(buf, sizeof buf);
            if (n <= 0)
                return;
            in.append(buf, static_cast<size_t>(n));
        }
        // Request line and header lines.
        THttpRequest req;
        const std::string head = in.substr(0, end);
        in.erase(0, end + 4);
        size_t at = head.find("\r\n");
        const std::string first = head.substr(0, at);
        // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so the target is the 4 characters
        // from 4. With a single space both positions coincide and the connection ends.
        const size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
        if (sp1 == std::string::npos || sp2 <= sp1)
            return;
        req.Method = first.substr(0, sp1);
        req.Target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        // at stands on the line break before the next header line. The head was cut before its
        // closing blank line, so the last header finds no further break and ends the loop.
        while (at != std::string::npos) {
            const size_t next = head.find("\r\n", at + 2);
            const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
            at = next;
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ')
                ++v;
            req.Headers.emplace_back(line.substr(0, colon), line.substr(v));
        }

        // A declared body (POST) is read whole, up to a cap.
        const std::string declared = req.Header("Content-Length");
        if (!declared.empty()) {
            char *stop = nullptr;
            const unsigned long long want = std::strtoull(declared.c_str(), &stop, 10);
            // Rejects text after the digits, such as "12x". A number too large for the type comes
            // back as the maximum and fails the cap.
            if (*stop || want > MaxRequestBody)
                return;
            while (in.size() < want) {
                const int n = C.Recv(buf, sizeof buf);
                if (n <= 0)
                    return;
                in.append(buf, static_cast<size_t>(n));
            }
            req.Body = in.substr(0, want);
            in.erase(0, want);
        }

        std::shared_ptr<const THttpAnswer> answer;
        std::shared_ptr<const THandler> handler;
        {
            std::lock_guard lock(FLock);
            // Logged before anything is sent, so a test that has the answer finds the request in
            // Log.
            FLog.push_back(req);
            auto it = FAnswers.find(PathOf(req.Target));
            auto h = FHandlers.find(PathOf(req.Target));
            // A handler takes precedence over a fixed answer for the same path.
            if (h != FHandlers.end()) {
                handler = h->second;
            } else if (it != FAnswers.end()) {
                answer = it->second;
            } else {
                auto missing = std::make_shared<THttpAnswer>();
                missing->Status = 404;
                missing->Body = "<html><body>not found</body></html>";
                answer = std::move(missing);
            }
        }
        // Runs without FLock, so a handler may itself call methods that lock, such as Answer or
        // Count.
        if (handler)
            answer = std::make_shared<const THttpAnswer>((*handler)(req));
        const THttpAnswer &a = *answer;

        std::string out = "HTTP/1.1 " + std::to_string(a.Status) + " " + Reason(a.Status) + "\r\n";
        if (!a.ContentType.empty() && a.Status != 204)
            out += "Content-Type: " + a.ContentType + "\r\n";
        for (const auto &[n, v] : a.Headers)
            out += n + ": " + v + "\r\n";
        // Answers that cut their body or declare a length of their own end
        // the connection, so the client sees where their bytes stop.
        const bool closeAfter = !a.Length.empty() || a.CutAfter >= 0;
        // Chunked answers carry no length. Otherwise an empty Length sends the real size, "-"
        // sends none and other text goes out as it is: "9" with a 5-byte body announces 9, and the
        // connection closes after 5.
        if (a.Chunked)
            out += "Transfer-Encoding: chunked\r\n";
        else if (a.Length.empty() && a.Status != 204)
            out += "Content-Length: " + std::to_string(a.Body.size()) + "\r\n";
        else if (a.Length != "-" && !a.Length.empty())
            out += "Content-Length: " + a.Length + "\r\n";
        if (closeAfter)
            out += "Connection: close\r\n";
        out += "\r\n";
        if (!C.Send(out))
            return;

        const bool head_only = req.Method == "HEAD";
        size_t limit = a.Body.size();
        if (a.CutAfter >= 0)
            limit = std::min(limit, static_cast<size_t>(a.CutAfter));
        // A PieceSize of 0 sends the body in one piece. With 25 bytes, CutAfter 10 and PieceSize
        // 4, the pieces are 4, 4 and 2 bytes.
        const size_t piece = a.PieceSize ? a.PieceSize : std::max<size_t>(limit, 1);
        for (size_t sent = 0; !head_only && sent < limit;) {
            // The delay comes before each piece, the first included, when the headers are already
            // out. A stopping server cuts it short.
            if (a.DelayMs > 0 && !WaitMs(a.DelayMs))
                return;
            const size_t n = std::min(piece, limit - sent);
            std::string_view part(a.Body.data() + sent, n);
            if (a.Chunked) {
                char size[32];
                // Chunk sizes are hexadecimal: 26 bytes are announced as "1a".
                std::snprintf(size, sizeof size, "%zx\r\n", n);
                if (!C.Send(size) || !C.Send(part) || !C.Send("\r\n"))
                    return;
            } else if (!C.Send(part)) {
                return;
            }
            sent += n;
        }
        // A cut body goes without the closing zero chunk, so the client can tell that it is
        // incomplete.
        if (a.Chunked && a.CutAfter < 0 && !C.Send("0\r\n\r\n"))
            return;
        if (closeAfter)
            return;
    }
}

} // namespace kit
