// The exchange web service and the free-bean claim of the local platform
// server, on a loopback HTTP port of their own (one request per connection):
//
//   POST ExchangePath   SOAP 1.1, the operations GetRandomStr, GetRateInfo
//                       and GetTradeInfo (SOAPAction = namespace + name), each
//                       taking and answering one text under the web
//                       parameter codec;
//   GET DrawPath?LoginID=N   "1|<text>" once for an account without beans
//                       (it is given ClaimBeans), else "0|".
//
// The service keeps each account's coins (the account's own unless set) and beans;
// the rate is 1 coin for 100 beans with no fee. A trade needs the token of
// the account's last GetRandomStr, which it uses up; too few coins answer
// ErrCode 4. After a trade OnTrade tells the new balances, so that the
// server can tell the user's client.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "PlatformServerDemo.h"

namespace kit {

inline constexpr char ExchangePath[] = "/KestrelWS.asmx";
// The namespace the demo service answers in: the client's default.
inline constexpr char DemoExchangeNamespace[] = "http://tempuri.org/";
inline constexpr char DrawPath[] = "/DrawBean";
inline constexpr int64_t ExchangeStartGold = DemoStartCoins;
inline constexpr int64_t ExchangeBeansPerCoin = 100;
inline constexpr int64_t ClaimBeans = 1000;

class TExchangeService
{
public:
    using TOnTrade = std::function<void(uint32_t UserId, int64_t Gold, int64_t Beans)>;

    TExchangeService(const std::vector<TDemoAccount> &Accounts, std::string Namespace);
    ~TExchangeService();
    TExchangeService(const TExchangeService &) = delete;
    TExchangeService &operator=(const TExchangeService &) = delete;

    // Listens on 127.0.0.1:Port (0: any free port) and serves in a thread.
    bool Start(uint16_t Port, std::string &Error);
    void Stop();
    uint16_t Port() const { return FPort; }
    // "http://127.0.0.1:port" + Path.
    std::string Url(std::string_view Path) const;

    void SetOnTrade(TOnTrade OnTrade);
    // The balances of an account; False for an unknown one.
    bool Balance(uint32_t UserId, int64_t &Gold, int64_t &Beans) const;
    void SetBalance(uint32_t UserId, int64_t Gold, int64_t Beans);
    // Beans taken or given elsewhere (a horn, a game): keeps the service's
    // record in step.
    void SetBeans(uint32_t UserId, int64_t Beans);
    // The beans the demo's areas share: with a book, a trade and a claim
    // start from the beans it holds (what horns and earlier trades left).
    void UseBalanceBook(std::shared_ptr<const TDemoBalanceBook> Book);

    // The answers, without sockets: the body of a SOAP call (Status 200 or
    // 500 with a Fault), and of a claim.
    std::string HandleSoap(std::string_view SoapAction, std::string_view Body, int &Status);
    std::string HandleDraw(std::string_view Query);
    // The parameter text of one operation's request, and its answer text.
    std::string Operation(std::string_view Method, const std::string &Request);

private:
    struct TAccount
    {
        std::string Name;
        int64_t Gold = ExchangeStartGold;
        int64_t Beans = 0;
        std::string Token;
        bool Claimed = false;
    };
    void Serve();
    void Answer(int Fd);
    std::string NewToken();

    const std::string FNamespace;
    mutable std::mutex FLock;
    std::map<uint32_t, TAccount> FAccounts;
    TOnTrade FOnTrade;
    std::shared_ptr<const TDemoBalanceBook> FBook;
    uint64_t FTokenCount = 0;
    int FListen = -1;
    int FWake[2] = {-1, -1};
    uint16_t FPort = 0;
    std::thread FThread;
};

// A trade's new balances go to the user's card rooms (a 0x5035 there) and
// to the balance book the Login server answers from.
class TDemoCardServers;
void LinkExchangeTrades(TExchangeService &Exchange, const std::shared_ptr<TDemoCardServers> &Cards);

} // namespace kit
