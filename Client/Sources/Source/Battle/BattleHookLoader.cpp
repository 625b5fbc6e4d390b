#include "BattleHookLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "ZuDebug.h"
#include "win/WinFiles.h"

const char *const BattleHookLoaderFile = "libOrrery.so";

namespace {

using TSetShim = void (*)(const char *);
using TConfigure = void (*)(const char *, const char *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                            const char *);
using TLaunch = int32_t (*)(const char *, const char *);
using TLaunchLater = int32_t (*)(const char *, const char *, const char *, uint32_t);
using TIsActive = int32_t (*)();

class TLoadedHookLoader : public TBattleHookLoader
{
public:
    // The library stays loaded to the end of the process: games it started
    // may outlive any page.
    TSetShim SetShim = nullptr;
    TConfigure Configure = nullptr;
    TLaunch Launch = nullptr;
    TLaunchLater LaunchLater = nullptr;
    TIsActive IsActive = nullptr;

    void OrrSetShim(const char *HookName) override { SetShim(HookName); }
    void OrrConfigure(const char *VirtualAddress, const char *ServerAddress, uint32_t Port, uint32_t GameId,
                      uint32_t Reserved1, uint32_t Reserved2, uint32_t UserId, const char *UserName) override
    {
        Configure(VirtualAddress, ServerAddress, Port, GameId, Reserved1, Reserved2, UserId, UserName);
    }
    void OrrLaunch(const char *ExePath, const char *Parameters) override { Launch(ExePath, Parameters); }
    void OrrLaunchLater(const char *ExePath, const char *Parameters, const char *HelperPath, uint32_t DelayMs) override
    {
        LaunchLater(ExePath, Parameters, HelperPath, DelayMs);
    }
    int32_t OrrIsActive() override { return IsActive(); }
};

// Every loader loaded stays (games it started may still run); the last is
// the one in use.
std::vector<std::unique_ptr<TLoadedHookLoader>> GLoaded;
std::string GLoadedPath;
TBattleHookLoader *GCurrent = nullptr;

} // namespace

bool LoadBattleHookLoader(const std::string &Folder)
{
    const std::string path = win::ResolvePath(Folder + BattleHookLoaderFile);
    if (!GLoaded.empty() && path == GLoadedPath) {
        GCurrent = GLoaded.back().get();
        return true;
    }
    GCurrent = nullptr;
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) {
        zu::DebugLogText("Battle hook loader: none at " + win::FromNativePath(path));
        return false;
    }
    if (!S_ISREG(st.st_mode) || (st.st_uid != getuid() && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        zu::DebugLogText("Battle hook loader: refused (a link, another user's, or writable by others): " +
                     win::FromNativePath(path));
        return false;
    }
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char *why = dlerror();
        zu::DebugLogText(std::string("Battle hook loader: cannot load: ") + (why ? why : "?"));
        return false;
    }
    auto l = std::make_unique<TLoadedHookLoader>();
    l->SetShim = reinterpret_cast<TSetShim>(dlsym(lib, "OrrSetShim"));
    l->Configure = reinterpret_cast<TConfigure>(dlsym(lib, "OrrConfigure"));
    l->Launch = reinterpret_cast<TLaunch>(dlsym(lib, "OrrLaunch"));
    l->LaunchLater = reinterpret_cast<TLaunchLater>(dlsym(lib, "OrrLaunchLater"));
    l->IsActive = reinterpret_cast<TIsActive>(dlsym(lib, "OrrIsActive"));
    if (!l->SetShim || !l->Configure || !l->Launch || !l->LaunchLater || !l->IsActive) {
        zu::DebugLogText("Battle hook loader: a call is missing in " + win::FromNativePath(path));
        dlclose(lib);
        return false;
    }
    GLoaded.push_back(std::move(l));
    GLoadedPath = path;
    GCurrent = GLoaded.back().get();
    return true;
}

TBattleHookLoader *BattleHookLoader()
{
    return GCurrent;
}

TBattleHookLoader *SetBattleHookLoader(TBattleHookLoader *Loader)
{
    TBattleHookLoader *previous = GCurrent;
    GCurrent = Loader;
    return previous;
}

bool BattleGameRunning()
{
    return GCurrent && GCurrent->OrrIsActive() == 1;
}
