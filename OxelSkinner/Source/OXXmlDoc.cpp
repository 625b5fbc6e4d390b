/*
 * Turns skin description text into a tree of nodes that own their children. Characters come from a
 * stream through the reader's buffer, ReadTag cuts them into tags, and ReadNode calls itself to
 * build one element per start tag, with attribute lists and texts decoded on the way. The document
 * object ties this together for one load: it builds a reader, empties the root, then reads the
 * declaration before the top element. Reader and stream share a position, which the reader puts
 * right again when it is destroyed, after a failed load too.
 */
#include "OXXmlDoc.h"

#include <algorithm>

#include "vcl/GbkText.h"

namespace ox {

namespace {

const char *const SInvalidFileFormat = "Invalid file format";

// Drops every character with a code of 32 or less at both ends, without
// copying.
std::string_view TrimView(std::string_view S)
{
    size_t First = 0;
    // The cast matters for GBK text: where char is signed, bytes from 128 up are negative and
    // would count as blanks, so a name would lose its ends.
    while (First < S.size() && static_cast<unsigned char>(S[First]) <= 32)
        ++First;
    size_t Last = S.size();
    while (Last > First && static_cast<unsigned char>(S[Last - 1]) <= 32)
        --Last;
    return S.substr(First, Last - First);
}

bool StartsWith(std::string_view S, std::string_view Prefix)
{
    // substr shortens the slice when S is shorter than Prefix, so a short S compares unequal
    // instead of reading past its end.
    return S.substr(0, Prefix.size()) == Prefix;
}

} // namespace

// ---------------------------------------------------------------- free functions

void RaiseXmlError(const std::string &Message)
{
    throw vcl::Exception(Message);
}

int XmlFirstDelimiter(std::string_view Text)
{
    // The result is one more than the index, which leaves 0 free for "none": "a x" gives 2, so the
    // name is the first 2 - 1 characters and the rest starts at index 2.
    size_t P = Text.find_first_of("\t ");
    return P == std::string_view::npos ? 0 : static_cast<int>(P) + 1;
}

std::string XmlDecodeEntities(std::string_view Text)
{
    // A reference may start at any character but the last; a replacement is
    // never scanned again, so decoding reads the input once from left to
    // right and writes the result as it goes.
    std::string Out;
    Out.reserve(Text.size());
    const size_t N = Text.size();
    // Remembering the last semicolon found keeps decoding linear. Without it, a text full of "&#"
    // with no ";" would be searched to its end again for each of them.
    size_t NextSemicolon = 0; // first ";" at or after the last search start
    bool SemicolonKnown = false;
    size_t J = 0;
    // N >= 2 is tested first because N - 1 would wrap around for an empty text.
    while (N >= 2 && J < N - 1) {
        char C = Text[J];
        if (C != '&') {
            Out += C;
            ++J;
            continue;
        }
        size_t Following = N - 1 - J;
        std::string_view After = Text.substr(J + 1);
        if (Following >= 3 && After[0] == '#') {
            // The search starts at J + 3, so at least one character stands between "&#" and ";". A
            // remembered position at or beyond J + 3 is still the first one from there, and a
            // search that found nothing stays valid for the rest of the text.
            if (!SemicolonKnown || (NextSemicolon != std::string_view::npos && NextSemicolon < J + 3)) {
                NextSemicolon = Text.find(';', J + 3);
                SemicolonKnown = true;
            }
            if (NextSemicolon == std::string_view::npos) {
                Out += C;
                ++J;
                continue;
            }
            // For "&#65;" at J = 0 the semicolon is at 4, so the two characters from index 2,
            // "65", are converted and J moves on to 5.
            int32_t Code = vcl::StrToInt(Text.substr(J + 2, NextSemicolon - (J + 2)));
            // Only one byte is written: 321 is 0x141, keeps 0x41 and gives "A".
            Out += static_cast<char>(static_cast<unsigned>(Code) & 0xFFu);
            J = NextSemicolon + 1;
        } else if (Following >= 3 && StartsWith(After, "gt;")) {
            Out += '>';
            J += 4;
        } else if (Following >= 3 && StartsWith(After, "lt;")) {
            Out += '<';
            J += 4;
        } else if (Following >= 5 && StartsWith(After, "quot;")) {
            Out += '"';
            J += 6;
        } else {
            Out += C;
            ++J;
        }
    }
    // The loop stops before the last character, which is copied here unless a reference has
    // already consumed it.
    if (J < N)
        Out.append(Text.substr(J));
    return Out;
}

// ---------------------------------------------------------------- TOxelXmlNodeProps

TXmlNodeProp TOxelXmlNodeProps::GetItem(int Index) const
{
    VCL_ASSERT(Index >= 0 && Index < GetCount());
    return FItems[static_cast<size_t>(Index)];
}

int TOxelXmlNodeProps::IndexOf(std::string_view Name) const
{
    // Two names are the same without regard to case exactly when their
    // upper-cased forms are equal.
    auto It = FIndex.find(vcl::AnsiUpperCase(Name));
    return It == FIndex.end() ? -1 : It->second;
}

void TOxelXmlNodeProps::Clear()
{
    FItems.clear();
    FIndex.clear();
}

std::string TOxelXmlNodeProps::GetValue(std::string_view Name) const
{
    int Index = IndexOf(Name);
    return Index < 0 ? std::string() : FItems[static_cast<size_t>(Index)].Value;
}

bool TOxelXmlNodeProps::Add(const std::string &Name, const std::string &Value)
{
    // GetCount() is read before the push, so it is the index the new item is about to get. Both
    // containers must change together: after "Left", adding "LEFT" fails here and leaves the first
    // value and its index as they were.
    if (!FIndex.emplace(vcl::AnsiUpperCase(Name), GetCount()).second)
        return false;
    FItems.push_back({Name, Value});
    return true;
}

// Takes one name="value" pair per round, cutting it off the front of Rest. A value is removed
// whole before the next search for "=", so an "=" inside quotes never splits a pair. Text left
// over without an "=" is an error unless it is blank. On an error the pairs already added stay in
// the list.
void TOxelXmlNodeProps::ParseAttributes(std::string_view AttrText)
{
    Clear();
    std::string_view Rest = AttrText;
    for (;;) {
        size_t Eq = Rest.find('=');
        if (Eq == std::string_view::npos) {
            if (!TrimView(Rest).empty())
                RaiseXmlError(SInvalidFileFormat);
            return;
        }
        std::string Name(TrimView(Rest.substr(0, Eq)));
        Rest = TrimView(Rest.substr(Eq + 1));
        if (Rest.empty() || Rest[0] != '"')
            RaiseXmlError(SInvalidFileFormat);
        size_t Quote = Rest.find('"', 1);
        if (Quote == std::string_view::npos)
            RaiseXmlError(SInvalidFileFormat);
        // Decoding comes after the closing quote is found, so a &quot; inside the value becomes a
        // quote character without ending it.
        std::string Value = XmlDecodeEntities(Rest.substr(1, Quote - 1));
        Rest = Rest.substr(Quote + 1);
        // The result is ignored on purpose of the parse: a repeated attribute raises no error, and
        // its first value stands.
        Add(Name, Value);
    }
}

// ---------------------------------------------------------------- TOxelXmlNode

TOxelXmlNode::~TOxelXmlNode()
{
    Clear();
}

void TOxelXmlNode::Clear()
{
    // The children are moved out first, so this node's list is already empty while they are
    // destroyed. Each child also loses its parent link beforehand, so its destructor never sees a
    // half-cleared parent.
    std::vector<std::unique_ptr<TOxelXmlNode>> Children = std::move(FChildren);
    FChildren.clear();
    for (auto &Child : Children) {
        Child->FParent = nullptr;
        Child.reset();
    }
    FName.clear();
    FProps.Clear();
    FText.clear();
}

void TOxelXmlNode::SetText(std::string_view RawText)
{
    FText = XmlDecodeEntities(RawText);
}

TOxelXmlNode *TOxelXmlNode::GetChild(int Index) const
{
    if (Index < 0 || Index >= GetChildCount())
        throw vcl::EListError(vcl::Format("List index out of bounds (%d)", Index));
    return FChildren[static_cast<size_t>(Index)].get();
}

// The node stays at its heap address when the vector grows, so the returned pointer holds until
// the node is freed.
TOxelXmlNode *TOxelXmlNode::AddChild(std::unique_ptr<TOxelXmlNode> Node)
{
    VCL_ASSERT(Node && Node->FParent == nullptr);
    Node->FParent = this;
    FChildren.push_back(std::move(Node));
    return FChildren.back().get();
}

TOxelXmlNode *TOxelXmlNode::AddChild(TOxelXmlNode *Node)
{
    // A parentless node given by address has no owner we could take it from.
    VCL_ASSERT(Node && Node->FParent != nullptr);
    // Walks from this node up to the top. If Node were this node or one of its ancestors, the move
    // would create a ring of nodes owning each other, cut off from the tree.
    for (const TOxelXmlNode *Up = this; Up; Up = Up->FParent)
        VCL_ASSERT(Up != Node);
    // Detaching comes first, so a node may be moved within its own parent: with children A, B, C,
    // adding A again gives B, C, A.
    return AddChild(Node->Detach());
}

std::unique_ptr<TOxelXmlNode> TOxelXmlNode::Detach()
{
    if (!FParent)
        return nullptr;
    auto &Siblings = FParent->FChildren;
    auto It = std::find_if(Siblings.begin(), Siblings.end(), [this](const auto &P) { return P.get() == this; });
    VCL_ASSERT(It != Siblings.end());
    // Ownership must leave the slot before erase, which would otherwise destroy the node this
    // method is running on.
    std::unique_ptr<TOxelXmlNode> Self = std::move(*It);
    Siblings.erase(It);
    FParent = nullptr;
    return Self;
}

int TOxelXmlNode::IndexOfChild(std::string_view Name) const
{
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (vcl::AnsiSameText(FChildren[i]->FName, Name))
            return static_cast<int>(i);
    return -1;
}

TOxelXmlNode *TOxelXmlNode::FindChild(std::string_view Name) const
{
    int Index = IndexOfChild(Name);
    return Index < 0 ? nullptr : FChildren[static_cast<size_t>(Index)].get();
}

// Follows only the first child of each name and does not go back: if the first "a" has no "b", the
// path a, b gives null even when a second "a" has one.
TOxelXmlNode *TOxelXmlNode::FindByPath(const std::vector<std::string> &Names) const
{
    if (Names.empty())
        return nullptr;
    const TOxelXmlNode *Node = this;
    for (const std::string &Name : Names) {
        Node = Node->FindChild(Name);
        if (!Node)
            return nullptr;
    }
    return const_cast<TOxelXmlNode *>(Node);
}

// ---------------------------------------------------------------- TOxelXmlReader

TOxelXmlReader::TOxelXmlReader(vcl::TStream *Stream)
    : FStream(Stream), FBuffer(std::make_unique<char[]>(BufferSize)), FPosition(Stream->GetPosition()),
      FSize(Stream->GetSize())
{
}

TOxelXmlReader::~TOxelXmlReader()
{
    try {
        FStream->Seek(FPosition, vcl::soBeginning);
    } catch (...) {
        // untraced: a destructor of the skin engine, which stands below the
        // trace. A stream that cannot seek back keeps its position.
    }
}

bool TOxelXmlReader::FillBuffer()
{
    // Zero and negative results both leave an empty buffer, and a short read is fine because only
    // FBufLength bytes are used.
    int64_t Got = FStream->Read(FBuffer.get(), BufferSize);
    FBufIndex = 0;
    FBufLength = Got > 0 ? static_cast<int32_t>(Got) : 0;
    return FBufLength > 0;
}

bool TOxelXmlReader::NextChar(char &C)
{
    // FPosition counts the characters handed out, not where the stream stands, which is ahead by
    // whatever is still buffered.
    if (FPosition >= FSize)
        return false;
    if (FBufIndex >= FBufLength && !FillBuffer())
        return false;
    C = FBuffer[static_cast<size_t>(FBufIndex++)];
    ++FPosition;
    return true;
}

// Valid only once, directly after a NextChar that succeeded. That call has just advanced
// FBufIndex, even after a refill, so the index is at least 1 here.
void TOxelXmlReader::PutBack()
{
    --FBufIndex;
    --FPosition;
}

// Runs a four-state scan, then splits the tag text. From <a x="1">hi</a> the first call gives name
// "a", attribute text x="1" and element text "hi", and puts the "<" back for the next call. Quotes
// mean nothing to the scan, so a ">" in an attribute value ends the tag and a "<" there is an
// error; both have to be written as references.
TOxelXmlReader::TTag TOxelXmlReader::ReadTag()
{
    std::string TagText;
    std::string ElementText;
    int State = 0;
    int Dashes = 0;
    char C;
    bool Done = false;
    while (!Done && NextChar(C)) {
        switch (State) {
        case 0: // before a tag
            if (C == '<')
                State = 1;
            break;
        case 1: // in a tag
            if (C == '>') {
                State = 2;
            } else if (C == '<') {
                RaiseXmlError(SInvalidFileFormat);
            } else {
                TagText += C;
                if (TagText.size() == 3 && TagText == "!--") {
                    TagText.clear();
                    Dashes = 0;
                    State = 3;
                }
            }
            break;
        case 2: // after a tag: its text runs to the next "<"
            if (C == '<') {
                PutBack();
                Done = true;
            } else {
                ElementText += C;
            }
            break;
        case 3: // in a comment: it ends at the first ">" after "--"
            if (Dashes < 2) {
                Dashes = C == '-' ? Dashes + 1 : 0;
            } else if (C == '>') {
                // Back to the state before a tag, so the same call goes on to the next tag and
                // callers never see a comment.
                State = 0;
            }
            break;
        }
    }
    // Input that ends inside a tag is an error. Ending after a tag completes it, and ending before
    // a tag or in a comment gives Flags 0.
    if (State == 1)
        RaiseXmlError(SInvalidFileFormat);

    TTag Tag;
    std::string_view Text = TrimView(TagText);
    Tag.Flags = xtOpen;
    // "a/" ends up with both flags and "/a" with xtClose alone. A lone "/" or an empty tag leaves
    // no text and gets Flags 0, like the end of input.
    if (!Text.empty() && Text.back() == '/') {
        Text.remove_suffix(1);
        Tag.Flags |= xtClose;
    }
    if (!Text.empty() && Text.front() == '/') {
        Text.remove_prefix(1);
        Tag.Flags = xtClose;
    }
    if (Text.empty())
        Tag.Flags = 0;
    if (Tag.Flags & xtOpen) {
        int Delim = XmlFirstDelimiter(Text);
        if (Delim == 0) {
            Tag.Name = Text;
        } else {
            Tag.Name = Text.substr(0, static_cast<size_t>(Delim) - 1);
            Tag.AttrText = TrimView(Text.substr(static_cast<size_t>(Delim)));
        }
    } else {
        Tag.Name = Text;
    }
    // Text after a closing or self-closing tag lies in the parent's content and is dropped.
    if (Tag.Flags == xtOpen)
        Tag.ElementText = TrimView(ElementText);
    return Tag;
}

void TOxelXmlReader::ReadDeclaration()
{
    TTag Tag = ReadTag();
    // A prefix test is needed because <?xml?> yields the name "?xml?". The attribute text is never
    // parsed, so the trailing "?" does not matter.
    if (!StartsWith(Tag.Name, "?xml"))
        RaiseXmlError(SInvalidFileFormat);
}

// A start tag makes this read children until a tag without xtOpen comes back. The closing tag is
// read into a spare node too, which only lends its name to the check and is then freed. End of
// input arrives the same way with an empty name, so an element left open fails the comparison.
unsigned TOxelXmlReader::ReadNode(TOxelXmlNode *Node, int Depth)
{
    TTag Tag = ReadTag();
    Node->SetName(Tag.Name);
    if (Tag.Flags & xtOpen) {
        // Only start tags are checked: with the top element at depth 1, one at 256 passes, and its
        // closing tag, read at depth 257, passes as well.
        if (Depth > MaxXmlNestingDepth)
            RaiseXmlError(SInvalidFileFormat);
        Node->Props().SetText(Tag.AttrText);
        Node->SetText(Tag.ElementText);
    }
    if (Tag.Flags == xtOpen) {
        std::string ClosingName;
        for (;;) {
            auto Child = std::make_unique<TOxelXmlNode>();
            unsigned Flags = ReadNode(Child.get(), Depth + 1);
            if (!(Flags & xtOpen)) {
                ClosingName = Child->Name();
                break;
            }
            // A child joins the tree only once it is complete, so an error deep inside drops the
            // unfinished child and keeps its finished earlier siblings.
            Node->AddChild(std::move(Child));
        }
        if (!vcl::AnsiSameText(ClosingName, Node->Name()))
            RaiseXmlError(SInvalidFileFormat);
    }
    return Tag.Flags;
}

// ---------------------------------------------------------------- TOxelXmlDocument

TOxelXmlDocument::TOxelXmlDocument() : FRoot(std::make_unique<TOxelXmlNode>()) {}

TOxelXmlDocument::~TOxelXmlDocument() = default;

void TOxelXmlDocument::LoadFromStream(vcl::TStream *Stream)
{
    TOxelXmlReader Reader(Stream);
    // The root object itself survives, so a pointer from Root() stays valid across loads, while
    // pointers to its former descendants do not.
    FRoot->Clear();
    Reader.ReadDeclaration();
    Reader.ReadNode(FRoot.get());
}

void TOxelXmlDocument::LoadFromString(const std::string &Text)
{
    vcl::TStringStream Stream(Text);
    LoadFromStream(&Stream);
}

} // namespace ox
