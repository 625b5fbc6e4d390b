// The virtual members of the messages in ZuGameListPacket.h, compiled here once: in
// the header they would be compiled again, with every field visitor, by
// every file that reads it.
#include "ZuGameListPacket.h"

namespace zu {

ZU_PACKET_DEFINE(TGameListBaseAckPacket)
ZU_PACKET_DEFINE(TGameListGetBtGamelistPacket)
ZU_PACKET_DEFINE(TGameListGetBtGamelistAckPacket)
ZU_PACKET_DEFINE(TGameListGetCdCatalogPacket)
ZU_PACKET_DEFINE(TGameListGetCdCatalogAckPacket)
ZU_PACKET_DEFINE(TGameListGetWbCatalogPacket)
ZU_PACKET_DEFINE(TGameListGetWbCatalogAckPacket)
ZU_PACKET_DEFINE(TGameListGetWbTypeListPacket)
ZU_PACKET_DEFINE(TGameListGetWbTypeListAckPacket)
ZU_PACKET_DEFINE(TGameListGetWbGameListPacket)
ZU_PACKET_DEFINE(TGameListGetWbGameListAckPacket)
ZU_PACKET_DEFINE(TGameListGetSlCatalogPacket)
ZU_PACKET_DEFINE(TGameListGetSlCatalogAckPacket)
ZU_PACKET_DEFINE(TGameListGetSlLinkListPacket)
ZU_PACKET_DEFINE(TGameListGetSlLinkListAckPacket)
ZU_PACKET_DEFINE(TGameListGetFilterDBPacket)
ZU_PACKET_DEFINE(TGameListGetFilterDBAckPacket)
ZU_PACKET_DEFINE(TGameListGetUserNumPacket)
ZU_PACKET_DEFINE(TGameListUserNumNotifyPacket)

} // namespace zu
