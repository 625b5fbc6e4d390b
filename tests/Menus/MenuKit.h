// Fixture of the menu and dialog tests: a clean window system with the test
// font and the fake clock, a shown form to own menus and receive input, and
// calls that run inside a modal loop (posted before the loop starts, served
// by the loop's own dispatching).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "vcl/Forms.h"
#include "vcl/TestFont.h"
#include "win/WinPresenter.h"
#include "win/WinUser.h"

namespace mtest {

class TOwnerForm : public vcl::TForm
{
public:
    explicit TOwnerForm(vcl::TComponent *Owner) : vcl::TForm(Owner)
    {
        SetBorderStyle(vcl::bsNone);
        SetBounds(100, 100, 400, 300);
    }
    std::vector<win::UINT> Messages; // menu notifications received
    std::vector<win::WPARAM> Commands;
    void WndProc(vcl::TMessage &M) override;
};

class MenuFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs Fn when the next modal loop (or the pump) reaches it.
    void Later(std::function<void()> Fn);
    // Runs every message now in the queue.
    void Pump();
    TOwnerForm *Form = nullptr;
    std::unique_ptr<TOwnerForm> FormHolder;
    kit::FakeClock Clock{50000};
    vcl::TTestFontScope Font;

private:
    std::vector<std::function<void()>> FCalls;
    win::HWND FPoster = nullptr;
};

// The centre of a rectangle (screen).
win::POINT Centre(const win::RECT &R);
void ClickAt(const win::RECT &R, int Button = win::MB_LEFT);
void MoveTo(const win::RECT &R);

} // namespace mtest
