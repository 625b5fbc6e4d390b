// The XML library comes into the process with the first reply of the
// exchange service, not with the program.
#include <gtest/gtest.h>

#include <string>

#include "KestrelWS.h"
#include "LibraryLoad.h"

namespace {

// The first reply read; what went wrong, empty when it reads as sent.
std::string ReadFirstReply()
{
    const std::string reply =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<GetRateInfoResponse xmlns=\"http://tempuri.org/\"><GetRateInfoResult>10</GetRateInfoResult>"
        "</GetRateInfoResponse></soap:Body></soap:Envelope>";
    vcl::WideString result;
    std::string error;
    if (!KestrelWSSoap::ParseReply(reply, "GetRateInfo", result, error))
        return error;
    return result == vcl::WideString(u"10") ? std::string() : std::string("the reply's result is not 10");
}

} // namespace

TEST(XmlLibrary, LoadedWithTheFirstReply)
{
    // a fresh process of this program, which has read no reply yet
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(kit::ExitLoadedByFirstUse("libxml2", ReadFirstReply), testing::ExitedWithCode(0), "");
}
