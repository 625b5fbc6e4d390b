// Builds small skins for the skin-manager tests: bitmaps and PNG pictures
// with known pixels, packed into a container by the test container writer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "GoldenImage.h"
#include "SkinWriter.h"
#include "TestUtil.h"
#include "vcl/Classes.h"
#include "vcl/Graphics.h"
#include "win/WinGdi.h"

namespace fixture {

// The colour of pixel (x, y) of the test pattern: every pixel differs.
inline vcl::TColor Pattern(int X, int Y)
{
    return win::RGB(uint8_t(X * 20 + 5), uint8_t(Y * 20 + 5), 100);
}

// A bitmap of the pattern (or one colour when Solid is not clNone).
inline void MakePatternBitmap(vcl::TBitmap &B, int W, int H, vcl::TPixelFormat Format = vcl::pf24bit)
{
    B.SetPixelFormat(Format);
    B.SetSize(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            B.Canvas()->SetPixel(x, y, Pattern(x, y));
}

inline std::string BmpBytes(int W, int H)
{
    vcl::TBitmap b;
    MakePatternBitmap(b, W, H);
    return b.SaveToBytes();
}

// A PNG with alpha: the pattern's colours, alpha growing from 0 on the left
// to 255 on the right.
inline win::TSurface AlphaSurface(int W, int H)
{
    win::TSurface s(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t a = W > 1 ? uint8_t(x * 255 / (W - 1)) : 255;
            s.Row(y)[x] = win::ColorToPixel(win::COLORREF(Pattern(x, y)), a);
        }
    return s;
}

inline std::string PngBytes(const win::TSurface &S, bool Alpha = true)
{
    kit::TempDir dir;
    std::string path = dir.File("p.png");
    kit::WritePng(path, S, Alpha);
    return vcl::ReadFileBytes(path);
}

// Writes a container to a fresh file and returns its path; the folder lives
// as long as the Skin object.
struct Skin
{
    kit::TempDir Dir;
    std::string Path;
    Skin(const std::string &Xml, const std::vector<std::pair<std::string, std::string>> &Members)
    {
        kit::SkinWriter w;
        w.SetDescription(Xml);
        for (const auto &m : Members)
            w.AddMember(m.first, m.second);
        Path = Dir.File("Test.skn");
        w.SaveToFile(Path);
    }
};

} // namespace fixture
