// Every message class of the protocol, once: its name, its command id
// (answers carry 0x9000 and are told apart by their request), its framing
// and its constructor. The push dispatchers and the test server look
// classes up here.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ZuBasePacket.h"

namespace zu {

struct TPacketClassInfo
{
    const char *Name;
    uint32_t CommandId;
    bool Udp; // else TCP
    TPacketPtr (*Create)();
};

const std::vector<TPacketClassInfo> &PacketClasses();
const TPacketClassInfo *FindPacketClass(std::string_view Name);
// Every class that carries CommandId (several for 0x9000 and for messages
// that share a body).
std::vector<const TPacketClassInfo *> FindPacketClasses(uint32_t CommandId);

} // namespace zu
