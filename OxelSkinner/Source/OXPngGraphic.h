// The engine's PNG picture as a graphic of the class library, for the skin
// manager's image table and the drawing routines. When the picture class is
// itself a graphic it is used as it is; otherwise a thin holder makes it one.
#pragma once

#include <memory>
#include <type_traits>

#include "OXPngImage.h"
#include "vcl/Graphics.h"

namespace ox {

// Draws Src of the picture, unscaled and with its alpha, with its top-left
// at (X, Y) of the canvas (the canvas's origin and clip apply).
void DrawPngPart(vcl::TCanvas *Canvas, int X, int Y, const TPNGImage &Png, const vcl::TRect &Src);

namespace detail {

template <class P, bool IsGraphic = std::is_base_of_v<vcl::TGraphic, P>> struct PngGraphic;

template <class P> struct PngGraphic<P, true>
{
    static std::unique_ptr<vcl::TGraphic> Create() { return std::make_unique<P>(); }
    static const P *Of(const vcl::TGraphic *G) { return dynamic_cast<const P *>(G); }
    static P *Of(vcl::TGraphic *G) { return dynamic_cast<P *>(G); }
};

template <class P> struct PngGraphic<P, false>
{
    class Holder : public vcl::TGraphic
    {
    public:
        std::string ClassName() const override { return "TPNGImage"; }
        void Draw(vcl::TCanvas *ACanvas, const vcl::TRect &Rect) override
        {
            if (!Png.GetEmpty())
                DrawPngPart(ACanvas, Rect.Left, Rect.Top, Png, vcl::TRect(0, 0, Png.GetWidth(), Png.GetHeight()));
        }
        bool Empty() const override { return Png.GetEmpty(); }
        int Width() const override { return Png.GetEmpty() ? 0 : Png.GetWidth(); }
        int Height() const override { return Png.GetEmpty() ? 0 : Png.GetHeight(); }
        void SetWidth(int Value) override { Png.SetWidth(Value); }
        void SetHeight(int Value) override { Png.SetHeight(Value); }
        void LoadFromStream(vcl::TStream *Stream) override { Png.LoadFromStream(*Stream); }
        void SaveToStream(vcl::TStream *Stream) override { Png.SaveToStream(*Stream); }
        P Png;
    };
    static std::unique_ptr<vcl::TGraphic> Create() { return std::make_unique<Holder>(); }
    static const P *Of(const vcl::TGraphic *G)
    {
        auto *h = dynamic_cast<const Holder *>(G);
        return h ? &h->Png : nullptr;
    }
    static P *Of(vcl::TGraphic *G)
    {
        auto *h = dynamic_cast<Holder *>(G);
        return h ? &h->Png : nullptr;
    }
};

} // namespace detail

// A new, empty PNG picture as a graphic.
inline std::unique_ptr<vcl::TGraphic> NewPngGraphic()
{
    return detail::PngGraphic<TPNGImage>::Create();
}

} // namespace ox
