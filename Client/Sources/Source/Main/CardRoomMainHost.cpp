// The main window as the host of the card room and rush pages: each
// operation goes to MainForm while it exists and does nothing without it. The main window
// frees a closed page after the message being handled (a posted release).
#include "CardGameShortcutFrm.h"
#include "CardRoomHost.h"
#include "CardTableListFra.h"
#include "ExchangeFrm.h"
#include "MainFrm.h"

namespace {

class TMainFormCardRoomHost : public ICardRoomHost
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
            if (auto *progress = dynamic_cast<IProgressPage *>(MainForm->PageOf(ProgressPageKind)))
                progress->SetHintImage(Name);
    }
    void SetGameListVisible(bool Visible) override
    {
        if (MainForm)
            MainForm->SetGameListVisible(Visible);
    }
    vcl::TControl *MessageOwner() override { return MainForm; }
    bool ShowExchangeDialog(int HintKind, int64_t Beans) override
    {
        return OpenExchangeDialog(static_cast<uint8_t>(HintKind), Beans, true);
    }
    void CloseExchangeDialog() override
    {
        if (ExchangeFrm)
            ExchangeFrm->CloseExchange();
    }
    bool TakePendingRushArea(int32_t AreaId) override
    {
        if (!CardGameShortcutFrm || !CardGameShortcutFrm->IsPendingRushArea(AreaId))
            return false;
        CardGameShortcutFrm->TakePendingRushArea(AreaId);
        return true;
    }
};

} // namespace

ICardRoomHost *MainFormCardRoomHost()
{
    static TMainFormCardRoomHost host;
    return &host;
}

TBaseFrame *MakeCardRoomPage(vcl::TComponent *Owner)
{
    auto *page = vcl::CreateForm<TCardTableListFrame>(Owner);
    page->Host = MainFormCardRoomHost();
    return page;
}
