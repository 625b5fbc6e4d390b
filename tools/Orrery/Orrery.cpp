// The hook loader: starts a battle game with an argument vector (no shell),
// hands it the room's values in its environment and, when the program folder
// holds a Linux build of the named hook library, preloads it into the game
// alone. A Windows program (".exe") runs through Wine when Wine is on PATH.
// Called on the client's user-interface thread; a mutex keeps the state
// whole all the same.
#include "Orrery.h"

#include <dlfcn.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "win/WinCommandLine.h"

// Launch copies this array for the game and edits only the copy, so the client's own environment
// stays as it was.
extern char **environ;

namespace {

// OrreryHelper caps its delay at the same 60000, so change both together.
constexpr uint32_t MaxDelayMs = 60000;

// OrrSetShim and OrrConfigure fill this and Launch reads it. Nothing clears the values after a
// launch, so they serve later launches too until the next call replaces them.
struct TState
{
    // Not recursive: the exported calls and Launch take it, while ChildRuns expects its caller to
    // hold it already.
    std::mutex Lock;
    bool HasShim = false;
    std::string Shim; // bare name, GBK
    // Kept in GBK as received; Launch converts them when it builds the environment.
    std::string VirtualAddress, ServerAddress, UserName;
    uint32_t Port = 0, GameId = 0, UserId = 0;
    // 0 when no game is known. After a delayed launch this is the helper's process id, which stays
    // right because the helper turns into the game by execv.
    pid_t Child = 0;
};

TState &State()
{
    static TState s;
    return s;
}

// Falls back to the unchanged bytes when the converter cannot be opened or the text is not valid,
// so a caller gets some text in every case.
std::string ToUtf8(const std::string &Gbk)
{
    // Without the cast a byte such as 0xC4 is negative where char is signed, and would pass for
    // ASCII.
    bool ascii = std::all_of(Gbk.begin(), Gbk.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return Gbk;
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return Gbk;
    // Ample room: a two-byte character becomes three bytes. For one such character the buffer is
    // 12 bytes, iconv leaves 9 unused, and the resize below keeps 3.
    std::string out(Gbk.size() * 4 + 4, '\0');
    char *in = const_cast<char *>(Gbk.data());
    size_t inLeft = Gbk.size(), outLeft = out.size();
    char *o = out.data();
    const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1))
        return Gbk;
    out.resize(out.size() - outLeft);
    return out;
}

std::string Text(const char *P)
{
    return P ? std::string(P) : std::string();
}

// This library's own folder, with a trailing "/": the program folder.
std::string OwnFolder()
{
    // Looks up the file that holds one of this library's own functions, so the answer does not
    // depend on the client's working folder or program path.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&OrrIsActive), &info) || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Only S is folded to lower case, so Suffix must be given in lower case. The folding is plain
// ASCII and ignores the locale.
bool EndsWithNoCase(const std::string &S, const char *Suffix)
{
    const size_t n = std::strlen(Suffix);
    if (S.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char a = S[S.size() - n + i];
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (a != Suffix[i])
            return false;
    }
    return true;
}

// stat follows links, so a link to a regular file counts as one.
bool IsRegularFile(const std::string &Path, bool Executable)
{
    struct stat st{};
    if (stat(Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return !Executable || access(Path.c_str(), X_OK) == 0;
}

// A program of PATH, or empty.
std::string FindOnPath(const char *Name)
{
    const char *path = std::getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t pos = 0;
    // The "<=" lets the last entry end at the end of the text: "/a:/b" is cut at 2 and then at 5,
    // and pos 6 ends the loop. Empty entries are skipped.
    while (pos <= list.size()) {
        size_t colon = list.find(':', pos);
        if (colon == std::string::npos)
            colon = list.size();
        std::string dir = list.substr(pos, colon - pos);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + Name;
            if (IsRegularFile(candidate, true))
                return candidate;
        }
        pos = colon + 1;
    }
    return {};
}

// The Linux file of a hook library: "TamsinB.dll" -> "libTamsinB.so".
std::string LinuxHookName(const std::string &Name)
{
    std::string base = EndsWithNoCase(Name, ".dll") ? Name.substr(0, Name.size() - 4) : Name;
    return "lib" + base + ".so";
}

void Log(const std::string &Line)
{
    std::fprintf(stderr, "Orrery: %s\n", Line.c_str());
}

// The signal file the client keeps its battle signal in: named by the
// client's process id under the user's runtime folder.
std::string SignalFile()
{
    // Without a runtime folder the result is empty, and Launch then leaves GH_BATTLE_SIGNAL out.
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return {};
    return std::string(runtime) + "/gamehall-" + std::to_string(getpid()) + "/battle-signal";
}

// Reaps the previous game when it has ended; true while it runs.
bool ChildRuns(TState &S)
{
    // waitpid takes 0 and negative numbers as groups of children, so without this check it could
    // reap other children of the client.
    if (S.Child <= 0)
        return false;
    int status = 0;
    const pid_t r = waitpid(S.Child, &status, WNOHANG);
    if (r == 0)
        return true;
    S.Child = 0; // ended (or not ours any more)
    return false;
}

// Builds the argument list, then the environment, then spawns, holding the lock throughout.
// Returns the process id, or 0 after logging the reason; a failed launch does not store a new
// Child.
int32_t Launch(const std::string &ExeGbk, const std::string &ParamsGbk, const std::string &HelperGbk, bool Later,
               uint32_t DelayMs)
{
    TState &s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    ChildRuns(s);
    const std::string exe = ToUtf8(ExeGbk);
    // The execute permission is not asked for here, since a Windows program is only a file that
    // Wine reads.
    if (exe.empty() || !IsRegularFile(exe, false)) {
        Log("no program at " + exe);
        return 0;
    }
    std::vector<std::string> game;
    if (EndsWithNoCase(exe, ".exe")) {
        const std::string wine = FindOnPath("wine");
        if (wine.empty()) {
            Log("a Windows program needs Wine, which is not installed: " + exe);
            return 0;
        }
        game = {wine, exe};
    } else {
        game = {exe};
    }
    // The text is split while still GBK, and each argument is converted on its own afterwards.
    for (std::string &a : win::SplitCommandLine(ParamsGbk))
        game.push_back(ToUtf8(a));

    std::vector<std::string> argv;
    if (Later) {
        std::string helper = ToUtf8(HelperGbk);
        // Our helpers are Linux programs: "TamsinD.exe" is "TamsinD".
        if (EndsWithNoCase(helper, ".exe") && IsRegularFile(helper.substr(0, helper.size() - 4), true))
            helper.resize(helper.size() - 4);
        if (!IsRegularFile(helper, true)) {
            Log("no helper program at " + helper);
            return 0;
        }
        // The helper expects exactly this order and finds the program in its fourth place: helper,
        // "5000", "--", game, arguments. A DelayMs of 90000 is passed as "60000".
        argv = {helper, std::to_string(std::min(DelayMs, MaxDelayMs)), "--"};
    }
    argv.insert(argv.end(), game.begin(), game.end());

    // The game's environment: ours, the room's values, and the hook.
    std::vector<std::string> env;
    // Inherited GH_BATTLE_ entries are dropped so that each name appears once and an old value
    // cannot survive when no new one is set.
    for (char **e = environ; e && *e; ++e) {
        if (std::strncmp(*e, "GH_BATTLE_", 10) == 0)
            continue;
        env.emplace_back(*e);
    }
    env.push_back("GH_BATTLE_VADDR=" + ToUtf8(s.VirtualAddress));
    env.push_back("GH_BATTLE_SERVER=" + ToUtf8(s.ServerAddress));
    env.push_back("GH_BATTLE_PORT=" + std::to_string(s.Port));
    env.push_back("GH_BATTLE_GAMEID=" + std::to_string(s.GameId));
    env.push_back("GH_BATTLE_USERID=" + std::to_string(s.UserId));
    env.push_back("GH_BATTLE_USER=" + ToUtf8(s.UserName));
    if (std::string signal = SignalFile(); !signal.empty())
        env.push_back("GH_BATTLE_SIGNAL=" + signal);
    if (s.HasShim) {
        const std::string hook = OwnFolder() + LinuxHookName(ToUtf8(s.Shim));
        if (IsRegularFile(hook, false)) {
            // An LD_PRELOAD the client already has is kept behind the hook: "LD_PRELOAD=/x.so"
            // becomes the hook's path, ":" and "/x.so". The 11 is the length of "LD_PRELOAD=".
            auto old = std::find_if(env.begin(), env.end(),
                                    [](const std::string &e) { return e.compare(0, 11, "LD_PRELOAD=") == 0; });
            if (old != env.end()) {
                *old = "LD_PRELOAD=" + hook + ":" + old->substr(11);
            } else {
                env.push_back("LD_PRELOAD=" + hook);
            }
        } else {
            Log("no Linux build of " + s.Shim + " beside the loader; the game runs without it");
        }
    }

    // The game's folder is its working folder.
    std::string dir = exe.substr(0, exe.rfind('/') == std::string::npos ? 0 : exe.rfind('/'));
    // The change of folder happens in the new process only, so the client's working folder does
    // not move. An exe without "/" gives an empty dir and no change.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Blocked and ignored signals would pass on to the game through exec, so it starts with none
    // blocked and all at their defaults. SIGKILL and SIGSTOP are taken out because their handling
    // cannot be set.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // These point into the strings of argv and env, so neither vector may change before
    // posix_spawn returns. Both lists must end with a null pointer.
    std::vector<char *> cargv, cenv;
    for (auto &a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto &e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);
    pid_t pid = 0;
    // Does not search PATH, which is why Wine was resolved to a full path above. The error comes
    // back as the result, not in errno.
    const int rc = posix_spawn(&pid, cargv[0], &actions, &attr, cargv.data(), cenv.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        Log("could not start " + argv[0] + ": " + std::strerror(rc));
        return 0;
    }
    s.Child = pid;
    return pid;
}

} // namespace

extern "C" {

// Each call replaces the former hook. Null clears it silently; an empty or refused name clears it
// too, but is logged.
__attribute__((visibility("default"))) void OrrSetShim(const char *HookName)
{
    TState &s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    const std::string name = Text(HookName);
    // A bare file name only: nothing from outside the program folder.
    const bool bare = HookName && !name.empty() && name.find('/') == std::string::npos &&
                      name.find('\\') == std::string::npos && name != "." && name != "..";
    s.HasShim = bare;
    s.Shim = bare ? name : std::string();
    if (HookName && !bare)
        Log("refused hook name " + name);
}

// The texts are copied, so the caller may free its buffers at once. The two unnamed numbers are
// ignored, and a game already running keeps the values it was started with.
__attribute__((visibility("default"))) void OrrConfigure(const char *VirtualAddress, const char *ServerAddress,
                                                         uint32_t Port, uint32_t GameId, uint32_t, uint32_t,
                                                         uint32_t UserId, const char *UserName)
{
    TState &s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    s.VirtualAddress = Text(VirtualAddress);
    s.ServerAddress = Text(ServerAddress);
    s.Port = Port;
    s.GameId = GameId;
    s.UserId = UserId;
    s.UserName = Text(UserName);
}

__attribute__((visibility("default"))) int32_t OrrLaunch(const char *ExePath, const char *Parameters)
{
    return Launch(Text(ExePath), Text(Parameters), {}, false, 0);
}

// The process id returned is the helper's, so OrrIsActive already answers 1 during the delay.
__attribute__((visibility("default"))) int32_t OrrLaunchLater(const char *ExePath, const char *Parameters,
                                                              const char *HelperPath, uint32_t DelayMs)
{
    return Launch(Text(ExePath), Text(Parameters), Text(HelperPath), true, DelayMs);
}

// Not a pure query: it also reaps a game that has ended and forgets its process id.
__attribute__((visibility("default"))) int32_t OrrIsActive(void)
{
    TState &s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    return ChildRuns(s) ? 1 : 0;
}

} // extern "C"
