/*
 * Draws a card table with its chairs placed on a circle and turns mouse input into events for
 * chairs, the ready button and the table. A skin supplies the pictures, and sizes and hit areas
 * are worked out from them, so the skin and its pictures must be in place before LayoutChairs
 * runs, which SetChairCount calls. Chairs belong to the table and ask it to repaint when their
 * data changes. Mouse handlers update the hover and pressed fields that the painting code reads.
 * Event handlers may free the table, so the mouse methods check for that before they continue.
 */
#include "ZRBCardTableControl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ZuDebug.h"
#include "vcl/SysUtils.h"
#include "win/WinScreen.h"

using namespace vcl;

namespace {

// A picture's size; 0 x 0 when it holds no graphic.
int PicWidth(TPicture *P)
{
    // Returning 0 for a missing picture lets the layout code do its sums without testing each
    // picture first.
    return P && P->Graphic() && !P->Graphic()->Empty() ? P->Width() : 0;
}

int PicHeight(TPicture *P)
{
    return P && P->Graphic() && !P->Graphic()->Empty() ? P->Height() : 0;
}

void DrawPic(TCanvas *C, int X, int Y, TPicture *P)
{
    // A skin may leave any picture unset; that part is then simply not drawn.
    if (P && P->Graphic() && !P->Graphic()->Empty())
        C->Draw(X, Y, P->Graphic());
}

} // namespace

// ================================================================ TZRBCardTableCtrlColors

void TZRBCardTableCtrlColors::Assign(TPersistent *Source)
{
    // Goes through the setters, so the table repaints when a colour differs. FOwner is not copied:
    // each colours object stays with its own table.
    if (auto *s = dynamic_cast<TZRBCardTableCtrlColors *>(Source)) {
        SetUserNameColor(s->FUserNameColor);
        SetTableNumColor(s->FTableNumColor);
        return;
    }
    // Any other kind of source goes to the base class, which in the VCL reports that it cannot be
    // assigned.
    TPersistent::Assign(Source);
}

void TZRBCardTableCtrlColors::SetUserNameColor(TColor Value)
{
    if (Value == FUserNameColor)
        return;
    FUserNameColor = Value;
    if (FOwner)
        FOwner->Invalidate();
}

void TZRBCardTableCtrlColors::SetTableNumColor(TColor Value)
{
    if (Value == FTableNumColor)
        return;
    FTableNumColor = Value;
    if (FOwner)
        FOwner->Invalidate();
}

// ================================================================ TZRBCardTableCtrlSkin

TZRBCardTableCtrlSkin::TZRBCardTableCtrlSkin(TComponent *AOwner)
    : TComponent(AOwner), FTableWaitingImage(std::make_unique<TPicture>()),
      FTableGamingImage(std::make_unique<TPicture>()), FChairImage(std::make_unique<TPicture>()),
      FReadyImage(std::make_unique<TPicture>()), FReadyBtnNormalImage(std::make_unique<TPicture>()),
      FReadyBtnHoverImage(std::make_unique<TPicture>()), FLockImage(std::make_unique<TPicture>())
{
}

TZRBCardTableCtrlSkin::~TZRBCardTableCtrlSkin() = default;

void TZRBCardTableCtrlSkin::SetUserFaceImageList(TCustomImageList *Value)
{
    if (Value == FUserFaceImageList)
        return;
    // The list is not owned. Signing off from the old one keeps it from notifying this skin after
    // the two have parted.
    if (FUserFaceImageList)
        FUserFaceImageList->RemoveFreeNotification(this);
    FUserFaceImageList = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TZRBCardTableCtrlSkin::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    // Drops the pointer when the list is freed first; PaintChair then finds no list and skips the
    // faces.
    if (Operation == opRemove && AComponent == FUserFaceImageList)
        FUserFaceImageList = nullptr;
}

// ================================================================ TZRBChair

TZRBChair::TZRBChair(TZRBCustomCardTableControl *ATable) : FTable(ATable)
{
    // Clear calls Invalidate on the table, so FTable has to be set already, as the initialiser
    // does.
    Clear();
}

int TZRBChair::GetIndex() const
{
    // The index is searched for rather than stored, and -1 means the table does not hold this
    // chair, as is the case while it is still being constructed.
    for (int i = 0; i < FTable->GetChairCount(); ++i)
        if (FTable->GetChair(i) == this)
            return i;
    return -1;
}

TRect TZRBChair::GetBounds() const
{
    // X and Y are the top-left corner in the table's client coordinates. Right and bottom lie just
    // outside the square, which agrees with the test in ChairAt.
    return TRect(X, Y, X + CardChairSize, Y + CardChairSize);
}

void TZRBChair::SetState(uint8_t Value)
{
    if (Value == FState)
        return;
    // PaintChair shows the ready picture for state 2 on an occupied chair.
    FState = Value;
    FTable->Invalidate();
}

void TZRBChair::SetUserName(const std::string &Value)
{
    if (Value == FUserName)
        return;
    FUserName = Value;
    FTable->Invalidate();
}

void TZRBChair::SetFaceIndex(int Value)
{
    if (Value == FFaceIndex)
        return;
    // Stored without a range check, as the drawing side copes with an index the list does not
    // hold.
    FFaceIndex = Value;
    FTable->Invalidate();
}

void TZRBChair::Clear()
{
    // Writes the fields directly instead of calling the setters, which gives one repaint request
    // in place of three. The chair keeps its position.
    FUserName.clear();
    FFaceIndex = -1;
    FState = 0;
    FTable->Invalidate();
}

// ================================================================ TZRBCustomCardTableControl

TZRBCustomCardTableControl::TZRBCustomCardTableControl(TComponent *AOwner)
    : TGraphicControl(AOwner), FColors(std::make_unique<TZRBCardTableCtrlColors>(this))
{
    ControlStyle &= ~csOpaque;
    SetBounds(Left(), Top(), 100, 100);
}

TZRBCustomCardTableControl::~TZRBCustomCardTableControl()
{
    // Chairs point back at the table, so they are destroyed here, while its other members still
    // exist.
    FChairs.clear();
}

TZRBChair *TZRBCustomCardTableControl::GetChair(int Index) const
{
    // Callers must pass an index from 0 to GetChairCount() - 1; ChairAt can answer -1, which has
    // to be filtered out first.
    VCL_ASSERT(Index >= 0 && Index < GetChairCount());
    return FChairs[static_cast<size_t>(Index)].get();
}

void TZRBCustomCardTableControl::SetChairCount(int N)
{
    // Every call starts afresh, even with the same count: the old occupants are lost and TZRBChair
    // pointers kept from before become invalid.
    FChairs.clear();
    if (N > CardTableMaxChairs) {
        zu::DebugLog("ZRBCardTableControl: %d chairs cut to %d", N, CardTableMaxChairs);
        N = CardTableMaxChairs;
    }
    // A count of 0 or less leaves the table without chairs.
    for (int i = 0; i < N; ++i)
        FChairs.push_back(std::make_unique<TZRBChair>(this));
    // The old hover index could point past the end of the new list.
    FHoveredChair = -1;
    LayoutChairs();
    Invalidate();
}

void TZRBCustomCardTableControl::SetGaming(bool Value)
{
    if (Value == FGaming)
        return;
    FGaming = Value;
    Invalidate();
}

void TZRBCustomCardTableControl::SetShowChairs(bool Value)
{
    if (Value == FShowChairs)
        return;
    // Besides the drawing, this switches chair hover, chair clicks and the rule caption on or off.
    FShowChairs = Value;
    Invalidate();
}

void TZRBCustomCardTableControl::SetShowReadyButton(bool Value)
{
    if (Value == FShowReadyButton)
        return;
    FShowReadyButton = Value;
    Invalidate();
}

void TZRBCustomCardTableControl::SetSkin(TZRBCardTableCtrlSkin *Value)
{
    if (Value == FSkin)
        return;
    // Sign off from the old skin before the pointer is replaced, then register with the new one,
    // so that Notification hears when it is freed.
    if (FSkin)
        FSkin->RemoveFreeNotification(this);
    FSkin = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TZRBCustomCardTableControl::Notification(TComponent *AComponent, TOperation Operation)
{
    TGraphicControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FSkin)
        FSkin = nullptr;
}

TPoint TZRBCustomCardTableControl::GetPreferredSize() const
{
    // Without a skin there is nothing to measure, so the present size is returned.
    if (!FSkin)
        return TPoint{Width(), Height()};
    TPicture *table = FSkin->TableWaitingImage();
    // Measured from the waiting picture even during a game, so the layout does not shift when the
    // picture changes. A picture 100 wide gives a width of 216.
    return TPoint{PicWidth(table) + 116, PicHeight(table) + 110 + CardTableNumBandHeight};
}

// Chair 0 sits at the bottom centre (270 degrees); the others follow
// counter-clockwise on screen. Rounding is to nearest with halves to even,
// as the pages' fixed positions were measured against.
void TZRBCustomCardTableControl::LayoutChairs()
{
    const int n = GetChairCount();
    if (!FSkin || n == 0)
        return;
    const TPoint size = GetPreferredSize();
    const double step = 360.0 / n;
    double angle = 270.0;
    // The radius comes from the width alone, so the chairs lie on a true circle even when the
    // table is not square. A width of 216 gives 108 - 30 = 78.
    const int r = size.X / 2 - 30;
    for (int i = 0; i < n; ++i) {
        const double rad = angle * std::numbers::pi / 180.0;
        const double dx = r * std::cos(rad), dy = r * std::sin(rad);
        // dy is subtracted because screen Y grows downwards. With four chairs and a width of 216
        // the angles are 270, 360, 90 and 180, and the X values 90, 168, 90 and 12: bottom, right,
        // top, left.
        TPoint p{static_cast<int>(std::nearbyint((size.X / 2 - 17) + dx - 1)),
                 static_cast<int>(std::nearbyint((size.Y / 2 - 17) - dy - 15))};
        TZRBChair *chair = FChairs[static_cast<size_t>(i)].get();
        // The handler runs before the chair is moved, and whatever p holds afterwards becomes the
        // chair's place.
        if (OnCalcChairCoord)
            OnCalcChairCoord(this, this, chair, p);
        chair->X = p.X;
        chair->Y = p.Y;
        angle += step;
        // An angle of exactly 360 is left as it is, since its sine and cosine equal those of 0.
        if (angle > 360)
            angle -= 360;
    }
}

int TZRBCustomCardTableControl::ChairAt(int X, int Y) const
{
    // Right and bottom edges are excluded, so chairs that touch never share a pixel. Where chairs
    // overlap, the lowest index wins. Whether chairs are shown is left to the callers to check.
    for (int i = 0; i < GetChairCount(); ++i) {
        const TZRBChair *c = FChairs[static_cast<size_t>(i)].get();
        if (X >= c->X && X < c->X + CardChairSize && Y >= c->Y && Y < c->Y + CardChairSize)
            return i;
    }
    return -1;
}

TRect TZRBCustomCardTableControl::GetTableRect() const
{
    // An empty rectangle contains no point under the tests used here, so callers need no separate
    // check for a missing skin.
    if (!FSkin)
        return TRect(0, 0, 0, 0);
    TPicture *table = FSkin->TableWaitingImage();
    return TRect(CardTableMargin, CardTableMargin, CardTableMargin + PicWidth(table),
                 CardTableMargin + PicHeight(table));
}

TRect TZRBCustomCardTableControl::CenterInTable(int W, int H) const
{
    if (!FSkin)
        return TRect(0, 0, 0, 0);
    const TPoint size = GetPreferredSize();
    // Centres in the preferred size without the number band at the bottom. With a width of 216, a
    // picture 40 wide starts at 88.
    const int left = (size.X - W) / 2, top = (size.Y - CardTableNumBandHeight - H) / 2;
    return TRect(left, top, left + W, top + H);
}

TRect TZRBCustomCardTableControl::GetReadyBtnRect() const
{
    if (!FSkin)
        return TRect(0, 0, 0, 0);
    TPicture *btn = FSkin->ReadyBtnNormalImage();
    // Uses the normal picture's size in both states, so the clickable area does not change while
    // the hover picture is shown.
    return CenterInTable(PicWidth(btn), PicHeight(btn));
}

TRect TZRBCustomCardTableControl::GetLockRect() const
{
    if (!FSkin)
        return TRect(0, 0, 0, 0);
    TPicture *table = FSkin->TableWaitingImage(), *lock = FSkin->LockImage();
    const int w = PicWidth(lock), h = PicHeight(lock);
    // Centred on the table picture itself, unlike CenterInTable: a lock 20 wide on a picture 100
    // wide starts 40 pixels past the margin.
    const int left = (PicWidth(table) - w) / 2 + CardTableMargin, top = (PicHeight(table) - h) / 2 + CardTableMargin;
    return TRect(left, top, left + w, top + h);
}

// Asks the system where the pointer is instead of taking the coordinates of a mouse message, so it
// has to convert from screen to client coordinates. If the system gives no answer, the screen's
// top-left corner is used.
bool TZRBCustomCardTableControl::IsCursorOnReadyBtn()
{
    win::POINT screen{0, 0};
    if (!win::GetCursorPos(&screen))
        screen = win::POINT{0, 0};
    const TPoint p = ScreenToClient(TPoint{screen.x, screen.y});
    const TRect r = GetReadyBtnRect();
    return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// ---------------------------------------------------------------- mouse

void TZRBCustomCardTableControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // an event handler may free the table: it is looked at before going on
    const vcl::TTracker self(this);
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (self.Deleted())
        return;
    if (Parent() && Parent()->CanFocus())
        Parent()->SetFocus();
    // Moving the focus can run exit and enter handlers of other controls, so the table is checked
    // a second time.
    if (self.Deleted())
        return;
    if (Button == mbLeft) {
        // Swaps the two edge colours of the hover frame in PaintChair until the button is
        // released.
        FPressed = true;
        Invalidate();
    }
}

void TZRBCustomCardTableControl::MouseMove(TShiftState Shift, int X, int Y)
{
    // an event handler may free the table: it is looked at before going on
    const vcl::TTracker self(this);
    TGraphicControl::MouseMove(Shift, X, Y);
    if (self.Deleted())
        return;
    if (FShowChairs) {
        const int hovered = ChairAt(X, Y);
        // Mouse moves arrive in quick succession; repainting only when the chair under the pointer
        // changes avoids flicker and wasted work.
        if (hovered != FHoveredChair) {
            FHoveredChair = hovered;
            Invalidate();
        }
    }
    if (FShowReadyButton) {
        const bool on = IsCursorOnReadyBtn();
        if (on != FReadyBtnHovered) {
            FReadyBtnHovered = on;
            Invalidate();
        }
    }
}

// A handler may free the table (a page rebuilding its tables from inside a
// message box's loop): nothing of it is touched after it is gone.
void TZRBCustomCardTableControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    const vcl::TTracker self(this);
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (self.Deleted())
        return;
    auto inside = [X, Y](const TRect &R) { return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom; };
    if (Button == mbLeft) {
        // Cleared before the events fire, because afterwards the table may be gone.
        FPressed = false;
        Invalidate();
        if (FShowChairs) {
            // The release point decides, not the point where the button went down.
            const int i = ChairAt(X, Y);
            if (i >= 0 && OnClickChair) {
                // A handler may also rebuild the chairs, so the chair pointer is not used again
                // after this call.
                OnClickChair(this, this, FChairs[static_cast<size_t>(i)].get());
                if (self.Deleted())
                    return;
            }
        }
        // Tested independently of the chairs: where the button overlaps a chair, one click can
        // raise both events. No check follows the call because nothing of the table is used after
        // it.
        if (FShowReadyButton && inside(GetReadyBtnRect()) && OnClickReadyBtn)
            OnClickReadyBtn(this, this);
    } else if (Button == mbRight) {
        if (FShowChairs) {
            const int i = ChairAt(X, Y);
            if (i >= 0 && OnRightClickChair) {
                OnRightClickChair(X, Y, this, FChairs[static_cast<size_t>(i)].get());
                if (self.Deleted())
                    return;
            }
        }
        // Fires in addition to the chair event when the chair lies over the table picture.
        if (inside(GetTableRect()) && OnRightClickTable)
            OnRightClickTable(X, Y, this);
    }
}

void TZRBCustomCardTableControl::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case CM_MOUSEENTER:
        TGraphicControl::WndProc(Message);
        Invalidate();
        return;
    case CM_MOUSELEAVE:
        TGraphicControl::WndProc(Message);
        // No mouse move arrives once the pointer is outside, so the hover marks must be removed
        // here or they would stay painted.
        FReadyBtnHovered = false;
        FHoveredChair = -1;
        Invalidate();
        return;
    default:
        TGraphicControl::WndProc(Message);
    }
}

// ---------------------------------------------------------------- painting

void TZRBCustomCardTableControl::PaintChair(TCanvas *C, int Index)
{
    // Needs a skin and a valid index; Paint ensures both before it calls.
    const TZRBChair *chair = FChairs[static_cast<size_t>(Index)].get();
    if (chair->IsEmpty()) {
        TPicture *pic = FSkin->ChairImage();
        // Centres the picture in the chair's square. One larger than the square gives a negative
        // offset and sticks out equally on both sides.
        DrawPic(C, chair->X + (CardChairSize - PicWidth(pic)) / 2, chair->Y + (CardChairSize - PicHeight(pic)) / 2,
                pic);
    } else {
        // An index the list does not hold draws nothing (the face number
        // comes from the server).
        if (TCustomImageList *faces = FSkin->UserFaceImageList()) {
            // The name belongs to this branch too, as its place depends on the face size; without
            // an image list neither is drawn.
            const int w = faces->Width(), h = faces->Height();
            faces->Draw(C, chair->X + (CardChairSize - w) / 2, chair->Y + (CardChairSize - h) / 2,
                        chair->FaceIndex(), true);
            // A clear brush draws the name without a filled box behind it.
            C->Brush()->SetStyle(bsClear);
            C->Font()->SetColor(FColors->UserNameColor());
            // Centred on the middle of a face's width: with faces 32 wide, a name 50 wide starts 9
            // pixels left of the chair's X.
            C->TextOut(chair->X + w / 2 - C->TextWidth(chair->UserName()) / 2, chair->Y + h + 2, chair->UserName());
        }
        if (chair->State() == 2)
            DrawPic(C, chair->X + CardChairSize, chair->Y, FSkin->ReadyImage());
    }
    if (chair->Highlightable && Index == FHoveredChair) {
        const int l = chair->X, t = chair->Y, r = l + CardChairSize, b = t + CardChairSize;
        // Light above and left with dark below and right looks raised; swapping them while pressed
        // makes the frame look sunken.
        const TColor light = FPressed ? clBlack : clWhite, dark = FPressed ? clWhite : clBlack;
        C->Pen()->SetColor(light);
        C->MoveTo(l, t);
        C->LineTo(r, t);
        C->MoveTo(l, t);
        C->LineTo(l, b);
        C->Pen()->SetColor(dark);
        C->MoveTo(r - 1, b - 1);
        // LineTo leaves out its end point, so the line aims one pixel past the corner to cover it.
        C->LineTo(r - 1, t - 1);
        C->MoveTo(r - 1, b - 1);
        C->LineTo(l - 1, b - 1);
    }
}

// The lock and the rule caption come from the first sitter whose record has
// a table rule (the card page copies the rule of the user who sat first).
void TZRBCustomCardTableControl::PaintRule(TCanvas *C)
{
    // Rebuilt at each paint, so the caption disappears once no sitter has a rule.
    FRuleCaption.clear();
    bool lock = false;
    for (const auto &chair : FChairs) {
        // The chair holds a weak reference. Locking it keeps the record alive while it is read,
        // and a record that is already gone is skipped.
        std::shared_ptr<zu::TCardUserInfo> user = chair->Data.lock();
        if (!user || !user->HasRule)
            continue;
        lock = user->HasPassword != 0;
        FRuleCaption = Format("%d入", static_cast<int32_t>(user->EntryMin));
        // Stops at the first rule found, so the lock and the amount come from the same user. An
        // EntryMin of 500 reads "500入".
        break;
    }
    if (lock) {
        const TRect r = GetLockRect();
        DrawPic(C, r.Left, r.Top, FSkin->LockImage());
    }
    if (FRuleCaption.empty() || FChairs.empty())
        return;
    // A solid brush fills the box behind the caption, in contrast to the names and the table
    // number.
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(0x8B4B1D);
    C->Font()->SetColor(clWhite);
    const int x = (PicWidth(FSkin->TableWaitingImage()) - C->TextWidth(FRuleCaption)) / 2 + CardTableMargin;
    // Stands 5 pixels above chair 0: with that chair at Y 146 and text 12 high, it is drawn at
    // 129.
    C->TextOut(x, FChairs[0]->Y - C->TextHeight(FRuleCaption) - 5, FRuleCaption);
}

// Paints from back to front: table, chairs, ready button, rule with its lock, then the number.
// Moving a step changes what covers what.
void TZRBCustomCardTableControl::Paint()
{
    if (!FSkin)
        return;
    TCanvas *c = Canvas();
    c->Font()->Assign(Font());
    // Name and size are fixed for all texts, whatever the control's font says; its other
    // attributes, such as style, are kept.
    c->Font()->SetName("宋体");
    c->Font()->SetSize(9);
    DrawPic(c, CardTableMargin, CardTableMargin, FGaming ? FSkin->TableGamingImage() : FSkin->TableWaitingImage());
    if (FShowChairs)
        for (int i = 0; i < GetChairCount(); ++i)
            PaintChair(c, i);
    if (FShowReadyButton) {
        const TRect r = GetReadyBtnRect();
        DrawPic(c, r.Left, r.Top, FReadyBtnHovered ? FSkin->ReadyBtnHoverImage() : FSkin->ReadyBtnNormalImage());
    }
    if (FShowChairs)
        PaintRule(c);
    if (FSkin->ShowTableNum) {
        // Shown plus one, in 64 bits: any index the page sets has a number.
        const std::string num = Format("- %lld -", static_cast<long long>(TableIndex) + 1);
        const TPoint size = GetPreferredSize();
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetColor(FColors->TableNumColor());
        // The text's bottom edge meets the bottom of the preferred size, inside the band that
        // GetPreferredSize adds for it.
        c->TextOut((size.X - c->TextWidth(num)) / 2, size.Y - c->TextHeight(num), num);
    }
}
