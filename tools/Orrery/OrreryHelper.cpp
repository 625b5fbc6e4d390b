// The hook loader's helper: OrreryHelper DELAY-MS -- PROGRAM [ARGS...]
// waits the delay (at most 60 s), then becomes the program (same process,
// same environment), so whoever started it watches the game itself.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char **argv)
{
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
        std::fprintf(stderr, "usage: %s DELAY-MS -- PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    char *end = nullptr;
    errno = 0;
    unsigned long ms = std::strtoul(argv[1], &end, 10);
    if (errno || !end || *end || argv[1][0] == '-') {
        std::fprintf(stderr, "%s: bad delay %s\n", argv[0], argv[1]);
        return 2;
    }
    if (ms > 60000)
        ms = 60000;
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
    execv(argv[3], argv + 3);
    std::fprintf(stderr, "%s: cannot start %s: %s\n", argv[0], argv[3], std::strerror(errno));
    return 127;
}
