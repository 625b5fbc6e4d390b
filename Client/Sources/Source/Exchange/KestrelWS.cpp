/*
 * Turns each operation of the exchange service into one SOAP POST and its reply back into a text.
 * The three public operations share Call, which builds the envelope, posts it and hands the reply
 * to ParseReply; that runs cheap checks on the raw bytes before libxml2 sees them, then walks the
 * tree. The builders at the end make the request texts, which go through EncodeExchangeText before
 * a call, while DecodeExchangeText undoes the codec on the result. The connection and the last
 * error are the client's only changing state.
 */
#include "KestrelWS.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>

#include "ClientUtils.h"
#include "ZuWebEnDeCode.h"
#include "vcl/SysUtils.h"
#include "win/WinLibrary.h"

#ifndef GH_EXCHANGE_NAMESPACE
#define GH_EXCHANGE_NAMESPACE "http://tempuri.org/"
#endif

namespace {

constexpr char SoapEnvelopeNs[] = "http://schemas.xmlsoap.org/soap/envelope/";

// Text for an XML element's content or attribute value.
std::string XmlEscape(std::string_view Text)
{
    std::string out;
    out.reserve(Text.size());
    for (char c : Text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // Envelope puts the namespace between double quotes, so a quote inside it has to be
        // escaped; an apostrophe can stay as it is there.
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// libxml2 keeps the prefix apart from the name, so Body matches whatever prefix the service
// picked; InNamespace tells whose Body it is. Null is allowed here but not in InNamespace, hence
// this test stands first in each condition that uses both.
bool IsNamed(const xmlNode *Node, std::string_view Name)
{
    return Node && Node->type == XML_ELEMENT_NODE && Node->name &&
           std::string_view(reinterpret_cast<const char *>(Node->name)) == Name;
}

bool InNamespace(const xmlNode *Node, std::string_view Ns)
{
    return Node->ns && Node->ns->href && std::string_view(reinterpret_cast<const char *>(Node->ns->href)) == Ns;
}

// White space between tags comes as text nodes, which are passed over. A null node gives null, so
// a missing Body ends in the same error as an empty one.
const xmlNode *FirstElement(const xmlNode *Node)
{
    for (const xmlNode *c = Node ? Node->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

// The text of an element holding only text (and CDATA): false for one with
// child elements or entity references, which no answer of the service has.
bool PlainText(const xmlNode *Node, std::string &Text)
{
    // Pieces on both sides of a comment are joined, and an element without content gives true with
    // an empty text. After false, Text may hold the part read so far, so it must not be used.
    Text.clear();
    for (const xmlNode *c = Node->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            if (c->content)
                Text += reinterpret_cast<const char *>(c->content);
        } else if (c->type != XML_COMMENT_NODE) {
            return false;
        }
    }
    return true;
}

// The routines of libxml2 the replies are read with. The library is loaded
// with the first reply: only the exchange needs it, and the program's start
// would otherwise wait for it and its dependencies.
struct TXml : win::TRoutineTable
{
    win::TRoutine<decltype(&xmlReadMemory)> ReadMemory{*this, "xmlReadMemory"};
    win::TRoutine<decltype(&xmlDocGetRootElement)> DocGetRootElement{*this, "xmlDocGetRootElement"};
    win::TRoutine<decltype(&xmlFreeDoc)> FreeDoc{*this, "xmlFreeDoc"};
};

win::TLazyLibrary<TXml> &XmlLibrary()
{
    // A static local is built once even when several workers get here together, and not before the
    // first reply needs it.
    static win::TLazyLibrary<TXml> library(GH_LIBXML_SONAME);
    return library;
}

// The free routine comes from the loaded library, so the deleter carries the table. unique_ptr
// does not call it for a null document.
struct TDocFree
{
    const TXml *Api = nullptr;
    void operator()(xmlDoc *Doc) const { Api->FreeDoc(Doc); }
};

// Whether a reply is UTF-8 text as the parser will read it: no NUL byte (text
// in UTF-16 or UTF-32 has them), no UTF-16 byte order mark, no start that the
// parser takes for EBCDIC ("<?xm" in it), and an encoding declaration, when
// there is one, naming UTF-8. A reply in another encoding would be read by
// the parser in units the byte-wise checks before it do not see.
bool IsUtf8Reply(std::string_view Xml)
{
    if (Xml.find('\0') != std::string_view::npos || Xml.starts_with("\xFE\xFF") || Xml.starts_with("\xFF\xFE") ||
        Xml.starts_with("\x4C\x6F\xA7\x94"))
        return false;
    // The UTF-8 byte order mark goes first, or the declaration behind it would not be found at the
    // start.
    if (Xml.starts_with("\xEF\xBB\xBF"))
        Xml.remove_prefix(3);
    // XML without a declaration, or with one that names no encoding, is UTF-8 by default once the
    // other byte order marks are ruled out.
    if (!Xml.starts_with("<?xml"))
        return true;
    const std::string_view declaration = Xml.substr(0, Xml.find("?>"));
    const size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return true;
    // The 8 is the length of the word "encoding". White space may stand on either side of the
    // equals sign, and the value ends at the same kind of quote that opened it: encoding = 'UTF-8'
    // passes as SameText ignores case, gb2312 does not.
    size_t i = declaration.find_first_not_of(" \t\r\n", at + 8);
    if (i == std::string_view::npos || declaration[i] != '=')
        return false;
    i = declaration.find_first_not_of(" \t\r\n", i + 1);
    if (i == std::string_view::npos || (declaration[i] != '"' && declaration[i] != '\''))
        return false;
    const size_t end = declaration.find(declaration[i], i + 1);
    return end != std::string_view::npos && vcl::SameText(declaration.substr(i + 1, end - i - 1), "utf-8");
}
} // namespace

std::string ExchangeNamespace()
{
    return GH_EXCHANGE_NAMESPACE;
}

KestrelWSSoap::KestrelWSSoap(std::string Address, std::string Namespace, web::THttpOptions Options)
    : FAddress(std::move(Address)), FNamespace(std::move(Namespace)), FConnection(std::move(Options))
{
}

bool KestrelWSSoap::GetTradeInfo(const vcl::WideString &EncodeStr, vcl::WideString &Result)
{
    return Call("GetTradeInfo", EncodeStr, Result);
}

bool KestrelWSSoap::GetRandomStr(const vcl::WideString &EncodeStr, vcl::WideString &Result)
{
    return Call("GetRandomStr", EncodeStr, Result);
}

bool KestrelWSSoap::GetRateInfo(const vcl::WideString &EncodeStr, vcl::WideString &Result)
{
    return Call("GetRateInfo", EncodeStr, Result);
}

void KestrelWSSoap::Abort()
{
    FConnection.Abort();
}

std::string KestrelWSSoap::LastError() const
{
    // The string is copied under the lock, as a worker may be storing a new error at the same
    // time.
    std::lock_guard lock(FErrorLock);
    return FLastError;
}

// The namespace and the text are escaped but Method goes in as it is, so it must be a plain XML
// name; the operations pass literals. The default namespace set on the operation's element also
// covers EncodeStr inside it.
std::string KestrelWSSoap::Envelope(std::string_view Namespace, std::string_view Method,
                                    std::u16string_view EncodeStr)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    out += "<soap:Envelope xmlns:soap=\"";
    out += SoapEnvelopeNs;
    out += "\"><soap:Body><";
    out += Method;
    out += " xmlns=\"" + XmlEscape(Namespace) + "\"><EncodeStr>";
    out += XmlEscape(vcl::WideToUtf8(EncodeStr));
    out += "</EncodeStr></";
    out += Method;
    out += "></soap:Body></soap:Envelope>";
    return out;
}

bool KestrelWSSoap::ParseReply(std::string_view Xml, std::string_view Method, vcl::WideString &Result,
                               std::string &Error)
{
    Result.clear();
    // Tested before any scan, this cap also bounds the work of the checks below and keeps the size
    // within the int that the parser takes.
    if (static_cast<int64_t>(Xml.size()) > MaxSoapReplyBytes) {
        Error = "reply too large";
        return false;
    }
    if (!IsUtf8Reply(Xml)) {
        Error = "reply is not UTF-8";
        return false;
    }
    // A document type declaration is where entity definitions live; no
    // answer of the service needs one.
    if (Xml.find("<!DOCTYPE") != std::string_view::npos || Xml.find("<!ENTITY") != std::string_view::npos) {
        Error = "reply declares a document type";
        return false;
    }
    // Runs after the encoding check because it compares single bytes, and before the parse because
    // its purpose is to limit the parser's work.
    if (!CheckReplyShape(Xml, Error))
        return false;
    const TXml *xml = XmlLibrary().Routines();
    if (!xml) {
        Error = "the XML library cannot be loaded: " + XmlLibrary().Error();
        return false;
    }
    // XML_PARSE_NOENT and the DTD options are left out on purpose of the checks below: entity
    // references stay nodes of their own, which PlainText refuses. NOCDATA turns CDATA sections
    // into ordinary text, and the two NO-message options keep libxml2 from printing.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    // The document owns every node used below, so node pointers are good only inside this
    // function; the result is copied out as a string.
    std::unique_ptr<xmlDoc, TDocFree> doc(
        xml->ReadMemory(Xml.data(), static_cast<int>(Xml.size()), "reply.xml", nullptr, options), TDocFree{xml});
    if (!doc) {
        Error = "reply is not well-formed XML";
        return false;
    }
    // Repeats the document type check on what the parser really found, besides the search in the
    // raw text.
    if (doc->intSubset || doc->extSubset) {
        Error = "reply declares a document type";
        return false;
    }
    const xmlNode *envelope = xml->DocGetRootElement(doc.get());
    if (!IsNamed(envelope, "Envelope") || !InNamespace(envelope, SoapEnvelopeNs)) {
        Error = "reply is no SOAP envelope";
        return false;
    }
    const xmlNode *body = nullptr;
    for (const xmlNode *c = envelope->children; c; c = c->next)
        if (IsNamed(c, "Body") && InNamespace(c, SoapEnvelopeNs))
            body = c;
    const xmlNode *answer = FirstElement(body);
    if (!answer) {
        Error = "reply has no body";
        return false;
    }
    // A fault has to be recognised before the name test below, which would report it only as a
    // wrong response. SOAP 1.1 leaves faultstring without a namespace, so its name alone is
    // compared.
    if (IsNamed(answer, "Fault") && InNamespace(answer, SoapEnvelopeNs)) {
        std::string text;
        for (const xmlNode *c = answer->children; c; c = c->next)
            if (IsNamed(c, "faultstring") && PlainText(c, text))
                break;
        Error = "fault: " + text.substr(0, 200);
        return false;
    }
    // For GetRandomStr the element must be called GetRandomStrResponse.
    if (!IsNamed(answer, std::string(Method) + "Response")) {
        Error = "reply is not the operation's response";
        return false;
    }
    // The result element is taken by position, whatever its name. An empty one is a successful
    // call with an empty Result, so callers need the return value to tell it from a failure.
    const xmlNode *value = FirstElement(answer);
    std::string text;
    if (!value || !PlainText(value, text)) {
        Error = "reply's result is not a text";
        return false;
    }
    Result = vcl::Utf8ToWide(text);
    return true;
}

bool KestrelWSSoap::CheckReplyShape(std::string_view Xml, std::string &Error)
{
    // Counts start tags and the "=" inside them (outside quoted values):
    // every attribute has one, so the count is never below the parser's.
    // Comments, CDATA sections, processing instructions and end tags are
    // stepped over whole. A text the parser will refuse anyway may be
    // counted loosely; it is refused either way.
    int elements = 0;
    int attributes = 0;
    const size_t n = Xml.size();
    size_t i = 0;
    // Without a closing mark the position jumps to the end and the scan stops; the parser then
    // refuses the unfinished text.
    auto skipPast = [&](std::string_view End) {
        const size_t at = Xml.find(End, i);
        i = at == std::string_view::npos ? n : at + End.size();
    };
    while (i < n) {
        if (Xml[i] != '<') {
            ++i;
            continue;
        }
        const std::string_view rest = Xml.substr(i);
        // The longer openings are tested before the plain "<!", since a comment or CDATA section
        // may contain ">" and would otherwise end too early. Stepping over the opening first keeps
        // its own dashes from serving as part of the closing mark.
        if (rest.starts_with("<!--")) {
            i += 4;
            skipPast("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i += 9;
            skipPast("]]>");
        } else if (rest.starts_with("<?")) {
            i += 2;
            skipPast("?>");
        } else if (rest.starts_with("</") || rest.starts_with("<!")) {
            i += 2;
            skipPast(">");
        } else {
            if (++elements > MaxSoapReplyElements) {
                Error = "reply has too many elements";
                return false;
            }
            int own = 0;
            char quote = 0;
            // Quoted values are passed over, so a="x>y=z" counts one attribute and does not end
            // the tag.
            for (++i; i < n; ++i) {
                const char c = Xml[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    // Sixteen attributes in one element pass and the seventeenth fails; four
                    // elements with sixteen each reach the total of 64, and one more anywhere
                    // fails.
                    if (++own > MaxSoapElementAttributes || ++attributes > MaxSoapReplyAttributes) {
                        Error = "reply has too many attributes";
                        return false;
                    }
                } else if (c == '>') {
                    ++i;
                    break;
                }
            }
        }
    }
    return true;
}

bool KestrelWSSoap::Call(std::string_view Method, const vcl::WideString &EncodeStr, vcl::WideString &Result)
{
    Result.clear();
    std::string error;
    web::THttpPost post;
    post.ContentType = "text/xml; charset=utf-8";
    // Nothing is put between the two parts, so the namespace has to bring its own closing slash.
    post.HeaderLines.push_back("SOAPAction: \"" + FNamespace + std::string(Method) + "\"");
    post.Body = Envelope(FNamespace, Method, EncodeStr);
    std::string reply;
    const web::THttpResult r = web::HttpPostText(FConnection, FAddress, std::move(post), reply);
    bool ok = false;
    if (r != web::THttpResult::Ok) {
        error = web::HttpResultText(r);
        // SOAP 1.1 sends faults with status 500, so that status is marked in the error. The reply
        // is not parsed on this path.
        if (r == web::THttpResult::HttpStatus && FConnection.Status() == 500)
            error += " (500)";
    } else {
        ok = ParseReply(reply, Method, Result, error);
    }
    // The lock is taken only to store the outcome, never during the POST, so LastError does not
    // wait for the network. A success clears the earlier error.
    std::lock_guard lock(FErrorLock);
    FLastError = ok ? std::string() : std::string(Method) + ": " + error;
    return ok;
}

std::unique_ptr<KestrelWSSoap> GetKestrelWSSoap()
{
    std::string address = GetUrl("ExchangeBean");
    const size_t q = address.find('?');
    // Only a query that is exactly ?WSDL, in any case, is cut off; ?wsdl&x=1 stays. The emptiness
    // test comes after the cut, so an address of nothing but ?WSDL also gives null.
    if (q != std::string::npos && vcl::SameText(address.substr(q), "?WSDL"))
        address.erase(q);
    if (address.empty())
        return nullptr;
    web::THttpOptions options = HttpTextOptions();
    options.ConnectTimeoutMs = SoapTimeoutMs;
    options.ReceiveTimeoutMs = SoapTimeoutMs;
    options.TotalTimeoutMs = SoapDeadlineMs;
    options.MaxBytes = MaxSoapReplyBytes;
    // With no redirect allowed, an answer cannot send the request on to another address.
    options.MaxRedirects = 0;
    return std::make_unique<KestrelWSSoap>(address, ExchangeNamespace(), std::move(options));
}

// ------------------------------------------------------ message texts

bool IsExchangeParamSafe(std::string_view Value)
{
    // The bytes are taken as unsigned, or GBK bytes from 0x80 up could turn negative and count as
    // control characters. The second byte of a GBK character starts at 0x40 and is never 0x7F, so
    // no valid character is refused by accident. An empty value passes; builders that need one
    // test for it.
    for (unsigned char c : Value)
        if (c == ',' || c == '=' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// Login 7 and user Tom give "LoginID=7,UserName=Tom". An empty return means refused, so callers
// must test for it before sending.
std::string RandomStrRequest(int32_t LoginId, const std::string &UserName)
{
    if (!IsExchangeParamSafe(UserName))
        return {};
    return "LoginID=" + std::to_string(LoginId) + ",UserName=" + UserName;
}

std::string RateInfoRequest(int32_t LoginId, const std::string &RandomStr)
{
    if (RandomStr.empty() || !IsExchangeParamSafe(RandomStr))
        return {};
    return "LoginID=" + std::to_string(LoginId) + ",RandomStr=" + RandomStr;
}

// Login 7, RandomStr abc and amount 100 give "LoginID=7,RandomStr=abc,Amount=100"; an amount of 0
// or 2147483648 gives an empty text.
std::string TradeInfoRequest(int32_t LoginId, const std::string &RandomStr, int64_t Amount)
{
    // The service reads a 32-bit amount: a larger one is refused here, not
    // cut short.
    if (RandomStr.empty() || !IsExchangeParamSafe(RandomStr) || Amount <= 0 || Amount > INT32_MAX)
        return {};
    return "LoginID=" + std::to_string(LoginId) + ",RandomStr=" + RandomStr + ",Amount=" + std::to_string(Amount);
}

vcl::WideString EncodeExchangeText(const std::string &Text)
{
    // The codec works on wide text, so the GBK bytes are widened first; DecodeExchangeText takes
    // the two steps in reverse.
    return zu::WebParamEncodeWide(vcl::GbkToWide(Text));
}

std::string DecodeExchangeText(const vcl::WideString &Reply)
{
    return vcl::WideToGbk(zu::WebParamDecodeWide(Reply));
}
