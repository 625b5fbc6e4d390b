/*
 * Gives timers a hidden window to receive messages on, and paints the bevel, panel, picture and
 * shape controls. A timer owns one utility window for its whole life, and its setters rearm a
 * platform timer there, whose messages come back through WndProc to the handler. The visual
 * controls store their settings in setters that act only on a real change, then ask for a repaint;
 * Paint works everything out again from the fields. Settings that affect more than pixels also
 * realign children, recreate the window or recompute whether the control is opaque.
 */
#include "vcl/ExtCtrls.h"

#include <map>
#include <mutex>

#include "vcl/Forms.h"

using namespace win;

namespace vcl {

namespace {
// Guards UtilProcs, which remembers the procedure made for each utility window so that
// DeallocateHWnd can free it.
std::mutex UtilLock;
std::map<HWND, WNDPROC> UtilProcs;
} // namespace

HWND AllocateHWnd(TWndMethod Method)
{
    WNDCLASSA wc;
    // The class is registered only when the lookup fails, so later calls reuse it. Its procedure
    // is the default one; each window gets its own below.
    if (!GetClassInfoA(nullptr, "TPUtilWindow", &wc)) {
        wc.lpszClassName = "TPUtilWindow";
        wc.lpfnWndProc = DefWindowProcInstance();
        RegisterClassA(&wc);
    }
    HWND h =
        CreateWindowExA(WS_EX_TOOLWINDOW, "TPUtilWindow", "", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr, nullptr);
    if (!h)
        return nullptr;
    // The lambda keeps its own copy of Method. With an empty Method the window behaves like a
    // plain default window.
    WNDPROC proc = MakeObjectInstance([Method](HWND Wnd, UINT Msg, WPARAM W, LPARAM L) -> LRESULT {
        TMessage m{Msg, W, L, 0};
        if (Method)
            Method(m);
        else
            m.Result = DefWindowProcA(Wnd, Msg, W, L);
        return m.Result;
    });
    // Installed only once the window exists, so Method hears none of the messages sent during
    // creation.
    SetWindowLongPtrA(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    std::lock_guard<std::mutex> g(UtilLock);
    UtilProcs[h] = proc;
    return h;
}

void DeallocateHWnd(HWND Wnd)
{
    // The entry is taken out under the lock, but the window is destroyed after the lock is
    // released, so messages sent by the destruction never run while it is held.
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> g(UtilLock);
        auto it = UtilProcs.find(Wnd);
        if (it != UtilProcs.end()) {
            proc = it->second;
            UtilProcs.erase(it);
        }
    }
    if (IsWindow(Wnd)) {
        // Back to the default procedure first: Method, whose owner may be half destroyed, hears
        // nothing of the window's end. The old procedure is freed last, when the window no longer
        // points to it.
        SetWindowLongPtrA(Wnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcInstance()));
        DestroyWindow(Wnd);
    }
    if (proc)
        FreeObjectInstance(proc);
}

TTimer::TTimer(TComponent *AOwner) : TComponent(AOwner)
{
    FWindow = AllocateHWnd([this](TMessage &M) { WndProc(M); });
}

TTimer::~TTimer()
{
    // With FEnabled false, UpdateTimer only kills the platform timer and cannot start a new one.
    FEnabled = false;
    UpdateTimer();
    DeallocateHWnd(FWindow);
}

void TTimer::WndProc(TMessage &M)
{
    if (M.Msg == WM_TIMER) {
        // A handler's exception is reported here and does not travel out through the window
        // procedure.
        try {
            Timer();
        } catch (...) {
            Application->HandleException(this);
        }
        return;
    }
    M.Result = DefWindowProcA(FWindow, M.Msg, M.WParam, M.LParam);
}

void TTimer::UpdateTimer()
{
    if (!IsWindow(FWindow))
        return;
    // Always killed before it is set, so any change that gets here starts a full new interval. An
    // interval of 0, a disabled timer or an empty handler leaves it stopped.
    KillTimer(FWindow, 1);
    if (FInterval != 0 && FEnabled && FOnTimer)
        SetTimer(FWindow, 1, FInterval, nullptr);
}

void TTimer::SetEnabled(bool Value)
{
    if (Value != FEnabled) {
        FEnabled = Value;
        UpdateTimer();
    }
}

void TTimer::SetInterval(UINT Value)
{
    if (Value != FInterval) {
        FInterval = Value;
        UpdateTimer();
    }
}

void TTimer::SetOnTimer(TNotifyEvent Value)
{
    FOnTimer = std::move(Value);
    UpdateTimer();
}

void TTimer::Timer()
{
    // Checked again because a WM_TIMER already queued can still arrive after KillTimer.
    if (FEnabled && FOnTimer) {
        auto fn = FOnTimer; // the handler may free the timer
        fn(this);
    }
}

// ---------------------------------------------------------------- Frame3D

void Frame3D(TCanvas *Canvas, TRect &Rect, TColor TopColor, TColor BottomColor, int Width)
{
    Canvas->Pen()->SetWidth(1);
    Canvas->Pen()->SetStyle(psSolid);
    // Right and Bottom lie one past the last pixel, so they are pulled in to draw on the edge
    // itself and pushed out again at the end. For (0,0,10,10) and Width 1, the lines run along 0
    // and 9, and Rect comes back as (1,1,9,9). A Width of 0 leaves Rect unchanged.
    --Rect.Bottom;
    --Rect.Right;
    while (Width-- > 0) {
        Canvas->Pen()->SetColor(TopColor);
        Canvas->Polyline({Point(Rect.Left, Rect.Bottom), Point(Rect.Left, Rect.Top), Point(Rect.Right, Rect.Top)});
        Canvas->Pen()->SetColor(BottomColor);
        // GDI lines leave out their end point, so going on to Left - 1 paints the bottom left
        // corner in BottomColor.
        Canvas->Polyline(
            {Point(Rect.Right, Rect.Top), Point(Rect.Right, Rect.Bottom), Point(Rect.Left - 1, Rect.Bottom)});
        Rect = TRect(Rect.Left + 1, Rect.Top + 1, Rect.Right - 1, Rect.Bottom - 1);
    }
    ++Rect.Bottom;
    ++Rect.Right;
}

// ---------------------------------------------------------------- TBevel

TBevel::TBevel(TComponent *AOwner) : TGraphicControl(AOwner)
{
    ControlStyle |= csReplicatable;
    FWidth = 50;
    FHeight = 50;
}

void TBevel::SetShape(TBevelShape Value)
{
    if (FShape != Value) {
        FShape = Value;
        Invalidate();
    }
}

void TBevel::SetStyle(TBevelStyle Value)
{
    if (FStyle != Value) {
        FStyle = Value;
        Invalidate();
    }
}

void TBevel::Paint()
{
    TCanvas *c = TGraphicControl::Canvas();
    c->Pen()->SetWidth(1);
    c->Pen()->SetStyle(psSolid);
    TColor c1 = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
    TColor c2 = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
    // Captures c1 and c2 by reference, so the bsFrame case can recolour its two rectangles by
    // changing them between calls.
    auto rect = [&](const TRect &R) {
        c->Pen()->SetColor(c1);
        c->Polyline({Point(R.Left, R.Bottom), Point(R.Left, R.Top), Point(R.Right, R.Top)});
        c->Pen()->SetColor(c2);
        c->Polyline({Point(R.Right, R.Top), Point(R.Right, R.Bottom), Point(R.Left, R.Bottom)});
    };
    auto line = [&](TColor Col, int X1, int Y1, int X2, int Y2) {
        c->Pen()->SetColor(Col);
        c->MoveTo(X1, Y1);
        c->LineTo(X2, Y2);
    };
    int w = Width(), h = Height();
    switch (FShape) {
    case bsBox:
        rect(TRect(0, 0, w - 1, h - 1));
        break;
    // Two single-coloured rectangles, one pixel apart, make an etched frame. With bsLowered, the
    // highlight one is drawn first at (1,1), then the shadow one over it at (0,0).
    case bsFrame: {
        TColor t = c1;
        c1 = c2;
        rect(TRect(1, 1, w - 1, h - 1));
        c2 = t;
        c1 = t;
        rect(TRect(0, 0, w - 2, h - 2));
        break;
    }
    case bsTopLine:
        line(c1, 0, 0, w, 0);
        line(c2, 0, 1, w, 1);
        break;
    case bsBottomLine:
        line(c1, 0, h - 2, w, h - 2);
        line(c2, 0, h - 1, w, h - 1);
        break;
    case bsLeftLine:
        line(c1, 0, 0, 0, h);
        line(c2, 1, 0, 1, h);
        break;
    case bsRightLine:
        line(c1, w - 2, 0, w - 2, h);
        line(c2, w - 1, 0, w - 1, h);
        break;
    case bsSpacer:
        break;
    }
}

// ---------------------------------------------------------------- TCustomPanel

TCustomPanel::TCustomPanel(TComponent *AOwner) : TCustomControl(AOwner)
{
    ControlStyle =
        csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csOpaque | csDoubleClicks | csReplicatable;
    FWidth = 185;
    FHeight = 41;
    SetColor(clBtnFace);
}

void TCustomPanel::CreateParams(TCreateParams &P)
{
    TCustomControl::CreateParams(P);
    if (FBorderStyle == bsSingle)
        P.Style |= WS_BORDER;
}

void TCustomPanel::Changed()
{
    // Bevel and border sizes change the area left for children, so they are laid out again as well
    // as the panel repainted.
    Realign();
    Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment Value)
{
    if (FAlignment != Value) {
        FAlignment = Value;
        Invalidate();
    }
}

void TCustomPanel::SetBevelInner(TPanelBevel Value)
{
    if (FBevelInner != Value) {
        FBevelInner = Value;
        Changed();
    }
}

void TCustomPanel::SetBevelOuter(TPanelBevel Value)
{
    if (FBevelOuter != Value) {
        FBevelOuter = Value;
        Changed();
    }
}

void TCustomPanel::SetBevelWidth(TBevelWidth Value)
{
    if (Value < 1)
        Value = 1;
    if (FBevelWidth != Value) {
        FBevelWidth = Value;
        Changed();
    }
}

void TCustomPanel::SetBorderWidth(int Value)
{
    if (Value < 0)
        Value = 0;
    if (FBorderWidth != Value) {
        FBorderWidth = Value;
        Changed();
    }
}

void TCustomPanel::SetBorderStyle(TBorderStyle Value)
{
    if (FBorderStyle != Value) {
        FBorderStyle = Value;
        // The border is a window style set in CreateParams, so it takes a new window to change it.
        RecreateWnd();
    }
}

void TCustomPanel::AdjustClientRect(TRect &Rect)
{
    TCustomControl::AdjustClientRect(Rect);
    // Must match the frames Paint draws, or children would cover them. Both bevels with width 1
    // and a border of 3 give an inset of 1 + 1 + 3 = 5; the defaults give 1.
    int inset = FBorderWidth;
    if (FBevelOuter != bvNone)
        inset += FBevelWidth;
    if (FBevelInner != bvNone)
        inset += FBevelWidth;
    Rect = TRect(Rect.Left + inset, Rect.Top + inset, Rect.Right - inset, Rect.Bottom - inset);
}

void TCustomPanel::Paint()
{
    // Indexed by FAlignment, so the order must follow the values of TAlignment.
    static const UINT alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    TCanvas *c = Canvas();
    auto colors = [](TPanelBevel Bevel, TColor &Top, TColor &Bottom) {
        // Every bevel other than bvLowered gets the raised colours, bvSpace included.
        Top = Bevel == bvLowered ? clBtnShadow : clBtnHighlight;
        Bottom = Bevel == bvLowered ? clBtnHighlight : clBtnShadow;
    };
    TRect r = ClientRect();
    TColor top, bottom;
    if (FBevelOuter != bvNone) {
        colors(FBevelOuter, top, bottom);
        Frame3D(c, r, top, bottom, FBevelWidth);
    }
    // Each Frame3D call shrinks r, so the order outer bevel, border, inner bevel nests them, and
    // what remains is the face to fill.
    Frame3D(c, r, Color(), Color(), FBorderWidth);
    if (FBevelInner != bvNone) {
        colors(FBevelInner, top, bottom);
        Frame3D(c, r, top, bottom, FBevelWidth);
    }
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(r);
    c->Brush()->SetStyle(bsClear);
    c->Font()->Assign(Font());
    int fh = c->TextHeight("W");
    // Centres a band one text line high. At the default height of 41 with one bevel pixel, r runs
    // from 1 to 40; text 13 high gives a top of (40 + 1 - 13) / 2 = 14 and a bottom of 27.
    r.Top = (r.Bottom + r.Top - fh) / 2;
    r.Bottom = r.Top + fh;
    DrawControlText(c, Caption(), r, DT_EXPANDTABS | DT_VCENTER | alignments[FAlignment], Enabled());
}

void TCustomPanel::WndProc(TMessage &M)
{
    // The caption is painted by the panel itself, so a new text needs a repaint; the message stops
    // here.
    if (M.Msg == CM_TEXTCHANGED) {
        Invalidate();
        return;
    }
    TCustomControl::WndProc(M);
}

// ---------------------------------------------------------------- TImage

TImage::TImage(TComponent *AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>())
{
    ControlStyle |= csReplicatable;
    FPicture->OnChange = [this](TObject *) { PictureChanged(); };
    FWidth = 105;
    FHeight = 105;
}

TImage::~TImage()
{
    // Unhooked first, so the picture cannot call back into a control that is being destroyed.
    FPicture->OnChange = nullptr;
}

TCanvas *TImage::Canvas()
{
    // An empty picture first gets a bitmap of the control's size. The graphic is then read back
    // from the picture, since b ends with this block.
    if (!FPicture->Graphic()) {
        TBitmap b;
        b.SetSize(Width(), Height());
        FPicture->SetGraphic(&b);
    }
    auto *bmp = dynamic_cast<TBitmap *>(FPicture->Graphic());
    if (!bmp)
        throw EInvalidOperation("Can only modify an image if it contains a bitmap");
    TCanvas *c = bmp->Canvas();
    // drawing on the picture shows on the control
    c->OnChange = [this](TObject *) {
        // Changes made while Paint runs must not ask for another paint, or the control could
        // repaint without end.
        if (!FDrawing)
            Invalidate();
    };
    return c;
}

TRect TImage::DestRect()
{
    int w = FPicture->Width(), h = FPicture->Height();
    int cw = ClientWidth(), ch = ClientHeight();
    if (FStretch || (FProportional && (w > cw || h > ch))) {
        // The size check also keeps a picture of zero height out of the division.
        if (FProportional && w > 0 && h > 0) {
            double aspect = static_cast<double>(w) / h;
            // Fits the longer side first, then the other if the result still overflows. A 200x100
            // picture in a 100x20 control becomes 100x50, which is too high, so it ends as 40x20.
            if (w > h) {
                w = cw;
                h = static_cast<int>(cw / aspect);
                if (h > ch) {
                    h = ch;
                    w = static_cast<int>(ch * aspect);
                }
            } else {
                h = ch;
                w = static_cast<int>(ch * aspect);
                if (w > cw) {
                    w = cw;
                    h = static_cast<int>(cw / aspect);
                }
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    TRect r(0, 0, w, h);
    if (FCenter) {
        // Negative when the picture is larger than the control, which crops it evenly: 200 wide in
        // 100 starts at -50.
        int dx = (cw - w) / 2, dy = (ch - h) / 2;
        r = TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
    }
    return r;
}

void TImage::Paint()
{
    // The previous value is put back, also on an exception, so a nested paint does not clear the
    // flag for the outer one.
    bool save = FDrawing;
    FDrawing = true;
    try {
        TGraphicControl::Canvas()->StretchDraw(DestRect(), FPicture->Graphic());
    } catch (...) {
        FDrawing = save;
        throw;
    }
    FDrawing = save;
}

void TImage::PictureChanged()
{
    // Resized before DestRect is asked, so the opaque test below sees the new size.
    if (FAutoSize && FPicture->Width() > 0 && FPicture->Height() > 0)
        SetBounds(Left(), Top(), FPicture->Width(), FPicture->Height());
    if (TGraphic *g = FPicture->Graphic()) {
        if (!dynamic_cast<TIcon *>(g))
            g->SetTransparent(FTransparent);
        TRect d = DestRect();
        // Opaque only when a solid picture covers the whole control; otherwise what lies behind
        // must still be painted.
        if (!g->Transparent() && d.Left <= 0 && d.Top <= 0 && d.Right >= Width() && d.Bottom >= Height())
            ControlStyle |= csOpaque;
        else
            ControlStyle &= ~static_cast<TControlStyle>(csOpaque);
    } else
        ControlStyle &= ~static_cast<TControlStyle>(csOpaque);
    if (!FDrawing)
        Invalidate();
}

void TImage::SetAutoSize(bool Value)
{
    if (FAutoSize != Value) {
        FAutoSize = Value;
        // Like the other setters below, goes through PictureChanged because the setting can alter
        // the size, the destination or the opaque flag.
        PictureChanged();
    }
}

void TImage::SetStretch(bool Value)
{
    if (FStretch != Value) {
        FStretch = Value;
        PictureChanged();
    }
}

void TImage::SetCenter(bool Value)
{
    if (FCenter != Value) {
        FCenter = Value;
        PictureChanged();
    }
}

void TImage::SetProportional(bool Value)
{
    if (FProportional != Value) {
        FProportional = Value;
        PictureChanged();
    }
}

void TImage::SetTransparent(bool Value)
{
    if (FTransparent != Value) {
        FTransparent = Value;
        PictureChanged();
    }
}

// ---------------------------------------------------------------- TShape

TShape::TShape(TComponent *AOwner)
    : TGraphicControl(AOwner), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>())
{
    ControlStyle |= csReplicatable;
    FWidth = 65;
    FHeight = 65;
    // Changing the pen or brush in place repaints the shape without going through a setter.
    FPen->OnChange = [this](TObject *) { Invalidate(); };
    FBrush->OnChange = [this](TObject *) { Invalidate(); };
}

void TShape::SetShape(TShapeType Value)
{
    if (FShape != Value) {
        FShape = Value;
        Invalidate();
    }
}

void TShape::Paint()
{
    TCanvas *c = Canvas();
    c->SetPen(FPen.get());
    c->SetBrush(FBrush.get());
    int pw = FPen->Width();
    // Insets the outline by half the pen so that a thick line stays inside the control. At width
    // 65 a pen of 3 gives x = 1 and w = 63.
    int x = pw / 2, y = x;
    int w = Width() - pw + 1, h = Height() - pw + 1;
    // A pen of width 0 still draws one pixel, so the extra 1 added above is taken off again.
    if (pw == 0) {
        --w;
        --h;
    }
    int s = w < h ? w : h;
    // The equal-sided shapes use the shorter side and are centred along the longer one: 65 by 41
    // gives a side of 41 starting 12 further right.
    if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
        x += (w - s) / 2;
        y += (h - s) / 2;
        w = h = s;
    }
    switch (FShape) {
    case stRectangle:
    case stSquare:
        c->Rectangle(x, y, x + w, y + h);
        break;
    case stRoundRect:
    case stRoundSquare:
        c->RoundRect(x, y, x + w, y + h, s / 4, s / 4);
        break;
    case stEllipse:
    case stCircle:
        c->Ellipse(x, y, x + w, y + h);
        break;
    }
}

} // namespace vcl
