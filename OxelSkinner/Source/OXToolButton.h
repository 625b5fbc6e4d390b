// The tool button: a small skinned button that shows one cell of a picture
// grid from the skin, chosen by its state (columns: normal, hot, down,
// disabled; the row is FrameRow), unscaled at its upper-left corner. It
// takes no keyboard focus and has no default or cancel role.
#pragma once

#include <string>

#include "OXButton.h"

namespace ox {

using TOXToolButtonStyle = TOXButtonStyle;
// The tool button's action link has the push button's three ties.
using TOXCustomToolBtnActionLink = TOXCustomButtonActionLink;

class TOXCustomToolButton : public TOXCustomLatchButton
{
public:
    explicit TOXCustomToolButton(vcl::TComponent *AOwner);
    VCL_CLASS(TOXCustomToolButton)

    const std::string &NamePathStr() const { return FNamePathStr; }
    void SetNamePathStr(const std::string &Value);
    int FrameWidth() const { return FFrameWidth; }
    void SetFrameWidth(uint16_t Value);
    int FrameHeight() const { return FFrameHeight; }
    void SetFrameHeight(uint16_t Value);
    int FrameRow() const { return FFrameRow; }
    // Below 1 counts as 1.
    void SetFrameRow(int Value);
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool Value) { FShowCaption = Value; }

    void WndProc(vcl::TMessage &Message) override;

protected:
    bool IsGroupPeer(vcl::TComponent *Other) const override;
    void Paint() override;

private:
    std::string FNamePathStr;
    uint16_t FFrameWidth = 24;
    uint16_t FFrameHeight = 23;
    uint16_t FFrameRow = 1;
    bool FShowCaption = true;
};

class TOXToolButton : public TOXCustomToolButton
{
public:
    explicit TOXToolButton(vcl::TComponent *AOwner) : TOXCustomToolButton(AOwner) {}
    VCL_CLASS(TOXToolButton)
};

} // namespace ox
