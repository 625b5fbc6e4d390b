// The single-line "Edit" window class driven by synthetic input and by its
// messages: typing, caret moves and selection over mixed single- and
// double-byte text, deletion, the byte limit, password, case and number
// styles, read-only, clipboard, undo, mouse selection, scrolling and the
// notifications to the parent.
#include <cstring>

#include "EditKit.h"
#include "TestUtil.h"

using namespace win;
using etest::EditFixture;

namespace {

using NoteList = std::vector<WORD>;

// Drives real edit windows in two ways: injected keys and mouse events wait in a queue until Pump
// runs them, while SendMessageA acts at once. A test therefore pumps after input before it checks
// text, selection or notes, and before a message that relies on the result. Positions are byte
// offsets into GBK text, with two bytes for a Chinese character. Pixel checks count on a 1-pixel
// margin and on cells of 6 pixels for a single-byte and 12 for a double-byte character. TakeNotes
// returns the notifications gathered so far and empties the list, so successive calls separate the
// effects of successive steps.
class Edit1 : public EditFixture
{
};

TEST_F(Edit1, TypedTextIsKeptInGbkBytesAndTheCaretCountsBytes)
{
    // The literals have to reach the window as GBK: 1 + 1 + 2 + 1 + 2 = 7 bytes for five
    // characters, which is the number both the caret and the text length must give.
    MakeEdit(ES_AUTOHSCROLL);
    InputText("ab中c文");
    Pump();
    EXPECT_EQ(Text(), "ab中c文");
    EXPECT_EQ(Sel(), std::make_pair(7, 7));
    // EM_GETSEL packs both positions in its answer too
    LRESULT r = SendMessageA(Edit, EM_GETSEL, 0, 0);
    // With null for both result pointers the packed value is the sole answer: start in the low
    // word, end in the high word.
    EXPECT_EQ(LOWORD(static_cast<UINT_PTR>(r)), 7);
    EXPECT_EQ(HIWORD(static_cast<UINT_PTR>(r)), 7);
    EXPECT_EQ(GetWindowTextLengthA(Edit), 7);
}

// One row of the table below: the keys are pressed in order with the caret starting at byte 8, the
// end of the text.
struct TKeyCase
{
    // Printed when the check fails, since the loop runs many rows through the same line.
    const char *Name;
    std::vector<std::pair<int, bool>> Keys; // key, with shift
    // Expected start and end, lower value first, so a row does not tell at which end the caret
    // stands: shift+left from 8 gives 6 and 8 with the caret at 6.
    std::pair<int, int> Sel;
};

// The collapsing rows tell a collapse from a plain step. Two shift+lefts from 8 select 4..8, and a
// plain left must then stay at 4 instead of going on to 3. In the last row up, up, down runs 8, 6,
// 4, 6.
TEST_F(Edit1, CaretMovesAndSelectionsNeverSplitADoubleByteCharacter)
{
    // "a中b文字" : a=0, 中=1..2, b=3, 文=4..5, 字=6..7, end 8
    const std::vector<TKeyCase> cases = {
        {"left from the end over one character", {{VK_LEFT, false}}, {6, 6}},
        {"two lefts", {{VK_LEFT, false}, {VK_LEFT, false}}, {4, 4}},
        {"home then right over the single byte", {{VK_HOME, false}, {VK_RIGHT, false}}, {1, 1}},
        {"home, right, right", {{VK_HOME, false}, {VK_RIGHT, false}, {VK_RIGHT, false}}, {3, 3}},
        {"shift+left selects a whole character", {{VK_LEFT, true}}, {6, 8}},
        {"shift+home selects everything", {{VK_HOME, true}}, {0, 8}},
        {"home, shift+right twice", {{VK_HOME, false}, {VK_RIGHT, true}, {VK_RIGHT, true}}, {0, 3}},
        {"left collapses a selection to its start", {{VK_LEFT, true}, {VK_LEFT, true}, {VK_LEFT, false}}, {4, 4}},
        {"right collapses a selection to its end", {{VK_HOME, false}, {VK_RIGHT, true}, {VK_RIGHT, false}}, {1, 1}},
        {"up and down act as left and right", {{VK_UP, false}, {VK_UP, false}, {VK_DOWN, false}}, {6, 6}},
    };
    for (const TKeyCase &c : cases) {
        // A fresh window for each row keeps the selection and anchor of one row from leaking into
        // the next.
        ResetThreadWindows();
        // The handles are cleared together with the windows, so that nothing from the previous row
        // is used again.
        Parent = Edit = nullptr;
        MakeEdit(ES_AUTOHSCROLL, "a中b文字");
        // The rows assume this start; 8 is the byte length of the text.
        SendMessageA(Edit, EM_SETSEL, 8, 8);
        for (auto [key, shift] : c.Keys)
            InputShortCut(key, shift, false, false);
        Pump();
        EXPECT_EQ(Sel(), c.Sel) << c.Name;
    }
}

// Words start at 0, 4 and 9 and the text ends at 14. Ctrl+Right goes to the start of the next word
// and skips both blanks after "two", so it lands on 9 and not on 8.
TEST_F(Edit1, CtrlArrowsMoveByWords)
{
    MakeEdit(ES_AUTOHSCROLL, "one two  three");
    SendMessageA(Edit, EM_SETSEL, 0, 0);
    // The repeated 14 and 0 check that a further step at either end of the text stays put.
    const std::vector<std::pair<int, int>> steps = {{VK_RIGHT, 4}, {VK_RIGHT, 9}, {VK_RIGHT, 14}, {VK_RIGHT, 14},
                                                    {VK_LEFT, 9},  {VK_LEFT, 4},  {VK_LEFT, 0},   {VK_LEFT, 0}};
    for (auto [key, at] : steps) {
        InputShortCut(key, false, true, false);
        Pump();
        EXPECT_EQ(Sel(), std::make_pair(at, at)) << "towards " << at;
    }
}

TEST_F(Edit1, SetSelInsideACharacterSnapsToItsStart)
{
    // The characters start at bytes 0, 2 and 4 and the text ends at 5, so the odd offsets 1 and 3
    // fall inside characters and move back to 0 and 2.
    MakeEdit(ES_AUTOHSCROLL, "中文x");
    SendMessageA(Edit, EM_SETSEL, 1, 3);
    EXPECT_EQ(Sel(), std::make_pair(0, 2));
    SendMessageA(Edit, EM_SETSEL, 0, static_cast<LPARAM>(-1)); // everything
    EXPECT_EQ(Sel(), std::make_pair(0, 5));
    SendMessageA(Edit, EM_SETSEL, 4, 1); // anchor after the caret: the lower value starts it
    EXPECT_EQ(Sel(), std::make_pair(0, 4));
    // The call before put the caret end at 1, which snapped to 0; that is why the empty selection
    // is expected there and not at 4.
    SendMessageA(Edit, EM_SETSEL, static_cast<WPARAM>(-1), 0); // deselect, caret stays at 0
    EXPECT_EQ(Sel(), std::make_pair(0, 0));
    // Positions past the end are clamped to the length, here 5.
    SendMessageA(Edit, EM_SETSEL, 99, 99);
    EXPECT_EQ(Sel(), std::make_pair(5, 5));
}

TEST_F(Edit1, BackspaceAndDeleteRemoveWholeCharacters)
{
    // The text is a=0, 中=1..2, b=3, 文=4..5. Backspace at 6 must take away bytes 4 and 5 together,
    // and Delete at 1 must take bytes 1 and 2.
    MakeEdit(ES_AUTOHSCROLL, "a中b文");
    SendMessageA(Edit, EM_SETSEL, 6, 6);
    InputKeyPress(VK_BACK);
    Pump();
    EXPECT_EQ(Text(), "a中b");
    SendMessageA(Edit, EM_SETSEL, 1, 1);
    InputKeyPress(VK_DELETE);
    Pump();
    EXPECT_EQ(Text(), "ab");
    EXPECT_EQ(Sel(), std::make_pair(1, 1));
    // From caret 1 in "ab" the first key removes "a" and the second finds the caret at 0, where it
    // has to leave "b" alone.
    InputKeyPress(VK_BACK);
    InputKeyPress(VK_BACK); // nothing left before the caret
    Pump();
    EXPECT_EQ(Text(), "b");
    SendMessageA(Edit, EM_SETSEL, 1, 1);
    InputKeyPress(VK_DELETE); // nothing after the caret
    Pump();
    EXPECT_EQ(Text(), "b");
}

TEST_F(Edit1, TheLimitCountsBytesAndNeverCutsACharacter)
{
    MakeEdit(ES_AUTOHSCROLL);
    SendMessageA(Edit, EM_LIMITTEXT, 4, 0);
    EXPECT_EQ(SendMessageA(Edit, EM_GETLIMITTEXT, 0, 0), 4);
    InputText("a中");
    Pump();
    // One EN_UPDATE and EN_CHANGE pair comes per character and not per byte: the double-byte
    // character counts as one change. Taking the notes here also leaves the list empty for the
    // refused key below.
    EXPECT_EQ(TakeNotes(), (NoteList{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
    InputText("文"); // needs bytes 4 and 5: refused whole
    Pump();
    EXPECT_EQ(Text(), "a中");
    EXPECT_EQ(TakeNotes(), (NoteList{EN_MAXTEXT}));
    InputText("b"); // one byte still fits
    Pump();
    // The refusal of a two-byte character at 3 of 4 bytes must not mark the box as full, as a
    // single byte still has room.
    EXPECT_EQ(Text(), "a中b");
    EXPECT_EQ(Sel(), std::make_pair(4, 4));

    // a replacement is cut to what fits, at a character boundary
    SendMessageA(Edit, EM_SETSEL, 0, static_cast<LPARAM>(-1));
    // Throws away the notes left by typing "b", so that the next check sees the replacement alone.
    TakeNotes();
    // The selected 4 bytes are given up first, so the whole limit is free for the new text. "x中"
    // takes 3 bytes and 文 would end at 5, so it is left out and EN_MAXTEXT follows the change.
    SendMessageA(Edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("x中文"));
    EXPECT_EQ(Text(), "x中");
    EXPECT_EQ(TakeNotes(), (NoteList{EN_UPDATE, EN_CHANGE, EN_MAXTEXT}));

    // text set by the program is not limited
    SetWindowTextA(Edit, "longer than four");
    EXPECT_EQ(Text(), "longer than four");
    // 0 lifts the limit
    SendMessageA(Edit, EM_LIMITTEXT, 0, 0);
    // The message answers with a signed LRESULT; the cast makes both sides of the comparison
    // unsigned.
    EXPECT_EQ(static_cast<UINT>(SendMessageA(Edit, EM_GETLIMITTEXT, 0, 0)), EditSingleLineMaxLimit);
}

TEST_F(Edit1, TheDefaultLimitHolds)
{
    MakeEdit(ES_AUTOHSCROLL);
    EXPECT_EQ(static_cast<UINT>(SendMessageA(Edit, EM_GETLIMITTEXT, 0, 0)), EditDefaultLimit);
    // Ten bytes too many, in single-byte characters, so the cut falls exactly on the limit and no
    // character boundary can shift it.
    std::string big(EditDefaultLimit + 10, 'x');
    // EM_REPLACESEL is used because text set with SetWindowTextA is not held to the limit, as the
    // test before shows.
    SendMessageA(Edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(big.c_str()));
    EXPECT_EQ(GetWindowTextLengthA(Edit), static_cast<int>(EditDefaultLimit));
}

TEST_F(Edit1, PasswordShowsMaskCharactersAndKeepsTheText)
{
    MakeEdit(ES_AUTOHSCROLL | ES_PASSWORD);
    // The style alone supplies the mask character; no message has set one yet.
    EXPECT_EQ(SendMessageA(Edit, EM_GETPASSWORDCHAR, 0, 0), '*');
    InputText("pw中");
    Pump();
    EXPECT_EQ(Text(), "pw中");
    // one mask character a character: the caret after three of them
    LRESULT p = SendMessageA(Edit, EM_POSFROMCHAR, 2, 0);
    // Byte 2 is where 中 starts, behind the masks of "p" and "w": 1 + 2 * 6 = 13. The argument
    // counts bytes of the real text while the pixels count masks.
    EXPECT_EQ(GET_X_LPARAM(p), 1 + 2 * 6);
    // a password is never copied or cut out
    SetClipboardText(nullptr, "before");
    // Without a selection WM_COPY and WM_CUT would have nothing to take, and the refusal would
    // prove nothing.
    SendMessageA(Edit, EM_SETSEL, 0, static_cast<LPARAM>(-1));
    SendMessageA(Edit, WM_COPY, 0, 0);
    SendMessageA(Edit, WM_CUT, 0, 0);
    std::string clip;
    GetClipboardText(nullptr, clip);
    EXPECT_EQ(clip, "before");
    EXPECT_EQ(Text(), "pw中");
    SendMessageA(Edit, EM_SETPASSWORDCHAR, '#', 0);
    EXPECT_EQ(SendMessageA(Edit, EM_GETPASSWORDCHAR, 0, 0), '#');
    SendMessageA(Edit, EM_SETPASSWORDCHAR, 0, 0);
    // A mask character of 0 also clears the style bit, which turns the box back into a plain one.
    EXPECT_EQ(GetWindowLongA(Edit, GWL_STYLE) & ES_PASSWORD, 0);
    // The selection made above still covers the whole text, so the same message that was refused
    // before now copies it.
    SendMessageA(Edit, WM_COPY, 0, 0);
    GetClipboardText(nullptr, clip);
    EXPECT_EQ(clip, "pw中");
}

TEST_F(Edit1, ClipboardRoundTripThroughKeys)
{
    // The first four shortcuts run in a single Pump. End is needed between copy and paste: it
    // drops the selection, which the paste would otherwise replace with the same text.
    MakeEdit(ES_AUTOHSCROLL, "ab中");
    InputShortCut('A', false, true, false); // select all
    InputShortCut('C', false, true, false);
    InputKeyPress(VK_END);
    InputShortCut('V', false, true, false);
    Pump();
    EXPECT_EQ(Text(), "ab中ab中");
    // The bytes are a=0, b=1, 中=2..3, a=4, b=5, 中=6..7; cutting 2..5 joins "ab" and "b中".
    SendMessageA(Edit, EM_SETSEL, 2, 5); // "中a" of "ab中ab中"
    InputShortCut('X', false, true, false);
    Pump();
    EXPECT_EQ(Text(), "abb中");
    std::string clip;
    ASSERT_TRUE(GetClipboardText(nullptr, clip));
    EXPECT_EQ(clip, "中a");
    // The clipboard belongs to the edit window itself, not to its parent.
    EXPECT_EQ(GetClipboardOwner(), Edit);
    // Shift+Insert pastes, Shift+Delete cuts, Ctrl+Insert copies
    SendMessageA(Edit, EM_SETSEL, 0, 0);
    InputShortCut(VK_INSERT, true, false, false);
    Pump();
    EXPECT_EQ(Text(), "中aabb中");
    // The pasted "中a" fills bytes 0 to 2, so 0..3 takes out exactly what was just put in.
    SendMessageA(Edit, EM_SETSEL, 0, 3);
    InputShortCut(VK_DELETE, true, false, false);
    Pump();
    EXPECT_EQ(Text(), "abb中");
    GetClipboardText(nullptr, clip);
    EXPECT_EQ(clip, "中a");
    // In "abb中" the last character fills bytes 3 and 4. The copy must leave the text alone, which
    // the final check confirms.
    SendMessageA(Edit, EM_SETSEL, 3, 5);
    InputShortCut(VK_INSERT, false, true, false);
    Pump();
    GetClipboardText(nullptr, clip);
    EXPECT_EQ(clip, "中");
    EXPECT_EQ(Text(), "abb中");
}

TEST_F(Edit1, PasteIntoASingleLineTakesTheFirstLineAndTheCaseStyle)
{
    MakeEdit(ES_AUTOHSCROLL | ES_UPPERCASE);
    // The line break ends what a single-line box accepts: "def" is dropped, not joined to "abc".
    SetClipboardText(nullptr, "abc\r\ndef");
    SendMessageA(Edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(), "ABC");
    InputText("x");
    Pump();
    EXPECT_EQ(Text(), "ABCX");
    // full-width letters have a case as well
    SendMessageA(Edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("ａ中"));
    EXPECT_EQ(Text(), "ABCXＡ中");
    // Here the style must be applied to the text given at creation, without any typing or message.
    HWND lower = MakeEdit(ES_AUTOHSCROLL | ES_LOWERCASE, "MiXed");
    EXPECT_EQ(Text(lower), "mixed");
}

TEST_F(Edit1, NumberStyleTakesDigitsOnlyFromTheKeyboard)
{
    MakeEdit(ES_AUTOHSCROLL | ES_NUMBER);
    // Both the single-byte letter and the double-byte character are refused, the latter without
    // leaving one of its bytes behind.
    InputText("1a2中3");
    Pump();
    EXPECT_EQ(Text(), "123");
}

TEST_F(Edit1, ReadOnlyRefusesChangesButSelectsAndCopies)
{
    // The attempts are queued together and run in one Pump. The clipboard is already filled when
    // Ctrl+X is handled, so "new" is what Ctrl+V would insert if pasting were let through.
    MakeEdit(ES_AUTOHSCROLL | ES_READONLY, "fixed");
    InputText("zz");
    InputKeyPress(VK_BACK);
    InputKeyPress(VK_DELETE);
    InputShortCut('X', false, true, false);
    SetClipboardText(nullptr, "new");
    InputShortCut('V', false, true, false);
    Pump();
    EXPECT_EQ(Text(), "fixed");
    // A refused key must be silent as well: no EN_UPDATE, EN_CHANGE or EN_MAXTEXT.
    EXPECT_TRUE(TakeNotes().empty());
    InputKeyPress(VK_HOME);
    // Two steps from the start select "fi", so caret and selection keys still work in a read-only
    // box.
    InputShortCut(VK_RIGHT, true, false, false);
    InputShortCut(VK_RIGHT, true, false, false);
    InputShortCut('C', false, true, false);
    Pump();
    std::string clip;
    GetClipboardText(nullptr, clip);
    EXPECT_EQ(clip, "fi");
    // EM_SETREADONLY switches it off; the program may always replace
    SendMessageA(Edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("-"));
    EXPECT_EQ(Text(), "-xed");
    SendMessageA(Edit, EM_SETREADONLY, FALSE, 0);
    InputText("q");
    Pump();
    EXPECT_EQ(Text(), "-qxed");
}

TEST_F(Edit1, UndoRevertsTheLastChangeAndRedoesIt)
{
    MakeEdit(ES_AUTOHSCROLL, "start");
    // The text given at creation is not a change that could be undone.
    EXPECT_FALSE(SendMessageA(Edit, EM_CANUNDO, 0, 0));
    SendMessageA(Edit, EM_SETSEL, 5, 5);
    InputText("abc"); // one typing run, one undo step
    Pump();
    EXPECT_TRUE(SendMessageA(Edit, EM_CANUNDO, 0, 0));
    InputShortCut('Z', false, true, false);
    Pump();
    EXPECT_EQ(Text(), "start");
    EXPECT_EQ(Sel(), std::make_pair(5, 5));
    // Undo after an undo swaps back, so there is a single step that toggles between "start" and
    // "startabc".
    SendMessageA(Edit, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(), "startabc");
    // a deletion is its own step
    InputKeyPress(VK_BACK);
    Pump();
    EXPECT_EQ(Text(), "startab");
    SendMessageA(Edit, WM_UNDO, 0, 0);
    EXPECT_EQ(Text(), "startabc");
    // Emptying the buffer forgets the step but keeps the text, and the undo that follows must
    // report failure.
    SendMessageA(Edit, EM_EMPTYUNDOBUFFER, 0, 0);
    EXPECT_FALSE(SendMessageA(Edit, EM_UNDO, 0, 0));
    EXPECT_EQ(Text(), "startabc");
    // a replacement that cannot be undone leaves nothing to undo
    InputText("d");
    Pump();
    EXPECT_TRUE(SendMessageA(Edit, EM_CANUNDO, 0, 0));
    // FALSE asks for no undo. The insertion also discards the step for "d", so neither "d" nor "e"
    // can be taken back.
    SendMessageA(Edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("e"));
    EXPECT_FALSE(SendMessageA(Edit, EM_CANUNDO, 0, 0));
    EXPECT_FALSE(SendMessageA(Edit, EM_UNDO, 0, 0));
    EXPECT_EQ(Text(), "startabcde");
}

TEST_F(Edit1, ModifyFlagAndNotificationsFollowTheChanges)
{
    MakeEdit(ES_AUTOHSCROLL);
    EXPECT_FALSE(SendMessageA(Edit, EM_GETMODIFY, 0, 0));
    InputText("a");
    Pump();
    EXPECT_TRUE(SendMessageA(Edit, EM_GETMODIFY, 0, 0));
    EXPECT_EQ(TakeNotes(), (NoteList{EN_UPDATE, EN_CHANGE}));
    // Setting the text sends the same two notifications as typing but clears the modify flag, so
    // the flag stands for changes by the user or by EM_SETMODIFY.
    SetWindowTextA(Edit, "set");
    EXPECT_FALSE(SendMessageA(Edit, EM_GETMODIFY, 0, 0));
    EXPECT_EQ(TakeNotes(), (NoteList{EN_UPDATE, EN_CHANGE}));
    SendMessageA(Edit, EM_SETMODIFY, TRUE, 0);
    EXPECT_TRUE(SendMessageA(Edit, EM_GETMODIFY, 0, 0));
    // moving the caret changes nothing
    InputKeyPress(VK_HOME);
    Pump();
    EXPECT_TRUE(TakeNotes().empty());
    // Focus changes are sent directly, so the two notes are there without a Pump, in the order of
    // leaving and returning.
    SetFocus(Parent);
    SetFocus(Edit);
    EXPECT_EQ(TakeNotes(), (NoteList{EN_KILLFOCUS, EN_SETFOCUS}));
}

// The notification is sent from inside EM_REPLACESEL, so the window is gone when the parent's
// procedure returns to the edit's own code. That code must then stop without using the window or
// going on to EN_CHANGE.
TEST_F(Edit1, ADestroyingChangeHandlerIsSafe)
{
    MakeEdit(ES_AUTOHSCROLL);
    HWND e = Edit;
    // the parent destroys the edit on its first change
    SetWindowLongPtrA(Parent, GWL_USERDATA, 0);
    // Read before the new procedure is installed; read afterwards, the chain would lead back to
    // itself.
    WNDPROC old = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(Parent, GWL_WNDPROC));
    // A lambda that becomes a plain window procedure cannot capture, so the window and the old
    // procedure reach it through statics, which are set before it is installed.
    static HWND victim;
    static WNDPROC chain;
    victim = e;
    chain = old;
    WNDPROC p = MakeProcInstance([](HWND W, UINT M, WPARAM Wp, LPARAM Lp) -> LRESULT {
        // The notification code is in the high word of the WM_COMMAND parameter. IsWindow keeps a
        // later notification from destroying the window twice.
        if (M == WM_COMMAND && HIWORD(Wp) == EN_UPDATE && IsWindow(victim))
            DestroyWindow(victim);
        return CallWindowProcA(chain, W, M, Wp, Lp);
    });
    SetWindowLongPtrA(Parent, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(p));
    SendMessageA(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("gone"));
    EXPECT_FALSE(IsWindow(e));
}

TEST_F(Edit1, MouseClicksPlaceTheCaretAndDragsSelect)
{
    // client x = 1 + 6 per single-byte and 12 per double-byte character
    MakeEdit(ES_AUTOHSCROLL, "ab中cd");
    // "b" covers x 7 to 12, and 9 is 2 pixels into it, so the caret goes before it, to byte 1.
    POINT p = At(1 + 6 + 2, 8); // inside "b", nearer its left edge
    InputClick(p.x, p.y);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(1, 1));
    // 中 covers x 13 to 24 and 20 lies beyond its middle at 19. The caret goes to byte 4 and never
    // to 3, inside the character.
    p = At(1 + 12 + 7, 8); // right half of 中: after it
    InputClick(p.x, p.y);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(4, 4));
    // The drag starts 4 pixels into "b" and ends 4 pixels into "c", both past the middle, so the
    // ends round up to bytes 2 and 5.
    POINT from = At(1 + 6 + 4, 8), to = At(1 + 12 + 12 + 4, 8);
    InputDrag(from.x, from.y, to.x, to.y);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(2, 5));
    EXPECT_EQ(GetCapture(), nullptr);
    // a shift-click extends from the anchor
    InjectKey(VK_SHIFT, true);
    p = At(1, 8);
    InputClick(p.x, p.y);
    InjectKey(VK_SHIFT, false);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(0, 2));
}

TEST_F(Edit1, DoubleClickSelectsAWord)
{
    MakeEdit(ES_AUTOHSCROLL, "one two");
    // x = 31 lies in "two", which fills bytes 4 to 6; the selection grows from there to both ends
    // of the word.
    POINT p = At(1 + 6 * 5, 8);
    InputDoubleClick(p.x, p.y);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(4, 7));
}

TEST_F(Edit1, AClickFocusesTheEdit)
{
    MakeEdit(ES_AUTOHSCROLL, "x");
    HWND second = MakeEdit(ES_AUTOHSCROLL, "y");
    // Moved down so that the two boxes do not overlap and the click cannot land on the wrong one.
    SetWindowPos(second, nullptr, 10, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_EQ(GetFocus(), second);
    POINT p = At(3, 8, Edit);
    InputClick(p.x, p.y);
    Pump();
    EXPECT_EQ(GetFocus(), Edit);
}

TEST_F(Edit1, LongTextScrollsToKeepTheCaretVisible)
{
    // 1 + 9 * 6 = 55 pixels fit in the width of 60, so the 16 characters typed below force the box
    // to scroll.
    MakeEdit(ES_AUTOHSCROLL, "", 60, 20); // room for 9 single-byte characters
    InputText("0123456789abcdef");
    Pump();
    EXPECT_EQ(Text(), "0123456789abcdef");
    // the last character is inside the client area
    LRESULT p = SendMessageA(Edit, EM_POSFROMCHAR, 15, 0);
    EXPECT_GE(GET_X_LPARAM(p), 0);
    // The right edge of the character counts, not just its start, so a half-hidden last character
    // would fail.
    EXPECT_LT(GET_X_LPARAM(p) + 6, 60);
    // For a single-line box this message gives the index of the first visible character instead of
    // a line number.
    EXPECT_GT(SendMessageA(Edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0); // first visible character
    InputKeyPress(VK_HOME);
    Pump();
    EXPECT_EQ(GET_X_LPARAM(SendMessageA(Edit, EM_POSFROMCHAR, 0, 0)), 1);
    EXPECT_EQ(SendMessageA(Edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(Edit1, WithoutAutoScrollTheTextStopsAtTheWidth)
{
    MakeEdit(0, "", 60, 20);
    InputText("0123456789abc");
    Pump();
    EXPECT_EQ(Text(), "012345678"); // 9 x 6 = 54 pixels, 1 + 54 < 59
    // A tenth character would end at 1 + 60 = 61, so the last four keys are refused and the final
    // note is EN_MAXTEXT.
    EXPECT_EQ(TakeNotes().back(), EN_MAXTEXT);
}

TEST_F(Edit1, IncompleteDoubleByteInputIsDropped)
{
    MakeEdit(ES_AUTOHSCROLL);
    // The lead byte is held back until its partner arrives. "1" is no GBK trail byte, so the lead
    // byte is dropped while the "1" counts as a character of its own.
    InjectChar(0xD6); // a lead byte, then a byte that cannot follow it
    InjectChar('1');
    Pump();
    EXPECT_EQ(Text(), "1");
    // through WM_IME_CHAR the character comes in one message
    std::string z = "中";
    // The lead byte goes into the high half and the trail byte into the low half. The casts to
    // unsigned char stop a negative char from spreading its sign into the upper bits.
    SendMessageA(Edit, WM_IME_CHAR,
                 (static_cast<WPARAM>(static_cast<unsigned char>(z[0])) << 8) | static_cast<unsigned char>(z[1]), 0);
    EXPECT_EQ(Text(), "1中");
}

TEST_F(Edit1, BordersLiveInTheNonClientArea)
{
    HWND edge = MakeEdit(ES_AUTOHSCROLL, "", 100, 24, WS_EX_CLIENTEDGE);
    RECT c;
    GetClientRect(edge, &c);
    // The sunken edge takes 2 pixels on each side: 100 - 4 = 96 and 24 - 4 = 20.
    EXPECT_EQ(c.right, 96);
    EXPECT_EQ(c.bottom, 20);
    HWND line = MakeEdit(DWORD(ES_AUTOHSCROLL) | WS_BORDER, "", 100, 24);
    GetClientRect(line, &c);
    EXPECT_EQ(c.right, 98);
    RECT f;
    SendMessageA(line, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&f));
    // A plain border takes 1 pixel per side and leaves a client width of 98; the text rectangle
    // keeps another pixel free at both ends, from 1 to 97.
    EXPECT_EQ(f.left, 1);
    EXPECT_EQ(f.right, 97);
}

TEST_F(Edit1, GetLineAndLineQueriesOnASingleLine)
{
    MakeEdit(ES_AUTOHSCROLL, "ab中");
    EXPECT_EQ(SendMessageA(Edit, EM_GETLINECOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageA(Edit, EM_LINELENGTH, 0, 0), 4);
    char buf[16] = {};
    // EM_GETLINE reads the buffer's capacity from its first WORD before overwriting it, so the
    // size has to be stored there first.
    WORD room = 3;
    std::memcpy(buf, &room, sizeof room);
    EXPECT_EQ(SendMessageA(Edit, EM_GETLINE, 0, reinterpret_cast<LPARAM>(buf)), 3);
    // The answer is counted in raw bytes: "ab" and the first byte of 中. The string is built with
    // an explicit length, so no terminator is relied on.
    EXPECT_EQ(std::string(buf, 3), std::string("ab中").substr(0, 3));
    // x = 20 is in the right half of 中, so this query rounds to byte 4 just as a mouse click does.
    LRESULT r = SendMessageA(Edit, EM_CHARFROMPOS, 0, MAKELPARAM(1 + 12 + 7, 5));
    EXPECT_EQ(LOWORD(static_cast<UINT_PTR>(r)), 4);
}

TEST_F(Edit1, DialogCodeAndCursor)
{
    MakeEdit(ES_AUTOHSCROLL);
    LRESULT code = SendMessageA(Edit, WM_GETDLGCODE, 0, 0);
    EXPECT_TRUE(code & DLGC_WANTCHARS);
    EXPECT_TRUE(code & DLGC_HASSETSEL);
    // Without this bit a dialog keeps keys such as Enter and Tab for its own use.
    EXPECT_FALSE(code & DLGC_WANTALLKEYS);
    SendMessageA(Edit, WM_SETCURSOR, reinterpret_cast<WPARAM>(Edit), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), IDC_IBEAM);
}

} // namespace

namespace {

TEST_F(Edit1, CentredAndRightAlignedText)
{
    // 120 wide: 118 pixels between the margins, "abcd" is 24
    HWND c = MakeEdit(ES_CENTER, "abcd");
    // Centred text starts at 1 + 94 / 2 = 48.
    EXPECT_EQ(GET_X_LPARAM(SendMessageA(c, EM_POSFROMCHAR, 0, 0)), 1 + (118 - 24) / 2);
    HWND r = MakeEdit(ES_RIGHT, "abcd");
    // The text starts at 94: besides the margin one more pixel stays free on the right.
    EXPECT_EQ(GET_X_LPARAM(SendMessageA(r, EM_POSFROMCHAR, 0, 0)), 1 + 118 - 24 - 1);
    // a click at the text's start maps through the offset
    LRESULT hit = SendMessageA(r, EM_CHARFROMPOS, 0, MAKELPARAM(1 + 118 - 24 - 1 + 7, 8));
    EXPECT_EQ(LOWORD(static_cast<UINT_PTR>(hit)), 1);
}

TEST_F(Edit1, PaintsIntoAGivenDeviceContext)
{
    MakeEdit(ES_AUTOHSCROLL, "W");
    // An empty selection keeps the highlight off the glyph whose pixels are checked.
    SendMessageA(Edit, EM_SETSEL, 1, 1);
    TSurface s(120, 20);
    TDeviceContext dc(&s);
    // The device context travels as a pointer in wParam, so the drawing goes to the surface and
    // not to the window.
    SendMessageA(Edit, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(&dc), 0);
    EXPECT_EQ(PixelToColor(s.Row(0)[0]), GetSysColor(COLOR_WINDOW));
    // the box of "W": its left column at x = 1 + 1, from row 3 + 2
    EXPECT_EQ(PixelToColor(s.Row(5)[2]), GetSysColor(COLOR_WINDOWTEXT));
    // The row right above the box must be background, which pins the top of the glyph and not just
    // its colour.
    EXPECT_EQ(PixelToColor(s.Row(4)[2]), GetSysColor(COLOR_WINDOW));
}

} // namespace

namespace {

// The parent's answer to WM_CTLCOLOR*: what it asked for, and the colours
// it set in the device context.
struct TColorAnswer
{
    // The last colour message received, 0 if none came. These members are static because a window
    // procedure has no object to keep them in.
    static UINT Asked;
    // What the procedure returns. Zero means that the colours set in the device context are
    // ignored.
    static LRESULT Answer;
    static COLORREF Text, Back;
    // Takes the place of the parent's procedure altogether. The colours are set in the device
    // context in every case, so the returned value alone decides whether they count.
    static LRESULT Proc(HWND W, UINT M, WPARAM Wp, LPARAM Lp)
    {
        if (M == WM_CTLCOLOREDIT || M == WM_CTLCOLORSTATIC) {
            Asked = M;
            HDC dc = reinterpret_cast<HDC>(Wp);
            SetTextColor(dc, Text);
            SetBkColor(dc, Back);
            return Answer;
        }
        return DefWindowProcA(W, M, Wp, Lp);
    }
};
UINT TColorAnswer::Asked = 0;
LRESULT TColorAnswer::Answer = 0;
COLORREF TColorAnswer::Text = 0, TColorAnswer::Back = 0;

// Each source of the background has its own colour: system, green from the device context, blue
// from the answer. The pixel thus tells which one won.
TEST_F(Edit1, TheParentChoosesTheColours)
{
    struct TCase
    {
        DWORD Style;
        LRESULT Answer;
        UINT Asked;
        COLORREF Back;
    };
    const COLORREF green = RGB(0, 200, 0), blue = RGB(0, 0, 200);
    const std::vector<TCase> cases = {
        {0, 0, WM_CTLCOLOREDIT, GetSysColor(COLOR_WINDOW)},                  // no answer: system colours
        {0, 1, WM_CTLCOLOREDIT, green},                                      // the device context's colour
        {0, 0x01000000 | static_cast<LRESULT>(blue), WM_CTLCOLOREDIT, blue}, // the colour in the answer
        {ES_READONLY, 0, WM_CTLCOLORSTATIC, GetSysColor(COLOR_BTNFACE)},     // read-only asks as static text
    };
    for (const TCase &c : cases) {
        ResetThreadWindows();
        Parent = Edit = nullptr;
        MakeEdit(ES_AUTOHSCROLL | c.Style, "", 60, 20);
        // Installed after the window exists, so the box has to ask again when it is next painted.
        SetWindowLongPtrA(Parent, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(MakeProcInstance(&TColorAnswer::Proc)));
        TColorAnswer::Answer = c.Answer;
        // Cleared for each row, or the message recorded for the row before could satisfy the
        // check.
        TColorAnswer::Asked = 0;
        TColorAnswer::Text = RGB(200, 0, 0);
        TColorAnswer::Back = green;
        SetFocus(Parent);
        // Forces a full repaint with the answers now in place; UpdateWindow then paints at once,
        // without a Pump.
        InvalidateRect(Edit, nullptr, TRUE);
        UpdateWindow(Edit);
        TSurface img;
        ASSERT_TRUE(CaptureWindow(Edit, img));
        EXPECT_EQ(TColorAnswer::Asked, c.Asked);
        // The box is empty and the focus is elsewhere, so neither a glyph nor a caret can cover
        // this pixel in the middle.
        EXPECT_EQ(PixelToColor(img.Row(10)[30]), c.Back) << c.Answer;
    }
}

TEST_F(Edit1, TheSelectionShowsWithoutFocusOnlyWhenAsked)
{
    HWND hide = MakeEdit(ES_AUTOHSCROLL, "abc", 60, 20);
    HWND keep = MakeEdit(ES_AUTOHSCROLL | ES_NOHIDESEL, "abc", 60, 20);
    // Moved below the other box so that both can be captured uncovered.
    SetWindowPos(keep, nullptr, 10, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SendMessageA(hide, EM_SETSEL, 0, 3);
    SendMessageA(keep, EM_SETSEL, 0, 3);
    SetFocus(Parent);
    UpdateWindow(Parent);
    TSurface a, b;
    ASSERT_TRUE(CaptureWindow(hide, a));
    ASSERT_TRUE(CaptureWindow(keep, b));
    // column 1 of the first cell is a highlight pixel when the selection shows
    EXPECT_EQ(PixelToColor(a.Row(4)[2]), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(PixelToColor(b.Row(4)[2]), GetSysColor(COLOR_HIGHLIGHT));
}

} // namespace

namespace {

TEST_F(Edit1, TheCaretFollowsTheFocusAndCanBeHidden)
{
    MakeEdit(ES_AUTOHSCROLL, "ab", 60, 20);
    SendMessageA(Edit, EM_SETSEL, 1, 1);
    POINT p;
    ASSERT_TRUE(GetCaretPos(&p));
    EXPECT_EQ(p.x, 1 + 6);
    EXPECT_EQ(p.y, 3);
    UpdateWindow(Edit);
    TSurface img;
    // Samples x = 7, the caret's own column, after painting. The glyph box of the next letter
    // starts one pixel further right, so the background shows there while the caret is hidden.
    auto caretPixel = [&] {
        UpdateWindow(Edit);
        CaptureWindow(Edit, img);
        return PixelToColor(img.Row(8)[7]);
    };
    EXPECT_EQ(caretPixel(), GetSysColor(COLOR_WINDOWTEXT));
    // hiding counts: two hides need two shows
    EXPECT_TRUE(HideCaret(nullptr));
    EXPECT_TRUE(HideCaret(Edit));
    EXPECT_EQ(caretPixel(), GetSysColor(COLOR_WINDOW));
    EXPECT_TRUE(ShowCaret(nullptr));
    EXPECT_EQ(caretPixel(), GetSysColor(COLOR_WINDOW));
    EXPECT_TRUE(ShowCaret(Edit));
    EXPECT_EQ(caretPixel(), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_FALSE(ShowCaret(Edit));   // not hidden any more
    EXPECT_FALSE(HideCaret(Parent)); // not the owner
    // the focus leaving takes the caret away
    SetFocus(Parent);
    EXPECT_FALSE(GetCaretPos(&p));
    EXPECT_EQ(caretPixel(), GetSysColor(COLOR_WINDOW));
    // The second argument is a bitmap; the address of p merely serves as a value that is not null.
    EXPECT_FALSE(CreateCaret(Edit, &p, 1, 1)); // bitmaps are not supported
}

} // namespace

namespace {

TEST_F(Edit1, SelectingBeyondTheEdgeKeepsGrowingByTheTimer)
{
    MakeEdit(ES_AUTOHSCROLL, "0123456789abcdef", 60, 20);
    POINT a = At(2, 8), out = At(70, 8);
    // The button stays down until the end of the test, so that the moves in between count as one
    // drag.
    InjectMouseButton(MB_LEFT, true, a.x, a.y);
    InjectMouseMove(out.x, out.y);
    Pump();
    // The position past the edge depends on how far the text has scrolled, so it is read here and
    // the timer steps are checked relative to it.
    int first = Sel().second;
    EXPECT_EQ(Sel().first, 0);
    EXPECT_GT(first, 9);
    // Time moves only through the fake clock. One interval brings one tick, and a tick extends the
    // selection by one character while the mouse rests outside.
    Clock.Advance(100);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(0, first + 1));
    Clock.Advance(100);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(0, first + 2));
    // back inside: the timer stops
    POINT in = At(30, 8);
    InjectMouseMove(in.x, in.y);
    Pump();
    int inside = Sel().second;
    // Three intervals pass with the mouse inside; a timer still running would have moved the end.
    Clock.Advance(300);
    Pump();
    EXPECT_EQ(Sel().second, inside);
    // outside again, then the button goes up: nothing more
    InjectMouseMove(out.x, out.y);
    InjectMouseButton(MB_LEFT, false, out.x, out.y);
    Pump();
    std::pair<int, int> done = Sel();
    Clock.Advance(500);
    Pump();
    EXPECT_EQ(Sel(), done);
    EXPECT_EQ(GetCapture(), nullptr);
}

} // namespace
