// A small XML reader for skin descriptions. It accepts one declaration,
// nested elements with double-quoted attributes, element text, comments and
// the references &#N; &gt; &lt; &quot;. It is deliberately not a general XML
// parser: an element keeps only the text between its start tag and the next
// "<", closing names compare without regard to letter case, and &amp; and
// &apos; stay as written. Syntax errors raise vcl::Exception
// "Invalid file format".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vcl/Classes.h"

namespace ox {

// Elements nested deeper than this fail with "Invalid file format" instead
// of exhausting the stack.
constexpr int MaxXmlNestingDepth = 256;

struct TXmlNodeProp
{
    std::string Name;
    std::string Value; // references decoded
};

// The attributes of one element, in the order of their first appearance.
class TOxelXmlNodeProps : public vcl::TObject
{
public:
    int GetCount() const { return static_cast<int>(FItems.size()); }
    // A copy of the attribute at Index; an index outside 0..count-1 is an
    // assertion failure.
    TXmlNodeProp GetItem(int Index) const;
    // Names compare without regard to letter case; -1 when absent.
    int IndexOf(std::string_view Name) const;
    std::string GetValue(std::string_view Name) const; // empty when absent
    bool Contains(std::string_view Name) const { return IndexOf(Name) >= 0; }
    // Appends the attribute unless one of that name exists (then false).
    bool Add(const std::string &Name, const std::string &Value);
    void Clear();
    // Replaces the list with the attributes parsed from a tag's attribute
    // text (name="value" pairs).
    void SetText(std::string_view AttrText) { ParseAttributes(AttrText); }

private:
    void ParseAttributes(std::string_view AttrText);
    std::vector<TXmlNodeProp> FItems;
    // Names folded by the GBK case rules -> index, so a tag with many
    // attributes is parsed in linear time.
    std::unordered_map<std::string, int> FIndex;
};

// One element: name, attributes, text and owned child elements.
class TOxelXmlNode : public vcl::TObject
{
public:
    TOxelXmlNode() = default;
    ~TOxelXmlNode() override;

    // Frees the children, empties the name, the attributes and the text.
    void Clear();

    TOxelXmlNode *Parent() const { return FParent; }
    const std::string &Name() const { return FName; }
    void SetName(std::string Value) { FName = std::move(Value); }
    const std::string &Text() const { return FText; }
    // The raw text with its references decoded.
    void SetText(std::string_view RawText);
    TOxelXmlNodeProps &Props() { return FProps; }
    const TOxelXmlNodeProps &Props() const { return FProps; }

    int GetChildCount() const { return static_cast<int>(FChildren.size()); }
    // Raises vcl::EListError "List index out of bounds (%d)".
    TOxelXmlNode *GetChild(int Index) const;
    // Appends a parentless node and makes this node its parent.
    TOxelXmlNode *AddChild(std::unique_ptr<TOxelXmlNode> Node);
    // Moves a node from its current parent (if any) to the end of this
    // node's children. A node cannot become its own descendant.
    TOxelXmlNode *AddChild(TOxelXmlNode *Node);
    // Unlinks this node from its parent and hands over its ownership (empty
    // when the node has no parent, which then owns itself already). Freeing
    // a node that has a parent goes through this.
    std::unique_ptr<TOxelXmlNode> Detach();
    int IndexOfChild(std::string_view Name) const; // case-insensitive; -1
    TOxelXmlNode *FindChild(std::string_view Name) const;
    // Descends through the names, first child of each; nil for an empty
    // path or a missing name.
    TOxelXmlNode *FindByPath(const std::vector<std::string> &Names) const;

private:
    TOxelXmlNode *FParent = nullptr;
    std::vector<std::unique_ptr<TOxelXmlNode>> FChildren;
    std::string FName;
    TOxelXmlNodeProps FProps;
    std::string FText;
};

class TOxelXmlDocument : public vcl::TObject
{
public:
    TOxelXmlDocument();
    ~TOxelXmlDocument() override;

    void Clear() { FRoot->Clear(); }
    // Reads the declaration and the top element from the stream's position;
    // the stream is left right after the last character used. On an error
    // the root keeps what was read so far.
    void LoadFromStream(vcl::TStream *Stream);
    void LoadFromString(const std::string &Text);
    TOxelXmlNode *Root() const { return FRoot.get(); }

private:
    std::unique_ptr<TOxelXmlNode> FRoot;
};

enum TXmlTagFlag : unsigned { xtOpen = 1, xtClose = 2 };

// Reads tags from a stream, one character at a time through a 4096-byte
// buffer. Lives for one load; on destruction it seeks the stream to the
// character after the last one used.
class TOxelXmlReader : public vcl::TObject
{
public:
    explicit TOxelXmlReader(vcl::TStream *Stream);
    ~TOxelXmlReader() override;

    struct TTag
    {
        std::string Name;
        std::string AttrText;
        std::string ElementText;
        unsigned Flags = 0; // TXmlTagFlag bits; 0 = no tag (end of input)
    };
    TTag ReadTag();
    void ReadDeclaration();
    // Reads one element into Node and returns its tag flags.
    unsigned ReadNode(TOxelXmlNode *Node, int Depth = 1);

private:
    static constexpr int BufferSize = 4096;
    bool NextChar(char &C);
    void PutBack();
    bool FillBuffer();

    vcl::TStream *FStream;
    std::unique_ptr<char[]> FBuffer;
    int32_t FBufIndex = 0;
    int32_t FBufLength = 0;
    int64_t FPosition;
    int64_t FSize;
};

// Decodes &#N; (decimal, or hexadecimal after x or $; low 8 bits), &gt;,
// &lt; and &quot;; every other reference stays. A numeric reference that is
// not a number raises vcl::EConvertError.
std::string XmlDecodeEntities(std::string_view Text);
// 1-based position of the first tab or space, 0 when none.
int XmlFirstDelimiter(std::string_view Text);
[[noreturn]] void RaiseXmlError(const std::string &Message);

} // namespace ox
