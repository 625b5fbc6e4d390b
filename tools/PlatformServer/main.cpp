// The local platform server: serves the demo data on loopback until it is
// interrupted.
//
//   PlatformServer --udp PORT --tcp PORT --data FILE [--exchange PORT]
//                  [--partner-wait-ms MS]
//
// --partner-wait-ms: how long a lone player of a big room or a rush match
// waits for a real partner before a demo player joins him (the run tests
// set a long one, so that two clients on a busy machine meet each other).
// Port 0 takes any free port. Once listening it prints one line,
// "listening udp=PORT tcp=PORT exchange=PORT", so that a caller can find the
// ports (the exchange web service's HTTP port among them); then
// one line per request received and per event of the card servers.
//
// SIGUSR1 drops every client connection of every server at once, as a
// network that fails would, and prints "dropped N connections"; the servers
// keep listening, so the clients can connect again (a test drops the
// connections at the moment it chooses).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <unistd.h>

#include "PlatformServer.h"
#include "PlatformServerCards.h"
#include "PlatformServerDemo.h"
#include "PlatformServerExchange.h"

namespace {

volatile std::sig_atomic_t GStop = 0;

void OnSignal(int)
{
    GStop = 1;
}

volatile std::sig_atomic_t GDrop = 0;

void OnDropSignal(int)
{
    GDrop = 1;
}

// Drops the connections when SIGUSR1 asked for it since the last call.
void DropWhenAsked()
{
    if (!GDrop)
        return;
    GDrop = 0;
    const int Dropped = kit::TPlatformServer::DropAllConnections();
    std::printf("dropped %d connections\n", Dropped);
}

bool ParsePort(const char *Text, uint16_t &Port)
{
    char *End = nullptr;
    long V = std::strtol(Text, &End, 10);
    if (!*Text || *End || V < 0 || V > 65535)
        return false;
    Port = static_cast<uint16_t>(V);
    return true;
}

bool ParseMilliseconds(const char *Text, uint32_t &Ms)
{
    char *End = nullptr;
    long V = std::strtol(Text, &End, 10);
    if (!*Text || *End || V <= 0 || V > 3600000)
        return false;
    Ms = static_cast<uint32_t>(V);
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: PlatformServer --udp PORT --tcp PORT --data FILE [--exchange PORT]"
                         " [--partner-wait-ms MS]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    uint16_t UdpPort = 0, TcpPort = 0, ExchangePort = 0;
    std::string DataFile;
    // 0: the demo's own waits for a real partner
    uint32_t PartnerWaitMs = 0;
    for (int I = 1; I < argc; ++I) {
        std::string Arg = argv[I];
        if (I + 1 >= argc)
            return Usage();
        const char *Value = argv[++I];
        if (Arg == "--udp" && ParsePort(Value, UdpPort))
            continue;
        if (Arg == "--tcp" && ParsePort(Value, TcpPort))
            continue;
        if (Arg == "--exchange" && ParsePort(Value, ExchangePort))
            continue;
        if (Arg == "--data") {
            DataFile = Value;
            continue;
        }
        if (Arg == "--partner-wait-ms" && ParseMilliseconds(Value, PartnerWaitMs))
            continue;
        return Usage();
    }
    if (DataFile.empty())
        return Usage();

    struct sigaction Action
    {
    };
    Action.sa_handler = OnSignal;
    sigaction(SIGINT, &Action, nullptr);
    sigaction(SIGTERM, &Action, nullptr);
    struct sigaction DropAction
    {
    };
    DropAction.sa_handler = OnDropSignal;
    sigaction(SIGUSR1, &DropAction, nullptr);

    try {
        kit::TPlatformServer Server;
        kit::TDemoData Data = kit::LoadDemoData(DataFile);
        Data.PartnerWaitMs = PartnerWaitMs;
        const std::shared_ptr<kit::TDemoCardServers> Cards = kit::InstallDemoScript(Server, Data);
        // The exchange web service and the free-bean claim; a trade's new
        // balances go to the user's card room.
        kit::TExchangeService Exchange(Data.Accounts, kit::DemoExchangeNamespace);
        kit::LinkExchangeTrades(Exchange, Cards);
        std::string ExchangeError;
        if (!Exchange.Start(ExchangePort, ExchangeError)) {
            std::fprintf(stderr, "PlatformServer: exchange port: %s\n", ExchangeError.c_str());
            return 1;
        }
        Server.Start(UdpPort, TcpPort);
        std::printf("listening udp=%u tcp=%u exchange=%u\n", Server.UdpPort(), Server.TcpPort(), Exchange.Port());
        std::fflush(stdout);
        // Every request received, one line each ("received 0x2001"), so
        // that whoever runs the server sees what the client asked.
        size_t Shown = 0;
        while (!GStop) {
            DropWhenAsked();
            const std::vector<kit::TReceived> Log = Server.Log();
            for (; Shown < Log.size(); ++Shown)
                std::printf("received 0x%04X\n", Log[Shown].CommandId);
            // and what happened at the card servers ("card area 2031: game
            // started in room 20311 at table 0, players 10001,10002")
            Cards->Tick();
            for (const std::string &Line : Cards->NewEvents())
                std::printf("%s\n", Line.c_str());
            std::fflush(stdout);
            usleep(50000); // a signal ends the wait early
        }
        Server.Stop();
        Exchange.Stop();
    } catch (const std::exception &E) {
        std::fprintf(stderr, "PlatformServer: %s\n", E.what());
        return 1;
    }
    return 0;
}
