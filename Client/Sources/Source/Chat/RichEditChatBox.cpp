/*
 * Carries the chat line writers' calls over to one rich edit. A font name, size, colour and style
 * bits are first loaded into the edit's current font, which then either picks a style on the sheet
 * for text to come or is applied to text already there. Inserting a string or a link notes the
 * caret offset before and after it, and SetNewestTextStyle relies on that pair, so it belongs
 * after such an insertion.
 */
#include "RichEditChatBox.h"

#include <stdexcept>

#include "OxelRichEdit.h"
#include "vcl/WideText.h"

using namespace vcl;

void TRichEditChatBox::BeginUpdate()
{
    FEdit->BeginUpdate();
}

void TRichEditChatBox::EndUpdate()
{
    FEdit->EndUpdate();
}

void TRichEditChatBox::SetReadOnly(bool Value)
{
    FEdit->SetReadOnly(Value);
}

void TRichEditChatBox::SelectToEnd()
{
    FEdit->MoveCaretToEnd();
}

void TRichEditChatBox::SetCurrentFont(const std::string &FontName, int Size, uint32_t Color, int Style)
{
    TFont *font = FEdit->CurrentFont();
    font->SetName(FontName);
    font->SetSize(Size);
    font->SetColor(static_cast<TColor>(Color));
    TFontStyles styles;
    // The bits combine: 5 is 1 + 4, so it gives bold and underline.
    if (Style & 1)
        styles << fsBold;
    if (Style & 2)
        styles << fsItalic;
    if (Style & 4)
        styles << fsUnderline;
    if (Style & 8)
        styles << fsStrikeOut;
    font->SetStyle(styles);
}

void TRichEditChatBox::SetTextStyle(const std::string &FontName, int Size, uint32_t Color, int Style)
{
    SetCurrentFont(FontName, Size, Color, Style);
    // A whole style of its own rather than a conversion of the caret's: text
    // written after a link must not become part of the link.
    TFontInfo info;
    info.AssignFromFont(FEdit->CurrentFont());
    TRVStyle *sheet = FEdit->Style();
    int index = sheet->FindTextStyle(info);
    // A negative index means the sheet holds no equal style yet, so one is added and its new index
    // is used below.
    if (index < 0) {
        info.Standard = false;
        index = sheet->AddTextStyle(info);
    }
    FEdit->Deselect();
    FEdit->SetCurTextStyleNo(index);
}

void TRichEditChatBox::SetNewestTextStyle(const std::string &FontName, int Size, uint32_t Color, int Style)
{
    // Nothing inserted yet, an empty insertion, or a text that has since become shorter than the
    // noted end leaves no run to restyle. With a run of 10 to 14 and a text cut to 12, the call
    // does nothing.
    if (FNewestEnd <= FNewestStart || FNewestEnd > FEdit->TextLength())
        return;
    SetCurrentFont(FontName, Size, Color, Style);
    FEdit->SetSelection(FNewestStart, FNewestEnd);
    FEdit->ApplyStyleConversion(TOxelRichEdit::TextFont);
    // The caret goes back behind the run, so that the next insertion follows it.
    FEdit->SetCaretOffset(FNewestEnd);
}

void TRichEditChatBox::InsertString(const std::string &Text)
{
    FNewestStart = FEdit->CaretOffset();
    FEdit->InsertTextA(Text);
    FNewestEnd = FEdit->CaretOffset();
}

void TRichEditChatBox::InsertLink(const std::string &Text, const std::string &Link)
{
    FNewestStart = FEdit->CaretOffset();
    FEdit->InsertLink(GbkToWide(Text), Link);
    FNewestEnd = FEdit->CaretOffset();
}

void TRichEditChatBox::InsertPicture(TPicture *Picture, const std::string &Name)
{
    // Checked before the edit is touched, so a missing picture leaves the text as it was.
    if (!Picture || !Picture->Graphic())
        throw std::runtime_error("PicError");
    FEdit->InsertPicture(Name, Picture->Graphic(), rvvaMiddle);
}
