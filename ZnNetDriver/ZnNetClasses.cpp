/*
 * Copies received datagrams and TCP messages into packets of their own and queues them for another
 * thread. Add of either cache rejects empty input, fills a packet through SetData and passes it to
 * Push, which applies the bounds under the queue's lock. The datagram cache also counts what it
 * had to drop.
 */
#include "ZnNetClasses.h"

#include <cstring>
#include <mutex>

#include "ZuDebug.h"
#include "win/WinProcess.h"

namespace zu {

namespace {

std::unique_ptr<char[]> CopyBytes(const void *Buffer, int Length)
{
    if (Length <= 0)
        return nullptr;
    std::unique_ptr<char[]> p(new char[static_cast<size_t>(Length)]);
    std::memcpy(p.get(), Buffer, static_cast<size_t>(Length));
    return p;
}

} // namespace

void TUdpPacket::SetData(const void *Buffer, int Length, const TNetAddr &From)
{
    Data = CopyBytes(Buffer, Length);
    this->Length = Data ? Length : 0;
    this->From = From;
}

void TTcpPacket::SetData(TConnectionId ConnectionId, const void *Buffer, int Length)
{
    this->ConnectionId = ConnectionId;
    Data = CopyBytes(Buffer, Length);
    this->Length = Data ? Length : 0;
}

void ReleaseFreeMemory()
{
    win::HeapCompact();
}

bool TUdpPacketCache::Add(const void *Buffer, int Length, const TNetAddr &From)
{
    if (Length <= 0)
        return false;
    // This test saves the copy when the cache is full; Push decides again with the real length.
    // With MaxBytes 100 and 90 queued there is room, yet a 20-byte datagram is refused because 110
    // exceeds 100.
    if (!HasRoom()) {
        ++FDropped;
        ++FDroppedUnreported;
        return false;
    }
    auto p = std::make_unique<TUdpPacket>();
    p->SetData(Buffer, Length, From);
    if (!Push(std::move(p))) {
        ++FDropped;
        ++FDroppedUnreported;
        return false;
    }
    if (const int64_t lost = FDroppedUnreported.exchange(0); lost > 0)
        DebugLog("UDP cache full: %d datagrams dropped", static_cast<int>(lost));
    return true;
}

bool TTcpPacketCache::Add(TConnectionId ConnectionId, const void *Buffer, int Length, bool Force)
{
    if (Length <= 0)
        return false;
    auto p = std::make_unique<TTcpPacket>();
    p->SetData(ConnectionId, Buffer, Length);
    return Push(std::move(p), Force);
}

} // namespace zu
