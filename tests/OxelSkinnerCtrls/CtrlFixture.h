// The fixture of the simple skinned controls' tests: a skin with every
// System.Control colour (distinct values, so a test sees which one was
// used), a borderless form on the headless screen and a message pump.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "GoldenImage.h"
#include "OXSkinMgr.h"
#include "SkinWriter.h"
#include "TestUtil.h"
#include "UiReset.h"
#include "vcl/Forms.h"
#include "vcl/TestFont.h"
#include "win/WinPresenter.h"

namespace ctrlfix {

// TColor holds blue, green and red from high to low: A0, 80, 70 is red 112, green 128, blue 160.
// The values must match the attributes in ControlSkinXml, where they appear as decimal red, green,
// blue.
constexpr vcl::TColor SkinBorder = 0x00A08070;      // 112,128,160
constexpr vcl::TColor SkinDisable = 0x00E0E0E0;     // 224,224,224
constexpr vcl::TColor SkinReadOnly = 0x00E8F4F4;    // 244,244,232
constexpr vcl::TColor SkinArrow = 0x00504030;       // 48,64,80
constexpr vcl::TColor SkinButton = 0x00F0E8E0;      // 224,232,240
constexpr vcl::TColor SkinMark = 0x00D07020;        // 32,112,208
// One step off pure white in red, so it cannot be mistaken for white.
constexpr vcl::TColor SkinMarkBack = 0x00FFFFFE;    // 254,255,255
constexpr vcl::TColor SkinGroupBorder = 0x00C8C0B8; // 184,192,200

inline std::string ControlSkinXml()
{
    return R"(<?xml version="1.0"?>
<Skin><System><Control ControlBorderColor="112,128,160" ControlDisableColor="224,224,224"
  ControlReadOnlyColor="244,244,232" ComboBoxArrowColor="48,64,80" ComboBoxButtonColor="224,232,240"
  CheckRadioMarkColor="32,112,208" CheckRadioMarkBackColor="254,255,255" GroupBoxBorderColor="184,192,200"/>
</System></Skin>)";
}

class ControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kit::ResetUiThread();
        kit::SkinWriter w;
        w.SetDescription(ControlSkinXml());
        SkinPath = Dir.File("Controls.skn");
        w.SaveToFile(SkinPath);
        Mgr.SetFileName(SkinPath);
        // The skin is active before the form exists, so the controls a test places find it from
        // the start.
        Mgr.SetActive(true);
        Form.reset(vcl::CreateForm<vcl::TForm>(nullptr));
        Form->SetBorderStyle(vcl::bsNone);
        Form->SetColor(vcl::clBtnFace);
        Form->SetBounds(100, 100, 300, 200);
    }
    void TearDown() override
    {
        // The form goes first, taking the controls from Place with it, before the thread's windows
        // are reset.
        Form.reset();
        win::ResetThreadWindows();
        vcl::Application->Reset();
    }
    template <class T> T *Place(int X, int Y, int W, int H)
    {
        auto *c = new T(Form.get());
        c->SetBounds(X, Y, W, H);
        c->SetParent(Form.get());
        return c;
    }
    void Pump()
    {
        // The bound ends the loop even if handling messages keeps producing new ones.
        win::MSG m;
        for (int i = 0; i < 10000 && vcl::Application->ProcessMessage(m); ++i) {
        }
    }
    // The pixel of a window as the screen shows it.
    static vcl::TColor PixelOf(vcl::TWinControl *C, int X, int Y)
    {
        // clNone reports a failed capture or a point beyond the right or bottom edge; X and Y must
        // not be negative.
        win::TSurface s;
        if (!win::CaptureWindow(C->Handle(), s) || X >= s.Width() || Y >= s.Height())
            return vcl::clNone;
        return win::PixelToColor(s.Row(Y)[X]);
    }

    // Members are destroyed in reverse order, so the font, clock and skin directory outlive the
    // manager and the form.
    vcl::TTestFontScope Font;
    kit::FakeClock Clock{50000};
    kit::TempDir Dir;
    std::string SkinPath;
    ox::TOXSkinMgr Mgr{nullptr};
    std::unique_ptr<vcl::TForm> Form;
};

} // namespace ctrlfix
