/*
 * Implements the "Button" window class: push buttons, check boxes, radio buttons and group boxes,
 * told apart by the type bits of the window style. ButtonProc receives the messages and keeps a
 * TButtonState per window; mouse and keyboard both set Pressed, move the pushed look through
 * BM_SETSTATE and end in Release, which changes the check and sends BN_CLICKED. Paint draws from
 * the same state after asking the parent for colours. Messages sent along the way can run foreign
 * handlers that destroy the button, so state pointers have to be looked up again or guarded by
 * IsWindow afterwards.
 */
#include "win/WinButton.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace win {

namespace {

// Pressed by the mouse or the space bar and not yet released (the push
// state BST_PUSHED follows the pointer while it stays pressed).
constexpr UINT Pressed = 0x80;

// What a button remembers beyond its window style and text. The low two bits of State hold the
// check value, which is why the code masks with 3; Pressed lies outside the BST_* bits.
struct TButtonState
{
    UINT State = 0; // BST_* bits and Pressed
    LOGFONTA Font;
    bool HasFont = false;
};

// The state of every button window. A window whose subclasser swallows its
// WM_NCDESTROY still loses its state: dead windows are swept out whenever a
// new button is made (handles are never reused, so a stale entry is harmless).
std::mutex StatesLock;
// Held by pointer, so a state keeps its address while other buttons are added to or removed from
// the map.
std::map<HWND, std::unique_ptr<TButtonState>> States;

// The lock covers the lookup alone. The pointer returned is good until DropState or a sweep
// removes the entry; null means the window has no state yet or no longer.
TButtonState *StateOf(HWND Wnd)
{
    std::lock_guard<std::mutex> g(StatesLock);
    auto it = States.find(Wnd);
    return it == States.end() ? nullptr : it->second.get();
}

// Runs on WM_NCCREATE. Sweeping before the insert keeps the map from growing with entries whose
// WM_NCDESTROY never arrived.
void NewState(HWND Wnd)
{
    std::lock_guard<std::mutex> g(StatesLock);
    std::erase_if(States, [](const auto &E) { return !IsWindow(E.first); });
    States[Wnd] = std::make_unique<TButtonState>();
}

void DropState(HWND Wnd)
{
    // Declared before the guard so that it is destroyed after it: the state is freed once the lock
    // has been released.
    std::unique_ptr<TButtonState> gone;
    std::lock_guard<std::mutex> g(StatesLock);
    auto it = States.find(Wnd);
    if (it != States.end()) {
        gone = std::move(it->second);
        States.erase(it);
    }
}

// Reads the style afresh on each call, since BM_SETSTYLE can change the type during the button's
// life.
DWORD Kind(HWND Wnd)
{
    return static_cast<DWORD>(GetWindowLongPtrA(Wnd, GWL_STYLE)) & BS_TYPEMASK;
}

bool IsRadio(DWORD K)
{
    return K == BS_RADIOBUTTON || K == BS_AUTORADIOBUTTON;
}
bool IsCheck(DWORD K)
{
    return K == BS_CHECKBOX || K == BS_AUTOCHECKBOX || K == BS_3STATE || K == BS_AUTO3STATE;
}
// The highest check value a type can hold; BM_SETCHECK clamps to it. Push buttons and group boxes
// get BST_UNCHECKED and so can't be checked at all.
UINT MaxCheck(DWORD K)
{
    if (K == BS_3STATE || K == BS_AUTO3STATE)
        return BST_INDETERMINATE;
    if (IsRadio(K) || IsCheck(K))
        return BST_CHECKED;
    return BST_UNCHECKED;
}

// Sends WM_COMMAND with the control id in the low word and the code in the high word. The parent
// handles it before this returns, so the button may be gone afterwards. Without a parent nothing
// is sent.
void Notify(HWND Wnd, WORD Code)
{
    HWND parent = GetParent(Wnd);
    if (!parent)
        return;
    auto id = static_cast<int>(GetWindowLongPtrA(Wnd, GWL_ID));
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, Code), reinterpret_cast<LPARAM>(Wnd));
}

void Redraw(HWND Wnd)
{
    InvalidateRect(Wnd, nullptr, FALSE);
}

// ---------------------------------------------------------------- drawing

// Two-colour edge of one pixel: top and left in Light, bottom and right in Dark.
void Edge(HDC Dc, const RECT &R, COLORREF Light, COLORREF Dark)
{
    // The light lines stop one pixel short, leaving the top right and bottom left corners to the
    // dark ones. In a 10 x 10 rectangle the top line covers x 0 to 8 and the right line the whole
    // of column 9.
    Dc->FillRectColor(RECT{R.left, R.top, R.right - 1, R.top + 1}, Light);
    Dc->FillRectColor(RECT{R.left, R.top, R.left + 1, R.bottom - 1}, Light);
    Dc->FillRectColor(RECT{R.left, R.bottom - 1, R.right, R.bottom}, Dark);
    Dc->FillRectColor(RECT{R.right - 1, R.top, R.right, R.bottom}, Dark);
}

// Text in the DC's text colour, or embossed when disabled.
void Text(HDC Dc, const std::string &S, RECT R, UINT Format, bool Enabled)
{
    Dc->State().BkMode = TRANSPARENT;
    if (Enabled) {
        Dc->DrawText(S, &R, Format);
        return;
    }
    COLORREF keep = Dc->State().TextColor;
    // The highlight copy, one pixel down and right, goes first so that the shadow copy lies on top
    // of it; the other way round the text would look smeared with the light colour.
    RECT r1 = R;
    OffsetRect(&r1, 1, 1);
    Dc->State().TextColor = GetSysColor(COLOR_BTNHIGHLIGHT);
    Dc->DrawText(S, &r1, Format);
    Dc->State().TextColor = GetSysColor(COLOR_BTNSHADOW);
    Dc->DrawText(S, &R, Format);
    Dc->State().TextColor = keep;
}

// BS_CENTER is both the mask and the value with the left and right bits set together. With neither
// bit set the caller's default applies: centred for push buttons, towards the box for check and
// radio buttons.
UINT HorzFormat(DWORD Style, UINT Default)
{
    switch (Style & BS_CENTER) {
    case BS_LEFT:
        return DT_LEFT;
    case BS_RIGHT:
        return DT_RIGHT;
    case BS_CENTER:
        return DT_CENTER;
    }
    return Default;
}

// Lays the text out in R (vertical placement by the style) and gives the
// rectangle it covers; draws it unless Measure.
RECT PlaceText(HDC Dc, const std::string &S, const RECT &R, DWORD Style, UINT HDefault, bool Enabled)
{
    UINT fmt = HorzFormat(Style, HDefault);
    if (Style & BS_MULTILINE)
        fmt |= DT_WORDBREAK;
    else
        fmt |= DT_SINGLELINE;
    // Measured on a copy, because DT_CALCRECT changes the rectangle it is given and R is still
    // needed for placing.
    RECT calc = R;
    Dc->DrawText(S, &calc, fmt | DT_CALCRECT);
    int h = calc.bottom - calc.top, w = calc.right - calc.left;
    RECT t = R;
    switch (Style & BS_VCENTER) {
    case BS_TOP:
        break;
    case BS_BOTTOM:
        t.top = R.bottom - h;
        break;
    default:
        // Centred when the style has neither vertical bit or both. A text 13 high in R from 0 to
        // 20 starts at 0 + (20 - 13) / 2 = 3 and ends at 16.
        t.top = R.top + (R.bottom - R.top - h) / 2;
        break;
    }
    t.bottom = t.top + h;
    Text(Dc, S, t, fmt & ~static_cast<UINT>(DT_SINGLELINE), Enabled);
    // The text was drawn in the full width of R; this narrows the result to the measured width on
    // the side where the alignment put it, for the focus rectangle.
    RECT cover = t;
    if (fmt & DT_CENTER)
        cover.left = R.left + (R.right - R.left - w) / 2;
    else if (fmt & DT_RIGHT)
        cover.left = R.right - w;
    cover.right = cover.left + w;
    return cover;
}

// Down is passed apart from State because a push-like check or radio button also looks sunken
// while it is checked, without BST_PUSHED. State is used for the focus alone.
void PaintPush(HWND Wnd, HDC Dc, const RECT &Client, DWORD Style, UINT State, bool Down, bool Enabled)
{
    RECT r = Client;
    Dc->FillRectColor(r, GetSysColor(COLOR_BTNFACE));
    bool def = (Style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    // The default button spends its outermost pixel on a dark frame, so the edges below move in by
    // one.
    if (def) {
        Dc->FrameRectColor(r, GetSysColor(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    if (Down) {
        if (def)
            Dc->FrameRectColor(r, GetSysColor(COLOR_BTNSHADOW));
        else {
            // The raised look turned inside out: dark colours at the top and left, light ones at
            // the bottom and right.
            Edge(Dc, r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
            RECT in = r;
            InflateRect(&in, -1, -1);
            Edge(Dc, in, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_3DLIGHT));
        }
    } else {
        Edge(Dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        RECT in = r;
        InflateRect(&in, -1, -1);
        Edge(Dc, in, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNSHADOW));
    }
    RECT t = Client;
    InflateRect(&t, -4, -4);
    // The caption moves with the sunken face; the focus rectangle below is taken from Client again
    // and stays where it is.
    if (Down)
        OffsetRect(&t, 1, 1);
    PlaceText(Dc, GetWindowText(Wnd), t, Style, DT_CENTER, Enabled);
    if (State & BST_FOCUS) {
        RECT f = Client;
        InflateRect(&f, -4, -4);
        Dc->DrawFocusRect(f);
    }
}

constexpr int CheckSize = 13;
constexpr int RadioSize = 12;

// Each pass draws a short stroke down and a longer one up, sharing a pixel. For i = 0 they run
// from (1, 3) to (3, 5) and on to (7, 1); the next two passes lie one pixel lower each, so the
// tick ends at y = 7, within the interior.
void PaintCheckMark(HDC Dc, int X, int Y, COLORREF C)
{
    // three rows of a tick inside the 9 x 9 interior at (X, Y)
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k)
            Dc->SetPixel(X + 1 + k, Y + 3 + i + k, C);
        for (int k = 0; k < 5; ++k)
            Dc->SetPixel(X + 3 + k, Y + 5 + i - k, C);
    }
}

// Draws the box or circle, then the caption in the room left beside it. The caller has already
// filled the background.
void PaintCheckOrRadio(HWND Wnd, HDC Dc, const RECT &Client, DWORD Style, UINT State, COLORREF Back, bool Enabled)
{
    DWORD kind = Style & BS_TYPEMASK;
    bool radio = IsRadio(kind);
    int size = radio ? RadioSize : CheckSize;
    bool leftText = (Style & BS_LEFTTEXT) != 0;
    int bx = leftText ? Client.right - size : Client.left;
    // Centred in the height whatever the vertical text style says: a 13 pixel box in a client 20
    // high starts at y = 3.
    int by = Client.top + (Client.bottom - Client.top - size) / 2;
    UINT check = State & 3;
    bool down = (State & BST_PUSHED) != 0;
    COLORREF inner =
        (down || !Enabled || check == BST_INDETERMINATE) ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW);
    COLORREF mark =
        (!Enabled || check == BST_INDETERMINATE) ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_WINDOWTEXT);
    if (radio) {
        auto &st = Dc->State();
        // Pen and brush are saved here and put back after the circle, so the caption is drawn with
        // the DC's own objects.
        auto pen = st.Pen;
        auto brush = st.Brush;
        st.Pen = TDeviceContext::TPen{PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)};
        st.Brush = TDeviceContext::TBrush{BS_SOLID, inner};
        Dc->Ellipse(bx, by, bx + size, by + size);
        if (check) {
            st.Pen = TDeviceContext::TPen{PS_SOLID, 1, mark};
            st.Brush = TDeviceContext::TBrush{BS_SOLID, mark};
            // Four pixels wide at an offset of four, which centres the dot in the 12 pixel circle.
            Dc->Ellipse(bx + 4, by + 4, bx + 8, by + 8);
        }
        st.Pen = pen;
        st.Brush = brush;
    } else {
        RECT b{bx, by, bx + size, by + size};
        Edge(Dc, b, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        // Two edges of one pixel each take the 13 pixel box down to the 9 x 9 interior that
        // PaintCheckMark expects.
        InflateRect(&b, -1, -1);
        Edge(Dc, b, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
        InflateRect(&b, -1, -1);
        Dc->FillRectColor(b, inner);
        if (check)
            PaintCheckMark(Dc, b.left, b.top, mark);
    }
    RECT t = Client;
    if (leftText)
        t.right -= size + 4;
    else
        t.left += size + 4;
    RECT cover = PlaceText(Dc, GetWindowText(Wnd), t, Style, leftText ? DT_RIGHT : DT_LEFT, Enabled);
    (void)Back;
    // The focus goes round the caption, not the whole client, and is clipped to the client after
    // growing by a pixel. An empty caption has no width and gets no focus rectangle.
    if ((State & BST_FOCUS) && cover.right > cover.left) {
        InflateRect(&cover, 1, 1);
        IntersectRect(&cover, &cover, &Client);
        Dc->DrawFocusRect(cover);
    }
}

void PaintGroup(HWND Wnd, HDC Dc, const RECT &Client, COLORREF Back, bool Enabled)
{
    std::string text = GetWindowText(Wnd);
    int th = Dc->TextMetrics().tmHeight;
    int top = Client.top + th / 2;
    // The frame starts at half the text height so that its top line meets the middle of the
    // caption. It is a pixel short on the right and bottom to leave room for the highlight copy,
    // shifted by one, that makes the line look engraved.
    RECT outer{Client.left, top, Client.right - 1, Client.bottom - 1};
    Dc->FrameRectColor(outer, GetSysColor(COLOR_BTNSHADOW));
    OffsetRect(&outer, 1, 1);
    Dc->FrameRectColor(outer, GetSysColor(COLOR_BTNHIGHLIGHT));
    if (!text.empty()) {
        RECT calc{0, 0, 0, 0};
        Dc->DrawText(text, &calc, DT_SINGLELINE | DT_CALCRECT);
        // Clears the frame behind the caption with two pixels to spare on either side: a caption
        // 40 wide is drawn from 8 to 48 and the band runs from 6 to 50, relative to the left edge.
        RECT band{Client.left + 6, Client.top, Client.left + 6 + calc.right + 4, Client.top + th};
        Dc->FillRectColor(band, Back);
        RECT t{Client.left + 8, Client.top, Client.right, Client.top + th};
        Text(Dc, text, t, DT_SINGLELINE | DT_LEFT, Enabled);
    }
}

void Paint(HWND Wnd, HDC Dc)
{
    TButtonState *s = StateOf(Wnd);
    if (!s)
        return;
    RECT client;
    GetClientRect(Wnd, &client);
    auto style = static_cast<DWORD>(GetWindowLongPtrA(Wnd, GWL_STYLE));
    DWORD kind = style & BS_TYPEMASK;
    bool enabled = IsWindowEnabled(Wnd) != FALSE;
    // Font, colours and whatever the parent sets in the DC while answering are undone by RestoreDC
    // at the end, which matters when WM_PAINT brought the caller's own DC.
    int saved = SaveDC(Dc);
    if (s->HasFont)
        Dc->SelectFont(s->Font);
    else
        Dc->SelectFont(LOGFONTA{});
    // Set before the parent is asked, so that its handler can replace these defaults.
    Dc->State().TextColor = GetSysColor(COLOR_BTNTEXT);
    Dc->State().BkColor = GetSysColor(COLOR_BTNFACE);
    Dc->State().BkMode = OPAQUE;
    bool push = kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_USERBUTTON || kind == BS_PUSHBOX ||
                kind == BS_OWNERDRAW;
    bool pushLike = (style & BS_PUSHLIKE) && (IsRadio(kind) || IsCheck(kind));
    HWND parent = GetParent(Wnd);
    LRESULT answer = 0;
    if (parent)
        answer = SendMessageA(parent, push || pushLike ? UINT(WM_CTLCOLORBTN) : UINT(WM_CTLCOLORSTATIC),
                              reinterpret_cast<WPARAM>(Dc), reinterpret_cast<LPARAM>(Wnd));
    // An answer with bit 0x01000000 carries the colour itself in its low 24 bits: 0x010000FF gives
    // 0x0000FF. Any other non-zero answer means the background colour the parent left in the DC,
    // and zero means the standard face colour. Push buttons don't use it; they fill their face
    // themselves.
    COLORREF back = (answer & 0x01000000) ? static_cast<COLORREF>(answer & 0xFFFFFF)
                    : answer              ? Dc->State().BkColor
                                          : GetSysColor(COLOR_BTNFACE);
    if (push)
        PaintPush(Wnd, Dc, client, style, s->State, (s->State & BST_PUSHED) != 0, enabled);
    else if (pushLike)
        PaintPush(Wnd, Dc, client, style & ~BS_TYPEMASK, s->State, (s->State & (BST_PUSHED | 3)) != 0, enabled);
    else {
        Dc->FillRectColor(client, back);
        if (kind == BS_GROUPBOX)
            PaintGroup(Wnd, Dc, client, back, enabled);
        else
            PaintCheckOrRadio(Wnd, Dc, client, style, s->State, back, enabled);
    }
    RestoreDC(Dc, saved);
}

// ---------------------------------------------------------------- behaviour

void SetPushed(HWND Wnd, TButtonState *S, bool On)
{
    UINT old = S->State;
    if (On)
        S->State |= BST_PUSHED;
    else
        S->State &= ~static_cast<UINT>(BST_PUSHED);
    // Stops repeated BM_SETSTATE messages, such as those of a mouse moving inside the button, from
    // redrawing or notifying again.
    if (old == S->State)
        return;
    Redraw(Wnd);
    if (GetWindowLongPtrA(Wnd, GWL_STYLE) & BS_NOTIFY)
        Notify(Wnd, On ? BN_HILITE : BN_UNHILITE);
}

// Unchecks the other automatic radio buttons of Wnd's group.
void UncheckGroup(HWND Wnd)
{
    HWND parent = GetParent(Wnd);
    if (!parent || !(GetWindowLongPtrA(Wnd, GWL_STYLE) & WS_CHILD))
        return;
    std::vector<HWND> order = DialogOrder(parent);
    auto it = std::find(order.begin(), order.end(), Wnd);
    if (it == order.end())
        return;
    // Walks back to the nearest window with WS_GROUP, or to the first child when there is none;
    // the loop below ends before the next WS_GROUP.
    auto first = it;
    while (first != order.begin() && !(GetWindowLongPtrA(*first, GWL_STYLE) & WS_GROUP))
        --first;
    for (auto i = first; i != order.end(); ++i) {
        if (i != first && (GetWindowLongPtrA(*i, GWL_STYLE) & WS_GROUP))
            break;
        // The type bits mean something else in other window classes, so the window is also asked
        // by WM_GETDLGCODE whether it is a radio button. The uncheck sent here does not come back
        // to this function, which runs for BST_CHECKED only.
        if (*i != Wnd && Kind(*i) == BS_AUTORADIOBUTTON && (SendMessageA(*i, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
            SendMessageA(*i, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// Ends a press from the mouse or the space bar. It counts as a click when the button was still
// pushed, the pointer was Inside and the window survived the messages sent here.
void Release(HWND Wnd, TButtonState *S, bool Inside)
{
    if (!(S->State & Pressed))
        return;
    // Cleared first, so that the WM_CAPTURECHANGED caused by ReleaseCapture does not cancel the
    // press a second time.
    S->State &= ~Pressed;
    bool wasPushed = (S->State & BST_PUSHED) != 0;
    // The pointer had been dragged off, so the button had already popped up: give the capture back
    // and send no click.
    if (!wasPushed) {
        if (GetCapture() == Wnd)
            ReleaseCapture();
        return;
    }
    SendMessageA(Wnd, BM_SETSTATE, FALSE, 0);
    if (GetCapture() == Wnd)
        ReleaseCapture();
    // BM_SETSTATE may have notified the parent; S must not be read again if the window was
    // destroyed meanwhile.
    if (!Inside || !IsWindow(Wnd))
        return;
    UINT check = S->State & 3;
    // The automatic types change their check before BN_CLICKED, so the parent reads the new value
    // in its handler. The other types send the click alone and leave the check to the parent.
    switch (Kind(Wnd)) {
    case BS_AUTOCHECKBOX:
        SendMessageA(Wnd, BM_SETCHECK, check ? BST_UNCHECKED : BST_CHECKED, 0);
        break;
    case BS_AUTORADIOBUTTON:
        SendMessageA(Wnd, BM_SETCHECK, BST_CHECKED, 0);
        break;
    case BS_AUTO3STATE:
        // Cycles 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
        SendMessageA(Wnd, BM_SETCHECK, check == BST_INDETERMINATE ? WPARAM(BST_UNCHECKED) : WPARAM(check + 1), 0);
        break;
    }
    Notify(Wnd, BN_CLICKED);
}

LRESULT ButtonProc(HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    TButtonState *s = StateOf(Wnd);
    // Before WM_NCCREATE and after WM_NCDESTROY there is no state, so such messages go to the
    // default procedure; the cases below can rely on s at their start.
    if (!s && Msg != WM_NCCREATE)
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    DWORD kind = Kind(Wnd);
    switch (Msg) {
    case WM_NCCREATE:
        NewState(Wnd);
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    case WM_NCDESTROY:
        DropState(Wnd);
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    case WM_GETDLGCODE:
        switch (kind) {
        case BS_DEFPUSHBUTTON:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
        case BS_USERBUTTON:
        case BS_PUSHBOX:
        case BS_OWNERDRAW:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
            return DLGC_STATIC;
        }
        return DLGC_BUTTON;
    case WM_NCHITTEST:
        // Lets the mouse through to what lies beneath the group box, such as the controls it
        // surrounds.
        if (kind == BS_GROUPBOX)
            return HTTRANSPARENT;
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    case WM_ERASEBKGND:
        // Claims the erase without drawing, since Paint fills the whole client area itself;
        // erasing first would flicker.
        return 1;
    case WM_PAINT: {
        // A DC in Wp asks for drawing into that DC, without BeginPaint and EndPaint and so without
        // touching the update region.
        if (Wp) {
            Paint(Wnd, reinterpret_cast<HDC>(Wp));
            return 0;
        }
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(Wnd, &ps);
        Paint(Wnd, dc);
        EndPaint(Wnd, &ps);
        return 0;
    }
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(Wnd, Msg, Wp, Lp);
        Redraw(Wnd);
        return r;
    }
    case WM_ENABLE:
        Redraw(Wnd);
        return 0;
    case WM_SETFONT:
        if (Wp) {
            // The font is copied, so the caller's LOGFONTA need not outlive the message.
            // WM_GETFONT hands out the address of this copy, which lasts as long as the state.
            s->Font = *reinterpret_cast<const LOGFONTA *>(Wp);
            s->HasFont = true;
        } else
            s->HasFont = false;
        if (Lp)
            Redraw(Wnd);
        return 0;
    case WM_GETFONT:
        return s->HasFont ? reinterpret_cast<LRESULT>(&s->Font) : 0;
    case WM_LBUTTONDBLCLK:
        // These buttons report the second click as a double click and are not pressed by it. For
        // the rest it falls through and counts as another press, so fast clicking toggles a check
        // box each time.
        if ((GetWindowLongPtrA(Wnd, GWL_STYLE) & BS_NOTIFY) || kind == BS_RADIOBUTTON || kind == BS_USERBUTTON ||
            kind == BS_OWNERDRAW) {
            Notify(Wnd, BN_DOUBLECLICKED);
            return 0;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (kind == BS_GROUPBOX)
            return 0;
        // pressed before the focus comes, so a radio button taking the
        // focus from the mouse does not ask to be chosen twice
        s->State |= Pressed;
        SetCapture(Wnd);
        SetFocus(Wnd);
        s = StateOf(Wnd); // a focus handler may have destroyed the button
        if (!s || !(s->State & Pressed))
            return 0;
        SendMessageA(Wnd, BM_SETSTATE, TRUE, 0);
        return 0;
    case WM_MOUSEMOVE:
        // The button pops up while the pointer is dragged outside and sinks again when it returns;
        // Pressed stays set throughout.
        if ((Wp & MK_LBUTTON) && GetCapture() == Wnd && (s->State & Pressed)) {
            RECT r;
            GetClientRect(Wnd, &r);
            POINT p{GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp)};
            SendMessageA(Wnd, BM_SETSTATE, PtInRect(&r, p), 0);
        }
        return 0;
    case WM_LBUTTONUP: {
        RECT r;
        GetClientRect(Wnd, &r);
        POINT p{GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp)};
        Release(Wnd, s, PtInRect(&r, p) != FALSE);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window took the capture: the press is dropped without a click. Clearing Pressed
        // first keeps a later button-up from counting.
        if (reinterpret_cast<HWND>(Lp) != Wnd && (s->State & Pressed)) {
            s->State &= ~Pressed;
            SendMessageA(Wnd, BM_SETSTATE, FALSE, 0);
        }
        return 0;
    case WM_KEYDOWN:
        if (Wp == VK_SPACE && kind != BS_GROUPBOX) {
            // Key repeat sends more WM_KEYDOWN messages while the bar is held; only the first one
            // starts the press.
            if (!(s->State & Pressed)) {
                s->State |= Pressed;
                SendMessageA(Wnd, BM_SETSTATE, TRUE, 0);
                SetCapture(Wnd);
            }
            return 0;
        }
        if (Wp == VK_LEFT || Wp == VK_UP || Wp == VK_RIGHT || Wp == VK_DOWN) {
            // what the dialog manager does with arrows: the next item of the group
            HWND parent = GetParent(Wnd);
            HWND next = parent ? GetNextDlgGroupItem(parent, Wnd, Wp == VK_LEFT || Wp == VK_UP) : nullptr;
            // GetNextDlgGroupItem gives Wnd itself when no other item of the group can take the
            // focus.
            if (next && next != Wnd) {
                SetFocus(next);
                if (IsWindow(next) && Kind(next) == BS_AUTORADIOBUTTON &&
                    (SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) &&
                    SendMessageA(next, BM_GETCHECK, 0, 0) != BST_CHECKED)
                    SendMessageA(next, BM_CLICK, 0, 0);
            }
            return 0;
        }
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    case WM_KEYUP:
        if (Wp == VK_SPACE) {
            // The keyboard has no pointer position, so letting the bar go counts as inside.
            Release(Wnd, s, true);
            return 0;
        }
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    case WM_SETFOCUS: {
        s->State |= BST_FOCUS;
        Redraw(Wnd);
        auto style = GetWindowLongPtrA(Wnd, GWL_STYLE);
        if (style & BS_NOTIFY)
            Notify(Wnd, BN_SETFOCUS);
        // a radio button reached by the keyboard asks to be chosen
        s = StateOf(Wnd);
        // Looked up again because the parent's BN_SETFOCUS handler may have destroyed the button.
        // With Pressed set the focus came from a mouse press, whose release sends the click
        // itself.
        if (s && IsRadio(kind) && !(s->State & (BST_CHECKED | Pressed)))
            Notify(Wnd, BN_CLICKED);
        return 0;
    }
    case WM_KILLFOCUS:
        s->State &= ~static_cast<UINT>(BST_FOCUS);
        if (s->State & Pressed) {
            // Losing the focus cancels the press without a click. Pressed goes before the capture
            // does, so WM_CAPTURECHANGED finds nothing left to cancel.
            s->State &= ~Pressed;
            if (GetCapture() == Wnd)
                ReleaseCapture();
            SendMessageA(Wnd, BM_SETSTATE, FALSE, 0);
        }
        Redraw(Wnd);
        if (GetWindowLongPtrA(Wnd, GWL_STYLE) & BS_NOTIFY)
            Notify(Wnd, BN_KILLFOCUS);
        return 0;
    case BM_GETCHECK:
        return s->State & 3;
    case BM_SETCHECK: {
        UINT v = static_cast<UINT>(Wp) & 3;
        // BST_INDETERMINATE (2) sent to a two-state check box becomes BST_CHECKED (1); sent to a
        // push button it becomes 0.
        v = std::min(v, MaxCheck(kind));
        if (IsRadio(kind)) {
            auto style = GetWindowLongPtrA(Wnd, GWL_STYLE);
            // The tab stop follows the check, so that the Tab key enters a radio group at its
            // chosen button.
            SetWindowLongPtrA(Wnd, GWL_STYLE, v ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP)));
        }
        if ((s->State & 3) != v) {
            s->State = (s->State & ~3u) | v;
            Redraw(Wnd);
        }
        // Runs even if the button was checked already, so the message also clears any other
        // automatic button of the group that is still checked.
        if (kind == BS_AUTORADIOBUTTON && v == BST_CHECKED)
            UncheckGroup(Wnd);
        return 0;
    }
    case BM_GETSTATE:
        // Pressed is internal and is masked out of the answer.
        return s->State & (3 | BST_PUSHED | BST_FOCUS);
    case BM_SETSTATE:
        SetPushed(Wnd, s, Wp != 0);
        return 0;
    case BM_SETSTYLE: {
        auto style = GetWindowLongPtrA(Wnd, GWL_STYLE);
        // Replaces the button's own style bits in the low word; the WS_* bits in the high word
        // stay.
        style = (style & ~static_cast<LONG_PTR>(0xFFFF)) | static_cast<LONG_PTR>(Wp & 0xFFFF);
        SetWindowLongPtrA(Wnd, GWL_STYLE, style);
        if (Lp)
            Redraw(Wnd);
        return 0;
    }
    case BM_CLICK:
        // Plays a whole mouse click at client point (0, 0), which lies inside any client area that
        // isn't empty, so Release takes it as a click. Focus and capture move as with a real
        // press, and a handler may destroy the window in between.
        SendMessageA(Wnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        if (IsWindow(Wnd))
            SendMessageA(Wnd, WM_LBUTTONUP, 0, 0);
        return 0;
    }
    return DefWindowProcA(Wnd, Msg, Wp, Lp);
}

} // namespace

// May be called repeatedly and from several threads; the class is registered once. CS_DBLCLKS is
// what makes WM_LBUTTONDBLCLK arrive.
void RegisterButtonClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc;
        wc.style = CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = MakeProcInstance(&ButtonProc);
        wc.hCursor = IDC_ARROW;
        wc.lpszClassName = "Button";
        RegisterClassA(&wc);
    });
}

// The children in the reverse of the order GetChildWindows gives. UncheckGroup and
// GetNextDlgGroupItem both rely on it, so they agree on where a group begins and ends.
std::vector<HWND> DialogOrder(HWND Parent)
{
    std::vector<HWND> list = GetChildWindows(Parent);
    std::reverse(list.begin(), list.end());
    return list;
}

// Finds the next or previous visible and enabled window in Wnd's group, going round at the ends.
// Gives nullptr when Wnd is not among Parent's children.
HWND GetNextDlgGroupItem(HWND Parent, HWND Wnd, BOOL Previous)
{
    std::vector<HWND> order = DialogOrder(Parent);
    auto it = std::find(order.begin(), order.end(), Wnd);
    if (it == order.end())
        return nullptr;
    auto first = it;
    while (first != order.begin() && !(GetWindowLongPtrA(*first, GWL_STYLE) & WS_GROUP))
        --first;
    auto last = it + 1;
    while (last != order.end() && !(GetWindowLongPtrA(*last, GWL_STYLE) & WS_GROUP))
        ++last;
    std::vector<HWND> group(first, last);
    size_t n = group.size();
    size_t at = static_cast<size_t>(it - first);
    for (size_t step = 1; step < n; ++step) {
        // Adding n before subtracting keeps the unsigned value from wrapping: in a group of 4,
        // going back from 0 gives (0 + 4 - 1) % 4 = 3, and going on from 3 gives 0.
        size_t i = Previous ? (at + n - step) % n : (at + step) % n;
        if (IsWindowVisible(group[i]) && IsWindowEnabled(group[i]))
            return group[i];
    }
    return Wnd;
}

} // namespace win
