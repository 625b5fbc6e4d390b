/*
 * Keeps a table of the message classes, each entry holding the class name, its command id, whether
 * it is built on TBizUdpPacket and a function that creates an empty instance, and finds entries by
 * name or by command id. The table is built on the first call of PacketClasses and never changes
 * afterwards, so both finders can hand out pointers into it. A name leads to one entry at most,
 * while a command id may lead to several, because answers share AckCommandId. A message class can
 * be found here only if MakeRegistry lists it.
 */
#include "ZuPacketRegistry.h"

#include <type_traits>

#include "ZuBattlePacket.h"
#include "ZuBulletinPacket.h"
#include "ZuCardPacket.h"
#include "ZuGameListPacket.h"
#include "ZuLoginPacket.h"
#include "ZuRushPacket.h"
#include "ZuVideoPacket.h"

namespace zu {

namespace {

// Takes everything but the name from the type itself, so an entry cannot disagree with its class.
// T must declare its own Command through ZU_MESSAGE: without it, T::Command would quietly be the
// one inherited from the base message.
template <class T> TPacketClassInfo Entry(const char *Name)
{
    // The base test also holds through intermediate classes: TLoginAuthAckPacket reaches
    // TBizUdpPacket by way of TLoginBaseAckPacket and still gives true. The lambda captures
    // nothing, since T is fixed at compile time.
    return {Name, T::Command, std::is_base_of_v<TBizUdpPacket, T>,
            []() -> TPacketPtr { return std::make_unique<T>(); }};
}

// Makes the name and the type from one token, so they cannot drift apart. The name is the bare
// class name, such as "TLoginAuthPacket", without the namespace.
#define ZU_ENTRY(T) Entry<T>(#T)

// The order of the list shows outside: FindPacketClasses returns its matches in this order, so for
// AckCommandId TLoginBaseAckPacket comes ahead of TLoginAuthAckPacket.
std::vector<TPacketClassInfo> MakeRegistry()
{
    return {
        // Login
        ZU_ENTRY(TLoginBaseAckPacket),
        ZU_ENTRY(TLoginAuthPacket),
        ZU_ENTRY(TLoginAuthAckPacket),
        ZU_ENTRY(TLoginKeepAlivePacket),
        ZU_ENTRY(TLoginLogOutPacket),
        ZU_ENTRY(TLoginForceOfflinePacket),
        ZU_ENTRY(TLoginUserNumNotifyPacket),
        ZU_ENTRY(TLoginBroadNotifyPacket),
        // Bulletin
        ZU_ENTRY(TBulletinBaseAckPacket),
        ZU_ENTRY(TBulletinAuthPacket),
        ZU_ENTRY(TBulletinAuthAckPacket),
        ZU_ENTRY(TBulletinKeepAlivePacket),
        ZU_ENTRY(TBulletinLogOutPacket),
        ZU_ENTRY(TBulletinForceOfflinePacket),
        ZU_ENTRY(TBulletinBroadNotifyPacket),
        // GameList
        ZU_ENTRY(TGameListBaseAckPacket),
        ZU_ENTRY(TGameListGetBtGamelistPacket),
        ZU_ENTRY(TGameListGetBtGamelistAckPacket),
        ZU_ENTRY(TGameListGetCdCatalogPacket),
        ZU_ENTRY(TGameListGetCdCatalogAckPacket),
        ZU_ENTRY(TGameListGetWbCatalogPacket),
        ZU_ENTRY(TGameListGetWbCatalogAckPacket),
        ZU_ENTRY(TGameListGetWbTypeListPacket),
        ZU_ENTRY(TGameListGetWbTypeListAckPacket),
        ZU_ENTRY(TGameListGetWbGameListPacket),
        ZU_ENTRY(TGameListGetWbGameListAckPacket),
        ZU_ENTRY(TGameListGetSlCatalogPacket),
        ZU_ENTRY(TGameListGetSlCatalogAckPacket),
        ZU_ENTRY(TGameListGetSlLinkListPacket),
        ZU_ENTRY(TGameListGetSlLinkListAckPacket),
        ZU_ENTRY(TGameListGetFilterDBPacket),
        ZU_ENTRY(TGameListGetFilterDBAckPacket),
        ZU_ENTRY(TGameListGetUserNumPacket),
        ZU_ENTRY(TGameListUserNumNotifyPacket),
        // Video
        ZU_ENTRY(TVideoBaseAckPacket),
        ZU_ENTRY(TVideoAuthPacket),
        ZU_ENTRY(TVideoAuthAckPacket),
        ZU_ENTRY(TVideoVideoDataPacket),
        ZU_ENTRY(TVideoUserEnterNotifyPacket),
        ZU_ENTRY(TVideoUserLeaveNotifyPacket),
        ZU_ENTRY(TVideoUserVideoNotifyPacket),
        // Battle
        ZU_ENTRY(TBattleBaseAckPacket),
        ZU_ENTRY(TBattleAuthPacket),
        ZU_ENTRY(TBattleAuthAckPacket),
        ZU_ENTRY(TBattleEnterRoomPacket),
        ZU_ENTRY(TBattleEnterRoomAckPacket),
        ZU_ENTRY(TBattleChatPacket),
        ZU_ENTRY(TBattleFightStatePacket),
        ZU_ENTRY(TBattleGetRoomListPacket),
        ZU_ENTRY(TBattleGetRoomListAckPacket),
        ZU_ENTRY(TBattleGetUserNumPacket),
        ZU_ENTRY(TBattleEnterRoomNotifyPacket),
        ZU_ENTRY(TBattleLeaveRoomNotifyPacket),
        ZU_ENTRY(TBattleUserNumNotifyPacket),
        ZU_ENTRY(TBattleForceUserLeavePacket),
        // Card
        ZU_ENTRY(TCardBaseAckPacket),
        ZU_ENTRY(TCardAuthPacket),
        ZU_ENTRY(TCardAuthAckPacket),
        ZU_ENTRY(TCardGetRoomListPacket),
        ZU_ENTRY(TCardGetRoomListAckPacket),
        ZU_ENTRY(TCardEnterRoomPacket),
        ZU_ENTRY(TCardEnterRoomAckPacket),
        ZU_ENTRY(TCardUserSitPacket),
        ZU_ENTRY(TCardUserSitAckPacket),
        ZU_ENTRY(TCardUserKickPacket),
        ZU_ENTRY(TCardUserKickAckPacket),
        ZU_ENTRY(TCardChatPacket),
        ZU_ENTRY(TCardFindChatUserPacket),
        ZU_ENTRY(TCardFindChatUserAckPacket),
        ZU_ENTRY(TCardInviteUserPacket),
        ZU_ENTRY(TCardGetUserNumPacket),
        ZU_ENTRY(TCardPluginDataPacket),
        ZU_ENTRY(TCardBroadcastPacket),
        ZU_ENTRY(TCardBroadcastAckPacket),
        ZU_ENTRY(TCardEnterRoomNotifyPacket),
        ZU_ENTRY(TCardLeaveRoomNotifyPacket),
        ZU_ENTRY(TCardUserNumNotifyPacket),
        ZU_ENTRY(TCardUserReadyNotifyPacket),
        ZU_ENTRY(TCardUserSitNotifyPacket),
        ZU_ENTRY(TCardUserBrokenNotifyPacket),
        ZU_ENTRY(TCardForceLeaveNotifyPacket),
        ZU_ENTRY(TCardGameStateNotifyPacket),
        ZU_ENTRY(TCardScoreReportNotifyPacket),
        ZU_ENTRY(TCardUpdateUserInfoNotifyPacket),
        ZU_ENTRY(TCardBroadcastNotifyPacket),
        ZU_ENTRY(TCardCleanTableNotifyPacket),
        ZU_ENTRY(TCardSysMsgNotifyPacket),
        ZU_ENTRY(TCardBeginGameNotifyPacket),
        // Rush
        ZU_ENTRY(TRushBaseAckPacket),
        ZU_ENTRY(TRushAuthPacket),
        ZU_ENTRY(TRushAuthAckPacket),
        ZU_ENTRY(TRushGetMatchInfoPacket),
        ZU_ENTRY(TRushGetMatchInfoAckPacket),
        ZU_ENTRY(TRushGetLevelListPacket),
        ZU_ENTRY(TRushGetLevelListAckPacket),
        ZU_ENTRY(TRushGetUserListPacket),
        ZU_ENTRY(TRushGetUserListAckPacket),
        ZU_ENTRY(TRushIsDropRetPacket),
        ZU_ENTRY(TRushGetUserCountPacket),
        ZU_ENTRY(TRushGetUserCountAckPacket),
        ZU_ENTRY(TRushEnterQueuePacket),
        ZU_ENTRY(TRushEnterQueueAckPacket),
        ZU_ENTRY(TRushLeaveQueuePacket),
        ZU_ENTRY(TRushLeaveQueueAckPacket),
        ZU_ENTRY(TRushUserSitPacket),
        ZU_ENTRY(TRushUserSitAckPacket),
        ZU_ENTRY(TRushPluginDataPacket),
        ZU_ENTRY(TRushRefreshUserInfoPacket),
        ZU_ENTRY(TRushRefreshUserInfoAckPacket),
        ZU_ENTRY(TRushBroadcastPacket),
        ZU_ENTRY(TRushBroadcastAckPacket),
        ZU_ENTRY(TRushLeaveMatchNotifyPacket),
        ZU_ENTRY(TRushChatPacket),
        ZU_ENTRY(TRushEnterMatchNotifyPacket),
        ZU_ENTRY(TRushUserStateNotifyPacket),
        ZU_ENTRY(TRushRaceStateNotifyPacket),
        ZU_ENTRY(TRushUserBrokenNotifyPacket),
        ZU_ENTRY(TRushForceLeaveNotifyPacket),
        ZU_ENTRY(TRushScoreReportNotifyPacket),
        ZU_ENTRY(TRushDropRetNotifyPacket),
        ZU_ENTRY(TRushRaceResultNotifyPacket),
        ZU_ENTRY(TRushRaceResult2NotifyPacket),
        ZU_ENTRY(TRushBroadcastNotifyPacket),
    };
}

} // namespace

const std::vector<TPacketClassInfo> &PacketClasses()
{
    // A function-local static is initialized once, even when several threads make the first call
    // together, and is ready for callers that run during the start-up of other static objects.
    // Being const, the vector never reallocates, which keeps pointers to its entries valid.
    static const std::vector<TPacketClassInfo> Registry = MakeRegistry();
    return Registry;
}

// Compares the whole name, case included, one entry after another. The caller does not own the
// result and has to check it for nullptr, which stands for a name that is not listed.
const TPacketClassInfo *FindPacketClass(std::string_view Name)
{
    for (const auto &C : PacketClasses())
        if (Name == C.Name)
            return &C;
    return nullptr;
}

// Returns every match because an id need not be unique: for AckCommandId the result holds at least
// TLoginBaseAckPacket and TLoginAuthAckPacket, and the caller needs something besides the id to
// choose. An unknown id gives an empty vector, not an error.
std::vector<const TPacketClassInfo *> FindPacketClasses(uint32_t CommandId)
{
    std::vector<const TPacketClassInfo *> Found;
    // C has to be a reference: the addresses collected below must be those of the table's entries,
    // and a copy would be gone after each turn of the loop.
    for (const auto &C : PacketClasses())
        if (C.CommandId == CommandId)
            Found.push_back(&C);
    return Found;
}

} // namespace zu
