// The rich view and editor: edits as tables (insert, delete, selections
// across styles, pictures and paragraphs, undo and redo), word wrap at
// several widths, style conversions, plain-text export, the keyboard, the
// mouse, the clipboard, scrolling and read-only mode. The test font makes
// every ASCII character 6 pixels wide, every other one 12, and lines 13 high.
#include <functional>

#include "RichKit.h"
#include "vcl/Clipbrd.h"
#include "win/WinFont.h"
#include "win/WinScroll.h"

using namespace vcl;
using richtest::Dump;
using richtest::RichFixture;

namespace {

// Drives rich edit views through their public calls or through injected keys, clicks and messages,
// then compares the document, written out as text by Dump, or its measurements with what is
// expected. Offsets run through the whole document: a character, a picture and a paragraph break
// each take one place, so a chinese character counts one although GBK stores it in two bytes.
// Caret, selection and current text style carry over from one call to the next, so the order of
// steps inside a test matters. Keyboard and mouse tests show the form before they inject input.
class RichView : public RichFixture
{
};

// Style 1 through the conversion handler: what each edit case sets up.
struct EditCase
{
    const char *Name;
    // Runs on a fresh view, so offsets inside a case count from the start of its own text.
    std::function<void(TRichViewEdit *)> Do;
    // Expected Dump: a run is style:text with #tag after it if it has one, a picture is its name
    // in angle brackets, and " / " parts paragraphs. An empty paragraph still shows a run, as
    // "0:".
    const char *Items;
    // Expected caret offset after the edit. "a\r\nb\nc\rd" gives 7: four letters and three breaks,
    // the CR LF pair counting as one.
    int Caret;
};

TEST_F(RichView, EditsAsATable)
{
    // Must outlive the loop below, because the cases hold only a reference to it and pass on the
    // raw pointer.
    auto pic = richtest::Swatch(8, 8, clRed);
    auto styled = [](TRichViewEdit *v, int Style, const char *Text) {
        v->SetCurTextStyleNo(Style);
        v->InsertTextA(Text);
    };
    const EditCase cases[] = {
        {"plain text", [](TRichViewEdit *v) { v->InsertTextA("abc"); }, "0:abc", 3},
        {"line breaks of every kind", [](TRichViewEdit *v) { v->InsertTextA("a\r\nb\nc\rd"); },
         "0:a / 0:b / 0:c / 0:d", 7},
        {"a trailing break makes an empty paragraph", [](TRichViewEdit *v) { v->InsertTextA("ab\n"); },
         "0:ab / 0:", 3},
        {"insert in the middle in another style",
         [&](TRichViewEdit *v) {
             v->InsertTextA("abcd");
             v->SetCaretOffset(2);
             // The caret ends after the inserted run: 2 for "ab" plus 2 for "XY" makes 4, not the
             // end of the text.
             styled(v, 1, "XY");
         },
         "0:ab 1:XY 0:cd", 4},
        {"a break splits a run",
         [&](TRichViewEdit *v) {
             v->InsertTextA("abcd");
             v->SetCaretOffset(2);
             v->InsertTextA("\n");
         },
         "0:ab / 0:cd", 3},
        {"typing replaces the selection",
         [&](TRichViewEdit *v) {
             v->InsertTextA("abcd");
             // The selection is given backwards, from 3 to 1. It covers "bc" all the same, and the
             // caret lands after the "Z" at 2.
             v->SetSelection(3, 1);
             v->InsertTextA("Z");
         },
         "0:aZd", 2},
        {"a selection across styles and a picture",
         [&](TRichViewEdit *v) {
             styled(v, 0, "ab");
             v->InsertPicture("p", pic.get());
             styled(v, 1, "cd");
             // Here a is at 0, b at 1, the picture at 2, c at 3 and d at 4, so the range 1 to 4
             // takes b, the picture and c.
             v->SetSelection(1, 4);
             v->DeleteSelection();
         },
         "0:a 1:d", 1},
        {"a selection across paragraphs",
         [&](TRichViewEdit *v) {
             v->InsertTextA("ab\ncd\nef");
             // Offsets 2 and 5 are the paragraph breaks. Removing 1 to 7 takes both, so "a" and
             // "f" end up in one paragraph and, sharing a style, in one run.
             v->SetSelection(1, 7);
             v->DeleteSelection();
         },
         "0:af", 1},
        {"a picture between texts stays one item",
         [&](TRichViewEdit *v) {
             v->InsertTextA("ab");
             v->InsertPicture("smile", pic.get());
             // The same picture under the same name again: neighbouring pictures must not merge as
             // text runs of one style do.
             v->InsertPicture("smile", pic.get());
             v->InsertTextA("c");
         },
         "0:ab <smile> <smile> 0:c", 5},
        {"tags split runs of one style",
         [&](TRichViewEdit *v) {
             v->InsertTextA("abcd");
             v->SetSelection(1, 3);
             // Tagging moves no text, and the caret stays at the end of the selection, 3.
             v->SetSelectionTag("x");
         },
         "0:a 0:bc#x 0:d", 3},
        {"chinese text (GBK in, GBK out)", [](TRichViewEdit *v) { v->InsertTextA("中文ab"); }, "0:中文ab", 4},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TRichViewEdit *v = NewView();
        c.Do(v);
        EXPECT_EQ(Dump(v), c.Items);
        EXPECT_EQ(v->CaretOffset(), c.Caret);
        delete v;
    }
}

TEST_F(RichView, UndoAndRedoStepThroughEveryEdit)
{
    TRichViewEdit *v = NewView();
    auto pic = richtest::Swatch(8, 8, clRed);
    // states[i] is the document after i edits, with the empty one at 0. Selecting and changing the
    // current style push no state, since they must not count as undo steps.
    std::vector<std::string> states{Dump(v)};
    v->InsertTextA("hello\nworld");
    states.push_back(Dump(v));
    // Covers "lo", the break and "wo", so "hel" and "rld" join around the typed letter.
    v->SetSelection(3, 8);
    v->SetCurTextStyleNo(2);
    // Replacing a selection deletes and inserts, yet has to come back with a single Undo.
    v->InsertTextA("P");
    states.push_back(Dump(v));
    v->InsertPicture("pic", pic.get());
    states.push_back(Dump(v));
    v->SelectAll();
    v->SetSelectionTag("t");
    states.push_back(Dump(v));
    ASSERT_EQ(states.back(), "0:hel#t 2:P#t <pic> 0:rld#t");

    // Stops at 1, so that i - 1 reaches the empty document at 0 and the unsigned index never
    // wraps.
    for (size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(v->CanUndo());
        v->Undo();
        EXPECT_EQ(Dump(v), states[i - 1]) << "undo back to state " << i - 1;
    }
    EXPECT_FALSE(v->CanUndo());
    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(v->CanRedo());
        v->Redo();
        EXPECT_EQ(Dump(v), states[i]) << "redo to state " << i;
    }
    // a new edit drops what could be redone
    v->Undo();
    // The Undo just before leaves a step that could be redone. Without it CanRedo would be false
    // anyway and the check below would show nothing.
    v->InsertTextA("!");
    EXPECT_FALSE(v->CanRedo());
}

TEST_F(RichView, AnUndoGroupIsOneStepAndRestoresTheCaret)
{
    TRichViewEdit *v = NewView();
    v->InsertTextA("base");
    v->BeginUndoGroup();
    v->InsertTextA(" one");
    v->BeginUndoGroup(); // nested groups fold into the outer one
    v->InsertTextA("\ntwo");
    v->SetSelection(0, 2);
    v->DeleteSelection();
    // Closes only the inner group; the step must stay open until the outer one ends.
    v->EndUndoGroup();
    v->EndUndoGroup();
    EXPECT_EQ(Dump(v), "0:se one / 0:two");
    v->Undo();
    EXPECT_EQ(Dump(v), "0:base");
    // Back after "base", where the caret stood when the group began, although the deletion inside
    // the group had moved it to the start.
    EXPECT_EQ(v->CaretOffset(), 4);
    v->Redo();
    EXPECT_EQ(Dump(v), "0:se one / 0:two");
    // Two steps back: the first takes the whole group, the second the insertion of "base".
    v->Undo();
    v->Undo();
    EXPECT_EQ(Dump(v), "0:");
    EXPECT_TRUE(v->IsEmpty());
}

TEST_F(RichView, ReadOnlyRefusesEditsButKeepsSelectionAndCopy)
{
    TRichViewEdit *v = NewView();
    v->InsertTextA("abc");
    // Set only after the text is in, as the view refuses insertions from here on.
    v->SetReadOnly(true);
    EXPECT_FALSE(v->InsertTextA("x"));
    auto pic = richtest::Swatch(4, 4, clRed);
    EXPECT_FALSE(v->InsertPicture("p", pic.get()));
    v->SetSelection(0, 2);
    // There is a real selection, so the false comes from read-only mode and not from having
    // nothing to delete.
    EXPECT_FALSE(v->DeleteSelection());
    Form->Show();
    v->SetFocus();
    // With "ab" selected, Backspace would remove it and the Q would replace it, so both keys would
    // show in the Dump if they got through.
    Key(win::VK_BACK);
    Key('Q');
    EXPECT_EQ(Dump(v), "0:abc");
    EXPECT_EQ(v->GetSelTextA(), "ab");
    v->Clear(); // clearing is the view's, not an edit
    EXPECT_TRUE(v->IsEmpty());
}

TEST_F(RichView, WrapAndLineCountsAtSeveralWidths)
{
    struct WrapCase
    {
        const char *Text;
        // Width of the client area in pixels. A text exactly as wide still fits: 84 gives one
        // line, 83 two. The space at a break needs no room, so "aaaa bbbb" fits in 54 and three
        // lines of one word fit in 24.
        int Width;
        // Expected lines. At 59 pixels four chinese characters fit (48), so ten make 4 + 4 + 2. At
        // 5 pixels not even one letter fits, but each line still takes one, which gives twelve. An
        // empty paragraph counts as a line.
        int Lines;
    };
    // "aaaa bbbb cccc" is 84 pixels; ten chinese characters 120; a word of
    // twelve letters 72.
    const WrapCase cases[] = {
        {"aaaa bbbb cccc", 200, 1}, {"aaaa bbbb cccc", 84, 1}, {"aaaa bbbb cccc", 83, 2},
        {"aaaa bbbb cccc", 54, 2},  {"aaaa bbbb cccc", 53, 3}, {"aaaa bbbb cccc", 24, 3},
        {"中文中文中文中文中文", 120, 1}, {"中文中文中文中文中文", 60, 2}, {"中文中文中文中文中文", 59, 3},
        {"中文中文中文中文中文", 12, 10}, {"aaaaaaaaaaaa", 60, 2}, {"aaaaaaaaaaaa", 5, 12},
        {"ab中文cd", 36, 2},        {"one\ntwo\n\nthree", 200, 4}, {"", 50, 1},
        // a full stop never starts a line, nor does a closing mark; an
        // opening mark never ends one: the character before goes down too
        {"中文中文中。中文中文", 60, 3}, {"中文中文中，中文中文", 60, 3}, {"中文中文中）中文中文", 60, 3},
        {"中文中文「中文中文中", 60, 3}, {"中文中文中。", 72, 1},
        // nothing else to break at: the line breaks where it is full
        {"。。。。。。", 24, 3},
    };
    TRichViewEdit *v = NewView(200, 80);
    // The punctuation rows, worked through: at 60 pixels five wide characters fit, and the full
    // stop would start line two. The character before it goes down as well, so the lines hold 4, 5
    // and 1 characters: three, where plain text of that length needs two.
    for (const WrapCase &c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " at " + std::to_string(c.Width));
        v->Clear();
        SetClientWidth(v, c.Width);
        // Stops here if the width was not reached, since the line counts hold only for exactly
        // this width.
        ASSERT_EQ(v->ClientWidth(), c.Width);
        v->InsertTextA(c.Text);
        EXPECT_EQ(v->VisualLineCount(), c.Lines);
        // Holds because the default paragraph style adds no spacing of its own.
        EXPECT_EQ(v->DocumentHeight(), 13 * c.Lines);
    }
    // narrowing an existing document wraps it again
    v->Clear();
    SetClientWidth(v, 200);
    v->InsertTextA("aaaa bbbb cccc\naaaa bbbb cccc");
    EXPECT_EQ(v->VisualLineCount(), 2);
    SetClientWidth(v, 53);
    // At 53 pixels no two of the words fit together, so each paragraph takes three lines.
    EXPECT_EQ(v->VisualLineCount(), 6);
}

TEST_F(RichView, ParagraphStylesIndentSpaceAndKeepLinesWhole)
{
    TRichViewEdit *v = NewView(60, 80);
    TParaInfo p;
    p.FirstIndent = 12;
    p.SpaceBefore = 3;
    p.SpaceAfter = 4;
    // A percentage: 200 turns the 13 pixel line into 26.
    p.LineSpacing = 200;
    int styled = v->Style()->AddParaStyle(p);
    TParaInfo nowrap;
    nowrap.NoWrap = true;
    int flat = v->Style()->AddParaStyle(nowrap);
    // Hands the code back as the new style number, so that the calls below can name the wanted
    // paragraph style directly.
    v->OnParaStyleConversion = [](TCustomRichViewEdit *, int, int Code, bool, int &New) { New = Code; };
    v->InsertTextA("aaaaaaaaaa");
    EXPECT_EQ(v->VisualLineCount(), 1); // 60 pixels fit exactly
    v->ApplyParaStyleConversion(styled);
    // the first line loses 12 pixels to the indent: 8 letters, then 2
    EXPECT_EQ(v->VisualLineCount(), 2);
    // The space before and after is added once for the paragraph, not for each of its lines.
    EXPECT_EQ(v->DocumentHeight(), 3 + 26 + 26 + 4);
    // Makes 30 letters, 180 pixels in a view of 60, so one line is possible only without wrapping.
    v->InsertTextA("aaaaaaaaaaaaaaaaaaaa");
    v->ApplyParaStyleConversion(flat);
    EXPECT_EQ(v->VisualLineCount(), 1);
    EXPECT_EQ(v->CurParaStyleNo(), flat);
    // Takes back the style change alone; the letters typed before it were a step of their own.
    v->Undo();
    EXPECT_EQ(v->CurParaStyleNo(), styled);
}

TEST_F(RichView, StyleConversionConvertsEachStyleOnceAndTheCurrentStyleWithoutSelection)
{
    TRichViewEdit *v = NewView();
    std::vector<std::pair<int, bool>> calls;
    // code 1: bold variant of the style, found or added
    v->OnStyleConversion = [&calls](TCustomRichViewEdit *Sender, int Style, int Code, bool Applied, int &New) {
        // Applied tells the two uses apart: true when selected text is converted, false when only
        // the style for the next typing is.
        calls.emplace_back(Style, Applied);
        // A copy, so making it bold leaves the sheet's own style as it is.
        TFontInfo f = Sender->Style()->TextStyles[static_cast<size_t>(Style)];
        if (Code == 1)
            f.Style << fsBold;
        // Looking first keeps the sheet from growing: a style that is already bold finds itself
        // and is returned unchanged.
        int found = Sender->Style()->FindTextStyle(f);
        New = found >= 0 ? found : Sender->Style()->AddTextStyle(f);
    };
    v->InsertTextA("aa");
    v->SetCurTextStyleNo(3);
    v->InsertTextA("bb");
    v->SetCurTextStyleNo(0);
    v->InsertTextA("cc");
    const size_t before = v->Style()->TextStyles.size();
    v->SelectAll();
    v->ApplyStyleConversion(1);
    // The selection has three runs, in styles 0, 3 and 0, but style 0 is asked about only once.
    EXPECT_EQ(calls.size(), 2u) << "one call per distinct style of the selection";
    EXPECT_TRUE(calls[0].second);
    EXPECT_EQ(v->Style()->TextStyles.size(), before + 2) << "bold variants of styles 0 and 3 are new";
    // New styles go to the end of the sheet in the order of the calls: 0 becomes 6 and 3 becomes
    // 7.
    EXPECT_EQ(Dump(v), "6:aa 7:bb 6:cc");
    // again: the bold styles convert to themselves; nothing is added
    v->ApplyStyleConversion(1);
    EXPECT_EQ(v->Style()->TextStyles.size(), before + 2);
    // without a selection only the style for what is typed next changes
    calls.clear();
    // Drops the selection and puts the caret at the end of "cc".
    v->SetCaretOffset(6);
    // Back to the plain style, so that the conversion has something to change: 0 becomes the
    // existing 6.
    v->SetCurTextStyleNo(0);
    v->ApplyStyleConversion(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].second);
    EXPECT_EQ(Dump(v), "6:aa 7:bb 6:cc");
    v->InsertTextA("d");
    // The converted current style equals that of the run before the caret, so the letter joins it
    // instead of starting a new item.
    EXPECT_EQ(Dump(v), "6:aa 7:bb 6:ccd");
}

TEST_F(RichView, PlainTextExportJoinsParagraphsAndPadsAlignedOnes)
{
    TRichViewEdit *v = NewView();
    auto pic = richtest::Swatch(8, 8, clRed);
    v->InsertTextA("left 中文");
    v->InsertPicture("p", pic.get());
    v->InsertTextA("\ncentre\nright");
    v->OnParaStyleConversion = [](TCustomRichViewEdit *Sender, int, int Code, bool, int &New) {
        TParaInfo p;
        p.Alignment = Code == 1 ? rvaCenter : rvaRight;
        int f = Sender->Style()->FindParaStyle(p);
        New = f >= 0 ? f : Sender->Style()->AddParaStyle(p);
    };
    // Inside "centre", which starts at 9: seven characters, the picture and the break come before
    // it. Any caret place within the paragraph will do.
    v->SetCaretOffset(12);
    v->ApplyParaStyleConversion(1);
    v->MoveCaretToEnd();
    v->ApplyParaStyleConversion(2);
    // The padding is counted in columns of 20: centre gets (20 - 6) / 2 = 7 spaces, right gets 20
    // - 5 = 15. The picture leaves nothing in the text.
    EXPECT_EQ(v->GetPlainTextA(20), "left 中文\r\n       centre\r\n               right");
    EXPECT_EQ(v->GetPlainTextA(4), "left 中文\r\ncentre\r\nright") << "no padding past the width";
    EXPECT_EQ(v->GetPlainTextW(20), GbkToWide(v->GetPlainTextA(20)));
    v->Clear();
    EXPECT_EQ(v->GetPlainTextA(), "");
}

TEST_F(RichView, ItemsReportTextTagsOffsetsAndTheCaretItem)
{
    TRichViewEdit *v = NewView();
    auto pic = richtest::Swatch(8, 8, clRed);
    v->InsertTextA("ab");
    v->InsertPicture("p", pic.get());
    v->InsertTextA("cd\nef");
    ASSERT_EQ(Dump(v), "0:ab <p> 0:cd / 0:ef");
    // Item 2 is "cd": two letters and the picture come before it.
    EXPECT_EQ(v->GetItemOffset(2), 3);
    EXPECT_EQ(v->GetItemLength(2), 2);
    // The break after "cd" takes place 5, so the next paragraph's item starts at 6.
    EXPECT_EQ(v->GetItemOffset(3), 6);
    v->SetCaretOffset(4);
    EXPECT_EQ(v->CurItemNo(), 2);
    EXPECT_EQ(v->OffsetInCurItem(), 1);
    v->SetCaretOffset(6); // start of a paragraph: its first item
    EXPECT_EQ(v->CurItemNo(), 3);
    EXPECT_EQ(v->OffsetInCurItem(), 0);
    int line = 0, col = 0;
    v->SetCaretOffset(7);
    v->GetCurrentLineCol(line, col);
    // Lines and columns count from 1: the caret between "e" and "f" is in column 2.
    EXPECT_EQ(line, 2);
    EXPECT_EQ(col, 2);
    // The picture and the break count too: 2 + 1 + 2 + 1 + 2.
    EXPECT_EQ(v->TextLength(), 8);
}

TEST_F(RichView, KeyboardMovesSelectsAndEdits)
{
    TRichViewEdit *v = NewView(60, 80);
    v->InsertTextA("abcdefghij\nxy"); // line 1: ten letters, 60 pixels
    Form->Show();
    v->SetFocus();
    Key(win::VK_HOME);
    // The caret was at 13, after "xy". Home goes to the start of that line, not of the document.
    EXPECT_EQ(v->CaretOffset(), 11);
    Key(win::VK_UP);
    EXPECT_EQ(v->CaretOffset(), 0);
    // The three flags are shift, control and alt.
    KeyWith(win::VK_RIGHT, true, false, false);
    KeyWith(win::VK_RIGHT, true, false, false);
    EXPECT_EQ(v->GetSelTextA(), "ab");
    Key(win::VK_RIGHT); // collapses to the end of the selection
    EXPECT_EQ(v->CaretOffset(), 2);
    EXPECT_FALSE(v->SelectionExists());
    Key(win::VK_END);
    EXPECT_EQ(v->CaretOffset(), 10);
    Key(win::VK_DOWN);
    EXPECT_EQ(v->CaretOffset(), 13) << "as far right as the shorter line goes";
    Key(win::VK_BACK);
    Key(win::VK_RETURN);
    // Sent as a character, not as a key, so the capital needs no shift.
    win::InjectChar('Z');
    Pump();
    EXPECT_EQ(Dump(v), "0:abcdefghij / 0:x / 0:Z");
    // With control, Home goes to the start of the whole document, so Delete takes the "a".
    KeyWith(win::VK_HOME, false, true, false);
    Key(win::VK_DELETE);
    EXPECT_EQ(Dump(v), "0:bcdefghij / 0:x / 0:Z");
    KeyWith('Z', false, true, false);
    EXPECT_EQ(Dump(v), "0:abcdefghij / 0:x / 0:Z");
    KeyWith('Y', false, true, false);
    EXPECT_EQ(Dump(v), "0:bcdefghij / 0:x / 0:Z");
    KeyWith('A', false, true, false);
    EXPECT_EQ(v->GetSelTextA(), "bcdefghij\r\nx\r\nZ");
}

TEST_F(RichView, MouseClicksPlaceTheCaretAndDragsSelect)
{
    TRichViewEdit *v = NewView(120, 80);
    v->InsertTextA("abcdef\n中文xyz");
    Form->Show();
    Pump();
    Click(v, 14, 5); // nearer the boundary after "ab" than before it
    EXPECT_EQ(v->CaretOffset(), 2);
    EXPECT_TRUE(v->Focused());
    // At y 15 both points are on the second line, which begins at 13. The "x" spans 24 to 30, and
    // 27, its middle, already counts to the boundary after it.
    win::POINT a = At(v, 2, 15), b = At(v, 27, 15);
    win::InjectMouseButton(win::MB_LEFT, true, a.x, a.y);
    win::InjectMouseMove(b.x, b.y);
    win::InjectMouseButton(win::MB_LEFT, false, b.x, b.y);
    Pump();
    EXPECT_EQ(v->GetSelTextA(), "中文x");
    // shift-click extends from the anchor
    win::POINT c = At(v, 110, 2);
    // Shift must be down for the click itself and is let go afterwards, so that it does not reach
    // later input.
    win::InjectKey(win::VK_SHIFT, true);
    win::InjectMouseButton(win::MB_LEFT, true, c.x, c.y);
    win::InjectMouseButton(win::MB_LEFT, false, c.x, c.y);
    win::InjectKey(win::VK_SHIFT, false);
    Pump();
    // The anchor is still at 7, before the second line's text, and x 110 lies past the end of
    // "abcdef", so the caret goes to 6. Only the break lies between.
    EXPECT_EQ(v->GetSelTextA(), "\r\n") << "from the start of the drag back to the end of the first line";
}

TEST_F(RichView, ClipboardCarriesGbkTextWithLineBreaks)
{
    // The clipboard is shared beyond this view, so what earlier use left there has to go first.
    win::ResetClipboard();
    TRichViewEdit *v = NewView();
    v->InsertTextA("一二\nthree");
    // Covers the second character, the break and "th".
    v->SetSelection(1, 5);
    v->CopyToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), "二\r\nth");
    // Uses the selection that copying left in place. The break goes as well, which joins the two
    // paragraphs.
    v->CutToClipboard();
    EXPECT_EQ(Dump(v), "0:一ree");
    v->MoveCaretToEnd();
    v->PasteFromClipboard();
    EXPECT_EQ(Dump(v), "0:一ree二 / 0:th");
    v->SetReadOnly(true);
    v->PasteFromClipboard();
    EXPECT_EQ(Dump(v), "0:一ree二 / 0:th");
}

TEST_F(RichView, AThousandLinesScrollToTheEndAndTheBarFollows)
{
    TRichViewEdit *v = NewView(200, 130); // ten lines in view
    Form->Show();
    for (int i = 0; i < 1000; ++i) {
        v->MoveCaretToEnd();
        v->InsertTextA("line " + std::to_string(i) + "\n");
    }
    // The last line's break leaves an empty paragraph at the end, hence one more than the lines
    // added.
    EXPECT_EQ(v->ParagraphCount(), 1001);
    EXPECT_EQ(v->DocumentHeight(), 1001 * 13);
    EXPECT_EQ(v->VScrollPos(), v->VScrollMax()) << "appending keeps the end in view";
    Pump(); // the bar follows at the next paint
    win::SCROLLINFO si;
    si.fMask = win::SIF_ALL;
    ASSERT_TRUE(win::GetScrollInfo(v->Handle(), win::SB_VERT, &si));
    // The range is inclusive, so it ends one below the height. By the Win32 rule the last position
    // is nMax - nPage + 1 = 13012 - 130 + 1 = 12883.
    EXPECT_EQ(si.nMax, 1001 * 13 - 1);
    EXPECT_EQ(si.nPage, 130u);
    EXPECT_EQ(si.nPos, v->VScrollPos());
    // the bar's requests move the view
    win::SendMessageA(v->Handle(), win::WM_VSCROLL, win::SB_TOP, 0);
    EXPECT_EQ(v->VScrollPos(), 0);
    win::SendMessageA(v->Handle(), win::WM_VSCROLL, win::SB_LINEDOWN, 0);
    // A line step is 16 pixels, not the 13 of a text line.
    EXPECT_EQ(v->VScrollPos(), 16);
    win::SendMessageA(v->Handle(), win::WM_VSCROLL, win::SB_PAGEDOWN, 0);
    // A page moves the view's height less one line step, 130 - 16 = 114. The sum, 130, is exactly
    // ten text lines.
    EXPECT_EQ(v->VScrollPos(), 16 + 114);
    EXPECT_EQ(v->OffsetAt(0, 0), v->GetItemOffset(10)) << "line 10 is at the top now";
    win::SendMessageA(v->Handle(), win::WM_VSCROLL, win::SB_BOTTOM, 0);
    EXPECT_EQ(v->VScrollPos(), v->VScrollMax());
    // redraw suspension: nothing scrolls until the end
    v->SetVScrollPos(0);
    v->BeginUpdate();
    v->MoveCaretToEnd();
    v->InsertTextA("more");
    // The insertion at the end would otherwise have scrolled the view there at once; EndUpdate
    // catches up.
    EXPECT_EQ(v->VScrollPos(), 0);
    v->EndUpdate();
    EXPECT_EQ(v->VScrollPos(), v->VScrollMax());
    v->Clear();
    EXPECT_EQ(v->VScrollPos(), 0);
    // One empty line is lower than the view, so there is nothing to scroll.
    EXPECT_EQ(v->VScrollMax(), 0);
}

TEST_F(RichView, TheSheetCanBeSharedAndFreedFirst)
{
    // Created without an owner, so the test itself has to delete it.
    auto *sheet = new TRVStyle(nullptr);
    TRichViewEdit *v = NewView();
    v->SetStyle(sheet);
    TFontInfo big;
    big.Size = 30;
    // The text gets a style that was added to this sheet alone, which makes the fallback below
    // matter for text already in the view.
    v->SetCurTextStyleNo(sheet->AddTextStyle(big));
    v->InsertTextA("x");
    EXPECT_EQ(v->Style(), sheet);
    delete sheet; // the view falls back to its own sheet
    EXPECT_NE(v->Style(), nullptr);
    EXPECT_EQ(v->VisualLineCount(), 1);
    // Painting has to work after the sheet is gone as well, not just measuring.
    Form->Show();
    Pump();
}

// A line laid out with the test font and drawn with real fonts (the tests'
// real-font screenshots switch between them) is measured anew in the font
// set it is drawn in: with the test font every size is as wide, so a larger
// run kept its test widths and ran over the text after it.
TEST_F(RichView, AChangeOfFontSetMeasuresTheTextAnew)
{
    // The caret ends up behind the large run, so its left edge adds up the widths of all three
    // runs and shows at once if one of them is stale.
    auto build = [&] {
        TRichViewEdit *v = NewView(400, 80);
        TFontInfo big;
        big.Size = 16;
        big.Color = clRed;
        TRVStyle *s = v->Style();
        const int bigStyle = s->AddTextStyle(big);
        v->InsertTextA("ab ");
        v->SetCurTextStyleNo(bigStyle);
        v->InsertTextA("WWWWWW");
        v->SetCurTextStyleNo(0);
        v->InsertTextA(" (");
        return v;
    };
    TRichViewEdit *laidOutWithTestFont = build();
    const int testCaret = laidOutWithTestFont->CaretRect().Left;
    // Switches the font set for every view, including the one already laid out.
    win::SetTestFontEnabled(false);
    // A view built under the real fonts gives the position that the older view must reach.
    const int realCaret = build()->CaretRect().Left;
    const int switchedCaret = laidOutWithTestFont->CaretRect().Left;
    // Switched back before the checks, because a failing ASSERT leaves the test at once and would
    // leave the real fonts on for the tests after it.
    win::SetTestFontEnabled(true);
    ASSERT_NE(testCaret, realCaret); // the real font's large letters are wider
    EXPECT_EQ(switchedCaret, realCaret);
    // and back
    EXPECT_EQ(laidOutWithTestFont->CaretRect().Left, testCaret);
}

} // namespace
