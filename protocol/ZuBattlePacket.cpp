// The virtual members of the messages in ZuBattlePacket.h, compiled here once: in
// the header they would be compiled again, with every field visitor, by
// every file that reads it.
#include "ZuBattlePacket.h"

namespace zu {

ZU_PACKET_DEFINE(TBattleBaseAckPacket)
ZU_PACKET_DEFINE(TBattleAuthPacket)
ZU_PACKET_DEFINE(TBattleAuthAckPacket)
ZU_PACKET_DEFINE(TBattleEnterRoomPacket)
ZU_PACKET_DEFINE(TBattleEnterRoomAckPacket)
ZU_PACKET_DEFINE(TBattleChatPacket)
ZU_PACKET_DEFINE(TBattleFightStatePacket)
ZU_PACKET_DEFINE(TBattleGetRoomListPacket)
ZU_PACKET_DEFINE(TBattleGetRoomListAckPacket)
ZU_PACKET_DEFINE(TBattleGetUserNumPacket)
ZU_PACKET_DEFINE(TBattleEnterRoomNotifyPacket)
ZU_PACKET_DEFINE(TBattleLeaveRoomNotifyPacket)
ZU_PACKET_DEFINE(TBattleUserNumNotifyPacket)
ZU_PACKET_DEFINE(TBattleForceUserLeavePacket)

} // namespace zu
