// The virtual members of the messages in ZuBulletinPacket.h, compiled here once: in
// the header they would be compiled again, with every field visitor, by
// every file that reads it.
#include "ZuBulletinPacket.h"

namespace zu {

ZU_PACKET_DEFINE(TBulletinBaseAckPacket)
ZU_PACKET_DEFINE(TBulletinAuthPacket)
ZU_PACKET_DEFINE(TBulletinAuthAckPacket)
ZU_PACKET_DEFINE(TBulletinKeepAlivePacket)
ZU_PACKET_DEFINE(TBulletinLogOutPacket)
ZU_PACKET_DEFINE(TBulletinForceOfflinePacket)
ZU_PACKET_DEFINE(TBulletinBroadNotifyPacket)

} // namespace zu
