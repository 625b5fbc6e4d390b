// The game-server queries of the battle hall: two battle games run their
// rooms on ordinary servers of those games, so the hall asks each room's
// server for its players, maximum and map with the game's own published
// query over UDP, and reads the replies a few seconds later into the tiles.
// Everything runs on the user-interface thread with a non-blocking socket.
//
// Replies come from anyone who can reach the socket: every read is bounded
// by the datagram's length, a datagram larger than the read buffer is
// dropped whole (never read cut), and only a reply from the address and port
// of one of the hall's rooms changes a tile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <vector>

#include "ZnSocketObj.h"
#include "ZnWinSock.h"
#include "ZuGlobalST.h"

class TZRBBattleRoomControl;

// What the queries use of the battle hall page that owns them.
class IGameServerInfoOwner
{
public:
    virtual ~IGameServerInfoOwner() = default;
    virtual uint32_t GameId() const = 0;
    virtual std::vector<zu::TBattleRoomServerInfo> &RoomList() = 0;
    // The first tile whose room's game server is AddressText (exact text)
    // and Port, or null.
    virtual TZRBBattleRoomControl *FindTileByServer(const std::string &AddressText, uint16_t Port) const = 0;
};

struct TGameServerInfo
{
    int32_t Players = 0;
    int32_t MaxPlayers = 0;
    std::string Map;
};

class TGetCSServerInfoObj
{
public:
    static constexpr uint32_t InfoStringGameId = 1103;
    static constexpr uint32_t SourceGameId = 1104;
    static constexpr int RepliesPerRead = 32;
    static constexpr int ReplyBufferSize = 2048;
    // The type byte of the server-information answer this client reads.
    static constexpr uint8_t SourceInfoReplyType = 0x6D;

    explicit TGetCSServerInfoObj(IGameServerInfoOwner *AOwner);
    ~TGetCSServerInfoObj();

    void SendQueries();
    void ReadInfoStringReplies();
    void ReadSourceReplies();

    // The two queries as sent.
    static std::string InfoStringQuery();
    static std::string SourceQuery();
    // One reply of each kind; false when the datagram is to be dropped.
    static bool ParseInfoString(const std::string &Reply, TGameServerInfo &Info);
    static bool ParseSourceReply(const std::string &Reply, TGameServerInfo &Info);
    static std::string BuildServerHint(const TGameServerInfo &Info);

    // The local port of the socket (0 before the first query).
    int LocalPort() const;

private:
    // Up to RepliesPerRead datagrams, each handed to Apply with its sender.
    template <class F> void ReadReplies(F Apply);
    void UpdateServerTile(const TGameServerInfo &Info, const zu::TNetAddr &Sender);

    IGameServerInfoOwner *Owner;
    std::unique_ptr<zu::TUdpClient> Socket;
};
