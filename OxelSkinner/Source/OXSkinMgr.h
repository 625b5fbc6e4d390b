// The skin as the rest of the engine sees it: the manager that loads a skin
// container, flattens its XML description into dotted keys and decodes its
// images; the parser that answers typed look-ups by key; the image element
// record the drawing routines take; and the base of the per-control caches
// that re-read their values after a new skin was loaded.
//
// Keys compare without regard to letter case and the first definition of a
// key wins. A missing key never raises: every look-up has its default.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OXContainers.h"
#include "OXSkinFiler.h"
#include "OXXmlDoc.h"
#include "vcl/Component.h"
#include "vcl/Graphics.h"

namespace ox {

// A key as its parts ("System", "Window_Main", "Border"); joined with "."
// before the look-up.
using TNamePath = std::vector<std::string>;

enum TSkinImageKind : uint8_t { ikBitmap = 0, ikPNG = 1 };
enum TSkinImageMode : uint8_t { imNormal = 0, imTile = 1, imStretch = 2, imSlice = 3 };
enum TSkinImageAlign : uint8_t { iaNone = 0, iaLeftTop = 1, iaLeftBottom = 2, iaRightTop = 3, iaRightBottom = 4 };
enum TSliceKind : uint8_t { skHori = 0, skVert = 1, skHV = 2 };

// skHori / skVert: Sizes[0] head, Sizes[1] tail. skHV: left, right, top, bottom.
struct TSliceRule
{
    TSliceKind Kind = skHori;
    std::array<int32_t, 4> Sizes{};
    friend bool operator==(const TSliceRule &, const TSliceRule &) = default;
};

struct TSkinImageElement
{
    TSkinImageKind Kind = ikBitmap;
    vcl::TRect Bounds;
    vcl::TPoint Place;
    TSkinImageMode Mode = imNormal;
    TSkinImageAlign Align = iaNone;
    bool HasTransColor = false;
    vcl::TColor TransColor = 0;
    TSliceRule SliceRule;
    // Owned by the manager's Images; valid until the next load or unload.
    vcl::TGraphic *Graphic = nullptr;
};

// One decoded image file of the skin.
struct TImageFileRecord
{
    std::string FileName;
    std::string FileId;
    TSkinImageKind Kind = ikBitmap;
    vcl::TGraphic *Graphic = nullptr; // owned by the list
};

class TImageFileList : public vcl::TObject
{
public:
    TImageFileList() = default;
    ~TImageFileList() override;
    // Decodes Bytes (BMP for the extension ".bmp" in any case, PNG for every
    // other) and appends the file. A decoding error propagates and adds
    // nothing.
    void Add(const std::string &FileName, const std::string &FileId, const std::string &Bytes);
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    // An index outside 0..count-1 is an assertion failure.
    TImageFileRecord GetItem(int Index) const;
    bool FindById(const std::string &FileId, TImageFileRecord &Item) const;

private:
    struct TItem
    {
        TImageFileRecord Record;
        std::unique_ptr<vcl::TGraphic> Graphic;
    };
    std::vector<std::unique_ptr<TItem>> FItems;
};

class TOXSkinMgr;

class TSkinParser : public vcl::TObject
{
public:
    explicit TSkinParser(TOXSkinMgr *Owner);
    ~TSkinParser() override;

    std::string GetString(const TNamePath &Key) const;
    int32_t GetInteger(const TNamePath &Key, int32_t Default) const;
    bool GetBoolean(const TNamePath &Key, bool Default) const;
    vcl::TColor GetColor(const TNamePath &Key, vcl::TColor Default) const;
    std::vector<int32_t> GetIntArray(const TNamePath &Key) const;
    vcl::TPoint GetPoint(const TNamePath &Key) const;
    vcl::TRect GetRect(const TNamePath &Key) const;
    TSkinImageElement GetImageElement(const TNamePath &Key) const;
    TSkinImageElement GetImageElementStr(const std::string &DottedKey) const;

    // Clears, parses the description and flattens it into the key table.
    void Load(const std::string &Text);
    void Clear();

    TOxelXmlDocument &Document() { return *FDocument; }
    int KeyCount() const { return FKeys->Count(); }

    // The value rules on their own, shared with the image element reader.
    static vcl::TColor ColorFromText(const std::string &Text, vcl::TColor Default);
    static vcl::TPoint PointFromText(const std::string &Text);
    static vcl::TRect RectFromText(const std::string &Text);
    static TSliceRule SliceRuleFromText(const std::string &Text);

private:
    bool Lookup(const TNamePath &Key, std::string &Value) const;
    void Flatten(const std::string &Prefix, const TOxelXmlNode *Node);
    void AddKey(const std::string &Key, const std::string &Value);

    TOXSkinMgr *FOwner;
    std::unique_ptr<TOxelXmlDocument> FDocument;
    std::unique_ptr<TStrHashTable> FKeys; // key -> index into FValues
    std::vector<std::string> FValues;     // each stored value text
};

class TOXSkinMgr : public vcl::TComponent
{
public:
    explicit TOXSkinMgr(vcl::TComponent *AOwner);
    ~TOXSkinMgr() override;
    VCL_CLASS(TOXSkinMgr)

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    const std::string &FileName() const { return FFileName; }
    // Raises "Cannot perform this operation on an open skin manager" while
    // active at run time; at design time switches the manager off first.
    void SetFileName(const std::string &Value);

    TSkinParser *Parser() const { return FParser.get(); }
    TImageFileList *Images() const { return FImages.get(); }
    TSkinFiler *Filer() const { return FFiler.get(); }
    // Successful parses so far.
    int32_t LoadCount() const { return FLoadCount; }
    // Changes whenever the image table was cleared or refilled (every load,
    // failed loads and unloads included). Caches compare it as well as
    // LoadCount, so none keeps a graphic that was freed.
    int32_t Generation() const { return FGeneration; }

    void LoadSkin(const std::string &FileName);
    void Unload();

private:
    friend TOXSkinMgr *GetSkinMgr();
    struct TInternalTag
    {
    };
    TOXSkinMgr(vcl::TComponent *AOwner, TInternalTag);
    void ParseSkin();
    void ClearImages();

    bool FActive = false;
    std::string FFileName;
    std::unique_ptr<TSkinFiler> FFiler;
    std::unique_ptr<TImageFileList> FImages;
    std::unique_ptr<TSkinParser> FParser;
    int32_t FLoadCount = 0;
    int32_t FGeneration = 0;
    bool FInternal = false;
};

// The application's skin manager: the first one created while it exists,
// else an internal manager that is never loaded (every look-up gives its
// default).
TOXSkinMgr *GetSkinMgr();

// Base of the per-control caches of skin values.
class TSkinCacher : public vcl::TObject
{
public:
    TSkinCacher() = default;
    ~TSkinCacher() override = default;
    // Re-reads (Reload) when Force or when the manager loaded or dropped a
    // skin since the last reload.
    void Refresh(bool Force);
    int32_t LastLoadCount = 0;
    int32_t LastGeneration = 0;

protected:
    // A subclass calls Init from its constructor (a base constructor cannot
    // reach the subclass), then reads through Refresh(false).
    virtual void Init() = 0;
    virtual void Reload() = 0;
};

} // namespace ox
