// The battle hall's speed check (the ping module measures every room's game
// server; the tiles show the figures five seconds after the click) and its
// game-server queries for the two games whose rooms are their own servers.
#include "BattleHallFra.h"

#include <utility>

#include "BattleHallFraQuery.h"
#include "BattleInjectMgr.h"
#include "BattlePingDM.h"
#include "MsgBox.h"
#include "ZRBBattleRoomControl.h"
#include "ZRBControlListView.h"
#include "ZuDebug.h"
#include "vcl/SysUtils.h"

using namespace vcl;

namespace {

const char *const SpeedCaption = "检测网速(&C)";
// Many systems refuse ICMP echo sockets to ordinary users (the sysctl
// net.ipv4.ping_group_range); without this the rooms' "----" would read as
// servers that do not answer.
const char *const IcmpRefused = "本机系统不允许普通用户发送测速所需的 ICMP 回显，各房间的网速无法检测，显示为“----”。\r"
                                "如需测速，请管理员执行：\r"
                                "sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"";

} // namespace

void TBattleHallFrame::CreateSpeedControls()
{
    CheckSpeedButton = new TButton(this);
    CheckSpeedButton->SetParent(this);
    CheckSpeedButton->SetCaption(SpeedCaption);
    CheckSpeedButton->OnClick = [this](TObject *S) { CheckSpeedButtonClick(S); };
    DisabledSpeedBtnTimer = new TTimer(this);
    DisabledSpeedBtnTimer->SetEnabled(false);
    DisabledSpeedBtnTimer->SetInterval(5000);
    DisabledSpeedBtnTimer->SetOnTimer([this](TObject *S) { DisabledSpeedBtnTimerTimer(S); });
    RecvUdpTimer = new TTimer(this);
    RecvUdpTimer->SetEnabled(false);
    RecvUdpTimer->SetInterval(3000);
    RecvUdpTimer->SetOnTimer([this](TObject *S) { RecvUdpTimerTimer(S); });
}

void TBattleHallFrame::CheckSpeedButtonClick(TObject *)
{
    CheckSpeedButton->SetEnabled(false);
    CheckSpeedButton->SetCaption("正在测速...");
    StartSpeedCheck();
    DisabledSpeedBtnTimer->SetEnabled(true);
}

void TBattleHallFrame::StartSpeedCheck()
{
    const TBattleInjectItem *row = InjectMgr->FindItem(FArea.GameId);
    const bool fast = (FArea.GameId >= 9001 && FArea.GameId <= 9099) || (row && row->Mode == BattleModeDirect);
    TBattlePingModule *ping = GetBattlePingModule();
    if (ping->Running())
        return;
    TSendOpt opt;
    opt.Interval = fast ? 400 : 1000;
    opt.Tries = fast ? 1 : 3;
    ping->SetSendOpt(opt);
    ping->ClearServers();
    for (const zu::TBattleRoomServerInfo &room : FRooms)
        ping->AddServer(room.GameServerHost, room.GameServerPort);
    ping->StartMeasure(fast ? 1 : 0);
    std::string reason;
    if (fast && !ping->IcmpAvailable(&reason)) {
        CheckSpeedButton->Hint = IcmpRefused;
        CheckSpeedButton->ShowHint = true;
        if (!std::exchange(FIcmpRefusalShown, true)) {
            zu::DebugLogText("Battle hall: no speed check: " + reason);
            MsgInfoOwner(Host ? Host->MessageOwner() : nullptr, IcmpRefused, mtInformation, MsgDlgButton(mbOK), 0, 0);
        }
    }
}

void TBattleHallFrame::DisabledSpeedBtnTimerTimer(TObject *)
{
    DisabledSpeedBtnTimer->SetEnabled(false);
    CheckSpeedButton->SetEnabled(true);
    CheckSpeedButton->SetCaption(SpeedCaption);
    ShowSpeeds();
}

TColor TBattleHallFrame::SpeedColour(int32_t T)
{
    if (T < 0)
        return 0xFFFFFF;
    if (T < 200)
        return 0x00FF00;
    if (T < 400)
        return 0x00FFFF;
    return 0xFFFFFF;
}

void TBattleHallFrame::ShowSpeeds()
{
    TBattlePingModule *ping = GetBattlePingModule();
    for (int i = 0; i < TileCount(); ++i) {
        TZRBBattleRoomControl *tile = Tile(i);
        if (!tile || tile->Tag < 0 || static_cast<size_t>(tile->Tag) >= FRooms.size())
            continue;
        const zu::TBattleRoomServerInfo &room = FRooms[size_t(tile->Tag)];
        int32_t t = static_cast<int32_t>(ping->GetPing(room.GameServerHost, room.GameServerPort));
        if (t < 10)
            t = 10;
        if (t > 3000)
            t = 3000;
        t += Random(5);
        tile->Colors()->SetSpeedFontColor(SpeedColour(t));
        tile->SetSpeed(t < 3000 ? IntToStr(t) : std::string("----"));
    }
}

TZRBBattleRoomControl *TBattleHallFrame::FindTileByServer(const std::string &AddressText, uint16_t Port) const
{
    for (int i = 0; i < TileCount(); ++i) {
        TZRBBattleRoomControl *tile = Tile(i);
        if (!tile || tile->Tag < 0 || static_cast<size_t>(tile->Tag) >= FRooms.size())
            continue;
        const zu::TBattleRoomServerInfo &room = FRooms[size_t(tile->Tag)];
        if (room.GameServerHost == AddressText && room.GameServerPort == Port)
            return tile;
    }
    return nullptr;
}

void TBattleHallFrame::RecvUdpTimerTimer(TObject *)
{
    RecvUdpTimer->SetEnabled(false);
    if (!FOpened || !ServerInfo)
        return;
    try {
        if (FArea.GameId == 1103)
            ServerInfo->ReadInfoStringReplies();
        else if (FArea.GameId == 1104)
            ServerInfo->ReadSourceReplies();
    } catch (const std::exception &e) {
        zu::DebugLogText(std::string("Battle hall: game-server replies: ") + e.what());
    }
}
