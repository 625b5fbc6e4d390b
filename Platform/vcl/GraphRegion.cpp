/*
 * Turns a picture into a window region by scanning rows of 24-bit pixels for runs that differ from
 * the key colour. A run becomes a rectangle one pixel high, and full batches of rectangles are
 * merged into one region handle, which is handed to the caller.
 */
#include "vcl/GraphRegion.h"

#include <cstdlib>
#include <vector>

#include "win/WinRegionList.h"

namespace vcl {

namespace {

// Runs are collected as one-pixel-high rectangles and made into a region in
// batches, each batch united with the result so far.
constexpr size_t GRectBatch = 2000;

// The first batch becomes the result itself; a later one is merged in and its own handle deleted.
// The batch is left empty for refilling.
void FlushBatch(std::vector<win::RECT> &Batch, win::HRGN &Result)
{
    if (Batch.empty())
        return;
    win::HRGN part = win::ExtCreateRegion(Batch.data(), static_cast<int>(Batch.size()));
    Batch.clear();
    if (!Result) {
        Result = part;
        return;
    }
    win::CombineRgn(Result, Result, part, win::RGN_OR);
    win::DeleteObject(part);
}

} // namespace

win::HRGN CreateRegionFromGraphic(TGraphic *Graphic, TColor Key, int Tolerance)
{
    if (!Graphic || Graphic->Width() <= 0 || Graphic->Height() <= 0)
        return nullptr;
    const int width = Graphic->Width(), height = Graphic->Height();
    TBitmap pixels;
    if (auto *bitmap = dynamic_cast<TBitmap *>(Graphic)) {
        pixels.Assign(bitmap);
        pixels.SetAlphaFormat(afIgnored);
        pixels.SetPixelFormat(pf24bit);
    } else {
        pixels.SetPixelFormat(pf24bit);
        pixels.SetSize(width, height);
        pixels.Canvas()->Draw(0, 0, Graphic);
    }
    const uint32_t key = static_cast<uint32_t>(ColorToRGB(Key));
    const int keyR = int(key & 0xFF), keyG = int((key >> 8) & 0xFF), keyB = int((key >> 16) & 0xFF);
    // The division drops the remainder: with Tolerance 10 a summed difference of 32 is still
    // background, 33 is not.
    const auto isBackground = [&](const uint8_t *Bgr) {
        const int d = std::abs(int(Bgr[2]) - keyR) + std::abs(int(Bgr[1]) - keyG) + std::abs(int(Bgr[0]) - keyB);
        return d / 3 <= Tolerance;
    };

    win::HRGN result = nullptr;
    std::vector<win::RECT> batch;
    batch.reserve(GRectBatch);
    for (int y = 0; y < height; ++y) {
        const auto *row = static_cast<const uint8_t *>(pixels.ScanLine(y));
        int x = 0;
        while (x < width) {
            while (x < width && isBackground(row + 3 * x))
                ++x;
            const int x1 = x;
            while (x < width && !isBackground(row + 3 * x))
                ++x;
            if (x > x1) {
                // Right and bottom are exclusive, so pixels 3 to 5 of row 7 give {3, 7, 6, 8}.
                batch.push_back(win::RECT{x1, y, x, y + 1});
                if (batch.size() == GRectBatch)
                    FlushBatch(batch, result);
            }
        }
    }
    FlushBatch(batch, result);
    // No run at all leaves result null; an empty region keeps that case apart from the null of a
    // missing graphic.
    return result ? result : win::CreateRectRgn(0, 0, 0, 0);
}

} // namespace vcl
