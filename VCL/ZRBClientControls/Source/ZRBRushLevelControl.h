// One level of a rush match as a tile: background, level name, a cycling
// prize picture, the online count, the opening hours, the player's tokens
// and a state text; an enter/leave button that reports to the page, and the
// prize picture that opens the level's prize page. A level that is not open
// shows its opening dates in place of the button.
//
// The pictures come from a skin shared by all tiles of a page, loaded from
// the game's rush image folder; a missing file leaves its picture empty
// (nothing drawn, zero size). Prize pictures are the tile's own.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZuGlobalST.h"
#include "vcl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Graphics.h"

// A windowless control that knows when the cursor is over it: the hover
// starts with a mouse move and ends when a 200 ms check finds the cursor
// outside (or the control disabled or hidden), even without a mouse-leave
// message.
class TCustomPngGraphicControl : public vcl::TGraphicControl
{
public:
    explicit TCustomPngGraphicControl(vcl::TComponent *AOwner);
    ~TCustomPngGraphicControl() override;
    VCL_CLASS(TCustomPngGraphicControl)

    bool Hovered() const { return FHovered; }

protected:
    void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
    void CheckHover();

    vcl::TNotifyEvent FOnHoverEnter;
    vcl::TNotifyEvent FOnHoverLeave;
    std::unique_ptr<vcl::TTimer> FHoverTimer;
    bool FHovered = false;
};

class TZRBRushLevelControl;

using TEnterLevelEvent = std::function<void(vcl::TObject *Sender, TZRBRushLevelControl *Control, uint8_t State)>;
// The address of a key of the client's URL table ("" when it has none).
using TRushUrlLookup = std::function<std::string(const std::string &Key)>;

constexpr int RushLevelEnterCount = 3;
constexpr int RushLevelYearCount = 10;
// Digits 0-9 and the date separator.
constexpr int RushLevelDayCount = 11;
// A level never shows more prize pictures than this, however many files lie
// in the folder.
constexpr int RushLevelMaxPrizePictures = 32;

class TZRBRushLevelCtrlSkin : public vcl::TComponent
{
public:
    explicit TZRBRushLevelCtrlSkin(vcl::TComponent *AOwner);
    ~TZRBRushLevelCtrlSkin() override;
    VCL_CLASS(TZRBRushLevelCtrlSkin)

    // Ignored when empty; a folder name gets its trailing "\".
    void SetPath(const std::string &Value);
    // Only when the folder exists: every picture from its file; one that
    // fails stays empty.
    void LoadImages();

    std::string Path;
    std::array<std::unique_ptr<vcl::TPicture>, 2> LevelBack;
    std::array<std::unique_ptr<vcl::TPicture>, RushLevelEnterCount> LevelEnter;
    std::array<std::unique_ptr<vcl::TPicture>, RushLevelEnterCount> LevelLeave;
    std::array<std::unique_ptr<vcl::TPicture>, RushLevelYearCount> LevelYear;
    std::array<std::unique_ptr<vcl::TPicture>, RushLevelDayCount> LevelDay;
    // Where a prize click finds the "LevelPrize" address; unset, the prize
    // picture opens nothing.
    TRushUrlLookup GetUrl;
};

// The opening-hours lines of a comma-enclosed hour list (",8,9,10,").
std::vector<std::string> RushOpenHourLines(const std::string &Hours);
// A level date as "YYYY" and "MM.DD"; false (and nothing to draw) for a
// date that is not a number or whose year is outside 1..9999.
bool RushDateTexts(zu::TDateTime Date, std::string &Year, std::string &MonthDay);

class TZRBRushLevelControl : public TCustomPngGraphicControl
{
public:
    explicit TZRBRushLevelControl(vcl::TComponent *AOwner);
    ~TZRBRushLevelControl() override;
    VCL_CLASS(TZRBRushLevelControl)

    const zu::TRushLevel &LevelInfo() const { return FLevelInfo; }
    void SetLevelInfo(const zu::TRushLevel &Value);
    uint8_t State() const { return FState; }
    void SetState(uint8_t Value);
    const std::string &UserCountText() const { return FUserCountText; }
    const std::vector<std::string> &OpenHourLines() const { return FOpenHourLines; }
    int PrizeCount() const { return static_cast<int>(FPrizePictures.size()); }
    int PrizeIndex() const { return FPrizeIndex; }
    bool PrizeCycling() const;
    uint8_t HotPart() const { return FHotPart; }
    bool Pressed() const { return FPressed; }

    vcl::TPoint GetPreferredSize() const;
    // 1 the enter/leave button, 2 the prize picture, 0 elsewhere (left and
    // top edges inside, right and bottom edges outside).
    uint8_t HitTest(int X, int Y) const;
    void DoEnterLevel();
    // The state text that Paint draws.
    std::string StateText() const;
    std::string TokenText() const;

    TEnterLevelEvent OnEnterLevel;
    TZRBRushLevelCtrlSkin *Skin = nullptr;
    int64_t TokenCount = 0;
    bool Enterable = true;

    void WndProc(vcl::TMessage &Message) override;

protected:
    void Paint() override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;

private:
    void LoadPrizePictures();
    void PrizeTimerTick();
    void UpdateCursor();
    void ClickPart(uint8_t Part);
    void DrawDate(vcl::TCanvas *C, zu::TDateTime Date, int X);
    void DrawCentred(vcl::TCanvas *C, int X, int Y, const std::string &Text);

    zu::TRushLevel FLevelInfo;
    std::string FUserCountText;
    std::vector<std::string> FOpenHourLines;
    uint8_t FState = 0;
    std::vector<std::unique_ptr<vcl::TPicture>> FPrizePictures;
    bool FPressed = false;
    uint8_t FHotPart = 0;
    int FPrizeIndex = 0;
    std::unique_ptr<vcl::TTimer> FPrizeTimer;
    win::DWORD FPrizeTick = 0;
};
