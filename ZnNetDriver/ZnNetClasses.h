// The received-message caches: locked first-in-first-out queues in which a
// network thread leaves datagrams and TCP messages for the user-interface
// thread. Each holds at most MaxCount messages and MaxBytes bytes, which
// bounds what a flood of pushed messages can take while the user-interface
// thread is busy: datagrams beyond it are dropped, TCP connections are not
// read until there is room again.
#pragma once

#include <algorithm>
#include <atomic>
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

// Hands memory freed by the caches back to the system.
void ReleaseFreeMemory();

// The queue both caches share: thread-safe, oldest first, at most MaxCount
// messages (0: no limit) and at most MaxBytes bytes of messages (0: no
// limit); what does not fit is dropped. Memory taken by a burst is given
// back to the system once the queue has drained.
template <class TItem> class TBoundedPacketQueue : public TSyncObject
{
public:
    // A negative MaxCount counts as 0, which means no limit.
    explicit TBoundedPacketQueue(int MaxCount, int64_t MaxBytes = 0)
        : FMaxCount(MaxCount < 0 ? 0 : MaxCount), FMaxBytes(MaxBytes < 0 ? 0 : MaxBytes)
    {
        SetThreadSafe(true);
    }
    ~TBoundedPacketQueue() override { Clear(); }

    // The oldest message, or null when the cache is empty.
    std::unique_ptr<TItem> Pop()
    {
        std::unique_ptr<TItem> p;
        bool trim = false;
        {
            TSyncLock g(*this);
            if (FItems.empty())
                return nullptr;
            p = std::move(FItems.front());
            FItems.pop_front();
            FBytes -= p->Length;
            if (FItems.empty()) {
                std::deque<std::unique_ptr<TItem>>().swap(FItems);
                trim = FPeakBytes >= TrimAfterBytes;
                FPeakBytes = 0;
            }
        }
        if (trim)
            ReleaseFreeMemory();
        return p;
    }
    void Clear()
    {
        TSyncLock g(*this);
        FItems.clear();
        FBytes = 0;
    }
    int GetCount()
    {
        TSyncLock g(*this);
        return static_cast<int>(FItems.size());
    }
    // Bytes of the queued messages.
    int64_t GetBytes()
    {
        TSyncLock g(*this);
        return FBytes;
    }
    // True while another message may be queued (neither bound reached).
    bool HasRoom()
    {
        TSyncLock g(*this);
        return (FMaxCount == 0 || static_cast<int>(FItems.size()) < FMaxCount) && (FMaxBytes == 0 || FBytes < FMaxBytes);
    }
    int GetMaxCount() const { return FMaxCount; }
    int64_t GetMaxBytes() const { return FMaxBytes; }
    void SetMaxBytes(int64_t Value)
    {
        TSyncLock g(*this);
        FMaxBytes = Value < 0 ? 0 : Value;
    }

    // Freed bursts of at least this size are handed back to the system.
    static constexpr int64_t TrimAfterBytes = 1 << 20;

protected:
    // Queues Item; False (dropped) when it does not fit. Force queues it
    // whatever the bounds say (the caller made sure of the room before it
    // read the message).
    bool Push(std::unique_ptr<TItem> Item, bool Force = false)
    {
        TSyncLock g(*this);
        if (!Force && !Fits(Item->Length))
            return false;
        FBytes += Item->Length;
        FPeakBytes = std::max(FPeakBytes, FBytes);
        FItems.push_back(std::move(Item));
        return true;
    }
    template <class TMatch> void RemoveIf(TMatch Match)
    {
        TSyncLock g(*this);
        for (auto it = FItems.begin(); it != FItems.end();) {
            if (Match(**it)) {
                FBytes -= (*it)->Length;
                it = FItems.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    bool Fits(int64_t Length) const
    {
        return (FMaxCount == 0 || static_cast<int>(FItems.size()) < FMaxCount) &&
               (FMaxBytes == 0 || FBytes + Length <= FMaxBytes);
    }

    std::deque<std::unique_ptr<TItem>> FItems;
    int FMaxCount;
    int64_t FMaxBytes;
    int64_t FBytes = 0;
    int64_t FPeakBytes = 0;
};

class TUdpPacketCache : public TBoundedPacketQueue<TUdpPacket>
{
public:
    using TBoundedPacketQueue::TBoundedPacketQueue;
    // Queues a copy; False (the message is dropped) for a Length below 1 or
    // when it does not fit. Drops are counted, and the debug log learns how
    // many were lost once the cache takes datagrams again.
    bool Add(const void *Buffer, int Length, const TNetAddr &From);
    // Datagrams dropped because the cache was full, since it was made.
    int64_t GetDropped() const { return FDropped.load(); }

private:
    std::atomic<int64_t> FDropped{0};
    std::atomic<int64_t> FDroppedUnreported{0};
};

class TTcpPacketCache : public TBoundedPacketQueue<TTcpPacket>
{
public:
    using TBoundedPacketQueue::TBoundedPacketQueue;
    // Force queues the message whatever the bounds say: the receivers read
    // a connection only while the cache HasRoom, so a full cache slows the
    // peer down (TCP's own flow control) and drops nothing.
    bool Add(TConnectionId ConnectionId, const void *Buffer, int Length, bool Force = false);
    // Drops the queued messages of one connection.
    void RemoveConnection(TConnectionId ConnectionId)
    {
        RemoveIf([ConnectionId](const TTcpPacket &P) { return P.ConnectionId == ConnectionId; });
    }
};

} // namespace zu
