// The movie control. There is no movie player here: a movie is played from
// pictures of the same name. "Skin\Loading.swf" (or "Skin\Loading") plays
// the PNG frames "Skin\Loading\00.png", "01.png"... while they run without a
// gap, or else the animated GIF "Skin\Loading.gif"; a name with neither logs
// one line and shows nothing. Only files are played, never an address of
// the network. The control keeps the surface its users know: load a movie,
// play, loop, shape the window from the picture, and a right click that
// opens no menu.
#pragma once

#include <memory>
#include <string>

#include "ZRCPngAnimation.h"
#include "vcl/Controls.h"
#include "vcl/GraphRegion.h"

using vcl::CreateRegionFromGraphic;

// How a movie name was resolved.
enum class TMovieSource { None, PngFrames, Gif };

class TZRBFlash : public vcl::TCustomControl
{
public:
    // The pace of PNG frames, and the shortest GIF frame step.
    static constexpr int32_t FrameInterval = 100;
    static constexpr int32_t MinGifInterval = 20;
    // The most frames a movie plays.
    static constexpr int MaxFrames = 1000;
    // Shaping: pixels within this distance of the top-left pixel's colour
    // are background.
    static constexpr int ShapeTolerance = 10;

    explicit TZRBFlash(vcl::TComponent *AOwner);
    ~TZRBFlash() override;
    VCL_CLASS(TZRBFlash)

    // Loads a movie by name (layer 0 only: other layers are refused and
    // logged) and plays it when Playing is on.
    void LoadMovie(int Layer, const std::string &Url);
    const std::string &Movie() const { return FMovie; }
    void SetMovie(const std::string &Value) { LoadMovie(0, Value); }
    TMovieSource Source() const { return FSource; }
    int FrameCount() const { return int(FAnimation->Picture().Frames.size()); }
    // The frame on show (0 while stopped).
    int FrameNum() const { return FAnimation->FrameIndex(); }

    bool Loop() const { return FAnimation->Loop; }
    void SetLoop(bool Value) { FAnimation->Loop = Value; }
    bool Playing() const { return FAnimation->Playing(); }
    void SetPlaying(bool Value);

    // On: the window takes the shape of the frame on show.
    bool RegionStyle() const { return FRegionStyle; }
    void SetRegionStyle(bool Value);
    // How often the window was shaped (one per frame shown with RegionStyle).
    int ShapeCount() const { return FShapeCount; }

    TTemplatePngAnimation *Animation() const { return FAnimation; }
    void WndProc(vcl::TMessage &Message) override;

protected:
    void Paint() override;

private:
    void Shape();

    TTemplatePngAnimation *FAnimation;
    std::string FMovie;
    TMovieSource FSource = TMovieSource::None;
    bool FPlaying = true;
    bool FRegionStyle = false;
    bool FShaping = false;
    int FShapeCount = 0;
};

// The frames of a movie name as the control plays them (see above).
TMovieSource LoadMovieFrames(const std::string &Url, TPngAnimationPic &Picture);
