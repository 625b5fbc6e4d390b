// Event dispatchers: what the servers answer or push reaches the windows as
// events fired on every registered THvNetEventDisper.
//
// A window creates a dispatcher, assigns the slots it needs and keeps the
// object while it is open. The gateway fires an event by walking its list of
// dispatchers, last registered first, on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZnBizNetDriver.h"
#include "ZnNetBase.h"
#include "ZuBattlePacket.h"
#include "ZuBulletinPacket.h"
#include "ZuCardPacket.h"
#include "ZuGameListPacket.h"
#include "ZuGlobalDef.h"
#include "ZuGlobalST.h"
#include "ZuLoginPacket.h"
#include "ZuRushPacket.h"
#include "ZuVideoPacket.h"
#include "vcl/Tracker.h"

namespace zu {

using TStr = const std::string &;
using TU32Ary = std::vector<uint32_t>;
using TByteAry = std::vector<uint8_t>;

// The 86 slots, in slot order. E(slot, name, parameters, arguments) is an
// event; R(slot) a slot that no message fires. 8-bit and 16-bit fields are
// passed widened to 32 bits; records and arrays by reference, valid during the
// call only.
#define HV_NET_EVENTS(E, R)                                                                                            \
    E(0, LoginAuth, (int32_t Result, TStr Message, int64_t F2, const TCngUserInfoName &F3, uint32_t F4),               \
      (Result, Message, F2, F3, F4))                                                                                   \
    E(1, LoginForceOffline, (uint32_t F1, uint32_t F2, TStr F3, TStr F4), (F1, F2, F3, F4))                            \
    E(2, LoginUserNumNotify, (uint32_t F1), (F1))                                                                      \
    E(3, LoginBroadNotify, (uint32_t F1, uint32_t F2, uint32_t F3, TStr F4), (F1, F2, F3, F4))                         \
    E(4, BulletinAuth, (int32_t Result, TStr Message, uint32_t F1), (Result, Message, F1))                             \
    E(5, BulletinForceOffline, (uint32_t F1, uint32_t F2), (F1, F2))                                                   \
    E(6, BulletinBroadNotify, (const TIntegerArray &F1, uint32_t F2, uint32_t F3, TStr F4), (F1, F2, F3, F4))          \
    E(7, BattleDisconnect, (), ())                                                                                     \
    E(8, CardDisconnect, (), ())                                                                                       \
    E(9, GetBtGameList, (int32_t Result, const TBtGameRecordAry &A), (Result, A))                                      \
    R(10)                                                                                                              \
    E(11, GetCdCatalog, (int32_t Result, const TCdCatalogRecordAry &A, const TCdGameRecordAry &B), (Result, A, B))     \
    R(12)                                                                                                              \
    R(13)                                                                                                              \
    R(14)                                                                                                              \
    E(15, GetFilterDB, (int32_t Result, uint32_t F1, TStr F2), (Result, F1, F2))                                       \
    E(16, GetWbCatalog, (int32_t Result, const std::vector<TWebGameCatalog> &A), (Result, A))                          \
    E(17, GetWbTypeList,                                                                                               \
      (int32_t Result, uint32_t Q1, const std::vector<TWebGameType> &A, const std::vector<TWebGameCatalogLink> &B),    \
      (Result, Q1, A, B))                                                                                              \
    E(18, GetWbGameList, (int32_t Result, uint32_t Q1, const std::vector<TWebGameBaseInfo> &A), (Result, Q1, A))       \
    E(19, GetSlCatalog, (int32_t Result, const std::vector<TServiceLinkCatalog> &A), (Result, A))                      \
    E(20, GetSlLinkList, (int32_t Result, uint32_t Q1, const std::vector<TServiceLinkBaseInfo> &A), (Result, Q1, A))   \
    E(21, BattleAuth, (int32_t Result, TStr Message, uint32_t F1), (Result, Message, F1))                              \
    E(22, CardAuth, (int32_t Result, TStr Message, uint32_t F1, const TCardAuthPairList &F2),                          \
      (Result, Message, F1, F2))                                                                                       \
    E(23, BattleGetRoomList, (int32_t Result, TStr Message, const std::vector<TBattleRoomServerInfo> &A),              \
      (Result, Message, A))                                                                                            \
    E(24, BattleEnterRoom, (int32_t Result, TStr Message, const std::vector<TBattleUserInfo> &A),                      \
      (Result, Message, A))                                                                                            \
    E(25, CardGetRoomList,                                                                                             \
      (int32_t Result, TStr Message, const std::vector<TCardRoomServerInfo> &A, const TCardRoomRuleAry &B, int32_t F), \
      (Result, Message, A, B, F))                                                                                      \
    E(26, CardEnterRoom,                                                                                               \
      (int32_t Result, TStr Message, const std::vector<TCardUserInfo> &A, const TIntegerArray &B,                      \
       const std::vector<TCardTabMstStateMini> &C),                                                                    \
      (Result, Message, A, B, C))                                                                                      \
    E(27, CardUserSit,                                                                                                 \
      (int32_t Result, TStr Message, uint32_t Q2, int32_t A, int32_t B, const TCardUserFirstEnterTableRule &F4),       \
      (Result, Message, Q2, A, B, F4))                                                                                 \
    R(28)                                                                                                              \
    E(29, CardBroadcast, (int32_t Result, TStr Message, uint32_t Q1, uint32_t Q2, TStr Q3),                            \
      (Result, Message, Q1, Q2, Q3))                                                                                   \
    E(30, CardUserKick, (int32_t Result, TStr Message), (Result, Message))                                             \
    E(31, CardFindChatUser, (int32_t Result, TStr Message, const TBaseUserInfo &F1), (Result, Message, F1))            \
    E(32, BattleChat,                                                                                                  \
      (uint32_t F1, uint32_t F2, uint32_t F3, TStr F4, TStr F5, const TChatFontStyle &Font, TStr Text),                \
      (F1, F2, F3, F4, F5, Font, Text))                                                                                \
    E(33, BattleFightState, (uint32_t F1, uint32_t F2, uint32_t F3), (F1, F2, F3))                                     \
    E(34, BattleEnterRoomNotify, (uint32_t F1, uint32_t F2, const TBattleUserInfo &F3), (F1, F2, F3))                  \
    E(35, BattleLeaveRoomNotify, (uint32_t F1, uint32_t F2), (F1, F2))                                                 \
    E(36, BattleUserNumNotify, (const TU32Ary &A, const TU32Ary &B), (A, B))                                           \
    E(37, BattleForceUserLeave, (uint32_t F1, TStr F2), (F1, F2))                                                      \
    E(38, CardChat, (uint32_t F1, uint32_t F2, uint32_t F3, TStr F4, TStr F5, const TChatFontStyle &Font, TStr Text),  \
      (F1, F2, F3, F4, F5, Font, Text))                                                                                \
    E(39, CardPluginData, (uint32_t F1, uint32_t F2, uint32_t Count, const void *Data), (F1, F2, Count, Data))         \
    E(40, CardEnterRoomNotify, (uint32_t F1, uint32_t F2, const TCardUserInfo &F3), (F1, F2, F3))                      \
    E(41, CardLeaveRoomNotify, (uint32_t F1, uint32_t F2), (F1, F2))                                                   \
    E(42, CardUserNumNotify, (const TU32Ary &A, const TU32Ary &B), (A, B))                                             \
    E(43, CardUserReadyNotify, (uint32_t F1), (F1))                                                                    \
    E(44, CardUserSitNotify,                                                                                           \
      (uint32_t F1, uint32_t F2, int32_t F3, int32_t F4, const TCardUserFirstEnterTableRule &F5),                      \
      (F1, F2, F3, F4, F5))                                                                                            \
    E(45, CardUserBrokenNotify, (uint32_t F1, TStr F2), (F1, F2))                                                      \
    E(46, CardForceLeaveNotify, (uint32_t F1, TStr F2, TStr F3, uint32_t F4), (F1, F2, F3, F4))                        \
    E(47, CardGameStateNotify, (uint32_t F1, uint32_t F2), (F1, F2))                                                   \
    E(48, CardScoreReportNotify, (const TByteAry &F1, uint32_t F2, uint32_t F3), (F1, F2, F3))                         \
    E(49, CardUpdateUserInfoNotify, (const TBaseUserInfo &F1), (F1))                                                   \
    E(50, CardBroadcastNotify, (uint32_t F1, uint32_t F2, TStr F3), (F1, F2, F3))                                      \
    E(51, CardInviteUser, (uint32_t F1, uint32_t F2, TStr F3), (F1, F2, F3))                                           \
    E(52, GameListUserNumNotify, (uint32_t F1, const TAreaUserNumInfoAry &A), (F1, A))                                 \
    E(53, CardCleanTableNotify, (uint32_t F1), (F1))                                                                   \
    E(54, CardSysMsgNotify, (uint32_t F1, TStr F2), (F1, F2))                                                          \
    E(55, CardBeginGameNotify, (uint32_t F1, uint32_t F2, const std::vector<TCardUserInfo> &A), (F1, F2, A))           \
    E(56, RushDisconnect, (), ())                                                                                      \
    E(57, RushAuth, (int32_t Result, TStr Message, uint32_t F1), (Result, Message, F1))                                \
    E(58, RushGetMatchInfo, (int32_t Result, TStr Message, const TRushMatch &M, const TProductBaseInfoAry &A),         \
      (Result, Message, M, A))                                                                                         \
    E(59, RushGetLevelList, (int32_t Result, TStr Message, const std::vector<TRushLevel> &A, const TIntegerArray &B),  \
      (Result, Message, A, B))                                                                                         \
    E(60, RushGetUserList, (int32_t Result, TStr Message, const std::vector<TRushUserInfo> &A), (Result, Message, A))  \
    E(61, RushIsDropRet, (int32_t Result, TStr Message), (Result, Message))                                            \
    E(62, RushGetUserCount, (const std::vector<TRushLevelUserCount> &A), (A))                                          \
    E(63, RushEnterQueue, (int32_t Result, TStr Message, const TRushLevelBaseInfo &L, const TRushUserInfo &U),         \
      (Result, Message, L, U))                                                                                         \
    E(64, RushLeaveQueue, (int32_t Result, TStr Message, const TRushLevelBaseInfo &L), (Result, Message, L))           \
    E(65, RushUserSit, (int32_t Result, TStr Message, uint32_t Q2, int32_t Q3, int32_t Q4),                            \
      (Result, Message, Q2, Q3, Q4))                                                                                   \
    E(66, RushRefreshUserInfo, (int32_t Result, TStr Message, const TRushUserInfo &U), (Result, Message, U))           \
    E(67, RushBroadcast, (int32_t Result, TStr Message, uint32_t Q1, uint32_t Q2, TStr Q3),                            \
      (Result, Message, Q1, Q2, Q3))                                                                                   \
    E(68, RushChat, (uint32_t F1, uint32_t F2, TStr F3, TStr F4, const TChatFontStyle &Font, TStr Text),               \
      (F1, F2, F3, F4, Font, Text))                                                                                    \
    E(69, RushPluginData, (uint32_t F1, uint32_t F2, uint32_t Count, const void *Data), (F1, F2, Count, Data))         \
    E(70, RushEnterMatchNotify, (uint32_t F1, const TRushUserInfo &F2), (F1, F2))                                      \
    E(71, RushLeaveMatchNotify, (uint32_t F2, uint32_t F1), (F2, F1))                                                  \
    E(72, RushUserStateNotify, (uint32_t F1, uint32_t F2, uint32_t F3, const TRushLevelBaseInfo &F4),                  \
      (F1, F2, F3, F4))                                                                                                \
    E(73, RushRaceStateNotify, (const std::vector<TRushUserInfo> &F2, uint32_t F1), (F2, F1))                          \
    E(74, RushUserBrokenNotify, (uint32_t F1, TStr F2), (F1, F2))                                                      \
    E(75, RushForceLeaveNotify, (uint32_t F1, TStr F2, TStr F3), (F1, F2, F3))                                         \
    E(76, RushScoreReportNotify, (const TByteAry &F1, uint32_t F2, uint32_t F3), (F1, F2, F3))                         \
    E(77, RushDropRetNotify, (const std::vector<TRushUserInfo> &F1, uint32_t F2), (F1, F2))                            \
    E(78, RushRaceResultNotify, (const TRushUserInfo &F1, TStr F2), (F1, F2))                                          \
    E(79, RushRaceResult2Notify, (const TRushRaceResult2NotifyPacket &R), (R))                                         \
    E(80, RushBroadcastNotify, (uint32_t F1, uint32_t F2, TStr F3), (F1, F2, F3))                                      \
    E(81, VideoDisconnect, (), ())                                                                                     \
    E(82, VideoAuth, (int32_t Result, TStr Message), (Result, Message))                                                \
    E(83, VideoUserEnterNotify, (const TVideoUserInfo &F1), (F1))                                                      \
    E(84, VideoUserLeaveNotify, (const TVideoUserInfo &F1), (F1))                                                      \
    E(85, VideoUserVideoNotify, (const TVideoUserInfo &F1, const void *Data, uint32_t F2), (F1, Data, F2))

constexpr int HvNetEventSlotCount = 86;

class THvNetEventDisperList;

class THvNetEventDisper : public vcl::TObject
{
public:
    // Joins the gateway's list (the network manager's), when there is one.
    THvNetEventDisper();
    // Joins List (null: none).
    explicit THvNetEventDisper(THvNetEventDisperList *List);
    // Leaves its list.
    ~THvNetEventDisper() override;
    THvNetEventDisper(const THvNetEventDisper &) = delete;
    THvNetEventDisper &operator=(const THvNetEventDisper &) = delete;

#define HV_EVENT_FIELD(Slot, Name, Params, Args) std::function<void Params> On##Name;
#define HV_RESERVED_FIELD(Slot) std::function<void()> Reserved##Slot;
    HV_NET_EVENTS(HV_EVENT_FIELD, HV_RESERVED_FIELD)
#undef HV_EVENT_FIELD
#undef HV_RESERVED_FIELD

    THvNetEventDisperList *List() const
    {
        return FList;
    }
    // Name of a slot ("OnLoginAuth"; empty for a slot without an event).
    static const char *SlotName(int Slot);
    // True when that slot is assigned.
    bool SlotAssigned(int Slot) const;

private:
    friend class THvNetEventDisperList;
    THvNetEventDisperList *FList = nullptr;
    uint64_t FSerial = 0; // unique for the life of the process
};

// The registered dispatchers, oldest first. The list never frees them: each
// belongs to the window that created it and is freed by it, once. A
// dispatcher still listed when the list goes is only let go, so its own
// destruction later touches nothing that is gone.
class THvNetEventDisperList : public vcl::TObject
{
public:
    THvNetEventDisperList() = default;
    ~THvNetEventDisperList() override;
    THvNetEventDisperList(const THvNetEventDisperList &) = delete;
    THvNetEventDisperList &operator=(const THvNetEventDisperList &) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    THvNetEventDisper *GetItem(int Index) const;
    // A dispatcher is listed once; one listed elsewhere moves here.
    void AddDisper(THvNetEventDisper *Disper);
    // Unlists without freeing; nothing when it is not listed.
    void RemoveDisper(THvNetEventDisper *Disper);

#define HV_EVENT_FIRE(Slot, Name, Params, Args)                                                                        \
    void Fire##Name Params                                                                                             \
    {                                                                                                                  \
        Walk([&](THvNetEventDisper &D) {                                                                               \
            if (!D.On##Name)                                                                                           \
                return;                                                                                                \
            auto Handler = D.On##Name; /* the handler may free D */                                                    \
            Handler Args;                                                                                              \
        });                                                                                                            \
    }
#define HV_RESERVED_FIRE(Slot)
    HV_NET_EVENTS(HV_EVENT_FIRE, HV_RESERVED_FIRE)
#undef HV_EVENT_FIRE
#undef HV_RESERVED_FIRE

private:
    // Calls Visit on the dispatchers listed when the walk starts, last
    // registered first. One that is unlisted (or freed) before its turn is
    // skipped; ones listed during the walk wait for the next event.
    void Walk(const std::function<void(THvNetEventDisper &)> &Visit);
    bool IsListed(THvNetEventDisper *Disper, uint64_t Serial) const;

    std::vector<THvNetEventDisper *> FItems;
};

// The list that dispatchers made with the plain constructor join: the
// gateway's while the network manager lives, null otherwise.
THvNetEventDisperList *GetNetEventList();
void SetNetEventList(THvNetEventDisperList *List);

// ================================================================ the gateway

class TServerAddrManager;
class TServerAddrList;

// The business gateway: one request method per protocol request, the answer
// and push handlers that turn what the servers say into events, and the kept
// TCP connection of each family that needs one (Battle, Card, Rush, Video).
// Everything runs on the user-interface thread: requests are called by
// forms, finished tasks and pushed messages arrive through the driver's
// follow worker.
// Trackable: the events it posts for later are dropped once it is gone.
class THvNetBusiness : public TNetHandler, public vcl::TTrackable
{
public:
    static constexpr int UdpResendIntervalMs = 3000;
    static constexpr int UdpMaxSends = 6;
    static constexpr uint32_t TcpReplyTimeoutMs = 30000;

    THvNetBusiness();
    ~THvNetBusiness() override;
    THvNetBusiness(const THvNetBusiness &) = delete;
    THvNetBusiness &operator=(const THvNetBusiness &) = delete;

    // The server lists the requests go to (the network manager's).
    void SetAddrManager(TServerAddrManager *Manager) { FAddrManager = Manager; }
    TServerAddrManager *GetAddrManager() const { return FAddrManager; }
    // The driver this gateway is a handler of (null before SetDriver).
    TBizNetDriver *BizDriver() const;

    std::unique_ptr<THvSelfInfo> SelfInfo;
    uint32_t LoginSessionId = 0;
    uint32_t BulletinSessionId = 0;
    // Connection ids of the driver; 0 for none.
    TConnectionId BattleConnection = 0;
    TConnectionId CardConnection = 0;
    TConnectionId RushConnection = 0;
    TConnectionId VideoConnection = 0;
    uint32_t BattleRoomId = 0;
    uint32_t CardRoomId = 0;
    std::unique_ptr<THvNetEventDisperList> EventList;

    // ------------------------------------------------------------ connections

    // Closes and drops the connection, and clears the field in every case.
    void CloseConnection(TConnectionId &Connection);
    void CloseBattleConnection() { CloseConnection(BattleConnection); }
    void CloseCardConnection() { CloseConnection(CardConnection); }
    void CloseRushConnection() { CloseConnection(RushConnection); }
    void CloseVideoConnection() { CloseConnection(VideoConnection); }
    // Fires OnRushDisconnect when the kept Rush connection is gone.
    void CheckRushConnection();
    // True when the task ended by a socket error; then fires the disconnect
    // event of the family whose kept connection the task used, if any.
    bool CheckDisconnect(TTcpTask *Task);

    // ------------------------------------------------------------ received data

    void OnUdpPacket(const void *Buffer, int Length, const TNetAddr &From) override;
    void OnTcpPacket(TConnectionId ConnectionId, const void *Buffer, int Length) override;
    // Raises "解压数据包错误" when the bytes do not unpack into Packet.
    static void UnpackNotify(TPacket &Packet, const void *Data, int Length);

    // Upper-case hex MD5 of the running program's file; empty when it cannot
    // be read. Hashed once a process: the digest names the program that
    // runs, and a file replaced by an update meanwhile is not that program.
    static std::string HashOwnExe();

    // ------------------------------------------------------------ Login and Bulletin
    void SendLoginAuth(const std::string &LoginName, const std::string &PasswordDigest, uint32_t HallVersion,
                       bool NumericAccount);
    // (Login and Bulletin requests: add below.)
    // Only while logged in (LoginSessionId non-zero): 3 and 6 copies to the
    // selected Login server. A missing server reaches the caller.
    void SendLoginKeepAlive();
    void SendLoginLogOut();
    // The Bulletin requests never raise: without a Bulletin server they do
    // nothing. Keep-alive and log-out only while logged in there.
    void SendBulletinAuth(uint32_t UserId);
    void SendBulletinKeepAlive();
    void SendBulletinLogOut();

    // ------------------------------------------------------------ GameList
    // (GameList requests: add below.)
    // One new connection to the selected GameList server per request, the
    // answer awaited 30000 ms. A missing server reaches the caller.
    void SendGetBtGameList();
    void SendGetCdCatalog();
    void SendGetWbCatalog();
    void SendGetWbTypeList(uint32_t CatalogId); // the body adds the session record's user id
    void SendGetWbGameList(uint32_t TypeId);
    void SendGetSlCatalog();
    void SendGetSlLinkList(uint32_t CatalogId);
    void SendGetFilterDB(const std::string &Digest);
    // One datagram (sender id 0xFFFFFFFF), no answer; the numbers come back
    // as the 0x300C push. Kind 1: card games, 0: battle games.
    void SendGetGameUserNum(uint8_t Kind);

    // ------------------------------------------------------------ Card
    // (Card requests: add below.)
    // Every Card request but the authentication needs the kept connection and
    // does nothing without it. The authentication closes the previous one.
    void SendCardAuth(const TNetAddr &Addr);
    void SendCardGetRoomList(const std::string &Text);
    void SendCardEnterRoom(uint32_t RoomId, const std::string &Password);
    void SendCardUserSit(uint8_t SitKind, uint32_t Table, uint32_t Chair, const TCardUserFirstEnterTableRule &Rule);
    void SendCardUserKick(const TCardUserInfo &User);
    void SendCardFindChatUser(const std::string &UserName);
    void SendCardBroadcast(uint32_t A, uint32_t B, const std::string &Text);
    void SendCardChat(uint32_t ToUserId, const std::string &ToUserName, const TChatFontStyle &Font,
                      const std::string &Text);
    void SendCardInviteUser(uint32_t A, const std::string &Text);
    void SendCardGetUserNum();
    // Raises "数据包打包错误" (and sends nothing) for more than 65536 bytes.
    void SendCardPluginData(uint32_t A, uint32_t B, uint32_t Length, const void *Data);

    // ------------------------------------------------------------ Rush
    // (Rush requests: add below.)
    // Every request but the authentication needs the kept connection.
    void SendRushAuth(const TNetAddr &Addr);
    void SendRushGetMatchInfo(const std::string &Text);
    void SendRushGetLevelList();
    void SendRushGetUserList();
    void SendRushGetUserCount();
    // Without the kept connection OnRushEnterQueue reports -1 at once.
    void SendRushEnterQueue(uint32_t A, uint32_t B);
    void SendRushLeaveQueue(uint32_t A);
    void SendRushUserSit(uint8_t SitKind, uint32_t Table, uint32_t Chair);
    void SendRushRefreshUserInfo(uint32_t A);
    void SendRushBroadcast(uint32_t A, uint32_t B, const std::string &Text);
    void SendRushIsDropRet();
    // Raises "数据包打包错误" (and sends nothing) for more than 65536 bytes.
    void SendRushPluginData(uint32_t A, uint32_t B, uint32_t Length, const void *Data);

    // ------------------------------------------------------------ Battle
    // (Battle requests: add below.)
    // Every request but the authentication needs the kept connection.
    void SendBattleAuth(const TNetAddr &Addr);
    // Without the kept connection OnBattleGetRoomList reports -1 at once.
    void SendBattleGetRoomList(const std::string &Text);
    void SendBattleEnterRoom(uint32_t RoomId, const std::string &Text);
    void SendBattleChat(uint32_t ToUserId, const std::string &ToUserName, const TChatFontStyle &Font,
                        const std::string &Text);
    void SendBattleFightState(uint8_t State);
    void SendBattleGetUserNum();

    // ------------------------------------------------------------ Video
    // (Video requests: add below.)
    // The authentication closes the previous connection first.
    void SendVideoAuth(const TNetAddr &Addr, uint32_t A, const TVideoUserInfo &User);
    // Needs the kept connection (does nothing without it). The length travels
    // in 16 bits: 65536 bytes or more raise "数据包打包错误" and send nothing.
    void SendVideoData(const void *Data, uint32_t Length);

protected:
    // ------------------------------------------------------------ transports
    using TUdpHandler = void (THvNetBusiness::*)(TUdpTask *Task);
    using TTcpHandler = void (THvNetBusiness::*)(TTcpTask *Task);

    // The selected entry's addresses; raise "未选定服务器。" when none.
    static TNetAddr UdpAddrOf(TServerAddrList &List);
    static TNetAddr TcpAddrOf(TServerAddrList &List);
    TServerAddrList &LoginServers();
    TServerAddrList &GameListServers();
    TServerAddrList &BulletinServers();

    // Packs the request; raises "数据包打包错误" (and sends nothing) when it
    // cannot be built, for instance a field too long for its length.
    static void Pack(TPacket &Packet);
    // UDP with answer: resent every 3000 ms, at most 6 sends.
    void SendUdpRequest(std::unique_ptr<TBizUdpPacket> Packet, const TNetAddr &Dest, TUdpHandler Handler);
    // UDP copies without answer.
    void SendUdpCopies(std::unique_ptr<TBizUdpPacket> Packet, const TNetAddr &Dest, int Copies);
    // A new connection to Dest, reply awaited (GameList requests and the
    // families' authentications).
    void SendTcpRequestTo(const TNetAddr &Dest, std::unique_ptr<TBizTcpPacket> Packet, TTcpHandler Handler);
    // On a kept connection, reply awaited.
    void SendTcpRequestOn(TConnectionId Connection, std::unique_ptr<TBizTcpPacket> Packet, TTcpHandler Handler);
    // On a kept connection, no reply: the completion only runs CheckDisconnect.
    void SendTcpNoReplyOn(TConnectionId Connection, std::unique_ptr<TBizTcpPacket> Packet);

    // Result of a finished request: -1 unless it got a reply that unpacks
    // into Answer, else the answer's result field. The body checksum is
    // checked only after the fields were read, so an answer that fails is
    // replaced by a fresh one: no unchecked value reaches an event or the
    // gateway's state.
    template <class TAck> static int32_t ReadUdpAnswer(TUdpTask *Task, std::unique_ptr<TAck> &Answer)
    {
        return ReadAnswer(Task && Task->GotReply(), Task ? Task->Reply.get() : nullptr, Answer);
    }
    // Unpacked (when given) tells an answer that unpacked with the server's
    // own result -1 from one that did not come or failed its checks.
    template <class TAck>
    static int32_t ReadTcpAnswer(TTcpTask *Task, std::unique_ptr<TAck> &Answer, bool *Unpacked = nullptr)
    {
        return ReadAnswer(Task && Task->GotReply(), Task ? Task->Reply.get() : nullptr, Answer, Unpacked);
    }
    template <class TAck>
    static int32_t ReadAnswer(bool GotReply, TBufferStream *Reply, std::unique_ptr<TAck> &Answer,
                              bool *Unpacked = nullptr)
    {
        if (!Answer)
            Answer = std::make_unique<TAck>();
        const bool Ok = UnpackReply(GotReply, Reply, *Answer);
        if (Unpacked)
            *Unpacked = Ok;
        if (Ok)
            return Answer->Result;
        Answer = std::make_unique<TAck>();
        return -1;
    }
    static bool UnpackReply(bool GotReply, TBufferStream *Reply, TPacket &Answer);
    // Runs Fire on the user-interface thread after the current call has
    // returned, as an answer would arrive; nothing when the gateway is gone
    // by then.
    void PostEvent(std::function<void()> Fire);

    // A TCP request of class T with its command id and the next sequence.
    template <class T> static std::unique_ptr<T> NewTcpRequest()
    {
        auto P = std::make_unique<T>();
        P->InitHeader(T::Command, 0);
        return P;
    }
    // The message of the answers that report a failed connection as such:
    // "无法连接到指定的服务器" for result -1, else the answer's own.
    static std::string ConnectMessage(int32_t Result, const std::string &Message);
    // The authentication's own new connection: kept and stored in Field on
    // success (a family never holds two, so another one stored meanwhile is
    // closed), else closed and forgotten at once, so that a refused log-in
    // leaks no socket.
    void SettleAuthConnection(TTcpTask *Task, bool Accepted, TConnectionId &Field);

    // ------------------------------------------------------------ push dispatch
    // Each family's handler of the pushed messages it knows; True when the
    // command is one of the family's (whether or not it unpacked). UDP
    // families are only offered datagrams from their own selected server.
    bool DispatchLoginPush(uint32_t Command, const void *Data, int Length);
    bool DispatchBulletinPush(uint32_t Command, const void *Data, int Length);
    bool DispatchGameListPush(uint32_t Command, const void *Data, int Length);
    // TCP families: a push that fails to unpack raises, and the caller then
    // closes and drops the connection.
    bool DispatchBattlePush(uint32_t Command, const void *Data, int Length);
    bool DispatchCardPush(uint32_t Command, const void *Data, int Length);
    bool DispatchRushPush(uint32_t Command, const void *Data, int Length);
    bool DispatchVideoPush(uint32_t Command, const void *Data, int Length);

    // ------------------------------------------------------------ answer handlers
    void HandleLoginAuthAck(TUdpTask *Task);
    // (Login and Bulletin handlers: add below.)
    void HandleBulletinAuthAck(TUdpTask *Task);
    void HandleLoginForceOffline(const TLoginForceOfflinePacket &Packet);
    void HandleLoginUserNumNotify(const TLoginUserNumNotifyPacket &Packet);
    void HandleLoginBroadNotify(const TLoginBroadNotifyPacket &Packet);
    void HandleBulletinForceOffline(const TBulletinForceOfflinePacket &Packet);
    void HandleBulletinBroadNotify(const TBulletinBroadNotifyPacket &Packet);

    // (GameList handlers: add below.)
    // Each first closes and drops the request's own connection.
    template <class TAck> std::unique_ptr<TAck> ReadGameListAnswer(TTcpTask *Task, int32_t &Result);
    void HandleGetBtGameListAck(TTcpTask *Task);
    void HandleGetCdCatalogAck(TTcpTask *Task);
    void HandleGetWbCatalogAck(TTcpTask *Task);
    void HandleGetWbTypeListAck(TTcpTask *Task);
    void HandleGetWbGameListAck(TTcpTask *Task);
    void HandleGetSlCatalogAck(TTcpTask *Task);
    void HandleGetSlLinkListAck(TTcpTask *Task);
    void HandleGetFilterDBAck(TTcpTask *Task);
    void HandleGameListUserNumNotify(const TGameListUserNumNotifyPacket &Packet);

    // (Card handlers: add below.)
    void HandleCardAuthAck(TTcpTask *Task);
    void HandleCardGetRoomListAck(TTcpTask *Task);
    void HandleCardEnterRoomAck(TTcpTask *Task);
    void HandleCardUserSitAck(TTcpTask *Task);
    void HandleCardUserKickAck(TTcpTask *Task);
    void HandleCardFindChatUserAck(TTcpTask *Task);
    void HandleCardBroadcastAck(TTcpTask *Task);
    void HandleCardChat(const TCardChatPacket &P);
    void HandleCardInviteUser(const TCardInviteUserPacket &P);
    void HandleCardPluginData(const TCardPluginDataPacket &P);
    void HandleCardEnterRoomNotify(const TCardEnterRoomNotifyPacket &P);
    void HandleCardLeaveRoomNotify(const TCardLeaveRoomNotifyPacket &P);
    void HandleCardUserNumNotify(const TCardUserNumNotifyPacket &P);
    void HandleCardUserReadyNotify(const TCardUserReadyNotifyPacket &P);
    void HandleCardUserSitNotify(const TCardUserSitNotifyPacket &P);
    void HandleCardUserBrokenNotify(const TCardUserBrokenNotifyPacket &P);
    void HandleCardForceLeaveNotify(const TCardForceLeaveNotifyPacket &P);
    void HandleCardGameStateNotify(const TCardGameStateNotifyPacket &P);
    void HandleCardScoreReportNotify(const TCardScoreReportNotifyPacket &P);
    void HandleCardUpdateUserInfoNotify(const TCardUpdateUserInfoNotifyPacket &P);
    void HandleCardBroadcastNotify(const TCardBroadcastNotifyPacket &P);
    void HandleCardCleanTableNotify(const TCardCleanTableNotifyPacket &P);
    void HandleCardSysMsgNotify(const TCardSysMsgNotifyPacket &P);
    void HandleCardBeginGameNotify(const TCardBeginGameNotifyPacket &P);

    // (Rush handlers: add below.)
    void HandleRushAuthAck(TTcpTask *Task);
    void HandleRushGetMatchInfoAck(TTcpTask *Task);
    void HandleRushGetLevelListAck(TTcpTask *Task);
    void HandleRushGetUserListAck(TTcpTask *Task);
    void HandleRushGetUserCountAck(TTcpTask *Task);
    void HandleRushEnterQueueAck(TTcpTask *Task);
    void HandleRushLeaveQueueAck(TTcpTask *Task);
    void HandleRushUserSitAck(TTcpTask *Task);
    void HandleRushRefreshUserInfoAck(TTcpTask *Task);
    void HandleRushBroadcastAck(TTcpTask *Task);
    void HandleRushLeaveMatchNotify(const TRushLeaveMatchNotifyPacket &P);
    void HandleRushChat(const TRushChatPacket &P);
    void HandleRushPluginData(const TRushPluginDataPacket &P);
    void HandleRushEnterMatchNotify(const TRushEnterMatchNotifyPacket &P);
    void HandleRushUserStateNotify(const TRushUserStateNotifyPacket &P);
    void HandleRushRaceStateNotify(const TRushRaceStateNotifyPacket &P);
    void HandleRushUserBrokenNotify(const TRushUserBrokenNotifyPacket &P);
    void HandleRushForceLeaveNotify(const TRushForceLeaveNotifyPacket &P);
    void HandleRushScoreReportNotify(const TRushScoreReportNotifyPacket &P);
    void HandleRushDropRetNotify(const TRushDropRetNotifyPacket &P);
    void HandleRushRaceResultNotify(const TRushRaceResultNotifyPacket &P);
    void HandleRushRaceResult2Notify(const TRushRaceResult2NotifyPacket &P);
    void HandleRushBroadcastNotify(const TRushBroadcastNotifyPacket &P);

    // (Battle handlers: add below.)
    void HandleBattleAuthAck(TTcpTask *Task);
    void HandleBattleGetRoomListAck(TTcpTask *Task);
    void HandleBattleEnterRoomAck(TTcpTask *Task);
    void HandleBattleChat(const TBattleChatPacket &P);
    void HandleBattleFightState(const TBattleFightStatePacket &P);
    void HandleBattleEnterRoomNotify(const TBattleEnterRoomNotifyPacket &P);
    void HandleBattleLeaveRoomNotify(const TBattleLeaveRoomNotifyPacket &P);
    void HandleBattleUserNumNotify(const TBattleUserNumNotifyPacket &P);
    void HandleBattleForceUserLeave(const TBattleForceUserLeavePacket &P);

    void HandleVideoAuthAck(TTcpTask *Task);
    void HandleVideoUserEnterNotify(const TVideoUserEnterNotifyPacket &P);
    void HandleVideoUserLeaveNotify(const TVideoUserLeaveNotifyPacket &P);
    void HandleVideoUserVideoNotify(const TVideoUserVideoNotifyPacket &P);

private:
    // True when From is the UDP address of the list's selected server.
    bool FromSelected(TServerAddrList &List, const TNetAddr &From);
    static std::string HashFileOfProgram();
    TServerAddrManager *FAddrManager = nullptr;
};

} // namespace zu
