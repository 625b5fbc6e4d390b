// The demo card server's small horn and system messages: a horn request
// (0x501B) from a user in a room costs CardHornFee beans of the balance this
// server keeps; with fewer the request is refused with CardHornBeansShort
// and the balance. Otherwise the fee is taken, the answer carries the new
// balance, the room hears the message (0x5037, the sender's id and the
// request's kind) and everybody's list the sender's new balance (0x5035).
// A room with a system message pushes it (0x503D) to each user entering.
#include "PlatformServerCards.h"

#include "ZuCardPacket.h"

namespace kit {

namespace {

// What a horn message may hold: the client's limit of 200 characters.
constexpr size_t MaxHornBytes = 400;

std::vector<TOutPacket> HornAnswer(int32_t Result, const std::string &Message, int64_t Beans)
{
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TCardBroadcastAckPacket>([&](zu::TCardBroadcastAckPacket &A) {
        A.Result = Result;
        A.Message = Message;
        A.GameBeans = Beans;
    }));
    return Out;
}

} // namespace

std::vector<TOutPacket> TCardAreaHost::OnBroadcast(const TReceived &R)
{
    zu::TCardBroadcastPacket Req;
    if (!R.Decode(Req))
        return {};
    TCardSeatUser *U = UserOfConnection(R.Connection);
    TRoom *Room = U ? FindRoom(U->RoomId) : nullptr;
    if (!Room)
        return HornAnswer(CardRefused, "请先进入房间", U ? U->Info.BaseUserInfo.GameBeans : 0);
    zu::TBaseUserInfo &Base = U->Info.BaseUserInfo;
    if (Req.Text.empty() || Req.Text.size() > MaxHornBytes)
        return HornAnswer(CardRefused, "小喇叭内容为空或过长", Base.GameBeans);
    if (Base.GameBeans < CardHornFee)
        return HornAnswer(CardHornBeansShort, "您的游戏豆不足" + std::to_string(CardHornFee) + "，不能发送小喇叭。",
                          Base.GameBeans);
    Base.GameBeans -= CardHornFee;
    Note("user " + std::to_string(Base.UserId) + " sends a horn in room " + std::to_string(Room->Setup.RoomId));

    FRequester = R.Connection;
    std::vector<TOutPacket> Later;
    FDeferred = &Later;
    // The sender is the connection's user, whatever the request says.
    const uint32_t From = Base.UserId;
    const zu::TBaseUserInfo Now = Base;
    ToRoom(*Room, [&] {
        return MakeOut<zu::TCardBroadcastNotifyPacket>([&](zu::TCardBroadcastNotifyPacket &P) {
            P.Value1 = From;
            P.Value2 = Req.Value2;
            P.Text = Req.Text;
        });
    });
    ToRoom(*Room, [&] {
        return MakeOut<zu::TCardUpdateUserInfoNotifyPacket>(
            [&](zu::TCardUpdateUserInfoNotifyPacket &P) { P.BaseUserInfo = Now; });
    });
    FDeferred = nullptr;
    FRequester = 0;
    std::vector<TOutPacket> Out = HornAnswer(0, "", Now.GameBeans);
    for (auto &P : Later)
        Out.push_back(std::move(P));
    return Out;
}

void TCardAreaHost::AddSystemMessage(const TRoom &Room, std::vector<TOutPacket> &Out) const
{
    if (Room.Setup.SystemMessage.empty())
        return;
    TOutPacket P = MakeOut<zu::TCardSysMsgNotifyPacket>([&](zu::TCardSysMsgNotifyPacket &M) {
        M.Value1 = Room.Setup.RoomId;
        M.Text = Room.Setup.SystemMessage;
    });
    P.Push = true;
    Out.push_back(std::move(P));
}

} // namespace kit
