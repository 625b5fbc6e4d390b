// The XML library comes into the process with the first reply of the
// exchange service, not with the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "KestrelWS.h"

namespace {

bool Mapped(const std::string &Library)
{
    std::stringstream maps;
    maps << std::ifstream("/proc/self/maps").rdbuf();
    return maps.str().find("/" + Library) != std::string::npos;
}

} // namespace

TEST(XmlLibrary, LoadedWithTheFirstReply)
{
    // a fresh process of this program, which has read no reply yet
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (Mapped("libxml2")) {
                std::fputs("loaded before any reply\n", stderr);
                std::_Exit(2);
            }
            const std::string reply =
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                "<GetRateInfoResponse xmlns=\"http://tempuri.org/\"><GetRateInfoResult>10</GetRateInfoResult>"
                "</GetRateInfoResponse></soap:Body></soap:Envelope>";
            vcl::WideString result;
            std::string error;
            if (!KestrelWSSoap::ParseReply(reply, "GetRateInfo", result, error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                std::_Exit(3);
            }
            std::_Exit(Mapped("libxml2") && result == vcl::WideString(u"10") ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
}
