// The class library's image list: a row of equally sized images, each with
// a mask (from a mask bitmap or a colour key), drawn onto canvases normal,
// blended for focus and selection, or in the disabled (embossed) look.
// Controls that show the images (tree and list views, menus) follow the
// list's changes through a TChangeLink.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Graphics.h"

namespace vcl {

enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };
enum TImageType { itImage, itMask };

class TCustomImageList;

// A control's subscription to an image list's changes. Destroying the link
// unsubscribes it; a list that is destroyed first clears the links' Sender.
class TChangeLink
{
public:
    TChangeLink() = default;
    ~TChangeLink();
    TChangeLink(const TChangeLink &) = delete;
    TChangeLink &operator=(const TChangeLink &) = delete;
    TCustomImageList *Sender() const { return FSender; }
    TNotifyEvent OnChange;

private:
    friend class TCustomImageList;
    TCustomImageList *FSender = nullptr;
};

class TCustomImageList : public TComponent
{
public:
    explicit TCustomImageList(TComponent *AOwner);
    TCustomImageList(TComponent *AOwner, int AWidth, int AHeight);
    ~TCustomImageList() override;
    VCL_CLASS(TCustomImageList)

    // Changing the size empties the list (the images no longer fit).
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetWidth(int Value) { SetSize(Value, FHeight); }
    void SetHeight(int Value) { SetSize(FWidth, Value); }
    void SetSize(int AWidth, int AHeight);
    int Count() const { return static_cast<int>(FImages.size()); }

    // Adding splits a bitmap wider than one image into Width / Width()
    // images, left to right; rows below Height() are ignored, missing rows
    // are transparent. White mask pixels are transparent, others opaque (no
    // mask: all opaque). A bitmap narrower than one image raises
    // EInvalidOperation. Each returns the index of the first image added.
    int Add(TBitmap *Image, TBitmap *Mask);
    // Pixels of MaskColor are transparent; clDefault takes the colour of the
    // bitmap's top-left pixel. Without Masked every pixel stays opaque.
    int AddMasked(TBitmap *Image, TColor MaskColor);
    int AddImages(TCustomImageList *Value);
    void Insert(int Index, TBitmap *Image, TBitmap *Mask);
    void InsertMasked(int Index, TBitmap *Image, TColor MaskColor);
    // Replaces the image at Index with the first image of the bitmap.
    void Replace(int Index, TBitmap *Image, TBitmap *Mask);
    void ReplaceMasked(int Index, TBitmap *NewImage, TColor MaskColor);
    void Delete(int Index); // -1 deletes all
    void Clear();
    void Move(int CurIndex, int NewIndex);
    void Assign(TPersistent *Source) override;

    // Draws image Index with its top-left at (X, Y); an index outside the
    // list draws nothing. Disabled: the image's shape (its opaque pixels
    // that are not white) in the button-highlight colour one pixel down and
    // right, then in the button-shadow colour on top.
    void Draw(TCanvas *Canvas, int X, int Y, int Index, bool Enabled = true);
    void Draw(TCanvas *Canvas, int X, int Y, int Index, TDrawingStyle ADrawingStyle, TImageType AImageType,
              bool Enabled = true);
    // The same on a device context (its state is left as it was).
    void DrawToDC(win::HDC Dc, int X, int Y, int Index, TDrawingStyle ADrawingStyle, TImageType AImageType,
                  bool Enabled = true);
    // Sizes Image to one image and draws the image on it (its transparent
    // part keeps what Image had there).
    bool GetBitmap(int Index, TBitmap *Image);
    // The pixels of one image (alpha 255 opaque, 0 transparent); null outside the list.
    const win::TSurface *ImageSurface(int Index) const;

    // Background under transparent pixels for dsNormal (clNone: none) and
    // the colour blended in for dsFocus (25 %) and dsSelected (50 %)
    // (clNone or clDefault: the highlight colour).
    TColor BkColor() const { return FBkColor; }
    void SetBkColor(TColor Value);
    TColor BlendColor = clNone;
    TDrawingStyle DrawingStyle = dsNormal;
    TImageType ImageType = itImage;
    bool Masked = true;
    int AllocBy = 4;

    // A number that names this list to code that only holds a 32-bit value
    // (never reused while the process runs); FindImageList finds the list.
    win::DWORD Handle() const { return FHandle; }
    static TCustomImageList *FindImageList(win::DWORD Handle);

    void RegisterChanges(TChangeLink *Link);
    void UnRegisterChanges(TChangeLink *Link);
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    TNotifyEvent OnChange;

protected:
    virtual void Change();

private:
    using TImage = win::TSurface;
    std::vector<TImage> Split(TBitmap *Image, TBitmap *Mask, bool UseKey, win::COLORREF Key, bool OnlyFirst);
    void CheckIndex(int Index, bool AllowEnd) const;

    int FWidth = 16;
    int FHeight = 16;
    std::vector<TImage> FImages;
    TColor FBkColor = clNone;
    win::DWORD FHandle = 0;
    int FUpdateCount = 0;
    bool FChanged = false;
    std::vector<TChangeLink *> FLinks;
};

class TImageList : public TCustomImageList
{
public:
    using TCustomImageList::TCustomImageList;
    VCL_CLASS(TImageList)
};

} // namespace vcl

namespace win {

using HIMAGELIST = DWORD;
enum : UINT {
    ILD_NORMAL = 0x0000,
    ILD_TRANSPARENT = 0x0001,
    ILD_MASK = 0x0010,
    ILD_BLEND25 = 0x0002,
    ILD_BLEND50 = 0x0004,
    ILD_FOCUS = ILD_BLEND25,
    ILD_SELECTED = ILD_BLEND50
};
// The platform calls on an image list handle (TCustomImageList::Handle).
int ImageList_GetImageCount(HIMAGELIST List);
BOOL ImageList_GetIconSize(HIMAGELIST List, int *Width, int *Height);
BOOL ImageList_Draw(HIMAGELIST List, int Index, HDC Dc, int X, int Y, UINT Style);

} // namespace win
