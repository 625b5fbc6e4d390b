#include "ZnNetClasses.h"

#include <cstring>
#include <mutex>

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

TUdpPacketCache::TUdpPacketCache(int MaxCount) : FMaxCount(MaxCount < 0 ? 0 : MaxCount)
{
    SetThreadSafe(true);
}

TUdpPacketCache::~TUdpPacketCache()
{
    Clear();
}

bool TUdpPacketCache::Add(const void *Buffer, int Length, const TNetAddr &From)
{
    TSyncLock g(*this);
    if (Length <= 0 || (FMaxCount > 0 && static_cast<int>(FItems.size()) >= FMaxCount))
        return false;
    auto p = std::make_unique<TUdpPacket>();
    p->SetData(Buffer, Length, From);
    FItems.push_back(std::move(p));
    return true;
}

std::unique_ptr<TUdpPacket> TUdpPacketCache::Pop()
{
    TSyncLock g(*this);
    if (FItems.empty())
        return nullptr;
    auto p = std::move(FItems.front());
    FItems.pop_front();
    return p;
}

void TUdpPacketCache::Clear()
{
    TSyncLock g(*this);
    FItems.clear();
}

int TUdpPacketCache::GetCount()
{
    TSyncLock g(*this);
    return static_cast<int>(FItems.size());
}

TTcpPacketCache::TTcpPacketCache(int MaxCount) : FMaxCount(MaxCount < 0 ? 0 : MaxCount)
{
    SetThreadSafe(true);
}

TTcpPacketCache::~TTcpPacketCache()
{
    Clear();
}

bool TTcpPacketCache::Add(TConnectionId ConnectionId, const void *Buffer, int Length)
{
    TSyncLock g(*this);
    if (Length <= 0 || (FMaxCount > 0 && static_cast<int>(FItems.size()) >= FMaxCount))
        return false;
    auto p = std::make_unique<TTcpPacket>();
    p->SetData(ConnectionId, Buffer, Length);
    FItems.push_back(std::move(p));
    return true;
}

std::unique_ptr<TTcpPacket> TTcpPacketCache::Pop()
{
    TSyncLock g(*this);
    if (FItems.empty())
        return nullptr;
    auto p = std::move(FItems.front());
    FItems.pop_front();
    return p;
}

void TTcpPacketCache::Clear()
{
    TSyncLock g(*this);
    FItems.clear();
}

int TTcpPacketCache::GetCount()
{
    TSyncLock g(*this);
    return static_cast<int>(FItems.size());
}

} // namespace zu
