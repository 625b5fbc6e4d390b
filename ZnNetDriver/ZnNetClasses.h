// The received-message caches: locked first-in-first-out queues in which a
// network thread leaves datagrams and TCP messages for the user-interface
// thread. Each holds at most MaxCount messages and drops the rest, which
// bounds what a flood of pushed messages can take while the user-interface
// thread is busy.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "ZnWinSock.h"
#include "ZuContainers.h"
#include "vcl/Classes.h"

namespace zu {

// The id of a TCP connection (TTcpConnection::GetConnectionId); 0 is none.
// Ids are never reused within a process.
using TConnectionId = uint64_t;

// One received datagram.
class TUdpPacket : public vcl::TObject
{
public:
    void SetData(const void *Buffer, int Length, const TNetAddr &From);
    const char *GetData() const { return Data.get(); }

    std::unique_ptr<char[]> Data;
    int Length = 0;
    TNetAddr From;
};

// One received TCP message.
class TTcpPacket : public vcl::TObject
{
public:
    void SetData(TConnectionId ConnectionId, const void *Buffer, int Length);
    const char *GetData() const { return Data.get(); }

    TConnectionId ConnectionId = 0;
    std::unique_ptr<char[]> Data;
    int Length = 0;
};

// The queue both caches share: thread-safe, oldest first, at most MaxCount
// messages (0: no limit); what does not fit is dropped.
template <class TItem> class TBoundedPacketQueue : public TSyncObject
{
public:
    // A negative MaxCount counts as 0, which means no limit.
    explicit TBoundedPacketQueue(int MaxCount) : FMaxCount(MaxCount < 0 ? 0 : MaxCount) { SetThreadSafe(true); }
    ~TBoundedPacketQueue() override { Clear(); }

    // The oldest message, or null when the cache is empty.
    std::unique_ptr<TItem> Pop()
    {
        TSyncLock g(*this);
        if (FItems.empty())
            return nullptr;
        auto p = std::move(FItems.front());
        FItems.pop_front();
        return p;
    }
    void Clear()
    {
        TSyncLock g(*this);
        FItems.clear();
    }
    int GetCount()
    {
        TSyncLock g(*this);
        return static_cast<int>(FItems.size());
    }
    int GetMaxCount() const { return FMaxCount; }

protected:
    template <class TMatch> void RemoveIf(TMatch Match)
    {
        TSyncLock g(*this);
        std::erase_if(FItems, [&](const std::unique_ptr<TItem> &P) { return Match(*P); });
    }

    // Queues Item; False (dropped) when MaxCount messages are queued.
    bool Push(std::unique_ptr<TItem> Item)
    {
        TSyncLock g(*this);
        if (FMaxCount > 0 && static_cast<int>(FItems.size()) >= FMaxCount)
            return false;
        FItems.push_back(std::move(Item));
        return true;
    }

private:
    std::deque<std::unique_ptr<TItem>> FItems;
    int FMaxCount;
};

class TUdpPacketCache : public TBoundedPacketQueue<TUdpPacket>
{
public:
    using TBoundedPacketQueue::TBoundedPacketQueue;
    // Queues a copy; False (the message is dropped) for a Length below 1 or
    // when MaxCount messages are queued.
    bool Add(const void *Buffer, int Length, const TNetAddr &From);
};

class TTcpPacketCache : public TBoundedPacketQueue<TTcpPacket>
{
public:
    using TBoundedPacketQueue::TBoundedPacketQueue;
    bool Add(TConnectionId ConnectionId, const void *Buffer, int Length);
    // Drops the queued messages of one connection.
    void RemoveConnection(TConnectionId ConnectionId)
    {
        RemoveIf([ConnectionId](const TTcpPacket &P) { return P.ConnectionId == ConnectionId; });
    }
};

} // namespace zu
