// The main window's server events, timers, tray icon and exit. Until they
// are built every hook does nothing, so the window runs without them.
#include "MainFrm.h"

#include "ZnNetBusiness.h"

void TMainForm::CreateEventControls() {}
void TMainForm::InitEventDispatcher() {}
void TMainForm::InstallSystemCommandFilter() {}
void TMainForm::InitTrayIcon() {}
void TMainForm::StartSessionTimers() {}
void TMainForm::StartMsgCount() {}
// Has to cope with an empty EventDisper, since InitEventDispatcher above creates nothing.
// Resetting an empty pointer has no effect, so a repeated call does no harm either.
void TMainForm::DoneEventDispatcher()
{
    EventDisper.reset();
}
void TMainForm::UpdateTrayMenuItems() {}

void TMainForm::OnLoginForceOffline(uint32_t, uint32_t, const std::string &, const std::string &) {}
void TMainForm::OnBulletinBroadNotify(const std::vector<int32_t> &, uint32_t, uint32_t, const std::string &) {}
void TMainForm::KeepAliveTimerTimer(vcl::TObject *) {}
void TMainForm::BullentinLoginTimerTimer(vcl::TObject *) {}
void TMainForm::TerminateTimerTimer(vcl::TObject *) {}
void TMainForm::OXWindowClickCloseBtn(vcl::TObject *) {}
void TMainForm::OXWindowClickMinBtn(vcl::TObject *) {}
// The answer goes back through the reference. It is set explicitly, so closing goes ahead whatever
// value the caller passed in.
void TMainForm::FormCloseQuery(vcl::TObject *, bool &CanClose)
{
    CanClose = true;
}
// Leaves the close action as the caller chose it. In the VCL this event comes after the close
// query has agreed, so it can still change how the form closes.
void TMainForm::FormClose(vcl::TObject *, vcl::TCloseAction &) {}
void TMainForm::TrayIconMouseDown(vcl::TObject *, vcl::TMouseButton, vcl::TShiftState, int, int) {}
void TMainForm::TrayPopupMenuPopup(vcl::TObject *) {}
void TMainForm::DisplayCloseHintItemClick(vcl::TObject *) {}
void TMainForm::TrayPopShowItemClick(vcl::TObject *) {}
void TMainForm::TrayPopHideItemClick(vcl::TObject *) {}
void TMainForm::TrayPopExitItemClick(vcl::TObject *) {}
void TMainForm::WebsiteActionExecute(vcl::TObject *) {}
void TMainForm::ShopActionExecute(vcl::TObject *) {}
void TMainForm::ChargeActionExecute(vcl::TObject *) {}
void TMainForm::RankActionExecute(vcl::TObject *) {}
void TMainForm::ForumActionExecute(vcl::TObject *) {}
void TMainForm::ExitActionExecute(vcl::TObject *) {}
void TMainForm::AdWebBrowserDownloadComplete(vcl::TObject *) {}
void TMainForm::AdBannerImageClick(vcl::TObject *) {}
void TMainForm::VipLevelImageClick(vcl::TObject *) {}
void TMainForm::MsgCountClick(vcl::TObject *) {}
void TMainForm::BossKeyButtonClick(vcl::TObject *) {}
void TMainForm::SelfInfoButtonClick(vcl::TObject *) {}
void TMainForm::MsgCountChanged(int) {}
// The bool stays as passed. In the VCL's application message event, whose shape this has, setting
// it to true stops the message from being dispatched further.
void TMainForm::AppMessage(win::MSG &, bool &) {}
