// Canvas routines of the common utilities: fitting a text into a width with
// a suffix, and drawing a text with a one-pixel outline.
#pragma once

#include <string>

#include "vcl/Graphics.h"

namespace zu {

// Shortens Text until its width on Canvas (measured in the system code page)
// is at most MaxWidth: while Work (a copy of Text) has more than one
// character, its last character goes and the result is Work followed by
// Suffix; after that the result itself loses characters from its end (so the
// suffix is shortened too). A text that fits comes back unchanged.
std::wstring FitTextToWidth(const std::wstring &Text, vcl::TCanvas *Canvas, int MaxWidth, const std::wstring &Suffix);

// Draws Text (GBK) nine times with a clear brush: in CornerColor at the four
// diagonal neighbours of (X, Y), in EdgeColor at the four straight
// neighbours, then in TextColor at (X, Y). The font colour and brush style
// are restored afterwards.
void DrawOutlinedText(vcl::TCanvas *Canvas, int X, int Y, const std::string &Text, vcl::TColor TextColor,
                      vcl::TColor EdgeColor, vcl::TColor CornerColor);

// Wide text to the system code page (GBK) and back.
std::string WideToGbk(const std::wstring &Text);
std::wstring GbkToWide(const std::string &Text);

} // namespace zu
