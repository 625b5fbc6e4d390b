/*
 * Scripts the Bulletin side of the demo server and parses the two kinds of data line it pushes
 * from. A Bulletin log-in looks up the Login session remembered for the user id and with it sends
 * the forced log-out and the login broadcasts; the first keep-alive of the new Bulletin session
 * then brings the notices. The Login session has to be remembered before the Bulletin log-in, or
 * neither log-out nor broadcast goes out. The handlers share their state through shared pointers,
 * and two sets of session numbers keep broadcasts and notices from being repeated.
 */
#include "PlatformServerDemoHall.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "ZuBulletinPacket.h"
#include "ZuLoginPacket.h"

namespace kit {

namespace {

// Blanks at both ends are dropped, so " 12 " gives 12, while an empty piece, a sign or an inner
// blank fails. A number beyond 32 bits, such as 4294967296, passes the digit test and is turned
// down by from_chars.
bool TrimmedToU32(std::string_view S, uint32_t &V)
{
    while (!S.empty() && (S.front() == ' ' || S.front() == '\t'))
        S.remove_prefix(1);
    while (!S.empty() && (S.back() == ' ' || S.back() == '\t'))
        S.remove_suffix(1);
    if (S.empty() || S.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const auto [end, error] = std::from_chars(S.data(), S.data() + S.size(), V);
    return error == std::errc() && end == S.data() + S.size();
}

} // namespace

// A later log-in of the same user replaces the earlier session, so a forced log-out names the
// newest one.
void TDemoSessions::Remember(uint32_t UserId, uint32_t LoginSession)
{
    std::lock_guard<std::mutex> guard(FLock);
    FLogin[UserId] = LoginSession;
}

uint32_t TDemoSessions::LoginSessionOf(uint32_t UserId) const
{
    std::lock_guard<std::mutex> guard(FLock);
    auto it = FLogin.find(UserId);
    return it == FLogin.end() ? 0 : it->second;
}

// Test and insert happen under one lock, so of two threads adding the same session only one gets
// True and sends the pushes.
bool TDemoServedSessions::Add(uint32_t Session)
{
    std::lock_guard<std::mutex> guard(FLock);
    return FSessions.insert(Session).second;
}

// For example "1|2,7,Hello, all" gives areas 1 and 2, notice 7 and the text "Hello, all", since
// only the first two commas split. The result is built in a local, so Notice stays unchanged on
// failure.
bool ParseDemoNotice(const std::string &Value, TDemoNotice &Notice)
{
    const size_t first = Value.find(',');
    // With no first comma the second search is skipped: first + 1 would wrap to 0 and start over.
    const size_t second = first == std::string::npos ? first : Value.find(',', first + 1);
    if (second == std::string::npos)
        return false;
    TDemoNotice n;
    std::string_view ids(Value.data(), first);
    while (true) {
        const size_t bar = ids.find('|');
        uint32_t id = 0;
        if (!TrimmedToU32(ids.substr(0, bar), id))
            return false;
        n.AreaIds.push_back(id);
        if (bar == std::string_view::npos)
            break;
        ids.remove_prefix(bar + 1);
    }
    if (!TrimmedToU32(std::string_view(Value).substr(first + 1, second - first - 1), n.NoticeId) || n.NoticeId == 0)
        return false;
    n.Text = Value.substr(second + 1);
    if (n.Text.empty())
        return false;
    Notice = std::move(n);
    return true;
}

// "5,Hi|there" gives message 5 with a carriage return between "Hi" and "there". As with a notice,
// the output is written only after every check has passed.
bool ParseDemoLoginBroadcast(const std::string &Value, TDemoLoginBroadcast &Broadcast)
{
    const size_t comma = Value.find(',');
    if (comma == std::string::npos)
        return false;
    TDemoLoginBroadcast b;
    if (!TrimmedToU32(std::string_view(Value).substr(0, comma), b.MessageId) || b.MessageId == 0)
        return false;
    b.Text = Value.substr(comma + 1);
    if (b.Text.empty())
        return false;
    // '|' breaks the line (GBK has no '|' inside a double-byte character)
    for (char &c : b.Text)
        if (c == '|')
            c = '\r';
    Broadcast = std::move(b);
    return true;
}

void InstallDemoBulletinScript(TPlatformServer &Server, std::shared_ptr<const TDemoData> Data,
                               std::shared_ptr<TDemoSessions> Sessions,
                               std::shared_ptr<std::atomic<uint32_t>> NextSession)
{
    auto broadcastSessions = std::make_shared<TDemoServedSessions>();
    Server.On(zu::TBulletinAuthPacket::Command, [Data, Sessions, NextSession, broadcastSessions](const TReceived &R) {
        std::vector<TOutPacket> out;
        zu::TBulletinAuthPacket req;
        if (!R.Decode(req))
            return out;
        // fetch_add returns the value before the increment, so log-ins handled at the same time
        // still get different ids.
        const uint32_t session = NextSession->fetch_add(1);
        out.push_back(
            MakeOut<zu::TBulletinAuthAckPacket>([&](zu::TBulletinAuthAckPacket &A) { A.BulletinSessionId = session; }));
        auto account = std::find_if(Data->Accounts.begin(), Data->Accounts.end(),
                                    [&](const TDemoAccount &A) { return A.UserId == req.UserId; });
        // 0 stands for a user without a remembered log-in; both kinds of push below need the
        // session number and are left out then.
        const uint32_t loginSession = Sessions->LoginSessionOf(req.UserId);
        if (account != Data->Accounts.end() && loginSession != 0 &&
            std::find(Data->OfflineNames.begin(), Data->OfflineNames.end(), account->LoginName) !=
                Data->OfflineNames.end()) {
            TOutPacket off = MakeOut<zu::TLoginForceOfflinePacket>([&](zu::TLoginForceOfflinePacket &P) {
                P.Value1 = req.UserId;
                P.Value2 = loginSession;
                P.Text1 = "帐号在别处登录";
                P.Text2 = "您的帐号已在别处登录，您被迫下线。";
            });
            off.Push = true;
            out.push_back(std::move(off));
        }
        // the Login server's broadcasts, once per Login session
        if (loginSession != 0 && broadcastSessions->Add(loginSession))
            for (const TDemoLoginBroadcast &b : Data->LoginBroadcasts) {
                TOutPacket push = MakeOut<zu::TLoginBroadNotifyPacket>([&](zu::TLoginBroadNotifyPacket &P) {
                    P.Value1 = loginSession;
                    P.Value3 = b.MessageId;
                    P.Text = b.Text;
                });
                push.Push = true;
                out.push_back(std::move(push));
            }
        return out;
    });
    // The notices go out with the first keep-alive of each session: the
    // client holds its session id by then (a push that overtook the log-in
    // answer would be dropped as another session's).
    auto served = std::make_shared<TDemoServedSessions>();
    // The acknowledgement is queued before the request is decoded, so an unreadable or repeated
    // keep-alive is still answered. Session 0 gets no notices and is not recorded as served.
    Server.On(zu::TBulletinKeepAlivePacket::Command, [Data, served](const TReceived &R) {
        std::vector<TOutPacket> out;
        out.push_back(MakeOut<zu::TBulletinBaseAckPacket>());
        zu::TBulletinKeepAlivePacket req;
        if (!R.Decode(req) || req.BulletinSessionId == 0 || !served->Add(req.BulletinSessionId))
            return out;
        for (const TDemoNotice &n : Data->Notices) {
            TOutPacket push = MakeOut<zu::TBulletinBroadNotifyPacket>([&](zu::TBulletinBroadNotifyPacket &P) {
                // UserIds carries the notice's area ids here; the session the push is meant for
                // goes into Value2.
                P.UserIds.assign(n.AreaIds.begin(), n.AreaIds.end());
                P.Value2 = req.BulletinSessionId;
                P.Value3 = n.NoticeId;
                P.Text = n.Text;
            });
            push.Push = true;
            out.push_back(std::move(push));
        }
        return out;
    });
    Server.On(zu::TBulletinLogOutPacket::Command, [](const TReceived &) {
        std::vector<TOutPacket> out;
        out.push_back(MakeOut<zu::TBulletinBaseAckPacket>());
        return out;
    });
}

} // namespace kit
