/*
 * Shortens and paints text on a canvas whose calls take GBK strings. Cutting is done on wide text,
 * so a cut cannot split a two-byte GBK character, and each candidate is converted to GBK only to
 * be measured. The outline routine takes GBK directly and builds its effect from overlapping
 * draws.
 */
#include "ZuCanvasUtils.h"

#include "vcl/GbkText.h"
#include "win/WinFont.h"

namespace zu {

std::string WideToGbk(const std::wstring &Text)
{
    std::string utf8;
    for (wchar_t wc : Text) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three-byte form: U+4E2D gives E4 B8 AD, from its top 4, middle 6 and low 6 bits.
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return vcl::Utf8ToGbk(utf8);
}

std::wstring GbkToWide(const std::string &Text)
{
    std::wstring out;
    for (char32_t c : win::GbkToCodePoints(Text))
        out += static_cast<wchar_t>(c);
    return out;
}

std::wstring FitTextToWidth(const std::wstring &Text, vcl::TCanvas *Canvas, int MaxWidth, const std::wstring &Suffix)
{
    std::wstring work = Text;
    std::wstring result = Text;
    // With Text "ABCD" and Suffix "..", the candidates are "ABCD", "ABC..", "AB..", "A..", "A.",
    // "A" and the empty string, which ends the loop whatever MaxWidth is.
    while (!result.empty() && Canvas->TextWidth(WideToGbk(result)) > MaxWidth) {
        if (work.size() > 1) {
            work.pop_back();
            result = work + Suffix;
        } else {
            result.pop_back();
        }
    }
    return result;
}

void DrawOutlinedText(vcl::TCanvas *Canvas, int X, int Y, const std::string &Text, vcl::TColor TextColor,
                      vcl::TColor EdgeColor, vcl::TColor CornerColor)
{
    vcl::TColor oldColor = Canvas->Font()->Color();
    vcl::TBrushStyle oldStyle = Canvas->Brush()->Style();
    // A filled brush would paint a background box with each draw and wipe out the copies beneath.
    Canvas->Brush()->SetStyle(vcl::bsClear);
    Canvas->Font()->SetColor(CornerColor);
    Canvas->TextOut(X - 1, Y - 1, Text);
    Canvas->TextOut(X - 1, Y + 1, Text);
    Canvas->TextOut(X + 1, Y - 1, Text);
    Canvas->TextOut(X + 1, Y + 1, Text);
    Canvas->Font()->SetColor(EdgeColor);
    Canvas->TextOut(X, Y - 1, Text);
    Canvas->TextOut(X, Y + 1, Text);
    Canvas->TextOut(X + 1, Y, Text);
    Canvas->TextOut(X - 1, Y, Text);
    // The text itself goes last so that no outline copy covers it.
    Canvas->Font()->SetColor(TextColor);
    Canvas->TextOut(X, Y, Text);
    Canvas->Font()->SetColor(oldColor);
    Canvas->Brush()->SetStyle(oldStyle);
}

} // namespace zu
