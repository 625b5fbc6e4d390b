/*
 * Turns the demo's text data file into a data structure and installs packet handlers on a platform
 * server that answer from it. Parsing reads key=value lines one by one, where areas attach to
 * games read earlier, and a faulty line is reported and skipped. Installation copies the data into
 * shared ownership, starts the battle and card servers, and registers handlers for login, game
 * lists, filter, user numbers, bulletins and battle rooms. Login hands out the session ids that
 * the bulletin part is given too, and the catalogue answers name the ports of the area servers.
 */
#include "PlatformServerDemo.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "PlatformServerCards.h"
#include "PlatformServerDemoHall.h"
#include "PlatformServerBattle.h"
#include "PlatformServerBattleAreas.h"
#include "ZuBattlePacket.h"
#include "ZuEncrypt.h"
#include "ZuBulletinPacket.h"
#include "ZuGameListPacket.h"
#include "ZuLoginPacket.h"

namespace kit {

namespace {

// Strips spaces, tabs and line ends from both ends. The carriage return matters because the data
// file is read in binary mode, so lines with CRLF ends still carry one after getline. Text of
// nothing but such characters gives an empty string.
std::string Trim(const std::string &S)
{
    size_t B = S.find_first_not_of(" \t\r\n");
    if (B == std::string::npos)
        return {};
    size_t E = S.find_last_not_of(" \t\r\n");
    // Both positions are inclusive, hence the + 1: for " ab " B is 1 and E is 2, so two characters
    // are taken.
    return S.substr(B, E - B + 1);
}

// Cuts S at each separator and trims the parts. Callers check the number of parts to validate a
// line, so empty fields have to be kept: "a,,b" gives three parts. An empty S gives none.
std::vector<std::string> Split(const std::string &S, char Sep)
{
    std::vector<std::string> Parts;
    std::string Part;
    std::istringstream In(S);
    while (std::getline(In, Part, Sep))
        Parts.push_back(Trim(Part));
    // getline reports no field after a final separator, so it is added here. Without it "7,Chess,"
    // would give two parts instead of three, and a battlegame line with no programs would be
    // refused.
    if (!S.empty() && S.back() == Sep)
        Parts.emplace_back();
    return Parts;
}

// Accepts plain decimal digits only, with no sign or inner space. V is written only on success, so
// a caller's default survives a bad value.
bool ToU32(const std::string &S, uint32_t &V)
{
    // Ten digits are enough for 4294967295, and the cap keeps stoull from ever throwing for range.
    // The digit check also keeps it from accepting "-1" and wrapping it.
    if (S.empty() || S.size() > 10 || S.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long long X = std::stoull(S);
    // Ten digits can still exceed 32 bits: 4294967296 passes the length check and is refused here
    // instead of being cut to 0.
    if (X > 0xFFFFFFFFull)
        return false;
    V = static_cast<uint32_t>(X);
    return true;
}

// Like ToU32, but for amounts. The limit of 18 digits keeps every accepted value below the int64_t
// maximum, which has 19, so stoll cannot overflow and no second range check is needed. Negative
// amounts are refused.
bool ToI64(const std::string &S, int64_t &V)
{
    if (S.empty() || S.size() > 18 || S.find_first_not_of("0123456789") != std::string::npos)
        return false;
    V = static_cast<int64_t>(std::stoll(S));
    return true;
}

// The Battle server of the demo: an account with its digest (cut as the
// client cuts it) authenticates; every battle area is one room; entering a
// room lists the user; chat and fight state come back as the room's pushes.
void InstallBattleDemo(TPlatformServer &Server, const std::shared_ptr<TDemoData> &Shared)
{
    // The user of each connection, once authenticated.
    auto Users = std::make_shared<std::map<int, TDemoAccount>>();
    // The map and its lock are held through shared pointers that the handlers capture, so both
    // live on after this function returns. Each access to the map has to hold this lock.
    auto UsersLock = std::make_shared<std::mutex>();
    // Copies the account out under the lock, so the caller works on its own copy and holds no
    // reference into the map. Returns false, leaving A as it was, when the connection has not
    // authenticated.
    auto UserOf = [Users, UsersLock](int Connection, TDemoAccount &A) {
        std::lock_guard<std::mutex> G(*UsersLock);
        auto It = Users->find(Connection);
        if (It == Users->end())
            return false;
        A = It->second;
        return true;
    };
    Server.On(zu::TBattleAuthPacket::Command, [Shared, Users, UsersLock](const TReceived &R) {
        std::vector<TOutPacket> Out;
        zu::TBattleAuthPacket Req;
        if (!R.Decode(Req))
            return Out;
        Out.push_back(MakeOut<zu::TBattleAuthAckPacket>([&](zu::TBattleAuthAckPacket &A) {
            for (const auto &Acc : Shared->Accounts) {
                // Only the first 32 characters of the stored digest count here, while the login
                // handler compares the whole of it.
                if (Acc.UserId == Req.UserId && Acc.PasswordDigest.substr(0, 32) == Req.PasswordDigest) {
                    std::lock_guard<std::mutex> G(*UsersLock);
                    (*Users)[R.Connection] = Acc;
                    // Leaves only the lambda that fills the answer, so the refusal below is
                    // skipped and Result keeps its initial value. The answer itself is still sent.
                    return;
                }
            }
            A.Result = 1;
            A.Message = "认证失败";
        }));
        return Out;
    });
    // Flattens the areas of every battle game into one list of rooms, with the area id serving as
    // room id. A connection that has not authenticated gets a refusal and no rooms.
    Server.On(zu::TBattleGetRoomListPacket::Command, [Shared, UserOf](const TReceived &R) {
        std::vector<TOutPacket> Out;
        TDemoAccount Acc;
        const bool Known = UserOf(R.Connection, Acc);
        Out.push_back(MakeOut<zu::TBattleGetRoomListAckPacket>([&](zu::TBattleGetRoomListAckPacket &A) {
            if (!Known) {
                A.Result = 1;
                A.Message = "未认证";
                return;
            }
            for (const auto &G : Shared->BattleGames) {
                for (const auto &Area : G.Areas) {
                    zu::TBattleRoomServerInfo Room;
                    Room.RoomId = Area.AreaId;
                    Room.RoomName = Area.Name;
                    Room.UserCount = Area.UserCount;
                    Room.MaxUserCount = 100;
                    Room.GameServerHost = "127.0.0.1";
                    A.Rooms.push_back(Room);
                }
            }
        }));
        return Out;
    });
    // The request is not unpacked, so the answer is the same whatever room it names: a list
    // holding just the user himself, taken from the account stored when he authenticated.
    Server.On(zu::TBattleEnterRoomPacket::Command, [UserOf](const TReceived &R) {
        std::vector<TOutPacket> Out;
        TDemoAccount Acc;
        const bool Known = UserOf(R.Connection, Acc);
        Out.push_back(MakeOut<zu::TBattleEnterRoomAckPacket>([&](zu::TBattleEnterRoomAckPacket &A) {
            if (!Known) {
                A.Result = 1;
                A.Message = "未认证";
                return;
            }
            zu::TBattleUserInfo U;
            U.BaseUserInfo.UserId = Acc.UserId;
            U.BaseUserInfo.UserName = Acc.LoginName;
            U.BaseUserInfo.NickName = Acc.NickName;
            U.BaseUserInfo.Level = Acc.Level;
            U.BaseUserInfo.GameBeans = Acc.GameBeans;
            // The address is made from the low 16 bits of the user id: 1001 is 0x03E9, giving X 3
            // and Y 233. Ids that differ only in higher bits share an address.
            U.AddrX = static_cast<uint8_t>(Acc.UserId >> 8);
            U.AddrY = static_cast<uint8_t>(Acc.UserId);
            A.Users.push_back(U);
        }));
        return Out;
    });
    // No answer to these: the room (this one client) hears them back.
    auto Echo = [UserOf](uint32_t Command) {
        return [UserOf, Command](const TReceived &R) {
            std::vector<TOutPacket> Out;
            TDemoAccount Acc;
            if (!UserOf(R.Connection, Acc))
                return Out;
            // The packet type has to fit the command before decoding, because Decode fills an
            // object of the concrete type. Anything but the chat command is taken as fight state,
            // so registering Echo for a third command needs a case of its own here.
            zu::TPacketPtr P = Command == zu::TBattleChatPacket::Command
                                   ? zu::TPacketPtr(std::make_unique<zu::TBattleChatPacket>())
                                   : zu::TPacketPtr(std::make_unique<zu::TBattleFightStatePacket>());
            if (!R.Decode(*P))
                return Out;
            // The decoded packet goes back under its own command and marked as a push, as it is no
            // answer to the request. Ownership moves into the outgoing packet.
            Out.push_back({Command, std::move(P), true});
            return Out;
        };
    };
    Server.On(zu::TBattleChatPacket::Command, Echo(zu::TBattleChatPacket::Command));
    Server.On(zu::TBattleFightStatePacket::Command, Echo(zu::TBattleFightStatePacket::Command));
}

} // namespace

// Reads the data line by line and never stops at a bad one: it notes the error when Errors is
// given, drops that line and goes on. Each record is built in a local object and appended only
// once all its fields are valid, so no half-filled entry gets into the result. Order matters,
// since an area or version line must come after its game's line.
TDemoData ParseDemoData(const std::string &Text, std::vector<std::string> *Errors)
{
    TDemoData Data;
    std::istringstream In(Text);
    std::string Line;
    int No = 0;
    // Captures the line number by reference, so the message names the line being read. Blank and
    // comment lines count too, which keeps the numbers in step with a text editor.
    auto Bad = [&](const std::string &Why) {
        if (Errors)
            Errors->push_back("line " + std::to_string(No) + ": " + Why);
    };
    while (std::getline(In, Line)) {
        ++No;
        Line = Trim(Line);
        if (Line.empty() || Line[0] == '#')
            continue;
        // Only the first '=' divides the line, so a value may contain more of them, as an address
        // with a query does.
        size_t Eq = Line.find('=');
        if (Eq == std::string::npos) {
            Bad("no '='");
            continue;
        }
        std::string Key = Trim(Line.substr(0, Eq)), Value = Trim(Line.substr(Eq + 1));
        if (Key == "account") {
            auto F = Split(Value, ',');
            TDemoAccount A;
            // The size test has to come first, as it guards the F[...] accesses after it. The
            // digest and the nick name may be empty; the id, level and beans must be numbers and
            // the login name must be present.
            if (F.size() != 6 || !ToU32(F[0], A.UserId) || F[1].empty() || !ToU32(F[4], A.Level) ||
                !ToI64(F[5], A.GameBeans)) {
                Bad("account needs id,name,digest,nick,level,beans");
                continue;
            }
            A.LoginName = F[1];
            A.PasswordDigest = F[2];
            A.NickName = F[3];
            Data.Accounts.push_back(A);
        } else if (Key == "battlegame") {
            auto F = Split(Value, ',');
            TDemoBattleGame G;
            if (F.size() != 3 || !ToU32(F[0], G.GameId) || F[1].empty()) {
                Bad("battlegame needs id,name,programs");
                continue;
            }
            G.Name = F[1];
            G.ExeNames = F[2];
            // The comma already separates the fields of the line, so the file lists programs with
            // '|': "a.exe|b.exe" is stored as "a.exe,b.exe".
            std::replace(G.ExeNames.begin(), G.ExeNames.end(), '|', ',');
            Data.BattleGames.push_back(G);
        } else if (Key == "battlearea") {
            auto F = Split(Value, ',');
            uint32_t GameId = 0;
            TDemoBattleArea A;
            if (F.size() != 4 || !ToU32(F[0], GameId) || !ToU32(F[1], A.AreaId) || F[2].empty() ||
                !ToU32(F[3], A.UserCount)) {
                Bad("battlearea needs game id,area id,name,user count");
                continue;
            }
            A.Name = F[2];
            // With two games of the same id the first one gets the areas.
            auto G = std::find_if(Data.BattleGames.begin(), Data.BattleGames.end(),
                                  [&](const TDemoBattleGame &X) { return X.GameId == GameId; });
            if (G == Data.BattleGames.end()) {
                Bad("battlearea of an unknown game");
                continue;
            }
            G->Areas.push_back(A);
        } else if (Key == "offline") {
            if (Value.empty())
                Bad("offline needs a login name");
            else
                Data.OfflineNames.push_back(Value);
        } else if (Key == "filter") {
            if (Value.empty())
                Bad("filter needs a rule");
            else
                Data.FilterRules.push_back(Value);
        } else if (Key == "cardcatalog" || Key == "webcatalog" || Key == "servicecatalog") {
            auto F = Split(Value, ',');
            TDemoCatalog C;
            if (F.size() != 2 || !ToU32(F[0], C.Id) || F[1].empty()) {
                Bad(Key + " needs id,name");
                continue;
            }
            C.Name = F[1];
            (Key == "cardcatalog"  ? Data.CardCatalogs
             : Key == "webcatalog" ? Data.WebCatalogs
                                   : Data.ServiceCatalogs)
                .push_back(C);
        } else if (Key == "cardgame") {
            auto F = Split(Value, ',');
            TDemoCardGame G;
            // A rush match names the game its tables play: ",rush,<game key>".
            const bool rush = F.size() == 6 && F[4] == "rush" && !F[5].empty();
            // Four fields are a plain game, five must end in "server", and six must be the rush
            // form. So "1,poker,Poker,4,server" passes and "1,poker,Poker,4,other" is refused.
            if ((F.size() < 4 || F.size() > 6) || !ToU32(F[0], G.CatalogId) || F[1].empty() || F[2].empty() ||
                !ToU32(F[3], G.Chairs) || (F.size() == 5 && F[4] != "server") || (F.size() == 6 && !rush)) {
                Bad("cardgame needs catalogue id,key,name,chairs[,server|,rush,game key]");
                continue;
            }
            G.Rush = rush;
            if (rush)
                G.PlayKey = F[5];
            // The check above lets five fields through only with "server" as the last, so the
            // count alone decides.
            G.ServerSeats = F.size() == 5;
            G.Key = F[1];
            G.Name = F[2];
            Data.CardGames.push_back(G);
        } else if (Key == "cardarea") {
            auto F = Split(Value, ',');
            TDemoCardArea A;
            // The password may be empty only when the players-only mark follows it.
            if (F.size() < 4 || F.size() > 6 || F[0].empty() || !ToU32(F[1], A.AreaId) || F[2].empty() ||
                !ToU32(F[3], A.UserCount) || (F.size() == 5 && F[4].empty()) ||
                (F.size() == 6 && F[5] != "players" && F[5] != "bigroom" && F[5] != "quickrush" &&
                 F[5] != "webrush")) {
                Bad("cardarea needs game key,area id,name,user count[,area password[,players]]");
                continue;
            }
            A.Name = F[2];
            if (F.size() >= 5)
                A.Password = F[4];
            A.PlayersOnly = F.size() == 6 && F[5] == "players";
            A.BigRoom = F.size() == 6 && F[5] == "bigroom";
            // These numbers are sent to the client as the area type by the card catalogue answer,
            // so they cannot be renumbered here alone.
            if (F.size() == 6 && (F[5] == "quickrush" || F[5] == "webrush"))
                A.RushKind = F[5] == "quickrush" ? 2 : 3;
            auto G = std::find_if(Data.CardGames.begin(), Data.CardGames.end(),
                                  [&](const TDemoCardGame &X) { return X.Key == F[0]; });
            if (G == Data.CardGames.end()) {
                Bad("cardarea of an unknown game");
                continue;
            }
            G->Areas.push_back(A);
        } else if (Key == "cardgamever") {
            // game key,address of the game's version list
            const size_t Comma = Value.find(',');
            // Split is not used, so commas inside the address survive. The key is compared as
            // written, without trimming, so a space before the comma makes the game unknown.
            auto G = std::find_if(Data.CardGames.begin(), Data.CardGames.end(), [&](const TDemoCardGame &X) {
                return Comma != std::string::npos && X.Key == Value.substr(0, Comma);
            });
            // A missing comma matches no game and is caught by the first test, before Comma + 1
            // could wrap around to 0. The second test refuses an empty address.
            if (G == Data.CardGames.end() || Comma + 1 >= Value.size())
                Bad("cardgamever needs the key of a game and an address");
            else
                G->VersionListUrl = Value.substr(Comma + 1);
        } else if (Key == "notice") {
            TDemoNotice notice;
            if (!ParseDemoNotice(Value, notice))
                Bad("notice needs area ids,notice id,text");
            else
                Data.Notices.push_back(notice);
        } else if (Key == "loginbroad") {
            TDemoLoginBroadcast broadcast;
            if (!ParseDemoLoginBroadcast(Value, broadcast))
                Bad("loginbroad needs message id,text");
            else
                Data.LoginBroadcasts.push_back(broadcast);
        } else if (Key == "online") {
            // On a bad number OnlineCount keeps its earlier value.
            if (!ToU32(Value, Data.OnlineCount))
                Bad("online needs a number");
        } else if (!ParseDemoListLine(Key, Value, Data.Lists, Bad))
            Bad("unknown key " + Key);
    }
    return Data;
}

// Throws when the file cannot be opened. Faulty lines do not throw, and as no error list is passed
// on, they are skipped without a message. An empty file gives data without entries.
TDemoData LoadDemoData(const std::string &FileName)
{
    std::ifstream In(FileName, std::ios::binary);
    if (!In)
        throw std::runtime_error("cannot read the data file " + FileName);
    std::ostringstream S;
    S << In.rdbuf();
    return ParseDemoData(S.str());
}

// Joins the rules with CRLF between them and none at the end: rules "a" and "b" give "a\r\nb". The
// filter handler compares the MD5 of exactly this text with the client's digest, so changing the
// separator or the order makes clients receive the text again.
std::string DemoFilterText(const TDemoData &Data)
{
    std::string Text;
    for (const auto &R : Data.FilterRules) {
        if (!Text.empty())
            Text += "\r\n";
        Text += R;
    }
    return Text;
}

namespace {
// An answer with result 0 and nothing in it.
template <class TAck> std::vector<TOutPacket> EmptyAnswer(const TReceived &)
{
    std::vector<TOutPacket> Out;
    Out.push_back(MakeOut<TAck>());
    return Out;
}
} // namespace

std::shared_ptr<TDemoCardServers> InstallDemoScript(TPlatformServer &Server, const TDemoData &Data)
{
    // The handlers run long after this call, so they share a copy of the data and do not depend on
    // the caller's object.
    auto Shared = std::make_shared<TDemoData>(Data);
    // The first session id given out is 4096. The counter is atomic, so two logins never draw the
    // same value until it wraps.
    auto NextSession = std::make_shared<std::atomic<uint32_t>>(0x1000);

    auto sessions = std::make_shared<TDemoSessions>();
    Server.On(zu::TLoginAuthPacket::Command, [Shared, NextSession, sessions](const TReceived &R) {
        std::vector<TOutPacket> Out;
        zu::TLoginAuthPacket Req;
        if (!R.Decode(Req))
            return Out; // a request that does not unpack gets no answer
        Out.push_back(MakeOut<zu::TLoginAuthAckPacket>([&](zu::TLoginAuthAckPacket &A) {
            for (const auto &Acc : Shared->Accounts) {
                // The user may be named by login name, by the id field, or by the id typed as text
                // into the name field. A wrong digest does not end the search, as a later account
                // may still match.
                bool NameMatches = Acc.LoginName == Req.LoginName || Acc.UserId == Req.UserId ||
                                   std::to_string(Acc.UserId) == Req.LoginName;
                if (!NameMatches || Acc.PasswordDigest != Req.PasswordDigest)
                    continue;
                A.Result = 0;
                A.BaseUserInfo.UserId = Acc.UserId;
                A.BaseUserInfo.UserName = Acc.LoginName;
                A.BaseUserInfo.NickName = Acc.NickName;
                A.BaseUserInfo.Level = Acc.Level;
                // The balance book comes first, since trades and fees change it while the server
                // runs; the account's figure from the data is only the starting point handed to
                // it, or the answer when there is no book.
                A.BaseUserInfo.GameBeans = Shared->Balances ? Shared->Balances->Beans(Acc.UserId, Acc.GameBeans)
                                                            : Acc.GameBeans;
                A.BaseUserInfo.Coins =
                    Shared->Balances ? Shared->Balances->Coins(Acc.UserId, Acc.Coins) : Acc.Coins;
                // Level 5 gives 600. The cast comes before the addition so that the sum and the
                // product are computed in 64 bits.
                A.NextLevelExperience = 100 * (static_cast<int64_t>(Acc.Level) + 1);
                // The rush tickets, the count every rush match starts him from.
                A.VoucherCount = Shared->Balances ? Shared->Balances->Tickets(Acc.UserId) : DemoStartTickets;
                A.CngUserInfoName.BeanName = "游戏豆";
                A.CngUserInfoName.CoinName = "金币";
                // The card rooms' user lists and menus label the game score with it.
                A.CngUserInfoName.ScoreName = "积分";
                A.LoginSessionId = NextSession->fetch_add(1);
                return;
            }
            A.Result = 1;
            A.Message = "用户名或密码错误";
        }));
        // The result is read back from the packet just built. This has to happen before the online
        // count is appended, because Out.back() would then be a packet of another type and the
        // cast would be wrong.
        auto *Ack = static_cast<zu::TLoginAuthAckPacket *>(Out.back().Packet.get());
        if (Ack->Result == 0)
            sessions->Remember(Ack->BaseUserInfo.UserId, Ack->LoginSessionId);
        // A count of 0, or no "online" line that sets one, means that no number is pushed. A
        // failed login gets none either.
        if (Ack->Result == 0 && Shared->OnlineCount != 0) {
            TOutPacket Num = MakeOut<zu::TLoginUserNumNotifyPacket>(
                [&](zu::TLoginUserNumNotifyPacket &P) { P.UserNum = Shared->OnlineCount; });
            Num.Push = true;
            Out.push_back(std::move(Num));
        }
        return Out;
    });
    // Keep-alive and log-out share this answer, which ignores the content of the request.
    auto BaseAck = [](const TReceived &) {
        std::vector<TOutPacket> Out;
        Out.push_back(MakeOut<zu::TLoginBaseAckPacket>());
        return Out;
    };
    Server.On(zu::TLoginKeepAlivePacket::Command, BaseAck);
    // Each battle area on a Battle server of its own, which the catalogue
    // names: the hall lists the rooms of the area it entered.
    auto battles = std::make_shared<TDemoBattleServers>(Shared);
    Server.On(zu::TGameListGetBtGamelistPacket::Command, [Shared, battles](const TReceived &) {
        std::vector<TOutPacket> Out;
        Out.push_back(MakeOut<zu::TGameListGetBtGamelistAckPacket>([&](zu::TGameListGetBtGamelistAckPacket &A) {
            for (const auto &G : Shared->BattleGames) {
                zu::TBtGameRecord R;
                R.Game.GameId = G.GameId;
                R.Game.GameName = G.Name;
                R.Game.ExeNames = G.ExeNames;
                R.Game.Flag = 1;
                R.Links = DemoBattleGameLinks(Shared->Lists, G.GameId);
                for (const auto &Area : G.Areas) {
                    zu::TBtGameAreaRecord AR;
                    AR.Extra = Area.UserCount;
                    AR.Area.AreaId = Area.AreaId;
                    AR.Area.AreaName = Area.Name;
                    AR.Area.ServerHost = "127.0.0.1";
                    // The port is asked for on each request from the object that runs the battle
                    // servers; the captured pointer also keeps that object alive as long as this
                    // handler.
                    AR.Area.ServerPort = battles->PortOf(Area.AreaId);
                    AR.Area.UserCount = Area.UserCount;
                    R.Areas.push_back(AR);
                }
                A.BtGames.push_back(R);
            }
        }));
        return Out;
    });
    // The catalogues of the data with their links. The user-number query is
    // answered with a push of the counts of the battle (kind 0) or card
    // (kind 1) areas.
    auto Cards = std::make_shared<TDemoCardServers>(Data);
    Server.On(zu::TGameListGetCdCatalogPacket::Command, [Shared, Cards](const TReceived &) {
        std::vector<TOutPacket> Out;
        Out.push_back(MakeOut<zu::TGameListGetCdCatalogAckPacket>([&](zu::TGameListGetCdCatalogAckPacket &A) {
            for (const auto &C : Shared->CardCatalogs) {
                zu::TCdCatalogRecord R;
                R.Catalog.CatalogId = C.Id;
                R.Catalog.Name = C.Name;
                R.Links = DemoCardCatalogLinks(Shared->Lists, C.Id);
                A.Catalogs.push_back(R);
            }
            // Numbers the games from 1 across all catalogues, in the order of the data. It starts
            // afresh for each answer, so repeated requests give the same numbers: games in
            // catalogues 3 and 5 carry {3, 0, 1, 0} and {5, 0, 2, 0}.
            uint32_t Order = 0;
            for (const auto &G : Shared->CardGames) {
                zu::TCdGameRecord R;
                R.Game.Key = G.Key;
                R.Game.Name = G.Name;
                R.Game.ChairCount = G.Chairs;
                R.Game.Kind = G.Rush ? 2 : 1;
                R.Game.Value8 = G.ServerSeats ? 1 : 0;
                R.Game.Values = {G.CatalogId, 0, ++Order, 0};
                R.Game.VersionListUrl = G.VersionListUrl;
                R.Links = DemoCardGameLinks(Shared->Lists, G.Key);
                for (const auto &Area : G.Areas) {
                    zu::TCdAreaRecord AR;
                    AR.Area.AreaId = Area.AreaId;
                    AR.Area.AreaName = Area.Name;
                    AR.Area.ServerHost = "127.0.0.1";
                    AR.Area.ServerPort = Cards->PortOf(Area.AreaId);
                    AR.Area.UserCount = Area.UserCount;
                    // An ordinary area keeps the default type. The parser sets at most one of the
                    // two marks, so the second test does not override the first for data read from
                    // a file.
                    if (Area.BigRoom)
                        AR.Area.AreaType = 1;
                    if (Area.RushKind)
                        AR.Area.AreaType = Area.RushKind;
                    R.Areas.push_back(AR);
                }
                A.CdGames.push_back(R);
            }
        }));
        return Out;
    });
    // Converts the data's catalogues to the wire records. Web and service catalogues have the same
    // form, so both handlers below use it.
    auto Catalogs = [](const std::vector<TDemoCatalog> &From) {
        std::vector<zu::TWebGameCatalog> To;
        for (const auto &C : From) {
            zu::TWebGameCatalog R;
            R.Id = C.Id;
            R.Name = C.Name;
            To.push_back(R);
        }
        return To;
    };
    Server.On(zu::TGameListGetWbCatalogPacket::Command, [Shared, Catalogs](const TReceived &) {
        std::vector<TOutPacket> Out;
        Out.push_back(MakeOut<zu::TGameListGetWbCatalogAckPacket>(
            [&](zu::TGameListGetWbCatalogAckPacket &A) { A.Catalogs = Catalogs(Shared->WebCatalogs); }));
        return Out;
    });
    Server.On(zu::TGameListGetSlCatalogPacket::Command, [Shared, Catalogs](const TReceived &) {
        std::vector<TOutPacket> Out;
        Out.push_back(MakeOut<zu::TGameListGetSlCatalogAckPacket>(
            [&](zu::TGameListGetSlCatalogAckPacket &A) { A.Catalogs = Catalogs(Shared->ServiceCatalogs); }));
        return Out;
    });
    InstallDemoListAnswers(Server, Data.Lists);
    Server.On(zu::TGameListGetFilterDBPacket::Command, [Shared](const TReceived &R) {
        std::vector<TOutPacket> Out;
        zu::TGameListGetFilterDBPacket Req;
        if (!R.Decode(Req))
            return Out;
        const std::string Text = DemoFilterText(*Shared);
        Out.push_back(MakeOut<zu::TGameListGetFilterDBAckPacket>([&](zu::TGameListGetFilterDBAckPacket &A) {
            // An empty filter, or a client whose digest already matches, gets the answer without
            // text and with Flag untouched. The text travels only when the client's copy differs.
            if (Text.empty() || zu::MD5Hex(Text) == Req.Digest)
                return;
            A.Flag = 1;
            A.FilterData = Text;
        }));
        return Out;
    });
    Server.On(zu::TGameListGetUserNumPacket::Command, [Shared](const TReceived &R) {
        std::vector<TOutPacket> Out;
        zu::TGameListGetUserNumPacket Req;
        if (!R.Decode(Req))
            return Out;
        // The counts are the figures from the data, not the users connected at the moment. The
        // kind is returned as asked, and a kind other than 0 and 1 gets an empty list.
        TOutPacket Nums = MakeOut<zu::TGameListUserNumNotifyPacket>([&](zu::TGameListUserNumNotifyPacket &P) {
            P.Kind = Req.Kind;
            if (Req.Kind == 0)
                for (const auto &G : Shared->BattleGames)
                    for (const auto &A : G.Areas)
                        P.UserNums.push_back({A.AreaId, A.UserCount});
            if (Req.Kind == 1)
                for (const auto &G : Shared->CardGames)
                    for (const auto &A : G.Areas)
                        P.UserNums.push_back({A.AreaId, A.UserCount});
        });
        Nums.Push = true;
        Out.push_back(std::move(Nums));
        return Out;
    });
    Server.On(zu::TLoginLogOutPacket::Command, BaseAck);

    // The bulletin part gets the same session table and the same id counter as the login handler
    // above, so both work on one set of sessions.
    InstallDemoBulletinScript(Server, Shared, sessions, NextSession);
    InstallBattleDemo(Server, Shared);
    // in place of the demo's first answers: every area's rooms on this port,
    // for callers that address it without the catalogue
    InstallBattleServer(Server, Shared);
    // The catalogue handler holds this object too, so the card servers stay up while either the
    // caller or that handler keeps it.
    return Cards;
}

} // namespace kit
