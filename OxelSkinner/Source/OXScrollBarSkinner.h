// The look of the engine's painted scroll bars: the skin values under
// System.ScrollBar (a style and six colours), the per-control cache that
// keeps them, and the two painters ("Std", flat with light and dark edges;
// "XP", rounded with gradients) that draw the three elements of a bar onto
// a canvas. The scroll-bar replacement creates a painter of the style the
// cache names for every repaint of a control's bars.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "OXSkinMgr.h"
#include "vcl/Graphics.h"

namespace ox {

class TOXScrollBarReplacer;

// Argument values of the painters.
enum : uint8_t { sbkHorizontal = 0, sbkVertical = 1 };
enum : uint8_t { sbdLeft = 0, sbdRight = 1, sbdUp = 2, sbdDown = 3 };
enum : uint8_t { sbsNormal = 0, sbsTrackDisabled = 1, sbsArrowDisabled = 3 };
enum : uint8_t { sbStyleStd = 0, sbStyleXP = 1 };

// "Std" gives 0, "XP" gives 1 (exact comparison); any other text gives 0.
uint8_t ScrollBarStyleFromStr(const std::string &Text);

struct TScrollBarColors
{
    vcl::TColor MainColor = 0;
    vcl::TColor LightColor = 0;
    vcl::TColor DarkColor = 0;
    vcl::TColor ArrowColor = 0;
    vcl::TColor BackBarColor = 0;
    vcl::TColor CornerColor = 0;
};

class TOXScrollBarSkinCacher : public TSkinCacher
{
public:
    TOXScrollBarSkinCacher() { Init(); }

    // Both re-read the skin first when it was loaded again.
    uint8_t GetStyle();
    TScrollBarColors GetColors();

    uint8_t Style = sbStyleStd;
    TScrollBarColors Colors;

protected:
    void Init() override {}
    void Reload() override;
};

class TOXScrollBarSkinner : public vcl::TObject
{
public:
    // Paints for the replacer's bars with its skin cache.
    explicit TOXScrollBarSkinner(TOXScrollBarReplacer *Replacer);
    // Paints with a skin cache of the caller's (no replacer).
    explicit TOXScrollBarSkinner(TOXScrollBarSkinCacher *Cacher);

    virtual void DrawArrowButton(vcl::TCanvas *Canvas, const vcl::TRect &Rect, uint8_t Kind, uint8_t Direction,
                                 uint8_t State) = 0;
    // State is not looked at by either painter.
    virtual void DrawTrack(vcl::TCanvas *Canvas, const vcl::TRect &Rect, uint8_t Kind, uint8_t State) = 0;
    virtual void DrawThumb(vcl::TCanvas *Canvas, const vcl::TRect &Rect, uint8_t Kind) = 0;

    TOXScrollBarReplacer *Replacer = nullptr; // not owned
    TOXScrollBarSkinCacher *SkinCacher;       // not owned

protected:
    // The button's pixels turned grey and lightened by 40.
    static void DrawDisabledLook(vcl::TCanvas *Canvas, const vcl::TRect &Rect);
};

class TOXStdScrollBarSkinner : public TOXScrollBarSkinner
{
public:
    using TOXScrollBarSkinner::TOXScrollBarSkinner;
    void DrawArrowButton(vcl::TCanvas *Canvas, const vcl::TRect &Rect, uint8_t Kind, uint8_t Direction,
                         uint8_t State) override;
    void DrawTrack(vcl::TCanvas *Canvas, const vcl::TRect &Rect, uint8_t Kind, uint8_t State) override;
    void DrawThumb(vcl::TCanvas *Canvas, const vcl::TRect &Rect, uint8_t Kind) override;

private:
    void DrawFace(vcl::TCanvas *Canvas, const vcl::TRect &Rect, const TScrollBarColors &C);
};

class TOXXPScrollBarSkinner : public TOXScrollBarSkinner
{
public:
    using TOXScrollBarSkinner::TOXScrollBarSkinner;
    void DrawArrowButton(vcl::TCanvas *Canvas, const vcl::TRect &Rect, uint8_t Kind, uint8_t Direction,
                         uint8_t State) override;
    void DrawTrack(vcl::TCanvas *Canvas, const vcl::TRect &Rect, uint8_t Kind, uint8_t State) override;
    void DrawThumb(vcl::TCanvas *Canvas, const vcl::TRect &Rect, uint8_t Kind) override;

private:
    void DrawFrame(vcl::TCanvas *Canvas, const vcl::TRect &Rect, const TScrollBarColors &C);
    // The back fill and the frame of a button or thumb; the rectangle inside
    // the frame.
    vcl::TRect DrawBase(vcl::TCanvas *Canvas, const vcl::TRect &Rect, const TScrollBarColors &C);
};

// The painter classes by style: index 0 Std, 1 XP; a style beyond the table
// gives Std.
using TOXScrollBarSkinnerFactory = std::unique_ptr<TOXScrollBarSkinner> (*)(TOXScrollBarSkinCacher *Cacher,
                                                                            TOXScrollBarReplacer *Replacer);
extern const TOXScrollBarSkinnerFactory ScrollBarSkinnerClasses[2];
std::unique_ptr<TOXScrollBarSkinner> CreateScrollBarSkinner(uint8_t Style, TOXScrollBarSkinCacher *Cacher,
                                                            TOXScrollBarReplacer *Replacer = nullptr);

} // namespace ox
