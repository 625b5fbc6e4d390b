/*
 * Decodes GIF bytes held in memory through giflib and composes each image record onto a
 * full-screen canvas, so each stored frame is a complete 32-bit picture that can be drawn alone.
 * Loading from a stream gathers the bytes and hands them to the same decoder, which builds its
 * result in locals and replaces the members at the end. The source bytes are kept beside the
 * frames, and saving writes those back without encoding anything. Drawing uses the frame chosen by
 * the current index. Bad data is reported by throwing EInvalidGraphic.
 */
#include "vcl/Gif.h"

#include <algorithm>
#include <cstring>

#include <gif_lib.h>

namespace vcl {

namespace {

// Largest logical screen, and largest sum of all frames' pixels, accepted:
// a few bytes can declare a huge picture or thousands of frames.
constexpr int64_t MaxGifScreenPixels = int64_t(1) << 24;
// Each frame is charged at the full screen size, since that is what its bitmap takes. A 4096 x
// 4096 screen has 2^24 pixels, so two frames pass and a third is refused.
constexpr int64_t MaxGifTotalPixels = int64_t(1) << 25;

// Read cursor over the caller's bytes, which it does not own. Pos never passes Size, so the
// unsigned subtraction in ReadBytes cannot wrap.
struct TReader
{
    const uint8_t *Data;
    size_t Size;
    size_t Pos = 0;
};

// Input callback for giflib. Near the end it returns fewer bytes than asked, and then 0, which
// giflib takes as a read failure.
int ReadBytes(GifFileType *Gif, GifByteType *Out, int Count)
{
    auto *r = static_cast<TReader *>(Gif->UserData);
    const size_t n = std::min(static_cast<size_t>(std::max(Count, 0)), r->Size - r->Pos);
    if (n == 0)
        return 0;
    std::memcpy(Out, r->Data + r->Pos, n);
    r->Pos += n;
    return static_cast<int>(n);
}

// Deleter for the unique_ptr in LoadFromBytes, so the decoder is closed on each throw as well as
// on success. The close error is dropped.
struct TGifCloser
{
    void operator()(GifFileType *Gif) const
    {
        int err = 0;
        DGifCloseFile(Gif, &err);
    }
};

[[noreturn]] void Invalid(const std::string &Reason)
{
    throw EInvalidGraphic("GIF image is not valid: " + Reason);
}

// GifErrorString returns null for a code it does not know, hence the fallback text.
[[noreturn]] void Failed(int Code)
{
    const char *text = GifErrorString(Code);
    Invalid(text ? text : "read error");
}

// The canvas the frames are composed on: straight B G R A, transparent at
// the start (the viewer's background shows through).
using TCanvasPixels = std::vector<uint32_t>;

} // namespace

TGIFImage::TGIFImage() = default;
TGIFImage::~TGIFImage() = default;

void TGIFImage::Assign(TPersistent *Source)
{
    auto *g = dynamic_cast<TGIFImage *>(Source);
    if (!g) {
        TGraphic::Assign(Source);
        return;
    }
    // Without this test, clearing FFrames below would destroy the frames about to be copied.
    if (g == this)
        return;
    FData = g->FData;
    FWidth = g->FWidth;
    FHeight = g->FHeight;
    FLoopCount = g->FLoopCount;
    FFrameIndex = g->FFrameIndex;
    FTransparent = g->FTransparent;
    FFrames.clear();
    for (const TFrame &f : g->FFrames) {
        TFrame c;
        c.Bitmap = std::make_unique<TBitmap>();
        c.Bitmap->Assign(f.Bitmap.get());
        c.Delay = f.Delay;
        FFrames.push_back(std::move(c));
    }
    Changed(this);
}

void TGIFImage::Draw(TCanvas *ACanvas, const TRect &Rect)
{
    if (!Empty())
        FFrames[static_cast<size_t>(FFrameIndex)].Bitmap->Draw(ACanvas, Rect);
}

void TGIFImage::SetWidth(int)
{
    throw EInvalidGraphicOperation("Cannot change the size of a GIF image");
}

void TGIFImage::SetHeight(int)
{
    throw EInvalidGraphicOperation("Cannot change the size of a GIF image");
}

// Reads from the stream's current position to its end, and cuts the buffer to the count really
// read so that no padding zeros reach the decoder.
void TGIFImage::LoadFromStream(TStream *Stream)
{
    const int64_t n = std::max<int64_t>(Stream->Size() - Stream->Position(), 0);
    std::string d(static_cast<size_t>(n), '\0');
    d.resize(static_cast<size_t>(std::max<int64_t>(Stream->Read(d.data(), n), 0)));
    LoadFromBytes(reinterpret_cast<const uint8_t *>(d.data()), d.size());
}

void TGIFImage::SaveToStream(TStream *Stream)
{
    if (!FData.empty())
        Stream->WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

void TGIFImage::LoadFromBytes(const uint8_t *Data, size_t Size)
{
    TReader reader{Data, Size};
    int err = 0;
    std::unique_ptr<GifFileType, TGifCloser> gif(DGifOpen(&reader, ReadBytes, &err));
    if (!gif)
        Failed(err);
    const int w = gif->SWidth, h = gif->SHeight;
    if (w <= 0 || h <= 0)
        Invalid("empty logical screen");
    if (int64_t(w) * h > MaxGifScreenPixels)
        Invalid("image too large");

    // Everything is built aside and taken over only when the whole file read
    // well, so a broken file leaves this image as it was.
    std::vector<TFrame> frames;
    int loops = 1;
    int64_t total = 0;
    TCanvasPixels canvas(size_t(w) * size_t(h), 0), saved;
    // Carries the settings of a control extension to the next image record. NO_TRANSPARENT_COLOR
    // is -1, which no pixel index can equal.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    std::vector<GifPixelType> row;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    do {
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            Failed(gif->Error);
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
                Failed(gif->Error);
            const GifImageDesc &desc = gif->Image;
            const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
            if (!map)
                Invalid("no colour table");
            if (desc.Width <= 0 || desc.Height <= 0 || int64_t(desc.Width) * desc.Height > MaxGifScreenPixels)
                Invalid("bad frame size");
            total += int64_t(w) * h;
            if (total > MaxGifTotalPixels)
                Invalid("too many frames");
            // Taken before drawing, because this frame must vanish again once its picture has been
            // stored.
            if (gcb.DisposalMode == DISPOSE_PREVIOUS)
                saved = canvas;
            row.assign(size_t(desc.Width), 0);
            // Rows come in file order: interlaced pictures in four passes.
            static const int Start[] = {0, 4, 2, 1}, Step[] = {8, 8, 4, 2};
            // With a height of 10, the interlaced passes visit rows 0 and 8, then 4, then 2 and 6,
            // then 1, 3, 5, 7 and 9.
            const int passes = desc.Interlace ? 4 : 1;
            for (int p = 0; p < passes; ++p)
                for (int y = desc.Interlace ? Start[p] : 0; y < desc.Height; y += desc.Interlace ? Step[p] : 1) {
                    // Decoded even when the row lies off the screen: the lines are one compressed
                    // sequence, and skipping one would shift those after it.
                    if (DGifGetLine(gif.get(), row.data(), desc.Width) == GIF_ERROR)
                        Failed(gif->Error);
                    const int sy = desc.Top + y;
                    if (sy < 0 || sy >= h)
                        continue;
                    for (int x = 0; x < desc.Width; ++x) {
                        const int sx = desc.Left + x, idx = row[size_t(x)];
                        // Transparent pixels and indexes past the table leave the canvas.
                        if (sx < 0 || sx >= w || idx == gcb.TransparentColor || idx >= map->ColorCount)
                            continue;
                        const GifColorType &c = map->Colors[idx];
                        // Red 0x12, green 0x34, blue 0x56 gives 0xFF123456, stored little-endian
                        // as 56 34 12 FF.
                        canvas[size_t(sy) * size_t(w) + size_t(sx)] =
                            0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
                    }
                }
            TFrame f;
            f.Bitmap = std::make_unique<TBitmap>();
            f.Bitmap->SetPixelFormat(pf32bit);
            f.Bitmap->SetSize(w, h);
            win::TSurface &s = f.Bitmap->Surface();
            for (int y = 0; y < h; ++y)
                std::memcpy(s.Row(y), canvas.data() + size_t(y) * size_t(w), size_t(w) * 4);
            // Canvas pixels are either fully opaque or wholly zero, so straight and premultiplied
            // alpha give the same values here.
            f.Bitmap->SetAlphaFormat(afDefined);
            // The file counts hundredths of a second: 7 becomes 70 ms, and 0 stays 0.
            f.Delay = gcb.DelayTime * 10;
            frames.push_back(std::move(f));
            // What the next frame is drawn over.
            if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
                // Clears to transparent, not to the file's background colour, and only inside the
                // screen: Left 90 and Width 20 on a 100-pixel screen clear columns 90 to 99.
                for (int y = std::max(desc.Top, 0); y < std::min(desc.Top + desc.Height, h); ++y)
                    for (int x = std::max(desc.Left, 0); x < std::min(desc.Left + desc.Width, w); ++x)
                        canvas[size_t(y) * size_t(w) + size_t(x)] = 0;
            } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
                canvas.swap(saved);
            }
            // A control block applies to the one image after it.
            gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR)
                Failed(gif->Error);
            // The first byte of an extension block is its length, and the data follows it.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
            // Worked out before the loop below, which moves ext on to the sub-blocks.
            const bool netscape = code == APPLICATION_EXT_FUNC_CODE && ext && ext[0] == 11 &&
                                  std::memcmp(ext + 1, "NETSCAPE2.0", 11) == 0;
            // Runs until giflib returns null, since the next record starts only after the last
            // sub-block.
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR)
                    Failed(gif->Error);
                // The count is 16 bits, low byte first: 0x2C, 0x01 gives 300. Without this block
                // loops stays 1.
                if (netscape && ext && ext[0] >= 3 && ext[1] == 1)
                    loops = ext[2] | ext[3] << 8;
            }
        }
    } while (type != TERMINATE_RECORD_TYPE);
    if (frames.empty())
        Invalid("no image");

    bool transparent = false;
    // One pixel that is not opaque, in any frame, marks the whole image transparent.
    for (const TFrame &f : frames) {
        const win::TSurface &s = f.Bitmap->Surface();
        for (int y = 0; y < h && !transparent; ++y)
            for (int x = 0; x < w && !transparent; ++x)
                transparent = (s.Row(y)[x] >> 24) != 0xFF;
    }
    // Copying the bytes is the last step before Changed that can run out of memory, so it comes
    // before any other member is replaced.
    FData.assign(reinterpret_cast<const char *>(Data), Size);
    FFrames = std::move(frames);
    FWidth = w;
    FHeight = h;
    FLoopCount = loops;
    // The old index could lie past the end of the new frames.
    FFrameIndex = 0;
    FTransparent = transparent;
    Changed(this);
}

// On an image without frames even index 0 is refused.
void TGIFImage::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= FrameCount())
        throw EInvalidGraphicOperation("Frame index out of range");
}

// The image keeps ownership; the next successful load or an Assign from another GIF frees the
// bitmap.
TBitmap *TGIFImage::Frames(int Index) const
{
    CheckIndex(Index);
    return FFrames[static_cast<size_t>(Index)].Bitmap.get();
}

int TGIFImage::FrameDelay(int Index) const
{
    CheckIndex(Index);
    return FFrames[static_cast<size_t>(Index)].Delay;
}

void TGIFImage::SetFrameIndex(int Value)
{
    CheckIndex(Value);
    if (Value == FFrameIndex)
        return;
    FFrameIndex = Value;
    Changed(this);
}

} // namespace vcl
