// What the demo area servers (card areas, big rooms, rush areas) share: the
// little-endian words of the demo game's data, the demo players' cards, the
// refusal of a request, and the handler that runs a request on an area host
// held weakly, under the host's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "PlatformServer.h"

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

// A demo player's card of one round: any fixed value of 1..13 serves.
inline uint8_t DemoCard(uint32_t Id, uint32_t Table, uint32_t Round)
{
    uint64_t X = uint64_t(Id) * 2654435761u + uint64_t(Table) * 40503u + Round * 97u;
    X ^= X >> 13;
    return uint8_t(X % 13 + 1);
}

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
template <class THost, class TFn>
TAnswerFn LockedRequest(std::weak_ptr<THost> Weak, std::mutex THost::*Lock, TFn Fn, void (THost::*Before)() = nullptr)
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
