/*
 * Runs the demo's rush match: log-in creates a player record, entering a queue marks it, and the
 * next count request from a logged-in player seats whoever is queued and starts their race. Moves
 * are then relayed between the seats and draws noted until no card is open, at which point the
 * race is settled and the records are freed. Handlers share the player list, the race list and the
 * variant under one lock. Races name their players by user id, since positions in the player list
 * shift as records come and go. A variant can open the last level, delay demo players and replace
 * the results.
 */
#include "PlatformServerRush.h"

#include <algorithm>

#include "ZuPubUtils.h"
#include "ZuRushPacket.h"

namespace kit {

namespace {

// These values go out in the State field of the user records. A player must be free to queue,
// queued to leave the queue, and playing to have his moves relayed.
constexpr uint8_t StateFree = 1;
constexpr uint8_t StateQueued = 2;
constexpr uint8_t StatePlaying = 6;
// Larger than any index into the levels, so a player without a level is counted at none of them.
constexpr uint32_t NoLevel = 0xFFFFFFFFu;
constexpr uint32_t PlayersPerTable = 2;

// Number is the level's place in the match counted from 1, while the rest of the code works with
// indexes from 0.
zu::TRushLevel MakeLevel(uint32_t Id, uint32_t Number, const std::string &Name, const std::string &Hours, uint32_t Kind)
{
    zu::TRushLevel L;
    L.BaseInfo.LevelId = Id;
    L.BaseInfo.Kind = Kind;
    L.BaseInfo.Name = Name;
    L.BaseInfo.LevelNumber = Number;
    L.BaseInfo.OpenHours = Hours;
    // Dates are day counts since 1899-12-30. On that count 1970-01-01 is 25569, and 46023 is 20454
    // days later.
    L.BaseInfo.BeginDate = 46023; // 2026-01-01
    L.BaseInfo.EndDate = 46387;   // 2026-12-31
    L.Rule.Values[0] = 3;
    return L;
}

std::vector<zu::TRushLevel> DemoLevels(uint32_t AreaId)
{
    // Builds ",0,1,2,...,23,", with a comma on both sides of every hour, the first and the last
    // included.
    std::string allDay = ",";
    for (int h = 0; h < 24; ++h)
        allDay += std::to_string(h) + ",";
    // Level ids are the area id with one more digit: area 203 has the levels 2031, 2032 and 2033.
    // The order matters, because the index is the level number minus one and the last entry is the
    // one kept closed.
    std::vector<zu::TRushLevel> L = {MakeLevel(AreaId * 10 + 1, 1, "资格赛", allDay, 1),
                                     MakeLevel(AreaId * 10 + 2, 2, "复赛", allDay, 3),
                                     MakeLevel(AreaId * 10 + 3, 3, "决赛", "", 3)};
    // The second level: one level token, or beans.
    L[1].Catalogs.resize(2);
    // The token case has to stay first: EndRace reads the first catalog of the next level to
    // decide which tokens a winner earns.
    L[1].Catalogs[0].CatalogId = 1;
    L[1].Catalogs[0].Name = "本关令牌";
    // An item is kind, id and count. OnEnterQueue checks kind 1 against the player's beans and
    // kind 3 against his count of the product with that id.
    L[1].Catalogs[0].Items = {{3, RushLevelToken, 1}};
    L[1].Catalogs[1].CatalogId = 2;
    L[1].Catalogs[1].Name = "游戏豆";
    L[1].Catalogs[1].Items = {{1, 0, 1000}};
    return L;
}

} // namespace

// The base class is built first and reads the area id before Setup is moved from. FLevels is built
// from FSetup, so FSetup must stay declared ahead of it in the class.
TRushAreaHost::TRushAreaHost(TPlatformServer &Server, std::vector<TDemoAccount> Accounts, TDemoRushSetup Setup)
    : TDemoAreaHost(Server, std::move(Accounts), "rush area " + std::to_string(Setup.AreaId)),
      FSetup(std::move(Setup)), FLevels(DemoLevels(FSetup.AreaId))
{
}

uint32_t TRushAreaHost::Now() const
{
    return NowOn(FVariant.Clock);
}

// Finds the logged-in player behind a request. Demo players all have connection 0, so 0 never
// matches. The pointer leads into FPlayers and is good only until a record is added or removed.
TRushAreaHost::TPlayer *TRushAreaHost::PlayerOf(int Connection)
{
    for (auto &P : FPlayers)
        if (P.Connection == Connection && Connection != 0)
            return &P;
    return nullptr;
}

// Unlike PlayerOf this finds demo players too, so callers that send something must check the
// connection themselves. The pointer has the same short life.
TRushAreaHost::TPlayer *TRushAreaHost::FindPlayer(uint32_t UserId)
{
    for (auto &P : FPlayers)
        if (P.Info.ExpUserInfo.BaseUserInfo.UserId == UserId)
            return &P;
    return nullptr;
}

// Turns the id the client sends into an index into FLevels, or -1 for an unknown id; callers must
// test for that before indexing.
int TRushAreaHost::LevelIndexOf(uint32_t LevelId) const
{
    for (size_t i = 0; i < FLevels.size(); ++i)
        if (FLevels[i].BaseInfo.LevelId == LevelId)
            return int(i);
    return -1;
}

std::vector<TOutPacket> TRushAreaHost::OnAuth(const TReceived &R)
{
    zu::TRushAuthPacket Req;
    if (!R.Decode(Req))
        return {};
    const TDemoAccount *Acc = Authenticate(Req.UserId, Req.PasswordDigest);
    if (!Acc)
        return Refuse<zu::TRushAuthAckPacket>(RushRefused, "认证失败");
    // A second log-in of the same user replaces his record, so that FindPlayer meets one record
    // per user id. His state, race counts and tokens start over; tickets carry on only when a
    // balance book keeps them.
    if (TPlayer *Old = FindPlayer(Acc->UserId))
        FPlayers.erase(FPlayers.begin() + (Old - FPlayers.data()));
    TPlayer P;
    P.Connection = R.Connection;
    zu::TRushUserInfo &U = P.Info;
    U.ExpUserInfo.BaseUserInfo.UserId = Acc->UserId;
    U.ExpUserInfo.BaseUserInfo.UserName = Acc->LoginName;
    U.ExpUserInfo.BaseUserInfo.NickName = Acc->NickName;
    U.ExpUserInfo.BaseUserInfo.Level = Acc->Level;
    const int64_t beans = LogInBeans(*Acc, FSetup.Balances);
    U.ExpUserInfo.BaseUserInfo.GameBeans = beans;
    U.ExpUserInfo.BaseUserInfo.Coins = LogInCoins(*Acc, FSetup.Balances);
    // The demo account has tokens; the others have none.
    const int64_t tickets = FSetup.Balances ? FSetup.Balances->Tickets(Acc->UserId) : DemoStartTickets;
    // 5000 beans bring five pass tokens and one level token, 4999 bring none. The entries are
    // listed even with a count of 0, and EndRace needs the ticket entry to be there to add a prize
    // to it.
    U.ExpUserInfo.Products = {{RushTicketProduct, tickets}, {RushPassToken, beans >= 5000 ? 5 : 0},
                              {RushLevelToken, beans >= 5000 ? 1 : 0}};
    U.State = StateFree;
    U.LevelIndex = NoLevel;
    FPlayers.push_back(P);
    Note("user " + std::to_string(Acc->UserId) + " logs in");
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TRushAuthAckPacket>([](zu::TRushAuthAckPacket &) {}));
    return Out;
}

std::vector<TOutPacket> TRushAreaHost::OnMatchInfo(const TReceived &R)
{
    if (!PlayerOf(R.Connection))
        return Refuse<zu::TRushGetMatchInfoAckPacket>(RushRefused, "未认证");
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TRushGetMatchInfoAckPacket>([&](zu::TRushGetMatchInfoAckPacket &A) {
        zu::InitRushMatch(A.Match);
        A.Match.MatchId = int32_t(FSetup.AreaId);
        A.Match.Name = FSetup.MatchName;
        A.Match.GameKey = FSetup.GameKey;
        A.Match.PlayersPerTable = PlayersPerTable;
        A.Products.resize(3);
        A.Products[0].ProductId = RushTicketProduct;
        A.Products[0].Name = "奖券";
        A.Products[1].ProductId = RushPassToken;
        A.Products[1].Kind = 1;
        A.Products[1].Name = "闯关符";
        A.Products[2].ProductId = RushLevelToken;
        A.Products[2].Kind = 3;
        A.Products[2].Name = "复赛令牌";
    }));
    return Out;
}

std::vector<TOutPacket> TRushAreaHost::OnLevelList(const TReceived &R)
{
    if (!PlayerOf(R.Connection))
        return Refuse<zu::TRushGetLevelListAckPacket>(RushRefused, "未认证");
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TRushGetLevelListAckPacket>([&](zu::TRushGetLevelListAckPacket &A) {
        A.Levels = FLevels;
    }));
    return Out;
}

std::vector<TOutPacket> TRushAreaHost::OnUserList(const TReceived &R)
{
    if (!PlayerOf(R.Connection))
        return Refuse<zu::TRushGetUserListAckPacket>(RushRefused, "未认证");
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TRushGetUserListAckPacket>([&](zu::TRushGetUserListAckPacket &A) {
        // Demo players seated at a table are in this list as well, until their race ends.
        for (const auto &P : FPlayers)
            A.Users.push_back(P.Info);
    }));
    return Out;
}

// Besides answering the counts, this request drives the seating: nothing else calls SeatQueued, so
// queued players wait until some logged-in client asks for the counts.
std::vector<TOutPacket> TRushAreaHost::OnUserCount(const TReceived &R)
{
    if (!PlayerOf(R.Connection))
        return {};
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TRushGetUserCountAckPacket>([&](zu::TRushGetUserCountAckPacket &A) {
        for (size_t i = 0; i < FLevels.size(); ++i) {
            uint32_t n = 0;
            // Counts whoever has this level in his record: queued, playing, or done with a race
            // but not yet stood up. Demo players at a table count too.
            for (const auto &P : FPlayers)
                n += P.Info.LevelIndex == i ? 1 : 0;
            // The last level is closed.
            A.Counts.push_back({FLevels[i].BaseInfo.LevelId, n, 0,
                                uint8_t(FVariant.AllLevelsOpen || i + 1 < FLevels.size() ? 1 : 0)});
        }
    }));
    // Must follow the answer, because the requester's race notice is appended to Out and has to
    // come behind it.
    SeatQueued(R.Connection, Out);
    return Out;
}

std::vector<TOutPacket> TRushAreaHost::OnEnterQueue(const TReceived &R)
{
    zu::TRushEnterQueuePacket Req;
    TPlayer *P = PlayerOf(R.Connection);
    if (!R.Decode(Req) || !P)
        return Refuse<zu::TRushEnterQueueAckPacket>(RushRefused, "未认证");
    const int Level = LevelIndexOf(Req.Value2);
    // Copies the player's record when it is called, so a refusal shows it unchanged and the final
    // success shows it already queued. The level's data is added only when the id was a known one.
    auto Answer = [&](int32_t Result, const std::string &Message) {
        std::vector<TOutPacket> Out;
        Out.push_back(MakeOut<zu::TRushEnterQueueAckPacket>([&](zu::TRushEnterQueueAckPacket &A) {
            A.Result = Result;
            A.Message = Message;
            if (Level >= 0)
                A.LevelBaseInfo = FLevels[size_t(Level)].BaseInfo;
            A.User = P->Info;
        }));
        return Out;
    };
    // With three levels, index 2 is refused unless the variant opens all of them. The test for a
    // negative index comes first and keeps the lookups below in range.
    if (Level < 0 || (Level + 1 == int(FLevels.size()) && !FVariant.AllLevelsOpen))
        return Answer(RushRefused, "本关尚未开放");
    if (P->Info.State != StateFree)
        return Answer(RushRefused, "您已经在比赛中");
    // The entry case chosen: a token, or beans.
    const zu::TRushLevel &L = FLevels[size_t(Level)];
    // The items are only compared with what the player has; nothing is deducted here. The first
    // level has no catalogs, so the loop does nothing for it.
    for (const auto &C : L.Catalogs) {
        if (C.CatalogId != Req.Value3)
            continue;
        for (const auto &Item : C.Items) {
            // The second level's bean case asks 1000, so a player with 999 is refused and one with
            // exactly 1000 gets in.
            if (Item.Kind == 1 && P->Info.ExpUserInfo.BaseUserInfo.GameBeans < int64_t(Item.Count))
                return Answer(211, "游戏豆不足<" + std::to_string(Item.Count));
            if (Item.Kind == 3) {
                auto Have = std::find_if(P->Info.ExpUserInfo.Products.begin(), P->Info.ExpUserInfo.Products.end(),
                                         [&](const zu::TUserProduct &X) { return X.ProductId == Item.Id; });
                // A product missing from the player's list is treated like one he has too few of.
                if (Have == P->Info.ExpUserInfo.Products.end() || Have->Count < int64_t(Item.Count))
                    return Answer(RushItemsMissing, "您的令牌不足");
            }
        }
    }
    // The record changes only after every check has passed, so a refused request leaves the player
    // free. QueuedAt starts the wait that SeatQueued measures for a lone player.
    P->Info.State = StateQueued;
    P->Info.LevelIndex = uint32_t(Level);
    P->QueuedAt = Now();
    Note("user " + std::to_string(P->Info.ExpUserInfo.BaseUserInfo.UserId) + " queues on level " +
         std::to_string(L.BaseInfo.LevelId));
    return Answer(0, "");
}

std::vector<TOutPacket> TRushAreaHost::OnLeaveQueue(const TReceived &R)
{
    zu::TRushLeaveQueuePacket Req;
    TPlayer *P = PlayerOf(R.Connection);
    if (!R.Decode(Req) || !P)
        return Refuse<zu::TRushLeaveQueueAckPacket>(RushRefused, "未认证");
    if (P->Info.State != StateQueued)
        return Refuse<zu::TRushLeaveQueueAckPacket>(RushRefused, "您不在排队中");
    // Kept before the record is reset, so that the answer can still name the level he left.
    const int Level = int(int32_t(P->Info.LevelIndex));
    P->Info.State = StateFree;
    P->Info.LevelIndex = NoLevel;
    Note("user " + std::to_string(P->Info.ExpUserInfo.BaseUserInfo.UserId) + " leaves the queue");
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TRushLeaveQueueAckPacket>([&](zu::TRushLeaveQueueAckPacket &A) {
        if (Level >= 0 && size_t(Level) < FLevels.size())
            A.LevelBaseInfo = FLevels[size_t(Level)].BaseInfo;
    }));
    return Out;
}

// The asked player's record as the match keeps it (the page asks for its
// own).
std::vector<TOutPacket> TRushAreaHost::OnRefreshUserInfo(const TReceived &R)
{
    zu::TRushRefreshUserInfoPacket Req;
    if (!R.Decode(Req) || !PlayerOf(R.Connection))
        return Refuse<zu::TRushRefreshUserInfoAckPacket>(RushRefused, "未认证");
    // Looks up the user named in the request, not the sender, so a seated demo player's record can
    // be fetched too.
    const TPlayer *Asked = FindPlayer(Req.Value1);
    if (!Asked)
        return Refuse<zu::TRushRefreshUserInfoAckPacket>(RushRefused, "该用户不在比赛中");
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TRushRefreshUserInfoAckPacket>(
        [&](zu::TRushRefreshUserInfoAckPacket &A) { A.User = Asked->Info; }));
    return Out;
}

// A stand-up: the player leaves his table and is free again.
std::vector<TOutPacket> TRushAreaHost::OnSit(const TReceived &R)
{
    zu::TRushUserSitPacket Req;
    TPlayer *P = PlayerOf(R.Connection);
    if (!R.Decode(Req) || !P)
        return {};
    // The copy keeps the state and level from before the reset, which the variant's hook needs to
    // know which round was left.
    const zu::TRushUserInfo Before = P->Info;
    P->Info.State = StateFree;
    P->Info.LevelIndex = NoLevel;
    Note("user " + std::to_string(P->Info.ExpUserInfo.BaseUserInfo.UserId) + " stands up");
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<zu::TRushUserSitAckPacket>([](zu::TRushUserSitAckPacket &) {}));
    // Fires only for a player who leaves a running game. EndRace has already set the players of a
    // finished game free, so for them the hook is skipped and the round is not counted a second
    // time.
    if (FVariant.OnStoodUp && Before.State == StatePlaying)
        FVariant.OnStoodUp(Before, P->Info, Out);
    return Out;
}

void TRushAreaHost::SeatQueued(int Requester, std::vector<TOutPacket> &Out)
{
    // Levels are handled one by one, so a table never mixes players of different levels. Within a
    // level, players pair up in the order of their records in FPlayers, not by the time they
    // queued.
    for (size_t Level = 0; Level < FLevels.size(); ++Level) {
        std::vector<size_t> Queued;
        for (size_t i = 0; i < FPlayers.size(); ++i)
            if (FPlayers[i].Info.State == StateQueued && FPlayers[i].Info.LevelIndex == Level)
                Queued.push_back(i);
        // Takes the queue two at a time: with the records 0, 1 and 4 queued, 0 and 1 share a table
        // and 4 is left as a lone player.
        for (size_t k = 0; k < Queued.size(); k += PlayersPerTable) {
            // Seats holds indexes rather than pointers, because adding a demo player below may
            // move the records in memory.
            std::vector<size_t> Seats(Queued.begin() + long(k),
                                      Queued.begin() + long(std::min(Queued.size(), k + PlayersPerTable)));
            if (Seats.size() < PlayersPerTable) {
                // A lone player waits a while for a partner first.
                const uint32_t Waited = Now() - FPlayers[Seats.front()].QueuedAt;
                // With a LoneWaitMs of 3000, a player queued at 10000 is passed over at 12000 and
                // gets a demo player at 13000, if a count request comes then. The unsigned
                // difference stays right when the clock wraps.
                if (FVariant.LoneWaitMs > 0 && Seats.size() == 1 && Waited < FVariant.LoneWaitMs)
                    continue;
                // His connection stays 0, which marks him as a demo player everywhere else. One is
                // enough, as a table has two seats.
                TPlayer Bot;
                Bot.Info.ExpUserInfo.BaseUserInfo.UserId = FNextBot++;
                Bot.Info.ExpUserInfo.BaseUserInfo.UserName = "闯关机器人";
                Bot.Info.ExpUserInfo.BaseUserInfo.NickName = "闯关机器人";
                FPlayers.push_back(Bot);
                Seats.push_back(FPlayers.size() - 1);
            }
            const uint32_t Table = FNextTable++;
            std::vector<zu::TRushUserInfo> Users;
            // Fills the whole table before any notice is built, so that each notice carries both
            // players with their final seats.
            for (size_t s = 0; s < Seats.size(); ++s) {
                zu::TRushUserInfo &U = FPlayers[Seats[s]].Info;
                U.State = StatePlaying;
                U.LevelIndex = uint32_t(Level);
                U.TableValue = Table;
                U.SeatValue = uint32_t(s);
                Users.push_back(U);
            }
            Note("table " + std::to_string(Table) + " of level " + std::to_string(FLevels[Level].BaseInfo.LevelId) +
                 " starts");
            TRace Race;
            Race.Table = Table;
            Race.Level = uint32_t(Level);
            for (size_t s : Seats)
                Race.Seats.push_back(FPlayers[s].Info.ExpUserInfo.BaseUserInfo.UserId);
            // One row per round and one column per seat; 0 means not drawn, so a real card must
            // never be 0.
            Race.Cards.assign(CardDemoRounds, std::vector<uint8_t>(Race.Seats.size(), 0));
            FRaces.push_back(std::move(Race));
            for (size_t s : Seats) {
                const int Conn = FPlayers[s].Connection;
                if (Conn == 0)
                    continue;
                // This packet hides the outer Race, which has been moved into FRaces and must not
                // be read any more.
                auto Race = MakeOut<zu::TRushRaceStateNotifyPacket>([&](zu::TRushRaceStateNotifyPacket &N) {
                    N.Starting = 1;
                    N.Users = Users;
                });
                // The requester gets it after his answer, the others at once.
                if (Conn == Requester) {
                    Race.Push = true;
                    Out.push_back(std::move(Race));
                } else {
                    FServer.PushTcp(Conn, std::move(Race));
                }
            }
        }
    }
}

// Null once the table's race has ended. The pointer leads into FRaces, so it must not be used
// after a race is added or erased.
TRushAreaHost::TRace *TRushAreaHost::RaceOf(uint32_t Table)
{
    for (auto &R : FRaces)
        if (R.Table == Table)
            return &R;
    return nullptr;
}

// Skips the sender, demo players, who have no connection, and users who no longer have a record.
void TRushAreaHost::Relay(const TRace &Race, uint32_t FromUser, const std::vector<uint8_t> &Payload)
{
    for (uint32_t Id : Race.Seats) {
        const TPlayer *P = FindPlayer(Id);
        if (!P || P->Connection == 0 || Id == FromUser)
            continue;
        FServer.PushTcp(P->Connection, MakeOut<zu::TRushPluginDataPacket>([&](zu::TRushPluginDataPacket &D) {
            D.Value1 = Race.Table;
            D.Value2 = FromUser;
            D.Payload = Payload;
        }));
    }
}

std::vector<TOutPacket> TRushAreaHost::OnPluginData(const TReceived &R)
{
    zu::TRushPluginDataPacket Req;
    TPlayer *P = PlayerOf(R.Connection);
    if (!R.Decode(Req) || !P || P->Info.State != StatePlaying)
        return {};
    TRace *Race = RaceOf(P->Info.TableValue);
    if (!Race)
        return {};
    const uint32_t Id = P->Info.ExpUserInfo.BaseUserInfo.UserId;
    // The move is relayed before it is evaluated, so that the other player sees it ahead of a demo
    // player's draw or the notice that ends the race.
    Relay(*Race, Id, Req.Payload);
    uint32_t Round = 0;
    uint8_t Card = 0;
    // Only a payload that is the sender's own draw counts for the race; other payloads are just
    // relayed. Drew gets the table number and may erase the race, so Race must not be used after
    // this call.
    if (IsOwnDemoDraw(Req.Payload, Id, Round, Card))
        Drew(Race->Table, Id, Round, Card);
    return {};
}

void TRushAreaHost::Drew(uint32_t Table, uint32_t UserId, uint32_t Round, uint8_t Card)
{
    TRace *Race = RaceOf(Table);
    // Rounds count from 1 and cards run from 1 to 13. The check keeps the index Round - 1 inside
    // the table and 0 free to mean not drawn.
    if (!Race || Round < 1 || Round > uint32_t(CardDemoRounds) || Card < 1 || Card > 13)
        return;
    auto &Cards = Race->Cards[Round - 1];
    // Only the first draw of a seat in a round is kept; a repeated one does not change the card.
    for (size_t S = 0; S < Race->Seats.size(); ++S)
        if (Race->Seats[S] == UserId && Cards[S] == 0) {
            Cards[S] = Card;
            Note(DrawLine(UserId, Round, Table));
        }
    // The demo players draw once somebody else has.
    for (size_t S = 0; S < Race->Seats.size(); ++S) {
        const TPlayer *X = FindPlayer(Race->Seats[S]);
        if (!X || X->Connection != 0 || Cards[S] != 0)
            continue;
        // Storing the card before the relay also marks the seat as drawn, so a demo player draws
        // once per round.
        Cards[S] = DemoCard(Race->Seats[S], Table, Round);
        Relay(*Race, Race->Seats[S], DemoDrawMove(Race->Seats[S], Round, Cards[S]));
    }
    // Looks at every round rather than only the last, so the race ends when no card is open, in
    // whatever order the rounds were drawn.
    for (const auto &Roundcards : Race->Cards)
        for (uint8_t C : Roundcards)
            if (C == 0)
                return;
    EndRace(Table);
}

// As the demo game decides: the higher card takes a round (the lower seat
// on a tie), the most rounds take the game (the lower seat on a tie).
void TRushAreaHost::EndRace(uint32_t Table)
{
    TRace *Race = RaceOf(Table);
    if (!Race)
        return;
    // Strict comparisons give ties to the lower seat. If three rounds were drawn as 5-9, 7-7 and
    // 12-3, seat 1 takes the first and seat 0 the other two, so Won is 2 and 1 and seat 0 passes.
    std::vector<int> Won(Race->Seats.size(), 0);
    for (const auto &Cards : Race->Cards) {
        size_t Best = 0;
        for (size_t S = 1; S < Cards.size(); ++S)
            if (Cards[S] > Cards[Best])
                Best = S;
        ++Won[Best];
    }
    size_t Top = 0;
    for (size_t S = 1; S < Won.size(); ++S)
        if (Won[S] > Won[Top])
            Top = S;
    // Copied because Race points into FRaces and is invalid after the erase; everything below
    // works on Done.
    const TRace Done = *Race;
    FRaces.erase(FRaces.begin() + (Race - FRaces.data()));
    const std::string LevelName = Done.Level < FLevels.size() ? FLevels[Done.Level].BaseInfo.Name : std::string();
    std::vector<zu::TRushUserInfo> Users;
    for (size_t S = 0; S < Done.Seats.size(); ++S) {
        TPlayer *X = FindPlayer(Done.Seats[S]);
        if (!X)
            continue;
        zu::TRushUserInfo &U = X->Info;
        // LevelIndex is left as it is, so the notices and the variant's hook still see the level
        // played. Standing up clears it, and queueing again overwrites it.
        U.State = StateFree;
        U.RaceCount++;
        U.Passed = S == Top ? 1 : 0;
        U.Rank = S == Top ? 1 : 2;
        if (S == Top) {
            U.PassedRaceCount++;
            // A demo player has no ticket entry, so a demo winner gets no ticket.
            for (auto &Product : U.ExpUserInfo.Products)
                if (Product.ProductId == RushTicketProduct) {
                    Product.Count++;
                    // Writes the new count to the balance book, from which the next log-in reads
                    // it.
                    if (FSetup.Balances && X->Connection != 0)
                        FSetup.Balances->SetTickets(U.ExpUserInfo.BaseUserInfo.UserId, Product.Count);
                }
            // Passing a level earns the tokens its next level's first entry
            // case asks, so that the winner may go on.
            if (Done.Level + 1 < FLevels.size() && !FLevels[Done.Level + 1].Catalogs.empty())
                for (const auto &Item : FLevels[Done.Level + 1].Catalogs.front().Items) {
                    if (Item.Kind != 3)
                        continue;
                    auto Have = std::find_if(U.ExpUserInfo.Products.begin(), U.ExpUserInfo.Products.end(),
                                             [&](const zu::TUserProduct &X) { return X.ProductId == Item.Id; });
                    if (Have == U.ExpUserInfo.Products.end())
                        U.ExpUserInfo.Products.push_back({Item.Id, int64_t(Item.Count)});
                    else
                        Have->Count += int64_t(Item.Count);
                }
        }
        // Copied last, so that the snapshot holds the new counts, rank and prizes.
        Users.push_back(U);
    }
    Note("table " + std::to_string(Table) + " ends, user " + std::to_string(Done.Seats[Top]) + " passes");
    // A second pass, because each notice lists all players and their records must be final before
    // the first one is sent.
    for (const auto &U : Users) {
        TPlayer *X = FindPlayer(U.ExpUserInfo.BaseUserInfo.UserId);
        if (!X || X->Connection == 0)
            continue;
        FServer.PushTcp(X->Connection, MakeOut<zu::TRushRaceStateNotifyPacket>([&](zu::TRushRaceStateNotifyPacket &N) {
            N.Starting = 0;
            N.Users = Users;
        }));
        if (FVariant.OnRaceEnded) {
            std::vector<TOutPacket> Results;
            // The hook gets the snapshot to read and the live record to change. In the quick rush
            // a player who lost has his passed count raised there, and the live record keeps that
            // for his next queue answer.
            FVariant.OnRaceEnded(U, X->Info, Results);
            for (TOutPacket &Result : Results)
                FServer.PushTcp(X->Connection, std::move(Result));
            // The variant's packets take the place of the ordinary race result below.
            continue;
        }
        FServer.PushTcp(X->Connection, MakeOut<zu::TRushRaceResultNotifyPacket>([&](zu::TRushRaceResultNotifyPacket &N) {
            N.User = U;
            if (!U.Passed)
                N.Text = "很遗憾，您未能通过" + LevelName + "。";
        }));
    }
    // The demo players leave with their table.
    FPlayers.erase(std::remove_if(FPlayers.begin(), FPlayers.end(),
                                  [&](const TPlayer &X) {
                                      // Only this table's demo players go; real players and the
                                      // demo players of other tables stay. It is done last because
                                      // removing records invalidates pointers into FPlayers, and
                                      // the loops above still look players up.
                                      return X.Connection == 0 && std::find(Done.Seats.begin(), Done.Seats.end(),
                                                                            X.Info.ExpUserInfo.BaseUserInfo.UserId) !=
                                                                      Done.Seats.end();
                                  }),
                   FPlayers.end());
}

void TRushAreaHost::SetVariant(TRushAreaVariant Variant)
{
    // Requests read the variant under the same lock. The hooks already run under it and the mutex
    // is not recursive, so they must not call this.
    std::lock_guard<std::mutex> G(FLock);
    // Replaces the whole variant: what the new one leaves unset falls back to its default instead
    // of keeping the earlier value.
    FVariant = std::move(Variant);
}

std::shared_ptr<TRushAreaHost> InstallRushArea(TPlatformServer &Server, const std::vector<TDemoAccount> &Accounts,
                                               const TDemoRushSetup &Setup)
{
    auto Host = std::make_shared<TRushAreaHost>(Server, Accounts, Setup);
    // The handlers hold the host weakly and so do not keep it alive; that is up to whoever holds
    // the returned pointer.
    std::weak_ptr<TRushAreaHost> Weak = Host;
    auto Locked = [Weak](std::vector<TOutPacket> (TRushAreaHost::*Fn)(const TReceived &)) {
        // Each handler is wrapped with the host's lock, which is why the handlers and their
        // helpers take no lock themselves.
        return LockedRequest(Weak, &TRushAreaHost::FLock, Fn);
    };
    Server.On(zu::TRushAuthPacket::Command, Locked(&TRushAreaHost::OnAuth));
    Server.On(zu::TRushGetMatchInfoPacket::Command, Locked(&TRushAreaHost::OnMatchInfo));
    Server.On(zu::TRushGetLevelListPacket::Command, Locked(&TRushAreaHost::OnLevelList));
    Server.On(zu::TRushGetUserListPacket::Command, Locked(&TRushAreaHost::OnUserList));
    Server.On(zu::TRushGetUserCountPacket::Command, Locked(&TRushAreaHost::OnUserCount));
    Server.On(zu::TRushEnterQueuePacket::Command, Locked(&TRushAreaHost::OnEnterQueue));
    Server.On(zu::TRushLeaveQueuePacket::Command, Locked(&TRushAreaHost::OnLeaveQueue));
    Server.On(zu::TRushUserSitPacket::Command, Locked(&TRushAreaHost::OnSit));
    Server.On(zu::TRushPluginDataPacket::Command, Locked(&TRushAreaHost::OnPluginData));
    Server.On(zu::TRushRefreshUserInfoPacket::Command, Locked(&TRushAreaHost::OnRefreshUserInfo));
    return Host;
}

} // namespace kit
