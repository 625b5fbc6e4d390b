// The main window as the game lists' host: each operation goes to MainForm
// while it exists and does nothing otherwise. The battle hall, the game
// update module and the exchange dialog come with their own modules; until
// then the lists find no hall, no update running, no version check to make
// and no dialog to show.
#include <algorithm>
#include <limits>

#include "GameListHost.h"
#include "MainFrm.h"

namespace {

int32_t ClampCount(int64_t Count)
{
    return static_cast<int32_t>(std::clamp<int64_t>(Count, 0, std::numeric_limits<int32_t>::max()));
}

class TMainFormListHost : public IGameListHost
{
public:
    bool IsProgressPageOpen() override { return ::IsProgressPageOpen(); }
    void ShowPage(int Kind, const std::string &Caption, bool Activate) override
    {
        if (MainForm)
            MainForm->ShowPage(static_cast<uint8_t>(Kind), Caption, Activate);
    }
    void ClosePage(int Kind) override
    {
        if (MainForm)
            MainForm->ClosePage(static_cast<uint8_t>(Kind));
    }
    void SetProgressHintImage(const std::string &Name) override
    {
        if (!MainForm)
            return;
        if (auto *progress = dynamic_cast<IProgressPage *>(MainForm->PageOf(pkProgress)))
            progress->SetHintImage(Name);
    }
    bool CanLeaveCurrentArea() override { return MainForm && MainForm->CanLeaveCurrentArea(); }
    void ClearEnterRoomInfo() override
    {
        if (MainForm)
            MainForm->ClearEnterRoomInfo();
    }
    void SetEnterRoomInfo(const std::string &Caption, const zu::TCardGameInfo &Game,
                          const zu::TCardAreaInfo &Area) override
    {
        if (MainForm)
            MainForm->SetEnterRoomInfo(Caption, Game, Area);
    }
    void EnterRoomPage(const std::string &Caption, const zu::TCardGameInfo &Game,
                       const zu::TCardAreaInfo &Area) override
    {
        if (MainForm)
            MainForm->EnterRoomPage(Caption, Game, Area);
    }
    // The battle hall page comes with its own module: until a hall can be
    // made, the progress page shown for its log-in goes again.
    void OpenBattleHall(const TBattleAreaLogin &) override
    {
        if (MainForm && !MainForm->GetPage(pkBattleHall))
            MainForm->ClosePage(pkProgress);
    }
    void SetCardOnlineCount(int64_t Count) override
    {
        if (MainForm)
            MainForm->SetCardOnlineCount(ClampCount(Count));
    }
    void SetBattleOnlineCount(int64_t Count) override
    {
        if (MainForm)
            MainForm->SetBattleOnlineCount(ClampCount(Count));
    }
};

TMainFormListHost MainFormListHost;

} // namespace

IGameListHost *GameListHost = &MainFormListHost;
