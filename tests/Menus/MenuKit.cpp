/*
 * Gives each test a clean window, menu and input state with one shown form, and clears it again
 * afterwards. Deferred calls wait in a queue beside a hidden window, and each posted message
 * releases one of them in the order they were added. Whichever loop dispatches that message runs
 * the call, so a test can act while a menu's modal loop holds its own thread.
 */
#include "MenuKit.h"

#include "vcl/ExtCtrls.h"
#include "win/WinMenu.h"

using namespace vcl;
using namespace win;

namespace mtest {

void TOwnerForm::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
    case WM_INITMENUPOPUP:
        Messages.push_back(M.Msg);
        break;
    case WM_COMMAND:
        Commands.push_back(M.WParam);
        break;
    }
    TForm::WndProc(M);
}

void MenuFixture::SetUp()
{
    ResetThreadWindows();
    ResetMenus();
    SetInputThread(GetCurrentThreadId());
    ResetScreenModel();
    ResetSysColors();
    SetCursorPos(5, 5);
    Application->Initialize();
    Application->Reset();
    FormHolder.reset(CreateForm<TOwnerForm>(nullptr));
    Form = FormHolder.get();
    Form->Show();
    Form->Update();
}

void MenuFixture::TearDown()
{
    if (FPoster)
        DeallocateHWnd(FPoster);
    FormHolder.reset();
    ResetThreadWindows();
    ResetMenus();
    Application->Reset();
}

void MenuFixture::Later(std::function<void()> Fn)
{
    if (!FPoster)
        FPoster = AllocateHWnd([this](TMessage &M) {
            if (M.Msg == WM_USER && !FCalls.empty()) {
                // The call leaves the queue before it runs, because it may itself call Later and
                // so change FCalls underneath.
                auto fn = FCalls.front();
                FCalls.erase(FCalls.begin());
                fn();
            }
        });
    FCalls.push_back(std::move(Fn));
    PostMessageA(FPoster, WM_USER, 0, 0);
}

void MenuFixture::Pump()
{
    Application->ProcessMessages();
}

POINT Centre(const RECT &R)
{
    return POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
}

void ClickAt(const RECT &R, int Button)
{
    POINT p = Centre(R);
    InjectMouseMove(p.x, p.y);
    InjectMouseButton(Button, true, p.x, p.y);
    InjectMouseButton(Button, false, p.x, p.y);
}

void MoveTo(const RECT &R)
{
    POINT p = Centre(R);
    InjectMouseMove(p.x, p.y);
}

} // namespace mtest
