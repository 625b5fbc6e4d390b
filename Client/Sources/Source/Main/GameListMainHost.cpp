// The main window as the game lists' host: each operation goes to the
// window (the one it was made for, else MainForm while it exists) and does
// nothing without one. The battle hall and the exchange dialog come with
// their own modules; until then a battle area is refused with a message and
// no dialog shows. The version check of card games runs through the game
// update module the main window's companions name; without one, the areas
// are entered at once.
#include <algorithm>
#include <limits>

#include "BattleHallFra.h"
#include "ExchangeFrm.h"
#include "GameListHost.h"
#include "HallStartup.h"
#include "MainFrm.h"
#include "ZuDebug.h"

namespace {

class TMainFormListHost : public IGameListHost
{
public:
    explicit TMainFormListHost(TMainForm *AForm = nullptr) : FForm(AForm) {}

    bool IsProgressPageOpen() override { return ::IsProgressPageOpen(); }
    const vcl::TComponent *ProgressPage() override
    {
        TMainForm *form = Form();
        return form && ::IsProgressPageOpen() ? form->PageOf(pkProgress) : nullptr;
    }
    void ShowExchangeDialog(int HintKind, bool ClaimFirst) override
    {
        // The service list keeps the bean count the dialog last had.
        OpenExchangeDialog(static_cast<uint8_t>(HintKind), 0, ClaimFirst, true);
    }
    void ShowPage(int Kind, const std::string &Caption, bool Activate) override
    {
        if (TMainForm *form = Form())
            form->ShowPage(static_cast<uint8_t>(Kind), Caption, Activate);
    }
    void ClosePage(int Kind) override
    {
        if (TMainForm *form = Form())
            form->ClosePage(static_cast<uint8_t>(Kind));
    }
    void SetProgressHintImage(const std::string &Name) override
    {
        if (TMainForm *form = Form())
            if (auto *progress = dynamic_cast<IProgressPage *>(form->PageOf(pkProgress)))
                progress->SetHintImage(Name);
    }
    bool CanLeaveCurrentArea() override
    {
        TMainForm *form = Form();
        return form && form->CanLeaveCurrentArea();
    }
    void ClearEnterRoomInfo() override
    {
        if (TMainForm *form = Form())
            form->ClearEnterRoomInfo();
    }
    void SetEnterRoomInfo(const std::string &Caption, const zu::TCardGameInfo &Game,
                          const zu::TCardAreaInfo &Area) override
    {
        if (TMainForm *form = Form())
            form->SetEnterRoomInfo(Caption, Game, Area);
    }
    void EnterRoomPage(const std::string &Caption, const zu::TCardGameInfo &Game,
                       const zu::TCardAreaInfo &Area) override
    {
        if (TMainForm *form = Form())
            form->EnterRoomPage(Caption, Game, Area);
    }

    bool IsGameUpdateBusy() override
    {
        const TMainFormCompanions::TUpdateModule &update = MainFormCompanions().UpdateModule;
        return Form() && update.IsInitialized && update.IsInitialized();
    }
    bool CheckCardGameVersion(const std::string &Caption, const zu::TCardGameInfo &Game,
                              const zu::TCardAreaInfo *Area) override;

    // A battle hall page exists once its module gives the window a frame
    // of that kind.
    bool CanOpenBattleHall() override
    {
        TMainForm *form = Form();
        return form && form->GetPage(pkBattleHall) != nullptr;
    }
    void OpenBattleHall(const TBattleAreaLogin &Login) override
    {
        TMainForm *form = Form();
        if (!form)
            return;
        auto *hall = dynamic_cast<TBattleHallFrame *>(form->GetPage(pkBattleHall));
        if (!hall) {
            form->ClosePage(pkProgress);
            return;
        }
        hall->SetAreaInfo(Login.SecondId, Login.AreaId, Login.GameName, Login.AreaName, Login.Server, Login.Port);
        hall->LoginServer();
    }
    bool GetBattleHall(std::string &Server, uint16_t &Port, std::string &AreaName) override
    {
        TMainForm *form = Form();
        auto *hall = form ? dynamic_cast<TBattleHallFrame *>(form->PageOf(pkBattleHall)) : nullptr;
        if (!hall)
            return false;
        Server = hall->BattleServerAddr();
        Port = hall->BattleServerPort();
        AreaName = hall->AreaName();
        return true;
    }

    void SetCardOnlineCount(int64_t Count) override
    {
        if (TMainForm *form = Form())
            form->SetCardOnlineCount(Clamp(Count));
    }
    void SetBattleOnlineCount(int64_t Count) override
    {
        if (TMainForm *form = Form())
            form->SetBattleOnlineCount(Clamp(Count));
    }

private:
    TMainForm *Form() const { return FForm ? FForm : MainForm; }
    static int32_t Clamp(int64_t Count)
    {
        return static_cast<int32_t>(std::clamp<int64_t>(Count, -1, std::numeric_limits<int32_t>::max()));
    }

    TMainForm *FForm;
};

bool TMainFormListHost::CheckCardGameVersion(const std::string &Caption, const zu::TCardGameInfo &Game,
                                             const zu::TCardAreaInfo *Area)
{
    TMainForm *form = Form();
    const TMainFormCompanions::TUpdateModule &update = MainFormCompanions().UpdateModule;
    // NOTE: a game the server names no version list for has nothing to be
    // checked against: its area opens as it is (the plug-in host still
    // loads only a listed library with its recorded digest).
    if (!form || !update.QueryVersion || Game.VersionListUrl.empty())
        return false;
    const auto keepPendingRoom = [&] {
        if (Area)
            form->SetEnterRoomInfo(Caption, Game, *Area);
    };
    // A version list fetched less than four hours ago decides at once.
    int32_t minHallVersion = 0;
    if (update.HasFreshVersionList && update.HasFreshVersionList(Game.Key) && update.ReadVersionScript &&
        update.ReadVersionScript(Game.Key, minHallVersion)) {
        if (HallVersion < minHallVersion) {
            form->AskMessage("由于大厅版本太低，此游戏不被支持，请下载最新大厅！", vcl::mtInformation,
                             vcl::MsgDlgButton(vcl::mbOK), 0, 0);
            return true;
        }
        bool keepModule = false;
        if (update.CheckGameUpdate && update.CheckGameUpdate(Game.Key, Game.Name, keepModule)) {
            // the update module enters the pending room once it installed the game
            keepPendingRoom();
            if (!keepModule && update.Uninitialize)
                update.Uninitialize();
            return true;
        }
        return false;
    }
    // Otherwise the list is fetched; the main window goes on from the
    // module's query events.
    keepPendingRoom();
    try {
        if (update.Initialize)
            update.Initialize(Game.Key, Game.Name);
        update.QueryVersion(Game.VersionListUrl, 1000);
    } catch (const std::exception &e) {
        zu::DebugLogText(std::string("version check: the query did not start: ") + e.what());
        form->ClearEnterRoomInfo();
        if (update.Uninitialize)
            update.Uninitialize();
        form->InfoMessage("获取版本信息出现错误，请重试！", 5);
        return true;
    }
    form->ShowPage(pkProgress, " 正在下载版本列表 ", true);
    SetProgressHintImage("GettingVersion");
    return true;
}

TMainFormListHost MainFormListHost;

} // namespace

IGameListHost *GameListHost = &MainFormListHost;

std::unique_ptr<IGameListHost> NewMainWindowListHost(TMainForm *Form)
{
    return std::make_unique<TMainFormListHost>(Form);
}
