// The HTTP library comes into the process with the first request, not with
// the program: starting the program does not wait for it and the many
// libraries it brings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "web/WebHttp.h"

namespace {

bool Mapped(const std::string &Library)
{
    std::stringstream maps;
    maps << std::ifstream("/proc/self/maps").rdbuf();
    return maps.str().find("/" + Library) != std::string::npos;
}

} // namespace

TEST(HttpLibrary, LoadedWithTheFirstRequest)
{
    // a fresh process of this program, which has made no request yet
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (Mapped("libcurl")) {
                std::fputs("loaded before any request\n", stderr);
                std::_Exit(2);
            }
            web::THttpOptions options;
            options.ConnectTimeoutMs = 20000;
            web::THttpConnection connection(options);
            // nothing listens there: refused at once, after the library loaded
            const web::THttpResult result = connection.Open("http://127.0.0.1:1/");
            if (result != web::THttpResult::CannotConnect || !web::HttpLibraryError().empty()) {
                std::fprintf(stderr, "%s; %s\n", web::HttpResultText(result), web::HttpLibraryError().c_str());
                std::_Exit(3);
            }
            std::_Exit(Mapped("libcurl") ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
}
