// A windowless control that shows a number drawn with digit pictures over a
// background picture and counts it one step a second towards a target on
// the animation timer thread; when it has reached the target, the next step
// ends the count (OnFinish).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZRCSynThreadTimer.h"
#include "vcl/Controls.h"

// The digits Value shows with at least DigitCount digits (zero-padded), as
// the digit pictures' indexes from left to right. Characters that are not
// digits (a minus sign) have no picture and are left out.
std::vector<int> TimerNumberDigits(int32_t Value, int32_t DigitCount);

class TTemplateTimerNumber : public vcl::TGraphicControl
{
public:
    static constexpr win::DWORD StepInterval = 1000;
    // The zero-padding a layout may ask for (at least one digit shows; more
    // padding than this draws no further zeros).
    static constexpr int32_t MaxDigitCount = 10;

    explicit TTemplateTimerNumber(vcl::TComponent *AOwner);
    ~TTemplateTimerNumber() override;
    VCL_CLASS(TTemplateTimerNumber)

    // Makes the timer (disabled, one step a second) once.
    void CreateTimer(TPluginThreadTimerMgr *Manager);
    TPluginThreadTimer *Timer() const { return FTimer.get(); }

    // The background and the digits 0 to 9 (shared: the caller may drop its
    // references), then resizes.
    void SetPictures(std::shared_ptr<vcl::TGraphic> Background,
                     const std::array<std::shared_ptr<vcl::TGraphic>, 10> &Digits);
    void SetLayout(int32_t DigitLeft, int32_t DigitTop, int32_t DigitWidth, int32_t DigitHeight, int32_t DigitCount,
                   int32_t DigitGap);

    // Counts from FromValue to ToValue: False when they are equal, when
    // either is negative, or without a timer. A running count of the same
    // tag goes on when FromValue is less than two above its current value.
    bool StartCount(int32_t FromValue, int32_t ToValue, int32_t CountTag);
    // While counting: stops, resets the count, then OnFinish when Notify.
    void Stop(bool Notify);
    bool Counting() const;

    // One step of the count.
    void Step();

    int32_t CountTag() const { return FCountTag; }
    int32_t FromValue() const { return FFromValue; }
    int32_t ToValue() const { return FToValue; }
    int32_t CurrentValue() const { return FCurrentValue; }

    vcl::TNotifyEvent OnFinish;

protected:
    void Paint() override;

private:
    void ResetCount();
    void ResizeAndRepaint();

    std::unique_ptr<TPluginThreadTimer> FTimer;
    int32_t FCountTag = -1;
    int32_t FFromValue = 0;
    int32_t FToValue = 0;
    int32_t FCurrentValue = 0;
    std::shared_ptr<vcl::TGraphic> FBackground;
    std::array<std::shared_ptr<vcl::TGraphic>, 10> FDigits;
    int32_t FDigitLeft = 0;
    int32_t FDigitTop = 0;
    int32_t FDigitWidth = 0;
    int32_t FDigitHeight = 0;
    int32_t FDigitCount = 0;
    int32_t FDigitGap = 0;
};
