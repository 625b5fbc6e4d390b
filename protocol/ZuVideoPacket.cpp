// The virtual members of the messages in ZuVideoPacket.h, compiled here once: in
// the header they would be compiled again, with every field visitor, by
// every file that reads it.
#include "ZuVideoPacket.h"

namespace zu {

ZU_PACKET_DEFINE(TVideoBaseAckPacket)
ZU_PACKET_DEFINE(TVideoAuthPacket)
ZU_PACKET_DEFINE(TVideoAuthAckPacket)
ZU_PACKET_DEFINE(TVideoVideoDataPacket)
ZU_PACKET_DEFINE(TVideoUserEnterNotifyPacket)
ZU_PACKET_DEFINE(TVideoUserLeaveNotifyPacket)
ZU_PACKET_DEFINE(TVideoUserVideoNotifyPacket)

} // namespace zu
