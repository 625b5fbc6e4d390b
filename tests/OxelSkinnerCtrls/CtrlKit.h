// Fixture of the skinned-control tests: the form-test fixture with a skin
// manager loaded with a small skin whose pictures are drawn here, so every
// frame, cell and piece has a colour of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "OXSkinMgr.h"
#include "StdKit.h"
#include "TestUtil.h"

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

// The fixture of the form tests (StdKit.h) with the test skin loaded, forms
// in a colour of their own, and pointer steps that pump after each move.
class CtrlFixture : public stdtest::StdFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    vcl::TForm *NewForm(int W = 240, int H = 160);
    // Moves the pointer there (pumping after the move).
    void MoveTo(vcl::TControl *Control, int X, int Y);
    void Press(vcl::TControl *Control, int X, int Y);
    void Release(vcl::TControl *Control, int X, int Y);
    void Click(vcl::TControl *Control, int X, int Y);
    // Loads another skin description (the same pictures).
    void LoadSkin(const std::string &Xml);

    kit::TempDir Dir;
    std::unique_ptr<ox::TOXSkinMgr> Mgr;
};

// The description of the test skin.
const std::string &TestSkinXml();

} // namespace ctrltest
