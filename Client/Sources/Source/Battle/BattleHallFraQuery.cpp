#include "BattleHallFraQuery.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "ZRBBattleRoomControl.h"
#include "ZuDebug.h"
#include "vcl/SysUtils.h"

namespace {

const char ConnectionlessHeader[] = "\xFF\xFF\xFF\xFF";

// A count: decimal digits, an optional "+" before them, that fit 32 bits;
// 0 otherwise. A negative number is no count: stored in the rooms' unsigned
// fields it would read as thousands of millions.
int32_t CountOrZero(const std::string &Text)
{
    size_t i = 0;
    if (i < Text.size() && Text[i] == '+')
        ++i;
    if (i == Text.size())
        return 0;
    int64_t value = 0;
    for (; i < Text.size(); ++i) {
        if (Text[i] < '0' || Text[i] > '9')
            return 0;
        value = value * 10 + (Text[i] - '0');
        if (value > INT32_MAX)
            return 0;
    }
    return int32_t(value);
}

// More players than the room holds cannot be: such a count is no count, as
// one that is not a number, and reads 0 (a room it would have shown full
// stays open to the player, whom the game's server still refuses when full).
void DropImpossiblePlayers(TGameServerInfo &Info)
{
    if (Info.Players > Info.MaxPlayers)
        Info.Players = 0;
}

} // namespace

TGetCSServerInfoObj::TGetCSServerInfoObj(IGameServerInfoOwner *AOwner) : Owner(AOwner)
{
    zu::WinSockStartup();
    Socket = std::make_unique<zu::TUdpClient>();
    Socket->Open();
}

TGetCSServerInfoObj::~TGetCSServerInfoObj()
{
    Socket->Close();
    Socket.reset();
    zu::WinSockCleanup();
}

std::string TGetCSServerInfoObj::InfoStringQuery()
{
    return std::string(ConnectionlessHeader, 4) + "infostring" + std::string("\n\0", 2);
}

std::string TGetCSServerInfoObj::SourceQuery()
{
    return std::string(ConnectionlessHeader, 4) + "TSource Engine Query" + std::string(1, '\0');
}

void TGetCSServerInfoObj::SendQueries()
{
    const uint32_t game = Owner->GameId();
    if (game != InfoStringGameId && game != SourceGameId)
        return;
    const std::string query = game == InfoStringGameId ? InfoStringQuery() : SourceQuery();
    for (const zu::TBattleRoomServerInfo &room : Owner->RoomList()) {
        // A host that is no dotted address has no server to ask.
        if (!zu::IsIPAddress(room.GameServerHost))
            continue;
        zu::TNetAddr addr{};
        zu::MakeSockAddr(room.GameServerHost, room.GameServerPort, addr);
        Socket->SendTo(query.data(), int(query.size()), 1, addr);
    }
}

template <class F> void TGetCSServerInfoObj::ReadReplies(F Apply)
{
    Socket->SetBlocking(false);
    std::vector<char> buf(ReplyBufferSize);
    for (int i = 0; i < RepliesPerRead; ++i) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof(from);
        // MSG_TRUNC gives the datagram's real length: one larger than the
        // buffer is dropped, not read cut.
        const ssize_t n = ::recvfrom(int(Socket->GetHandle()), buf.data(), buf.size(), MSG_TRUNC,
                                     reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n <= 0 || size_t(n) > buf.size())
            continue;
        Apply(std::string(buf.data(), size_t(n)), zu::FromSockAddr(from));
    }
}

void TGetCSServerInfoObj::ReadInfoStringReplies()
{
    ReadReplies([this](const std::string &Reply, const zu::TNetAddr &From) {
        TGameServerInfo info;
        if (ParseInfoString(Reply, info))
            UpdateServerTile(info, From);
    });
}

void TGetCSServerInfoObj::ReadSourceReplies()
{
    ReadReplies([this](const std::string &Reply, const zu::TNetAddr &From) {
        TGameServerInfo info;
        if (ParseSourceReply(Reply, info))
            UpdateServerTile(info, From);
    });
}

bool TGetCSServerInfoObj::ParseInfoString(const std::string &Reply, TGameServerInfo &Info)
{
    Info = TGameServerInfo{};
    Info.MaxPlayers = 32;
    // Only a connectionless reply with key and value items counts; anything
    // else is no answer of the game's server.
    if (Reply.compare(0, 4, ConnectionlessHeader) != 0 || Reply.find('\\') == std::string::npos)
        return false;
    std::string text = Reply;
    for (char &c : text)
        if (c == '\0')
            c = '\r';
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t bs = text.find('\\', start);
        items.push_back(text.substr(start, bs == std::string::npos ? std::string::npos : bs - start));
        if (bs == std::string::npos)
            break;
        start = bs + 1;
    }
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        if (items[i] == "players")
            Info.Players = CountOrZero(items[i + 1]);
        else if (items[i] == "max")
            Info.MaxPlayers = CountOrZero(items[i + 1]);
        else if (items[i] == "map")
            Info.Map = items[i + 1];
    }
    DropImpossiblePlayers(Info);
    return true;
}

bool TGetCSServerInfoObj::ParseSourceReply(const std::string &Reply, TGameServerInfo &Info)
{
    Info = TGameServerInfo{};
    // FF FF FF FF and the type byte; any other answer (a newer layout, a
    // challenge) has its fields elsewhere and is dropped.
    if (Reply.size() < 5 || Reply.compare(0, 4, ConnectionlessHeader) != 0 ||
        uint8_t(Reply[4]) != SourceInfoReplyType)
        return false;
    size_t pos = 5;
    // The start of the text after the next NUL, or npos when the NULs run out.
    const auto skipText = [&Reply](size_t From) -> size_t {
        const size_t nul = Reply.find('\0', From);
        return nul == std::string::npos ? std::string::npos : nul + 1;
    };
    // address, server name: then the map
    for (int k = 0; k < 2 && pos != std::string::npos; ++k)
        pos = skipText(pos);
    if (pos == std::string::npos || pos >= Reply.size())
        return false;
    const size_t mapEnd = Reply.find('\0', pos);
    if (mapEnd == std::string::npos || mapEnd == pos)
        return false;
    const std::string map = Reply.substr(pos, mapEnd - pos);
    // map, game folder: then the game name, read and not kept
    pos = mapEnd + 1;
    pos = skipText(pos);
    if (pos == std::string::npos)
        return false;
    const size_t nameEnd = Reply.find('\0', pos);
    if (nameEnd == std::string::npos || Reply.size() - (nameEnd + 1) < 2)
        return false;
    Info.Map = map;
    Info.Players = uint8_t(Reply[nameEnd + 1]);
    Info.MaxPlayers = uint8_t(Reply[nameEnd + 2]);
    DropImpossiblePlayers(Info);
    return true;
}

std::string TGetCSServerInfoObj::BuildServerHint(const TGameServerInfo &Info)
{
    const std::string lines[] = {"", "服务器信息 (双击进入房间)", "——————————————", "地图： " + Info.Map};
    std::string hint;
    for (const std::string &l : lines)
        hint += "   " + l + "   \r\n";
    return hint;
}

void TGetCSServerInfoObj::UpdateServerTile(const TGameServerInfo &Info, const zu::TNetAddr &Sender)
{
    TZRBBattleRoomControl *tile = Owner->FindTileByServer(zu::IPToStr(Sender.IP), uint16_t(Sender.Port));
    if (!tile)
        return;
    // The parsers give no negative count; one made elsewhere counts as 0.
    const int32_t players = std::max(Info.Players, 0);
    const int32_t maxPlayers = std::max(Info.MaxPlayers, 0);
    auto &rooms = Owner->RoomList();
    if (tile->Tag >= 0 && size_t(tile->Tag) < rooms.size()) {
        rooms[size_t(tile->Tag)].UserCount = uint32_t(players);
        rooms[size_t(tile->Tag)].MaxUserCount = uint32_t(maxPlayers);
    }
    tile->SetCurUserCount(players);
    tile->SetMaxUserCount(maxPlayers);
    tile->Hint = BuildServerHint(Info);
}

int TGetCSServerInfoObj::LocalPort() const
{
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    if (::getsockname(int(Socket->GetHandle()), reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}
