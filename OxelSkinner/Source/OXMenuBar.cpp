// The menu bar and its tracking loop.
//
// While a menu is open, the bar where it started (the root) runs the
// thread's only message loop. It keeps a stack of the open bars, routes
// keys to the innermost bar and mouse messages to the menu control under
// the mouse, and turns the controls' posted messages into opening sub-menus
// and choosing an item. Bars taken off the stack are freed only after the
// message being handled is done, since a handler of that very bar may still
// be running; posted messages name their control by address, so the loop
// acts on one only while the control still lies on an open bar.
#include "OXMenu.h"
#include "win/WinMessageLoop.h"

#include <algorithm>

#include "vcl/Thread.h"
#include "win/WinAnimate.h"
#include "win/WinEdit.h"
#include "win/WinGdi.h"

namespace ox {

using vcl::TMessage;

namespace {

// Created by the first registration and deleted with the last, so null means that no bar is
// registered. The list does not own the bars; it exists so that a stored bar pointer can be
// checked before it is used.
std::vector<TOXMenuBar *> *MenuBarList = nullptr;
// Set by BeginTrack, cleared by EndTrack, and cleared by the destructor too, in case the bar dies
// while its loop runs.
TOXMenuBar *TrackingBar = nullptr;

// Runs the paint messages waiting in the queue (a bound against a window
// that never validates itself).
void ProcessPaintMessages()
{
    // Mouse and key messages stay queued in their order. Callers use this to get screen areas
    // repainted before the next step, such as opening another popup.
    win::MSG m;
    for (int i = 0; i < 1000 && win::PeekMessageA(&m, nullptr, win::WM_PAINT, win::WM_PAINT, win::PM_REMOVE); ++i)
        win::DispatchMessageA(&m);
}

// The window is a skinned window frame's own (the frame is a control on its
// form, so the form's window is not one).
bool IsSkinnedWindowFrame(win::HWND Wnd)
{
    vcl::TWinControl *c = Wnd ? vcl::FindControl(Wnd) : nullptr;
    return c && c->ClassName() == "TOXWindow";
}

vcl::TRect ScreenRect(vcl::TControl *C)
{
    const vcl::TPoint p = C->ClientToScreen(vcl::TPoint{0, 0});
    return vcl::Bounds(p.X, p.Y, C->Width(), C->Height());
}

// GetKeyState returns a negative value while a key is down, so this needs Ctrl down with both
// Shift and Alt up.
bool ExactlyCtrl()
{
    return win::GetKeyState(win::VK_CONTROL) < 0 && win::GetKeyState(win::VK_SHIFT) >= 0 &&
           win::GetKeyState(win::VK_MENU) >= 0;
}

} // namespace

// ---------------------------------------------------------------- the menu-bar list

void RegisterMenuBar(TOXMenuBar *Bar)
{
    // Registering the same bar twice leaves one entry.
    if (!MenuBarList)
        MenuBarList = new std::vector<TOXMenuBar *>;
    if (std::find(MenuBarList->begin(), MenuBarList->end(), Bar) == MenuBarList->end())
        MenuBarList->push_back(Bar);
}

void UnregisterMenuBar(TOXMenuBar *Bar)
{
    if (!MenuBarList)
        return;
    MenuBarList->erase(std::remove(MenuBarList->begin(), MenuBarList->end(), Bar), MenuBarList->end());
    if (MenuBarList->empty()) {
        delete MenuBarList;
        MenuBarList = nullptr;
    }
}

// Compares addresses without dereferencing Bar, so it can be asked about a pointer whose bar may
// already be gone. Null gives false.
bool IsMenuBarListed(const TOXMenuBar *Bar)
{
    return Bar && MenuBarList && std::find(MenuBarList->begin(), MenuBarList->end(), Bar) != MenuBarList->end();
}

void CloseAllMenuBars()
{
    if (!MenuBarList)
        return;
    // Works on a copy, because closing a bar can change the list. Each bar is looked up again just
    // before its call, and the newest bars come first, so popups are closed before the bars that
    // opened them.
    const std::vector<TOXMenuBar *> bars = *MenuBarList;
    for (auto it = bars.rbegin(); it != bars.rend(); ++it)
        if (IsMenuBarListed(*it))
            (*it)->CloseSubMenus();
}

TOXMenuBar *GetTrackingBar()
{
    return TrackingBar;
}

// Tries the form a control sits on, then an owner that is itself a form, then the form holding an
// owning frame. Returns null when none of them applies.
vcl::TCustomForm *GetOwnerForm(vcl::TComponent *Component)
{
    if (!Component)
        return nullptr;
    if (auto *c = dynamic_cast<vcl::TControl *>(Component))
        if (vcl::TCustomForm *f = vcl::GetParentForm(c))
            return f;
    vcl::TComponent *owner = Component->Owner();
    if (auto *f = dynamic_cast<vcl::TCustomForm *>(owner))
        return f;
    if (auto *frame = dynamic_cast<vcl::TFrame *>(owner))
        return vcl::GetParentForm(frame);
    return nullptr;
}

// Falls back from the form to an owning windowed control and then to the application's window.
win::HWND GetOwnerWindowHandle(vcl::TComponent *Component)
{
    if (vcl::TCustomForm *f = GetOwnerForm(Component))
        return f->Handle();
    if (auto *w = Component ? dynamic_cast<vcl::TWinControl *>(Component->Owner()) : nullptr)
        return w->Handle();
    return vcl::Application->Handle();
}

bool IsDesigning(const vcl::TComponent *Component)
{
    return Component && Component->HasState(vcl::csDesigning);
}

// ---------------------------------------------------------------- TOXMenuStack

bool TOXMenuStack::Contains(const TOXMenuBar *Bar) const
{
    return std::find(FBars.begin(), FBars.end(), Bar) != FBars.end();
}

// Unlinks the innermost bar from its neighbours in both directions before hiding it, so neither
// the opener nor the parent keeps a pointer to a bar about to be released. The neighbours are
// checked against the list first, as they may have been destroyed earlier.
void TOXMenuStack::Pop()
{
    if (FBars.empty())
        return;
    TOXMenuBar *bar = FBars.back();
    FBars.pop_back();
    if (bar->SubMenuBar && IsMenuBarListed(bar->SubMenuBar))
        bar->SubMenuBar->ParentBar = nullptr;
    bar->SubMenuBar = nullptr;
    // The opener is reset only if it still points to this bar; it may have been given another
    // sub-menu.
    if (bar->Opener && bar->Opener->SubMenu() == bar)
        bar->Opener->SetSubMenu(nullptr);
    if (bar->ParentBar && IsMenuBarListed(bar->ParentBar) && bar->ParentBar->SubMenuBar == bar)
        bar->ParentBar->SubMenuBar = nullptr;
    bar->ParentBar = nullptr;
    bar->Opener = nullptr;
    bar->Tracking = false;
    if (bar->HandleAllocated())
        bar->Hide();
    // Popups are created by OpenSubMenu and end here. The root belongs to its own owner and must
    // not be released by the stack.
    if (bar != FRoot)
        vcl::Application->ReleaseLater(bar);
}

// ---------------------------------------------------------------- TOXMenuBar

TOXMenuBar::TOXMenuBar(vcl::TComponent *AOwner) : vcl::TCustomControl(AOwner)
{
    SetFont(GetMenuFont());
    FParentFont = false;
    RegisterMenuBar(this);
}

// Leaving the list comes first, so from here on IsMenuBarListed answers false for this bar and
// others stop following their pointers to it.
TOXMenuBar::~TOXMenuBar()
{
    UnregisterMenuBar(this);
    if (TrackingBar == this)
        TrackingBar = nullptr;
    if (ParentBar && IsMenuBarListed(ParentBar) && ParentBar->SubMenuBar == this)
        ParentBar->SubMenuBar = nullptr;
    if (FMouseControl)
        RemoveFreeNotification(FMouseControl);
    if (FPendingItem)
        RemoveFreeNotification(FPendingItem);
    FStack.reset();
    FDelayTimer.reset();
}

void TOXMenuBar::SetParent(vcl::TWinControl *AParent)
{
    vcl::TCustomControl::SetParent(AParent);
    OwnerForm = vcl::GetParentForm(this);
}

bool TOXMenuBar::HasMenuControl(const vcl::TControl *Control) const
{
    return std::find(FMenuControls.begin(), FMenuControls.end(), Control) != FMenuControls.end();
}

// Drops every reference to a component being destroyed. Removing it from FMenuControls is also
// what makes LiveControl reject a posted message that still names the control.
void TOXMenuBar::Notification(vcl::TComponent *AComponent, vcl::TOperation Operation)
{
    vcl::TCustomControl::Notification(AComponent, Operation);
    if (Operation != vcl::opRemove)
        return;
    if (AComponent == FMouseControl)
        FMouseControl = nullptr;
    if (AComponent == FPendingItem)
        FPendingItem = nullptr;
    if (AComponent == Opener)
        Opener = nullptr;
    auto it = std::find(FMenuControls.begin(), FMenuControls.end(), AComponent);
    if (it != FMenuControls.end())
        FMenuControls.erase(it);
}

void TOXMenuBar::Execute()
{
    // A bar already in its loop must not start a second one, since BeginTrack would replace the
    // stack and timer in use.
    if (Tracking)
        return;
    RootBar = this;
    // False means the bar was destroyed during the loop, so ChosenObject must not be read any
    // more.
    if (!TrackLoop())
        return;
    // The click is the last thing done here: its handler may free the bar.
    if (auto *obj = dynamic_cast<TOXMenuItemObject *>(ChosenObject))
        obj->Click();
}

void TOXMenuBar::ArrangeItemsGuarded()
{
    if (HasState(vcl::csDestroying) || Arranging)
        return;
    // Blocks re-entry when arranging leads back here. The flag is cleared on an exception as well;
    // otherwise each later call would return at once and the items would never be arranged again.
    Arranging = true;
    try {
        ArrangeItems();
    } catch (...) {
        Arranging = false;
        throw;
    }
    Arranging = false;
}

void TOXMenuBar::SetMouseControl(vcl::TControl *Control)
{
    if (FMouseControl == Control)
        return;
    if (FMouseControl)
        RemoveFreeNotification(FMouseControl);
    FMouseControl = Control;
    if (Control)
        FreeNotification(Control);
}

void TOXMenuBar::SetPendingItem(TOXMenuItem *Item)
{
    if (FPendingItem != Item) {
        if (FPendingItem)
            RemoveFreeNotification(FPendingItem);
        FPendingItem = Item;
        if (Item)
            FreeNotification(Item);
    }
    // Switching the timer off and on restarts its interval even when the item is unchanged. With a
    // delay of 400 ms, an item set at 0 and again at 300 fires at 700. A null item leaves the
    // timer stopped.
    if (FDelayTimer) {
        FDelayTimer->SetEnabled(false);
        FDelayTimer->SetEnabled(Item != nullptr);
    }
}

TOXMenuControl *TOXMenuBar::SelectedControl() const
{
    for (TOXMenuControl *c : FMenuControls)
        if (c->Selected())
            return c;
    return nullptr;
}

// ---------------------------------------------------------------- tracking

void TOXMenuBar::BeginTrack()
{
    win::POINT p;
    win::GetCursorPos(&p);
    // IdleStep compares against this position, so a mouse that has not moved since the menu opened
    // does not count as a move.
    FLastCursorPos = vcl::TPoint{p.x, p.y};
    ChosenObject = nullptr;
    if (OwnerForm) {
        if (OwnerForm->CanFocus())
            OwnerForm->SetFocus();
        OwnerForm->SendCancelMode(nullptr);
    }
    // A window holding the capture would go on receiving the mouse messages the menu needs, so it
    // is told to cancel and then loses the capture.
    if (win::HWND cap = win::GetCapture()) {
        win::SendMessageA(cap, vcl::CM_CANCELMODE, 0, 0);
        win::ReleaseCapture();
    }
    win::UINT delay = 0;
    win::SystemParametersInfoA(win::SPI_GETMENUSHOWDELAY, 0, &delay, 0);
    FDelayTimer = std::make_unique<vcl::TTimer>(nullptr);
    FDelayTimer->SetEnabled(false);
    // A TTimer with interval 0 never fires, so a system delay of 0 becomes 1 ms.
    FDelayTimer->SetInterval(delay == 0 ? 1 : delay);
    FDelayTimer->SetOnTimer([this](vcl::TObject *Sender) { DelayTimerFired(Sender); });
    // The root is the bottom entry for the whole loop, which is why Count() > 1 means that a popup
    // is open.
    FStack = std::make_unique<TOXMenuStack>(this);
    FStack->Push(this);
    Tracking = true;
    // Hiding the caret is cumulative, so it needs exactly one ShowCaret: in EndTrack, or in
    // TrackLoop's gone check when the bar no longer exists.
    win::HideCaret(nullptr);
    TrackingBar = this;
}

void TOXMenuBar::CloseBarsAboveRoot()
{
    // CloseSubMenus normally pops the top bar itself. If it could not, because its root is no
    // longer listed, the bar is popped here, so each pass shortens the stack and the loop ends.
    while (FStack && FStack->Count() > 1) {
        TOXMenuBar *top = FStack->Peek();
        top->CloseSubMenus();
        if (FStack->Peek() == top)
            FStack->Pop();
    }
}

void TOXMenuBar::EndTrack()
{
    // Closing comes first because it works through FStack. AnimateNextOpen is set only afterwards,
    // since closing a popup sets it to false on the parent bar.
    CloseBarsAboveRoot();
    CloseSubMenus();
    win::ShowCaret(nullptr);
    if (TrackingBar == this)
        TrackingBar = nullptr;
    AnimateNextOpen = true;
    FStack.reset();
    FDelayTimer.reset();
    SetPendingItem(nullptr);
    SetMouseControl(nullptr);
}

bool TOXMenuBar::TrackLoop()
{
    // The result is false only when the bar was destroyed while the loop ran; the caller must then
    // not touch any member.
    if (Tracking)
        return true;
    BeginTrack();
    // A timer, a posted release or an idle handler may free this bar (with
    // its menu, or the form that owns them) while the loop runs.
    const vcl::TTracker self(this);
    // Captures the tracker alone and not this, so it can run after the bar is gone. EndTrack is
    // impossible then, so the caret is restored here.
    auto gone = [&self] {
        if (self.Exists())
            return false;
        win::ShowCaret(nullptr);
        return true;
    };
    const win::TMessageLoopScope loop; // nothing is freed under the menu's loop
    try {
        while (Tracking) {
            win::MSG m;
            if (!win::PeekMessageA(&m, nullptr, 0, 0, win::PM_REMOVE)) {
                IdleStep();
                if (gone())
                    return false;
                continue;
            }
            HandleLoopMessage(m);
            if (gone())
                return false;
            // A handler may clear only the innermost bar's Tracking, as MoveSelection does, and
            // leave the closing to this point, after the message is done.
            if (TOXMenuBar *top = FStack->Peek(); top && !top->Tracking)
                top->CloseSubMenus();
        }
    } catch (...) {
        if (!gone())
            EndTrack();
        throw;
    }
    EndTrack();
    return true;
}

void TOXMenuBar::HandleLoopMessage(win::MSG &M)
{
    switch (M.message) {
    case win::WM_QUIT:
        // The quit message is posted again because this loop has removed it from the queue; the
        // outer loop needs it to end as well.
        Tracking = false;
        win::PostQuitMessage(static_cast<int>(M.wParam));
        return;
    case win::WM_CLOSE:
    case win::WM_NCLBUTTONDOWN:
    case win::WM_NCRBUTTONDOWN:
    case win::WM_NCMBUTTONDOWN:
    case vcl::CM_RELEASE:
        // The menu is closed and repainted before the root's own window handles the message.
        // HandleAllocated is asked first because reading Handle() would create a window.
        if (HandleAllocated() && M.hwnd == Handle()) {
            CloseSubMenus();
            ProcessPaintMessages();
        }
        win::DispatchMessageA(&M);
        return;
    case CM_OXMENUSELECT:
        // Selecting an item starts the delay before its sub-menu opens. A control that is not a
        // TOXMenuItem casts to null, which cancels the item that was waiting.
        if (TOXMenuControl *c = LiveControl(M.lParam))
            SetPendingItem(dynamic_cast<TOXMenuItem *>(c));
        return;
    case CM_OXMENUACTIVATE:
        if (TOXMenuControl *c = LiveControl(M.lParam))
            ActivateControl(c);
        return;
    case CM_OXMENUCLICK:
        if (TOXMenuControl *c = LiveControl(M.lParam))
            ClickControl(c);
        return;
    }
    if (M.message >= win::WM_KEYFIRST && M.message <= win::WM_KEYLAST) {
        if (M.message == win::WM_SYSKEYDOWN && M.wParam == win::VK_MENU) {
            // Called on the root, this clears Tracking, so the loop ends after the Alt key has
            // been dispatched.
            CloseSubMenus();
            AltPressed = true;
            win::TranslateMessage(&M);
            win::DispatchMessageA(&M);
            return;
        }
        // F1 is swallowed unless Ctrl alone is held with it.
        if (M.wParam == win::VK_F1 && !ExactlyCtrl())
            return;
        // Keys go to the innermost bar whatever window M.hwnd names; its WndProc passes key-down
        // messages to MenuKeyDown. They are not translated, so no character messages arise from
        // them.
        if (TOXMenuBar *top = FStack->Peek())
            top->Perform(M.message, M.wParam, M.lParam);
        return;
    }
    if (M.message >= win::WM_MOUSEFIRST && M.message <= win::WM_MOUSELAST) {
        TrackMouseMessage(M);
        return;
    }
    win::TranslateMessage(&M);
    win::DispatchMessageA(&M);
}

TOXMenuControl *TOXMenuBar::LiveControl(win::LPARAM Param) const
{
    // Compared by address only: a stale pointer is never dereferenced.
    const auto *c = reinterpret_cast<const vcl::TControl *>(Param);
    if (!FStack || !c)
        return nullptr;
    // A control passes only if a bar still on the stack lists it, so messages from popped bars or
    // destroyed controls are dropped.
    for (int i = 0; i < FStack->Count(); ++i)
        if (FStack->GetItem(i)->HasMenuControl(c))
            return const_cast<TOXMenuControl *>(static_cast<const TOXMenuControl *>(c));
    return nullptr;
}

bool TOXMenuBar::IdleStep()
{
    win::POINT p;
    win::GetCursorPos(&p);
    const vcl::TPoint cursor{p.x, p.y};
    vcl::TControl *c = vcl::FindDragTarget(cursor, true);
    // The mouse must really have moved. A popup that opens under a resting mouse therefore gets no
    // CM_MOUSEENTER, and a selection made by key is left alone.
    if (c != FMouseControl && (cursor.X != FLastCursorPos.X || cursor.Y != FLastCursorPos.Y)) {
        FLastCursorPos = cursor;
        vcl::TControl *capture = vcl::GetCaptureControl();
        // While another control holds the capture, the enter and leave messages are held back, but
        // FMouseControl still follows the mouse.
        if (FMouseControl && (!capture || capture == FMouseControl))
            FMouseControl->Perform(vcl::CM_MOUSELEAVE);
        SetMouseControl(c);
        if (FMouseControl && (!capture || capture == FMouseControl))
            FMouseControl->Perform(vcl::CM_MOUSEENTER);
    }
    if (!FMouseControl)
        vcl::Application->CancelHint();
    bool done = true;
    if (vcl::Application->OnIdle) {
        auto handler = vcl::Application->OnIdle;
        handler(vcl::Application, done);
    }
    if (done)
        for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
            vcl::TCustomForm *f = vcl::Screen->Forms(i);
            if (f->Visible() && f->Enabled() && f->HandleAllocated())
                f->UpdateActions();
        }
    // Runs calls that other threads have queued for the main thread. If there were any, the loop
    // looks again before it sleeps.
    if (vcl::IsMainThread() && vcl::CheckSynchronize(0))
        done = false;
    // Tracking is read again because an idle handler may have closed the menu; waiting then would
    // keep the loop from ending until another message came.
    if (done && Tracking)
        win::WaitMessage();
    return done;
}

void TOXMenuBar::TrackMouseMessage(win::MSG &M)
{
    const win::HWND under = win::WindowFromPoint(M.pt);
    // Searched from the innermost bar down. Only a message over a menu control on the window under
    // the mouse goes straight through; the rest is sorted out below.
    for (int i = FStack->Count() - 1; i >= 0; --i) {
        TOXMenuBar *bar = FStack->GetItem(i);
        if (!bar->HandleAllocated() || under != bar->Handle())
            continue;
        const vcl::TPoint cp = bar->ScreenToClient(vcl::TPoint{M.pt.x, M.pt.y});
        if (dynamic_cast<TOXMenuControl *>(bar->ControlAtPos(cp, true))) {
            win::DispatchMessageA(&M);
            return;
        }
    }
    switch (M.message) {
    case win::WM_MOUSEMOVE: {
        win::POINT p;
        win::GetCursorPos(&p);
        // Windows also sends WM_MOUSEMOVE when windows change under a resting mouse, hence the
        // comparison. Other moves outside the menu are swallowed.
        if ((p.x != FLastCursorPos.X || p.y != FLastCursorPos.Y) && IsSkinnedWindowFrame(under))
            win::DispatchMessageA(&M);
        return;
    }
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
    case win::WM_RBUTTONDOWN:
    case win::WM_RBUTTONDBLCLK:
    case win::WM_MBUTTONDOWN:
        // the click ends the menu, then reaches its target
        win::PostMessageA(M.hwnd, M.message, M.wParam, M.lParam);
        // The loop ends after this message, so the posted click is picked up by the outer loop
        // once EndTrack has run.
        Tracking = false;
        return;
    }
    // What remains, such as button-up and wheel messages, reaches its window while the menu stays
    // open.
    win::DispatchMessageA(&M);
}

void TOXMenuBar::PopUntil(TOXMenuBar *Bar)
{
    // With root, A, B and C open, PopUntil(A) pops C and then B. The root is never popped, and a
    // bar that is not on the stack closes everything above the root.
    while (FStack->Count() > 1 && FStack->Peek() != Bar)
        FStack->Pop();
}

void TOXMenuBar::ActivateControl(TOXMenuControl *C)
{
    TOXMenuBar *bar = C->Bar();
    if (bar == this)
        SetPendingItem(nullptr);
    TOXMenuControlObject *obj = C->MenuObject();
    if (!obj)
        return;
    if (obj->HasSubItems()) {
        // An item still waiting for its delay loses to this one: deeper bars close down to its
        // bar, and clearing it stops the timer from opening a second popup.
        if (FPendingItem) {
            PopUntil(FPendingItem->Bar());
            SetPendingItem(nullptr);
        }
        // A sub-menu opens from the bar of its item: deeper bars close first.
        if (FStack->Contains(bar))
            PopUntil(bar);
        ProcessPaintMessages();
        OpenSubMenu(FStack->Peek(), C);
        AnimateNextOpen = false;
        ChosenObject = nullptr;
        return;
    }
    // Only remembered here. Execute clicks it after the loop has ended and the bars are closed.
    ChosenObject = obj;
    if (IsDesigning(this))
        return;
    win::BOOL fade = win::FALSE;
    win::SystemParametersInfoA(win::SPI_GETSELECTIONFADE, 0, &fade, 0);
    // With root, A, B and C open, this hides A and B at once and leaves C, the innermost bar, to
    // be closed by the calls below.
    if (fade && FStack->Count() > 1)
        for (int i = 1; i < FStack->Count() - 1; ++i)
            FStack->GetItem(i)->Hide();
    CloseBarsAboveRoot();
    CloseSubMenus();
}

void TOXMenuBar::ClickControl(TOXMenuControl *C)
{
    InClick = true;
    try {
        ActivateControl(C);
        // No chosen object normally means that a sub-menu has opened; its first enabled item that
        // is not a line is selected, so the keys have a starting point.
        if (!ChosenObject && FStack)
            if (TOXMenuBar *top = FStack->Peek())
                for (int i = 0; i < top->GetMenuControlCount(); ++i) {
                    TOXMenuControl *c = top->GetMenuControl(i);
                    if (c->MenuObject() && !c->MenuObject()->IsLine() && c->ObjectEnabled()) {
                        c->SetSelected(true);
                        break;
                    }
                }
    } catch (...) {
        InClick = false;
        throw;
    }
    InClick = false;
}

void TOXMenuBar::DelayTimerFired(vcl::TObject *)
{
    // The timer acts once for each pending item; SetPendingItem starts it again.
    FDelayTimer->SetEnabled(false);
    TOXMenuItem *item = FPendingItem;
    if (!item || item->SubMenu() || !FStack || !FStack->Contains(item->Bar()))
        return;
    // Deeper bars close even if the mouse has since left the item; only the opening below depends
    // on where the mouse is.
    PopUntil(item->Bar());
    win::POINT p;
    win::GetCursorPos(&p);
    const vcl::TRect r = ScreenRect(item);
    // Right and bottom are exclusive, so adjoining items never both contain the same point.
    if (p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom)
        OpenSubMenu(FStack->Peek(), item);
}

TOXPopupMenuBar *TOXMenuBar::OpenSubMenu(TOXMenuBar *From, TOXMenuControl *C)
{
    // Refuses when tracking has ended, when C has nothing to open, or when the innermost bar was
    // already opened by C, which would stack the same sub-menu twice.
    if (!Tracking || !From || !C || !FStack || FStack->Count() == 0 || FStack->Peek()->Opener == C ||
        !C->MenuObject() || !C->MenuObject()->HasSubItems())
        return nullptr;
    SetPendingItem(nullptr);
    auto *p = new TOXPopupMenuBar(this);
    // Pushed before it is opened, so if a later step throws, EndTrack finds the popup on the stack
    // and releases it.
    FStack->Push(p);
    p->RootBar = RootBar;
    C->SetSubMenu(p);
    p->SetFont(Font());
    p->Tracking = true;
    p->OwnerForm = OwnerForm;
    p->ParentBar = From;
    From->SubMenuBar = p;
    p->AnimationStyle = From->AnimationStyle;
    p->Opener = C;
    // Uses the root's parent window, then its ParentWindow, then the owner form's or application's
    // window.
    win::HWND owner = Parent() ? Parent()->Handle() : ParentWindow;
    p->ParentWindow = owner ? owner : GetOwnerWindowHandle(this);
    p->OpenAt(C->MenuObject()->Items(), false, 0, vcl::TPoint{0, 0});
    return p;
}

void TOXMenuBar::CloseSubMenus()
{
    // One call removes at most one popup. On a popup the root keeps tracking, so Escape steps back
    // one level. On the root it clears the root's Tracking, which ends the loop, and EndTrack
    // closes whatever is still open.
    TOXMenuBar *root = IsMenuBarListed(RootBar) ? RootBar : nullptr;
    if (root) {
        root->SetPendingItem(nullptr);
        root->SetMouseControl(nullptr);
        if (root->FDelayTimer)
            root->FDelayTimer->SetEnabled(false);
    }
    if (ParentBar && IsMenuBarListed(ParentBar))
        ParentBar->AnimateNextOpen = false;
    Tracking = false;
    if (!root || !root->FStack)
        return;
    if (root->FStack->Peek() == root) {
        // With only the root left, its selection is cleared unless the mouse is over the selected
        // control.
        if (TOXMenuControl *sel = SelectedControl(); sel && !sel->MouseInControl())
            sel->SetSelected(false);
    } else {
        root->FStack->Pop();
    }
}

// ---------------------------------------------------------------- keys

void TOXMenuBar::MenuKeyDown(win::WORD Key)
{
    TOXMenuBar *root = IsMenuBarListed(RootBar) ? RootBar : nullptr;
    if (root && root->FStack && win::GetKeyState(win::VK_CONTROL) >= 0) {
        int ch = -1;
        // Virtual key codes of digits and letters equal their upper-case ASCII codes. Numpad keys
        // are shifted down to match: numpad 5 is 0x65, and 0x65 - 0x30 = 0x35, which is '5'.
        if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z'))
            ch = Key;
        else if (Key >= win::VK_NUMPAD0 && Key <= win::VK_NUMPAD0 + 9)
            ch = Key - 0x30;
        if (ch >= 0) {
            if (TOXMenuBar *top = root->FStack->Peek())
                for (int i = 0; i < top->GetMenuControlCount(); ++i) {
                    TOXMenuControl *c = top->GetMenuControl(i);
                    TOXMenuControlObject *obj = c->MenuObject();
                    if (obj && obj->GetEnabled() && obj->GetVisible() && top->HandleAllocated() &&
                        win::IsWindowVisible(top->Handle()) && vcl::IsAccel(static_cast<win::WORD>(ch), c->Caption())) {
                        // The first match wins, and the search stops at once because the click may
                        // change the controls.
                        c->Click();
                        break;
                    }
                }
            // A letter or digit that matches no caption is swallowed as well.
            return;
        }
    }
    switch (Key) {
    case win::VK_RETURN:
        if (TOXMenuControl *sel = SelectedControl())
            sel->Click();
        break;
    case win::VK_ESCAPE:
        CloseSubMenus();
        break;
    case win::VK_UP:
        MoveSelection(false);
        break;
    case win::VK_DOWN:
        MoveSelection(true);
        break;
    }
}

void TOXMenuBar::MoveSelection(bool Forward)
{
    const int n = GetMenuControlCount();
    if (n == 0)
        return;
    TOXMenuControl *sel = SelectedControl();
    int idx = -1;
    if (sel)
        idx = static_cast<int>(std::find(FMenuControls.begin(), FMenuControls.end(), sel) - FMenuControls.begin());
    else
        idx = Forward ? -1 : n;
    // Without a selection the start lies just outside the list: with n = 4, going forward steps
    // from -1 to 0 and going back steps from 4 to 3. The modulo wraps at both ends.
    TOXMenuControl *found = nullptr;
    // At most n + 1 steps, enough to try each control and return to the start, so a bar with
    // nothing selectable ends with found still null.
    for (int tries = 0; tries <= n && !found; ++tries) {
        idx = Forward ? (idx + 1) % n : (idx - 1 + n) % n;
        TOXMenuControl *c = FMenuControls[static_cast<size_t>(idx)];
        if (c->MenuObject() && !c->MenuObject()->IsLine() && c->Enabled() && c->ObjectEnabled() && c->Visible())
            found = c;
    }
    if (!found)
        return;
    TOXMenuBar *root = IsMenuBarListed(RootBar) ? RootBar : nullptr;
    if (!root || !root->FStack || root->FStack->Peek() == this) {
        found->SetSelected(true);
        return;
    }
    // A deeper bar is open. It is only marked here, and TrackLoop closes it once this message is
    // done.
    root->FStack->Peek()->Tracking = false;
    root->SetPendingItem(nullptr);
    if (dynamic_cast<TOXMenuItem *>(found))
        found->SetSelected(true);
}

void TOXMenuBar::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case CM_OXMENUACTIVATE:
    case CM_OXMENUCLICK:
        if (!Tracking) {
            // The message arrived outside the loop. It is posted again and the loop started, so
            // that HandleLoopMessage receives it when the stack exists and LiveControl can accept
            // it.
            if (HasMenuControl(reinterpret_cast<const vcl::TControl *>(M.LParam))) {
                win::PostMessageA(Handle(), M.Msg, 0, M.LParam);
                Execute();
            }
            return;
        }
        break;
    case win::WM_SYSKEYDOWN: {
        vcl::TCustomControl::WndProc(M);
        const auto key = static_cast<win::WORD>(M.WParam);
        TOXMenuBar *root = RootBar;
        if (Tracking)
            MenuKeyDown(key);
        // Alt closes from the root and so ends the whole menu, not just this bar. The saved
        // pointer is checked because MenuKeyDown ran in between.
        if (key == win::VK_MENU && IsMenuBarListed(root))
            root->CloseSubMenus();
        return;
    }
    case win::WM_KEYDOWN:
        vcl::TCustomControl::WndProc(M);
        if (Tracking)
            MenuKeyDown(static_cast<win::WORD>(M.WParam));
        return;
    case win::WM_ERASEBKGND:
        if (!IsDesigning(this)) {
            // A nonzero result tells Windows that the background is done, which avoids flicker
            // before painting. At design time the default erase is kept.
            M.Result = 1;
            return;
        }
        break;
    }
    vcl::TCustomControl::WndProc(M);
}

} // namespace ox
