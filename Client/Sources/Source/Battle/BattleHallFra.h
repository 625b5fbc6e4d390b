// The battle hall page (page kind 1 of the main window): the rooms of one
// battle area. It logs in to the area's Battle server (the gateway keeps the
// connection), asks for the area password when the server wants one, shows
// the room list as tiles, keeps their user counts current, and on a double
// click either starts a direct-mode game at once or opens the battle room
// page.
//
// What the server sends is held to what the page can use: a tile's room is
// looked up by its index only while that index is inside the list, and a
// page closed while one of its steps waits is never touched afterwards (no
// request leaves from a closed page).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BattleHallFraQuery.h"
#include "BattlePageFra.h"
#include "ZnNetBusiness.h"
#include "ZuGlobalST.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

class TZRBBattleRoomControl;
class TZRBBattleRoomSkin;
class TZRBControlListView;

class TBattleHallFrame : public TBattlePageFrame, public IGameServerInfoOwner
{
public:
    static constexpr win::DWORD StepTimeoutMs = 15000;

    explicit TBattleHallFrame(vcl::TComponent *AOwner);
    ~TBattleHallFrame() override;
    VCL_CLASS(TBattleHallFrame)

    // ---- the battle game list's calls
    void SetAreaInfo(uint32_t GameId, uint32_t AreaId, const std::string &GameName, const std::string &AreaName,
                     const std::string &BattleServerAddr, uint16_t BattleServerPort);
    void LoginServer();
    const std::string &BattleServerAddr() const { return FArea.ServerAddr; }
    uint16_t BattleServerPort() const { return FArea.ServerPort; }
    const std::string &AreaName() const { return FArea.AreaName; }

    void OpenFrame() override;
    void CloseFrame() override;
    // A page freed while open (the main window going with it) closes before
    // its timers and controls go.
    void DoneFrame() override;

    // ---- handlers
    void ExitHallButtonClick(vcl::TObject *Sender);
    void RefreshUserNumTimerTimer(vcl::TObject *Sender);
    void TimerCheckTimeoutTimer(vcl::TObject *Sender);
    void RoomTileDblClick(vcl::TObject *Sender);
    void HandleAuth(int32_t Result, const std::string &Msg, uint32_t NeedPassword);
    void HandleRoomList(int32_t Result, const std::string &Msg, const std::vector<zu::TBattleRoomServerInfo> &Rooms);
    void HandleUserNumNotify(const std::vector<uint32_t> &RoomIds, const std::vector<uint32_t> &Counts);
    // ---- speed check and game-server queries (BattleHallFraSpeed.cpp)
    void CheckSpeedButtonClick(vcl::TObject *Sender);
    void DisabledSpeedBtnTimerTimer(vcl::TObject *Sender);
    void RecvUdpTimerTimer(vcl::TObject *Sender);
    void StartSpeedCheck();
    void ShowSpeeds();
    static vcl::TColor SpeedColour(int32_t T);
    TZRBBattleRoomControl *FindTileByServer(const std::string &AddressText, uint16_t Port) const override;
    uint32_t GameId() const override { return FArea.GameId; }
    std::vector<zu::TBattleRoomServerInfo> &RoomList() override { return FRooms; }

    // A mode-3 game (or one without a hook-table row) started at once;
    // True when no room page is to be opened.
    bool TryDirectStart(const zu::TBattleRoomServerInfo &Room);
    // The tile's hint for a room.
    static std::string BuildRoomHint(const zu::TBattleRoomServerInfo &Room);

    // ---- what tests read
    const std::vector<zu::TBattleRoomServerInfo> &Rooms() const { return FRooms; }
    TZRBBattleRoomControl *Tile(int Index) const;
    int TileCount() const;
    std::string TitleText() const { return TitleLabel->Caption(); }

    TZRBControlListView *ControlListViewBattle = nullptr;
    TZRBBattleRoomSkin *ZRBBattleRoomSkin = nullptr;
    vcl::TTimer *RefreshUserNumTimer = nullptr;
    vcl::TLabel *TitleLabel = nullptr;
    vcl::TButton *ExitHallButton = nullptr;
    vcl::TButton *GameSetButton = nullptr;
    vcl::TTimer *TimerCheckTimeout = nullptr;
    vcl::TButton *CheckSpeedButton = nullptr;
    vcl::TTimer *DisabledSpeedBtnTimer = nullptr;
    vcl::TTimer *RecvUdpTimer = nullptr;
    std::unique_ptr<TGetCSServerInfoObj> ServerInfo;

protected:
    void Resize() override;

private:
    void RequestRoomList(uint32_t NeedPassword);
    // Closes the progress page and this one; the message needs nothing of it.
    void CloseHall();
    void BuildRoomTiles();
    void CreateSpeedControls();

    std::vector<zu::TBattleRoomServerInfo> FRooms;
    std::unique_ptr<zu::THvNetEventDisper> FDisper;
    bool FIcmpRefusalShown = false; // the player was told the ICMP measure cannot run
};
