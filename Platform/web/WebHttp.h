// HTTP GET over libcurl, in the shape the shell uses it: open an address,
// read the status and the declared length, read the body in pieces, close.
// On top of that a whole-text fetch with a size cap and a download with
// progress and cancellation.
//
// Rules every request keeps: http and https only (also across redirects), the
// system's CA store unless a test gives its own, connect and receive
// time-outs, a redirect limit, "Pragma: no-cache", the proxy from the
// environment (never for loopback). The name lookup counts against the
// connect and whole-request time-outs: a request's own host name is looked up
// on a thread of its own that the request stops waiting for at its time-out or
// Abort, and any lookup left to the library is given up then too. Only a 2xx answer is a success; a body
// shorter than its declared length is a failure. Nothing here throws: every
// outcome is a THttpResult, so worker threads can call it directly.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace web {

enum class THttpResult {
    Ok,
    BadUrl,           // not http or https, or a control character in it
    CannotConnect,    // name, connection or proxy failure
    TimedOut,         // connect, receive or whole-request time-out
    TlsFailed,        // handshake or certificate check failed
    HttpStatus,       // the answer is not 2xx (Status() tells which)
    TooManyRedirects, // more than MaxRedirects, or a loop
    NoLength,         // the caller needs a Content-Length and there is none
    BadLength,        // a Content-Length that is not a number
    TooLarge,         // declared or received size above the cap
    ShortBody,        // the connection ended before the declared length
    Cancelled,        // Abort() was called
    WriteFailed,      // the caller's sink refused the data
    Failed,           // any other transfer error
    NoLibrary,        // the HTTP library cannot be loaded (HttpLibraryError() says why)
};

// Looks Host up (an ASCII name): its addresses as numeric text, IPv6 ones
// in brackets; false when it has none. May take as long as it likes.
using THostLookup = std::function<bool(const std::string &Host, std::vector<std::string> &Addresses)>;
// The time-outs' clock: steady milliseconds.
using THttpClock = std::function<int64_t()>;
// Replace the system's name lookup and the steady clock for the requests
// opened afterwards (tests); empty restores them.
void SetHostLookup(THostLookup Lookup);
void SetHttpClock(THttpClock Clock);

// Readable name of a result (ASCII), for logs and messages.
const char *HttpResultText(THttpResult Result);

// Why the HTTP library, loaded with the first request, cannot be loaded
// (ASCII: the library's file name and the loader's reason); empty when it is
// loaded. Loads it when no request has done so yet.
std::string HttpLibraryError();

struct THttpOptions
{
    std::string Agent;               // User-Agent; empty: none
    int ConnectTimeoutMs = 15000;    // to the end of the TCP (and TLS) set-up
    int ReceiveTimeoutMs = 30000;    // longest wait for the next byte of an answer
    int TotalTimeoutMs = 0;          // longest a whole request may take, from Open; <= 0: none
    int MaxRedirects = 5;            // followed Location answers per request
    int64_t MaxBytes = 512ll << 20;  // cap of the declared and received body size; <= 0: none
    std::string CaPem;               // PEM text of the CAs to trust instead of the system's store
};

// The body and header lines of a POST (see THttpConnection::SetPost).
struct THttpPost
{
    std::string ContentType;              // sent as Content-Type
    std::vector<std::string> HeaderLines; // extra "Name: value" lines
    std::string Body;
};

// One GET request (or a POST, see SetPost). Open sends it and waits for the final answer's header;
// Read then hands out the body. The object is for one thread, except Abort,
// which any thread may call at any time.
class THttpConnection
{
public:
    explicit THttpConnection(THttpOptions Options = {});
    ~THttpConnection();
    THttpConnection(const THttpConnection &) = delete;
    THttpConnection &operator=(const THttpConnection &) = delete;

    // Url is GBK (converted to UTF-8 for the library). Ok when a 2xx answer's
    // header arrived (after redirects); a body may still be on its way.
    // Closes a request that is still open first.
    THttpResult Open(std::string_view Url);
    // Makes the next Opens send Post as a POST. A POST follows no redirect
    // (its body is not sent twice, and a 3xx is a failure then). Header
    // lines holding a CR, LF or NUL, or with no "Name:" before the value,
    // make Open fail with BadUrl: nothing goes out.
    void SetPost(THttpPost Post);
    // Final status code (0 before an answer arrived).
    int Status() const;
    // The declared body size, -1 without a Content-Length (or for a length
    // that is not a number, which Open reports as BadLength).
    int64_t ContentLength() const;
    // Reads up to Size bytes into Buffer, waiting for at least one. Returns
    // the count, 0 at the regular end of the body, -1 on failure (Result()
    // says which; a body shorter than its declared length is ShortBody).
    int64_t Read(void *Buffer, size_t Size);
    // Ends the request and releases its connection. Safe to call twice.
    void Close();
    // Makes the running wait end with Cancelled, and every later Open and
    // Read too: a cancelled connection stays cancelled. Thread-safe.
    void Abort();
    // The outcome of the last Open or of the failed Read.
    THttpResult Result() const;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// Size cap of a text fetched whole.
constexpr int64_t MaxTextBytes = 16ll << 20;

// Fetches the whole body of Url into Data. The answer must be 2xx and carry
// a Content-Length (a 204 counts as length 0) no larger than MaxTextBytes
// (or Options.MaxBytes when that is smaller). On failure Data is empty.
THttpResult HttpGetText(std::string_view Url, std::string &Data, const THttpOptions &Options = {});

// Sends Post to Url through Connection (so another thread can Abort it) and
// reads the whole answer into Reply: a 2xx answer, with or without a
// Content-Length, whose body stays within MaxTextBytes (or the connection's
// MaxBytes when that is smaller). No redirect is followed. On failure Reply
// is empty.
THttpResult HttpPostText(THttpConnection &Connection, std::string_view Url, THttpPost Post, std::string &Reply);

// Progress of a download: bytes so far and the declared size.
using THttpProgress = std::function<void(int64_t Position, int64_t Size)>;
// Receives the body in pieces; False stops the download with WriteFailed.
using THttpSink = std::function<bool(const char *Data, size_t Size)>;

// Downloads Url through Connection (so another thread can Abort it): a
// Content-Length is required and capped by the connection's MaxBytes.
// Progress runs with (0, size) when the answer arrived and after every piece
// with the bytes so far, so the last call is (size, size) when the body came
// whole. Pieces are at most 16384 bytes.
THttpResult HttpDownload(THttpConnection &Connection, std::string_view Url, const THttpSink &Sink,
                         const THttpProgress &Progress = {});

} // namespace web
