/*
 * Draws a skinned bar whose filled part shows either a set position or a timer-driven segment,
 * with a caption on top. The setters store a value and invalidate; Paint later turns the range and
 * the current value into pixels. Colours, images and margins come from the cacher, which looks
 * them up under the control's name path and asks for a refresh in its accessors. In scroll mode
 * the timer moves FScrollPos and leaves FPosition alone, so switching the mode off brings the old
 * position back.
 */
#include "OXProgressBar.h"

#include "OXUtils.h"

namespace ox {

using namespace vcl;

// ---------------------------------------------------------------- TOXProgressBarSkinCacher

TOXProgressBarSkinCacher::TOXProgressBarSkinCacher(TOXCustomProgressBar *Control) : FControl(Control)
{
    Init();
}

void TOXProgressBarSkinCacher::Reload()
{
    TSkinParser *p = GetSkinMgr()->Parser();
    // Skin entries are looked up below the control's own name path, so bars with different paths
    // can take different values from one skin.
    const TNamePath key = SplitNamePath(FControl->NamePathStr());
    auto at = [&](const char *Name) { return ConcatNamePaths(key, SplitNamePath(Name)); };
    FCaptionColor = p->GetColor(at("CaptionColor"), 0);
    FSelBarColor = p->GetColor(at("SelBarColor"), 0);
    Margins[0] = p->GetInteger(at("SelBarMargins.Left"), 0);
    Margins[1] = p->GetInteger(at("SelBarMargins.Top"), 0);
    Margins[2] = p->GetInteger(at("SelBarMargins.Right"), 0);
    Margins[3] = p->GetInteger(at("SelBarMargins.Bottom"), 0);
    FBarImage = p->GetImageElement(at("ImageList.Bar"));
    FSelBarImage = p->GetImageElement(at("ImageList.SelBar"));
    FSelBarWidth = p->GetInteger(at("SelBarWidth"), 0);
}

TColor TOXProgressBarSkinCacher::CaptionColor()
{
    // The refresh must precede the read, or a value from the previous skin could be returned.
    // Margins is a plain array without this step.
    Refresh(false);
    return FCaptionColor;
}

TColor TOXProgressBarSkinCacher::SelBarColor()
{
    Refresh(false);
    return FSelBarColor;
}

int TOXProgressBarSkinCacher::SelBarWidth()
{
    Refresh(false);
    return FSelBarWidth;
}

const TSkinImageElement &TOXProgressBarSkinCacher::BarImage()
{
    Refresh(false);
    return FBarImage;
}

const TSkinImageElement &TOXProgressBarSkinCacher::SelBarImage()
{
    Refresh(false);
    return FSelBarImage;
}

// ---------------------------------------------------------------- TOXCustomProgressBar

TOXCustomProgressBar::TOXCustomProgressBar(TComponent *AOwner)
    : TCustomControl(AOwner), FSkinCacher(std::make_unique<TOXProgressBarSkinCacher>(this))
{
    SetBounds(Left(), Top(), 100, 20);
    TabStop = false;
    ControlStyle = 0;
    DoubleBuffered = true;
}

TOXCustomProgressBar::~TOXCustomProgressBar()
{
    // The timer's callback holds a bare this, so the timer goes first and no tick can reach a
    // half-destroyed bar.
    FTimer.reset();
    FSkinCacher.reset();
}

void TOXCustomProgressBar::SetNamePathStr(const std::string &Value)
{
    if (Value == FNamePathStr)
        return;
    FNamePathStr = Value;
    // The cached values belong to the old key.
    FSkinCacher->Refresh(true);
    Invalidate();
}

void TOXCustomProgressBar::SetMin(int Value)
{
    if (Value < 0)
        Value = 0;
    if (Value == FMin)
        return;
    // Moving the range from 0..10 to 20..30 needs SetMax(30) first, because SetMin(20) alone would
    // store 10. FPosition is not adjusted here; Paint clamps it.
    FMin = Value > FMax ? FMax : Value;
    Invalidate();
}

void TOXCustomProgressBar::SetMax(int Value)
{
    if (Value < 0)
        Value = 0;
    if (Value == FMax)
        return;
    // With FMin at 8, SetMax(5) stores 8, which keeps FMin <= FMax.
    FMax = Value < FMin ? FMin : Value;
    Invalidate();
}

void TOXCustomProgressBar::SetPosition(int Value)
{
    if (Value == FPosition)
        return;
    FPosition = ClampValue(Value, FMin, FMax);
    Invalidate();
}

void TOXCustomProgressBar::SetCaption(const std::string &Value)
{
    if (Value == Caption())
        return;
    SetText(Value);
    Invalidate();
}

void TOXCustomProgressBar::SetAlignment(TAlignment Value)
{
    if (Value == FAlignment)
        return;
    FAlignment = Value;
    Invalidate();
}

void TOXCustomProgressBar::SetMargin(int Value)
{
    if (Value == FMargin)
        return;
    FMargin = Value;
    Invalidate();
}

void TOXCustomProgressBar::SetScroll(bool Value)
{
    if (Value == FScroll)
        return;
    FScroll = Value;
    if (Value)
        StartScroll();
    else
        StopScroll();
    Invalidate();
}

void TOXCustomProgressBar::SetScrollInterval(int Value)
{
    if (Value == FScrollInterval)
        return;
    FScrollInterval = Value;
    // The interval is handed over when the timer is built, so a running scroll is restarted;
    // otherwise the new value waits for StartScroll.
    if (FScroll) {
        StopScroll();
        StartScroll();
    }
    Invalidate();
}

void TOXCustomProgressBar::StartScroll()
{
    // At design time Scroll can be true while no timer exists and Scrolling stays false.
    if (HasState(csDesigning))
        return;
    FTimer.reset();
    FTimer = std::make_unique<TTimer>(nullptr);
    FTimer->SetInterval(win::UINT(FScrollInterval < 0 ? 0 : FScrollInterval));
    FTimer->SetOnTimer([this](TObject *S) { ScrollTick(S); });
    FTimer->SetEnabled(true);
}

void TOXCustomProgressBar::StopScroll()
{
    // FScrollPos is kept, so a later start carries on from where the segment stopped.
    FTimer.reset();
    Invalidate();
}

void TOXCustomProgressBar::ScrollTick(TObject *)
{
    // With a range of 0..10 the first tick goes from -1 to 0 and then to 1; after 10 the next tick
    // gives 11, which wraps to 0.
    if (FScrollPos < 0)
        FScrollPos = FMin;
    ++FScrollPos;
    if (FScrollPos > FMax)
        FScrollPos = FMin;
    Invalidate();
}

void TOXCustomProgressBar::Paint()
{
    if (HasState(csDesigning)) {
        DrawDesignFrame(this);
        return;
    }
    TCanvas *c = Canvas();
    const int w = Width(), h = Height();
    PaintSkinImage(this, FSkinCacher->BarImage());

    const int half = FSkinCacher->SelBarWidth() / 2;
    const TColor selColor = FSkinCacher->SelBarColor();
    const int ml = FSkinCacher->Margins[0], mt = FSkinCacher->Margins[1];
    const int mr = FSkinCacher->Margins[2], mb = FSkinCacher->Margins[3];
    // An empty range would divide by zero below, so it gets no bar, but the caption is still
    // drawn.
    if (FMax - FMin > 0) {
        // FPosition can lie outside a range changed after it was set, and FScrollPos may still be
        // -1.
        const int v = ClampValue(FScroll ? FScrollPos : FPosition, FMin, FMax);
        const int inner = w - ml - mr;
        if (inner > 0) {
            // With inner 100, range 0..10 and v 3, p is 30. A scrolling segment with half 10 then
            // covers 20..40; at p 0 the clamps cut it to 0..10.
            const int p = int(double(inner) / double(FMax - FMin) * double(v - FMin));
            TRect r;
            if (FScroll)
                r = TRect(ClampValue(p - half, 0, inner) + ml, mt, ClampValue(p + half, 0, inner) + ml, h - mb);
            else
                r = TRect(ml, mt, ClampValue(p, 0, inner) + ml, h - mb);
            if (r.Left < r.Right && r.Top < r.Bottom) {
                // The plain colour goes down first, so a skin without a selection image still
                // shows a filled bar.
                c->Brush()->SetStyle(bsSolid);
                c->Brush()->SetColor(selColor);
                c->FillRect(r);
                const TSkinImageElement &sel = FSkinCacher->SelBarImage();
                if (!IsGraphicEmpty(sel.Graphic))
                    DrawImageElement(c, r, sel);
            }
        }
    }

    c->Font()->Assign(Font());
    c->Font()->SetColor(FSkinCacher->CaptionColor());
    // A clear brush keeps the text from painting a box over the bar.
    c->Brush()->SetStyle(bsClear);
    const std::string &text = Caption();
    const int tw = c->TextWidth(text), th = c->TextHeight(text);
    int x = ml + FMargin;
    if (FAlignment == taRightJustify)
        x = w - mr - FMargin - tw;
    else if (FAlignment == taCenter)
        x = (w - ml - mr - tw) / 2;
    c->TextOut(x, (h - th) / 2, text);
}

} // namespace ox
