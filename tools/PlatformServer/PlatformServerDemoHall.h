// The demo script's part for a running hall: the Bulletin server (log-in,
// keep-alive, log-out), the notices it pushes to each Bulletin session, and
// the forced log-out of an "offline" account once its hall is up.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "PlatformServerDemo.h"

namespace kit {

// The Login session given to each user id by its last log-in.
class TDemoSessions
{
public:
    void Remember(uint32_t UserId, uint32_t LoginSession);
    // 0 when the user has not logged in.
    uint32_t LoginSessionOf(uint32_t UserId) const;

private:
    mutable std::mutex FLock;
    std::map<uint32_t, uint32_t> FLogin;
};

// The Bulletin sessions that were sent the notices.
class TDemoServedSessions
{
public:
    // False when Session was added before.
    bool Add(uint32_t Session);

private:
    std::mutex FLock;
    std::set<uint32_t> FSessions;
};

// The value of a "notice=" line: area ids separated by '|', the notice id,
// the text (which may hold commas). False when it does not parse.
bool ParseDemoNotice(const std::string &Value, TDemoNotice &Notice);
// The value of a "loginbroad=" line: the message id (not 0), the text ('|'
// between its lines).
bool ParseDemoLoginBroadcast(const std::string &Value, TDemoLoginBroadcast &Broadcast);

// Installs the Bulletin server's scripts. A Bulletin log-in is answered with
// a new session id from NextSession; an account of the data's offline list
// is then pushed the Login server's forced log-out for its Login session
// (its hall has just come up: the Bulletin log-in is the main window's first
// request). The first keep-alive of a session is answered with every notice
// of the data pushed for that session after the answer.
void InstallDemoBulletinScript(TPlatformServer &Server, std::shared_ptr<const TDemoData> Data,
                               std::shared_ptr<TDemoSessions> Sessions,
                               std::shared_ptr<std::atomic<uint32_t>> NextSession);

} // namespace kit
