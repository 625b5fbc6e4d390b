/*
 * Gives a form a skinned window frame: a control owned by the form takes the form over once loaded
 * and draws the borders, background, icon, caption and title buttons itself. Measurements, colours
 * and images come from a skin cache that is refreshed when one of its getters is called, so layout
 * and painting work from the same values. Painting goes through one offscreen bitmap, clipped to
 * what the target can show. Loading must record the design size before it resizes the form and
 * moves the controls inside the frame. Activation, hover and pressed state are kept in fields that
 * the drawing routines read, so a change of state sets the field first and repaints afterwards.
 */
#include "OXWindow.h"

#include "OXClasses.h"
#include "OXDecorator.h"
#include "OXMenu.h"
#include "OXOxelIcon.h"
#include "OXScrollBarReplacer.h"
#include "OXUtils.h"
#include "win/WinGdi.h"
#include "win/WinScreen.h"
#include "win/WinUser.h"

namespace ox {

using namespace vcl;

// ---------------------------------------------------------------- TOXWinSkinCacher

TOXWinSkinCacher::TOXWinSkinCacher(TOXCustomWindow *Window) : FWindow(Window)
{
    Init();
}

// Fills the four cached groups in place from the parser. The key is rebuilt from the window's
// current name path on each call, which is how a changed path takes effect.
void TOXWinSkinCacher::Reload()
{
    TSkinParser *p = GetSkinMgr()->Parser();
    const TNamePath key = SplitNamePath(FWindow->NamePathStr());
    // Puts the window's path in front of a relative name, so with the path made of System and
    // Window, Border.LeftWidth is looked up below those two.
    auto at = [&](const std::string &Name) { return ConcatNamePaths(key, SplitNamePath(Name)); };
    auto integer = [&](const std::string &Name) { return p->GetInteger(at(Name), 0); };
    auto image = [&](const std::string &Name) { return p->GetImageElement(at("Border.ImageList." + Name)); };

    TOXWinBorder &b = FBorder;
    b.TopHeightNoMenu = integer("Border.TopHeightNoMenu");
    b.TopLeftWidth = integer("Border.TopLeftWidth");
    b.TopRightWidth = integer("Border.TopRightWidth");
    b.LeftWidth = integer("Border.LeftWidth");
    b.RightWidth = integer("Border.RightWidth");
    b.BottomHeight = integer("Border.BottomHeight");
    b.TopLeft = image("TopLeft");
    b.TopRight = image("TopRight");
    b.TopCenter = image("TopCenter");
    b.TopLeftInactive = image("TopLeftInactive");
    b.TopRightInactive = image("TopRightInactive");
    b.TopCenterInactive = image("TopCenterInactive");
    b.Left = image("Left");
    b.Right = image("Right");
    b.BottomLeft = image("BottomLeft");
    b.BottomRight = image("BottomRight");
    b.BottomCenter = image("BottomCenter");

    TOXWinBackground &g = FBackground;
    // FillImage, in any letter case, selects the image; any other style means the plain colour.
    g.FillImage = SameText(p->GetString(at("Background.Style")), "FillImage");
    g.Margins.Left = integer("Background.Margins.Left");
    g.Margins.Right = integer("Background.Margins.Right");
    g.Margins.Top = integer("Background.Margins.Top");
    g.Margins.Bottom = integer("Background.Margins.Bottom");
    g.Color = p->GetColor(at("Background.Color"), 0);
    g.Image = p->GetImageElement(at("Background.ImageList.Background"));

    TOXWinButtons &w = FButtons;
    w.ShowAllButtons = p->GetBoolean(at("WinButtons.ShowAllButtons"), false);
    // Each button has its own Top, Size and RightSpace. Restore has no position of its own and
    // uses that of Max.
    auto position = [&](const std::string &Name, TOXWinButtonPos &Pos) {
        const std::string base = "WinButtons.Position." + Name;
        Pos.Top = integer(base + ".Top");
        Pos.Size = p->GetPoint(at(base + ".Size"));
        Pos.RightSpace = integer(base + ".RightSpace");
    };
    position("Min", w.Min);
    position("Max", w.Max);
    position("Close", w.Close);
    w.MinImage = p->GetImageElement(at("WinButtons.ImageList.Min"));
    w.MaxImage = p->GetImageElement(at("WinButtons.ImageList.Max"));
    w.RestoreImage = p->GetImageElement(at("WinButtons.ImageList.Restore"));
    w.CloseImage = p->GetImageElement(at("WinButtons.ImageList.Close"));

    TOXWinSettings &s = FSettings;
    s.IconTop = integer("Settings.IconTop");
    s.IconLeft = integer("Settings.IconLeft");
    s.CaptionTop = integer("Settings.CaptionTop");
    s.CaptionLeft = integer("Settings.CaptionLeft");
    s.CaptionLeftNoIcon = integer("Settings.CaptionLeftNoIcon");
    s.DominateTextColor = p->GetColor(at("Settings.DominateTextColor"), 0);
    s.CaptionTextColor = p->GetColor(at("Settings.CaptionTextColor"), 0);
    s.CaptionInactiveTextColor = p->GetColor(at("Settings.CaptionInactiveTextColor"), 0);
    s.CaptionBold = p->GetBoolean(at("Settings.CaptionBold"), false);
    s.TopRound = integer("Settings.TopRound");
    s.BottomRound = integer("Settings.BottomRound");
}

// Like the other three getters, this refreshes before it hands out a reference to the cache's own
// member. A later reload rewrites that member, so a reference held across it shows the new values.
const TOXWinBorder &TOXWinSkinCacher::GetBorder()
{
    Refresh(false);
    return FBorder;
}

const TOXWinBackground &TOXWinSkinCacher::GetBackground()
{
    Refresh(false);
    return FBackground;
}

const TOXWinButtons &TOXWinSkinCacher::GetWinButtons()
{
    Refresh(false);
    return FButtons;
}

const TOXWinSettings &TOXWinSkinCacher::GetSettings()
{
    Refresh(false);
    return FSettings;
}

// ---------------------------------------------------------------- construction

TOXCustomWindow::TOXCustomWindow(TComponent *AOwner) : TCustomControl(AOwner)
{
    // A null owner fails this cast as well, so past the check FForm is set and most methods use it
    // without testing.
    FForm = dynamic_cast<TCustomForm *>(AOwner);
    if (!FForm)
        RaiseSkinError("The owner of TOXWindow must be a form");
    ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csDoubleClicks | csSetCaption | csOpaque |
                   csReplicatable;
    // Fills the form only until Loaded, which drops the alignment.
    SetAlign(alClient);
    SetParentFont(true);
    FSkinCacher = std::make_unique<TOXWinSkinCacher>(this);
    FIcon = std::make_unique<TIcon>();
    FIcon->OnChange = [this](TObject *Sender) { IconChanged(Sender); };
    // Owned through the component tree, so this class holds a plain pointer and does not delete
    // it.
    FSystemMenu = new TOXPopupMenu(this);
    FScrollBarReplacers = std::make_unique<TOXScrollBarReplacerList>();
    FDecorator = std::make_unique<TOXDecorator>();
    // Assigned directly, because SetNamePathStr would also refresh the cache, rebuild the region
    // and repaint.
    FNamePathStr = JoinNamePath({"System", "Window"});
}

TOXCustomWindow::~TOXCustomWindow()
{
    // Set first, so that a change reported by the icon during teardown does not invalidate a
    // window that is going away.
    FDestroying = true;
    // Done before the members below are released, while the frame is still whole.
    UnhookFormWndProc();
    FDecorator.reset();
    StopHoverTimer();
    FHoverTimer.reset();
    FIcon.reset();
    // The system menu is one of the frame's components: it went with them.
    FSystemMenu = nullptr;
    FSkinCacher.reset();
    FScrollBarReplacers.reset();
}

void TOXCustomWindow::Loaded()
{
    TCustomControl::Loaded();
    // Forms are built in code: the size at load stands for the design size
    // unless the form gave one.
    if (DesignWidth == 0 && DesignHeight == 0) {
        DesignWidth = Width();
        DesignHeight = Height();
    }
    SetAlign(alNone);
    SetColor(FSkinCacher->GetBackground().Color);
    FForm->Font()->SetColor(FSkinCacher->GetSettings().DominateTextColor);
    TakeOverForm();
    // Changes the form's size, so it has to come after the design size was taken above.
    AdjustFormSize();
    ShiftDesignedControls();
}

void TOXCustomWindow::Notification(TComponent *AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == this) {
        UnhookFormWndProc();
        return;
    }
    // The list is tested because removals can still be reported when it has already been released.
    if (auto *wc = dynamic_cast<TWinControl *>(AComponent); wc && FScrollBarReplacers)
        FScrollBarReplacers->RemoveControl(wc);
}

// ---------------------------------------------------------------- properties

void TOXCustomWindow::SetNamePathStr(const std::string &Value)
{
    if (Value == FNamePathStr)
        return;
    FNamePathStr = Value;
    // The values of the new key at once, not at the next skin load.
    FSkinCacher->Refresh(true);
    UpdateRegion();
    Invalidate();
}

// Icons and style constrain each other, and the later call wins: asking for the maximize icon
// makes the window sizeable, while choosing the dialog style removes minimize and maximize. Both
// setters write the other's field directly, so they do not call each other.
void TOXCustomWindow::SetBorderIcons(TOXBorderIcons Value)
{
    if (Value == FBorderIcons)
        return;
    FBorderIcons = Value;
    if (FBorderIcons & sbiMaximize)
        FBorderStyle = sbsSizeable;
    Invalidate();
}

void TOXCustomWindow::SetBorderStyle(TOXBorderStyle Value)
{
    if (Value == FBorderStyle)
        return;
    FBorderStyle = Value;
    if (FBorderStyle == sbsDialog)
        FBorderIcons &= ~unsigned(sbiMinimize | sbiMaximize);
    Invalidate();
}

void TOXCustomWindow::SetShowIcon(bool Value)
{
    if (Value == FShowIcon)
        return;
    FShowIcon = Value;
    Invalidate();
}

std::string TOXCustomWindow::Caption() const
{
    return FForm ? FForm->Caption() : std::string();
}

// The text lives in the form alone; the frame keeps no copy and reads it back through Caption when
// drawing.
void TOXCustomWindow::SetCaption(const std::string &Value)
{
    if (!FForm || Value == FForm->Caption())
        return;
    FForm->SetText(Value);
    Repaint();
}

void TOXCustomWindow::SetIcon(TIcon *Value)
{
    FIcon->Assign(Value);
}

void TOXCustomWindow::IconChanged(TObject *)
{
    if (!FDestroying)
        Invalidate();
}

// The field changes before the repaint because the border images and the caption colour are chosen
// by it. The controls inside are told last, when the frame already shows its new state.
void TOXCustomWindow::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    FActive = Value;
    Repaint();
    BroadcastMessage(this, Value ? CM_OXWINDOWACTIVATE : CM_OXWINDOWDEACTIVATE);
}

// Goes depth first: a control gets the message before its own children do. Windowless controls get
// it too, but only windowed ones are descended into.
void TOXCustomWindow::BroadcastMessage(TWinControl *Parent, win::UINT Msg)
{
    for (int i = 0; i < Parent->ControlCount(); ++i) {
        TControl *c = Parent->Controls(i);
        c->Perform(Msg, 0, 0);
        if (auto *wc = dynamic_cast<TWinControl *>(c))
            BroadcastMessage(wc, Msg);
    }
}

void TOXCustomWindow::ReplaceScrollBars(const std::vector<TWinControl *> &Controls)
{
    for (TWinControl *c : Controls) {
        if (!c || c == this)
            continue;
        // Asks to be told when the control is destroyed; Notification then takes it off the list,
        // which would otherwise keep a dangling pointer.
        c->FreeNotification(this);
        FScrollBarReplacers->AddControl(c);
    }
}

// ---------------------------------------------------------------- geometry

int TOXCustomWindow::GetTopHeight()
{
    return FSkinCacher->GetBorder().TopHeightNoMenu;
}

// The area inside the borders, in the frame's coordinates. The limits keep negative border values
// from pushing it outside the window; they do not keep Right above Left in a window narrower than
// its two side borders.
void TOXCustomWindow::GetFrameClientRect(TRect &Rect)
{
    const TOXWinBorder &b = FSkinCacher->GetBorder();
    Rect = TRect(b.LeftWidth, GetTopHeight(), Width() - b.RightWidth, Height() - b.BottomHeight);
    Rect.Left = std::max(Rect.Left, 0);
    Rect.Top = std::max(Rect.Top, 0);
    Rect.Right = std::min(Rect.Right, Width());
    Rect.Bottom = std::min(Rect.Bottom, Height());
}

// The incoming rectangle is replaced, not narrowed; the base class then works on the area inside
// the borders.
void TOXCustomWindow::AdjustClientRect(TRect &Rect)
{
    GetFrameClientRect(Rect);
    TCustomControl::AdjustClientRect(Rect);
}

// Sizes the form, not the frame, by adding the side borders: with borders of 4 and 4, a Value of
// 300 makes the form 308 wide. Negative values count as 0.
void TOXCustomWindow::SetClientWidth(int Value)
{
    const TOXWinBorder &b = FSkinCacher->GetBorder();
    FForm->SetWidth(b.LeftWidth + b.RightWidth + std::max(Value, 0));
}

void TOXCustomWindow::SetClientHeight(int Value)
{
    const TOXWinBorder &b = FSkinCacher->GetBorder();
    FForm->SetHeight(GetTopHeight() + b.BottomHeight + std::max(Value, 0));
}

void TOXCustomWindow::SetWindowState(TWindowState Value)
{
    if (Value == FForm->WindowState())
        return;
    FForm->SetWindowState(Value);
    Realign();
}

TWindowState TOXCustomWindow::GetWindowState() const
{
    return FForm->WindowState();
}

// Swaps the design-time margins for the skin's borders. The 20 is the 10 on each side and the 50
// is the 40 above plus the 10 below, the same margins ShiftDesignedControls uses. With a
// DesignWidth of 420 and borders of 4 and 4 the form becomes 408 wide, and the inner width stays
// 400.
void TOXCustomWindow::AdjustFormSize()
{
    const TOXWinBorder &b = FSkinCacher->GetBorder();
    FForm->SetWidth(b.LeftWidth + b.RightWidth + DesignWidth - 20);
    FForm->SetHeight(GetTopHeight() + b.BottomHeight + DesignHeight - 50);
}

// Moves the controls from the design-time client area to the skin's. With a left border of 4 and a
// top height of 30, a control designed at 10, 40 lands at 4, 30. The flag makes this happen once,
// since a second run would add the offset again.
void TOXCustomWindow::ShiftDesignedControls()
{
    if (FControlsShifted)
        return;
    FControlsShifted = true;
    TRect r;
    GetFrameClientRect(r);
    const TRect d(10, 40, DesignWidth - 10, DesignHeight - 10);
    const int dx = r.Left - 10;
    const int dy = r.Top - 40;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl *c = Controls(i);
        const TRect b = c->BoundsRect();
        // Aligned controls get their place from the alignment, so an offset would be lost on them.
        if (c->Align() != alNone || b.IsEmpty())
            continue;
        // Only a control lying wholly inside the design area moves; one that reaches over its
        // margins keeps its position.
        if (b.Left >= d.Left && b.Top >= d.Top && b.Right <= d.Right && b.Bottom <= d.Bottom)
            c->SetBounds(b.Left + dx, b.Top + dy, c->Width(), c->Height());
    }
}

// Places the buttons from the right edge inwards, each RightSpace being the gap to its right
// neighbour. At a width of 400, with sizes of 20, a gap of 6 for Close and 2 for the others, Close
// starts at 374, Max at 352 and Min at 330.
TRect TOXCustomWindow::GetButtonRect(TOXWinButtonKind Kind)
{
    const TOXWinButtons &w = FSkinCacher->GetWinButtons();
    const int W = Width();
    const TOXWinButtonPos &c = w.Close, &x = w.Max, &n = w.Min;
    int left = 0;
    const TOXWinButtonPos *pos = &c;
    switch (Kind) {
    case wbClose:
        left = W - c.RightSpace - c.Size.X;
        break;
    case wbMax:
    case wbRestore:
        left = W - c.RightSpace - c.Size.X - x.RightSpace - x.Size.X;
        pos = &x;
        break;
    case wbMin:
        left = W - c.RightSpace - c.Size.X - n.RightSpace - n.Size.X;
        // Without a Max button Min moves into its slot, at 352 in the same example. This condition
        // has to match the one in DrawButtons, or a gap or an overlap appears.
        if ((FBorderIcons & sbiMaximize) || w.ShowAllButtons)
            left -= x.RightSpace + x.Size.X;
        pos = &n;
        break;
    }
    return TRect(left, pos->Top, left + pos->Size.X, pos->Top + pos->Size.Y);
}

TRect TOXCustomWindow::GetIconRect()
{
    if (!IsIconShown())
        return TRect();
    const TOXWinSettings &s = FSkinCacher->GetSettings();
    return TRect(s.IconLeft, s.IconTop, s.IconLeft + 16, s.IconTop + 16);
}

// A negative margin means the border's own size, while zero or more is a distance from the
// window's edge. With a left border of 4, a left margin of -1 starts the background at 4 and a
// margin of 0 starts it at the very edge.
TRect TOXCustomWindow::GetBackgroundRect()
{
    const TOXWinBorder &b = FSkinCacher->GetBorder();
    const TRect &m = FSkinCacher->GetBackground().Margins;
    const int W = Width(), H = Height();
    return TRect(m.Left < 0 ? b.LeftWidth : m.Left, m.Top < 0 ? GetTopHeight() : m.Top,
                 m.Right < 0 ? W - b.RightWidth : W - m.Right, m.Bottom < 0 ? H - b.BottomHeight : H - m.Bottom);
}

// The frame's own icon goes before the form's, which serves as the fallback when none was
// assigned.
TGraphic *TOXCustomWindow::GetEffectiveIcon()
{
    if (!FIcon->Empty())
        return FIcon.get();
    return FForm->Icon();
}

bool TOXCustomWindow::IsIconShown()
{
    TGraphic *icon = GetEffectiveIcon();
    return FShowIcon && icon && !icon->Empty();
}

// ---------------------------------------------------------------- painting

void TOXCustomWindow::CreateParams(TCreateParams &Params)
{
    TCustomControl::CreateParams(Params);
    // With these styles a resize would make the system invalidate the whole window by itself;
    // WndProc does that once after each position change instead.
    Params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TOXCustomWindow::Paint()
{
    PaintOffscreen();
}

void TOXCustomWindow::Repaint()
{
    TCustomControl::Repaint();
    if (!HandleAllocated())
        return;
    PaintOffscreen();
    // The frame went over the whole window outside a paint: the windowless
    // controls on it (labels, link labels) would stay covered until the
    // next paint of their own, so they draw again on top of it.
    PaintControls(Canvas()->Handle(), nullptr);
}

void TOXCustomWindow::Resize()
{
    TCustomControl::Resize();
    UpdateRegion();
}

void TOXCustomWindow::PaintOffscreen()
{
    const int W = Width(), H = Height();
    if (W <= 0 || H <= 0)
        return;
    // Only the part the target can show is drawn: a control that paints the
    // window behind it (a tool button, a picture) asks for its own small
    // rectangle, many times over, and drawing the whole frame for each was
    // most of the time a window took to paint.
    win::HDC target = Canvas()->Handle();
    win::RECT part{0, 0, W, H}, box{};
    // If the clip box cannot be read the whole window is drawn; if it does not meet the window
    // there is nothing to do.
    if (win::GetClipBox(target, &box) != win::ERROR_REGION && !win::IntersectRect(&part, &part, &box))
        return;
    const int PW = part.right - part.left, PH = part.bottom - part.top;
    TBitmap bmp;
    bmp.SetSize(PW, PH);
    win::HDC offscreen = bmp.Canvas()->Handle();
    // Lets PaintFrame keep using window coordinates on a smaller bitmap. For a part from 100, 50
    // to 140, 70 the bitmap is 40 by 20, and the window's point 100, 50 falls on its pixel 0, 0.
    win::SetViewportOrgEx(offscreen, -part.left, -part.top, nullptr);
    PaintFrame(bmp.Canvas());
    // The origin goes back to zero because BitBlt reads its source position in logical coordinates
    // too.
    win::SetViewportOrgEx(offscreen, 0, 0, nullptr);
    win::BitBlt(target, part.left, part.top, PW, PH, offscreen, 0, 0, win::SRCCOPY);
}

// The order is the stacking order. The background may reach over the borders when its margins are
// small, and the icon, caption and buttons come last so that neither the decorator nor
// OnCustomDraw can cover them.
void TOXCustomWindow::PaintFrame(TCanvas *Canvas)
{
    DrawTopBorder(Canvas);
    DrawSideBorders(Canvas);
    DrawBackground(Canvas);
    FDecorator->Draw(Canvas, TRect(0, 0, Width(), Height()));
    if (OnCustomDraw)
        OnCustomDraw(this, Canvas);
    DrawIcon(Canvas);
    DrawCaption(Canvas);
    DrawButtons(Canvas);
}

namespace {

// The element's bitmap canvas, or nullptr when it has no bitmap.
TCanvas *BitmapCanvasOf(const TSkinImageElement &E)
{
    auto *b = dynamic_cast<TBitmap *>(E.Graphic);
    return b && !IsEmptyOrNotBitmap(b) ? b->Canvas() : nullptr;
}

// A fixed piece: Size from the element's top-left onto Dest.
void CopyPiece(TCanvas *Canvas, const TRect &Dest, const TSkinImageElement &E)
{
    // The size comes from Dest, so the piece is copied pixel for pixel and the right and bottom of
    // the element's bounds play no part.
    if (TCanvas *src = BitmapCanvasOf(E))
        Canvas->CopyRect(Dest, src,
                         TRect(E.Bounds.Left, E.Bounds.Top, E.Bounds.Left + Dest.Width(), E.Bounds.Top + Dest.Height()));
}

// A piece that fills Dest by stretching or tiling Src.
void FillPiece(TCanvas *Canvas, const TRect &Dest, const TSkinImageElement &E, const TRect &Src)
{
    if (!BitmapCanvasOf(E) || Dest.IsEmpty() || Src.IsEmpty())
        return;
    if (E.Mode == imStretch)
        StretchGraphicRect(Canvas, Dest, E.Graphic, false, Src);
    else
        TileGraphicRect(Canvas, Dest, E.Graphic, Src);
}

} // namespace

void TOXCustomWindow::DrawTopBorder(TCanvas *Canvas)
{
    const TOXWinBorder &b = FSkinCacher->GetBorder();
    // All six images must be bitmaps, the inactive ones included; if one is missing no top border
    // is drawn in either state.
    for (const TSkinImageElement *e : {&b.TopLeft, &b.TopRight, &b.TopCenter, &b.TopLeftInactive,
                                       &b.TopRightInactive, &b.TopCenterInactive})
        if (IsEmptyOrNotBitmap(e->Graphic))
            return;
    const TSkinImageElement &tl = FActive ? b.TopLeft : b.TopLeftInactive;
    const TSkinImageElement &tc = FActive ? b.TopCenter : b.TopCenterInactive;
    const TSkinImageElement &tr = FActive ? b.TopRight : b.TopRightInactive;
    const int W = Width(), th = GetTopHeight();
    CopyPiece(Canvas, TRect(0, 0, b.TopLeftWidth, th), tl);
    TRect src = tc.Bounds;
    // An image taller than the title area is cut at the bottom, so 40 rows in a height of 30 use
    // the first 30. A shorter one stays as it is and is stretched or tiled.
    if (src.Height() > th)
        src.Bottom = src.Top + th;
    FillPiece(Canvas, TRect(b.TopLeftWidth, 0, W - b.TopRightWidth, th), tc, src);
    CopyPiece(Canvas, TRect(W - b.TopRightWidth, 0, W, th), tr);
}

void TOXCustomWindow::DrawSideBorders(TCanvas *Canvas)
{
    const TOXWinBorder &b = FSkinCacher->GetBorder();
    const int W = Width(), H = Height(), th = GetTopHeight();
    TRect src = b.Left.Bounds;
    // The strip taken from the image is exactly as wide as the border, so a wider image is not
    // squeezed into it.
    src.Right = src.Left + b.LeftWidth;
    FillPiece(Canvas, TRect(0, th, b.LeftWidth, H - b.BottomHeight), b.Left, src);
    CopyPiece(Canvas, TRect(0, H - b.BottomHeight, b.LeftWidth, H), b.BottomLeft);
    src = b.Right.Bounds;
    src.Right = src.Left + b.RightWidth;
    FillPiece(Canvas, TRect(W - b.RightWidth, th, W, H - b.BottomHeight), b.Right, src);
    src = b.BottomCenter.Bounds;
    src.Bottom = src.Top + b.BottomHeight;
    FillPiece(Canvas, TRect(b.LeftWidth, H - b.BottomHeight, W - b.RightWidth, H), b.BottomCenter, src);
    CopyPiece(Canvas, TRect(W - b.RightWidth, H - b.BottomHeight, W, H), b.BottomRight);
}

void TOXCustomWindow::DrawBackground(TCanvas *Canvas)
{
    const TOXWinBackground &g = FSkinCacher->GetBackground();
    const TRect r = GetBackgroundRect();
    if (g.FillImage) {
        DrawImageElement(Canvas, r, g.Image);
        return;
    }
    SetColor(g.Color);
    Canvas->Brush()->SetColor(g.Color);
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->FillRect(r);
}

void TOXCustomWindow::DrawIcon(TCanvas *Canvas)
{
    if (!IsIconShown())
        return;
    const TOXWinSettings &s = FSkinCacher->GetSettings();
    TOxelIcon icon;
    icon.Assign(GetEffectiveIcon());
    Canvas->Draw(s.IconLeft, s.IconTop, &icon);
}

void TOXCustomWindow::DrawCaption(TCanvas *Canvas)
{
    const TOXWinSettings &s = FSkinCacher->GetSettings();
    const TOXWinBorder &b = FSkinCacher->GetBorder();
    // A clear brush leaves the top border visible behind the letters.
    Canvas->Brush()->SetStyle(bsClear);
    PrepareCaptionFont(Canvas->Font());
    const TRect r(IsIconShown() ? s.CaptionLeft : s.CaptionLeftNoIcon, s.CaptionTop, Width() - b.TopRightWidth,
                  GetTopHeight());
    Canvas->TextRect(r, r.Left, r.Top, Caption());
}

void TOXCustomWindow::PrepareCaptionFont(TFont *Font)
{
    const TOXWinSettings &s = FSkinCacher->GetSettings();
    const auto installed = [](const char *Family) { return Screen && Screen->Fonts()->IndexOf(Family) >= 0; };
    if (GetOSVersionCode() >= 6 && installed("Tahoma")) {
        Font->SetName("Tahoma");
        Font->SetSize(8);
        Font->SetCharset(this->Font()->Charset());
    } else if (win::GetSystemDefaultLCID() == 2052 && installed("宋体")) {
        Font->SetName("宋体");
        Font->SetSize(9);
        Font->SetCharset(134);
    } else {
        Font->Assign(this->Font());
    }
    // Style and colour are set after the branches because Assign in the last one copies those of
    // the control's font as well.
    Font->SetStyle(s.CaptionBold ? TFontStyles{fsBold} : TFontStyles{});
    Font->SetColor(FActive ? s.CaptionTextColor : s.CaptionInactiveTextColor);
}

bool TOXCustomWindow::IsButtonDisabled(TOXWinButtonKind Kind) const
{
    switch (Kind) {
    case wbMin:
        return !(FBorderIcons & sbiMinimize);
    case wbMax:
    case wbRestore:
        return !(FBorderIcons & sbiMaximize);
    case wbClose:
        break;
    }
    return false;
}

void TOXCustomWindow::DrawButtons(TCanvas *Canvas)
{
    const bool all = FSkinCacher->GetWinButtons().ShowAllButtons;
    if ((FBorderIcons & sbiMinimize) || all)
        DrawButton(Canvas, wbMin);
    if ((FBorderIcons & sbiMaximize) || all)
        DrawButton(Canvas, GetWindowState() == wsMaximized ? wbRestore : wbMax);
    DrawButton(Canvas, wbClose);
}

namespace {

// Max and Restore share one zone, since they occupy the same place and only one of them is drawn
// at a time.
TOXWinZone ZoneOfKind(TOXWinButtonKind Kind)
{
    switch (Kind) {
    case wbMin:
        return wzMinButton;
    case wbMax:
    case wbRestore:
        return wzMaxButton;
    case wbClose:
        break;
    }
    return wzCloseButton;
}

} // namespace

void TOXCustomWindow::DrawButton(TCanvas *Canvas, TOXWinButtonKind Kind)
{
    const TOXWinButtons &w = FSkinCacher->GetWinButtons();
    // The states are columns of the button's image: 1 normal, 2 under the mouse, 3 pressed, 4
    // disabled. Disabled wins over the mouse. While the mouse is held, a button under it looks
    // pressed only if the press began on it, and otherwise looks normal.
    int state = 1;
    const TOXWinZone z = ZoneOfKind(Kind);
    if (IsButtonDisabled(Kind))
        state = 4;
    else if (FHoverZone == z)
        state = !FMouseIsDown ? 2 : FPressedZone == z ? 3 : 1;
    const TSkinImageElement *e = &w.CloseImage;
    const TOXWinButtonPos *pos = &w.Close;
    switch (Kind) {
    case wbMin:
        e = &w.MinImage;
        pos = &w.Min;
        break;
    case wbMax:
        e = &w.MaxImage;
        pos = &w.Max;
        break;
    case wbRestore:
        e = &w.RestoreImage;
        pos = &w.Max;
        break;
    case wbClose:
        break;
    }
    // Also what makes the cast to TBitmap further down valid.
    if (IsEmptyOrNotBitmap(e->Graphic))
        return;
    // With a button width of 20 and bounds starting at 100, the pressed state 3 is read from 140
    // to 160.
    const int sx = (state - 1) * pos->Size.X + e->Bounds.Left;
    const TRect src(sx, e->Bounds.Top, sx + pos->Size.X, e->Bounds.Top + pos->Size.Y);
    const TRect dest = GetButtonRect(Kind);
    if (e->HasTransColor)
        DrawBitmapRectTransparent(Canvas, dest.Left, dest.Top, e->TransColor, src, static_cast<TBitmap *>(e->Graphic));
    else
        DrawGraphicRect(Canvas, dest, e->Graphic, src);
}

void TOXCustomWindow::UpdateRegion()
{
    if (!FForm->HandleAllocated())
        return;
    const TOXWinSettings &s = FSkinCacher->GetSettings();
    const int tr = s.TopRound, br = s.BottomRound;
    const int W = Width(), H = Height();
    // Without rounding the region is removed, which gives the form back its full rectangle.
    if (tr == 0 && br == 0) {
        win::SetWindowRgn(FForm->Handle(), nullptr, win::TRUE);
        return;
    }
    // The outline is the union of two shapes. With a TopRound of 8 and a BottomRound of 0, the
    // upper shape is a rounded rectangle over the full height and the lower a plain one starting
    // at row 8, which squares the bottom corners and leaves the top ones round.
    win::HRGN upper = tr < 1 ? win::CreateRectRgn(0, 0, W + 1, H - br) : win::CreateRoundRectRgn(0, 0, W + 1, H + 1, tr, tr);
    win::HRGN lower = br < 1 ? win::CreateRectRgn(0, tr, W + 1, H + 1) : win::CreateRoundRectRgn(0, 0, W + 1, H + 1, br, br);
    win::CombineRgn(upper, upper, lower, win::RGN_OR);
    // The union was written into the upper region, so the lower one is still ours to delete.
    win::DeleteObject(lower);
    // The window owns the region from here on.
    win::SetWindowRgn(FForm->Handle(), upper, win::TRUE);
}

// ---------------------------------------------------------------- messages

void TOXCustomWindow::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    // Reports the background as erased, because the frame paints its whole surface and a separate
    // erase would flicker.
    case win::WM_ERASEBKGND:
        Message.Result = 1;
        return;
    case win::WM_WINDOWPOSCHANGED:
        TCustomControl::WndProc(Message);
        Invalidate();
        return;
    case CM_MOUSELEAVE:
        TCustomControl::WndProc(Message);
        // Cleared before the buttons are invalidated, as DrawButton picks the highlighted one from
        // it.
        FHoverZone = wzNone;
        InvalidateButtons();
        return;
    case win::WM_NCHITTEST: {
        TCustomControl::WndProc(Message);
        if (GetWindowState() != wsNormal || !SizesByBorder() || !IsFormSizable())
            return;
        const TPoint p = ScreenToClient(TPoint{win::GET_X_LPARAM(Message.LParam), win::GET_Y_LPARAM(Message.LParam)});
        const TOXWinZone z = HitTest(p.X, p.Y);
        // Over a sizing zone the hit passes to the window beneath, the form, so that the form can
        // treat it as its border. The comparison relies on the sizing zones standing together in
        // TOXWinZone, from wzTopLeft to wzBottomRight.
        if (z >= wzTopLeft && z <= wzBottomRight)
            Message.Result = win::HTTRANSPARENT;
        return;
    }
    default:
        break;
    }
    TCustomControl::WndProc(Message);
}

} // namespace ox
