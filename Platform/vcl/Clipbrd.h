// The class library's clipboard object over the platform clipboard
// (win/WinClipboard.h): text and pictures in and out, format queries, and
// nested Open/Close so that several calls make one clipboard change.
#pragma once

#include <string>

#include "vcl/Component.h"
#include "vcl/Graphics.h"
#include "vcl/SysUtils.h"
#include "win/WinClipboard.h"

namespace vcl {

VCL_DECLARE_EXCEPTION(EClipboardException, Exception);

class TClipboard : public TPersistent
{
public:
    ~TClipboard() override;
    VCL_CLASS(TClipboard)
    // Opens the clipboard (nested calls count); raises EClipboardException
    // "Cannot open clipboard" when another thread holds it.
    void Open();
    void Close();
    void Clear();
    bool HasFormat(win::UINT Format) const;
    int FormatCount() const;
    // CF_TEXT; empty when the clipboard holds no text.
    std::string AsText();
    void SetAsText(const std::string &Value);
    // At most BufSize - 1 bytes and a zero byte; answers the bytes copied.
    int GetTextBuf(char *Buffer, int BufSize);
    void SetTextBuf(const char *Buffer);
    // A movable block of the format (owned by the clipboard) / handing one over.
    win::HANDLE GetAsHandle(win::UINT Format);
    void SetAsHandle(win::UINT Format, win::HANDLE Value);
    // A graphic or a picture's graphic goes on in its clipboard format; a
    // bitmap also as CF_DIB (the same packed DIB). Graphics without a
    // clipboard form raise EInvalidGraphicOperation, the clipboard unchanged.
    void Assign(TPersistent *Source) override;

protected:
    // Into a picture or bitmap: the clipboard's CF_BITMAP or CF_DIB. Raises
    // EInvalidGraphic "Unsupported clipboard format" when it holds neither.
    void AssignTo(TPersistent *Dest) override;

private:
    void SetBuffer(win::UINT Format, const void *Data, size_t Size);
    int FOpenRefCount = 0;
    bool FEmptied = false;
};

// The application's clipboard object.
TClipboard *Clipboard();

} // namespace vcl
