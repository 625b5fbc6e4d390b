// The main window as the battle pages' host: each operation goes to MainForm
// while it exists and does nothing without it.
#include "BattleGameSettingFrm.h"
#include "BattleHallFra.h"
#include "BattleHost.h"
#include "BattleRoomFra.h"
#include "ExchangeFrm.h"
#include "MainFormPageHost.h"
#include "MainFrm.h"
#include "OXPageControl.h"

namespace {

class TMainFormBattleHost : public TMainFormPageHost<IBattleHost>
{
public:
    bool HasPage(int Kind) override { return MainForm && MainForm->PageOf(static_cast<uint8_t>(Kind)); }
    TBattleRoomFrame *NewRoomPage() override
    {
        return MainForm ? dynamic_cast<TBattleRoomFrame *>(MainForm->GetPage(pkBattleRoom)) : nullptr;
    }
    void Minimize() override { vcl::Application->Minimize(); }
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
