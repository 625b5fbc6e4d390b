// Fixture of the on-screen presenter tests: an X server of the test's own
// (Xvfb on a free display, with or without the openbox window manager, and
// the process's private session bus), the presenter started on it, a second
// X client for reading pixels back and sending synthetic input (XTest), and
// a message pump bounded in time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "win/WinGdi.h"
#include "win/WinPresenterSdl.h"
#include "win/WinUser.h"

#include <X11/Xlib.h>

namespace stest {

class TXServer
{
public:
    TXServer() = default;
    TXServer(const TXServer &) = delete;
    TXServer &operator=(const TXServer &) = delete;
    ~TXServer();
    // Starts Xvfb (1280 x 1024, 24 bits, black root) and, when asked, a
    // window manager; DISPLAY names the new server afterwards.
    bool Start(bool WithWm, std::string *Error);
    void Stop();
    // The test's own connection to the server (another client than ours).
    Display *Client() const { return FClient; }

private:
    int FXvfb = -1;
    int FWm = -1;
    Display *FClient = nullptr;
};

// The last X error the test's own connection met since the last call (0:
// none), after the server has answered everything sent.
int TakeClientError(Display *Dpy);

// Whether a program is found on PATH.
bool HasProgram(const char *Name);
// Starts a program (argument vector) with standard output and error thrown
// away; the pid, or -1.
int Spawn(const std::vector<std::string> &Argv);
// Ends a started program: SIGTERM, a bounded wait, then SIGKILL.
void EndProcess(int Pid);

// Runs the calling thread's messages until Condition holds or TimeoutMs of
// real time have passed (a thread timer keeps the wait from sleeping past
// the bound). Returns Condition() at the end.
bool PumpUntil(const std::function<bool()> &Condition, int TimeoutMs = 20000);

// The root window's pixels under R, as BGRA with alpha 255.
bool ReadScreen(Display *Dpy, const win::RECT &R, win::TSurface &Out);
// Pixels of the screen read back that differ from our composition inside R
// (-1 when they cannot be read).
int Mismatches(Display *Dpy, const win::RECT &R);
// A window's place on the screen as the X server has it.
bool XWindowRect(Display *Dpy, unsigned long Xid, win::RECT &Out);

// Synthetic input through XTest, flushed at once.
void FakeMove(Display *Dpy, int X, int Y);
void FakeButton(Display *Dpy, int Button, bool Down);
// Presses and releases the key that gives Sym (mapped to a spare key code
// first when the keyboard has none); Shift is held for upper-case letters.
void FakeType(Display *Dpy, const std::vector<unsigned long> &Syms);

// The fixture: parameter true runs the tests under a window manager.
class ScreenTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override;
    void TearDown() override;
    Display *X() const { return Server.Client(); }
    // A top-level window of a plain class with a solid background.
    win::HWND MakeForm(const char *Title, win::DWORD Style, int X, int Y, int W, int H, win::COLORREF Color,
                       win::DWORD ExStyle = 0);
    // Pumps until the presenter shows Wnd on the screen.
    bool WaitShown(win::HWND Wnd);

    TXServer Server;
};

} // namespace stest
