/*
 * Builds a skin container from XML fragments and image files. PackSkin reads both sets into memory
 * and passes them to BuildContainer, which checks the image names, adds the images and asks
 * AssembleDescription for the XML that goes with them. There each fragment is stripped of
 * comments, given its palette colours, converted to GBK, parsed and merged into one tree, which
 * Write turns back into text. Fragment order matters, because earlier definitions take precedence
 * in the merge. Errors are raised as exceptions, and the output file is replaced only as the last
 * step.
 */
#include "SkinPack.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

#include "SkinPalette.h"
#include "OXXmlDoc.h"
#include "SkinWriter.h"
#include "vcl/GbkText.h"
#include "vcl/SysUtils.h"

namespace skinpack {

namespace fs = std::filesystem;

namespace {

// Binary mode keeps image bytes exactly as they are on disk. An empty file gives an empty string,
// not an error.
std::string ReadAll(const fs::path &Path)
{
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        throw std::runtime_error("cannot read " + Path.string());
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

// Red is in the low byte: the palette's Accent, 0x00D67825, becomes "37,120,214".
std::string ColorText(uint32_t C)
{
    return std::to_string(C & 0xFF) + "," + std::to_string((C >> 8) & 0xFF) + "," + std::to_string((C >> 16) & 0xFF);
}

// Sorted regular files of Folder whose extension (any case) is one of Exts.
std::vector<fs::path> FilesOf(const std::string &Folder, std::initializer_list<const char *> Exts)
{
    // Exts must be given in upper case with the dot, since only the file's extension is converted
    // before the comparison. Subfolders are not searched.
    std::vector<fs::path> Out;
    if (!fs::is_directory(Folder))
        return Out;
    for (const fs::directory_entry &E : fs::directory_iterator(Folder)) {
        if (!E.is_regular_file())
            continue;
        const std::string Ext = vcl::UpperCase(E.path().extension().string());
        for (const char *X : Exts)
            if (Ext == X)
                Out.push_back(E.path());
    }
    // Directory iteration has no defined order; sorting makes the merge order of fragments and the
    // order of images within a folder repeatable.
    std::sort(Out.begin(), Out.end());
    return Out;
}

} // namespace

// Copies the text between the markers and puts a colour in place of each. Inserted colours are not
// scanned again, and a "$" without "(" after it passes through unchanged.
std::string SubstitutePalette(const std::string &Text, const std::string &Where)
{
    std::string Out;
    size_t At = 0;
    for (;;) {
        const size_t Open = Text.find("$(", At);
        if (Open == std::string::npos)
            break;
        const size_t Close = Text.find(')', Open);
        if (Close == std::string::npos)
            throw std::runtime_error(Where + ": unclosed \"$(\"");
        const std::string Name = Text.substr(Open + 2, Close - Open - 2);
        uint32_t C = 0;
        if (!art::PaletteColor(Name, C))
            throw std::runtime_error(Where + ": no palette colour \"" + Name + "\"");
        Out.append(Text, At, Open - At);
        Out += ColorText(C);
        At = Close + 1;
    }
    Out.append(Text, At, std::string::npos);
    return Out;
}

namespace {

// Comments are for the fragments' readers; the skin's reader has no use for them.
std::string StripComments(const std::string &Text, const std::string &Where)
{
    // This runs before the palette step, so a "$(" inside a comment is never looked up.
    std::string Out;
    size_t At = 0;
    for (;;) {
        const size_t Open = Text.find("<!--", At);
        if (Open == std::string::npos)
            break;
        // The search starts after the four characters of the opening mark, so its own dashes
        // cannot count as part of the closing one: "<!-->" is still open.
        const size_t Close = Text.find("-->", Open + 4);
        if (Close == std::string::npos)
            throw std::runtime_error(Where + ": unclosed comment");
        Out.append(Text, At, Open - At);
        At = Close + 3;
    }
    Out.append(Text, At, std::string::npos);
    return Out;
}

// Used for attribute values and text alike, hence the quote. Working byte by byte is sound for
// GBK, because the second byte of a two-byte character is 0x40 or higher and the four escaped
// characters lie below that.
std::string Escape(const std::string &Text)
{
    std::string Out;
    for (char C : Text) {
        switch (C) {
        case '&': Out += "&amp;"; break;
        case '<': Out += "&lt;"; break;
        case '>': Out += "&gt;"; break;
        case '"': Out += "&quot;"; break;
        default: Out += C; break;
        }
    }
    return Out;
}

// Moves Src's children into Dst. A child merges into a child of Dst of the
// same name that came from an earlier fragment (attributes and text: the
// first definition wins, as for keys); otherwise it is appended. Siblings
// of one fragment never merge, so lists of like-named elements stay lists.
void MergeChildren(ox::TOxelXmlNode &Dst, ox::TOxelXmlNode &Src)
{
    // Fixed before anything is moved, so children appended by this call are not candidates for
    // merging. Two like-named elements in the fragment that first brings them both stay.
    const int Earlier = Dst.GetChildCount();
    while (Src.GetChildCount() > 0) {
        // Always the first child: each pass must take it out of Src, by AddChild or by Detach, or
        // the loop would not end.
        ox::TOxelXmlNode *Child = Src.GetChild(0);
        ox::TOxelXmlNode *Same = nullptr;
        for (int I = 0; I < Earlier && !Same; ++I)
            if (vcl::SameText(Dst.GetChild(I)->Name(), Child->Name()))
                Same = Dst.GetChild(I);
        if (!Same) {
            Dst.AddChild(Child);
            continue;
        }
        for (int I = 0; I < Child->Props().GetCount(); ++I) {
            const ox::TXmlNodeProp P = Child->Props().GetItem(I);
            Same->Props().Add(P.Name, P.Value);
        }
        // Text is taken over only when the earlier element has none, so a later fragment can fill
        // a gap but not replace text.
        if (Same->Text().empty() && !Child->Text().empty())
            Same->SetText(Escape(Child->Text()));
        // The same rules apply one level down. Child is detached only afterwards, once its own
        // children have been moved into Same.
        MergeChildren(*Same, *Child);
        Child->Detach();
    }
}

// Appends the node and its subtree, two spaces of indent per level. A node with neither children
// nor text is closed in its own tag; text is written directly after the opening tag, ahead of any
// children.
void Write(std::string &Out, const ox::TOxelXmlNode &Node, int Depth)
{
    const std::string Indent(size_t(Depth) * 2, ' ');
    Out += Indent + "<" + Node.Name();
    for (int I = 0; I < Node.Props().GetCount(); ++I) {
        const ox::TXmlNodeProp P = Node.Props().GetItem(I);
        Out += " " + P.Name + "=\"" + Escape(P.Value) + "\"";
    }
    if (Node.GetChildCount() == 0 && Node.Text().empty()) {
        Out += "/>\n";
        return;
    }
    Out += ">" + Escape(Node.Text());
    if (Node.GetChildCount() > 0) {
        Out += "\n";
        for (int I = 0; I < Node.GetChildCount(); ++I)
            Write(Out, *Node.GetChild(I), Depth + 1);
        Out += Indent;
    }
    Out += "</" + Node.Name() + ">\n";
}

} // namespace

std::string AssembleDescription(const std::vector<TFragment> &Fragments, const std::vector<std::string> &ImageNames)
{
    ox::TOxelXmlNode Root;
    Root.SetName("Skin");
    auto Files = std::make_unique<ox::TOxelXmlNode>();
    Files->SetName("ImageFiles");
    for (const std::string &Name : ImageNames) {
        auto File = std::make_unique<ox::TOxelXmlNode>();
        File->SetName("File");
        // The id is the name without its last extension: "Button.png" gets the id "Button".
        File->Props().Add("FileId", fs::path(Name).stem().string());
        File->Props().Add("FileName", Name);
        Files->AddChild(std::move(File));
    }
    // The table goes in before the fragments, so it comes first under the root.
    Root.AddChild(std::move(Files));
    for (const TFragment &F : Fragments) {
        if (F.Text.find("<?xml") != std::string::npos)
            throw std::runtime_error(F.Name + ": a fragment holds no XML declaration");
        const std::string Text = vcl::Utf8ToGbk(SubstitutePalette(StripComments(F.Text, F.Name), F.Name));
        ox::TOxelXmlDocument Doc;
        try {
            // A fragment may hold several top-level elements, while a document needs exactly one
            // root and its declaration at the very start. The temporary Fragment element supplies
            // the root and only its children are merged.
            Doc.LoadFromString("<?xml version=\"1.0\"?><Fragment>" + Text + "</Fragment>");
        } catch (const std::exception &E) {
            throw std::runtime_error(F.Name + ": " + E.what());
        }
        // Without this check the fragment's table would be merged into the one made above.
        if (Doc.Root()->FindChild("ImageFiles"))
            throw std::runtime_error(F.Name + ": the packer makes the ImageFiles table; name images by file id");
        MergeChildren(Root, *Doc.Root());
    }
    std::string Xml = "<?xml version=\"1.0\"?>\n";
    Write(Xml, Root, 0);
    return Xml;
}

std::string BuildContainer(const std::vector<TFragment> &Fragments, const std::vector<TImageFile> &Images)
{
    std::set<std::string> Seen;
    std::vector<std::string> Names;
    kit::SkinWriter W;
    for (const TImageFile &I : Images) {
        if (I.FileName.empty() || I.FileName.size() > 80)
            throw std::runtime_error("image file name longer than 80 bytes: " + I.FileName);
        // Names are compared in upper case, so "Button.png" and "BUTTON.PNG" clash, also when they
        // come from different image folders.
        if (!Seen.insert(vcl::UpperCase(I.FileName)).second)
            throw std::runtime_error("two images named " + I.FileName);
        Names.push_back(I.FileName);
        W.AddMember(I.FileName, I.Bytes);
    }
    // The description is made last because its ImageFiles table needs the complete list of names,
    // in the order the members were added.
    W.SetDescription(AssembleDescription(Fragments, Names));
    return W.Build();
}

void PackSkin(const std::string &KeysFolder, const std::vector<std::string> &ImageFolders, const std::string &OutFile)
{
    std::vector<TFragment> Fragments;
    for (const fs::path &P : FilesOf(KeysFolder, {".XML"}))
        Fragments.push_back({P.filename().string(), ReadAll(P)});
    std::vector<TImageFile> Images;
    for (const std::string &Folder : ImageFolders)
        for (const fs::path &P : FilesOf(Folder, {".PNG", ".BMP"}))
            Images.push_back({P.filename().string(), ReadAll(P)});
    // Everything is read and built in memory before the output is touched, so a bad fragment or
    // image name leaves an existing skin as it was.
    const std::string Bytes = BuildContainer(Fragments, Images);
    // The temporary file sits beside the target, so the rename stays within one folder.
    const std::string Temp = OutFile + ".part";
    {
        std::ofstream Out(Temp, std::ios::binary | std::ios::trunc);
        Out.write(Bytes.data(), std::streamsize(Bytes.size()));
        if (!Out)
            throw std::runtime_error("cannot write " + Temp);
    }
    // The block above has ended, so the stream is closed and its buffer written out before the
    // file takes its final name.
    fs::rename(Temp, OutFile);
}

} // namespace skinpack
