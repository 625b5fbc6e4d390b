/*
 * Hosts one game plug-in in-process and carries calls both ways across a C interface. LoadPlugin
 * creates the object under a load policy, stores the event sink, hands over the host object and
 * then initialises the plug-in. Its callbacks enter through static C functions, are checked, and
 * go through TPlugin::Dispatch to the sink, while window and drawing calls go straight to
 * TPluginWindows. Both interfaces live in one reference-counted THost, which can outlive its
 * TPlugin and then finds a null Owner. The helpers at the end answer common callbacks, test an
 * installation and fill user records.
 */
#include "PluginWrapper.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <map>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "FilterWordDM.h"
#include "PluginBytes.h"
#include "PluginList.h"
#include "PluginWindows.h"
#include "SysDM.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "vcl/SysUtils.h"
#include "vcl/Thread.h"
#include "vcl/WideText.h"
#include "win/WinFiles.h"
#include "win/WinRegistry.h"

using namespace com;
using namespace plugin_bytes;

namespace {

// These ids are compared by value in QueryInterfaceOf; IID_IUCOpenInterface is the one LoadPlugin
// asks the plug-in for.
const IID IID_IUCOpenInterface = IID_IUCOpenInterface_INIT;
const IID IID_IUCOpenInterfaceReq = IID_IUCOpenInterfaceReq_INIT;
const IID IID_IHallPlatform = IID_IHallPlatform_INIT;

void LogRefused(const std::string &Text)
{
    zu::DebugLogText("plug-in host: " + Text);
}

// Copies at most Size - 1 bytes of Text into a zeroed field.
void PutText(char *Field, size_t Size, const std::string &Text)
{
    // Size must be at least 1, because Size - 1 is unsigned. In a field of 8 bytes a text of 10
    // keeps its first 7 bytes, and the last byte stays zero as the terminator.
    std::memset(Field, 0, Size);
    std::memcpy(Field, Text.data(), std::min(Text.size(), Size - 1));
}

} // namespace

// ---------------------------------------------------------------- the host's C objects

struct TPlugin::THost
{
    // Must stay the first member: FromReq casts the interface pointer straight to THost, without
    // an offset.
    IUCOpenInterfaceReq Req;
    // Reached through QueryInterface for IID_IHallPlatform; FromPlatform subtracts this member's
    // offset to get back to the THost.
    IHallPlatform Platform;
    // One count for both interfaces. It starts at 1 for the reference TPlugin holds: if the
    // plug-in adds one it is 2, the TPlugin destructor brings it to 1, and the plug-in's own
    // Release then frees the object.
    std::atomic<uint32_t> Refs{1};
    // Not a counted reference. The TPlugin destructor sets it to null, and the entry points test
    // it before they reach the plug-in's owner.
    TPlugin *Owner = nullptr;
};

// The static functions behind both C function tables. Each one recovers the THost from the
// interface pointer it was called with, so no state is kept here.
struct THostCalls
{
    using THost = TPlugin::THost;

    static THost *FromReq(IUCOpenInterfaceReq *This) { return reinterpret_cast<THost *>(This); }
    static THost *FromPlatform(IHallPlatform *This)
    {
        // Platform lies inside THost, so its address minus its offset is the start of the object.
        // A pointer to Req must never be passed here, as the offset would be taken off wrongly.
        return reinterpret_cast<THost *>(reinterpret_cast<char *>(This) - offsetof(THost, Platform));
    }

    // Shared by both interfaces, so asking either one for the other works and gives the same
    // pointers. IUnknown yields Req whichever side is asked, as COM's identity rule demands.
    static HRESULT QueryInterfaceOf(THost *Host, const IID *Iid, void **Object)
    {
        if (!Object)
            return GH_E_POINTER;
        *Object = nullptr;
        // The out pointer is already null here, so a caller that ignores the result finds null
        // after any refusal below.
        if (!Iid)
            return GH_E_INVALIDARG;
        if (*Iid == IID_IUnknown || *Iid == IID_IUCOpenInterfaceReq)
            *Object = &Host->Req;
        else if (*Iid == IID_IHallPlatform)
            *Object = &Host->Platform;
        else
            return GH_E_NOINTERFACE;
        // Counted only once an interface was found; a refused request leaves the count as it was.
        ++Host->Refs;
        return GH_S_OK;
    }
    static uint32_t AddRefOf(THost *Host) { return ++Host->Refs; }
    static uint32_t ReleaseOf(THost *Host)
    {
        // The result of the atomic decrement is kept in a local, since the object may be gone by
        // the time the value is returned.
        const uint32_t left = --Host->Refs;
        if (left == 0)
            delete Host;
        return left;
    }

    // ------------------------------------------------ IUCOpenInterfaceReq

    static HRESULT QueryInterface(IUCOpenInterfaceReq *This, const IID *Iid, void **Object)
    {
        return QueryInterfaceOf(FromReq(This), Iid, Object);
    }
    static uint32_t AddRef(IUCOpenInterfaceReq *This) { return AddRefOf(FromReq(This)); }
    static uint32_t Release(IUCOpenInterfaceReq *This) { return ReleaseOf(FromReq(This)); }

    // Runs Call on the owner's event sink; S_OK when the owner or its sink is gone.
    template <class F> static HRESULT Call(IUCOpenInterfaceReq *This, const char *Name, F &&Body)
    {
        // Tested before Owner is read, because Owner, the sink and the call depth are plain fields
        // without a lock.
        if (!vcl::IsMainThread()) {
            LogRefused(std::string(Name) + " refused: called on another thread");
            return GH_E_UNEXPECTED;
        }
        TPlugin *owner = FromReq(This)->Owner;
        // A plug-in that still calls after its TPlugin is gone gets success and no effect, the
        // same answer Dispatch gives without a sink.
        if (!owner)
            return GH_S_OK;
        return owner->Dispatch(Name, Body);
    }
    static HRESULT Invalid(const char *Name, const char *Why)
    {
        LogRefused(std::string(Name) + " refused: " + Why);
        return GH_E_INVALIDARG;
    }

// Generates one callback that needs no argument checks, as it passes plain numbers only. Args must
// begin with P, the receiving TPlugin. The sink is named E inside the lambda, which is why a
// parameter in Params may not use that name and Reserved7 has E2.
#define HOST_CALL(Name, Params, Args)                                                                                  \
    static HRESULT Name Params                                                                                         \
    {                                                                                                                  \
        return Call(This, #Name, [&](TPlugin *P, IPluginEvent &E) { E.Name Args; });                                   \
    }
    HOST_CALL(Reserved3, (IUCOpenInterfaceReq * This, int32_t A), (P, A))
    HOST_CALL(Reserved4, (IUCOpenInterfaceReq * This, int64_t K, int32_t A), (P, K, A))
    HOST_CALL(Reserved5,
              (IUCOpenInterfaceReq * This, int64_t K, int32_t A, int64_t Id, int32_t B, int32_t C, int32_t D),
              (P, K, A, Id, B, C, D))
    HOST_CALL(Reserved6, (IUCOpenInterfaceReq * This, int64_t K, int64_t Id, int32_t A), (P, K, Id, A))
    HOST_CALL(Reserved7,
              (IUCOpenInterfaceReq * This, int64_t K, int32_t A, int32_t B, int32_t C, int32_t D, int32_t E2),
              (P, K, A, B, C, D, E2))
    HOST_CALL(Reserved9, (IUCOpenInterfaceReq * This, int64_t K, int32_t A, int32_t B, int32_t C, int32_t D),
              (P, K, A, B, C, D))
    HOST_CALL(Reserved10, (IUCOpenInterfaceReq * This, int64_t K, int32_t A, int32_t B), (P, K, A, B))
    HOST_CALL(Reserved11, (IUCOpenInterfaceReq * This, int64_t K, int64_t Id), (P, K, Id))
    HOST_CALL(Reserved12, (IUCOpenInterfaceReq * This, int64_t K, int64_t Id), (P, K, Id))
    HOST_CALL(Reserved13, (IUCOpenInterfaceReq * This, int64_t K, int64_t Id, int32_t A, int32_t B), (P, K, Id, A, B))
    HOST_CALL(RequestClose, (IUCOpenInterfaceReq * This, int64_t K), (P, K))
    HOST_CALL(Reserved15, (IUCOpenInterfaceReq * This, int64_t K, int64_t Id), (P, K, Id))
    HOST_CALL(Reserved18, (IUCOpenInterfaceReq * This, int64_t K, int64_t Id), (P, K, Id))
    HOST_CALL(Reserved19, (IUCOpenInterfaceReq * This, int64_t K, int64_t Id, int32_t A), (P, K, Id, A))
    HOST_CALL(Reserved20, (IUCOpenInterfaceReq * This, int64_t K, int32_t A, int32_t B), (P, K, A, B))
#undef HOST_CALL

    static HRESULT FilterText(IUCOpenInterfaceReq *This, int64_t Key, const char *Text, int32_t TextLen, char **OutBuf,
                              int32_t *OutLen)
    {
        // An empty text may come with a null Text and a null buffer behind OutBuf, but OutBuf and
        // OutLen themselves are required even then. The upper limit is tested before the copy
        // below, so a wild length never sizes an allocation.
        if (TextLen < 0 || TextLen > plugin_host::MaxPluginData || (TextLen > 0 && !Text) || !OutBuf || !OutLen ||
            (TextLen > 0 && !*OutBuf))
            return Invalid("FilterText", "bad text or buffer");
        // The host works on its own copy of the text.
        std::string copy(Text ? Text : "", size_t(TextLen));
        // The plug-in passes the address of its buffer pointer. The pointer is read once here, and
        // the sink gets the buffer itself, so the plug-in's pointer is not changed.
        char *out = *OutBuf;
        return Call(This, "FilterText",
                    [&](TPlugin *P, IPluginEvent &E) { E.FilterText(P, Key, copy.data(), TextLen, out, OutLen); });
    }

    static HRESULT GetHallPath(IUCOpenInterfaceReq *This, int64_t Key, char **Buf)
    {
        // No length comes with this buffer: the contract gives it UC_MAX_PATH bytes, and only null
        // can be tested here.
        if (!Buf || !*Buf)
            return Invalid("GetHallPath", "no buffer");
        char *out = *Buf;
        return Call(This, "GetHallPath", [&](TPlugin *P, IPluginEvent &E) { E.GetHallPath(P, Key, out); });
    }

    static HRESULT GetFaceImageList(IUCOpenInterfaceReq *This, int64_t Key, uint32_t *Out)
    {
        if (!Out)
            return Invalid("GetFaceImageList", "no out value");
        return Call(This, "GetFaceImageList", [&](TPlugin *P, IPluginEvent &E) { E.GetFaceImageList(P, Key, Out); });
    }

    static HRESULT SendData(IUCOpenInterfaceReq *This, int64_t Key, int64_t Id, int32_t Len, const void *Buf)
    {
        // MaxPluginData is 18 + 65535 = 65553, so a length of 65553 passes and 65554 is refused.
        // Zero is allowed with a null Buf.
        if (Len < 0 || Len > plugin_host::MaxPluginData || (Len > 0 && !Buf))
            return Invalid("SendData", vcl::Format("bad length %d", Len).c_str());
        // The sink sees this copy, so it may work on the bytes without touching the plug-in's
        // memory. For a length of zero the range is empty and nothing is read.
        std::vector<uint8_t> copy(static_cast<const uint8_t *>(Buf), static_cast<const uint8_t *>(Buf) + Len);
        return Call(This, "SendData",
                    [&](TPlugin *P, IPluginEvent &E) { E.SendData(P, Key, Id, Len, copy.data()); });
    }

    // ------------------------------------------------ IHallPlatform

    static HRESULT PQueryInterface(IHallPlatform *This, const IID *Iid, void **Object)
    {
        return QueryInterfaceOf(FromPlatform(This), Iid, Object);
    }
    static uint32_t PAddRef(IHallPlatform *This) { return AddRefOf(FromPlatform(This)); }
    static uint32_t PRelease(IHallPlatform *This) { return ReleaseOf(FromPlatform(This)); }

    // The owner's windows; null (the call fails) once the owner is gone.
    static TPluginWindows *Windows(IHallPlatform *This)
    {
        // Must run on the main thread, after the thread test in PLATFORM_CALL, since it reads
        // Owner without a lock.
        TPlugin *owner = FromPlatform(This)->Owner;
        return owner ? owner->FWindows.get() : nullptr;
    }
// Generates a forwarder to the TPluginWindows method of the same name. The P prefix keeps these
// apart from the functions of the other interface. They bypass Dispatch, so they work without a
// sink and do not count in FCallDepth; without an owner they fail, unlike the callbacks above,
// because there is no window to act on.
#define PLATFORM_CALL(Name, Params, Args)                                                                              \
    static HRESULT P##Name Params                                                                                      \
    {                                                                                                                  \
        if (!vcl::IsMainThread()) {                                                                                    \
            LogRefused(#Name " refused: called on another thread");                                                    \
            return GH_E_UNEXPECTED;                                                                                    \
        }                                                                                                              \
        TPluginWindows *w = Windows(This);                                                                             \
        return w ? w->Name Args : GH_E_UNEXPECTED;                                                                     \
    }
    PLATFORM_CALL(CreateWindow,
                  (IHallPlatform * This, const char *Caption, int32_t W, int32_t H, THallWndProc Proc, void *User,
                   uintptr_t *Wnd),
                  (Caption, W, H, Proc, User, Wnd))
    PLATFORM_CALL(DestroyWindow, (IHallPlatform * This, uintptr_t Wnd), (Wnd))
    PLATFORM_CALL(ShowWindow, (IHallPlatform * This, uintptr_t Wnd, int32_t Show), (Wnd, Show))
    PLATFORM_CALL(InvalidateWindow, (IHallPlatform * This, uintptr_t Wnd), (Wnd))
    PLATFORM_CALL(GetClientSize, (IHallPlatform * This, uintptr_t Wnd, int32_t *W, int32_t *H), (Wnd, W, H))
    PLATFORM_CALL(SetCaption, (IHallPlatform * This, uintptr_t Wnd, const char *Caption), (Wnd, Caption))
    PLATFORM_CALL(SetTimer, (IHallPlatform * This, uintptr_t Wnd, uint32_t Id, uint32_t Ms), (Wnd, Id, Ms))
    PLATFORM_CALL(KillTimer, (IHallPlatform * This, uintptr_t Wnd, uint32_t Id), (Wnd, Id))
    PLATFORM_CALL(BeginPaint, (IHallPlatform * This, uintptr_t Wnd, uintptr_t *Dc), (Wnd, Dc))
    PLATFORM_CALL(EndPaint, (IHallPlatform * This, uintptr_t Wnd, uintptr_t Dc), (Wnd, Dc))
    PLATFORM_CALL(FillRect, (IHallPlatform * This, uintptr_t Dc, int32_t L, int32_t T, int32_t R, int32_t B, uint32_t C),
                  (Dc, L, T, R, B, C))
    PLATFORM_CALL(FrameRect,
                  (IHallPlatform * This, uintptr_t Dc, int32_t L, int32_t T, int32_t R, int32_t B, uint32_t C),
                  (Dc, L, T, R, B, C))
    PLATFORM_CALL(Ellipse,
                  (IHallPlatform * This, uintptr_t Dc, int32_t L, int32_t T, int32_t R, int32_t B, uint32_t Pen,
                   uint32_t Brush),
                  (Dc, L, T, R, B, Pen, Brush))
    PLATFORM_CALL(Line, (IHallPlatform * This, uintptr_t Dc, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, uint32_t C),
                  (Dc, X1, Y1, X2, Y2, C))
    PLATFORM_CALL(TextOut,
                  (IHallPlatform * This, uintptr_t Dc, int32_t X, int32_t Y, const char *Text, int32_t Len, uint32_t C),
                  (Dc, X, Y, Text, Len, C))
    PLATFORM_CALL(DrawImage, (IHallPlatform * This, uintptr_t Dc, uint32_t List, int32_t Index, int32_t X, int32_t Y),
                  (Dc, List, Index, X, Y))
    PLATFORM_CALL(GetImageCount, (IHallPlatform * This, uint32_t List, int32_t *Count), (List, Count))
#undef PLATFORM_CALL

    static const IUCOpenInterfaceReqVtbl ReqVtbl;
    static const IHallPlatformVtbl PlatformVtbl;
};

// The plug-in calls by position, so the order is the binary contract and must not change. Counting
// from 0, the numbered names sit at their own number: Reserved3 at 3, Reserved9 at 9, Reserved20
// at 20. FilterText therefore fills slot 8, RequestClose 14, GetHallPath 16, GetFaceImageList 17
// and SendData 21.
const IUCOpenInterfaceReqVtbl THostCalls::ReqVtbl = {
    QueryInterface, AddRef,     Release,      Reserved3,        Reserved4,  Reserved5,  Reserved6,
    Reserved7,      FilterText, Reserved9,    Reserved10,       Reserved11, Reserved12, Reserved13,
    RequestClose,   Reserved15, GetHallPath,  GetFaceImageList, Reserved18, Reserved19, Reserved20,
    SendData};

// Positional like the table above, with the three IUnknown functions first. Swapping two entries
// of the same signature, such as PFillRect and PFrameRect, would compile and quietly call the
// wrong one.
const IHallPlatformVtbl THostCalls::PlatformVtbl = {
    PQueryInterface, PAddRef,   PRelease,    PCreateWindow, PDestroyWindow, PShowWindow,    PInvalidateWindow,
    PGetClientSize,  PSetCaption, PSetTimer, PKillTimer,    PBeginPaint,    PEndPaint,      PFillRect,
    PFrameRect,      PEllipse,  PLine,       PTextOut,      PDrawImage,     PGetImageCount};

// ---------------------------------------------------------------- TPlugin

namespace {

// The mapping and its release both take their length from here, so the two agree.
size_t LowRecordBytes()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<size_t>(page) : 4096;
}

// A zeroed user record in memory whose addresses fit in 32 bits; null when
// the system gives none.
TPluginUserInfo *MapLowRecord()
{
    const size_t size = LowRecordBytes();
#ifdef MAP_32BIT
    // MAP_32BIT asks the kernel for a low address. Anonymous pages arrive zeroed, which gives the
    // empty record without a memset.
    void *p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
#else
    // Without MAP_FIXED the address is only a hint: the kernel may place the page elsewhere, even
    // above 4 GiB, so the test below decides.
    void *p = ::mmap(reinterpret_cast<void *>(uintptr_t(0x10000000)), size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
#endif
    if (p == MAP_FAILED)
        return nullptr;
    // The sum is taken in 64 bits, so it cannot wrap. With a page of 4096 bytes, 0xFFFFF000 is
    // still accepted, as its end is exactly 2^32 and its last byte lies at 0xFFFFFFFF.
    if (uint64_t(reinterpret_cast<uintptr_t>(p)) + size > (uint64_t(1) << 32)) {
        ::munmap(p, size);
        return nullptr;
    }
    return static_cast<TPluginUserInfo *>(p);
}

// Drops the upper half of the address, so it is meant only for pointers into the record from
// MapLowRecord, whose range was tested.
uint32_t LowAddress(const void *P)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(P));
}

} // namespace

// The record came from mmap, so it must go back through munmap and not through delete.
void TPlugin::TLowMemory::operator()(TPluginUserInfo *Record) const
{
    if (Record)
        ::munmap(Record, LowRecordBytes());
}

const TPluginUserInfo &TPlugin::GetUserInfo() const
{
    // Stands in before the first LoadPlugin, when no record is mapped yet, so that callers always
    // get a valid reference to a zeroed record.
    static const TPluginUserInfo none{};
    return FUserInfo ? *FUserInfo : none;
}

// The THost exists from the start, with both tables and the back link set, so its address can be
// given to the plug-in during LoadPlugin.
TPlugin::TPlugin() : FHost(new THost), FWindows(std::make_unique<TPluginWindows>())
{
    FHost->Req.lpVtbl = &THostCalls::ReqVtbl;
    FHost->Platform.lpVtbl = &THostCalls::PlatformVtbl;
    FHost->Owner = this;
}

TPlugin::~TPlugin()
{
    // UnloadPlugin can raise, and an exception leaving a destructor would end the program.
    try {
        UnloadPlugin();
    } catch (...) {
        zu::Swallowed("TPlugin::~TPlugin");
    }
    // UnloadPlugin returns early when nothing is loaded or when the release was queued, so the
    // windows are destroyed here in those cases too.
    FWindows->DestroyAll();
    // A plug-in that kept the host beyond its release reaches nothing from now on.
    FHost->Owner = nullptr;
    // Gives up the constructor's reference. This may delete the THost, so Owner has to be cleared
    // first and FHost must not be used afterwards.
    THostCalls::ReleaseOf(FHost);
}

// Runs one callback on the sink and turns the outcome into a result code. FCallDepth is above zero
// meanwhile, which tells UnloadPlugin that the plug-in is on the stack; it is a count, not a flag,
// since callbacks can nest.
HRESULT TPlugin::Dispatch(const char *Name, const std::function<void(TPlugin *, IPluginEvent &)> &Call)
{
    std::shared_ptr<TPlugin> keep = weak_from_this().lock(); // lives through the callback
    // A local reference, because the callback may call ClearEvent or load again and so drop FEvent
    // while the sink is still running.
    std::shared_ptr<IPluginEvent> sink = FEvent;
    if (!sink)
        return GH_S_OK;
    ++FCallDepth;
    HRESULT result = GH_S_OK;
    // The caller is the plug-in's C code, which no C++ exception may cross; it gets
    // GH_E_UNEXPECTED instead. Catching here also makes sure the depth is counted down again.
    try {
        Call(this, *sink);
    } catch (...) {
        zu::Swallowed(Name ? Name : "TPlugin::Dispatch");
        result = GH_E_UNEXPECTED;
    }
    --FCallDepth;
    return result;
}

void TPlugin::LoadPlugin(const std::string &CLSID, int32_t Key, const std::string &Caption,
                         const TPluginUserInfo &UserInfo, std::shared_ptr<IPluginEvent> Event, int32_t Tag)
{
    VCL_ASSERT(vcl::IsMainThread());
    std::shared_ptr<IPluginEvent> event = Event; // held for the call
    // Parsed before any member changes, so a malformed id raises and leaves the state untouched.
    const GUID clsid = StringToGUID(CLSID);

    // The page is mapped once and reused by later loads; it is unmapped when the TPlugin goes.
    if (!FUserInfo) {
        FUserInfo.reset(MapLowRecord());
        if (!FUserInfo) {
            LogRefused("no memory below 4 GiB for the user record");
            throw vcl::Exception("无法创建客户端插件！");
        }
    }

    TComPtr<IUnknown> object;
    try {
        // The list is read anew for each load, so the digest used is the one recorded at that
        // time.
        TPluginList list;
        list.Load();
        const TGameDLLRegData *entry = list.Find(CLSID);
        if (!entry)
            throw EOleSysError("plug-in not in the installed list (" + GUIDToString(clsid) + ")",
                               GH_REGDB_E_CLASSNOTREG);
        // Limits the creation to a library inside the games folder whose SHA-256 digest equals the
        // one recorded for this class.
        TLoadPolicy policy;
        policy.Folder = win::ResolvePath(GetGamesDir());
        policy.Sha256 = entry->Digest;
        object = CreateComObject(clsid, policy);
    } catch (const vcl::Exception &E) {
        LogRefused("load refused: " + E.Message());
        throw;
    }

    // An earlier plug-in is let go only now that the new object exists; when the creation above
    // fails, the old one stays loaded.
    FPlugin.Reset();
    FPlugin = object.Query<IUCOpenInterface>(IID_IUCOpenInterface);
    object.Reset();
    if (!FPlugin)
        throw vcl::Exception("无法创建客户端插件！");

    // Set before SetHost and Initialize, because the plug-in may call back from inside them and
    // Dispatch would drop such calls without a sink.
    FEvent = event;
    FTag = Tag;

    // GetInfo must succeed before the host is handed over, but its value is not used further. The
    // plug-in gets its host before Initialize, so it can already call back while it starts up.
    int32_t info = 0;
    OleCheck(FPlugin->lpVtbl->GetInfo(FPlugin.Get(), &info));
    OleCheck(FPlugin->lpVtbl->SetHost(FPlugin.Get(), &FHost->Req));

    *FUserInfo = UserInfo;
    // The brief carries 32-bit addresses into FUserInfo, not copies of the id and name. They must
    // therefore point into the low record filled just above and never into the caller's UserInfo;
    // only Value9 is passed by value.
    TPluginUserBrief brief{};
    brief.UserId = LowAddress(reinterpret_cast<const uint8_t *>(FUserInfo.get()) + offsetof(TPluginUserInfo, UserId));
    brief.NickName = LowAddress(FUserInfo->NickName);
    brief.Value9 = FUserInfo->Value9;
    std::string caption = Caption; // zero-terminated for the plug-in
    OleCheck(FPlugin->lpVtbl->Initialize(FPlugin.Get(), int64_t(Key), caption.c_str(), brief, UC_CONTRACT_VERSION));
}

void TPlugin::ReleasePlugin()
{
    // Moved out of the member first, so that anything run by the plug-in's final Release finds
    // FPlugin empty and cannot release it twice. The windows go after the release, which leaves
    // the plug-in the chance to close its own.
    TComPtr<IUCOpenInterface> plugin = std::move(FPlugin);
    plugin.Reset();
    FWindows->DestroyAll();
}

void TPlugin::UnloadPlugin()
{
    VCL_ASSERT(vcl::IsMainThread());
    if (!FPlugin)
        return;
    // For example, a plug-in calls RequestClose and the sink answers with UnloadPlugin: the depth
    // is then 1, and releasing at once could destroy the object whose code is still on the stack.
    if (FCallDepth > 0) {
        // The plug-in is still inside its own call: release it once that has
        // returned, from the main thread's queue.
        auto plugin = std::make_shared<TComPtr<IUCOpenInterface>>(std::move(FPlugin));
        // Leaves the member empty, so IsLoaded answers false and SendData does nothing from here
        // on, although the release is still to come.
        FPlugin.Reset();
        // The closure holds only the interface and not this, as the TPlugin may be destroyed
        // before the queue runs.
        vcl::TThread::ForceQueue(nullptr, [plugin] { plugin->Reset(); });
        return;
    }
    ReleasePlugin();
}

// All commands below go through here, so they too do nothing while no plug-in is loaded and raise
// when the plug-in reports a failure.
void TPlugin::SendData(int32_t Len, const void *Data)
{
    if (!FPlugin)
        return;
    // The plug-in may release itself through a callback meanwhile: hold it.
    TComPtr<IUCOpenInterface> plugin = FPlugin;
    OleCheck(plugin->lpVtbl->SendData(plugin.Get(), Len, Data));
}

void TPlugin::SendUserList(int Count, const TPluginUserInfo *Records)
{
    // A negative count or a null array still sends a command, a list of zero records with a length
    // of 5 bytes.
    if (Count < 0 || !Records)
        Count = 0;
    if (Count > UC_MAX_USER_LIST) {
        LogRefused(vcl::Format("user list of %d clamped to %d", Count, UC_MAX_USER_LIST));
        Count = UC_MAX_USER_LIST;
    }
    // Layout: the command byte at 0, the count at 1 to 4, the records from 5. The buffer always
    // has room for the largest list, zeroed, but the length sent covers only the records in use:
    // two records give 5 + 2 * sizeof(TPluginUserInfo).
    std::vector<uint8_t> buf(5 + size_t(UC_MAX_USER_LIST) * sizeof(TPluginUserInfo), 0);
    buf[0] = UC_CMD_USER_LIST;
    PutU32(&buf[1], uint32_t(Count));
    if (Count > 0)
        std::memcpy(&buf[5], Records, size_t(Count) * sizeof(TPluginUserInfo));
    SendData(int32_t(5 + Count * sizeof(TPluginUserInfo)), buf.data());
}

void TPlugin::SendRemoveUser(int64_t UserId)
{
    // One command byte and the 8 bytes of the id make 9.
    uint8_t buf[9] = {UC_CMD_USER_REMOVED};
    PutI64(&buf[1], UserId);
    SendData(sizeof buf, buf);
}

void TPlugin::SendRushLevel(int32_t MatchValue, int32_t LevelId)
{
    // One command byte, then the match value at 1 to 4 and the level id at 5 to 8.
    uint8_t buf[9] = {UC_CMD_RUSH_LEVEL};
    PutU32(&buf[1], uint32_t(MatchValue));
    PutU32(&buf[5], uint32_t(LevelId));
    SendData(sizeof buf, buf);
}

// ---------------------------------------------------------------- shared handlers

namespace plugin_host {

// The text goes from GBK to wide characters, through the filter and back, so its length in bytes
// can change. With TextLen 10, a result of 12 bytes is cut to 10, while one of 6 is copied whole
// and reported as 6.
void FilterText(const char *Text, int32_t TextLen, char *OutBuf, int32_t *OutLen)
{
    if (TextLen < 0)
        TextLen = 0;
    vcl::WideString result;
    const vcl::WideString wide = vcl::GbkToWide(std::string(Text ? Text : "", size_t(TextLen)));
    // Without the filter module the text passes through unfiltered instead of failing.
    if (FilterWordModule)
        FilterWordModule->FilterText(wide, result);
    else
        result = wide;
    const std::string narrow = vcl::WideToGbk(result);
    // Never more than the plug-in gave: that is the room its buffer has.
    const int32_t count = int32_t(std::min<size_t>(narrow.size(), size_t(TextLen)));
    *OutLen = count;
    // An empty text may come with a null OutBuf, so nothing is copied then; OutLen has been set to
    // 0 already.
    if (TextLen >= 1 && count >= 1)
        std::memcpy(OutBuf, narrow.data(), size_t(count));
}

void GetHallPath(char *Buf)
{
    const std::string path = zu::GetAppDir();
    // Tested before the first byte is written. A path of exactly UC_MAX_PATH - 1 bytes still fits
    // and leaves one byte of the buffer untouched. Raised inside a callback, the exception reaches
    // the plug-in as GH_E_UNEXPECTED.
    if (path.size() > UC_MAX_PATH - 1)
        throw vcl::Exception("program folder longer than a path may be");
    std::memcpy(Buf, path.data(), path.size());
}

void GetFaceImageList(uint32_t *Out)
{
    *Out = SysDataModule && SysDataModule->UserBigFaceImageList ? SysDataModule->UserBigFaceImageList->Handle() : 0;
}

} // namespace plugin_host

// ---------------------------------------------------------------- installation

std::string GetGamesDir()
{
    // Relies on GetAppDir ending in a backslash. The result is a Windows-style path, which
    // LoadPlugin puts through win::ResolvePath before it serves as the policy's folder.
    return zu::GetAppDir() + "Games\\";
}

// The tests run from the cheapest to the one that reads the library, and the first that fails
// answers false. A malformed id also gives false here, where LoadPlugin would raise.
bool IsPluginInstalled(const std::string &CLSID)
{
    GUID clsid;
    if (!TryStringToGUID(CLSID, clsid))
        return false;
    if (!win::GetRegistry()->KeyExists(win::HKEY_CLASSES_ROOT, "\\CLSID\\" + CLSID))
        return false;
    const std::string library = zu::GetComServerPath(CLSID);
    if (library.empty() || !win::FileExists(library))
        return false;
    std::map<std::string, std::string> version;
    if (!ReadVersionInfo(win::ResolvePath(library), version))
        return false;
    auto comments = version.find("Comments");
    // The id is compared as text, byte for byte, so braces and letter case must match those of
    // CLSID. FileVersion only has to be present; its value is not looked at.
    return comments != version.end() && comments->second == CLSID && version.count("FileVersion") != 0;
}

void FillPluginUserInfo(const zu::TCardUserInfo &User, TPluginUserInfo &Info)
{
    // Clears the padding as well, so no stray memory reaches the plug-in when the record is sent
    // as raw bytes.
    std::memset(&Info, 0, sizeof Info);
    const zu::TBaseUserInfo &b = User.BaseUserInfo;
    Info.Chair = uint8_t(User.Chair);
    Info.One = 1;
    // Goes through a signed 32-bit value before widening, so an id with the top bit set turns
    // negative: 0xFFFFFFFF becomes -1.
    Info.UserId = int64_t(int32_t(b.UserId));
    PutText(Info.UserName, sizeof Info.UserName, b.UserName);
    // A nickname of blanks only counts as none, and the user name is shown in its place.
    PutText(Info.NickName, sizeof Info.NickName, vcl::Trim(b.NickName).empty() ? b.UserName : b.NickName);
    Info.Value4 = b.Value4;
    Info.Value5 = b.Value5;
    Info.Level = b.Level;
    PutText(Info.LevelTitle, sizeof Info.LevelTitle, b.LevelTitle);
    Info.FaceId = b.FaceId;
    Info.Value9 = b.Value9;
    Info.Experience = b.Experience;
    Info.Value11 = b.Value11;
    Info.GameBeans = b.GameBeans;
    Info.Coins = b.Coins;
    Info.Value14 = b.Value14;
    Info.Score = User.Score;
    Info.Wins = User.Wins;
    Info.Losses = User.Losses;
    Info.Draws = User.Draws;
    Info.Escapes = User.Escapes;
    Info.Drops = User.Drops;
    Info.VIPLevel = uint8_t(User.VIPInfo.VIPLevel);
    PutText(Info.VIPText, sizeof Info.VIPText, User.VIPInfo.Value2);
    Info.VIPIconIndex = User.VIPInfo.VIPIconIndex;
    Info.VIPValue4 = User.VIPInfo.Value4;
    // The expiry is copied as raw bytes, so a change of size on either side has to stop the build.
    static_assert(sizeof(User.VIPInfo.Expiry) == sizeof(Info.VIPExpiry));
    std::memcpy(Info.VIPExpiry, &User.VIPInfo.Expiry, sizeof Info.VIPExpiry);
    Info.Zero = 0;
    // The same constant that LoadPlugin passes to Initialize, so the record and the call state one
    // contract version.
    Info.Version = UC_CONTRACT_VERSION;
}
