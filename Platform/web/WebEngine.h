// The browser engine as a loadable part of the program.
//
// The engine and its toolkit pull in some 170 shared libraries; linked into
// the program they are all mapped and relocated before main runs, which is
// most of the time from start to the login dialog. The program therefore
// loads the engine from a module beside its executable when the first view
// is asked for. The module is built from the same sources as the linked
// engine the tests use and resolves the few platform routines it calls
// against the program (which exports them).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "web/WebBrowser.h"
#include "web/webkit/WebKitBrowser.h"

namespace web {

// What the module hands the program. Both sides are built by one build with
// one compiler, so the table carries C++ types; Version guards against a
// module left over from another build of the table.
struct TWebEngineApi
{
    static constexpr unsigned CurrentVersion = 2;
    unsigned Version = CurrentVersion;
    bool (*Available)() = nullptr;
    std::unique_ptr<TBrowser> (*Create)(const TWebKitConfig &Config) = nullptr;
    bool (*ProcessEvents)(int MaxDispatches) = nullptr;
    bool (*RunUntil)(const std::function<bool()> &Condition, int TimeoutMs) = nullptr;
    int (*PrepareWait)(std::vector<pollfd> &Fds) = nullptr;
};

// The module's one entry point.
#define GH_WEB_ENGINE_ENTRY "GhWebEngineApi"
using TWebEngineEntry = const TWebEngineApi *(*)();

// The engine's table where the program links the engine in (the sanitizer
// builds: see Client/CMakeLists.txt).
const TWebEngineApi *WebKitEngineApi();

// The module's file name, looked for in the program's own folder.
inline constexpr const char *WebEngineModuleName = "GameHallWeb.so";

// Loads the module at Path: its table, or nullptr with Error saying why (the
// file is missing, does not load, has no entry or is of another version).
const TWebEngineApi *OpenWebEngine(const std::string &Path, std::string &Error);

// OpenWebEngine once per process (later calls answer the first
// result). nullptr, with Error saying why, when the file is missing, does
// not load, or is of another version.
const TWebEngineApi *LoadWebEngine(const std::string &Path, std::string &Error);

// The module's path beside the running program's executable.
std::string WebEngineModulePath();

// Serves the engine's work from the calling thread's message wait: the
// thread sleeps until the engine has something to do (its descriptors or
// its own next timeout) or a message comes, and any look at the queue that
// finds nothing runs what the engine has ready. Null stops it.
void ServeEngineFromMessageWait(const TWebEngineApi *Api);

} // namespace web
