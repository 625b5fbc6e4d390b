/*
 * Implements buttons, check boxes and radio buttons over the platform's "Button" window class,
 * static text over "Static", and a group box and label that draw themselves. For the window-based
 * ones, CreateParams turns fields into style bits and CreateWnd then sends state the styles cannot
 * carry, such as font and check mark. Setters store the new value first, then either message the
 * window, rebuild it, or repaint. User actions come back through WndProc as reflected
 * notifications or dialog keys and lead to Click, a state change or a focus move. DrawControlText
 * is the shared text routine of the group box and label.
 */
#include "vcl/StdCtrls.h"

#include "vcl/Forms.h"

using namespace win;

namespace vcl {

void DrawControlText(TCanvas *Canvas, const std::string &Text, TRect &R, UINT Flags, bool Enabled)
{
    HDC dc = Canvas->Handle();
    if (!dc)
        return;
    // Works on a copy, so R changes only on the path below that writes it back. The embossing
    // offsets never reach the caller.
    RECT r = R;
    // Measuring takes the plain path even when disabled, because the embossed path returns no
    // rectangle. A disabled text therefore measures the same as an enabled one.
    if (Enabled || (Flags & DT_CALCRECT)) {
        DrawTextA(dc, Text.c_str(), static_cast<int>(Text.size()), &r, Flags);
        R = TRect(r);
        return;
    }
    COLORREF keep = dc->State().TextColor;
    // The highlight copy goes one pixel right and down, then the shadow copy is drawn over it at
    // the true position. A text at (8, 0) is drawn first at (9, 1), then at (8, 0).
    OffsetRect(&r, 1, 1);
    SetTextColor(dc, ColorToRGB(clBtnHighlight));
    DrawTextA(dc, Text.c_str(), static_cast<int>(Text.size()), &r, Flags);
    OffsetRect(&r, -1, -1);
    SetTextColor(dc, ColorToRGB(clBtnShadow));
    DrawTextA(dc, Text.c_str(), static_cast<int>(Text.size()), &r, Flags);
    SetTextColor(dc, keep);
}

// ---------------------------------------------------------------- TButtonControl

TButtonControl::TButtonControl(TComponent *AOwner) : TWinControl(AOwner)
{
    // clicks come from the window (BN_CLICKED), not from the mouse handling
    ControlStyle = csSetCaption | csDoubleClicks;
    TabStop = true;
}

void TButtonControl::SetWordWrap(bool Value)
{
    // Wrapping is a window style set in CreateParams, so an existing window must be rebuilt to
    // pick it up. The field has to change before RecreateWnd, which reads it again.
    if (FWordWrap != Value) {
        FWordWrap = Value;
        RecreateWnd();
    }
}

void TButtonControl::CreateParams(TCreateParams &P)
{
    TWinControl::CreateParams(P);
    // The class must be registered before CreateSubClass refers to it by name.
    RegisterButtonClass();
    CreateSubClass(P, "Button");
    if (FWordWrap)
        P.Style |= BS_MULTILINE;
}

void TButtonControl::CreateWnd()
{
    TWinControl::CreateWnd();
    SendFont();
}

void TButtonControl::SendFont()
{
    if (!HandleAllocated())
        return;
    // WPARAM carries the address of a LOGFONTA rather than a font handle. The structure is a
    // local, so the pointer is valid only while this synchronous send runs.
    LOGFONTA lf = Font()->LogFont();
    SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(&lf), TRUE);
}

void TButtonControl::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case WM_PAINT:
    case WM_ERASEBKGND:
        // the window class paints itself
        if (FHandle) {
            DefaultHandler(M);
            return;
        }
        break;
    case CN_CTLCOLORBTN:
    case CN_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(M.WParam);
        SetTextColor(dc, ColorToRGB(Font()->Color()));
        SetBkColor(dc, ColorToRGB(Color()));
        // A nonzero result tells the sender that the colours were set here. The case returns
        // without the inherited handling.
        M.Result = 1;
        return;
    }
    case CM_FONTCHANGED:
        TWinControl::WndProc(M);
        SendFont();
        return;
    }
    TWinControl::WndProc(M);
}

// ---------------------------------------------------------------- TButton

TButton::TButton(TComponent *AOwner) : TButtonControl(AOwner)
{
    FWidth = 75;
    FHeight = 25;
}

void TButton::CreateParams(TCreateParams &P)
{
    TButtonControl::CreateParams(P);
    P.Style |= FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::CreateWnd()
{
    TButtonControl::CreateWnd();
    // CreateParams has just chosen the window's style from FDefault, so FActive starts from the
    // same value. The next focus change works it out again.
    FActive = FDefault;
}

void TButton::SetButtonStyle(bool ADefault)
{
    if (!HandleAllocated())
        return;
    DWORD style = ADefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    // Compares only the type bits, so other styles such as BS_MULTILINE do not matter, and a
    // button already in the right style is not redrawn for nothing.
    if ((static_cast<DWORD>(GetWindowLongPtrA(FHandle, GWL_STYLE)) & BS_TYPEMASK) != style)
        SendMessageA(FHandle, BM_SETSTYLE, style, TRUE);
}

void TButton::SetDefault(bool Value)
{
    FDefault = Value;
    // Replays the focus notification with the unchanged active control, since FActive is worked
    // out from that message and not from this setter. Without a window nothing is sent, and
    // CreateWnd later takes FDefault.
    if (HandleAllocated())
        if (TCustomForm *form = GetParentForm(this))
            form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
}

void TButton::Click()
{
    if (TCustomForm *form = GetParentForm(this))
        form->ModalResult = ModalResult;
    TButtonControl::Click();
}

void TButton::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case CM_FOCUSCHANGED: {
        auto *sender = reinterpret_cast<TWinControl *>(M.LParam);
        // LParam must hold a TWinControl pointer or null. If another button takes the focus, the
        // default button stops being active; if an edit field or nothing has it, FActive falls
        // back to FDefault. So at most the focused button answers Return while a button has the
        // focus.
        if (sender && dynamic_cast<TButton *>(static_cast<TControl *>(sender)))
            FActive = sender == this;
        else
            FActive = FDefault;
        SetButtonStyle(FActive);
        TButtonControl::WndProc(M);
        return;
    }
    case CM_DIALOGKEY:
        // Return follows FActive, not FDefault, and Escape follows Cancel. A held shift key, or a
        // button that cannot take the focus, leaves the key to the inherited handling.
        if (((M.WParam == VK_RETURN && FActive) || (M.WParam == VK_ESCAPE && Cancel)) &&
            KeyDataToShiftState(M.LParam) == 0 && CanFocus()) {
            Click();
            M.Result = 1;
            return;
        }
        break;
    case CM_DIALOGCHAR:
        if (IsAccel(static_cast<WORD>(M.WParam), Caption()) && CanFocus()) {
            Click();
            M.Result = 1;
            return;
        }
        break;
    case CN_COMMAND:
        if (HIWORD(M.WParam) == BN_CLICKED)
            Click();
        return;
    }
    TButtonControl::WndProc(M);
}

// ---------------------------------------------------------------- TCustomCheckBox

TCustomCheckBox::TCustomCheckBox(TComponent *AOwner) : TButtonControl(AOwner)
{
    FWidth = 97;
    FHeight = 17;
}

void TCustomCheckBox::CreateParams(TCreateParams &P)
{
    TButtonControl::CreateParams(P);
    // BS_3STATE does not change its own check mark on a click. The mark moves only when SetState
    // sends BM_SETCHECK, which keeps FState and the window in step.
    P.Style |= BS_3STATE;
    if (FAlignment == taLeftJustify)
        P.Style |= BS_LEFTTEXT;
}

void TCustomCheckBox::CreateWnd()
{
    TButtonControl::CreateWnd();
    // A new window starts unchecked, so the state is sent again after each creation, including a
    // rebuild by SetAlignment. The enum values 0, 1 and 2 match BST_UNCHECKED, BST_CHECKED and
    // BST_INDETERMINATE.
    SendMessageA(FHandle, BM_SETCHECK, static_cast<WPARAM>(FState), 0);
}

void TCustomCheckBox::SetAlignment(TLeftRight Value)
{
    if (FAlignment != Value) {
        FAlignment = Value;
        RecreateWnd();
    }
}

void TCustomCheckBox::SetState(TCheckBoxState Value)
{
    if (FState == Value)
        return;
    FState = Value;
    if (HandleAllocated())
        SendMessageA(FHandle, BM_SETCHECK, static_cast<WPARAM>(FState), 0);
    // Click follows every real change of state, whether made by the user or by code, unless
    // ClicksDisabled is set. FState is already new by then, so a click handler reads the new
    // state.
    if (!ClicksDisabled)
        Click();
}

void TCustomCheckBox::SetChecked(bool Value)
{
    SetState(Value ? cbChecked : cbUnchecked);
}

void TCustomCheckBox::Toggle()
{
    switch (FState) {
    case cbUnchecked:
        // With AllowGrayed the cycle is unchecked, grayed, checked, unchecked; without it, grayed
        // is left for checked but never entered from here.
        SetState(AllowGrayed ? cbGrayed : cbChecked);
        break;
    case cbChecked:
        SetState(cbUnchecked);
        break;
    case cbGrayed:
        SetState(cbChecked);
        break;
    }
}

void TCustomCheckBox::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case CN_COMMAND:
        if (HIWORD(M.WParam) == BN_CLICKED)
            Toggle();
        return;
    case CM_DIALOGCHAR:
        if (IsAccel(static_cast<WORD>(M.WParam), Caption()) && CanFocus()) {
            SetFocus();
            // SetFocus may not succeed, for instance if the focus is moved elsewhere during the
            // change. The box toggles only when it really has the focus, but the key counts as
            // handled either way.
            if (Focused())
                Toggle();
            M.Result = 1;
            return;
        }
        break;
    }
    TButtonControl::WndProc(M);
}

// ---------------------------------------------------------------- TRadioButton

TRadioButton::TRadioButton(TComponent *AOwner) : TButtonControl(AOwner)
{
    FWidth = 113;
    FHeight = 17;
}

void TRadioButton::CreateParams(TCreateParams &P)
{
    TButtonControl::CreateParams(P);
    P.Style |= BS_RADIOBUTTON;
    if (FAlignment == taLeftJustify)
        P.Style |= BS_LEFTTEXT;
}

void TRadioButton::CreateWnd()
{
    TButtonControl::CreateWnd();
    SendMessageA(FHandle, BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetAlignment(TLeftRight Value)
{
    if (FAlignment != Value) {
        FAlignment = Value;
        RecreateWnd();
    }
}

void TRadioButton::SetChecked(bool Value)
{
    // Ends the recursion below: a sibling that is already unchecked does nothing, and one being
    // unchecked returns before it reaches the loop.
    if (FChecked == Value)
        return;
    FChecked = Value;
    // Only the checked button of a group stays a tab stop, so Tab enters the group at the current
    // choice.
    TabStop = Value;
    if (HandleAllocated())
        SendMessageA(FHandle, BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
    if (!Value)
        return;
    // Siblings are unchecked before Click runs, so a click handler sees just one checked button
    // among them. Only direct children of the same parent count, so buttons in separate group
    // boxes form separate groups. The unchecked siblings raise no Click.
    if (TWinControl *p = Parent())
        for (int i = 0; i < p->ControlCount(); ++i)
            if (auto *r = dynamic_cast<TRadioButton *>(p->Controls(i)); r && r != this)
                r->SetChecked(false);
    if (!ClicksDisabled)
        Click();
}

void TRadioButton::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case CN_COMMAND:
        switch (HIWORD(M.WParam)) {
        case BN_CLICKED:
            SetChecked(true);
            break;
        case BN_DOUBLECLICKED:
            DblClick();
            break;
        }
        return;
    case CM_DIALOGCHAR:
        if (IsAccel(static_cast<WORD>(M.WParam), Caption()) && CanFocus()) {
            SetFocus();
            M.Result = 1;
            return;
        }
        break;
    }
    TButtonControl::WndProc(M);
}

// ---------------------------------------------------------------- TCustomGroupBox

TCustomGroupBox::TCustomGroupBox(TComponent *AOwner) : TCustomControl(AOwner)
{
    ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks | csReplicatable;
    FWidth = 185;
    FHeight = 105;
}

void TCustomGroupBox::AdjustClientRect(TRect &Rect)
{
    TCustomControl::AdjustClientRect(Rect);
    Canvas()->Font()->Assign(Font());
    // Uses a device context of its own to measure the font, so the control needs no window for
    // this.
    win::TDeviceContext dc;
    dc.SelectFont(Font()->LogFont());
    // Keeps child controls below the caption line and inside the two-pixel frame. With a text
    // height of 13, Top moves by 15 and the other sides by 2.
    Rect.Top += dc.TextExtent("0").cy;
    Rect.Left += 2;
    Rect.Top += 2;
    Rect.Right -= 2;
    Rect.Bottom -= 2;
}

void TCustomGroupBox::Paint()
{
    TCanvas *c = Canvas();
    c->Font()->Assign(Font());
    int h = c->TextHeight("0");
    // The frame's top edge runs through the middle of the caption line. With h = 13 it starts at
    // 13 / 2 - 1 = 5, so the highlight frame lies at y = 6 and the shadow frame, drawn over it one
    // pixel up and left, at y = 5.
    TRect r(0, h / 2 - 1, Width(), Height());
    r.Left += 1;
    r.Top += 1;
    c->Brush()->SetColor(clBtnHighlight);
    c->FrameRect(r);
    r = TRect(r.Left - 1, r.Top - 1, r.Right - 1, r.Bottom - 1);
    c->Brush()->SetColor(clBtnShadow);
    c->FrameRect(r);
    if (!Text().empty()) {
        TRect t(8, 0, 0, h);
        // Measures first, so that t covers just the caption, eight pixels in from the left.
        DrawControlText(c, Text(), t, DT_SINGLELINE | DT_CALCRECT, true);
        c->Brush()->SetColor(Color());
        if (Enabled())
            DrawControlText(c, Text(), t, DT_SINGLELINE, true);
        else {
            // Wipes the frame lines behind the caption before the text goes on top. The brush is
            // cleared only after this fill, which needs it solid.
            c->FillRect(t);
            c->Brush()->SetStyle(bsClear);
            c->Font()->SetColor(clGrayText);
            DrawControlText(c, Text(), t, DT_SINGLELINE, true);
        }
    }
}

void TCustomGroupBox::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case CM_DIALOGCHAR:
        if (IsAccel(static_cast<WORD>(M.WParam), Caption()) && CanFocus()) {
            // The box passes the focus on to one of its child controls rather than keeping it.
            SelectNext(nullptr, true, true);
            M.Result = 1;
            return;
        }
        break;
    case CM_TEXTCHANGED:
        Invalidate();
        Realign();
        return;
    case CM_FONTCHANGED:
        TCustomControl::WndProc(M);
        // The client area's top depends on the font height, so the children must be laid out
        // again.
        Realign();
        return;
    }
    TCustomControl::WndProc(M);
}

// ---------------------------------------------------------------- TCustomLabel

TCustomLabel::TCustomLabel(TComponent *AOwner) : TGraphicControl(AOwner)
{
    ControlStyle |= csOpaque | csReplicatable;
    FWidth = 65;
    FHeight = 17;
}

TCustomLabel::~TCustomLabel()
{
    // Ends the registration made in SetFocusControl, so the focus control does not notify a label
    // that no longer exists.
    if (FFocusControl)
        FFocusControl->RemoveFreeNotification(this);
}

void TCustomLabel::DoDrawText(TRect &Rect, UINT Flags)
{
    std::string text = Caption();
    // An empty caption, or a lone "&" taken as a prefix, would measure as nothing. The added space
    // gives an automatically sized label one line of height; painting still uses the real caption.
    if ((Flags & DT_CALCRECT) && (text.empty() || (FShowAccelChar && text == "&")))
        text += " ";
    if (!FShowAccelChar)
        Flags |= DT_NOPREFIX;
    TCanvas *c = Canvas();
    c->Font()->Assign(Font());
    DrawControlText(c, text, Rect, Flags, Enabled());
}

void TCustomLabel::Paint()
{
    static const UINT alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    TCanvas *c = Canvas();
    if (!Transparent()) {
        c->Brush()->SetColor(Color());
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(ClientRect());
    }
    c->Brush()->SetStyle(bsClear);
    TRect r = ClientRect();
    UINT flags = DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0u) | alignments[FAlignment];
    if (FLayout != tlTop) {
        // Measures into a copy, because DT_CALCRECT overwrites the rectangle, then shifts the real
        // one. For a label 40 high with text 13 high, dy is 27 for tlBottom and 27 / 2 = 13 for
        // tlCenter.
        TRect calc = r;
        DoDrawText(calc, flags | DT_CALCRECT);
        int dy = FLayout == tlBottom ? r.Height() - calc.Height() : (r.Height() - calc.Height()) / 2;
        r.Top += dy;
        r.Bottom += dy;
    }
    DoDrawText(r, flags);
}

void TCustomLabel::AdjustBounds()
{
    // While loading, properties arrive one by one, so resizing waits for Loaded, which calls this
    // again.
    if (HasState(csLoading) || !FAutoSize)
        return;
    win::TDeviceContext dc;
    TCanvas *c = Canvas();
    // Lends the canvas a temporary device context, so the text can be measured outside painting.
    // It must be detached again before dc is destroyed at the end of the method.
    FCanvas->FreeHandle();
    c->SetHandle(&dc);
    // The current width goes in as the wrapping width, so with WordWrap the text breaks within it
    // and the height follows.
    TRect r = ClientRect();
    DoDrawText(r, DT_EXPANDTABS | DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : 0u));
    c->SetHandle(nullptr);
    int x = Left();
    if (FAlignment == taRightJustify)
        x += Width() - r.Right;
    SetBounds(x, Top(), r.Right, r.Bottom);
}

void TCustomLabel::Loaded()
{
    TGraphicControl::Loaded();
    AdjustBounds();
}

void TCustomLabel::SetAutoSize(bool Value)
{
    if (FAutoSize != Value) {
        FAutoSize = Value;
        AdjustBounds();
    }
}

void TCustomLabel::SetWordWrap(bool Value)
{
    if (FWordWrap != Value) {
        FWordWrap = Value;
        AdjustBounds();
        Invalidate();
    }
}

void TCustomLabel::SetAlignment(TAlignment Value)
{
    if (FAlignment != Value) {
        FAlignment = Value;
        // Alignment does not change the measured size, so a repaint is enough here, unlike in
        // SetWordWrap.
        Invalidate();
    }
}

void TCustomLabel::SetLayout(TTextLayout Value)
{
    if (FLayout != Value) {
        FLayout = Value;
        Invalidate();
    }
}

void TCustomLabel::SetShowAccelChar(bool Value)
{
    if (FShowAccelChar != Value) {
        FShowAccelChar = Value;
        AdjustBounds();
        Invalidate();
    }
}

void TCustomLabel::SetTransparent(bool Value)
{
    if (Transparent() == Value)
        return;
    // Transparency has no field of its own; the csOpaque bit is the only record, and Transparent()
    // reads it back inverted.
    if (Value)
        ControlStyle &= ~static_cast<TControlStyle>(csOpaque);
    else
        ControlStyle |= csOpaque;
    Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl *Value)
{
    if (FFocusControl == Value)
        return;
    // Drops the old registration before taking the new one, so the label is registered only with
    // the control it points to.
    if (FFocusControl)
        FFocusControl->RemoveFreeNotification(this);
    FFocusControl = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent *AComponent, TOperation Operation)
{
    TGraphicControl::Notification(AComponent, Operation);
    // The focus control may be destroyed before the label. Clearing the pointer keeps the
    // accelerator handling and the destructor from using a dead object.
    if (Operation == opRemove && AComponent == FFocusControl)
        FFocusControl = nullptr;
}

void TCustomLabel::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
        Invalidate();
        AdjustBounds();
        return;
    case CM_DIALOGCHAR:
        if (FFocusControl && Enabled() && FShowAccelChar && IsAccel(static_cast<WORD>(M.WParam), Caption())) {
            // If the target cannot take the focus, Result stays as it was, so the character is not
            // reported as handled.
            if (FFocusControl->CanFocus()) {
                FFocusControl->SetFocus();
                M.Result = 1;
            }
            return;
        }
        break;
    }
    TGraphicControl::WndProc(M);
}

// ---------------------------------------------------------------- TStaticText

TStaticText::TStaticText(TComponent *AOwner) : TWinControl(AOwner)
{
    ControlStyle = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks | csReplicatable;
    FWidth = 65;
    FHeight = 17;
}

void TStaticText::CreateParams(TCreateParams &P)
{
    TWinControl::CreateParams(P);
    RegisterStaticClass();
    CreateSubClass(P, "Static");
    static const DWORD alignments[] = {SS_LEFT, SS_RIGHT, SS_CENTER};
    // SS_NOTIFY makes the static window report clicks to its parent, which it otherwise does not
    // do. Alignment is a style bit too, hence the RecreateWnd in the setters.
    P.Style |= SS_NOTIFY | alignments[FAlignment];
    if (!FShowAccelChar)
        P.Style |= SS_NOPREFIX;
}

void TStaticText::CreateWnd()
{
    TWinControl::CreateWnd();
    LOGFONTA lf = Font()->LogFont();
    SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(&lf), TRUE);
}

void TStaticText::SetAlignment(TAlignment Value)
{
    if (FAlignment != Value) {
        FAlignment = Value;
        RecreateWnd();
    }
}

void TStaticText::SetShowAccelChar(bool Value)
{
    if (FShowAccelChar != Value) {
        FShowAccelChar = Value;
        RecreateWnd();
    }
}

void TStaticText::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case WM_PAINT:
    case WM_ERASEBKGND:
        // The "Static" window paints itself, so painting goes straight to its own procedure once a
        // window exists.
        if (FHandle) {
            DefaultHandler(M);
            return;
        }
        break;
    case CN_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(M.WParam);
        SetTextColor(dc, ColorToRGB(Font()->Color()));
        SetBkColor(dc, ColorToRGB(Color()));
        M.Result = 1;
        return;
    }
    case CM_FONTCHANGED:
        // The inherited handling runs first, then the window gets the new font. Without a window
        // nothing is sent, since CreateWnd sends the current font itself.
        TWinControl::WndProc(M);
        if (HandleAllocated()) {
            LOGFONTA lf = Font()->LogFont();
            SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(&lf), TRUE);
        }
        return;
    }
    TWinControl::WndProc(M);
}

} // namespace vcl
