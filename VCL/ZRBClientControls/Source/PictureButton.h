// A windowless button that carries its own four state pictures (normal,
// hovered, pressed, disabled) and one caption with its own font, position
// and size; while pressed the picture moves by an offset. The on-screen
// keyboard builds its keys from it. Hover is checked on a 200 ms timer as
// well as on the mouse-leave notice, so a pointer that leaves quickly never
// leaves the hover picture behind. A click fires the control's OnClick.
#pragma once

#include <memory>
#include <string>

#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"

class TPictureButton : public vcl::TGraphicControl
{
public:
    explicit TPictureButton(vcl::TComponent *AOwner);
    ~TPictureButton() override;
    VCL_CLASS(TPictureButton)

    // States 0, 1, 2 and 3. Each setter copies the picture; a normal picture
    // with a graphic gives the button its size.
    vcl::TPicture *CommPicture() const { return FCommPicture.get(); }
    void SetCommPicture(vcl::TPicture *Value) { FCommPicture->Assign(Value); }
    vcl::TPicture *MovePicture() const { return FMovePicture.get(); }
    void SetMovePicture(vcl::TPicture *Value) { FMovePicture->Assign(Value); }
    vcl::TPicture *DownPicture() const { return FDownPicture.get(); }
    void SetDownPicture(vcl::TPicture *Value) { FDownPicture->Assign(Value); }
    vcl::TPicture *GrayPicture() const { return FGrayPicture.get(); }
    void SetGrayPicture(vcl::TPicture *Value) { FGrayPicture->Assign(Value); }

    bool Pressed() const { return FPressed; }
    bool Hovered() const { return FHovered; }
    // The picture shown: a state whose picture is missing shows the normal one.
    virtual int State() const;

    // Shift of the picture while pressed.
    int OffsetX = 1;
    int OffsetY = 1;

    const std::string &CommCaption() const { return FCommCaption; }
    void SetCommCaption(const std::string &Value);
    int CommX() const { return FCommX; }
    void SetCommX(int Value);
    int CommY() const { return FCommY; }
    void SetCommY(int Value);
    // The caption's font size when BUseFont is off; values below 1 are ignored.
    int CommSize() const { return FCommSize; }
    void SetCommSize(int Value);
    vcl::TFont *CommFont() const { return FCommFont.get(); }
    void SetCommFont(vcl::TFont *Value);
    bool BUseFont() const { return FBUseFont; }
    void SetBUseFont(bool Value);

    void WndProc(vcl::TMessage &Message) override;

protected:
    void Paint() override;
    void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;

private:
    void CheckHover();
    static bool HasGraphic(const vcl::TPicture *P);

    std::unique_ptr<vcl::TPicture> FCommPicture, FMovePicture, FDownPicture, FGrayPicture;
    std::unique_ptr<vcl::TTimer> FHoverTimer;
    bool FPressed = false;
    bool FHovered = false;
    std::string FCommCaption;
    int FCommX = 0;
    int FCommY = 0;
    int FCommSize = 10;
    std::unique_ptr<vcl::TFont> FCommFont;
    bool FBUseFont = false;
};
