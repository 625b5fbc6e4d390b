// The program's browser engine module: loading it, and refusing what is not
// one. The module resolves platform routines against the program that loads
// it, so this test program exports them as the client does.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestUtil.h"
#include "web/WebEngine.h"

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

TEST(WebEngineTest, TheModuleIsLookedForBesideTheProgram)
{
    const std::string path = web::WebEngineModulePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(std::filesystem::path(path), self.parent_path() / web::WebEngineModuleName);
}

} // namespace
