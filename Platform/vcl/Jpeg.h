// JPEG pictures through libjpeg, registered for ".jpg" and ".jpeg".
#pragma once

#include <memory>
#include <string>

#include "vcl/Graphics.h"

namespace vcl {

class TJPEGImage : public TGraphic
{
public:
    TJPEGImage();
    ~TJPEGImage() override;
    VCL_CLASS(TJPEGImage)

    // Another JPEG image: a copy. A bitmap: its pixels, compressed when saved.
    void Assign(TPersistent *Source) override;
    void Draw(TCanvas *ACanvas, const TRect &Rect) override;
    bool Empty() const override;
    int Width() const override;
    int Height() const override;
    // Raise EInvalidGraphicOperation "Cannot change the size of a JPEG image".
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;
    // Raises EInvalidGraphic "JPEG image is not valid: <reason>" for broken
    // data and for pictures over 16 M pixels; this image is unchanged then.
    void LoadFromStream(TStream *Stream) override;
    void SaveToStream(TStream *Stream) override;
    // The decoded pixels as a bitmap (compressed again when saved).
    void LoadFromClipboardFormat(win::UINT AFormat, win::HANDLE AData) override;
    void SaveToClipboardFormat(win::UINT &AFormat, win::HANDLE &AData) override;
    void LoadFromBytes(const uint8_t *Data, size_t Size);
    std::string SaveToBytes();

    // 1..100, used when saving (default 90).
    int CompressionQuality = 90;
    bool Grayscale = false;

    // The decoded pixels (24 bits per pixel).
    TBitmap *Bitmap() { return FBitmap.get(); }
    // Makes the decoded pixels the picture (used after drawing on Bitmap()).
    void DIBChanged();

private:
    std::unique_ptr<TBitmap> FBitmap;
    std::string FData; // the compressed form when it is up to date
};

} // namespace vcl
