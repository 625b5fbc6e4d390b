// The "Edit" class: changes to the text, the selection, the clipboard and
// undo (WinEditInternal.h).
#include "WinEditInternal.h"

#include <algorithm>

#include "win/WinClipboard.h"
#include "win/WinGbkText.h"

namespace win::edit {

void Notify(HWND Wnd, WORD Code)
{
    HWND parent = GetParent(Wnd);
    if (!parent)
        return;
    int id = static_cast<int>(GetWindowLongPtrA(Wnd, GWL_ID));
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, Code), reinterpret_cast<LPARAM>(Wnd));
}

void Redraw(TEditState &E)
{
    InvalidateRect(E.Wnd, nullptr, FALSE);
    if (E.Focused && GetCaretOwnerIs(E.Wnd) && !E.Lines.empty()) {
        POINT p = PointOf(E, E.Caret);
        SetCaretPos(p.x, p.y);
    }
}

void SyncWindowText(TEditState &E)
{
    DefWindowProcA(E.Wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(E.Text.c_str()));
}

std::string ApplyCase(const TEditState &E, std::string S)
{
    DWORD st = StyleOf(E);
    if (st & ES_UPPERCASE)
        return AnsiUpperCase(S);
    if (st & ES_LOWERCASE)
        return AnsiLowerCase(S);
    return S;
}

// The longest prefix of S, ending at a character boundary (a line break
// counts as one character), of at most Max bytes.
size_t FitBytes(const std::string &S, size_t Max)
{
    size_t i = 0;
    while (i < S.size()) {
        size_t n = CharLen(S, i, true);
        if (i + n > Max)
            break;
        i += n;
    }
    return i;
}

// Replaces [From, To) by Insert: the case style applies, a single-line edit
// takes the text up to its first line break, and the limit (and, for a
// single-line edit that does not scroll, the width) cuts Insert at a
// character boundary.
TChangeResult Replace(TEditState &E, size_t From, size_t To, std::string Insert, bool CanUndo, bool Typing)
{
    TChangeResult r;
    From = Snap(E, From);
    To = Snap(E, To);
    if (From > To)
        std::swap(From, To);
    if (!IsMulti(E)) {
        size_t cut = Insert.find_first_of("\r\n");
        if (cut != std::string::npos)
            Insert.resize(cut);
    }
    Insert = ApplyCase(E, std::move(Insert));
    size_t kept = E.Text.size() - (To - From);
    size_t room = E.Limit > kept ? E.Limit - kept : 0;
    if (Insert.size() > room) {
        Insert.resize(FitBytes(Insert, room));
        r.Truncated = true;
    }
    if (!IsMulti(E) && !(StyleOf(E) & ES_AUTOHSCROLL) && !Insert.empty()) {
        // a single-line edit that does not scroll takes what fits its width
        RECT f = FormatRect(E);
        int fw = static_cast<int>(f.right - f.left);
        std::string rest = E.Text.substr(0, From) + E.Text.substr(To);
        size_t n = Insert.size();
        while (n > 0) {
            std::string t = rest;
            t.insert(From, Insert, 0, n);
            if (Width(E, ShownOf(E, t)) < fw)
                break;
            n = FitBytes(Insert, n - 1);
            r.Truncated = true;
        }
        Insert.resize(n);
    }
    if (Insert.empty() && From == To)
        return r;
    bool merge = Typing && E.TypingRun && E.CanUndo && From == To && From == E.Caret && E.Anchor == E.Caret;
    if (CanUndo && !merge) {
        E.UndoText = E.Text;
        E.UndoAnchor = E.Anchor;
        E.UndoCaret = E.Caret;
        E.CanUndo = true;
    } else if (!CanUndo)
        E.CanUndo = false; // an older step would now undo this change too
    E.TypingRun = Typing;
    E.Text.replace(From, To - From, Insert);
    E.Anchor = E.Caret = From + Insert.size();
    E.Modified = true;
    E.PreferredX = -1;
    SyncWindowText(E);
    Reflow(E);
    ScrollToCaret(E);
    Redraw(E);
    r.Changed = true;
    return r;
}

// Runs a change and then tells the parent (nothing of the state is used
// after the notifications: a handler may destroy the window).
void ReplaceAndNotify(TEditState &E, size_t From, size_t To, std::string Insert, bool CanUndo, bool Typing)
{
    HWND wnd = E.Wnd;
    TChangeResult r = Replace(E, From, To, std::move(Insert), CanUndo, Typing);
    if (r.Changed) {
        Notify(wnd, EN_UPDATE);
        if (IsWindow(wnd))
            Notify(wnd, EN_CHANGE);
    }
    if (r.Truncated && IsWindow(wnd))
        Notify(wnd, EN_MAXTEXT);
}

size_t SelMin(const TEditState &E)
{
    return std::min(E.Anchor, E.Caret);
}
size_t SelMax(const TEditState &E)
{
    return std::max(E.Anchor, E.Caret);
}

void SetCaret(TEditState &E, size_t Pos, bool Extend)
{
    E.Caret = Snap(E, Pos);
    if (!Extend)
        E.Anchor = E.Caret;
    E.TypingRun = false;
    ScrollToCaret(E);
    Redraw(E);
}

void Copy(TEditState &E)
{
    // a password never leaves the box
    if (Masked(E) || E.Anchor == E.Caret)
        return;
    SetClipboardText(E.Wnd, E.Text.substr(SelMin(E), SelMax(E) - SelMin(E)));
}

void ClearSel(TEditState &E)
{
    if (IsReadOnly(E) || E.Anchor == E.Caret)
        return;
    ReplaceAndNotify(E, SelMin(E), SelMax(E), std::string(), true, false);
}

void Cut(TEditState &E)
{
    if (Masked(E) || IsReadOnly(E))
        return;
    Copy(E);
    ClearSel(E);
}

void Paste(TEditState &E)
{
    if (IsReadOnly(E))
        return;
    std::string t;
    if (!GetClipboardText(E.Wnd, t) || t.empty())
        return;
    ReplaceAndNotify(E, SelMin(E), SelMax(E), t, true, false);
}

bool Undo(TEditState &E)
{
    if (!E.CanUndo || IsReadOnly(E))
        return false;
    std::swap(E.Text, E.UndoText);
    std::swap(E.Anchor, E.UndoAnchor);
    std::swap(E.Caret, E.UndoCaret);
    E.Anchor = Snap(E, E.Anchor);
    E.Caret = Snap(E, E.Caret);
    E.TypingRun = false;
    E.Modified = true;
    HWND wnd = E.Wnd;
    SyncWindowText(E);
    Reflow(E);
    ScrollToCaret(E);
    Redraw(E);
    Notify(wnd, EN_UPDATE);
    if (IsWindow(wnd))
        Notify(wnd, EN_CHANGE);
    return true;
}

} // namespace win::edit
