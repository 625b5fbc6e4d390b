// The rush level tile: its skin folder, opening hours and dates as text,
// the prize pictures and their cycling on the clock, the two active parts
// under the mouse, and its look in each state.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "RecordingLauncher.h"
#include "StdKit.h"
#include "TestUtil.h"
#include "ZRBRushLevelControl.h"
#include "vcl/TestFont.h"
#include "win/WinScreen.h"

using namespace vcl;
using namespace win;
using namespace zu;

namespace {

constexpr int BackW = 212, BackH = 215;
constexpr int ButtonW = 90, ButtonH = 30;

// A flat picture file with a dark frame.
void WriteFlat(const std::string &File, int W, int H, TColor Face)
{
    std::filesystem::create_directories(std::filesystem::path(File).parent_path());
    TSurface s(W, H);
    s.Fill(ColorToPixel(Face, 255));
    for (int x = 0; x < W; ++x)
        s.Row(0)[x] = s.Row(H - 1)[x] = ColorToPixel(0x202020, 255);
    for (int y = 0; y < H; ++y)
        s.Row(y)[0] = s.Row(y)[W - 1] = ColorToPixel(0x202020, 255);
    ASSERT_TRUE(kit::WritePng(File, s));
}

std::string Two(int N)
{
    return (N < 10 ? "0" : "") + std::to_string(N);
}

// A complete rush image folder: each picture its own colour; digits get
// their own widths so a wrong digit shows in the image.
void WriteSkinFolder(const kit::TempDir &Dir)
{
    WriteFlat(Dir.File("LevelBack/00.png"), BackW, BackH, 0xB0B0B0);
    WriteFlat(Dir.File("LevelBack/01.png"), BackW, BackH, 0x70C8F0);
    const TColor enter[3] = {0x40A040, 0x60D060, 0x206020};
    const TColor leave[3] = {0x4040C0, 0x6060F0, 0x202080};
    for (int i = 0; i < 3; ++i) {
        WriteFlat(Dir.File("LevelEnter/" + Two(i) + ".png"), ButtonW, ButtonH, enter[i]);
        WriteFlat(Dir.File("LevelLeave/" + Two(i) + ".png"), ButtonW, ButtonH, leave[i]);
    }
    for (int d = 0; d < 10; ++d) {
        WriteFlat(Dir.File("LevelYear/" + Two(d) + ".png"), 4 + d % 4, 10, TColor(0x101010 * (d + 3)));
        WriteFlat(Dir.File("LevelDay/" + Two(d) + ".png"), 4 + d % 4, 9, TColor(0x0F0F20 * (d + 2)));
    }
    WriteFlat(Dir.File("LevelDay/10.png"), 3, 9, 0x000000);
    WriteFlat(Dir.File("PrizePic/Default.png"), 90, 105, 0x808080);
    WriteFlat(Dir.File("PrizePic/7.png"), 90, 105, 0x3030D0);
    WriteFlat(Dir.File("PrizePic/7.1.png"), 90, 105, 0x30D030);
    WriteFlat(Dir.File("PrizePic/7.2.png"), 90, 105, 0xD03030);
}

TRushLevel Level(uint32_t Id, uint32_t Number, const std::string &Name, const std::string &Hours)
{
    TRushLevel l;
    l.BaseInfo.LevelId = Id;
    l.BaseInfo.LevelNumber = Number;
    l.BaseInfo.Name = Name;
    l.BaseInfo.OpenHours = Hours;
    l.BaseInfo.UserCount1 = 12;
    l.BaseInfo.UserCount2 = 30;
    l.BaseInfo.BeginDate = 46006; // 2025-12-15
    l.BaseInfo.EndDate = 46053;   // 2026-01-31
    return l;
}

class RushLevel : public stdtest::StdFixture
{
protected:
    void SetUp() override
    {
        stdtest::StdFixture::SetUp();
        WriteSkinFolder(Dir);
        Host = NewForm(4 * (BackW + 8), BackH + 16);
        Skin = new TZRBRushLevelCtrlSkin(Host);
        Skin->SetPath(Dir.Path());
        Skin->LoadImages();
        Skin->GetUrl = [this](const std::string &Key) { return Key == "LevelPrize" ? PrizeUrl : std::string(); };
        Host->Show();
    }
    // Created in the pages' order: events, skin, record, state, parent.
    TZRBRushLevelControl *NewTile(const TRushLevel &L, int X = 0, bool Open = true, int64_t Tokens = 0)
    {
        auto *t = new TZRBRushLevelControl(Host);
        t->OnEnterLevel = [this](TObject *Sender, TZRBRushLevelControl *C, uint8_t State) {
            Log.push_back(std::string(Sender == C ? "" : "?") + "enter " +
                          std::to_string(C->LevelInfo().BaseInfo.LevelId) + " " + std::to_string(State));
        };
        t->Skin = Skin;
        t->Enterable = Open;
        t->TokenCount = Tokens;
        t->SetLevelInfo(L);
        t->SetState(0);
        const TPoint size = t->GetPreferredSize();
        t->SetBounds(X, 8, size.X, size.Y);
        t->SetParent(Host);
        return t;
    }
    void Press(TControl *C, int X, int Y, bool Down)
    {
        POINT p = At(C, X, Y);
        InjectMouseMove(p.x, p.y);
        InjectMouseButton(MB_LEFT, Down, p.x, p.y);
        Pump();
    }

    kit::TempDir Dir;
    TForm *Host = nullptr;
    TZRBRushLevelCtrlSkin *Skin = nullptr;
    std::string PrizeUrl = "http://127.0.0.1:8080/LevelPrize.html";
};

TEST(RushLevelText, OpeningHoursBecomeLines)
{
    struct
    {
        const char *Hours;
        std::vector<std::string> Lines;
    } cases[] = {
        {"", {"不开放"}},
        {",24,-1,", {"不开放"}},
        {",0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,", {"全天开放"}},
        {",22,23,", {"22:00~23:59 "}},
        {",8,9,20,", {"08:00~10:00 ", "20:00~21:00 "}},
        {",20,9,8,", {"08:00~10:00 ", "20:00~21:00 "}},
        {",0,", {"00:00~01:00 "}},
        {",08,", {"不开放"}}, // hours are written without a leading zero
        {",1,3,5,7,", {"01:00~02:00 ", "03:00~04:00 ", "05:00~06:00 ", "07:00~08:00 "}},
        {"8,9", {"不开放"}}, // not comma-enclosed: no hour matches
    };
    for (auto &c : cases)
        EXPECT_EQ(RushOpenHourLines(c.Hours), c.Lines) << c.Hours;
}

TEST(RushLevelText, DatesBecomeYearAndMonthDay)
{
    struct
    {
        double Date;
        const char *Year, *Day;
    } cases[] = {
        {46006, "2025", "12.15"},
        {46006.99, "2025", "12.15"},
        {0, "1899", "12.30"},
        {-693593, "0001", "01.01"},
        {2958465.5, "9999", "12.31"},
        {36585, "2000", "02.29"},
        {-693594, "", ""},
        {2958466, "", ""},
        {-1e300, "", ""},
        {std::numeric_limits<double>::quiet_NaN(), "", ""},
        {std::numeric_limits<double>::infinity(), "", ""},
    };
    for (auto &c : cases) {
        std::string y = "x", d = "x";
        EXPECT_EQ(RushDateTexts(c.Date, y, d), *c.Year != 0) << c.Date;
        EXPECT_EQ(y, c.Year) << c.Date;
        EXPECT_EQ(d, c.Day) << c.Date;
    }
}

TEST_F(RushLevel, TheSkinLoadsWhatItsFolderHolds)
{
    EXPECT_EQ(Skin->Path, Dir.Path() + "\\");
    EXPECT_EQ(Skin->LevelBack[1]->Width(), BackW);
    EXPECT_EQ(Skin->LevelEnter[2]->Height(), ButtonH);
    EXPECT_EQ(Skin->LevelYear[9]->Width(), 5);
    EXPECT_EQ(Skin->LevelDay[10]->Width(), 3);

    TZRBRushLevelCtrlSkin s(nullptr);
    s.SetPath("");
    EXPECT_EQ(s.Path, "");
    s.SetPath("a/");
    EXPECT_EQ(s.Path, "a/");
    s.SetPath("b\\");
    EXPECT_EQ(s.Path, "b\\");
    // No folder: nothing loads, nothing fails.
    s.SetPath(Dir.File("none"));
    s.LoadImages();
    EXPECT_EQ(s.LevelBack[0]->Width(), 0);
    // A missing and a broken file leave their pictures empty.
    std::filesystem::remove(Dir.File("LevelEnter/01.png"));
    std::ofstream(Dir.File("LevelLeave/00.png")) << "not a picture";
    s.SetPath(Dir.Path());
    s.LoadImages();
    EXPECT_EQ(s.LevelBack[0]->Width(), BackW);
    EXPECT_EQ(s.LevelEnter[0]->Width(), ButtonW);
    EXPECT_EQ(s.LevelEnter[1]->Width(), 0);
    EXPECT_EQ(s.LevelLeave[0]->Width(), 0);
    EXPECT_EQ(s.LevelLeave[1]->Width(), ButtonW);

    // A tile without a skin has no size and draws nothing.
    TZRBRushLevelControl t(nullptr);
    EXPECT_EQ(t.GetPreferredSize().X, 0);
    EXPECT_EQ(t.GetPreferredSize().Y, 0);
    t.SetLevelInfo(Level(7, 1, "", ",8,"));
    EXPECT_EQ(t.PrizeCount(), 0);
}

TEST_F(RushLevel, PrizePicturesCycleEveryTwoSeconds)
{
    auto *seven = NewTile(Level(7, 1, "", ",8,"));
    EXPECT_EQ(seven->PrizeCount(), 3);
    EXPECT_TRUE(seven->PrizeCycling());
    EXPECT_EQ(seven->PrizeIndex(), 0);
    // The 1000 ms timer moves on only once more than 2000 ms have passed.
    Clock.Advance(1000);
    Pump();
    Clock.Advance(1000);
    Pump();
    EXPECT_EQ(seven->PrizeIndex(), 0);
    Clock.Advance(1000);
    Pump();
    EXPECT_EQ(seven->PrizeIndex(), 1);
    for (int i = 0; i < 6; ++i) {
        Clock.Advance(1000);
        Pump();
    }
    EXPECT_EQ(seven->PrizeIndex(), 0); // 1 -> 2 -> 0, each after three ticks
    // Pictures are loaded once per tile: a new record keeps them.
    WriteFlat(Dir.File("PrizePic/7.3.png"), 90, 105, 0xFFFFFF);
    seven->SetLevelInfo(Level(7, 1, "", ",9,"));
    EXPECT_EQ(seven->PrizeCount(), 3);

    // A level without its own picture shows the default one and never cycles.
    auto *eight = NewTile(Level(8, 2, "", ",8,"));
    EXPECT_EQ(eight->PrizeCount(), 1);
    EXPECT_FALSE(eight->PrizeCycling());

    // However many numbered files there are, a tile takes a bounded number.
    for (int n = 1; n < 50; ++n)
        WriteFlat(Dir.File("PrizePic/9." + std::to_string(n) + ".png"), 4, 4, 0x00FF00);
    auto *nine = NewTile(Level(9, 3, "", ",8,"));
    EXPECT_EQ(nine->PrizeCount(), RushLevelMaxPrizePictures);
}

// Press at one point, release at another: what runs.
TEST_F(RushLevel, ClicksRunOnlyWherePressedAndReleased)
{
    kit::RecordingLauncher browser;
    const TPoint button{20, 120}, prize{150, 80}, none{60, 180}, buttonEdge{12 + ButtonW, 113};
    struct
    {
        TPoint Down, Up;
        bool Open;
        const char *Entered;
        bool Browsed;
    } cases[] = {
        {button, button, true, "enter 7 0", false},
        {button, prize, true, "", false},
        {prize, button, true, "", false},
        {prize, prize, true, "", true},
        {prize, prize, false, "", true},  // the prize page opens for a closed level too
        {button, button, false, "", false}, // a closed level's button does nothing
        {none, none, true, "", false},
        {buttonEdge, buttonEdge, true, "", false}, // right edge is outside
    };
    auto *t = NewTile(Level(7, 1, "", ",8,"));
    for (auto &c : cases) {
        Log.clear();
        browser.Calls.clear();
        t->Enterable = c.Open;
        Press(t, c.Down.X, c.Down.Y, true);
        EXPECT_TRUE(t->Pressed());
        Press(t, c.Up.X, c.Up.Y, false);
        EXPECT_FALSE(t->Pressed());
        const std::string what = std::to_string(c.Down.X) + "," + std::to_string(c.Down.Y) + " -> " +
                                 std::to_string(c.Up.X) + "," + std::to_string(c.Up.Y) + (c.Open ? " open" : " closed");
        EXPECT_EQ(Log.empty() ? std::string() : Log[0], c.Entered) << what;
        EXPECT_EQ(Log.size(), *c.Entered ? 1u : 0u) << what;
        ASSERT_EQ(browser.Calls.size(), c.Browsed ? 1u : 0u) << what;
        if (c.Browsed) {
            EXPECT_EQ(browser.Calls[0].Args,
                      std::vector<std::string>{"http://127.0.0.1:8080/LevelPrize.html?LevelID=7"});
        }
    }
    // The state goes with the event; the pages also enter by program.
    Log.clear();
    t->SetState(1);
    t->DoEnterLevel();
    EXPECT_EQ(Log, std::vector<std::string>{"enter 7 1"});
    // No prize address: the prize picture opens nothing.
    browser.Calls.clear();
    PrizeUrl.clear();
    Press(t, prize.X, prize.Y, true);
    Press(t, prize.X, prize.Y, false);
    EXPECT_TRUE(browser.Calls.empty());
}

TEST_F(RushLevel, HitTestAndCursorFollowTheParts)
{
    auto *t = NewTile(Level(7, 1, "", ",8,"));
    struct
    {
        int X, Y;
        uint8_t Part;
    } cases[] = {{12, 113, 1}, {12 + ButtonW - 1, 113 + ButtonH - 1, 1}, {11, 113, 0}, {12, 143, 0},
                 {114, 38, 2}, {203, 142, 2},  {204, 100, 0}, {150, 143, 0}, {0, 0, 0}};
    for (auto &c : cases)
        EXPECT_EQ(t->HitTest(c.X, c.Y), c.Part) << c.X << "," << c.Y;
    // The button part exists on a closed level too.
    t->Enterable = false;
    EXPECT_EQ(t->HitTest(20, 120), 1);
    t->Enterable = true;

    POINT p = At(t, 150, 80);
    InjectMouseMove(p.x, p.y);
    Pump();
    EXPECT_EQ(t->HotPart(), 2);
    EXPECT_EQ(t->Cursor(), crHandPoint);
    p = At(t, 20, 120);
    InjectMouseMove(p.x, p.y);
    Pump();
    EXPECT_EQ(t->HotPart(), 1);
    EXPECT_EQ(t->Cursor(), crDefault);
    // The cursor leaves without a message: the 200 ms check ends the hover.
    SetCursorPos(Host->Left() + 2, Host->Top() + 2);
    auto queueOnly = [] {
        MSG m;
        for (int i = 0; i < 1000 && Application->ProcessMessage(m); ++i) {
        }
    };
    Clock.Advance(199);
    queueOnly();
    EXPECT_TRUE(t->Hovered());
    EXPECT_EQ(t->HotPart(), 1);
    Clock.Advance(1);
    queueOnly();
    EXPECT_FALSE(t->Hovered());
    EXPECT_EQ(t->HotPart(), 0);
}

TEST_F(RushLevel, TextsFollowStateLevelAndCounts)
{
    auto *t = NewTile(Level(7, 1, "", ",8,"), 0, true, 3);
    EXPECT_EQ(t->UserCountText(), "42人在线");
    EXPECT_EQ(t->TokenText(), "您有3个闯关符");
    EXPECT_EQ(t->StateText(), "请点击开始加入比赛！");
    t->SetState(1);
    EXPECT_EQ(t->StateText(), "正在匹配座位，请耐心等待……");
    t->SetState(5);
    EXPECT_EQ(t->StateText(), "正在比赛中！");
    t->Enterable = false;
    EXPECT_EQ(t->StateText(), "敬请期待比赛！");

    TRushLevel l = Level(7, 2, "", ",8,");
    t->TokenCount = -1;
    t->SetLevelInfo(l);
    EXPECT_EQ(t->TokenText(), "您有-1个本关令牌");
    // The count's display comes from the first room-server entry.
    struct
    {
        uint8_t Mode;
        const char *Labels, *Text;
    } modes[] = {{0, "", "42人在线"},
                 {1, "10:少;100:多;其他:满", "多"},
                 {1, "", "42人在线"},
                 {2, "火爆", "火爆"}};
    for (auto &m : modes) {
        l.RoomServers.assign(1, TRmCardRoomServerInfo{});
        l.RoomServers[0].UserCountMode = m.Mode;
        l.RoomServers[0].UserCountLabels = m.Labels;
        t->SetLevelInfo(l);
        EXPECT_EQ(kit::Utf8(t->UserCountText()), kit::Utf8(m.Text)) << int(m.Mode);
    }
    // Counts that would overflow stop at the largest.
    l.RoomServers.clear();
    l.BaseInfo.UserCount1 = 0xFFFFFFFF;
    l.BaseInfo.UserCount2 = 0xFFFFFFFF;
    t->SetLevelInfo(l);
    EXPECT_EQ(t->UserCountText(), "2147483647人在线");
}

// Closed with its dates, open and idle with three lines of hours, queued
// with the pressed leave button, and playing a later level.
TEST_F(RushLevel, EachStateHasItsLook)
{
    TRushLevel closed = Level(8, 1, "资格赛", "");
    auto *a = NewTile(closed, 0, false, 0);
    auto *b = NewTile(Level(7, 1, "", ",8,9,12,20,21,"), BackW + 8, true, 5);
    TRushLevel third = Level(9, 3, "决赛", ",0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,");
    auto *c = NewTile(third, 2 * (BackW + 8), true, 2);
    auto *d = NewTile(Level(10, 2, "第二关", ",22,23,"), 3 * (BackW + 8), true, 1);
    c->SetState(1);
    d->SetState(2);
    Press(c, 20, 120, true); // the leave button held down
    EXPECT_EQ(a->Width(), BackW);
    EXPECT_EQ(b->HotPart(), 0);
    EXPECT_TRUE(kit::GoldenMatch(Shot(Host), "rush_level_tile_states"));
    // The same with the real fonts, for a person to look at.
    SetTestFontEnabled(false);
    Host->Invalidate();
    EXPECT_TRUE(kit::WritePng(kit::GoldenOutDir() + "/rush_level_tile_states_realfont.png", Shot(Host)));
    SetTestFontEnabled(true);
    Press(c, 20, 120, false);
    EXPECT_EQ(Log, std::vector<std::string>{"enter 9 1"});
}

} // namespace
