/*
 * Runs the battle rooms: it sets up two rooms per game area, each with a relay port for LAN games,
 * and installs the handlers for log-in, room list, entry, user counts, fight state and chat. The
 * handlers share one TBattleState, whose Lock guards its maps. A connection first authenticates,
 * which fills Accounts, and then enters a room, which fills RoomOf and the room's Members; later
 * requests find their room through RoomOf. Changes are pushed to the room's other connections, and
 * a closed connection is taken out of the maps again.
 */
#include "PlatformServerBattle.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>

#include "PlatformServerGameQuery.h"
#include "PlatformServerLanRelay.h"
#include "ZuBattlePacket.h"

namespace kit {

namespace {

// Someone listed in a room. User's AddrX and AddrY are the last two bytes of his LAN address
// 10.1.X.Y, which the relay's check compares together with IP.
struct TBattleMember
{
    int Connection = 0; // 0: the demo guest
    zu::TBattleUserInfo User;
    std::string IP; // where the connection comes from
};

// Members is what counts for the number of users; Info.UserCount is not kept up to date here but
// filled in on the copy sent with a room list.
struct TBattleRoom
{
    zu::TBattleRoomServerInfo Info;
    std::vector<TBattleMember> Members;
};

// A connection in RoomOf has one entry in that room's Members, and both must change together under
// Lock. Rooms are created at installation and not removed later, so a room id in RoomOf always
// leads to an existing room.
struct TBattleState
{
    std::mutex Lock;
    std::map<int, TDemoAccount> Accounts; // by connection, once authenticated
    std::map<uint32_t, TBattleRoom> Rooms;
    std::map<int, uint32_t> RoomOf; // connection -> room id
    // The rooms' game servers: LAN relays that also answer the speed probe
    // and their game's server query on the same port.
    std::shared_ptr<TFakeGameServers> GameServers;
    // Last, so that it stops before the rest goes.
    std::unique_ptr<TLanRelayHost> Relay;
};

// Whether 10.1.X.Y is a connected player of the room, connected from IP.
bool IsRoomPlayer(TBattleState &S, uint32_t RoomId, uint8_t X, uint8_t Y, const std::string &IP)
{
    // The relay calls this from outside the request handlers, so it takes Lock itself and must not
    // be called with Lock held.
    std::lock_guard<std::mutex> g(S.Lock);
    auto room = S.Rooms.find(RoomId);
    if (room == S.Rooms.end())
        return false;
    // Address and source IP must both fit the same member. The guest is passed over, having no
    // connection that could send anything.
    for (const TBattleMember &m : room->second.Members)
        if (m.Connection != 0 && m.User.AddrX == X && m.User.AddrY == Y && m.IP == IP)
            return true;
    return false;
}

// The user's record as the room lists it; his beans and coins are those his
// last trade left (Book), else the data file's.
zu::TBattleUserInfo UserOf(const TDemoAccount &A, const std::shared_ptr<const TDemoBalanceBook> &Book = nullptr)
{
    zu::TBattleUserInfo U;
    U.BaseUserInfo.UserId = A.UserId;
    U.BaseUserInfo.UserName = A.LoginName;
    U.BaseUserInfo.NickName = A.NickName;
    U.BaseUserInfo.Level = A.Level;
    U.BaseUserInfo.LevelTitle = "新手";
    U.BaseUserInfo.GameBeans = Book ? Book->Beans(A.UserId, A.GameBeans) : A.GameBeans;
    U.BaseUserInfo.Coins = Book ? Book->Coins(A.UserId, A.Coins) : A.Coins;
    // The low two bytes of the user id become the LAN address: 10001 is 0x2711, giving X = 39 and
    // Y = 17, thus 10.1.39.17. Ids that differ by a multiple of 65536 share an address.
    U.AddrX = static_cast<uint8_t>(A.UserId >> 8);
    U.AddrY = static_cast<uint8_t>(A.UserId);
    return U;
}

// Made anew on each call, without a balance book. The address UserOf derives from the id is
// replaced by the fixed 10.1.0.200. Changes to the guest, such as his fight state, live in the
// room's member entry and not in this record.
zu::TBattleUserInfo Guest()
{
    TDemoAccount a;
    a.UserId = BattleDemoGuestId;
    a.LoginName = "对战嘉宾";
    a.NickName = "嘉宾";
    a.Level = 3;
    a.GameBeans = 800;
    zu::TBattleUserInfo u = UserOf(a);
    u.AddrX = 0;
    u.AddrY = 200;
    return u;
}

// Pushes to every connected member of a room but Except.
void PushRoom(TPlatformServer &Server, const TBattleRoom &Room, int Except,
              const std::function<TOutPacket()> &Make)
{
    // Make runs once per receiver, so each push gets a packet of its own. Passing 0 as Except
    // leaves nobody out, since connection 0 is skipped anyway.
    for (const TBattleMember &m : Room.Members)
        if (m.Connection != 0 && m.Connection != Except)
            Server.PushTcp(m.Connection, Make());
}

// Takes a connection out of its room (telling the others); Lock held.
void LeaveRoom(TPlatformServer &Server, TBattleState &S, int Connection)
{
    auto at = S.RoomOf.find(Connection);
    if (at == S.RoomOf.end())
        return;
    // The room has to be looked up before the RoomOf entry is erased, because at is invalid
    // afterwards. The reference stays good, as it points into Rooms.
    TBattleRoom &room = S.Rooms[at->second];
    S.RoomOf.erase(at);
    for (auto m = room.Members.begin(); m != room.Members.end(); ++m) {
        if (m->Connection != Connection)
            continue;
        // Copied out because the erase below destroys the member, while the notice still needs the
        // id.
        const uint32_t id = m->User.BaseUserInfo.UserId;
        room.Members.erase(m);
        // The leaver is already out of Members, so only those who stay are told.
        PushRoom(Server, room, 0, [&] {
            return MakeOut<zu::TBattleLeaveRoomNotifyPacket>([&](zu::TBattleLeaveRoomNotifyPacket &P) {
                P.Value1 = room.Info.RoomId;
                P.Value2 = id;
            });
        });
        // The erase has invalidated m, so the loop must not go on.
        break;
    }
}

// Connections the server closed meanwhile leave their rooms; Lock held.
void DropClosed(TPlatformServer &Server, TBattleState &S)
{
    const std::vector<int> open = Server.OpenConnections();
    std::vector<int> gone;
    // Collected first and removed afterwards, since LeaveRoom erases from RoomOf and would break
    // this iteration. Only connections that are in a room are examined; one that merely logged in
    // is left to ForgetClosed.
    for (const auto &[conn, room] : S.RoomOf)
        if (std::find(open.begin(), open.end(), conn) == open.end())
            gone.push_back(conn);
    for (int conn : gone) {
        LeaveRoom(Server, S, conn);
        S.Accounts.erase(conn);
    }
}

// Includes the guest when he is in the room.
uint32_t Count(const TBattleRoom &R)
{
    return static_cast<uint32_t>(R.Members.size());
}

// A player whose connection closed leaves his room at once, and the room
// hears of it, rather than staying listed until someone enters.
void ForgetClosed(TPlatformServer &Server, TBattleState &S, int Connection)
{
    // Unlike DropClosed this takes Lock itself, because it is called by the server's close
    // notification and not from within a handler.
    std::lock_guard<std::mutex> g(S.Lock);
    auto acc = S.Accounts.find(Connection);
    if (acc == S.Accounts.end())
        return;
    // The line is printed before LeaveRoom, which erases the room number it shows. The count test
    // also keeps the [] below from adding an entry for a connection in no room.
    if (S.RoomOf.count(Connection))
        std::printf("battle: %s left room %u (connection closed)\n", acc->second.LoginName.c_str(),
                    S.RoomOf[Connection]);
    LeaveRoom(Server, S, Connection);
    // acc is still valid here, as LeaveRoom does not touch Accounts.
    S.Accounts.erase(acc);
}

} // namespace

// Sets up the state, the rooms, the relay and then the handlers, in that order. An AreaId of 0
// takes the areas of all battle games; another value takes only the areas with that id.
void InstallBattleServer(TPlatformServer &Server, const std::shared_ptr<TDemoData> &Shared, uint32_t AreaId)
{
    auto S = std::make_shared<TBattleState>();
    S->GameServers = std::make_shared<TFakeGameServers>();
    // The relay's callback gets a plain pointer because S owns the relay: a shared_ptr in it would
    // form a cycle and S would never be freed. Relay is the last member of TBattleState and so is
    // destroyed first, while the pointer still holds.
    TBattleState *state = S.get();
    S->Relay = std::make_unique<TLanRelayHost>([state](uint32_t RoomId, uint8_t X, uint8_t Y, const std::string &IP) {
        return IsRoomPlayer(*state, RoomId, X, Y, IP);
    });
    // Holds the game servers by their own shared_ptr and not through S, which avoids the same
    // cycle.
    S->Relay->SetOtherAnswer([Servers = S->GameServers](uint16_t Port, const std::string &Datagram) {
        return Servers->AnswerFor(Port, Datagram);
    });
    // Rooms is filled without Lock, which works because the relay has not been started and no
    // handler is installed yet. Each chosen area gives an open room and a locked one.
    for (const auto &g : Shared->BattleGames)
        for (const auto &a : g.Areas)
            for (bool locked : {false, true}) {
                if (AreaId != 0 && a.AreaId != AreaId)
                    continue;
                TBattleRoom r;
                r.Info.RoomId = BattleDemoRoomId(a.AreaId, locked);
                r.Info.RoomName = a.Name + (locked ? "-密码房间" : "-自由房间");
                r.Info.MaxUserCount = 50;
                r.Info.Fee = 0;
                r.Info.GameServerHost = "127.0.0.1";
                // The room's game server relays the LAN games of its players.
                r.Info.GameServerPort = S->Relay->AddRoom(r.Info.RoomId);
                // Must follow AddRoom, which supplies the port: the game query is answered on the
                // very port that relays the room's games.
                S->GameServers->AddShared(DemoGameQueryKind(g.GameId), r.Info.RoomName, r.Info.GameServerPort);
                // On entry only whether this Password is empty matters. What the user typed is
                // compared with BattleDemoRoomPassword, not with this field.
                r.Info.EnterCase.Level = locked ? 2 : 1;
                r.Info.EnterCase.Password = locked ? "1" : "";
                S->Rooms[r.Info.RoomId] = r;
            }
    // Started once the rooms are complete, since from here on the relay may ask IsRoomPlayer about
    // them.
    S->Relay->Start();
    TPlatformServer *server = &Server;
    // The callbacks share ownership of S, so the state lives as long as any of them does. The
    // server is held by plain pointer and has to outlive them.
    Server.OnConnectionClosed([S, server](int Connection) { ForgetClosed(*server, *S, Connection); });

    Server.On(zu::TBattleAuthPacket::Command, [Shared, S, server](const TReceived &R) {
        std::vector<TOutPacket> Out;
        zu::TBattleAuthPacket Req;
        if (!R.Decode(Req))
            return Out;
        Out.push_back(MakeOut<zu::TBattleAuthAckPacket>([&](zu::TBattleAuthAckPacket &A) {
            // Lock is taken inside the callback here, whereas the entry handler takes it before
            // building its answer. DropClosed needs it held.
            std::lock_guard<std::mutex> g(S->Lock);
            DropClosed(*server, *S);
            for (const auto &acc : Shared->Accounts)
                if (acc.UserId == Req.UserId && acc.PasswordDigest.substr(0, 32) == Req.PasswordDigest) {
                    // Keeps a copy of the account for this connection, replacing that of an
                    // earlier log-in. The answer is left at its defaults on success.
                    S->Accounts[R.Connection] = acc;
                    std::printf("battle: %s logged in\n", acc.LoginName.c_str());
                    return;
                }
            A.Result = 1;
            A.Message = "认证失败";
        }));
        return Out;
    });

    Server.On(zu::TBattleGetRoomListPacket::Command, [S](const TReceived &R) {
        std::vector<TOutPacket> Out;
        Out.push_back(MakeOut<zu::TBattleGetRoomListAckPacket>([&](zu::TBattleGetRoomListAckPacket &A) {
            std::lock_guard<std::mutex> g(S->Lock);
            // Needs a log-in but no room; the refusal carries result 1 and an empty list.
            if (!S->Accounts.count(R.Connection)) {
                A.Result = 1;
                A.Message = "未认证";
                return;
            }
            for (const auto &[id, room] : S->Rooms) {
                A.Rooms.push_back(room.Info);
                // Set on the copy just added to the answer, so the stored Info stays as it was.
                A.Rooms.back().UserCount = Count(room);
            }
        }));
        return Out;
    });

    Server.On(zu::TBattleEnterRoomPacket::Command, [Shared, S, server](const TReceived &R) {
        std::vector<TOutPacket> Out;
        zu::TBattleEnterRoomPacket Req;
        if (!R.Decode(Req))
            return Out;
        // Held until the handler returns, so the two iterators below stay valid while the answer
        // is built. The callback must not lock again.
        std::lock_guard<std::mutex> g(S->Lock);
        // Comes before the lookups, because it may erase the very entries in Accounts that they
        // would point to.
        DropClosed(*server, *S);
        auto acc = S->Accounts.find(R.Connection);
        auto room = S->Rooms.find(Req.RoomId);
        Out.push_back(MakeOut<zu::TBattleEnterRoomAckPacket>([&](zu::TBattleEnterRoomAckPacket &A) {
            // The refusals are 1 for no log-in, 2 for an unknown room and 3 for a wrong password.
            // All return before anything changes, so a failed entry leaves the user in the room he
            // was in.
            if (acc == S->Accounts.end()) {
                A.Result = 1;
                A.Message = "未认证";
                return;
            }
            if (room == S->Rooms.end()) {
                A.Result = 2;
                A.Message = "房间不存在";
                return;
            }
            if (!room->second.Info.EnterCase.Password.empty() && Req.Text != BattleDemoRoomPassword) {
                A.Result = 3;
                A.Message = "房间密码错误";
                return;
            }
            // A connection is in one room at most. Entering the same room again also passes
            // through here, which prevents a second entry in Members. acc and room remain valid,
            // since neither Accounts nor Rooms loses an entry.
            LeaveRoom(*server, *S, R.Connection);
            TBattleMember me{R.Connection, UserOf(acc->second, Shared->Balances), R.SourceIP};
            // The others are told before the newcomer is added; he learns who is there from the
            // answer instead.
            PushRoom(*server, room->second, R.Connection, [&] {
                return MakeOut<zu::TBattleEnterRoomNotifyPacket>([&](zu::TBattleEnterRoomNotifyPacket &P) {
                    P.Value1 = Req.RoomId;
                    P.Value2 = me.User.BaseUserInfo.UserId;
                    P.User = me.User;
                });
            });
            room->second.Members.push_back(me);
            S->RoomOf[R.Connection] = Req.RoomId;
            // The list includes the newcomer himself, just added, and the guest if present.
            for (const TBattleMember &m : room->second.Members)
                A.Users.push_back(m.User);
            std::printf("battle: %s entered room %u\n", acc->second.LoginName.c_str(), Req.RoomId);
        }));
        return Out;
    });

    Server.On(zu::TBattleGetUserNumPacket::Command, [S](const TReceived &R) {
        std::vector<TOutPacket> Out;
        std::lock_guard<std::mutex> g(S->Lock);
        // Without a log-in the request gets no answer at all, not a refusal.
        if (!S->Accounts.count(R.Connection))
            return Out;
        TOutPacket nums = MakeOut<zu::TBattleUserNumNotifyPacket>([&](zu::TBattleUserNumNotifyPacket &P) {
            for (const auto &[id, room] : S->Rooms) {
                // First and Second run in parallel: the room id at one index belongs to the user
                // count at the same index of the other.
                P.First.push_back(id);
                P.Second.push_back(Count(room));
            }
            P.Count = static_cast<uint32_t>(P.First.size());
        });
        // The counts go back as a push, since this request is served by a notice and not by an
        // acknowledgement.
        nums.Push = true;
        Out.push_back(std::move(nums));
        return Out;
    });

    Server.On(zu::TBattleFightStatePacket::Command, [S, server](const TReceived &R) {
        std::vector<TOutPacket> Out;
        zu::TBattleFightStatePacket Req;
        if (!R.Decode(Req))
            return Out;
        std::lock_guard<std::mutex> g(S->Lock);
        // The room comes from RoomOf and the user from the member entry, whatever ids the request
        // carries. A connection in no room is ignored.
        auto at = S->RoomOf.find(R.Connection);
        if (at == S->RoomOf.end())
            return Out;
        TBattleRoom &room = S->Rooms[at->second];
        for (TBattleMember &m : room.Members) {
            if (m.Connection != R.Connection)
                continue;
            // Stored as well as pushed, so that those who enter later see it in their user list.
            m.User.FightState = Req.FightState;
            std::printf("battle: %s fight state %d\n", m.User.BaseUserInfo.UserName.c_str(), int(Req.FightState));
            // The sender is left out and Out stays empty, so he gets nothing back.
            PushRoom(*server, room, R.Connection, [&] {
                return MakeOut<zu::TBattleFightStatePacket>([&](zu::TBattleFightStatePacket &P) {
                    P.RoomId = room.Info.RoomId;
                    P.UserId = m.User.BaseUserInfo.UserId;
                    P.FightState = Req.FightState;
                });
            });
        }
        return Out;
    });

    Server.On(zu::TBattleChatPacket::Command, [S, server](const TReceived &R) {
        std::vector<TOutPacket> Out;
        zu::TBattleChatPacket Req;
        if (!R.Decode(Req))
            return Out;
        std::lock_guard<std::mutex> g(S->Lock);
        auto at = S->RoomOf.find(R.Connection);
        auto acc = S->Accounts.find(R.Connection);
        if (at == S->RoomOf.end() || acc == S->Accounts.end())
            return Out;
        TBattleRoom &room = S->Rooms[at->second];
        const uint32_t roomId = room.Info.RoomId;
        std::printf("battle: %s chats in room %u\n", acc->second.LoginName.c_str(), roomId);
        // Adds a push to the speaker's own reply. What the guest does is therefore announced only
        // to the speaker, although the change to Members holds for the whole room and shows in
        // later lists and counts.
        auto push = [&](TOutPacket P) {
            P.Push = true;
            Out.push_back(std::move(P));
        };
        const zu::TBattleUserInfo guest = Guest();
        // Finds the guest by his connection 0, or gives -1 when he is absent. It searches afresh
        // on each call, as Members may have changed.
        auto guestIndex = [&] {
            for (size_t i = 0; i < room.Members.size(); ++i)
                if (room.Members[i].Connection == 0)
                    return static_cast<int>(i);
            return -1;
        };
        // At most one guest per room. When a command's condition fails, say /guest with the guest
        // already present or /guestfight without him, the text falls through to the last branch
        // and is sent to the others as ordinary chat.
        if (Req.Text == "/guest" && guestIndex() < 0) {
            room.Members.push_back({0, guest, {}});
            push(MakeOut<zu::TBattleEnterRoomNotifyPacket>([&](zu::TBattleEnterRoomNotifyPacket &P) {
                P.Value1 = roomId;
                P.Value2 = guest.BaseUserInfo.UserId;
                P.User = guest;
            }));
        } else if (Req.Text == "/guestchat" && guestIndex() >= 0) {
            push(MakeOut<zu::TBattleChatPacket>([&](zu::TBattleChatPacket &P) {
                P.RoomId = roomId;
                P.FromUserId = guest.BaseUserInfo.UserId;
                P.FromUserName = guest.BaseUserInfo.UserName;
                P.ToUserName = "所有人";
                P.Font.Name = "宋体";
                P.Font.Size = 10;
                P.Font.Color = 0x0000FF;
                P.Text = "大家好，一起来玩吧";
            }));
        } else if (Req.Text == "/guestfight" && guestIndex() >= 0) {
            TBattleMember &m = room.Members[size_t(guestIndex())];
            // Switches between 0 and 1 on the member entry, so the state survives until the next
            // command; any value other than 0 becomes 0.
            m.User.FightState = m.User.FightState ? 0 : 1;
            push(MakeOut<zu::TBattleFightStatePacket>([&](zu::TBattleFightStatePacket &P) {
                P.RoomId = roomId;
                P.UserId = guest.BaseUserInfo.UserId;
                P.FightState = m.User.FightState;
            }));
        } else if (Req.Text == "/guestleave" && guestIndex() >= 0) {
            room.Members.erase(room.Members.begin() + guestIndex());
            push(MakeOut<zu::TBattleLeaveRoomNotifyPacket>([&](zu::TBattleLeaveRoomNotifyPacket &P) {
                P.Value1 = roomId;
                P.Value2 = guest.BaseUserInfo.UserId;
            }));
        } else if (Req.Text == "/kick") {
            // LeaveRoom tells the others, and the speaker gets the forced-leave packet below. His
            // entry in Accounts stays, so he can enter a room again without a new log-in.
            LeaveRoom(*server, *S, R.Connection);
            push(MakeOut<zu::TBattleForceUserLeavePacket>([&](zu::TBattleForceUserLeavePacket &P) {
                P.Value1 = roomId;
                P.Text = "您已被请出房间";
            }));
        } else {
            // The others hear it as the speaker sent it, from the speaker.
            PushRoom(*server, room, R.Connection, [&] {
                return MakeOut<zu::TBattleChatPacket>([&](zu::TBattleChatPacket &P) {
                    P.RoomId = roomId;
                    // The speaker's id and name come from his logged-in account and not from the
                    // packet, while addressee, font and text are passed on unchanged. A message to
                    // one user still goes to all other connections in the room.
                    P.FromUserId = acc->second.UserId;
                    P.ToUserId = Req.ToUserId;
                    P.FromUserName = acc->second.LoginName;
                    P.ToUserName = Req.ToUserName;
                    P.Font = Req.Font;
                    P.Text = Req.Text;
                });
            });
        }
        return Out;
    });
}

} // namespace kit
