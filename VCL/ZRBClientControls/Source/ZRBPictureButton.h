// A windowless button drawn from pictures, one per state (0 normal, 1
// hovered, 2 pressed, 3 disabled), taken from a skin that the button only
// refers to: the rush pages and result dialogs load the four pictures from
// numbered files of a skin folder ("%s\%.2d.png") and keep the skin as long
// as the button. Each state may also have a caption with its own font and
// position. A click fires the control's OnClick.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "vcl/Controls.h"

constexpr int PictureButtonStateCount = 4;

class TZRBPictureButtonSkin : public vcl::TObject
{
public:
    TZRBPictureButtonSkin();
    ~TZRBPictureButtonSkin() override;

    // By state 0..3; a state outside that range has nothing (null, empty).
    vcl::TPicture *GetPicture(int State) const;
    // The picture's graphic, null when it has none.
    vcl::TGraphic *GetGraphic(int State) const;
    vcl::TFont *GetFont(int State) const;
    std::string GetCaption(int State) const;
    vcl::TPoint GetCaptionPos(int State) const;

    std::array<std::unique_ptr<vcl::TPicture>, PictureButtonStateCount> Pictures;
    std::array<std::unique_ptr<vcl::TFont>, PictureButtonStateCount> Fonts;
    std::array<std::string, PictureButtonStateCount> Captions;
    // Top-left corner of each state's caption.
    std::array<vcl::TPoint, PictureButtonStateCount> CaptionPos{};
};

class TZRBPictureButton : public vcl::TGraphicControl
{
public:
    explicit TZRBPictureButton(vcl::TComponent *AOwner);
    VCL_CLASS(TZRBPictureButton)

    TZRBPictureButtonSkin *Skin() const { return FSkin; }
    // Stores the reference; the button takes the size of the skin's normal
    // picture when it has one.
    void SetSkin(TZRBPictureButtonSkin *Value);
    bool Hovered() const { return FHovered; }
    bool Pressed() const { return FPressed; }
    // 3 disabled, else 2 pressed, else 1 hovered, else 0.
    int State() const;

    void WndProc(vcl::TMessage &Message) override;

protected:
    void Paint() override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;

private:
    TZRBPictureButtonSkin *FSkin = nullptr;
    bool FHovered = false;
    bool FPressed = false;
};
