// Fixture of the skinned-control tests: a fresh window system and
// application per test, the deterministic test font, the fake clock, and a
// skin manager loaded with a small skin whose pictures are drawn here, so
// every frame, cell and piece has a colour of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "GoldenImage.h"
#include "OXSkinMgr.h"
#include "TestUtil.h"
#include "vcl/Forms.h"
#include "vcl/TestFont.h"
#include "win/WinPresenter.h"

namespace ctrltest {

// Frame colours of the test pictures: frame (or cell column) i of every
// strip is filled with FrameColor(i), 0-based.
vcl::TColor FrameColor(int Index);
// A strip of Count frames of W x H side by side, each filled with its frame
// colour and ringed by a darker border of width Border; Rows rows of them,
// row r a little lighter. Corner pixels get alpha 0 (PNG) so the parent
// shows through them.
win::TSurface Strip(int Count, int W, int H, int Border = 2, int Rows = 1);
std::string PngOf(const win::TSurface &S);
// A BMP of the surface with its corner pixels in KeyColor.
std::string BmpOf(const win::TSurface &S, vcl::TColor KeyColor);

// The skin every test loads: see CtrlKit.cpp for its keys.
extern const vcl::TColor KeyColor;

class CtrlFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    vcl::TForm *NewForm(int W = 240, int H = 160);
    // Runs the queue dry, with the idle step.
    void Pump();
    // The form's pixels (after painting everything due).
    win::TSurface Shot(vcl::TForm *Form);
    win::POINT At(vcl::TControl *Control, int X, int Y);
    // Moves the pointer there (pumping after the move).
    void MoveTo(vcl::TControl *Control, int X, int Y);
    void Press(vcl::TControl *Control, int X, int Y);
    void Release(vcl::TControl *Control, int X, int Y);
    void Click(vcl::TControl *Control, int X, int Y);
    void Key(int Vk);
    // Loads another skin description (the same pictures).
    void LoadSkin(const std::string &Xml);

    kit::TempDir Dir;
    std::unique_ptr<ox::TOXSkinMgr> Mgr;
    std::vector<std::unique_ptr<vcl::TForm>> Forms;
    kit::FakeClock Clock{90000};
    vcl::TTestFontScope Font;
    std::vector<std::string> Log;
};

// The description of the test skin.
const std::string &TestSkinXml();

} // namespace ctrltest
