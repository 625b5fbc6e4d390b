#include "win/WinClipboard.h"

#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace win {

namespace {

struct TBlock
{
    std::vector<char> Bytes;
    int Locks = 0;
};

std::mutex GlobalMutex;
std::map<uintptr_t, TBlock> Blocks;
uintptr_t NextBlock = 1;

// Clipboard state (one per process).
std::mutex ClipMutex;
std::map<UINT, HGLOBAL> Data;
bool IsOpen = false;
std::thread::id Opener;
HWND OpenWindow = nullptr;
HWND Owner = nullptr;
bool Changed = false; // emptied since it was opened: the desktop gets the text on closing
TClipboardLink Link;  // guarded by ClipMutex

// Blocks above this size are refused, as an allocation that cannot be met.
constexpr size_t MaxBlock = size_t(1) << 30;

bool OpenedByMe()
{
    return IsOpen && Opener == std::this_thread::get_id();
}

bool BlockExists(HGLOBAL Mem)
{
    std::lock_guard<std::mutex> g(GlobalMutex);
    return Blocks.count(reinterpret_cast<uintptr_t>(Mem)) != 0;
}

void FreeAllData()
{
    for (auto &kv : Data)
        GlobalFree(kv.second);
    Data.clear();
}

} // namespace

HGLOBAL GlobalAlloc(UINT, size_t Bytes)
{
    if (Bytes > MaxBlock)
        return nullptr;
    std::lock_guard<std::mutex> g(GlobalMutex);
    uintptr_t id = NextBlock++;
    Blocks[id].Bytes.assign(Bytes, 0);
    return reinterpret_cast<HGLOBAL>(id);
}

void *GlobalLock(HGLOBAL Mem)
{
    std::lock_guard<std::mutex> g(GlobalMutex);
    auto it = Blocks.find(reinterpret_cast<uintptr_t>(Mem));
    if (it == Blocks.end())
        return nullptr;
    ++it->second.Locks;
    // a zero-sized block still gives a valid (empty) pointer
    static char empty = 0;
    return it->second.Bytes.empty() ? &empty : it->second.Bytes.data();
}

BOOL GlobalUnlock(HGLOBAL Mem)
{
    std::lock_guard<std::mutex> g(GlobalMutex);
    auto it = Blocks.find(reinterpret_cast<uintptr_t>(Mem));
    if (it == Blocks.end() || it->second.Locks == 0)
        return FALSE;
    return --it->second.Locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL Mem)
{
    std::lock_guard<std::mutex> g(GlobalMutex);
    auto it = Blocks.find(reinterpret_cast<uintptr_t>(Mem));
    return it == Blocks.end() ? 0 : it->second.Bytes.size();
}

HGLOBAL GlobalFree(HGLOBAL Mem)
{
    std::lock_guard<std::mutex> g(GlobalMutex);
    auto it = Blocks.find(reinterpret_cast<uintptr_t>(Mem));
    if (it == Blocks.end())
        return Mem;
    Blocks.erase(it);
    return nullptr;
}

size_t LiveGlobalCount()
{
    std::lock_guard<std::mutex> g(GlobalMutex);
    return Blocks.size();
}

BOOL OpenClipboard(HWND NewOwner)
{
    std::function<bool(std::string &)> fetch;
    {
        std::lock_guard<std::mutex> g(ClipMutex);
        if (IsOpen && Opener != std::this_thread::get_id())
            return FALSE;
        IsOpen = true;
        Opener = std::this_thread::get_id();
        OpenWindow = NewOwner;
        fetch = Link.Fetch;
    }
    // another program's text replaces what the clipboard held
    std::string text;
    if (fetch && fetch(text)) {
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        if (char *p = mem ? static_cast<char *>(GlobalLock(mem)) : nullptr) {
            std::memcpy(p, text.data(), text.size());
            p[text.size()] = 0;
            GlobalUnlock(mem);
            std::lock_guard<std::mutex> g(ClipMutex);
            FreeAllData();
            Data[CF_TEXT] = mem;
            Owner = nullptr;
        }
    }
    return TRUE;
}

BOOL CloseClipboard()
{
    std::function<void(const std::string &)> publish;
    std::string text;
    {
        std::lock_guard<std::mutex> g(ClipMutex);
        if (!OpenedByMe())
            return FALSE;
        IsOpen = false;
        OpenWindow = nullptr;
        auto it = Data.find(CF_TEXT);
        if (Changed && Link.Publish && it != Data.end()) {
            publish = Link.Publish;
            if (const char *p = static_cast<const char *>(GlobalLock(it->second))) {
                text.assign(p, strnlen(p, GlobalSize(it->second)));
                GlobalUnlock(it->second);
            }
        }
        Changed = false;
    }
    if (publish)
        publish(text);
    return TRUE;
}

void SetClipboardLink(TClipboardLink NewLink)
{
    std::lock_guard<std::mutex> g(ClipMutex);
    Link = std::move(NewLink);
}

BOOL EmptyClipboard()
{
    std::lock_guard<std::mutex> g(ClipMutex);
    if (!OpenedByMe())
        return FALSE;
    FreeAllData();
    Owner = OpenWindow;
    Changed = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT Format, HANDLE Mem)
{
    std::lock_guard<std::mutex> g(ClipMutex);
    if (!OpenedByMe() || !BlockExists(Mem))
        return nullptr;
    auto it = Data.find(Format);
    if (it != Data.end() && it->second != Mem)
        GlobalFree(it->second);
    Data[Format] = Mem;
    return Mem;
}

HANDLE GetClipboardData(UINT Format)
{
    std::lock_guard<std::mutex> g(ClipMutex);
    if (!OpenedByMe())
        return nullptr;
    auto it = Data.find(Format);
    return it == Data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT Format)
{
    std::lock_guard<std::mutex> g(ClipMutex);
    return Data.count(Format) ? TRUE : FALSE;
}

int CountClipboardFormats()
{
    std::lock_guard<std::mutex> g(ClipMutex);
    return static_cast<int>(Data.size());
}

HWND GetClipboardOwner()
{
    std::lock_guard<std::mutex> g(ClipMutex);
    return Owner;
}

HWND GetOpenClipboardWindow()
{
    std::lock_guard<std::mutex> g(ClipMutex);
    return IsOpen ? OpenWindow : nullptr;
}

bool SetClipboardText(HWND Wnd, const std::string &Gbk)
{
    if (!OpenClipboard(Wnd))
        return false;
    bool ok = false;
    if (EmptyClipboard()) {
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, Gbk.size() + 1);
        if (char *p = mem ? static_cast<char *>(GlobalLock(mem)) : nullptr) {
            std::memcpy(p, Gbk.data(), Gbk.size());
            p[Gbk.size()] = 0;
            GlobalUnlock(mem);
            ok = SetClipboardData(CF_TEXT, mem) != nullptr;
            if (!ok)
                GlobalFree(mem);
        }
    }
    CloseClipboard();
    return ok;
}

bool GetClipboardText(HWND Wnd, std::string &Gbk)
{
    Gbk.clear();
    if (!OpenClipboard(Wnd))
        return false;
    HGLOBAL mem = GetClipboardData(CF_TEXT);
    bool ok = false;
    if (const char *p = mem ? static_cast<const char *>(GlobalLock(mem)) : nullptr) {
        // the text ends at its zero byte or at the block's end
        size_t n = GlobalSize(mem);
        Gbk.assign(p, strnlen(p, n));
        GlobalUnlock(mem);
        ok = true;
    }
    CloseClipboard();
    return ok;
}

void ResetClipboard()
{
    std::lock_guard<std::mutex> g(ClipMutex);
    FreeAllData();
    IsOpen = false;
    Opener = {};
    OpenWindow = nullptr;
    Owner = nullptr;
    Changed = false;
}

} // namespace win
