// An icon picture: the images of an ICO file (a directory, then each image
// as a device-independent bitmap with its AND mask), drawing the current one
// with a 32-bit image's per-pixel alpha.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/Graphics.h"

namespace ox {

struct TIconItem
{
    int32_t Width = 0; // from the directory (0 stays 0)
    int32_t Height = 0;
    int32_t Colors = 0;
    int32_t BitCount = 0;      // from the image's own header
    std::vector<uint8_t> Data; // header, colour table, XOR bits, AND mask
    int32_t DataSize() const { return static_cast<int32_t>(Data.size()); }
};
using TIconItems = std::vector<TIconItem>;

class TOxelIcon : public vcl::TGraphic
{
public:
    TOxelIcon() = default;
    ~TOxelIcon() override = default;
    VCL_CLASS(TOxelIcon)

    void Assign(vcl::TPersistent *Source) override;
    void Draw(vcl::TCanvas *ACanvas, const vcl::TRect &Rect) override;
    bool Empty() const override { return Items.empty(); }
    int Width() const override;
    int Height() const override;
    // Raise "Cannot change the size of an icon".
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;
    // Raises "Icon image is not valid" for a stream that is not ICO data or
    // whose images lie outside it; images read until then stay.
    void LoadFromStream(vcl::TStream *Stream) override;
    // Writes nothing for an icon without images.
    void SaveToStream(vcl::TStream *Stream) override;
    // Raise "Clipboard does not support Icons".
    void LoadFromClipboardFormat(win::UINT AFormat, win::HANDLE AData) override;
    void SaveToClipboardFormat(win::UINT &AFormat, win::HANDLE &AData) override;
    void Clear();

    TIconItems Items;
    int32_t ItemIndex = 0;

protected:
    void AssignTo(vcl::TPersistent *Dest) override;

private:
    void DrawIconItem(vcl::TCanvas *Canvas, int X, int Y, const TIconItem &Item);
    void DrawAlphaIconItem(vcl::TCanvas *Canvas, int X, int Y, const TIconItem &Item);
};

} // namespace ox
