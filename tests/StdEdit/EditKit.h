// Fixture of the edit tests: a parent window that logs the WM_COMMAND
// notifications of its children, "Edit" children made on it, the test font,
// the fake clock and an empty clipboard for every test.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "vcl/TestFont.h"
#include "win/WinClipboard.h"
#include "win/WinEdit.h"
#include "win/WinPresenter.h"
#include "win/WinUser.h"

namespace etest {

class EditFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The parent (a visible, active top-level window at 100,100 of 300x200)
    // and an edit child of it at 10,10, focused.
    win::HWND MakeEdit(win::DWORD Style, const std::string &Text = "", int W = 120, int H = 20, win::DWORD ExStyle = 0);
    void Pump();
    std::string Text(win::HWND Edit = nullptr);
    std::pair<int, int> Sel(win::HWND Edit = nullptr);
    // Notification codes the parent received since the last call.
    std::vector<win::WORD> TakeNotes();
    // Screen point of a client point of the edit.
    win::POINT At(int X, int Y, win::HWND Edit = nullptr);

    win::HWND Parent = nullptr;
    win::HWND Edit = nullptr;
    vcl::TTestFontScope Font;
    kit::FakeClock Clock{200000};

public:
    static std::vector<win::WORD> Notes;
};

// Bytes as the tests write them: GBK literals.
inline std::string Gbk(const char *S)
{
    return S;
}

} // namespace etest
