// The class library's TEdit and TMemo over the "Edit" window, and
// TClipboard: properties, events, Lines as a string list, the clipboard
// methods, and golden images of both boxes normal, focused and disabled.
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "GoldenImage.h"
#include "vcl/Clipbrd.h"
#include "vcl/Edits.h"
#include "vcl/Forms.h"
#include "vcl/TestFont.h"
#include "win/WinClipboard.h"
#include "win/WinEdit.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace win;

namespace {

// Tests the controls from the side of a program: properties and methods act directly on a control,
// while injected input passes through the Application's message loop in Pump. The fixture resets
// windows, screen model, clipboard and Application around each test, because they are shared by
// the whole process or thread. NewForm makes a form the fixture owns, and Place puts a control on
// it that the form owns. A form stays hidden until Show, so properties set earlier must survive
// the creation of the window.
class VclEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetThreadWindows();
        SetInputThread(GetCurrentThreadId());
        ResetScreenModel();
        // Parks the pointer outside the area the forms cover, so that it does not hover over a
        // control.
        SetCursorPos(1000, 760);
        ResetClipboard();
        Application->Initialize();
        Application->Reset();
    }
    void TearDown() override
    {
        // The forms go first, while their windows still exist; the reset afterwards removes what
        // is left on the thread.
        Forms.clear();
        ResetThreadWindows();
        Application->Reset();
        ResetClipboard();
    }
    // The form has no owner, so the pointer in Forms is the one that deletes it. Without a border
    // its client area starts at the form's own corner.
    TForm *NewForm(int W = 300, int H = 200)
    {
        auto *f = CreateForm<TForm>(nullptr);
        Forms.emplace_back(f);
        f->SetBorderStyle(bsNone);
        f->SetColor(clBtnFace);
        f->SetBounds(100, 100, W, H);
        return f;
    }
    // The form is passed as owner and frees the control, so a test must not delete the pointer it
    // gets.
    template <class T> T *Place(TForm *F, int X, int Y, int W, int H)
    {
        auto *c = new T(F);
        c->SetBounds(X, Y, W, H);
        c->SetParent(F);
        return c;
    }
    // Messages go through ProcessMessage so that keys like Tab get the Application's handling. The
    // bound ends the loop if messages keep producing new ones.
    void Pump()
    {
        MSG m;
        for (int i = 0; i < 10000 && Application->ProcessMessage(m); ++i) {
        }
    }
    TPoint ScreenOf(TControl *C, int X, int Y) { return C->ClientToScreen(TPoint{X, Y}); }
    std::vector<std::unique_ptr<TForm>> Forms;
    // Fixes the metrics the numbers below rest on, such as the line height of 13 pixels.
    TTestFontScope Font;
    kit::FakeClock Clock{50000};
};

TEST_F(VclEdit, TextAndOnChange)
{
    TForm *f = NewForm();
    auto *e = Place<TEdit>(f, 10, 10, 120, 21);
    int changes = 0;
    TObject *sender = nullptr;
    e->OnChange = [&](TObject *S) {
        ++changes;
        sender = S;
    };
    // OnChange fires even though there is no window. Showing the form later creates the window
    // with this text and must not fire it again, as the count of 2 further down shows.
    e->SetText("before"); // no window yet
    EXPECT_EQ(changes, 1);
    f->Show();
    e->SetFocus();
    Pump();
    EXPECT_EQ(GetWindowText(e->Handle()), "before");
    e->SetText("中文");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(sender, e);
    InputKeyPress(VK_END);
    InputText("x");
    Pump();
    EXPECT_EQ(e->Text(), "中文x");
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(e->Modified());
    e->Clear();
    EXPECT_EQ(e->Text(), "");
    EXPECT_EQ(changes, 4);
}

TEST_F(VclEdit, SelectionPropertiesCountBytes)
{
    TForm *f = NewForm();
    auto *e = Place<TEdit>(f, 10, 10, 120, 21);
    f->Show();
    e->SetText("ab中文cd");
    e->SetSelStart(2);
    e->SetSelLength(4);
    EXPECT_EQ(e->SelStart(), 2);
    EXPECT_EQ(e->SelLength(), 4);
    EXPECT_EQ(e->SelText(), "中文");
    // 2 + 3 = 5 is the second byte of 文, which fills 4 and 5, so the end moves back to 4.
    e->SetSelLength(3); // inside 文: the selection ends before it
    EXPECT_EQ(e->SelText(), "中");
    e->SetSelText("-");
    EXPECT_EQ(e->Text(), "ab-文cd");
    char buf[8];
    e->SelectAll();
    // A size of 5 leaves room for 4 bytes and the terminator. This call counts plain bytes and may
    // split a character: the last byte copied is the first half of 文.
    EXPECT_EQ(e->GetSelTextBuf(buf, 5), 4);
    EXPECT_STREQ(buf, "ab-\xCE");
}

TEST_F(VclEdit, MaxLengthPasswordAndReadOnly)
{
    TForm *f = NewForm();
    auto *e = Place<TEdit>(f, 10, 10, 120, 21);
    // Limit and mask are set before the window exists and have to be passed on when Show creates
    // it.
    e->SetMaxLength(5);
    e->SetPasswordChar('*');
    f->Show();
    e->SetFocus();
    InputText("中文中");
    Pump();
    // The third character would need bytes 5 and 6 of a limit of 5, so it is refused whole and 4
    // bytes remain.
    EXPECT_EQ(e->Text(), "中文");
    EXPECT_EQ(SendMessageA(e->Handle(), EM_GETPASSWORDCHAR, 0, 0), '*');
    e->SetMaxLength(0);
    InputText("ab");
    Pump();
    EXPECT_EQ(e->Text(), "中文ab");
    e->SetReadOnly(true);
    InputText("c");
    Pump();
    EXPECT_EQ(e->Text(), "中文ab");
    e->SetReadOnly(false);
    InputText("c");
    Pump();
    EXPECT_EQ(e->Text(), "中文abc");
}

TEST_F(VclEdit, CharCaseRecreatesTheWindowAndKeepsState)
{
    TForm *f = NewForm();
    auto *e = Place<TEdit>(f, 10, 10, 120, 21);
    f->Show();
    e->SetText("MiXed");
    e->SetModified(true);
    e->SetMaxLength(7);
    e->SetCharCase(ecLowerCase);
    // The handle is fetched again after the change, since the old window has been replaced.
    EXPECT_TRUE(GetWindowLongA(e->Handle(), GWL_STYLE) & ES_LOWERCASE);
    // A lower-case window normally converts the text it is created with, so recreation has to
    // restore the text unconverted. The style takes effect with the next text.
    EXPECT_EQ(e->Text(), "MiXed"); // what was there stays as it was
    EXPECT_TRUE(e->Modified());
    EXPECT_EQ(SendMessageA(e->Handle(), EM_GETLIMITTEXT, 0, 0), 7);
    e->SetText("UP");
    EXPECT_EQ(e->Text(), "up");
}

TEST_F(VclEdit, AutoSelectOnKeyboardEntryOnly)
{
    TForm *f = NewForm();
    auto *a = Place<TEdit>(f, 10, 10, 120, 21);
    auto *b = Place<TEdit>(f, 10, 50, 120, 21);
    a->SetText("first");
    b->SetText("second");
    f->Show();
    a->SetFocus();
    Pump();
    InputKeyPress(VK_TAB);
    Pump();
    ASSERT_TRUE(b->Focused());
    // Entering by Tab selects all 6 bytes of "second".
    EXPECT_EQ(b->SelLength(), 6);
    // a click puts the caret where it is
    TPoint p = ScreenOf(a, 1 + 6 * 2, 8);
    InputClick(p.X, p.Y);
    Pump();
    ASSERT_TRUE(a->Focused());
    EXPECT_EQ(a->SelLength(), 0);
    EXPECT_EQ(a->SelStart(), 2);
}

TEST_F(VclEdit, KeyEventsSeeTheKeysFirst)
{
    TForm *f = NewForm();
    auto *e = Place<TEdit>(f, 10, 10, 120, 21);
    std::string pressed;
    // The key is passed by reference: setting it to 0 swallows the character, so "x" is seen by
    // the handler but never reaches the text.
    e->OnKeyPress = [&](TObject *, char &Key) {
        pressed += Key;
        if (Key == 'x')
            Key = 0;
    };
    int downs = 0;
    e->OnKeyDown = [&](TObject *, WORD &, TShiftState) { ++downs; };
    f->Show();
    e->SetFocus();
    InputText("axb");
    Pump();
    EXPECT_EQ(pressed, "axb");
    EXPECT_EQ(e->Text(), "ab");
    // OnKeyDown also counts the key whose character was swallowed, as that happens later.
    EXPECT_EQ(downs, 3);
}

TEST_F(VclEdit, AutoSizeFollowsTheFont)
{
    TForm *f = NewForm();
    auto *e = Place<TEdit>(f, 10, 10, 120, 40);
    // The requested height of 40 is overruled by 13 for the font and 8 for the borders and
    // spacing.
    EXPECT_EQ(e->Height(), 13 + 8);
    e->SetAutoSize(false);
    e->SetHeight(40);
    EXPECT_EQ(e->Height(), 40);
    e->SetAutoSize(true);
    EXPECT_EQ(e->Height(), 21);
    f->Show();
    RECT c;
    GetClientRect(e->Handle(), &c);
    EXPECT_EQ(c.bottom, 21 - 4); // the sunken border
    e->SetBorderStyle(bsNone);
    GetClientRect(e->Handle(), &c);
    // Dropping the border keeps the height at 21 and gives its 4 pixels to the client area.
    EXPECT_EQ(c.bottom, 21);
}

TEST_F(VclEdit, TheWindowGetsTheControlsFont)
{
    TForm *f = NewForm();
    auto *e = Place<TEdit>(f, 10, 10, 120, 21);
    f->Show();
    // The font handle can be read as a LOGFONTA here. It is asked for again after each change,
    // because a new font may come with a new handle.
    auto *lf = reinterpret_cast<const LOGFONTA *>(SendMessageA(e->Handle(), WM_GETFONT, 0, 0));
    ASSERT_NE(lf, nullptr);
    EXPECT_EQ(lf->lfHeight, e->Font()->Height());
    e->Font()->SetStyle({fsBold});
    lf = reinterpret_cast<const LOGFONTA *>(SendMessageA(e->Handle(), WM_GETFONT, 0, 0));
    EXPECT_EQ(lf->lfWeight, FW_BOLD);
    // the form's font reaches a box that takes its parent's font
    auto *g = Place<TEdit>(f, 10, 50, 120, 21);
    f->Font()->SetName("Other");
    lf = reinterpret_cast<const LOGFONTA *>(SendMessageA(g->Handle(), WM_GETFONT, 0, 0));
    EXPECT_STREQ(lf->lfFaceName, "Other");
}

TEST_F(VclEdit, ClipboardMethods)
{
    TForm *f = NewForm();
    auto *e = Place<TEdit>(f, 10, 10, 120, 21);
    f->Show();
    e->SetText("copy 中");
    e->SelectAll();
    e->CopyToClipboard();
    EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
    EXPECT_EQ(Clipboard()->AsText(), "copy 中");
    e->SetSelStart(0);
    // "copy " with its blank is 5 bytes, so the cut leaves just the double-byte character.
    e->SetSelLength(5);
    e->CutToClipboard();
    EXPECT_EQ(e->Text(), "中");
    EXPECT_EQ(Clipboard()->AsText(), "copy ");
    Clipboard()->SetAsText("粘贴");
    // Position 2 is the end of "中", so the paste appends.
    e->SetSelStart(2);
    e->PasteFromClipboard();
    EXPECT_EQ(e->Text(), "中粘贴");
    EXPECT_TRUE(e->CanUndo());
    e->Undo();
    EXPECT_EQ(e->Text(), "中");
    e->ClearUndo();
    EXPECT_FALSE(e->CanUndo());
    e->SelectAll();
    e->ClearSelection();
    EXPECT_EQ(e->Text(), "");
}

TEST_F(VclEdit, ClipboardObject)
{
    TClipboard *c = Clipboard();
    c->SetAsText("one");
    EXPECT_EQ(c->AsText(), "one");
    EXPECT_EQ(c->FormatCount(), 1);
    char buf[3];
    // Room for 3 bytes gives 2 characters and a terminator.
    EXPECT_EQ(c->GetTextBuf(buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "on");
    // nested opening makes one change
    c->Open();
    c->SetTextBuf("two");
    // The clipboard takes over the memory block, so it is not freed here.
    c->SetAsHandle(CF_OEMTEXT, GlobalAlloc(GMEM_MOVEABLE, 4));
    c->Close();
    EXPECT_EQ(c->FormatCount(), 2);
    EXPECT_EQ(c->AsText(), "two");
    c->Clear();
    EXPECT_FALSE(c->HasFormat(CF_TEXT));
    EXPECT_EQ(c->AsText(), "");
    // held by another thread: a clear error, nothing changes
    std::thread t([] { OpenClipboard(nullptr); });
    t.join();
    EXPECT_THROW(c->SetAsText("three"), EClipboardException);
    // The block allocated for the text must be freed when the opening fails; otherwise it would
    // still be counted here.
    EXPECT_EQ(LiveGlobalCount(), 0u);
    ResetClipboard();
    c->SetAsText("three");
    EXPECT_EQ(c->AsText(), "three");
}

TEST_F(VclEdit, ColorsComeFromTheControl)
{
    TForm *f = NewForm();
    auto *e = Place<TEdit>(f, 10, 10, 120, 21);
    e->SetColor(clYellow);
    e->Font()->SetColor(clRed);
    e->SetText("W");
    f->Show();
    e->SetSelStart(1); // shown focused: no highlight over the text
    f->Update();
    TSurface img;
    ASSERT_TRUE(CaptureWindow(e->Handle(), img));
    // inside the 2-pixel border: the background, and the box of "W" in red
    EXPECT_EQ(PixelToColor(img.Row(15)[60]), ColorToRGB(clYellow));
    // The client height is 17 inside the 2-pixel border, so the text line starts at 2 + 2 = 4 and
    // the glyph's box two rows lower. Its column is border 2, margin 1 and one blank column.
    int top = 2 + (17 - 13) / 2;
    EXPECT_EQ(PixelToColor(img.Row(top + 2)[2 + 1 + 1]), ColorToRGB(clRed));
}

// ---------------------------------------------------------------- memo

TEST_F(VclEdit, MemoLinesAreAStringList)
{
    // The list has no storage of its own to check against: what it does must show up in the memo's
    // text, and the reverse.
    TForm *f = NewForm();
    auto *m = Place<TMemo>(f, 10, 10, 200, 100);
    f->Show();
    TStrings *l = m->Lines();
    EXPECT_EQ(l->Count(), 0);
    l->Add("one");
    l->Add("二");
    l->Insert(1, "between");
    EXPECT_EQ(l->Count(), 3);
    // Each added line ends with a break, and the empty line behind the last break is not counted,
    // which is why Count is 3.
    EXPECT_EQ(m->Text(), "one\r\nbetween\r\n二\r\n");
    EXPECT_EQ((*l)[2], "二");
    l->Put(0, "ONE");
    l->Delete(1);
    EXPECT_EQ(l->GetText(), "ONE\r\n二\r\n");
    // A lone line feed and a lone carriage return both become a full CR LF pair.
    l->SetText("a\nb\rc");
    EXPECT_EQ(m->Text(), "a\r\nb\r\nc");
    EXPECT_EQ(l->Count(), 3);
    // The break goes before "d" to separate it from "c", and none is added after it.
    l->Add("d"); // after a last line without a break
    EXPECT_EQ(m->Text(), "a\r\nb\r\nc\r\nd");
    l->Delete(3);
    EXPECT_EQ(l->Count(), 3);
    // With three lines the last valid index is 2, so 3 is already out of range.
    EXPECT_THROW(l->Delete(3), EStringListError);
    EXPECT_THROW(l->Insert(5, "x"), EStringListError);
    EXPECT_THROW((void)l->Get(-1), EStringListError);
    l->Clear();
    EXPECT_EQ(l->Count(), 0);
    EXPECT_EQ(m->Text(), "");
    TStringList src;
    src.Add("x");
    src.Add("");
    src.Add("中");
    // The empty string in the middle must survive as a line of its own.
    m->SetLines(src);
    EXPECT_EQ(m->Text(), "x\r\n\r\n中\r\n");
    EXPECT_EQ(l->Count(), 3);
    EXPECT_TRUE(l->Equals(src));
}

TEST_F(VclEdit, MemoChangesAreReported)
{
    TForm *f = NewForm();
    auto *m = Place<TMemo>(f, 10, 10, 200, 100);
    f->Show();
    int changes = 0;
    m->OnChange = [&](TObject *) { ++changes; };
    // A text of several lines is still one change.
    m->SetText("x\r\ny");
    EXPECT_EQ(changes, 1);
    // "y" has no break after it, so a break and "z" must be inserted, yet OnChange fires once.
    m->Lines()->Add("z");
    EXPECT_EQ(changes, 2);
    m->SetFocus();
    InputText("q");
    Pump();
    EXPECT_EQ(changes, 3);
}

TEST_F(VclEdit, MemoKeysAndLimits)
{
    TForm *f = NewForm();
    auto *m = Place<TMemo>(f, 10, 10, 200, 100);
    auto *after = Place<TEdit>(f, 10, 150, 100, 21);
    m->SetMaxLength(8);
    f->Show();
    m->SetFocus();
    InputText("中文");
    InputKeyPress(VK_RETURN);
    InputText("ab中");
    Pump();
    // 4 bytes, 2 for the break and 2 for "ab" reach the limit, so the break counts as well and the
    // last character is refused.
    EXPECT_EQ(m->Text(), "中文\r\nab"); // 8 bytes
    // X counts bytes within the line and Y counts lines from 0.
    EXPECT_EQ(m->CaretPos(), (TPoint{2, 1}));
    m->SetCaretPos(TPoint{2, 0});
    EXPECT_EQ(m->SelStart(), 2);
    // without WantReturns Enter is not text; without WantTabs Tab moves on
    m->SetMaxLength(0);
    m->WantReturns = false;
    InputKeyPress(VK_RETURN);
    Pump();
    EXPECT_EQ(m->Text(), "中文\r\nab");
    InputKeyPress(VK_TAB);
    Pump();
    EXPECT_TRUE(after->Focused());
    m->SetFocus();
    m->WantTabs = true;
    InputKeyPress(VK_TAB);
    Pump();
    EXPECT_TRUE(m->Focused());
    // The tab goes in at byte 2, where SetCaretPos left the caret, so the position outlives the
    // loss of focus.
    EXPECT_EQ(m->Text(), "中\t文\r\nab");
}

TEST_F(VclEdit, MemoMaximumLengthCutsPastedTextAtACharacter)
{
    // a 400-byte memo takes 200 of 250 pasted double-byte characters
    TForm *f = NewForm();
    auto *m = Place<TMemo>(f, 10, 10, 200, 100);
    m->SetMaxLength(400);
    f->Show();
    std::string many;
    for (int i = 0; i < 250; ++i)
        many += "中";
    Clipboard()->SetAsText(many);
    int changes = 0;
    m->OnChange = [&](TObject *) { ++changes; };
    m->PasteFromClipboard();
    EXPECT_EQ(m->Text(), many.substr(0, 400));
    EXPECT_EQ(changes, 1);
    // Byte 1 is the second half of a character, so the start snaps back to 0.
    m->SetSelStart(1); // inside the first character: moved before it
    EXPECT_EQ(m->SelStart(), 0);
}

TEST_F(VclEdit, MemoWordWrapAndScrollBarStyles)
{
    TForm *f = NewForm();
    auto *m = Place<TMemo>(f, 10, 10, 64, 100); // 60 inside the border
    f->Show();
    m->SetText("aaa bbb ccc ddd");
    // Nine characters of 6 pixels fit between the margins. "aaa bbb " takes 8 and "ccc" would end
    // at 11, so it wraps, and "ccc ddd" fits on the second line.
    EXPECT_EQ(m->Lines()->Count(), 2);
    EXPECT_EQ((*m->Lines())[0], "aaa bbb ");
    m->SetWordWrap(false);
    EXPECT_EQ(m->Lines()->Count(), 1);
    // Wrapping affects the lines shown and puts no breaks into the text.
    EXPECT_EQ(m->Text(), "aaa bbb ccc ddd");
    m->SetScrollBars(ssVertical);
    EXPECT_TRUE(GetWindowLongA(m->Handle(), GWL_STYLE) & WS_VSCROLL);
    EXPECT_FALSE(GetWindowLongA(m->Handle(), GWL_STYLE) & WS_HSCROLL);
    m->SetScrollBars(ssBoth);
    EXPECT_TRUE(GetWindowLongA(m->Handle(), GWL_STYLE) & WS_HSCROLL);
}

// ---------------------------------------------------------------- golden images

TEST_F(VclEdit, GoldenImages)
{
    TForm *f = NewForm(300, 260);
    auto *edit = Place<TEdit>(f, 10, 10, 120, 21);
    auto *memo = Place<TMemo>(f, 10, 60, 120, 60);
    auto *other = Place<TEdit>(f, 10, 200, 60, 21);
    edit->SetText("Edit 中文 text");
    memo->SetText("Memo 多行\r\nsecond line wraps here\r\n第三");
    f->Show();
    // The focus goes to a third box, so that the first two images show neither caret nor focus.
    other->SetFocus();
    f->Update();
    TSurface img;
    ASSERT_TRUE(CaptureWindow(edit->Handle(), img));
    EXPECT_TRUE(kit::GoldenMatch(img, "stdedit_edit_normal"));
    ASSERT_TRUE(CaptureWindow(memo->Handle(), img));
    EXPECT_TRUE(kit::GoldenMatch(img, "stdedit_memo_normal"));

    edit->SetFocus();
    // 中文 starts behind the 5 bytes of "Edit " and is 4 bytes long.
    edit->SetSelStart(5);
    edit->SetSelLength(4);
    f->Update();
    ASSERT_TRUE(CaptureWindow(edit->Handle(), img));
    EXPECT_TRUE(kit::GoldenMatch(img, "stdedit_edit_focused"));
    memo->SetFocus();
    memo->SetCaretPos(TPoint{4, 1});
    f->Update();
    ASSERT_TRUE(CaptureWindow(memo->Handle(), img));
    EXPECT_TRUE(kit::GoldenMatch(img, "stdedit_memo_focused"));
    memo->SetSelStart(5);
    // 4 + 2 + 6 = 12 bytes, so the highlight runs across a line end.
    memo->SetSelLength(12); // "多行", the break and "second"
    f->Update();
    ASSERT_TRUE(CaptureWindow(memo->Handle(), img));
    EXPECT_TRUE(kit::GoldenMatch(img, "stdedit_memo_selection"));

    // The focus leaves the memo before it is disabled, so the images show disabled boxes without
    // it.
    other->SetFocus();
    edit->SetEnabled(false);
    memo->SetEnabled(false);
    f->Update();
    ASSERT_TRUE(CaptureWindow(edit->Handle(), img));
    EXPECT_TRUE(kit::GoldenMatch(img, "stdedit_edit_disabled"));
    ASSERT_TRUE(CaptureWindow(memo->Handle(), img));
    EXPECT_TRUE(kit::GoldenMatch(img, "stdedit_memo_disabled"));

    // Enabled again, so that the picture differs from the normal one by the masks and not by the
    // disabled colours.
    edit->SetEnabled(true);
    edit->SetPasswordChar('*');
    f->Update();
    ASSERT_TRUE(CaptureWindow(edit->Handle(), img));
    EXPECT_TRUE(kit::GoldenMatch(img, "stdedit_edit_password"));
}

} // namespace
