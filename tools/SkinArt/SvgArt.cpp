/*
 * Renders SVG files with librsvg and cairo into straight-alpha B G R A surfaces, and derives other
 * pictures from such surfaces pixel by pixel. RenderIcon turns a name into a path through
 * SvgSourcePath and hands it to RenderSvg, which undoes cairo's premultiplied colour before it
 * returns. The remaining functions work on surfaces in that form: DrawOver changes its destination
 * in place, while Greyed, Brightened and Keyed leave the source alone and return a new surface of
 * the same size.
 */
#include "SvgArt.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include "win/WinFontconfig.h"

namespace art {

namespace {

struct TGErrorFree
{
    void operator()(GError *E) const { g_error_free(E); }
};
struct TObjectUnref
{
    void operator()(RsvgHandle *H) const { g_object_unref(H); }
};
struct TSurfaceDestroy
{
    void operator()(cairo_surface_t *S) const { cairo_surface_destroy(S); }
};
struct TCairoDestroy
{
    void operator()(cairo_t *C) const { cairo_destroy(C); }
};

// The channels are shifted but not masked, so each must already be in 0..255; a larger value would
// spill into the channel above it. Opaque red is Pixel(0, 0, 255, 255) = 0xFFFF0000.
uint32_t Pixel(int B, int G, int R, int A)
{
    return uint32_t(B) | uint32_t(G) << 8 | uint32_t(R) << 16 | uint32_t(A) << 24;
}

} // namespace

std::string SvgSourcePath(const std::string &Name)
{
    return std::string(GH_SKIN_ART_SOURCES) + "/" + Name + ".svg";
}

win::TSurface RenderSvg(const std::string &File, int Width, int Height)
{
    if (Width <= 0 || Height <= 0)
        throw std::runtime_error("no room to render " + File);
    // the renderer's text layout keeps fontconfig's caches to the end: the
    // font layer must not finalise fontconfig under it at exit
    win::ShareFontconfig();
    // GLib wants the error pointer null on entry and allocates an error on failure. loadError
    // takes it over at once, so it is freed however the function ends.
    GError *error = nullptr;
    std::unique_ptr<RsvgHandle, TObjectUnref> handle(rsvg_handle_new_from_file(File.c_str(), &error));
    std::unique_ptr<GError, TGErrorFree> loadError(error);
    if (!handle)
        throw std::runtime_error("cannot load " + File + ": " + (loadError ? loadError->message : "unknown error"));
    // cairo reports failure through an object in an error state, not a null pointer, so a surface
    // that cannot be created shows up in the cairo_status check after rendering.
    std::unique_ptr<cairo_surface_t, TSurfaceDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height));
    std::unique_ptr<cairo_t, TCairoDestroy> cr(cairo_create(surface.get()));
    // the document's own proportions, centred in the viewport
    const RsvgRectangle viewport{0, 0, double(Width), double(Height)};
    error = nullptr;
    const gboolean ok = rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error);
    std::unique_ptr<GError, TGErrorFree> renderError(error);
    if (!ok || cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot render " + File + ": " +
                                 (renderError ? renderError->message : "cairo failed"));
    // The pixels are read directly from memory below, so cairo must finish any pending drawing
    // first.
    cairo_surface_flush(surface.get());
    // cairo keeps premultiplied native-endian ARGB, that is B G R A bytes
    // with premultiplied colour here: back to straight alpha
    win::TSurface out(Width, Height);
    const unsigned char *data = cairo_image_surface_get_data(surface.get());
    // The stride is in bytes and may exceed Width * 4, so rows are found by it and not by the
    // width.
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < Height; ++y) {
        const auto *row = reinterpret_cast<const uint32_t *>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < Width; ++x) {
            const uint32_t p = row[x];
            const int a = int(p >> 24);
            // A fully transparent pixel has no colour to recover, and the division below would be
            // by zero.
            if (a == 0) {
                out.Row(y)[x] = 0;
                continue;
            }
            // Rounded division by the alpha: a stored 64 at alpha 128 gives (64 * 255 + 64) / 128
            // = 128. The cap keeps a result above 255 out of the next channel.
            auto straight = [a](uint32_t C) { return std::min(255, int((C * 255 + uint32_t(a) / 2) / uint32_t(a))); };
            out.Row(y)[x] = Pixel(straight(p & 0xFF), straight((p >> 8) & 0xFF), straight((p >> 16) & 0xFF), a);
        }
    }
    return out;
}

win::TSurface RenderIcon(const std::string &Name, int Size)
{
    return RenderSvg(SvgSourcePath(Name), Size, Size);
}

void DrawOver(win::TSurface &Dest, const win::TSurface &Src, int X, int Y)
{
    for (int y = 0; y < Src.Height(); ++y) {
        const int dy = Y + y;
        if (dy < 0 || dy >= Dest.Height())
            continue;
        for (int x = 0; x < Src.Width(); ++x) {
            const int dx = X + x;
            if (dx < 0 || dx >= Dest.Width())
                continue;
            const uint32_t s = Src.Row(y)[x];
            const int sa = int(s >> 24);
            if (sa == 0)
                continue;
            uint32_t &d = Dest.Row(dy)[dx];
            // Half-covering ink (sa 128) on an opaque pixel gives oa = 128 * 255 + 255 * 127 =
            // 65025, which the last step scales back to alpha 255.
            const int da = int(d >> 24);
            // out = s + d (1 - sa), in straight alpha
            const int oa = sa * 255 + da * (255 - sa); // scaled by 255
            if (oa == 0) {
                d = 0;
                continue;
            }
            // Each colour is weighted by its share of oa, so dividing by oa gives straight colour
            // again; oa / 2 rounds. With sa 128 over an opaque pixel, 255 over 0 becomes 128.
            auto mix = [&](int Shift) {
                const int sc = int((s >> Shift) & 0xFF), dc = int((d >> Shift) & 0xFF);
                return (sc * sa * 255 + dc * da * (255 - sa) + oa / 2) / oa;
            };
            d = Pixel(mix(0), mix(8), mix(16), (oa + 127) / 255);
        }
    }
}

win::TSurface Greyed(const win::TSurface &Src)
{
    win::TSurface out(Src.Width(), Src.Height());
    for (int y = 0; y < Src.Height(); ++y)
        for (int x = 0; x < Src.Width(); ++x) {
            const uint32_t p = Src.Row(y)[x];
            // The weights for blue, green and red add up to 256, so white stays at 255.
            const int lum = (int(p & 0xFF) * 29 + int((p >> 8) & 0xFF) * 150 + int((p >> 16) & 0xFF) * 77) / 256;
            // Squeezes the brightness into 150..240: black becomes 150 and white 240. Alpha drops
            // to three quarters, 255 to 191.
            const int g = 150 + lum * 90 / 255;
            out.Row(y)[x] = Pixel(g, g, g, int(p >> 24) * 3 / 4);
        }
    return out;
}

win::TSurface Brightened(const win::TSurface &Src, int Percent)
{
    win::TSurface out(Src.Width(), Src.Height());
    for (int y = 0; y < Src.Height(); ++y)
        for (int x = 0; x < Src.Width(); ++x) {
            const uint32_t p = Src.Row(y)[x];
            // Moves a channel by Percent of its distance to 255: 100 at 18 percent gains 155 * 18
            // / 100 = 27 and becomes 127. Percent must stay in 0..100 for the result to fit a
            // byte.
            auto up = [&](int Shift) {
                const int c = int((p >> Shift) & 0xFF);
                return c + (255 - c) * Percent / 100;
            };
            out.Row(y)[x] = Pixel(up(0), up(8), up(16), int(p >> 24));
        }
    return out;
}

win::TSurface Keyed(const win::TSurface &Src, uint32_t Back, uint32_t Key)
{
    win::TSurface out(Src.Width(), Src.Height());
    // Key and Back hold red in the low byte while surface pixels hold blue there, so both are
    // split here and reassembled in the surface's order.
    const int kr = int(Key & 0xFF), kg = int((Key >> 8) & 0xFF), kb = int((Key >> 16) & 0xFF);
    const int br = int(Back & 0xFF), bg = int((Back >> 8) & 0xFF), bb = int((Back >> 16) & 0xFF);
    for (int y = 0; y < Src.Height(); ++y)
        for (int x = 0; x < Src.Width(); ++x) {
            const uint32_t p = Src.Row(y)[x];
            const int a = int(p >> 24);
            if (a < 128) {
                out.Row(y)[x] = Pixel(kb, kg, kr, 255);
                continue;
            }
            auto over = [a](int C, int B) { return (C * a + B * (255 - a) + 127) / 255; };
            out.Row(y)[x] = Pixel(over(int(p & 0xFF), bb), over(int((p >> 8) & 0xFF), bg),
                                  over(int((p >> 16) & 0xFF), br), 255);
        }
    return out;
}

} // namespace art
