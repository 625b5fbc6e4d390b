/*
 * Keeps one clipboard for the process in memory: a table of byte blocks named by ids, and a map
 * from format to the block held for it. A thread opens the clipboard, which first takes in text or
 * a picture from the linked system clipboard, then empties, fills or reads it, and closing passes
 * a change on to the link. Two mutexes guard the two tables; clipboard calls take the block mutex
 * while holding the clipboard mutex, never the reverse, and that order must be kept to avoid
 * deadlock. Link callbacks run with neither held.
 */
#include "win/WinClipboard.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace win {

namespace {

// Bytes is sized once, in GlobalAlloc, and map nodes do not move, so a pointer from GlobalLock
// holds until GlobalFree erases the block.
struct TBlock
{
    std::vector<char> Bytes;
    int Locks = 0;
};

std::mutex GlobalMutex;
std::map<uintptr_t, TBlock> Blocks;
// Starts at 1 so that no id converts to the null handle.
uintptr_t NextBlock = 1;

// Clipboard state (one per process).
std::mutex ClipMutex;
std::map<UINT, HGLOBAL> Data;
bool IsOpen = false;
// Means something only while IsOpen is true.
std::thread::id Opener;
HWND OpenWindow = nullptr;
// Set by EmptyClipboard from the opening window; null again once content from the link has
// replaced the data.
HWND Owner = nullptr;
bool Changed = false; // emptied since it was opened: the desktop gets the text on closing
TClipboardLink Link;  // guarded by ClipMutex

// Blocks above this size are refused, as an allocation that cannot be met.
constexpr size_t MaxBlock = size_t(1) << 30;

// The caller must hold ClipMutex.
bool OpenedByMe()
{
    return IsOpen && Opener == std::this_thread::get_id();
}

bool BlockExists(HGLOBAL Mem)
{
    std::lock_guard<std::mutex> g(GlobalMutex);
    return Blocks.count(reinterpret_cast<uintptr_t>(Mem)) != 0;
}

// The caller must hold ClipMutex; GlobalFree takes the block mutex for each block in turn.
void FreeAllData()
{
    for (auto &kv : Data)
        GlobalFree(kv.second);
    Data.clear();
}

// Reads a little-endian number from its highest byte down: 28 00 00 00 gives 40. Up to four bytes
// fit the result.
uint32_t Le(const uint8_t *P, int Bytes)
{
    uint32_t v = 0;
    for (int i = Bytes - 1; i >= 0; --i)
        v = (v << 8) | P[i];
    return v;
}

// A block holding a copy of the bytes (null when it cannot be made).
HGLOBAL BlockOf(const char *Bytes, size_t Size)
{
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, Size);
    void *p = mem ? GlobalLock(mem) : nullptr;
    if (!p) {
        if (mem)
            GlobalFree(mem);
        return nullptr;
    }
    // An empty block is valid, but Bytes may then be null, so nothing is copied.
    if (Size)
        std::memcpy(p, Bytes, Size);
    GlobalUnlock(mem);
    return mem;
}

constexpr size_t BmpFileHeader = 14;

// The BMP file of a packed DIB: the file header in front, its pixel offset
// past the info header, colour table and bit-field masks. Empty when the
// block is too short to hold an info header.
std::string BmpOfDib(const std::string &Dib)
{
    if (Dib.size() < 12)
        return std::string();
    const auto *p = reinterpret_cast<const uint8_t *>(Dib.data());
    const uint32_t header = Le(p, 4);
    const bool core = header == 12;
    // The header length comes from the data, so it is checked first: the fields read below reach
    // byte 35 of an info header, or byte 11 of a core one.
    if (header > Dib.size() || (!core && (header < 40 || Dib.size() < 40)))
        return std::string();
    const uint32_t bits = core ? Le(p + 10, 2) : Le(p + 14, 2);
    const uint32_t used = core ? 0 : Le(p + 32, 4);
    // With no colour count given, up to 8 bits per pixel mean a full table. 8 bits give 256
    // entries of 4 bytes, so the pixels start at 14 + 40 + 1024 = 1078; 24 bits give none, so 54.
    // The 64-bit type keeps a huge count from wrapping.
    uint64_t table = used ? used : (bits <= 8 ? (1u << bits) : 0);
    table *= core ? 3 : 4;
    if (!core && header == 40 && Le(p + 16, 4) == 3)
        table += 12; // BI_BITFIELDS: three masks follow the header
    const uint64_t offset = BmpFileHeader + header + table;
    const uint64_t size = BmpFileHeader + Dib.size();
    if (size > 0xFFFFFFFFu)
        return std::string();
    std::string f = "BM";
    // Size, a reserved zero and the pixel offset, four little-endian bytes each, make 14 bytes
    // with "BM". The offset is capped at the file's end.
    for (uint64_t v : {size, uint64_t(0), std::min<uint64_t>(offset, size)})
        for (int i = 0; i < 4; ++i)
            f += char((v >> (8 * i)) & 0xFF);
    return f + Dib;
}

// The bytes of the clipboard's block of the format (empty when none).
std::string BytesOf(UINT Format)
{
    // The caller must hold ClipMutex, since the map is searched and its block read.
    auto it = Data.find(Format);
    std::string r;
    if (it == Data.end())
        return r;
    if (const char *p = static_cast<const char *>(GlobalLock(it->second))) {
        r.assign(p, GlobalSize(it->second));
        GlobalUnlock(it->second);
    }
    return r;
}

} // namespace

HGLOBAL GlobalAlloc(UINT, size_t Bytes)
{
    // The flags are ignored: each block is zero-filled, whatever was asked for.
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
    // An unknown handle and a block that is not locked answer FALSE, just as the last unlock does.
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
    std::function<bool(std::string &)> fetch, fetchBitmap;
    {
        std::lock_guard<std::mutex> g(ClipMutex);
        // The thread that has it open may open it again; the new window replaces the old one, and
        // a single close ends it.
        if (IsOpen && Opener != std::this_thread::get_id())
            return FALSE;
        IsOpen = true;
        Opener = std::this_thread::get_id();
        OpenWindow = NewOwner;
        // The callbacks are copied and run after the mutex is released, so one that calls back
        // into the clipboard does not deadlock.
        fetch = Link.Fetch;
        fetchBitmap = Link.FetchBitmap;
    }
    // another program's text, or else its picture, replaces what the
    // clipboard held
    std::string text, bmp;
    // When the block cannot be made, the old content stays. Changed is not set here, so content
    // taken in is not published back on closing.
    if (fetch && fetch(text)) {
        text.push_back('\0');
        if (HGLOBAL mem = BlockOf(text.data(), text.size())) {
            std::lock_guard<std::mutex> g(ClipMutex);
            FreeAllData();
            Data[CF_TEXT] = mem;
            Owner = nullptr;
        }
    } else if (fetchBitmap && fetchBitmap(bmp) && bmp.size() > BmpFileHeader && bmp.compare(0, 2, "BM") == 0) {
        // The file header is dropped, leaving the packed DIB. Each format gets a block of its own
        // because each entry of Data is freed separately.
        HGLOBAL bitmap = BlockOf(bmp.data() + BmpFileHeader, bmp.size() - BmpFileHeader);
        HGLOBAL dib = BlockOf(bmp.data() + BmpFileHeader, bmp.size() - BmpFileHeader);
        if (bitmap && dib) {
            std::lock_guard<std::mutex> g(ClipMutex);
            FreeAllData();
            Data[CF_BITMAP] = bitmap;
            Data[CF_DIB] = dib;
            Owner = nullptr;
        } else {
            for (HGLOBAL h : {bitmap, dib})
                if (h)
                    GlobalFree(h);
        }
    }
    return TRUE;
}

BOOL CloseClipboard()
{
    std::function<void(const std::string &)> publish, publishBitmap;
    std::string text, bmp;
    {
        std::lock_guard<std::mutex> g(ClipMutex);
        if (!OpenedByMe())
            return FALSE;
        IsOpen = false;
        OpenWindow = nullptr;
        // Without a picture BytesOf gives no bytes and BmpOfDib an empty string, which tells the
        // link that the change put none.
        if (Changed && Link.PublishBitmap) {
            publishBitmap = Link.PublishBitmap;
            bmp = BmpOfDib(BytesOf(Data.count(CF_DIB) ? CF_DIB : CF_BITMAP));
        }
        if (Changed && Link.Publish && Data.count(CF_TEXT)) {
            publish = Link.Publish;
            text = BytesOf(CF_TEXT);
            // Cuts at the first zero byte, so the three bytes of "ab" and its zero go out as "ab".
            text.resize(strnlen(text.data(), text.size()));
        }
        Changed = false;
    }
    if (publishBitmap)
        publishBitmap(bmp);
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
    // On failure the block still belongs to the caller, who has to free it.
    if (!OpenedByMe() || !BlockExists(Mem))
        return nullptr;
    auto it = Data.find(Format);
    // Setting the same block again must not free it, or the map would keep a dead handle.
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
            // The clipboard did not take the block, so it is freed here.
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
        // Copied before closing, because afterwards another thread may open the clipboard and free
        // the block.
        Gbk.assign(p, strnlen(p, n));
        GlobalUnlock(mem);
        ok = true;
    }
    CloseClipboard();
    return ok;
}

void ResetClipboard()
{
    // Only the blocks the clipboard holds are freed; the link and the callers' own blocks stay.
    std::lock_guard<std::mutex> g(ClipMutex);
    FreeAllData();
    IsOpen = false;
    Opener = {};
    OpenWindow = nullptr;
    Owner = nullptr;
    Changed = false;
}

} // namespace win
