// The window system's windows: the handle table, the window tree and its
// z-order, geometry, creation and destruction, showing, moving and sizing.
// The other parts live beside it in WinUser*.cpp; WinUserInternal.h holds
// what they share.
#include "win/WinUserInternal.h"

#include "win/WinDialogs.h"

namespace win {

namespace user {

// ---------------------------------------------------------------- windows

std::mutex WinLock; // the handle table and the top-level list
// The table holds the owning reference to a window; Parent, Owner, Children and TopLevel are plain
// pointers. A window must therefore be taken out of those lists before or together with its entry
// here, as DestroyRecursive does. The key is the number inside the HWND.
std::unordered_map<uintptr_t, std::shared_ptr<TWindow>> Windows;
// Index 0 is the topmost window on the screen. CreateWindowExA and PlaceInZOrder put windows with
// WS_EX_TOPMOST in front of the others, except that message windows are appended at the end. Read
// or change it with WinLock held.
std::vector<TWindow *> TopLevel; // top first
// CreateWindowExA counts this up under WinLock and does not go back to old numbers, so the handle
// of a destroyed window finds nothing instead of a newer window. The first windows get 0x10000,
// 0x10001 and so on.
uintptr_t NextWindowId = 0x10000;

// The lock is released on return, so the pointer is good only while the window stays in the table.
// Code that sends messages and then touches the window again should hold a WRef, since a handler
// may destroy it meanwhile.
TWindow *W(HWND H)
{
    if (!H)
        return nullptr;
    std::lock_guard<std::mutex> g(WinLock);
    auto it = Windows.find(reinterpret_cast<uintptr_t>(H));
    return it == Windows.end() ? nullptr : it->second.get();
}

// The reference keeps the object's memory after DestroyRecursive has dropped it from the table.
// That lets a caller read Destroyed after a message came back, which a bare pointer from W would
// not allow.
std::shared_ptr<TWindow> WRef(HWND H)
{
    if (!H)
        return nullptr;
    std::lock_guard<std::mutex> g(WinLock);
    auto it = Windows.find(reinterpret_cast<uintptr_t>(H));
    return it == Windows.end() ? nullptr : it->second;
}

// Gives a snapshot, top first, that can be walked without WinLock. Messages can then be sent on
// the way, and a window destroyed during the walk stays readable until the snapshot goes.
std::vector<std::shared_ptr<TWindow>> TopLevelRefs()
{
    std::lock_guard<std::mutex> g(WinLock);
    std::vector<std::shared_ptr<TWindow>> refs;
    refs.reserve(TopLevel.size());
    for (TWindow *t : TopLevel)
        refs.push_back(Windows.at(t->Id)); // leaves both lists under the same lock
    return refs;
}

// Called in places with WinLock held (PlaceInZOrder, GetTopLevelWindows), so nothing on this path
// may take that lock: it is not recursive.
HWND H(const TWindow *Wnd)
{
    return Wnd ? Wnd->Handle() : nullptr;
}

// Follows Parent but not Owner, so an owned popup is its own root. Null gives null.
TWindow *Root(TWindow *Wnd)
{
    while (Wnd && Wnd->Parent)
        Wnd = Wnd->Parent;
    return Wnd;
}

// ---------------------------------------------------------------- geometry helpers

POINT WindowOrigin(const TWindow *Wnd);
// Rect is relative to the parent's client area (to the screen for a top-level window) and Client
// is relative to the window's own corner, so this and WindowOrigin call each other up the tree.
// With a top-level Rect.left of 100, its Client.left of 4 and a child's Rect.left of 10, the child
// starts at 100 + 4 + 10 = 114.
POINT ClientOrigin(const TWindow *Wnd)
{
    POINT o = WindowOrigin(Wnd);
    return POINT{o.x + Wnd->Client.left, o.y + Wnd->Client.top};
}
POINT WindowOrigin(const TWindow *Wnd)
{
    if (!Wnd->Parent)
        return POINT{Wnd->Rect.left, Wnd->Rect.top};
    POINT p = ClientOrigin(Wnd->Parent);
    return POINT{p.x + Wnd->Rect.left, p.y + Wnd->Rect.top};
}
RECT ScreenRect(const TWindow *Wnd)
{
    POINT o = WindowOrigin(Wnd);
    return RECT{o.x, o.y, o.x + (Wnd->Rect.right - Wnd->Rect.left), o.y + (Wnd->Rect.bottom - Wnd->Rect.top)};
}
int WidthOf(const RECT &R)
{
    return R.right - R.left;
}
int HeightOf(const RECT &R)
{
    return R.bottom - R.top;
}

// Tells the window's own style bit and nothing about its ancestors; a child of a hidden parent
// still counts as visible here.
bool Visible(const TWindow *Wnd)
{
    return (Wnd->Style & WS_VISIBLE) != 0;
}
// Stricter than Visible: the window and each ancestor must have the bit and none may be minimized,
// since minimizing leaves WS_VISIBLE set.
bool Showing(const TWindow *Wnd)
{
    for (; Wnd; Wnd = Wnd->Parent)
        if (!Visible(Wnd) || Wnd->Minimized)
            return false;
    return true;
}

// Does the screen point lie in the window (its rectangle and region)?
bool PointInWindow(const TWindow *Wnd, POINT P)
{
    RECT r = ScreenRect(Wnd);
    if (!PtInRect(&r, P))
        return false;
    // The window region is kept relative to the window's corner, hence the shift of the screen
    // point before the test.
    if (Wnd->WindowRgn && !Wnd->WindowRgn->Contains(P.x - r.left, P.y - r.top))
        return false;
    return true;
}

// The part of a window (client area or whole window) that shows, in the
// coordinates of its top-level window's surface: clipped by every ancestor's
// client area and window region, minus siblings above it (its own and its
// ancestors'), minus its children when it clips them.
TRegionData VisibleRegion(const TWindow *Wnd, bool ClientArea, bool ClipChildren)
{
    const TWindow *root = Root(const_cast<TWindow *>(Wnd));
    POINT ro = WindowOrigin(root);
    // Surface co-ordinates are screen co-ordinates less the root's corner: with the root at x 100,
    // something at screen x 114 lies at 14.
    auto toSurface = [&](RECT R) {
        OffsetRect(&R, -ro.x, -ro.y);
        return R;
    };
    RECT area = ScreenRect(Wnd);
    if (ClientArea) {
        POINT c = ClientOrigin(Wnd);
        area = RECT{c.x, c.y, c.x + WidthOf(Wnd->Client), c.y + HeightOf(Wnd->Client)};
    }
    // From here on the region is only intersected or subtracted from, so it can shrink but not
    // grow. Whether the window and its ancestors are visible at all is not tested here; that is
    // what Showing answers.
    TRegionData rgn = TRegionData::FromRect(toSurface(area));
    // What a window covers: its rectangle, cut to its window region.
    auto covered = [&](const TWindow *W) {
        const RECT sr = toSurface(ScreenRect(W));
        if (!W->WindowRgn)
            return TRegionData::FromRect(sr);
        // A copy, because Offset changes the region in place and the window's own region has to
        // stay relative to its corner.
        TRegionData shape = *W->WindowRgn;
        shape.Offset(sr.left, sr.top);
        return TRegionData::Combine(shape, TRegionData::FromRect(sr), RGN_AND);
    };
    // Goes from the window up to its root. At each level the region is cut to that window's shape,
    // then to the parent's client area, then loses what the siblings in front cover, so an
    // ancestor hidden behind its own sibling hides this window too.
    for (const TWindow *w = Wnd; w; w = w->Parent) {
        RECT wr = ScreenRect(w);
        if (w->WindowRgn) {
            TRegionData wrg = *w->WindowRgn;
            RECT s = toSurface(wr);
            wrg.Offset(s.left, s.top);
            rgn = TRegionData::Combine(rgn, wrg, RGN_AND);
        }
        if (w->Parent) {
            const TWindow *p = w->Parent;
            POINT pc = ClientOrigin(p);
            RECT pr{pc.x, pc.y, pc.x + WidthOf(p->Client), pc.y + HeightOf(p->Client)};
            rgn = TRegionData::Combine(rgn, TRegionData::FromRect(toSurface(pr)), RGN_AND);
            for (const TWindow *s : p->Children) {
                // Children are kept top first, so the ones before w lie above it and the rest
                // below. For children A, B, C and w being B, just A is subtracted.
                if (s == w)
                    break;
                if (Visible(s) && !s->Destroyed)
                    rgn = TRegionData::Combine(rgn, covered(s), RGN_DIFF);
            }
        } else if (w != Wnd || ClientArea) {
            // top-level: clip to its own window rectangle
            rgn = TRegionData::Combine(rgn, TRegionData::FromRect(toSurface(wr)), RGN_AND);
        }
        // Nothing later can add to an empty region, so the rest of the ancestors need no look.
        if (rgn.Empty())
            break;
    }
    if (ClipChildren)
        for (const TWindow *c : Wnd->Children)
            if (Visible(c) && !c->Destroyed)
                rgn = TRegionData::Combine(rgn, covered(c), RGN_DIFF);
    return rgn;
}

// ---------------------------------------------------------------- z-order

std::vector<TWindow *> &Siblings(TWindow *Wnd)
{
    // Returns the live list, not a copy. For a top-level window it is the shared TopLevel, so the
    // caller must hold WinLock while using it; a parent's Children list is used without that lock.
    return Wnd->Parent ? Wnd->Parent->Children : TopLevel;
}

namespace {

// Follows the whole chain of owners, so a window owned by an owned window counts as well. A window
// is not reported as owned by itself through this walk's start, which begins at its owner.
bool OwnedBy(const TWindow *Wnd, const TWindow *Owner)
{
    for (const TWindow *o = Wnd->Owner; o; o = o->Owner)
        if (o == Owner)
            return true;
    return false;
}

bool Topmost(const TWindow *Wnd)
{
    return (Wnd->ExStyle & WS_EX_TOPMOST) != 0;
}

// An owned window stays above its owner: Wnd, just placed, goes up to its
// owner when it fell below it, and the windows it owns come along right above
// it in their order. Windows of the other topmost band keep their place.
void KeepOwnedAboveOwners(std::vector<TWindow *> &List, TWindow *Wnd)
{
    // Gives the size of the list when the window is not in it, which is why the owner's index is
    // checked against the size below.
    auto index = [&](const TWindow *W) { return std::find(List.begin(), List.end(), W) - List.begin(); };
    if (TWindow *o = Wnd->Owner; o && Topmost(o) == Topmost(Wnd)) {
        auto oi = index(o), wi = index(Wnd);
        if (oi < wi && oi < static_cast<long>(List.size())) {
            // Taking out the later position first leaves the owner's index valid, and inserting
            // there puts Wnd right above it. For the list {O, A, W} with O owning W the indexes
            // are 0 and 2, and the result is {W, O, A}.
            List.erase(List.begin() + wi);
            List.insert(List.begin() + oi, Wnd);
        }
    }
    // Collected in list order so that the owned windows keep their order among themselves. With W
    // owning B and C, {W, B, X, C} gives B and C, leaves {W, X}, and ends as {B, C, W, X}.
    std::vector<TWindow *> owned;
    for (TWindow *w : List)
        if (w != Wnd && Topmost(w) == Topmost(Wnd) && OwnedBy(w, Wnd))
            owned.push_back(w);
    if (owned.empty())
        return;
    // The index is looked up anew for each window because every removal shifts the ones behind it.
    for (TWindow *w : owned)
        List.erase(List.begin() + index(w));
    List.insert(List.begin() + index(Wnd), owned.begin(), owned.end());
}

} // namespace

void PlaceInZOrder(TWindow *Wnd, HWND After)
{
    // Only the top-level list is shared through WinLock, so a child is placed without it. The lock
    // stays held to the end, including KeepOwnedAboveOwners; sending a message in between would
    // deadlock as soon as a handler looked up a window.
    std::unique_lock<std::mutex> g(WinLock, std::defer_lock);
    if (!Wnd->Parent)
        g.lock();
    auto &list = Siblings(Wnd);
    // Wnd comes out before the new position is worked out, so positions below refer to the list
    // without it and it cannot end up in there twice.
    list.erase(std::remove(list.begin(), list.end(), Wnd), list.end());
    bool topmost = (Wnd->ExStyle & WS_EX_TOPMOST) != 0;
    // These two move a top-level window between the bands by changing its style bit, then place it
    // at the top of the new band. For a child the bit stays as it is and the request just means
    // the top.
    if (After == HWND_TOPMOST || After == HWND_NOTOPMOST) {
        if (!Wnd->Parent) {
            if (After == HWND_TOPMOST)
                Wnd->ExStyle |= WS_EX_TOPMOST;
            else
                Wnd->ExStyle &= ~WS_EX_TOPMOST;
            topmost = After == HWND_TOPMOST;
        }
        After = HWND_TOP;
    }
    size_t pos = 0;
    // The bottom for a topmost window is the end of the topmost band, not of the list: in {T1, T2,
    // A, B} the count is 2 and the window lands between T2 and A.
    if (After == HWND_BOTTOM) {
        pos = list.size();
        if (!Wnd->Parent && topmost)
            pos = static_cast<size_t>(
                std::count_if(list.begin(), list.end(), [](TWindow *w) { return (w->ExStyle & WS_EX_TOPMOST) != 0; }));
    } else if (After == HWND_TOP) {
        pos = 0;
        // An ordinary window asked to the top stops below the topmost ones: in {T1, T2, A} it goes
        // to position 2.
        if (!Wnd->Parent && !topmost)
            while (pos < list.size() && (list[pos]->ExStyle & WS_EX_TOPMOST))
                ++pos;
    } else {
        // Places the window directly below After. When After is not among the siblings, the window
        // goes to the front of the list.
        auto it = std::find_if(list.begin(), list.end(), [&](TWindow *w) { return H(w) == After; });
        pos = it == list.end() ? 0 : static_cast<size_t>(it - list.begin()) + 1;
    }
    list.insert(list.begin() + static_cast<long>(std::min(pos, list.size())), Wnd);
    if (!Wnd->Parent)
        KeepOwnedAboveOwners(list, Wnd);
}

// ---------------------------------------------------------------- destroying

void DestroyRecursive(TThreadState &S, TWindow *Wnd)
{
    // Set before the first message so that DestroyWindow called from a handler returns FALSE
    // instead of starting over. For a parent P with a child C the messages run WM_DESTROY to P,
    // WM_DESTROY to C, WM_NCDESTROY to C, WM_NCDESTROY to P.
    Wnd->Destroying = true;
    Send(Wnd, WM_DESTROY);
    // Walks a copy, because each child removes itself from Wnd->Children as it goes.
    std::vector<TWindow *> kids = Wnd->Children;
    for (TWindow *c : kids)
        if (!c->Destroyed)
            DestroyRecursive(S, c);
    Send(Wnd, WM_NCDESTROY);
    Wnd->Destroyed = true;
    HWND h = H(Wnd);
    scroll::Forget(h);
    // Timers, hot keys, focus, capture and activation refer to the window by handle. They are
    // cleared in the thread state passed in, so that thread keeps no entry for a window that no
    // longer exists.
    S.Timers.erase(std::remove_if(S.Timers.begin(), S.Timers.end(), [&](const TTimer &t) { return t.Wnd == h; }),
                   S.Timers.end());
    S.HotKeys.erase(std::remove_if(S.HotKeys.begin(), S.HotKeys.end(), [&](const THotKey &k) { return k.Wnd == h; }),
                    S.HotKeys.end());
    if (S.Focus == h)
        S.Focus = nullptr;
    if (S.Capture == h)
        S.Capture = nullptr;
    if (S.Active == h)
        S.Active = nullptr;
    {
        // Leaving the sibling list, clearing the owner pointers to this window and leaving the
        // table happen under one lock. Another thread thus sees no Owner that points at a dropped
        // window, and TopLevelRefs finds an entry for whatever it reads from the list.
        std::lock_guard<std::mutex> g(WinLock);
        auto &list = Siblings(Wnd);
        list.erase(std::remove(list.begin(), list.end(), Wnd), list.end());
        for (auto &kv : Windows)
            if (kv.second->Owner == Wnd)
                kv.second->Owner = nullptr;
        Windows.erase(Wnd->Id); // freed when the last caller lets go
    }
}

} // namespace user

using namespace user;

// ================================================================ windows

HWND CreateWindowExA(DWORD ExStyle, const char *ClassName, const char *WindowName, DWORD Style, int X, int Y, int Width,
                     int Height, HWND Parent, HMENU Menu, HINSTANCE Instance, void *Param)
{
    auto cls = FindClass(ClassName);
    if (!cls)
        return nullptr;
    TWindow *parent = W(Parent);
    // A child needs a real parent window; a message-only parent or an unknown handle fails here,
    // before anything has been registered.
    if ((Style & WS_CHILD) && (!parent || Parent == HWND_MESSAGE))
        return nullptr;
    TThreadState &s = Me();
    // The thread that creates a window while no input thread is set becomes the input thread;
    // later threads leave it alone.
    if (!InputThread.load())
        InputThread = s.Id;
    auto wnd = std::make_shared<TWindow>();
    TWindow *w = wnd.get();
    w->Thread = s.Id;
    w->Class = cls;
    w->Proc = cls->Proc;
    // The window starts hidden and in its normal state whatever the caller asked for. ShowWindow
    // at the end applies WS_VISIBLE and WS_MAXIMIZE, so the usual messages go out once WM_CREATE
    // has succeeded.
    w->Style = Style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
    w->ExStyle = ExStyle;
    // CW_USEDEFAULT in X decides for both X and Y, and in Width for both sizes, whatever the
    // second value says. So a default width gives 300 by 200 even when a height was passed.
    if (X == CW_USEDEFAULT)
        X = 0, Y = 0;
    if (Width == CW_USEDEFAULT)
        Width = 300, Height = 200;
    w->Rect = RECT{X, Y, X + std::max(0, Width), Y + std::max(0, Height)};
    // Until RecalcClient runs after WM_NCCREATE, the client area equals the whole window. Negative
    // sizes count as 0 here and in Rect.
    w->Client = RECT{0, 0, std::max(0, Width), std::max(0, Height)};
    w->NormalRect = w->Rect;
    // For a child, Menu carries the control's id. For a top-level window the given parent becomes
    // the owner instead, and Root lifts it to the top-level window when a child was passed.
    if (Style & WS_CHILD) {
        w->Parent = parent;
        w->CtrlId = static_cast<LONG_PTR>(Menu);
    } else if (parent && Parent != HWND_MESSAGE)
        w->Owner = Root(parent);
    // Only top-level windows get a surface; a child draws into its root's, which is why
    // VisibleRegion answers in the root's co-ordinates.
    if (!w->Parent)
        w->Surface = std::make_shared<TSurface>(std::max(0, Width), std::max(0, Height));
    {
        std::lock_guard<std::mutex> g(WinLock);
        // The id, the table entry and the place in the top-level list are set under one lock, so
        // other threads see the window in both or in neither. This has to come before the first
        // message, as handlers look the window up by its handle.
        w->Id = NextWindowId++;
        Windows[w->Id] = wnd;
        if (!w->Parent) {
            size_t pos = 0;
            if (!(ExStyle & WS_EX_TOPMOST))
                while (pos < TopLevel.size() && (TopLevel[pos]->ExStyle & WS_EX_TOPMOST))
                    ++pos;
            // Message-only windows go to the very end of the list, below the ordinary ones.
            if (Parent == HWND_MESSAGE)
                pos = TopLevel.size();
            TopLevel.insert(TopLevel.begin() + static_cast<long>(pos), w);
        }
    }
    // A new child goes in front, which makes it the top one among its siblings.
    if (w->Parent)
        w->Parent->Children.insert(w->Parent->Children.begin(), w);
    HWND h = H(w);
    CREATESTRUCTA cs;
    cs.lpCreateParams = Param;
    cs.hInstance = Instance;
    cs.hMenu = Menu;
    cs.hwndParent = Parent;
    cs.cx = Width;
    cs.cy = Height;
    cs.x = X;
    cs.y = Y;
    // The handlers see the style as the caller gave it, with WS_VISIBLE still in it, although the
    // window does not have that bit yet.
    cs.style = static_cast<LONG>(Style);
    cs.lpszName = WindowName;
    cs.lpszClass = ClassName;
    cs.dwExStyle = ExStyle;
    if (!w->Parent) {
        MINMAXINFO mm;
        Send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    }
    // Zero from WM_NCCREATE refuses the window, and so does exactly -1 from WM_CREATE below. In
    // both cases it is already registered, so it has to go through DestroyWindow.
    if (!Send(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(h);
        return nullptr;
    }
    // A handler may have destroyed the window while answering. The local shared pointer keeps w
    // readable until this function returns, but the handle must be checked before going on.
    if (!IsWindow(h))
        return nullptr;
    RecalcClient(w);
    if (Send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!IsWindow(h))
        return nullptr;
    // The rectangle was set directly and not through SetWindowPos, so the first size and position
    // are announced here. WM_MOVE carries the client area's corner, not the window's.
    Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WidthOf(w->Client), HeightOf(w->Client)));
    Send(w, WM_MOVE, 0, MAKELPARAM(w->Rect.left + w->Client.left, w->Rect.top + w->Client.top));
    if (!IsWindow(h))
        return nullptr;
    if (Style & WS_VISIBLE)
        ShowWindow(h, (Style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    return h;
}

// On a modal loop's window while the window it blocks owns it only for the
// time of the loop: when that owner is destroyed, the modal window goes to
// the owner's own owner instead of going with it, and its loop goes on.
constexpr const char ModalOwnerLoanProp[] = "ModalOwnerLoan";

// Pairs with EndModalOwnerLoan. The previous owner is not stored here, so the caller has to
// remember it. The property's value only has to differ from null, as DestroyWindow asks just
// whether it is there.
void LendModalOwner(HWND Modal, HWND Owner)
{
    SetWindowLongPtrA(Modal, GWL_HWNDPARENT, reinterpret_cast<LONG_PTR>(Owner));
    SetPropA(Modal, ModalOwnerLoanProp, reinterpret_cast<void *>(1));
}

// Does nothing when the modal window is gone. Otherwise OwnOwner is put back whatever the owner is
// by now, also when DestroyWindow has passed the window on in the meantime.
void EndModalOwnerLoan(HWND Modal, HWND OwnOwner)
{
    if (!IsWindow(Modal))
        return;
    RemovePropA(Modal, ModalOwnerLoanProp);
    SetWindowLongPtrA(Modal, GWL_HWNDPARENT, reinterpret_cast<LONG_PTR>(OwnOwner));
}

// Works from the outside in: owned windows first, then hiding, then focus, capture and activation
// move away while the tree is still whole, and last DestroyRecursive sends the final messages.
// FALSE means the handle is unknown or its destruction has already begun.
BOOL DestroyWindow(HWND Wnd)
{
    auto keep = WRef(Wnd);
    TWindow *w = keep.get();
    if (!w || w->Destroying)
        return FALSE;
    TThreadState &s = Me();
    w->Destroying = true;
    // owned windows go first
    std::vector<HWND> owned;
    {
        // Handles are collected rather than pointers, because destroying one owned window can
        // destroy others in the list; a handle that is gone by its turn just makes DestroyWindow
        // return FALSE. The lock is released before any message is sent.
        std::lock_guard<std::mutex> g(WinLock);
        for (TWindow *t : TopLevel)
            if (t->Owner == w)
                owned.push_back(H(t));
    }
    for (HWND o : owned) {
        // When A owns B and B is the lent owner of M, destroying B leaves M owned by A. This must
        // run while B's own owner is still known.
        if (GetPropA(o, ModalOwnerLoanProp)) {
            SetWindowLongPtrA(o, GWL_HWNDPARENT, reinterpret_cast<LONG_PTR>(GetWindow(Wnd, GW_OWNER)));
            continue;
        }
        DestroyWindow(o);
    }
    if (Visible(w))
        SetWindowPos(Wnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Also needed when the window was hidden before, since the hiding step above is skipped then
    // and focus could still be inside it.
    if (TWindow *f = W(s.Focus))
        if (f == w || IsChild(Wnd, H(f)))
            SetFocusInternal(s, nullptr);
    if (TWindow *c = W(s.Capture))
        if (c == w || IsChild(Wnd, H(c)))
            ReleaseCapture();
    if (s.Active == Wnd)
        ActivateInternal(s, NextActive(w), WA_ACTIVE);
    DestroyRecursive(s, w);
    return TRUE;
}

// Can be asked with a stale handle, so callers use it after sending messages. It stays true during
// WM_DESTROY and WM_NCDESTROY and turns false once the latter has returned.
BOOL IsWindow(HWND Wnd)
{
    auto w = WRef(Wnd);
    return w && !w->Destroyed;
}

// Unlike Showing it ignores the minimized state, so a window counts as visible while it or its
// parent is minimized.
BOOL IsWindowVisible(HWND Wnd)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    for (; w; w = w->Parent)
        if (!Visible(w))
            return FALSE;
    return TRUE;
}

BOOL IsWindowEnabled(HWND Wnd)
{
    TWindow *w = W(Wnd);
    return w && !(w->Style & WS_DISABLED);
}

// Returns whether the window was disabled before, not whether the call worked. Enabling an enabled
// window gives wasDisabled 0, !0 equals TRUE, and the call returns 0 without a WM_ENABLE.
// Disabling takes the focus from the window and its children, but the capture only from the window
// itself.
BOOL EnableWindow(HWND Wnd, BOOL Enable)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    BOOL wasDisabled = (w->Style & WS_DISABLED) != 0;
    if (Enable == !wasDisabled)
        return wasDisabled;
    TThreadState &s = Me();
    if (!Enable) {
        w->Style |= WS_DISABLED;
        if (TWindow *f = W(s.Focus))
            if (f == w || IsChild(Wnd, H(f)))
                SetFocusInternal(s, nullptr);
        if (s.Capture == Wnd)
            ReleaseCapture();
    } else
        w->Style &= ~WS_DISABLED;
    Send(w, WM_ENABLE, Enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

// The search starts at the parent, so a window is not its own child; callers that mean "this
// window or inside it" test for equality as well. Owners do not count.
BOOL IsChild(HWND Parent, HWND Wnd)
{
    TWindow *p = W(Parent);
    TWindow *w = W(Wnd);
    if (!p || !w)
        return FALSE;
    for (w = w->Parent; w; w = w->Parent)
        if (w == p)
            return TRUE;
    return FALSE;
}

BOOL IsIconic(HWND Wnd)
{
    TWindow *w = W(Wnd);
    return w && w->Minimized;
}

BOOL IsZoomed(HWND Wnd)
{
    TWindow *w = W(Wnd);
    return w && w->Maximized;
}

HWND GetParent(HWND Wnd)
{
    TWindow *w = W(Wnd);
    if (!w)
        return nullptr;
    return w->Parent ? H(w->Parent) : H(w->Owner);
}

// A null or unknown new parent makes the window top-level. Returns the old parent, null for a
// window that had none.
HWND SetParent(HWND Wnd, HWND NewParent)
{
    TWindow *w = W(Wnd);
    if (!w)
        return nullptr;
    TWindow *np = W(NewParent);
    HWND old = H(w->Parent);
    bool vis = Visible(w);
    // Hidden first so that the old place is repainted while the window still belongs there; it is
    // shown again at the end without being activated.
    if (vis)
        ShowWindow(Wnd, SW_HIDE);
    {
        std::lock_guard<std::mutex> g(WinLock);
        // Must come before Parent changes, because Siblings picks the list by the current parent.
        auto &list = Siblings(w);
        list.erase(std::remove(list.begin(), list.end(), w), list.end());
    }
    if (np) {
        // Parent, the WS_CHILD bit and the surface change together: a child has no surface of its
        // own, a top-level window needs one. Rect keeps its numbers, so a left of 10 now counts
        // from the new parent's client area.
        w->Parent = np;
        w->Style |= WS_CHILD;
        w->Style &= ~WS_POPUP;
        np->Children.insert(np->Children.begin(), w);
        w->Surface.reset();
    } else {
        w->Parent = nullptr;
        w->Style &= ~WS_CHILD;
        w->Surface = std::make_shared<TSurface>(WidthOf(w->Rect), HeightOf(w->Rect));
        std::lock_guard<std::mutex> g(WinLock);
        TopLevel.insert(TopLevel.begin(), w);
    }
    if (vis)
        ShowWindow(Wnd, SW_SHOWNA);
    return old;
}

HWND GetAncestor(HWND Wnd, UINT Flags)
{
    TWindow *w = W(Wnd);
    if (!w)
        return nullptr;
    switch (Flags) {
    case GA_PARENT:
        return H(w->Parent);
    case GA_ROOT:
        return H(Root(w));
    case GA_ROOTOWNER: {
        // Alternates between the two kinds of links, from a child up to its root and from there to
        // the owner, until a root without an owner is reached.
        TWindow *r = Root(w);
        while (r->Owner)
            r = Root(r->Owner);
        return H(r);
    }
    }
    return nullptr;
}

std::vector<HWND> GetTopLevelWindows()
{
    std::vector<HWND> r;
    std::lock_guard<std::mutex> g(WinLock);
    for (TWindow *t : TopLevel)
        if (!t->Destroyed)
            r.push_back(H(t));
    return r;
}

std::vector<HWND> GetChildWindows(HWND Wnd)
{
    std::vector<HWND> r;
    if (TWindow *w = W(Wnd))
        for (TWindow *c : w->Children)
            if (!c->Destroyed)
                r.push_back(H(c));
    return r;
}

HWND GetWindow(HWND Wnd, UINT Cmd)
{
    TWindow *w = W(Wnd);
    if (!w)
        return nullptr;
    if (Cmd == GW_OWNER)
        return H(w->Owner);
    if (Cmd == GW_CHILD)
        return w->Children.empty() ? nullptr : H(w->Children.front());
    if (Cmd == GW_ENABLEDPOPUP)
        return w->Parent ? nullptr : H(EnabledPopup(w));
    // Works on a copy, taken under WinLock for top-level windows. As the lists are top first,
    // GW_HWNDNEXT is the window below and GW_HWNDPREV the one above; past either end the answer is
    // null.
    std::vector<TWindow *> list;
    if (w->Parent)
        list = w->Parent->Children;
    else {
        std::lock_guard<std::mutex> g(WinLock);
        list = TopLevel;
    }
    auto it = std::find(list.begin(), list.end(), w);
    switch (Cmd) {
    case GW_HWNDFIRST:
        return list.empty() ? nullptr : H(list.front());
    case GW_HWNDLAST:
        return list.empty() ? nullptr : H(list.back());
    case GW_HWNDNEXT:
        return (it == list.end() || it + 1 == list.end()) ? nullptr : H(*(it + 1));
    case GW_HWNDPREV:
        return (it == list.end() || it == list.begin()) ? nullptr : H(*(it - 1));
    }
    return nullptr;
}

HWND GetTopWindow(HWND Wnd)
{
    if (!Wnd) {
        std::lock_guard<std::mutex> g(WinLock);
        return TopLevel.empty() ? nullptr : H(TopLevel.front());
    }
    return GetWindow(Wnd, GW_CHILD);
}

HWND GetDesktopWindow()
{
    // The desktop has no entry in the window table. Null fits MapWindowPoints, which reads a null
    // handle as the screen.
    return nullptr;
}

HWND FindWindowA(const char *ClassName, const char *WindowName)
{
    // The lock is held throughout, so the title is compared with the stored text and no WM_GETTEXT
    // is sent. A null class or title matches anything, and the uppermost match wins.
    std::lock_guard<std::mutex> g(WinLock);
    for (TWindow *t : TopLevel) {
        if (t->Destroyed)
            continue;
        if (ClassName && !(t->Class && SameName(t->Class->Name, ClassName)))
            continue;
        if (WindowName && t->Text != WindowName)
            continue;
        return H(t);
    }
    return nullptr;
}

LONG_PTR GetWindowLongPtrA(HWND Wnd, int Index)
{
    TWindow *w = W(Wnd);
    if (!w)
        return 0;
    switch (Index) {
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->Proc);
    case GWL_STYLE:
        // Goes through the signed 32-bit type, so a style with its highest bit set, such as
        // WS_POPUP, comes back negative on a 64-bit host. SetWindowLongPtrA cuts the value back to
        // 32 bits.
        return static_cast<LONG_PTR>(static_cast<LONG>(w->Style));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w->ExStyle);
    case GWL_USERDATA:
        return w->UserData;
    case GWL_ID:
        return w->CtrlId;
    case GWL_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w->Parent ? H(w->Parent) : H(w->Owner));
    }
    return 0;
}

LONG_PTR SetWindowLongPtrA(HWND Wnd, int Index, LONG_PTR Value)
{
    TWindow *w = W(Wnd);
    if (!w)
        return 0;
    LONG_PTR old = GetWindowLongPtrA(Wnd, Index);
    switch (Index) {
    case GWL_WNDPROC:
        w->Proc = reinterpret_cast<WNDPROC>(Value);
        break;
    case GWL_STYLE: {
        // WS_VISIBLE and WS_CHILD go with state that ShowWindow, SetWindowPos and SetParent
        // maintain, so a caller cannot flip them here; the window's current bits are kept.
        DWORD keep = w->Style & (WS_VISIBLE | WS_CHILD);
        w->Style = (static_cast<DWORD>(Value) & ~(WS_VISIBLE | WS_CHILD)) | keep;
        break;
    }
    case GWL_EXSTYLE:
        w->ExStyle = static_cast<DWORD>(Value);
        break;
    case GWL_USERDATA:
        w->UserData = Value;
        break;
    case GWL_ID:
        w->CtrlId = Value;
        break;
    case GWL_HWNDPARENT:
        // Changes the owner of a top-level window and leaves a child alone; a child changes parent
        // through SetParent. An unknown or null handle clears the owner.
        if (!w->Parent)
            w->Owner = W(reinterpret_cast<HWND>(Value));
        break;
    }
    return old;
}

BOOL SetPropA(HWND Wnd, const char *Name, void *Data)
{
    TWindow *w = W(Wnd);
    if (!w || !Name)
        return FALSE;
    w->Props[Name] = Data;
    return TRUE;
}

// A missing property and one stored as null look the same to the caller.
void *GetPropA(HWND Wnd, const char *Name)
{
    TWindow *w = W(Wnd);
    if (!w || !Name)
        return nullptr;
    auto it = w->Props.find(Name);
    return it == w->Props.end() ? nullptr : it->second;
}

void *RemovePropA(HWND Wnd, const char *Name)
{
    TWindow *w = W(Wnd);
    if (!w || !Name)
        return nullptr;
    auto it = w->Props.find(Name);
    if (it == w->Props.end())
        return nullptr;
    void *d = it->second;
    w->Props.erase(it);
    return d;
}

BOOL SetWindowTextA(HWND Wnd, const char *Text)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    return static_cast<BOOL>(Send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Text ? Text : "")));
}

std::string GetWindowText(HWND Wnd)
{
    TWindow *w = W(Wnd);
    if (!w)
        return std::string();
    int n = static_cast<int>(Send(w, WM_GETTEXTLENGTH));
    // One byte more than the length leaves room for the terminating zero. A text of 5 gives a
    // buffer of 6, and the result is then cut to the 5 bytes reported; the clamp keeps an odd
    // answer from the window within the buffer.
    std::string r(static_cast<size_t>(n) + 1, '\0');
    int got = static_cast<int>(Send(w, WM_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(r.data())));
    r.resize(static_cast<size_t>(std::clamp(got, 0, n)));
    return r;
}

int GetWindowTextA(HWND Wnd, char *Buffer, int MaxCount)
{
    TWindow *w = W(Wnd);
    if (!w)
        return 0;
    return static_cast<int>(Send(w, WM_GETTEXT, static_cast<WPARAM>(MaxCount), reinterpret_cast<LPARAM>(Buffer)));
}

int GetWindowTextLengthA(HWND Wnd)
{
    TWindow *w = W(Wnd);
    return w ? static_cast<int>(Send(w, WM_GETTEXTLENGTH)) : 0;
}

namespace {

// Moves a window out of or into the minimized or maximized state: WM_SIZE
// tells the new state (SIZE_RESTORED, SIZE_MAXIMIZED) even when the
// rectangle stays the one it had, as a restore from the minimized state does.
void SetWindowPosAnnouncingSize(TWindow *W, int X, int Y, int Cx, int Cy)
{
    HWND h = H(W);
    // Compared before the call, since SetWindowPos replaces Rect. When the size does change, the
    // extra WM_SIZE below is left out.
    bool sized = WidthOf(W->Rect) != Cx || HeightOf(W->Rect) != Cy;
    SetWindowPos(h, nullptr, X, Y, Cx, Cy, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    if (!sized && IsWindow(h))
        Send(W, WM_SIZE, W->Maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
             MAKELPARAM(WidthOf(W->Client), HeightOf(W->Client)));
}

// A hidden top-level window about to show asks its thread's show hold.
bool HeldBack(TThreadState &S, TWindow *Wnd, bool Activate)
{
    // Asks the hold only for a hidden top-level window of the calling thread. True means the
    // window must stay hidden: ShowWindow then returns without changing anything, while
    // SetWindowPos still moves and sizes it.
    if (!S.ShowHold || Wnd->Parent || Wnd->Thread != S.Id || Visible(Wnd))
        return false;
    TShowHold hold = S.ShowHold; // the hold may replace itself
    return hold(H(Wnd), Activate);
}

} // namespace

BOOL SetWindowAway(HWND Wnd, BOOL Away)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    const BOOL was = w->Away;
    w->Away = Away != FALSE;
    return was;
}

BOOL IsWindowAway(HWND Wnd)
{
    TWindow *w = W(Wnd);
    return w && w->Away && !w->Destroyed;
}

TShowHold SetShowHold(TShowHold Hold)
{
    // Hands back the previous hold so that a caller can put it back later. The hold belongs to the
    // calling thread.
    return std::exchange(Me().ShowHold, std::move(Hold));
}

BOOL ShowWindow(HWND Wnd, int Cmd)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    TThreadState &s = Me();
    BOOL was = Visible(w);
    bool top = !w->Parent;
    // Asked before any state changes. The last argument tells the hold whether the show would
    // activate the window; it is false for the three commands that show without activating.
    if (Cmd != SW_HIDE && !was &&
        HeldBack(s, w, Cmd != SW_SHOWNOACTIVATE && Cmd != SW_SHOWNA && Cmd != SW_SHOWMINNOACTIVE))
        return FALSE;
    switch (Cmd) {
    case SW_HIDE:
        if (!was)
            return FALSE;
        Send(w, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPos(Wnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        return was;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        if (!w->Minimized) {
            // A maximized window's Rect is not its normal one, so NormalRect keeps the earlier
            // value and WasMaximized remembers where a restore should lead. Rect itself is not
            // touched by minimizing.
            if (!w->Maximized)
                w->NormalRect = w->Rect;
            w->WasMaximized = w->Maximized;
            w->Maximized = false;
            w->Minimized = true;
            if (!was) {
                Send(w, WM_SHOWWINDOW, TRUE, 0);
                w->Style |= WS_VISIBLE;
            }
            w->Style |= WS_MINIMIZE;
            w->Style &= ~WS_MAXIMIZE;
            if (top && s.Active == Wnd)
                ActivateInternal(s, NextActive(w), WA_ACTIVE);
            Send(w, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        return was;
    case SW_MAXIMIZE: {
        if (!w->Maximized && !w->Minimized)
            w->NormalRect = w->Rect;
        w->Minimized = false;
        w->Maximized = true;
        w->Style &= ~WS_MINIMIZE;
        w->Style |= WS_MAXIMIZE;
        MINMAXINFO mm;
        RECT wa;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0);
        // These are proposals: the window may change them while handling WM_GETMINMAXINFO, and the
        // position and size used below are read back from its answer.
        mm.ptMaxSize = POINT{WidthOf(wa), HeightOf(wa)};
        mm.ptMaxPosition = POINT{wa.left, wa.top};
        mm.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXVIRTUALSCREEN) + 12, GetSystemMetrics(SM_CYVIRTUALSCREEN) + 12};
        Send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
        if (!was)
            Send(w, WM_SHOWWINDOW, TRUE, 0);
        SetWindowPosAnnouncingSize(w, mm.ptMaxPosition.x, mm.ptMaxPosition.y, mm.ptMaxSize.x, mm.ptMaxSize.y);
        if (top && s.Active != Wnd && IsWindow(Wnd))
            ActivateInternal(s, w, WA_ACTIVE);
        return was;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL: {
        if (w->Minimized) {
            w->Minimized = false;
            w->Style &= ~WS_MINIMIZE;
            if (w->WasMaximized) {
                // With both flags now off, SW_MAXIMIZE would take the current Rect, still the
                // maximized one, for the normal rectangle. If normal was 300 wide and maximized
                // 1920, a later restore would stay at 1920; so the normal rectangle is saved and
                // put back.
                RECT normal = w->NormalRect;
                w->Maximized = false;
                ShowWindow(Wnd, SW_MAXIMIZE);
                w->NormalRect = normal;
                return was;
            }
            RECT r = w->NormalRect;
            if (!was)
                Send(w, WM_SHOWWINDOW, TRUE, 0);
            SetWindowPosAnnouncingSize(w, r.left, r.top, WidthOf(r), HeightOf(r));
            if (top && s.Active != Wnd)
                ActivateInternal(s, w, WA_ACTIVE);
            return was;
        }
        if (w->Maximized) {
            w->Maximized = false;
            w->Style &= ~WS_MAXIMIZE;
            RECT r = w->NormalRect;
            if (!was)
                Send(w, WM_SHOWWINDOW, TRUE, 0);
            SetWindowPosAnnouncingSize(w, r.left, r.top, WidthOf(r), HeightOf(r));
            return was;
        }
        [[fallthrough]];
    }
    case SW_SHOW:
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA: {
        // SW_RESTORE and SW_SHOWNORMAL arrive here for a window that was neither minimized nor
        // maximized. Children are shown without activation.
        bool activate = top && (Cmd == SW_SHOW || Cmd == SW_SHOWNORMAL || Cmd == SW_RESTORE);
        if (was) {
            if (activate && s.Active != Wnd)
                ActivateInternal(s, w, WA_ACTIVE);
            return was;
        }
        Send(w, WM_SHOWWINDOW, TRUE, 0);
        // Activation is left to SetWindowPos, which does it after the window has become visible.
        // Without activation, and for a child, the place in the z-order stays as it is.
        SetWindowPos(Wnd, nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | (activate ? 0u : static_cast<UINT>(SWP_NOACTIVATE)) |
                         (top && activate ? 0u : static_cast<UINT>(SWP_NOZORDER)));
        return was;
    }
    }
    return was;
}

BOOL SetWindowPos(HWND Wnd, HWND InsertAfter, int X, int Y, int Cx, int Cy, UINT Flags)
{
    auto keep = WRef(Wnd);
    TWindow *w = keep.get();
    if (!w)
        return FALSE;
    TThreadState &s = Me();
    // A held window loses the show, the activation and the z-order change, but the move and size
    // in the same call still take effect.
    if ((Flags & SWP_SHOWWINDOW) && HeldBack(s, w, !(Flags & SWP_NOACTIVATE)))
        Flags = (Flags & ~static_cast<UINT>(SWP_SHOWWINDOW)) | SWP_NOACTIVATE | SWP_NOZORDER;
    WINDOWPOS wp{Wnd, InsertAfter, X, Y, Cx, Cy, Flags};
    // Unused values are filled with the current ones, so a WM_WINDOWPOSCHANGING handler sees the
    // real rectangle.
    if (Flags & SWP_NOMOVE)
        wp.x = w->Rect.left, wp.y = w->Rect.top;
    if (Flags & SWP_NOSIZE)
        wp.cx = WidthOf(w->Rect), wp.cy = HeightOf(w->Rect);
    if (!(Flags & SWP_NOSENDCHANGING))
        Send(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    // The handler may have destroyed the window; keep makes this check possible by holding on to
    // the object.
    if (w->Destroyed)
        return FALSE;
    // The handler may have altered the structure, so the flags, rectangle and insert-after used
    // from here on come from wp and not from the arguments.
    Flags = wp.flags;
    RECT oldRect = w->Rect;
    bool wasVisible = Visible(w);
    RECT newRect = oldRect;
    // Moves the whole rectangle first, then sets the size from its new corner. From left 10 and
    // right 110, x 30 shifts by 20 to 30 and 130, and a width of 50 then makes the right edge 80.
    if (!(Flags & SWP_NOMOVE))
        OffsetRect(&newRect, wp.x - oldRect.left, wp.y - oldRect.top);
    if (!(Flags & SWP_NOSIZE)) {
        newRect.right = newRect.left + std::max(0, wp.cx);
        newRect.bottom = newRect.top + std::max(0, wp.cy);
    }
    // Judged by the result and not by the flags, so a call that repeats the present rectangle
    // counts as neither moved nor sized.
    bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
    bool sized = WidthOf(newRect) != WidthOf(oldRect) || HeightOf(newRect) != HeightOf(oldRect);
    w->Rect = newRect;
    if (sized || (Flags & SWP_FRAMECHANGED)) {
        RECT oldClient = w->Client;
        // The client area has to be recomputed before the invalidation below, which measures it.
        RecalcClient(w);
        ResizeSurface(w);
        bool redrawAll =
            (w->Class && (w->Class->Style & (CS_HREDRAW | CS_VREDRAW))) || !w->Parent || (Flags & SWP_FRAMECHANGED);
        if (redrawAll)
            InvalidateAll(w, true);
        else {
            // newly exposed parts of the client area
            RECT cr{0, 0, WidthOf(w->Client), HeightOf(w->Client)};
            RECT keepR{0, 0, WidthOf(oldClient), HeightOf(oldClient)};
            // New client area less the old one: growing from 100 to 120 wide at equal height
            // leaves the strip from 100 to 120. When it only shrinks, nothing is left to repaint.
            TRegionData fresh = TRegionData::Combine(TRegionData::FromRect(cr), TRegionData::FromRect(keepR), RGN_DIFF);
            if (!fresh.Empty())
                InvalidateWindow(w, fresh, true, 1);
            w->NcPaintNeeded = true;
        }
    }
    if (!(Flags & SWP_NOZORDER))
        PlaceInZOrder(w, wp.hwndInsertAfter);
    if (Flags & SWP_SHOWWINDOW)
        w->Style |= WS_VISIBLE;
    if (Flags & SWP_HIDEWINDOW)
        w->Style &= ~WS_VISIBLE;
    bool nowVisible = Visible(w);
    if (nowVisible && !wasVisible)
        InvalidateAll(w, true);
    // what the window uncovered or now covers in its parent
    if (w->Parent && !(Flags & SWP_NOREDRAW) &&
        (moved || sized || nowVisible != wasVisible || !(Flags & SWP_NOZORDER))) {
        TRegionData area;
        // The parent repaints the window's old place, and only if the window was visible there.
        // The new place needs no entry because the window itself is repainted in full.
        if (wasVisible)
            area = TRegionData::FromRect(oldRect);
        if (nowVisible && (moved || sized))
            InvalidateAll(w, true);
        if (!area.Empty())
            InvalidateWindow(w->Parent, area, true, 1);
    }
    // Comes after the rectangle, the z-order and the visible bit are in place, so that handlers
    // run by the activation find the window in its final state.
    if (nowVisible && !wasVisible && !w->Parent && !(Flags & SWP_NOACTIVATE))
        ActivateInternal(s, w, WA_ACTIVE);
    wp.x = w->Rect.left;
    wp.y = w->Rect.top;
    wp.cx = WidthOf(w->Rect);
    wp.cy = HeightOf(w->Rect);
    // WM_WINDOWPOSCHANGED reports what really happened: the resulting rectangle, and the no-move
    // and no-size flags added when nothing changed there.
    if (!moved)
        wp.flags |= SWP_NOMOVE;
    if (!sized)
        wp.flags |= SWP_NOSIZE;
    if (!w->Destroyed)
        Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if (!nowVisible && wasVisible) {
        // once hidden, activation moves on (it takes the focus along), then
        // any focus left inside the hidden window goes
        if (!w->Parent && s.Active == Wnd)
            ActivateInternal(s, NextActive(w), WA_ACTIVE);
        if (TWindow *f = W(s.Focus))
            if (f == w || IsChild(Wnd, H(f)))
                SetFocusInternal(s, nullptr);
    }
    return TRUE;
}

BOOL MoveWindow(HWND Wnd, int X, int Y, int Width, int Height, BOOL Repaint)
{
    return SetWindowPos(Wnd, nullptr, X, Y, Width, Height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (Repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

BOOL BringWindowToTop(HWND Wnd)
{
    return SetWindowPos(Wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL GetWindowRect(HWND Wnd, RECT *R)
{
    TWindow *w = W(Wnd);
    if (!w || !R)
        return FALSE;
    *R = ScreenRect(w);
    return TRUE;
}

BOOL GetClientRect(HWND Wnd, RECT *R)
{
    TWindow *w = W(Wnd);
    if (!w || !R)
        return FALSE;
    *R = RECT{0, 0, WidthOf(w->Client), HeightOf(w->Client)};
    return TRUE;
}

BOOL ClientToScreen(HWND Wnd, POINT *P)
{
    TWindow *w = W(Wnd);
    if (!w || !P)
        return FALSE;
    POINT o = ClientOrigin(w);
    P->x += o.x;
    P->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND Wnd, POINT *P)
{
    TWindow *w = W(Wnd);
    if (!w || !P)
        return FALSE;
    POINT o = ClientOrigin(w);
    P->x -= o.x;
    P->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND From, HWND To, POINT *Points, UINT Count)
{
    POINT a{0, 0}, b{0, 0};
    if (From)
        ClientToScreen(From, &a);
    if (To)
        ClientToScreen(To, &b);
    // Null stands for the screen, with origin 0,0. If From's client area starts at (104, 80) and
    // To's at (100, 50), the shift is (4, 30) and the point (1, 1) becomes (5, 31). The return
    // value packs dx into the low word and dy into the high word.
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; i < Count; ++i) {
        Points[i].x += dx;
        Points[i].y += dy;
    }
    return MAKELPARAM(dx, dy);
}

int SetWindowRgn(HWND Wnd, HRGN Rgn, BOOL Redraw)
{
    TWindow *w = W(Wnd);
    if (!w)
        return 0;
    RECT oldArea = w->Rect;
    if (Rgn) {
        // The window keeps a copy of the region's data and the handle is deleted, so the caller
        // must not use Rgn afterwards. A handle without data gives an empty region; a null Rgn
        // removes the region and makes the full rectangle count again.
        const TRegionData *d = RegionData(Rgn);
        w->WindowRgn = d ? *d : TRegionData();
        DeleteObject(Rgn); // the window owns it now
    } else
        w->WindowRgn.reset();
    if (Redraw) {
        InvalidateAll(w, true);
        // The old shape may have covered parts that the new one leaves free, so the parent
        // repaints the whole rectangle.
        if (w->Parent && Visible(w))
            InvalidateWindow(w->Parent, TRegionData::FromRect(oldArea), true, 1);
    }
    return 1;
}

int GetWindowRgn(HWND Wnd, HRGN Rgn)
{
    TWindow *w = W(Wnd);
    if (!w || !Rgn || !w->WindowRgn)
        return ERROR_REGION;
    HRGN tmp = CreateRectRgn(0, 0, 0, 0);
    // Build Rgn from the bands of the window region.
    SetRectRgn(Rgn, 0, 0, 0, 0);
    // Each span of each band is one rectangle, joined to Rgn through the one reused tmp. Rgn's
    // earlier contents are replaced, and it stays the caller's to delete.
    for (const auto &band : w->WindowRgn->Bands())
        for (const auto &sp : band.Spans) {
            SetRectRgn(tmp, sp.first, band.Top, sp.second, band.Bottom);
            CombineRgn(Rgn, Rgn, tmp, RGN_OR);
        }
    DeleteObject(tmp);
    return w->WindowRgn->Kind();
}

// ================================================================ test support

void ResetThreadWindows()
{
    TThreadState &s = Me();
    std::vector<HWND> mine;
    {
        std::lock_guard<std::mutex> g(WinLock);
        for (TWindow *t : TopLevel)
            if (t->Thread == s.Id)
                mine.push_back(H(t));
    }
    // Runs after the lock is released, as destroying sends messages and takes WinLock itself. A
    // window that already went with its owner makes the call return FALSE. The queue is cleared
    // only afterwards, so anything handlers post or start while going is swept away too.
    for (HWND h : mine)
        DestroyWindow(h);
    {
        // The queues are emptied under the thread's own lock. Marking the arrivals so far as seen
        // keeps them from counting as new input later.
        std::lock_guard<std::mutex> g(s.Lock);
        s.Items.clear();
        s.Sent.clear();
        s.Wake = false;
        s.SeenArrivals = s.Arrivals;
    }
    s.QuitPosted = false;
    s.QuitCode = 0;
    s.Timers.clear();
    s.Hooks.clear();
    // Hot keys still registered are reported to the hook as released before the list is dropped;
    // those of destroyed windows left the list in DestroyRecursive.
    for (const THotKey &k : s.HotKeys)
        CallHotKeyHook(k.Wnd, k.Id, k.Mods, k.Vk, false);
    s.HotKeys.clear();
    s.Focus = s.Active = s.Capture = nullptr;
    std::memset(s.KeyState, 0, sizeof(s.KeyState));
    s.LastClickWnd = nullptr;
    {
        // The asynchronous key state lies outside the thread state and has a lock of its own, so
        // this clears it for other threads as well.
        std::lock_guard<std::mutex> g(AsyncKeyLock);
        std::memset(AsyncKeys, 0, sizeof(AsyncKeys));
    }
    CurrentCursor = IDC_ARROW;
}

// Counts the whole table: children and message-only windows as well as top-level ones, from all
// threads.
size_t LiveWindowCount()
{
    std::lock_guard<std::mutex> g(WinLock);
    return Windows.size();
}

} // namespace win
