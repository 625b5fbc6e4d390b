// The main window as the battle pages' host: each operation goes to MainForm
// while it exists and does nothing without it.
#include "BattleGameSettingFrm.h"
#include "BattleHallFra.h"
#include "BattleHookLoader.h"
#include "BattleHost.h"
#include "BattleRoomFra.h"
#include "ExchangeFrm.h"
#include "MainFormPageHost.h"
#include "MainFrm.h"
#include "OXPageControl.h"

namespace {

// The hall steps aside for a game started through the hook loader and comes
// back by itself once that game is over: without a window manager nothing
// on the desktop could bring a minimised window back, and with one the
// player need not look for it. A hall the player hid meanwhile (the boss
// key, the tray) stays hidden; one he brought back already stays as it is.
constexpr win::UINT GameWatchMs = 1000;
win::UINT_PTR GGameWatch = 0;

void StopGameWatch()
{
    if (GGameWatch)
        win::KillTimer(nullptr, GGameWatch);
    GGameWatch = 0;
}

void GameWatchTick(win::HWND, win::UINT, win::UINT_PTR, win::DWORD)
{
    if (MainForm && BattleGameRunning())
        return;
    StopGameWatch();
    if (MainForm && MainForm->Visible() && MainForm->HandleAllocated() && win::IsIconic(MainForm->Handle()))
        MainForm->SetHallVisible(true);
}

class TMainFormBattleHost : public TMainFormPageHost<IBattleHost>
{
public:
    bool HasPage(int Kind) override { return MainForm && MainForm->PageOf(static_cast<uint8_t>(Kind)); }
    TBattleRoomFrame *NewRoomPage() override
    {
        return MainForm ? dynamic_cast<TBattleRoomFrame *>(MainForm->GetPage(pkBattleRoom)) : nullptr;
    }
    void Minimize() override
    {
        vcl::Application->Minimize();
        StopGameWatch();
        GGameWatch = win::SetTimer(nullptr, 0, GameWatchMs, &GameWatchTick);
    }
    void ShowGameSettings(uint32_t GameId) override { ShowBattleGameSettings(GameId); }
    bool ShowExchangeDialog(int HintKind, int64_t Beans, bool ClaimFirst) override
    {
        return OpenExchangeDialog(static_cast<uint8_t>(HintKind), Beans, ClaimFirst);
    }
    vcl::TColor PageColor() override
    {
        return MainForm && MainForm->MainPageControl ? MainForm->MainPageControl->Color() : vcl::clNone;
    }
};

TMainFormBattleHost &Host()
{
    static TMainFormBattleHost host;
    return host;
}

} // namespace

TBaseFrame *MakeBattleHallPage(vcl::TComponent *Owner)
{
    auto *page = vcl::CreateForm<TBattleHallFrame>(Owner);
    page->Host = &Host();
    return page;
}

TBaseFrame *MakeBattleRoomPage(vcl::TComponent *Owner)
{
    auto *page = vcl::CreateForm<TBattleRoomFrame>(Owner);
    page->Host = &Host();
    return page;
}
