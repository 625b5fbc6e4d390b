// Fixture of the window-system tests: a logging window class, message
// names, and a pump that runs the thread's queue until it is empty.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "win/WinPresenter.h"
#include "win/WinUser.h"

namespace wtest {

std::string MsgName(win::UINT Msg);

class WinFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A window of the logging class; Tag names it in the log.
    win::HWND Make(const std::string &Tag, win::DWORD Style, int X, int Y, int W, int H, win::HWND Parent = nullptr,
                   win::DWORD ExStyle = 0, const char *Class = "WTestLog");
    // Runs every message in the queue (and the paints and due timers).
    void Pump(int Limit = 10000);
    // The log entries "Tag:WM_NAME" of the messages named in Filter (all when empty).
    std::vector<std::string> Take(const std::vector<std::string> &Filter = {});

    // Per-window handler run before the default (return true = handled, result in R).
    std::map<win::HWND, std::function<bool(win::UINT, win::WPARAM, win::LPARAM, win::LRESULT &)>> Handlers;
    std::map<win::HWND, std::string> Tags;
    std::vector<std::string> Log;
    kit::FakeClock Clock{100000};
    std::string *PendingTag = nullptr;
    static WinFixture *Current;
    static win::LRESULT Proc(win::HWND Wnd, win::UINT Msg, win::WPARAM W, win::LPARAM L);
};

} // namespace wtest
