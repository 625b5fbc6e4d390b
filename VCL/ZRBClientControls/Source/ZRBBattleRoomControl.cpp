/*
 * Draws a battle room as a tile and keeps its texts, colours and positions. Setters compare first,
 * store the new value and call Invalidate, so filling a tile with unchanged data costs no repaint.
 * The user-count setters also pass through RebuildShownUserCount, which prepares the text that
 * Paint later draws. Pictures come from a skin that several tiles can share; a tile does not own
 * it and relies on free notifications to forget it in time. Without a skin the texts are still
 * drawn.
 */
#include "ZRBBattleRoomControl.h"

#include "ZuCanvasUtils.h"
#include "ZuPubUtils.h"
#include "vcl/SysUtils.h"

using namespace vcl;

// ================================================================ colours, coordinates, sizes

void TZRBBattleRoomCtrlColors::Set(TColor &Field, TColor Value)
{
    // Takes the field by reference so that all colour setters share one compare, store and repaint
    // step.
    if (Field == Value)
        return;
    Field = Value;
    if (FOwner)
        FOwner->Invalidate();
}

void TZRBBattleRoomCtrlCoords::Set(int &Field, int Value)
{
    // Serves every setter that the GH_BATTLE_COORD macro generates, in the same way as the colour
    // version.
    if (Field == Value)
        return;
    Field = Value;
    if (FOwner)
        FOwner->Invalidate();
}

void TZRBBattleRoomCtrlSizes::SetCaptionFontSize(int Value)
{
    if (FCaptionFontSize == Value)
        return;
    FCaptionFontSize = Value;
    if (FOwner)
        FOwner->Invalidate();
}

// ================================================================ skin

TZRBBattleRoomCtrlBG::TZRBBattleRoomCtrlBG()
    : FNormalImage(std::make_unique<TPicture>()), FHoverImage(std::make_unique<TPicture>())
{
}

TZRBBattleRoomCtrlBG::~TZRBBattleRoomCtrlBG() = default;

TZRBBattleRoomSkin::TZRBBattleRoomSkin(TComponent *AOwner)
    : TComponent(AOwner), FBackground(std::make_unique<TZRBBattleRoomCtrlBG>()),
      FLockImage(std::make_unique<TPicture>())
{
}

TZRBBattleRoomSkin::~TZRBBattleRoomSkin() = default;

// ================================================================ tile

TZRBCustomBattleRoomControl::TZRBCustomBattleRoomControl(TComponent *AOwner)
    : TGraphicControl(AOwner), FColors(std::make_unique<TZRBBattleRoomCtrlColors>(this)),
      FCoords(std::make_unique<TZRBBattleRoomCtrlCoords>(this)), FSizes(std::make_unique<TZRBBattleRoomCtrlSizes>(this))
{
    // Tells the VCL that the tile does not cover its whole area, so what lies behind it gets
    // painted first and shows where no picture is drawn.
    ControlStyle &= ~csOpaque;
    SetBounds(Left(), Top(), 100, 100);
}

TZRBCustomBattleRoomControl::~TZRBCustomBattleRoomControl()
{
    // The skin can outlive the tile; without this it would later notify a tile that no longer
    // exists.
    if (FSkin)
        FSkin->RemoveFreeNotification(this);
}

void TZRBCustomBattleRoomControl::SetCaption(const std::string &Value)
{
    if (Value == FCaption)
        return;
    FCaption = Value;
    Invalidate();
}

void TZRBCustomBattleRoomControl::SetMaxUserCount(int32_t Value)
{
    if (Value == FMaxUserCount)
        return;
    FMaxUserCount = Value;
    // Must follow the assignment, because the rebuild reads the field and not the argument.
    RebuildShownUserCount();
    Invalidate();
}

void TZRBCustomBattleRoomControl::SetCurUserCount(int32_t Value)
{
    if (Value == FCurUserCount)
        return;
    FCurUserCount = Value;
    RebuildShownUserCount();
    Invalidate();
}

void TZRBCustomBattleRoomControl::SetUserCountMode(uint8_t Value)
{
    if (Value == FUserCountMode)
        return;
    FUserCountMode = Value;
    RebuildShownUserCount();
    Invalidate();
}

void TZRBCustomBattleRoomControl::SetUserCountText(const std::string &Value)
{
    if (Value == FUserCountText)
        return;
    // The same text serves as the rule in mode 1 and as the finished text in mode 2, so a change
    // of it always rebuilds.
    FUserCountText = Value;
    RebuildShownUserCount();
    Invalidate();
}

// Mode 1 falls back to "cur/max" when the rule text has nothing for the
// count; a mode the tile does not know shows nothing.
void TZRBCustomBattleRoomControl::RebuildShownUserCount()
{
    // Works on a copy, so FUserCountMode keeps the page's choice. The switch looks at this copy
    // after the call, which is why the call has to come first.
    uint8_t mode = FUserCountMode;
    const std::string ruled = zu::GetUserCountText(FCurUserCount, mode, FUserCountText);
    switch (mode) {
    case 0:
        // With 3 users of at most 8 this reads "3/8".
        FShownUserCount = Format("%d/%d", FCurUserCount, FMaxUserCount);
        break;
    case 1:
        FShownUserCount = ruled;
        break;
    case 2:
        FShownUserCount = FUserCountText;
        break;
    default:
        FShownUserCount.clear();
        break;
    }
}

void TZRBCustomBattleRoomControl::SetLevel(int32_t Value)
{
    if (Value == FLevel)
        return;
    FLevel = Value;
    Invalidate();
}

void TZRBCustomBattleRoomControl::SetSpeed(const std::string &Value)
{
    if (Value == FSpeed)
        return;
    FSpeed = Value;
    Invalidate();
}

void TZRBCustomBattleRoomControl::SetLocked(bool Value)
{
    if (Value == FLocked)
        return;
    FLocked = Value;
    Invalidate();
}

void TZRBCustomBattleRoomControl::SetSkin(TZRBBattleRoomSkin *Value)
{
    if (Value == FSkin)
        return;
    // The old skin is released before the pointer changes, since the destructor signs off from the
    // current skin alone.
    if (FSkin)
        FSkin->RemoveFreeNotification(this);
    FSkin = Value;
    if (Value)
        Value->FreeNotification(this);
    Invalidate();
}

void TZRBCustomBattleRoomControl::Notification(TComponent *AComponent, TOperation Operation)
{
    TGraphicControl::Notification(AComponent, Operation);
    // Removal notices also arrive for other components, hence the comparison. The skin is already
    // going away, so clearing the pointer is enough.
    if (Operation == opRemove && AComponent == FSkin) {
        FSkin = nullptr;
        Invalidate();
    }
}

void TZRBCustomBattleRoomControl::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case CM_MOUSEENTER:
        // The flag only selects the background picture; the message still goes on to the inherited
        // handler below.
        FHovered = true;
        Invalidate();
        break;
    case CM_MOUSELEAVE:
        FHovered = false;
        Invalidate();
        break;
    default:
        break;
    }
    TGraphicControl::WndProc(Message);
}

void TZRBCustomBattleRoomControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    // A windowless control cannot hold the focus itself, so a click hands it to the parent.
    // CanFocus is asked first because the VCL raises an error when a hidden or disabled window is
    // given the focus.
    if (Parent() && Parent()->CanFocus())
        Parent()->SetFocus();
}

// Draws from back to front: background, lock, then the texts, so that text stays readable over the
// pictures.
void TZRBCustomBattleRoomControl::Paint()
{
    TCanvas *c = Canvas();
    if (FSkin) {
        TPicture *bg = FHovered ? FSkin->Background()->HoverImage() : FSkin->Background()->NormalImage();
        if (TGraphic *g = bg->Graphic(); g && !g->Empty())
            c->Draw(0, 0, g);
        // Kept 5 pixels from the top and right edges: on a tile 100 wide, a lock 16 wide starts at
        // x = 79.
        if (TGraphic *lock = FSkin->LockImage()->Graphic(); FLocked && lock && !lock->Empty())
            c->Draw(Width() - lock->Width() - 5, 5, lock);
    }
    c->Font()->Assign(Font());
    const TColor stroke = FColors->TextStrokedColor();
    const TColor smooth = FColors->TextSmoothColor();
    const TColor text = FColors->TextFontColor();

    // The caption: larger and bold, centred.
    c->Font()->SetSize(FSizes->CaptionFontSize());
    // Starts from the tile's own style, so bold is added to an italic or underline already set
    // there.
    TFontStyles bold = Font()->Style();
    bold << fsBold;
    c->Font()->SetStyle(bold);
    // The size and style must be set before this, as TextWidth measures with the current font. A
    // caption 60 wide on a tile 100 wide starts at 20; one 120 wide starts at -10 and is cut at
    // both ends.
    zu::DrawOutlinedText(c, (Width() - c->TextWidth(FCaption)) / 2, FCoords->CaptionY(), FCaption, text, stroke, smooth);
    // Undoes the caption's size and bold before the smaller rows are measured and drawn.
    c->Font()->Assign(Font());

    // Draws one row: the title from its left edge and the value back from its right edge. With
    // RightX 150, a value 30 wide starts at 120, so numbers of different length line up on the
    // right.
    auto pair = [&](const char *Title, int TitleX, int TitleY, const std::string &Value, int RightX, int ValueY,
                    TColor ValueColor) {
        zu::DrawOutlinedText(c, TitleX, TitleY, Title, text, stroke, smooth);
        zu::DrawOutlinedText(c, RightX - c->TextWidth(Value), ValueY, Value, ValueColor, stroke, smooth);
    };
    const TZRBBattleRoomCtrlCoords &p = *FCoords;
    pair("人数", p.UserCountTitleX(), p.UserCountTitleY(), FShownUserCount, p.UserCountNumberX(), p.UserCountNumberY(),
         text);
    pair("等级", p.LevelTitleX(), p.LevelTitleY(), std::to_string(FLevel), p.LevelNumberX(), p.LevelNumberY(), text);
    // Only the value takes the speed colour; the title keeps the common text colour.
    pair("网速", p.SpeedTitleX(), p.SpeedTitleY(), FSpeed, p.SpeedNumberX(), p.SpeedNumberY(),
         FColors->SpeedFontColor());
}
