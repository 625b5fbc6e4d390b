/*
 * Turns a movie name into picture frames read from disk and plays them through a child animation
 * control. LoadMovie stops that child, has LoadMovieFrames fill a fresh frame set, hands it over
 * and restarts it when FPlaying is on. Each frame the child shows calls back into the control,
 * which with FRegionStyle on rebuilds the window's region from that frame. FPlaying holds the
 * request to play and outlasts a change of movie.
 */
#include "ZRBFlash.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

#include "ZuDebug.h"
#include "vcl/Gif.h"
#include "win/WinFiles.h"
#include "win/WinGdi.h"
#include "win/WinUser.h"

using namespace vcl;

namespace {

bool EndsWithNoCase(const std::string &Text, const std::string &Tail)
{
    if (Text.size() < Tail.size())
        return false;
    // Compares from the end, so the size test above is what keeps the walk inside Text. The casts
    // matter for bytes above 0x7F, which tolower must not get as negative values.
    return std::equal(Tail.rbegin(), Tail.rend(), Text.rbegin(),
                      [](char A, char B) { return std::tolower((unsigned char)A) == std::tolower((unsigned char)B); });
}

// The movie's name without ".swf"; empty for an address of the network.
std::string MovieStem(std::string Url)
{
    const size_t scheme = Url.find("://");
    if (scheme != std::string::npos) {
        std::string lower = Url.substr(0, scheme);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char C) { return std::tolower(C); });
        if (lower != "file")
            return "";
        Url.erase(0, scheme + 3);
    }
    if (EndsWithNoCase(Url, ".swf"))
        Url.resize(Url.size() - 4);
    while (!Url.empty() && (Url.back() == '\\' || Url.back() == '/'))
        Url.pop_back();
    return Url;
}

TMovieSource LoadGifFrames(const std::string &FileName, TPngAnimationPic &Picture)
{
    TGIFImage gif;
    try {
        gif.LoadFromFile(FileName);
    } catch (const std::exception &e) {
        zu::DebugLogText("movie " + FileName + " not loaded: " + e.what());
        return TMovieSource::None;
    }
    const int count = std::min(gif.FrameCount(), TZRBFlash::MaxFrames);
    if (count <= 0)
        return TMovieSource::None;
    // one period as long as the shortest frame; longer frames stay several
    int32_t interval = INT32_MAX;
    // Delays below 20 ms count as 20. Delays of 100, 250 and 5 ms give a period of 20 ms.
    for (int i = 0; i < count; ++i)
        interval = std::min<int32_t>(interval, std::max<int32_t>(gif.FrameDelay(i), TZRBFlash::MinGifInterval));
    Picture.Interval = interval;
    for (int i = 0; i < count; ++i) {
        auto frame = std::make_shared<TBitmap>();
        frame->Assign(gif.Frames(i));
        TPngAnimationFrame f;
        const int32_t delay = std::max<int32_t>(gif.FrameDelay(i), TZRBFlash::MinGifInterval);
        // Rounds to the nearest whole period: with a period of 20 ms, 250 ms becomes (250 + 10) /
        // 20 = 13 ticks, that is 260 ms, and 100 ms becomes 5.
        f.Ticks = std::max<int32_t>(1, (delay + interval / 2) / interval);
        f.Png = std::move(frame);
        Picture.Frames.push_back(std::move(f));
    }
    return TMovieSource::Gif;
}

} // namespace

TMovieSource LoadMovieFrames(const std::string &Url, TPngAnimationPic &Picture)
{
    Picture = TPngAnimationPic();
    const std::string stem = MovieStem(Url);
    if (stem.empty()) {
        zu::DebugLogText("movie " + Url + ": only files of pictures play here");
        return TMovieSource::None;
    }
    Picture.Interval = TZRBFlash::FrameInterval;
    for (int i = 0; i < TZRBFlash::MaxFrames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "\\%.2d.png", i);
        std::shared_ptr<TGraphic> png = LoadPngPicture(stem + name);
        // The first number that does not load ends the movie, so without 00.png no PNG counts and
        // the GIF is tried. Names grow to three digits from 100 on.
        if (!png)
            break;
        TPngAnimationFrame f;
        f.Png = std::move(png);
        Picture.Frames.push_back(std::move(f));
    }
    if (!Picture.Frames.empty())
        return TMovieSource::PngFrames;
    if (win::FileExists(stem + ".gif") && LoadGifFrames(stem + ".gif", Picture) == TMovieSource::Gif)
        return TMovieSource::Gif;
    // Drops the PNG pace set above, so a failed load hands back a default picture.
    Picture = TPngAnimationPic();
    zu::DebugLogText("movie " + Url + ": no frames (" + stem + "\\00.png) and no " + stem + ".gif");
    return TMovieSource::None;
}

TZRBFlash::TZRBFlash(TComponent *AOwner) : TCustomControl(AOwner)
{
    FAnimation = new TTemplatePngAnimation(this);
    FAnimation->SetParent(this);
    FAnimation->CreateTimer(ThreadTimerMgr());
    FAnimation->Loop = true;
    FAnimation->OnFrameShow = [this](TObject *) {
        if (FRegionStyle)
            Shape();
    };
}

TZRBFlash::~TZRBFlash() = default;

void TZRBFlash::LoadMovie(int Layer, const std::string &Url)
{
    if (Layer != 0) {
        zu::DebugLogText("movie " + Url + ": layer " + std::to_string(Layer) + " is not played");
        return;
    }
    // Stopped before its frames are replaced. FMovie takes the name even when nothing is found;
    // FSource then says None.
    FAnimation->Stop(false);
    FMovie = Url;
    TPngAnimationPic picture;
    FSource = LoadMovieFrames(Url, picture);
    FAnimation->SetPicture(picture);
    if (FPlaying)
        FAnimation->Play(TPoint{0, 0});
    Invalidate();
}

void TZRBFlash::SetPlaying(bool Value)
{
    FPlaying = Value;
    if (Value)
        FAnimation->Play(TPoint{0, 0});
    else
        FAnimation->Stop(false);
}

void TZRBFlash::SetRegionStyle(bool Value)
{
    FRegionStyle = Value;
    if (Value && HandleAllocated())
        Shape();
}

void TZRBFlash::Shape()
{
    if (FShaping || !HandleAllocated() || Width() <= 0 || Height() <= 0)
        return;
    // SetWindowRgn can send messages to this window before it returns; the flag stops a nested
    // call from shaping again.
    FShaping = true;
    TBitmap shape;
    shape.SetPixelFormat(pf24bit);
    shape.SetSize(Width(), Height());
    shape.Canvas()->Brush()->SetColor(clBtnFace);
    shape.Canvas()->FillRect(TRect(0, 0, Width(), Height()));
    const auto &frames = FAnimation->Picture().Frames;
    const int index = FAnimation->FrameIndex();
    if (index >= 0 && index < int(frames.size()) && frames[size_t(index)].Png)
        shape.Canvas()->Draw(FAnimation->Left(), FAnimation->Top(), frames[size_t(index)].Png.get());
    // The background colour is read after drawing: an opaque frame covering the corner supplies it
    // from its own pixel, a frame clear there leaves the button face colour.
    win::HRGN region = CreateRegionFromGraphic(&shape, shape.Canvas()->Pixels(0, 0), ShapeTolerance);
    // the window owns the region from here
    if (region)
        win::SetWindowRgn(Handle(), region, 1);
    ++FShapeCount;
    FShaping = false;
}

void TZRBFlash::WndProc(TMessage &Message)
{
    // the movie's own menu never opens
    if (Message.Msg == win::WM_RBUTTONDOWN) {
        Message.Result = 0;
        return;
    }
    TCustomControl::WndProc(Message);
}

void TZRBFlash::Paint()
{
    // Only the ground; the frames are the child's to draw.
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(TRect(0, 0, Width(), Height()));
}
