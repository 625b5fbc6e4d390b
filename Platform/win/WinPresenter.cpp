/*
 * Builds pictures of the window system in memory, writes them as PNG files and plays synthetic
 * input. A screenshot either composes all visible top-level windows or crops one window out of its
 * root's surface; the resulting surface is then encoded and saved. Both ways of filling it force
 * alpha to opaque while copying. The input helpers are separate from this and only turn clicks,
 * drags, keys and text into ordered Inject* calls.
 */
#include "win/WinPresenter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <zlib.h>

#include "win/WinFiles.h"

namespace win {

namespace {

// Copies N pixels made opaque: a plain loop the compiler turns into vector
// code. Inlined twice: the baseline build moves 16 bytes a step and stays
// well behind the C library's copy, so processors with wide vectors get a
// build of their own, picked once at run time (by a plain check, not a
// load-time resolver, which would run before the sanitizers' run-time).
[[gnu::always_inline]] inline void CopyOpaqueLoop(TPixel *__restrict Dst, const TPixel *__restrict Src, int N)
{
    for (int i = 0; i < N; ++i)
        Dst[i] = Src[i] | 0xFF000000u;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void CopyOpaqueWide(TPixel *__restrict Dst, const TPixel *__restrict Src, int N)
{
    CopyOpaqueLoop(Dst, Src, N);
}
#endif

void CopyOpaque(TPixel *__restrict Dst, const TPixel *__restrict Src, int N)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool Wide = __builtin_cpu_supports("avx2");
    if (Wide) {
        CopyOpaqueWide(Dst, Src, N);
        return;
    }
#endif
    CopyOpaqueLoop(Dst, Src, N);
}

} // namespace

// Composition goes by rows: each window's rows are clipped once to the
// screen, and to the spans of its window region where it has one.
void ComposeScreen(TSurface &Screen)
{
    RECT box{};
    bool first = true;
    for (const TMonitorInfo &m : GetMonitors()) {
        if (first)
            box = m.Monitor, first = false;
        else
            UnionRect(&box, &box, &m.Monitor);
    }
    // The box may start at negative coordinates, so box.left and box.top are subtracted from every
    // window position. With monitors spanning -1280 to 0 and 0 to 1920, the surface is 3200 wide
    // and a window at x = 10 starts in column 1290.
    Screen.SetSize(box.right - box.left, box.bottom - box.top);
    std::vector<HWND> tops = GetTopLevelWindows();
    // The desktop colour goes only where no rectangular window covers the
    // screen (a window region may leave holes, so shaped windows count as
    // not covering).
    std::vector<RECT> opaque;
    for (HWND h : tops) {
        // These tests must match those of the drawing pass below: a window counted as covering
        // here but not drawn there would leave pixels that nothing paints.
        if (!IsWindowVisible(h) || IsIconic(h) || !GetWindowSurface(h))
            continue;
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        bool shaped = GetWindowRgn(h, rgn) != ERROR_REGION;
        DeleteObject(rgn);
        RECT wr;
        GetWindowRect(h, &wr);
        if (!shaped)
            opaque.push_back(RECT{wr.left - box.left, wr.top - box.top, wr.right - box.left, wr.bottom - box.top});
    }
    TPixel desktop = ColorToPixel(GetSysColor(COLOR_BACKGROUND), 255);
    std::vector<std::pair<int, int>> covered;
    for (int y = 0; y < Screen.Height(); ++y) {
        covered.clear();
        for (const RECT &r : opaque)
            if (y >= r.top && y < r.bottom && r.left < r.right)
                covered.emplace_back(std::max(0, static_cast<int>(r.left)),
                                     std::min(Screen.Width(), static_cast<int>(r.right)));
        std::sort(covered.begin(), covered.end());
        TPixel *row = Screen.Row(y);
        int x = 0;
        for (const auto &c : covered) {
            if (c.first > x)
                std::fill(row + x, row + c.first, desktop);
            // x is the first column not yet known to be covered. The max keeps it from moving back
            // when a span lies inside an earlier one: after (0, 100), the span (50, 80) leaves x
            // at 100.
            x = std::max(x, c.second);
        }
        if (x < Screen.Width())
            std::fill(row + x, row + Screen.Width(), desktop);
    }
    // Runs from the back of the z-order to the front, so that nearer windows overwrite those
    // behind them.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        HWND h = *it;
        if (!IsWindowVisible(h) || IsIconic(h))
            continue;
        const TSurface *s = GetWindowSurface(h);
        if (!s)
            continue;
        RECT wr;
        GetWindowRect(h, &wr);
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        bool hasRgn = GetWindowRgn(h, rgn) != ERROR_REGION;
        const TRegionData *rd = hasRgn ? RegionData(rgn) : nullptr;
        // the window's columns [x0, x1) that fall on the screen
        int dx = wr.left - box.left, dy = wr.top - box.top;
        // For a window 100 wide with dx = -30, x0 is 30 and x1 is 100, so its columns 30 to 99
        // land in screen columns 0 to 69.
        int x0 = std::max(0, -dx), x1 = std::min(s->Width(), Screen.Width() - dx);
        int y0 = std::max(0, -dy), y1 = std::min(s->Height(), Screen.Height() - dy);
        for (int y = y0; y < y1 && x0 < x1; ++y) {
            const TPixel *src = s->Row(y);
            TPixel *dst = Screen.Row(y + dy) + dx;
            if (!rd) {
                CopyOpaque(dst + x0, src + x0, x1 - x0);
                continue;
            }
            // Spans are in window coordinates, like y. A row without spans is skipped and keeps
            // what was painted beneath it.
            const auto *spans = rd->RowSpans(y);
            if (!spans)
                continue;
            for (const auto &sp : *spans) {
                int a = std::max(sp.first, x0), b = std::min(sp.second, x1);
                if (a < b)
                    CopyOpaque(dst + a, src + a, b - a);
            }
        }
        // Deleted only after the last row, because rd was obtained from this region.
        DeleteObject(rgn);
    }
}

// A child window has its pixels taken from the surface of its root, at the offset between the two
// window rectangles. Parts of the window outside that surface stay opaque black. Without a root
// surface it returns false and leaves Image as it was.
bool CaptureWindow(HWND Wnd, TSurface &Image)
{
    HWND root = GetAncestor(Wnd, GA_ROOT);
    const TSurface *s = GetWindowSurface(root);
    if (!s)
        return false;
    RECT wr, rr;
    GetWindowRect(Wnd, &wr);
    GetWindowRect(root, &rr);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    Image.SetSize(w, h);
    Image.Fill(0xFF000000u);
    int ox = wr.left - rr.left, oy = wr.top - rr.top;
    int x0 = std::max(0, -ox), x1 = std::min(w, s->Width() - ox);
    for (int y = std::max(0, -oy); y < std::min(h, s->Height() - oy) && x0 < x1; ++y)
        CopyOpaque(Image.Row(y) + x0, s->Row(y + oy) + ox + x0, x1 - x0);
    return true;
}

namespace {
void Be32(std::vector<uint8_t> &Out, uint32_t V)
{
    Out.push_back(static_cast<uint8_t>(V >> 24));
    Out.push_back(static_cast<uint8_t>(V >> 16));
    Out.push_back(static_cast<uint8_t>(V >> 8));
    Out.push_back(static_cast<uint8_t>(V));
}
// The length field counts the data alone, while the checksum covers type and data; that is why
// start is taken after the length has been written.
void Chunk(std::vector<uint8_t> &Out, const char *Type, const std::vector<uint8_t> &Data)
{
    Be32(Out, static_cast<uint32_t>(Data.size()));
    size_t start = Out.size();
    Out.insert(Out.end(), Type, Type + 4);
    Out.insert(Out.end(), Data.begin(), Data.end());
    uLong crc = crc32(0L, Out.data() + start, static_cast<uInt>(Out.size() - start));
    Be32(Out, static_cast<uint32_t>(crc));
}
} // namespace

std::vector<uint8_t> EncodePng(const TSurface &Image)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    Be32(ihdr, static_cast<uint32_t>(Image.Width()));
    Be32(ihdr, static_cast<uint32_t>(Image.Height()));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, no filter choice, no interlace
    Chunk(out, "IHDR", ihdr);
    std::vector<uint8_t> raw;
    // Each row takes three bytes a pixel plus one leading filter byte, so a 2 by 2 image needs 2 *
    // (2 * 3 + 1) = 14 bytes.
    raw.reserve(static_cast<size_t>(Image.Height()) * (static_cast<size_t>(Image.Width()) * 3 + 1));
    for (int y = 0; y < Image.Height(); ++y) {
        // Filter type 0: the row's bytes follow unchanged.
        raw.push_back(0);
        const TPixel *row = Image.Row(y);
        for (int x = 0; x < Image.Width(); ++x) {
            raw.push_back(static_cast<uint8_t>(row[x] >> 16));
            raw.push_back(static_cast<uint8_t>(row[x] >> 8));
            raw.push_back(static_cast<uint8_t>(row[x]));
        }
    }
    // size goes in as the capacity of z and comes back as the length actually used, to which z is
    // then cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(size);
    if (compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return {};
    z.resize(size);
    Chunk(out, "IDAT", z);
    Chunk(out, "IEND", {});
    return out;
}

bool SavePng(const std::string &FileName, const TSurface &Image)
{
    // Encoding comes before the file is opened, so a failed compression does not truncate an
    // existing file.
    std::vector<uint8_t> png = EncodePng(Image);
    if (png.empty())
        return false;
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(FileName.c_str(), "wb"), &std::fclose);
    if (!f)
        return false;
    return std::fwrite(png.data(), 1, png.size(), f.get()) == png.size();
}

bool SaveScreenshot(const std::string &FileName, HWND Wnd)
{
    TSurface img;
    if (Wnd) {
        if (!CaptureWindow(Wnd, img))
            return false;
    } else
        ComposeScreen(img);
    return SavePng(FileName, img);
}

void InputClick(int X, int Y, int Button)
{
    InjectMouseMove(X, Y);
    InjectMouseButton(Button, true, X, Y);
    InjectMouseButton(Button, false, X, Y);
}

void InputDoubleClick(int X, int Y)
{
    // The first click already moved the pointer; the second press follows at the same point with
    // no move between.
    InputClick(X, Y);
    InjectMouseButton(MB_LEFT, true, X, Y);
    InjectMouseButton(MB_LEFT, false, X, Y);
}

void InputDrag(int FromX, int FromY, int ToX, int ToY, int Steps)
{
    // At least one step, which also keeps the division below from dividing by zero.
    Steps = std::max(1, Steps);
    InjectMouseMove(FromX, FromY);
    InjectMouseButton(MB_LEFT, true, FromX, FromY);
    // Multiplying before dividing makes the last move land exactly on the target: from 0 to 10 in
    // 4 steps gives 2, 5, 7, 10.
    for (int i = 1; i <= Steps; ++i)
        InjectMouseMove(FromX + (ToX - FromX) * i / Steps, FromY + (ToY - FromY) * i / Steps);
    InjectMouseButton(MB_LEFT, false, ToX, ToY);
}

void InputKeyPress(int Vk)
{
    InjectKey(Vk, true);
    InjectKey(Vk, false);
}

// The modifiers are held down around the key press and released in the reverse order of pressing.
void InputShortCut(int Vk, bool Shift, bool Ctrl, bool Alt)
{
    if (Shift)
        InjectKey(VK_SHIFT, true);
    if (Ctrl)
        InjectKey(VK_CONTROL, true);
    if (Alt)
        InjectKey(VK_MENU, true);
    InputKeyPress(Vk);
    if (Alt)
        InjectKey(VK_MENU, false);
    if (Ctrl)
        InjectKey(VK_CONTROL, false);
    if (Shift)
        InjectKey(VK_SHIFT, false);
}

void InputText(const std::string &Gbk)
{
    for (size_t i = 0; i < Gbk.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(Gbk[i]);
        // A lead byte takes the next byte along with it, so a trail byte such as 0x41 is not typed
        // as the letter A. A lead byte that ends the text has no partner and is injected alone by
        // the last branch.
        if (c >= 0x81 && c <= 0xFE && i + 1 < Gbk.size()) {
            InjectChar(c);
            InjectChar(static_cast<unsigned char>(Gbk[++i]));
            continue;
        }
        // Virtual key codes of letters equal the capitals, so 'a' (97) is sent as key 65 without
        // Shift, and 'A' as the same key with Shift.
        if (c >= 'a' && c <= 'z')
            InputKeyPress(c - 32);
        else if (c >= 'A' && c <= 'Z')
            InputShortCut(c, true, false, false);
        else if (c >= '0' && c <= '9')
            InputKeyPress(c);
        else if (c == ' ')
            InputKeyPress(VK_SPACE);
        else if (c == '\r' || c == '\n')
            InputKeyPress(VK_RETURN);
        else if (c == '\t')
            InputKeyPress(VK_TAB);
        else
            InjectChar(c);
    }
}

} // namespace win
