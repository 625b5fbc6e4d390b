/*
 * Plays the server side of a demo card area and starts one local platform server per area.
 * Requests run under one lock on a shared user list and on rooms of tables. A player
 * authenticates, enters a room and sits; once all seated players, at least two, are ready, the
 * table's game starts, and recorded draws or a departure end it. Seat numbers are kept both in the
 * table and in the user, so every change must update both. The closing part picks a rush, big-room
 * or plain card host for each area and gathers their events.
 */
#include "PlatformServerCards.h"
#include "PlatformServerQuickRush.h"
#include "PlatformServerRush.h"

#include <algorithm>

#include "PlatformServerBigRoom.h"
#include "ZuCardPacket.h"

namespace kit {

namespace {

// Both table and chair are -1 in a refusal, so the answer names no seat; the seat the player may
// already hold is not touched by it.
std::vector<TOutPacket> RefuseSit(int32_t Result, const std::string &Message)
{
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TCardUserSitAckPacket>([&](zu::TCardUserSitAckPacket &A) {
        A.Result = Result;
        A.Message = Message;
        A.Table = -1;
        A.Chair = -1;
    }));
    return Out;
}

} // namespace

// Turns one area of the demo data into a full setup. The chair count is forced into 2 to
// CardMaxChairs because a game needs two players to start.
TDemoCardAreaSetup DefaultCardArea(const TDemoCardGame &Game, const TDemoCardArea &Area)
{
    TDemoCardAreaSetup S;
    S.AreaId = Area.AreaId;
    S.AreaName = Area.Name;
    S.GameKey = Game.Key;
    S.Chairs = std::clamp<uint32_t>(Game.Chairs, 2, CardMaxChairs);
    S.ServerSeats = Game.ServerSeats;
    S.AreaPassword = Area.Password;
    // Ten ids are set aside per area, so rooms of different areas do not share an id: area 7 gets
    // rooms 71, 72 and 73. A players-only area has no first room and starts at 72.
    const uint32_t Base = Area.AreaId * 10;
    if (!Area.PlayersOnly)
        S.Rooms.push_back({Base + 1, "练习房", "", 0, 12, 100, "欢迎来到练习房，陪练玩家随时奉陪！", "", true,
                           "系统消息：练习房的陪练玩家不会离开，文明游戏，请勿刷屏。"});
    S.Rooms.push_back({Base + 2, "自由房", "", 100, 12, 100, "", "", false, ""});
    S.Rooms.push_back({Base + 3, "密码房", "8888", 200, 6, 50, "本房间凭密码进入。", "", false, ""});
    return S;
}

// The base class is initialised before FSetup, so the area id is read from Setup before Setup is
// moved from. Keep the move in the member initialiser, not in the base's argument.
TCardAreaHost::TCardAreaHost(TPlatformServer &Server, std::vector<TDemoAccount> Accounts, TDemoCardAreaSetup Setup)
    : TDemoAreaHost(Server, std::move(Accounts), "card area " + std::to_string(Setup.AreaId)), FSetup(std::move(Setup))
{
    // A setup may come from elsewhere than DefaultCardArea, so the range is enforced again here.
    // The upper bound also keeps the seat vectors within CardMaxChairs.
    FSetup.Chairs = std::clamp<uint32_t>(FSetup.Chairs, 1, CardMaxChairs);
    for (auto &R : FSetup.Rooms) {
        // R is a reference into FSetup, so the cap is stored there and is also in the copy taken
        // by Room.Setup below. Both then agree with the real number of tables.
        R.TableCount = std::min(R.TableCount, CardMaxTables);
        TRoom Room;
        Room.Setup = R;
        Room.Tables.resize(R.TableCount);
        for (auto &T : Room.Tables)
            T.Seats.assign(FSetup.Chairs, 0);
        // Rooms are only added here, in the constructor, and tables are not resized later. That is
        // why handlers can keep TRoom and TTable pointers across calls.
        FRooms.push_back(std::move(Room));
        if (!R.Bots)
            continue;
        // Enough bots to fill the chairs beside one real player at a few tables.
        for (const char *Name : DemoPlayerNames) {
            // A bot is an ordinary entry in FUsers whose connection stays 0; the rest of the host
            // tells bots from real players by that alone. It belongs to its room from the start
            // and counts towards the room's user limit.
            TCardSeatUser B;
            B.Info = DemoPlayerInfo(FNextBot++, Name);
            B.RoomId = R.RoomId;
            FUsers.push_back(B);
        }
    }
}

std::vector<TCardSeatUser> TCardAreaHost::Users() const
{
    // The caller gets a copy, since the list may change as soon as the lock is released. FLock is
    // a plain mutex, so this and the other locking getters must not be called from a request
    // handler, which already holds it.
    std::lock_guard<std::mutex> G(FLock);
    return FUsers;
}

bool TCardAreaHost::TableGaming(uint32_t RoomId, int32_t Table) const
{
    std::lock_guard<std::mutex> G(FLock);
    for (const auto &R : FRooms)
        if (R.Setup.RoomId == RoomId) {
            // The subtraction is done in 64 bits so that a number below the room's base turns
            // negative instead of wrapping: table 99 in a room based at 100 gives -1 and counts as
            // not in play.
            const int64_t I = int64_t(Table) - R.Setup.TableBase;
            return I >= 0 && I < int64_t(R.Tables.size()) && R.Tables[size_t(I)].Gaming;
        }
    return false;
}

int TCardAreaHost::GamesStarted() const
{
    std::lock_guard<std::mutex> G(FLock);
    return FGamesStarted;
}

int TCardAreaHost::GamesEnded() const
{
    std::lock_guard<std::mutex> G(FLock);
    return FGamesEnded;
}

// ---------------------------------------------------------------- look-ups

TCardSeatUser *TCardAreaHost::UserOfConnection(int Connection)
{
    // The look-ups take no lock themselves and expect the caller to hold it. Connection 0 is
    // skipped because all bots share it. The pointer leads into FUsers and is dead after an entry
    // is added or erased.
    for (auto &U : FUsers)
        if (U.Connection != 0 && U.Connection == Connection)
            return &U;
    return nullptr;
}

TCardSeatUser *TCardAreaHost::FindUser(uint32_t UserId)
{
    // Finds bots as well as real players. Seats use 0 for a free chair, so callers test for 0
    // before they look the id up.
    for (auto &U : FUsers)
        if (U.Info.BaseUserInfo.UserId == UserId)
            return &U;
    return nullptr;
}

TCardAreaHost::TRoom *TCardAreaHost::FindRoom(uint32_t RoomId)
{
    for (auto &R : FRooms)
        if (R.Setup.RoomId == RoomId)
            return &R;
    return nullptr;
}

// Maps the room-wide table number sent by clients to an index, or to null when it lies outside the
// room. With base 200 and 6 tables, 205 is index 5 and 206 is null; -1, meaning no table, is null
// too.
TCardAreaHost::TTable *TCardAreaHost::TableOf(TRoom &Room, int32_t Table)
{
    const int64_t I = int64_t(Table) - Room.Setup.TableBase;
    if (I < 0 || I >= int64_t(Room.Tables.size()))
        return nullptr;
    return &Room.Tables[size_t(I)];
}

uint32_t TCardAreaHost::RoomUserCount(uint32_t RoomId) const
{
    // Counted anew on each call from RoomId, so there is no counter to keep in step when users
    // enter, leave or drop out.
    return uint32_t(std::count_if(FUsers.begin(), FUsers.end(), [&](const TCardSeatUser &U) { return U.RoomId == RoomId; }));
}

zu::TCardRoomServerInfo TCardAreaHost::RoomInfo(const TRoom &Room) const
{
    zu::TCardRoomServerInfo I;
    I.RoomId = Room.Setup.RoomId;
    I.RoomName = Room.Setup.Name;
    I.TableBase = Room.Setup.TableBase;
    I.TableCount = uint32_t(Room.Tables.size());
    I.UserCount = RoomUserCount(Room.Setup.RoomId);
    I.UserLimit = Room.Setup.UserLimit;
    I.WelcomeText = Room.Setup.WelcomeText;
    I.PluginStartText = Room.Setup.StartText;
    // The client only needs to know that a password is asked; the password
    // itself stays on the server, which checks it on entering.
    I.EnterCase.Password = Room.Setup.Password.empty() ? "" : "*";
    return I;
}

// ---------------------------------------------------------------- sending

void TCardAreaHost::ToRoom(const TRoom &Room, const std::function<TOutPacket()> &Make, int Skip)
{
    // Make runs once per receiver, so each gets a packet of its own. Bots are passed over because
    // they have no connection, which also makes a Skip of 0 mean that nobody is left out.
    for (const auto &U : FUsers)
        if (U.RoomId == Room.Setup.RoomId && U.Connection != 0 && U.Connection != Skip)
            Send(U.Connection, Make());
}

void TCardAreaHost::ToTable(const TRoom &Room, int32_t Table, const std::function<TOutPacket()> &Make, int Skip)
{
    // Receivers are picked by the table in their user info, not by the table's seat list, so a
    // user must have been given his seat by Seat before he is reached here.
    for (const auto &U : FUsers)
        if (U.RoomId == Room.Setup.RoomId && U.Info.Table == Table && U.Connection != 0 && U.Connection != Skip)
            Send(U.Connection, Make());
}

// ---------------------------------------------------------------- rooms and seats

void TCardAreaHost::DropGoneConnections()
{
    const std::set<int> OpenSet = OpenConnectionSet();
    for (size_t I = 0; I < FUsers.size();) {
        // The user leaves his room before he is erased, because standing up needs his entry and
        // the others must be told. The index does not advance after an erase: with entry 2
        // removed, the old entry 3 is now entry 2.
        if (FUsers[I].Connection != 0 && !OpenSet.count(FUsers[I].Connection)) {
            LeaveRoom(FUsers[I]);
            FUsers.erase(FUsers.begin() + long(I));
        } else
            ++I;
    }
}

// Takes the user out of his room but keeps him logged in; a user in no room is left as he is.
// Users that log in again or lose their connection are erased by the caller afterwards.
void TCardAreaHost::LeaveRoom(TCardSeatUser &U)
{
    TRoom *Room = FindRoom(U.RoomId);
    if (!Room)
        return;
    // Must come before RoomId is cleared, since StandUp finds the table through the user's room.
    if (U.Info.Table != -1)
        StandUp(U, false);
    // Clearing the room before the notice keeps it from going to the leaver himself. From here on
    // 0 means that he is in no room.
    U.RoomId = 0;
    const uint32_t Id = U.Info.BaseUserInfo.UserId;
    ToRoom(*Room, [&] {
        return MakeOut<zu::TCardLeaveRoomNotifyPacket>([&](zu::TCardLeaveRoomNotifyPacket &P) {
            P.Value1 = Room->Setup.RoomId;
            P.Value2 = Id;
        });
    });
}

// Frees a user's seat in one of three ways: without a valid table only his own fields are reset,
// during a game the whole table is cleared, and otherwise just his chair is. TellSelf matters only
// in the last case. FUsers keeps its entries, so pointers into it stay good.
void TCardAreaHost::StandUp(TCardSeatUser &U, bool TellSelf)
{
    TRoom *Room = FindRoom(U.RoomId);
    // Table and chair are copied first because Free overwrites them, while the log lines and
    // notices below still need the old seat.
    const int32_t TableNo = U.Info.Table;
    const int32_t Chair = U.Info.Chair;
    TTable *T = Room ? TableOf(*Room, TableNo) : nullptr;
    auto Free = [](TCardSeatUser &X) {
        X.Info.Table = -1;
        X.Info.Chair = -1;
        X.Info.State = 0;
        X.Info.HasRule = 0;
        X.Info.HasPassword = 0;
    };
    if (!T) {
        Free(U);
        return;
    }
    Note("user " + std::to_string(U.Info.BaseUserInfo.UserId) + " stands up from table " + std::to_string(TableNo));
    if (T->Gaming) {
        // A player leaving a game in play ends it for the whole table.
        T->Gaming = false;
        ++FGamesEnded;
        Note("game ended in room " + std::to_string(U.RoomId) + " at table " + std::to_string(TableNo));
        // Everyone at the table loses his seat, not only the one leaving, so the remaining players
        // have to sit down again. This differs from EndGame, where they stay seated.
        for (auto &X : FUsers)
            if (X.RoomId == U.RoomId && X.Info.Table == TableNo)
                Free(X);
        std::fill(T->Seats.begin(), T->Seats.end(), 0);
        T->Owner = 0;
        T->Rule = {};
        ToRoom(*Room, [&] {
            return MakeOut<zu::TCardGameStateNotifyPacket>([&](zu::TCardGameStateNotifyPacket &P) {
                P.Value1 = uint32_t(TableNo);
                P.Value2 = 0;
            });
        });
        ToRoom(*Room, [&] {
            return MakeOut<zu::TCardCleanTableNotifyPacket>(
                [&](zu::TCardCleanTableNotifyPacket &P) { P.Value1 = uint32_t(TableNo); });
        });
        return;
    }
    // The table's seat is cleared before the check for remaining real players below, which would
    // otherwise still count the one leaving.
    if (Chair >= 0 && size_t(Chair) < T->Seats.size())
        T->Seats[size_t(Chair)] = 0;
    const uint32_t Id = U.Info.BaseUserInfo.UserId;
    Free(U);
    ToRoom(
        *Room,
        [&] {
            return MakeOut<zu::TCardUserSitNotifyPacket>([&](zu::TCardUserSitNotifyPacket &P) {
                P.UserId = Id;
                P.SitKind = 0;
                P.Table = TableNo;
                P.Chair = Chair;
            });
        },
        TellSelf ? 0 : U.Connection);
    // Bots do not stay at a table without a real player.
    const bool RealLeft = std::any_of(T->Seats.begin(), T->Seats.end(), [&](uint32_t S) {
        const TCardSeatUser *X = S ? FindUser(S) : nullptr;
        return X && X->Connection != 0;
    });
    // The loop runs over a copy because each nested call clears a seat in the original. The
    // recursion ends since a bot's chair is emptied before the table is checked again; a bot
    // already removed has table -1, so a second call just resets his fields.
    if (!RealLeft)
        for (uint32_t S : std::vector<uint32_t>(T->Seats))
            if (TCardSeatUser *Bot = S ? FindUser(S) : nullptr)
                StandUp(*Bot, false);
    // The rule lasts until the last chair is empty. If the owner leaves while others stay, his id
    // and rule remain and newcomers are still measured against them.
    if (std::all_of(T->Seats.begin(), T->Seats.end(), [](uint32_t S) { return S == 0; })) {
        T->Owner = 0;
        T->Rule = {};
    }
}

// Puts a user on a chair and tells the room. The caller must have checked that the table and chair
// exist, that the chair is free and that the user has given up any former seat; none of this is
// checked here.
void TCardAreaHost::Seat(TRoom &Room, int32_t TableNo, int32_t Chair, TCardSeatUser &U,
                         const zu::TCardUserFirstEnterTableRule &Rule, int SkipConnection)
{
    TTable &T = *TableOf(Room, TableNo);
    // Has to be worked out before the chair is filled, as the table would never look empty
    // afterwards.
    const bool Empty = std::all_of(T.Seats.begin(), T.Seats.end(), [](uint32_t S) { return S == 0; });
    zu::TCardUserFirstEnterTableRule Applied;
    // Only the first one to sit can set a rule and become the owner. A later player's rule is
    // ignored, and Applied stays at its defaults for him, so his notice does not repeat the
    // table's rule.
    if (Empty && Rule.HasRule && FSetup.RulesAllowed) {
        T.Owner = U.Info.BaseUserInfo.UserId;
        T.Rule = Rule;
        // The join password is what a player offers to get into someone else's table; it is no
        // part of the rule the table keeps.
        T.Rule.JoinPassword.clear();
        Applied = T.Rule;
    }
    T.Seats[size_t(Chair)] = U.Info.BaseUserInfo.UserId;
    Note("user " + std::to_string(U.Info.BaseUserInfo.UserId) + " sits at table " + std::to_string(TableNo) +
         " chair " + std::to_string(Chair));
    U.Info.Table = TableNo;
    U.Info.Chair = Chair;
    // State runs 0 not seated, 1 seated, 2 ready, 3 playing. Seat sets 1, SetReady 2 and
    // MaybeStart 3; EndGame goes back to 1 and standing up to 0.
    U.Info.State = 1;
    U.Info.HasRule = Applied.HasRule;
    U.Info.HasPassword = Applied.Password.empty() ? 0 : 1;
    U.Info.EntryMin = Applied.EntryMin;
    U.Info.EntryMax = Applied.EntryMax;
    U.Info.LeaveBelow = Applied.LeaveBelow;
    U.Info.Rate = Applied.Rate;
    // Others learn the rule's values but never its password.
    zu::TCardUserFirstEnterTableRule Shown = Applied;
    Shown.Password = Applied.Password.empty() ? "" : "*";
    const uint32_t Id = U.Info.BaseUserInfo.UserId;
    ToRoom(
        Room,
        [&] {
            return MakeOut<zu::TCardUserSitNotifyPacket>([&](zu::TCardUserSitNotifyPacket &P) {
                P.UserId = Id;
                P.SitKind = 1;
                P.Table = TableNo;
                P.Chair = Chair;
                P.Rule = Shown;
            });
        },
        SkipConnection);
}

void TCardAreaHost::SetReady(TRoom &Room, TCardSeatUser &U)
{
    // Only a seated player who is not yet ready moves on, so a repeated request, or one made while
    // playing, sends no second notice and cannot start anything.
    if (U.Info.State != 1)
        return;
    U.Info.State = 2;
    const uint32_t Id = U.Info.BaseUserInfo.UserId;
    Note("user " + std::to_string(Id) + " is ready at table " + std::to_string(U.Info.Table));
    ToRoom(Room, [&] {
        return MakeOut<zu::TCardUserReadyNotifyPacket>([&](zu::TCardUserReadyNotifyPacket &P) { P.Value1 = Id; });
    });
    // Comes after the ready notice, so that the room hears of the last player's readiness before
    // it hears that the game has started.
    MaybeStart(Room, U.Info.Table);
}

// Starts the game when at least two are seated and all of them are ready. Empty chairs do not hold
// it up: at a table of four, two ready players begin, but a third who has sat down and is not
// ready blocks the start.
void TCardAreaHost::MaybeStart(TRoom &Room, int32_t TableNo)
{
    TTable *T = TableOf(Room, TableNo);
    if (!T || T->Gaming)
        return;
    std::vector<TCardSeatUser *> Players;
    for (uint32_t S : T->Seats)
        if (TCardSeatUser *X = S ? FindUser(S) : nullptr) {
            if (X->Info.State != 2)
                return;
            Players.push_back(X);
        }
    if (Players.size() < 2)
        return;
    T->StartGame();
    ++FGamesStarted;
    std::vector<zu::TCardUserInfo> Infos;
    std::string Names;
    for (TCardSeatUser *X : Players) {
        // The state is raised before the info is copied, so the list in the begin notice shows the
        // players as playing.
        X->Info.State = 3;
        Infos.push_back(X->Info);
        Names += (Names.empty() ? "" : ",") + std::to_string(X->Info.BaseUserInfo.UserId);
    }
    Note("game started in room " + std::to_string(Room.Setup.RoomId) + " at table " + std::to_string(TableNo) +
         ", players " + Names);
    // The whole room learns that the table is in play, while only those seated at it get the begin
    // notice with the player list.
    ToRoom(Room, [&] {
        return MakeOut<zu::TCardGameStateNotifyPacket>([&](zu::TCardGameStateNotifyPacket &P) {
            P.Value1 = uint32_t(TableNo);
            P.Value2 = 1;
        });
    });
    ToTable(Room, TableNo, [&] {
        return MakeOut<zu::TCardBeginGameNotifyPacket>([&](zu::TCardBeginGameNotifyPacket &P) {
            P.Value1 = uint32_t(TableNo);
            P.Users = Infos;
        });
    });
}

// Ends a game that was played out. The players keep their seats, and the owner and rule stay as
// well; each real player has to get ready again for the next game.
void TCardAreaHost::EndGame(TRoom &Room, int32_t TableNo)
{
    TTable *T = TableOf(Room, TableNo);
    if (!T || !T->Gaming)
        return;
    T->Gaming = false;
    ++FGamesEnded;
    Note("game ended in room " + std::to_string(Room.Setup.RoomId) + " at table " + std::to_string(TableNo));
    // All states go back to 1 before the bots are readied below, because SetReady ignores a user
    // who is still marked as playing.
    for (uint32_t S : T->Seats)
        if (TCardSeatUser *X = S ? FindUser(S) : nullptr)
            X->Info.State = 1;
    ToRoom(Room, [&] {
        return MakeOut<zu::TCardGameStateNotifyPacket>([&](zu::TCardGameStateNotifyPacket &P) {
            P.Value1 = uint32_t(TableNo);
            P.Value2 = 0;
        });
    });
    // The bots are ready for the next game at once.
    for (uint32_t S : std::vector<uint32_t>(T->Seats))
        if (TCardSeatUser *X = S ? FindUser(S) : nullptr)
            if (X->Connection == 0)
                SetReady(Room, *X);
}

// Gives a lone player a partner in rooms with bots. The table number must be valid, since the
// result of TableOf is not tested.
void TCardAreaHost::SeatBot(TRoom &Room, int32_t TableNo)
{
    if (!Room.Setup.Bots)
        return;
    TTable &T = *TableOf(Room, TableNo);
    // Exactly one taken chair is required, so a table gets one bot even if it has four chairs, and
    // none once two players sit there.
    if (std::count_if(T.Seats.begin(), T.Seats.end(), [](uint32_t S) { return S != 0; }) != 1)
        return;
    auto Free = std::find(T.Seats.begin(), T.Seats.end(), 0u);
    if (Free == T.Seats.end())
        return;
    for (auto &B : FUsers) {
        if (B.Connection != 0 || B.RoomId != Room.Setup.RoomId || B.Info.Table != -1)
            continue;
        // Skip is 0, so the waiting player also sees the bot sit down. If he is already ready, the
        // SetReady after this starts the game at once.
        Seat(Room, TableNo, int32_t(Free - T.Seats.begin()), B, {}, 0);
        SetReady(Room, B);
        return;
    }
}

// Passes a game message to the others at the table, marked with its sender's id. When a bot is the
// sender the skipped connection is 0, so every real player at the table receives it.
void TCardAreaHost::Relay(TRoom &Room, int32_t TableNo, uint32_t FromUser, const std::vector<uint8_t> &Payload)
{
    const TCardSeatUser *From = FindUser(FromUser);
    ToTable(
        Room, TableNo,
        [&] {
            return MakeOut<zu::TCardPluginDataPacket>([&](zu::TCardPluginDataPacket &P) {
                P.Value1 = uint32_t(TableNo);
                P.Value2 = FromUser;
                P.Payload = Payload;
            });
        },
        From ? From->Connection : 0);
}

// Records a draw and ends the game when the table reports its last round as done. A draw for a
// round the table is not in has no effect, and the log line is written only if RecordDraw accepts
// the draw.
void TCardAreaHost::NoteDraw(TRoom &Room, int32_t TableNo, uint32_t UserId, uint32_t Round)
{
    TTable *T = TableOf(Room, TableNo);
    if (!T || !T->InRound(Round))
        return;
    if (T->RecordDraw(UserId, Round))
        Note(DrawLine(UserId, Round, TableNo));
    if (T->LastRoundDone(Round))
        EndGame(Room, TableNo);
}

// Lets the bots at the table answer a real player's draw in the same round.
void TCardAreaHost::BotsDraw(TRoom &Room, int32_t TableNo, uint32_t Round)
{
    TTable *T = TableOf(Room, TableNo);
    if (!T || !T->InRound(Round))
        return;
    for (uint32_t S : std::vector<uint32_t>(T->Seats)) {
        const TCardSeatUser *X = S ? FindUser(S) : nullptr;
        // Gaming is tested on each pass because the NoteDraw below can end the game in mid-loop.
        // The HasDrawn test keeps a bot to one draw per round when several real players' draws
        // each lead here.
        if (!X || X->Connection != 0 || !T->Gaming || T->HasDrawn(S, Round))
            continue;
        // The move is relayed before it is noted, so the players see the bot's card before any
        // notice that the game is over.
        Relay(Room, TableNo, S, DemoDrawMove(S, Round, DemoCard(S, uint32_t(TableNo), Round)));
        NoteDraw(Room, TableNo, S, Round);
    }
}

// ---------------------------------------------------------------- requests

std::vector<TOutPacket> TCardAreaHost::OnAuth(const TReceived &R)
{
    zu::TCardAuthPacket Req;
    if (!R.Decode(Req))
        return {};
    // The account is checked before an older log-in is removed, so a failed attempt does not push
    // out the player who is already there.
    const TDemoAccount *Acc = Authenticate(Req.UserId, Req.PasswordDigest);
    if (!Acc)
        return Refuse<zu::TCardAuthAckPacket>(CardRefused, "认证失败");
    // A second log-in of the same account replaces the first.
    if (TCardSeatUser *Old = FindUser(Acc->UserId)) {
        LeaveRoom(*Old);
        // The pointer difference gives the entry's index. Old is invalid after this, and LeaveRoom
        // had to come first because it works on the entry.
        FUsers.erase(FUsers.begin() + (Old - FUsers.data()));
    }
    TCardSeatUser U;
    U.Info = CardUserInfoOf(*Acc, LogInBeans(*Acc, FSetup.Balances), FSetup.Balances);
    U.Connection = R.Connection;
    FUsers.push_back(U);
    Note("user " + std::to_string(Acc->UserId) + " logs in");
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TCardAuthAckPacket>([&](zu::TCardAuthAckPacket &A) {
        // Tells the client whether it must send an area password with its room list request, and
        // below whether tables may carry rules and within which ranges.
        A.Value1 = FSetup.AreaPassword.empty() ? 0 : 1;
        A.AuthPairs.Value = FSetup.RulesAllowed ? 1 : 0;
        A.AuthPairs.Pairs = FSetup.RuleRanges;
    }));
    return Out;
}

std::vector<TOutPacket> TCardAreaHost::OnRoomList(const TReceived &R)
{
    zu::TCardGetRoomListPacket Req;
    if (!R.Decode(Req))
        return {};
    if (!UserOfConnection(R.Connection))
        return Refuse<zu::TCardGetRoomListAckPacket>(CardRefused, "未认证");
    // The request's text has to equal the area password exactly; no rooms are listed otherwise.
    if (Req.Text != FSetup.AreaPassword)
        return Refuse<zu::TCardGetRoomListAckPacket>(CardRefused, "区域密码错误");
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TCardGetRoomListAckPacket>([&](zu::TCardGetRoomListAckPacket &A) {
        // Suggests the first room that has no password and is below its user limit, and stays -1
        // if there is none. Rooms and Rules are filled in step, one entry each per room.
        A.RoomId = -1;
        for (const auto &Room : FRooms) {
            A.Rooms.push_back(RoomInfo(Room));
            zu::TCardRoomRule Rule;
            Rule.Text = Room.Setup.Name;
            A.Rules.push_back(Rule);
            if (A.RoomId == -1 && Room.Setup.Password.empty() &&
                RoomUserCount(Room.Setup.RoomId) < Room.Setup.UserLimit)
                A.RoomId = int32_t(Room.Setup.RoomId);
        }
    }));
    return Out;
}

std::vector<TOutPacket> TCardAreaHost::OnEnterRoom(const TReceived &R)
{
    zu::TCardEnterRoomPacket Req;
    if (!R.Decode(Req))
        return {};
    TCardSeatUser *U = UserOfConnection(R.Connection);
    if (!U)
        return Refuse<zu::TCardEnterRoomAckPacket>(CardRefused, "未认证");
    TRoom *Room = FindRoom(Req.RoomId);
    if (!Room)
        return Refuse<zu::TCardEnterRoomAckPacket>(CardRefused, "房间不存在");
    if (!Room->Setup.Password.empty() && Req.Password != Room->Setup.Password)
        return Refuse<zu::TCardEnterRoomAckPacket>(CardRefused, "房间密码错误");
    // Someone already in the room is let through, since he is part of the count: with a limit of
    // 100 and 100 present, a newcomer is refused but a member can enter again.
    if (U->RoomId != Req.RoomId && RoomUserCount(Req.RoomId) >= Room->Setup.UserLimit)
        return Refuse<zu::TCardEnterRoomAckPacket>(CardRefused, "房间人数已满");
    // All refusals lie above this line, so a player who is turned away keeps his old room and
    // seat. Entering the same room again also passes here and gives up his seat.
    LeaveRoom(*U);
    U->RoomId = Req.RoomId;
    Note("user " + std::to_string(U->Info.BaseUserInfo.UserId) + " enters room " + std::to_string(Req.RoomId));
    // Copied only after LeaveRoom, so that the others and the answer do not see a seat he has just
    // given up.
    const zu::TCardUserInfo Self = U->Info;
    ToRoom(
        *Room,
        [&] {
            return MakeOut<zu::TCardEnterRoomNotifyPacket>([&](zu::TCardEnterRoomNotifyPacket &P) {
                P.Value1 = Req.RoomId;
                P.User = Self;
            });
        },
        R.Connection);
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TCardEnterRoomAckPacket>([&](zu::TCardEnterRoomAckPacket &A) {
        // The player himself is the first entry of the list; the loop skips his connection so that
        // he does not appear twice.
        A.Users.push_back(Self);
        for (const auto &X : FUsers)
            if (X.RoomId == Req.RoomId && X.Connection != R.Connection)
                A.Users.push_back(X.Info);
        for (size_t I = 0; I < Room->Tables.size(); ++I) {
            const TTable &T = Room->Tables[I];
            zu::TCardTabMstStateMini S;
            // Each table is sent as its room-wide number, whether it is in play, its taken chairs
            // and its total chairs. Table index 3 of a room based at 100, with one of two chairs
            // taken, becomes 103, 0, 1, 2.
            S.Value1 = Room->Setup.TableBase + uint32_t(I);
            S.Value2 = T.Gaming ? 1 : 0;
            S.Value3 = uint8_t(std::count_if(T.Seats.begin(), T.Seats.end(), [](uint32_t X) { return X != 0; }));
            S.Value4 = uint8_t(T.Seats.size());
            A.TableStates.push_back(S);
        }
    }));
    AddSystemMessage(*Room, Out);
    return Out;
}

// One request covers standing up, sitting down, changing seats and getting ready. Each check comes
// before the first change of state, so a refused player stays where he was.
std::vector<TOutPacket> TCardAreaHost::OnSit(const TReceived &R)
{
    zu::TCardUserSitPacket Req;
    if (!R.Decode(Req))
        return {};
    TCardSeatUser *U = UserOfConnection(R.Connection);
    TRoom *Room = U ? FindRoom(U->RoomId) : nullptr;
    if (!Room)
        return RefuseSit(CardRefused, "请先进入房间");

    TDeferSends Deferred(*this, R.Connection);
    // The accepted paths all answer through this, so that the sends held by Deferred are handed
    // over together with the answer.
    auto Ack = [&](int32_t Table, int32_t Chair, const zu::TCardUserFirstEnterTableRule &Rule) {
        std::vector<TOutPacket> Out;
        Out.push_back(MakeOut<zu::TCardUserSitAckPacket>([&](zu::TCardUserSitAckPacket &A) {
            A.Table = Table;
            A.Chair = Chair;
            A.Rule = Rule;
        }));
        return Deferred.Finish(std::move(Out));
    };

    if (Req.SitKind == 0) {
        // The request must name the seat he really holds. The test for -1 is needed because a
        // player without a seat who sends table -1 and chair -1 would otherwise match.
        if (U->Info.Table == -1 || U->Info.Table != Req.Table || U->Info.Chair != Req.Chair)
            return RefuseSit(CardRefused, "您不在该座位上");
        StandUp(*U, false);
        return Ack(Req.Table, Req.Chair, {});
    }

    int32_t TableNo = Req.Table;
    // The search can also settle on the table he already sits at, which then counts as getting
    // ready. It adds the index to the room's base, so index 3 in a room based at 100 gives 103.
    if (TableNo == -1) {
        // Any table that is not in play, has a free chair and no password.
        for (size_t I = 0; I < Room->Tables.size() && TableNo == -1; ++I) {
            const TTable &T = Room->Tables[I];
            if (!T.Gaming && T.Rule.Password.empty() && std::count(T.Seats.begin(), T.Seats.end(), 0u) > 0)
                TableNo = int32_t(Room->Setup.TableBase + I);
        }
        if (TableNo == -1)
            return RefuseSit(CardRefused, "没有找到合适座位");
    }
    TTable *T = TableOf(*Room, TableNo);
    if (!T)
        return RefuseSit(CardRefused, "桌号无效");
    // Chair -1 asks for any free chair. Other values are bounded here because they index Seats
    // further down: with four chairs, 0 to 3 pass.
    if (Req.Chair != -1 && (Req.Chair < 0 || uint32_t(Req.Chair) >= T->Seats.size()))
        return RefuseSit(CardRefused, "椅号无效");

    // A seated player asking for his own seat gets ready.
    if (U->Info.Table == TableNo && (Req.Chair == -1 || Req.Chair == U->Info.Chair || FSetup.ServerSeats)) {
        // Where the server assigns seats, any chair number at his own table leads here, as his
        // chair is not his to choose.
        if (T->Gaming)
            return RefuseSit(CardRefused, "本桌正在游戏中");
        const int32_t Chair = U->Info.Chair;
        SetReady(*Room, *U);
        return Ack(TableNo, Chair, {});
    }
    if (T->Gaming)
        return RefuseSit(CardRefused, "本桌正在游戏中");
    // With seats assigned by the server the requested chair is dropped and the first free one is
    // taken.
    int32_t Chair = FSetup.ServerSeats ? -1 : Req.Chair;
    if (Chair == -1) {
        auto Free = std::find(T->Seats.begin(), T->Seats.end(), 0u);
        if (Free == T->Seats.end())
            return RefuseSit(CardRefused, "本桌已满");
        Chair = int32_t(Free - T->Seats.begin());
    } else if (T->Seats[size_t(Chair)] != 0)
        return RefuseSit(CardRefused, "该座位已经有人");
    // The owner may return to his own table without a password or bean check, and a table without
    // an owner has no rule to check.
    if (T->Owner != 0 && T->Owner != U->Info.BaseUserInfo.UserId) {
        const auto &Rule = T->Rule;
        if (!Rule.Password.empty() && Req.Rule.JoinPassword != Rule.Password)
            return RefuseSit(CardTablePasswordWrong, "");
        const int64_t Beans = U->Info.BaseUserInfo.GameBeans;
        // A bound of 0 means no limit, and the bounds themselves are allowed in: with a minimum of
        // 1000, a player with 1000 beans sits and one with 999 is refused.
        if (Rule.EntryMin != 0 && Beans < int64_t(Rule.EntryMin))
            return RefuseSit(CardBeansBelowTableMin, "");
        if (Rule.EntryMax != 0 && Beans > int64_t(Rule.EntryMax))
            return RefuseSit(CardBeansAboveTableMax, "");
    }
    // The old seat is given up only now that the new one is sure. He is told of it himself, as the
    // answer names only the new seat. Leaving a table in play ends that game.
    if (U->Info.Table != -1)
        StandUp(*U, true);
    Seat(*Room, TableNo, Chair, *U, Req.Rule, R.Connection);
    zu::TCardUserFirstEnterTableRule Applied;
    // The owner gets his table's rule back in full; other players get an empty one, so the
    // password is not passed on to them.
    if (T->Owner == U->Info.BaseUserInfo.UserId)
        Applied = T->Rule;
    if (FSetup.ReadyOnSit || FSetup.ServerSeats)
        SetReady(*Room, *U);
    // Runs after the player's own ready step. If that step was skipped, the bot just waits, and
    // the game starts when the player gets ready later.
    SeatBot(*Room, TableNo);
    return Ack(TableNo, Chair, Applied);
}

std::vector<TOutPacket> TCardAreaHost::OnKick(const TReceived &R)
{
    zu::TCardUserKickPacket Req;
    if (!R.Decode(Req))
        return {};
    TCardSeatUser *U = UserOfConnection(R.Connection);
    TRoom *Room = U ? FindRoom(U->RoomId) : nullptr;
    TCardSeatUser *Target = FindUser(Req.UserId);
    // Kicking oneself is refused, and so is any kick where the server assigns the seats.
    if (!Room || !Target || Target == U || FSetup.ServerSeats)
        return Refuse<zu::TCardUserKickAckPacket>(-1, "无法踢出该玩家");
    // The table and chair in the request must match the target's present seat, so a kick based on
    // an outdated view does not hit someone who has since moved.
    if (U->Info.Table == -1 || Target->RoomId != U->RoomId || Target->Info.Table != U->Info.Table ||
        Target->Info.Table != Req.Table || Target->Info.Chair != Req.Chair)
        return Refuse<zu::TCardUserKickAckPacket>(-1, "该玩家不在您的桌上");
    TTable *T = TableOf(*Room, U->Info.Table);
    if (!T || T->Gaming)
        return Refuse<zu::TCardUserKickAckPacket>(-1, "游戏中不能踢人");
    const uint32_t ById = U->Info.BaseUserInfo.UserId;
    const std::string ByName = U->Info.BaseUserInfo.NickName;
    // The target gets no stand-up notice, because the force-leave notice that follows tells him
    // and names who asked for it.
    StandUp(*Target, false);
    Send(Target->Connection, MakeOut<zu::TCardForceLeaveNotifyPacket>([&](zu::TCardForceLeaveNotifyPacket &P) {
        P.Value1 = ById;
        P.Text1 = ByName;
        P.Text2 = ByName + " 请您离开了座位";
    }));
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TCardUserKickAckPacket>());
    return Out;
}

void TCardAreaHost::OnInvite(const TReceived &R)
{
    zu::TCardInviteUserPacket Req;
    if (!R.Decode(Req))
        return;
    TCardSeatUser *U = UserOfConnection(R.Connection);
    TCardSeatUser *To = FindUser(Req.Value2);
    // Both must be in the same room and the inviter must be seated. An invitation that does not
    // fit is dropped without an answer.
    if (!U || !To || To == U || U->RoomId == 0 || To->RoomId != U->RoomId || U->Info.Table == -1)
        return;
    // The sender's id is taken from the connection, while the receiver and text are passed on as
    // they came.
    const uint32_t From = U->Info.BaseUserInfo.UserId;
    Send(To->Connection, MakeOut<zu::TCardInviteUserPacket>([&](zu::TCardInviteUserPacket &P) {
        P.UserId = From;
        P.Value2 = Req.Value2;
        P.Text = Req.Text;
    }));
}

void TCardAreaHost::OnChat(const TReceived &R)
{
    zu::TCardChatPacket Req;
    if (!R.Decode(Req))
        return;
    TCardSeatUser *U = UserOfConnection(R.Connection);
    TRoom *Room = U ? FindRoom(U->RoomId) : nullptr;
    if (!Room)
        return;
    // The sender is the connection's user, whatever the message says.
    Req.FromUserId = U->Info.BaseUserInfo.UserId;
    Req.FromUserName = U->Info.BaseUserInfo.UserName;
    Req.RoomId = Room->Setup.RoomId;
    auto Make = [&] {
        return MakeOut<zu::TCardChatPacket>([&](zu::TCardChatPacket &P) {
            P.RoomId = Req.RoomId;
            P.FromUserId = Req.FromUserId;
            P.ToUserId = Req.ToUserId;
            P.FromUserName = Req.FromUserName;
            P.ToUserName = Req.ToUserName;
            P.Font = Req.Font;
            P.Text = Req.Text;
        });
    };
    // Receiver 0 addresses the whole room, and the sender gets his own line back as well. A
    // private message goes only to its receiver, who must be in the same room.
    if (Req.ToUserId == 0) {
        ToRoom(*Room, Make);
        return;
    }
    TCardSeatUser *To = FindUser(Req.ToUserId);
    if (!To || To->RoomId != Room->Setup.RoomId)
        return;
    Note("user " + std::to_string(Req.FromUserId) + " talks to user " + std::to_string(Req.ToUserId));
    Send(To->Connection, Make());
}

std::vector<TOutPacket> TCardAreaHost::OnUserNum(const TReceived &)
{
    std::vector<TOutPacket> Out;
    // First and Second are parallel lists: entry n holds a room's id in one and its user count,
    // bots included, in the other.
    TOutPacket P = MakeOut<zu::TCardUserNumNotifyPacket>([&](zu::TCardUserNumNotifyPacket &N) {
        for (const auto &Room : FRooms) {
            N.First.push_back(Room.Setup.RoomId);
            N.Second.push_back(RoomUserCount(Room.Setup.RoomId));
        }
        N.Count = uint32_t(N.First.size());
    });
    P.Push = true;
    Out.push_back(std::move(P));
    return Out;
}

void TCardAreaHost::OnPluginData(const TReceived &R)
{
    zu::TCardPluginDataPacket Req;
    if (!R.Decode(Req))
        return;
    TCardSeatUser *U = UserOfConnection(R.Connection);
    TRoom *Room = U ? FindRoom(U->RoomId) : nullptr;
    if (!Room || U->Info.Table == -1)
        return; // only players at a table talk to their table
    const int32_t TableNo = U->Info.Table;
    const uint32_t Id = U->Info.BaseUserInfo.UserId;
    // A demo "again" message is handled by the host and not relayed; the others see the ready
    // notice instead.
    if (IsOwnDemoAgain(Req.Payload, Id)) {
        // Ready for the next game: once every player at the table is, it
        // begins, and the players' games hear so.
        TTable *T = TableOf(*Room, TableNo);
        if (!T || T->Gaming)
            return;
        SetReady(*Room, *U);
        // Gaming was false just above, so true here means that this very request started the game.
        // The message carries 0 in place of a sender's id because it comes from no player.
        if (T->Gaming)
            ToTable(*Room, TableNo, [&] {
                return MakeOut<zu::TCardPluginDataPacket>([&](zu::TCardPluginDataPacket &P) {
                    P.Value1 = uint32_t(TableNo);
                    P.Value2 = 0;
                    P.Payload = DemoGameBegins();
                });
            });
        return;
    }
    // Relayed before the draw is noted, so the others receive the last card ahead of the
    // end-of-game notice. Messages that are no draw are passed on in the same way and go no
    // further.
    Relay(*Room, TableNo, Id, Req.Payload);
    uint32_t Round = 0;
    uint8_t Card = 0;
    if (IsOwnDemoDraw(Req.Payload, Id, Round, Card)) {
        NoteDraw(*Room, TableNo, Id, Round);
        // Comes after the player's own draw is recorded. If that draw ended the game, no bot draws
        // any more.
        BotsDraw(*Room, TableNo, Round);
    }
}

// ---------------------------------------------------------------- installing

std::shared_ptr<TCardAreaHost> InstallCardArea(TPlatformServer &Server, const std::vector<TDemoAccount> &Accounts,
                                               const TDemoCardAreaSetup &Setup)
{
    auto Host = std::make_shared<TCardAreaHost>(Server, Accounts, Setup);
    // The scripts hold the host weakly: the caller's object owns it.
    std::weak_ptr<TCardAreaHost> Weak = Host;
    // Every request is handled under the lock, once the users whose
    // connection ended have left; some requests have no answer.
    auto Locked = [Weak](auto Fn) {
        // Wraps handlers with and without a return value alike. A handler registered without this
        // wrapper would run without the lock that the look-ups and seat changes depend on.
        return LockedRequest(Weak, &TCardAreaHost::FLock, Fn, &TCardAreaHost::DropGoneConnections);
    };
    Server.On(zu::TCardAuthPacket::Command, Locked(&TCardAreaHost::OnAuth));
    Server.On(zu::TCardGetRoomListPacket::Command, Locked(&TCardAreaHost::OnRoomList));
    Server.On(zu::TCardEnterRoomPacket::Command, Locked(&TCardAreaHost::OnEnterRoom));
    Server.On(zu::TCardUserSitPacket::Command, Locked(&TCardAreaHost::OnSit));
    Server.On(zu::TCardUserKickPacket::Command, Locked(&TCardAreaHost::OnKick));
    Server.On(zu::TCardGetUserNumPacket::Command, Locked(&TCardAreaHost::OnUserNum));
    Server.On(zu::TCardInviteUserPacket::Command, Locked(&TCardAreaHost::OnInvite));
    Server.On(zu::TCardChatPacket::Command, Locked(&TCardAreaHost::OnChat));
    Server.On(zu::TCardPluginDataPacket::Command, Locked(&TCardAreaHost::OnPluginData));
    Server.On(zu::TCardBroadcastPacket::Command, Locked(&TCardAreaHost::OnBroadcast));
    return Host;
}

// Starts one server per area and installs the host that fits it, so that each entry holds one of
// Rush, BigRoom or Area. NewEvents picks its source by that.
TDemoCardServers::TDemoCardServers(const TDemoData &Data) : FBalances(Data.Balances)
{
    for (const auto &Game : Data.CardGames)
        for (const auto &Area : Game.Areas) {
            TEntry E;
            E.AreaId = Area.AreaId;
            E.Server = std::make_unique<TPlatformServer>();
            E.Server->Start();
            // The rush matches and big rooms read the beans that trades left
            // from the shared book at each log-in.
            if (Game.Rush && Area.RushKind == 2)
                E.Rush = InstallQuickRushArea(*E.Server, Data.Accounts,
                                              {Area.AreaId, Area.Name, Game.PlayKey, Data.Balances});
            else if (Game.Rush)
                E.Rush = InstallRushArea(*E.Server, Data.Accounts, {Area.AreaId, Area.Name, Game.PlayKey, Data.Balances});
            else if (Area.BigRoom) {
                TDemoBigRoomSetup Setup = DefaultBigRoomArea(Game, Area);
                Setup.Balances = Data.Balances;
                // A positive wait from the demo data replaces the big room's own default delay; 0
                // or less leaves the default as it is.
                if (Data.PartnerWaitMs > 0)
                    Setup.BotDelayMs = Data.PartnerWaitMs;
                E.BigRoom = InstallBigRoomArea(*E.Server, Data.Accounts, std::move(Setup));
            } else {
                TDemoCardAreaSetup Setup = DefaultCardArea(Game, Area);
                Setup.Balances = Data.Balances;
                E.Area = InstallCardArea(*E.Server, Data.Accounts, std::move(Setup));
            }
            // The rush match's players meet at its tables: a lone one waits a
            // while for a partner before a demo player joins him.
            if (Game.Rush && Area.RushKind == 0) {
                TRushAreaVariant Match;
                // The wait falls back to 8000 ms: a PartnerWaitMs of 3000 is used as given, while
                // 0 gives 8000.
                Match.LoneWaitMs = Data.PartnerWaitMs > 0 ? Data.PartnerWaitMs : 8000;
                // E.Rush is set here, because a rush game of kind 0 has gone through the
                // InstallRushArea branch above.
                E.Rush->SetVariant(std::move(Match));
            }
            FEntries.push_back(std::move(E));
        }
}

TDemoCardServers::~TDemoCardServers()
{
    // The destructor's body runs before the members are destroyed, so the servers are stopped
    // while their hosts still exist.
    for (auto &E : FEntries)
        E.Server->Stop();
}

// Returns each event once. The lines are grouped by area and not sorted by time across areas.
std::vector<std::string> TDemoCardServers::NewEvents()
{
    std::vector<std::string> Lines;
    for (auto &E : FEntries) {
        std::vector<std::string> All =
            E.Rush ? E.Rush->Events() : (E.BigRoom ? E.BigRoom->Events() : E.Area->Events());
        for (; E.EventsShown < All.size(); ++E.EventsShown)
            Lines.push_back(std::move(All[E.EventsShown]));
    }
    return Lines;
}

void TDemoCardServers::Tick()
{
    // Only the big rooms are driven from outside; the other kinds of host are passed over.
    for (auto &E : FEntries)
        if (E.BigRoom)
            E.BigRoom->Tick();
}

// Gives the port on which an area's own server listens, or 0 when no entry has that area id.
uint16_t TDemoCardServers::PortOf(uint32_t AreaId) const
{
    for (const auto &E : FEntries)
        if (E.AreaId == AreaId)
            return E.Server->TcpPort();
    return 0;
}

} // namespace kit
