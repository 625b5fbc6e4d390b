// Stand-ins for the game servers of the battle rooms, on loopback UDP ports
// of their own: each echoes the client's 20-byte speed probe, and a server
// of one of the two query kinds answers its game's published query (the
// info-string command with a key and value reply, or the server-information
// request with the older reply layout) with a player count and a map that
// change from answer to answer. A silent server answers nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kit {

enum class TGameQueryKind { EchoOnly, InfoString, SourceInfo };

class TFakeGameServers
{
public:
    struct TServer
    {
        TGameQueryKind Kind = TGameQueryKind::EchoOnly;
        bool Silent = false;
        std::string Name;
        int Fd = -1;
        uint16_t Port = 0;
        uint32_t Answers = 0;   // queries answered so far
        uint32_t Probes = 0;    // probes echoed so far
    };

    TFakeGameServers();
    ~TFakeGameServers();
    TFakeGameServers(const TFakeGameServers &) = delete;
    TFakeGameServers &operator=(const TFakeGameServers &) = delete;

    // Opens a server on a free port of 127.0.0.1 (before Start); its port.
    uint16_t Add(TGameQueryKind Kind, const std::string &Name, bool Silent = false);
    // A server whose socket another host owns (the battle rooms' LAN relay,
    // which shares its port): that host hands it what it does not read
    // itself through AnswerFor.
    void AddShared(TGameQueryKind Kind, const std::string &Name, uint16_t Port);
    // The answer of the server on Port to In (empty: none).
    std::string AnswerFor(uint16_t Port, const std::string &In);
    void Start();
    // Bounded: the thread wakes through a pipe and ends.
    void Stop();
    void SetSilent(uint16_t Port, bool Silent);
    uint32_t ProbesEchoed(uint16_t Port) const;
    uint32_t QueriesAnswered(uint16_t Port) const;

    // The replies of the Nth answer (counting from 0) of a server named Name.
    static std::string InfoStringReply(const std::string &Name, uint32_t N);
    static std::string SourceInfoReply(const std::string &Name, uint16_t Port, uint32_t N);

private:
    void Run();
    void Serve(TServer &S);
    // The answer of S to In; FLock held.
    std::string Reply(TServer &S, const std::string &In);

    mutable std::mutex FLock;
    std::vector<TServer> FServers;
    int FWake[2] = {-1, -1};
    std::thread FThread;
};

// The query kind of a demo battle game's rooms.
TGameQueryKind DemoGameQueryKind(uint32_t GameId);

} // namespace kit
