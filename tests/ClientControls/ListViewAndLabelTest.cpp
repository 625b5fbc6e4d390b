// The list view with its own header look (colours or pictures, icons,
// alignments, shortened captions, separators, a 16-pixel header) and the
// stroke label's outlined caption.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "StdKit.h"
#include "TableKit.h"
#include "ZRBListView.h"
#include "ZRBStrokeLabel.h"

using namespace vcl;
using namespace win;

namespace {

class RoomLists : public stdtest::StdFixture
{
protected:
    void SetUp() override
    {
        stdtest::StdFixture::SetUp();
        Host = NewForm(260, 80);
        Host->Show();
    }
    TZRBListView *NewList()
    {
        auto *lv = new TZRBListView(Host);
        lv->SetBounds(0, 0, 260, 80);
        lv->SetBorderStyle(bsNone);
        lv->SetParent(Host);
        struct Col
        {
            const char *Caption;
            int Width;
            TAlignment Align;
            int Image;
        } cols[] = {
            {"Name", 70, taLeftJustify, 0},
            {"Score", 60, taRightJustify, -1},
            {"Nickname", 40, taCenter, -1},
            {"Go", 50, taCenter, 1},
        };
        for (const Col &c : cols) {
            TListColumn *col = lv->Columns()->Add();
            col->SetCaption(c.Caption);
            col->SetWidth(c.Width);
            col->SetAlignment(c.Align);
            col->SetImageIndex(c.Image);
        }
        lv->Items()->Add()->SetCaption("row");
        return lv;
    }

    TForm *Host = nullptr;
};

// Each row: the width a caption has, and what the header shows (the test
// font: 6 pixels a single-byte character, 12 a double-byte one).
TEST_F(RoomLists, ACaptionTooWideIsShortenedWithDots)
{
    TBitmap b;
    b.SetSize(10, 10);
    TCanvas *c = b.Canvas();
    struct Case
    {
        std::string Text;
        int Width;
        std::string Shown;
    } cases[] = {
        {"Nickname", 48, "Nickname"}, {"Nickname", 47, "Nick..."}, {"Nickname", 42, "Nick..."},
        {"Nickname", 41, "Nic..."},   {"Nickname", 10, "N..."},    {"Nickname", -3, "N..."},
        {"用户名称", 48, "用户名称"}, {"用户名称", 47, "用户..."}, {"用户名称", 29, "用..."},
        {"用户名称", 5, "用..."},     {"A用", 17, "A..."},         {"", 0, ""},
        {"x", 0, "x..."},
    };
    for (const Case &k : cases)
        EXPECT_EQ(TZRBCustomListView::FitCaption(c, k.Text, k.Width), k.Shown) << k.Text << " in " << k.Width;
}

TEST_F(RoomLists, TheHeaderIsDrawnInTheRoomsColours)
{
    auto *lv = NewList();
    EXPECT_EQ(lv->HeaderBgColor, TColor(0x323232));
    EXPECT_EQ(lv->HeaderFontColor, clWhite);
    EXPECT_EQ(lv->HeaderSplitColor, TColor(0x808080));
    TImageList *icons = tablekit::MakeFaces(Host);
    icons->SetSize(12, 12); // empties it
    TBitmap strip;
    strip.SetPixelFormat(pf24bit);
    strip.SetSize(24, 12);
    strip.Canvas()->Brush()->SetColor(0x00C0FF);
    strip.Canvas()->FillRect(TRect(0, 0, 12, 12));
    strip.Canvas()->Brush()->SetColor(0xFF8000);
    strip.Canvas()->FillRect(TRect(12, 0, 24, 12));
    icons->Add(&strip, nullptr);
    lv->SetSmallImages(icons);
    lv->HeaderSplitColor = 0x00A0FF;
    lv->Loaded();
    const TSurface s = Shot(Host);
    EXPECT_EQ(lv->HeaderHeight(), ZRBListViewHeaderHeight);
    EXPECT_TRUE(kit::GoldenMatch(s, "zrb_list_view_header"));
    // Past the last column: background; the bottom row: the split colour.
    EXPECT_EQ(PixelToColor(s.Row(5)[250]), TColor(0x323232));
    EXPECT_EQ(PixelToColor(s.Row(15)[250]), TColor(0x00A0FF));
    EXPECT_EQ(PixelToColor(s.Row(5)[69]), TColor(0x00A0FF)); // first separator
}

TEST_F(RoomLists, PicturesReplaceTheHeaderColours)
{
    auto *lv = NewList();
    lv->SetHeaderBgPicture(tablekit::FlatPicture(10, 16, 0x604020).get());
    TPicture split;
    split.Bitmap()->SetSize(1, 16);
    split.Bitmap()->Canvas()->Brush()->SetColor(0x20E020);
    split.Bitmap()->Canvas()->FillRect(TRect(0, 0, 1, 16));
    lv->SetHeaderSplitPicture(&split);
    const TSurface s = Shot(Host);
    EXPECT_TRUE(kit::GoldenMatch(s, "zrb_list_view_header_pictures"));
    EXPECT_EQ(PixelToColor(s.Row(7)[69]), TColor(0x20E020)); // the first separator
    EXPECT_EQ(PixelToColor(s.Row(7)[50]), TColor(0x604020)); // the stretched background
}

TEST_F(RoomLists, AStrokeLabelOutlinesItsCaption)
{
    Host->SetBounds(100, 100, 220, 30);
    Host->SetColor(0x202020);
    auto *on = new TZRBStrokeLabel(Host);
    EXPECT_EQ(on->Width(), 100);
    EXPECT_EQ(on->Height(), 20);
    EXPECT_FALSE(on->AutoSize());
    EXPECT_EQ(on->Font()->Color(), TColor(0x00BAFF));
    EXPECT_EQ(on->StrokeColor, TColor(0x393821));
    EXPECT_EQ(on->StrokeShadowColor, TColor(0x847539));
    on->SetParent(Host);
    on->SetCaption("Users");
    on->StrokeColor = 0x00FF00;
    on->StrokeShadowColor = 0x0000FF;
    auto *off = new TZRBStrokeLabel(Host);
    off->SetParent(Host);
    off->SetLeft(110);
    off->SetCaption("Users");
    off->StrokeColor = 0x00FF00;
    off->SetEnabled(false);
    const TSurface s = Shot(Host);
    EXPECT_TRUE(kit::GoldenMatch(s, "zrb_stroke_label"));
    // The first glyph's box starts at column 1, row 2 of its cell, moved by
    // (1, 1): its corner is the font colour; straight neighbours green,
    // diagonal ones the shadow colour.
    EXPECT_EQ(PixelToColor(s.Row(3)[2]), TColor(0x00BAFF));
    EXPECT_EQ(PixelToColor(s.Row(2)[2]), TColor(0x00FF00));
    EXPECT_EQ(PixelToColor(s.Row(2)[1]), TColor(0x0000FF));
    // Disabled: no outline anywhere.
    for (int y = 0; y < 20; ++y)
        for (int x = 110; x < 210; ++x)
            ASSERT_NE(PixelToColor(s.Row(y)[x]), TColor(0x00FF00)) << x << "," << y;
}

} // namespace
