// A label that behaves like a web link: a hand cursor, and while the pointer
// is over it another colour and (by default) a line under its text. It has
// no window of its own; its click is the label's OnClick.
#pragma once

#include <memory>
#include <string>

#include "vcl/StdCtrls.h"

class THyperLabel;

// How the label looks while the pointer is over it.
class THoverStyle : public vcl::TPersistent
{
public:
    explicit THoverStyle(THyperLabel *Owner) : FOwner(Owner) {}
    VCL_CLASS(THoverStyle)

    // The text colour while hovering; clNone keeps the font's colour.
    vcl::TColor Color() const { return FColor; }
    void SetColor(vcl::TColor Value) { FColor = Value; }
    // fsUnderline draws the line under the text (in the hover colour); the
    // other styles go to the font.
    vcl::TFontStyles Style() const { return FStyle; }
    void SetStyle(vcl::TFontStyles Value);

private:
    THyperLabel *FOwner;
    vcl::TColor FColor = vcl::clBlue;
    vcl::TFontStyles FStyle{vcl::fsUnderline};
};

class THyperLabel : public vcl::TCustomLabel
{
public:
    explicit THyperLabel(vcl::TComponent *AOwner);
    VCL_CLASS(THyperLabel)

    THoverStyle *HoverStyle() const { return FHoverStyle.get(); }
    bool Hovering() const { return FHovering; }
    void WndProc(vcl::TMessage &Message) override;

    vcl::TNotifyEvent OnMouseEnter;
    vcl::TNotifyEvent OnMouseLeave;

protected:
    friend class THoverStyle;
    void Paint() override;
    // With an underlining hover style the label is one pixel taller, so the
    // line has its row.
    void AdjustBounds() override;

private:
    void MouseEntered();
    void MouseLeft();

    std::unique_ptr<THoverStyle> FHoverStyle;
    bool FHovering = false;
    // The font's colour and style while hovering.
    vcl::TColor FSavedColor = vcl::clNone;
    vcl::TFontStyles FSavedStyle;
};
