// The demo web server on loopback: the pages behind the demo installation's
// URL table.
//
//   DemoWebServer [--port PORT] [--site FOLDER] [--update-site FOLDER]
//
// PORT defaults to 18080 (as the demo Urls.ini says), 0 takes any free port;
// the site FOLDER defaults to this program's site/ folder in the source
// tree, the update site (served under /update/) to the one the build
// generates. Once
// listening it prints "listening port=PORT"; SIGINT or SIGTERM end it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "DemoWebServer.h"

namespace {

volatile std::sig_atomic_t GStop = 0;

void OnSignal(int)
{
    GStop = 1;
}

int Usage()
{
    std::fprintf(stderr, "usage: DemoWebServer [--port PORT] [--site FOLDER] [--update-site FOLDER]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    long port = 18080;
    std::string site = GH_DEMO_SITE_DIR;
    std::string updateSite = GH_DEMO_UPDATE_SITE_DIR;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char *value = argv[++i];
        if (arg == "--port") {
            char *end = nullptr;
            port = std::strtol(value, &end, 10);
            if (!*value || *end || port < 0 || port > 65535)
                return Usage();
        } else if (arg == "--site") {
            site = value;
        } else if (arg == "--update-site") {
            updateSite = value;
        } else {
            return Usage();
        }
    }

    // Signals are blocked before the server thread starts, so only this
    // thread takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &old);

    demo::TDemoWebServer server(site, updateSite);
    std::string error;
    if (!server.Start(static_cast<uint16_t>(port), error)) {
        std::fprintf(stderr, "DemoWebServer: %s\n", error.c_str());
        return 1;
    }
    std::printf("listening port=%u\n", server.Port());
    std::fflush(stdout);
    // The signals stay blocked except inside the wait, so none slips in
    // between the check and the wait.
    while (!GStop)
        sigsuspend(&old);
    server.Stop();
    return 0;
}
