// Feeds arbitrary bytes to the decoders of both framings and of the shared
// records. Every input must be either taken in or refused with an error;
// whatever is taken in must build again and read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ZuBaseBizPacket.h"
#include "ZuPacketRegistry.h"

namespace {

// A TCP message carrying one of each shared record.
class TRecordsMsg : public zu::TBizTcpPacket
{
public:
    ZU_PACKET_CREATE(TRecordsMsg)
    zu::TBaseUserInfo User;
    zu::TUserVIPInfo VIP;
    zu::TCngUserInfoName Names;
    zu::TProductBaseInfoAry Products;
    zu::TEnterCardRoomCase Case;
    zu::TCardRoomRule Rule;
    zu::TChatFontStyle Font;
    zu::TIntegerArray Ints;

    void WriteFields() override
    {
        zu::TBizTcpPacket::WriteFields();
        zu::WriteBaseUserInfo(*this, User);
        zu::WriteUserVIPInfo(*this, VIP);
        zu::WriteCngUserInfoName(*this, Names);
        zu::WriteProductBaseInfoAry(*this, Products);
        zu::WriteEnterCardRoomCase(*this, Case);
        zu::WriteCardRoomRule(*this, Rule);
        zu::WriteChatFontStyle(*this, Font);
        zu::WriteIntegerArray(*this, Ints);
    }
    void ReadFields() override
    {
        zu::TBizTcpPacket::ReadFields();
        zu::ReadBaseUserInfo(*this, User);
        zu::ReadUserVIPInfo(*this, VIP);
        zu::ReadCngUserInfoName(*this, Names);
        zu::ReadProductBaseInfoAry(*this, Products);
        zu::ReadEnterCardRoomCase(*this, Case);
        zu::ReadCardRoomRule(*this, Rule);
        zu::ReadChatFontStyle(*this, Font);
        zu::ReadIntegerArray(*this, Ints);
    }
};

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > 200000)
        return 0;
    const int32_t Length = static_cast<int32_t>(Size);

    zu::TBizUdpPacket Udp;
    if (Udp.TryDeserialize(Data, Length)) {
        Check(Udp.Complete() && !Udp.Serialized());
        zu::TBizUdpPacket Again;
        Again.InitHeader(Udp.CommandId, Udp.SequenceId == 0 ? 1 : Udp.SequenceId, Udp.SenderId);
        Check(Again.Build());
        zu::TBizUdpPacket Back;
        Check(Back.TryDeserialize(Again.GetBuffer(), Again.GetLength()));
        Check(Back.CommandId == Udp.CommandId && Back.SenderId == Udp.SenderId);
    } else {
        Check(Udp.GetLength() == 0 && !Udp.Complete());
    }

    zu::TBizTcpPacket Tcp;
    if (Tcp.TryDeserialize(Data, Length))
        Check(Tcp.Complete());
    else
        Check(Tcp.GetLength() == 0 && !Tcp.Complete());

    TRecordsMsg Records;
    if (Records.TryDeserialize(Data, Length)) {
        TRecordsMsg Copy;
        Copy.InitHeader(Records.CommandId, 1);
        Copy.User = Records.User;
        Copy.VIP = Records.VIP;
        Copy.Names = Records.Names;
        Copy.Products = Records.Products;
        Copy.Case = Records.Case;
        Copy.Rule = Records.Rule;
        Copy.Font = Records.Font;
        Copy.Ints = Records.Ints;
        // What was read fitted one message, so it builds again (the read may
        // stop short of the body, never beyond it).
        Check(Copy.Build());
        TRecordsMsg Back;
        Check(Back.TryDeserialize(Copy.GetBuffer(), Copy.GetLength()));
        Check(Back.User == Records.User && Back.Products == Records.Products && Back.Rule == Records.Rule &&
              Back.Ints == Records.Ints && Back.Font == Records.Font && Back.Names == Records.Names &&
              Back.Case == Records.Case && Back.VIP.VIPLevel == Records.VIP.VIPLevel &&
              Back.VIP.Value2 == Records.VIP.Value2 && Back.VIP.VIPIconIndex == Records.VIP.VIPIconIndex &&
              Back.VIP.Value4 == Records.VIP.Value4);
        // The date-time is raw bytes: compare them, not the doubles (NaN).
        Check(std::memcmp(&Back.VIP.Expiry, &Records.VIP.Expiry, sizeof(double)) == 0);
    }

    // Any registered message class: the first byte picks it, the rest is the
    // message. What one class reads, it builds again.
    if (Size >= 1) {
        const auto &Classes = zu::PacketClasses();
        zu::TPacketPtr P = Classes[Data[0] % Classes.size()].Create();
        if (P->TryDeserialize(Data + 1, Length - 1))
            Check(P->Serialize());
        else
            Check(P->GetLength() == 0);
    }
    return 0;
}
