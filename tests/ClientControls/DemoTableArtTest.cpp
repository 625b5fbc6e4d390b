// The demo card game's table pictures: every file the card room and the big
// room read is there, decodes with the skin engine's PNG reader, and fits
// the control (chairs within their box, see-through round the tables); and
// a demo room looks right with them.
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "DemoTableArt.h"
#include "OXPngImage.h"
#include "StdKit.h"
#include "TableKit.h"
#include "ZRBCardTableControl.h"
#include "ZRBControlListView.h"

using namespace vcl;
using namespace win;

namespace {

std::map<std::string, std::unique_ptr<TPicture>> LoadTableImages()
{
    std::map<std::string, std::unique_ptr<TPicture>> pics;
    for (const auto &[name, bytes] : demo::BuildTableImages()) {
        auto png = std::make_unique<ox::TPNGImage>();
        TStringStream in(bytes);
        png->LoadFromStream(&in);
        auto pic = std::make_unique<TPicture>();
        pic->TakeGraphic(std::move(png));
        pics[name] = std::move(pic);
    }
    return pics;
}

TEST(DemoTableArt, EveryPictureTheRoomsReadIsThereAndDecodes)
{
    auto pics = LoadTableImages();
    std::string names;
    for (const auto &[name, pic] : pics)
        names += name + " ";
    EXPECT_EQ(names, "BR/Chair.png BR/Ready.png BR/RoomLogo.png BR/Table.png BR/TableGaming.png Chair.png Lock.png "
                     "Ready.png ReadyBtn.png ReadyBtnHover.png RoomBg.png Table.png TableGaming.png ");
    for (const auto &[name, pic] : pics)
        EXPECT_GT(pic->Width() * pic->Height(), 0) << name;
    // Both table states have one size, and chairs fit their 35-pixel box.
    EXPECT_EQ(pics["Table.png"]->Width(), pics["TableGaming.png"]->Width());
    EXPECT_EQ(pics["BR/Table.png"]->Height(), pics["BR/TableGaming.png"]->Height());
    for (const char *chair : {"Chair.png", "BR/Chair.png"}) {
        EXPECT_LE(pics[chair]->Width(), CardChairSize) << chair;
        EXPECT_LE(pics[chair]->Height(), CardChairSize) << chair;
    }
    // Tables are round: see-through at the corners; the floor is opaque.
    auto *table = dynamic_cast<ox::TPNGImage *>(pics["Table.png"]->Graphic());
    auto *floor = dynamic_cast<ox::TPNGImage *>(pics["RoomBg.png"]->Graphic());
    ASSERT_TRUE(table && floor);
    const std::vector<uint8_t> &tableAlpha = table->Header()->ImageAlpha();
    ASSERT_EQ(tableAlpha.size(), size_t(table->Width() * table->Height()));
    EXPECT_EQ(tableAlpha.front(), 0);
    EXPECT_EQ(tableAlpha[size_t(table->Width() * (table->Height() / 2) + table->Width() / 2)], 255);
    for (uint8_t a : floor->Header()->ImageAlpha())
        ASSERT_EQ(a, 255);
    EXPECT_EQ(std::string(demo::DemoTableClassId).size(), 38u);
}

class DemoRoom : public stdtest::StdFixture
{
};

// The card room with the demo pictures: a waiting table with a locked rule,
// a game in play, and a server-seat table with its ready button, over the
// tiled floor.
TEST_F(DemoRoom, ARoomOfDemoTables)
{
    auto pics = LoadTableImages();
    TForm *host = NewForm(780, 300);
    host->Show();
    auto *faces = tablekit::MakeFaces(host);
    auto *skin = new TZRBCardTableCtrlSkin(host);
    skin->SetTableWaitingImage(pics["Table.png"].get());
    skin->SetTableGamingImage(pics["TableGaming.png"].get());
    skin->SetChairImage(pics["Chair.png"].get());
    skin->SetReadyImage(pics["Ready.png"].get());
    skin->SetReadyBtnNormalImage(pics["ReadyBtn.png"].get());
    skin->SetReadyBtnHoverImage(pics["ReadyBtnHover.png"].get());
    skin->SetLockImage(pics["Lock.png"].get());
    skin->SetUserFaceImageList(faces);

    auto *view = new TZRBControlListView(host);
    view->SetBounds(0, 0, 780, 300);
    view->SetColor(0x323232);
    view->SetParent(host);
    view->SetBackground(pics["RoomBg.png"].get());
    auto rule = std::make_shared<zu::TCardUserInfo>();
    rule->HasRule = 1;
    rule->HasPassword = 1;
    rule->EntryMin = 1000;
    for (int i = 0; i < 3; ++i) {
        auto *t = new TZRBCardTableControl(view);
        t->SetSkin(skin);
        t->SetChairCount(4);
        t->SetGaming(i == 1);
        t->TableIndex = i;
        t->SetShowReadyButton(i == 2);
        t->SetShowChairs(i != 2);
        if (i == 0) {
            const TPoint size = t->GetPreferredSize();
            view->SetControlWidth(size.X);
            view->SetControlHeight(size.Y);
        }
        for (int c = 0; c < 4 && i < 2; ++c) {
            if (i == 0 && c > 1)
                break;
            TZRBChair *chair = t->GetChair(c);
            chair->SetState(i == 1 ? 3 : uint8_t(c + 1));
            chair->SetFaceIndex(c);
            chair->SetUserName("P" + std::to_string(c));
        }
        if (i == 0)
            t->GetChair(0)->Data = rule;
        view->AddControl(t);
    }
    EXPECT_TRUE(kit::GoldenMatch(Shot(host), "demo_card_room"));
}

} // namespace
