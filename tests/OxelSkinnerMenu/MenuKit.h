// Fixture of the skinned menu tests: a skin with known menu values, one
// monitor of 640 x 480 (work area 640 x 440), the test font, the fake clock,
// and a script runner that drives a tracking loop from its idle step.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "OXMenu.h"
#include "SkinWriter.h"
#include "TestUtil.h"
#include "vcl/Forms.h"
#include "vcl/TestFont.h"
#include "win/WinGdi.h"

namespace mtest {

// The description of a skin with every menu key; Style "Classical" or
// "BlurGlass". Overrides replace values by key ("MenuItemHeight",
// "Classical.MenuPopupIconBarBackColor"...); the value "<missing>" leaves
// the key out.
std::string MenuSkinXml(const std::string &Style, bool Shadow,
                        const std::map<std::string, std::string> &Overrides = {});

// Runs Fn and expects the menu module's assertion failure at Line.
void ExpectMenuAssertion(const std::function<void()> &Fn, int Line);

class MenuFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes and loads a skin (replacing the one loaded).
    void LoadSkin(const std::string &Style, bool Shadow = false,
                  const std::map<std::string, std::string> &Overrides = {});
    void LoadSkinXml(const std::string &Xml);

    // A visible owner form at (300, 20), 300 x 200, with the focus.
    vcl::TForm *OwnerForm();

    // An item of Items with the caption, named Name (no name when empty),
    // whose click appends Name to Log (no click handler when Clickable is
    // false).
    ox::TOXMenuItemObject *AddItem(ox::TOXMenuItemObjects *Items, const std::string &Caption,
                                   const std::string &Name = std::string(), bool Clickable = true);
    // The standard menu of the tracking tests:
    //   &Alpha | &Beta > (B&1 | B&2 > (&Deep)) | - | &Gamma (disabled) | &5 Five | &Delta
    ox::TOXPopupMenu *StandardMenu();

    // One step of a script: runs at an idle step of the tracking loop, when
    // the queue is empty, so each step's input is handled before the next.
    using Step = std::function<void()>;
    // Pops the menu up at (X, Y) and runs the steps. A loop still running
    // 20 idle steps after the last step fails the test and is ended.
    void RunPopup(ox::TOXPopupMenu *Menu, int X, int Y, std::vector<Step> Steps, uint8_t Alignment = 0);

    // Steps.
    Step Key(int Vk);
    Step Hover(const std::string &Name);
    Step Press(const std::string &Name);
    Step PressAt(int X, int Y, int Button = win::MB_LEFT);
    Step Tick(win::DWORD Ms);
    Step Depth(int Count);

    // The menu item control showing the object named Name in the tracking
    // (nullptr when none is shown).
    ox::TOXMenuItem *ItemNamed(const std::string &Name);
    // Number of bars open in the tracking (0 when none).
    int OpenDepth();

    vcl::TTestFontScope TestFont;
    kit::FakeClock Clock{100000};
    kit::TempDir Dir;
    std::unique_ptr<ox::TOXSkinMgr> Mgr;
    std::unique_ptr<vcl::TForm> Form;
    std::unique_ptr<ox::TOXPopupMenu> Menu;
    std::vector<std::string> Log;
    // Set by every click handler: whether a tracking or an open popup
    // existed when it ran.
    bool ClickedDuringTracking = false;
    int SkinCount = 0;
};

} // namespace mtest
