#include "vcl/Clipbrd.h"

#include <cstring>
#include <memory>

using namespace win;

namespace vcl {

TClipboard::~TClipboard()
{
    if (FOpenRefCount > 0)
        CloseClipboard();
}

void TClipboard::Open()
{
    if (FOpenRefCount == 0) {
        if (!OpenClipboard(nullptr))
            throw EClipboardException("Cannot open clipboard");
        FEmptied = false;
    }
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
        SetAsHandle(Format, mem);
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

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
            r.assign(p, strnlen(p, GlobalSize(mem)));
            GlobalUnlock(mem);
        }
    }
    Close();
    return r;
}

void TClipboard::SetAsText(const std::string &Value)
{
    SetBuffer(CF_TEXT, Value.c_str(), Value.size() + 1);
}

int TClipboard::GetTextBuf(char *Buffer, int BufSize)
{
    if (!Buffer || BufSize <= 0)
        return 0;
    std::string t = AsText();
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
    static std::unique_ptr<TClipboard> instance = std::make_unique<TClipboard>();
    return instance.get();
}

} // namespace vcl
