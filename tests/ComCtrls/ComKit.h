// Fixture of the tree and list view tests: a form on the headless
// presenter with the deterministic test font, a pump, synthetic input at
// client points of a control, and a small image list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "GoldenImage.h"
#include "vcl/ComCtrls.h"
#include "vcl/TestFont.h"
#include "win/WinPresenter.h"

namespace comtest {

class ComFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    vcl::TForm *NewForm(int W = 300, int H = 200);
    // Runs the queue dry, with the idle step.
    void Pump();
    // Synthetic input at a client point of a control.
    void Click(vcl::TControl *C, int X, int Y, int Button = win::MB_LEFT);
    void DoubleClick(vcl::TControl *C, int X, int Y);
    void MoveTo(vcl::TControl *C, int X, int Y);
    void Key(int Vk, bool Shift = false, bool Ctrl = false);
    // The window's pixels after painting what is pending.
    win::TSurface Shot(vcl::TWinControl *C);
    // An image list of 8 x 8 images: 0 red, 1 green, 2 blue squares on a
    // transparent border, 3 a white-and-black checker.
    vcl::TImageList *Images(vcl::TComponent *Owner);

    std::vector<std::unique_ptr<vcl::TForm>> Forms;
    kit::FakeClock Clock{70000};
    vcl::TTestFontScope TestFont;
};

} // namespace comtest
