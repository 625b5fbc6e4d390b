// The clipboard: one per process, held in memory (the headless presenter has
// no system clipboard behind it). As on the platform, a window opens it,
// EmptyClipboard makes that window its owner, SetClipboardData hands it a
// movable memory block that it owns from then on, GetClipboardData lends the
// block it holds, and CloseClipboard lets the other threads in. CF_TEXT is
// GBK text ending in a zero byte.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "win/WinUser.h"

namespace win {

// Memory blocks handed to and read from the clipboard.
struct HGLOBAL__;
using HGLOBAL = HGLOBAL__ *; // an id, never an address; never reused
using HANDLE = HGLOBAL;
enum : UINT { GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040, GHND = 0x0042 };
HGLOBAL GlobalAlloc(UINT Flags, size_t Bytes); // null when Bytes is too large
// The block's bytes (null for an unknown handle); each lock needs an unlock.
void *GlobalLock(HGLOBAL Mem);
BOOL GlobalUnlock(HGLOBAL Mem); // TRUE while the block stays locked
size_t GlobalSize(HGLOBAL Mem);
HGLOBAL GlobalFree(HGLOBAL Mem); // null on success, else Mem
size_t LiveGlobalCount();        // blocks alive (leak checks)

// CF_BITMAP and CF_DIB both hold a packed DIB (header, colour table, rows)
// in a block: bitmaps have no handles of their own here.
enum : UINT { CF_TEXT = 1, CF_BITMAP = 2, CF_OEMTEXT = 7, CF_DIB = 8, CF_UNICODETEXT = 13 };

// Fails while another thread has the clipboard open.
BOOL OpenClipboard(HWND NewOwner);
BOOL CloseClipboard();
// Frees what the clipboard holds; the opening window becomes its owner.
// Fails unless the calling thread has the clipboard open.
BOOL EmptyClipboard();
// Takes ownership of Mem (a previous block of the format is freed); fails,
// leaving Mem to the caller, unless the calling thread has it open.
HANDLE SetClipboardData(UINT Format, HANDLE Mem);
// The block of the format (owned by the clipboard), null when none or when
// the calling thread has not opened the clipboard.
HANDLE GetClipboardData(UINT Format);
BOOL IsClipboardFormatAvailable(UINT Format);
int CountClipboardFormats();
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();

// Convenience for code of ours: the whole open/empty/set/close round for
// CF_TEXT, and reading it back (empty when none or when it cannot be opened).
bool SetClipboardText(HWND Owner, const std::string &Gbk);
bool GetClipboardText(HWND Owner, std::string &Gbk);

// The system clipboard behind this one (the on-screen presenter links it).
// Publish gets the text when a window of ours has put CF_TEXT on the
// clipboard and closed it; Fetch answers the desktop's text when another
// program holds the system clipboard (false when we do or none is there),
// and OpenClipboard takes that text in as CF_TEXT. Text is GBK on both
// sides; the link converts. Pictures travel as BMP files: PublishBitmap gets,
// before Publish, at every change that closes, the picture put on as CF_DIB
// or CF_BITMAP (empty when the change put none); FetchBitmap answers another
// program's picture when it has no text, taken in as CF_BITMAP and CF_DIB.
// An empty link removes it.
struct TClipboardLink
{
    std::function<void(const std::string &Gbk)> Publish;
    std::function<bool(std::string &Gbk)> Fetch;
    std::function<void(const std::string &Bmp)> PublishBitmap;
    std::function<bool(std::string &Bmp)> FetchBitmap;
};
void SetClipboardLink(TClipboardLink Link);

// Test support: empties the clipboard and forgets who had it open.
void ResetClipboard();

} // namespace win
