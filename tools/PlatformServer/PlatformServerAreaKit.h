// What the demo area servers (card areas, big rooms, rush areas) share: the
// host they are built on (its accounts, lock, event lines, clock and the
// sending that holds back what goes to a request's sender until after the
// answer), the demo game's moves and the draws of a table playing it, the
// demo players, the refusal of a request, and the handler that runs a
// request on an area host held weakly, under the host's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "PlatformServer.h"
#include "PlatformServerDemo.h"
#include "ZuGlobalST.h"

namespace kit {

inline uint32_t GetLE32At(const std::vector<uint8_t> &B, size_t At)
{
    return uint32_t(B[At]) | uint32_t(B[At + 1]) << 8 | uint32_t(B[At + 2]) << 16 | uint32_t(B[At + 3]) << 24;
}

inline void PutLE32(std::vector<uint8_t> &B, uint32_t V)
{
    for (int I = 0; I < 4; ++I)
        B.push_back(uint8_t(V >> (8 * I)));
}

// ---------------------------------------------------------------- the demo game

// Rounds of one demo game ("high card").
inline constexpr int CardDemoRounds = 5;

// A demo player's card of one round: any fixed value of 1..13 serves.
inline uint8_t DemoCard(uint32_t Id, uint32_t Table, uint32_t Round)
{
    uint64_t X = uint64_t(Id) * 2654435761u + uint64_t(Table) * 40503u + Round * 97u;
    X ^= X >> 13;
    return uint8_t(X % 13 + 1);
}

// A draw of the demo game as its plug-in sends it:
// [3][u32 user][u32 round]['P']['D'][card].
std::vector<uint8_t> DemoDrawMove(uint32_t UserId, uint32_t Round, uint8_t Card);

// Whether Payload is UserId's own draw; its round and card then.
bool IsOwnDemoDraw(const std::vector<uint8_t> &Payload, uint32_t UserId, uint32_t &Round, uint8_t &Card);

// After a game the demo game's player asks for the next one at the same
// table: [3][u32 user][u32 0]['R']; whether Payload is UserId's own.
bool IsOwnDemoAgain(const std::vector<uint8_t> &Payload, uint32_t UserId);
// What the table's players' games hear when the next game begins:
// [3][u32 0][u32 0]['S'].
std::vector<uint8_t> DemoGameBegins();

// The event line of a draw: "user U draws in round R at table T".
std::string DrawLine(uint32_t UserId, uint32_t Round, int64_t Table);

// A table playing the demo game: its players by chair (0: empty) and who
// drew in each round.
struct TDemoTable
{
    bool Gaming = false;
    std::vector<uint32_t> Seats;
    std::vector<std::vector<uint32_t>> Drawn;

    void StartGame()
    {
        Gaming = true;
        Drawn.assign(CardDemoRounds, {});
    }
    // Whether Round is a round of the game in play.
    bool InRound(uint32_t Round) const { return Gaming && Round >= 1 && Round <= Drawn.size(); }
    bool HasDrawn(uint32_t UserId, uint32_t Round) const;
    // Records UserId's draw of Round (a round of the game in play); false
    // when he drew in it before.
    bool RecordDraw(uint32_t UserId, uint32_t Round);
    // Whether Round is the last round and every seated player drew in it.
    bool LastRoundDone(uint32_t Round) const;
};

// The names of the demo players a room keeps.
inline constexpr const char *DemoPlayerNames[] = {"陪练甲", "陪练乙", "陪练丙", "陪练丁", "陪练戊", "陪练己"};

// A demo player as the card rooms show him, at no table.
zu::TCardUserInfo DemoPlayerInfo(uint32_t UserId, const char *NickName);

// A demo account as the card rooms show it, at no table, with Beans and
// the coins it logs in with (LogInCoins).
zu::TCardUserInfo CardUserInfoOf(const TDemoAccount &A, int64_t Beans,
                                 const std::shared_ptr<const TDemoBalanceBook> &Book);

// The beans an account logs in with: what trades left in Book, else the
// account's own figure.
int64_t LogInBeans(const TDemoAccount &A, const std::shared_ptr<const TDemoBalanceBook> &Book);
// The same for its coins.
int64_t LogInCoins(const TDemoAccount &A, const std::shared_ptr<const TDemoBalanceBook> &Book);

// Milliseconds on Clock; the steady clock when it is empty.
uint32_t NowOn(const std::function<uint32_t()> &Clock);

// ---------------------------------------------------------------- the host

// The state every area server keeps under one lock: its demo accounts, its
// event lines, and the sending to its platform server's connections.
class TDemoAreaHost
{
public:
    // What happened, one line each ("card area 2031: user 10001 logs in"),
    // oldest first.
    std::vector<std::string> Events() const;

protected:
    // EventPrefix begins every event line ("card area 2031").
    TDemoAreaHost(TPlatformServer &Server, std::vector<TDemoAccount> Accounts, std::string EventPrefix);

    // Everything below runs under FLock.
    void Note(const std::string &Text);
    // The account a log-in names with its password digest (the first 32
    // characters count); null when none matches.
    const TDemoAccount *Authenticate(uint32_t UserId, const std::string &Digest) const;
    // The platform server's connections that are still open.
    std::set<int> OpenConnectionSet() const;
    // Sends to one connection (0: a demo player, nothing goes); while a
    // request holds sending back (TDeferSends), what goes to its sender
    // waits until after the answer.
    void Send(int Connection, TOutPacket Out);

    // While it lives, what goes to Requester waits; Finish puts it after
    // the answer Out.
    class TDeferSends
    {
    public:
        TDeferSends(TDemoAreaHost &Host, int Requester);
        ~TDeferSends();
        TDeferSends(const TDeferSends &) = delete;
        TDeferSends &operator=(const TDeferSends &) = delete;
        // Ends the holding back and appends what waited to Out.
        std::vector<TOutPacket> Finish(std::vector<TOutPacket> Out);

    private:
        void Stop();
        TDemoAreaHost &FHost;
        std::vector<TOutPacket> FLater;
    };

    TPlatformServer &FServer;
    std::vector<TDemoAccount> FAccounts;
    mutable std::mutex FLock;
    std::vector<std::string> FEvents;

private:
    std::string FEventPrefix;
    int FRequester = 0;
    std::vector<TOutPacket> *FDeferred = nullptr;
};

// The one answer TAck with its result and message.
template <class TAck> std::vector<TOutPacket> Refuse(int32_t Result, const std::string &Message)
{
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<TAck>([&](TAck &A) {
        A.Result = Result;
        A.Message = Message;
    }));
    return Out;
}

// The handler of a request that the host's member Fn answers (a member
// without answers answers nothing). The script holds the host weakly (its
// owner frees it) and answers nothing once it is gone; Fn runs under the
// host's Lock, after Before when one is given.
template <class THost, class TLockOwner, class TFn>
TAnswerFn LockedRequest(std::weak_ptr<THost> Weak, std::mutex TLockOwner::*Lock, TFn Fn,
                        void (THost::*Before)() = nullptr)
{
    return [Weak, Lock, Fn, Before](const TReceived &R) {
        std::vector<TOutPacket> Out;
        auto H = Weak.lock();
        if (!H)
            return Out;
        std::lock_guard<std::mutex> G((*H).*Lock);
        if (Before)
            ((*H).*Before)();
        if constexpr (std::is_void_v<decltype(((*H).*Fn)(R))>)
            ((*H).*Fn)(R);
        else
            Out = ((*H).*Fn)(R);
        return Out;
    };
}

} // namespace kit
