// The multi-line "Edit": lines split at "\r\n" and wrapped at the width,
// the line messages, the caret over line breaks, vertical moves, the byte
// limit counting line breaks, and the scroll state kept for the window
// scroll bar.
#include <cstring>

#include "EditKit.h"

using namespace win;
using etest::EditFixture;

namespace {

using NoteList = std::vector<WORD>;
constexpr DWORD Memo = ES_MULTILINE | ES_AUTOVSCROLL;

class EditN : public EditFixture
{
protected:
    int Lines() { return static_cast<int>(SendMessageA(Edit, EM_GETLINECOUNT, 0, 0)); }
    int Index(int Line) { return static_cast<int>(SendMessageA(Edit, EM_LINEINDEX, static_cast<WPARAM>(Line), 0)); }
    std::string Line(int N)
    {
        char buf[256] = {};
        WORD room = 200;
        std::memcpy(buf, &room, sizeof room);
        LRESULT n = SendMessageA(Edit, EM_GETLINE, static_cast<WPARAM>(N), reinterpret_cast<LPARAM>(buf));
        return std::string(buf, static_cast<size_t>(n));
    }
    void SetSel(int A, int B) { SendMessageA(Edit, EM_SETSEL, static_cast<WPARAM>(A), B); }
};

TEST_F(EditN, LinesSplitAtLineBreaks)
{
    MakeEdit(Memo | ES_AUTOHSCROLL, "ab\r\n中文\r\nc", 200, 100);
    EXPECT_EQ(Lines(), 3);
    EXPECT_EQ(Index(0), 0);
    EXPECT_EQ(Index(1), 4);
    EXPECT_EQ(Index(2), 10);
    EXPECT_EQ(Index(3), -1);
    EXPECT_EQ(Line(1), "中文");
    EXPECT_EQ(Line(2), "c");
    EXPECT_EQ(SendMessageA(Edit, EM_LINELENGTH, 5, 0), 4);
    EXPECT_EQ(SendMessageA(Edit, EM_LINEFROMCHAR, 9, 0), 1);
    EXPECT_EQ(SendMessageA(Edit, EM_LINEFROMCHAR, 10, 0), 2);
    // the caret's line for -1
    SetSel(11, 11);
    EXPECT_EQ(SendMessageA(Edit, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), 10);
    // an empty text and a trailing break both make a line
    SetWindowTextA(Edit, "");
    EXPECT_EQ(Lines(), 1);
    SetWindowTextA(Edit, "x\r\n");
    EXPECT_EQ(Lines(), 2);
    EXPECT_EQ(Index(1), 3);
}

TEST_F(EditN, TheCaretStepsOverALineBreakAsOneCharacter)
{
    MakeEdit(Memo | ES_AUTOHSCROLL, "ab\r\n中文", 200, 100);
    SetSel(2, 2);
    InputKeyPress(VK_RIGHT);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(4, 4));
    InputKeyPress(VK_LEFT);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(2, 2));
    SetSel(3, 3); // between "\r" and "\n": moved before the break
    EXPECT_EQ(Sel(), std::make_pair(2, 2));
    SetSel(4, 4);
    InputKeyPress(VK_BACK); // joins the lines
    Pump();
    EXPECT_EQ(Text(), "ab中文");
    EXPECT_EQ(Lines(), 1);
    InputKeyPress(VK_RETURN);
    Pump();
    EXPECT_EQ(Text(), "ab\r\n中文");
    EXPECT_EQ(Sel(), std::make_pair(4, 4));
    SetSel(2, 2);
    InputKeyPress(VK_DELETE); // deletes the break whole
    Pump();
    EXPECT_EQ(Text(), "ab中文");
}

TEST_F(EditN, HomeEndAndVerticalMovesKeepTheColumn)
{
    MakeEdit(Memo | ES_AUTOHSCROLL, "abcdef\r\nx\r\nabcdef", 200, 100);
    SetSel(5, 5);
    InputKeyPress(VK_DOWN);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(9, 9)); // the end of the short line
    InputKeyPress(VK_DOWN);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(16, 16)); // back in column 5
    InputKeyPress(VK_HOME);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(11, 11));
    InputShortCut(VK_END, true, false, false);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(11, 17));
    InputShortCut(VK_HOME, false, true, false);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(0, 0));
    InputKeyPress(VK_UP); // no line above: stays
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(0, 0));
    InputShortCut(VK_END, false, true, false);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(17, 17));
}

TEST_F(EditN, DoubleByteColumnsInVerticalMoves)
{
    // x of "中文" ends at 24; "abcd" puts 4 x 6 = 24 before its end
    MakeEdit(Memo | ES_AUTOHSCROLL, "中文中\r\nabcdef", 200, 100);
    SetSel(4, 4); // after 中文, x = 24
    InputKeyPress(VK_DOWN);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(12, 12)); // 8 + 4
    SetSel(9, 9);                             // after "a", x = 6: the middle of 中 goes to its right
    InputKeyPress(VK_UP);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(2, 2));
    SetSel(8, 8);
    InputKeyPress(VK_UP);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(0, 0));
}

TEST_F(EditN, TheLimitCountsALineBreakAsTwoBytes)
{
    MakeEdit(Memo | ES_AUTOHSCROLL, "", 200, 100);
    SendMessageA(Edit, EM_LIMITTEXT, 3, 0);
    InputText("ab");
    InputKeyPress(VK_RETURN);
    Pump();
    EXPECT_EQ(Text(), "ab");
    EXPECT_EQ(TakeNotes().back(), EN_MAXTEXT);
    SetSel(0, 2);
    SendMessageA(Edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("1\r\n2"));
    EXPECT_EQ(Text(), "1\r\n");
}

TEST_F(EditN, WordWrapBreaksAtBlanksAndBetweenDoubleByteCharacters)
{
    struct TCase
    {
        const char *Text;
        std::vector<int> Starts;
    };
    // a client width of 60: 58 pixels for text, 9 single-byte or 4 double-byte characters
    const std::vector<TCase> cases = {
        {"aaa bbb ccc ddd", {0, 8}},
        {"中文中文中文", {0, 8}},
        {"abcdefghijk", {0, 9}},
        {"ab 中文中文中", {0, 9}},
        {"short\r\nab 中文中文中", {0, 7, 16}},
    };
    for (const TCase &c : cases) {
        ResetThreadWindows();
        Parent = Edit = nullptr;
        MakeEdit(Memo, c.Text, 60, 100);
        std::vector<int> starts;
        for (int i = 0; i < Lines(); ++i)
            starts.push_back(Index(i));
        EXPECT_EQ(starts, c.Starts) << c.Text;
    }
}

TEST_F(EditN, WrappingFollowsTheWidth)
{
    MakeEdit(Memo, "aaa bbb ccc ddd", 60, 100);
    EXPECT_EQ(Lines(), 2);
    SetWindowPos(Edit, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(Lines(), 1);
    // a horizontal scroll style does not wrap
    HWND h = MakeEdit(Memo | WS_HSCROLL, "aaa bbb ccc ddd", 60, 100);
    EXPECT_EQ(SendMessageA(h, EM_GETLINECOUNT, 0, 0), 1);
}

TEST_F(EditN, EnterAndTabAreText)
{
    MakeEdit(Memo | ES_AUTOHSCROLL, "", 200, 100);
    EXPECT_TRUE(SendMessageA(Edit, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS);
    InputText("a\tb\r");
    Pump();
    EXPECT_EQ(Text(), "a\tb\r\n");
    EXPECT_EQ(Lines(), 2);
}

TEST_F(EditN, TextSetByTheProgramIsNotReported)
{
    MakeEdit(Memo | ES_AUTOHSCROLL, "", 200, 100);
    SetWindowTextA(Edit, "one\r\ntwo");
    EXPECT_TRUE(TakeNotes().empty());
    InputText("x");
    Pump();
    EXPECT_EQ(TakeNotes(), (NoteList{EN_UPDATE, EN_CHANGE}));
}

TEST_F(EditN, PastedLinesStayLines)
{
    MakeEdit(Memo | ES_AUTOHSCROLL, "", 200, 100);
    SetClipboardText(nullptr, "1\r\n2\r\n3");
    SendMessageA(Edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Lines(), 3);
    EXPECT_EQ(Sel(), std::make_pair(7, 7));
}

TEST_F(EditN, AClickPicksTheLineAndTheColumn)
{
    MakeEdit(Memo | ES_AUTOHSCROLL, "abc\r\n中文x\r\nz", 200, 100);
    // lines start at y = 1, 13 pixels each; x from 1
    POINT p = At(1 + 12 + 8, 1 + 13 + 5);
    InputClick(p.x, p.y);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(9, 9)); // after 文
    p = At(150, 1 + 13 * 2 + 5);
    InputClick(p.x, p.y);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(13, 13)); // the end of the last line
    p = At(3, 90);                            // below the text: the last line
    InputClick(p.x, p.y);
    Pump();
    EXPECT_EQ(Sel(), std::make_pair(12, 12));
}

TEST_F(EditN, ScrollStateFollowsTheCaretAndTheScrollRequests)
{
    // 40 pixels high: the first line at 1, three visible lines of 13
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += (i ? "\r\n" : "") + std::to_string(i);
    MakeEdit(Memo | ES_AUTOHSCROLL | WS_VSCROLL, text, 100, 40);
    TEditScrollState s;
    ASSERT_TRUE(GetEditScrollState(Edit, s));
    EXPECT_EQ(s.VMax, 9);
    EXPECT_EQ(s.VPage, 3);
    EXPECT_EQ(s.VPos, 0);
    InputShortCut(VK_END, false, true, false);
    Pump();
    EXPECT_EQ(SendMessageA(Edit, EM_GETFIRSTVISIBLELINE, 0, 0), 7);
    GetEditScrollState(Edit, s);
    EXPECT_EQ(s.VPos, 7);

    struct TStep
    {
        int Code;
        int Track;
        int Top;
    };
    const std::vector<TStep> steps = {{0 /*line up*/, 0, 6},
                                      {1 /*line down*/, 0, 7},
                                      {1, 0, 7},
                                      {2 /*page up*/, 0, 4},
                                      {2, 0, 1},
                                      {2, 0, 0},
                                      {3 /*page down*/, 0, 3},
                                      {5 /*thumb track*/, 5, 5},
                                      {4 /*thumb pos*/, 99, 7},
                                      {6 /*top*/, 0, 0},
                                      {7 /*bottom*/, 0, 7},
                                      {8 /*end scroll*/, 0, 7}};
    for (const TStep &st : steps) {
        SendMessageA(Edit, WM_VSCROLL, MAKEWPARAM(st.Code, st.Track), 0);
        EXPECT_EQ(SendMessageA(Edit, EM_GETFIRSTVISIBLELINE, 0, 0), st.Top) << "code " << st.Code;
    }
    SendMessageA(Edit, EM_LINESCROLL, 0, -3);
    EXPECT_EQ(SendMessageA(Edit, EM_GETFIRSTVISIBLELINE, 0, 0), 4);
    LRESULT r = SendMessageA(Edit, EM_SCROLL, 0 /*line up*/, 0);
    EXPECT_EQ(static_cast<int16_t>(LOWORD(static_cast<UINT_PTR>(r))), -1);
    EXPECT_EQ(SendMessageA(Edit, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
    // the wheel: three lines a notch
    SendMessageA(Edit, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
    EXPECT_EQ(SendMessageA(Edit, EM_GETFIRSTVISIBLELINE, 0, 0), 6);
    // EM_SCROLLCARET brings the caret's line back
    SetSel(0, 0);
    SendMessageA(Edit, WM_VSCROLL, 7, 0);
    SendMessageA(Edit, EM_SCROLLCARET, 0, 0);
    EXPECT_EQ(SendMessageA(Edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // a position on a scrolled line maps through the scroll offset
    SendMessageA(Edit, WM_VSCROLL, 7, 0);
    LRESULT pos = SendMessageA(Edit, EM_POSFROMCHAR, static_cast<WPARAM>(Index(8)), 0);
    EXPECT_EQ(GET_Y_LPARAM(pos), 1 + 13);
}

TEST_F(EditN, HorizontalScrollingWithoutWrap)
{
    MakeEdit(Memo | ES_AUTOHSCROLL, "0123456789012345678901234567890123456789\r\nx", 100, 60);
    TEditScrollState s;
    GetEditScrollState(Edit, s);
    EXPECT_EQ(s.HMax, 240);
    EXPECT_EQ(s.HPage, 98);
    SendMessageA(Edit, WM_HSCROLL, 1 /*line right*/, 0);
    GetEditScrollState(Edit, s);
    EXPECT_EQ(s.HPos, 6);
    SendMessageA(Edit, WM_HSCROLL, 7 /*right end*/, 0);
    GetEditScrollState(Edit, s);
    EXPECT_EQ(s.HPos, 240 - 98 + 1);
    SetSel(0, 0);
    GetEditScrollState(Edit, s);
    EXPECT_EQ(s.HPos, 0);
}

} // namespace

namespace {

TEST_F(EditN, AStrayLeadByteNeverSwallowsALineBreakOrADigit)
{
    MakeEdit(Memo | ES_AUTOHSCROLL,
             "a\x81\r\n\x81"
             "1b",
             200, 100);
    EXPECT_EQ(Lines(), 2);
    EXPECT_EQ(Index(1), 4);
    SetSel(1, 1);
    const std::vector<int> rights = {2, 4, 5, 6, 7, 7};
    for (int at : rights) {
        InputKeyPress(VK_RIGHT);
        Pump();
        EXPECT_EQ(Sel(), std::make_pair(at, at));
    }
    SetSel(3, 3); // inside the break
    EXPECT_EQ(Sel(), std::make_pair(2, 2));
    SetSel(4, 4);
    InputKeyPress(VK_BACK);
    Pump();
    EXPECT_EQ(Text(), "a\x81\x81"
                      "1b");
}

} // namespace

// Once the window system has window scroll bars, a memo's bars show its
// scroll state and work it.
#if __has_include("win/WinScroll.h")
#include "win/WinScroll.h"

namespace {

TEST_F(EditN, TheWindowScrollBarFollowsTheText)
{
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += (i ? "\r\n" : "") + std::to_string(i);
    MakeEdit(Memo | ES_AUTOHSCROLL | WS_VSCROLL, text, 100, 40);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(Edit, SB_VERT, &si));
    EXPECT_EQ(si.nMax, 9);
    EXPECT_EQ(si.nPage, 3u);
    EXPECT_EQ(si.nPos, 0);
    InputShortCut(VK_END, false, true, false);
    Pump();
    GetScrollInfo(Edit, SB_VERT, &si);
    EXPECT_EQ(si.nPos, 7);
    // a click on the bar's upper arrow scrolls one line
    RECT wr;
    GetWindowRect(Edit, &wr);
    int x = wr.right - GetSystemMetrics(SM_CXVSCROLL) / 2;
    InputClick(x, wr.top + 3);
    Pump();
    GetScrollInfo(Edit, SB_VERT, &si);
    EXPECT_EQ(si.nPos, 6);
    EXPECT_EQ(SendMessageA(Edit, EM_GETFIRSTVISIBLELINE, 0, 0), 6);
    // with nothing to scroll the bar stays, and the client area with it
    RECT before, after;
    GetClientRect(Edit, &before);
    SetWindowTextA(Edit, "short");
    GetClientRect(Edit, &after);
    EXPECT_EQ(before, after);
    EXPECT_TRUE(GetWindowLongA(Edit, GWL_STYLE) & WS_VSCROLL);
}

} // namespace
#endif

namespace {

TEST_F(EditN, SelectingBelowTheTextScrollsLineByLine)
{
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += (i ? "\r\n" : "") + std::to_string(i);
    MakeEdit(Memo | ES_AUTOHSCROLL, text, 100, 40); // three visible lines
    POINT a = At(2, 5), below = At(2, 60);
    InjectMouseButton(MB_LEFT, true, a.x, a.y);
    InjectMouseMove(below.x, below.y);
    Pump();
    EXPECT_EQ(SendMessageA(Edit, EM_LINEFROMCHAR, static_cast<WPARAM>(Sel().second), 0), 2);
    for (int line = 3; line <= 9; ++line) {
        Clock.Advance(100);
        Pump();
        EXPECT_EQ(SendMessageA(Edit, EM_LINEFROMCHAR, static_cast<WPARAM>(Sel().second), 0), line);
        EXPECT_EQ(SendMessageA(Edit, EM_GETFIRSTVISIBLELINE, 0, 0), line - 2);
    }
    InjectMouseButton(MB_LEFT, false, below.x, below.y);
    Pump();
    EXPECT_EQ(Sel().first, 0);
}

} // namespace
