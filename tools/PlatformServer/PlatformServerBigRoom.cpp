/*
 * Serves one card room in which the host, not the player, picks the table. A request reaches its
 * handler under FLock, after players with closed connections are dropped; a sit request marks the
 * player as queued, and Arrange, run by that request and by Tick, turns queued players into a
 * TGame. Plug-in data is then relayed around the table and read for demo draws, which move the
 * game to its end. FPlayers and FGames are linked by values, not pointers: a player carries a
 * table number and a game carries user ids, so both sides must be changed together.
 */
#include "PlatformServerBigRoom.h"

#include <algorithm>

#include "PlatformServerCards.h"
#include "PlatformServerHorn.h"
#include "ZuCardPacket.h"

namespace kit {

namespace {

// Demo players get consecutive ids from here, the third being 950003. They share FPlayers with
// real accounts and FindPlayer returns the first match, so account ids must stay out of this
// range.
constexpr uint32_t FirstDemoPlayer = 950001;

// Table and chair are echoed from the request or the seat just left; -1 in both means no seat.
std::vector<TOutPacket> SitAck(int32_t Result, const std::string &Message, uint8_t SitKind, int32_t Table,
                               int32_t Chair)
{
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TCardUserSitAckPacket>([&](zu::TCardUserSitAckPacket &A) {
        A.Result = Result;
        A.Message = Message;
        A.Value1 = SitKind;
        A.Table = Table;
        A.Chair = Chair;
    }));
    return Out;
}

} // namespace

// Clock and Balances stay unset and the two delays keep their defaults, so a caller wanting others
// changes the result before installing it. Area 12, for example, gets room 121, and a game listed
// with one chair gets two, because Arrange never opens a table for fewer than two players.
TDemoBigRoomSetup DefaultBigRoomArea(const TDemoCardGame &Game, const TDemoCardArea &Area)
{
    TDemoBigRoomSetup S;
    S.AreaId = Area.AreaId;
    S.AreaName = Area.Name;
    S.GameKey = Game.Key;
    S.Chairs = std::clamp<uint32_t>(Game.Chairs, 2, CardMaxChairs);
    S.RoomId = Area.AreaId * 10 + 1;
    S.WelcomeText = "欢迎来到休闲大厅，点击“开始游戏”，系统为您安排座位。";
    S.Bots = !Area.PlayersOnly;
    S.SystemMessage = "文明游戏，礼貌聊天。私聊请在右侧输入对方用户名。";
    return S;
}

// The base class is initialised before FSetup, so AreaId is read for the name while Setup is still
// whole; only afterwards is it moved from.
TBigRoomHost::TBigRoomHost(TPlatformServer &Server, std::vector<TDemoAccount> Accounts, TDemoBigRoomSetup Setup)
    : TDemoAreaHost(Server, std::move(Accounts), "big room " + std::to_string(Setup.AreaId)), FSetup(std::move(Setup))
{
    // A setup need not come from DefaultBigRoomArea, so the chair limit is enforced again here.
    // Arrange and the table state sent on entering both rely on it.
    FSetup.Chairs = std::clamp<uint32_t>(FSetup.Chairs, 2, CardMaxChairs);
    if (!FSetup.Bots)
        return;
    for (size_t I = 0; I < std::size(DemoPlayerNames); ++I) {
        TPlayer B;
        // Connection stays 0, which is what marks a demo player throughout this class. Being in
        // the room from the start, these players appear in the user list and in the user count.
        B.Info = DemoPlayerInfo(FirstDemoPlayer + uint32_t(I), DemoPlayerNames[I]);
        B.InRoom = true;
        FPlayers.push_back(B);
    }
}

// The value is a 32-bit millisecond count that wraps after about 49.7 days, so times from it are
// to be compared by unsigned subtraction.
uint32_t TBigRoomHost::Now() const
{
    return NowOn(FSetup.Clock);
}

// ---------------------------------------------------------------- views

std::vector<TBigRoomHost::TPlayerView> TBigRoomHost::Players() const
{
    std::lock_guard<std::mutex> G(FLock);
    std::vector<TPlayerView> Out;
    for (const TPlayer &P : FPlayers)
        Out.push_back({P.Info, P.Connection == 0, P.InRoom, P.Queued});
    return Out;
}

int TBigRoomHost::GamesStarted() const
{
    std::lock_guard<std::mutex> G(FLock);
    return FGamesStarted;
}

int TBigRoomHost::GamesEnded() const
{
    // The counter is raised in EndGame and in LeaveTable, in both only while Gaming is still set
    // and together with clearing it, so one game counts once.
    std::lock_guard<std::mutex> G(FLock);
    return FGamesEnded;
}

// ---------------------------------------------------------------- look-ups and sending

TBigRoomHost::TPlayer *TBigRoomHost::PlayerOfConnection(int Connection)
{
    // The pointer goes into the FPlayers vector, so adding or erasing a player may leave it
    // dangling. Demo players are skipped explicitly, since their connection 0 belongs to nobody.
    for (TPlayer &P : FPlayers)
        if (P.Connection != 0 && P.Connection == Connection)
            return &P;
    return nullptr;
}

TBigRoomHost::TPlayer *TBigRoomHost::FindPlayer(uint32_t UserId)
{
    for (TPlayer &P : FPlayers)
        if (P.Info.BaseUserInfo.UserId == UserId)
            return &P;
    return nullptr;
}

TBigRoomHost::TGame *TBigRoomHost::GameOf(int32_t Table)
{
    // Points into FGames: it must not be used after Arrange adds a game or DissolveIfEmpty erases
    // one.
    for (TGame &G : FGames)
        if (G.Table == Table)
            return &G;
    return nullptr;
}

uint32_t TBigRoomHost::RoomUserCount() const
{
    return uint32_t(std::count_if(FPlayers.begin(), FPlayers.end(), [](const TPlayer &P) { return P.InRoom; }));
}

// Make runs once per recipient, so each Send gets a packet of its own. The default Skip of 0
// leaves nobody out, because connection 0 is already filtered.
void TBigRoomHost::ToRoom(const std::function<TOutPacket()> &Make, int Skip)
{
    for (const TPlayer &P : FPlayers)
        if (P.InRoom && P.Connection != 0 && P.Connection != Skip)
            Send(P.Connection, Make());
}

void TBigRoomHost::AnnounceLeave(const TPlayer &P)
{
    if (!P.InRoom)
        return;
    const uint32_t Id = P.Info.BaseUserInfo.UserId;
    ToRoom(
        [&] {
            return MakeOut<zu::TCardLeaveRoomNotifyPacket>([&](zu::TCardLeaveRoomNotifyPacket &N) {
                N.Value1 = FSetup.RoomId;
                N.Value2 = Id;
            });
        },
        P.Connection);
}

void TBigRoomHost::ToTable(const TGame &G, const std::function<TOutPacket()> &Make, int Skip)
{
    // Seats hold user ids, and a seat someone has left holds 0. Each id is looked up afresh, so a
    // player who has since been erased is passed over.
    for (uint32_t Id : G.Seats)
        if (TPlayer *P = FindPlayer(Id); P && P->Connection != 0 && P->Connection != Skip)
            Send(P->Connection, Make());
}

// ---------------------------------------------------------------- tables

void TBigRoomHost::DropGoneConnections()
{
    const std::set<int> OpenSet = OpenConnectionSet();
    // The index advances only when nothing is erased, because an erase moves the next player into
    // the current slot.
    for (size_t I = 0; I < FPlayers.size();) {
        if (FPlayers[I].Connection != 0 && !OpenSet.count(FPlayers[I].Connection)) {
            Note("user " + std::to_string(FPlayers[I].Info.BaseUserInfo.UserId) + " leaves");
            // The order matters: LeaveTable needs the player still listed, the copy survives the
            // erase, and the announcement goes out when FPlayers no longer holds him, so the
            // room's list and count already agree with it.
            LeaveTable(FPlayers[I]);
            const TPlayer Gone = FPlayers[I];
            FPlayers.erase(FPlayers.begin() + long(I));
            AnnounceLeave(Gone);
        } else {
            ++I;
        }
    }
}

// Also serves a player who is only queued or not seated at all: it then just clears the queue mark
// and the seat fields. The table number is read first because it is overwritten with -1 before the
// game is used.
void TBigRoomHost::LeaveTable(TPlayer &P)
{
    P.Queued = false;
    const int32_t Table = P.Info.Table;
    TGame *G = Table == -1 ? nullptr : GameOf(Table);
    P.Info.Table = -1;
    P.Info.Chair = -1;
    P.Info.State = 0;
    if (!G)
        return;
    const uint32_t Id = P.Info.BaseUserInfo.UserId;
    // Emptying the seat before the loop below keeps the leaver from being told about his own
    // leaving.
    std::replace(G->Seats.begin(), G->Seats.end(), Id, 0u);
    if (G->Gaming) {
        // A player leaving a game in play ends it for the whole table.
        G->Gaming = false;
        ++FGamesEnded;
        Note("game ended at table " + std::to_string(Table) + ": user " + std::to_string(Id) + " left");
        const std::vector<uint32_t> Seats = G->Seats;
        for (uint32_t S : Seats)
            if (TPlayer *X = S ? FindPlayer(S) : nullptr) {
                X->Info.Table = -1;
                X->Info.Chair = -1;
                X->Info.State = 0;
                Send(X->Connection, MakeOut<zu::TCardCleanTableNotifyPacket>(
                                        [&](zu::TCardCleanTableNotifyPacket &N) { N.Value1 = uint32_t(Table); }));
            }
        // With all seats at 0, the call below finds no real player and removes the game. Had the
        // game already ended, the others keep their seats and the table lives on while a real
        // player sits there.
        std::fill(G->Seats.begin(), G->Seats.end(), 0u);
    }
    // This may erase the game, after which G points to nothing valid, so it has to stay the last
    // step. Callers holding a TGame pointer must look it up again.
    DissolveIfEmpty(Table);
}

void TBigRoomHost::DissolveIfEmpty(int32_t Table)
{
    TGame *G = GameOf(Table);
    if (!G)
        return;
    // Demo players do not stay at a table without a real player.
    const bool RealLeft = std::any_of(G->Seats.begin(), G->Seats.end(), [&](uint32_t S) {
        const TPlayer *X = S ? FindPlayer(S) : nullptr;
        return X && X->Connection != 0;
    });
    if (RealLeft)
        return;
    // The demo players still seated are set free before the game goes; Arrange takes only those
    // whose table is -1, so otherwise they could not be picked again.
    for (uint32_t S : G->Seats)
        if (TPlayer *X = S ? FindPlayer(S) : nullptr) {
            X->Info.Table = -1;
            X->Info.Chair = -1;
            X->Info.State = 0;
        }
    // Turns the pointer into an index for the erase. Games behind it move down one place.
    FGames.erase(FGames.begin() + (G - FGames.data()));
}

void TBigRoomHost::Tick()
{
    std::lock_guard<std::mutex> G(FLock);
    DropGoneConnections();
    Arrange();
}

// Opens at most one table per call. It keeps raw pointers into FPlayers throughout, which holds
// only because nothing here adds or removes a player.
void TBigRoomHost::Arrange()
{
    std::vector<TPlayer *> Waiting;
    for (TPlayer &P : FPlayers)
        if (P.Queued && P.Connection != 0)
            Waiting.push_back(&P);
    if (Waiting.empty())
        return;
    // The longest wait comes first, and equal times keep their order in FPlayers. The front
    // element is therefore the one whose wait decides, and the latest arrivals are left over when
    // chairs run out.
    std::stable_sort(Waiting.begin(), Waiting.end(),
                     [](const TPlayer *A, const TPlayer *B) { return A->QueuedAt < B->QueuedAt; });
    // Unsigned subtraction gives the right wait even across a wrap of the clock: queued at
    // 0xFFFFFF00 and read at 0x00000100 makes 0x200, or 512 ms.
    const uint32_t Waited = Now() - Waiting.front()->QueuedAt;
    // With the default delays, two players start once the older has waited 3000 ms, while a lone
    // one at 3000 ms goes on waiting until 10000 ms. Both limits apply to him, so a BotDelayMs
    // below ArrangeDelayMs does not bring his game forward.
    if (Waited < FSetup.ArrangeDelayMs || (Waiting.size() < 2 && Waited < FSetup.BotDelayMs))
        return;
    // With four chairs and five waiting, the four oldest are taken; the fifth keeps his queue mark
    // and original time for a later call.
    std::vector<TPlayer *> Seated(Waiting.begin(),
                                  Waiting.begin() + long(std::min<size_t>(Waiting.size(), FSetup.Chairs)));
    // Demo players fill up to two seats, not up to the chair count, so a lone player gets exactly
    // one opponent. With Bots off, FPlayers has none and the check below gives up, leaving him
    // queued.
    for (TPlayer &B : FPlayers)
        if (Seated.size() < 2 && B.Connection == 0 && B.Info.Table == -1)
            Seated.push_back(&B);
    if (Seated.size() < 2)
        return; // a lone player without demo players waits for another
    TGame Game;
    Game.Table = FNextTable;
    // Numbers run from 0 to 9999 and then start again at 0, so they never meet -1, the mark for
    // having no table.
    FNextTable = FNextTable >= 9999 ? 0 : FNextTable + 1;
    Game.StartGame();
    std::vector<zu::TCardUserInfo> Infos;
    std::string Names;
    for (size_t I = 0; I < Seated.size(); ++I) {
        TPlayer &P = *Seated[I];
        P.Queued = false;
        P.Info.Table = Game.Table;
        P.Info.Chair = int32_t(I);
        // State is 3 during a game, 1 once EndGame has run and 0 away from a table.
        P.Info.State = 3;
        Game.Seats.push_back(P.Info.BaseUserInfo.UserId);
        // Copied after table, chair and state are set, so the list sent to the players shows the
        // new seats. The notice waits until the loop is done because each player needs the whole
        // table.
        Infos.push_back(P.Info);
        Names += (Names.empty() ? "" : ",") + std::to_string(P.Info.BaseUserInfo.UserId);
    }
    ++FGamesStarted;
    Note("game started at table " + std::to_string(Game.Table) + ", players " + Names);
    FGames.push_back(Game);
    ToTable(FGames.back(), [&] {
        return MakeOut<zu::TCardBeginGameNotifyPacket>([&](zu::TCardBeginGameNotifyPacket &N) {
            N.Value1 = uint32_t(Game.Table);
            N.Value2 = 1;
            N.Users = Infos;
        });
    });
}

// Ends the game but keeps the table: seats and table numbers stay, so a player must stand up
// before he can queue again. The Gaming test makes a second call harmless to the counter and sends
// no second notice.
void TBigRoomHost::EndGame(TGame &G)
{
    if (!G.Gaming)
        return;
    G.Gaming = false;
    ++FGamesEnded;
    Note("game ended at table " + std::to_string(G.Table));
    for (uint32_t S : G.Seats)
        if (TPlayer *X = S ? FindPlayer(S) : nullptr)
            X->Info.State = 1;
    const int32_t Table = G.Table;
    ToTable(G, [&] {
        return MakeOut<zu::TCardGameStateNotifyPacket>([&](zu::TCardGameStateNotifyPacket &N) {
            N.Value1 = uint32_t(Table);
            N.Value2 = 0;
        });
    });
}

// The sender is left out because he already has his own move. A demo player's connection is 0,
// which skips nobody, so his move reaches each real player at the table.
void TBigRoomHost::Relay(const TGame &G, uint32_t FromUser, const std::vector<uint8_t> &Payload)
{
    const TPlayer *From = FindPlayer(FromUser);
    const int32_t Table = G.Table;
    ToTable(
        G,
        [&] {
            return MakeOut<zu::TCardPluginDataPacket>([&](zu::TCardPluginDataPacket &P) {
                P.Value1 = uint32_t(Table);
                P.Value2 = FromUser;
                P.Payload = Payload;
            });
        },
        From ? From->Connection : 0);
}

// Real and demo draws both pass through here, which makes it the one place where a game ends by
// being played out. The last-round test runs even when RecordDraw returns false, and a round
// InRound rejects changes nothing.
void TBigRoomHost::NoteDraw(TGame &G, uint32_t UserId, uint32_t Round)
{
    if (!G.InRound(Round))
        return;
    if (G.RecordDraw(UserId, Round))
        Note(DrawLine(UserId, Round, G.Table));
    if (G.LastRoundDone(Round))
        EndGame(G);
}

void TBigRoomHost::BotsDraw(TGame &G, uint32_t Round)
{
    if (!G.InRound(Round))
        return;
    // Walks a copy of the seats, so the loop does not depend on the vector staying unchanged while
    // NoteDraw works on the game.
    for (uint32_t S : std::vector<uint32_t>(G.Seats)) {
        const TPlayer *X = S ? FindPlayer(S) : nullptr;
        // Gaming is tested again for each seat, since the draw just noted may have ended the game.
        // HasDrawn keeps a demo player from drawing twice when several real players draw in the
        // same round.
        if (!X || X->Connection != 0 || !G.Gaming || G.HasDrawn(S, Round))
            continue;
        // The move is sent before it is noted, so the table sees the last card before the notice
        // that the game is over.
        Relay(G, S, DemoDrawMove(S, Round, DemoCard(S, uint32_t(G.Table), Round)));
        NoteDraw(G, S, Round);
    }
}

// ---------------------------------------------------------------- requests

std::vector<TOutPacket> TBigRoomHost::OnAuth(const TReceived &R)
{
    zu::TCardAuthPacket Req;
    if (!R.Decode(Req))
        return {};
    const TDemoAccount *Acc = Authenticate(Req.UserId, Req.PasswordDigest);
    if (!Acc)
        return Refuse<zu::TCardAuthAckPacket>(CardRefused, "认证失败");
    // A second log-in of the same account replaces the first.
    if (TPlayer *Old = FindPlayer(Acc->UserId)) {
        // Leaving the table first ends a game in play there and tells the others; erasing alone
        // would leave his id in the seats. After the erase, the old connection matches no player,
        // so its later requests are refused or ignored.
        LeaveTable(*Old);
        if (TPlayer *Again = FindPlayer(Acc->UserId))
            FPlayers.erase(FPlayers.begin() + (Again - FPlayers.data()));
    }
    // The new entry starts outside the room and unqueued, whatever the replaced one was, so the
    // client has to enter the room again.
    TPlayer P;
    P.Info = CardUserInfoOf(*Acc, LogInBeans(*Acc, FSetup.Balances), FSetup.Balances);
    P.Connection = R.Connection;
    FPlayers.push_back(P);
    Note("user " + std::to_string(Acc->UserId) + " logs in");
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TCardAuthAckPacket>([&](zu::TCardAuthAckPacket &A) { A.Result = 0; }));
    return Out;
}

std::vector<TOutPacket> TBigRoomHost::OnRoomList(const TReceived &R)
{
    if (!PlayerOfConnection(R.Connection))
        return Refuse<zu::TCardGetRoomListAckPacket>(CardRefused, "未认证");
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TCardGetRoomListAckPacket>([&](zu::TCardGetRoomListAckPacket &A) {
        zu::TCardRoomServerInfo I;
        I.RoomId = FSetup.RoomId;
        I.RoomName = FSetup.RoomName;
        I.TableBase = 0;
        I.TableCount = 1;
        // Demo players are counted too, as they are in the room from the start.
        I.UserCount = RoomUserCount();
        I.UserLimit = 1000;
        I.WelcomeText = FSetup.WelcomeText;
        I.PluginStartText = FSetup.StartText;
        A.Rooms.push_back(I);
        zu::TCardRoomRule Rule;
        Rule.Flags[4] = FSetup.Anonymous ? 1 : 0;
        A.Rules.push_back(Rule);
        // The server picks the room.
        A.RoomId = int32_t(FSetup.RoomId);
    }));
    return Out;
}

std::vector<TOutPacket> TBigRoomHost::OnEnterRoom(const TReceived &R)
{
    zu::TCardEnterRoomPacket Req;
    if (!R.Decode(Req))
        return {};
    TPlayer *P = PlayerOfConnection(R.Connection);
    if (!P)
        return Refuse<zu::TCardEnterRoomAckPacket>(CardRefused, "未认证");
    if (Req.RoomId != FSetup.RoomId)
        return Refuse<zu::TCardEnterRoomAckPacket>(CardRefused, "房间不存在");
    // A repeated request from someone already in the room still gets the full answer, but the
    // others are not told of him twice.
    const bool Entering = !P->InRoom;
    P->InRoom = true;
    Note("user " + std::to_string(P->Info.BaseUserInfo.UserId) + " enters room " + std::to_string(Req.RoomId));
    if (Entering) {
        const zu::TCardUserInfo Info = P->Info;
        ToRoom(
            [&] {
                return MakeOut<zu::TCardEnterRoomNotifyPacket>([&](zu::TCardEnterRoomNotifyPacket &N) {
                    N.Value1 = FSetup.RoomId;
                    N.User = Info;
                });
            },
            R.Connection);
    }
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TCardEnterRoomAckPacket>([&](zu::TCardEnterRoomAckPacket &A) {
        // InRoom was set above, so the list includes the player who is entering, along with the
        // demo players.
        for (const TPlayer &X : FPlayers)
            if (X.InRoom)
                A.Users.push_back(X.Info);
        zu::TCardTabMstStateMini S;
        // The narrowing cast relies on the clamp made in the constructor.
        S.Value4 = uint8_t(FSetup.Chairs);
        A.TableStates.push_back(S);
    }));
    if (!FSetup.SystemMessage.empty()) {
        TOutPacket M = MakeOut<zu::TCardSysMsgNotifyPacket>([&](zu::TCardSysMsgNotifyPacket &N) {
            N.Value1 = FSetup.RoomId;
            N.Text = FSetup.SystemMessage;
        });
        // The message is marked as a push and follows the acknowledgement in the list, so the
        // answer comes first.
        M.Push = true;
        Out.push_back(std::move(M));
    }
    return Out;
}

std::vector<TOutPacket> TBigRoomHost::OnSit(const TReceived &R)
{
    zu::TCardUserSitPacket Req;
    if (!R.Decode(Req))
        return {};
    TPlayer *P = PlayerOfConnection(R.Connection);
    if (!P || !P->InRoom)
        return SitAck(CardRefused, "请先进入房间", Req.SitKind, -1, -1);
    const uint32_t Id = P->Info.BaseUserInfo.UserId;

    std::vector<TOutPacket> Out;
    // Set up before the branches because LeaveTable and Arrange can both send, and closed by
    // Finish with the answer; a new path that sends belongs between the two.
    TDeferSends Deferred(*this, R.Connection);
    if (!Req.SitKind) {
        // Read before LeaveTable resets them, so the answer names the seat given up. For a player
        // who was only queued both are -1, and standing up takes him out of the queue.
        const int32_t Table = P->Info.Table, Chair = P->Info.Chair;
        Note("user " + std::to_string(Id) + " stands up");
        LeaveTable(*P);
        Out = SitAck(0, "", 0, Table, Chair);
    } else if (P->Info.Table != -1) {
        Out = SitAck(CardRefused, "您已在游戏中", 1, Req.Table, Req.Chair);
    } else {
        // Asking again while queued keeps the first time, so a repeated request neither loses the
        // player's place nor restarts his wait.
        if (!P->Queued) {
            P->Queued = true;
            P->QueuedAt = Now();
            Note("user " + std::to_string(Id) + " waits to be arranged");
        }
        Out = SitAck(BigRoomQueued, "正在为您安排座位，请稍候。", 1, Req.Table, Req.Chair);
        // Joining can complete a table at once: if another player has already waited 3000 ms
        // alone, a second request seats both without waiting for Tick.
        Arrange();
    }
    return Deferred.Finish(std::move(Out));
}

std::vector<TOutPacket> TBigRoomHost::OnUserNum(const TReceived &)
{
    std::vector<TOutPacket> Out;
    TOutPacket P = MakeOut<zu::TCardUserNumNotifyPacket>([&](zu::TCardUserNumNotifyPacket &N) {
        // First and Second run in parallel, room id and user count at the same index, with Count
        // giving their length.
        N.First.push_back(FSetup.RoomId);
        N.Second.push_back(RoomUserCount());
        N.Count = 1;
    });
    P.Push = true;
    Out.push_back(std::move(P));
    return Out;
}

std::vector<TOutPacket> TBigRoomHost::OnFindChatUser(const TReceived &R)
{
    zu::TCardFindChatUserPacket Req;
    if (!R.Decode(Req))
        return {};
    const TPlayer *Asker = PlayerOfConnection(R.Connection);
    if (!Asker || !Asker->InRoom)
        return Refuse<zu::TCardFindChatUserAckPacket>(CardRefused, "请先进入房间");
    // Names compare as typed by the player: ASCII letters in any case.
    auto Same = [](const std::string &A, const std::string &B) {
        // Only A to Z are folded, so "Anna" finds "ANNA", while the bytes of any other character
        // must match exactly.
        return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
                   auto Low = [](char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; };
                   return Low(X) == Low(Y);
               });
    };
    for (const TPlayer &P : FPlayers)
        if (P.InRoom && Same(P.Info.BaseUserInfo.UserName, Req.UserName)) {
            std::vector<TOutPacket> Out;
            Out.push_back(MakeOut<zu::TCardFindChatUserAckPacket>([&](zu::TCardFindChatUserAckPacket &A) {
                A.Result = 0;
                A.BaseUserInfo = P.Info.BaseUserInfo;
            }));
            return Out;
        }
    return Refuse<zu::TCardFindChatUserAckPacket>(CardRefused, "用户不在线");
}

void TBigRoomHost::OnChat(const TReceived &R)
{
    zu::TCardChatPacket Req;
    if (!R.Decode(Req))
        return;
    const TPlayer *From = PlayerOfConnection(R.Connection);
    const TPlayer *To = FindPlayer(Req.ToUserId);
    // Private only: a big room has no room chat. The sender is the
    // connection's user, whatever the message says.
    if (!From || !From->InRoom || !To || !To->InRoom || Req.ToUserId == 0)
        return;
    Note("user " + std::to_string(From->Info.BaseUserInfo.UserId) + " talks to user " +
         std::to_string(Req.ToUserId));
    const zu::TBaseUserInfo Sender = From->Info.BaseUserInfo;
    Send(To->Connection, MakeOut<zu::TCardChatPacket>([&](zu::TCardChatPacket &P) {
        P.RoomId = FSetup.RoomId;
        P.FromUserId = Sender.UserId;
        P.FromUserName = Sender.UserName;
        P.ToUserId = Req.ToUserId;
        // The addressee's name comes from the room's record, not from the request, just as the
        // sender's does.
        P.ToUserName = To->Info.BaseUserInfo.UserName;
        P.Font = Req.Font;
        P.Text = Req.Text;
    }));
}

std::vector<TOutPacket> TBigRoomHost::OnBroadcast(const TReceived &R)
{
    zu::TCardBroadcastPacket Req;
    if (!R.Decode(Req))
        return {};
    TPlayer *P = PlayerOfConnection(R.Connection);
    if (!P || !P->InRoom)
        return HornAnswer(CardRefused, "请先进入房间", P ? P->Info.BaseUserInfo.GameBeans : 0);
    // A reference into the player's record, so the refreshed balances and what TakeHornFee changes
    // stay there for later requests.
    zu::TBaseUserInfo &Base = P->Info.BaseUserInfo;
    // A trade made since the entry reached the shared book, not this room's
    // record: the fee is taken from, and the room told, the balances now.
    if (FSetup.Balances) {
        Base.GameBeans = FSetup.Balances->Beans(Base.UserId, Base.GameBeans);
        Base.Coins = FSetup.Balances->Coins(Base.UserId, Base.Coins);
    }
    // A non-empty result is the refusal itself and goes back as the answer, before anything has
    // been sent to the room.
    if (std::vector<TOutPacket> Refused = TakeHornFee(Req, Base, FSetup.Balances.get()); !Refused.empty())
        return Refused;
    Note("user " + std::to_string(Base.UserId) + " sends a horn");
    TDeferSends Deferred(*this, R.Connection);
    // Copied after the fee step, so the room's notice and the sender's answer carry the same
    // figures. No connection is skipped in either send: the sender hears his own horn and gets the
    // balance update too.
    const zu::TBaseUserInfo Balance = Base;
    ToRoom([&] { return HornNotice(Balance.UserId, Req); });
    ToRoom([&] {
        return MakeOut<zu::TCardUpdateUserInfoNotifyPacket>(
            [&](zu::TCardUpdateUserInfoNotifyPacket &U) { U.BaseUserInfo = Balance; });
    });
    return Deferred.Finish(HornAnswer(0, "", Balance.GameBeans));
}

void TBigRoomHost::OnPluginData(const TReceived &R)
{
    zu::TCardPluginDataPacket Req;
    if (!R.Decode(Req))
        return;
    TPlayer *P = PlayerOfConnection(R.Connection);
    TGame *G = P && P->Info.Table != -1 ? GameOf(P->Info.Table) : nullptr;
    if (!G)
        return; // only players at a table talk to their table
    const uint32_t Id = P->Info.BaseUserInfo.UserId;
    // The payload is passed on whatever it contains, and before it is read as a draw, so a final
    // card arrives ahead of the end-of-game notice.
    Relay(*G, Id, Req.Payload);
    uint32_t Round = 0;
    uint8_t Card = 0;
    // Only a draw made in the sender's own name counts towards the round. The demo players then
    // answer in that same round, after the real player.
    if (IsOwnDemoDraw(Req.Payload, Id, Round, Card)) {
        const int32_t Table = G->Table;
        NoteDraw(*G, Id, Round);
        // The game is looked up by number again rather than trusting G across NoteDraw.
        if (TGame *Still = GameOf(Table))
            BotsDraw(*Still, Round);
    }
}

// ---------------------------------------------------------------- installing

std::shared_ptr<TBigRoomHost> InstallBigRoomArea(TPlatformServer &Server, const std::vector<TDemoAccount> &Accounts,
                                                 const TDemoBigRoomSetup &Setup)
{
    // The handlers hold only a weak pointer, so registering them does not keep the host alive: the
    // caller must hold on to the returned one.
    auto Host = std::make_shared<TBigRoomHost>(Server, Accounts, Setup);
    std::weak_ptr<TBigRoomHost> Weak = Host;
    // Every request is handled under the lock, once the players whose
    // connection ended have left, and arranges what is due.
    auto Locked = [Weak](auto Fn) {
        return LockedRequest(Weak, &TBigRoomHost::FLock, Fn, &TBigRoomHost::DropGoneConnections);
    };
    Server.On(zu::TCardAuthPacket::Command, Locked(&TBigRoomHost::OnAuth));
    Server.On(zu::TCardGetRoomListPacket::Command, Locked(&TBigRoomHost::OnRoomList));
    Server.On(zu::TCardEnterRoomPacket::Command, Locked(&TBigRoomHost::OnEnterRoom));
    Server.On(zu::TCardUserSitPacket::Command, Locked(&TBigRoomHost::OnSit));
    Server.On(zu::TCardGetUserNumPacket::Command, Locked(&TBigRoomHost::OnUserNum));
    Server.On(zu::TCardPluginDataPacket::Command, Locked(&TBigRoomHost::OnPluginData));
    Server.On(zu::TCardFindChatUserPacket::Command, Locked(&TBigRoomHost::OnFindChatUser));
    Server.On(zu::TCardChatPacket::Command, Locked(&TBigRoomHost::OnChat));
    Server.On(zu::TCardBroadcastPacket::Command, Locked(&TBigRoomHost::OnBroadcast));
    return Host;
}

} // namespace kit
