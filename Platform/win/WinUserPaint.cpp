// Painting: update regions, device contexts, WM_PAINT and redrawing.
//
// Painting: each window has an update region in client coordinates.
// Invalidating a window without WS_CLIPCHILDREN invalidates the children
// under the area too (they are painted over by the parent and after it).
#include "win/WinUserInternal.h"

#include "win/WinDamage.h"

namespace win {

namespace user {

// ---------------------------------------------------------------- device contexts

struct TWindowDC : TDeviceContext
{
    explicit TWindowDC(TSurface *S) : TDeviceContext(S) {}
    std::shared_ptr<TSurface> Keep;
    HWND Wnd = nullptr;
    bool OnWindow = false; // draws on a top-level window's surface (not the screen's snapshot)
    TRegionData Reach;     // where it may draw: its clip when made
};
std::mutex DcLock;
std::set<TDeviceContext *> LiveDCs;

// What was drawn on each top-level surface since a presenter last took it.
// Every drawing on a window goes through a device context, so the area of
// each context released (and of those still open) is what may have
// changed; a presenter then shows only that. Keyed by the surface, which a
// window may replace (a new one is damaged all over).
struct TSurfaceDamage
{
    std::weak_ptr<TSurface> Of;
    TRegionData Area;
    bool All = true;
};
std::map<const TSurface *, TSurfaceDamage> Damage; // under DcLock
bool DamageWanted = false; // a presenter takes it (not the headless one)

// Where a context may have drawn: where it could when made, and where its
// clip lets it now (a clip selected anew may reach further). A region, not
// its box: a paint of two small areas far apart (two animations of one
// window) has not drawn the window between them.
TRegionData ReachOf(const TWindowDC &Dc)
{
    const std::optional<TRegionData> &clip = Dc.State().Clip;
    const TRegionData surface = TRegionData::FromRect(Dc.ClipBox());
    const TRegionData now = clip ? TRegionData::Combine(*clip, surface, RGN_AND) : surface;
    if (Dc.Reach.Empty())
        return now;
    if (now.Empty())
        return Dc.Reach;
    return TRegionData::Combine(Dc.Reach, now, RGN_OR);
}

// Under DcLock.
TSurfaceDamage &DamageOf(const std::shared_ptr<TSurface> &Surface)
{
    TSurfaceDamage &d = Damage[Surface.get()];
    if (d.Of.lock() != Surface) {
        d = TSurfaceDamage{};
        d.Of = Surface;
    }
    return d;
}

// Under DcLock: a region of many pieces becomes its bounding box, which
// costs less to keep and to present than its pieces. A shaped area (a
// window region) becomes its own box first, so that it does not make a box
// of everything else drawn (an animation far away).
void AddDamage(TSurfaceDamage &D, const TRegionData &R)
{
    if (D.All || R.Empty())
        return;
    D.Area = TRegionData::Combine(D.Area, R.Bands().size() > 8 ? TRegionData::FromRect(R.Box()) : R, RGN_OR);
    if (D.Area.Bands().size() > 32)
        D.Area = TRegionData::FromRect(D.Area.Box());
}

HDC MakeDC(TWindow *Wnd, bool ClientArea, const TRegionData *Limit)
{
    TWindow *root = Root(Wnd);
    auto *dc = new TWindowDC(root->Surface.get());
    dc->Keep = root->Surface;
    dc->Wnd = H(Wnd);
    POINT ro = WindowOrigin(root);
    POINT o = ClientArea ? ClientOrigin(Wnd) : WindowOrigin(Wnd);
    dc->State().ViewportOrg = POINT{o.x - ro.x, o.y - ro.y};
    TRegionData clip = VisibleRegion(Wnd, ClientArea, (Wnd->Style & WS_CLIPCHILDREN) != 0);
    if (Limit) {
        TRegionData l = *Limit;
        l.Offset(o.x - ro.x, o.y - ro.y);
        clip = TRegionData::Combine(clip, l, RGN_AND);
    }
    if (!Showing(Wnd))
        clip = TRegionData();
    dc->State().Clip = clip;
    dc->OnWindow = true;
    dc->Reach = clip;
    std::lock_guard<std::mutex> g(DcLock);
    LiveDCs.insert(dc);
    return dc;
}

// ---------------------------------------------------------------- painting helpers

void InvalidateWindow(TWindow *Wnd, const TRegionData &Rgn, bool Erase, int Children)
{
    // Rgn in client coordinates. Children: -1 never, 0 default, 1 always.
    RECT cr{0, 0, WidthOf(Wnd->Client), HeightOf(Wnd->Client)};
    TRegionData r = TRegionData::Combine(Rgn, TRegionData::FromRect(cr), RGN_AND);
    if (r.Empty())
        return;
    Wnd->Update = TRegionData::Combine(Wnd->Update, r, RGN_OR);
    if (Erase)
        Wnd->EraseNeeded = true;
    bool kids = Children > 0 || (Children == 0 && !(Wnd->Style & WS_CLIPCHILDREN));
    if (!kids)
        return;
    for (TWindow *c : Wnd->Children) {
        if (!Visible(c) || c->Destroyed)
            continue;
        TRegionData part = r;
        part.Offset(-(c->Rect.left + c->Client.left), -(c->Rect.top + c->Client.top));
        InvalidateWindow(c, part, Erase, Children);
        // a child whose frame lies under the area repaints its frame too
        if (c->Client.left != 0 || c->Client.top != 0 || WidthOf(c->Client) != WidthOf(c->Rect) ||
            HeightOf(c->Client) != HeightOf(c->Rect)) {
            TRegionData whole = r;
            if (!TRegionData::Combine(whole, TRegionData::FromRect(c->Rect), RGN_AND).Empty())
                c->NcPaintNeeded = true;
        }
    }
}

void InvalidateAll(TWindow *Wnd, bool Frame)
{
    RECT cr{0, 0, WidthOf(Wnd->Client), HeightOf(Wnd->Client)};
    InvalidateWindow(Wnd, TRegionData::FromRect(cr), true, 1);
    if (Frame)
        Wnd->NcPaintNeeded = true;
}

bool NeedsPaint(const TWindow *Wnd)
{
    return !Wnd->Update.Empty() || Wnd->InternalPaint || Wnd->NcPaintNeeded;
}

bool MatchesWindowFilter(HWND Filter, HWND Wnd)
{
    if (!Filter)
        return true;
    if (Filter == reinterpret_cast<HWND>(-1))
        return Wnd == nullptr;
    return Wnd == Filter || (Wnd && IsChild(Filter, Wnd));
}

bool MatchesRange(UINT Min, UINT Max, UINT Msg)
{
    if (Min == 0 && Max == 0)
        return true;
    return Msg >= Min && Msg <= Max;
}

TWindow *FindPaintIn(TWindow *Wnd, HWND Filter)
{
    if (!Showing(Wnd) || Wnd->Destroyed)
        return nullptr;
    if (NeedsPaint(Wnd) && MatchesWindowFilter(Filter, H(Wnd)))
        return Wnd;
    for (TWindow *c : Wnd->Children)
        if (TWindow *f = FindPaintIn(c, Filter))
            return f;
    return nullptr;
}

TWindow *FindPaint(HWND Filter)
{
    DWORD me = CurrentThreadId();
    for (const auto &t : TopLevelRefs())
        if (t->Thread == me)
            if (TWindow *f = FindPaintIn(t.get(), Filter))
                return f;
    return nullptr;
}

} // namespace user

using namespace user;

// ================================================================ painting

BOOL InvalidateRect(HWND Wnd, const RECT *R, BOOL Erase)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    RECT r = R ? *R : RECT{0, 0, WidthOf(w->Client), HeightOf(w->Client)};
    InvalidateWindow(w, TRegionData::FromRect(r), Erase != FALSE, 0);
    return TRUE;
}

BOOL InvalidateRgn(HWND Wnd, HRGN Rgn, BOOL Erase)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    if (!Rgn)
        return InvalidateRect(Wnd, nullptr, Erase);
    const TRegionData *d = RegionData(Rgn);
    if (d)
        InvalidateWindow(w, *d, Erase != FALSE, 0);
    return TRUE;
}

BOOL ValidateRect(HWND Wnd, const RECT *R)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    if (!R) {
        w->Update = TRegionData();
        w->InternalPaint = false;
    } else
        w->Update = TRegionData::Combine(w->Update, TRegionData::FromRect(*R), RGN_DIFF);
    return TRUE;
}

namespace {
void UpdateNow(TWindow *Wnd, bool Children)
{
    if (Wnd->Destroyed || !Showing(Wnd))
        return;
    if (NeedsPaint(Wnd))
        Send(Wnd, WM_PAINT);
    if (!Children)
        return;
    std::vector<TWindow *> kids = Wnd->Children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) // bottom first
        if (W(H(*it)))
            UpdateNow(*it, true);
}
} // namespace

BOOL RedrawWindow(HWND Wnd, const RECT *R, HRGN Rgn, UINT Flags)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    int kids = (Flags & RDW_ALLCHILDREN) ? 1 : (Flags & RDW_NOCHILDREN) ? -1 : 0;
    TRegionData area;
    if (Rgn && RegionData(Rgn))
        area = *RegionData(Rgn);
    else
        area = TRegionData::FromRect(R ? *R : RECT{0, 0, WidthOf(w->Client), HeightOf(w->Client)});
    if (Flags & RDW_INVALIDATE)
        InvalidateWindow(w, area, (Flags & RDW_ERASE) != 0, kids);
    if (Flags & RDW_FRAME)
        w->NcPaintNeeded = true;
    if (Flags & RDW_INTERNALPAINT)
        w->InternalPaint = true;
    if (Flags & RDW_VALIDATE) {
        w->Update = TRegionData::Combine(w->Update, area, RGN_DIFF);
        if (Flags & RDW_NOINTERNALPAINT)
            w->InternalPaint = false;
    }
    if (Flags & RDW_UPDATENOW)
        UpdateNow(w, kids >= 0);
    return TRUE;
}

BOOL UpdateWindow(HWND Wnd)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    UpdateNow(w, true);
    return TRUE;
}

BOOL GetUpdateRect(HWND Wnd, RECT *R, BOOL)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    if (R)
        *R = w->Update.Empty() ? RECT{} : w->Update.Box();
    return !w->Update.Empty();
}

int GetUpdateRgn(HWND Wnd, HRGN Rgn, BOOL)
{
    TWindow *w = W(Wnd);
    if (!w || !Rgn)
        return ERROR_REGION;
    HRGN tmp = CreateRectRgn(0, 0, 0, 0);
    SetRectRgn(Rgn, 0, 0, 0, 0);
    for (const auto &band : w->Update.Bands())
        for (const auto &sp : band.Spans) {
            SetRectRgn(tmp, sp.first, band.Top, sp.second, band.Bottom);
            CombineRgn(Rgn, Rgn, tmp, RGN_OR);
        }
    DeleteObject(tmp);
    return w->Update.Empty() ? NULLREGION : w->Update.Kind();
}

HDC BeginPaint(HWND Wnd, PAINTSTRUCT *Paint)
{
    TWindow *w = W(Wnd);
    if (!w || !Paint)
        return nullptr;
    if (w->NcPaintNeeded) {
        w->NcPaintNeeded = false;
        Send(w, WM_NCPAINT, 1, 0);
    }
    TRegionData upd = w->Update;
    w->Update = TRegionData();
    w->InternalPaint = false;
    bool erase = w->EraseNeeded;
    w->EraseNeeded = false;
    HDC dc = MakeDC(w, true, &upd);
    Paint->hdc = dc;
    Paint->rcPaint = upd.Empty() ? RECT{} : upd.Box();
    Paint->fErase = FALSE;
    if (erase && !upd.Empty())
        Paint->fErase = Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND Wnd, const PAINTSTRUCT *Paint)
{
    if (Paint && Paint->hdc)
        ReleaseDC(Wnd, Paint->hdc);
    return TRUE;
}

HDC GetDC(HWND Wnd)
{
    if (!Wnd) {
        auto screen = std::make_shared<TSurface>();
        ComposeScreen(*screen);
        auto *dc = new TWindowDC(screen.get());
        dc->Keep = screen;
        std::lock_guard<std::mutex> g(DcLock);
        LiveDCs.insert(dc);
        return dc;
    }
    TWindow *w = W(Wnd);
    if (!w)
        return nullptr;
    return MakeDC(w, true, nullptr);
}

HDC GetDCWithin(HWND Wnd, const RECT &Area)
{
    TWindow *w = W(Wnd);
    if (!w)
        return nullptr;
    const TRegionData limit = TRegionData::FromRect(Area);
    return MakeDC(w, true, &limit);
}

HDC GetWindowDC(HWND Wnd)
{
    if (!Wnd)
        return GetDC(nullptr);
    TWindow *w = W(Wnd);
    if (!w)
        return nullptr;
    return MakeDC(w, false, nullptr);
}

int ReleaseDC(HWND, HDC Dc)
{
    std::lock_guard<std::mutex> g(DcLock);
    auto it = LiveDCs.find(Dc);
    if (it == LiveDCs.end())
        return 0;
    LiveDCs.erase(it);
    auto *dc = static_cast<TWindowDC *>(Dc);
    if (dc->OnWindow && dc->Keep && DamageWanted)
        AddDamage(DamageOf(dc->Keep), ReachOf(*dc));
    delete dc;
    return 1;
}

bool TakeSurfaceDamage(HWND TopLevel, std::vector<RECT> &Rects, bool &All)
{
    Rects.clear();
    All = false;
    TWindow *w = W(TopLevel);
    if (!w || !(w = Root(w))->Surface)
        return false;
    std::lock_guard<std::mutex> g(DcLock);
    DamageWanted = true;
    // surfaces that are gone leave their records
    for (auto it = Damage.begin(); it != Damage.end();)
        it = it->second.Of.expired() ? Damage.erase(it) : std::next(it);
    TSurfaceDamage &d = DamageOf(w->Surface);
    // contexts still open may draw until they are released
    for (TDeviceContext *open : LiveDCs) {
        auto *dc = static_cast<TWindowDC *>(open);
        if (dc->OnWindow && dc->Keep == w->Surface)
            AddDamage(d, ReachOf(*dc));
    }
    All = d.All;
    if (!All)
        for (const auto &band : d.Area.Bands())
            for (const auto &span : band.Spans)
                Rects.push_back(RECT{span.first, band.Top, span.second, band.Bottom});
    d.Area = TRegionData();
    d.All = false;
    return All || !Rects.empty();
}

const TSurface *GetWindowSurface(HWND TopLevelWnd)
{
    TWindow *w = W(TopLevelWnd);
    if (!w)
        return nullptr;
    return Root(w)->Surface.get();
}

} // namespace win
