/*
 * Counts a number up or down by one per timer firing and paints it as a row of digit pictures.
 * StartCount sets the values and enables the timer, whose handler calls Step until the target has
 * been shown for one period; Stop then disables the timer, clears the count and reports through
 * OnFinish. CreateTimer has to come first, since StartCount refuses to work without a timer.
 */
#include "ZRCTimerNumber.h"

#include <algorithm>
#include <cstdio>

using namespace vcl;

std::vector<int> TimerNumberDigits(int32_t Value, int32_t DigitCount)
{
    char text[32];
    // At least one digit is asked for because a precision of 0 prints nothing for the value 0.
    // With a DigitCount of 3, 7 becomes 007 and 1234 stays 1234.
    const int precision = std::clamp<int32_t>(DigitCount, 1, TTemplateTimerNumber::MaxDigitCount);
    std::snprintf(text, sizeof text, "%.*d", precision, int(Value));
    std::vector<int> digits;
    for (const char *c = text; *c; ++c)
        if (*c >= '0' && *c <= '9')
            digits.push_back(*c - '0');
    return digits;
}

TTemplateTimerNumber::TTemplateTimerNumber(TComponent *AOwner) : TGraphicControl(AOwner)
{
    SetVisible(false);
}

TTemplateTimerNumber::~TTemplateTimerNumber()
{
    // The timer's handler holds a pointer to this control, so the timer goes before the other
    // members.
    FTimer.reset();
}

void TTemplateTimerNumber::CreateTimer(TPluginThreadTimerMgr *Manager)
{
    if (FTimer)
        return;
    FTimer = std::make_unique<TPluginThreadTimer>(Manager);
    FTimer->SetInterval(StepInterval);
    FTimer->SetOnTimer([this](TObject *) { Step(); });
}

void TTemplateTimerNumber::SetPictures(std::shared_ptr<TGraphic> Background,
                                       const std::array<std::shared_ptr<TGraphic>, 10> &Digits)
{
    FBackground = std::move(Background);
    FDigits = Digits;
    ResizeAndRepaint();
}

void TTemplateTimerNumber::SetLayout(int32_t DigitLeft, int32_t DigitTop, int32_t DigitWidth, int32_t DigitHeight,
                                     int32_t DigitCount, int32_t DigitGap)
{
    FDigitLeft = DigitLeft;
    FDigitTop = DigitTop;
    FDigitWidth = DigitWidth;
    FDigitHeight = DigitHeight;
    FDigitCount = DigitCount;
    FDigitGap = DigitGap;
    ResizeAndRepaint();
}

bool TTemplateTimerNumber::Counting() const
{
    return FTimer && FTimer->Enabled();
}

bool TTemplateTimerNumber::StartCount(int32_t FromValue, int32_t ToValue, int32_t CountTag)
{
    // A negative value has no digit pictures: refused rather than drawn wrong.
    if (!FTimer || FromValue < 0 || ToValue < 0 || FromValue == ToValue)
        return false;
    // With the same tag and a current value of 55, a FromValue of 56 lets the count go on (56 - 55
    // = 1), while 57 starts it afresh.
    if (Counting() && FCountTag == CountTag && int64_t(FromValue) - FCurrentValue < 2) {
        ResizeAndRepaint();
        return true;
    }
    FFromValue = FromValue;
    FCurrentValue = FromValue;
    FToValue = ToValue;
    FCountTag = CountTag;
    // On a timer already running this changes nothing, so a restarted count takes its first step
    // when the current period ends.
    FTimer->SetEnabled(true);
    ResizeAndRepaint();
    return true;
}

void TTemplateTimerNumber::ResetCount()
{
    FFromValue = 0;
    FToValue = 0;
    FCurrentValue = 0;
    FCountTag = -1;
}

void TTemplateTimerNumber::Stop(bool Notify)
{
    if (!Counting())
        return;
    FTimer->SetEnabled(false);
    ResetCount();
    ResizeAndRepaint();
    // last: the handler may free this control
    if (Notify && OnFinish)
        OnFinish(this);
}

// Counting from 3 to 0, three steps show 2, 1 and 0; the fourth finds the target reached and ends
// the count.
void TTemplateTimerNumber::Step()
{
    if (FCurrentValue < FToValue) {
        ++FCurrentValue;
    } else if (FCurrentValue > FToValue) {
        --FCurrentValue;
    } else {
        Stop(true);
        return;
    }
    ResizeAndRepaint();
}

void TTemplateTimerNumber::ResizeAndRepaint()
{
    SetBounds(Left(), Top(), FBackground ? FBackground->Width() : 0, FBackground ? FBackground->Height() : 0);
    Invalidate();
}

void TTemplateTimerNumber::Paint()
{
    if (!Visible() || Width() <= 0 || Height() <= 0 || !FBackground)
        return;
    Canvas()->Draw(0, 0, FBackground.get());
    int x = FDigitLeft;
    for (int digit : TimerNumberDigits(FCurrentValue, FDigitCount)) {
        if (TGraphic *g = FDigits[size_t(digit)].get())
            Canvas()->Draw(x, FDigitTop, g);
        // The position moves on even when a digit has no picture, so the others keep their places.
        x += FDigitWidth + FDigitGap;
    }
}
