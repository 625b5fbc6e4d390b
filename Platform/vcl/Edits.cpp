/*
 * Wraps the platform's edit window as a single-line and a multi-line control, and presents the
 * memo's lines as a string list. Settings live in fields that CreateParams and CreateWnd apply to
 * each new window; setters either send a message to the live window or recreate it when the
 * setting is a creation style. Changes travel back as notifications to WndProc, which refreshes
 * FText and fires OnChange. The string list keeps no text of its own: it reads and edits the
 * window by line index, character position and selection.
 */
#include "vcl/Edits.h"

#include <algorithm>
#include <vector>

#include "win/WinEdit.h"
#include "win/WinFont.h"

using namespace win;

namespace vcl {

// ================================================================ TCustomEdit

TCustomEdit::TCustomEdit(TComponent *AOwner) : TWinControl(AOwner)
{
    ControlStyle = csClickEvents | csSetCaption | csDoubleClicks | csFixedHeight;
    FWidth = 121;
    FHeight = 25;
    TabStop = true;
    FParentColor = false;
    FColor = clWindow;
    // Replaces the provisional height of 25 with one computed from the font.
    AdjustHeight();
}

// Translates the fields into creation styles. Those without a message of their own here, such as
// border, case and selection hiding, take effect only through RecreateWnd.
void TCustomEdit::CreateParams(TCreateParams &P)
{
    RegisterEditClass();
    TWinControl::CreateParams(P);
    CreateSubClass(P, "Edit");
    P.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
    if (FBorderStyle == bsSingle)
        P.ExStyle |= WS_EX_CLIENTEDGE;
    if (FCharCase == ecUpperCase)
        P.Style |= ES_UPPERCASE;
    else if (FCharCase == ecLowerCase)
        P.Style |= ES_LOWERCASE;
    // The style is the negative of the property: it keeps the selection visible without focus.
    if (!FHideSelection)
        P.Style |= ES_NOHIDESEL;
    if (FReadOnly)
        P.Style |= ES_READONLY;
}

// Sends the state that is not carried by styles, so it has to be repeated for every new window.
void TCustomEdit::CreateWnd()
{
    TWinControl::CreateWnd();
    SendFont();
    // A limit of 0 means no limit of our own: the edit window then uses its built-in maximum.
    SendMessageA(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(std::max(0, FMaxLength)), 0);
    SendMessageA(FHandle, EM_SETMODIFY, FModified, 0);
    // Going through unsigned char keeps characters above 127 from being sign-extended into a huge
    // WPARAM.
    if (FPasswordChar)
        SendMessageA(FHandle, EM_SETPASSWORDCHAR, static_cast<unsigned char>(FPasswordChar), 0);
    UpdateHeight();
}

void TCustomEdit::DestroyWnd()
{
    // Must be read while the window still exists. CreateWnd sends it back, so the modified flag
    // survives RecreateWnd.
    if (FHandle)
        FModified = SendMessageA(FHandle, EM_GETMODIFY, 0, 0) != 0;
    TWinControl::DestroyWnd();
}

// The message carries the address of a logical font, not a font handle, so the data is kept in a
// member that outlives this call.
void TCustomEdit::SendFont()
{
    if (!FHandle)
        return;
    FLogFont = Font()->LogFont();
    SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(&FLogFont), TRUE);
}

// With a cell height of 16 and a border of 1 the control becomes 16 + 1 * 8 = 24 high.
void TCustomEdit::AdjustHeight()
{
    // the font's cell and room for a three-dimensional border
    int h = Font()->Face()->Metrics().tmHeight;
    SetHeight(h + GetSystemMetrics(SM_CYBORDER) * 8);
}

// Height follows the font only for an auto-sized control with a border. In other cases the current
// height stays and the fixed-height flag is dropped.
void TCustomEdit::UpdateHeight()
{
    if (FAutoSize && FBorderStyle == bsSingle) {
        ControlStyle |= csFixedHeight;
        AdjustHeight();
    } else
        ControlStyle &= ~static_cast<TControlStyle>(csFixedHeight);
}

void TCustomEdit::SetAutoSize(bool Value)
{
    if (FAutoSize == Value)
        return;
    FAutoSize = Value;
    UpdateHeight();
}

void TCustomEdit::SetBorderStyle(TEditBorderStyle Value)
{
    // Anything but bsNone counts as bsSingle, so the comparison below sees only two values.
    if (Value != bsNone)
        Value = bsSingle;
    if (FBorderStyle == Value)
        return;
    FBorderStyle = Value;
    UpdateHeight();
    RecreateWnd();
}

void TCustomEdit::SetCharCase(TEditCharCase Value)
{
    if (FCharCase == Value)
        return;
    FCharCase = Value;
    RecreateWnd();
}

void TCustomEdit::SetHideSelection(bool Value)
{
    if (FHideSelection == Value)
        return;
    FHideSelection = Value;
    RecreateWnd();
}

void TCustomEdit::SetMaxLength(int Value)
{
    FMaxLength = std::max(0, Value);
    if (FHandle)
        SendMessageA(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

// The window's flag is authoritative while it exists, because typing changes it without touching
// FModified.
bool TCustomEdit::Modified()
{
    if (FHandle)
        return SendMessageA(FHandle, EM_GETMODIFY, 0, 0) != 0;
    return FModified;
}

void TCustomEdit::SetModified(bool Value)
{
    FModified = Value;
    if (FHandle)
        SendMessageA(FHandle, EM_SETMODIFY, Value, 0);
}

void TCustomEdit::SetPasswordChar(char Value)
{
    if (FPasswordChar == Value)
        return;
    FPasswordChar = Value;
    if (FHandle) {
        SendMessageA(FHandle, EM_SETPASSWORDCHAR, static_cast<unsigned char>(Value), 0);
        // The visible characters change although the text does not, so a repaint is requested.
        Invalidate();
    }
}

// Switched on the live window without recreating it; the field is still needed for the next
// CreateParams.
void TCustomEdit::SetReadOnly(bool Value)
{
    if (FReadOnly == Value)
        return;
    FReadOnly = Value;
    if (FHandle)
        SendMessageA(FHandle, EM_SETREADONLY, Value, 0);
}

int TCustomEdit::SelStart()
{
    DWORD a = 0, b = 0;
    SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return static_cast<int>(a);
}

// Start and end are equal, so an existing selection collapses to a caret. Set the start first and
// the length afterwards.
void TCustomEdit::SetSelStart(int Value)
{
    SendMessageA(Handle(), EM_SETSEL, static_cast<WPARAM>(Value), Value);
}

int TCustomEdit::SelLength()
{
    DWORD a = 0, b = 0;
    SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return static_cast<int>(b - a);
}

// Keeps the start and moves the end: start 3 with Value 4 selects 3 to 7. The first call goes
// through Handle(), the later ones use FHandle directly, so keep that order.
void TCustomEdit::SetSelLength(int Value)
{
    DWORD a = 0, b = 0;
    SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    SendMessageA(FHandle, EM_SETSEL, a, static_cast<LPARAM>(a) + Value);
    SendMessageA(FHandle, EM_SCROLLCARET, 0, 0);
}

// Cuts the range out of the whole window text. Both ends are checked against its size, since
// substr throws when the start lies beyond the end.
std::string TCustomEdit::SelText()
{
    DWORD a = 0, b = 0;
    SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    std::string t = GetWindowText(FHandle);
    if (a >= t.size())
        return std::string();
    return t.substr(a, std::min<size_t>(b, t.size()) - a);
}

// Replaces the selection, or inserts at the caret when nothing is selected. The 0 means the
// replacement cannot be undone.
void TCustomEdit::SetSelText(const std::string &Value)
{
    SendMessageA(Handle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(Value.c_str()));
}

// BufSize includes the terminating zero, the returned count does not: "abcdef" into a buffer of 4
// stores "abc" and returns 3.
int TCustomEdit::GetSelTextBuf(char *Buffer, int BufSize)
{
    if (!Buffer || BufSize <= 0)
        return 0;
    std::string s = SelText();
    size_t n = std::min(s.size(), static_cast<size_t>(BufSize - 1));
    std::copy_n(s.data(), n, Buffer);
    Buffer[n] = 0;
    return static_cast<int>(n);
}

bool TCustomEdit::CanUndo()
{
    return FHandle && SendMessageA(FHandle, EM_CANUNDO, 0, 0) != 0;
}

void TCustomEdit::Undo()
{
    if (FHandle)
        SendMessageA(FHandle, WM_UNDO, 0, 0);
}

void TCustomEdit::ClearUndo()
{
    if (FHandle)
        SendMessageA(FHandle, EM_EMPTYUNDOBUFFER, 0, 0);
}

void TCustomEdit::Clear()
{
    SetText("");
}

void TCustomEdit::ClearSelection()
{
    SendMessageA(Handle(), WM_CLEAR, 0, 0);
}

void TCustomEdit::CopyToClipboard()
{
    SendMessageA(Handle(), WM_COPY, 0, 0);
}

void TCustomEdit::CutToClipboard()
{
    SendMessageA(Handle(), WM_CUT, 0, 0);
}

void TCustomEdit::PasteFromClipboard()
{
    SendMessageA(Handle(), WM_PASTE, 0, 0);
}

void TCustomEdit::SelectAll()
{
    // 0 and -1 together mean the whole text to the edit window.
    if (FHandle)
        SendMessageA(FHandle, EM_SETSEL, 0, -1);
}

void TCustomEdit::Change()
{
    if (OnChange)
        OnChange(this);
}

// Cases that return have dealt with the message completely; those that break still pass it to
// TWinControl.
void TCustomEdit::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case WM_PAINT:
    case WM_ERASEBKGND:
    case WM_NCPAINT:
        // the window class paints itself
        if (FHandle) {
            DefaultHandler(M);
            return;
        }
        break;
    case CN_CTLCOLOREDIT:
    // Edit windows that are read-only or disabled ask for colours with the static message, so both
    // take the same path.
    case CN_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(M.WParam);
        win::SetTextColor(dc, ColorToRGB(Font()->Color()));
        COLORREF back = ColorToRGB(FColor);
        win::SetBkColor(dc, back);
        // The extra bit above the 24 colour bits keeps the result nonzero: black would otherwise
        // be 0, but gives 0x01000000.
        M.Result = static_cast<LRESULT>(back & 0xFFFFFF) | 0x01000000; // the brush: the colour
        return;
    }
    case CN_COMMAND:
        if (HIWORD(M.WParam) == EN_CHANGE && FHandle) {
            // FText is refreshed before Change, so an OnChange handler sees the new text.
            FText = GetWindowText(FHandle);
            Change();
        }
        return;
    case CM_TEXTCHANGED:
        // a multi-line window does not report text set by the program
        if (!FHandle || (GetWindowLongPtrA(FHandle, GWL_STYLE) & ES_MULTILINE)) {
            if (FHandle)
                FText = GetWindowText(FHandle);
            Change();
        }
        break;
    case CM_ENTER:
        // Entering by keyboard selects everything; entering by a click leaves the caret to the
        // mouse.
        if (AutoSelect && !(ControlState & csLButtonDown) && FHandle &&
            !(GetWindowLongPtrA(FHandle, GWL_STYLE) & ES_MULTILINE))
            SelectAll();
        break;
    case CM_FONTCHANGED:
        SendFont();
        UpdateHeight();
        break;
    }
    TWinControl::WndProc(M);
}

// ================================================================ TMemoStrings

HWND TMemoStrings::Handle() const
{
    return FMemo->Handle();
}

// The window counts one line more than the list when the text ends in a break: "a", break, "b",
// break has 6 characters and 3 window lines, but 2 list entries. An empty memo goes from 1 to 0.
int TMemoStrings::GetCount() const
{
    HWND h = Handle();
    int n = static_cast<int>(SendMessageA(h, EM_GETLINECOUNT, 0, 0));
    // an empty last line is no line of the list
    LRESULT last = SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(n - 1), 0);
    // The full text is fetched only if the last line is empty; that line counts as absent when it
    // starts exactly at the end of the text.
    if (n > 0 && SendMessageA(h, EM_LINELENGTH, static_cast<WPARAM>(last), 0) == 0) {
        std::string t = GetWindowText(h);
        if (static_cast<size_t>(last) == t.size())
            --n;
    }
    return n;
}

std::string TMemoStrings::Get(int Index) const
{
    HWND h = Handle();
    LRESULT start = SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(Index), 0);
    // Negative indexes need their own test because EM_LINEINDEX takes -1 as the line with the
    // caret.
    if (Index < 0 || start < 0)
        Error("List index out of bounds (%d)", Index);
    // EM_LINELENGTH expects a character position inside the line, not a line number.
    size_t len = static_cast<size_t>(SendMessageA(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0));
    // EM_GETLINE reads the buffer's capacity from its first WORD, so even an empty line needs room
    // for that. The capacity is capped at what a WORD can hold.
    std::vector<char> buf(std::max<size_t>(len, sizeof(WORD)) + 1, 0);
    WORD room = static_cast<WORD>(std::min<size_t>(len, 0xFFFF));
    std::copy_n(reinterpret_cast<const char *>(&room), sizeof room, buf.data());
    LRESULT got = SendMessageA(h, EM_GETLINE, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(buf.data()));
    // The window does not terminate the copied line, so the length comes from the returned count.
    return std::string(buf.data(), static_cast<size_t>(std::max<LRESULT>(0, got)));
}

// Selects the line without its break and replaces that, so neighbouring lines stay separate. The
// user's selection is lost, as in Insert and Delete.
void TMemoStrings::Put(int Index, const std::string &S)
{
    HWND h = Handle();
    LRESULT start = SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(Index), 0);
    if (Index < 0 || start < 0 || Index >= GetCount())
        Error("List index out of bounds (%d)", Index);
    LRESULT len = SendMessageA(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
    SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(start), start + len);
    SendMessageA(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(S.c_str()));
}

void TMemoStrings::Insert(int Index, const std::string &S)
{
    if (Index < 0 || Index > GetCount())
        Error("List index out of bounds (%d)", Index);
    HWND h = Handle();
    LRESULT at = SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(Index), 0);
    std::string line;
    if (at >= 0)
        line = S + "\r\n";
    else {
        // after the last line, which has no line break yet
        at = SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(Index - 1), 0);
        at += SendMessageA(h, EM_LINELENGTH, static_cast<WPARAM>(at), 0);
        line = "\r\n" + S;
    }
    SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(at), at);
    SendMessageA(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

void TMemoStrings::Delete(int Index)
{
    if (Index < 0 || Index >= GetCount())
        Error("List index out of bounds (%d)", Index);
    HWND h = Handle();
    LRESULT start = SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(Index), 0);
    LRESULT end = SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(Index + 1), 0);
    if (end < 0)
        end = start + SendMessageA(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
    SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(start), end);
    SendMessageA(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(""));
}

void TMemoStrings::Clear()
{
    FMemo->Clear();
}

void TMemoStrings::SetText(std::string_view Text)
{
    std::string t = AdjustLineBreaks(Text);
    // Compared after the breaks are normalized, so setting equal text again neither resets the
    // window nor counts as a change.
    if (t != GetWindowText(Handle()))
        FMemo->SetText(t);
}

// Joins everything first and sets it once. Each line gets a break, also the last one; GetCount
// leaves out the empty line this creates.
void TMemoStrings::Assign(const TStrings &Source)
{
    if (&Source == this)
        return;
    std::string t;
    for (int i = 0; i < Source.Count(); ++i)
        t += Source.Get(i) + "\r\n";
    FMemo->SetText(t);
}

std::string TMemoStrings::GetText() const
{
    return GetWindowText(Handle());
}

// Only the end of an update matters here: it asks for one repaint, provided a window exists.
void TMemoStrings::SetUpdateState(bool Updating)
{
    if (!Updating && FMemo->HandleAllocated())
        FMemo->Invalidate();
}

// ================================================================ TCustomMemo

TCustomMemo::TCustomMemo(TComponent *AOwner) : TCustomEdit(AOwner), FLines(std::make_unique<TMemoStrings>(this))
{
    // Undoes the font-bound height from the base constructor; with FAutoSize off, UpdateHeight
    // leaves the memo's height alone.
    FAutoSize = false;
    ControlStyle &= ~static_cast<TControlStyle>(csFixedHeight);
    SetBounds(FLeft, FTop, 185, 89);
}

TCustomMemo::~TCustomMemo() = default;

void TCustomMemo::CreateParams(TCreateParams &P)
{
    TCustomEdit::CreateParams(P);
    P.Style |= ES_MULTILINE;
    // A multi-line edit wraps when it may not scroll sideways by itself. The base class sets that
    // style, so it has to be cleared after the inherited call.
    if (FWordWrap)
        P.Style &= ~static_cast<DWORD>(ES_AUTOHSCROLL);
    if (FScrollBars == ssHorizontal || FScrollBars == ssBoth)
        P.Style |= WS_HSCROLL;
    if (FScrollBars == ssVertical || FScrollBars == ssBoth)
        P.Style |= WS_VSCROLL;
}

void TCustomMemo::SetScrollBars(TScrollStyle Value)
{
    if (FScrollBars == Value)
        return;
    FScrollBars = Value;
    RecreateWnd();
}

void TCustomMemo::SetWordWrap(bool Value)
{
    if (FWordWrap == Value)
        return;
    FWordWrap = Value;
    RecreateWnd();
}

TPoint TCustomMemo::CaretPos()
{
    DWORD a = 0, b = 0;
    HWND h = Handle();
    SendMessageA(h, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    int line = static_cast<int>(SendMessageA(h, EM_LINEFROMCHAR, b, 0));
    int start = static_cast<int>(SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
    return TPoint{static_cast<int>(b) - start, line};
}

// A row past the last line is ignored, while a column outside the line is clamped to its nearest
// end.
void TCustomMemo::SetCaretPos(const TPoint &Value)
{
    HWND h = Handle();
    LRESULT start = SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(Value.Y), 0);
    if (start < 0)
        return;
    LRESULT len = SendMessageA(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
    LRESULT at = start + std::clamp<LRESULT>(Value.X, 0, len);
    SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(at), at);
}

// The inherited handler runs first and may change Key; only then is Enter dropped by setting the
// key to 0.
void TCustomMemo::KeyPress(char &Key)
{
    TCustomEdit::KeyPress(Key);
    if (Key == '\r' && !WantReturns)
        Key = 0;
}

void TCustomMemo::WndProc(TMessage &M)
{
    if (M.Msg == WM_GETDLGCODE) {
        // The inherited call fills in Result, which is then corrected, so this order matters.
        // Clearing a bit leaves that key to the form's own navigation.
        TCustomEdit::WndProc(M);
        if (WantTabs)
            M.Result |= DLGC_WANTTAB;
        else
            M.Result &= ~static_cast<LRESULT>(DLGC_WANTTAB);
        if (!WantReturns)
            M.Result &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS);
        return;
    }
    TCustomEdit::WndProc(M);
}

// Turns a lone CR, a lone LF and a CR LF pair each into one CR LF, the break a multi-line edit
// window expects.
std::string AdjustLineBreaks(std::string_view S)
{
    std::string r;
    r.reserve(S.size());
    for (size_t i = 0; i < S.size(); ++i) {
        char c = S[i];
        if (c == '\r') {
            r += "\r\n";
            // Skips the LF of a pair, which would otherwise produce a second break.
            if (i + 1 < S.size() && S[i + 1] == '\n')
                ++i;
        } else if (c == '\n')
            r += "\r\n";
        else
            r += c;
    }
    return r;
}

} // namespace vcl
