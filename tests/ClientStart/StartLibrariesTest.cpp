// The libraries the program GameHall loads before its first line runs (the
// dynamic loader's list): the HTTP, XML and crypto libraries are not among
// them, as they come with the first request, the first exchange reply and
// the first digest or signature check.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char **environ;

namespace {

// What the dynamic loader prints for the program instead of running it.
std::string LoaderList(const std::string &Program)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {};
    std::vector<std::string> env{"LD_TRACE_LOADED_OBJECTS=1"};
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = Program;
    char *argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    const bool started = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    // the loader prints its list and ends at once; the bound only keeps a
    // broken program from holding the test
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (started && std::chrono::steady_clock::now() < until) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    if (started) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    return text;
}

bool Lists(const std::string &List, const std::string &Library)
{
    return List.find("/" + Library) != std::string::npos || List.find("\t" + Library) != std::string::npos;
}

} // namespace

TEST(StartLibraries, NoHttpXmlOrCryptoLibraryAtStart)
{
    const std::string list = LoaderList(GH_GAMEHALL_EXE);
    // the list is there: the program's own platform libraries are in it
    ASSERT_TRUE(Lists(list, "libSDL2")) << list;
    EXPECT_FALSE(Lists(list, "libcurl")) << list;
    EXPECT_FALSE(Lists(list, "libcrypto")) << list;
    // The sanitizer builds link the browser engine into the program, and
    // the engine's libraries need the XML library themselves.
    if (!Lists(list, "libwebkit2gtk")) {
        EXPECT_FALSE(Lists(list, "libxml2")) << list;
    }
}
