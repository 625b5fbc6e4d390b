// The main window as the host of the card room and rush pages: each
// operation goes to MainForm while it exists and does nothing without it.
#include "CardGameShortcutFrm.h"
#include "CardRoomHost.h"
#include "CardTableListFra.h"
#include "ExchangeFrm.h"
#include "MainFormPageHost.h"
#include "MainFrm.h"

namespace {

class TMainFormCardRoomHost : public TMainFormPageHost<ICardRoomHost>
{
public:
    void SetGameListVisible(bool Visible) override
    {
        if (MainForm)
            MainForm->SetGameListVisible(Visible);
    }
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
