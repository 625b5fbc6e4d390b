// One room of the battle hall as a tile: a background picture that changes
// under the mouse, the room's caption, user count, level and network speed
// as outlined texts at positions the page may move, and a lock mark for
// rooms with a password. Windowless.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"

// Every setter of the three small classes below stores the value and repaints
// the tile when it changed.
class TZRBBattleRoomCtrlColors : public vcl::TPersistent
{
public:
    explicit TZRBBattleRoomCtrlColors(vcl::TControl *Owner) : FOwner(Owner) {}
    VCL_CLASS(TZRBBattleRoomCtrlColors)

    // Caption, titles, user-count and level values.
    vcl::TColor TextFontColor() const { return FTextFontColor; }
    void SetTextFontColor(vcl::TColor Value) { Set(FTextFontColor, Value); }
    // The outline on the four straight one-pixel offsets.
    vcl::TColor TextStrokedColor() const { return FTextStrokedColor; }
    void SetTextStrokedColor(vcl::TColor Value) { Set(FTextStrokedColor, Value); }
    // The outline on the four diagonal offsets.
    vcl::TColor TextSmoothColor() const { return FTextSmoothColor; }
    void SetTextSmoothColor(vcl::TColor Value) { Set(FTextSmoothColor, Value); }
    // The speed value.
    vcl::TColor SpeedFontColor() const { return FSpeedFontColor; }
    void SetSpeedFontColor(vcl::TColor Value) { Set(FSpeedFontColor, Value); }

private:
    void Set(vcl::TColor &Field, vcl::TColor Value);
    vcl::TControl *FOwner;
    vcl::TColor FTextFontColor = 0xFFFFFF;
    vcl::TColor FTextStrokedColor = 0x000000;
    vcl::TColor FTextSmoothColor = 0x808080;
    vcl::TColor FSpeedFontColor = 0xFFFFFF;
};

// Title positions are the texts' top-left corners; the number X values are
// the right edges of the values, which grow to the left.
class TZRBBattleRoomCtrlCoords : public vcl::TPersistent
{
public:
    explicit TZRBBattleRoomCtrlCoords(vcl::TControl *Owner) : FOwner(Owner) {}
    VCL_CLASS(TZRBBattleRoomCtrlCoords)

#define GH_BATTLE_COORD(Name, Default)                                                                                 \
public:                                                                                                                \
    int Name() const { return F##Name; }                                                                               \
    void Set##Name(int Value) { Set(F##Name, Value); }                                                                 \
                                                                                                                       \
private:                                                                                                               \
    int F##Name = Default;
    GH_BATTLE_COORD(CaptionY, 15)
    GH_BATTLE_COORD(UserCountTitleX, 25)
    GH_BATTLE_COORD(UserCountTitleY, 50)
    GH_BATTLE_COORD(UserCountNumberX, 150)
    GH_BATTLE_COORD(UserCountNumberY, 50)
    GH_BATTLE_COORD(LevelTitleX, 25)
    GH_BATTLE_COORD(LevelTitleY, 80)
    GH_BATTLE_COORD(LevelNumberX, 150)
    GH_BATTLE_COORD(LevelNumberY, 80)
    GH_BATTLE_COORD(SpeedTitleX, 25)
    GH_BATTLE_COORD(SpeedTitleY, 110)
    GH_BATTLE_COORD(SpeedNumberX, 150)
    GH_BATTLE_COORD(SpeedNumberY, 110)
#undef GH_BATTLE_COORD

private:
    void Set(int &Field, int Value);
    vcl::TControl *FOwner;
};

class TZRBBattleRoomCtrlSizes : public vcl::TPersistent
{
public:
    explicit TZRBBattleRoomCtrlSizes(vcl::TControl *Owner) : FOwner(Owner) {}
    VCL_CLASS(TZRBBattleRoomCtrlSizes)

    // Points.
    int CaptionFontSize() const { return FCaptionFontSize; }
    void SetCaptionFontSize(int Value);

private:
    vcl::TControl *FOwner;
    int FCaptionFontSize = 9;
};

// The two background pictures; the setters keep copies.
class TZRBBattleRoomCtrlBG : public vcl::TPersistent
{
public:
    TZRBBattleRoomCtrlBG();
    ~TZRBBattleRoomCtrlBG() override;
    VCL_CLASS(TZRBBattleRoomCtrlBG)

    vcl::TPicture *NormalImage() const { return FNormalImage.get(); }
    void SetNormalImage(vcl::TPicture *Value) { FNormalImage->Assign(Value); }
    vcl::TPicture *HoverImage() const { return FHoverImage.get(); }
    void SetHoverImage(vcl::TPicture *Value) { FHoverImage->Assign(Value); }

private:
    std::unique_ptr<vcl::TPicture> FNormalImage;
    std::unique_ptr<vcl::TPicture> FHoverImage;
};

// The pictures the tiles of one hall share.
class TZRBBattleRoomSkin : public vcl::TComponent
{
public:
    explicit TZRBBattleRoomSkin(vcl::TComponent *AOwner);
    ~TZRBBattleRoomSkin() override;
    VCL_CLASS(TZRBBattleRoomSkin)

    TZRBBattleRoomCtrlBG *Background() const { return FBackground.get(); }
    vcl::TPicture *LockImage() const { return FLockImage.get(); }
    void SetLockImage(vcl::TPicture *Value) { FLockImage->Assign(Value); }

private:
    std::unique_ptr<TZRBBattleRoomCtrlBG> FBackground;
    std::unique_ptr<vcl::TPicture> FLockImage;
};

class TZRBCustomBattleRoomControl : public vcl::TGraphicControl
{
public:
    // Not opaque, 100 x 100.
    explicit TZRBCustomBattleRoomControl(vcl::TComponent *AOwner);
    ~TZRBCustomBattleRoomControl() override;
    VCL_CLASS(TZRBCustomBattleRoomControl)

    std::string Caption() const { return FCaption; }
    void SetCaption(const std::string &Value);
    int32_t MaxUserCount() const { return FMaxUserCount; }
    void SetMaxUserCount(int32_t Value);
    int32_t CurUserCount() const { return FCurUserCount; }
    void SetCurUserCount(int32_t Value);
    // 0 "cur/max", 1 a text the rule text picks by the count, 2 the fixed text.
    uint8_t UserCountMode() const { return FUserCountMode; }
    void SetUserCountMode(uint8_t Value);
    std::string UserCountText() const { return FUserCountText; }
    void SetUserCountText(const std::string &Value);
    // The text drawn as the user-count value.
    std::string ShownUserCount() const { return FShownUserCount; }
    int32_t Level() const { return FLevel; }
    void SetLevel(int32_t Value);
    std::string Speed() const { return FSpeed; }
    void SetSpeed(const std::string &Value);
    bool Locked() const { return FLocked; }
    void SetLocked(bool Value);
    bool Hovered() const { return FHovered; }

    // Referred to, not owned; dropped when the skin is freed.
    TZRBBattleRoomSkin *Skin() const { return FSkin; }
    void SetSkin(TZRBBattleRoomSkin *Value);
    TZRBBattleRoomCtrlColors *Colors() const { return FColors.get(); }
    TZRBBattleRoomCtrlCoords *Coords() const { return FCoords.get(); }
    TZRBBattleRoomCtrlSizes *Sizes() const { return FSizes.get(); }

    void WndProc(vcl::TMessage &Message) override;

protected:
    void Paint() override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void Notification(vcl::TComponent *AComponent, vcl::TOperation Operation) override;

private:
    void RebuildShownUserCount();
    std::string FCaption;
    int32_t FMaxUserCount = 0;
    int32_t FCurUserCount = 0;
    uint8_t FUserCountMode = 0;
    std::string FUserCountText;
    std::string FShownUserCount = "0/0";
    int32_t FLevel = 0;
    std::string FSpeed;
    TZRBBattleRoomSkin *FSkin = nullptr;
    std::unique_ptr<TZRBBattleRoomCtrlColors> FColors;
    std::unique_ptr<TZRBBattleRoomCtrlCoords> FCoords;
    std::unique_ptr<TZRBBattleRoomCtrlSizes> FSizes;
    bool FLocked = false;
    bool FHovered = false;
};

class TZRBBattleRoomControl : public TZRBCustomBattleRoomControl
{
public:
    using TZRBCustomBattleRoomControl::TZRBCustomBattleRoomControl;
    VCL_CLASS(TZRBBattleRoomControl)
};
