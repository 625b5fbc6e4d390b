// What the skin options of the simple skinned controls (edit, combo box,
// check box, group box) share: a few colours, each with its skin key under
// System.Control and its default, and AutoSetSkin. With AutoSetSkin (the
// default) a colour is read from the skin at every look-up, so a new skin
// shows at the next paint; without it the stored colour is used. A colour
// counts as stored (worth writing to a form) only when AutoSetSkin is off
// and it differs from its default.
#pragma once

#include <span>
#include <vector>

#include "vcl/Component.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace ox {

struct TSkinColorKey
{
    const char *Key; // under System.Control
    vcl::TColor Default;
};

class TSkinColorOptions : public vcl::TPersistent
{
public:
    explicit TSkinColorOptions(std::span<const TSkinColorKey> Keys);

    bool AutoSetSkin() const { return FAutoSetSkin; }
    // A new value is stored, then Changed runs.
    virtual void SetAutoSetSkin(bool Value);
    // The skin's colour with AutoSetSkin, else the stored one; an index
    // outside the colours gives clNone.
    virtual vcl::TColor GetColor(int Index) const;
    // A new value is stored (whatever AutoSetSkin says), then Changed runs.
    virtual void SetColor(int Index, vcl::TColor Value);
    virtual bool IsColorStored(int Index) const;

protected:
    // The owner repaints (or recolours) after a change.
    virtual void Changed() = 0;
    void AssignTo(vcl::TPersistent *Dest) override;

private:
    std::span<const TSkinColorKey> FKeys;
    std::vector<vcl::TColor> FColors;
    bool FAutoSetSkin = true;
};

// Options whose every change repaints the control they belong to.
class TControlSkinOptions : public TSkinColorOptions
{
public:
    TControlSkinOptions(std::span<const TSkinColorKey> Keys, vcl::TControl *Control)
        : TSkinColorOptions(Keys), FControl(Control)
    {
    }

protected:
    void Changed() override;
    vcl::TPersistent *GetOwner() const override { return FControl; }
    vcl::TControl *FControl;
};

} // namespace ox
