// The battle room tile: its defaults, the user-count text of each mode, the
// repaint on every change and only on a change, the skin reference dropped
// when the skin goes, hover by the mouse, and its look in each state.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "StdKit.h"
#include "TableKit.h"
#include "ZRBBattleRoomControl.h"

using namespace vcl;
using namespace win;

namespace {

constexpr int TileW = 194, TileH = 150;

class BattleRoomTile : public stdtest::StdFixture
{
protected:
    void SetUp() override
    {
        stdtest::StdFixture::SetUp();
        Host = NewForm(TileW * 3, TileH * 2);
        Host->SetColor(0x323232);
        Host->Show();
        Skin = new TZRBBattleRoomSkin(Host);
        Skin->Background()->SetNormalImage(tablekit::FlatPicture(TileW, TileH, 0x6A4A2A).get());
        Skin->Background()->SetHoverImage(tablekit::FlatPicture(TileW, TileH, 0xA0703C).get());
        Skin->SetLockImage(tablekit::FlatPicture(14, 16, 0x20C0E0).get());
    }
    // A tile as the battle hall sets one up.
    TZRBBattleRoomControl *HallTile(int Cell, const std::string &Caption)
    {
        auto *t = new TZRBBattleRoomControl(Host);
        t->SetBounds((Cell % 3) * TileW, (Cell / 3) * TileH, TileW, TileH);
        t->SetParent(Host);
        t->SetCaption(Caption);
        t->SetMaxUserCount(100);
        t->SetCurUserCount(7);
        t->SetLevel(3);
        t->SetSpeed("----");
        t->SetSkin(Skin);
        t->Sizes()->SetCaptionFontSize(12);
        t->Colors()->SetTextStrokedColor(0x003663);
        t->Colors()->SetTextSmoothColor(0x003663);
        t->Colors()->SetSpeedFontColor(t->Colors()->TextFontColor());
        t->Coords()->SetCaptionY(12);
        t->Coords()->SetUserCountNumberX(180);
        t->Coords()->SetLevelNumberX(180);
        t->Coords()->SetSpeedNumberX(180);
        return t;
    }
    // Whether the tile has a repaint due (then painted away).
    bool Dirty(TControl *T)
    {
        const bool due = GetUpdateRect(Host->Handle(), nullptr, false);
        (void)T;
        Pump();
        return due;
    }

    TForm *Host = nullptr;
    TZRBBattleRoomSkin *Skin = nullptr;
};

TEST_F(BattleRoomTile, CreatedWithItsDefaults)
{
    TZRBBattleRoomControl t(nullptr);
    EXPECT_EQ(t.Width(), 100);
    EXPECT_EQ(t.Height(), 100);
    EXPECT_FALSE(t.ControlStyle & csOpaque);
    EXPECT_FALSE(t.Locked());
    EXPECT_FALSE(t.Hovered());
    EXPECT_EQ(t.Skin(), nullptr);
    EXPECT_EQ(t.ShownUserCount(), "0/0");
    EXPECT_EQ(t.Colors()->TextFontColor(), TColor(0xFFFFFF));
    EXPECT_EQ(t.Colors()->TextStrokedColor(), TColor(0x000000));
    EXPECT_EQ(t.Colors()->TextSmoothColor(), TColor(0x808080));
    EXPECT_EQ(t.Colors()->SpeedFontColor(), TColor(0xFFFFFF));
    EXPECT_EQ(t.Sizes()->CaptionFontSize(), 9);
    const TZRBBattleRoomCtrlCoords &c = *t.Coords();
    const int got[] = {c.CaptionY(),        c.UserCountTitleX(), c.UserCountTitleY(), c.UserCountNumberX(),
                       c.UserCountNumberY(), c.LevelTitleX(),     c.LevelTitleY(),     c.LevelNumberX(),
                       c.LevelNumberY(),     c.SpeedTitleX(),     c.SpeedTitleY(),     c.SpeedNumberX(),
                       c.SpeedNumberY()};
    const int want[] = {15, 25, 50, 150, 50, 25, 80, 150, 80, 25, 110, 150, 110};
    for (size_t i = 0; i < std::size(want); ++i)
        EXPECT_EQ(got[i], want[i]) << "coordinate " << i;
}

struct CountCase
{
    uint8_t Mode;
    const char *Text;
    int32_t Cur, Max;
    const char *Shown;
};

TEST_F(BattleRoomTile, UserCountTextOfEachMode)
{
    const CountCase cases[] = {
        {0, "", 7, 100, "7/100"},
        {0, "100:空闲", 7, 100, "7/100"},              // mode 0 ignores the rule text
        {1, "10:空闲;50:热闹;其他:爆满", 7, 100, "空闲"}, // the rule picks by the current count
        {1, "10:空闲;50:热闹;其他:爆满", 30, 100, "热闹"},
        {1, "10:空闲;50:热闹;其他:爆满", 99, 100, "爆满"},
        {1, "10:空闲", 60, 100, "60/100"}, // nothing for the count: "cur/max"
        {1, "", 0, 8, "0/8"},
        {2, "火爆", 7, 100, "火爆"},
        {2, "", 7, 100, ""},
        {9, "火爆", 7, 100, ""}, // a mode the tile does not know
        {0, "", -1, 2147483647, "-1/2147483647"},
    };
    for (const CountCase &k : cases) {
        TZRBBattleRoomControl t(nullptr);
        t.SetUserCountText(k.Text);
        t.SetUserCountMode(k.Mode);
        t.SetMaxUserCount(k.Max);
        t.SetCurUserCount(k.Cur);
        EXPECT_EQ(t.ShownUserCount(), k.Shown) << int(k.Mode) << " " << k.Cur << "/" << k.Max;
        // The mode stays as set even where the text fell back to "cur/max".
        EXPECT_EQ(t.UserCountMode(), k.Mode);
    }
}

TEST_F(BattleRoomTile, EveryCountSetterRebuildsTheShownText)
{
    TZRBBattleRoomControl t(nullptr);
    t.SetMaxUserCount(50);
    EXPECT_EQ(t.ShownUserCount(), "0/50");
    t.SetCurUserCount(12);
    EXPECT_EQ(t.ShownUserCount(), "12/50");
    t.SetUserCountText("20:少;其他:多");
    EXPECT_EQ(t.ShownUserCount(), "12/50");
    t.SetUserCountMode(1);
    EXPECT_EQ(t.ShownUserCount(), "少");
    t.SetCurUserCount(21);
    EXPECT_EQ(t.ShownUserCount(), "多");
    t.SetUserCountMode(2);
    EXPECT_EQ(t.ShownUserCount(), "20:少;其他:多");
}

TEST_F(BattleRoomTile, RepaintsOnAChangeOnly)
{
    auto *t = HallTile(0, "一号房");
    Pump();
    using Step = std::function<void()>;
    const std::pair<const char *, Step> changes[] = {
        {"caption", [&] { t->SetCaption("二号房"); }},
        {"max", [&] { t->SetMaxUserCount(200); }},
        {"cur", [&] { t->SetCurUserCount(8); }},
        {"mode", [&] { t->SetUserCountMode(2); }},
        {"text", [&] { t->SetUserCountText("满"); }},
        {"level", [&] { t->SetLevel(4); }},
        {"speed", [&] { t->SetSpeed("12"); }},
        {"locked", [&] { t->SetLocked(true); }},
        {"colour", [&] { t->Colors()->SetTextFontColor(0x00FFFF); }},
        {"stroke", [&] { t->Colors()->SetTextStrokedColor(0x112233); }},
        {"smooth", [&] { t->Colors()->SetTextSmoothColor(0x112233); }},
        {"speed colour", [&] { t->Colors()->SetSpeedFontColor(0x00FF00); }},
        {"coordinate", [&] { t->Coords()->SetLevelTitleY(81); }},
        {"size", [&] { t->Sizes()->SetCaptionFontSize(10); }},
    };
    for (const auto &[name, change] : changes) {
        change();
        EXPECT_TRUE(Dirty(t)) << name;
        change(); // the same value again
        EXPECT_FALSE(Dirty(t)) << name << " again";
    }
}

TEST_F(BattleRoomTile, DropsTheSkinWhenItIsFreed)
{
    auto *t = HallTile(0, "一号房");
    delete Skin;
    Skin = nullptr;
    EXPECT_EQ(t->Skin(), nullptr);
    Shot(Host); // paints without the skin
}

TEST_F(BattleRoomTile, HoverFollowsTheMouse)
{
    Host->SetBounds(100, 100, TileW * 3, TileH * 2);
    auto *t = HallTile(0, "一号房");
    Pump();
    POINT in = At(t, 50, 50);
    InjectMouseMove(in.x, in.y);
    Pump();
    EXPECT_TRUE(t->Hovered());
    EXPECT_EQ(PixelToColor(Shot(Host).Row(t->Top() + 140)[t->Left() + 5]), TColor(0xA0703C));
    POINT out = At(t, TileW + 50, 50);
    InjectMouseMove(out.x, out.y);
    Pump();
    EXPECT_FALSE(t->Hovered());
    EXPECT_EQ(PixelToColor(Shot(Host).Row(t->Top() + 140)[t->Left() + 5]), TColor(0x6A4A2A));
}

// Six tiles: the hall's look, hovered, locked, counts by rule and fixed text
// with a measured speed, long values growing to the left, no skin, and the
// tile's own defaults.
TEST_F(BattleRoomTile, LooksOfItsStates)
{
    HallTile(0, "新手房间");
    auto *hover = HallTile(1, "高手房间");
    hover->Perform(CM_MOUSEENTER);
    auto *locked = HallTile(2, "密码房间");
    locked->SetLocked(true);
    auto *rule = HallTile(3, "规则人数");
    rule->SetUserCountText("10:空闲;其他:热闹");
    rule->SetUserCountMode(1);
    rule->SetSpeed("14");
    rule->Colors()->SetSpeedFontColor(0x00FF00);
    auto *wide = HallTile(4, "一个名字很长的房间");
    wide->SetMaxUserCount(100000);
    wide->SetCurUserCount(99999);
    wide->SetLevel(123456);
    wide->SetSpeed("2999");
    wide->Colors()->SetSpeedFontColor(0x00FFFF);
    auto *bare = HallTile(5, "无皮肤");
    bare->SetSkin(nullptr);
    bare->SetLocked(true);
    EXPECT_TRUE(kit::GoldenMatch(Shot(Host), "battle_room_tiles"));
    // The same with the host's fonts, for a person to look at.
    win::SetTestFontEnabled(false);
    Host->Invalidate();
    kit::WritePng(kit::GoldenOutDir() + "/battle_room_tiles-realfont.png", Shot(Host));
    win::SetTestFontEnabled(true);

    // The tile's own defaults on a plain background.
    TForm *plain = NewForm(TileW, TileH);
    plain->SetColor(0x323232);
    plain->Show();
    auto *t = new TZRBBattleRoomControl(plain);
    t->SetBounds(0, 0, TileW, TileH);
    t->SetParent(plain);
    t->SetCaption("默认");
    t->SetSkin(Skin);
    t->SetSpeed("88");
    EXPECT_TRUE(kit::GoldenMatch(Shot(plain), "battle_room_tile_defaults"));
}

} // namespace
