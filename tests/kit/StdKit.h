// Fixture of the tests of controls on forms: a fresh window system and
// application per test, the deterministic test font, a pump that runs the
// queue dry through the application, and forms without a frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "GoldenImage.h"
#include "vcl/Forms.h"
#include "vcl/TestFont.h"
#include "win/WinPresenter.h"

namespace stdtest {

class StdFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    vcl::TForm *NewForm(int W = 240, int H = 160);
    // Runs the queue dry, with the idle step.
    void Pump();
    // The form's pixels (after painting everything due).
    win::TSurface Shot(vcl::TForm *Form);
    // A screen point of a control's client point.
    win::POINT At(vcl::TControl *Control, int X, int Y);
    void Click(vcl::TControl *Control, int X, int Y);
    void Key(int Vk);
    void KeyWith(int Vk, bool Shift, bool Ctrl, bool Alt);

    std::vector<std::unique_ptr<vcl::TForm>> Forms;
    kit::FakeClock Clock{70000};
    vcl::TTestFontScope Font;
    std::vector<std::string> Log;
};

} // namespace stdtest
