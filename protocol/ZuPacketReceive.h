// Shared by the packet base and the framings only: the received bytes of a
// message being deserialized, for a DecodeBody that copies them into the
// stream while it decodes them (one pass over the bytes, not a copy and a
// pass).
//
// TPacket::Deserialize sizes the stream but leaves its bytes to DecodeBody:
// a DecodeBody that takes the received bytes puts every one of them into the
// stream itself; when DecodeBody returns without taking them, Deserialize
// copies them as they came. So a DecodeBody that works on the stream in
// place (or overrides a framing's to do nothing) takes the bytes first or
// leaves the stream alone until the base class's DecodeBody has run.
#pragma once

#include <cstdint>

namespace zu {

class TPacket;

// Inside Packet's DecodeBody during Deserialize: the received bytes
// (Packet.GetLength() of them) when they are not in its stream yet, and from
// then on the caller's to put there; nullptr when the stream holds them
// already (or Packet is not being deserialized).
const uint8_t *TakeReceived(const TPacket &Packet);

} // namespace zu
