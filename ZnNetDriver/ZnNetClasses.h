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

class TUdpPacketCache : public TSyncObject
{
public:
    // A negative MaxCount counts as 0, which means no limit.
    explicit TUdpPacketCache(int MaxCount);
    ~TUdpPacketCache() override;

    // Queues a copy; False (the message is dropped) for a Length below 1 or
    // when MaxCount messages are queued.
    bool Add(const void *Buffer, int Length, const TNetAddr &From);
    // The oldest message, or null when the cache is empty.
    std::unique_ptr<TUdpPacket> Pop();
    void Clear();
    int GetCount();
    int GetMaxCount() const { return FMaxCount; }

private:
    std::deque<std::unique_ptr<TUdpPacket>> FItems;
    int FMaxCount;
};

class TTcpPacketCache : public TSyncObject
{
public:
    explicit TTcpPacketCache(int MaxCount);
    ~TTcpPacketCache() override;

    bool Add(TConnectionId ConnectionId, const void *Buffer, int Length);
    std::unique_ptr<TTcpPacket> Pop();
    void Clear();
    int GetCount();
    int GetMaxCount() const { return FMaxCount; }

private:
    std::deque<std::unique_ptr<TTcpPacket>> FItems;
    int FMaxCount;
};

} // namespace zu
