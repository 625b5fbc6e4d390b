/*
 * Resets the window system and the application around each test, and turns simulated input into
 * handled messages. Click, Key and KeyWith pump after their input, so a test can check the outcome
 * as soon as they return.
 */
#include "StdKit.h"

using namespace vcl;
using namespace win;

namespace stdtest {

void StdFixture::SetUp()
{
    ResetThreadWindows();
    SetInputThread(GetCurrentThreadId());
    ResetScreenModel();
    ResetSysColors();
    SetCursorPos(1000, 760);
    Application->Initialize();
    Application->Reset();
}

void StdFixture::TearDown()
{
    // The forms go first, while the windows and the application they use are still in place.
    Forms.clear();
    ResetThreadWindows();
    Application->Reset();
}

TForm *StdFixture::NewForm(int W, int H)
{
    auto *f = CreateForm<TForm>(nullptr);
    Forms.emplace_back(f);
    f->SetBorderStyle(bsNone);
    f->SetBounds(100, 100, W, H);
    f->SetColor(clBtnFace);
    return f;
}

void StdFixture::Pump()
{
    MSG m;
    // The bound ends the loop even when handling a message keeps posting another.
    for (int i = 0; i < 10000 && Application->ProcessMessage(m); ++i) {
    }
    Application->DoMouseIdle();
}

TSurface StdFixture::Shot(TForm *Form)
{
    Pump();
    RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    TSurface s;
    CaptureWindow(Form->Handle(), s);
    return s;
}

POINT StdFixture::At(TControl *Control, int X, int Y)
{
    TPoint p = Control->ClientToScreen(TPoint{X, Y});
    return POINT{p.X, p.Y};
}

void StdFixture::Click(TControl *Control, int X, int Y)
{
    POINT p = At(Control, X, Y);
    InputClick(p.x, p.y);
    Pump();
}

void StdFixture::Key(int Vk)
{
    InputKeyPress(Vk);
    Pump();
}

void StdFixture::KeyWith(int Vk, bool Shift, bool Ctrl, bool Alt)
{
    InputShortCut(Vk, Shift, Ctrl, Alt);
    Pump();
}

} // namespace stdtest
