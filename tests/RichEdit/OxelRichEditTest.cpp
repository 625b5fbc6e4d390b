// The chat rich edit: its style sheet, the font and paragraph operations as
// conversions that reuse equal styles, links as a style plus item tags,
// the line count and plain text, Backspace over a first-line indent, a GBK
// character typed as two key presses, and a chat pane of 1000 appended
// lines cleared the way the rooms clear theirs.
#include <functional>

#include "OxelRichEdit.h"
#include "RichKit.h"

using namespace vcl;
using richtest::Dump;
using richtest::RichFixture;

namespace {

// The look-ups go through Edit, so NewEdit must run before them. They return references into the
// sheet's lists, to be read before further styles are added.
class OxelRichEdit : public RichFixture
{
protected:
    TOxelRichEdit *NewEdit(int W = 200, int H = 100)
    {
        auto *e = new TOxelRichEdit(Form);
        e->SetParent(Form);
        e->SetBounds(0, 0, W, H);
        // The look-ups follow the newest edit. Once a test deletes it, they must not be used until
        // NewEdit has run again.
        Edit = e;
        return e;
    }
    const TFontInfo &CurStyle() { return Edit->Style()->TextStyles[static_cast<size_t>(Edit->CurTextStyleNo())]; }
    const TFontInfo &ItemStyle(int Item)
    {
        return Edit->Style()->TextStyles[static_cast<size_t>(Edit->GetItemStyle(Item))];
    }
    const TParaInfo &CurPara() { return Edit->Style()->ParaStyles[static_cast<size_t>(Edit->CurParaStyleNo())]; }
    size_t TextStyleCount() { return Edit->Style()->TextStyles.size(); }

    TOxelRichEdit *Edit = nullptr;
};

TEST_F(OxelRichEdit, CreatesItsOwnSheetOnWhite)
{
    TOxelRichEdit *e = NewEdit();
    EXPECT_EQ(e->Color(), clWhite);
    EXPECT_EQ(e->Style()->Color, clWhite);
    const auto &styles = e->Style()->TextStyles;
    // Stops the test here if the sheet is too short, because styles[4] is read below.
    ASSERT_GE(styles.size(), 5u);
    for (const TFontInfo &f : styles) {
        EXPECT_TRUE(f.Unicode);
        EXPECT_TRUE(f.Standard);
        EXPECT_EQ(f.Charset, win::DEFAULT_CHARSET);
    }
    EXPECT_TRUE(styles[4].Jump);
    EXPECT_EQ(styles[4].Color, clBlue);
    delete e; // frees its sheet with it (AddressSanitizer watches)
}

TEST_F(OxelRichEdit, AppendingALineTakesTheFontCalls)
{
    TOxelRichEdit *e = NewEdit();
    e->SelectToEnd();
    EXPECT_EQ(e->CaretOffset(), 0) << "an empty document has no line to go to";
    e->SetFontName("宋体");
    e->SetFontSize(9.9);
    e->SetFontStyle({fsBold});
    e->SetFontColor(clRed);
    e->InsertString(u"hello\n");
    e->SelectToEnd();
    // Clears the bold of the first line. Name and size are not set again, and the checks on item 1
    // show that the name carries over.
    e->SetFontStyle({});
    e->SetFontColor(clGreen);
    e->InsertString(GbkToWide("中文\n"));
    // Two lines of text and the empty item after the last line break.
    ASSERT_EQ(e->ItemCount(), 3);
    EXPECT_EQ(e->GetItemTextA(0), "hello");
    EXPECT_EQ(e->GetItemTextA(1), "中文");
    const TFontInfo &first = ItemStyle(0);
    EXPECT_EQ(first.FontName, "宋体");
    EXPECT_EQ(first.Size, 9) << "the size is truncated";
    EXPECT_EQ(first.Style, TFontStyles{fsBold});
    EXPECT_EQ(first.Color, clRed);
    EXPECT_FALSE(first.Standard);
    EXPECT_EQ(ItemStyle(1).Color, clGreen);
    EXPECT_EQ(ItemStyle(1).Style, TFontStyles{});
    EXPECT_EQ(ItemStyle(1).FontName, "宋体");
    EXPECT_EQ(e->GetLineCount(), 3);
    // Line breaks go in as a single line feed and come out as CR LF.
    EXPECT_EQ(e->GetPlainText(), GbkToWide("hello\r\n中文\r\n"));
}

TEST_F(OxelRichEdit, EqualStylesAreReusedNotAddedAgain)
{
    TOxelRichEdit *e = NewEdit();
    e->SetFontColor(clRed);
    const int red = e->CurTextStyleNo();
    const size_t count = TextStyleCount();
    e->InsertString(u"a");
    e->SetFontColor(clRed);
    EXPECT_EQ(e->CurTextStyleNo(), red);
    EXPECT_EQ(TextStyleCount(), count) << "the same colour twice makes one style";
    // Equality is looked for over the whole sheet: a way back to the looks of style 0 gives style
    // 0 itself, not a copy of it.
    e->SetFontColor(clWindowText); // back to what style 0 is
    EXPECT_EQ(e->CurTextStyleNo(), 0);
    EXPECT_EQ(TextStyleCount(), count);
    // applied to a selection of two styles: one new style per distinct result
    e->InsertString(u"b");
    e->SelectAll();
    e->SetFontSize(20);
    // "a" is red and "b" has style 0, so size 20 needs a red and a plain variant: two new styles.
    // The second call finds both there already.
    EXPECT_EQ(TextStyleCount(), count + 2);
    e->SetFontSize(20);
    EXPECT_EQ(TextStyleCount(), count + 2);
}

TEST_F(OxelRichEdit, TextConversionsAsATable)
{
    struct Case
    {
        const char *Name;
        std::function<void(TOxelRichEdit *)> Do;
        std::function<bool(const TFontInfo &)> Holds;
    };
    TFont big;
    big.SetName("Courier");
    big.SetSize(14);
    big.SetStyle({fsItalic});
    big.SetColor(clNavy);
    // Several of the checks also look at a neighbouring field, such as size 10 after a change of
    // name, to show that a conversion leaves the rest of the style alone.
    const Case cases[] = {
        {"style", [](TOxelRichEdit *e) { e->SetFontStyle({fsUnderline, fsBold}); },
         [](const TFontInfo &f) { return f.Style == TFontStyles{fsUnderline, fsBold}; }},
        {"name", [](TOxelRichEdit *e) { e->SetFontName("Courier"); },
         [](const TFontInfo &f) { return f.FontName == "Courier" && f.Size == 10; }},
        {"size", [](TOxelRichEdit *e) { e->SetFontSize(12.5); }, [](const TFontInfo &f) { return f.Size == 12; }},
        {"a size that is no size", [](TOxelRichEdit *e) { e->SetFontSize(1e12); },
         [](const TFontInfo &f) { return f.Size == 10; }},
        {"whole font", [&](TOxelRichEdit *e) { e->SetFont(&big); },
         [](const TFontInfo &f) {
             return f.FontName == "Courier" && f.Size == 14 && f.Style == TFontStyles{fsItalic} && f.Color == clNavy;
         }},
        {"colour", [](TOxelRichEdit *e) { e->SetFontColor(clPurple); },
         [](const TFontInfo &f) { return f.Color == clPurple && f.BackColor == clNone; }},
        {"background",
         [](TOxelRichEdit *e) {
             // The background conversion takes its colour from CurrentFont, so the colour has to
             // be set first. The text colour must stay clWindowText.
             e->CurrentFont()->SetColor(clYellow);
             e->ApplyStyleConversion(TOxelRichEdit::TextBackColor);
         },
         [](const TFontInfo &f) { return f.BackColor == clYellow && f.Color == clWindowText; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh edit for each case, so that no conversion builds on the one before.
        TOxelRichEdit *e = NewEdit();
        e->InsertString(u"x");
        // Nothing is selected here, so the conversion acts on the current style, the one for the
        // text to come.
        c.Do(e);
        EXPECT_TRUE(c.Holds(CurStyle()));
        e->InsertString(u"y");
        // The last item is read rather than item 1: where the size is refused the style does not
        // change, so "y" need not start an item of its own.
        EXPECT_TRUE(c.Holds(ItemStyle(e->ItemCount() - 1))) << "what is typed next takes it";
        delete e;
    }
}

TEST_F(OxelRichEdit, ParagraphConversionsAsATable)
{
    struct Case
    {
        const char *Name;
        std::function<void(TOxelRichEdit *)> Do;
        std::function<bool(const TParaInfo &)> Holds;
    };
    // Wraps a bare conversion code as an action, for the cases that need no other call.
    auto code = [](int C) { return [C](TOxelRichEdit *e) { e->ApplyParaStyleConversion(C); }; };
    const Case cases[] = {
        {"centre", code(TOxelRichEdit::ParaCenter), [](const TParaInfo &p) { return p.Alignment == rvaCenter; }},
        {"right", code(TOxelRichEdit::ParaRight), [](const TParaInfo &p) { return p.Alignment == rvaRight; }},
        {"indent more, at most 200",
         [](TOxelRichEdit *e) {
             // Twelve steps have to reach the limit, so this holds only while one step is at least
             // 17: 12 x 17 is 204, but 12 x 16 is 192.
             for (int i = 0; i < 12; ++i)
                 e->ApplyParaStyleConversion(TOxelRichEdit::ParaIndentMore);
         },
         [](const TParaInfo &p) { return p.LeftIndent == 200; }},
        {"indent less, at least 0",
         [](TOxelRichEdit *e) {
             // One step up and two down: without the floor the indent would end below 0.
             e->ApplyParaStyleConversion(TOxelRichEdit::ParaIndentMore);
             e->ApplyParaStyleConversion(TOxelRichEdit::ParaIndentLess);
             e->ApplyParaStyleConversion(TOxelRichEdit::ParaIndentLess);
         },
         [](const TParaInfo &p) { return p.LeftIndent == 0; }},
        {"first indent", [](TOxelRichEdit *e) { e->SetFirstIndent(24); },
         [](const TParaInfo &p) { return p.FirstIndent == 24; }},
        {"line spacing", [](TOxelRichEdit *e) { e->SetLineSpacing(150); },
         [](const TParaInfo &p) { return p.LineSpacing == 150; }},
        {"value codes take the last value",
         [](TOxelRichEdit *e) {
             // SetFirstIndent leaves 7 behind as the last value, and the four codes after it carry
             // no number of their own, so each of them takes that 7.
             e->SetFirstIndent(7);
             e->ApplyParaStyleConversion(TOxelRichEdit::ParaLeftIndent);
             e->ApplyParaStyleConversion(TOxelRichEdit::ParaRightIndent);
             e->ApplyParaStyleConversion(TOxelRichEdit::ParaSpaceBefore);
             e->ApplyParaStyleConversion(TOxelRichEdit::ParaSpaceAfter);
         },
         [](const TParaInfo &p) {
             return p.LeftIndent == 7 && p.RightIndent == 7 && p.SpaceBefore == 7 && p.SpaceAfter == 7;
         }},
        {"no-wrap while the link flag is clear", code(TOxelRichEdit::ParaNoWrap),
         [](const TParaInfo &p) { return p.NoWrap; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TOxelRichEdit *e = NewEdit();
        e->InsertString(u"x");
        c.Do(e);
        EXPECT_TRUE(c.Holds(CurPara()));
        delete e;
    }
    TOxelRichEdit *e = NewEdit();
    e->SetLineSpacing(150);
    // Counted after the first SetLineSpacing, so the style that call needed is already included.
    const size_t n = e->Style()->ParaStyles.size();
    e->InsertString(u"a\nb");
    e->SetLineSpacing(150);
    EXPECT_EQ(e->Style()->ParaStyles.size(), n) << "an equal paragraph style is reused";
    EXPECT_EQ(e->GetCurFirstIndent(), 0);
}

TEST_F(OxelRichEdit, SetLinkStylesAndTagsTheSelectionInOneStep)
{
    TOxelRichEdit *e = NewEdit();
    e->InsertString(u"see the site now");
    e->SetLink("http://a/"); // no selection: nothing
    EXPECT_EQ(Dump(e), "0:see the site now");
    // "see " fills offsets 0 to 4 and "the site" the eight characters up to 12.
    e->SetSelection(4, 12);
    e->SetLink("http://a/");
    const std::string linked = Dump(e);
    // The plain text before the link must still be item 0, because the checks below read the link
    // as item 1.
    ASSERT_EQ(linked.substr(0, 6), "0:see ");
    const TFontInfo &link = ItemStyle(1);
    EXPECT_TRUE(link.Jump);
    EXPECT_EQ(link.Color, clBlue);
    EXPECT_TRUE(link.Style.Contains(fsUnderline));
    EXPECT_EQ(link.BackColor, clNone);
    EXPECT_EQ(link.HoverColor, clNone);
    EXPECT_EQ(link.JumpCursor, crJump);
    EXPECT_EQ(e->GetItemTextA(1), "the site");
    EXPECT_EQ(e->GetItemTag(1), "http://a/");
    e->Undo();
    EXPECT_EQ(Dump(e), "0:see the site now") << "style and tags undo together";
    e->Redo();
    EXPECT_EQ(Dump(e), linked);
    // an empty address takes the look and the tags away again
    e->SetSelection(4, 12);
    e->SetLink("");
    EXPECT_FALSE(ItemStyle(1).Jump);
    EXPECT_FALSE(ItemStyle(1).Style.Contains(fsUnderline));
    // Black, not the clWindowText of style 0, so unlinked text does not fall back to style 0.
    EXPECT_EQ(ItemStyle(1).Color, clBlack);
    EXPECT_EQ(e->GetItemTag(1), "");
}

TEST_F(OxelRichEdit, InsertLinkThenTypingGoesOnPlain)
{
    TOxelRichEdit *e = NewEdit();
    e->InsertString(u"go ");
    e->InsertLink(u"here", "http://h/");
    // InsertLink must leave neither a selection nor the link style behind; otherwise the next text
    // would replace the link or become part of it.
    EXPECT_FALSE(e->SelectionExists());
    EXPECT_FALSE(e->IsCurStyleLink());
    EXPECT_FALSE(CurStyle().Style.Contains(fsUnderline));
    e->InsertString(u" now");
    EXPECT_EQ(e->ItemCount(), 3);
    EXPECT_EQ(e->GetItemTextA(1), "here");
    EXPECT_EQ(e->GetItemTag(1), "http://h/");
    EXPECT_FALSE(ItemStyle(2).Jump);
    EXPECT_EQ(e->GetItemTag(2), "");
    // Undo runs backwards, so the later text goes first. Inserting the link and tagging it count
    // as one step.
    e->Undo(); // " now"
    e->Undo(); // the whole link
    EXPECT_EQ(Dump(e), "0:go ");
}

TEST_F(OxelRichEdit, LinksAtTheCaretAreFoundWhole)
{
    TOxelRichEdit *e = NewEdit();
    e->InsertString(u"x ");
    e->InsertLink(u"one", "http://1/");
    e->InsertLink(u"two", "http://2/");
    e->InsertString(u" ");
    e->InsertLink(u"thr", "http://3/");
    e->InsertLink(u"ee", "http://3/");
    // part of the last link in bold: another item with the same address
    e->SetSelection(e->TextLength() - 1, e->TextLength());
    // SetFontStyle replaces the whole set, so the underline is named again beside the bold.
    e->SetFontStyle({fsBold, fsUnderline});
    WideString text;
    std::string address;
    struct Case
    {
        int Caret;
        bool Found;
        const char16_t *Text;
        const char *Address;
    };
    // The text is "x onetwo three": "one" spans 2 to 5, "two" 5 to 8, "three" 9 to 14. At a border
    // the item left of the caret decides: 5 still gives "one", and 9 gives nothing because a blank
    // lies to its left. At 11 and 14 the neighbouring items with the same address come back joined
    // as "three".
    const Case cases[] = {
        {1, false, u"", ""},       {4, true, u"one", "http://1/"}, {5, true, u"one", "http://1/"},
        {7, true, u"two", "http://2/"}, {9, false, u"", ""},       {11, true, u"three", "http://3/"},
        {14, true, u"three", "http://3/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Caret);
        e->SetCaretOffset(c.Caret);
        // Emptied for each case, so that a result left from the case before cannot pass.
        text.clear();
        address.clear();
        EXPECT_EQ(e->GetLinkAtCaret(text, address), c.Found);
        if (c.Found) {
            EXPECT_EQ(text, c.Text);
            EXPECT_EQ(address, c.Address);
        }
    }
}

TEST_F(OxelRichEdit, LineCountColumnsAndPlainText)
{
    TOxelRichEdit *e = NewEdit();
    EXPECT_EQ(e->GetLineCount(), 0);
    e->SetText(u"a");
    EXPECT_EQ(e->GetLineCount(), 1);
    e->SetText(u"ab\ncd\n");
    EXPECT_EQ(e->GetLineCount(), 3) << "the end of the document is on the empty third line";
    int col = 0, line = 0;
    e->SetCaretOffset(4);
    e->GetCurrentLineCol(col, line);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(e->GetPlainText(), u"ab\r\ncd\r\n");
    e->SetText(u"");
    EXPECT_EQ(e->GetLineCount(), 0);
    // Replacing the text with SetText leaves no undo step.
    EXPECT_FALSE(e->CanUndo());
}

TEST_F(OxelRichEdit, BackspaceAtColumnOneTakesTheFirstIndentFirst)
{
    TOxelRichEdit *e = NewEdit();
    // The form is shown and the edit focused because the Backspace arrives as a key press, not as
    // a method call.
    Form->Show();
    e->SetFocus();
    e->InsertString(u"ab\ncd");
    e->SetFirstIndent(20);
    // Offset 3 is in front of "cd", at column 1 of the indented paragraph.
    e->SetCaretOffset(3);
    Key(win::VK_BACK);
    EXPECT_EQ(e->GetCurFirstIndent(), 0);
    EXPECT_EQ(Dump(e), "0:ab / 0:cd") << "the key did nothing else";
    Key(win::VK_BACK);
    // With the indent gone the second press is an ordinary one and joins the paragraphs.
    EXPECT_EQ(Dump(e), "0:abcd");
    // not at column 1: an ordinary Backspace
    e->SetFirstIndent(20);
    e->SetCaretOffset(1);
    Key(win::VK_BACK);
    EXPECT_EQ(Dump(e), "0:bcd");
    // Away from column 1 the key takes the "a" and leaves the indent alone.
    EXPECT_EQ(e->GetCurFirstIndent(), 20);
}

TEST_F(OxelRichEdit, AGbkCharacterTypedAsTwoKeyPresses)
{
    TOxelRichEdit *e = NewEdit();
    std::string typed;
    e->OnKeyPress = [&typed](TObject *, char &Key) { typed += Key; };
    Form->Show();
    e->SetFocus();
    win::InjectChar('a');
    win::InjectChar(0xD6); // 中: D6 D0
    Pump();
    EXPECT_EQ(Dump(e), "0:a") << "the lead byte waits";
    win::InjectChar(0xD0);
    Pump();
    EXPECT_EQ(Dump(e), "0:a中");
    // a byte below 128 between the two drops the lead byte
    win::InjectChar(0xCE);
    win::InjectChar('b');
    win::InjectChar(0xC4);
    Pump();
    EXPECT_EQ(Dump(e), "0:a中b");
    win::InjectChar(0xCE); // pairs with the waiting C4: one character
    Pump();
    // Four UTF-16 units: a, 中, b and the character made of C4 and CE.
    EXPECT_EQ(e->GetItemTextW(0).size(), 4u);
    EXPECT_EQ(typed, "ab") << "double-byte halves never reach the key-press event";
}

TEST_F(OxelRichEdit, AThousandAppendedLinesThenCleared)
{
    TOxelRichEdit *e = NewEdit(300, 120);
    e->SetReadOnly(true);
    Form->Show();
    int cleared = 0;
    for (int i = 0; i < 1500; ++i) {
        // what a room does with each chat line
        if (e->GetLineCount() >= 1000) {
            // Runs while the edit is read-only: only the insertion below needs that lifted.
            e->SetText(u"");
            ++cleared;
        }
        e->SetReadOnly(false);
        e->SelectToEnd();
        e->SetFontName("宋体");
        e->SetFontSize(9);
        e->SetFontStyle({});
        e->SetFontColor(i % 2 ? clRed : clBlue);
        e->InsertString(GbkToWide("玩家" + std::to_string(i) + ": hello\n"));
        e->SetReadOnly(true);
    }
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(e->GetLineCount(), 1500 - 999 + 1);
    // Appending at the end must also keep the view scrolled to the end.
    EXPECT_EQ(e->VScrollPos(), e->VScrollMax());
    // The four are the new font name at the old size, the same at size 9, then its blue and its
    // red variant. From the third line on each call finds its result in the sheet.
    EXPECT_EQ(TextStyleCount(), 10u) << "the six standard styles and four made once: styles are reused";
    Pump();
}

} // namespace
