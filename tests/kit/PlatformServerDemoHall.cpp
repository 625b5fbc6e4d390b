/*
 * Turns the text form of a notice into its fields and installs the server's answers for the
 * bulletin channel. Authentication hands out a session id from a shared counter and may add a
 * forced-offline push, which needs the login session that Remember stored earlier for that user.
 * The first keep-alive of a session then brings the notices. Handlers keep their shared state
 * alive through captured shared pointers.
 */
#include "PlatformServerDemoHall.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "ZuBulletinPacket.h"
#include "ZuLoginPacket.h"

namespace kit {

namespace {

// Blanks around the number are dropped, then only digits may remain, so "-1" and "1 2" fail.
// 4294967296 fails in from_chars as out of range and leaves V as it was.
bool ToU32(std::string_view S, uint32_t &V)
{
    while (!S.empty() && (S.front() == ' ' || S.front() == '\t'))
        S.remove_prefix(1);
    while (!S.empty() && (S.back() == ' ' || S.back() == '\t'))
        S.remove_suffix(1);
    if (S.empty() || S.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const auto [End, Error] = std::from_chars(S.data(), S.data() + S.size(), V);
    return Error == std::errc() && End == S.data() + S.size();
}

} // namespace

void TDemoSessions::Remember(uint32_t UserId, uint32_t LoginSession)
{
    std::lock_guard<std::mutex> G(FLock);
    FLogin[UserId] = LoginSession;
}

uint32_t TDemoSessions::LoginSessionOf(uint32_t UserId) const
{
    std::lock_guard<std::mutex> G(FLock);
    auto It = FLogin.find(UserId);
    return It == FLogin.end() ? 0 : It->second;
}

// True only for the first call with a given session: test and insertion are one step under the
// lock.
bool TDemoServedSessions::Add(uint32_t Session)
{
    std::lock_guard<std::mutex> G(FLock);
    return FSessions.insert(Session).second;
}

// "3|5,12,Hi, all" gives areas 3 and 5, notice 12 and the text "Hi, all", as only the first two
// commas separate. Notice is written only on success.
bool ParseDemoNotice(const std::string &Value, TDemoNotice &Notice)
{
    const size_t First = Value.find(',');
    const size_t Second = First == std::string::npos ? First : Value.find(',', First + 1);
    if (Second == std::string::npos)
        return false;
    TDemoNotice N;
    std::string_view Ids(Value.data(), First);
    while (true) {
        const size_t Bar = Ids.find('|');
        uint32_t Id = 0;
        // Without a further bar, Bar is npos and substr takes the whole rest. An empty piece
        // fails, so "3|" is refused as a list.
        if (!ToU32(Ids.substr(0, Bar), Id))
            return false;
        N.AreaIds.push_back(Id);
        if (Bar == std::string_view::npos)
            break;
        Ids.remove_prefix(Bar + 1);
    }
    if (!ToU32(std::string_view(Value).substr(First + 1, Second - First - 1), N.NoticeId) || N.NoticeId == 0)
        return false;
    N.Text = Value.substr(Second + 1);
    if (N.Text.empty())
        return false;
    Notice = std::move(N);
    return true;
}

void InstallDemoBulletinScript(TPlatformServer &Server, std::shared_ptr<const TDemoData> Data,
                               std::shared_ptr<TDemoSessions> Sessions,
                               std::shared_ptr<std::atomic<uint32_t>> NextSession)
{
    Server.On(zu::TBulletinAuthPacket::Command, [Data, Sessions, NextSession](const TReceived &R) {
        std::vector<TOutPacket> Out;
        zu::TBulletinAuthPacket Req;
        if (!R.Decode(Req))
            return Out;
        // fetch_add returns the value before the step, so log-ins handled at the same time still
        // get different ids.
        const uint32_t Session = NextSession->fetch_add(1);
        Out.push_back(
            MakeOut<zu::TBulletinAuthAckPacket>([&](zu::TBulletinAuthAckPacket &A) { A.BulletinSessionId = Session; }));
        auto Account = std::find_if(Data->Accounts.begin(), Data->Accounts.end(),
                                    [&](const TDemoAccount &A) { return A.UserId == Req.UserId; });
        const uint32_t LoginSession = Sessions->LoginSessionOf(Req.UserId);
        // The account must be listed in OfflineNames by its login name, and a login session must
        // be on record (0 means none), since the push carries it.
        if (Account != Data->Accounts.end() && LoginSession != 0 &&
            std::find(Data->OfflineNames.begin(), Data->OfflineNames.end(), Account->LoginName) !=
                Data->OfflineNames.end()) {
            TOutPacket Off = MakeOut<zu::TLoginForceOfflinePacket>([&](zu::TLoginForceOfflinePacket &P) {
                P.Value1 = Req.UserId;
                P.Value2 = LoginSession;
                P.Text1 = "帐号在别处登录";
                P.Text2 = "您的帐号已在别处登录，您被迫下线。";
            });
            Off.Push = true;
            Out.push_back(std::move(Off));
        }
        return Out;
    });
    // The notices go out with the first keep-alive of each session: the
    // client holds its session id by then (a push that overtook the log-in
    // answer would be dropped as another session's).
    auto Served = std::make_shared<TDemoServedSessions>();
    Server.On(zu::TBulletinKeepAlivePacket::Command, [Data, Served](const TReceived &R) {
        std::vector<TOutPacket> Out;
        Out.push_back(MakeOut<zu::TBulletinBaseAckPacket>());
        zu::TBulletinKeepAlivePacket Req;
        // Add comes last, so a keep-alive that does not decode or carries session 0 marks nothing
        // as served. The plain ack goes out either way.
        if (!R.Decode(Req) || Req.BulletinSessionId == 0 || !Served->Add(Req.BulletinSessionId))
            return Out;
        for (const TDemoNotice &N : Data->Notices) {
            TOutPacket Push = MakeOut<zu::TBulletinBroadNotifyPacket>([&](zu::TBulletinBroadNotifyPacket &P) {
                P.UserIds.assign(N.AreaIds.begin(), N.AreaIds.end());
                P.Value2 = Req.BulletinSessionId;
                P.Value3 = N.NoticeId;
                P.Text = N.Text;
            });
            Push.Push = true;
            Out.push_back(std::move(Push));
        }
        return Out;
    });
    Server.On(zu::TBulletinLogOutPacket::Command, [](const TReceived &) {
        std::vector<TOutPacket> Out;
        Out.push_back(MakeOut<zu::TBulletinBaseAckPacket>());
        return Out;
    });
}

} // namespace kit
