/*
 * Moves pixels between a held PNG picture and bitmaps, canvases and 32-bit surfaces, and reads or
 * sets single pixels. Pixels are held either as 24-bit blue, green, red or as packed palette or
 * grey indices, and most paths here split on that. Bitmaps come in through Assign, AssignHandle
 * and AssignPixels, which rebuilds the chunk list from nothing; AssignTo goes the other way.
 * Drawing runs from Draw through DrawPart, which fetches the canvas background, to DrawPartOnto,
 * which merges each pixel by key or alpha.
 */
#include <algorithm>
#include <cstring>

#include "OXPngCodec.h"
#include "OXPngFormat.h"
#include "OXPngImage.h"

namespace ox {

using namespace png;

// Reads the stored colour alone: neither the alpha plane nor a transparent key affects the result.
// A point outside the picture, or a picture without pixels, gives 0, which a caller cannot tell
// from black.
TPngColor TPNGImage::GetPixel(int X, int Y) const
{
    TChunk_IHDR &H = RequireHeader();
    if (X < 0 || Y < 0 || X >= int(H.Width) || Y >= int(H.Height) || !H.HasPixels())
        return 0;
    const uint8_t *Line = H.ScanLine(Y);
    if (H.BitsPerPixel() == 24)
        return PngRGB(Line[3 * X + 2], Line[3 * X + 1], Line[3 * X]);
    // Palette and grey pictures give their entry's colour (grey: the ramp's).
    TPngQuad Q = H.PaletteEntry(SampleAt(Line, X, H.BitsPerPixel()));
    return PngRGB(Q.Red, Q.Green, Q.Blue);
}

void TPNGImage::SetPixel(int X, int Y, TPngColor Color)
{
    TChunk_IHDR &H = RequireHeader();
    if (X < 0 || Y < 0 || X >= int(H.Width) || Y >= int(H.Height) || !H.HasPixels())
        return;
    // TPngColor keeps red in its lowest byte while held rows start with blue, so 0x000080FF splits
    // into R 255, G 128, B 0 and is stored as 0, 128, 255.
    uint8_t R = uint8_t(Color), G = uint8_t(Color >> 8), B = uint8_t(Color >> 16);
    uint8_t *Line = H.ScanLine(Y);
    if (H.BitsPerPixel() == 24) {
        Line[3 * X] = B;
        Line[3 * X + 1] = G;
        Line[3 * X + 2] = R;
        return;
    }
    // The nearest colour of the picture's palette (first of equals).
    int Best = 0, BestDist = INT32_MAX;
    // The distance is the sum of squared channel differences, at most 3 * 255 * 255 = 195075, so
    // an int holds it. The strict comparison keeps the lowest index among equals, and an empty
    // palette leaves index 0.
    for (int I = 0; I < H.PaletteCount(); ++I) {
        TPngQuad Q = H.Palette()[I];
        int D = (Q.Red - R) * (Q.Red - R) + (Q.Green - G) * (Q.Green - G) + (Q.Blue - B) * (Q.Blue - B);
        if (D < BestDist) {
            BestDist = D;
            Best = I;
        }
    }
    PutSample(Line, X, H.BitsPerPixel(), Best);
}

// Stride counts pixels, not bytes, because Bits points to 32-bit values. X and Y may be negative
// or lie beyond the surface; the loop bounds cut the drawing. The destination is not shifted when
// a negative source edge is raised to 0.
void TPNGImage::DrawPartOnto(uint32_t *Bits, int SurfaceWidth, int SurfaceHeight, int Stride, int X, int Y, int SrcLeft,
                             int SrcTop, int SrcRight, int SrcBottom) const
{
    TChunk_IHDR *H = Header();
    if (!H || !H->HasPixels())
        return;
    // The source rectangle is normalised and cut to the picture in every
    // mode: negative coordinates become 0, reversed edges are swapped, the
    // right and bottom edges stop at the picture's size.
    int L = std::max(SrcLeft, 0), T = std::max(SrcTop, 0);
    int R = std::max(SrcRight, 0), B = std::max(SrcBottom, 0);
    if (R < L)
        std::swap(L, R);
    if (B < T)
        std::swap(T, B);
    // Cutting comes after the swap, so a reversed edge pair is handled too: left 10 and right 4 in
    // a picture 8 wide become 4 and 8, giving W = 4. A source wholly beyond the picture ends with
    // W or Hh below 1.
    R = std::min(R, int(H->Width));
    B = std::min(B, int(H->Height));
    int W = R - L, Hh = B - T;
    if (W < 1 || Hh < 1)
        return;

    TPNGTransparencyMode Mode = TransparencyMode();
    TChunk_tRNS *Trns = FChunks.ItemFromClass<TChunk_tRNS>();
    const uint8_t *PalAlpha = Trns ? Trns->PaletteAlpha.data() : nullptr;
    // Grey keys are matched on the held index, colour keys on the held colour.
    int KeyIndex = -1;
    // All bits set stands for no key, since a held colour fills just 24 bits and cannot equal it.
    uint32_t KeyBGR = 0xFFFFFFFFu;
    if (Mode == ptmBit && Trns) {
        if (H->ColorType == png::ColorGreyscale) {
            KeyIndex = GreyKeyIndex(*H, Trns->Data());
        } else if (H->ColorType == png::ColorTruecolor) {
            TPngColor C = Trns->TransparentColor();
            // Swaps red and blue to match the 0x00RRGGBB value built in the loop: pure red,
            // 0x000000FF as TPngColor, becomes 0x00FF0000.
            KeyBGR = ((C & 0xFF) << 16) | (C & 0xFF00) | ((C >> 16) & 0xFF);
        }
    }
    int Held = H->BitsPerPixel();
    const auto &Pal = H->Palette();
    int PalCount = H->PaletteCount();
    const uint8_t *AlphaPlane = H->ImageAlpha().empty() ? nullptr : H->ImageAlpha().data();

    // The bounds are offsets into the source part, clipped to the surface. With X = -3 the loop
    // starts at column 3; with X = 7, W = 5 and a surface 10 wide it stops before column 3. A part
    // wholly outside leaves the loop empty.
    int X0 = std::max(0, -X), Y0 = std::max(0, -Y);
    int X1 = std::min(W, SurfaceWidth - X), Y1 = std::min(Hh, SurfaceHeight - Y);
    for (int DY = Y0; DY < Y1; ++DY) {
        int SY = T + DY;
        const uint8_t *Line = H->ScanLine(SY);
        uint32_t *Dst = Bits + size_t(Y + DY) * size_t(Stride) + X;
        const uint8_t *ARow = AlphaPlane ? AlphaPlane + size_t(SY) * H->Width : nullptr;
        for (int DX = X0; DX < X1; ++DX) {
            int SX = L + DX;
            uint8_t Sr, Sg, Sb;
            int A = 255;
            if (Held == 24) {
                const uint8_t *P = Line + 3 * SX;
                Sb = P[0];
                Sg = P[1];
                Sr = P[2];
                if (KeyBGR != 0xFFFFFFFFu && ((uint32_t(Sr) << 16) | (uint32_t(Sg) << 8) | Sb) == KeyBGR)
                    continue;
            } else {
                int Index = SampleAt(Line, SX, Held);
                if (Index == KeyIndex)
                    continue;
                // An index at or past the palette count is drawn with a zeroed entry, that is
                // black, instead of reading past the used entries.
                TPngQuad Q = Index < PalCount ? Pal[Index] : TPngQuad{};
                Sb = Q.Blue;
                Sg = Q.Green;
                Sr = Q.Red;
                // Palette pictures take each entry's alpha; in bit mode the
                // one transparent entry is matched by its index, so opaque
                // entries of the same colour stay visible.
                if (H->ColorType == png::ColorIndexed && PalAlpha && Mode != ptmNone)
                    A = PalAlpha[Index];
            }
            // The alpha plane is applied last, so where one exists it replaces any palette alpha.
            if (ARow)
                A = ARow[SX];
            uint32_t &Out = Dst[DX];
            // The surface's top byte is kept in both writing branches, and alpha 0 leaves the
            // pixel untouched.
            if (A == 255) {
                Out = (Out & 0xFF000000u) | (uint32_t(Sr) << 16) | (uint32_t(Sg) << 8) | Sb;
            } else if (A != 0) {
                // new = (src * a + 255 + (255 - a) * old) div 256, per channel.
                uint32_t Ob = Out & 0xFF, Og = (Out >> 8) & 0xFF, Or = (Out >> 16) & 0xFF;
                // For source 200, alpha 128 and old value 100: (25600 + 255 + 12700) >> 8 = 150.
                // The added 255 keeps white over white at 255, since 65025 + 255 = 65280 = 255 *
                // 256; without it repeated blending would darken.
                uint32_t Ia = 255 - uint32_t(A);
                uint32_t Nb = (Sb * uint32_t(A) + 255 + Ia * Ob) >> 8;
                uint32_t Ng = (Sg * uint32_t(A) + 255 + Ia * Og) >> 8;
                uint32_t Nr = (Sr * uint32_t(A) + 255 + Ia * Or) >> 8;
                Out = (Out & 0xFF000000u) | (Nr << 16) | (Ng << 8) | Nb;
            }
        }
    }
}

// Replaces the whole picture. BitsPerPixel below 16 means indexed rows that are stored unchanged;
// otherwise the first three bytes of each pixel are taken as blue, green, red. A null ColorTable
// gives an all-black palette.
void TPNGImage::AssignPixels(int Width, int Height, int BitsPerPixel, const uint8_t *TopDownRows, int BytesPerRow,
                             const TPngQuad *ColorTable, bool Transparent, TPngColor TransparentColor)
{
    if (Width <= 0 || Height <= 0)
        Fail(EPngEmptyBitmapText);
    // The product is formed in 64 bits so that it cannot wrap. Both checks stand before Clear, so
    // a refused size leaves the present picture as it was.
    if (Width > 65535 || Height > 65535 || uint64_t(Width) * Height > PngMaxPixels)
        Fail(EPngSizeExceedsText);
    FChunks.Clear();
    FPalette.reset();
    InitializeGamma(0);
    InterlaceMethod = 0;
    bool Indexed = BitsPerPixel < 16;
    // From here chunks are added in the order the format demands: IHDR, PLTE for indexed pictures,
    // tRNS, IDAT, IEND. The size and format fields are filled in before PrepareImageData, and the
    // palette and scanlines are used after it.
    auto *Hdr = static_cast<TChunk_IHDR *>(FChunks.Add(std::make_unique<TChunk_IHDR>(this)));
    Hdr->Width = uint32_t(Width);
    Hdr->Height = uint32_t(Height);
    Hdr->ColorType = Indexed ? 3 : 2;
    Hdr->BitDepth = uint8_t(Indexed ? BitsPerPixel : 8);
    Hdr->PrepareImageData();
    int Entries = Indexed ? 1 << BitsPerPixel : 0;
    if (Indexed) {
        for (int I = 0; I < Entries; ++I)
            Hdr->Palette()[I] = ColorTable ? ColorTable[I] : TPngQuad{};
        Hdr->SetPaletteCount(Entries);
        for (int Y = 0; Y < Height; ++Y)
            std::memcpy(Hdr->ScanLine(Y), TopDownRows + size_t(Y) * BytesPerRow,
                        (size_t(Width) * BitsPerPixel + 7) / 8);
        FChunks.Add(std::make_unique<TChunk_PLTE>(this));
    } else {
        // AssignHandle sends 24 or 32 bits here, so the step is 3 or 4 bytes; the fourth byte of a
        // 32-bit pixel is skipped and no alpha is taken from it.
        int SrcBytes = BitsPerPixel / 8;
        for (int Y = 0; Y < Height; ++Y) {
            const uint8_t *S = TopDownRows + size_t(Y) * BytesPerRow;
            uint8_t *D = Hdr->ScanLine(Y);
            for (int X = 0; X < Width; ++X, S += SrcBytes, D += 3) {
                D[0] = S[0];
                D[1] = S[1];
                D[2] = S[2];
            }
        }
    }
    if (Transparent) {
        auto *Trns = static_cast<TChunk_tRNS *>(FChunks.Add(std::make_unique<TChunk_tRNS>(this)));
        uint8_t R = uint8_t(TransparentColor), G = uint8_t(TransparentColor >> 8), B = uint8_t(TransparentColor >> 16);
        if (Indexed) {
            // Alpha 255 for the entries before the first entry of the colour,
            // 0 for that entry.
            std::vector<uint8_t> Alpha;
            // A match at entry 2 gives 255, 255, 0; the format treats entries past the end of this
            // list as opaque. If no entry has exactly this colour, the list is all 255 and nothing
            // becomes transparent.
            for (int I = 0; I < Entries; ++I) {
                TPngQuad Q = Hdr->Palette()[I];
                if (Q.Red == R && Q.Green == G && Q.Blue == B) {
                    Alpha.push_back(0);
                    break;
                }
                Alpha.push_back(255);
            }
            Trns->Data() = Alpha;
        } else {
            // For truecolour the format stores the key as three 16-bit samples, high byte first,
            // so an 8-bit channel gets a leading 0.
            Trns->Data() = {0, R, 0, G, 0, B};
        }
        Trns->UpdateMode();
    }
    FChunks.Add(std::make_unique<TChunk_IDAT>(this));
    FChunks.Add(std::make_unique<TChunk_IEND>(this));
    Changed(this);
}

// ---------------------------------------------------------------- graphic

void TPNGImage::Assign(vcl::TPersistent *Source)
{
    if (auto *Png = dynamic_cast<TPNGImage *>(Source)) {
        AssignPNG(*Png);
        return;
    }
    if (auto *Bmp = dynamic_cast<vcl::TBitmap *>(Source)) {
        AssignHandle(Bmp, Bmp->Transparent(), vcl::TColor(vcl::ColorToRGB(Bmp->TransparentColor())));
        return;
    }
    vcl::TGraphic::Assign(Source);
}

// A bitmap target with no header present falls through to the base class, just like an unknown
// target.
void TPNGImage::AssignTo(vcl::TPersistent *Dest)
{
    if (auto *Png = dynamic_cast<TPNGImage *>(Dest)) {
        Png->AssignPNG(*this);
        return;
    }
    auto *Bmp = dynamic_cast<vcl::TBitmap *>(Dest);
    TChunk_IHDR *H = Header();
    if (Bmp && H) {
        // The bitmap takes the held pixels in their own format; the alpha
        // plane is not carried over.
        int Bits = H->BitsPerPixel();
        vcl::TPixelFormat Format = Bits == 1   ? vcl::pf1bit
                                   : Bits == 4 ? vcl::pf4bit
                                   : Bits == 8 ? vcl::pf8bit
                                               : vcl::pf24bit;
        // Emptied first, so the change of format has no old pixels to convert.
        Bmp->SetSize(0, 0);
        Bmp->SetPixelFormat(Format);
        Bmp->SetSize(int(H->Width), int(H->Height));
        if (Bits <= 8) {
            // Sized for the full index range; entries beyond the picture's palette count stay
            // black.
            std::vector<vcl::TRGBQuad> Table(size_t(1) << Bits);
            for (int I = 0; I < H->PaletteCount() && I < int(Table.size()); ++I) {
                TPngQuad Q = H->Palette()[I];
                Table[size_t(I)] = vcl::TRGBQuad{Q.Blue, Q.Green, Q.Red, 0};
            }
            Bmp->SetPalette(Table);
        }
        if (H->HasPixels()) {
            size_t RowBytes = (size_t(H->Width) * Bits + 7) / 8;
            for (int Y = 0; Y < int(H->Height); ++Y)
                std::memcpy(Bmp->ScanLine(Y), H->ScanLine(Y), RowBytes);
        }
        // A bitmap can carry one transparent colour, so just bit transparency survives; in the
        // other modes the bitmap is marked opaque.
        if (TransparencyMode() == ptmBit) {
            Bmp->SetTransparentColor(vcl::TColor(TransparentColor()));
            Bmp->SetTransparent(true);
        } else {
            Bmp->SetTransparent(false);
        }
        return;
    }
    vcl::TGraphic::AssignTo(Dest);
}

// Copies the bitmap's rows into one top-down buffer and passes it to AssignPixels, which refuses
// an empty size.
void TPNGImage::AssignHandle(vcl::TBitmap *Bitmap, bool Transparent, vcl::TColor TransparentColor)
{
    int W = Bitmap->Width(), H = Bitmap->Height();
    int Bits = Bitmap->BitsPerPixel();
    // Formats the picture cannot hold as they are are read as 32 bits.
    if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 24)
        Bits = 32;
    // Rows are padded to 4 bytes: 5 pixels at 24 bits use 15 bytes and take 16. Just the used
    // bytes are copied below, so the padding stays zero.
    size_t RowBytes = Bits == 32 ? size_t(W) * 4 : ((size_t(W) * Bits + 31) / 32) * 4;
    std::vector<uint8_t> Rows(RowBytes * size_t(std::max(H, 0)));
    if (Bits == 32) {
        const win::TSurface &S = Bitmap->Surface();
        for (int Y = 0; Y < H; ++Y)
            std::memcpy(Rows.data() + RowBytes * Y, S.Row(Y), RowBytes);
    } else {
        size_t Used = (size_t(W) * Bits + 7) / 8;
        for (int Y = 0; Y < H; ++Y)
            std::memcpy(Rows.data() + RowBytes * Y, Bitmap->ScanLine(Y), Used);
    }
    std::vector<TPngQuad> Table;
    if (Bits <= 8) {
        Table.resize(size_t(1) << Bits);
        const auto &P = Bitmap->Palette();
        for (size_t I = 0; I < P.size() && I < Table.size(); ++I)
            Table[I] = TPngQuad{P[I].rgbBlue, P[I].rgbGreen, P[I].rgbRed, 0};
    }
    // ColorToRGB leaves a plain RGB value alone, so the value Assign has already converted passes
    // through unchanged.
    AssignPixels(W, H, Bits, Rows.data(), int(RowBytes), Table.empty() ? nullptr : Table.data(), Transparent,
                 TPngColor(vcl::ColorToRGB(TransparentColor)));
}

// Does not stretch: the rectangle gives the position and the largest area shown. A larger one
// shows the picture at its own size, a smaller one cuts it at the right and bottom.
void TPNGImage::Draw(vcl::TCanvas *ACanvas, const vcl::TRect &Rect)
{
    DrawPart(ACanvas, Rect.Left, Rect.Top, vcl::TRect(0, 0, Rect.Width(), Rect.Height()));
}

void TPNGImage::DrawPart(vcl::TCanvas *Canvas, int X, int Y, const vcl::TRect &SrcRect)
{
    TChunk_IHDR *H = Header();
    if (!H || !H->HasPixels() || !Canvas)
        return;
    // Normalise and cut the source rectangle as DrawPartOnto does, to size
    // the work surface.
    int L = std::max(SrcRect.Left, 0), T = std::max(SrcRect.Top, 0);
    int R = std::max(SrcRect.Right, 0), B = std::max(SrcRect.Bottom, 0);
    if (R < L)
        std::swap(L, R);
    if (B < T)
        std::swap(T, B);
    R = std::min(R, int(H->Width));
    B = std::min(B, int(H->Height));
    int W = R - L, Hh = B - T;
    if (W < 1 || Hh < 1)
        return;
    win::HDC Dc = Canvas->Handle();
    if (!Dc)
        return;
    // Every mode works the same way: the canvas area under the picture is
    // copied into a 32-bit work surface, the picture is drawn onto it (copied,
    // keyed or blended), and the result goes back to the canvas in one piece,
    // through the canvas's own origin and clipping.
    std::unique_ptr<win::TSurface> Work;
    // Both kinds of allocation failure are reported as the picture's own out-of-resources error.
    try {
        Work = std::make_unique<win::TSurface>(W, Hh);
    } catch (const vcl::EOutOfMemory &) {
        Fail(EPngOutOfResourcesText);
    } catch (const std::bad_alloc &) {
        Fail(EPngOutOfResourcesText);
    }
    // Work is declared before WorkDc and so destroyed after it; the context must not outlive the
    // surface it draws on.
    win::TDeviceContext WorkDc(Work.get());
    // The background has to be fetched first, because keyed pixels are skipped and blended ones
    // mix with what is already there.
    win::BitBlt(&WorkDc, 0, 0, W, Hh, Dc, X, Y, win::SRCCOPY);
    // The edges are already normalised, so DrawPartOnto's own cutting changes nothing and its W
    // and Hh match the surface.
    DrawPartOnto(Work->Bits(), W, Hh, W, 0, 0, L, T, R, B);
    win::BitBlt(Dc, X, Y, W, Hh, &WorkDc, 0, 0, win::SRCCOPY);
}

} // namespace ox
