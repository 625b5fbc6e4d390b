// The HTTP library comes into the process with the first request, not with
// the program: starting the program does not wait for it and the many
// libraries it brings.
#include <gtest/gtest.h>

#include <string>

#include "LibraryLoad.h"
#include "web/WebHttp.h"

namespace {

// The first request, to where nothing listens: refused at once, after the
// library loaded. What went wrong otherwise, empty when nothing.
std::string MakeFirstRequest()
{
    web::THttpOptions options;
    options.ConnectTimeoutMs = 20000;
    web::THttpConnection connection(options);
    const web::THttpResult result = connection.Open("http://127.0.0.1:1/");
    if (result != web::THttpResult::CannotConnect || !web::HttpLibraryError().empty())
        return std::string(web::HttpResultText(result)) + "; " + web::HttpLibraryError();
    return {};
}

} // namespace

TEST(HttpLibrary, LoadedWithTheFirstRequest)
{
    // a fresh process of this program, which has made no request yet
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(kit::ExitLoadedByFirstUse("libcurl", MakeFirstRequest), testing::ExitedWithCode(0), "");
}
