/*
 * Loads a skin and answers typed queries about it. LoadSkin fills the filer, ParseSkin flattens
 * the XML into dotted keys and decodes the listed images, and the filer is then emptied. Plain
 * values come from the key table, whereas image elements are read from the XML node itself and
 * joined to a decoded graphic by FileId, so the document must stay after the load. Load count and
 * generation tell a TSkinCacher when its values, and the graphics it points to, are out of date.
 */
#include "OXSkinMgr.h"

#include <algorithm>
#include <limits>

#include "OXPngGraphic.h"
#include "OXUtils.h"
#include "vcl/SysUtils.h"

namespace ox {

// ---------------------------------------------------------------- TImageFileList

TImageFileList::~TImageFileList()
{
    Clear();
}

void TImageFileList::Add(const std::string &FileName, const std::string &FileId, const std::string &Bytes)
{
    auto item = std::make_unique<TItem>();
    item->Record.FileName = FileName;
    item->Record.FileId = FileId;
    // The extension alone picks the decoder; the bytes are not examined.
    item->Record.Kind = vcl::UpperCase(vcl::ExtractFileExt(FileName)) == ".BMP" ? ikBitmap : ikPNG;
    if (item->Record.Kind == ikBitmap)
        item->Graphic = std::make_unique<vcl::TBitmap>();
    else
        item->Graphic = NewPngGraphic();
    // An empty member still gets an entry, with a graphic into which nothing was loaded.
    if (!Bytes.empty()) {
        vcl::TMemoryStream ms;
        ms.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
        ms.SetPosition(0);
        item->Graphic->LoadFromStream(&ms);
    }
    // The record only borrows the graphic that the item owns. The item joins the list after
    // decoding, so a raise above frees it and leaves the list as it was.
    item->Record.Graphic = item->Graphic.get();
    FItems.push_back(std::move(item));
}

void TImageFileList::Clear()
{
    FItems.clear();
}

TImageFileRecord TImageFileList::GetItem(int Index) const
{
    VCL_ASSERT(Index >= 0 && Index < Count());
    return FItems[size_t(Index)]->Record;
}

bool TImageFileList::FindById(const std::string &FileId, TImageFileRecord &Item) const
{
    // The first match in load order wins; on a miss Item is left untouched.
    for (const auto &it : FItems) {
        if (vcl::SameText(it->Record.FileId, FileId)) {
            Item = it->Record;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- TSkinParser

TSkinParser::TSkinParser(TOXSkinMgr *Owner)
    : FOwner(Owner), FDocument(std::make_unique<TOxelXmlDocument>()),
      FKeys(std::make_unique<TStrHashTable>(1024, false))
{
}

TSkinParser::~TSkinParser() = default;

void TSkinParser::Clear()
{
    FKeys->Clear();
    FValues.clear();
    FDocument->Clear();
}

void TSkinParser::Load(const std::string &Text)
{
    Clear();
    try {
        FDocument->LoadFromString(Text);
    } catch (...) {
        // A description that does not parse leaves no half-read keys behind.
        Clear();
        throw;
    }
    const TOxelXmlNode *root = FDocument->Root();
    // Starting at the children with an empty prefix keeps the root's own name out of every key.
    for (int i = 0; i < root->GetChildCount(); ++i)
        Flatten(std::string(), root->GetChild(i));
}

// Files the node's own value, then its attributes, then its children under the dotted path. A node
// Border below System with Value="1" and Color="0,0,0" gives System.Border = 1,
// System.Border.Value = 1 and System.Border.Color = 0,0,0. As the first definition wins, an
// attribute takes precedence over a child element of the same name.
void TSkinParser::Flatten(const std::string &Prefix, const TOxelXmlNode *Node)
{
    const std::string path = Prefix.empty() ? Node->Name() : Prefix + "." + Node->Name();
    const auto &props = Node->Props();
    // Text content beats a Value attribute as the node's own value; a node with neither gets no
    // key for its bare path.
    if (Node->Text().empty() && props.Contains("Value"))
        AddKey(path, props.GetValue("Value"));
    else if (!Node->Text().empty())
        AddKey(path, Node->Text());
    for (int i = 0; i < props.GetCount(); ++i) {
        TXmlNodeProp p = props.GetItem(i);
        AddKey(path + "." + p.Name, p.Value);
    }
    for (int i = 0; i < Node->GetChildCount(); ++i)
        Flatten(path, Node->GetChild(i));
}

// The number filed with a key is the position its value takes in the push that follows. A rejected
// key must not push, or the two tables would fall out of step.
void TSkinParser::AddKey(const std::string &Key, const std::string &Value)
{
    // The first definition wins; keys differing only in case are one key.
    if (FKeys->Add(Key, static_cast<NativeInt>(FValues.size())))
        FValues.push_back(Value);
}

// Value is written only on a hit; GetString relies on this to return an empty string for a missing
// key.
bool TSkinParser::Lookup(const TNamePath &Key, std::string &Value) const
{
    NativeInt index;
    if (!FKeys->TryGetValue(JoinNamePath(Key), index))
        return false;
    Value = FValues[size_t(index)];
    return true;
}

std::string TSkinParser::GetString(const TNamePath &Key) const
{
    std::string v;
    Lookup(Key, v);
    return v;
}

int32_t TSkinParser::GetInteger(const TNamePath &Key, int32_t Default) const
{
    std::string v;
    int32_t n;
    // Text that is not an integer is treated like a missing key.
    if (Lookup(Key, v) && vcl::TryStrToInt(v, n))
        return n;
    return Default;
}

bool TSkinParser::GetBoolean(const TNamePath &Key, bool Default) const
{
    std::string v;
    if (!Lookup(Key, v))
        return Default;
    if (vcl::SameText(v, "True"))
        return true;
    if (vcl::SameText(v, "False"))
        return false;
    // Any other text, such as "1" or "yes", also gives the default.
    return Default;
}

namespace {

// For the parts of a list: a bad number becomes 0 and keeps its place, so the parts after it do
// not shift.
int32_t IntOrZero(const std::string &S)
{
    int32_t n;
    return vcl::TryStrToInt(S, n) ? n : 0;
}

std::vector<std::string> SplitComma(const std::string &S)
{
    std::vector<std::string> parts;
    SplitToStrings(S, ',', parts);
    return parts;
}

// Skin numbers added together saturate instead of wrapping.
int32_t AddClamped(int32_t A, int32_t B)
{
    // Two int32 values cannot overflow a 64-bit sum: 2147483647 + 10 gives 2147483657, which is
    // clamped to 2147483647.
    const int64_t s = int64_t(A) + B;
    return int32_t(std::clamp<int64_t>(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

vcl::TColor TSkinParser::ColorFromText(const std::string &Text, vcl::TColor Default)
{
    const auto parts = SplitComma(Text);
    // Only the number of parts decides on the default. A part that is no number counts as 0, so
    // "255,x,0" is read as 255, 0, 0.
    if (parts.size() != 3)
        return Default;
    return RGBClamped(IntOrZero(parts[0]), IntOrZero(parts[1]), IntOrZero(parts[2]));
}

vcl::TPoint TSkinParser::PointFromText(const std::string &Text)
{
    const auto parts = SplitComma(Text);
    if (parts.size() != 2)
        return vcl::TPoint{};
    return vcl::TPoint{IntOrZero(parts[0]), IntOrZero(parts[1])};
}

vcl::TRect TSkinParser::RectFromText(const std::string &Text)
{
    const auto parts = SplitComma(Text);
    if (parts.size() != 4)
        return vcl::TRect();
    // The text holds x, y, width and height, while the rectangle holds edges: "10,20,30,40"
    // becomes 10, 20, 40, 60.
    const int32_t x = IntOrZero(parts[0]), y = IntOrZero(parts[1]);
    return vcl::TRect(x, y, AddClamped(x, IntOrZero(parts[2])), AddClamped(y, IntOrZero(parts[3])));
}

TSliceRule TSkinParser::SliceRuleFromText(const std::string &Text)
{
    TSliceRule rule;
    const auto parts = SplitComma(Text);
    // A kind and two sizes are the least accepted; shorter text yields the default rule, skHori
    // with zero sizes.
    if (parts.size() < 3)
        return rule;
    if (vcl::SameText(parts[0], "Vert"))
        rule.Kind = skVert;
    else if (vcl::SameText(parts[0], "HV"))
        rule.Kind = skHV;
    else
        rule.Kind = skHori;
    // "Vert,4,6" sets the first two sizes to 4 and 6, and "HV,1,2,3,4" sets all four. HV with
    // fewer than four sizes keeps them all at zero.
    if (rule.Kind != skHV) {
        rule.Sizes[0] = IntOrZero(parts[1]);
        rule.Sizes[1] = IntOrZero(parts[2]);
    } else if (parts.size() >= 5) {
        for (int i = 0; i < 4; ++i)
            rule.Sizes[size_t(i)] = IntOrZero(parts[size_t(i) + 1]);
    }
    return rule;
}

vcl::TColor TSkinParser::GetColor(const TNamePath &Key, vcl::TColor Default) const
{
    std::string v;
    if (!Lookup(Key, v))
        return Default;
    return ColorFromText(v, Default);
}

std::vector<int32_t> TSkinParser::GetIntArray(const TNamePath &Key) const
{
    std::vector<int32_t> r;
    for (const auto &p : SplitComma(GetString(Key)))
        r.push_back(IntOrZero(p));
    return r;
}

vcl::TPoint TSkinParser::GetPoint(const TNamePath &Key) const
{
    return PointFromText(GetString(Key));
}

vcl::TRect TSkinParser::GetRect(const TNamePath &Key) const
{
    return RectFromText(GetString(Key));
}

TSkinImageElement TSkinParser::GetImageElement(const TNamePath &Key) const
{
    VCL_ASSERT(FOwner != nullptr);
    TSkinImageElement e;
    // This walks the XML tree, not the key table. An unknown path, or a FileId without a loaded
    // image, returns the default element, which callers can tell by its null Graphic.
    const TOxelXmlNode *node = FDocument->Root()->FindByPath(Key);
    if (!node)
        return e;
    const auto &props = node->Props();
    TImageFileRecord file;
    if (!FOwner->Images()->FindById(props.GetValue("FileId"), file))
        return e;
    e.Kind = file.Kind;
    e.Graphic = file.Graphic;
    e.Bounds = RectFromText(props.GetValue("Bounds"));
    e.Place = PointFromText(props.GetValue("Place"));
    const std::string mode = props.GetValue("Mode");
    // An unrecognised word falls through to imNormal, as it does to iaNone for the alignment
    // below.
    e.Mode = vcl::SameText(mode, "Tile")      ? imTile
             : vcl::SameText(mode, "Stretch") ? imStretch
             : vcl::SameText(mode, "Slice")   ? imSlice
                                              : imNormal;
    const std::string align = props.GetValue("Align");
    e.Align = vcl::SameText(align, "LeftTop")       ? iaLeftTop
              : vcl::SameText(align, "LeftBottom")  ? iaLeftBottom
              : vcl::SameText(align, "RightTop")    ? iaRightTop
              : vcl::SameText(align, "RightBottom") ? iaRightBottom
                                                    : iaNone;
    const std::string trans = props.GetValue("TransColor");
    e.HasTransColor = !trans.empty();
    e.TransColor = ColorFromText(trans, 0);
    e.SliceRule = SliceRuleFromText(props.GetValue("SliceRule"));
    return e;
}

TSkinImageElement TSkinParser::GetImageElementStr(const std::string &DottedKey) const
{
    return GetImageElement(SplitNamePath(DottedKey));
}

// ---------------------------------------------------------------- manager and GetSkinMgr

namespace {

// Not owned. Set by the public constructor when empty and reset when that manager is destroyed; a
// manager that already exists then does not move up, only one created later.
TOXSkinMgr *FirstSkinMgr = nullptr;

std::unique_ptr<TOXSkinMgr> &InternalSkinMgr()
{
    static std::unique_ptr<TOXSkinMgr> mgr;
    return mgr;
}

} // namespace

TOXSkinMgr::TOXSkinMgr(vcl::TComponent *AOwner) : TOXSkinMgr(AOwner, TInternalTag{})
{
    if (!FirstSkinMgr)
        FirstSkinMgr = this;
}

// Builds the parts without touching FirstSkinMgr, so the internal manager never takes the place of
// one the application creates.
TOXSkinMgr::TOXSkinMgr(vcl::TComponent *AOwner, TInternalTag)
    : vcl::TComponent(AOwner), FFiler(std::make_unique<TSkinFiler>()), FImages(std::make_unique<TImageFileList>()),
      FParser(std::make_unique<TSkinParser>(this))
{
}

TOXSkinMgr::~TOXSkinMgr()
{
    if (FirstSkinMgr == this)
        FirstSkinMgr = nullptr;
    Unload();
}

TOXSkinMgr *GetSkinMgr()
{
    if (FirstSkinMgr)
        return FirstSkinMgr;
    // Created on first need and then kept. A manager created later still takes over, because
    // FirstSkinMgr is tested first on each call.
    auto &internal = InternalSkinMgr();
    if (!internal) {
        internal.reset(new TOXSkinMgr(nullptr, TOXSkinMgr::TInternalTag{}));
        internal->FInternal = true;
    }
    return internal.get();
}

void TOXSkinMgr::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    // FActive changes only after the load returns, so a load that raises leaves the manager
    // inactive.
    if (Value)
        LoadSkin(FFileName);
    else
        Unload();
    FActive = Value;
}

void TOXSkinMgr::SetFileName(const std::string &Value)
{
    if (Value == FFileName)
        return;
    if (FActive) {
        if (HasState(vcl::csDesigning))
            SetActive(false);
        else
            RaiseSkinError("Cannot perform this operation on an open skin manager");
    }
    FFileName = Value;
}

void TOXSkinMgr::ClearImages()
{
    // Every clear of the image table frees graphics that cached elements
    // may point at: caches must see it even when no new skin follows.
    FImages->Clear();
    ++FGeneration;
}

void TOXSkinMgr::LoadSkin(const std::string &FileName)
{
    if (!FFiler->LoadFromFile(FileName))
        RaiseSkinError("Fail to load skin");
    FFileName = FileName;
    ParseSkin();
    // Keys and images have been taken over by now, so the filer's inflated copies can go.
    FFiler->Clear();
}

void TOXSkinMgr::ParseSkin()
{
    ClearImages();
    try {
        // The description comes first because it holds the list of image files. An entry whose
        // name matches no member is skipped, and a description without ImageFiles loads with no
        // images.
        FParser->Load(FFiler->Description());
        const TOxelXmlNode *files = FParser->Document().Root()->FindChild("ImageFiles");
        for (int i = 0; files && i < files->GetChildCount(); ++i) {
            const TOxelXmlNode *entry = files->GetChild(i);
            const std::string name = entry->Props().GetValue("FileName");
            const int m = FFiler->IndexOfMember(name);
            if (m >= 0)
                FImages->Add(name, entry->Props().GetValue("FileId"), FFiler->GetMember(m)->Data);
        }
    } catch (...) {
        // A skin that fails half-way holds nothing: no keys, no images.
        ClearImages();
        FParser->Clear();
        throw;
    }
    // Reached only on success. The second generation step covers the images added since
    // ClearImages: a first load takes load count and generation from 0, 0 to 1, 2, and an unload
    // then takes them to 1, 3.
    ++FLoadCount;
    ++FGeneration;
}

void TOXSkinMgr::Unload()
{
    FFiler->Clear();
    ClearImages();
    FParser->Clear();
}

// ---------------------------------------------------------------- TSkinCacher

void TSkinCacher::Refresh(bool Force)
{
    TOXSkinMgr *mgr = GetSkinMgr();
    // Unloads and failed parses move only the generation, so both numbers are compared. Cache and
    // manager both start at 0, so before any load only Force makes a new cache read its values.
    if (Force || mgr->LoadCount() != LastLoadCount || mgr->Generation() != LastGeneration) {
        LastLoadCount = mgr->LoadCount();
        LastGeneration = mgr->Generation();
        Reload();
    }
}

} // namespace ox
