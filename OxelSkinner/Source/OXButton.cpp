/*
 * Implements push, check and radio buttons painted from skin frames. Mouse, enable and action
 * changes all end in two values: FDown, the lasting latch, and FState, the look that Paint turns
 * into a frame number. FPressing spans the time from mouse press to release and keeps a leave from
 * ending the press early. The latch class handles mouse, grouping and action links; the button
 * class adds painting, keyboard, and default and cancel handling. Clicks from mouse, keys and
 * accelerators meet in Click, which sets the form's modal result first.
 */
#include "OXButton.h"

#include "OXSkinMgr.h"
#include "OXUtils.h"
#include "vcl/Forms.h"

namespace ox {

using namespace vcl;

namespace {

// The action's radio group, for class libraries whose actions have one.
template <class A> bool ActionGroupIndex(const A *Action, int &Value)
{
    // The choice is made at compile time: a callable GroupIndex, then a data member, else false
    // with Value left untouched.
    if constexpr (requires { Action->GroupIndex(); }) {
        Value = Action->GroupIndex();
        return true;
    } else if constexpr (requires { Action->GroupIndex + 0; }) {
        Value = Action->GroupIndex;
        return true;
    } else {
        (void)Action;
        (void)Value;
        return false;
    }
}

bool PointInClient(TControl *Control, int X, int Y)
{
    // The right and bottom edges are outside: at width 75, X counts as inside from 0 to 74.
    return X >= 0 && X < Control->ClientWidth() && Y >= 0 && Y < Control->ClientHeight();
}

} // namespace

void DrawButtonCaption(TCanvas *Canvas, const std::string &Caption, int Width, int Height, bool Shifted, bool Engraved,
                       win::UINT BiDiFlags)
{
    // The caption is measured first and its box then centred. A 41 by 13 text on a 75 by 23 button
    // gives dx 18 and dy 6 when shifted, and 17 and 5 otherwise, so a pressed caption moves one
    // pixel right and down.
    win::RECT r{0, 0, Width, 0};
    if (Caption.empty())
        r = win::RECT{0, 0, 0, 0};
    else
        win::DrawTextA(Canvas->Handle(), Caption.c_str(), -1, &r, win::DT_CALCRECT | BiDiFlags);
    const int tw = r.right - r.left, th = r.bottom - r.top;
    int dx = (Width - tw) / 2 + 1, dy = (Height - th) / 2 + 1;
    if (!Shifted) {
        --dx;
        --dy;
    }
    r = win::RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    Canvas->Brush()->SetStyle(bsClear);
    const win::UINT flags = BiDiFlags | win::DT_CENTER | win::DT_VCENTER;
    // A light copy one pixel lower right, then the shadow-coloured text over it, gives the
    // engraved look. This replaces the caller's font colour, so a disabled button does not show
    // the skin's text colour.
    if (Engraved) {
        win::RECT lit{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        Canvas->Font()->SetColor(clBtnHighlight);
        win::DrawTextA(Canvas->Handle(), Caption.c_str(), -1, &lit, flags);
        Canvas->Font()->SetColor(clBtnShadow);
    }
    win::DrawTextA(Canvas->Handle(), Caption.c_str(), -1, &r, flags);
}

// ---------------------------------------------------------------- TOXCustomLatchButton

TOXCustomLatchButton::TOXCustomLatchButton(TComponent *AOwner) : TCustomControl(AOwner) {}

void TOXCustomLatchButton::SetDown(bool Value)
{
    // FDown must be set before the peers are visited. Each released peer runs SetDown(false)
    // itself, looks for another button that is down, finds this one and so stays up.
    FDown = Value;
    FState = Value ? bstDown : bstNormal;
    if (FStyle == bsRadio && Owner()) {
        TComponent *owner = Owner();
        bool otherDown = false;
        for (int i = 0; i < owner->ComponentCount(); ++i) {
            TComponent *c = owner->Components(i);
            if (c == this || !IsGroupPeer(c))
                continue;
            auto *peer = static_cast<TOXCustomLatchButton *>(c);
            if (Value) {
                if (peer->FDown)
                    peer->SetDown(false);
            } else if (peer->FDown) {
                otherDown = true;
            }
        }
        // A radio group keeps one button down: releasing the last one puts it straight back.
        if (!Value && !otherDown) {
            FDown = true;
            FState = bstDown;
        }
    }
    // Being disabled changes only the look; FDown keeps the latch for when the button is enabled
    // again.
    if (!Enabled())
        FState = bstDisabled;
    Invalidate();
}

void TOXCustomLatchButton::MouseEnter()
{
    // While some window of the thread holds the mouse capture, as during a drag or a press
    // elsewhere, the button does not turn hot.
    if (HasState(csDesigning) || FMouseInControl || !Enabled() || win::GetCapture())
        return;
    FMouseInControl = true;
    if (!LatchedDown())
        FState = bstHot;
    Invalidate();
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TOXCustomLatchButton::MouseLeave()
{
    // A leave during a press is ignored; MouseUp then sets FMouseInControl from the release point.
    if (HasState(csDesigning) || !FMouseInControl || !Enabled() || FPressing)
        return;
    FMouseInControl = false;
    FState = LatchedDown() ? bstDown : bstNormal;
    Invalidate();
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TOXCustomLatchButton::EnabledChanged()
{
    if (Enabled()) {
        FState = LatchedDown() ? bstDown : bstNormal;
        // MouseLeave does nothing on a disabled button, so FMouseInControl may be out of date by
        // now. The cursor's real position decides which of the two runs, and their own guards drop
        // a call that changes nothing.
        TPoint p;
        GetCursorPoint(p);
        if (FindDragTarget(p, true) == this)
            MouseEnter();
        else
            MouseLeave();
    } else {
        FState = bstDisabled;
    }
    Invalidate();
}

void TOXCustomLatchButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft || !Enabled())
        return;
    if (FocusOnPress() && !HasState(csDesigning) && CanFocus() && TabStop)
        SetFocus();
    if (!FDown) {
        FState = bstDown;
        Invalidate();
    }
    FPressing = true;
}

void TOXCustomLatchButton::MouseMove(TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseMove(Shift, X, Y);
    if (HasState(csDesigning))
        return;
    const bool inside = PointInClient(this, X, Y);
    uint8_t state = FState;
    // Dragging off a pressed button shows it released, and dragging back shows it down again,
    // unless it is latched. Nothing is decided before the release.
    if (FPressing)
        state = inside || LatchedDown() ? bstDown : bstNormal;
    else if (FStyle == bsCommand)
        state = inside ? bstHot : bstNormal;
    if (state != FState) {
        FState = state;
        Invalidate();
    }
}

void TOXCustomLatchButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (!FPressing)
        return;
    const bool inside = PointInClient(this, X, Y);
    // The press ends and the latch changes before Click runs, so a click handler already sees the
    // new Down value. A release outside neither latches nor clicks, while a radio button that is
    // already down still clicks.
    FPressing = false;
    FMouseInControl = inside;
    switch (FStyle) {
    case bsCommand:
        FState = Enabled() ? bstNormal : bstDisabled;
        Invalidate();
        break;
    case bsCheck:
        if (inside)
            SetDown(!FDown);
        break;
    case bsRadio:
        if (inside && !FDown)
            SetDown(true);
        break;
    }
    if (inside)
        Click();
}

bool TOXCustomLatchButton::AccelClick(TMessage &Message)
{
    // The parent must be showing too, so an accelerator does not reach a button on a hidden page.
    if (IsAccel(static_cast<win::WORD>(Message.WParam), Caption()) && Enabled() && Visible() && Parent() &&
        Parent()->Showing()) {
        Click();
        Message.Result = 1;
        return true;
    }
    return false;
}

std::unique_ptr<TControlActionLink> TOXCustomLatchButton::CreateActionLink()
{
    return std::make_unique<TOXCustomButtonActionLink>(this);
}

void TOXCustomLatchButton::ActionChange(TObject *Sender, bool CheckDefaults)
{
    // Whether the button still follows its action is judged before anything is changed, against
    // the values remembered last time. Without a link of this type, both properties follow the
    // action.
    auto *link = dynamic_cast<TOXCustomButtonActionLink *>(ActionLink());
    const bool checkedLinked = !link || link->IsCheckedLinked();
    const bool groupLinked = !link || link->IsGroupIndexLinked();
    TCustomControl::ActionChange(Sender, CheckDefaults);
    if (auto *a = dynamic_cast<TCustomAction *>(Sender)) {
        int group = 0;
        // The group comes before the checked state because SetDown finds the peers to release by
        // group index.
        if (groupLinked && ActionGroupIndex(a, group))
            FGroupIndex = group;
        if (checkedLinked && a->Checked() != FDown)
            SetDown(a->Checked());
    }
    if (link)
        link->Remember(dynamic_cast<TBasicAction *>(Sender));
}

void TOXCustomLatchButton::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case CM_MOUSEENTER:
        TCustomControl::WndProc(Message);
        MouseEnter();
        return;
    case CM_MOUSELEAVE:
        TCustomControl::WndProc(Message);
        MouseLeave();
        return;
    case CM_ENABLEDCHANGED:
        TCustomControl::WndProc(Message);
        EnabledChanged();
        return;
    case CM_TEXTCHANGED:
        Invalidate();
        break;
    default:
        break;
    }
    TCustomControl::WndProc(Message);
}

// ---------------------------------------------------------------- TOXCustomButtonActionLink

bool TOXCustomButtonActionLink::IsCheckedLinked() const
{
    // The button follows its action until its own value departs from the remembered one. If the
    // action was last unchecked and the user has pressed the button down, true differs from false
    // and the action's next change leaves Down alone.
    return !FKnown || Button()->Down() == FChecked;
}

bool TOXCustomButtonActionLink::IsGroupIndexLinked() const
{
    return !FKnown || Button()->GroupIndex() == FGroupIndex;
}

void TOXCustomButtonActionLink::Remember(TBasicAction *Action)
{
    auto *a = dynamic_cast<TCustomAction *>(Action);
    if (!a)
        return;
    FKnown = true;
    FChecked = a->Checked();
    int group = 0;
    // For an action without a group, the button's own index is remembered, so the comparison holds
    // until that index changes.
    FGroupIndex = ActionGroupIndex(a, group) ? group : Button()->GroupIndex();
}

// ---------------------------------------------------------------- TOXCustomButton

TOXCustomButton::TOXCustomButton(TComponent *AOwner) : TOXCustomLatchButton(AOwner)
{
    // Capturing the mouse brings the release here even when it happens outside. csClickEvents is
    // left out, so the VCL raises no click of its own beside the one from MouseUp.
    ControlStyle = csCaptureMouse | csSetCaption;
    SetBounds(Left(), Top(), 75, 23);
    TabStop = true;
    DoubleBuffered = true;
    FNamePathStr = JoinNamePath({"System", "Button"});
}

void TOXCustomButton::SetNamePathStr(const std::string &Value)
{
    if (Value == FNamePathStr)
        return;
    FNamePathStr = Value;
    Invalidate();
}

void TOXCustomButton::SetDefault(bool Value)
{
    if (Value == FDefault)
        return;
    FDefault = Value;
    Invalidate();
}

bool TOXCustomButton::IsGroupPeer(TComponent *Other) const
{
    // The cast also filters the owner's other components, which SetDown relies on when it casts a
    // peer without checking.
    auto *b = dynamic_cast<TOXCustomButton *>(Other);
    return b && b->FGroupIndex == FGroupIndex;
}

void TOXCustomButton::CreateWnd()
{
    TOXCustomLatchButton::CreateWnd();
    FActive = FDefault;
}

void TOXCustomButton::Click()
{
    // Set before the inherited Click, so that an OnClick handler can still change the form's modal
    // result, for instance to keep a dialog open.
    if (TCustomForm *form = GetParentForm(this))
        form->ModalResult = FModalResult;
    TOXCustomLatchButton::Click();
}

void TOXCustomButton::Paint()
{
    TCanvas *c = Canvas();
    c->Font()->Assign(Font());
    TSkinParser *p = GetSkinMgr()->Parser();
    const TNamePath key = SplitNamePath(FNamePathStr);
    auto at = [&](const char *Name) { return ConcatNamePaths(key, SplitNamePath(Name)); };
    const TColor textColor = p->GetColor(at("TextColor"), 0);
    TSliceRule rule;
    rule.Kind = skHV;
    rule.Sizes = {p->GetInteger(at("SliceRule.HoriHeadSize"), 0), p->GetInteger(at("SliceRule.HoriTailSize"), 0),
                  p->GetInteger(at("SliceRule.VertHeadSize"), 0), p->GetInteger(at("SliceRule.VertTailSize"), 0)};
    const TSkinImageElement e = p->GetImageElement(at("ImageList.Frames"));
    const int w = Width(), h = Height();
    if (IsGraphicEmpty(e.Graphic) || !Visible()) {
        DrawDesignFrame(this);
        c->Font()->SetColor(clBlack);
    } else {
        int frame = 1;
        switch (FState) {
        case bstHot:
            frame = 2;
            break;
        case bstDown:
            frame = 3;
            break;
        case bstDisabled:
            frame = 4;
            break;
        default:
            // Focus outranks the default mark, and both show only in the normal state.
            frame = Focused() ? 6 : FDefault ? 5 : 1;
            break;
        }
        // The image holds six frames of equal width side by side. In one 450 wide, each is 75 and
        // the down frame, number 3, starts 150 right of the left bound.
        const int fw = e.Bounds.Width() / 6;
        const int fx = (frame - 1) * fw + e.Bounds.Left;
        const TRect src(fx, e.Bounds.Top, fx + fw, e.Bounds.Top + e.Bounds.Height());
        const TRect dest(0, 0, w, h);
        if (e.Kind == ikPNG) {
            DrawParentBackground(this, c->Handle());
            DrawSlicedGraphic(c, dest, e.Graphic, src, rule);
        } else if (e.Kind == ikBitmap && e.HasTransColor) {
            // The frame is stretched on a bitmap of its own so that the transparent colour can be
            // masked out before it goes over the parent's background.
            TBitmap tmp;
            tmp.SetSize(w, h);
            DrawSlicedGraphic(tmp.Canvas(), dest, e.Graphic, src, rule);
            MakeBitmapTransparent(&tmp, e.TransColor);
            DrawParentBackground(this, c->Handle());
            c->Draw(0, 0, &tmp);
        } else if (e.Kind == ikBitmap) {
            DrawSlicedGraphic(c, dest, e.Graphic, src, rule);
        }
        c->Font()->SetColor(textColor);
    }
    DrawButtonCaption(c, Caption(), w, h, FState == bstDown, FState == bstDisabled);
    if (OnPaint)
        OnPaint(this);
}

void TOXCustomButton::KeyUp(win::WORD &Key, TShiftState Shift)
{
    TOXCustomLatchButton::KeyUp(Key, Shift);
    // Acting on the key's release gives one click however long Space is held, as auto-repeat sends
    // only key-downs.
    if (Key == win::VK_SPACE && Enabled() && Focused()) {
        if (FStyle != bsCommand)
            SetDown(true);
        Click();
    }
}

void TOXCustomButton::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case CM_FOCUSCHANGED: {
        auto *focused = reinterpret_cast<TWinControl *>(Message.LParam);
        // Enter belongs to the focused button if it is of this class, otherwise to the default
        // button. With focus on a Cancel button, Enter clicks Cancel; with focus in an edit field,
        // it clicks the default.
        if (focused && dynamic_cast<TOXCustomButton *>(static_cast<TControl *>(focused)))
            FActive = focused == this;
        else
            FActive = FDefault;
        break;
    }
    case CM_DIALOGKEY:
        // Enter or Escape counts only without Shift, Ctrl or Alt; other combinations go on to the
        // base.
        if (((Message.WParam == win::VK_RETURN && FActive) || (Message.WParam == win::VK_ESCAPE && FCancel)) &&
            KeyDataToShiftState(Message.LParam) == 0 && CanFocus() && Enabled() && Visible()) {
            Click();
            Message.Result = 1;
            return;
        }
        break;
    case CM_DIALOGCHAR:
        if (AccelClick(Message))
            return;
        break;
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
    case CM_OXWINDOWACTIVATE:
    case CM_OXWINDOWDEACTIVATE:
        // The focused frame depends on Focused(). Invalidate only queues the repaint, so asking
        // before the base handles the message is early enough.
        Invalidate();
        break;
    default:
        break;
    }
    TOXCustomLatchButton::WndProc(Message);
}

} // namespace ox
