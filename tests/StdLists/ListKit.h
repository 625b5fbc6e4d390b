// Fixture of the standard list and scroll controls' tests: a parent window
// class that logs the notifications its children send (WM_HSCROLL,
// WM_VSCROLL, WM_COMMAND, WM_DRAWITEM, WM_MEASUREITEM), the test font, the
// fake clock and a pump that runs the queue dry.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "vcl/TestFont.h"
#include "win/WinPresenter.h"
#include "win/WinUser.h"

namespace ltest {

struct TNote
{
    win::UINT Msg = 0;
    int Code = 0;     // low word of wParam (scroll request) or high word (WM_COMMAND notification)
    int Pos = 0;      // high word of wParam (scroll position), or the control id of WM_COMMAND
    int TrackPos = 0; // the bar's track position when the request arrived
    win::HWND From = nullptr;
    win::DWORD Time = 0;
};

class ListFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A visible top-level parent of the logging class at (X, Y).
    win::HWND MakeParent(int X = 100, int Y = 100, int W = 300, int H = 220, win::DWORD Style = 0);
    void Pump(int Limit = 10000);
    // Notes of one message kind (all when 0).
    std::vector<TNote> NotesOf(win::UINT Msg = 0) const;
    // Scroll requests of the notes, in order.
    std::vector<int> Codes(win::UINT Msg) const;

    // Runs for each logged notification after it is logged (answers with R).
    std::function<void(const TNote &, win::WPARAM, win::LPARAM)> OnNote;
    // Runs for WM_MEASUREITEM / WM_DRAWITEM.
    std::function<void(win::UINT, win::LPARAM)> OnOwnerDraw;
    // Answers WM_CTLCOLOR* (the context in wParam, the control in lParam).
    std::function<win::LRESULT(win::UINT, win::HDC, win::HWND)> OnCtlColor;
    std::vector<TNote> Notes;
    kit::FakeClock Clock{200000};
    vcl::TTestFontScope Font;
    static ListFixture *Current;
    static win::LRESULT Proc(win::HWND Wnd, win::UINT Msg, win::WPARAM W, win::LPARAM L);
};

} // namespace ltest
