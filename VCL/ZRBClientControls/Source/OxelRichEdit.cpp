/*
 * Turns each formatting call into a style conversion run by the editor. A setter stores its value
 * in FCurrentFont, FParaValue or FLinkFlag and then applies a conversion with a code; the editor
 * calls back into DoStyleConversion or DoParaStyleConversion, which read the code and the stored
 * value and answer with a style number. The value must therefore be stored before the conversion
 * is applied. Links add an address as the tag of the selected text, and the key handlers treat
 * Backspace in an indented paragraph and two-byte characters themselves.
 */
#include "OxelRichEdit.h"

#include <algorithm>

using namespace vcl;

namespace {

// The look of a link and of the text it turns back into.
void MakeLinkVariant(TFontInfo &F, bool Link)
{
    // Name, size and the other style flags stay as they were, but the colours are not remembered:
    // red text made a link and then turned back ends up black.
    F.Jump = Link;
    if (Link) {
        F.Color = clBlue;
        F.Style << fsUnderline;
    } else {
        F.Color = clBlack;
        F.Style >> fsUnderline;
    }
    F.BackColor = clNone;
    F.HoverColor = clNone;
    F.HoverBackColor = clNone;
    F.JumpCursor = crJump;
}

} // namespace

TOxelRichEdit::TOxelRichEdit(TComponent *AOwner)
    : TCustomRichViewEdit(AOwner), FCurrentFont(std::make_unique<TFont>())
{
    // Owned as a component: freed before the editor comes apart, which then
    // falls back to a sheet of its own for the rest of its destruction.
    FStyleSheet = new TRVStyle(this);
    // Standard marks the styles the sheet starts with; those added later by the conversions get
    // false.
    for (TFontInfo &f : FStyleSheet->TextStyles) {
        f.Unicode = true;
        f.Charset = win::DEFAULT_CHARSET;
        f.Standard = true;
    }
    FStyleSheet->TextStyles[4].Color = clBlue;
    FStyleSheet->Color = clWhite;
    SetColor(clWhite);
    SetStyle(FStyleSheet);
    // Only the style number, the code and the result are passed on; the handlers have no use for
    // the editor or the flag.
    OnStyleConversion = [this](TCustomRichViewEdit *, int StyleNo, int UserData, bool, int &NewStyleNo) {
        DoStyleConversion(StyleNo, UserData, NewStyleNo);
    };
    OnParaStyleConversion = [this](TCustomRichViewEdit *, int StyleNo, int UserData, bool, int &NewStyleNo) {
        DoParaStyleConversion(StyleNo, UserData, NewStyleNo);
    };
}

TOxelRichEdit::~TOxelRichEdit() = default;

// Starts from the style the text already has and changes what the code names, so that the rest
// survives: a new size on bold blue text asks for bold blue in that size.
void TOxelRichEdit::DoStyleConversion(int StyleNo, int UserData, int &NewStyleNo)
{
    TRVStyle *sheet = Style();
    // A number outside the sheet falls back to style 0, which keeps the index below valid.
    if (StyleNo < 0 || StyleNo >= static_cast<int>(sheet->TextStyles.size()))
        StyleNo = 0;
    // Works on a copy, since changing the sheet's entry would restyle all other text that uses it.
    TFontInfo f = sheet->TextStyles[static_cast<size_t>(StyleNo)];
    f.Unicode = true;
    switch (UserData) {
    case TextStyle:
        f.Style = FCurrentFont->Style();
        break;
    case TextFontName:
        f.FontName = FCurrentFont->Name();
        f.Charset = win::DEFAULT_CHARSET;
        break;
    case TextSize:
        f.Size = FCurrentFont->Size();
        break;
    case TextFont:
        f.AssignFromFont(FCurrentFont.get());
        break;
    case TextColor:
        f.Color = FCurrentFont->Color();
        break;
    case TextBackColor:
        // The background also comes from the current font's Color, as a font has no background
        // colour of its own.
        f.BackColor = FCurrentFont->Color();
        break;
    case TextLink:
        MakeLinkVariant(f, FLinkFlag);
        break;
    default:
        break;
    }
    // An equal style is used again, so repeated formatting does not make the sheet grow.
    int found = sheet->FindTextStyle(f);
    if (found < 0) {
        f.Standard = false;
        found = sheet->AddTextStyle(f);
    }
    NewStyleNo = found;
}

// The paragraph counterpart of DoStyleConversion, with the same fallback to style 0 and the same
// search before adding. The codes that set a distance take it from FParaValue.
void TOxelRichEdit::DoParaStyleConversion(int StyleNo, int UserData, int &NewStyleNo)
{
    TRVStyle *sheet = Style();
    if (StyleNo < 0 || StyleNo >= static_cast<int>(sheet->ParaStyles.size()))
        StyleNo = 0;
    TParaInfo p = sheet->ParaStyles[static_cast<size_t>(StyleNo)];
    switch (UserData) {
    case ParaLeft:
        p.Alignment = rvaLeft;
        break;
    case ParaCenter:
        p.Alignment = rvaCenter;
        break;
    case ParaRight:
        p.Alignment = rvaRight;
        break;
    case ParaIndentMore:
        // Steps of 20 held between 0 and 200: 190 becomes 200 here, and 10 becomes 0 in the case
        // below.
        p.LeftIndent = std::min(p.LeftIndent + 20, 200);
        break;
    case ParaIndentLess:
        p.LeftIndent = std::max(p.LeftIndent - 20, 0);
        break;
    case ParaFirstIndent:
        p.FirstIndent = FParaValue;
        break;
    case ParaLeftIndent:
        p.LeftIndent = FParaValue;
        break;
    case ParaRightIndent:
        p.RightIndent = FParaValue;
        break;
    case ParaSpaceBefore:
        p.SpaceBefore = FParaValue;
        break;
    case ParaSpaceAfter:
        p.SpaceAfter = FParaValue;
        break;
    case ParaLineSpacing:
        p.LineSpacing = FParaValue;
        break;
    case ParaNoWrap:
        p.NoWrap = !FLinkFlag;
        break;
    default:
        break;
    }
    int found = sheet->FindParaStyle(p);
    if (found < 0) {
        p.Standard = false;
        found = sheet->AddParaStyle(p);
    }
    NewStyleNo = found;
}

void TOxelRichEdit::SetFontStyle(TFontStyles Value)
{
    FCurrentFont->SetStyle(Value);
    ApplyStyleConversion(TextStyle);
}

void TOxelRichEdit::SetFontName(const std::string &Value)
{
    FCurrentFont->SetName(Value);
    ApplyStyleConversion(TextFontName);
}

void TOxelRichEdit::SetFontSize(double Value)
{
    // truncated; a value beyond any font size (or not a number) is not one
    if (!(Value >= 1 && Value <= 1638))
        return;
    // The range check comes before this cast because converting a double that does not fit an int
    // is undefined. 12.9 becomes 12.
    FCurrentFont->SetSize(static_cast<int>(Value));
    ApplyStyleConversion(TextSize);
}

void TOxelRichEdit::SetFont(TFont *Value)
{
    if (!Value)
        return;
    FCurrentFont->Assign(Value);
    ApplyStyleConversion(TextFont);
}

void TOxelRichEdit::SetFontColor(TColor Value)
{
    FCurrentFont->SetColor(Value);
    ApplyStyleConversion(TextColor);
}

void TOxelRichEdit::SetFirstIndent(int Value)
{
    FParaValue = Value;
    ApplyParaStyleConversion(ParaFirstIndent);
}

void TOxelRichEdit::SetLineSpacing(int Value)
{
    FParaValue = Value;
    ApplyParaStyleConversion(ParaLineSpacing);
}

// Reads the style at the caret from the sheet, not FCurrentFont, which holds only what was last
// set. A style number outside the sheet gives an empty set.
TFontStyles TOxelRichEdit::GetCurFontStyle()
{
    const auto &styles = Style()->TextStyles;
    int s = CurTextStyleNo();
    return s >= 0 && s < static_cast<int>(styles.size()) ? styles[static_cast<size_t>(s)].Style : TFontStyles{};
}

int TOxelRichEdit::GetCurFirstIndent()
{
    const auto &paras = Style()->ParaStyles;
    int p = CurParaStyleNo();
    return p >= 0 && p < static_cast<int>(paras.size()) ? paras[static_cast<size_t>(p)].FirstIndent : 0;
}

void TOxelRichEdit::GetCurrentLineCol(int &Col, int &Line)
{
    // The inherited method takes the line first, this one the column first, so the arguments are
    // crossed on purpose.
    TCustomRichViewEdit::GetCurrentLineCol(Line, Col);
}

int TOxelRichEdit::GetLineCount()
{
    return IsEmpty() ? 0 : ParagraphCount();
}

void TOxelRichEdit::SelectToEnd()
{
    if (GetLineCount() > 0)
        MoveCaretToEnd();
}

void TOxelRichEdit::InsertString(const WideString &Text)
{
    InsertTextW(Text);
}

void TOxelRichEdit::SetText(const WideString &Text)
{
    Clear();
    InsertString(Text);
}

WideString TOxelRichEdit::GetPlainText()
{
    return GetPlainTextW(80);
}

// An empty address removes the link: the flag turns the link look off and the tag is emptied. The
// undo group makes look and tag one step to undo. Nothing happens without a selection.
void TOxelRichEdit::SetLink(const std::string &Address)
{
    if (!SelectionExists())
        return;
    BeginUndoGroup();
    FLinkFlag = !Address.empty();
    ApplyStyleConversion(TextLink);
    SetSelectionTag(Address);
    EndUndoGroup();
}

// Replaces the selection with linked text in one undo step. The text goes in first, is then
// selected by the caret offsets taken before and after it, and is handed to SetLink: inserted from
// 10 to 14, that range is selected and the caret returns to 14.
void TOxelRichEdit::InsertLink(const WideString &Text, const std::string &Address)
{
    if (ReadOnly())
        return;
    BeginUndoGroup();
    // Must come before the offset is read, because deleting can move the caret.
    DeleteSelection();
    int start = CaretOffset();
    InsertString(Text);
    int end = CaretOffset();
    SetSelection(start, end);
    SetLink(Address);
    SetCaretOffset(end);
    // Turns the link look off again at the caret, so that text typed next does not continue the
    // link.
    FLinkFlag = false;
    ApplyStyleConversion(TextLink);
    EndUndoGroup();
}

// A link may be split over several items, for instance when part of it is bold, so the text is
// collected from all neighbours that carry the same tag. When the caret's item has no link style,
// both outputs are left untouched.
bool TOxelRichEdit::GetLinkAtCaret(WideString &Text, std::string &Address)
{
    int item = CurItemNo();
    int style = GetItemStyle(item);
    const auto &styles = Style()->TextStyles;
    if (style < 0 || style >= static_cast<int>(styles.size()) || !styles[static_cast<size_t>(style)].Jump)
        return false;
    const std::string tag = GetItemTag(item);
    int first = item, last = item;
    while (first > 0 && GetItemTag(first - 1) == tag)
        --first;
    while (last + 1 < ItemCount() && GetItemTag(last + 1) == tag)
        ++last;
    Text.clear();
    for (int i = first; i <= last; ++i)
        Text += GetItemTextW(i);
    Address = GetItemTag(first);
    return true;
}

bool TOxelRichEdit::IsCurStyleLink()
{
    const auto &styles = Style()->TextStyles;
    int s = CurTextStyleNo();
    return s >= 0 && s < static_cast<int>(styles.size()) && styles[static_cast<size_t>(s)].Jump;
}

// Backspace at the start of a paragraph with a first-line indent takes the indent away instead of
// deleting. Key is zeroed and the inherited handler skipped, so the same press does nothing more;
// the next one finds no indent and acts as usual.
void TOxelRichEdit::KeyDown(win::WORD &Key, TShiftState Shift)
{
    if (Key == win::VK_BACK && !SelectionExists()) {
        int line = 0, col = 0;
        TCustomRichViewEdit::GetCurrentLineCol(line, col);
        if (col == 1 && GetCurFirstIndent() > 0) {
            FParaValue = 0;
            ApplyParaStyleConversion(ParaFirstIndent);
            Key = 0;
            return;
        }
    }
    TCustomRichViewEdit::KeyDown(Key, Shift);
}

void TOxelRichEdit::KeyPress(char &Key)
{
    // Plain char may be signed, and a high byte would then be negative and pass as below 0x80.
    const auto byte = static_cast<uint8_t>(Key);
    if (byte < 0x80) {
        FPendingLead = 0;
        TCustomRichViewEdit::KeyPress(Key);
        return;
    }
    // The first high byte only waits in FPendingLead; the second completes the pair. 0xC4 followed
    // by 0xE3 is inserted as one character, 你.
    if (FPendingLead == 0) {
        FPendingLead = byte;
    } else {
        const char pair[2] = {static_cast<char>(FPendingLead), static_cast<char>(byte)};
        FPendingLead = 0;
        InsertTextW(GbkToWide(std::string_view(pair, 2)));
    }
    Key = 0;
}
