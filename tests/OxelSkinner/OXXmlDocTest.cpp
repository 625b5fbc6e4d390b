/*
 * Loads short XML texts into ox::TOxelXmlDocument and checks the trees, errors and stream
 * positions that come out. Load parses a text in a fresh document and turns the outcome into one
 * string, either Dump's picture of the root or an error marker, so the table of cases needs just a
 * string comparison. Further tests call the reference decoder and the delimiter search directly,
 * or strain the reader in depth, size and buffering. The last two work on nodes: lookup by name or
 * path, and ownership when children move.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OXXmlDoc.h"
#include "TestUtil.h"
#include "vcl/Classes.h"
#include "vcl/SysUtils.h"

namespace {

// A compact picture of a tree: name, [attr=value;...], "text", (children).
std::string Dump(const ox::TOxelXmlNode *Node)
{
    std::string S = Node->Name();
    const auto &Props = Node->Props();
    if (Props.GetCount() > 0) {
        S += '[';
        for (int i = 0; i < Props.GetCount(); ++i) {
            ox::TXmlNodeProp P = Props.GetItem(i);
            S += (i ? ";" : "") + P.Name + "=" + P.Value;
        }
        S += ']';
    }
    if (!Node->Text().empty())
        S += "\"" + Node->Text() + "\"";
    if (Node->GetChildCount() > 0) {
        S += '(';
        for (int i = 0; i < Node->GetChildCount(); ++i)
            S += (i ? " " : "") + Dump(Node->GetChild(i));
        S += ')';
    }
    return S;
}

// The tree a text gives, or "!" and the error's message.
std::string Load(const std::string &Text)
{
    ox::TOxelXmlDocument Doc;
    try {
        // EConvertError derives from vcl::Exception, so its handler has to come first or the
        // general one would take it. Its message is replaced by a fixed marker, which keeps the
        // expected strings free of the conversion routine's wording.
        Doc.LoadFromString(Text);
    } catch (const vcl::EConvertError &E) {
        return "!convert";
    } catch (const vcl::Exception &E) {
        return "!" + E.Message();
    }
    return Dump(Doc.Root());
}

const std::string Decl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";
const std::string Bad = "!Invalid file format";

struct DocCase
{
    const char *What;
    std::string Text;
    std::string Tree; // Dump of the root, or "!" + error
};

} // namespace

TEST(OXXmlDoc, DocumentsGiveTheirTreesOrErrors)
{
    // Rows about anything but the declaration start with Decl, because a text without a
    // declaration is refused outright. Several results differ from standard XML: a closing name
    // may differ in case from its start tag, &amp; stays as written, and a comment ends at the
    // first > after a -- in its body, even with other characters between. An element keeps only
    // the text before its first child or comment.
    const std::vector<DocCase> Cases = {
        // declaration
        {"only a declaration", Decl, ""},
        {"no declaration", "<a/>", Bad},
        {"declaration name is case-sensitive", "<?XML?><a/>", Bad},
        {"declaration attributes are not looked at", "<?xml junk?><a/>", "a"},
        {"comment and text before the declaration", "junk<!-- <x> -->\n" + Decl + "<a/>", "a"},
        {"empty input", "", Bad},
        // elements
        {"empty element", Decl + "<a/>", "a"},
        {"empty element with a blank", Decl + "<a />", "a"},
        {"nested", Decl + "<a><b><c/></b><d/></a>", "a(b(c) d)"},
        {"closing name ignores case", Decl + "<A><b></B></a>", "A(b)"},
        {"closing name ignores case of GBK letters", Decl + "<Ａ></ａ>", "Ａ"},
        {"closing name must match", Decl + "<a></b>", Bad},
        {"closing tag with a blank after the slash", Decl + "<a></ a>", Bad},
        {"start tag never closed", Decl + "<a>", Bad},
        {"child never closed", Decl + "<a><b></a>", Bad},
        {"tag of blanks ends the child loop", Decl + "<a>< ></a>", Bad},
        {"empty tag ends the child loop", Decl + "<a><></a>", Bad},
        {"less-than inside a tag", Decl + "<a <b/>", Bad},
        {"end of input inside a tag", Decl + "<a", Bad},
        {"what follows the top element is not read", Decl + "<a/><b><<<", "a"},
        {"GBK names and text", Decl + "<皮肤 名称=\"默认\">文本</皮肤>", "皮肤[名称=默认]\"文本\""},
        {"line break is not a name delimiter", Decl + "<a\nb=\"1\"/>", "a\nb=\"1\""},
        {"tab delimits the name", Decl + "<a\tk=\"v\"/>", "a[k=v]"},
        // text
        {"text is trimmed", Decl + "<a>  hi there \r\n</a>", "a\"hi there\""},
        {"text after a comment is dropped", Decl + "<a>x<!-- c -->y</a>", "a\"x\""},
        {"text after a child is dropped", Decl + "<a>x<b>t</b>tail</a>", "a\"x\"(b\"t\")"},
        {"empty element has no text", Decl + "<a/>text", "a"},
        {"references in text", Decl + "<a>&lt;p&gt; &quot;q&quot; &amp;</a>", "a\"<p> \"q\" &amp;\""},
        // comments
        {"comment between elements", Decl + "<a><!-- <b> --><c/><!----></a>", "a(c)"},
        {"comment ends at the first > after --", Decl + "<a><!-- -- x > <c/></a>", "a(c)"},
        {"single dashes do not end a comment", Decl + "<a><!-- - > - ><b/> --><c/></a>", "a(c)"},
        {"unterminated comment is the end of input", Decl + "<a><!-- x", Bad},
        // attributes
        {"attributes in order", Decl + "<a x=\"1\" y=\"2\"/>", "a[x=1;y=2]"},
        {"blanks around =", Decl + "<a x = \"1\"   y=\"\"/>", "a[x=1;y=]"},
        {"repeated attribute keeps its first value", Decl + "<a k=\"1\" K=\"2\"/>", "a[k=1]"},
        {"attribute name may hold blanks", Decl + "<a x y=\"1\"/>", "a[x y=1]"},
        {"single quotes are refused", Decl + "<a k='v'/>", Bad},
        {"unquoted value is refused", Decl + "<a k=v/>", Bad},
        {"missing closing quote", Decl + "<a k=\"v/>", Bad},
        {"text that is not a pair", Decl + "<a junk/>", Bad},
        {"trailing text after a pair", Decl + "<a k=\"v\" junk/>", Bad},
        {"greater-than in a value ends the tag", Decl + "<a k=\"x>y\"/>", Bad},
        {"references in a value", Decl + "<a k=\"&#65;&gt;&amp;\"/>", "a[k=A>&amp;]"},
        {"a closing tag's name is all its text", Decl + "<a></a k>", Bad},
        {"numeric reference that is not a number", Decl + "<a k=\"&#zz;\"/>", "!convert"},
    };
    for (const DocCase &C : Cases)
        EXPECT_EQ(kit::Utf8(Load(C.Text)), kit::Utf8(C.Tree)) << C.What;
}

TEST(OXXmlDoc, DecodesOnlyItsFiveReferences)
{
    // A numeric reference runs from &# to the next ";" and everything between must be a number, so
    // "6 and later" raises a conversion error. Both x and $ introduce hexadecimal: x41 is 65 and
    // gives A, $42 is 66 and gives B. 321 is 256 + 65, so its low byte gives A as well. In &&gt;
    // the first & starts nothing known and is copied.
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"", ""},
        {"&", "&"},
        {"x&", "x&"},
        {"&gt", "&gt"},
        {"&gt;", ">"},
        {"a&lt;b", "a<b"},
        {"&quot;", "\""},
        {"&quot", "&quot"},
        {"&amp;", "&amp;"},
        {"&apos;", "&apos;"},
        {"&&gt;", "&>"},
        {"&#65;", "A"},
        {"&#x41;&#$42;", "AB"},
        {"&#321;", "A"}, // low 8 bits
        {"&#0;", std::string(1, '\0')},
        {"&#38;gt;", "&gt;"}, // a result is not decoded again
        {"&#65", "&#65"},     // no ";" anywhere after
        {"&#6 and later;", "!convert"},
        {"&#;", "&#;"}, // only two characters follow
        {"&#1;&#1", "\x01&#1"},
        {"&#1;&#1;&#1;&", "\x01\x01\x01&"},
    };
    for (const auto &[In, Out] : Cases) {
        std::string Got;
        try {
            Got = ox::XmlDecodeEntities(In);
        } catch (const vcl::EConvertError &) {
            Got = "!convert";
        }
        EXPECT_EQ(Got, Out) << In;
    }
}

TEST(OXXmlDoc, FirstDelimiterIsTabOrSpace)
{
    // Positions count from 1, so 0 is free to mean that there is no delimiter. In "ab c" the blank
    // is the third character and gives 3; when both kinds occur, the earlier one wins.
    EXPECT_EQ(ox::XmlFirstDelimiter(""), 0);
    EXPECT_EQ(ox::XmlFirstDelimiter("abc"), 0);
    EXPECT_EQ(ox::XmlFirstDelimiter("a\nb"), 0);
    EXPECT_EQ(ox::XmlFirstDelimiter("ab c\td"), 3);
    EXPECT_EQ(ox::XmlFirstDelimiter("ab\tc d"), 3);
}

TEST(OXXmlDoc, NestingIsLimited)
{
    auto Nest = [](int Depth) {
        std::string S = Decl;
        for (int i = 0; i < Depth; ++i)
            S += "<n>";
        for (int i = 0; i < Depth; ++i)
            S += "</n>";
        return S;
    };
    ox::TOxelXmlDocument Doc;
    Doc.LoadFromString(Nest(ox::MaxXmlNestingDepth));
    // Starts at 1 for the root itself, then adds one for each step down to the innermost node.
    int Depth = 1;
    for (auto *N = Doc.Root(); N->GetChildCount() > 0; N = N->GetChild(0))
        ++Depth;
    EXPECT_EQ(Depth, ox::MaxXmlNestingDepth);
    EXPECT_EQ(Load(Nest(ox::MaxXmlNestingDepth + 1)), Bad);
    // Far deeper input fails the same way instead of exhausting the stack.
    EXPECT_EQ(Load(Nest(200000)), Bad);
}

TEST(OXXmlDoc, LargeInputsStayLinear)
{
    // Long text, many attributes and many unfinished numeric references
    // would take quadratic time with naive copying or searching.
    std::string Text(4 << 20, 'x');
    // 200000 times three characters make 600000, and no ";" follows any of them in the text. A
    // decoder that looked for one afresh at each &# would scan the rest of the text every time.
    std::string Refs;
    for (int i = 0; i < 200000; ++i)
        Refs += "&#1";
    std::string Attrs;
    // The names a0 to a19999 are all different, because a repeated attribute is dropped and would
    // lower the count checked below. Comparing each new name with the earlier ones would take
    // about 200 million comparisons.
    for (int i = 0; i < 20000; ++i)
        Attrs += " a" + std::to_string(i) + "=\"v\"";
    ox::TOxelXmlDocument Doc;
    Doc.LoadFromString(Decl + "<a" + Attrs + ">" + Text + Refs + "</a>");
    // Equal sizes show that the unfinished references were kept as written. No time is measured;
    // quadratic work would show only as a very slow run.
    EXPECT_EQ(Doc.Root()->Text().size(), Text.size() + Refs.size());
    EXPECT_EQ(Doc.Root()->Props().GetCount(), 20000);
    EXPECT_EQ(Doc.Root()->Props().GetValue("A19999"), "v");
}

TEST(OXXmlDoc, ErrorKeepsWhatWasReadAndNextLoadClears)
{
    ox::TOxelXmlDocument Doc;
    // The input ends inside b, so the load throws before b becomes part of the tree, while r's
    // attribute and the finished child a stay.
    EXPECT_THROW(Doc.LoadFromString(Decl + "<r x=\"1\"><a/><b>text"), vcl::Exception);
    EXPECT_EQ(Dump(Doc.Root()), "r[x=1](a)");
    Doc.LoadFromString(Decl + "<s/>");
    EXPECT_EQ(Dump(Doc.Root()), "s");
    Doc.Clear();
    EXPECT_EQ(Dump(Doc.Root()), "");
}

TEST(OXXmlDoc, StreamIsLeftAfterTheLastCharacterUsed)
{
    // The top element's trailing text is read up to the next "<", which is
    // given back; bytes before the stream's position are never read.
    std::string Prefix = "PREFIX";
    std::string Text = Prefix + Decl + "<a k=\"v\">t</a> tail <b/>";
    vcl::TStringStream Stream(Text);
    Stream.SetPosition(static_cast<int64_t>(Prefix.size()));
    ox::TOxelXmlDocument Doc;
    Doc.LoadFromStream(&Stream);
    EXPECT_EQ(Dump(Doc.Root()), "a[k=v]\"t\"");
    // The offset counts from the start of Text, prefix included. The whole input is shorter than
    // the reader's buffer, so whatever was read ahead past this point has to be given back by
    // moving the position.
    EXPECT_EQ(Stream.GetPosition(), static_cast<int64_t>(Text.find("<b/>")));
}

TEST(OXXmlDoc, ReadsAcrossBufferBoundaries)
{
    // Tags, comments and references that straddle the 4096-byte read buffer.
    const std::string Body = "<a k=\"&#65;\"><!-- c --><b>&gt;</b></a>";
    // Decl is 41 bytes and Body 38, so Pad runs from 4017, where Body ends exactly at byte 4096,
    // to 4055, where it begins there. Between them the boundary falls once at every position
    // inside Body. The blanks are accepted because text before the declaration is skipped.
    for (size_t Pad = 4096 - Decl.size() - Body.size(); Pad <= 4096 - Decl.size(); ++Pad)
        EXPECT_EQ(Load(std::string(Pad, ' ') + Decl + Body), "a[k=A](b\">\")") << Pad;
}

TEST(OXXmlNode, ChildrenAttributesAndPaths)
{
    ox::TOxelXmlDocument Doc;
    Doc.LoadFromString(Decl + "<Skin><Form><Button Name=\"Ok\"/><button Name=\"Cancel\"/></Form><Menu/></Skin>");
    ox::TOxelXmlNode *Root = Doc.Root();
    EXPECT_EQ(Root->IndexOfChild("MENU"), 1);
    EXPECT_EQ(Root->IndexOfChild("Nothing"), -1);
    EXPECT_EQ(Root->FindChild("nothing"), nullptr);
    // A path starts with a child of the node it is called on, so Skin itself is not named. Names
    // are matched without regard to case at each step.
    ox::TOxelXmlNode *Button = Root->FindByPath({"form", "BUTTON"});
    ASSERT_NE(Button, nullptr);
    EXPECT_EQ(Button->Props().GetValue("name"), "Ok"); // the first of that name
    EXPECT_EQ(Button->Parent(), Root->GetChild(0));
    EXPECT_EQ(Root->FindByPath({}), nullptr);
    EXPECT_EQ(Root->FindByPath({"Form", "Missing"}), nullptr);
    EXPECT_EQ(Root->FindByPath({"Missing", "Button"}), nullptr);
    EXPECT_THROW(Root->GetChild(2), vcl::EListError);
    EXPECT_THROW(Root->GetChild(-1), vcl::EListError);

    const ox::TOxelXmlNodeProps &Props = Button->Props();
    EXPECT_TRUE(Props.Contains("NAME"));
    EXPECT_FALSE(Props.Contains("Caption"));
    // A missing attribute reads like an empty one; Contains tells the two apart.
    EXPECT_EQ(Props.GetValue("Caption"), "");
    EXPECT_EQ(Props.IndexOf("name"), 0);
    EXPECT_THROW(Props.GetItem(1), vcl::EAssertionFailed);
    EXPECT_THROW(Props.GetItem(-1), vcl::EAssertionFailed);
}

TEST(OXXmlNode, MovingAndDetachingChildren)
{
    ox::TOxelXmlNode A;
    // AddChild takes over the unique_ptr and returns the plain pointer, so B, C and D own nothing
    // and stay usable only while their nodes live.
    auto *B = A.AddChild(std::make_unique<ox::TOxelXmlNode>());
    B->SetName("b");
    auto *C = A.AddChild(std::make_unique<ox::TOxelXmlNode>());
    C->SetName("c");
    auto *D = B->AddChild(std::make_unique<ox::TOxelXmlNode>());
    D->SetName("d");

    C->AddChild(D); // moves from b to c
    EXPECT_EQ(D->Parent(), C);
    EXPECT_EQ(B->GetChildCount(), 0);
    EXPECT_EQ(C->GetChildCount(), 1);
    EXPECT_THROW(D->AddChild(C), vcl::EAssertionFailed); // not into its own subtree
    EXPECT_THROW(C->AddChild(C), vcl::EAssertionFailed);

    // Ownership passes to the caller: A no longer holds b, and C moves up from index 1 to 0.
    std::unique_ptr<ox::TOxelXmlNode> Owned = B->Detach();
    EXPECT_EQ(Owned.get(), B);
    EXPECT_EQ(B->Parent(), nullptr);
    EXPECT_EQ(A.GetChildCount(), 1);
    EXPECT_EQ(A.GetChild(0), C);
    EXPECT_EQ(B->Detach(), nullptr); // parentless: nothing to hand over
    Owned.reset();                   // freeing a detached node

    // SetText decodes references as the reader does, so the caller has to pass escaped text and
    // not the final characters.
    C->SetText("x &lt; y");
    EXPECT_EQ(C->Text(), "x < y");
    A.Clear();
    EXPECT_EQ(A.GetChildCount(), 0);
    EXPECT_EQ(A.Name(), "");
}
