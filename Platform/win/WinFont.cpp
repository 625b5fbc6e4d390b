// Font faces (FreeType + fontconfig, and the test font) and the text calls
// of device contexts: TextOut, extents, metrics and DrawText.
#include "win/WinFont.h"
#include "win/WinFontconfig.h"
#include "win/WinGbkText.h"
#include "win/WinGdiInternal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <iconv.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

namespace win {

namespace {

// Atomic because it is read and written without FontLock.
std::atomic<bool> TestFontOn{false};
// Recursive because the calls nest: CreateFontFace holds it while MatchFont takes it, and
// MatchFont takes it again through Utf8Of and GbkToCodePoints. It guards FreeType, the glyph
// caches and the iconv state.
std::recursive_mutex FontLock;

bool IsLead(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

// ---------------------------------------------------------------- test font

class TTestFace : public TFontFace
{
public:
    // A font made without any file: the cell is 13 pixels high and 6 or 12 wide whatever lfHeight
    // asks, so layouts do not depend on the installed fonts. The style fields of the request are
    // copied into the metrics.
    explicit TTestFace(const LOGFONTA &F)
    {
        FMetrics.tmHeight = 13;
        FMetrics.tmAscent = 11;
        FMetrics.tmDescent = 2;
        FMetrics.tmAveCharWidth = 6;
        FMetrics.tmMaxCharWidth = 12;
        FMetrics.tmWeight = F.lfWeight;
        FMetrics.tmItalic = F.lfItalic;
        FMetrics.tmUnderlined = F.lfUnderline;
        FMetrics.tmStruckOut = F.lfStrikeOut;
        FMetrics.tmCharSet = F.lfCharSet;
        FUnderline = F.lfUnderline != 0;
        FStrikeOut = F.lfStrikeOut != 0;
        FUnderlinePos = 1;
        FBold = F.lfWeight >= FW_BOLD;
        FFamilyName = "GH Test Font";
        FIsTestFont = true;
    }
    // The reference points into FCache. It stays valid for the life of the face, because an
    // unordered_map does not move its elements when it grows and nothing is erased.
    const TGlyphBitmap &Glyph(char32_t Code) override
    {
        std::lock_guard<std::recursive_mutex> g(FontLock);
        auto it = FCache.find(Code);
        if (it != FCache.end())
            return it->second;
        TGlyphBitmap b;
        bool wide = Code > 0x7F;
        // Control characters take no room, ASCII takes 6 pixels and anything above 0x7F takes 12.
        b.Advance = Code < 0x20 ? 0 : (wide ? 12 : 6);
        // The space and the ideographic space U+3000 keep their advance but get no pixels.
        if (Code > 0x20 && Code != 0x3000) {
            b.Left = 1;
            b.Top = 11 - 2; // rows 2..10 of the cell: 9 rows above the baseline (row 11)
            // With Left at 1, a box of 10 in a cell of 12, or 4 in 6, leaves one blank pixel on
            // both sides, so neighbouring boxes do not touch.
            b.Width = wide ? 10 : 4;
            b.Height = 9;
            b.Coverage.assign(size_t(b.Width) * b.Height, 0);
            for (int y = 0; y < b.Height; ++y)
                for (int x = 0; x < b.Width; ++x) {
                    // A normal glyph is the outline of a box and a bold one is filled, which makes
                    // the weight visible in the pixels.
                    bool edge = x == 0 || y == 0 || x == b.Width - 1 || y == b.Height - 1;
                    if (edge || FBold)
                        b.Coverage[size_t(y) * b.Width + x] = 255;
                }
        }
        return FCache.emplace(Code, std::move(b)).first->second;
    }

private:
    bool FBold = false;
    std::unordered_map<char32_t, TGlyphBitmap> FCache;
};

// ---------------------------------------------------------------- FreeType

FT_Library FtLibrary()
{
    // Initialised once, on the first call. A failure is remembered as null and not tried again,
    // and TFreeTypeFace::Open then gives up.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            l = nullptr;
        return l;
    }();
    return lib;
}

std::string Utf8Of(std::string_view Gbk)
{
    std::string out;
    // Encodes code points by hand in one to four bytes. U+4E2D takes the three-byte branch:
    // 0xE0|4, 0x80|0x38 and 0x80|0x2D give E4 B8 AD.
    for (char32_t c : GbkToCodePoints(Gbk)) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A font file mapped into memory once, however many faces (sizes, styles,
// fallbacks) read it: each face of its own would map the whole file again,
// and a CJK collection is megabytes held resident once per mapping.
class TFontFileMap
{
public:
    static std::shared_ptr<TFontFileMap> Of(const std::string &FileName)
    {
        // Called with FontLock held.
        static std::map<std::string, std::weak_ptr<TFontFileMap>> Open;
        // The table holds weak pointers, so it does not keep a file mapped by itself: the mapping
        // goes when the last face using it does, and a later request maps the file anew.
        if (auto it = Open.find(FileName); it != Open.end())
            if (auto held = it->second.lock())
                return held;
        const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        struct stat st{};
        // Stays MAP_FAILED if fstat fails or the file is empty, as mmap refuses a length of zero.
        // The descriptor can be closed straight away because a mapping outlives it.
        void *data = MAP_FAILED;
        if (::fstat(fd, &st) == 0 && st.st_size > 0)
            data = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (data == MAP_FAILED)
            return nullptr;
        auto map = std::shared_ptr<TFontFileMap>(new TFontFileMap(data, static_cast<size_t>(st.st_size)));
        // Entries whose mapping is gone are swept out whenever a new file is mapped, so the table
        // does not collect dead names.
        for (auto it = Open.begin(); it != Open.end();)
            it = it->second.expired() ? Open.erase(it) : std::next(it);
        Open[FileName] = map;
        return map;
    }
    ~TFontFileMap() { ::munmap(FData, FSize); }
    // Copying is off because the destructor unmaps the memory, and a second owner would unmap it
    // twice.
    TFontFileMap(const TFontFileMap &) = delete;
    TFontFileMap &operator=(const TFontFileMap &) = delete;

    const FT_Byte *Data() const { return static_cast<const FT_Byte *>(FData); }
    FT_Long Size() const { return static_cast<FT_Long>(FSize); }

private:
    TFontFileMap(void *Data, size_t Size) : FData(Data), FSize(Size) {}
    void *FData;
    size_t FSize;
};

struct TFtFile
{
    // Declared first: the face reads the mapping until it is done.
    std::shared_ptr<TFontFileMap> File;
    FT_Face Face = nullptr;
    ~TFtFile()
    {
        if (Face)
            FT_Done_Face(Face);
    }
    // Called with FontLock held.
    bool Open(FT_Library Lib, const std::string &FileName, int Index)
    {
        File = TFontFileMap::Of(FileName);
        // FT_New_Memory_Face reads from the caller's memory without copying it, which is why File
        // is held beside Face. On failure both are cleared, so the destructor has nothing to
        // release.
        if (!File || FT_New_Memory_Face(Lib, File->Data(), File->Size(), Index, &Face) != 0 || !Face) {
            Face = nullptr;
            File.reset();
            return false;
        }
        return true;
    }
};

class TFreeTypeFace : public TFontFace
{
public:
    // Gives null when FreeType, the file or the size cannot be used; CreateFontFace then falls
    // back to the test face.
    static std::shared_ptr<TFreeTypeFace> Open(const LOGFONTA &F, const TFontMatch &M)
    {
        FT_Library lib = FtLibrary();
        if (!lib)
            return nullptr;
        // Uses new because the constructor is private and std::make_shared could not reach it.
        auto face = std::shared_ptr<TFreeTypeFace>(new TFreeTypeFace());
        if (!face->FFile.Open(lib, M.FileName, M.Index))
            return nullptr;
        // Has to come before the fallback is opened: it computes FEm, the pixel size the fallback
        // is set to as well.
        if (!face->Setup(F))
            return nullptr;
        face->FFileName = M.FileName;
        face->FFamilyName = M.Family;
        // A fallback for characters the face lacks (CJK text in a Latin face).
        TFontMatch fb;
        // A fallback in the same file would add no characters, so it is skipped. One that fails to
        // open is dropped and the main face stays usable without it.
        if (MatchFont("sans-serif", false, false, GB2312_CHARSET, fb) && fb.FileName != M.FileName) {
            face->FFallback = std::make_unique<TFtFile>();
            if (!face->FFallback->Open(lib, fb.FileName, fb.Index))
                face->FFallback.reset();
            else
                FT_Set_Pixel_Sizes(face->FFallback->Face, 0, face->FEm);
        }
        return face;
    }

    const TGlyphBitmap &Glyph(char32_t Code) override
    {
        // FreeType loads each glyph into a slot that belongs to the face, so the lock must cover
        // everything from loading to copying the pixels.
        std::lock_guard<std::recursive_mutex> g(FontLock);
        auto it = FCache.find(Code);
        if (it != FCache.end())
            return it->second;
        TGlyphBitmap b;
        if (Code >= 0x20) {
            FT_Face f = FFile.Face;
            FT_UInt idx = FT_Get_Char_Index(f, Code);
            // Index 0 means the font lacks the character. If the fallback lacks it too, f and idx
            // stay as they are and the main face draws its own missing-glyph shape.
            if (idx == 0 && FFallback) {
                FT_UInt fi = FT_Get_Char_Index(FFallback->Face, Code);
                if (fi != 0) {
                    f = FFallback->Face;
                    idx = fi;
                }
            }
            // Embedded bitmaps are refused because the slant and the emboldening below work on
            // outlines.
            if (FT_Load_Glyph(f, idx, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
                FT_GlyphSlot slot = f->glyph;
                if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
                    if (FItalic) {
                        // The matrix is in 16.16 fixed point: 0x5800 is 0.34375, so a point 64
                        // units above the baseline moves 22 units to the right while its height
                        // stays the same.
                        FT_Matrix shear{0x10000, 0x5800, 0, 0x10000};
                        FT_Outline_Transform(&slot->outline, &shear);
                    }
                    // The strength is in 1/64 pixel and comes to 1/24 of the em, but at least half
                    // a pixel: an FEm of 12 gives 32, an FEm of 24 gives 64, a full pixel.
                    if (FBold)
                        FT_Outline_Embolden(&slot->outline, std::max<FT_Pos>(FEm * 64 / 24, 32));
                }
                if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
                    const FT_Bitmap &bm = slot->bitmap;
                    b.Left = slot->bitmap_left;
                    b.Top = slot->bitmap_top;
                    b.Width = static_cast<int>(bm.width);
                    b.Height = static_cast<int>(bm.rows);
                    b.Coverage.resize(size_t(b.Width) * b.Height);
                    // Rows are copied one at a time because FreeType's pitch can differ from the
                    // width, while Coverage is packed without gaps.
                    for (int y = 0; y < b.Height; ++y)
                        std::memcpy(b.Coverage.data() + size_t(y) * b.Width, bm.buffer + y * bm.pitch, b.Width);
                }
                // Rounds the advance from 1/64 pixel to the nearest pixel: 410 gives 442 >> 6 = 6
                // and 420 gives 452 >> 6 = 7. Synthetic bold is allowed one more pixel for its
                // thicker strokes.
                b.Advance = static_cast<int>((slot->advance.x + 32) >> 6) + (FBold ? 1 : 0);
            }
        }
        // Failed loads are cached too, so a character that cannot be rendered is not tried again.
        return FCache.emplace(Code, std::move(b)).first->second;
    }

private:
    TFreeTypeFace() = default;

    // Turns the requested height into an em size in pixels, derives the metrics from it, and
    // decides which styles have to be imitated. A false result makes Open discard the face.
    bool Setup(const LOGFONTA &F)
    {
        FT_Face f = FFile.Face;
        if (!FT_IS_SCALABLE(f))
            return false;
        // A file that states no units per em would otherwise cause a division by zero further
        // down.
        int upem = f->units_per_EM ? f->units_per_EM : 2048;
        // FreeType gives the descender as a negative number below the baseline; it is negated so
        // that both distances are positive. The Windows values of the OS/2 table replace the pair
        // when present.
        int asc = f->ascender, desc = -f->descender;
        if (auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2)); os2 && os2->usWinAscent) {
            asc = os2->usWinAscent;
            desc = os2->usWinDescent;
        }
        if (asc + desc <= 0)
            return false;
        // A negative lfHeight is the em size itself, a positive one the whole cell, which is
        // scaled down. For 16 with 1000 units per em and asc + desc of 1200 this is (16000 + 600)
        // / 1200 = 13. Zero asks for the default of 12.
        int h = F.lfHeight;
        if (h < 0)
            FEm = -h;
        else if (h > 0)
            FEm = std::max(1, static_cast<int>((int64_t(h) * upem + (asc + desc) / 2) / (asc + desc)));
        else
            FEm = 12;
        // Caps the size, which limits the memory that a glyph bitmap can take.
        FEm = std::min(FEm, 1000);
        if (FT_Set_Pixel_Sizes(f, 0, FEm) != 0)
            return false;
        // Both parts round up so that no row is cut off. With an FEm of 13, 1000 units per em, asc
        // 900 and desc 300, they come to 12 and 4: a height of 16 and an internal leading of 3.
        int a = static_cast<int>((int64_t(asc) * FEm + upem - 1) / upem);
        int d = static_cast<int>((int64_t(desc) * FEm + upem - 1) / upem);
        FMetrics.tmAscent = a;
        FMetrics.tmDescent = d;
        FMetrics.tmHeight = a + d;
        FMetrics.tmInternalLeading = std::max(0, a + d - FEm);
        FMetrics.tmWeight = F.lfWeight;
        FMetrics.tmItalic = F.lfItalic;
        FMetrics.tmUnderlined = F.lfUnderline;
        FMetrics.tmStruckOut = F.lfStrikeOut;
        FMetrics.tmCharSet = F.lfCharSet;
        bool faceBold = (f->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        bool faceItalic = (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        // Bold and italic are imitated just where the matched file does not have the style
        // already, or the effect would be applied twice.
        FBold = F.lfWeight >= 600 && !faceBold;
        FItalic = F.lfItalic && !faceItalic;
        FUnderline = F.lfUnderline != 0;
        FStrikeOut = F.lfStrikeOut != 0;
        // Decoration lines grow with the font but are at least one pixel thick: an FEm of 12 gives
        // 1, an FEm of 28 gives 2.
        FThickness = std::max(1, FEm / 14);
        FUnderlinePos = std::max(1, d / 2);
        // The average width is taken from the letter "x", or from half the em if the font has no
        // such glyph.
        FT_UInt xi = FT_Get_Char_Index(f, 'x');
        if (xi && FT_Load_Glyph(f, xi, FT_LOAD_DEFAULT) == 0)
            FMetrics.tmAveCharWidth = static_cast<int>((f->glyph->advance.x + 32) >> 6);
        else
            FMetrics.tmAveCharWidth = FEm / 2;
        // Adding 63 before the shift rounds up, so the widest advance is not understated.
        FMetrics.tmMaxCharWidth = static_cast<int>((f->size->metrics.max_advance + 63) >> 6);
        return true;
    }

    TFtFile FFile;
    // Null when no separate fallback font was found or it could not be opened.
    std::unique_ptr<TFtFile> FFallback;
    int FEm = 12;
    bool FBold = false;
    bool FItalic = false;
    std::unordered_map<char32_t, TGlyphBitmap> FCache;
};

} // namespace

// ---------------------------------------------------------------- face creation

void SetTestFontEnabled(bool On)
{
    // Contexts that already hold a face notice the change on their next FontFace call, which
    // compares this flag with the kind of face they hold.
    TestFontOn.store(On);
}
bool TestFontEnabled()
{
    return TestFontOn.load();
}

namespace {

std::atomic<bool> FontconfigShared{false};

// Frees fontconfig's configuration and caches at exit (leak checkers see a
// clean process), unless another library still holds its caches: then
// finalising would pull them from under that library, and fontconfig aborts.
void FinishFontconfig()
{
    if (!FontconfigShared.load())
        FcFini();
}

// Called with FontLock held.
bool FontconfigReady()
{
    // The exit handler is registered once, and just after a successful FcInit, so FcFini does not
    // run for a library that failed to start.
    static bool inited = [] {
        bool ok = FcInit();
        if (ok)
            std::atexit(FinishFontconfig);
        return ok;
    }();
    return inited;
}

} // namespace

void ShareFontconfig()
{
    // Has to be called before exit, as FinishFontconfig reads the flag there. Nothing here sets it
    // back to false.
    FontconfigShared.store(true);
}

// Fontconfig answers with the nearest font it has, so true does not mean that the family is
// installed; Match.Exact tells that. When the result is false, Match is left as it was.
bool MatchFont(std::string_view GbkFamily, bool Bold, bool Italic, int Charset, TFontMatch &Match)
{
    std::lock_guard<std::recursive_mutex> g(FontLock);
    if (!FontconfigReady())
        return false;
    std::string family = Utf8Of(GbkFamily);
    FcPattern *pat = FcPatternCreate();
    if (!pat)
        return false;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Asks for scalable fonts because TFreeTypeFace::Setup rejects the others.
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // A family name outside ASCII is taken as a sign of Chinese text, just like the GB2312
    // character set, and steers the match to a font that covers zh-cn.
    bool nonAscii = std::any_of(family.begin(), family.end(), [](char c) { return (c & 0x80) != 0; });
    if (Charset == GB2312_CHARSET || nonAscii)
        FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8 *>("zh-cn"));
    // FcFontMatch expects a pattern that has gone through the configuration's rules and then the
    // defaults, so both steps must come before it.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern *m = FcFontMatch(nullptr, pat, &res);
    bool ok = false;
    if (m) {
        FcChar8 *file = nullptr, *fam = nullptr;
        int index = 0;
        // The strings belong to the pattern m, so they are copied into Match before m is
        // destroyed.
        if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file) {
            Match.FileName = reinterpret_cast<const char *>(file);
            FcPatternGetInteger(m, FC_INDEX, 0, &index);
            Match.Index = index;
            Match.Family.clear();
            Match.Exact = false;
            // A font can list several family names, for example in different languages. The first
            // becomes Match.Family, and a match with any of them, ignoring case, sets Exact.
            for (int i = 0; FcPatternGetString(m, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
                if (i == 0)
                    Match.Family = reinterpret_cast<const char *>(fam);
                if (FcStrCmpIgnoreCase(fam, reinterpret_cast<const FcChar8 *>(family.c_str())) == 0)
                    Match.Exact = true;
            }
            ok = true;
        }
        FcPatternDestroy(m);
    }
    FcPatternDestroy(pat);
    return ok;
}

std::vector<std::string> InstalledFontFamilies()
{
    std::lock_guard<std::recursive_mutex> g(FontLock);
    if (!FontconfigReady())
        return {};
    std::vector<std::string> names;
    FcPattern *pat = FcPatternCreate();
    FcObjectSet *os = FcObjectSetBuild(FC_FAMILY, nullptr);
    // An empty pattern matches all fonts, and the object set limits what comes back to the family
    // names.
    FcFontSet *set = pat && os ? FcFontList(nullptr, pat, os) : nullptr;
    if (set) {
        std::set<std::string> seen;
        for (int f = 0; f < set->nfont; ++f) {
            FcChar8 *fam = nullptr;
            for (int i = 0; FcPatternGetString(set->fonts[f], FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
                const std::string utf8 = reinterpret_cast<const char *>(fam);
                const std::string gbk = Utf8ToGbk(utf8);
                // A name GBK cannot hold comes back with "?" in its place.
                if (gbk.empty() || (gbk.find('?') != std::string::npos && utf8.find('?') == std::string::npos))
                    continue;
                // The set removes duplicates, since the regular and bold files of a family carry
                // the same name, while the vector keeps fontconfig's order.
                if (seen.insert(gbk).second)
                    names.push_back(gbk);
            }
        }
        FcFontSetDestroy(set);
    }
    if (os)
        FcObjectSetDestroy(os);
    if (pat)
        FcPatternDestroy(pat);
    return names;
}

std::shared_ptr<TFontFace> CreateFontFace(const LOGFONTA &Font)
{
    if (TestFontEnabled()) {
        std::lock_guard<std::recursive_mutex> g(FontLock);
        static std::map<int, std::shared_ptr<TFontFace>> tests;
        // The key has a bit for each of four styles, so bold with underline is 1 | 2 = 3. The size
        // is left out because the test face ignores it.
        int key = (Font.lfWeight >= FW_BOLD ? 1 : 0) | (Font.lfUnderline ? 2 : 0) | (Font.lfStrikeOut ? 4 : 0) |
                  (Font.lfItalic ? 8 : 0);
        auto &face = tests[key];
        if (!face)
            face = std::make_shared<TTestFace>(Font);
        return face;
    }
    // The length is bounded because a name that fills lfFaceName has no terminating zero.
    std::string name(Font.lfFaceName, strnlen(Font.lfFaceName, LF_FACESIZE));
    if (name.empty())
        name = "sans-serif";
    char key[160];
    // The key holds the LOGFONTA fields that the match and Setup read, for example
    // "Arial|-12|700|0|0|0|0". A field newly used there must be added here, or different requests
    // would share one face.
    std::snprintf(key, sizeof key, "%s|%d|%d|%d|%d|%d|%d", name.c_str(), int(Font.lfHeight), int(Font.lfWeight),
                  Font.lfItalic, Font.lfUnderline, Font.lfStrikeOut, Font.lfCharSet);
    std::lock_guard<std::recursive_mutex> g(FontLock);
    static std::map<std::string, std::shared_ptr<TFontFace>> cache;
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    std::shared_ptr<TFontFace> face;
    TFontMatch m;
    if (MatchFont(name, Font.lfWeight >= 600, Font.lfItalic != 0, Font.lfCharSet, m))
        face = TFreeTypeFace::Open(Font, m);
    // A font that cannot be matched or opened is replaced by the test face, so the result is not
    // null. The replacement is cached too, which saves repeating the failed search.
    if (!face)
        face = std::make_shared<TTestFace>(Font);
    cache.emplace(key, face);
    return face;
}

std::u32string GbkToCodePoints(std::string_view Gbk)
{
    // Gives one code point for each character read, with "?" for what cannot be converted, so the
    // indexes used in wrapping and underlining count characters and not bytes.
    std::u32string out;
    out.reserve(Gbk.size());
    std::lock_guard<std::recursive_mutex> g(FontLock);
    // Naming the byte order keeps iconv from writing a byte order mark, so a converted character
    // fills exactly 4 bytes.
    static iconv_t cd = iconv_open("UTF-32LE", "CP936");
    static std::unordered_map<uint16_t, char32_t> cache;
    for (size_t i = 0; i < Gbk.size();) {
        unsigned char b = static_cast<unsigned char>(Gbk[i]);
        if (b < 0x80) {
            out += static_cast<char32_t>(b);
            ++i;
            continue;
        }
        // A byte that cannot start a pair, or a lead byte at the very end of the text, becomes "?"
        // and uses up one byte.
        if (!IsLead(b) || i + 1 >= Gbk.size()) {
            out += U'?';
            ++i;
            continue;
        }
        // Joins both bytes into the cache key: 0xD6 and 0xD0 give 0xD6D0, which converts to
        // U+4E2D.
        uint16_t key = static_cast<uint16_t>((b << 8) | static_cast<unsigned char>(Gbk[i + 1]));
        auto it = cache.find(key);
        char32_t cp = U'?';
        if (it != cache.end()) {
            cp = it->second;
        } else if (cd != reinterpret_cast<iconv_t>(-1)) {
            char in[2] = {Gbk[i], Gbk[i + 1]};
            char outb[8];
            char *ip = in, *op = outb;
            size_t il = 2, ol = sizeof outb;
            // Calling iconv without buffers resets the descriptor, so a pair that failed before
            // cannot affect this one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Of the 8 bytes in outb, 4 left over means exactly one code point was written; any
            // other outcome keeps the "?".
            if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == 4) {
                uint32_t v;
                std::memcpy(&v, outb, 4);
                cp = v;
            }
            // Failures are stored as well, so a bad pair costs one conversion attempt.
            cache.emplace(key, cp);
        }
        out += cp;
        i += 2;
    }
    return out;
}

// ---------------------------------------------------------------- text on device contexts

namespace {

std::shared_ptr<TFontFace> FaceOf(const TDeviceContext &Dc)
{
    return Dc.FontFace();
}

int WidthOf(TFontFace &Face, std::u32string_view Text)
{
    // Adds up the same advances by which DrawRun moves its pen, without kerning, so measured and
    // drawn widths agree.
    int w = 0;
    for (char32_t c : Text)
        w += Face.Glyph(c).Advance;
    return w;
}

void DrawRun(TDeviceContext &Dc, TFontFace &Face, int X, int Y, std::u32string_view Text, COLORREF Color)
{
    // X and Y are the top left corner of the text cell in logical coordinates. The viewport origin
    // is added here because the Device calls below take device coordinates; callers must not add
    // it themselves.
    const POINT o = Dc.State().ViewportOrg;
    int baseline = Y + o.y + Face.Metrics().tmAscent;
    int pen = X + o.x;
    for (char32_t c : Text) {
        const TGlyphBitmap &g = Face.Glyph(c);
        // Top counts rows upwards from the baseline. For the test font at device row 0 the
        // baseline is 11 and Top is 9, so the box starts at row 2.
        for (int y = 0; y < g.Height; ++y)
            BlendRowDevice(Dc, baseline - g.Top + y, pen + g.Left, g.Coverage.data() + size_t(y) * g.Width, g.Width,
                           Color);
        pen += g.Advance;
    }
    // The decoration lines run over the full advance width, spaces included, and not just under
    // the inked pixels.
    int w = pen - (X + o.x);
    if (Face.Underline())
        for (int t = 0; t < Face.LineThickness(); ++t)
            Dc.SpanDevice(baseline + Face.UnderlinePosition() + t, X + o.x, pen, Color, R2_COPYPEN);
    if (Face.StrikeOut()) {
        int sy = baseline - Face.Metrics().tmAscent / 2 + (Face.Metrics().tmHeight == 13 ? 0 : 0);
        if (TestFontEnabled())
            sy = Y + o.y + 6;
        for (int t = 0; t < Face.LineThickness(); ++t)
            Dc.SpanDevice(sy + t, X + o.x, X + o.x + w, Color, R2_COPYPEN);
    }
}

} // namespace

void TDeviceContext::SelectFont(const LOGFONTA &Font)
{
    // Just records the request. The face is dropped here and created by the next FontFace call, so
    // selecting a font that goes unused costs little.
    FState.LogFont = Font;
    FState.FontSelected = true;
    FState.Face.reset();
}

std::shared_ptr<TFontFace> TDeviceContext::FontFace() const
{
    // The face is created on first use and kept. It is looked up again when its kind disagrees
    // with the test font switch, so flipping the switch reaches contexts already in use.
    if (!FState.Face || FState.Face->IsTestFont() != TestFontEnabled()) {
        LOGFONTA f = FState.LogFont;
        if (!FState.FontSelected) {
            // Without a selected font the request has an empty name and an em of 11 pixels, which
            // CreateFontFace turns into "sans-serif".
            f = LOGFONTA{};
            f.lfHeight = -11;
        }
        FState.Face = CreateFontFace(f);
    }
    return FState.Face;
}

void TDeviceContext::TextOut(int X, int Y, std::string_view Text)
{
    auto face = FaceOf(*this);
    std::u32string cps = GbkToCodePoints(Text);
    int w = WidthOf(*face, cps);
    // The background goes down first and covers the full cell height; filling after the glyphs
    // would erase them.
    if (FState.BkMode == OPAQUE) {
        const TEXTMETRICA &m = face->Metrics();
        FillRectColor(RECT{X, Y, X + w, Y + m.tmHeight}, FState.BkColor);
    }
    DrawRun(*this, *face, X, Y, cps, FState.TextColor);
    (void)w;
}

SIZE TDeviceContext::TextExtent(std::string_view Text) const
{
    auto face = FaceOf(*this);
    // The height is that of the font even for empty text, where the width is 0.
    return SIZE{WidthOf(*face, GbkToCodePoints(Text)), face->Metrics().tmHeight};
}

TEXTMETRICA TDeviceContext::TextMetrics() const
{
    return FaceOf(*this)->Metrics();
}

namespace {

struct TLine
{
    // The text after the "&" marks are removed; Underline is an index into this string.
    std::u32string Text;
    int Underline = -1; // index of the character marked by "&", or -1
    // Filled in by DrawText1 after wrapping and shortening, because both change the text.
    int Width = 0;
};

// Removes "&" prefixes: "&&" gives "&", "&x" gives x and marks it.
TLine StripPrefix(std::u32string_view S, bool NoPrefix)
{
    TLine l;
    if (NoPrefix) {
        l.Text = S;
        return l;
    }
    for (size_t i = 0; i < S.size(); ++i) {
        if (S[i] == U'&') {
            if (i + 1 < S.size() && S[i + 1] == U'&') {
                l.Text += U'&';
                ++i;
                continue;
            }
            // The length so far is the index the next character will get: "&File" gives "File"
            // with 0, and "A&&B" gives "A&B" with no mark. Of several marks the last one wins, and
            // a lone "&" at the end simply disappears.
            if (i + 1 < S.size())
                l.Underline = static_cast<int>(l.Text.size());
            continue;
        }
        l.Text += S[i];
    }
    return l;
}

std::u32string ExpandTabs(std::u32string_view S, TFontFace &Face)
{
    // Tab stops lie 8 average characters apart, and at least one pixel, which keeps the division
    // below from dividing by zero.
    int stop = std::max(1, 8 * Face.Metrics().tmAveCharWidth);
    std::u32string out;
    int x = 0;
    for (char32_t c : S) {
        if (c == U'\t') {
            // Goes to the next stop strictly after x, so a tab adds at least one space. With stops
            // of 48 and 6-pixel spaces, x 50 aims for 96 and gets 8 spaces, ending at 98.
            int next = (x / stop + 1) * stop;
            int sp = std::max(1, Face.Glyph(U' ').Advance);
            while (x < next) {
                out += U' ';
                x += sp;
            }
            continue;
        }
        out += c;
        x += Face.Glyph(c).Advance;
    }
    return out;
}

// Breaks one paragraph into lines no wider than Width: after blanks and
// around wide (CJK) characters. A single word wider than Width stays whole,
// unless BreakWords (the edit control's way): then it breaks before the
// character that does not fit.
std::vector<TLine> WrapLine(const TLine &L, int Width, TFontFace &Face, bool BreakWords)
{
    std::vector<TLine> out;
    const std::u32string &s = L.Text;
    size_t start = 0;
    while (true) {
        // skip leading blanks of continuation lines
        if (!out.empty())
            while (start < s.size() && s[start] == U' ')
                ++start;
        // An empty paragraph still gives one empty line and so keeps its height, whereas blanks
        // left over after the last line add nothing.
        if (start >= s.size()) {
            if (out.empty())
                out.push_back(TLine{U"", L.Underline, 0});
            break;
        }
        int w = 0;
        // lastBreak is the index where the next line could start; npos means no such place has
        // been met in this line.
        size_t i = start, lastBreak = std::string::npos;
        for (; i < s.size(); ++i) {
            int a = Face.Glyph(s[i]).Advance;
            // The test on i lets the first character through however narrow Width is, so every
            // pass uses up text and the loop ends.
            if (w + a > Width && i > start)
                break;
            w += a;
            if (s[i] == U' ' || s[i] > 0x7F)
                lastBreak = i + 1; // may break after it
            if (i + 1 < s.size() && s[i + 1] > 0x7F)
                lastBreak = i + 1; // may break before a wide character
        }
        size_t end = i;
        if (i < s.size()) {
            // With 6-pixel characters and a Width of 36, "ab cdef" overflows at "f". The last
            // break is at index 3, so the lines are "ab" and "cdef".
            if (lastBreak != std::string::npos && lastBreak > start) {
                end = lastBreak;
            } else if (BreakWords) {
                end = i;
            } else {
                // no break opportunity: the word runs on to the next blank
                end = i;
                while (end < s.size() && s[end] != U' ' && s[end] <= 0x7F)
                    ++end;
            }
        }
        TLine part;
        part.Text = s.substr(start, end - start);
        // Blanks at the end of a line are removed so that they do not count when the line is
        // measured, centred or set to the right.
        while (!part.Text.empty() && part.Text.back() == U' ')
            part.Text.pop_back();
        // The mark goes to the line that holds the marked character and is counted from that
        // line's start: index 5 in a line starting at 3 becomes 2.
        if (L.Underline >= static_cast<int>(start) && L.Underline < static_cast<int>(end))
            part.Underline = L.Underline - static_cast<int>(start);
        out.push_back(std::move(part));
        start = end;
        if (start >= s.size())
            break;
    }
    return out;
}

void Ellipsize(TLine &L, int Width, TFontFace &Face)
{
    if (WidthOf(Face, L.Text) <= Width)
        return;
    const std::u32string dots = U"...";
    int dw = WidthOf(Face, dots);
    std::u32string t = L.Text;
    // Drops characters from the end until the rest and the dots fit. If the dots alone are too
    // wide, the line becomes just the dots.
    while (!t.empty() && WidthOf(Face, t) + dw > Width)
        t.pop_back();
    // The marked character may have been cut off, and the mark must not end up under one of the
    // dots.
    if (L.Underline >= static_cast<int>(t.size()))
        L.Underline = -1;
    L.Text = t + dots;
}

} // namespace

// Splits the text into lines, shortens and measures them, and then either reports the size or
// draws. Height is set before the two ways part, so DT_CALCRECT gives the same height as drawing.
void TDeviceContext::DrawText1(std::string_view Text, RECT *R, UINT Format, int &Height)
{
    auto face = FaceOf(*this);
    const TEXTMETRICA &m = face->Metrics();
    int lineH = m.tmHeight + ((Format & DT_EXTERNALLEADING) ? m.tmExternalLeading : 0);
    std::u32string cps = GbkToCodePoints(Text);
    if (Format & DT_EXPANDTABS)
        cps = ExpandTabs(cps, *face);
    int width = R->right - R->left;

    std::vector<TLine> lines;
    if (Format & DT_SINGLELINE) {
        std::u32string one;
        // In single-line mode the line break characters are removed without a replacement, so the
        // words on both sides join up.
        for (char32_t c : cps)
            if (c != U'\r' && c != U'\n')
                one += c;
        lines.push_back(StripPrefix(one, Format & DT_NOPREFIX));
    } else {
        size_t start = 0;
        // The loop runs one step past the end so that the last line is closed by the same code as
        // the others.
        for (size_t i = 0; i <= cps.size(); ++i) {
            if (i == cps.size() || cps[i] == U'\r' || cps[i] == U'\n') {
                TLine l = StripPrefix(std::u32string_view(cps).substr(start, i - start), Format & DT_NOPREFIX);
                if (Format & DT_WORDBREAK) {
                    auto parts = WrapLine(l, width, *face, (Format & DT_EDITCONTROL) != 0);
                    lines.insert(lines.end(), parts.begin(), parts.end());
                } else {
                    lines.push_back(std::move(l));
                }
                // A CR followed by LF counts as one break: "a\r\nb" gives two lines, not three.
                if (i < cps.size() && cps[i] == U'\r' && i + 1 < cps.size() && cps[i + 1] == U'\n')
                    ++i;
                start = i + 1;
            }
        }
        // a final line break adds no empty line
        if (lines.size() > 1 && !cps.empty() && (cps.back() == U'\n' || cps.back() == U'\r') &&
            lines.back().Text.empty())
            lines.pop_back();
    }
    if (Format & DT_END_ELLIPSIS)
        for (auto &l : lines)
            Ellipsize(l, width, *face);
    // Measured after wrapping and shortening, as the alignment and the calculated rectangle need
    // the final widths.
    int maxW = 0;
    for (auto &l : lines) {
        l.Width = WidthOf(*face, l.Text);
        maxW = std::max(maxW, l.Width);
    }
    Height = lineH * static_cast<int>(lines.size());

    if (Format & DT_CALCRECT) {
        // as wide as the widest line, wrapped or not (a word wider than the
        // rectangle widens it)
        R->right = R->left + maxW;
        R->bottom = R->top + Height;
        return;
    }

    int y = R->top;
    // Vertical placement applies to single-line text alone. In a rectangle 30 high, a line of 13
    // is centred at (30 - 13) / 2 = 8; other text starts at the top.
    if (Format & DT_SINGLELINE) {
        if (Format & DT_VCENTER)
            y = R->top + (R->bottom - R->top - lineH) / 2;
        else if (Format & DT_BOTTOM)
            y = R->bottom - lineH;
    }
    // Stays 0 with DT_NOCLIP, which tells the end of the method that no state was saved.
    int saved = 0;
    if (!(Format & DT_NOCLIP)) {
        saved = Save();
        IntersectClipRect(this, R->left, R->top, R->right, R->bottom);
    }
    for (auto &l : lines) {
        int x = R->left;
        if (Format & DT_CENTER)
            x = R->left + (width - l.Width) / 2;
        else if (Format & DT_RIGHT)
            x = R->right - l.Width;
        // The line is filled to lineH, which includes any external leading, so no gaps show
        // between the lines.
        if (FState.BkMode == OPAQUE)
            FillRectColor(RECT{x, y, x + l.Width, y + lineH}, FState.BkColor);
        DrawRun(*this, *face, x, y, l.Text, FState.TextColor);
        if (l.Underline >= 0 && !(Format & DT_HIDEPREFIX)) {
            // The mark starts after the width of the text before the character and is as wide as
            // its advance. SpanDevice takes device coordinates, hence the viewport origin, which
            // DrawRun adds for itself.
            int ux = x + WidthOf(*face, std::u32string_view(l.Text).substr(0, l.Underline));
            int uw = face->Glyph(l.Text[l.Underline]).Advance;
            const POINT o = FState.ViewportOrg;
            int uy = y + m.tmAscent + face->UnderlinePosition();
            for (int t = 0; t < face->LineThickness(); ++t)
                SpanDevice(uy + t + o.y, ux + o.x, ux + uw + o.x, FState.TextColor, R2_COPYPEN);
        }
        y += lineH;
    }
    if (saved)
        Restore(saved);
}

int TDeviceContext::DrawText(std::string_view Text, RECT *R, UINT Format)
{
    if (!R)
        return 0;
    int h = 0;
    DrawText1(Text, R, Format, h);
    return h;
}

int DrawTextA(HDC Dc, const char *Text, int Count, RECT *R, UINT Format)
{
    if (!Dc || !Text)
        return 0;
    // A negative Count means that the text ends at its terminating zero; otherwise exactly Count
    // bytes are read.
    std::string_view s = Count < 0 ? std::string_view(Text) : std::string_view(Text, static_cast<size_t>(Count));
    return Dc->DrawText(s, R, Format);
}

BOOL TextOutA(HDC Dc, int X, int Y, const char *Text, int Count)
{
    // Unlike DrawTextA, a negative Count is refused here and not taken as zero-terminated text.
    if (!Dc || !Text || Count < 0)
        return FALSE;
    Dc->TextOut(X, Y, std::string_view(Text, static_cast<size_t>(Count)));
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC Dc, const char *Text, int Count, SIZE *Size)
{
    // A null Text is accepted with a Count of 0, and the result is then a width of 0 and the
    // font's height.
    if (!Dc || !Size || Count < 0 || (!Text && Count > 0))
        return FALSE;
    *Size = Dc->TextExtent(std::string_view(Text ? Text : "", static_cast<size_t>(Count)));
    return TRUE;
}

BOOL GetTextMetricsA(HDC Dc, TEXTMETRICA *Metrics)
{
    if (!Dc || !Metrics)
        return FALSE;
    *Metrics = Dc->TextMetrics();
    return TRUE;
}

} // namespace win
