// The exchange service's client: the requests byte for byte, each operation
// against the local platform server's exchange service, and every kind of
// bad answer (faults, hostile or malformed XML, huge texts, wrong shapes,
// silence) failing the call without harm.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "HttpServer.h"
#include "KestrelWS.h"
#include "SoapReplyKit.h"
#include "PlatformServerExchange.h"
#include "ZuPubUtils.h"
#include "ZuWebEnDeCode.h"

using exchangetest::Ns;
using exchangetest::SoapReply;

namespace {

// The settings the tests share. The byte cap is the one the SOAP client applies to its replies, so
// an oversized body can be refused while it is still being received. Zero redirects means a 3xx
// answer comes back as a failure, which the redirect test depends on. Only the receive time-out
// varies: the silent-service test shortens it and the dripping test stretches it.
web::THttpOptions TestOptions(int ReceiveMs = 5000)
{
    web::THttpOptions o;
    o.ConnectTimeoutMs = 20000;
    o.ReceiveTimeoutMs = ReceiveMs;
    o.MaxBytes = MaxSoapReplyBytes;
    o.MaxRedirects = 0;
    return o;
}

// Two accounts whose balances the tests count with. 10001 has beans to spare, so a trade of 7
// coins must take it from 12000 to 12700 and a claim must be refused. 10009 supplies a token that
// belongs to somebody else, and the claim test first sets its beans to 0.
std::vector<kit::TDemoAccount> Accounts()
{
    kit::TDemoAccount a;
    a.UserId = 10001;
    a.LoginName = "demo";
    a.GameBeans = 12000;
    kit::TDemoAccount b;
    b.UserId = 10009;
    b.LoginName = "poor";
    b.GameBeans = 300;
    return {a, b};
}

// One operation through the client: the reply's parameter text, or "" when
// the call failed.
std::string Call(KestrelWSSoap &Soap, const std::string &Method, const std::string &Text)
{
    vcl::WideString out;
    // The parameter text travels encoded and the reply is decoded the same way, so callers compare
    // plain pairs. A Method other than the first two names falls through to GetTradeInfo. Callers
    // read the returned text with a default of -1, so a failed call, which gives "", cannot pass
    // for ErrCode 0.
    const vcl::WideString in = EncodeExchangeText(Text);
    bool ok = false;
    if (Method == "GetRandomStr")
        ok = Soap.GetRandomStr(in, out);
    else if (Method == "GetRateInfo")
        ok = Soap.GetRateInfo(in, out);
    else
        ok = Soap.GetTradeInfo(in, out);
    return ok ? DecodeExchangeText(out) : std::string();
}

TEST(KestrelWS, RequestTextsAreBuiltAsTheServiceReadsThem)
{
    // An empty Expected means the builder refused the values. A comma, an equals sign or a line
    // break in a value is refused because the text is a list of Name=Value pairs: the name
    // "demo,UserName=boss" would otherwise yield two UserName pairs. An empty user name is still
    // accepted, while an empty RandomStr is not. Amounts run from 1 to INT32_MAX: 2147483647 is
    // written out, and 0, -1 and 2147483648 are refused. The int64_t cast stands before the + 1 so
    // that the sum does not overflow int.
    struct Case
    {
        std::string Built;
        std::string Expected;
    } cases[] = {
        {RandomStrRequest(10001, "demo"), "LoginID=10001,UserName=demo"},
        {RandomStrRequest(-5, "张三"), "LoginID=-5,UserName=张三"},
        {RandomStrRequest(10001, ""), "LoginID=10001,UserName="},
        {RateInfoRequest(10001, "AB12"), "LoginID=10001,RandomStr=AB12"},
        {TradeInfoRequest(10001, "AB12", 2), "LoginID=10001,RandomStr=AB12,Amount=2"},
        {TradeInfoRequest(10001, "AB12", INT32_MAX), "LoginID=10001,RandomStr=AB12,Amount=2147483647"},
        // refused: a value that would add or change pairs, an amount the
        // service cannot read
        {RandomStrRequest(10001, "demo,UserName=boss"), ""},
        {RandomStrRequest(10001, "a=b"), ""},
        {RandomStrRequest(10001, "line\nbreak"), ""},
        {RateInfoRequest(10001, "x,Amount=1"), ""},
        {RateInfoRequest(10001, ""), ""},
        {TradeInfoRequest(10001, "AB12", int64_t(INT32_MAX) + 1), ""},
        {TradeInfoRequest(10001, "AB12", INT64_MAX), ""},
        {TradeInfoRequest(10001, "AB12", 0), ""},
        {TradeInfoRequest(10001, "AB12", -1), ""},
        {TradeInfoRequest(10001, "A=B", 5), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.Built, c.Expected);
}

TEST(KestrelWS, PostsTheEnvelopeWithItsHeadersByteForByte)
{
    kit::THttpServer server;
    kit::THttpAnswer a;
    a.ContentType = "text/xml; charset=utf-8";
    // The same answer serves all three operations although it is a GetRandomStr response. The
    // other two calls therefore fail on the reply, which does not matter here because the test
    // looks at what was sent and ignores the calls' results.
    a.Body = SoapReply("GetRandomStr", "x");
    server.Answer("/ws", a);
    KestrelWSSoap soap(server.Url("/ws"), Ns, TestOptions());
    // Hex digits only, so the text needs no XML escaping and must appear in the body exactly as
    // given.
    const std::string code = "0A1B2C3D";
    struct Case
    {
        const char *Method;
        // A pointer to the member function lets one loop drive all three operations, which share a
        // signature, and compare each with its own method name.
        bool (KestrelWSSoap::*Fn)(const vcl::WideString &, vcl::WideString &);
    } cases[] = {
        {"GetTradeInfo", &KestrelWSSoap::GetTradeInfo},
        {"GetRandomStr", &KestrelWSSoap::GetRandomStr},
        {"GetRateInfo", &KestrelWSSoap::GetRateInfo},
    };
    for (const Case &c : cases) {
        vcl::WideString out;
        (soap.*c.Fn)(vcl::GbkToWide(code), out);
        // The calls run one after another, so the newest log entry is the request of this round.
        const kit::THttpRequest req = server.Log().back();
        EXPECT_EQ(req.Method, "POST");
        EXPECT_EQ(req.Target, "/ws");
        EXPECT_EQ(req.Header("Content-Type"), "text/xml; charset=utf-8");
        // The action is the namespace followed directly by the method name, and the double quotes
        // are part of the header's value.
        EXPECT_EQ(req.Header("SOAPAction"), std::string("\"http://tempuri.org/") + c.Method + "\"");
        EXPECT_EQ(req.Body, std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                        "<soap:Body><") +
                                c.Method + " xmlns=\"http://tempuri.org/\"><EncodeStr>0A1B2C3D</EncodeStr></" +
                                c.Method + "></soap:Body></soap:Envelope>");
    }
    // Only the GetRandomStr answer fits its call.
    EXPECT_EQ(server.Count("/ws"), 3);
}

// One account's whole exchange in the order the service demands: a token, the rate, a refused
// trade, a good trade, then attempts with tokens that no longer or never fitted. Later steps reuse
// the token of the first, so their order matters.
TEST(KestrelWS, EachOperationAgainstTheLocalService)
{
    kit::TExchangeService service(Accounts(), Ns);
    std::string error;
    ASSERT_TRUE(service.Start(0, error)) << error;
    // Start values that no trade of this test can report, so the checks further down fail if the
    // callback never ran.
    uint32_t toldUser = 0;
    int64_t toldGold = -1, toldBeans = -1;
    // Captures the locals by reference, so they have to be alive whenever the service reports a
    // trade.
    service.SetOnTrade([&](uint32_t U, int64_t G, int64_t B) {
        toldUser = U;
        toldGold = G;
        toldBeans = B;
    });
    // Built after Start has succeeded, since the address is asked from the running service.
    KestrelWSSoap soap(service.Url(kit::ExchangePath), Ns, TestOptions());

    const std::string token = Call(soap, "GetRandomStr", RandomStrRequest(10001, "demo"));
    ASSERT_EQ(zu::GetParamInt(token, "ErrCode", -1), 0) << soap.LastError();
    EXPECT_EQ(zu::GetParamInt(token, "LoginID", -1), 10001);
    const std::string random = zu::GetParamStr(token, "RandomStr", "");
    // Fatal on purpose: every later request carries this token, and RateInfoRequest turns an empty
    // one into an empty text.
    ASSERT_FALSE(random.empty());

    const std::string rate = Call(soap, "GetRateInfo", RateInfoRequest(10001, random));
    EXPECT_EQ(zu::GetParamInt(rate, "ErrCode", -1), 0);
    // The reply repeats the token, and asking for the rate does not use it up: the trades below
    // send the same one.
    EXPECT_EQ(zu::GetParamStr(rate, "RandomStr", ""), random);
    // Base 1 and Exchange 100 mean that one coin buys 100 beans, the rate behind the 700 beans
    // expected for 7 coins.
    EXPECT_EQ(zu::GetParamInt64(rate, "Base", -1), 1);
    EXPECT_EQ(zu::GetParamInt64(rate, "Exchange", -1), 100);
    EXPECT_EQ(zu::GetParamInt64(rate, "SubMinRate", -1), 0);
    EXPECT_EQ(zu::GetParamInt(rate, "SubRate", -1), 0);

    // Too many coins: ErrCode 4, nothing changes.
    const std::string shortOf = Call(soap, "GetTradeInfo", TradeInfoRequest(10001, random, 5000));
    // A refused trade leaves the token valid as well, because the next trade succeeds with it.
    EXPECT_EQ(zu::GetParamInt(shortOf, "ErrCode", -1), 4);
    int64_t gold = 0, beans = 0;
    // The balance is read from the service itself instead of a reply, which shows that the refusal
    // changed nothing on the server's side.
    ASSERT_TRUE(service.Balance(10001, gold, beans));
    EXPECT_EQ(gold, kit::ExchangeStartGold);
    EXPECT_EQ(beans, 12000);

    const std::string trade = Call(soap, "GetTradeInfo", TradeInfoRequest(10001, random, 7));
    EXPECT_EQ(zu::GetParamInt(trade, "ErrCode", -1), 0);
    EXPECT_EQ(zu::GetParamStr(trade, "RandomStr", ""), random);
    // The result is checked twice, in the reply and in what the callback was told. With 7 coins at
    // 100 beans each, the gold falls by 7 and the beans rise from 12000 to 12700.
    EXPECT_EQ(zu::GetParamInt64(trade, "UserGold", -1), kit::ExchangeStartGold - 7);
    EXPECT_EQ(zu::GetParamInt64(trade, "UserBean", -1), 12000 + 700);
    EXPECT_EQ(toldUser, 10001u);
    EXPECT_EQ(toldGold, kit::ExchangeStartGold - 7);
    EXPECT_EQ(toldBeans, 12700);

    // The token is used up; another account's token is no key to this one.
    EXPECT_EQ(zu::GetParamInt(Call(soap, "GetTradeInfo", TradeInfoRequest(10001, random, 1)), "ErrCode", -1), 1);
    // This token is fresh and valid, but for 10009. Sent with LoginID 10001 it gets ErrCode 1, the
    // same answer as a token already spent.
    const std::string other = zu::GetParamStr(Call(soap, "GetRandomStr", RandomStrRequest(10009, "poor")),
                                              "RandomStr", "");
    EXPECT_EQ(zu::GetParamInt(Call(soap, "GetTradeInfo", TradeInfoRequest(10001, other, 1)), "ErrCode", -1), 1);
    // Stopped while the locals that the trade callback writes to are still alive. They are
    // declared after the service and so would be destroyed before it.
    service.Stop();
}

// HandleDraw is called directly, so the service is never started and no HTTP is involved. Its
// answer begins with "1|" when beans were given and is "0|" when not. The refusals cover an
// account that still has beans, a second claim and an unknown user.
TEST(KestrelWS, TheClaimGivesBeansOnceToAnAccountWithout)
{
    kit::TExchangeService service(Accounts(), Ns);
    // Zero beans is what entitles the account to a claim; Accounts() gives it 300.
    service.SetBalance(10009, 10, 0);
    EXPECT_EQ(service.HandleDraw("LoginID=10001"), "0|");
    const std::string first = service.HandleDraw("LoginID=10009");
    EXPECT_EQ(first.substr(0, 2), "1|");
    EXPECT_EQ(service.HandleDraw("LoginID=10009"), "0|");
    EXPECT_EQ(service.HandleDraw("LoginID=77"), "0|");
    int64_t gold = 0, beans = 0;
    ASSERT_TRUE(service.Balance(10009, gold, beans));
    // The balance started at 0, so a total of exactly ClaimBeans shows that the second claim added
    // nothing.
    EXPECT_EQ(beans, kit::ClaimBeans);
}

TEST(KestrelWS, BadAnswersFailTheCall)
{
    // Each entity holds ten of the one before, so &lol3; stands for 1000 copies of "lol", 3000
    // characters from a few hundred bytes. Further levels would multiply that by ten each. The
    // reply has to fail because it carries a document type at all, whatever its entities expand
    // to.
    const std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>" +
        SoapReply("GetRandomStr", "&lol3;");
    // A parser that resolved this entity would put the content of a local file into the result.
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
                                 SoapReply("GetRandomStr", "&x;");
    // ErrorHas is a part of LastError() that tells one kind of failure from another, so a case
    // cannot pass by failing for a different reason. A fault sent with status 500 must name the
    // status, while a 404 whose body is not XML is reported as an error status and not as
    // malformed XML. The huge text is longer than the cap even without its envelope.
    struct Case
    {
        const char *Name;
        std::string Body;
        int Status;
        std::string ErrorHas;
    } cases[] = {
        {"fault", "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
                  "<faultcode>soap:Server</faultcode><faultstring>no such user</faultstring></soap:Fault>"
                  "</soap:Body></soap:Envelope>",
         200, "fault: no such user"},
        {"fault with 500", "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                           "<soap:Fault><faultstring>x</faultstring></soap:Fault></soap:Body></soap:Envelope>",
         500, "(500)"},
        {"entity bomb", bomb, 200, "document type"},
        {"external entity", external, 200, "document type"},
        {"not well-formed", SoapReply("GetRandomStr", "x").substr(0, 120), 200, "well-formed"},
        {"not XML", "ErrCode=0,RandomStr=abc", 200, "well-formed"},
        {"no envelope", "<Envelope><Body><GetRandomStrResponse><R>x</R></GetRandomStrResponse></Body></Envelope>",
         200, "no SOAP envelope"},
        {"another operation's response", SoapReply("GetRateInfo", "x"), 200, "not the operation's response"},
        {"result with an element", SoapReply("GetRandomStr", "<b>x</b>"), 200, "not a text"},
        {"empty body", "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body/>"
                       "</soap:Envelope>",
         200, "no body"},
        {"huge text", SoapReply("GetRandomStr", std::string(size_t(MaxSoapReplyBytes) + 10, 'A')), 200, "too large"},
        {"not found", "gone", 404, "error status"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new server and client for each case, so no answer or error text is left over from the
        // case before.
        kit::THttpServer server;
        kit::THttpAnswer a;
        a.Status = c.Status;
        a.ContentType = "text/xml; charset=utf-8";
        a.Body = c.Body;
        server.Answer("/ws", a);
        KestrelWSSoap soap(server.Url("/ws"), Ns, TestOptions());
        // Filled beforehand to show that a failed call clears its output; otherwise a caller could
        // take an older result for the new one.
        vcl::WideString out = u"stale";
        EXPECT_FALSE(soap.GetRandomStr(u"00", out));
        EXPECT_TRUE(out.empty());
        EXPECT_NE(soap.LastError().find(c.ErrorHas), std::string::npos) << soap.LastError();
    }
}

// Calls the static parser directly, without a server. The first reply checks that XML escapes are
// undone and that the UTF-8 bytes E4 B8 AD become the single character U+4E2D.
TEST(KestrelWS, ParsesEscapedAndNonAsciiResultText)
{
    vcl::WideString out;
    std::string error;
    ASSERT_TRUE(KestrelWSSoap::ParseReply(SoapReply("GetTradeInfo", "a&amp;b &lt;c&gt; \xE4\xB8\xAD"), "GetTradeInfo",
                                          out, error))
        << error;
    EXPECT_EQ(out, u"a&b <c> \u4E2D");
    // The shape a service framework usually writes: prefixes and blanks.
    ASSERT_TRUE(KestrelWSSoap::ParseReply(
        "<?xml version=\"1.0\"?>\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
        " <s:Body>\n  <GetRateInfoResponse xmlns=\"urn:x\">\n   <GetRateInfoResult>R1</GetRateInfoResult>\n"
        "  </GetRateInfoResponse>\n </s:Body>\n</s:Envelope>",
        "GetRateInfo", out, error))
        << error;
    // The same variable held the first reply's text, so the new result replaces it. The parser
    // accepted another envelope prefix, a response in the namespace urn:x and white space between
    // the elements.
    EXPECT_EQ(out, u"R1");
}

// An answer's elements and attributes are counted before it is parsed: a
// parser that compares each attribute with every other one would otherwise
// spend seconds on an answer well under the size cap.
TEST(KestrelWS, AnswersBeyondTheShapeCapsAreRefusedBeforeParsing)
{
    // Writes Count attributes with a leading space, ready to follow a tag name: attrs(2) gives
    // a0="v" a1="v". The running number keeps the names distinct, since a repeated attribute name
    // would make the XML malformed and fail the case for the wrong reason.
    auto attrs = [](int Count, const char *Prefix = "a") {
        std::string out;
        for (int i = 0; i < Count; ++i)
            out += " " + std::string(Prefix) + std::to_string(i) + "=\"v\"";
        return out;
    };
    // SoapReply() holds four elements: the envelope, its body, the response and
    // the result.
    auto withResultAttrs = [](const std::string &Attrs, const std::string &After = "") {
        return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
               "<GetRandomStrResponse xmlns=\"urn:x\"><GetRandomStrResult" +
               Attrs + ">R1</GetRandomStrResult>" + After + "</GetRandomStrResponse></soap:Body></soap:Envelope>";
    };
    // Count empty elements in a row, each with the same Attrs; every one adds one to the element
    // count and its attributes to the total.
    auto empties = [&](int Count, const std::string &Attrs = "") {
        std::string out;
        for (int i = 0; i < Count; ++i)
            out += "<e" + Attrs + "/>";
        return out;
    };
    // Each round wraps what is there already, which gives 100 elements one inside the other. With
    // the four of the envelope that is 104, so depth is refused through the element count.
    std::string nested;
    for (int i = 0; i < 100; ++i)
        nested = "<n>" + nested + "</n>";
    // The cases sit on both sides of each limit. 60 extra elements and the four fixed ones make
    // 64, which is accepted, and 61 make 65, which is not. 16 attributes on the result pass and 17
    // fail. Five elements with 13 each stay under that limit, yet their 65 together are too many,
    // so the total is limited too. Markup inside comments, CDATA, quoted values and plain text
    // must not be counted.
    struct Case
    {
        const char *Name;
        // The two long attribute cases fail at different checks. 100000 attributes take about 1.09
        // million bytes and meet the size cap first. 1500 take 13890 bytes, pass that cap and must
        // be stopped by the attribute count.
        std::string Xml;
        std::string ErrorHas; // "": accepted, the result R1
    } cases[] = {
        // the root's declaration and 15 more: 16 in one element
        {"attributes at the cap", withResultAttrs(attrs(16)), ""},
        {"one attribute too many", withResultAttrs(attrs(17)), "too many attributes"},
        {"attributes spread over elements", withResultAttrs("", empties(5, attrs(13))), "too many attributes"},
        {"elements at the cap", withResultAttrs("", empties(60)), ""},
        {"one element too many", withResultAttrs("", empties(61)), "too many elements"},
        {"deep nesting", withResultAttrs("", nested), "too many elements"},
        {"signs inside a quoted value count once", withResultAttrs(" q=\"=>=\" r='=\"='"), ""},
        {"comments and CDATA are not elements",
         withResultAttrs("", "<!--" + empties(40, attrs(20)) + "--><x><![CDATA[" + empties(40, attrs(20)) +
                                 "]]></x>"),
         ""},
        {"many = in the text", SoapReply("GetRandomStr", "R1" + std::string(3000, '=')), ""},
        {"a hundred thousand attributes", withResultAttrs(attrs(100000)), "too large"},
        {"fifteen hundred attributes under the size cap", withResultAttrs(attrs(1500)), "too many attributes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        vcl::WideString out;
        std::string error;
        const bool ok = KestrelWSSoap::ParseReply(c.Xml, "GetRandomStr", out, error);
        if (c.ErrorHas.empty()) {
            EXPECT_TRUE(ok) << error;
            // Only the start is compared, because one accepted reply has 3000 equals signs after
            // R1.
            EXPECT_EQ(vcl::WideToUtf8(out).substr(0, 2), "R1");
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.ErrorHas), std::string::npos) << error;
        }
    }
}

// The answers are a few hundred bytes: a much longer one is not read whole
// before it is refused.
// The shape check reads bytes as UTF-8 does. A reply in UTF-16 whose first
// start tag holds a character with the byte 0x22 (a quote to a byte-wise
// reader) would hide its elements from the check: a reply that is not UTF-8
// is refused whatever it holds; UTF-8 with or without its mark and
// declaration is read.
TEST(KestrelWS, OnlyUtf8RepliesAreRead)
{
    // Four times the permitted number of elements, so the crafted reply would clearly break the
    // element cap if its tags were counted.
    std::string header;
    for (int i = 0; i < 4 * MaxSoapReplyElements; ++i)
        header += "<x/>";
    // U+3E22, a name character, is the bytes 22 3E in UTF-16LE.
    const std::string crafted = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
                                "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                                "xmlns:q\xE3\xB8\xA2=\"urn:q\"><soap:Header>" +
                                header +
                                "</soap:Header><soap:Body><GetRandomStrResponse xmlns=\"http://tempuri.org/\">"
                                "<GetRandomStrResult>x</GetRandomStrResult></GetRandomStrResponse></soap:Body>"
                                "</soap:Envelope>";
    // Writes each 16-bit unit with its low byte first and, with Mark, puts the bytes FF FE in
    // front. The letter A becomes 41 00, and U+3E22 becomes 22 3E, the bytes of a quote and a
    // closing bracket.
    const auto utf16le = [](const std::string &Utf8, bool Mark) {
        std::string out = Mark ? std::string("\xFF\xFE") : std::string();
        for (char16_t c : vcl::Utf8ToWide(Utf8)) {
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
        return out;
    };
    const std::string plain = SoapReply("GetRandomStr", "x");
    // The reply without its XML declaration, cut just behind the first "?>". The cases put a
    // declaration of their own in front, or none.
    const std::string body = plain.substr(plain.find("?>") + 2);
    struct Case
    {
        const char *Name;
        std::string Xml;
        // Whether the reply must be read. The refused ones must all give the same encoding error,
        // which shows that they fail on the encoding and not later on their shape or on malformed
        // XML.
        bool Read;
    } cases[] = {
        {"UTF-16 built to pass the counts", utf16le(crafted, true), false},
        {"the same without its mark", utf16le(crafted, false), false},
        {"a plain reply in UTF-16", utf16le(plain, true), false},
        {"a NUL byte", plain + std::string(1, '\0'), false},
        {"another declared encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body, false},
        {"a declared encoding without its quotes", "<?xml version=\"1.0\" encoding=utf-8?>" + body, false},
        {"a UTF-16 mark before UTF-8", "\xFE\xFF" + plain, false},
        {"EBCDIC's start", "\x4C\x6F\xA7\x94" + body, false},
        {"UTF-8", plain, true},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + plain, true},
        {"blanks before the first tag", " \r\n" + body, true},
        {"UTF-8 declared in capitals, single quotes", "<?xml version='1.0' encoding = 'UTF-8'?>" + body, true},
        {"no declaration", body, true},
    };
    for (const Case &c : cases) {
        vcl::WideString out;
        std::string error;
        EXPECT_EQ(KestrelWSSoap::ParseReply(c.Xml, "GetRandomStr", out, error), c.Read) << c.Name << ": " << error;
        if (c.Read)
            EXPECT_EQ(out, u"x") << c.Name;
        else
            EXPECT_EQ(error, "reply is not UTF-8") << c.Name;
    }
}

TEST(KestrelWS, TheSizeCapFitsTheAnswers)
{
    // Keeps the cap itself from being raised unnoticed; the other tests use the constant and would
    // follow any new value.
    EXPECT_LE(MaxSoapReplyBytes, 64 * 1024);
    kit::THttpServer server;
    kit::THttpAnswer a;
    a.ContentType = "text/xml; charset=utf-8";
    // The text alone is as long as the cap, so the envelope around it takes the reply over.
    a.Body = SoapReply("GetRandomStr", std::string(size_t(MaxSoapReplyBytes), 'A'));
    a.Length = "-"; // no declared length: the cap cuts the body as it comes
    server.Answer("/ws", a);
    KestrelWSSoap soap(server.Url("/ws"), Ns, TestOptions());
    vcl::WideString out;
    EXPECT_FALSE(soap.GetRandomStr(u"00", out));
    EXPECT_NE(soap.LastError().find("too large"), std::string::npos) << soap.LastError();
    // A plain answer of the usual size passes.
    a.Body = SoapReply("GetRandomStr", std::string(600, 'A'));
    // Replaces the answer at the same path. Length is still "-", so a missing length is no reason
    // to refuse a reply, and the same client object works again after its failed call.
    server.Answer("/ws", a);
    EXPECT_TRUE(soap.GetRandomStr(u"00", out)) << soap.LastError();
}

// A service that sends its answer a byte at a time never lets the receive
// time-out fire; the call's whole deadline ends it. The deadline here is
// short so the test stays quick.
TEST(KestrelWS, ADrippingServiceIsCutAtTheCallsDeadline)
{
    kit::THttpServer server;
    kit::THttpAnswer a;
    a.ContentType = "text/xml; charset=utf-8";
    a.Body = SoapReply("GetRandomStr", "x");
    // The body is 262 bytes long, so at one byte every 20 ms it takes about 5.2 seconds to arrive,
    // against a deadline of 300 ms.
    a.PieceSize = 1;
    a.DelayMs = 20;
    server.Answer("/ws", a);
    // A receive time-out longer than the whole drip: only the deadline can
    // end the call before the answer is complete.
    web::THttpOptions o = TestOptions(60000);
    o.TotalTimeoutMs = 300;
    KestrelWSSoap soap(server.Url("/ws"), Ns, o);
    vcl::WideString out;
    EXPECT_FALSE(soap.GetRandomStr(u"00", out));
    EXPECT_NE(soap.LastError().find("timed out"), std::string::npos) << soap.LastError();
    // The part that had arrived by the deadline must not reach the caller.
    EXPECT_TRUE(out.empty());
    // Guards the test's own premise: if the body or the delay became much smaller, the answer
    // could be complete before the deadline and the test would prove nothing.
    EXPECT_GT(a.Body.size() * a.DelayMs, 4000u); // the drip outlasts the deadline many times
}

TEST(KestrelWS, ASilentServiceTimesOut)
{
    kit::THttpServer server;
    kit::THttpAnswer a;
    a.Body = SoapReply("GetRandomStr", "x");
    // The delay is far longer than the 300 ms receive time-out given below, so here the receive
    // time-out is what ends the call, with the same "timed out" wording as the deadline.
    a.DelayMs = 5000;
    server.Answer("/ws", a);
    KestrelWSSoap soap(server.Url("/ws"), Ns, TestOptions(300));
    vcl::WideString out;
    EXPECT_FALSE(soap.GetRandomStr(u"00", out));
    EXPECT_NE(soap.LastError().find("timed out"), std::string::npos) << soap.LastError();
}

TEST(KestrelWS, HeaderLinesThatWouldSplitTheRequestAreRefused)
{
    kit::THttpServer server;
    server.Answer("/ws", kit::THttpAnswer{});
    // Four malformed header lines: one that smuggles in a second header behind a line break, one
    // without a colon, one with an empty name and one ending in a bare line feed.
    for (const char *line : {"SOAPAction: \"x\"\r\nX-Evil: 1", "NoColon", ": empty name", "A: b\n"}) {
        web::THttpConnection c(TestOptions());
        web::THttpPost post;
        post.Body = "x";
        post.HeaderLines.push_back(line);
        std::string reply;
        // A refused header line is reported as BadUrl, the same result value that a bad address
        // would suggest.
        EXPECT_EQ(web::HttpPostText(c, server.Url("/ws"), post, reply), web::THttpResult::BadUrl) << line;
    }
    // No request reached the server, so the lines are checked before anything is sent.
    EXPECT_EQ(server.Count("/ws"), 0);
}

TEST(KestrelWS, APostFollowsNoRedirect)
{
    kit::THttpServer server;
    // Status 307 asks the client to repeat the POST, body included, at the new address. With
    // MaxRedirects at 0 the redirect itself becomes the result, HttpStatus, and the body goes
    // nowhere else.
    server.Redirect("/ws", "/elsewhere", 307);
    server.Answer("/elsewhere", kit::THttpAnswer{});
    web::THttpConnection c(TestOptions());
    web::THttpPost post;
    post.Body = "x";
    std::string reply;
    EXPECT_EQ(web::HttpPostText(c, server.Url("/ws"), post, reply), web::THttpResult::HttpStatus);
    EXPECT_EQ(server.Count("/elsewhere"), 0);
}

} // namespace
