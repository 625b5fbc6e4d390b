// The "Edit" class: keyboard input, word and line moves
// (WinEditInternal.h).
#include "WinEditInternal.h"

#include <algorithm>

#include "win/WinGbkText.h"

namespace win::edit {

// Turns key presses and typed bytes into caret moves and text changes. OnKeyDown handles
// navigation, deletion and the Insert combinations, while OnChar handles typed text and control
// codes, joining the two messages of a double-byte character through PendingLead. Most moves end
// in SetCaret and edits go through ReplaceAndNotify, after which the handlers return without
// touching the state, since the parent may have destroyed the window.
bool KeyDown(int Key) // the key is down as of the message being handled
{
    return GetKeyState(Key) < 0;
}

// Skips blanks to the left, then the run of one character class before them: in "ab  cd", 6 goes
// to 4 and 4 goes to 0.
size_t WordLeft(const TEditState &E, size_t Pos)
{
    while (Pos > 0) {
        size_t p = PrevPos(E, Pos);
        // Tested before the class, because '\r' would count as a blank. In a multi-line "ab\r\n
        // cd", a move from 6 passes both blanks and stops at 2, before the break.
        if (IsMulti(E) && IsBreakAt(E.Text, p))
            return Pos == p + 2 ? p : Pos;
        if (CharClass(E, p) != 0)
            break;
        Pos = p;
    }
    if (Pos == 0)
        return 0;
    int cls = CharClass(E, PrevPos(E, Pos));
    while (Pos > 0) {
        size_t p = PrevPos(E, Pos);
        if ((IsMulti(E) && IsBreakAt(E.Text, p)) || CharClass(E, p) != cls)
            break;
        Pos = p;
    }
    return Pos;
}

// Passes the rest of the current run and the blanks after it, so in "ab  cd" 0 goes to 4. A line
// break stops the move, or is itself the whole move when Pos is on it.
size_t WordRight(const TEditState &E, size_t Pos)
{
    size_t n = E.Text.size();
    if (Pos >= n)
        return n;
    if (IsMulti(E) && IsBreakAt(E.Text, Pos))
        return Pos + 2;
    int cls = CharClass(E, Pos);
    while (Pos < n && !(IsMulti(E) && IsBreakAt(E.Text, Pos)) && CharClass(E, Pos) == cls && cls != 0)
        Pos = NextPos(E, Pos);
    while (Pos < n && !(IsMulti(E) && IsBreakAt(E.Text, Pos)) && CharClass(E, Pos) == 0)
        Pos = NextPos(E, Pos);
    return Pos;
}

void SelectWordAt(TEditState &E, size_t Pos)
{
    Pos = Snap(E, Pos);
    const TLine &L = E.Lines[static_cast<size_t>(LineOf(E, Pos))];
    // At the line's end there is no character to the right, so the last one on the line decides;
    // an empty line only gets the caret.
    if (Pos >= L.End) {
        if (Pos == L.Start)
            return SetCaret(E, Pos, false);
        Pos = PrevPos(E, Pos);
    }
    int cls = CharClass(E, Pos);
    size_t a = Pos, b = NextPos(E, Pos);
    // Both searches stay within the display line, so a word split by wrapping is selected only up
    // to the split.
    while (a > L.Start) {
        size_t p = PrevPos(E, a);
        if (CharClass(E, p) != cls)
            break;
        a = p;
    }
    while (b < L.End && CharClass(E, b) == cls)
        b = NextPos(E, b);
    E.Anchor = a;
    E.Caret = b;
    E.TypingRun = false;
    ScrollToCaret(E);
    Redraw(E);
}

void VerticalMove(TEditState &E, int Lines, bool Extend)
{
    int line = LineOf(E, E.Caret);
    int target = std::clamp(line + Lines, 0, static_cast<int>(E.Lines.size()) - 1);
    // Text pixels, independent of sideways scrolling. If x is 80 and a short line ends at 30, the
    // next move still aims for 80.
    int x = E.PreferredX >= 0 ? E.PreferredX : static_cast<int>(PointOf(E, E.Caret).x) + E.XOffset;
    if (target == line) {
        // Windows keeps the caret when there is no line to go to
        return;
    }
    size_t p = PosInLine(E, target, x - E.XOffset);
    SetCaret(E, p, Extend);
    // Stored after the move, so x stays the wanted column and not the one the caret landed on.
    E.PreferredX = x;
}

void OnKeyDown(TEditState &E, int Vk)
{
    bool shift = KeyDown(VK_SHIFT), ctrl = KeyDown(VK_CONTROL);
    bool multi = IsMulti(E);
    switch (Vk) {
    case VK_LEFT:
        // With a selection, a plain arrow only collapses it to the edge on that side, even with
        // Ctrl.
        if (!shift && E.Anchor != E.Caret)
            return SetCaret(E, SelMin(E), false);
        E.PreferredX = -1;
        return SetCaret(E, ctrl ? WordLeft(E, E.Caret) : PrevPos(E, E.Caret), shift);
    case VK_RIGHT:
        if (!shift && E.Anchor != E.Caret)
            return SetCaret(E, SelMax(E), false);
        E.PreferredX = -1;
        return SetCaret(E, ctrl ? WordRight(E, E.Caret) : NextPos(E, E.Caret), shift);
    case VK_UP:
    case VK_DOWN:
        if (!multi) {
            E.PreferredX = -1;
            return SetCaret(E, Vk == VK_UP ? PrevPos(E, E.Caret) : NextPos(E, E.Caret), shift);
        }
        return VerticalMove(E, Vk == VK_UP ? -1 : 1, shift);
    case VK_PRIOR:
    case VK_NEXT:
        if (!multi)
            return;
        return VerticalMove(E, (Vk == VK_PRIOR ? -1 : 1) * VisibleLines(E), shift);
    case VK_HOME:
    case VK_END: {
        E.PreferredX = -1;
        if (ctrl || !multi)
            return SetCaret(E, Vk == VK_HOME ? 0 : E.Text.size(), shift);
        const TLine &L = E.Lines[static_cast<size_t>(LineOf(E, E.Caret))];
        return SetCaret(E, Vk == VK_HOME ? L.Start : L.End, shift);
    }
    case VK_DELETE:
        if (IsReadOnly(E))
            return;
        if (shift)
            return Cut(E);
        if (E.Anchor != E.Caret)
            return ClearSel(E);
        // NextPos makes this remove a double-byte character or a line break whole.
        if (E.Caret < E.Text.size())
            ReplaceAndNotify(E, E.Caret, NextPos(E, E.Caret), std::string(), true, false);
        return;
    case VK_INSERT:
        if (ctrl)
            return Copy(E);
        if (shift)
            return Paste(E);
        return;
    }
}

void OnChar(TEditState &E, unsigned char C)
{
    // The lead is cleared before C is tested: if C cannot be a trail byte, the lead is dropped and
    // C is handled on its own, so a lead followed by '5' types just '5'.
    if (E.PendingLead) {
        unsigned char lead = E.PendingLead;
        E.PendingLead = 0;
        if (IsTrailByte(C)) {
            if (IsReadOnly(E) || (StyleOf(E) & ES_NUMBER))
                return;
            ReplaceAndNotify(E, SelMin(E), SelMax(E), std::string{static_cast<char>(lead), static_cast<char>(C)}, true,
                             true);
            return;
        }
    }
    switch (C) {
    case 1: // Ctrl+A
        E.Anchor = 0;
        E.Caret = E.Text.size();
        ScrollToCaret(E);
        Redraw(E);
        return;
    case 3: // Ctrl+C
        return Copy(E);
    case 22: // Ctrl+V
        return Paste(E);
    case 24: // Ctrl+X
        return Cut(E);
    case 26: // Ctrl+Z
        Undo(E);
        return;
    }
    // Comes after the control codes so that selecting all and copying still work in a read-only
    // edit; Paste, Cut and Undo check for themselves.
    if (IsReadOnly(E))
        return;
    if (C == 8) {
        if (E.Anchor != E.Caret)
            return ClearSel(E);
        if (E.Caret > 0)
            ReplaceAndNotify(E, PrevPos(E, E.Caret), E.Caret, std::string(), true, false);
        return;
    }
    bool multi = IsMulti(E);
    if (C == '\r') {
        // Not passed as typing, so a line break is its own undo step and ends the run before it.
        if (multi)
            ReplaceAndNotify(E, SelMin(E), SelMax(E), "\r\n", true, false);
        return;
    }
    if (C == '\t') {
        if (multi)
            ReplaceAndNotify(E, SelMin(E), SelMax(E), "\t", true, true);
        return;
    }
    if (C < 0x20 || C == 0x7F)
        return;
    if (IsGbkLeadByte(C)) {
        E.PendingLead = C; // the second byte follows in the next WM_CHAR
        return;
    }
    if ((StyleOf(E) & ES_NUMBER) && !(C >= '0' && C <= '9'))
        return;
    // Passed as typing, so consecutive characters at the caret share one undo step.
    ReplaceAndNotify(E, SelMin(E), SelMax(E), std::string(1, static_cast<char>(C)), true, true);
}

} // namespace win::edit
