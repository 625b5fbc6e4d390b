// The exchange web service's client: three fixed operations, each taking one
// text (EncodeStr) and answering one text, over SOAP 1.1 in document style.
//
// A call is one POST of the envelope to the service address, with
// "Content-Type: text/xml; charset=utf-8" and the SOAPAction header (the
// service's namespace followed by the operation's name). No service
// description is fetched: the operations are known. The answer is read with
// libxml2 with network access off, no entity substitution and no DTD, after
// refusing any document type declaration, and only an answer in UTF-8 (as
// the messages are declared) of up to MaxSoapReplyBytes holding no more
// elements and attributes than the caps below.
// A Fault answer, a transport failure or an answer of another shape is a
// failed call; nothing here throws, so worker threads call it directly.
//
// The texts of the service's messages are name=value lists under the web
// parameter codec; the request builders below refuse values that would
// change which pairs the service reads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "vcl/WideText.h"
#include "web/WebHttp.h"

// Largest answer read, in bytes. The service's answers are a few hundred
// bytes; the cap leaves room for a framework's own envelope.
constexpr int64_t MaxSoapReplyBytes = 16 * 1024;
// Most elements an answer may hold, and most attributes (namespace
// declarations included) in one element and in the whole answer. An answer
// has about ten elements and a handful of declarations; the caps keep the
// parser's work linear in the answer's size.
constexpr int MaxSoapReplyElements = 64;
constexpr int MaxSoapElementAttributes = 16;
constexpr int MaxSoapReplyAttributes = 64;
// Connect and receive time-out of a call.
constexpr int SoapTimeoutMs = 10000;
// Longest a whole call may take, however the answer trickles in.
constexpr int SoapDeadlineMs = 20000;

// The service's XML namespace (a build setting, GH_EXCHANGE_NAMESPACE).
std::string ExchangeNamespace();

class KestrelWSSoap
{
public:
    KestrelWSSoap(std::string Address, std::string Namespace, web::THttpOptions Options);
    KestrelWSSoap(const KestrelWSSoap &) = delete;
    KestrelWSSoap &operator=(const KestrelWSSoap &) = delete;

    // The operations. False on any failure (LastError() says why, in ASCII);
    // Result is then empty.
    bool GetTradeInfo(const vcl::WideString &EncodeStr, vcl::WideString &Result);
    bool GetRandomStr(const vcl::WideString &EncodeStr, vcl::WideString &Result);
    bool GetRateInfo(const vcl::WideString &EncodeStr, vcl::WideString &Result);

    // Ends a running call (it fails as cancelled), and every later one.
    // Any thread may call it.
    void Abort();
    std::string LastError() const;

    // The request body of Method (UTF-8 XML).
    static std::string Envelope(std::string_view Namespace, std::string_view Method,
                                std::u16string_view EncodeStr);
    // The text of the first element inside <Method>Response> of a reply,
    // or false with Error set (a Fault gives "fault: " and its fault string).
    static bool ParseReply(std::string_view Xml, std::string_view Method, vcl::WideString &Result,
                           std::string &Error);
    // False (with Error) for an answer with more elements or attributes
    // than the caps allow; one pass over the text, before any parse.
    static bool CheckReplyShape(std::string_view Xml, std::string &Error);

private:
    bool Call(std::string_view Method, const vcl::WideString &EncodeStr, vcl::WideString &Result);

    const std::string FAddress;
    const std::string FNamespace;
    web::THttpConnection FConnection;
    mutable std::mutex FErrorLock;
    std::string FLastError;
};

// The client for the address of URL key "ExchangeBean" (a "?WSDL" that the
// address may end with is dropped: no description is read), with the
// service's namespace and the call time-outs. Null when there is no address.
std::unique_ptr<KestrelWSSoap> GetKestrelWSSoap();

// ------------------------------------------------------ message texts

// True when Value can stand as a value of a name=value list: no ",", no "="
// and no control character.
bool IsExchangeParamSafe(std::string_view Value);

// The request texts (GBK), or empty text when a value is refused (see
// IsExchangeParamSafe; an amount outside 1 .. INT32_MAX).
std::string RandomStrRequest(int32_t LoginId, const std::string &UserName);
std::string RateInfoRequest(int32_t LoginId, const std::string &RandomStr);
std::string TradeInfoRequest(int32_t LoginId, const std::string &RandomStr, int64_t Amount);

// The request text under the web parameter codec, and a reply back to its
// parameter text (GBK; empty for a reply that is not a valid code).
vcl::WideString EncodeExchangeText(const std::string &Text);
std::string DecodeExchangeText(const vcl::WideString &Reply);
