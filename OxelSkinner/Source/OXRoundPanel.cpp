/*
 * Paints a one-colour panel with smoothed round corners over a copy of its parent's background.
 * Paint works in layers: background, corner pixels, then two rectangles that fill the rest.
 * Changes of size, place or colour invalidate the whole panel through WndProc, because the corners
 * depend on all of them.
 */
#include "OXRoundPanel.h"

#include <cmath>

#include "OXUtils.h"

namespace ox {

using namespace vcl;

TOXCustomRoundPanel::TOXCustomRoundPanel(TComponent *AOwner) : TCustomControl(AOwner)
{
    ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csOpaque | csDoubleClicks | csReplicatable;
    SetBounds(Left(), Top(), 150, 100);
    SetColor(clWhite);
    DoubleBuffered = true;
}

void TOXCustomRoundPanel::SetCurvature(int Value)
{
    Value = ClampValue(Value, 0, 20);
    if (Value == FCurvature)
        return;
    FCurvature = Value;
    Invalidate();
}

void TOXCustomRoundPanel::CreateParams(TCreateParams &Params)
{
    TCustomControl::CreateParams(Params);
    // Windows' own redraw on resize is switched off; WndProc invalidates after WM_WINDOWPOSCHANGED
    // instead.
    Params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TOXCustomRoundPanel::Paint()
{
    TCanvas *c = Canvas();
    const int w = Width(), h = Height(), r = FCurvature;
    const TColor color = TColor(ColorToRGB(Color()));
    // This must come first, as the corner blending reads these pixels back.
    DrawParentBackground(this, c->Handle());
    // Each corner is a (r + 1)-pixel square around its centre; pixels up to
    // 1.5 beyond the radius blend the panel's colour into the background.
    const struct
    {
        int Cx, Cy, X0, Y0;
    } corners[] = {{r, r, 0, 0},
                   {w - r - 1, r, w - r - 1, 0},
                   {r, h - r - 1, 0, h - r - 1},
                   {w - r - 1, h - r - 1, w - r - 1, h - r - 1}};
    for (const auto &k : corners)
        for (int y = k.Y0; y <= k.Y0 + r; ++y)
            for (int x = k.X0; x <= k.X0 + r; ++x) {
                const double d = std::sqrt(double((x - k.Cx) * (x - k.Cx) + (y - k.Cy) * (y - k.Cy))) - r;
                // With r 7, pixel (2, 2) is about 7.07 from the centre (7, 7), so d is 0.07 and
                // the blend value 95. Pixel (0, 0) has d 2.9 and keeps the background.
                if (d <= 0)
                    c->SetPixel(x, y, color);
                else if (d <= 1.5)
                    c->SetPixel(x, y, BlendColors(c->Pixels(x, y), color, int((1.5 - d) * 100 / 1.5)));
            }
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(color);
    // The two rectangles form a cross that leaves out just the r-by-r corner areas.
    c->FillRect(TRect(0, r, w, h - r));
    c->FillRect(TRect(r, 0, w - r, h));
}

void TOXCustomRoundPanel::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case win::WM_WINDOWPOSCHANGED:
    case CM_COLORCHANGED:
    case CM_PARENTCOLORCHANGED:
    case CM_SYSCOLORCHANGE:
        // The base class runs first so that the repaint uses the new size or colour.
        TCustomControl::WndProc(Message);
        Invalidate();
        return;
    default:
        break;
    }
    TCustomControl::WndProc(Message);
}

} // namespace ox
