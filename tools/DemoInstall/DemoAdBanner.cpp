/*
 * Paints a small animated banner and encodes it as a GIF in memory with giflib. Each frame is
 * drawn as a grid of palette indexes, and the encoder's output is appended to a string through a
 * write callback. The stream has to be built in order: version, screen with palette, loop
 * extension, then delay, image descriptor and rows for each frame, then the close. A failed step
 * that is checked throws std::runtime_error, and a local guard closes the encoder on the way out.
 */
#include "DemoAdBanner.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <gif_lib.h>

namespace demo {

namespace {

// Palette indexes.
enum : uint8_t { Band0, Band1, Band2, Band3, Paper, Edge, Red, Black, PaletteSize = 8 };

// The rows follow the enum above, since a pixel's value is its row here. giflib accepts only a
// power of two as the number of colours, which 8 is.
const GifColorType Colours[PaletteSize] = {
    {26, 94, 176}, {37, 120, 214}, {66, 143, 230}, {221, 234, 250},
    {255, 255, 255}, {120, 131, 145}, {200, 28, 28}, {33, 37, 43},
};

struct TFrame
{
    std::vector<uint8_t> Pixels = std::vector<uint8_t>(size_t(AdBannerWidth) * AdBannerHeight);
    // The right and bottom edges are exclusive, and the rectangle is clipped to the banner, so
    // callers may pass coordinates outside it.
    void Fill(int X0, int Y0, int X1, int Y1, uint8_t C)
    {
        for (int y = std::max(Y0, 0); y < std::min(Y1, AdBannerHeight); ++y)
            for (int x = std::max(X0, 0); x < std::min(X1, AdBannerWidth); ++x)
                Pixels[size_t(y) * AdBannerWidth + x] = C;
    }
    void Card(int X, int Y, uint8_t Ink)
    {
        // Painting order makes the border: Edge fills 22 by 30, then Paper covers all but a
        // one-pixel rim.
        Fill(X, Y, X + 22, Y + 30, Edge);
        Fill(X + 1, Y + 1, X + 21, Y + 29, Paper);
        Fill(X + 8, Y + 11, X + 14, Y + 19, Ink);
    }
};

TFrame PaintFrame(int Index)
{
    TFrame f;
    // a band of four blues from left to right, the lightest stripe moving
    for (int x = 0; x < AdBannerWidth; ++x) {
        // As x stays below the width, this gives 0, 1 or 2: one third each for Band0 to Band2.
        const uint8_t band = static_cast<uint8_t>((x * 3) / AdBannerWidth);
        f.Fill(x, 0, x + 1, AdBannerHeight, band);
    }
    const int stripe = 60 + Index * 140;
    f.Fill(stripe, 0, stripe + 24, AdBannerHeight, Band3);
    // three cards, fanned, sliding right frame by frame
    const int x = 40 + Index * 12;
    f.Card(x, 8, Red);
    f.Card(x + 14, 6, Black);
    f.Card(x + 28, 4, Red);
    return f;
}

int WriteToString(GifFileType *Gif, const GifByteType *Data, int Length)
{
    static_cast<std::string *>(Gif->UserData)->append(reinterpret_cast<const char *>(Data), size_t(Length));
    // giflib takes any other number than Length as a failed write.
    return Length;
}

void Check(int Result, const char *What)
{
    if (Result != GIF_OK)
        throw std::runtime_error(std::string("cannot write the banner GIF: ") + What);
}

} // namespace

std::string BuildAdBannerGif()
{
    std::string out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, WriteToString, &error);
    if (!gif)
        throw std::runtime_error("cannot write the banner GIF: " + std::string(GifErrorString(error)));
    // Declared after out, so it is destroyed first: closing may still write through the callback
    // into the string.
    struct TCloser
    {
        GifFileType *Gif;
        ~TCloser()
        {
            int e = 0;
            if (Gif)
                EGifCloseFile(Gif, &e);
        }
    } closer{gif};
    // Extensions need GIF89a, and the version is written with the screen descriptor, so it is set
    // before that.
    EGifSetGifVersion(gif, true);
    ColorMapObject *map = GifMakeMapObject(PaletteSize, Colours);
    const int screen = EGifPutScreenDesc(gif, AdBannerWidth, AdBannerHeight, 8, 0, map);
    // giflib keeps its own copy of the map. Freeing ours before the check avoids a leak if the
    // check throws.
    GifFreeMapObject(map);
    Check(screen, "screen");
    // loop forever (the application extension's loop count 0)
    Check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), "loop");
    Check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0"), "loop");
    const GifByteType loop[3] = {1, 0, 0};
    Check(EGifPutExtensionBlock(gif, 3, loop), "loop");
    Check(EGifPutExtensionTrailer(gif), "loop");
    for (int i = 0; i < AdBannerFrames; ++i) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.DelayTime = AdBannerDelay;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext), "delay");
        Check(EGifPutImageDesc(gif, 0, 0, AdBannerWidth, AdBannerHeight, false, nullptr), "frame");
        TFrame frame = PaintFrame(i);
        for (int y = 0; y < AdBannerHeight; ++y)
            Check(EGifPutLine(gif, frame.Pixels.data() + size_t(y) * AdBannerWidth, AdBannerWidth), "line");
    }
    // Disarms the guard, which would otherwise close the same handle again.
    closer.Gif = nullptr;
    if (EGifCloseFile(gif, &error) != GIF_OK)
        throw std::runtime_error("cannot write the banner GIF: " + std::string(GifErrorString(error)));
    return out;
}

} // namespace demo
