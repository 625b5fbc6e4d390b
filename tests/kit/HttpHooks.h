// The HTTP client's name lookup and clock in a test's hands while the object
// lives (web::SetHostLookup, web::SetHttpClock). Requests copy the hooks
// when they start, and a lookup thread may outlive its request: the state
// both share is kept alive by whoever still holds it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Pump.h"
#include "web/WebHttp.h"

namespace kit {

// A name lookup that holds every lookup until Release, then answers
// Addresses for any name. The names asked are kept. After AnswerNew the
// lookups that start answer at once, while those held stay held: a resolver
// that hung and came back.
class HeldHostLookup
{
public:
    explicit HeldHostLookup(std::vector<std::string> Addresses) : FState(std::make_shared<TState>())
    {
        FState->Addresses = std::move(Addresses);
        web::SetHostLookup([state = FState](const std::string &Host, std::vector<std::string> &Out) {
            std::unique_lock lock(state->Lock);
            state->Names.push_back(Host);
            if (!state->AnswerNew) {
                ++state->Running;
                state->Changed.notify_all();
                state->Changed.wait(lock, [&] { return state->Released; });
                --state->Running;
            }
            Out = state->Addresses;
            state->Changed.notify_all();
            return !Out.empty();
        });
    }
    ~HeldHostLookup()
    {
        web::SetHostLookup(nullptr);
        Release();
        std::unique_lock lock(FState->Lock);
        FState->Changed.wait_for(lock, std::chrono::seconds(10), [&] { return FState->Running == 0; });
    }
    HeldHostLookup(const HeldHostLookup &) = delete;
    HeldHostLookup &operator=(const HeldHostLookup &) = delete;

    void Release()
    {
        std::lock_guard lock(FState->Lock);
        FState->Released = true;
        FState->Changed.notify_all();
    }
    void AnswerNew()
    {
        std::lock_guard lock(FState->Lock);
        FState->AnswerNew = true;
    }
    // Lookups waiting to be released.
    int Running() const
    {
        std::lock_guard lock(FState->Lock);
        return FState->Running;
    }
    std::vector<std::string> Names() const
    {
        std::lock_guard lock(FState->Lock);
        return FState->Names;
    }
    // Waits (bounded) until Count lookups are held; false when they never were.
    bool WaitRunning(int Count) const
    {
        std::unique_lock lock(FState->Lock);
        return FState->Changed.wait_for(lock, std::chrono::seconds(10), [&] { return FState->Running >= Count; });
    }

private:
    struct TState
    {
        mutable std::mutex Lock;
        std::condition_variable Changed;
        std::vector<std::string> Addresses;
        std::vector<std::string> Names;
        bool Released = false;
        bool AnswerNew = false;
        int Running = 0;
    };
    std::shared_ptr<TState> FState;
};

// A clock of the requests' time-outs that moves only when the test moves
// it; it counts how often it was read, in all and by each thread.
class ManualHttpClock
{
public:
    ManualHttpClock() : FState(std::make_shared<TState>())
    {
        web::SetHttpClock([state = FState] {
            {
                std::lock_guard lock(state->Lock);
                ++state->ReadsBy[std::this_thread::get_id()];
            }
            ++state->Reads;
            return state->Now.load();
        });
    }
    ~ManualHttpClock() { web::SetHttpClock(nullptr); }
    ManualHttpClock(const ManualHttpClock &) = delete;
    ManualHttpClock &operator=(const ManualHttpClock &) = delete;

    void Advance(int64_t Ms) { FState->Now += Ms; }
    int64_t Reads() const { return FState->Reads; }
    // Counts the calling thread's reads from zero again: a new thread may
    // have the id of one that ended.
    void RestartThreadReads() const
    {
        std::lock_guard lock(FState->Lock);
        FState->ReadsBy.erase(std::this_thread::get_id());
    }
    int64_t ReadsOn(std::thread::id Thread) const
    {
        std::lock_guard lock(FState->Lock);
        const auto found = FState->ReadsBy.find(Thread);
        return found == FState->ReadsBy.end() ? 0 : found->second;
    }
    // Waits (bounded) until a request read the clock Count more times: it
    // has looked at its time-outs since the clock last moved.
    bool WaitReads(int64_t Count) const
    {
        const int64_t until = FState->Reads + Count;
        return WaitUntil([&] { return FState->Reads >= until; });
    }

private:
    struct TState
    {
        std::atomic<int64_t> Now{1000000};
        std::atomic<int64_t> Reads{0};
        mutable std::mutex Lock;
        std::map<std::thread::id, int64_t> ReadsBy;
    };
    std::shared_ptr<TState> FState;
};

} // namespace kit
