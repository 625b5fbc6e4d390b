/*
 * Draws the parts of a painted scroll bar (arrow buttons, track and thumb) onto a caller's canvas
 * in one of two looks, with colours taken from the skin. CreateScrollBarSkinner turns a style
 * number into a painter, and the painter asks its skin cache for the colours while drawing, so a
 * reloaded skin shows at the next repaint. Both painters build a button in the same order: face,
 * arrow polygon, then, for a disabled arrow, a pass that greys the finished pixels. The canvas's
 * pen and brush are changed and not restored. Cache and replacer must outlive the painter, which
 * merely points at them.
 */
#include "OXScrollBarSkinner.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "OXOxelBitmap.h"
#include "OXScrollBarReplacer.h"
#include "OXUtils.h"

using vcl::TCanvas;
using vcl::TColor;
using vcl::TPoint;
using vcl::TRect;

namespace ox {

// ---------------------------------------------------------------- skin values

uint8_t ScrollBarStyleFromStr(const std::string &Text)
{
    if (Text == "Std")
        return sbStyleStd;
    if (Text == "XP")
        return sbStyleXP;
    return sbStyleStd;
}

// Fills the public fields Style and Colors from the skin's System.ScrollBar values. The 0 handed
// to GetColor as the default is black.
void TOXScrollBarSkinCacher::Reload()
{
    TSkinParser *p = GetSkinMgr()->Parser();
    Style = ScrollBarStyleFromStr(p->GetString({"System", "ScrollBar", "Style"}));
    auto color = [p](const char *Name) { return p->GetColor({"System", "ScrollBar", "ColorList", Name}, 0); };
    Colors.MainColor = color("MainColor");
    Colors.LightColor = color("LightColor");
    Colors.DarkColor = color("DarkColor");
    Colors.ArrowColor = color("ArrowColor");
    Colors.BackBarColor = color("BackBarColor");
    Colors.CornerColor = color("CornerColor");
}

uint8_t TOXScrollBarSkinCacher::GetStyle()
{
    // Refresh has to come before the field is read; code that reads Style or Colors directly gets
    // the values of the last reload.
    Refresh(false);
    return Style;
}

// Returns a copy, so a painter that takes it at the start of a draw works with one set of colours
// to the end.
TScrollBarColors TOXScrollBarSkinCacher::GetColors()
{
    Refresh(false);
    return Colors;
}

// ---------------------------------------------------------------- drawing steps

namespace {

void Fill(TCanvas *C, const TRect &R, TColor Color)
{
    C->Brush()->SetStyle(vcl::bsSolid);
    C->Brush()->SetColor(Color);
    C->FillRect(R);
}

// Line P -> Q in Color, Q itself not drawn; the pen stays at Q.
void Line(TCanvas *C, TColor Color, int X1, int Y1, int X2, int Y2)
{
    C->Pen()->SetStyle(vcl::psSolid);
    C->Pen()->SetWidth(1);
    C->Pen()->SetColor(Color);
    C->MoveTo(X1, Y1);
    C->LineTo(X2, Y2);
}

// Goes on from where the pen stands and in its present colour, so it must directly follow the Line
// call it extends.
void LineOn(TCanvas *C, int X2, int Y2)
{
    C->LineTo(X2, Y2);
}

// A polygon filled and outlined in Color. The inside is sampled at pixel
// centres on integer coordinates, each row from its left crossing up to
// its right one, and the outline is drawn over it: a small arrow comes out
// solid, where a fill sampled between pixel centres would leave holes next
// to its slanted edges.
void SolidPolygon(TCanvas *C, TColor Color, const std::vector<TPoint> &P)
{
    C->Pen()->SetStyle(vcl::psSolid);
    C->Pen()->SetWidth(1);
    C->Pen()->SetColor(Color);
    C->Brush()->SetStyle(vcl::bsSolid);
    C->Brush()->SetColor(Color);
    const size_t n = P.size();
    // P must hold at least one point.
    int top = P[0].Y, bottom = P[0].Y;
    for (const TPoint &p : P) {
        top = std::min(top, p.Y);
        bottom = std::max(bottom, p.Y);
    }
    std::vector<double> xs;
    // The bottom row is left to the outline. For the points (8,6), (5,9), (11,9) the loop fills
    // rows 6 to 8, row 7 from x 7 to 9, and the outline draws row 9.
    for (int y = top; y < bottom; ++y) {
        xs.clear();
        for (size_t i = 0; i < n; ++i) {
            TPoint a = P[i], b = P[(i + 1) % n];
            // A level edge has no single crossing with a row and would divide by zero below.
            if (a.Y == b.Y)
                continue;
            if (a.Y > b.Y)
                std::swap(a, b);
            // The lower end is excluded, so a corner where one edge hands over to the next counts
            // once. That keeps the number of crossings in a row even, as the pairing below needs.
            if (a.Y <= y && y < b.Y)
                xs.push_back(a.X + double(y - a.Y) * (b.X - a.X) / (b.Y - a.Y));
        }
        std::sort(xs.begin(), xs.end());
        // Crossings are taken in pairs, because the XP painter's up and down arrows have two arms
        // and so up to four crossings in a row; the gap between the arms stays unfilled.
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            const int x1 = int(std::ceil(xs[i])), x2 = int(std::floor(xs[i + 1]));
            // A sliver between two whole x values covers no pixel: crossings 4.2 and 4.8 give 5
            // and 4, and nothing is drawn.
            if (x1 <= x2) {
                C->MoveTo(x1, y);
                C->LineTo(x2 + 1, y);
            }
        }
    }
    std::vector<TPoint> outline(P);
    outline.push_back(P[0]);
    C->Polyline(outline);
    // The closing point itself (a line never draws its end point).
    C->SetPixel(P[0].X, P[0].Y, Color);
}

// Geometry of a rectangle in the drawing steps' terms.
struct TEdges
{
    // X1 and Y1 are the last column and row inside the rectangle, not its exclusive edges: (0, 0,
    // 17, 17) gives X1 = Y1 = 16 with W = H = 17.
    explicit TEdges(const TRect &R)
        : X0(R.Left), X1(R.Right - 1), Y0(R.Top), Y1(R.Bottom - 1), W(R.Right - R.Left), H(R.Bottom - R.Top)
    {
    }
    int X0, X1, Y0, Y1, W, H;
};

} // namespace

// ---------------------------------------------------------------- painters

TOXScrollBarSkinner::TOXScrollBarSkinner(TOXScrollBarReplacer *AReplacer)
    : Replacer(AReplacer), SkinCacher(AReplacer->SkinCacher())
{
}

TOXScrollBarSkinner::TOXScrollBarSkinner(TOXScrollBarSkinCacher *Cacher) : SkinCacher(Cacher) {}

// Reads the pixels back from the canvas, so it must run after the button and its arrow are
// painted. An empty rectangle is left alone.
void TOXScrollBarSkinner::DrawDisabledLook(TCanvas *Canvas, const TRect &R)
{
    const int w = R.Right - R.Left, h = R.Bottom - R.Top;
    if (w <= 0 || h <= 0)
        return;
    vcl::TBitmap copy;
    copy.SetPixelFormat(vcl::pf24bit);
    copy.SetSize(w, h);
    copy.Canvas()->CopyRect(TRect(0, 0, w, h), Canvas, R);
    TOxelBitmap grey;
    grey.Assign(&copy);
    grey.Grayscale(chAll);
    grey.ChangeBrightness(40, chAll);
    grey.Draw(Canvas, TRect(R.Left, R.Top, R.Left + w, R.Top + h));
}

// Light left and top edges, dark right and bottom ones. As lines omit their end point, the top
// right and bottom left corners come out dark.
void TOXStdScrollBarSkinner::DrawFace(TCanvas *Canvas, const TRect &R, const TScrollBarColors &C)
{
    const TEdges e(R);
    Fill(Canvas, R, C.MainColor);
    Line(Canvas, C.LightColor, e.X0, e.Y0, e.X0, e.Y1);
    Line(Canvas, C.LightColor, e.X0, e.Y0, e.X1, e.Y0);
    Line(Canvas, C.DarkColor, e.X1, e.Y0, e.X1, e.Y1);
    // The pen stands at the bottom right corner, which this line draws; ending at X0 - 1 takes in
    // the bottom left pixel too.
    LineOn(Canvas, e.X0 - 1, e.Y1);
}

void TOXStdScrollBarSkinner::DrawArrowButton(TCanvas *Canvas, const TRect &R, uint8_t, uint8_t Direction,
                                             uint8_t State)
{
    const TScrollBarColors c = SkinCacher->GetColors();
    const TEdges e(R);
    DrawFace(Canvas, R, c);
    const bool across = Direction == sbdLeft || Direction == sbdRight;
    // A fifth of the button's length along the arrow. The arrow is s deep and reaches s to either
    // side of its axis; under 5 pixels s is 0 and a single pixel remains.
    const int s = across ? e.W / 5 : e.H / 5;
    int x = 0, y = 0;
    std::vector<TPoint> pts;
    switch (Direction) {
    case sbdLeft:
        // The -1 here and the +2 for the right arrow make the two mirror images. In a 17 pixel
        // button (s = 3) the left arrow spans x 6 to 9 and the right one 7 to 10, both about
        // column 8.
        x = (e.X0 + e.X1 - 1) / 2 - s / 2, y = (e.Y0 + e.Y1) / 2;
        pts = {{x, y}, {x + s, y + s}, {x + s, y - s}};
        break;
    case sbdRight:
        x = (e.X0 + e.X1 + 2) / 2 + s / 2, y = (e.Y0 + e.Y1) / 2;
        pts = {{x, y}, {x - s, y - s}, {x - s, y + s}};
        break;
    case sbdUp:
        x = (e.X0 + e.X1) / 2, y = (e.Y0 + e.Y1 - 1) / 2 - s / 2;
        pts = {{x, y}, {x - s, y + s}, {x + s, y + s}};
        break;
    // Down, and also any value outside the four directions.
    default:
        x = (e.X0 + e.X1) / 2, y = (e.Y0 + e.Y1 + 2) / 2 + s / 2;
        pts = {{x, y}, {x - s, y - s}, {x + s, y - s}};
        break;
    }
    SolidPolygon(Canvas, c.ArrowColor, pts);
    if (State == sbsArrowDisabled)
        DrawDisabledLook(Canvas, R);
}

void TOXStdScrollBarSkinner::DrawTrack(TCanvas *Canvas, const TRect &R, uint8_t, uint8_t)
{
    Fill(Canvas, R, SkinCacher->GetColors().BackBarColor);
}

void TOXStdScrollBarSkinner::DrawThumb(TCanvas *Canvas, const TRect &R, uint8_t)
{
    DrawFace(Canvas, R, SkinCacher->GetColors());
}

namespace {

// The XP painter works on bars of even thickness: an odd one loses its
// first row (horizontal bar) or column (vertical bar).
TRect EvenThickness(TRect R, uint8_t Kind)
{
    // A horizontal bar 17 rows high is painted on rows 1 to 16; row 0 keeps what the canvas had.
    // The length of the bar may stay odd.
    if (Kind == sbkHorizontal && (R.Bottom - R.Top) % 2 != 0)
        ++R.Top;
    else if (Kind == sbkVertical && (R.Right - R.Left) % 2 != 0)
        ++R.Left;
    return R;
}

TColor Shade(const TScrollBarColors &C, int P)
{
    return BlendColors(C.LightColor, C.DarkColor, P);
}

// A mix of white and the main colour, where Shade mixes the light and dark ones.
TColor Tint(const TScrollBarColors &C, int P)
{
    return BlendColors(0xFFFFFF, C.MainColor, P);
}

TRect Shrunk(const TRect &R)
{
    return TRect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
}

// The four pixels inside the frame's corners: TopLeft at the top left,
// Shade(20) at the others.
void InnerCorners(TCanvas *Canvas, const TEdges &e, const TScrollBarColors &C, TColor TopLeft)
{
    // The frame is one pixel thick at the left and top but two at the right and bottom, hence +1
    // against -2.
    Canvas->SetPixel(e.X0 + 1, e.Y0 + 1, TopLeft);
    Canvas->SetPixel(e.X0 + 1, e.Y1 - 2, Shade(C, 20));
    Canvas->SetPixel(e.X1 - 2, e.Y0 + 1, Shade(C, 20));
    Canvas->SetPixel(e.X1 - 2, e.Y1 - 2, Shade(C, 20));
}

} // namespace

// Draws a light outline with a shadow along its right and bottom sides. The four outermost corner
// pixels are not touched, which makes the shape look rounded.
void TOXXPScrollBarSkinner::DrawFrame(TCanvas *Canvas, const TRect &R, const TScrollBarColors &C)
{
    const TEdges e(R);
    Canvas->SetPixel(e.X0, e.Y1 - 1, Shade(C, 30));
    // The limit keeps the gradient from running past Y1 - 2, where the line below it ends. With Y1
    // - Y0 = 6, g is 3 and that line is empty.
    const int g = std::min(5, e.Y1 - e.Y0 - 3);
    FillGradientRect(Canvas, TRect(e.X1, e.Y0 + 1, e.X1 + 1, e.Y0 + 1 + g), Shade(C, 30), Shade(C, 80), 2);
    Line(Canvas, Shade(C, 80), e.X1, e.Y0 + 1 + g, e.X1, e.Y1 - 2);
    FillGradientRect(Canvas, TRect(e.X0 + 1, e.Y1, e.X0 + 5, e.Y1 + 1), Shade(C, 50), C.DarkColor, 0);
    Line(Canvas, C.DarkColor, e.X0 + 5, e.Y1, e.X1 - 2, e.Y1);
    // Replaces the last pixel of the dark line just drawn, so it must come after it.
    Canvas->SetPixel(e.X1 - 3, e.Y1, Shade(C, 90));
    // Three diagonal pixels round off the lower right corner: (X1-2, Y1), (X1-1, Y1-1) and (X1,
    // Y1-2). The light lines below stop short of the middle one.
    Line(Canvas, Shade(C, 70), e.X1 - 2, e.Y1, e.X1 + 1, e.Y1 - 3);
    Line(Canvas, C.LightColor, e.X0, e.Y0 + 1, e.X0, e.Y1 - 1);
    Line(Canvas, C.LightColor, e.X0 + 1, e.Y0, e.X1, e.Y0);
    Line(Canvas, C.LightColor, e.X1 - 1, e.Y0, e.X1 - 1, e.Y1 - 1);
    Line(Canvas, C.LightColor, e.X0 + 1, e.Y1 - 1, e.X1 - 1, e.Y1 - 1);
}

TRect TOXXPScrollBarSkinner::DrawBase(TCanvas *Canvas, const TRect &R, const TScrollBarColors &C)
{
    const TEdges e(R);
    // The fill comes first because the frame leaves corner pixels open, and these must show the
    // track's colour.
    Fill(Canvas, R, C.BackBarColor);
    DrawFrame(Canvas, R, C);
    // Right and bottom are exclusive: a 16 by 16 rectangle at the origin gives (1, 1, 14, 14),
    // pixels 1 to 13.
    return TRect(e.X0 + 1, e.Y0 + 1, e.X1 - 1, e.Y1 - 1);
}

void TOXXPScrollBarSkinner::DrawArrowButton(TCanvas *Canvas, const TRect &Rect, uint8_t Kind, uint8_t Direction,
                                            uint8_t State)
{
    const TScrollBarColors c = SkinCacher->GetColors();
    const TRect R = EvenThickness(Rect, Kind);
    const TEdges e(R);
    const TRect inner = DrawBase(Canvas, R, c);
    FillGradientRect(Canvas, inner, Shade(c, 30), Shade(c, 70), 4);
    // Covers the first gradient except for a ring one pixel wide, which remains as an inner
    // border.
    FillGradientRect(Canvas, Shrunk(inner), Tint(c, 55), c.MainColor, 4);
    InnerCorners(Canvas, e, c, Shade(c, 10));
    Canvas->SetPixel(e.X0 + 2, e.Y0 + 2, Tint(c, 30));
    Canvas->SetPixel(e.X0 + 3, e.Y0 + 2, Tint(c, 40));
    Canvas->SetPixel(e.X0 + 2, e.Y0 + 3, Tint(c, 40));
    Canvas->SetPixel(e.X0 + 4, e.Y0 + 2, Tint(c, 50));
    Canvas->SetPixel(e.X0 + 3, e.Y0 + 3, Tint(c, 50));
    Canvas->SetPixel(e.X0 + 2, e.Y0 + 4, Tint(c, 50));

    const bool across = Direction == sbdLeft || Direction == sbdRight;
    // The arrow is an open chevron: s is its reach and t sets the thickness of its arms. A 16
    // pixel button gives s = 4 and t = 1; below 15 pixels t is 0 and the arms shrink to single
    // lines, which SolidPolygon still draws.
    const int s = (across ? e.W / 5 : e.H / 5) + 1;
    const int t = std::max(s / 2 - 1, 0);
    int x = 0, y = 0;
    std::vector<TPoint> pts;
    switch (Direction) {
    case sbdLeft:
        x = (e.X0 + e.X1 - 2) / 2 - s / 2, y = (e.Y0 + e.Y1) / 2;
        pts = {{x, y}, {x + s, y + s}, {x + s + t, y + s - t}, {x + 2 * t, y}, {x + s + t, y - s + t}, {x + s, y - s}};
        break;
    case sbdRight:
        x = (e.X0 + e.X1 + 2) / 2 + s / 2, y = (e.Y0 + e.Y1) / 2;
        pts = {{x, y}, {x - s, y + s}, {x - s - t, y + s - t}, {x - 2 * t, y}, {x - s - t, y - s + t}, {x - s, y - s}};
        break;
    case sbdUp:
        x = (e.X0 + e.X1) / 2, y = (e.Y0 + e.Y1 - 2) / 2 - s / 2;
        pts = {{x, y}, {x - s, y + s}, {x - s + t, y + s + t}, {x, y + 2 * t}, {x + s - t, y + s + t}, {x + s, y + s}};
        break;
    default:
        x = (e.X0 + e.X1) / 2, y = (e.Y0 + e.Y1 + 2) / 2 + s / 2;
        pts = {{x, y}, {x - s, y - s}, {x - s + t, y - s - t}, {x, y - 2 * t}, {x + s - t, y - s - t}, {x + s, y - s}};
        break;
    }
    SolidPolygon(Canvas, c.ArrowColor, pts);
    // Greys the trimmed rectangle, so a dropped first row or column stays untouched.
    if (State == sbsArrowDisabled)
        DrawDisabledLook(Canvas, R);
}

void TOXXPScrollBarSkinner::DrawTrack(TCanvas *Canvas, const TRect &R, uint8_t Kind, uint8_t)
{
    Fill(Canvas, EvenThickness(R, Kind), SkinCacher->GetColors().BackBarColor);
}

void TOXXPScrollBarSkinner::DrawThumb(TCanvas *Canvas, const TRect &Rect, uint8_t Kind)
{
    const TScrollBarColors c = SkinCacher->GetColors();
    const TRect R = EvenThickness(Rect, Kind);
    const TEdges e(R);
    const TRect inner = DrawBase(Canvas, R, c);
    Fill(Canvas, inner, BlendColors(c.MainColor, c.DarkColor, 5));
    FillGradientRect(Canvas, Shrunk(inner), Tint(c, 70), Tint(c, 90), Kind == sbkHorizontal ? 2 : 0);
    InnerCorners(Canvas, e, c, Shade(c, 20));
    // A highlight one pixel wide at the thumb's left end or top, drawn over the first column or
    // row of the gradient.
    if (Kind == sbkHorizontal)
        FillGradientRect(Canvas, TRect(e.X0 + 2, e.Y0 + 2, e.X0 + 3, e.Y1 - 2), Tint(c, 50), c.MainColor, 2);
    else
        FillGradientRect(Canvas, TRect(e.X0 + 2, e.Y0 + 2, e.X1 - 2, e.Y0 + 3), Tint(c, 50), c.MainColor, 0);
    // The grip needs 16 pixels of length and 12 of thickness; a smaller thumb goes without it.
    if (Kind == sbkHorizontal && e.W >= 16 && e.H >= 12) {
        // Four pairs of lines take 8 pixels, so starting 3 before the middle centres them: a thumb
        // 40 wide gets columns 16 to 23. The second line of a pair is shifted by one pixel both
        // ways, like a shadow.
        const int cx = (e.X0 + e.X1) / 2 - 3, cy = (e.Y0 + e.Y1) / 2;
        for (int i = 0; i < 4; ++i) {
            Line(Canvas, Shade(c, 10), cx + 2 * i, cy - 3, cx + 2 * i, cy + 3);
            Line(Canvas, Shade(c, 80), cx + 2 * i + 1, cy - 2, cx + 2 * i + 1, cy + 4);
        }
    } else if (Kind == sbkVertical && e.H >= 16 && e.W >= 12) {
        const int cx = (e.X0 + e.X1) / 2, cy = (e.Y0 + e.Y1) / 2 - 3;
        for (int i = 0; i < 4; ++i) {
            Line(Canvas, Shade(c, 10), cx - 3, cy + 2 * i, cx + 3, cy + 2 * i);
            Line(Canvas, Shade(c, 80), cx - 2, cy + 2 * i + 1, cx + 4, cy + 2 * i + 1);
        }
    }
}

// ---------------------------------------------------------------- classes by style

namespace {

// Builds with the given cache and sets the replacer afterwards, so a null replacer is fine here;
// the constructor taking a replacer would read the cache from it.
template <class T>
std::unique_ptr<TOXScrollBarSkinner> MakeSkinner(TOXScrollBarSkinCacher *Cacher, TOXScrollBarReplacer *Replacer)
{
    auto s = std::make_unique<T>(Cacher);
    s->Replacer = Replacer;
    return s;
}

} // namespace

// The order must match the sbStyle values, which serve as the index.
const TOXScrollBarSkinnerFactory ScrollBarSkinnerClasses[2] = {MakeSkinner<TOXStdScrollBarSkinner>,
                                                               MakeSkinner<TOXXPScrollBarSkinner>};

std::unique_ptr<TOXScrollBarSkinner> CreateScrollBarSkinner(uint8_t Style, TOXScrollBarSkinCacher *Cacher,
                                                            TOXScrollBarReplacer *Replacer)
{
    // The bound 2 is the table's size; another painter needs the table, this bound and
    // ScrollBarStyleFromStr changed together.
    return ScrollBarSkinnerClasses[Style < 2 ? Style : 0](Cacher, Replacer);
}

} // namespace ox
