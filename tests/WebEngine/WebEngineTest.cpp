// The program's browser engine module: loading it, and refusing what is not
// one. The module resolves platform routines against the program that loads
// it, so this test program exports them as the client does.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Pump.h"
#include "TestUtil.h"
#include "web/WebEngine.h"
#include "win/WinDamage.h"
#include "win/WinUser.h"
#include "win/WinWaitSource.h"

namespace {

TEST(WebEngineTest, TheModuleLoadsWithItsWholeTable)
{
    std::string error = "stale";
    const web::TWebEngineApi *api = web::OpenWebEngine(GH_WEB_ENGINE_MODULE, error);
    ASSERT_NE(api, nullptr) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(api->Version, web::TWebEngineApi::CurrentVersion);
    EXPECT_NE(api->Available, nullptr);
    EXPECT_NE(api->Create, nullptr);
    EXPECT_NE(api->ProcessEvents, nullptr);
    EXPECT_NE(api->RunUntil, nullptr);
    EXPECT_NE(api->PrepareWait, nullptr);
    // the process-wide load answers the same table every time
    std::string again;
    EXPECT_EQ(web::LoadWebEngine(GH_WEB_ENGINE_MODULE, again), api);
    EXPECT_EQ(web::LoadWebEngine("/no/such/module.so", again), api);
}

TEST(WebEngineTest, WhatIsNoEngineIsRefusedWithAReason)
{
    kit::TempDir folder;
    const std::string text = folder.File("text.so");
    std::ofstream(text) << "not a library";
    // a real library, loaded already, without the entry point
    Dl_info libc{};
    ASSERT_NE(::dladdr(reinterpret_cast<void *>(&::getpid), &libc), 0);
    const std::string libcPath = std::filesystem::canonical(libc.dli_fname).string();
    struct TCase
    {
        std::string Path;
        std::string Says;
    } cases[] = {
        {folder.File("missing.so"), "missing.so"},
        {text, "text.so"},
        {libcPath, "is not this program's browser engine"},
        // a bare name would be looked for along the library search path
        {"libz.so.1", "full path"},
        {"", "full path"},
    };
    for (const TCase &c : cases) {
        std::string error;
        EXPECT_EQ(web::OpenWebEngine(c.Path, error), nullptr) << c.Path;
        EXPECT_NE(error.find(c.Says), std::string::npos) << c.Path << ": " << error;
    }
}

// An engine that has work when its descriptor is readable.
int EngineReady = -1;
int EngineRuns = 0;

int EnginePrepare(std::vector<pollfd> &Fds)
{
    Fds.push_back(pollfd{EngineReady, POLLIN, 0});
    return -1;
}

bool EngineProcess(int)
{
    uint64_t count = 0;
    if (read(EngineReady, &count, sizeof count) != 8)
        return false;
    ++EngineRuns;
    return true;
}

// The program serves the engine from its message wait: a thread with no
// timers sleeps until the engine's descriptor has something, once, and the
// engine's work then runs from the message loop.
TEST(WebEngineTest, TheEngineIsServedFromTheMessageWait)
{
    EngineReady = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(EngineReady, 0);
    web::TWebEngineApi api;
    api.PrepareWait = &EnginePrepare;
    api.ProcessEvents = &EngineProcess;
    std::atomic<bool> waiting{false}, done{false}, gaveUp{false};
    std::atomic<win::DWORD> id{0};
    uint64_t wakeups = 0;
    std::thread ui([&] {
        id = win::GetCurrentThreadId();
        web::ServeEngineFromMessageWait(&api);
        win::MSG m;
        win::PeekMessageA(&m, nullptr, 0, 0, win::PM_NOREMOVE);
        waiting = true;
        const uint64_t before = win::GetThreadWakeups();
        while (!EngineRuns && !gaveUp)
            if (!win::PeekMessageA(&m, nullptr, 0, 0, win::PM_REMOVE))
                win::WaitMessage();
        wakeups = win::GetThreadWakeups() - before;
        web::ServeEngineFromMessageWait(nullptr);
        done = true;
    });
    ASSERT_TRUE(kit::WaitUntil([&] { return waiting.load(); }));
    const uint64_t one = 1;
    EXPECT_EQ(write(EngineReady, &one, sizeof one), 8);
    if (!kit::WaitUntil([&] { return done.load(); })) {
        gaveUp = true;
        win::WakeThread(id);
    }
    ui.join();
    close(EngineReady);
    EXPECT_EQ(EngineRuns, 1);
    EXPECT_LE(wakeups, 1u);
}

TEST(WebEngineTest, TheModuleIsLookedForBesideTheProgram)
{
    const std::string path = web::WebEngineModulePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(std::filesystem::path(path), self.parent_path() / web::WebEngineModuleName);
}

} // namespace
