/*
 * Implements the drawing tools, the canvas, the picture formats and their registry, and the bitmap
 * and icon graphics. Pens, brushes and fonts report a change to their canvas, which copies their
 * state into its device context; drawing calls fetch that context through Handle and raise
 * OnChanging and OnChange around the work. A bitmap in a packed format holds its pixels twice, as
 * packed rows and as a 32-bit surface, and two flags tell which copy is newer. An icon keeps its
 * file's bytes and decodes them when needed. A picture owns one graphic and finds classes through
 * the registry.
 */
#include "vcl/Graphics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "vcl/BmpCodec.h"
#include "vcl/GbkText.h"
#include "vcl/Gif.h"
#include "vcl/Jpeg.h"
#include "win/WinFont.h"
#include "win/WinIcon.h"

namespace vcl {

// A top byte of 0xFF marks a system colour with its index in the low byte, so 0xFF00000F asks for
// system colour 15. Any other value just loses its top byte.
win::COLORREF ColorToRGB(TColor Color)
{
    uint32_t c = static_cast<uint32_t>(Color);
    if ((c & 0xFF000000u) == 0xFF000000u)
        return win::GetSysColor(static_cast<int>(c & 0xFF));
    return c & 0xFFFFFF;
}

// ---------------------------------------------------------------- pens, brushes, fonts

void TGraphicsObject::Changed()
{
    if (OnChange)
        OnChange(this);
}

// Copies the fields directly instead of through the setters, so listeners hear of one change, not
// four. A source of another class is left to the base class.
void TPen::Assign(TPersistent *Source)
{
    if (auto *p = dynamic_cast<TPen *>(Source)) {
        FColor = p->FColor;
        FStyle = p->FStyle;
        FWidth = p->FWidth;
        FMode = p->FMode;
        Changed();
        return;
    }
    TGraphicsObject::Assign(Source);
}
void TPen::SetColor(TColor Value)
{
    if (FColor != Value) {
        FColor = Value;
        Changed();
    }
}
void TPen::SetStyle(TPenStyle Value)
{
    if (FStyle != Value) {
        FStyle = Value;
        Changed();
    }
}
void TPen::SetWidth(int Value)
{
    // Widths below 1, zero and negatives included, are stored as 1, so the comparison after it
    // works on the value really kept.
    Value = std::max(Value, 1);
    if (FWidth != Value) {
        FWidth = Value;
        Changed();
    }
}
void TPen::SetMode(TPenMode Value)
{
    if (FMode != Value) {
        FMode = Value;
        Changed();
    }
}

void TBrush::Assign(TPersistent *Source)
{
    if (auto *b = dynamic_cast<TBrush *>(Source)) {
        FColor = b->FColor;
        FStyle = b->FStyle;
        Changed();
        return;
    }
    TGraphicsObject::Assign(Source);
}
void TBrush::SetColor(TColor Value)
{
    // Setting the colour already held stops here, so it leaves a bsClear brush clear. Code that
    // needs a filled brush sets bsSolid after the colour, as TBitmap::Assign does.
    if (FColor == Value)
        return;
    FColor = Value;
    // Colour and style are tied: clNone clears the brush, and a new real colour makes a clear
    // brush solid again. To have a clear brush with a new colour, set the colour first and the
    // style second.
    if (Value == clNone)
        FStyle = bsClear;
    else if (FStyle == bsClear)
        FStyle = bsSolid;
    Changed();
}
void TBrush::SetStyle(TBrushStyle Value)
{
    if (FStyle != Value) {
        FStyle = Value;
        Changed();
    }
}

void TFont::Assign(TPersistent *Source)
{
    if (auto *f = dynamic_cast<TFont *>(Source)) {
        FName = f->FName;
        FHeight = f->FHeight;
        FCharset = f->FCharset;
        FStyle = f->FStyle;
        FColor = f->FColor;
        FPitch = f->FPitch;
        Changed();
        return;
    }
    TGraphicsObject::Assign(Source);
}
void TFont::SetName(const std::string &Value)
{
    // An empty name is ignored and the font keeps the one it has.
    if (!Value.empty() && FName != Value) {
        FName = Value;
        Changed();
    }
}
int TFont::Size() const
{
    // Size = -Height * 72 / PixelsPerInch, rounded
    int64_t n = -int64_t(FHeight) * 72;
    // The magnitude is rounded and the sign put back afterwards, since integer division cuts
    // towards zero. With 96 pixels per inch a height of -12 gives (864 + 48) / 96 = 9; a positive
    // height gives a negative size.
    return static_cast<int>(n >= 0 ? (n + PixelsPerInch / 2) / PixelsPerInch
                                   : -((-n + PixelsPerInch / 2) / PixelsPerInch));
}
void TFont::SetSize(int Value)
{
    // Height = -MulDiv(Size, PixelsPerInch, 72)
    int64_t n = int64_t(Value) * PixelsPerInch;
    // The reverse of Size, rounded the same way: size 10 at 96 pixels per inch is (960 + 36) / 72
    // = 13, stored as height -13. The 64-bit product cannot overflow.
    int h = static_cast<int>(n >= 0 ? (n + 36) / 72 : -((-n + 36) / 72));
    SetHeight(-h);
}
void TFont::SetHeight(int Value)
{
    if (FHeight != Value) {
        FHeight = Value;
        Changed();
    }
}
void TFont::SetCharset(TFontCharset Value)
{
    if (FCharset != Value) {
        FCharset = Value;
        Changed();
    }
}
void TFont::SetStyle(TFontStyles Value)
{
    if (!(FStyle == Value)) {
        FStyle = Value;
        Changed();
    }
}
void TFont::SetColor(TColor Value)
{
    if (FColor != Value) {
        FColor = Value;
        TGraphicsObject::Changed(); // the face stays
    }
}
void TFont::SetPitch(TFontPitch Value)
{
    if (FPitch != Value) {
        FPitch = Value;
        Changed();
    }
}

win::LOGFONTA TFont::LogFont() const
{
    win::LOGFONTA lf;
    lf.lfHeight = FHeight;
    lf.lfWeight = FStyle.Contains(fsBold) ? win::FW_BOLD : win::FW_NORMAL;
    lf.lfItalic = FStyle.Contains(fsItalic);
    lf.lfUnderline = FStyle.Contains(fsUnderline);
    lf.lfStrikeOut = FStyle.Contains(fsStrikeOut);
    lf.lfCharSet = FCharset;
    lf.lfPitchAndFamily = static_cast<win::BYTE>(FPitch);
    // At most LF_FACESIZE - 1 bytes are copied, so a longer face name is cut and the array's last
    // element is not written here.
    std::strncpy(lf.lfFaceName, FName.c_str(), win::LF_FACESIZE - 1);
    return lf;
}

std::shared_ptr<win::TFontFace> TFont::Face() const
{
    // The face is asked for anew from the current settings at each call; the font stores none, so
    // its setters have nothing to invalidate.
    return win::CreateFontFace(LogFont());
}

void TFont::Changed()
{
    TGraphicsObject::Changed();
}

// ---------------------------------------------------------------- canvas

TCanvas::TCanvas()
    : FFont(std::make_unique<TFont>()), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>())
{
    // These handlers are the link between the tools and the device context. Replacing OnChange on
    // a canvas's own font, pen or brush cuts it, and later changes would reach the context only
    // through Refresh or SetHandle.
    FFont->OnChange = [this](TObject *) { FontChanged(); };
    FPen->OnChange = [this](TObject *) { PenChanged(); };
    FBrush->OnChange = [this](TObject *) { BrushChanged(); };
}

TCanvas::~TCanvas() = default;

// CreateHandle runs only while there is no context, but RequiredHandle runs at each call, because
// a bitmap canvas must bring its surface up to date before it is drawn on. The result can still be
// null, which the drawing methods test for.
win::HDC TCanvas::Handle()
{
    if (!FHandle)
        CreateHandle();
    RequiredHandle();
    return FHandle;
}

// A new context knows nothing of this canvas's tools, so they are copied into it at once. Null
// detaches the canvas, and tool changes are then kept in the objects until a context arrives.
void TCanvas::SetHandle(win::HDC Value)
{
    FHandle = Value;
    if (FHandle)
        SelectObjects();
}

void TCanvas::SelectObjects()
{
    FontChanged();
    PenChanged();
    BrushChanged();
}

void TCanvas::FontChanged()
{
    if (!FHandle)
        return;
    FHandle->SelectFont(FFont->LogFont());
    win::SetTextColor(FHandle, ColorToRGB(FFont->Color()));
}

void TCanvas::PenChanged()
{
    if (!FHandle)
        return;
    auto &p = FHandle->State().Pen;
    static const int styles[] = {win::PS_SOLID,      win::PS_DASH, win::PS_DOT,        win::PS_DASHDOT,
                                 win::PS_DASHDOTDOT, win::PS_NULL, win::PS_INSIDEFRAME};
    // The style's numeric value is the table index, so the table must keep the order and the
    // length of TPenStyle.
    p.Style = styles[FPen->Style()];
    p.Width = FPen->Width();
    p.Color = ColorToRGB(FPen->Color());
    // pen modes map to the binary raster operations
    static const int rops[] = {win::R2_BLACK,       win::R2_WHITE,      win::R2_NOP,         win::R2_NOT,
                               win::R2_COPYPEN,     win::R2_NOTCOPYPEN, win::R2_MERGEPENNOT, win::R2_MASKPENNOT,
                               win::R2_MERGENOTPEN, win::R2_MASKNOTPEN, win::R2_MERGEPEN,    win::R2_NOTMERGEPEN,
                               win::R2_MASKPEN,     win::R2_NOTMASKPEN, win::R2_XORPEN,      win::R2_NOTXORPEN};
    // Indexed by the mode's numeric value in the same way; TPenMode and this table have to change
    // together.
    FHandle->State().Rop2 = rops[FPen->Mode()];
}

void TCanvas::BrushChanged()
{
    if (!FHandle)
        return;
    auto &b = FHandle->State().Brush;
    // Any style other than bsClear is painted solid. The background colour and mode follow the
    // brush too, so plain text gets a filled background unless the brush is clear.
    b.Style = FBrush->Style() == bsClear ? win::BS_NULL : win::BS_SOLID;
    b.Color = ColorToRGB(FBrush->Color());
    win::SetBkColor(FHandle, b.Color);
    win::SetBkMode(FHandle, FBrush->Style() == bsClear ? win::TRANSPARENT : win::OPAQUE);
}

void TCanvas::Changing()
{
    if (OnChanging)
        OnChanging(this);
}

void TCanvas::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TCanvas::Refresh()
{
    SelectObjects();
}

// The pattern of the drawing methods: Handle comes first, because it may create the context and
// refresh the surface, then OnChanging, the drawing and OnChange. Without a context nothing is
// drawn and neither event is raised.
void TCanvas::FillRect(const TRect &R)
{
    win::HDC dc = Handle();
    if (!dc)
        return;
    Changing();
    dc->FillRectBrush(R);
    Changed();
}

void TCanvas::FrameRect(const TRect &R)
{
    win::HDC dc = Handle();
    if (!dc)
        return;
    Changing();
    if (FBrush->Style() != bsClear)
        dc->FrameRectColor(R, ColorToRGB(FBrush->Color()));
    Changed();
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    win::HDC dc = Handle();
    if (!dc)
        return;
    Changing();
    dc->Rectangle(X1, Y1, X2, Y2);
    Changed();
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3)
{
    win::HDC dc = Handle();
    if (!dc)
        return;
    Changing();
    dc->RoundRect(X1, Y1, X2, Y2, X3, Y3);
    Changed();
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2)
{
    win::HDC dc = Handle();
    if (!dc)
        return;
    Changing();
    dc->Ellipse(X1, Y1, X2, Y2);
    Changed();
}

// Moving the pen alters no pixel, so no change events are raised here, unlike LineTo.
void TCanvas::MoveTo(int X, int Y)
{
    win::HDC dc = Handle();
    if (dc)
        dc->MoveTo(X, Y);
}

void TCanvas::LineTo(int X, int Y)
{
    win::HDC dc = Handle();
    if (!dc)
        return;
    Changing();
    dc->LineTo(X, Y);
    Changed();
}

void TCanvas::Polyline(const std::vector<TPoint> &Points)
{
    win::HDC dc = Handle();
    if (!dc)
        return;
    std::vector<win::POINT> p(Points.begin(), Points.end());
    Changing();
    dc->Polyline(p.data(), static_cast<int>(p.size()));
    Changed();
}

void TCanvas::Polygon(const std::vector<TPoint> &Points)
{
    win::HDC dc = Handle();
    if (!dc)
        return;
    std::vector<win::POINT> p(Points.begin(), Points.end());
    Changing();
    dc->Polygon(p.data(), static_cast<int>(p.size()));
    Changed();
}

TColor TCanvas::Pixels(int X, int Y)
{
    win::HDC dc = Handle();
    if (!dc)
        return clNone;
    win::COLORREF c = dc->GetPixel(X, Y);
    // Two different answers for failure: clNone when there is no context, -1 when the context
    // reports the position as invalid.
    return c == win::CLR_INVALID ? static_cast<TColor>(-1) : static_cast<TColor>(c);
}

void TCanvas::SetPixel(int X, int Y, TColor Color)
{
    win::HDC dc = Handle();
    if (!dc)
        return;
    Changing();
    dc->SetPixel(X, Y, ColorToRGB(Color));
    Changed();
}

TPoint TCanvas::PenPos()
{
    win::HDC dc = Handle();
    return dc ? TPoint{dc->State().PenPos.x, dc->State().PenPos.y} : TPoint{};
}

void TCanvas::DrawFocusRect(const TRect &R)
{
    win::HDC dc = Handle();
    if (!dc)
        return;
    Changing();
    dc->DrawFocusRect(R);
    Changed();
}

void TCanvas::Draw(int X, int Y, TGraphic *Graphic)
{
    if (!Graphic || Graphic->Empty())
        return;
    // The graphic does its own drawing, at its own size here and into the caller's rectangle in
    // StretchDraw. Whether it scales to that rectangle is up to its class; TIcon::Draw, for one,
    // does not.
    Graphic->Draw(this, Bounds(X, Y, Graphic->Width(), Graphic->Height()));
}

void TCanvas::StretchDraw(const TRect &R, TGraphic *Graphic)
{
    if (Graphic && !Graphic->Empty())
        Graphic->Draw(this, R);
}

void TCanvas::CopyRect(const TRect &Dest, TCanvas *Canvas, const TRect &Source)
{
    win::HDC dc = Handle();
    if (!dc || !Canvas)
        return;
    win::HDC src = Canvas->Handle();
    Changing();
    win::StretchBlt(dc, Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), src, Source.Left, Source.Top, Source.Width(),
                    Source.Height(), CopyMode);
    Changed();
}

void TCanvas::BrushCopy(const TRect &Dest, TBitmap *Bitmap, const TRect &Source, TColor Color)
{
    win::HDC dc = Handle();
    if (!dc || !Bitmap)
        return;
    Changing();
    win::TransparentSurface(*dc, Dest, Bitmap->Surface(), Source, ColorToRGB(Color));
    Changed();
}

void TCanvas::TextOut(int X, int Y, const std::string &Text)
{
    win::HDC dc = Handle();
    if (!dc)
        return;
    Changing();
    dc->TextOut(X, Y, Text);
    // The pen is left at the right end of the text on the same Y, so PenPos tells where to
    // continue: text 35 pixels wide drawn at X 10 leaves it at 45.
    dc->MoveTo(X + dc->TextExtent(Text).cx, Y);
    Changed();
}

void TCanvas::TextRect(const TRect &R, int X, int Y, const std::string &Text)
{
    win::HDC dc = Handle();
    if (!dc)
        return;
    Changing();
    // The clip rectangle and background mode set below are meant for this one text. Save and
    // Restore bracket them so that later drawing is not clipped to R.
    int saved = dc->Save();
    if (FBrush->Style() != bsClear)
        dc->FillRectColor(R, ColorToRGB(FBrush->Color()));
    win::IntersectClipRect(dc, R.Left, R.Top, R.Right, R.Bottom);
    // The fill above has already laid the background over the whole of R, so the text itself is
    // drawn without one.
    dc->State().BkMode = win::TRANSPARENT;
    dc->TextOut(X, Y, Text);
    dc->Restore(saved);
    Changed();
}

win::SIZE TCanvas::TextExtent(const std::string &Text)
{
    win::HDC dc = Handle();
    if (!dc)
        return win::SIZE{};
    return dc->TextExtent(Text);
}

TRect TCanvas::ClipRect()
{
    win::HDC dc = Handle();
    win::RECT r{};
    if (dc)
        win::GetClipBox(dc, &r);
    return TRect(r);
}

// ---------------------------------------------------------------- graphics

void TGraphic::SetSize(int AWidth, int AHeight)
{
    // Goes through two setters, so a descendant passes through a state with the new width and the
    // old height. TBitmap replaces this with a single resize.
    SetWidth(AWidth);
    SetHeight(AHeight);
}

void TGraphic::SetTransparent(bool Value)
{
    if (FTransparent != Value) {
        FTransparent = Value;
        Changed(this);
    }
}

void TGraphic::SetModified(bool Value)
{
    // Setting the flag counts as a change and notifies; clearing it, as after a save, is silent.
    if (Value)
        Changed(this);
    else
        FModified = false;
}

void TGraphic::Changed(TObject *)
{
    FModified = true;
    if (OnChange)
        OnChange(this);
}

void TGraphic::LoadFromFile(const std::string &FileName)
{
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&f);
}

void TGraphic::SaveToFile(const std::string &FileName)
{
    TFileStream f(FileName, fmCreate);
    SaveToStream(&f);
}

void TGraphic::LoadFromClipboardFormat(win::UINT, win::HANDLE)
{
    // The default for graphics without clipboard support; TBitmap replaces both methods.
    throw EInvalidGraphicOperation(Format("Clipboard does not support %s", ClassName()));
}

void TGraphic::SaveToClipboardFormat(win::UINT &, win::HANDLE &)
{
    throw EInvalidGraphicOperation(Format("Clipboard does not support %s", ClassName()));
}

// ---------------------------------------------------------------- picture registry

namespace {

// One extension of one class. A class may have several entries, as TJPEGImage does for jpg and
// jpeg.
struct TFormatEntry
{
    std::string Extension; // lower case, no dot
    std::string Description;
    std::string ClassName;
    TGraphicFactory Factory;
};

// Guards the list that Formats returns. The reference may be used only while this lock is held, as
// the TPicture methods below do.
std::mutex RegistryLock;

std::vector<TFormatEntry> &Formats()
{
    // The list is filled on the first call, so the built-in formats come before those added by
    // RegisterFileFormat, however early that is called.
    static std::vector<TFormatEntry> formats = [] {
        std::vector<TFormatEntry> f;
        auto bmp = [] { return std::unique_ptr<TGraphic>(std::make_unique<TBitmap>()); };
        auto ico = [] { return std::unique_ptr<TGraphic>(std::make_unique<TIcon>()); };
        auto jpg = [] { return std::unique_ptr<TGraphic>(std::make_unique<TJPEGImage>()); };
        auto gif = [] { return std::unique_ptr<TGraphic>(std::make_unique<TGIFImage>()); };
        f.push_back({"bmp", "Bitmaps", "TBitmap", bmp});
        f.push_back({"ico", "Icons", "TIcon", ico});
        f.push_back({"jpg", "JPEG Image File", "TJPEGImage", jpg});
        f.push_back({"jpeg", "JPEG Image File", "TJPEGImage", jpg});
        f.push_back({"gif", "GIF Image", "TGIFImage", gif});
        return f;
    }();
    return formats;
}

// Makes ".BMP" and "bmp" the same key. Registration and lookup both pass through here, so entries
// compare equal whatever form the caller used.
std::string NormExt(std::string E)
{
    if (!E.empty() && E[0] == '.')
        E.erase(0, 1);
    return LowerCase(E);
}

} // namespace

void TPicture::RegisterFileFormat(const std::string &Extension, const std::string &Description,
                                  const std::string &GraphicClassName, TGraphicFactory Factory)
{
    std::lock_guard<std::mutex> g(RegistryLock);
    Formats().push_back({NormExt(Extension), Description, GraphicClassName, std::move(Factory)});
}

void TPicture::UnregisterGraphicClass(const std::string &GraphicClassName)
{
    std::lock_guard<std::mutex> g(RegistryLock);
    auto &f = Formats();
    // Removes each entry of the class: unregistering TJPEGImage drops both jpg and jpeg.
    f.erase(std::remove_if(f.begin(), f.end(), [&](const TFormatEntry &e) { return e.ClassName == GraphicClassName; }),
            f.end());
}

TGraphicFactory TPicture::FindFileFormat(const std::string &Extension)
{
    std::lock_guard<std::mutex> g(RegistryLock);
    std::string e = NormExt(Extension);
    auto &f = Formats();
    // Searched from the end, so the latest registration of an extension wins; once that class is
    // unregistered, the earlier one is found again.
    for (auto it = f.rbegin(); it != f.rend(); ++it)
        if (it->Extension == e)
            return it->Factory;
    return nullptr;
}

TGraphicFactory TPicture::FindGraphicClass(const std::string &GraphicClassName)
{
    std::lock_guard<std::mutex> g(RegistryLock);
    auto &f = Formats();
    for (auto it = f.rbegin(); it != f.rend(); ++it)
        if (it->ClassName == GraphicClassName)
            return it->Factory;
    return nullptr;
}

std::string TPicture::GraphicFilter()
{
    std::lock_guard<std::mutex> g(RegistryLock);
    std::string all, each;
    for (auto &e : Formats()) {
        if (!all.empty())
            all += ";";
        all += "*." + e.Extension;
        each += "|" + e.Description + " (*." + e.Extension + ")|*." + e.Extension;
    }
    // With just bitmaps and icons registered this gives "All (*.bmp;*.ico)|*.bmp;*.ico|Bitmaps
    // (*.bmp)|*.bmp|Icons (*.ico)|*.ico".
    return "All (" + all + ")|" + all + each;
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed(TObject *)
{
    if (OnChange)
        OnChange(this);
}

// The single place where the owned graphic is replaced. The previous one is destroyed, so pointers
// got from the picture earlier become invalid, and the new one's OnChange is routed to the
// picture's.
void TPicture::TakeGraphic(std::unique_ptr<TGraphic> Value)
{
    FGraphic = std::move(Value);
    if (FGraphic)
        FGraphic->OnChange = [this](TObject *S) { Changed(S); };
    Changed(this);
}

void TPicture::SetGraphic(TGraphic *Value)
{
    if (!Value) {
        TakeGraphic(nullptr);
        return;
    }
    // Assigning the picture's own graphic to itself changes nothing and raises no event.
    if (Value == FGraphic.get())
        return;
    // The caller keeps its object; the picture holds a copy. The copy is created by class name
    // through the registry, so a class that is not registered raises EInvalidGraphic.
    TGraphicFactory make = FindGraphicClass(Value->ClassName());
    std::unique_ptr<TGraphic> copy = make ? make() : nullptr;
    if (!copy)
        throw EInvalidGraphic(Format("Cannot copy a %s into a picture", Value->ClassName()));
    // The copy is filled before it is taken over, so an exception in Assign leaves the current
    // graphic in place.
    copy->Assign(Value);
    TakeGraphic(std::move(copy));
}

TBitmap *TPicture::Bitmap()
{
    if (auto *b = dynamic_cast<TBitmap *>(FGraphic.get()))
        return b;
    // Asking for the bitmap of a picture that holds another kind of graphic, or none, replaces the
    // content with an empty bitmap and raises OnChange. Look at Graphic first where the content
    // must survive.
    TakeGraphic(std::make_unique<TBitmap>());
    return static_cast<TBitmap *>(FGraphic.get());
}

void TPicture::LoadFromFile(const std::string &FileName)
{
    std::string ext = ExtractFileExt(FileName);
    TGraphicFactory make = FindFileFormat(ext);
    if (!make)
        throw EInvalidGraphic(Format("Unknown picture file extension (%s)", ext));
    std::unique_ptr<TGraphic> g = make();
    // The file is loaded into a new graphic first; if that fails, the picture keeps what it had.
    g->LoadFromFile(FileName);
    TakeGraphic(std::move(g));
}

void TPicture::SaveToFile(const std::string &FileName)
{
    if (FGraphic)
        FGraphic->SaveToFile(FileName);
}

void TPicture::Assign(TPersistent *Source)
{
    if (!Source) {
        SetGraphic(nullptr);
        return;
    }
    if (auto *p = dynamic_cast<TPicture *>(Source)) {
        SetGraphic(p->Graphic());
        return;
    }
    if (auto *g = dynamic_cast<TGraphic *>(Source)) {
        SetGraphic(g);
        return;
    }
    TPersistent::Assign(Source);
}

// ---------------------------------------------------------------- bitmaps

namespace {

// One bit gives black and white, four bits 16 fixed colours, eight bits those 16, a 6 x 6 x 6
// colour cube in steps of 51 and 24 greys from 8 to 238: 16 + 216 + 24 = 256. Other depths get an
// empty palette.
std::vector<TRGBQuad> DefaultPalette(int Bits)
{
    static const uint8_t vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                       {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                       {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                       {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    std::vector<TRGBQuad> p;
    if (Bits == 1) {
        p = {TRGBQuad{0, 0, 0, 0}, TRGBQuad{255, 255, 255, 0}};
    } else if (Bits == 4) {
        for (auto &c : vga)
            p.push_back(TRGBQuad{c[2], c[1], c[0], 0});
    } else if (Bits == 8) {
        for (auto &c : vga)
            p.push_back(TRGBQuad{c[2], c[1], c[0], 0});
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p.push_back(TRGBQuad{uint8_t(b * 51), uint8_t(g * 51), uint8_t(r * 51), 0});
        for (int i = 0; i < 24; ++i) {
            uint8_t v = static_cast<uint8_t>(8 + i * 10);
            p.push_back(TRGBQuad{v, v, v, 0});
        }
    }
    return p;
}

int FormatBits(TPixelFormat F)
{
    switch (F) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf24bit:
        return 24;
    // Formats without packed rows count as 32 bits, the surface's own layout. Keep this in step
    // with IndirectFormat, which names the four cases above.
    default:
        return 32;
    }
}

// Smallest squared distance wins, and of equal ones the lowest index. An empty palette also gives
// 0, so callers that must tell the difference test for it first, as NearestPaletteIndex does.
int NearestIndex(const std::vector<TRGBQuad> &Pal, uint8_t R, uint8_t G, uint8_t B)
{
    int best = 0;
    int bestD = INT32_MAX;
    for (size_t i = 0; i < Pal.size(); ++i) {
        int dr = int(Pal[i].rgbRed) - R, dg = int(Pal[i].rgbGreen) - G, db = int(Pal[i].rgbBlue) - B;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestD) {
            bestD = d;
            best = static_cast<int>(i);
            if (d == 0)
                break;
        }
    }
    return best;
}

} // namespace

TBitmapCanvas::TBitmapCanvas(TBitmap *Bitmap) : FBitmap(Bitmap) {}
TBitmapCanvas::~TBitmapCanvas() = default;

void TBitmapCanvas::CreateHandle()
{
    // The context draws straight into the bitmap's surface and holds a pointer to it, so the
    // canvas must not outlive its bitmap.
    FDc = std::make_unique<win::TDeviceContext>(&FBitmap->FSurface);
    SetHandle(FDc.get());
}

void TBitmapCanvas::RequiredHandle()
{
    // Edits made through ScanLine are brought to the surface first; otherwise a later refresh from
    // the rows would paint over what is drawn now.
    FBitmap->SyncSurface();
    // Whoever holds the handle may draw: the native rows are rebuilt from the
    // surface at the next scan-line access.
    if (FBitmap->IndirectFormat())
        FBitmap->FSurfaceNewer = true;
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

// True for the formats kept twice, as packed rows in FNative and as 32-bit pixels in FSurface.
// FNativeNewer and FSurfaceNewer mark the copy that was last open for writing, and not both may be
// set. Other formats live in FSurface alone.
bool TBitmap::IndirectFormat() const
{
    return FPixelFormat == pf1bit || FPixelFormat == pf4bit || FPixelFormat == pf8bit || FPixelFormat == pf24bit;
}

int TBitmap::BitsPerPixel() const
{
    return FormatBits(FPixelFormat);
}

int TBitmap::BytesPerScanLine() const
{
    return DibStride(FWidth, BitsPerPixel());
}

TCanvas *TBitmap::Canvas()
{
    if (!FCanvas)
        FCanvas = std::make_unique<TBitmapCanvas>(this);
    return FCanvas.get();
}

win::TSurface &TBitmap::Surface()
{
    SyncSurface();
    // Callers may write: the native rows must be rebuilt before the next scan-line access.
    if (IndirectFormat())
        FSurfaceNewer = true;
    return FSurface;
}

// Rebuilds the surface from the packed rows if those may have been written to. Must run before the
// surface is read or drawn on; it costs a pass over the whole picture, or nothing when the flag is
// clear.
void TBitmap::SyncSurface()
{
    if (!FNativeNewer)
        return;
    FNativeNewer = false;
    const int bpp = BitsPerPixel(), stride = BytesPerScanLine();
    for (int y = 0; y < FHeight; ++y) {
        const uint8_t *s = FNative.data() + size_t(y) * stride;
        win::TPixel *d = FSurface.Row(y);
        for (int x = 0; x < FWidth; ++x) {
            if (bpp == 24) {
                d[x] = win::TPixel(s[3 * x]) | (win::TPixel(s[3 * x + 1]) << 8) | (win::TPixel(s[3 * x + 2]) << 16);
                continue;
            }
            int idx;
            // Packed pixels run from the high bits down. In a 4-bit row the byte 0xA3 holds index
            // 10 for the left pixel and 3 for the right; in a 1-bit row pixel 10 is bit 5 of byte
            // 1.
            if (bpp == 8)
                idx = s[x];
            else if (bpp == 4)
                idx = (x & 1) ? (s[x / 2] & 0x0F) : (s[x / 2] >> 4);
            else
                idx = (s[x / 8] >> (7 - (x & 7))) & 1;
            // The palette may be shorter than the indices allow, since files and SetPalette can
            // supply fewer entries; an index beyond it shows as black.
            if (idx < static_cast<int>(FPalette.size())) {
                const TRGBQuad &q = FPalette[size_t(idx)];
                d[x] = win::TPixel(q.rgbBlue) | (win::TPixel(q.rgbGreen) << 8) | (win::TPixel(q.rgbRed) << 16);
            } else {
                d[x] = 0;
            }
        }
    }
}

// The other direction: packs the surface into rows, choosing the nearest palette entry for formats
// up to 8 bits. Colours missing from the palette are lost in the rows, while the surface keeps
// them until it is rebuilt.
void TBitmap::SyncNative()
{
    if (!FSurfaceNewer)
        return;
    FSurfaceNewer = false;
    if (!IndirectFormat())
        return;
    const int bpp = BitsPerPixel(), stride = BytesPerScanLine();
    // The rows must start as zeros, because 4-bit and 1-bit pixels are put in with OR.
    FNative.assign(size_t(stride) * FHeight, 0);
    // A small cache: skin bitmaps use few colours.
    win::TPixel lastP = 0xFFFFFFFFu;
    int lastI = 0;
    for (int y = 0; y < FHeight; ++y) {
        const win::TPixel *s = FSurface.Row(y);
        uint8_t *d = FNative.data() + size_t(y) * stride;
        for (int x = 0; x < FWidth; ++x) {
            win::TPixel p = s[x] & 0xFFFFFF;
            if (bpp == 24) {
                d[3 * x] = p & 0xFF;
                d[3 * x + 1] = (p >> 8) & 0xFF;
                d[3 * x + 2] = (p >> 16) & 0xFF;
                continue;
            }
            // Runs of one colour skip the palette search. The starting value of lastP has its top
            // byte set and p does not, so the first pixel cannot match by chance.
            int idx = p == lastP ? lastI : NearestIndex(FPalette, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            lastP = p;
            lastI = idx;
            if (bpp == 8)
                d[x] = static_cast<uint8_t>(idx);
            else if (bpp == 4)
                d[x / 2] |= (x & 1) ? uint8_t(idx & 0x0F) : uint8_t((idx & 0x0F) << 4);
            else if (idx)
                d[x / 8] |= uint8_t(0x80 >> (x & 7));
        }
    }
}

void TBitmap::SetSize(int AWidth, int AHeight)
{
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    if (AWidth == FWidth && AHeight == FHeight)
        return;
    // Multiplied in 64 bits, and tested before anything changes, so a refused size leaves the
    // bitmap as it was.
    if (int64_t(AWidth) * AHeight > win::MaxSurfacePixels)
        throw EOutOfMemory(Format("Bitmap too large (%d x %d)", AWidth, AHeight));
    // The packed rows can be decoded only with the width they were made for, so this has to come
    // before FWidth changes.
    SyncSurface();
    FSurface.SetSize(AWidth, AHeight);
    FWidth = AWidth;
    FHeight = AHeight;
    if (IndirectFormat()) {
        FSurfaceNewer = true;
        SyncNative();
    }
    HandleChanged();
    Changed(this);
}

void TBitmap::HandleChanged()
{
    // Points an existing context at the surface after its content or size was replaced. Before the
    // canvas's first Handle call there is no context to update.
    if (FCanvas && FCanvas->FDc)
        FCanvas->FDc->SetSurface(&FSurface);
}

void TBitmap::ResetPalette()
{
    FPalette = DefaultPalette(BitsPerPixel());
}

void TBitmap::SetPixelFormat(TPixelFormat Value)
{
    if (Value == FPixelFormat)
        return;
    // Decoding depends on the current format, so pending row edits are taken over before
    // FPixelFormat changes.
    SyncSurface();
    FPixelFormat = Value;
    if (BitsPerPixel() <= 8)
        ResetPalette();
    else
        FPalette.clear();
    FNative.clear();
    FNativeNewer = false;
    if (IndirectFormat()) {
        // Quantise now, as the platform does, and show the result on the surface.
        FSurfaceNewer = true;
        SyncNative();
        // Sends the packed rows back to the surface, so that drawing shows the reduced colours:
        // with the 4-bit palette (200, 10, 10) turns into (255, 0, 0).
        FNativeNewer = true;
        SyncSurface();
    }
    Changed(this);
}

void *TBitmap::ScanLine(int Row)
{
    if (Row < 0 || Row >= FHeight)
        throw EInvalidGraphicOperation("Scan line index out of range");
    // Here the caller gets the surface's own row, four bytes per pixel, and writes take effect
    // directly.
    if (!IndirectFormat())
        return FSurface.Row(Row);
    SyncNative();
    // The flag is consumed by the next surface access, so the pointer is good only until then.
    // Call ScanLine again after drawing: writes through an old pointer would not be noticed, and
    // repacking may move the rows.
    FNativeNewer = true; // the caller may write
    return FNative.data() + size_t(Row) * BytesPerScanLine();
}

TColor TBitmap::TransparentColor()
{
    if (FTransparentMode == tmFixed && FTransparentColor != clDefault)
        return FTransparentColor;
    if (Empty())
        return clDefault;
    SyncSurface();
    // Automatic mode takes the first pixel of the last row, the bottom left corner, from the
    // picture as it is now, so painting over that corner changes the transparent colour.
    return static_cast<TColor>(win::PixelToColor(FSurface.Row(FHeight - 1)[0]));
}

void TBitmap::SetTransparentColor(TColor Value)
{
    FTransparentColor = Value;
    // The mode follows the colour: clDefault switches back to automatic, anything else fixes it.
    FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
    Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode Value)
{
    if (Value == FTransparentMode)
        return;
    if (Value == tmAuto)
        FTransparentColor = clDefault;
    else if (FTransparentColor == clDefault)
        FTransparentColor = TransparentColor();
    FTransparentMode = Value;
    Changed(this);
}

void TBitmap::SetAlphaFormat(TAlphaFormat Value)
{
    if (Value != FAlphaFormat) {
        FAlphaFormat = Value;
        Changed(this);
    }
}

bool TBitmap::Monochrome() const
{
    return FPixelFormat == pf1bit && FPalette.size() == 2 && FPalette[0] == TRGBQuad{0, 0, 0, 0} &&
           FPalette[1] == TRGBQuad{255, 255, 255, 0};
}

void TBitmap::SetMonochrome(bool Value)
{
    if (Value == Monochrome())
        return;
    if (Value) {
        SetPixelFormat(pf1bit);
        // Needed for a bitmap that is already pf1bit but has other colours: SetPixelFormat returns
        // early then and leaves its palette alone.
        SetPalette(DefaultPalette(1));
    } else {
        SetPixelFormat(pfDevice);
    }
}

// Swaps the colours behind the indices: a pixel with index 3 shows the new entry 3. Ignored above
// 8 bits.
void TBitmap::SetPalette(const std::vector<TRGBQuad> &Value)
{
    if (BitsPerPixel() > 8)
        return;
    // Pending drawing has to be matched against the old palette before that is replaced, since the
    // indices are what is kept.
    SyncNative();
    FPalette = Value;
    // Cuts a list that is too long, such as 20 entries for 4 bits down to 16, but does not pad a
    // short one.
    FPalette.resize(std::min<size_t>(FPalette.size(), size_t(1) << BitsPerPixel()));
    FNativeNewer = true;
    SyncSurface();
    Changed(this);
}

int TBitmap::NearestPaletteIndex(TColor Color) const
{
    if (FPalette.empty())
        return -1;
    win::COLORREF c = ColorToRGB(Color);
    return NearestIndex(FPalette, win::GetRValue(c), win::GetGValue(c), win::GetBValue(c));
}

// Turns the bitmap into a black and white mask: pixels of the given colour become white, the
// others black. The top byte is left out of the comparison.
void TBitmap::Mask(TColor TransparentColor)
{
    SyncSurface();
    win::TPixel key = win::ColorToPixel(ColorToRGB(TransparentColor)) & 0xFFFFFF;
    for (int y = 0; y < FHeight; ++y) {
        win::TPixel *row = FSurface.Row(y);
        for (int x = 0; x < FWidth; ++x)
            row[x] = (row[x] & 0xFFFFFF) == key ? 0xFFFFFF : 0;
    }
    // The format is set directly because the surface already holds just black and white, both
    // exact entries of the 1-bit palette, so packing loses nothing.
    FPixelFormat = pf1bit;
    FPalette = DefaultPalette(1);
    FNative.clear();
    FSurfaceNewer = true;
    SyncNative();
    Changed(this);
}

void TBitmap::Assign(TPersistent *Source)
{
    if (Source == this)
        return;
    if (!Source) {
        SetSize(0, 0);
        return;
    }
    if (auto *b = dynamic_cast<TBitmap *>(Source)) {
        // Bringing both copies of the source up to date first lets this bitmap take them with both
        // flags clear. It touches the source's cached state, not its picture.
        b->SyncSurface();
        b->SyncNative();
        FWidth = b->FWidth;
        FHeight = b->FHeight;
        FPixelFormat = b->FPixelFormat;
        FHandleType = b->FHandleType;
        FSurface = b->FSurface;
        FNative = b->FNative;
        FPalette = b->FPalette;
        FNativeNewer = false;
        FSurfaceNewer = false;
        FTransparent = b->FTransparent;
        FTransparentColor = b->FTransparentColor;
        FTransparentMode = b->FTransparentMode;
        FAlphaFormat = b->FAlphaFormat;
        HandleChanged();
        Changed(this);
        return;
    }
    if (auto *g = dynamic_cast<TGraphic *>(Source)) {
        // A graphic that can turn itself into a bitmap (its AssignTo) does;
        // any other draws itself onto a white bitmap of its size.
        try {
            TGraphic::Assign(Source);
            return;
        } catch (const EConvertError &) {
            // untraced: the expected answer of a graphic without AssignTo; it is drawn below.
        }
        int w = g->Width(), h = g->Height();
        // Dropping to zero size discards the old pixels, and it makes the next call a real resize
        // even when the size was already w by h.
        SetSize(0, 0);
        SetSize(w, h);
        // Colour before style: SetColor does nothing when the brush is already white, even if it
        // is clear, so the style is set on its own.
        Canvas()->Brush()->SetColor(clWhite);
        Canvas()->Brush()->SetStyle(bsSolid);
        Canvas()->FillRect(Rect(0, 0, w, h));
        g->Draw(Canvas(), Rect(0, 0, w, h));
        Changed(this);
        return;
    }
    TGraphic::Assign(Source);
}

// Three ways, tested in this order: a transparent bitmap is drawn with its key colour, even if it
// has alpha; a 32-bit one with an alpha format is blended; anything else is stretched with the
// canvas's CopyMode.
void TBitmap::Draw(TCanvas *ACanvas, const TRect &Rect)
{
    if (Empty() || !ACanvas)
        return;
    win::HDC dc = ACanvas->Handle();
    if (!dc)
        return;
    SyncSurface();
    win::RECT src{0, 0, FWidth, FHeight};
    if (FTransparent) {
        win::TransparentSurface(*dc, Rect, FSurface, src, ColorToRGB(TransparentColor()));
    } else if (FPixelFormat == pf32bit && FAlphaFormat != afIgnored) {
        win::BLENDFUNCTION bf;
        bf.AlphaFormat = win::AC_SRC_ALPHA;
        // Blending with AC_SRC_ALPHA expects colours already multiplied by alpha. afDefined means
        // straight alpha, so a copy is multiplied and the bitmap's own pixels stay: 200 at alpha
        // 128 becomes (25600 + 127) / 255 = 100. The other format is passed on as already
        // multiplied.
        if (FAlphaFormat == afDefined) {
            win::TSurface pm = FSurface;
            for (int y = 0; y < FHeight; ++y) {
                win::TPixel *row = pm.Row(y);
                for (int x = 0; x < FWidth; ++x) {
                    uint32_t p = row[x], a = p >> 24;
                    auto mul = [a](uint32_t v) { return (v * a + 127) / 255; };
                    row[x] = (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
                }
            }
            win::AlphaSurface(*dc, Rect, pm, src, bf);
        } else {
            win::AlphaSurface(*dc, Rect, FSurface, src, bf);
        }
    } else {
        win::StretchSurface(*dc, Rect, FSurface, src, ACanvas->CopyMode, dc->State().StretchMode);
    }
}

void TBitmap::LoadFromBytes(const uint8_t *Data, size_t Size)
{
    AssignDib(DecodeBmp(Data, Size));
}

void TBitmap::AssignDib(TDibImage &&Image)
{
    // Build the new content aside, so a failure leaves this bitmap as it was.
    TBitmap tmp;
    tmp.FPixelFormat = Image.BitCount == 1    ? pf1bit
                       : Image.BitCount == 4  ? pf4bit
                       : Image.BitCount == 8  ? pf8bit
                       : Image.BitCount == 24 ? pf24bit
                                              : pf32bit;
    tmp.FWidth = Image.Width;
    tmp.FHeight = Image.Height;
    tmp.FSurface.SetSize(Image.Width, Image.Height);
    if (Image.BitCount == 32) {
        for (int y = 0; y < Image.Height; ++y)
            std::memcpy(tmp.FSurface.Row(y), Image.Bits.data() + size_t(y) * Image.Stride, size_t(Image.Width) * 4);
    } else {
        tmp.FPalette = Image.Palette;
        // The decoded bits become the packed rows as they are, so Image.Stride must equal what
        // BytesPerScanLine gives for this width and format.
        tmp.FNative = std::move(Image.Bits);
        tmp.FNativeNewer = true;
        tmp.SyncSurface();
    }
    FWidth = tmp.FWidth;
    FHeight = tmp.FHeight;
    FPixelFormat = tmp.FPixelFormat;
    FSurface = std::move(tmp.FSurface);
    FNative = std::move(tmp.FNative);
    FPalette = std::move(tmp.FPalette);
    FNativeNewer = false;
    FSurfaceNewer = false;
    // Loading resets the alpha format, so a caller who wants a 32-bit picture blended sets it
    // again after each load.
    FAlphaFormat = afIgnored;
    HandleChanged();
    Changed(this);
}

void TBitmap::LoadFromClipboardFormat(win::UINT AFormat, win::HANDLE AData)
{
    // Both formats are read the same way, as a memory block with a DIB in it, which is also what
    // SaveToClipboardFormat produces.
    if (AFormat != win::CF_BITMAP && AFormat != win::CF_DIB)
        throw EInvalidGraphic("Unsupported clipboard format");
    // The block is read under its lock and decoded from a copy, so the
    // clipboard's block is never held while the bitmap changes.
    std::string dib;
    if (const auto *p = static_cast<const char *>(win::GlobalLock(AData))) {
        dib.assign(p, win::GlobalSize(AData));
        win::GlobalUnlock(AData);
    }
    if (dib.empty())
        throw EInvalidGraphic("Bitmap image is not valid: no data");
    AssignDib(DecodeDib(reinterpret_cast<const uint8_t *>(dib.data()), dib.size()));
}

void TBitmap::SaveToClipboardFormat(win::UINT &AFormat, win::HANDLE &AData)
{
    constexpr size_t FileHeader = 14;
    const std::string bmp = SaveToBytes();
    // SaveToBytes returns nothing for an empty bitmap. Otherwise the 14 bytes of the file header
    // are left out, because a clipboard DIB starts at its info header.
    if (bmp.size() <= FileHeader)
        throw EInvalidGraphicOperation("Cannot copy an empty bitmap to the clipboard");
    win::HGLOBAL mem = win::GlobalAlloc(win::GMEM_MOVEABLE, bmp.size() - FileHeader);
    void *p = mem ? win::GlobalLock(mem) : nullptr;
    if (!p) {
        if (mem)
            win::GlobalFree(mem);
        throw EOutOfMemory("Out of memory");
    }
    std::memcpy(p, bmp.data() + FileHeader, bmp.size() - FileHeader);
    win::GlobalUnlock(mem);
    AFormat = win::CF_BITMAP;
    // The unlocked block passes to the caller, who is responsible for it from here on; it is freed
    // above only when locking fails.
    AData = mem;
}

// Replaces the picture but keeps the pixel format and palette. Formats up to 8 bits are reduced at
// once; for pf24bit the rows are just marked stale and built when next needed.
void TBitmap::TakeSurface(win::TSurface &&Pixels)
{
    FSurface = std::move(Pixels);
    FWidth = FSurface.Width();
    FHeight = FSurface.Height();
    FNative.clear();
    FNativeNewer = false;
    FSurfaceNewer = IndirectFormat();
    if (FSurfaceNewer && BitsPerPixel() <= 8) {
        // Quantise now, as SetPixelFormat does, and show the result.
        SyncNative();
        FNativeNewer = true;
        SyncSurface();
    }
    HandleChanged();
    Changed(this);
}

std::string TBitmap::SaveToBytes()
{
    SyncSurface();
    SyncNative();
    TDibImage img;
    img.Width = FWidth;
    img.Height = FHeight;
    img.BitCount = BitsPerPixel();
    img.Stride = BytesPerScanLine();
    img.Palette = FPalette;
    // Packed formats are saved from their rows, so indices and palette go out unchanged. The rest,
    // pfDevice included, are written as 32-bit pixels from the surface.
    if (IndirectFormat()) {
        img.Bits = FNative;
    } else {
        img.Bits.resize(size_t(img.Stride) * FHeight);
        for (int y = 0; y < FHeight; ++y)
            std::memcpy(img.Bits.data() + size_t(y) * img.Stride, FSurface.Row(y), size_t(FWidth) * 4);
    }
    if (Empty())
        return std::string();
    return EncodeBmp(img);
}

void TBitmap::LoadFromStream(TStream *Stream)
{
    int64_t n = Stream->Size() - Stream->Position();
    if (n < 0)
        n = 0;
    // The file header's size is not trusted: the stream's remaining bytes
    // bound what is read (and so what the header may claim).
    int64_t start = Stream->Position();
    std::string data(static_cast<size_t>(n), '\0');
    int64_t got = Stream->Read(data.data(), n);
    // A read may return less than asked for, or a negative result, so the buffer is cut to what
    // really arrived.
    data.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
    LoadFromBytes(reinterpret_cast<const uint8_t *>(data.data()), data.size());
    // Leave the stream just after the file when its header gives a plausible
    // size (a bitmap may be followed by other data).
    if (data.size() >= 6) {
        const auto *p = reinterpret_cast<const uint8_t *>(data.data());
        uint32_t fileSize = uint32_t(p[2]) | (uint32_t(p[3]) << 8) | (uint32_t(p[4]) << 16) | (uint32_t(p[5]) << 24);
        // 14 + 12 is the file header plus the smallest info header. If 10000 bytes remain and the
        // header claims 3000, the stream ends up 3000 past the start; with an implausible size it
        // stays where reading left it.
        if (fileSize >= 14 + 12 && fileSize <= data.size())
            Stream->SetPosition(start + fileSize);
    }
}

void TBitmap::SaveToStream(TStream *Stream)
{
    std::string s = SaveToBytes();
    if (!s.empty())
        Stream->WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
}

// ---------------------------------------------------------------- icons

namespace {

struct TIcoEntry
{
    int Width, Height;
    uint32_t Size, Offset;
};

// Reads the icon directory: a 6-byte header, then 16 bytes per image. It returns at least one
// entry and throws otherwise, which is why callers use entries[0] without a test.
std::vector<TIcoEntry> ParseIco(const std::string &D)
{
    auto fail = [] { throw EInvalidGraphic("Icon image is not valid"); };
    const auto *p = reinterpret_cast<const uint8_t *>(D.data());
    if (D.size() < 6)
        fail();
    uint16_t type = static_cast<uint16_t>(p[2] | (p[3] << 8));
    uint16_t n = static_cast<uint16_t>(p[4] | (p[5] << 8));
    if (type != 1 || n == 0 || D.size() < 6 + size_t(n) * 16)
        fail();
    std::vector<TIcoEntry> v;
    for (int i = 0; i < n; ++i) {
        const uint8_t *e = p + 6 + 16 * i;
        TIcoEntry x;
        // A size byte cannot hold 256, so the format writes it as 0.
        x.Width = e[0] ? e[0] : 256;
        x.Height = e[1] ? e[1] : 256;
        x.Size = uint32_t(e[8]) | (uint32_t(e[9]) << 8) | (uint32_t(e[10]) << 16) | (uint32_t(e[11]) << 24);
        x.Offset = uint32_t(e[12]) | (uint32_t(e[13]) << 8) | (uint32_t(e[14]) << 16) | (uint32_t(e[15]) << 24);
        // Added in 64 bits, because two 32-bit values can wrap: 0xFFFFFFF0 + 0x20 would come out
        // as 0x10 and pass.
        if (uint64_t(x.Offset) + x.Size > D.size())
            fail();
        v.push_back(x);
    }
    return v;
}

} // namespace

TIcon::~TIcon()
{
    ReleaseHandle();
}

win::HICON TIcon::Handle()
{
    // Created on first use and owned by the icon. Any change to the icon destroys it, so callers
    // should ask again rather than keep it.
    if (!FHandle && !FData.empty())
        FHandle = win::CreateIconFromIcoData(FData);
    return FHandle;
}

void TIcon::ReleaseHandle()
{
    if (FHandle)
        win::DestroyIcon(FHandle);
    FHandle = nullptr;
}

void TIcon::Changed(TObject *Sender)
{
    // Released before the listeners are told, so a handler that calls Handle gets one made from
    // the new data.
    ReleaseHandle();
    TGraphic::Changed(Sender);
}

void TIcon::Assign(TPersistent *Source)
{

    if (Source == this)
        return;
    if (!Source) {
        FData.clear();
        FWidth = FHeight = 0;
        Changed(this);
        return;
    }
    if (auto *i = dynamic_cast<TIcon *>(Source)) {
        // Copies the file's bytes, not the handle; the two icons then create and destroy handles
        // independently.
        FData = i->FData;
        FWidth = i->FWidth;
        FHeight = i->FHeight;
        Changed(this);
        return;
    }
    TGraphic::Assign(Source);
}

void TIcon::SetWidth(int)
{
    throw EInvalidGraphicOperation("Cannot change the size of an icon");
}
void TIcon::SetHeight(int)
{
    throw EInvalidGraphicOperation("Cannot change the size of an icon");
}

void TIcon::LoadFromStream(TStream *Stream)
{
    int64_t n = std::max<int64_t>(Stream->Size() - Stream->Position(), 0);
    std::string d(static_cast<size_t>(n), '\0');
    d.resize(static_cast<size_t>(std::max<int64_t>(Stream->Read(d.data(), n), 0)));
    // Parsed before any field is touched, so invalid data raises and leaves the icon unchanged.
    // The rest of the stream is read and kept, and the size is that of the first image.
    auto entries = ParseIco(d);
    FData = std::move(d);
    FWidth = entries[0].Width;
    FHeight = entries[0].Height;
    Changed(this);
}

void TIcon::SaveToStream(TStream *Stream)
{
    if (!FData.empty())
        Stream->WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

// Decodes the first image into 32-bit pixels with straight alpha. An image that cannot be read
// gives an empty surface instead of an exception, and Draw then paints nothing.
win::TSurface TIcon::Pixels() const
{
    win::TSurface s;
    if (Empty())
        return s;
    auto entries = ParseIco(FData);
    const TIcoEntry &e = entries[0];
    const auto *p = reinterpret_cast<const uint8_t *>(FData.data()) + e.Offset;
    // The header's height covers the colour rows and the mask rows.
    if (e.Size < 40)
        return s;
    auto u32 = [p](int at) {
        return uint32_t(p[at]) | (uint32_t(p[at + 1]) << 8) | (uint32_t(p[at + 2]) << 16) | (uint32_t(p[at + 3]) << 24);
    };
    if (u32(0) < 40)
        return s;
    // A 32 x 32 icon states a height of 64. The sign is dropped, since a negative height merely
    // marks the row order.
    int w = static_cast<int>(u32(4)), h = std::abs(static_cast<int>(u32(8))) / 2;
    if (h <= 0 || w <= 0)
        return s;
    TDibImage img;
    try {
        img = DecodeDib(p, e.Size, h);
    } catch (const EInvalidGraphic &) {
        return s; // images we cannot read (PNG-compressed ones) are not drawn
    }
    s.SetSize(w, h);
    bool alpha = img.BitCount == 32;
    // AND mask rows follow the colour rows (bottom-up, 1 bit per pixel).
    int hs = static_cast<int>(uint32_t(p[0]) | (uint32_t(p[1]) << 8));
    size_t palBytes = img.BitCount <= 8 ? img.Palette.size() * 4 : 0;
    // For 32 x 32 at 4 bits: 40 header bytes, 64 of palette and 512 of colour rows put the mask at
    // 616; its 128 bytes end at 744.
    size_t maskPos = size_t(hs) + palBytes + size_t(DibStride(w, img.BitCount)) * h;
    int maskStride = DibStride(w, 1);
    // If the image's bytes end before the mask does, the icon is treated as having none and its
    // pixels stay opaque.
    bool haveMask = maskPos + size_t(maskStride) * h <= e.Size;
    for (int y = 0; y < h; ++y) {
        const uint8_t *row = img.Bits.data() + size_t(y) * img.Stride;
        const uint8_t *mrow = haveMask ? p + maskPos + size_t(h - 1 - y) * maskStride : nullptr;
        for (int x = 0; x < w; ++x) {
            uint8_t b = 0, g = 0, r = 0, a = 255;
            if (img.BitCount == 32) {
                b = row[4 * x];
                g = row[4 * x + 1];
                r = row[4 * x + 2];
                a = row[4 * x + 3];
            } else if (img.BitCount == 24) {
                b = row[3 * x];
                g = row[3 * x + 1];
                r = row[3 * x + 2];
            } else {
                int idx = img.BitCount == 8   ? row[x]
                          : img.BitCount == 4 ? ((x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4))
                                              : ((row[x / 8] >> (7 - (x & 7))) & 1);
                if (idx < static_cast<int>(img.Palette.size())) {
                    b = img.Palette[size_t(idx)].rgbBlue;
                    g = img.Palette[size_t(idx)].rgbGreen;
                    r = img.Palette[size_t(idx)].rgbRed;
                }
            }
            // A set mask bit means transparent. With 32 bits the image's own alpha decides and the
            // mask is ignored.
            if (!alpha && mrow && ((mrow[x / 8] >> (7 - (x & 7))) & 1))
                a = 0;
            s.Row(y)[x] = (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
        }
    }
    return s;
}

void TIcon::Draw(TCanvas *ACanvas, const TRect &Rect)
{
    if (!ACanvas)
        return;
    // Decoded anew at each call, so this copy can be changed in place below.
    win::TSurface s = Pixels();
    if (s.Empty())
        return;
    const int w = s.Width(), h = s.Height();
    // premultiplied for blending
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = s.Row(y)[x], a = v >> 24;
            auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
            s.Row(y)[x] = (a << 24) | (pm((v >> 16) & 0xFF) << 16) | (pm((v >> 8) & 0xFF) << 8) | pm(v & 0xFF);
        }
    win::HDC dc = ACanvas->Handle();
    win::BLENDFUNCTION bf;
    bf.AlphaFormat = win::AC_SRC_ALPHA;
    // Drawn at the icon's own size from the top left corner of Rect; the rectangle's width and
    // height are not used.
    win::AlphaSurface(*dc, Bounds(Rect.Left, Rect.Top, w, h), s, win::RECT{0, 0, w, h}, bf);
}

} // namespace vcl
