// Regions of the GDI layer: span rows per band (TRegionData), the region
// handles and their table, and the row shapes (ellipse, rounded rectangle,
// polygon) that both regions and the device context's drawing use. The
// raster rules at the top of WinGdi.cpp hold here too.
#include "win/WinGdi.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "win/WinGdiInternal.h"
#include "win/WinRegionList.h"

namespace win {

// ---------------------------------------------------------------- regions

namespace {

// Both lists hold sorted, disjoint spans (touching is allowed), so their
// boundaries come in order: one merge walk over the two sequences gives, at
// each boundary, whether A and B cover what follows it. Runs the mode keeps
// are written out whole (touching pieces join).
SpanList CombineSpans(const SpanList &A, const SpanList &B, int Mode)
{
    // Says whether a stretch is kept, given whether A and B cover it. Where neither covers it, the
    // answer is false in every mode, which lets the walk close its last run.
    auto keep = [Mode](bool a, bool b) {
        switch (Mode) {
        case RGN_AND:
            return a && b;
        case RGN_OR:
            return a || b;
        case RGN_XOR:
            return a != b;
        case RGN_DIFF:
            return a && !b;
        default:
            return a;
        }
    };
    // Boundary k of a list: the start of span k/2 when k is even, its end
    // when odd; after passing k boundaries the list covers what follows when
    // k is odd.
    auto bound = [](const SpanList &L, size_t k) { return (k & 1) ? L[k / 2].second : L[k / 2].first; };
    const size_t na = 2 * A.size(), nb = 2 * B.size();
    size_t ia = 0, ib = 0;
    SpanList out;
    bool open = false;
    int start = 0;
    while (ia < na || ib < nb) {
        // INT_MAX stands in for a list that is used up, so the other list's boundaries are taken
        // first.
        const int x = std::min(ia < na ? bound(A, ia) : INT_MAX, ib < nb ? bound(B, ib) : INT_MAX);
        // Passes all boundaries at x together. For touching spans [0, 5) and [5, 9) both the end
        // and the start at 5 are consumed, the count stays odd and the run is not split.
        while (ia < na && bound(A, ia) == x)
            ++ia;
        while (ib < nb && bound(B, ib) == x)
            ++ib;
        // With A = [0, 10), B = [4, 6) and RGN_DIFF, the walk starts a run at 0, writes [0, 4) at
        // 4, starts again at 6 and writes [6, 10) at 10. At the last boundary both counts are
        // even, so no run stays open.
        const bool in = keep((ia & 1) != 0, (ib & 1) != 0);
        if (in && !open) {
            start = x;
            open = true;
        } else if (!in && open) {
            out.emplace_back(start, x);
            open = false;
        }
    }
    return out;
}

} // namespace

// Edges may come in either order. A rectangle without width or height gives no band at all, which
// is how an empty region is represented.
TRegionData TRegionData::FromRect(const RECT &R)
{
    TRegionData d;
    RECT r = R;
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    if (r.left < r.right && r.top < r.bottom)
        d.FBands.push_back(Band{r.top, r.bottom, {{r.left, r.right}}});
    return d;
}

// Makes a one-row band for each entry, with entry i at row Top + i. Empty rows go in without spans
// and are dropped by Normalize, which leaves a gap between the bands.
TRegionData TRegionData::FromRows(int Top, const std::vector<std::pair<int, int>> &RowSpans)
{
    TRegionData d;
    for (size_t i = 0; i < RowSpans.size(); ++i) {
        Band b{Top + static_cast<int>(i), Top + static_cast<int>(i) + 1, {}};
        if (RowSpans[i].first < RowSpans[i].second)
            b.Spans.push_back(RowSpans[i]);
        d.FBands.push_back(std::move(b));
    }
    d.Normalize();
    return d;
}

// Like FromRows, but with several spans in a row. They must already be sorted and disjoint, since
// nothing here orders them.
TRegionData TRegionData::FromSpanRows(int Top, const std::vector<std::vector<std::pair<int, int>>> &Rows)
{
    TRegionData d;
    for (size_t i = 0; i < Rows.size(); ++i)
        d.FBands.push_back(Band{Top + static_cast<int>(i), Top + static_cast<int>(i) + 1, Rows[i]});
    d.Normalize();
    return d;
}

// Drops empty bands and joins vertical neighbours with equal spans: rows [0, 1) and [1, 2), both
// covering [2, 8), become one band [0, 2). Bands must arrive from top to bottom, as they are not
// sorted. Box and Kind rely on the result.
void TRegionData::Normalize()
{
    std::vector<Band> out;
    for (auto &b : FBands) {
        if (b.Spans.empty() || b.Top >= b.Bottom)
            continue;
        // The Bottom == Top test keeps bands apart when rows are missing between them, even if
        // their spans are equal.
        if (!out.empty() && out.back().Bottom == b.Top && out.back().Spans == b.Spans)
            out.back().Bottom = b.Bottom;
        else
            out.push_back(std::move(b));
    }
    FBands = std::move(out);
}

// Cuts the plane into strips at every band edge of either region. Within a strip neither region
// changes, so its first row speaks for all of it: bands [0, 10) and [5, 15) give strips 0-5, 5-10
// and 10-15.
TRegionData TRegionData::Combine(const TRegionData &A, const TRegionData &B, int Mode)
{
    if (Mode == RGN_COPY)
        return A;
    std::vector<int> ys;
    for (auto &b : A.FBands) {
        ys.push_back(b.Top);
        ys.push_back(b.Bottom);
    }
    for (auto &b : B.FBands) {
        ys.push_back(b.Top);
        ys.push_back(b.Bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    static const SpanList none;
    TRegionData d;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const SpanList *a = A.RowSpans(ys[i]);
        const SpanList *b = B.RowSpans(ys[i]);
        SpanList s = CombineSpans(a ? *a : none, b ? *b : none, Mode);
        // Strips with nothing in them are added too; Normalize removes them and joins strips that
        // were cut needlessly.
        d.FBands.push_back(Band{ys[i], ys[i + 1], std::move(s)});
    }
    d.Normalize();
    return d;
}

void TRegionData::Offset(int Dx, int Dy)
{
    for (auto &b : FBands) {
        b.Top += Dy;
        b.Bottom += Dy;
        for (auto &s : b.Spans) {
            s.first += Dx;
            s.second += Dx;
        }
    }
}

// Finds the band holding row Y, or null where there is none. The pointer leads into this region's
// own bands, so it must not be kept across a change to the region.
const std::vector<std::pair<int, int>> *TRegionData::RowSpans(int Y) const
{
    // The search yields the first band ending below Y, which needs sorted bands. With bands [0, 5)
    // and [8, 10), row 6 finds the second one, and the Top test then reveals the gap.
    auto it = std::upper_bound(FBands.begin(), FBands.end(), Y, [](int y, const Band &b) { return y < b.Bottom; });
    if (it == FBands.end() || Y < it->Top)
        return nullptr;
    return &it->Spans;
}

bool TRegionData::Contains(int X, int Y) const
{
    const auto *spans = RowSpans(Y);
    if (!spans)
        return false;
    for (auto &s : *spans)
        if (X >= s.first && X < s.second)
            return true;
    return false;
}

RECT TRegionData::Box() const
{
    if (FBands.empty())
        return RECT{};
    // Top and bottom follow from the band order, but left and right can come from any band. Taking
    // front and back of the spans is valid because stored bands are not empty.
    RECT r{INT32_MAX, FBands.front().Top, INT32_MIN, FBands.back().Bottom};
    for (auto &b : FBands) {
        r.left = std::min(r.left, b.Spans.front().first);
        r.right = std::max(r.right, b.Spans.back().second);
    }
    return r;
}

// A single rectangle must be one band with one span to count as simple; without the joining in
// Normalize, a rectangle built from rows would be reported as complex.
int TRegionData::Kind() const
{
    if (FBands.empty())
        return NULLREGION;
    if (FBands.size() == 1 && FBands[0].Spans.size() == 1)
        return SIMPLEREGION;
    return COMPLEXREGION;
}

// The address of this object is the HRGN itself.
struct TRegionObject
{
    TRegionData Data;
};

namespace {

// Owns the regions, keyed by their address so that a handle can be looked up without being
// dereferenced. Callers hold GdiLock.
std::unordered_map<TRegionObject *, std::unique_ptr<TRegionObject>> &RegionTable()
{
    static std::unordered_map<TRegionObject *, std::unique_ptr<TRegionObject>> table;
    return table;
}

HRGN NewRegion(TRegionData Data)
{
    auto obj = std::make_unique<TRegionObject>();
    obj->Data = std::move(Data);
    // Taken before the move below, after which obj no longer holds the pointer.
    HRGN h = obj.get();
    std::lock_guard<std::mutex> g(GdiLock);
    RegionTable().emplace(h, std::move(obj));
    return h;
}

// Takes GdiLock itself, and a std::mutex cannot be locked twice by one thread, so it must not be
// called with the lock held.
bool ValidRegion(HRGN Rgn)
{
    if (!Rgn)
        return false;
    std::lock_guard<std::mutex> g(GdiLock);
    return RegionTable().count(Rgn) != 0;
}

} // namespace

// Row y's span [a, b) of the ellipse inscribed in [0, w) x [0, h) ({0, 0}
// when the row is empty). Exact integer test, binary search over the columns.
std::pair<int, int> EllipseRow(int w, int h, int y)
{
    if (w <= 0 || h <= 0 || y < 0 || y >= h)
        return {0, 0};
    using I = __int128;
    // Coordinates are doubled so that pixel centres and the ellipse centre are whole numbers. The
    // products reach about 2^125 for 31-bit sizes, which is why 128 bits are needed.
    const I W = w, H = h, dy = 2 * I(y) + 1 - H;
    auto inside = [&](int x) {
        I dx = 2 * I(x) + 1 - W;
        return dx * dx * H * H + dy * dy * W * W <= W * W * H * H;
    };
    int lo = 0, hi = (w - 1) / 2; // hi: the column nearest the centre
    // If the column nearest the centre is outside, the whole row is.
    if (!inside(hi))
        return {0, 0};
    // Going from the left edge to the centre, columns change once from outside to inside; the
    // search finds that first inside column, and symmetry gives the right end. For w = h = 4 and y
    // = 0, column 0 fails and column 1 passes, so the span is [1, 3).
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (inside(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo < w - lo ? std::make_pair(lo, w - lo) : std::make_pair(0, 0);
}

namespace {

std::vector<std::pair<int, int>> EllipseRows(int w, int h)
{
    std::vector<std::pair<int, int>> rows(static_cast<size_t>(std::max(h, 0)));
    for (int y = 0; y < h; ++y)
        rows[static_cast<size_t>(y)] = EllipseRow(w, h, y);
    return rows;
}

} // namespace

// Row y's span of a rounded rectangle [0, w) x [0, h) with corner ellipse cw x ch.
std::pair<int, int> RoundRectRow(int w, int h, int cw, int ch, int y)
{
    if (w <= 0 || h <= 0 || y < 0 || y >= h)
        return {0, 0};
    cw = std::clamp(cw, 0, w);
    ch = std::clamp(ch, 0, h);
    int inset = 0;
    // Below a size of two there is no corner to round, and the rows keep their full width.
    if (cw >= 2 && ch >= 2) {
        int dt = y, db = h - 1 - y;
        // The top rows use the upper half of the corner ellipse and the bottom rows its lower
        // half. With h = 10 and ch = 4, rows 0 and 1 take ellipse rows 0 and 1, rows 8 and 9 take
        // 2 and 3, and the rest have no inset.
        if (dt < ch / 2)
            inset = EllipseRow(cw, ch, dt).first;
        else if (db < ch / 2)
            inset = EllipseRow(cw, ch, ch - 1 - db).first;
    }
    return inset < w - inset ? std::make_pair(inset, w - inset) : std::make_pair(0, 0);
}

namespace {

std::vector<std::pair<int, int>> RoundRectRows(int w, int h, int cw, int ch)
{
    std::vector<std::pair<int, int>> rows(static_cast<size_t>(std::max(h, 0)));
    for (int y = 0; y < h; ++y)
        rows[static_cast<size_t>(y)] = RoundRectRow(w, h, cw, ch, y);
    return rows;
}

using Wide = __int128; // polygon arithmetic on full 32-bit coordinates

// C++ division truncates towards zero, so a negative inexact quotient is lowered by one: -7 / 2
// gives -3, corrected to -4.
Wide FloorDiv(Wide a, Wide b)
{
    Wide q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}
// Rounds up by negating around FloorDiv: for 7 / 2, -FloorDiv(-7, 2) = 4.
Wide CeilDiv(Wide a, Wide b)
{
    return -FloorDiv(-a, b);
}

} // namespace

// Alternate-fill spans of a polygon, row by row, in the polygon's coordinates.
// Only rows in [YLo, YHi) are computed (the clip box of a canvas).
void PolygonRows(const POINT *P, int N, int &Top, std::vector<SpanList> &Rows, int YLo, int YHi)
{
    // The outputs are reset first, so the early returns below leave an empty result. Points are
    // not read when N is below three.
    Rows.clear();
    Top = 0;
    if (N < 3)
        return;
    int ymin = P[0].y, ymax = P[0].y;
    for (int i = 1; i < N; ++i) {
        ymin = std::min<int>(ymin, P[i].y);
        ymax = std::max<int>(ymax, P[i].y);
    }
    // Clipping comes after the bounds are found, so Top is the first computed row and not
    // necessarily the polygon's topmost one.
    ymin = std::max(ymin, YLo);
    ymax = std::min(ymax, YHi);
    if (ymax <= ymin)
        return;
    Top = ymin;
    Rows.resize(static_cast<size_t>(ymax - ymin));
    struct Cross
    {
        Wide Num, Den; // x = Num / Den, Den > 0
    };
    std::vector<Cross> xs;
    for (int y = ymin; y < ymax; ++y) {
        xs.clear();
        for (int i = 0; i < N; ++i) {
            // The modulo adds the closing edge from the last point to the first.
            POINT a = P[i], b = P[(i + 1) % N];
            if (a.y == b.y)
                continue;
            if (a.y > b.y)
                std::swap(a, b);
            // a.y <= y + 0.5 < b.y  <=>  a.y <= y < b.y for integer vertices
            if (!(a.y <= y && y < b.y))
                continue;
            // The crossing is kept as an exact fraction over 2 * dy. For the edge (4, 0)-(0, 4) at
            // row 0: (2 * 4 * 4 + 1 * -4) / 8 = 28 / 8 = 3.5.
            Wide dy = Wide(b.y) - a.y;
            // x = a.x + (y + 0.5 - a.y) * (b.x - a.x) / dy
            Wide num = 2 * Wide(a.x) * dy + (2 * Wide(y) + 1 - 2 * Wide(a.y)) * (Wide(b.x) - a.x);
            xs.push_back(Cross{num, 2 * dy});
        }
        // Fractions are compared by cross-multiplying, which keeps the order exact and is valid
        // because the denominators are positive.
        std::sort(xs.begin(), xs.end(), [](const Cross &l, const Cross &r) { return l.Num * r.Den < r.Num * l.Den; });
        SpanList spans;
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            // first x with x + 0.5 >= xa: ceil((2N - D) / 2D)
            Wide x1 = std::clamp<Wide>(CeilDiv(2 * xs[i].Num - xs[i].Den, 2 * xs[i].Den), INT32_MIN, INT32_MAX);
            // The right end uses the same rounding, so shapes sharing an edge neither overlap nor
            // leave a gap. Crossings at 2.5 and 6.5 give [2, 6): pixel 2 is in, pixel 6 is out.
            Wide x2 =
                std::clamp<Wide>(CeilDiv(2 * xs[i + 1].Num - xs[i + 1].Den, 2 * xs[i + 1].Den), INT32_MIN, INT32_MAX);
            if (x1 < x2) {
                // Joins spans that touch after rounding, so that a row keeps one list of separate
                // spans.
                if (!spans.empty() && spans.back().second >= x1)
                    spans.back().second = std::max<int>(spans.back().second, static_cast<int>(x2));
                else
                    spans.emplace_back(static_cast<int>(x1), static_cast<int>(x2));
            }
        }
        Rows[y - ymin] = std::move(spans);
    }
}

HRGN CreateRectRgn(int Left, int Top, int Right, int Bottom)
{
    return NewRegion(TRegionData::FromRect(RECT{Left, Top, Right, Bottom}));
}
HRGN CreateRectRgnIndirect(const RECT *R)
{
    return CreateRectRgn(R->left, R->top, R->right, R->bottom);
}

HRGN ExtCreateRegion(const RECT *Rects, int Count)
{
    // Only bad arguments give a null handle; a Count of zero gives a valid empty region.
    if (Count < 0 || (Count > 0 && !Rects))
        return nullptr;
    // Unions of pairs, then of their results: each rectangle takes part in
    // about log2(Count) unions, never in one union per rectangle.
    std::vector<TRegionData> parts;
    parts.reserve(static_cast<size_t>(Count));
    for (int i = 0; i < Count; ++i)
        parts.push_back(TRegionData::FromRect(Rects[i]));
    // Each pass halves the list, carrying an odd last part over unchanged: five parts become
    // three, then two, then one.
    while (parts.size() > 1) {
        std::vector<TRegionData> next;
        next.reserve((parts.size() + 1) / 2);
        for (size_t i = 0; i + 1 < parts.size(); i += 2)
            next.push_back(TRegionData::Combine(parts[i], parts[i + 1], RGN_OR));
        if (parts.size() % 2)
            next.push_back(std::move(parts.back()));
        parts = std::move(next);
    }
    return NewRegion(parts.empty() ? TRegionData() : std::move(parts.front()));
}

HRGN CreateRoundRectRgn(int Left, int Top, int Right, int Bottom, int WidthEllipse, int HeightEllipse)
{
    if (Left > Right)
        std::swap(Left, Right);
    if (Top > Bottom)
        std::swap(Top, Bottom);
    auto rows = RoundRectRows(Right - Left, Bottom - Top, WidthEllipse, HeightEllipse);
    // Only the columns are shifted here; FromRows places the rows by Top.
    for (auto &r : rows)
        if (r.first < r.second) {
            r.first += Left;
            r.second += Left;
        }
    return NewRegion(TRegionData::FromRows(Top, rows));
}

HRGN CreateEllipticRgn(int Left, int Top, int Right, int Bottom)
{
    if (Left > Right)
        std::swap(Left, Right);
    if (Top > Bottom)
        std::swap(Top, Bottom);
    auto rows = EllipseRows(Right - Left, Bottom - Top);
    for (auto &r : rows)
        if (r.first < r.second) {
            r.first += Left;
            r.second += Left;
        }
    return NewRegion(TRegionData::FromRows(Top, rows));
}

HRGN CreatePolygonRgn(const POINT *Points, int Count)
{
    int top = 0;
    std::vector<SpanList> rows;
    // The default row limits are used, so the whole polygon is computed. Fewer than three points
    // give an empty region, not a null handle.
    PolygonRows(Points, Count, top, rows);
    return NewRegion(TRegionData::FromSpanRows(top, rows));
}

int CombineRgn(HRGN Dest, HRGN Src1, HRGN Src2, int Mode)
{
    // Src2 is ignored for RGN_COPY and may then be null. Dest must already exist, since this call
    // replaces its contents and does not create a region.
    if (!ValidRegion(Dest) || !ValidRegion(Src1) || (Mode != RGN_COPY && !ValidRegion(Src2)) || Mode < RGN_AND ||
        Mode > RGN_COPY)
        return ERROR_REGION;
    // The result is built in full before Dest is written, so Dest may be the same region as Src1
    // or Src2.
    TRegionData r = Mode == RGN_COPY ? Src1->Data : TRegionData::Combine(Src1->Data, Src2->Data, Mode);
    Dest->Data = std::move(r);
    return Dest->Data.Kind();
}

int OffsetRgn(HRGN Rgn, int Dx, int Dy)
{
    if (!ValidRegion(Rgn))
        return ERROR_REGION;
    Rgn->Data.Offset(Dx, Dy);
    return Rgn->Data.Kind();
}

BOOL PtInRegion(HRGN Rgn, int X, int Y)
{
    return ValidRegion(Rgn) && Rgn->Data.Contains(X, Y);
}
BOOL EqualRgn(HRGN A, HRGN B)
{
    // Bands joined by Normalize matter here: a rectangle built row by row ends up with the same
    // single band as one from FromRect.
    return ValidRegion(A) && ValidRegion(B) && A->Data == B->Data;
}

int GetRgnBox(HRGN Rgn, RECT *R)
{
    if (!ValidRegion(Rgn))
        return ERROR_REGION;
    // R may be null when only the kind is wanted.
    if (R)
        *R = Rgn->Data.Box();
    return Rgn->Data.Kind();
}

BOOL SetRectRgn(HRGN Rgn, int Left, int Top, int Right, int Bottom)
{
    if (!ValidRegion(Rgn))
        return FALSE;
    // Replaces the contents but keeps the handle.
    Rgn->Data = TRegionData::FromRect(RECT{Left, Top, Right, Bottom});
    return TRUE;
}

// The pointer refers to the live region, not a copy, and ends with the handle.
const TRegionData *RegionData(HRGN Rgn)
{
    return ValidRegion(Rgn) ? &Rgn->Data : nullptr;
}

BOOL DeleteObject(HRGN Rgn)
{
    std::lock_guard<std::mutex> g(GdiLock);
    // Erasing the table entry destroys the object. The handle is only compared as a key, so null
    // or an already deleted handle simply gives FALSE.
    return RegionTable().erase(Rgn) ? TRUE : FALSE;
}

size_t LiveRegionCount()
{
    std::lock_guard<std::mutex> g(GdiLock);
    return RegionTable().size();
}

} // namespace win
