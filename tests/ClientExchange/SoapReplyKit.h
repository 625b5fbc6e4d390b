// The exchange service's answers as the tests' servers write them.
#pragma once

#include <string>

namespace exchangetest {

// The namespace the exchange service's messages live in.
constexpr char Ns[] = "http://tempuri.org/";

// A SOAP answer to Method whose result element holds ResultXml as it stands.
inline std::string SoapReply(const std::string &Method, const std::string &ResultXml)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><" +
           Method + "Response xmlns=\"" + Ns + "\"><" + Method + "Result>" + ResultXml + "</" + Method +
           "Result></" + Method + "Response></soap:Body></soap:Envelope>";
}

} // namespace exchangetest
