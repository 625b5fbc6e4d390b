/*
 * Converts between JPEG data and 32-bit pixel surfaces with libjpeg and offers the result as a
 * graphic. TJPEGImage holds a picture in two forms: the bitmap in FBitmap, which is drawn and
 * measured, and the compressed bytes in FData, which are empty whenever the pixels are newer.
 * Loading fills both, assigning a bitmap or calling DIBChanged empties FData, and saving encodes
 * just when FData is empty. Library errors leave Decode and Encode by a long jump and return as
 * false with a message, which the class turns into exceptions.
 */
#include "vcl/Jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace vcl {

// Largest picture accepted (a few bytes can declare huge progressive images).
constexpr int64_t MaxJpegPixels = int64_t(1) << 24;

namespace {

// Mgr has to stay the first member: libjpeg knows only the address of Mgr, and OnError casts that
// address back to the whole struct.
struct TJpegError
{
    jpeg_error_mgr Mgr;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The text is formatted before the jump because
// the landing code destroys the libjpeg object and then reads Message.
void OnError(j_common_ptr Info)
{
    auto *e = reinterpret_cast<TJpegError *>(Info->err);
    (*Info->err->format_message)(Info, e->Message);
    std::longjmp(e->Jump, 1);
}

void OnMessage(j_common_ptr, int) {} // warnings are not printed

// Decodes straight into 32-bit pixels, so drawing any part of the picture
// later converts nothing. Returns false with Message filled in on failure.
// No C++ object with a destructor lives between setjmp and longjmp in this
// frame except those declared before it.
bool Decode(const uint8_t *Data, size_t Size, bool Gray, win::TSurface &Out, std::string &Message)
{
    jpeg_decompress_struct cinfo;
    TJpegError err;
    cinfo.err = jpeg_std_error(&err.Mgr);
    err.Mgr.error_exit = OnError;
    err.Mgr.emit_message = OnMessage;
    std::vector<uint8_t> row;
    // setjmp gives 0 on the direct call; an error in a later libjpeg call lands here with 1.
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&cinfo);
        Message = err.Message;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, Data, static_cast<unsigned long>(Size));
    jpeg_read_header(&cinfo, TRUE);
    // Checked after the header and before decompression starts, so an oversized picture costs no
    // pixel memory. The product is taken in 64 bits: 4096 x 4096 is exactly the limit and passes,
    // 5000 x 4000 is refused.
    if (cinfo.image_width == 0 || cinfo.image_height == 0 ||
        int64_t(cinfo.image_width) * cinfo.image_height > MaxJpegPixels) {
        jpeg_destroy_decompress(&cinfo);
        Message = "image too large";
        return false;
    }
    // libjpeg does the colour conversion, which leaves one byte per pixel for grey and three for
    // RGB in the loops below.
    cinfo.out_color_space = Gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const int w = static_cast<int>(cinfo.output_width);
    const int comps = cinfo.output_components;
    // A C++ exception does not pass through the setjmp branch, so the libjpeg object is released
    // here before the exception goes on.
    try {
        Out.SetSize(w, static_cast<int>(cinfo.output_height));
        row.resize(size_t(w) * comps);
    } catch (...) {
        jpeg_destroy_decompress(&cinfo);
        throw;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        win::TPixel *d = Out.Row(static_cast<int>(cinfo.output_scanline));
        JSAMPROW rp = row.data();
        jpeg_read_scanlines(&cinfo, &rp, 1);
        const uint8_t *s = row.data();
        if (comps == 1) {
            // The multiplication copies the grey level into all three channels: 0x80 becomes
            // 0x808080.
            for (int x = 0; x < w; ++x)
                d[x] = win::TPixel(s[x]) * 0x010101u;
        } else {
            // Red goes into the high byte: 0x12, 0x34, 0x56 become 0x123456.
            for (int x = 0; x < w; ++x, s += 3)
                d[x] = (win::TPixel(s[0]) << 16) | (win::TPixel(s[1]) << 8) | s[2];
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool Encode(const win::TSurface &S, int Quality, bool Gray, std::string &Out, std::string &Message)
{
    jpeg_compress_struct cinfo;
    TJpegError err;
    cinfo.err = jpeg_std_error(&err.Mgr);
    err.Mgr.error_exit = OnError;
    err.Mgr.emit_message = OnMessage;
    unsigned char *mem = nullptr;
    unsigned long memSize = 0;
    // Sized for RGB in both modes; grey uses the first third. It is created before setjmp so that
    // a jump skips no destructor.
    std::vector<uint8_t> row(size_t(S.Width()) * 3);
    if (setjmp(err.Jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(mem);
        Message = err.Message;
        return false;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates the output with malloc and leaves it to the caller, hence the std::free on
    // both ways out.
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = static_cast<JDIMENSION>(S.Width());
    cinfo.image_height = static_cast<JDIMENSION>(S.Height());
    cinfo.input_components = Gray ? 1 : 3;
    cinfo.in_color_space = Gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Must follow jpeg_set_defaults, which would reset the tables. Quality 0 is taken as 1 and 150
    // as 100.
    jpeg_set_quality(&cinfo, Quality < 1 ? 1 : (Quality > 100 ? 100 : Quality), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const win::TPixel *s = S.Row(static_cast<int>(cinfo.next_scanline));
        for (int x = 0; x < S.Width(); ++x) {
            uint8_t r = (s[x] >> 16) & 0xFF, g = (s[x] >> 8) & 0xFF, b = s[x] & 0xFF;
            if (Gray) {
                // The weights add up to 256 and 128 rounds, so white stays 255: (255 * 256 + 128)
                // >> 8.
                row[x] = static_cast<uint8_t>((r * 77 + g * 150 + b * 29 + 128) >> 8);
            } else {
                row[3 * x] = r;
                row[3 * x + 1] = g;
                row[3 * x + 2] = b;
            }
        }
        JSAMPROW rp = row.data();
        jpeg_write_scanlines(&cinfo, &rp, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // mem and memSize are final only once jpeg_finish_compress has run.
    Out.assign(reinterpret_cast<const char *>(mem), memSize);
    std::free(mem);
    return true;
}

} // namespace

TJPEGImage::TJPEGImage() : FBitmap(std::make_unique<TBitmap>()) {}
TJPEGImage::~TJPEGImage() = default;

bool TJPEGImage::Empty() const
{
    return FBitmap->Empty();
}
int TJPEGImage::Width() const
{
    return FBitmap->Width();
}
int TJPEGImage::Height() const
{
    return FBitmap->Height();
}
void TJPEGImage::SetWidth(int)
{
    throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}
void TJPEGImage::SetHeight(int)
{
    throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}

void TJPEGImage::Assign(TPersistent *Source)
{
    if (Source == this)
        return;
    if (auto *j = dynamic_cast<TJPEGImage *>(Source)) {
        FBitmap->Assign(j->FBitmap.get());
        // Taking the compressed bytes along lets the copy be saved without another lossy
        // compression.
        FData = j->FData;
        CompressionQuality = j->CompressionQuality;
        Grayscale = j->Grayscale;
        Changed(this);
        return;
    }
    if (auto *b = dynamic_cast<TBitmap *>(Source)) {
        FBitmap->Assign(b);
        FBitmap->SetPixelFormat(pf24bit);
        FBitmap->SetTransparent(false);
        // The old bytes no longer match the pixels; if they stayed, SaveToBytes would return the
        // former picture.
        FData.clear();
        Changed(this);
        return;
    }
    TGraphic::Assign(Source);
}

void TJPEGImage::Draw(TCanvas *ACanvas, const TRect &Rect)
{
    FBitmap->Draw(ACanvas, Rect);
}

void TJPEGImage::LoadFromBytes(const uint8_t *Data, size_t Size)
{
    // Decoding goes into a local surface, and members change only after it succeeds. Grayscale
    // affects the pixels alone: FData receives the source bytes as they came, colour included.
    win::TSurface pixels;
    std::string msg;
    if (!Data || Size == 0 || !Decode(Data, Size, Grayscale, pixels, msg))
        throw EInvalidGraphic(Format("JPEG image is not valid: %s", msg.empty() ? "no data" : msg));
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetPixelFormat(pf24bit);
    bmp->TakeSurface(std::move(pixels));
    FBitmap = std::move(bmp);
    FData.assign(reinterpret_cast<const char *>(Data), Size);
    Changed(this);
}

std::string TJPEGImage::SaveToBytes()
{
    // Bytes at hand win, so a changed CompressionQuality or Grayscale has no effect on saving
    // until FData is emptied.
    if (!FData.empty())
        return FData;
    if (FBitmap->Empty())
        return std::string();
    std::string out, msg;
    if (!Encode(FBitmap->Surface(), CompressionQuality, Grayscale, out, msg))
        throw EInvalidGraphicOperation(Format("JPEG compression failed: %s", msg));
    FData = out;
    return out;
}

void TJPEGImage::DIBChanged()
{
    FData.clear();
    Changed(this);
}

void TJPEGImage::LoadFromClipboardFormat(win::UINT AFormat, win::HANDLE AData)
{
    TBitmap b;
    b.LoadFromClipboardFormat(AFormat, AData);
    Assign(&b);
}

void TJPEGImage::SaveToClipboardFormat(win::UINT &AFormat, win::HANDLE &AData)
{
    FBitmap->SaveToClipboardFormat(AFormat, AData);
}

void TJPEGImage::LoadFromStream(TStream *Stream)
{
    // Takes everything from the current position to the end. A short read trims the buffer, and a
    // negative result counts as 0, which LoadFromBytes reports as "no data".
    int64_t n = std::max<int64_t>(Stream->Size() - Stream->Position(), 0);
    std::string d(static_cast<size_t>(n), '\0');
    d.resize(static_cast<size_t>(std::max<int64_t>(Stream->Read(d.data(), n), 0)));
    LoadFromBytes(reinterpret_cast<const uint8_t *>(d.data()), d.size());
}

void TJPEGImage::SaveToStream(TStream *Stream)
{
    std::string s = SaveToBytes();
    if (!s.empty())
        Stream->WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
}

} // namespace vcl
