// GIF pictures through giflib, registered for ".gif": still and animated.
// Every frame is kept composed as the viewer sees it at that moment (the
// frame drawn over what the earlier frames' disposal left), as a 32-bit
// bitmap with straight alpha, with its delay; the picture draws the current
// frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vcl/Graphics.h"

namespace vcl {

class TGIFImage : public TGraphic
{
public:
    TGIFImage();
    ~TGIFImage() override;
    VCL_CLASS(TGIFImage)

    // Another GIF image: a copy (frames, delays, current frame).
    void Assign(TPersistent *Source) override;
    // The current frame, alpha-blended (transparent pixels leave the canvas).
    void Draw(TCanvas *ACanvas, const TRect &Rect) override;
    bool Empty() const override { return FFrames.empty(); }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    // Raise EInvalidGraphicOperation "Cannot change the size of a GIF image".
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;
    // Raises EInvalidGraphic "GIF image is not valid: <reason>" for broken or
    // truncated data and for pictures too large to hold (a logical screen
    // over 16 M pixels, or all frames together over 32 M pixels); this image
    // is unchanged then.
    void LoadFromStream(TStream *Stream) override;
    // The bytes the image was loaded from (nothing when empty).
    void SaveToStream(TStream *Stream) override;
    void LoadFromBytes(const uint8_t *Data, size_t Size);

    int FrameCount() const { return static_cast<int>(FFrames.size()); }
    // Frame Index composed at the logical screen's size; raises
    // EInvalidGraphicOperation "Frame index out of range" outside the frames.
    TBitmap *Frames(int Index) const;
    // How long frame Index stays, in milliseconds (the file's hundredths; 0
    // when it gives none).
    int FrameDelay(int Index) const;
    // The frame Draw shows (0 after loading); a change repaints through
    // OnChange.
    int FrameIndex() const { return FFrameIndex; }
    void SetFrameIndex(int Value);
    // The file's loop count (its loop extension; 0: forever), 1 when the
    // file has none.
    int LoopCount() const { return FLoopCount; }
    bool Animated() const { return FFrames.size() > 1; }

private:
    struct TFrame
    {
        std::unique_ptr<TBitmap> Bitmap;
        int Delay = 0;
    };
    void CheckIndex(int Index) const;

    std::string FData;
    std::vector<TFrame> FFrames;
    int FWidth = 0;
    int FHeight = 0;
    int FFrameIndex = 0;
    int FLoopCount = 1;
};

} // namespace vcl
