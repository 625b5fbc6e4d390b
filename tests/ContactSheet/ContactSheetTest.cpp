// The default skin's contact sheet: loads the DefaultSkin.skn that the build
// packed, lays every registered section out on one form, compares each band
// with its golden image (test font) and writes the whole sheet as PNG files,
// once with the test font and once with the real fonts.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "ContactSheet.h"
#include "FakeClock.h"
#include "GoldenImage.h"
#include "UiReset.h"
#include "OXSkinMgr.h"
#include "SkinPalette.h"
#include "vcl/Forms.h"
#include "vcl/SysUtils.h"
#include "vcl/TestFont.h"
#include "win/WinPresenter.h"
#include "win/WinScreen.h"

using namespace vcl;

namespace {

constexpr int Margin = 8;
// Used both for the band's title strip and as the top of the body inside the band, so the two stay
// in step.
constexpr int TitleHeight = 20;

// One section: its name over its body.
class TSheetBand : public TCustomControl
{
public:
    using TCustomControl::TCustomControl;
    VCL_CLASS(TSheetBand)

protected:
    void Paint() override
    {
        TCanvas *c = Canvas();
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(art::PaletteRgb("Window"));
        c->FillRect(TRect(0, 0, Width(), Height()));
        c->Pen()->SetColor(art::PaletteRgb("BorderLight"));
        // Runs at y = 17, inside the title strip, so the body that starts at 20 does not cover it.
        c->MoveTo(0, TitleHeight - 3);
        c->LineTo(Width(), TitleHeight - 3);
        c->Brush()->SetStyle(bsClear);
        c->Font()->Assign(Font());
        c->Font()->SetStyle(TFontStyles{fsBold});
        c->Font()->SetColor(art::PaletteRgb("TextMuted"));
        c->TextOut(0, 2, Caption());
    }
};

// The parent handed to a section's callbacks. It fills itself with its Color, which sections read
// back to match their own backgrounds.
class TSheetBody : public TCustomControl
{
public:
    explicit TSheetBody(TComponent *AOwner) : TCustomControl(AOwner) { ControlStyle |= csAcceptsControls; }
    VCL_CLASS(TSheetBody)

protected:
    void Paint() override
    {
        Canvas()->Brush()->SetStyle(bsSolid);
        Canvas()->Brush()->SetColor(Color());
        Canvas()->FillRect(TRect(0, 0, Width(), Height()));
    }
};

// Form owns the bands, so the band pointers are valid only while Form lives. Each section is held
// as a copy beside its band.
struct TSheet
{
    std::unique_ptr<TForm> Form;
    std::vector<std::pair<sheet::TSection, TSheetBand *>> Bands;
};

class ContactSheet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kit::ResetUiThread();
        // A fatal failure here leaves SetUp before the skin is activated, and GoogleTest then
        // skips the test body.
        ASSERT_TRUE(std::filesystem::exists(GH_DEFAULT_SKIN)) << "the build makes " << GH_DEFAULT_SKIN;
        Mgr.SetFileName(GH_DEFAULT_SKIN);
        Mgr.SetActive(true);
    }
    void TearDown() override
    {
        // The test's local TSheet is already freed at this point, while Mgr and Clock, being
        // fixture members, are destroyed only after this method.
        win::ResetThreadWindows();
        Application->Reset();
        // Takes back the tall screen that Build installed, so it does not reach the next test.
        win::ResetScreenModel();
    }

    // Works in a fixed order: find the width, stack and build the bands, set the height, install
    // the screen, show the form, then run the AfterShow callbacks. The skin must be active before
    // the call, which SetUp sees to.
    TSheet Build()
    {
        TSheet s;
        s.Form.reset(CreateForm<TForm>(nullptr));
        s.Form->SetBorderStyle(bsNone);
        s.Form->SetColor(art::PaletteRgb("Window"));
        s.Form->Font()->SetName("宋体");
        s.Form->Font()->SetSize(9);
        // The width needs a pass of its own because each band spans the widest section; 240 is the
        // least it can be.
        int width = 240, y = Margin;
        for (const sheet::TSection &sec : sheet::Sections())
            width = std::max(width, sec.Width);
        // The height of 100 is provisional, until the bands have been stacked.
        s.Form->SetBounds(0, 0, width + 2 * Margin, 100);
        for (const sheet::TSection &sec : sheet::Sections()) {
            auto *band = new TSheetBand(s.Form.get());
            band->SetCaption(sec.Name);
            band->SetBounds(Margin, y, width, TitleHeight + sec.Height);
            band->SetParent(s.Form.get());
            auto *body = new TSheetBody(band);
            body->SetColor(art::PaletteRgb("Window"));
            body->SetBounds(0, TitleHeight, sec.Width, sec.Height);
            body->SetParent(band);
            if (sec.Build)
                sec.Build(body);
            s.Bands.emplace_back(sec, band);
            // A section 176 high whose band starts at 8 puts the next band at 8 + 20 + 176 + 8 =
            // 212.
            y += TitleHeight + sec.Height + Margin;
        }
        // y already includes the margin below the last band.
        s.Form->SetHeight(y);
        // The sheet is taller than a usual screen: a screen that holds it
        // whole keeps popups where their band opens them, instead of flipping
        // them at the screen's edge, whatever bands come before.
        const win::RECT whole{0, 0, std::max(1024, s.Form->Width()), std::max(768, y)};
        win::SetScreenModel({win::TMonitorInfo{whole, whole, true}});
        s.Form->Show();
        // These callbacks need a visible form, for example to set the focus or to open popups over
        // the painted sheet. The body is the band's first child.
        for (auto &[sec, band] : s.Bands)
            if (sec.AfterShow)
                sec.AfterShow(static_cast<TWinControl *>(band->Controls(0)));
        // Paints what the callbacks have invalidated, so that captures show the final state.
        s.Form->Update();
        return s;
    }

    ox::TOXSkinMgr Mgr{nullptr};
    kit::FakeClock Clock{50000};
};

} // namespace

TEST_F(ContactSheet, EveryBandMatchesItsGolden)
{
    // Declared before the sheet, so the test font is in force while the sheet is built, painted
    // and captured.
    TTestFontScope font;
    TSheet s = Build();
    ASSERT_FALSE(s.Bands.empty()) << "no section registered";
    win::TSurface img;
    // Bands are captured one by one, so a section that changes its height does not disturb the
    // goldens of the others. A mismatch is not fatal: the remaining bands are still compared and
    // the whole sheet is still written.
    for (auto &[sec, band] : s.Bands) {
        ASSERT_TRUE(win::CaptureWindow(band->Handle(), img));
        EXPECT_TRUE(kit::GoldenMatch(img, "contact_sheet_" + LowerCase(sec.Name))) << sec.Name;
    }
    ASSERT_TRUE(win::CaptureWindow(s.Form->Handle(), img));
    EXPECT_TRUE(kit::WritePng(sheet::ContactSheetOutDir() + "/DefaultSkin-testfont.png", img));
}

// Compares no pixels with a golden; it only checks that the file reads back at the form's size.
TEST_F(ContactSheet, WrittenWithTheRealFonts)
{
    TSheet s = Build();
    win::TSurface img;
    ASSERT_TRUE(win::CaptureWindow(s.Form->Handle(), img));
    const std::string file = sheet::ContactSheetOutDir() + "/DefaultSkin.png";
    ASSERT_TRUE(kit::WritePng(file, img));
    win::TSurface back;
    ASSERT_TRUE(kit::ReadPng(file, back));
    EXPECT_EQ(back.Width(), s.Form->Width());
    EXPECT_EQ(back.Height(), s.Form->Height());
}
