// The virtual members of the messages in ZuLoginPacket.h, compiled here once: in
// the header they would be compiled again, with every field visitor, by
// every file that reads it.
#include "ZuLoginPacket.h"

namespace zu {

ZU_PACKET_DEFINE(TLoginBaseAckPacket)
ZU_PACKET_DEFINE(TLoginAuthPacket)
ZU_PACKET_DEFINE(TLoginAuthAckPacket)
ZU_PACKET_DEFINE(TLoginKeepAlivePacket)
ZU_PACKET_DEFINE(TLoginLogOutPacket)
ZU_PACKET_DEFINE(TLoginForceOfflinePacket)
ZU_PACKET_DEFINE(TLoginUserNumNotifyPacket)
ZU_PACKET_DEFINE(TLoginBroadNotifyPacket)

} // namespace zu
