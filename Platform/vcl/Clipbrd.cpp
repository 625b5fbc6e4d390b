/*
 * Wraps the win clipboard calls in an object that graphics, pictures and text are copied to and
 * from. Opens nest: a reference count lets methods call one another while the system clipboard is
 * opened and closed only at the outermost level. Writes end in SetAsHandle, which empties the
 * clipboard at most once per outermost open, so several formats set inside one Open/Close pair
 * stay side by side. Each successful Open needs its own Close, including when an exception passes
 * through.
 */
#include "vcl/Clipbrd.h"

#include <cstring>
#include <memory>
#include <utility>

using namespace win;

namespace vcl {

TClipboard::~TClipboard()
{
    // However deep the count is, the system clipboard was opened once, so one close is enough.
    if (FOpenRefCount > 0)
        CloseClipboard();
}

void TClipboard::Open()
{
    if (FOpenRefCount == 0) {
        if (!OpenClipboard(nullptr))
            throw EClipboardException("Cannot open clipboard");
        // Reset only by the outermost open; a nested open must keep the flag, or the next format
        // set would wipe the one before it.
        FEmptied = false;
    }
    // Counted only after the open succeeded, so a raising Open must not be paired with Close.
    ++FOpenRefCount;
}

void TClipboard::Close()
{
    if (FOpenRefCount == 0)
        return;
    if (--FOpenRefCount == 0)
        CloseClipboard();
}

void TClipboard::Clear()
{
    Open();
    EmptyClipboard();
    // Inside an outer Open, this spares a later SetAsHandle from emptying again.
    FEmptied = true;
    Close();
}

bool TClipboard::HasFormat(UINT Format) const
{
    return IsClipboardFormatAvailable(Format) != FALSE;
}

int TClipboard::FormatCount() const
{
    return CountClipboardFormats();
}

void TClipboard::SetBuffer(UINT Format, const void *Data, size_t Size)
{
    Open();
    try {
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, Size);
        void *p = mem ? GlobalLock(mem) : nullptr;
        if (!p) {
            if (mem)
                GlobalFree(mem);
            throw EOutOfMemory("Out of memory");
        }
        if (Size)
            std::memcpy(p, Data, Size);
        GlobalUnlock(mem);
        // From here the block belongs to SetAsHandle, which frees it if placing it fails, so the
        // handler below only closes.
        SetAsHandle(Format, mem);
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

// Takes over Value: once placed, the block belongs to the clipboard and the caller must not free
// it.
void TClipboard::SetAsHandle(UINT Format, HANDLE Value)
{
    Open();
    // one change empties the clipboard once, even when nested
    if (!FEmptied) {
        EmptyClipboard();
        FEmptied = true;
    }
    bool ok = SetClipboardData(Format, Value) != nullptr;
    Close();
    if (!ok) {
        GlobalFree(Value);
        throw EClipboardException("Cannot set clipboard data");
    }
}

void TClipboard::Assign(TPersistent *Source)
{
    TGraphic *graphic = dynamic_cast<TGraphic *>(Source);
    // A picture stands for the graphic it holds; if that is null, the source goes to the inherited
    // Assign like any unsupported type.
    if (auto *picture = dynamic_cast<TPicture *>(Source))
        graphic = picture->Graphic();
    if (!graphic) {
        TPersistent::Assign(Source);
        return;
    }
    // Made before the clipboard is opened: a graphic that has no clipboard
    // form raises with the clipboard as it was.
    UINT format = 0;
    HANDLE data = nullptr;
    graphic->SaveToClipboardFormat(format, data);
    HANDLE dib = nullptr;
    if (format == CF_BITMAP) {
        // The same packed DIB under CF_DIB, for readers that ask for that.
        const size_t size = GlobalSize(data);
        dib = GlobalAlloc(GMEM_MOVEABLE, size);
        void *to = dib ? GlobalLock(dib) : nullptr;
        const void *from = to ? GlobalLock(data) : nullptr;
        if (from) {
            std::memcpy(to, from, size);
            GlobalUnlock(data);
        }
        if (to)
            GlobalUnlock(dib);
        // The second copy is optional: if it can't be allocated or locked, it is dropped and
        // CF_BITMAP is still placed alone.
        if (!from && dib) {
            GlobalFree(dib);
            dib = nullptr;
        }
    }
    // SetAsHandle frees a block it could not place; the rest is freed here.
    bool opened = false;
    try {
        Open();
        opened = true;
        // The exchange nulls the local before the call, so the handler can't free a block
        // SetAsHandle has already taken or freed.
        SetAsHandle(format, std::exchange(data, nullptr));
        if (dib)
            SetAsHandle(CF_DIB, std::exchange(dib, nullptr));
    } catch (...) {
        for (HANDLE h : {data, dib})
            if (h)
                GlobalFree(h);
        // Close only if this call's own Open succeeded, or an outer caller's count would be
        // lowered.
        if (opened)
            Close();
        throw;
    }
    Close();
}

void TClipboard::AssignTo(TPersistent *Dest)
{
    auto *picture = dynamic_cast<TPicture *>(Dest);
    auto *bitmap = dynamic_cast<TBitmap *>(Dest);
    if (!picture && !bitmap) {
        TPersistent::AssignTo(Dest);
        return;
    }
    Open();
    try {
        // CF_BITMAP wins when both are present; with neither, the CF_DIB request yields null and
        // raises below.
        const UINT format = IsClipboardFormatAvailable(CF_BITMAP) ? CF_BITMAP : CF_DIB;
        HANDLE data = GetClipboardData(format);
        if (!data)
            throw EInvalidGraphic("Unsupported clipboard format");
        if (picture) {
            // Loaded aside: a broken block leaves the picture as it was.
            auto b = std::make_unique<TBitmap>();
            b->LoadFromClipboardFormat(format, data);
            picture->TakeGraphic(std::move(b));
        } else {
            bitmap->LoadFromClipboardFormat(format, data);
        }
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

HANDLE TClipboard::GetAsHandle(UINT Format)
{
    Open();
    HANDLE h = GetClipboardData(Format);
    Close();
    return h;
}

std::string TClipboard::AsText()
{
    std::string r;
    Open();
    if (HGLOBAL mem = GetClipboardData(CF_TEXT)) {
        if (const char *p = static_cast<const char *>(GlobalLock(mem))) {
            // The block's size bounds the search, so text without a terminating null is not read
            // past its end.
            r.assign(p, strnlen(p, GlobalSize(mem)));
            GlobalUnlock(mem);
        }
    }
    Close();
    return r;
}

void TClipboard::SetAsText(const std::string &Value)
{
    // The extra byte stores the terminating null: "abc" takes a block of 4 bytes.
    SetBuffer(CF_TEXT, Value.c_str(), Value.size() + 1);
}

int TClipboard::GetTextBuf(char *Buffer, int BufSize)
{
    if (!Buffer || BufSize <= 0)
        return 0;
    std::string t = AsText();
    // One byte is kept for the null: with BufSize 5, "Hello!" gives "Hell" and returns 4.
    size_t n = std::min(t.size(), static_cast<size_t>(BufSize - 1));
    std::memcpy(Buffer, t.data(), n);
    Buffer[n] = 0;
    return static_cast<int>(n);
}

void TClipboard::SetTextBuf(const char *Buffer)
{
    SetAsText(Buffer ? Buffer : "");
}

TClipboard *Clipboard()
{
    // Created on the first call and kept until program exit; callers must not delete the pointer.
    static std::unique_ptr<TClipboard> instance = std::make_unique<TClipboard>();
    return instance.get();
}

} // namespace vcl
