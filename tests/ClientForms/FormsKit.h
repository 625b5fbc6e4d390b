// Fixture of the client's form tests: the form fixture of the control tests
// (fresh window system, test font, fake clock, pump) with a small skin of
// solid pieces loaded: the frames "System.Window", "System.Window_Dialog"
// and "System.Window_Login" (24-pixel title bar, 3-pixel sides, each in a
// colour of its own) and the push button "System.Button".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "OXSkinMgr.h"
#include "PostedCalls.h"
#include "StdKit.h"
#include "TestUtil.h"
#include "vcl/Forms.h"

namespace formstest {

// Colours of the test skin's frames (title bars) and backgrounds.
constexpr vcl::TColor WindowTitle = 0x00905020;
constexpr vcl::TColor DialogTitle = 0x00308040;
constexpr vcl::TColor LoginTitle = 0x00203090;
constexpr vcl::TColor Background = 0x00E8F0F0;

class FormsFixture : public stdtest::StdFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The top-level form of class T that is showing now (the last one).
    template <class T> T *Showing()
    {
        for (int i = vcl::Screen->FormCount() - 1; i >= 0; --i)
            if (auto *f = dynamic_cast<T *>(vcl::Screen->Forms(i)); f && f->Visible())
                return f;
        return nullptr;
    }
    // Runs Step on every idle turn of the modal loop that Run starts (at
    // most Limit turns; then the application is told to end so the loop
    // stops) and returns what Run returned.
    int WhileIdle(const std::function<int()> &Run, const std::function<void()> &Step, int Limit = 200);

    kit::TempDir Dir;
    std::unique_ptr<ox::TOXSkinMgr> Mgr;
    kit::PostedCalls Posted;
};

} // namespace formstest
