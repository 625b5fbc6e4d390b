// The small horn's rules of the demo card servers, shared by the card
// rooms and the big room: what a horn costs, who may send one, and the
// answer the sender gets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PlatformServer.h"
#include "PlatformServerBalances.h"
#include "ZuCardPacket.h"

namespace kit {

// The answer to a horn request: its result, message and the balance left.
std::vector<TOutPacket> HornAnswer(int32_t Result, const std::string &Message, int64_t Beans);

// Checks a horn request against its sender's balance. Empty: it may go out
// and the fee was taken from Sender, and Book (when given) holds his new
// balance, so that the exchange and the next log-in see what the horn left;
// else the refusal to answer with.
std::vector<TOutPacket> TakeHornFee(const zu::TCardBroadcastPacket &Req, zu::TBaseUserInfo &Sender,
                                    TDemoBalanceBook *Book = nullptr);

// The notice the room hears: the sender's id, the request's kind and text.
TOutPacket HornNotice(uint32_t From, const zu::TCardBroadcastPacket &Req);

} // namespace kit
