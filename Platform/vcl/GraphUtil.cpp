#include "vcl/GraphUtil.h"

namespace vcl {

namespace {

// Restores the pen and the brush of a canvas when it goes.
class TToolRecall
{
public:
    explicit TToolRecall(TCanvas *Canvas)
        : FCanvas(Canvas), FPenColor(Canvas->Pen()->Color()), FPenWidth(Canvas->Pen()->Width()),
          FPenStyle(Canvas->Pen()->Style()), FBrushColor(Canvas->Brush()->Color()), FBrushStyle(Canvas->Brush()->Style())
    {
    }
    ~TToolRecall()
    {
        FCanvas->Pen()->SetColor(FPenColor);
        FCanvas->Pen()->SetWidth(FPenWidth);
        FCanvas->Pen()->SetStyle(FPenStyle);
        FCanvas->Brush()->SetColor(FBrushColor);
        FCanvas->Brush()->SetStyle(FBrushStyle);
    }
    TToolRecall(const TToolRecall &) = delete;
    TToolRecall &operator=(const TToolRecall &) = delete;

private:
    TCanvas *FCanvas;
    TColor FPenColor;
    int FPenWidth;
    TPenStyle FPenStyle;
    TColor FBrushColor;
    TBrushStyle FBrushStyle;
};

void Tick(TCanvas *Canvas, TPoint L, int Size)
{
    for (int i = 0; i < Size; ++i)
        Canvas->Polyline({Point(L.X, L.Y + i), Point(L.X + Size, L.Y + Size + i), Point(L.X + 3 * Size, L.Y - Size + i),
                          // the end point of a line is not drawn: one pixel more
                          Point(L.X + 3 * Size + 1, L.Y - Size + i - 1)});
}

} // namespace

void DrawArrow(TCanvas *Canvas, TScrollDirection Direction, TPoint Location, int Size)
{
    if (Size < 0)
        return;
    TToolRecall recall(Canvas);
    const int x = Location.X, y = Location.Y, s = Size;
    Canvas->Pen()->SetWidth(1);
    Canvas->Pen()->SetStyle(psSolid);
    // Row by row (column by column for left and right), from the base to
    // the tip: every pixel of the triangle, symmetric at any size.
    for (int i = 0; i <= s; ++i) {
        switch (Direction) {
        case sdDown:
            Canvas->MoveTo(x + i, y + i);
            Canvas->LineTo(x + 2 * s - i + 1, y + i);
            break;
        case sdUp:
            Canvas->MoveTo(x + i, y + s - i);
            Canvas->LineTo(x + 2 * s - i + 1, y + s - i);
            break;
        case sdRight:
            Canvas->MoveTo(x + i, y + i);
            Canvas->LineTo(x + i, y + 2 * s - i + 1);
            break;
        case sdLeft:
            Canvas->MoveTo(x + s - i, y + i);
            Canvas->LineTo(x + s - i, y + 2 * s - i + 1);
            break;
        }
    }
}

void DrawCheck(TCanvas *Canvas, TPoint Location, int Size, bool Shadow)
{
    if (Size <= 0)
        return;
    TToolRecall recall(Canvas);
    const TColor color = Canvas->Pen()->Color();
    Canvas->Pen()->SetWidth(1);
    Canvas->Pen()->SetStyle(psSolid);
    if (Shadow) {
        Canvas->Pen()->SetColor(clBtnHighlight);
        Tick(Canvas, Point(Location.X + 1, Location.Y + 1), Size);
        Canvas->Pen()->SetColor(color);
    }
    Tick(Canvas, Location, Size);
}

} // namespace vcl
