// The demo web server: static files of one folder over HTTP/1.1 on
// 127.0.0.1 only, one answer per connection (GET and HEAD). It stands in for
// the platform's web side in the demo: the pages behind the URL table, and
// whatever files other demo pages add to the folder.
//
// A request names a file under the folder; anything that would leave it (a
// "." or ".." segment, a backslash, an encoded NUL, a link pointing out) is
// refused with 404, as is anything that is not a regular file.
//
// One address is not a file: the web auto-login's endpoint AutoLoginPath
// answers a plain GET with the random array ("<!-DATA-!>" and 400 letters
// and digits, the same for the whole run) and a GET with a query with a
// page saying whether a random id ("r", 20 characters) arrived. Nor is the
// message count's MsgCountPath.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace demo {

inline constexpr char AutoLoginPath[] = "/AutoLogin";
// Targets under this prefix name files of the update site (signed version
// lists and packages the build generates), when the server has one.
inline constexpr char UpdateSitePrefix[] = "/update/";
// The message count's endpoint: a plain decimal count of unread messages,
// one more at every request (from 3), whatever the query names.
inline constexpr char MsgCountPath[] = "/GetMsgCount";

// The file a request target names inside SiteRoot (a native folder), or
// empty when the target is refused. "/" and names ending in "/" mean the
// folder's "index.html".
std::string MapRequestPath(const std::string &SiteRoot, const std::string &Target);

// Content-Type of a file name by its extension.
std::string ContentTypeOf(const std::string &FileName);

class TDemoWebServer
{
public:
    explicit TDemoWebServer(std::string SiteRoot, std::string UpdateRoot = {});
    ~TDemoWebServer();
    TDemoWebServer(const TDemoWebServer &) = delete;
    TDemoWebServer &operator=(const TDemoWebServer &) = delete;

    // Listens on 127.0.0.1:Port (0: any free port) and serves in a thread.
    // False with Error set when the port cannot be opened.
    bool Start(uint16_t Port, std::string &Error);
    void Stop();
    uint16_t Port() const { return FPort; }

private:
    void Serve();
    void Answer(int Fd);

    std::string FSiteRoot;
    std::string FUpdateRoot;
    int FListen = -1;
    int FWake[2] = {-1, -1};
    uint16_t FPort = 0;
    std::thread FThread;
    std::atomic<int> FMsgCount{3};
};

} // namespace demo
