// Fonts behind device contexts: a face gives metrics and glyph coverage
// bitmaps for Unicode code points. Real faces come from FreeType with the
// family matched through fontconfig (GBK names are converted to UTF-8 there);
// the built-in test font has fixed metrics so golden images never depend on
// the host's fonts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win/WinGdi.h"

namespace win {

struct TGlyphBitmap
{
    int Advance = 0; // pixels the pen moves
    int Left = 0;    // bitmap offset from the pen position
    int Top = 0;     // rows of the bitmap above the baseline
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Coverage; // Width x Height, 0..255
};

class TFontFace
{
public:
    virtual ~TFontFace() = default;
    const TEXTMETRICA &Metrics() const { return FMetrics; }
    // The glyph of a code point (a missing glyph has the face's default
    // advance and an empty bitmap). The reference stays valid.
    virtual const TGlyphBitmap &Glyph(char32_t Code) = 0;
    bool Underline() const { return FUnderline; }
    bool StrikeOut() const { return FStrikeOut; }
    int UnderlinePosition() const { return FUnderlinePos; } // rows below the baseline
    int LineThickness() const { return FThickness; }
    // The file fontconfig chose (empty for the test font).
    const std::string &FileName() const { return FFileName; }
    const std::string &FamilyName() const { return FFamilyName; } // UTF-8
    bool IsTestFont() const { return FIsTestFont; }

protected:
    TEXTMETRICA FMetrics;
    bool FUnderline = false;
    bool FStrikeOut = false;
    int FUnderlinePos = 1;
    int FThickness = 1;
    std::string FFileName;
    std::string FFamilyName;
    bool FIsTestFont = false;
};

// The face for a logical font: the test font while it is switched on,
// otherwise the installed font fontconfig matches (faces are cached).
// Never null: when nothing can be loaded the test font answers.
std::shared_ptr<TFontFace> CreateFontFace(const LOGFONTA &Font);

// Switches the deterministic test font on or off for every new face
// (process-wide; tests switch it on through vcl::TTestFontScope).
// Test font: every character up to U+007F advances 6 pixels, every other
// character 12; cells are 13 pixels high (ascent 11, descent 2); a visible
// character is the outline of a box covering rows 2..10 of its cell and
// columns 1..4 (single-width) or 1..10 (double-width), filled when bold;
// controls and blanks draw nothing; the underline is row 12, the strike-out
// row 6, each across the whole advance.
void SetTestFontEnabled(bool On);
bool TestFontEnabled();

// The installed font file fontconfig matches for a family (GBK name),
// and whether the match has the family's own name (not a substitute).
struct TFontMatch
{
    std::string FileName;
    int Index = 0;
    std::string Family; // UTF-8 family of the match
    bool Exact = false;
};
bool MatchFont(std::string_view GbkFamily, bool Bold, bool Italic, int Charset, TFontMatch &Match);

// Every family name fontconfig knows among the installed scalable fonts, each
// name once (a font's localized names included), as GBK; names with
// characters GBK lacks are left out. A family is installed exactly when its
// name is here: fontconfig's own substitutes never are. Empty when
// fontconfig cannot start.
std::vector<std::string> InstalledFontFamilies();

// GBK text as Unicode code points, one per character (bytes that do not
// convert give U+003F).
std::u32string GbkToCodePoints(std::string_view Gbk);

} // namespace win
