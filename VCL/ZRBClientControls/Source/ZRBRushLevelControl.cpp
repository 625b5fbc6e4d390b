/*
 * Draws a rush level tile and turns mouse clicks on it into an enter event or an opened page. A
 * skin needs its path before LoadImages, and a tile needs its Skin before SetLevelInfo, which
 * prepares the texts and loads the prize pictures from the skin's folder. Mouse messages go
 * through HitTest into FHotPart and FPressed; Paint picks the button picture from these two, and
 * MouseUp compares against FHotPart to recognise a click. Two timers run beside this: one ends the
 * hover once the cursor is gone, the other changes the prize picture.
 */
#include "ZRBRushLevelControl.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "ZRCPicConfigGlobalST.h"
#include "ZuCanvasUtils.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "win/WinFiles.h"
#include "win/WinScreen.h"
#include "win/WinTime.h"

using namespace vcl;
using namespace zu;

namespace {

constexpr win::UINT HoverCheckMs = 200;
// The timer only looks whether PrizeShowMs has passed, so this period sets how late a change can
// come: with 1000 ms ticks a picture normally changes on the second or third one.
constexpr win::UINT PrizeTimerMs = 1000;
// A prize picture stays at least this long before the next one.
constexpr win::DWORD PrizeShowMs = 2000;

// Layout inside the tile.
constexpr int NameX = 105, NameY = 16;
// Right and bottom are exclusive, which makes the area 90 x 105 pixels. HitTest uses this
// rectangle whatever the size of the loaded picture.
constexpr int PrizeLeft = 114, PrizeTop = 38, PrizeRight = 204, PrizeBottom = 143;
// A centre point, as are the name, hours, state and token positions; the prize, button and date
// positions are top-left corners.
constexpr int CountX = 57, CountY = 50;
// The closed tile has its dates at 50 and 64 and no button, so its hours stand lower, where the
// open tile has the button.
constexpr int HoursX = 57, HoursOpenY = 85, HoursClosedY = 113;
constexpr int ButtonLeft = 12, ButtonTop = 113;
constexpr int FirstDateX = 16, SecondDateX = 65, YearY = 50, DayY = 64;
constexpr int StateX = 106, StateY = 164;
constexpr int TokenX = 106, TokenY = 200;

// Format must take exactly one int: "%.2d" with 7 gives "07". Output beyond 31 characters is cut
// off.
std::string Fmt2(const char *Format, int A)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, Format, A);
    return buf;
}

// A TPicture object can exist without a graphic, since a failed load leaves it empty. Test with
// this before passing Graphic() to Draw.
bool HasGraphic(const TPicture *P)
{
    return P && P->Graphic() && !P->Graphic()->Empty();
}

// Loads a PNG into P; a missing or broken file leaves P empty.
bool LoadInto(TPicture *P, const std::string &FileName)
{
    auto g = LoadPngPicture(FileName);
    if (!g) {
        P->SetGraphic(nullptr);
        return false;
    }
    P->SetGraphic(g.get());
    return true;
}

std::unique_ptr<TPicture> NewPicture()
{
    return std::make_unique<TPicture>();
}

} // namespace

// ================================================================ TCustomPngGraphicControl

TCustomPngGraphicControl::TCustomPngGraphicControl(TComponent *AOwner)
    : TGraphicControl(AOwner), FHoverTimer(std::make_unique<TTimer>(nullptr))
{
    FHoverTimer->SetEnabled(false);
    FHoverTimer->SetInterval(HoverCheckMs);
    // The callback holds a bare this, so the timer must not outlive the control; the destructor
    // frees it first.
    FHoverTimer->SetOnTimer([this](TObject *) { CheckHover(); });
}

TCustomPngGraphicControl::~TCustomPngGraphicControl()
{
    FHoverTimer.reset();
}

void TCustomPngGraphicControl::MouseMove(TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseMove(Shift, X, Y);
    if (FHovered)
        return;
    // The flag is set before the event, and later moves return above, so one hover gives one enter
    // event and one timer start.
    FHovered = true;
    FHoverTimer->SetEnabled(true);
    if (FOnHoverEnter)
        FOnHoverEnter(this);
}

// The cursor in the parent's coordinates, strictly inside the bounds.
void TCustomPngGraphicControl::CheckHover()
{
    // Stays false when the control is disabled, hidden or without a parent, or when the cursor
    // can't be read, so all of these end the hover. With Left 10 and Width 100, the positions 11
    // to 109 count as inside.
    bool inside = false;
    if (Enabled() && Visible() && Parent()) {
        win::POINT p{0, 0};
        if (win::GetCursorPos(&p)) {
            const TPoint at = Parent()->ScreenToClient(TPoint{p.x, p.y});
            inside = Left() < at.X && at.X < Left() + Width() && Top() < at.Y && at.Y < Top() + Height();
        }
    }
    if (inside)
        return;
    FHovered = false;
    FHoverTimer->SetEnabled(false);
    if (FOnHoverLeave)
        FOnHoverLeave(this);
}

// ================================================================ TZRBRushLevelCtrlSkin

TZRBRushLevelCtrlSkin::TZRBRushLevelCtrlSkin(TComponent *AOwner) : TComponent(AOwner)
{
    // Every slot gets its TPicture here and keeps it. HitTest and GetPreferredSize use the slots
    // without a null check, so none may be left null.
    for (auto &p : LevelBack)
        p = NewPicture();
    for (auto &p : LevelEnter)
        p = NewPicture();
    for (auto &p : LevelLeave)
        p = NewPicture();
    for (auto &p : LevelYear)
        p = NewPicture();
    for (auto &p : LevelDay)
        p = NewPicture();
}

TZRBRushLevelCtrlSkin::~TZRBRushLevelCtrlSkin() = default;

void TZRBRushLevelCtrlSkin::SetPath(const std::string &Value)
{
    if (Value.empty())
        return;
    Path = Value;
    if (Path.back() != '\\' && Path.back() != '/')
        Path += '\\';
}

void TZRBRushLevelCtrlSkin::LoadImages()
{
    if (Path.empty() || !win::DirectoryExists(Path))
        return;
    // The array size decides how many files are read, numbered from 00: LevelBack has 00.png and
    // 01.png, while LevelDay goes up to 10.png, the date separator. Loading again empties a
    // picture whose file has since gone.
    auto load = [this](auto &Pictures, const char *Folder) {
        for (size_t i = 0; i < Pictures.size(); ++i)
            LoadInto(Pictures[i].get(), Path + Folder + "\\" + Fmt2("%.2d", int(i)) + ".png");
    };
    load(LevelBack, "LevelBack");
    load(LevelEnter, "LevelEnter");
    load(LevelLeave, "LevelLeave");
    load(LevelYear, "LevelYear");
    load(LevelDay, "LevelDay");
}

// ================================================================ text helpers

std::vector<std::string> RushOpenHourLines(const std::string &Hours)
{
    bool open[24];
    int count = 0;
    for (int h = 0; h < 24; ++h) {
        // The commas on both sides keep hour 1 from matching inside ",11,". Neighbouring hours may
        // share a comma, because each hour is searched for separately.
        open[h] = Hours.find("," + std::to_string(h) + ",") != std::string::npos;
        count += open[h];
    }
    if (count == 0)
        return {"不开放"};
    if (count == 24)
        return {"全天开放"};
    std::vector<std::string> lines;
    for (int h = 0; h < 24;) {
        if (!open[h]) {
            ++h;
            continue;
        }
        // Joins a run of open hours into one line. ",8,9,10," has s = 8 and e = 10 and gives
        // "08:00~11:00 ", as the last hour is open to its end; a run that reaches 23 ends with
        // "23:59 " instead of 24:00.
        const int s = h;
        while (h < 24 && open[h])
            ++h;
        const int e = h - 1;
        lines.push_back(Fmt2("%.2d:00~", s) + (e < 23 ? Fmt2("%.2d:00 ", e + 1) : Fmt2("%.2d:59 ", 23)));
    }
    return lines;
}

// Days since 1899-12-30 to a civil date (proleptic Gregorian).
bool RushDateTexts(TDateTime Date, std::string &Year, std::string &MonthDay)
{
    Year.clear();
    MonthDay.clear();
    // 0001-01-01 and 9999-12-31 as date-times.
    if (!std::isfinite(Date) || Date < -693593.0 || Date >= 2958466.0)
        return false;
    // Moves the day number to the 1970 epoch; 25569 is 1970-01-01 counted from 1899-12-30.
    const long long days = static_cast<long long>(std::floor(Date)) - 25569; // since 1970-01-01
    // Counts from 0000-03-01 in 400-year eras of 146097 days. Years that start in March put the
    // leap day last, so month lengths follow one formula. For 1970-01-01, z = 719468 gives era 4,
    // doe 135080, yoe 369 and doy 306.
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March = 0. In the example doy 306 gives mp 10, hence day 1 and month
    // 1; January and February belong to the next civil year, so y = 369 + 1600 + 1 = 1970.
    const long long mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    const long long y = yoe + era * 400 + (m <= 2);
    if (y < 1 || y > 9999)
        return false;
    Year = Fmt2("%.4d", int(y));
    MonthDay = Fmt2("%.2d", m) + "." + Fmt2("%.2d", d);
    return true;
}

// ================================================================ TZRBRushLevelControl

TZRBRushLevelControl::TZRBRushLevelControl(TComponent *AOwner)
    : TCustomPngGraphicControl(AOwner), FPrizeTimer(std::make_unique<TTimer>(nullptr))
{
    // Without csOpaque the parent paints behind the tile, which matters where the pictures are
    // transparent or missing.
    ControlStyle &= ~csOpaque;
    SetCursor(crDefault);
    // The tile uses the hover-leave event for itself, so assigning another handler would lose this
    // reset. It clears the hot part even when no CM_MOUSELEAVE arrives.
    FOnHoverLeave = [this](TObject *) {
        if (FHotPart == 1)
            Invalidate();
        FHotPart = 0;
        UpdateCursor();
    };
    FPrizeTimer->SetEnabled(false);
    FPrizeTimer->SetInterval(PrizeTimerMs);
    FPrizeTimer->SetOnTimer([this](TObject *) { PrizeTimerTick(); });
}

TZRBRushLevelControl::~TZRBRushLevelControl()
{
    // The prize tick reads FPrizePictures, so the timer goes before the pictures do.
    FPrizeTimer->SetEnabled(false);
    FPrizeTimer.reset();
    FPrizePictures.clear();
}

void TZRBRushLevelControl::SetLevelInfo(const TRushLevel &Value)
{
    FLevelInfo = Value;
    FOpenHourLines = RushOpenHourLines(FLevelInfo.BaseInfo.OpenHours);
    // Adding in 64 bits keeps two large counts from wrapping; the sum is then capped, so
    // 2000000000 + 1000000000 becomes 2147483647.
    const uint64_t sum = uint64_t(FLevelInfo.BaseInfo.UserCount1) + FLevelInfo.BaseInfo.UserCount2;
    const int32_t count = sum > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(sum);
    uint8_t mode = 0;
    std::string labels;
    // The first room server alone decides how the count is worded. With no server, or with mode 0,
    // the plain number followed by "人在线" is shown.
    if (!FLevelInfo.RoomServers.empty()) {
        mode = FLevelInfo.RoomServers[0].UserCountMode;
        labels = FLevelInfo.RoomServers[0].UserCountLabels;
    }
    const std::string text = zu::GetUserCountText(count, mode, labels);
    FUserCountText = mode == 0 ? std::to_string(count) + "人在线" : text;
    // Prize pictures are loaded once per tile; later calls keep them and the running cycle. If
    // Skin or its path was not set yet, the list is still empty and the next call tries again. A
    // single picture needs no timer.
    if (FPrizePictures.empty()) {
        LoadPrizePictures();
        if (FPrizePictures.size() > 1) {
            FPrizeIndex = 0;
            FPrizeTick = win::GetTickCount();
            FPrizeTimer->SetEnabled(true);
        }
    }
    Invalidate();
}

void TZRBRushLevelControl::LoadPrizePictures()
{
    if (!Skin || Skin->Path.empty())
        return;
    const std::string folder = Skin->Path + "PrizePic\\";
    const std::string id = std::to_string(FLevelInfo.BaseInfo.LevelId);
    // The first slot is filled even if both the level's own file and Default.png fail, so after
    // this the list is not empty.
    auto first = NewPicture();
    if (!LoadInto(first.get(), folder + id + ".png"))
        LoadInto(first.get(), folder + "Default.png");
    FPrizePictures.push_back(std::move(first));
    // Level 7 uses 7.png, 7.1.png, 7.2.png and so on. The first missing number ends the search, so
    // files after a gap are not found. A file that exists but can't be loaded keeps its slot and
    // shows as blank in its turn.
    for (int n = 1; n < RushLevelMaxPrizePictures; ++n) {
        const std::string name = folder + id + "." + std::to_string(n) + ".png";
        if (!win::FileExists(name))
            break;
        auto p = NewPicture();
        LoadInto(p.get(), name);
        FPrizePictures.push_back(std::move(p));
    }
}

bool TZRBRushLevelControl::PrizeCycling() const
{
    return FPrizeTimer && FPrizeTimer->Enabled();
}

void TZRBRushLevelControl::PrizeTimerTick()
{
    const win::DWORD now = win::GetTickCount();
    // The difference must exceed PrizeShowMs, so a tick at exactly 2000 ms still waits.
    if (zu::GetTickDiff(FPrizeTick, now) <= PrizeShowMs || FPrizePictures.empty())
        return;
    ++FPrizeIndex;
    if (FPrizeIndex >= PrizeCount())
        FPrizeIndex = 0;
    FPrizeTick = now;
    Invalidate();
}

void TZRBRushLevelControl::SetState(uint8_t Value)
{
    if (Value == FState)
        return;
    FState = Value;
    Invalidate();
}

TPoint TZRBRushLevelControl::GetPreferredSize() const
{
    // LevelBack[0] gives the size in both looks, though an enterable tile draws LevelBack[1]; the
    // two pictures should have equal sizes.
    if (!Skin || !HasGraphic(Skin->LevelBack[0].get()))
        return TPoint{0, 0};
    return TPoint{Skin->LevelBack[0]->Width(), Skin->LevelBack[0]->Height()};
}

uint8_t TZRBRushLevelControl::HitTest(int X, int Y) const
{
    // Without a skin or a loaded enter picture the button is 0 x 0 and can't be hit. LevelEnter[0]
    // also stands for the leave button, so the clickable area doesn't change with the state.
    int bw = 0, bh = 0;
    if (Skin) {
        bw = Skin->LevelEnter[0]->Width();
        bh = Skin->LevelEnter[0]->Height();
    }
    // The button is tested first and wins where a wide picture reaches into the prize area.
    if (X >= ButtonLeft && X < ButtonLeft + bw && Y >= ButtonTop && Y < ButtonTop + bh)
        return 1;
    if (X >= PrizeLeft && X < PrizeRight && Y >= PrizeTop && Y < PrizeBottom)
        return 2;
    return 0;
}

void TZRBRushLevelControl::DoEnterLevel()
{
    // The tile doesn't change FState itself; the handler gets the current state and a new one
    // comes in through SetState.
    if (OnEnterLevel)
        OnEnterLevel(this, this, FState);
}

void TZRBRushLevelControl::UpdateCursor()
{
    SetCursor(FHotPart == 2 ? crHandPoint : crDefault);
}

void TZRBRushLevelControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomPngGraphicControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    FPressed = true;
    // The part hit here stays fixed while the button is held, because MouseMove returns early
    // then; MouseUp compares against it.
    FHotPart = HitTest(X, Y);
    if (FHotPart == 1)
        Invalidate();
}

void TZRBRushLevelControl::MouseMove(TShiftState Shift, int X, int Y)
{
    TCustomPngGraphicControl::MouseMove(Shift, X, Y);
    if (FPressed)
        return;
    const uint8_t p = HitTest(X, Y);
    if (p == FHotPart)
        return;
    // The button is the one part that looks different when hot, so moving on or off the prize
    // picture needs no repaint.
    if (p == 1 || FHotPart == 1)
        Invalidate();
    FHotPart = p;
    UpdateCursor();
}

void TZRBRushLevelControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomPngGraphicControl::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    FPressed = false;
    const uint8_t p = HitTest(X, Y);
    if (FHotPart == 1 || p == 1)
        Invalidate();
    // A click needs press and release on the same part. Pressing the button and releasing on the
    // prize picture just makes the prize picture the hot part.
    if (p == FHotPart) {
        UpdateCursor();
        // The click may free the tile (the page rebuilds its list).
        ClickPart(p);
        return;
    }
    FHotPart = p;
    UpdateCursor();
}

void TZRBRushLevelControl::ClickPart(uint8_t Part)
{
    // On a tile that isn't enterable a click here does nothing, although HitTest still reports the
    // button area.
    if (Part == 1) {
        if (Enterable)
            DoEnterLevel();
        return;
    }
    if (Part != 2 || !Skin || !Skin->GetUrl)
        return;
    const std::string url = Skin->GetUrl("LevelPrize");
    if (url.empty())
        return;
    zu::OpenURL(url + "?LevelID=" + std::to_string(int32_t(FLevelInfo.BaseInfo.LevelId)));
}

void TZRBRushLevelControl::WndProc(TMessage &Message)
{
    if (Message.Msg == CM_MOUSELEAVE) {
        Invalidate();
        // MouseMove ignores everything while FPressed is set, so a release that happens elsewhere
        // would otherwise leave the hot part stuck after the cursor returns.
        FPressed = false;
        FHotPart = 0;
        UpdateCursor();
    }
    TCustomPngGraphicControl::WndProc(Message);
}

std::string TZRBRushLevelControl::StateText() const
{
    if (!Enterable)
        return "敬请期待比赛！";
    if (FState == 0)
        return "请点击开始加入比赛！";
    if (FState == 1)
        return "正在匹配座位，请耐心等待……";
    return "正在比赛中！";
}

std::string TZRBRushLevelControl::TokenText() const
{
    const std::string n = std::to_string(TokenCount);
    // Levels numbered below 2 count entry charms, later ones tokens of that level.
    return FLevelInfo.BaseInfo.LevelNumber < 2 ? "您有" + n + "个闯关符" : "您有" + n + "个本关令牌";
}

void TZRBRushLevelControl::DrawCentred(TCanvas *C, int X, int Y, const std::string &Text)
{
    // X and Y are the middle of the text. The halves are whole pixels, so a text 41 wide starts 20
    // left of X.
    const win::SIZE s = C->TextExtent(Text);
    C->TextOut(X - s.cx / 2, Y - s.cy / 2, Text);
}

// "YYYY" from (X, YearY), "MM.DD" from (X, DayY), picture after picture.
void TZRBRushLevelControl::DrawDate(TCanvas *C, TDateTime Date, int X)
{
    std::string year, day;
    if (!RushDateTexts(Date, year, day))
        return;
    auto row = [C](const std::string &Text, int Left, int Top, const auto &Pictures) {
        for (char ch : Text) {
            // The separator is picture 10, so "03.15" draws pictures 0, 3, 10, 1 and 5. A
            // character without a picture in the array is skipped and takes no width.
            const int i = ch == '.' ? 10 : ch - '0';
            if (i < 0 || i >= int(Pictures.size()))
                continue;
            TPicture *p = Pictures[size_t(i)].get();
            if (HasGraphic(p))
                C->Draw(Left, Top, p->Graphic());
            Left += p->Width();
        }
    };
    row(year, X, YearY, Skin->LevelYear);
    row(day, X, DayY, Skin->LevelDay);
}

void TZRBRushLevelControl::Paint()
{
    TCustomPngGraphicControl::Paint();
    if (!Skin)
        return;
    TCanvas *c = Canvas();
    const TPoint size = GetPreferredSize();
    // The tile sizes itself to the skin while painting; with no background picture it shrinks to 0
    // x 0.
    if (size.X != Width() || size.Y != Height())
        SetBounds(Left(), Top(), size.X, size.Y);
    if (TPicture *back = Skin->LevelBack[Enterable ? 1 : 0].get(); HasGraphic(back))
        c->Draw(0, 0, back->Graphic());
    if (FPrizeIndex >= 0 && FPrizeIndex < PrizeCount() && HasGraphic(FPrizePictures[size_t(FPrizeIndex)].get()))
        c->Draw(PrizeLeft, PrizeTop, FPrizePictures[size_t(FPrizeIndex)]->Graphic());
    if (Enterable) {
        const auto &button = FState != 0 ? Skin->LevelLeave : Skin->LevelEnter;
        // Picture 0 is normal, 1 hovered and 2 pressed. Any state but 0 uses the leave set.
        const int i = FHotPart != 1 ? 0 : (FPressed ? 2 : 1);
        if (HasGraphic(button[size_t(i)].get()))
            c->Draw(ButtonLeft, ButtonTop, button[size_t(i)]->Graphic());
    } else {
        DrawDate(c, FLevelInfo.BaseInfo.BeginDate, FirstDateX);
        DrawDate(c, FLevelInfo.BaseInfo.EndDate, SecondDateX);
    }

    // A clear brush lets the background picture show through behind the texts.
    c->Brush()->SetStyle(bsClear);
    TFont *f = c->Font();
    f->SetName("宋体");
    f->SetHeight(-12);
    f->SetStyle(TFontStyles{fsBold});
    std::string name = FLevelInfo.BaseInfo.Name;
    if (name.empty())
        name = "第" + std::to_string(int32_t(FLevelInfo.BaseInfo.LevelNumber)) + "关";
    {
        const win::SIZE s = c->TextExtent(name);
        const int x = NameX - s.cx / 2, y = NameY - s.cy / 2;
        if (Enterable)
            zu::DrawOutlinedText(c, x, y, name, 0x014ABA, clWhite, 0xBEF8FF);
        else
            zu::DrawOutlinedText(c, x, y, name, 0x5D5D5D, clWhite, 0xDEDEDE);
    }
    // Bold is for the name only; the texts below rely on this reset.
    f->SetStyle(TFontStyles{});

    if (Enterable) {
        f->SetColor(clBlack);
        DrawCentred(c, CountX, CountY, FUserCountText);
    }

    f->SetColor(Enterable ? clBlack : TColor(0xE6E6E6));
    const int hy = Enterable ? HoursOpenY : HoursClosedY;
    const size_t lines = FOpenHourLines.size();
    // Lines spread around hy: two go to hy - 7 and hy + 7, three to hy - 11, hy and hy + 11, so
    // 74, 85 and 96 on an open tile. Beyond three, just the first three are drawn, and before
    // SetLevelInfo there are none.
    if (lines == 1) {
        DrawCentred(c, HoursX, hy, FOpenHourLines[0]);
    } else if (lines == 2) {
        DrawCentred(c, HoursX, hy - 7, FOpenHourLines[0]);
        DrawCentred(c, HoursX, hy + 7, FOpenHourLines[1]);
    } else if (lines >= 3) {
        DrawCentred(c, HoursX, hy - 11, FOpenHourLines[0]);
        DrawCentred(c, HoursX, hy, FOpenHourLines[1]);
        DrawCentred(c, HoursX, hy + 11, FOpenHourLines[2]);
    }

    f->SetColor(0xFEFEFF);
    DrawCentred(c, StateX, StateY, StateText());

    f->SetColor(Enterable ? clBlack : TColor(0xE6E6E6));
    DrawCentred(c, TokenX, TokenY, TokenText());
}
