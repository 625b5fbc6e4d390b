// The demo card server's small horn and system messages: a horn request
// (0x501B) from a user in a room costs CardHornFee beans of the balance this
// server keeps; with fewer the request is refused with CardHornBeansShort
// and the balance. Otherwise the fee is taken, the answer carries the new
// balance, the room hears the message (0x5037, the sender's id and the
// request's kind) and everybody's list the sender's new balance (0x5035).
// A room with a system message pushes it (0x503D) to each user entering.
#include "PlatformServerHorn.h"

#include "PlatformServerCards.h"
#include "ZuCardPacket.h"

namespace kit {

namespace {

// What a horn message may hold: the client's limit of 200 characters.
constexpr size_t MaxHornBytes = 400;

} // namespace

std::vector<TOutPacket> HornAnswer(int32_t Result, const std::string &Message, int64_t Beans)
{
    std::vector<TOutPacket> out;
    out.push_back(MakeOut<zu::TCardBroadcastAckPacket>([&](zu::TCardBroadcastAckPacket &A) {
        A.Result = Result;
        A.Message = Message;
        A.GameBeans = Beans;
    }));
    return out;
}

std::vector<TOutPacket> TakeHornFee(const zu::TCardBroadcastPacket &Req, zu::TBaseUserInfo &Sender,
                                    TDemoBalanceBook *Book)
{
    if (Req.Text.empty() || Req.Text.size() > MaxHornBytes)
        return HornAnswer(CardRefused, "小喇叭内容为空或过长", Sender.GameBeans);
    if (Sender.GameBeans < CardHornFee)
        return HornAnswer(CardHornBeansShort, "您的游戏豆不足" + std::to_string(CardHornFee) + "，不能发送小喇叭。",
                          Sender.GameBeans);
    Sender.GameBeans -= CardHornFee;
    if (Book)
        Book->SetBeans(Sender.UserId, Sender.GameBeans);
    return {};
}

TOutPacket HornNotice(uint32_t From, const zu::TCardBroadcastPacket &Req)
{
    return MakeOut<zu::TCardBroadcastNotifyPacket>([&](zu::TCardBroadcastNotifyPacket &P) {
        P.Value1 = From;
        P.Value2 = Req.Value2;
        P.Text = Req.Text;
    });
}

std::vector<TOutPacket> TCardAreaHost::OnBroadcast(const TReceived &R)
{
    zu::TCardBroadcastPacket req;
    if (!R.Decode(req))
        return {};
    TCardSeatUser *user = UserOfConnection(R.Connection);
    TRoom *room = user ? FindRoom(user->RoomId) : nullptr;
    if (!room)
        return HornAnswer(CardRefused, "请先进入房间", user ? user->Info.BaseUserInfo.GameBeans : 0);
    zu::TBaseUserInfo &base = user->Info.BaseUserInfo;
    if (std::vector<TOutPacket> refused = TakeHornFee(req, base, FSetup.Balances.get()); !refused.empty()) {
        Note("user " + std::to_string(base.UserId) + " is refused a horn in room " +
             std::to_string(room->Setup.RoomId) + " with " + std::to_string(base.GameBeans) + " beans");
        return refused;
    }
    Note("user " + std::to_string(base.UserId) + " sends a horn in room " + std::to_string(room->Setup.RoomId));

    TDeferSends deferred(*this, R.Connection);
    // The sender is the connection's user, whatever the request says.
    const uint32_t from = base.UserId;
    const zu::TBaseUserInfo now = base;
    ToRoom(*room, [&] { return HornNotice(from, req); });
    ToRoom(*room, [&] {
        return MakeOut<zu::TCardUpdateUserInfoNotifyPacket>(
            [&](zu::TCardUpdateUserInfoNotifyPacket &P) { P.BaseUserInfo = now; });
    });
    return deferred.Finish(HornAnswer(0, "", now.GameBeans));
}

void TCardAreaHost::AddSystemMessage(const TRoom &Room, std::vector<TOutPacket> &Out) const
{
    if (Room.Setup.SystemMessage.empty())
        return;
    TOutPacket packet = MakeOut<zu::TCardSysMsgNotifyPacket>([&](zu::TCardSysMsgNotifyPacket &M) {
        M.Value1 = Room.Setup.RoomId;
        M.Text = Room.Setup.SystemMessage;
    });
    packet.Push = true;
    Out.push_back(std::move(packet));
}

} // namespace kit
