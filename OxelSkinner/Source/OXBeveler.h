// The beveler: a rectangular container with a solid fill (or none), thin
// border lines on chosen sides, an inner border width on those sides, and
// padding. Its border colour comes from the skin unless the form gives one.
#pragma once

#include <memory>
#include <string>

#include "OXClasses.h"

namespace ox {

enum TBorderSide : unsigned { bsLeft = 1, bsTop = 2, bsRight = 4, bsBottom = 8 };
using TBorderSides = unsigned;
constexpr TBorderSides AllBorderSides = bsLeft | bsTop | bsRight | bsBottom;

class TOXCustomBeveler : public TOXCustomControl
{
public:
    // The beveler's skin options: with AutoSetSkin the border colour is read
    // from the skin at every paint, else the stored colour is used. (Other
    // skinned controls have skin options of their own, hence the nesting.)
    class TSkinOptions : public vcl::TPersistent
    {
    public:
        explicit TSkinOptions(TOXCustomBeveler *AOwner) : FOwner(AOwner) {}
        VCL_CLASS(TSkinOptions)
        bool AutoSetSkin() const { return FAutoSetSkin; }
        void SetAutoSetSkin(bool Value);
        // Index 0: the border colour; any other index: clNone.
        vcl::TColor GetColor(int Index) const;
        void SetColor(int Index, vcl::TColor Value);
        vcl::TColor BorderColor() const { return GetColor(0); }
        void SetBorderColor(vcl::TColor Value) { SetColor(0, Value); }
        // Whether a form would store the colour.
        bool IsBorderColorStored() const { return !FAutoSetSkin && FBorderColor != 0; }

    private:
        TOXCustomBeveler *FOwner;
        bool FAutoSetSkin = true;
        vcl::TColor FBorderColor = 0;
    };

    explicit TOXCustomBeveler(vcl::TComponent *AOwner);
    ~TOXCustomBeveler() override;
    VCL_CLASS(TOXCustomBeveler)

    TSkinOptions *SkinOptions() const { return FSkinOptions.get(); }
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);
    TBorderSides BorderSides() const { return FBorderSides; }
    void SetBorderSides(TBorderSides Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);

    void AdjustClientRect(vcl::TRect &Rect) override;
    void WndProc(vcl::TMessage &Message) override;

protected:
    void CreateParams(vcl::TCreateParams &Params) override;
    void Paint() override;

private:
    std::unique_ptr<TSkinOptions> FSkinOptions;
    int FBorderWidth = 0;
    TBorderSides FBorderSides = AllBorderSides;
    bool FTransparent = false;
};

class TOXBeveler : public TOXCustomBeveler
{
public:
    explicit TOXBeveler(vcl::TComponent *AOwner) : TOXCustomBeveler(AOwner) {}
    VCL_CLASS(TOXBeveler)
};

} // namespace ox
