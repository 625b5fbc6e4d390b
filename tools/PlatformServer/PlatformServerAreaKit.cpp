/*
 * Builds and recognises the demo game's messages, keeps the draws of a table, makes player records
 * for the card rooms, and implements the host that area servers derive from. A derived server
 * takes FLock around a request and then logs with Note, checks accounts with Authenticate and
 * answers through Send. If it has a TDeferSends alive meanwhile, packets for the requester collect
 * in that object, and Finish appends them to the answer. Packets for other connections go out at
 * once.
 */
#include "PlatformServerAreaKit.h"

#include <algorithm>
#include <chrono>

namespace kit {

namespace {

// Game data of the demo game as it travels: [3][u32 user][u32 round][kind][payload].
constexpr uint8_t GameDataTag = 3;
// One tag byte, two four-byte numbers, two kind letters and the card: 1 + 4 + 4 + 2 + 1 = 12.
constexpr size_t DrawMoveSize = 12;

} // namespace

std::vector<uint8_t> DemoDrawMove(uint32_t UserId, uint32_t Round, uint8_t Card)
{
    std::vector<uint8_t> Move{GameDataTag};
    PutLE32(Move, UserId);
    PutLE32(Move, Round);
    Move.push_back('P');
    Move.push_back('D');
    Move.push_back(Card);
    return Move;
}

bool IsOwnDemoDraw(const std::vector<uint8_t> &Payload, uint32_t UserId, uint32_t &Round, uint8_t &Card)
{
    const auto &P = Payload;
    // The size test has to come first: the indexes here reach 11 and GetLE32At does no bounds
    // check. Longer payloads pass, and Round and Card stay untouched when the answer is false.
    if (P.size() < DrawMoveSize || P[0] != GameDataTag || P[9] != 'P' || P[10] != 'D' || GetLE32At(P, 1) != UserId)
        return false;
    Round = GetLE32At(P, 5);
    Card = P[11];
    return true;
}

bool IsOwnDemoAgain(const std::vector<uint8_t> &Payload, uint32_t UserId)
{
    // Here the size must be exact, 1 + 4 + 4 + 1 = 10. The round field is not looked at.
    return Payload.size() == 10 && Payload[0] == GameDataTag && Payload[9] == 'R' && GetLE32At(Payload, 1) == UserId;
}

std::vector<uint8_t> DemoGameBegins()
{
    std::vector<uint8_t> Begins{GameDataTag};
    PutLE32(Begins, 0);
    PutLE32(Begins, 0);
    Begins.push_back('S');
    return Begins;
}

std::string DrawLine(uint32_t UserId, uint32_t Round, int64_t Table)
{
    return "user " + std::to_string(UserId) + " draws in round " + std::to_string(Round) + " at table " +
           std::to_string(Table);
}

bool TDemoTable::HasDrawn(uint32_t UserId, uint32_t Round) const
{
    // Round counts from 1, so round 5 is Drawn[4]. Callers check InRound first, as 0 would wrap
    // round to a huge index.
    const auto &Who = Drawn[Round - 1];
    return std::find(Who.begin(), Who.end(), UserId) != Who.end();
}

bool TDemoTable::RecordDraw(uint32_t UserId, uint32_t Round)
{
    if (HasDrawn(UserId, Round))
        return false;
    Drawn[Round - 1].push_back(UserId);
    return true;
}

bool TDemoTable::LastRoundDone(uint32_t Round) const
{
    // After StartGame, Drawn holds CardDemoRounds lists, so only round 5 can pass here.
    if (Round != Drawn.size())
        return false;
    // Empty chairs (0) are skipped, or a table with a free chair could never finish.
    for (uint32_t S : Seats)
        if (S && !HasDrawn(S, Round))
            return false;
    return true;
}

zu::TCardUserInfo DemoPlayerInfo(uint32_t UserId, const char *NickName)
{
    zu::TCardUserInfo U;
    U.BaseUserInfo.UserId = UserId;
    U.BaseUserInfo.UserName = "bot" + std::to_string(UserId);
    U.BaseUserInfo.NickName = NickName;
    U.BaseUserInfo.GameBeans = 100000;
    U.Table = -1;
    U.Chair = -1;
    return U;
}

zu::TCardUserInfo CardUserInfoOf(const TDemoAccount &A, int64_t Beans,
                                 const std::shared_ptr<const TDemoBalanceBook> &Book)
{
    zu::TCardUserInfo U;
    U.BaseUserInfo.UserId = A.UserId;
    U.BaseUserInfo.UserName = A.LoginName;
    U.BaseUserInfo.NickName = A.NickName;
    U.BaseUserInfo.Level = A.Level;
    U.BaseUserInfo.GameBeans = Beans;
    U.BaseUserInfo.Coins = LogInCoins(A, Book);
    U.Table = -1;
    U.Chair = -1;
    return U;
}

int64_t LogInBeans(const TDemoAccount &A, const std::shared_ptr<const TDemoBalanceBook> &Book)
{
    return Book ? Book->Beans(A.UserId, A.GameBeans) : A.GameBeans;
}

int64_t LogInCoins(const TDemoAccount &A, const std::shared_ptr<const TDemoBalanceBook> &Book)
{
    return Book ? Book->Coins(A.UserId, A.Coins) : A.Coins;
}

uint32_t NowOn(const std::function<uint32_t()> &Clock)
{
    if (Clock)
        return Clock();
    // The cast keeps the low 32 bits, so the figure wraps after about 49.7 days. Compare two
    // readings by unsigned subtraction, not by size.
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// ---------------------------------------------------------------- the host

TDemoAreaHost::TDemoAreaHost(TPlatformServer &Server, std::vector<TDemoAccount> Accounts, std::string EventPrefix)
    : FServer(Server), FAccounts(std::move(Accounts)), FEventPrefix(std::move(EventPrefix))
{
}

std::vector<std::string> TDemoAreaHost::Events() const
{
    // Takes FLock itself and returns a copy. Calling it with FLock already held would deadlock,
    // since the mutex is not recursive.
    std::lock_guard<std::mutex> G(FLock);
    return FEvents;
}

void TDemoAreaHost::Note(const std::string &Text)
{
    FEvents.push_back(FEventPrefix + ": " + Text);
}

const TDemoAccount *TDemoAreaHost::Authenticate(uint32_t UserId, const std::string &Digest) const
{
    const TDemoAccount *Acc = nullptr;
    // An empty digest never matches, not even an account whose own digest is empty. The pointer
    // returned leads into FAccounts and holds only while that vector is unchanged.
    for (const auto &A : FAccounts)
        if (A.UserId == UserId && !Digest.empty() && A.PasswordDigest.substr(0, 32) == Digest.substr(0, 32))
            Acc = &A;
    return Acc;
}

std::set<int> TDemoAreaHost::OpenConnectionSet() const
{
    const std::vector<int> Open = FServer.OpenConnections();
    return std::set<int>(Open.begin(), Open.end());
}

void TDemoAreaHost::Send(int Connection, TOutPacket Out)
{
    if (Connection == 0)
        return; // a demo player
    // Marked as a push because it will travel in the same list as the answer without being the
    // answer itself.
    if (FDeferred && Connection == FRequester) {
        Out.Push = true;
        FDeferred->push_back(std::move(Out));
        return;
    }
    FServer.PushTcp(Connection, std::move(Out));
}

TDemoAreaHost::TDeferSends::TDeferSends(TDemoAreaHost &Host, int Requester) : FHost(Host)
{
    // The host has room for one deferral at a time; a second one would take over both fields from
    // the first.
    FHost.FRequester = Requester;
    FHost.FDeferred = &FLater;
}

TDemoAreaHost::TDeferSends::~TDeferSends()
{
    Stop();
}

void TDemoAreaHost::TDeferSends::Stop()
{
    // Runs from Finish and again from the destructor. The test makes the second call harmless and
    // leaves another object's deferral alone.
    if (FHost.FDeferred != &FLater)
        return;
    FHost.FDeferred = nullptr;
    FHost.FRequester = 0;
}

std::vector<TOutPacket> TDemoAreaHost::TDeferSends::Finish(std::vector<TOutPacket> Out)
{
    Stop();
    // Held packets follow the answer in the order they were sent. Without Finish they are dropped
    // together with FLater.
    for (TOutPacket &L : FLater)
        Out.push_back(std::move(L));
    FLater.clear();
    return Out;
}

} // namespace kit
