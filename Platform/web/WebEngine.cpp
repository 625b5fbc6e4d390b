#include "web/WebEngine.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "win/WinFiles.h"
#include "win/WinFontconfig.h"
#include "win/WinGbkText.h"
#include "win/WinUser.h"
#include "win/WinWaitSource.h"

namespace web {

namespace {

// The program's routines the module calls. The program links our libraries
// statically, so a routine it does not call itself would be left out of it
// and the module would not load; naming them here keeps them in (and the
// program exports them, see Client/GameHall.dynlist). The module test loads
// the module into a program that calls none of them.
[[maybe_unused]] void *const ModuleImports[] = {
    reinterpret_cast<void *>(&IsAllowedPage),
    reinterpret_cast<void *>(&IsAllowedPageUtf8),
    reinterpret_cast<void *>(&win::ResolvePath),
    reinterpret_cast<void *>(&win::ShareFontconfig),
    reinterpret_cast<void *>(&win::GbkToUtf8),
    reinterpret_cast<void *>(&win::Utf8ToGbk),
};

struct TLoaded
{
    const TWebEngineApi *Api = nullptr;
    std::string Error;
};

} // namespace

const TWebEngineApi *OpenWebEngine(const std::string &Path, std::string &Error)
{
    // a bare name would be looked for along the library search path
    if (Path.empty() || Path.front() != '/') {
        Error = "the browser engine's module is not named by a full path: " + Path;
        return nullptr;
    }
    // RTLD_LOCAL: the engine's libraries stay out of the way of plug-ins
    // loaded later. The module stays loaded until the process ends, as the
    // toolkit cannot be unloaded.
    void *handle = ::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = ::dlerror();
        Error = why ? why : "cannot load " + Path;
        return nullptr;
    }
    // the imports above must survive the optimiser as well as the linker
    asm volatile("" : : "r"(ModuleImports) : "memory");
    auto entry = reinterpret_cast<TWebEngineEntry>(::dlsym(handle, GH_WEB_ENGINE_ENTRY));
    const TWebEngineApi *api = entry ? entry() : nullptr;
    if (!api || api->Version != TWebEngineApi::CurrentVersion || !api->Available || !api->Create ||
        !api->ProcessEvents || !api->RunUntil || !api->PrepareWait) {
        // a library that is no engine of ours stays loaded: unloading code
        // whose constructors ran is not safe in general
        Error = Path + " is not this program's browser engine";
        return nullptr;
    }
    Error.clear();
    return api;
}

const TWebEngineApi *LoadWebEngine(const std::string &Path, std::string &Error)
{
    static std::once_flag once;
    static TLoaded loaded;
    std::call_once(once, [&] { loaded.Api = OpenWebEngine(Path, loaded.Error); });
    Error = loaded.Error;
    return loaded.Api;
}

std::string WebEngineModulePath()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return (self.parent_path() / WebEngineModuleName).string();
}

void ServeEngineFromMessageWait(const TWebEngineApi *Api)
{
    if (!Api || !Api->PrepareWait || !Api->ProcessEvents) {
        win::SetQueueWaitSource({});
        return;
    }
    win::TWaitSource source;
    source.Prepare = Api->PrepareWait;
    source.Dispatch = [Api] { return Api->ProcessEvents(100); };
    win::SetQueueWaitSource(std::move(source));
}

} // namespace web
