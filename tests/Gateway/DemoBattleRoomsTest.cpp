// The demo Battle server's rooms as players come and go: a player whose
// connection closes (he quit, or the server dropped him) leaves his room at
// once and the room hears of it; the records a room lists carry the
// players' balances.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CardPeer.h"
#include "PlatformServer.h"
#include "PlatformServerBattle.h"
#include "PlatformServerDemo.h"
#include "ZuBattlePacket.h"

namespace {

const std::string Digest = "0123456789ABCDEF0123456789ABCDEF";
constexpr uint32_t AreaId = 901;
constexpr uint32_t Alice = 10001, Bob = 10002;

kit::TDemoData Data()
{
    return kit::ParseDemoData("account=10001,alice," + Digest + ",A,1,700\n" + "account=10002,bob," + Digest +
                              ",B,1,900\n" + "battlegame=9001,LAN,lan\nbattlearea=9001,901,Area,0\n");
}

// Logs Peer in as User and enters Room; the entry's answer, or nothing.
bool Enter(kit::TCardPeer &Peer, uint32_t User, uint32_t Room, zu::TBattleEnterRoomAckPacket &Entered)
{
    Peer.Send<zu::TBattleAuthPacket>([&](zu::TBattleAuthPacket &P) {
        P.UserId = User;
        P.PasswordDigest = Digest;
    });
    zu::TBattleAuthAckPacket auth;
    if (!Peer.Next(auth) || auth.Result != 0)
        return false;
    Peer.Send<zu::TBattleEnterRoomPacket>([&](zu::TBattleEnterRoomPacket &P) {
        P.UserId = User;
        P.RoomId = Room;
    });
    return Peer.Next(Entered) && Entered.Result == 0;
}

std::vector<uint32_t> UserIds(const std::vector<zu::TBattleUserInfo> &Users)
{
    std::vector<uint32_t> ids;
    for (const zu::TBattleUserInfo &u : Users)
        ids.push_back(u.BaseUserInfo.UserId);
    return ids;
}

// The users the server counts in Room, asked on Peer's connection.
int CountIn(kit::TCardPeer &Peer, uint32_t Room)
{
    Peer.Send<zu::TBattleGetRoomListPacket>([&](zu::TBattleGetRoomListPacket &P) { P.UserId = Alice; });
    zu::TBattleGetRoomListAckPacket list;
    if (!Peer.Next(list))
        return -1;
    for (const zu::TBattleRoomServerInfo &r : list.Rooms)
        if (r.RoomId == Room)
            return int(r.UserCount);
    return -1;
}

// Bob enters Room on Peer where Alice stands, listening on Listener: the
// entry lists both, and Alice hears him arrive.
void BobEntersBesideAlice(kit::TCardPeer &Peer, kit::TCardPeer &Listener, uint32_t Room)
{
    zu::TBattleEnterRoomAckPacket entered;
    ASSERT_TRUE(Enter(Peer, Bob, Room, entered));
    EXPECT_EQ(UserIds(entered.Users), (std::vector<uint32_t>{Alice, Bob}));
    zu::TBattleEnterRoomNotifyPacket arrived;
    ASSERT_TRUE(Listener.Next(arrived));
    EXPECT_EQ(arrived.Value2, Bob);
}

// The server's id of the connection that sent the last battle log-in of User.
int ConnectionOf(const kit::TPlatformServer &Server, uint32_t User)
{
    int connection = 0;
    for (const kit::TReceived &r : Server.Received(zu::TBattleAuthPacket::Command)) {
        zu::TBattleAuthPacket p;
        if (r.Decode(p) && p.UserId == User)
            connection = r.Connection;
    }
    return connection;
}

// However the second player's connection ends, he leaves the room at once:
// the first player hears of it without anyone entering, the room's count
// drops, and he can come back into the room without a ghost of himself.
TEST(DemoBattleRooms, APlayerWhoseConnectionClosesLeavesTheRoomAtOnce)
{
    struct TCase
    {
        const char *What;
        std::function<void(kit::TPlatformServer &, kit::TCardPeer &)> Close;
    };
    const TCase cases[] = {
        {"the player quits", [](kit::TPlatformServer &, kit::TCardPeer &Peer) { Peer.Close(); }},
        {"the server drops him",
         [](kit::TPlatformServer &Server, kit::TCardPeer &) { Server.CloseConnection(ConnectionOf(Server, Bob)); }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        kit::TPlatformServer server;
        kit::InstallDemoScript(server, Data());
        server.Start();
        const uint32_t room = kit::BattleDemoRoomId(AreaId, false);
        kit::TCardPeer alice(server.TcpPort(), Digest);
        zu::TBattleEnterRoomAckPacket entered;
        ASSERT_TRUE(Enter(alice, Alice, room, entered));
        {
            kit::TCardPeer bob(server.TcpPort(), Digest);
            ASSERT_NO_FATAL_FAILURE(BobEntersBesideAlice(bob, alice, room));
            EXPECT_EQ(CountIn(alice, room), 2);

            c.Close(server, bob);
            zu::TBattleLeaveRoomNotifyPacket left;
            ASSERT_TRUE(alice.Next(left));
            EXPECT_EQ(left.Value1, room);
            EXPECT_EQ(left.Value2, Bob);
            EXPECT_EQ(CountIn(alice, room), 1);
        }

        // back on a new connection: listed once, and alice hears him enter
        kit::TCardPeer again(server.TcpPort(), Digest);
        ASSERT_NO_FATAL_FAILURE(BobEntersBesideAlice(again, alice, room));
        // nothing told alice of a second leave (the count's answer comes
        // after anything pushed before it)
        EXPECT_EQ(CountIn(alice, room), 2);
        EXPECT_EQ(alice.Queued(zu::TBattleLeaveRoomNotifyPacket::Command), 0u);
        server.Stop();
    }
}

// A room's records carry each player's beans and coins as his last trade
// left them, else the account's own: a client takes its own record as the
// logged-in user's.
TEST(DemoBattleRooms, TheRoomsRecordsCarryThePlayersBalances)
{
    kit::TPlatformServer server;
    const kit::TDemoData data = Data();
    data.Balances->SetBeans(Bob, 5900);
    data.Balances->SetCoins(Bob, 950);
    kit::InstallDemoScript(server, data);
    server.Start();
    const uint32_t room = kit::BattleDemoRoomId(AreaId, false);
    kit::TCardPeer alice(server.TcpPort(), Digest), bob(server.TcpPort(), Digest);
    zu::TBattleEnterRoomAckPacket entered;
    ASSERT_TRUE(Enter(alice, Alice, room, entered));
    ASSERT_TRUE(Enter(bob, Bob, room, entered));
    ASSERT_EQ(entered.Users.size(), 2u);
    EXPECT_EQ(entered.Users[0].BaseUserInfo.GameBeans, 700);
    EXPECT_EQ(entered.Users[0].BaseUserInfo.Coins, kit::DemoStartCoins);
    EXPECT_EQ(entered.Users[1].BaseUserInfo.GameBeans, 5900);
    EXPECT_EQ(entered.Users[1].BaseUserInfo.Coins, 950);
    zu::TBattleEnterRoomNotifyPacket arrived;
    ASSERT_TRUE(alice.Next(arrived));
    EXPECT_EQ(arrived.User.BaseUserInfo.Coins, 950);
    server.Stop();
}

} // namespace
