// The main window as the battle pages' host: each operation goes to MainForm
// while it exists and does nothing without it. The main window frees a
// closed page after the message being handled (a posted release).
#include "BattleGameSettingFrm.h"
#include "BattleHallFra.h"
#include "BattleHost.h"
#include "BattleRoomFra.h"
#include "ExchangeFrm.h"
#include "MainFrm.h"
#include "OXPageControl.h"

namespace {

class TMainFormBattleHost : public IBattleHost
{
public:
    void ClosePage(int Kind) override
    {
        if (MainForm)
            MainForm->ClosePage(static_cast<uint8_t>(Kind));
    }
    void ShowPage(int Kind, const std::string &Caption) override
    {
        if (MainForm)
            MainForm->ShowPage(static_cast<uint8_t>(Kind), Caption, true);
    }
    void SetProgressHint(const std::string &Name) override
    {
        if (MainForm)
            if (auto *progress = dynamic_cast<IProgressPage *>(MainForm->PageOf(pkProgress)))
                progress->SetHintImage(Name);
    }
    bool HasPage(int Kind) override { return MainForm && MainForm->PageOf(static_cast<uint8_t>(Kind)); }
    TBattleRoomFrame *NewRoomPage() override
    {
        return MainForm ? dynamic_cast<TBattleRoomFrame *>(MainForm->GetPage(pkBattleRoom)) : nullptr;
    }
    vcl::TControl *MessageOwner() override { return MainForm; }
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
