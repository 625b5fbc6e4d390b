/*
 * Stores equally sized images as surfaces whose alpha is either 0 or 255 and paints them on device
 * contexts. Bitmaps enter through Split, which turns a mask or key colour into that alpha;
 * afterwards no separate mask exists. Both Draw overloads, GetBitmap and the win::ImageList_
 * drawing call end in DrawToDC, which builds a temporary surface and hands it to PutSurface. Edits
 * to the images finish with Change, which notifies the registered links and OnChange, or only
 * records the change while an update is open. The handle-based functions reach a list through a
 * registry that constructors fill and the destructor empties.
 */
#include "vcl/ImgList.h"

#include <algorithm>
#include <map>

namespace vcl {

namespace {

constexpr win::TPixel AlphaMask = 0xFF000000u;

// A function-local static is built on first use, so a list constructed during static
// initialisation can already register. The map is then also destroyed after that list, whose
// destructor still erases from it.
std::map<win::DWORD, TCustomImageList *> &Registry()
{
    static std::map<win::DWORD, TCustomImageList *> r;
    return r;
}
win::DWORD NextHandle()
{
    static win::DWORD next = 0x494C0000u; // far from small numbers a caller might mistake for an index
    return ++next;
}

// Any non-zero alpha counts as opaque, so there are no partly transparent images here.
bool IsOpaque(win::TPixel P)
{
    return (P & AlphaMask) != 0;
}

// Draws Src (alpha 0 or 255, colours not premultiplied) at (X, Y) in the
// canvas's logical space through its clip.
void PutSurface(win::HDC Dc, int X, int Y, const win::TSurface &Src)
{
    // The blend expects premultiplied colours. With alpha 255 those equal the plain colours, and
    // with alpha 0 the whole pixel has to be 0, so this copy needs no multiplication.
    win::TSurface pm(Src.Width(), Src.Height());
    for (int y = 0; y < Src.Height(); ++y) {
        const win::TPixel *s = Src.Row(y);
        win::TPixel *d = pm.Row(y);
        for (int x = 0; x < Src.Width(); ++x)
            d[x] = IsOpaque(s[x]) ? (s[x] | AlphaMask) : 0;
    }
    win::BLENDFUNCTION b;
    b.AlphaFormat = win::AC_SRC_ALPHA;
    win::AlphaSurface(*Dc, win::RECT{X, Y, X + Src.Width(), Y + Src.Height()}, pm,
                      win::RECT{0, 0, Src.Width(), Src.Height()}, b);
}

// Moves each colour channel Percent of the way towards C and keeps P's alpha. Adding 50 before the
// division rounds to nearest: channel 0 towards 255 at 50 gives (0 + 12750 + 50) / 100 = 128.
win::TPixel Blend(win::TPixel P, win::COLORREF C, int Percent)
{
    auto mix = [&](int Shift, int Target) {
        int v = static_cast<int>((P >> Shift) & 0xFF);
        return static_cast<win::TPixel>((v * (100 - Percent) + Target * Percent + 50) / 100) << Shift;
    };
    return (P & AlphaMask) | mix(16, win::GetRValue(C)) | mix(8, win::GetGValue(C)) | mix(0, win::GetBValue(C));
}

} // namespace

// ---------------------------------------------------------------- TChangeLink

TChangeLink::~TChangeLink()
{
    if (FSender)
        FSender->UnRegisterChanges(this);
}

// ---------------------------------------------------------------- TCustomImageList

TCustomImageList::TCustomImageList(TComponent *AOwner) : TComponent(AOwner), FHandle(NextHandle())
{
    Registry()[FHandle] = this;
}

TCustomImageList::TCustomImageList(TComponent *AOwner, int AWidth, int AHeight) : TCustomImageList(AOwner)
{
    SetSize(AWidth, AHeight);
}

TCustomImageList::~TCustomImageList()
{
    Registry().erase(FHandle);
    // Links can outlive the list. Clearing their sender keeps their destructors from calling
    // UnRegisterChanges on a list that is gone.
    for (TChangeLink *l : FLinks)
        l->FSender = nullptr;
}

TCustomImageList *TCustomImageList::FindImageList(win::DWORD Handle)
{
    auto it = Registry().find(Handle);
    return it == Registry().end() ? nullptr : it->second;
}

void TCustomImageList::SetSize(int AWidth, int AHeight)
{
    if (AWidth < 1 || AHeight < 1)
        throw EInvalidOperation("Invalid image size");
    // Setting the current size again keeps the images and notifies nobody; only a real change
    // empties the list.
    if (AWidth == FWidth && AHeight == FHeight)
        return;
    FWidth = AWidth;
    FHeight = AHeight;
    FImages.clear();
    Change();
}

void TCustomImageList::SetBkColor(TColor Value)
{
    if (Value == FBkColor)
        return;
    FBkColor = Value;
    Change();
}

// AllowEnd admits the position just past the last image, which only insertion can use. With 3
// images, inserting accepts 0 to 3, while replacing, deleting and moving accept 0 to 2.
void TCustomImageList::CheckIndex(int Index, bool AllowEnd) const
{
    if (Index < 0 || Index > Count() || (Index == Count() && !AllowEnd))
        throw EInvalidOperation("Invalid ImageList Index");
}

// Cuts the bitmap into new surfaces and leaves FImages alone, so callers that store the result
// afterwards keep their list unchanged if this throws. With UseKey the mask is ignored and Key
// decides; otherwise Key is ignored.
std::vector<TCustomImageList::TImage> TCustomImageList::Split(TBitmap *Image, TBitmap *Mask, bool UseKey,
                                                              win::COLORREF Key, bool OnlyFirst)
{
    if (!Image || Image->Width() < FWidth)
        throw EInvalidOperation("Unable to insert an image");
    const win::TSurface &src = Image->Surface();
    const win::TSurface *mask = Mask && !Mask->Empty() ? &Mask->Surface() : nullptr;
    // Alpha is stripped from the key, the source and the mask pixels alike, so comparisons look at
    // colour only.
    const win::TPixel keyPixel = win::ColorToPixel(Key) & ~AlphaMask;
    // Integer division drops an incomplete last image: a bitmap 40 wide with images 16 wide gives
    // 2, and the last 8 columns are lost. The width check above guarantees at least 1.
    int n = OnlyFirst ? 1 : Image->Width() / FWidth;
    std::vector<TImage> out;
    for (int i = 0; i < n; ++i) {
        TImage img(FWidth, FHeight); // all transparent at first
        int rows = std::min(FHeight, src.Height());
        for (int y = 0; y < rows; ++y) {
            const win::TPixel *s = src.Row(y) + i * FWidth;
            win::TPixel *d = img.Row(y);
            for (int x = 0; x < FWidth; ++x) {
                win::TPixel c = s[x] & ~AlphaMask;
                bool transparent = false;
                if (UseKey)
                    transparent = Masked && c == keyPixel;
                else if (mask) {
                    // The mask is laid out like the whole bitmap, so column 3 of the second
                    // 16-wide image reads mask column 19. Where the mask is smaller than the
                    // bitmap, the pixels beyond it stay opaque.
                    int mx = i * FWidth + x;
                    transparent =
                        mx < mask->Width() && y < mask->Height() && (mask->Row(y)[mx] & ~AlphaMask) == 0x00FFFFFFu;
                }
                // The source's own alpha is discarded; each stored pixel is either 0 or fully
                // opaque.
                d[x] = transparent ? 0 : (c | AlphaMask);
            }
        }
        out.push_back(std::move(img));
    }
    return out;
}

int TCustomImageList::Add(TBitmap *Image, TBitmap *Mask)
{
    auto imgs = Split(Image, Mask, false, 0, false);
    int first = Count();
    for (auto &i : imgs)
        FImages.push_back(std::move(i));
    Change();
    return first;
}

namespace {
// Runs before Split has checked the bitmap, so it has to cope with a null Image itself; Split then
// raises the error.
win::COLORREF KeyOf(TBitmap *Image, TColor MaskColor)
{
    if (MaskColor == clDefault && Image && !Image->Empty())
        return win::PixelToColor(Image->Surface().Row(0)[0]);
    return ColorToRGB(MaskColor);
}
} // namespace

int TCustomImageList::AddMasked(TBitmap *Image, TColor MaskColor)
{
    auto imgs = Split(Image, nullptr, true, KeyOf(Image, MaskColor), false);
    int first = Count();
    for (auto &i : imgs)
        FImages.push_back(std::move(i));
    Change();
    return first;
}

int TCustomImageList::AddImages(TCustomImageList *Value)
{
    if (!Value)
        return Count();
    if (Value->FWidth != FWidth || Value->FHeight != FHeight)
        throw EInvalidOperation("Invalid image size");
    int first = Count();
    // Moving from the copy leaves Value's images intact. A list of 3 added to itself ends with 6
    // and returns 3.
    std::vector<TImage> copy = Value->FImages; // Value may be this list
    for (auto &i : copy)
        FImages.push_back(std::move(i));
    Change();
    return first;
}

void TCustomImageList::Insert(int Index, TBitmap *Image, TBitmap *Mask)
{
    CheckIndex(Index, true);
    auto imgs = Split(Image, Mask, false, 0, false);
    // All images cut from the bitmap go in at Index in their left-to-right order, and the image
    // formerly there follows them.
    FImages.insert(FImages.begin() + Index, std::make_move_iterator(imgs.begin()), std::make_move_iterator(imgs.end()));
    Change();
}

void TCustomImageList::InsertMasked(int Index, TBitmap *Image, TColor MaskColor)
{
    CheckIndex(Index, true);
    auto imgs = Split(Image, nullptr, true, KeyOf(Image, MaskColor), false);
    FImages.insert(FImages.begin() + Index, std::make_move_iterator(imgs.begin()), std::make_move_iterator(imgs.end()));
    Change();
}

void TCustomImageList::Replace(int Index, TBitmap *Image, TBitmap *Mask)
{
    CheckIndex(Index, false);
    // With OnlyFirst, Split returns exactly one image or throws, so front() always has an element
    // and a failure leaves the old image in place.
    FImages[static_cast<size_t>(Index)] = std::move(Split(Image, Mask, false, 0, true).front());
    Change();
}

void TCustomImageList::ReplaceMasked(int Index, TBitmap *NewImage, TColor MaskColor)
{
    CheckIndex(Index, false);
    FImages[static_cast<size_t>(Index)] =
        std::move(Split(NewImage, nullptr, true, KeyOf(NewImage, MaskColor), true).front());
    Change();
}

void TCustomImageList::Delete(int Index)
{
    // Must come before CheckIndex, which rejects negative numbers.
    if (Index == -1) {
        Clear();
        return;
    }
    CheckIndex(Index, false);
    FImages.erase(FImages.begin() + Index);
    Change();
}

void TCustomImageList::Clear()
{
    FImages.clear();
    Change();
}

// NewIndex is the image's final position, counted after its removal. Moving 0 to 2 in A B C D
// first leaves B C D, then gives B C A D. Moving to the last index inserts at the end of the
// shortened vector.
void TCustomImageList::Move(int CurIndex, int NewIndex)
{
    CheckIndex(CurIndex, false);
    CheckIndex(NewIndex, false);
    if (CurIndex == NewIndex)
        return;
    TImage img = std::move(FImages[static_cast<size_t>(CurIndex)]);
    FImages.erase(FImages.begin() + CurIndex);
    FImages.insert(FImages.begin() + NewIndex, std::move(img));
    Change();
}

void TCustomImageList::Assign(TPersistent *Source)
{
    auto *src = dynamic_cast<TCustomImageList *>(Source);
    if (!src) {
        TComponent::Assign(Source);
        return;
    }
    if (src == this)
        return;
    // Size and images are copied together, without SetSize, so that listeners hear of one change
    // when both already match. The handle, links, OnChange and update count stay this list's own.
    FWidth = src->FWidth;
    FHeight = src->FHeight;
    FImages = src->FImages;
    FBkColor = src->FBkColor;
    BlendColor = src->BlendColor;
    DrawingStyle = src->DrawingStyle;
    ImageType = src->ImageType;
    Masked = src->Masked;
    AllocBy = src->AllocBy;
    Change();
}

// The pointer refers to an element of FImages, so it must not be kept across calls that add,
// remove or reorder images.
const win::TSurface *TCustomImageList::ImageSurface(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return &FImages[static_cast<size_t>(Index)];
}

void TCustomImageList::Draw(TCanvas *Canvas, int X, int Y, int Index, bool Enabled)
{
    Draw(Canvas, X, Y, Index, DrawingStyle, ImageType, Enabled);
}

void TCustomImageList::Draw(TCanvas *Canvas, int X, int Y, int Index, TDrawingStyle ADrawingStyle,
                            TImageType AImageType, bool Enabled)
{
    if (Canvas && ImageSurface(Index))
        DrawToDC(Canvas->Handle(), X, Y, Index, ADrawingStyle, AImageType, Enabled);
}

void TCustomImageList::DrawToDC(win::HDC dc, int X, int Y, int Index, TDrawingStyle ADrawingStyle,
                                TImageType AImageType, bool Enabled)
{
    const win::TSurface *img = ImageSurface(Index);
    if (!dc || !img)
        return;
    win::TSurface out(FWidth, FHeight);
    if (!Enabled) {
        // The shape: opaque pixels that are not white, as a one-bit image would keep them.
        for (int pass = 0; pass < 2; ++pass) {
            // The highlight pass is painted first, offset by one pixel, so the shadow pass at (X,
            // Y) covers it where they overlap. Each pass rewrites every pixel of out, so it needs
            // no clearing in between.
            win::TPixel c = win::ColorToPixel(ColorToRGB(pass == 0 ? clBtnHighlight : clBtnShadow)) | AlphaMask;
            for (int y = 0; y < FHeight; ++y) {
                const win::TPixel *s = img->Row(y);
                win::TPixel *d = out.Row(y);
                for (int x = 0; x < FWidth; ++x)
                    d[x] = IsOpaque(s[x]) && (s[x] & ~AlphaMask) != 0x00FFFFFFu ? c : 0;
            }
            PutSurface(dc, pass == 0 ? X + 1 : X, pass == 0 ? Y + 1 : Y, out);
        }
        // The disabled look ignores the drawing style and the image type.
        return;
    }
    win::COLORREF blend =
        BlendColor == clNone || BlendColor == clDefault ? ColorToRGB(clHighlight) : ColorToRGB(BlendColor);
    // Only dsNormal with a real background colour fills transparent pixels; in other cases they
    // stay 0 and the canvas shows through.
    bool fillBack = ADrawingStyle == dsNormal && FBkColor != clNone && FBkColor != clDefault;
    win::TPixel back = win::ColorToPixel(ColorToRGB(FBkColor)) | AlphaMask;
    for (int y = 0; y < FHeight; ++y) {
        const win::TPixel *s = img->Row(y);
        win::TPixel *d = out.Row(y);
        for (int x = 0; x < FWidth; ++x) {
            // The order of the tests matters. A mask drawing wins over any style and gives opaque
            // black for the shape and opaque white elsewhere. Transparent pixels are settled next,
            // so blending only touches opaque ones.
            win::TPixel p = s[x];
            if (AImageType == itMask)
                p = IsOpaque(p) ? AlphaMask : (0x00FFFFFFu | AlphaMask);
            else if (!IsOpaque(p))
                p = fillBack ? back : 0;
            else if (ADrawingStyle == dsFocus)
                p = Blend(p, blend, 25);
            else if (ADrawingStyle == dsSelected)
                p = Blend(p, blend, 50);
            d[x] = p;
        }
    }
    PutSurface(dc, X, Y, out);
}

bool TCustomImageList::GetBitmap(int Index, TBitmap *Image)
{
    if (!Image || Index < 0 || Index >= Count())
        return false;
    Image->SetSize(FWidth, FHeight);
    // Uses the list's own DrawingStyle and ImageType, so a list set to dsSelected yields a blended
    // bitmap, and one with a background colour under dsNormal yields a filled one.
    Draw(Image->Canvas(), 0, 0, Index);
    return true;
}

// A link belongs to at most one list, so it leaves its former list before joining this one.
// Registering it here twice has no effect, which keeps FLinks free of duplicates.
void TCustomImageList::RegisterChanges(TChangeLink *Link)
{
    if (!Link || Link->FSender == this)
        return;
    if (Link->FSender)
        Link->FSender->UnRegisterChanges(Link);
    Link->FSender = this;
    FLinks.push_back(Link);
}

void TCustomImageList::UnRegisterChanges(TChangeLink *Link)
{
    // Looks the link up by address only, so null or a link of another list is ignored without
    // being touched.
    auto it = std::find(FLinks.begin(), FLinks.end(), Link);
    if (it == FLinks.end())
        return;
    FLinks.erase(it);
    Link->FSender = nullptr;
}

void TCustomImageList::EndUpdate()
{
    // Only the outermost EndUpdate notifies, once, however many changes were made, and not at all
    // if there were none. A call without a matching BeginUpdate does nothing.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FChanged)
        Change();
}

void TCustomImageList::Change()
{
    if (FUpdateCount > 0) {
        FChanged = true;
        return;
    }
    // Cleared before the handlers run, so a change that a handler makes inside its own update is
    // still recorded.
    FChanged = false;
    // A handler may unregister links: walk a copy and skip those gone.
    std::vector<TChangeLink *> links = FLinks;
    // The copied pointer is looked up in FLinks before it is followed, because an earlier handler
    // may have destroyed that link. The list's own OnChange runs after the links.
    for (TChangeLink *l : links)
        if (std::find(FLinks.begin(), FLinks.end(), l) != FLinks.end() && l->OnChange)
            l->OnChange(this);
    if (OnChange)
        OnChange(this);
}

} // namespace vcl

namespace win {

int ImageList_GetImageCount(HIMAGELIST List)
{
    vcl::TCustomImageList *l = vcl::TCustomImageList::FindImageList(List);
    return l ? l->Count() : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST List, int *Width, int *Height)
{
    vcl::TCustomImageList *l = vcl::TCustomImageList::FindImageList(List);
    // On failure neither output is written.
    if (!l || !Width || !Height)
        return FALSE;
    *Width = l->Width();
    *Height = l->Height();
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST List, int Index, HDC Dc, int X, int Y, UINT Style)
{
    vcl::TCustomImageList *l = vcl::TCustomImageList::FindImageList(List);
    if (!l || !Dc || Index < 0 || Index >= l->Count())
        return FALSE;
    // When several bits are set the strongest blend wins: style 0x0006 gives dsSelected.
    // ILD_NORMAL is 0 and cannot be tested as a bit, so it is what remains.
    vcl::TDrawingStyle ds = (Style & ILD_BLEND50)       ? vcl::dsSelected
                            : (Style & ILD_BLEND25)     ? vcl::dsFocus
                            : (Style & ILD_TRANSPARENT) ? vcl::dsTransparent
                                                        : vcl::dsNormal;
    // The style comes from the flags alone, not from the list's DrawingStyle, and the mask bit is
    // independent of the blend bits.
    l->DrawToDC(Dc, X, Y, Index, ds, (Style & ILD_MASK) ? vcl::itMask : vcl::itImage, true);
    return TRUE;
}

} // namespace win
