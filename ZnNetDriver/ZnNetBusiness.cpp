#include "ZnNetBusiness.h"

#include <algorithm>
#include <atomic>

namespace zu {

namespace {

THvNetEventDisperList *GNetEventList = nullptr;
std::atomic<uint64_t> GNextSerial{1};

const char *const SlotNames[HvNetEventSlotCount] = {
#define HV_EVENT_NAME(Slot, Name, Params, Args) "On" #Name,
#define HV_RESERVED_NAME(Slot) "",
    HV_NET_EVENTS(HV_EVENT_NAME, HV_RESERVED_NAME)
#undef HV_EVENT_NAME
#undef HV_RESERVED_NAME
};

// The table must hold every slot once, in order.
constexpr int SlotNumbers[] = {
#define HV_EVENT_NUM(Slot, Name, Params, Args) Slot,
#define HV_RESERVED_NUM(Slot) Slot,
    HV_NET_EVENTS(HV_EVENT_NUM, HV_RESERVED_NUM)
#undef HV_EVENT_NUM
#undef HV_RESERVED_NUM
};
constexpr bool SlotsInOrder()
{
    for (int I = 0; I < HvNetEventSlotCount; ++I)
        if (SlotNumbers[I] != I)
            return false;
    return true;
}
static_assert(sizeof(SlotNumbers) / sizeof(SlotNumbers[0]) == HvNetEventSlotCount, "86 slots");
static_assert(SlotsInOrder(), "slots in order");

} // namespace

THvNetEventDisperList *GetNetEventList()
{
    return GNetEventList;
}

void SetNetEventList(THvNetEventDisperList *List)
{
    GNetEventList = List;
}

// ---------------------------------------------------------------- THvNetEventDisper

THvNetEventDisper::THvNetEventDisper() : THvNetEventDisper(GetNetEventList()) {}

THvNetEventDisper::THvNetEventDisper(THvNetEventDisperList *List) : FSerial(GNextSerial.fetch_add(1))
{
    if (List)
        List->AddDisper(this);
}

THvNetEventDisper::~THvNetEventDisper()
{
    if (FList)
        FList->RemoveDisper(this);
}

const char *THvNetEventDisper::SlotName(int Slot)
{
    if (Slot < 0 || Slot >= HvNetEventSlotCount)
        return "";
    return SlotNames[Slot];
}

bool THvNetEventDisper::SlotAssigned(int Slot) const
{
    switch (Slot) {
#define HV_EVENT_CASE(Slot, Name, Params, Args)                                                                        \
    case Slot:                                                                                                         \
        return static_cast<bool>(On##Name);
#define HV_RESERVED_CASE(Slot)                                                                                         \
    case Slot:                                                                                                         \
        return static_cast<bool>(Reserved##Slot);
        HV_NET_EVENTS(HV_EVENT_CASE, HV_RESERVED_CASE)
#undef HV_EVENT_CASE
#undef HV_RESERVED_CASE
    default:
        return false;
    }
}

// ---------------------------------------------------------------- THvNetEventDisperList

THvNetEventDisperList::~THvNetEventDisperList()
{
    for (THvNetEventDisper *D : FItems)
        D->FList = nullptr;
    FItems.clear();
    if (GNetEventList == this)
        GNetEventList = nullptr;
}

THvNetEventDisper *THvNetEventDisperList::GetItem(int Index) const
{
    VCL_ASSERT(Index >= 0 && Index < Count());
    return FItems[static_cast<size_t>(Index)];
}

void THvNetEventDisperList::AddDisper(THvNetEventDisper *Disper)
{
    if (!Disper || Disper->FList == this)
        return;
    if (Disper->FList)
        Disper->FList->RemoveDisper(Disper);
    FItems.push_back(Disper);
    Disper->FList = this;
}

void THvNetEventDisperList::RemoveDisper(THvNetEventDisper *Disper)
{
    auto It = std::find(FItems.begin(), FItems.end(), Disper);
    if (It == FItems.end())
        return;
    FItems.erase(It);
    Disper->FList = nullptr;
}

bool THvNetEventDisperList::IsListed(THvNetEventDisper *Disper, uint64_t Serial) const
{
    // The address alone could be a new dispatcher at a freed one's place.
    for (THvNetEventDisper *D : FItems)
        if (D == Disper)
            return D->FSerial == Serial;
    return false;
}

void THvNetEventDisperList::Walk(const std::function<void(THvNetEventDisper &)> &Visit)
{
    struct TEntry
    {
        THvNetEventDisper *Disper;
        uint64_t Serial;
    };
    std::vector<TEntry> Snapshot;
    Snapshot.reserve(FItems.size());
    for (THvNetEventDisper *D : FItems)
        Snapshot.push_back({D, D->FSerial});
    for (size_t I = Snapshot.size(); I-- > 0;) {
        if (IsListed(Snapshot[I].Disper, Snapshot[I].Serial))
            Visit(*Snapshot[I].Disper);
    }
}

} // namespace zu
