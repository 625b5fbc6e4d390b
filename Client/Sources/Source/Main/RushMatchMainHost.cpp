// The rush page made with the main window as its host, the card room's.
#include "CardRoomHost.h"
#include "RushMatchFra.h"

TBaseFrame *MakeRushMatchPage(vcl::TComponent *Owner)
{
    auto *page = vcl::CreateForm<TRushMatchFrame>(Owner);
    page->Host = MainFormCardRoomHost();
    return page;
}
