// The beans and coins of the demo's accounts as they change while the server
// runs (trades on the exchange service): one book shared by every copy of
// the loaded demo data, which the Login server's answer and the rooms'
// records read, so that a user logging in again sees the figures his last
// trade left rather than the data file's. The exchange service's thread writes it while the platform
// server's thread reads it: every access takes its lock.
// It also holds each account's rush tickets: every rush match starts the
// player from this count and adds his prizes to it, and the Login server's
// answer carries it as the voucher count.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

namespace kit {

// The rush tickets an account holds before it won any.
inline constexpr int64_t DemoStartTickets = 3;

class TDemoBalanceBook
{
public:
    void SetBeans(uint32_t UserId, int64_t Beans)
    {
        std::lock_guard lock(FLock);
        FBeans[UserId] = Beans;
    }
    // The beans last set for the user; Default (the data file's) when none.
    int64_t Beans(uint32_t UserId, int64_t Default) const
    {
        std::lock_guard lock(FLock);
        const auto it = FBeans.find(UserId);
        return it == FBeans.end() ? Default : it->second;
    }

    void SetCoins(uint32_t UserId, int64_t Coins)
    {
        std::lock_guard lock(FLock);
        FCoins[UserId] = Coins;
    }
    // The coins last set for the user; Default (the account's) when none.
    int64_t Coins(uint32_t UserId, int64_t Default) const
    {
        std::lock_guard lock(FLock);
        const auto it = FCoins.find(UserId);
        return it == FCoins.end() ? Default : it->second;
    }

    void SetTickets(uint32_t UserId, int64_t Tickets)
    {
        std::lock_guard lock(FLock);
        FTickets[UserId] = Tickets;
    }
    // The rush tickets the user holds; DemoStartTickets when none were set.
    int64_t Tickets(uint32_t UserId) const
    {
        std::lock_guard lock(FLock);
        const auto it = FTickets.find(UserId);
        return it == FTickets.end() ? DemoStartTickets : it->second;
    }

private:
    mutable std::mutex FLock;
    std::map<uint32_t, int64_t> FBeans;
    std::map<uint32_t, int64_t> FCoins;
    std::map<uint32_t, int64_t> FTickets;
};

} // namespace kit
