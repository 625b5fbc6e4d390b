/*
 * Covers a control's native scroll bars with skinned ones while Windows keeps doing the scrolling.
 * A thread hook hears messages the control has handled, the manager maps the window to its
 * replacer, and the replacer reads the native bar's geometry and paints a matching picture into a
 * sibling window on top. Clicks on that window go back to the control as non-client clicks. The
 * list owns the replacers, the manager's map merely points at them, and a watch component clears
 * pointers when a control or a painted piece is freed.
 */
#include "OXScrollBarReplacer.h"

#include <mutex>

#include "OXUtils.h"

using vcl::TColor;
using vcl::TMessage;
using vcl::TRect;
using vcl::TWinControl;

namespace ox {

namespace {

win::HHOOK HookHandle = nullptr;
// Set by the manager's constructor, so the hook can reach the manager without calling
// ScrollBarReplacerMgr, which may still be constructing it.
TOXScrollBarReplacerMgr *MgrInstance = nullptr;

// This hook type runs after the window procedure has returned, so the scroll state read from here
// on already includes the message's effect. The call is passed on to the next hook in every case.
win::LRESULT ScrollBarHookProc(int Code, win::WPARAM W, win::LPARAM L)
{
    if (Code == win::HC_ACTION && MgrInstance) {
        const auto *ret = reinterpret_cast<const win::CWPRETSTRUCT *>(L);
        // The cheap test on the message number comes first, because FindByHandle takes a lock and
        // walks the whole map.
        if (ret && IsScrollBarWatchedMessage(ret->message))
            if (TOXScrollBarReplacer *r = MgrInstance->FindByHandle(ret->hwnd))
                r->HandleMessage(ret->message);
    }
    return win::CallNextHookEx(HookHandle, Code, W, L);
}

} // namespace

// Picks the messages after which a bar's place, thumb, state or visibility may differ. A message
// missing from this list triggers no update through the hook.
bool IsScrollBarWatchedMessage(win::UINT Message)
{
    switch (Message) {
    case win::WM_ENABLE:
    case win::WM_SETTEXT:
    case win::WM_PAINT:
    case win::WM_ERASEBKGND:
    case win::WM_WINDOWPOSCHANGED:
    case win::WM_HSCROLL:
    case win::WM_VSCROLL:
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP:
    case win::WM_MOUSEWHEEL:
    case win::WM_MOUSEHOVER:
    case win::WM_MOUSELEAVE:
    case vcl::CM_VISIBLECHANGED:
    case vcl::CM_ENABLEDCHANGED:
    case vcl::CM_COLORCHANGED:
    case vcl::CM_TEXTCHANGED:
    case vcl::CM_MOUSEENTER:
    case vcl::CM_MOUSELEAVE:
    case vcl::CM_SYSCOLORCHANGE:
    case vcl::CM_MOUSEWHEEL:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- painted bar

TOXEmbedScrollBar::TOXEmbedScrollBar(vcl::TComponent *AOwner)
    : vcl::TCustomControl(AOwner), FBitmap(std::make_unique<vcl::TBitmap>())
{
    ControlStyle = vcl::csCaptureMouse | vcl::csClickEvents | vcl::csOpaque | vcl::csReplicatable;
}

TOXEmbedScrollBar::~TOXEmbedScrollBar() = default;

void TOXEmbedScrollBar::CreateParams(vcl::TCreateParams &Params)
{
    vcl::TCustomControl::CreateParams(Params);
    Params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TOXEmbedScrollBar::Paint()
{
    // A bar can be shown before UpdateBar has given it a picture, for instance by
    // CM_VISIBLECHANGED; it then hides itself again.
    if (FBitmap->Empty()) {
        Hide();
        return;
    }
    Canvas()->Draw(0, 0, FBitmap.get());
}

// Hands a click on the painted bar to the native bar beneath it. The hit code in the message tells
// the control which of its bars was meant, and Windows' own tracking does the rest.
void TOXEmbedScrollBar::Forward(win::UINT NcMessage)
{
    // The button press gave this bar the mouse capture; the control needs it for its own tracking
    // loop.
    win::ReleaseCapture();
    // A bar whose control went away forwards nothing.
    if (!Control || !Control->HandleAllocated())
        return;
    // The last thing done here: the control's tracking loop may free this bar.
    win::SendMessageA(Control->Handle(), NcMessage, Kind == sbkHorizontal ? win::HTHSCROLL : win::HTVSCROLL,
                      win::LPARAM(win::GetMessagePos()));
}

void TOXEmbedScrollBar::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    // Reporting the background as erased avoids flicker, since Paint covers the bar with the
    // bitmap.
    case win::WM_ERASEBKGND:
        Message.Result = 1;
        return;
    case win::WM_LBUTTONDOWN:
        vcl::TCustomControl::WndProc(Message);
        // Nothing may touch this object after Forward returns, so the case ends at once.
        Forward(win::WM_NCLBUTTONDOWN);
        return;
    case win::WM_LBUTTONUP:
        vcl::TCustomControl::WndProc(Message);
        Forward(win::WM_NCLBUTTONUP);
        return;
    default:
        vcl::TCustomControl::WndProc(Message);
    }
}

// ---------------------------------------------------------------- corner

TOXScrollBarCorner::TOXScrollBarCorner(vcl::TComponent *AOwner) : vcl::TCustomControl(AOwner)
{
    ControlStyle = vcl::csOpaque;
}

void TOXScrollBarCorner::Paint()
{
    // The colour comes from the replacer's skin cacher, so without a replacer there is nothing to
    // paint with.
    if (!Replacer)
        return;
    Canvas()->Brush()->SetStyle(vcl::bsSolid);
    Canvas()->Brush()->SetColor(Replacer->SkinCacher()->GetColors().CornerColor);
    Canvas()->FillRect(TRect(0, 0, Width(), Height()));
}

void TOXScrollBarCorner::WndProc(TMessage &Message)
{
    vcl::TCustomControl::WndProc(Message);
    // The answer is replaced after the base class has set its own, so the mouse goes through the
    // corner to what lies below.
    if (Message.Msg == win::WM_NCHITTEST)
        Message.Result = win::HTTRANSPARENT;
}

// ---------------------------------------------------------------- replacer

// Hears when the control, a bar or the corner is freed, so that the replacer
// never keeps a pointer to a freed object.
class TOXScrollBarReplacer::TWatch : public vcl::TComponent
{
public:
    // It has no owner component; the replacer holds it and decides when it goes.
    explicit TWatch(TOXScrollBarReplacer *Owner) : vcl::TComponent(nullptr), FReplacer(Owner) {}
    std::string ClassName() const override { return "TOXScrollBarReplacer.TWatch"; }

protected:
    void Notification(vcl::TComponent *AComponent, vcl::TOperation Operation) override
    {
        vcl::TComponent::Notification(AComponent, Operation);
        if (Operation == vcl::opRemove)
            FReplacer->Gone(AComponent);
    }

private:
    TOXScrollBarReplacer *FReplacer;
};

// The watch has to exist before CreateBars, which subscribes it to each piece. Registration comes
// last, so the hook cannot find this replacer while its pieces are still being made. With a null
// control it has no pieces and is not registered.
TOXScrollBarReplacer::TOXScrollBarReplacer(TWinControl *Control)
    : FControl(Control), FSkinCacher(std::make_unique<TOXScrollBarSkinCacher>()),
      FWatch(std::make_unique<TWatch>(this))
{
    if (FControl)
        FControl->FreeNotification(FWatch.get());
    CreateBars();
    if (FControl) {
        FControl->Invalidate();
        ScrollBarReplacerMgr()->Register(FControl, this);
    }
}

TOXScrollBarReplacer::~TOXScrollBarReplacer()
{
    // Unregistering first keeps the hook from finding a replacer whose pieces are being freed.
    if (FControl)
        ScrollBarReplacerMgr()->Unregister(FControl, this);
    FreePieces();
    // The watch goes before the rest: it tells the control to forget it.
    FWatch.reset();
}

void TOXScrollBarReplacer::FreePieces()
{
    // Each field is cleared before its object goes, so the watch's word of
    // the deletion finds nothing left to clear.
    if (TOXEmbedScrollBar *bar = FHorzBar) {
        FHorzBar = nullptr;
        delete bar;
    }
    if (TOXEmbedScrollBar *bar = FVertBar) {
        FVertBar = nullptr;
        delete bar;
    }
    if (TOXScrollBarCorner *corner = FCorner) {
        FCorner = nullptr;
        delete corner;
    }
}

// Called by the watch while the component is being destroyed, so the pointer is compared or used
// as a map key and not followed. When the control itself goes, the replacer stays behind with a
// null FControl; it cannot delete itself inside its own watch's call, and the list's Purge removes
// it later.
void TOXScrollBarReplacer::Gone(vcl::TComponent *Component)
{
    if (Component == FHorzBar)
        FHorzBar = nullptr;
    else if (Component == FVertBar)
        FVertBar = nullptr;
    else if (Component == FCorner)
        FCorner = nullptr;
    else if (Component == FControl) {
        // Freed without RemoveControl: nothing may reach it any more.
        ScrollBarReplacerMgr()->Unregister(FControl, this);
        FControl = nullptr;
        // The pieces live in the parent's window, so they would otherwise stay on screen after the
        // control.
        FreePieces();
    }
}

void TOXScrollBarReplacer::CreateBars()
{
    // The pieces are siblings of the control, so without a parent there is nowhere to put them.
    if (!FControl || !FControl->Parent())
        return;
    TWinControl *parent = FControl->Parent();
    auto makeBar = [&](uint8_t Kind) {
        // With no owner, the replacer must delete the bar itself; if something else frees it
        // first, the watch clears the field.
        auto *bar = new TOXEmbedScrollBar(nullptr);
        bar->Control = FControl;
        bar->Kind = Kind;
        // Hidden before it gets a parent, so it does not flash up at a default place.
        bar->SetVisible(false);
        bar->SetParent(parent);
        bar->FreeNotification(FWatch.get());
        return bar;
    };
    if (!FHorzBar)
        FHorzBar = makeBar(sbkHorizontal);
    if (!FVertBar)
        FVertBar = makeBar(sbkVertical);
    if (!FCorner) {
        FCorner = new TOXScrollBarCorner(nullptr);
        FCorner->Control = FControl;
        FCorner->Replacer = this;
        FCorner->SetVisible(false);
        FCorner->SetParent(parent);
        FCorner->FreeNotification(FWatch.get());
    }
}

void TOXScrollBarReplacer::HandleMessage(win::UINT Message)
{
    if (!FControl || !FControl->HandleAllocated() || FControl->HasState(vcl::csDestroying))
        return;
    // UpdateBar converts coordinates through the bar's parent, so a bar that has lost its parent
    // stops the update.
    if ((FHorzBar && !FHorzBar->Parent()) || (FVertBar && !FVertBar->Parent()))
        return;
    if (Message == vcl::CM_VISIBLECHANGED) {
        for (TOXEmbedScrollBar *bar : {FHorzBar, FVertBar})
            if (bar)
                bar->SetVisible(FControl->Visible());
        return;
    }
    if (FControl->Visible()) {
        UpdateBars();
        return;
    }
    // A hidden control shows no painted bars over where it was.
    for (vcl::TControl *piece : std::initializer_list<vcl::TControl *>{FHorzBar, FVertBar, FCorner})
        if (piece)
            piece->Hide();
}

// Brings one painted bar in line with its native bar. The result is false just when a vertical
// drag position was written back and drawing was put off; a hidden, odd-sized or unchanged bar
// counts as done and gives true.
bool TOXScrollBarReplacer::UpdateBar(TOXEmbedScrollBar *Bar, TOXScrollBarSkinner &Painter)
{
    const bool horz = Bar->Kind == sbkHorizontal;
    win::SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    if (!win::GetScrollBarInfo(FControl->Handle(), horz ? win::OBJID_HSCROLL : win::OBJID_VSCROLL, &info) ||
        (info.rgstate[0] & win::STATE_SYSTEM_INVISIBLE)) {
        Bar->Hide();
        return true;
    }
    TWinControl *parent = Bar->Parent();
    // Windows reports the bar in screen coordinates, while the painted bar is placed in its
    // parent's client area.
    const vcl::TPoint tl = parent->ScreenToClient({info.rcScrollBar.left, info.rcScrollBar.top});
    const vcl::TPoint br = parent->ScreenToClient({info.rcScrollBar.right, info.rcScrollBar.bottom});
    const TRect r(tl.X, tl.Y, br.X, br.Y);
    // An inverted rectangle or a bar thicker than 100 pixels is not taken over; the painted bar
    // keeps its last place and picture.
    if (r.Right < r.Left || r.Bottom < r.Top || (horz ? r.Height() : r.Width()) > 100)
        return true;
    if (!horz) {
        // While the thumb is dragged the position follows the track position
        // here, and the picture waits for the next message.
        win::SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = win::SIF_RANGE | win::SIF_PAGE | win::SIF_POS | win::SIF_TRACKPOS;
        if (win::GetScrollInfo(FControl->Handle(), win::SB_VERT, &si) && si.nTrackPos > 0 && si.nTrackPos < si.nMax &&
            si.nMax > si.nMin && si.nTrackPos != si.nPos) {
            // With the position at 10 and the thumb dragged to 25, the position becomes 25. On the
            // next message the two are equal and drawing goes ahead.
            si.nPos = si.nTrackPos;
            win::SetScrollInfo(FControl->Handle(), win::SB_VERT, &si, win::FALSE);
            return false;
        }
    }
    // Done before the comparison below, because the bar may have moved or been covered even when
    // its picture is still right.
    Bar->BringToFront();
    Bar->Show();
    Bar->SetBounds(r.Left, r.Top, r.Width(), r.Height());

    const bool disabled = (info.rgstate[0] & win::STATE_SYSTEM_UNAVAILABLE) || !FControl->Enabled();
    const win::SCROLLBARINFO &last = Bar->LastInfo;
    auto w = [](const win::RECT &R) { return R.right - R.left; };
    auto h = [](const win::RECT &R) { return R.bottom - R.top; };
    // The picture depends on size, thumb and state but not on place, so sizes are compared instead
    // of rectangles. An empty bitmap forces the first drawing.
    if (w(last.rcScrollBar) == w(info.rcScrollBar) && h(last.rcScrollBar) == h(info.rcScrollBar) &&
        last.xyThumbTop == info.xyThumbTop && last.xyThumbBottom == info.xyThumbBottom &&
        last.rgstate[0] == info.rgstate[0] && Bar->LastDisabled == disabled && !Bar->Bitmap()->Empty())
        return true;
    Bar->LastInfo = info;
    Bar->LastDisabled = disabled;

    const int width = r.Width(), height = r.Height();
    vcl::TBitmap *bmp = Bar->Bitmap();
    bmp->SetSize(width, height);
    vcl::TCanvas *c = bmp->Canvas();
    c->Brush()->SetStyle(vcl::bsSolid);
    // The control's colour goes underneath, so parts the painter leaves open do not show old
    // pixels.
    c->Brush()->SetColor(FControl->Color());
    c->FillRect(TRect(0, 0, width, height));
    const uint8_t arrowState = disabled ? sbsArrowDisabled : sbsNormal;
    if (horz) {
        // Arrow buttons are square, with the bar's thickness as their side.
        const int button = height;
        Painter.DrawTrack(c, TRect(button, 0, width - button, height), sbkHorizontal,
                          disabled ? sbsTrackDisabled : sbsNormal);
        TRect left(0, 0, button, height);
        // On a bar too short for two square buttons each gets half: with width 30 and height 17,
        // the left one covers 0..15 and the right one 15..30.
        if (button > width / 2)
            left.Right = width / 2;
        Painter.DrawArrowButton(c, left, sbkHorizontal, sbdLeft, arrowState);
        TRect right(width - button, 0, width, height);
        if (button > width / 2)
            right.Left = width - width / 2;
        Painter.DrawArrowButton(c, right, sbkHorizontal, sbdRight, arrowState);
        // The thumb needs a bar at least 2.5 times as long as it is thick: at height 17 it appears
        // from width 43, since 85 <= 86. The thumb offsets count from the start of the bar, so
        // they fit the bitmap directly.
        if (!disabled && button * 5 <= width * 2)
            Painter.DrawThumb(c, TRect(info.xyThumbTop, 0, info.xyThumbBottom, button), sbkHorizontal);
    } else {
        const int button = width;
        Painter.DrawTrack(c, TRect(0, button, width, height - button), sbkVertical,
                          disabled ? sbsTrackDisabled : sbsNormal);
        TRect top(0, 0, width, button);
        if (button > height / 2)
            top.Bottom = height / 2;
        Painter.DrawArrowButton(c, top, sbkVertical, sbdUp, arrowState);
        TRect bottom(0, height - button, width, height);
        if (button > height / 2)
            bottom.Top = height - height / 2;
        Painter.DrawArrowButton(c, bottom, sbkVertical, sbdDown, arrowState);
        if (!disabled && button * 5 <= height * 2)
            Painter.DrawThumb(c, TRect(0, info.xyThumbTop, button, info.xyThumbBottom), sbkVertical);
    }
    Bar->Invalidate();
    // Paints at once, so the bar keeps up while the control is busy tracking the mouse.
    Bar->Update();
    return true;
}

void TOXScrollBarReplacer::UpdateBars()
{
    // Showing and moving the bars sends messages of their own; an update
    // never starts another one inside it.
    if (FUpdating || !FControl)
        return;
    FUpdating = true;
    // Clears the flag on every way out, including the early return below and an exception; a flag
    // left set would block all later updates.
    struct TReset
    {
        bool &Flag;
        ~TReset() { Flag = false; }
    } reset{FUpdating};
    // Made anew for each update, so a changed skin style is picked up the next time.
    std::unique_ptr<TOXScrollBarSkinner> painter = CreateScrollBarSkinner(FSkinCacher->GetStyle(), FSkinCacher.get(), this);
    if (FHorzBar)
        UpdateBar(FHorzBar, *painter);
    // While a drag position is being written back, the corner is left as it was too.
    if (FVertBar && !UpdateBar(FVertBar, *painter))
        return;
    if (!FCorner)
        return;
    if (FHorzBar && FVertBar && FHorzBar->Visible() && FVertBar->Visible()) {
        // The corner fills the gap where the bars meet: a horizontal bar at (0, 183) sized 183 by
        // 17 and a vertical one at (183, 0) sized 17 by 183 put it at (183, 183), 17 by 17.
        FCorner->SetBounds(FHorzBar->Left() + FHorzBar->Width(), FVertBar->Top() + FVertBar->Height(),
                           FVertBar->Width(), FHorzBar->Height());
        FCorner->BringToFront();
        FCorner->Show();
    } else {
        FCorner->Hide();
    }
}

// ---------------------------------------------------------------- list

TOXScrollBarReplacerList::~TOXScrollBarReplacerList()
{
    Clear();
}

// Drops replacers whose control has been freed. This runs before each lookup because a new control
// may get the address of a freed one and would otherwise match the stale entry.
void TOXScrollBarReplacerList::Purge()
{
    for (auto it = FItems.begin(); it != FItems.end();)
        it = it->second->Control() ? std::next(it) : FItems.erase(it);
}

void TOXScrollBarReplacerList::AddControl(TWinControl *Control)
{
    Purge();
    // A null control or one that already has a replacer is ignored.
    if (!Control || FItems.count(Control))
        return;
    FItems.emplace(Control, std::make_unique<TOXScrollBarReplacer>(Control));
}

void TOXScrollBarReplacerList::RemoveControl(TWinControl *Control)
{
    Purge();
    // Erasing the entry destroys the replacer, which takes its painted pieces along.
    FItems.erase(Control);
}

void TOXScrollBarReplacerList::Clear()
{
    // Freed one by one; the map only forgets a replacer after it is gone.
    while (!FItems.empty()) {
        // The entry leaves the map before reset destroys the replacer, so a lookup made meanwhile
        // does not find it.
        auto node = FItems.extract(FItems.begin());
        node.mapped().reset();
    }
}

TOXScrollBarReplacer *TOXScrollBarReplacerList::Find(TWinControl *Control)
{
    Purge();
    auto it = FItems.find(Control);
    return it == FItems.end() ? nullptr : it->second.get();
}

int TOXScrollBarReplacerList::Count()
{
    Purge();
    return int(FItems.size());
}

// ---------------------------------------------------------------- manager

TOXScrollBarReplacerMgr::TOXScrollBarReplacerMgr()
{
    SetThreadSafe(true);
    // Set before the hook goes in, since the hook does nothing without it.
    MgrInstance = this;
    SetHook(true);
}

TOXScrollBarReplacerMgr::~TOXScrollBarReplacerMgr()
{
    // The hook goes first, so no message can look into the map while it is being emptied.
    SetHook(false);
    Clear();
    if (MgrInstance == this)
        MgrInstance = nullptr;
}

void TOXScrollBarReplacerMgr::Register(TWinControl *Control, TOXScrollBarReplacer *Replacer)
{
    TAutoLock lock(*this);
    // One entry is kept per control, and the latest replacer wins.
    FMap.Remove(NativeInt(Control));
    FMap.SetValue(NativeInt(Control), NativeInt(Replacer));
}

void TOXScrollBarReplacerMgr::Unregister(TWinControl *Control)
{
    TAutoLock lock(*this);
    FMap.Remove(NativeInt(Control));
}

// Removes the entry if it still belongs to this replacer. When a second replacer has registered
// for the same control, destroying the first leaves the second one's entry in place.
void TOXScrollBarReplacerMgr::Unregister(TWinControl *Control, TOXScrollBarReplacer *Replacer)
{
    TAutoLock lock(*this);
    const int i = FMap.IndexOf(NativeInt(Control));
    if (i < 0)
        return;
    NativeInt key, value;
    FMap.GetItem(i, key, value);
    if (value == NativeInt(Replacer))
        FMap.Remove(key);
}

TOXScrollBarReplacer *TOXScrollBarReplacerMgr::FindByHandle(win::HWND Window)
{
    TAutoLock lock(*this);
    // The map is keyed by control and not by window handle, because a control can recreate its
    // window under a new handle. The keys are followed here, so a control must be unregistered
    // before its memory goes; Gone sees to that.
    for (int i = 0; i < FMap.GetCount(); ++i) {
        NativeInt key, value;
        FMap.GetItem(i, key, value);
        auto *control = reinterpret_cast<TWinControl *>(key);
        // HandleAllocated is asked first because reading Handle can create the window.
        if (control->HandleAllocated() && control->Handle() == Window)
            return reinterpret_cast<TOXScrollBarReplacer *>(value);
    }
    return nullptr;
}

void TOXScrollBarReplacerMgr::Clear()
{
    TAutoLock lock(*this);
    // Forgets the pointers without deleting the replacers, which the map does not own.
    FMap.Clear();
}

int TOXScrollBarReplacerMgr::Count()
{
    TAutoLock lock(*this);
    return FMap.GetCount();
}

void TOXScrollBarReplacerMgr::SetHook(bool Install)
{
    if (Install) {
        // A second install is ignored, while a failed one leaves the handle null and can be tried
        // again. The hook covers the calling thread alone, so it must be the one that runs the
        // controls' windows.
        if (!HookHandle)
            HookHandle = win::SetWindowsHookExA(win::WH_CALLWNDPROCRET, ScrollBarHookProc, nullptr,
                                                win::GetCurrentThreadId());
    } else {
        if (HookHandle)
            win::UnhookWindowsHookEx(HookHandle);
        HookHandle = nullptr;
    }
}

TOXScrollBarReplacerMgr *ScrollBarReplacerMgr()
{
    // The first call builds the manager and thereby installs the hook on the calling thread.
    static std::unique_ptr<TOXScrollBarReplacerMgr> Instance = std::make_unique<TOXScrollBarReplacerMgr>();
    return Instance.get();
}

} // namespace ox
