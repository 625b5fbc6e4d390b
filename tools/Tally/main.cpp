// The statistics reporter: Tally login | Tally downgame USERID GAMEKEY NAME
//
// It reports nothing to anyone: it appends one line (the time, the event
// and its arguments) to "Tally.log" in its working folder, which only the
// user can read, so the player can see what the client counted. Arguments
// are written as they came, with control characters replaced.
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: Tally login | Tally downgame USERID GAMEKEY NAME\n");
        return 2;
    }
    const std::string event = argv[1];
    if (!((event == "login" && argc == 2) || (event == "downgame" && argc == 5))) {
        std::fprintf(stderr, "Tally: unknown event or wrong arguments\n");
        return 2;
    }
    std::string line = std::to_string(static_cast<long long>(std::time(nullptr)));
    for (int i = 1; i < argc; ++i) {
        line += ' ';
        for (const char *p = argv[i]; *p; ++p)
            line += static_cast<unsigned char>(*p) < 0x20 ? '?' : *p;
    }
    line += '\n';
    const int fd = ::open("Tally.log", O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror("Tally: Tally.log");
        return 1;
    }
    const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
    return written == static_cast<ssize_t>(line.size()) ? 0 : 1;
}
