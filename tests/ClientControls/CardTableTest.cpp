// The card table control: the chair ring, hit testing, clicks on chairs,
// the ready button and the table picture, hover and press frames, the lock
// and rule caption from the seated users' records, and its look with 2 to
// 10 chairs in both table states.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StdKit.h"
#include "TableKit.h"
#include "ZRBCardTableControl.h"
#include "vcl/SysUtils.h"

using namespace vcl;
using namespace win;
using namespace tablekit;

namespace {

class CardTable : public stdtest::StdFixture
{
protected:
    TZRBCardTableControl *NewTable(TWinControl *Parent, int Chairs, int X = 0, int Y = 0)
    {
        auto *t = new TZRBCardTableControl(Parent);
        t->SetSkin(Skin);
        t->SetChairCount(Chairs);
        const TPoint size = t->GetPreferredSize();
        t->SetBounds(X, Y, size.X, size.Y);
        t->SetParent(Parent);
        return t;
    }
    void Log(TZRBCustomCardTableControl *T)
    {
        T->OnClickChair = [this](TObject *S, TZRBCustomCardTableControl *Tb, TZRBChair *C) {
            Events.push_back((S == Tb ? "chair " : "chair? ") + std::to_string(C->GetIndex()));
        };
        T->OnClickReadyBtn = [this](TObject *S, TZRBCustomCardTableControl *Tb) {
            Events.push_back(S == Tb ? "ready" : "ready?");
        };
        T->OnRightClickChair = [this](int X, int Y, TZRBCustomCardTableControl *, TZRBChair *C) {
            Events.push_back(Format("rchair %d at %d,%d", C->GetIndex(), X, Y));
        };
        T->OnRightClickTable = [this](int X, int Y, TZRBCustomCardTableControl *) {
            Events.push_back(Format("rtable at %d,%d", X, Y));
        };
    }
    void MoveTo(TControl *C, int X, int Y)
    {
        POINT p = At(C, X, Y);
        InjectMouseMove(p.x, p.y);
        Pump();
    }
    void SetUp() override
    {
        stdtest::StdFixture::SetUp();
        Host = NewForm(3 * PrefW, 3 * PrefH);
        Host->Show();
        Faces = MakeFaces(Host);
        Skin = MakeSkin(Host, Faces);
    }

    TForm *Host = nullptr;
    TImageList *Faces = nullptr;
    TZRBCardTableCtrlSkin *Skin = nullptr;
    std::vector<std::string> Events;
};

std::shared_ptr<zu::TCardUserInfo> RuledUser(uint32_t Entry, bool Password)
{
    auto u = std::make_shared<zu::TCardUserInfo>();
    u->HasRule = 1;
    u->HasPassword = Password ? 1 : 0;
    u->EntryMin = Entry;
    return u;
}

TEST_F(CardTable, CreatedWithThePartsDefaults)
{
    TZRBCardTableControl t(nullptr);
    EXPECT_EQ(t.Width(), 100);
    EXPECT_EQ(t.Height(), 100);
    EXPECT_FALSE(t.ControlStyle & csOpaque);
    EXPECT_EQ(t.GetChairCount(), 0);
    EXPECT_EQ(t.HoveredChair(), -1);
    EXPECT_TRUE(t.ShowChairs());
    EXPECT_FALSE(t.ShowReadyButton());
    EXPECT_FALSE(t.Gaming());
    EXPECT_EQ(t.Colors()->UserNameColor(), TColor(0xFFFFFF));
    EXPECT_EQ(t.Colors()->TableNumColor(), TColor(0x00FFFF));
    // Without a skin: its own size, and no rectangles.
    EXPECT_EQ(t.GetPreferredSize(), (TPoint{100, 100}));
    EXPECT_TRUE(t.GetTableRect() == TRect(0, 0, 0, 0));
    EXPECT_TRUE(t.GetReadyBtnRect() == TRect(0, 0, 0, 0));
    EXPECT_TRUE(t.GetLockRect() == TRect(0, 0, 0, 0));
    EXPECT_TRUE(Skin->ShowTableNum);
    EXPECT_EQ(Skin->TableNumHeight(), 30);
}

TEST_F(CardTable, ChairsSitOnTheRingCounterClockwiseFromTheBottom)
{
    auto *t = NewTable(Host, 4);
    // PW 196, PH 200, r = 98 - 30 = 68: bottom, right, top, left.
    const TPoint want[] = {{80, 136}, {148, 68}, {80, 0}, {12, 68}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t->GetChair(i)->X, want[i].X) << i;
        EXPECT_EQ(t->GetChair(i)->Y, want[i].Y) << i;
        EXPECT_EQ(t->GetChair(i)->GetIndex(), i);
        EXPECT_TRUE(t->GetChair(i)->GetBounds() == TRect(want[i].X, want[i].Y, want[i].X + 35, want[i].Y + 35));
    }
    // One chair: (PW div 2 - 18, PH div 2 - 32 + r).
    t->SetChairCount(1);
    EXPECT_EQ(t->GetChair(0)->X, PrefW / 2 - 18);
    EXPECT_EQ(t->GetChair(0)->Y, PrefH / 2 - 32 + 68);
    // Three chairs: 270, 30 and 150 degrees.
    t->SetChairCount(3);
    EXPECT_EQ(t->GetChair(1)->X, 81 + 59 - 1); // 68 cos 30 = 58.89
    EXPECT_EQ(t->GetChair(1)->Y, 83 - 34 - 15);
    EXPECT_EQ(t->GetChair(2)->X, 81 - 59 - 1);
}

TEST_F(CardTable, ChairCountsAreBoundedAndLayoutNeedsASkin)
{
    TZRBCardTableControl t(nullptr);
    t.SetChairCount(-3);
    EXPECT_EQ(t.GetChairCount(), 0);
    // The count comes from the game record: an absurd one is cut.
    t.SetChairCount(100000);
    EXPECT_EQ(t.GetChairCount(), CardTableMaxChairs);
    // No skin: the chairs stay where they were made.
    t.SetChairCount(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(t.GetChair(i)->GetBounds() == TRect(0, 0, 35, 35));
    t.LayoutChairs();
    EXPECT_EQ(t.GetChair(3)->X, 0);
    // A new count makes new, empty chairs.
    t.GetChair(0)->SetState(2);
    t.SetChairCount(2);
    EXPECT_TRUE(t.GetChair(0)->IsEmpty());
    EXPECT_EQ(t.GetChair(0)->FaceIndex(), -1);
    EXPECT_TRUE(t.GetChair(0)->Highlightable);
}

TEST_F(CardTable, ABadChairIndexFailsAnAssertion)
{
    auto *t = NewTable(Host, 3);
    EXPECT_THROW(t->GetChair(3), EAssertionFailed);
    EXPECT_THROW(t->GetChair(-1), EAssertionFailed);
    t->SetChairCount(0);
    EXPECT_THROW(t->GetChair(0), EAssertionFailed);
}

TEST_F(CardTable, ThePageMayReplaceEachRingPoint)
{
    auto *t = new TZRBCardTableControl(Host);
    t->SetSkin(Skin);
    std::vector<TPoint> seen;
    t->OnCalcChairCoord = [&](TObject *, TZRBCustomCardTableControl *, TZRBChair *C, TPoint &P) {
        seen.push_back(P);
        if (C->GetIndex() == 1)
            P = TPoint{7, 9};
    };
    t->SetChairCount(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (TPoint{80, 136}));
    EXPECT_EQ(seen[1], (TPoint{80, 0}));
    EXPECT_EQ(t->GetChair(0)->Y, 136);
    EXPECT_EQ(t->GetChair(1)->X, 7);
    EXPECT_EQ(t->GetChair(1)->Y, 9);
    // A new skin does not move the chairs.
    t->SetSkin(nullptr);
    EXPECT_EQ(t->GetChair(1)->X, 7);
}

TEST_F(CardTable, HitTestTakesLeftAndTopEdgesAndTheLowestIndex)
{
    auto *t = NewTable(Host, 2);
    t->GetChair(0)->X = 10;
    t->GetChair(0)->Y = 10;
    t->GetChair(1)->X = 30;
    t->GetChair(1)->Y = 30;
    struct Case
    {
        int X, Y, Chair;
    } cases[] = {
        {10, 10, 0}, {44, 44, 0}, {45, 20, -1}, {20, 45, -1}, {30, 30, 0},
        {44, 30, 0}, {45, 45, 1}, {64, 64, 1},  {65, 64, -1}, {9, 10, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(t->ChairAt(c.X, c.Y), c.Chair) << c.X << "," << c.Y;
}

TEST_F(CardTable, RectanglesComeFromThePictures)
{
    auto *t = NewTable(Host, 4);
    EXPECT_EQ(t->GetPreferredSize(), (TPoint{PrefW, PrefH}));
    EXPECT_TRUE(t->GetTableRect() == TRect(55, 55, 55 + TableW, 55 + TableH));
    // Centred in (PW, PH - 30).
    EXPECT_TRUE(t->GetReadyBtnRect() == TRect(78, 77, 118, 93));
    EXPECT_TRUE(t->CenterInTable(10, 10) == TRect(93, 80, 103, 90));
    EXPECT_TRUE(t->GetLockRect() == TRect(55 + 35, 55 + 24, 55 + 45, 55 + 36));
    // A missing picture gives an empty rectangle at its centre.
    TPicture none;
    Skin->SetReadyBtnNormalImage(&none);
    Skin->SetLockImage(&none);
    EXPECT_TRUE(t->GetReadyBtnRect() == TRect(98, 85, 98, 85));
    EXPECT_TRUE(t->GetLockRect() == TRect(95, 85, 95, 85));
    EXPECT_FALSE(t->IsCursorOnReadyBtn());
}

TEST_F(CardTable, TheSkinAndTheFaceListAreDroppedWhenFreed)
{
    auto *t = NewTable(Host, 3);
    t->GetChair(0)->SetState(1);
    t->GetChair(0)->SetFaceIndex(1);
    delete Faces;
    EXPECT_EQ(Skin->UserFaceImageList(), nullptr);
    Shot(Host); // an occupied chair without a face list: no face, no name
    delete Skin;
    EXPECT_EQ(t->Skin(), nullptr);
    EXPECT_TRUE(t->GetTableRect() == TRect(0, 0, 0, 0));
    Shot(Host);
}

// Clicks as the page sees them: each row is a table state, a button and a
// point, and the events that fire, in order.
TEST_F(CardTable, ClicksReachThePageAsATable)
{
    auto *t = NewTable(Host, 4);
    Log(t);
    // Chair 0 moved onto the ready button, so that one click hits both.
    t->GetChair(0)->X = 80;
    t->GetChair(0)->Y = 70;
    struct Case
    {
        bool Chairs, Ready;
        int Button, X, Y;
        std::vector<std::string> Want;
    } cases[] = {
        {true, false, MB_LEFT, 150, 70, {"chair 1"}},
        {true, false, MB_LEFT, 82, 2, {"chair 2"}},
        {true, false, MB_LEFT, 5, 5, {}},
        {true, false, MB_LEFT, 90, 80, {"chair 0"}},
        {true, true, MB_LEFT, 90, 80, {"chair 0", "ready"}},
        {true, true, MB_LEFT, 112, 90, {"chair 0", "ready"}},
        {true, true, MB_LEFT, 117, 92, {"ready"}},
        {true, true, MB_LEFT, 118, 92, {}},
        {false, true, MB_LEFT, 90, 80, {"ready"}},
        {false, false, MB_LEFT, 150, 70, {}},
        {true, false, MB_RIGHT, 150, 70, {"rchair 1 at 150,70"}},
        {true, false, MB_RIGHT, 90, 80, {"rchair 0 at 90,80", "rtable at 90,80"}},
        {true, false, MB_RIGHT, 60, 60, {"rtable at 60,60"}},
        {false, false, MB_RIGHT, 90, 80, {"rtable at 90,80"}},
        {false, false, MB_RIGHT, 150, 70, {}},
        {true, false, MB_RIGHT, 135, 115, {}}, // table rect's right edge is outside
    };
    for (const Case &c : cases) {
        t->SetShowChairs(c.Chairs);
        t->SetShowReadyButton(c.Ready);
        Events.clear();
        POINT p = At(t, c.X, c.Y);
        InputClick(p.x, p.y, c.Button);
        Pump();
        Clock.Advance(1000); // no double clicks
        EXPECT_EQ(Events, c.Want) << c.X << "," << c.Y << " button " << c.Button << " chairs " << c.Chairs
                                  << " ready " << c.Ready;
    }
}

TEST_F(CardTable, APressNeedNotStartOnTheChairItClicks)
{
    auto *t = NewTable(Host, 4);
    Log(t);
    POINT from = At(t, 5, 5), to = At(t, 150, 70);
    InjectMouseMove(from.x, from.y);
    InjectMouseButton(MB_LEFT, true, from.x, from.y);
    Pump();
    EXPECT_TRUE(t->Pressed());
    InjectMouseMove(to.x, to.y);
    InjectMouseButton(MB_LEFT, false, to.x, to.y);
    Pump();
    EXPECT_FALSE(t->Pressed());
    EXPECT_EQ(Events, (std::vector<std::string>{"chair 1"}));
}

TEST_F(CardTable, HoverFollowsTheMouseAndLeavingClearsIt)
{
    auto *t = NewTable(Host, 4);
    t->SetShowReadyButton(true);
    MoveTo(t, 150, 70);
    EXPECT_EQ(t->HoveredChair(), 1);
    EXPECT_FALSE(t->ReadyBtnHovered());
    MoveTo(t, 90, 80);
    EXPECT_EQ(t->HoveredChair(), -1);
    EXPECT_TRUE(t->ReadyBtnHovered());
    // Leaving the control (into the form beside it) clears both.
    MoveTo(Host, PrefW + 20, 20);
    EXPECT_EQ(t->HoveredChair(), -1);
    EXPECT_FALSE(t->ReadyBtnHovered());
    // Without chairs there is no chair hover.
    t->SetShowChairs(false);
    MoveTo(t, 150, 70);
    EXPECT_EQ(t->HoveredChair(), -1);
}

// The page frees a table from inside a click (it rebuilds its room): the
// rest of the click leaves the freed table alone.
TEST_F(CardTable, AHandlerMayFreeTheTable)
{
    auto *t = NewTable(Host, 4);
    t->SetShowReadyButton(true);
    t->GetChair(0)->X = 80;
    t->GetChair(0)->Y = 70;
    int ready = 0;
    t->OnClickChair = [&](TObject *, TZRBCustomCardTableControl *Tb, TZRBChair *) { delete Tb; };
    t->OnClickReadyBtn = [&](TObject *, TZRBCustomCardTableControl *) { ++ready; };
    POINT p = At(t, 90, 80);
    InputClick(p.x, p.y);
    Pump();
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(Host->ControlCount(), 0);
}

// A chair refers to its user's record through a checked reference: when
// the page frees the record, or replaces it with a new one, the chair no
// longer reaches the old one (no lock, no rule caption from it).
TEST_F(CardTable, AChairNeverKeepsARecordItsPageFreedOrReplaced)
{
    auto *t = NewTable(Host, 3);
    std::vector<std::shared_ptr<zu::TCardUserInfo>> users{RuledUser(500, true), RuledUser(800, false)};
    t->GetChair(1)->SetState(1);
    t->GetChair(1)->Data = users[0];
    t->GetChair(2)->SetState(1);
    t->GetChair(2)->Data = users[1];
    const TSurface locked = Shot(Host);
    EXPECT_EQ(t->RuleCaption(), "500入");
    const TRect lock = t->GetLockRect();
    EXPECT_EQ(PixelToColor(locked.Row(lock.Top + 5)[lock.Left + 5]), TColor(0x909090));

    // Replaced: the page drops the old record for a new one of the same
    // user; the chair sees neither until the page sets it again.
    users[0] = std::make_shared<zu::TCardUserInfo>(*users[0]);
    EXPECT_EQ(t->GetChair(1)->Data.lock(), nullptr);
    t->Invalidate();
    TSurface s = Shot(Host);
    EXPECT_EQ(t->RuleCaption(), "800入"); // the next ruled sitter decides
    EXPECT_NE(PixelToColor(s.Row(lock.Top + 5)[lock.Left + 5]), TColor(0x909090));

    // Freed: nothing is left to read.
    users.clear();
    t->Invalidate();
    s = Shot(Host);
    EXPECT_EQ(t->RuleCaption(), "");
    EXPECT_EQ(t->GetChair(2)->Data.lock(), nullptr);
}

// Without chairs: no chair, lock or rule caption, but the table number; the
// big room's skin shows no number.
TEST_F(CardTable, WithoutChairsOnlyTheTableAndItsNumberShow)
{
    auto *t = NewTable(Host, 4);
    auto user = RuledUser(700, true);
    t->GetChair(0)->SetState(1);
    t->GetChair(0)->Data = user;
    t->SetShowChairs(false);
    auto number = [&](const TSurface &S) {
        int yellow = 0;
        for (int y = PrefH - 30; y < PrefH; ++y)
            for (int x = 0; x < PrefW; ++x)
                yellow += PixelToColor(S.Row(y)[x]) == TColor(0x00FFFF);
        return yellow;
    };
    TSurface s = Shot(Host);
    const TRect lock = t->GetLockRect();
    EXPECT_NE(PixelToColor(s.Row(lock.Top + 5)[lock.Left + 5]), TColor(0x909090));
    const TZRBChair *c = t->GetChair(1);
    EXPECT_EQ(PixelToColor(s.Row(c->Y + 17)[c->X + 17]), ColorToRGB(clBtnFace)); // no chair picture
    EXPECT_GT(number(s), 0);
    Skin->ShowTableNum = false;
    t->Invalidate();
    s = Shot(Host);
    EXPECT_EQ(number(s), 0);
}

TEST_F(CardTable, ChairSettersStoreAndClearEmpties)
{
    auto *t = NewTable(Host, 2);
    TZRBChair *c = t->GetChair(1);
    EXPECT_EQ(c->Table(), t);
    c->SetState(3);
    c->SetUserName("Ann");
    c->SetFaceIndex(2);
    c->Highlightable = false;
    c->Data = RuledUser(1, false);
    EXPECT_FALSE(c->IsEmpty());
    EXPECT_EQ(c->UserName(), "Ann");
    EXPECT_EQ(c->FaceIndex(), 2);
    c->Clear();
    EXPECT_TRUE(c->IsEmpty());
    EXPECT_EQ(c->UserName(), "");
    EXPECT_EQ(c->FaceIndex(), -1);
    EXPECT_FALSE(c->Highlightable); // Clear leaves what the page set
}

// ---------------------------------------------------------------- looks

// Seats the users of one sheet table: waiting tables have a seated user on
// chair 0 and a ready one on chair 1; playing tables are full.
void SeatUsers(TZRBCardTableControl *T, bool Gaming, std::vector<std::shared_ptr<zu::TCardUserInfo>> &Keep)
{
    const int n = T->GetChairCount();
    for (int i = 0; i < n; ++i) {
        TZRBChair *c = T->GetChair(i);
        if (!Gaming && i > 1)
            continue;
        c->SetState(Gaming ? 3 : uint8_t(i + 1));
        c->SetFaceIndex(i % FaceCount);
        c->SetUserName(i == 0 ? "甲" : "P" + std::to_string(i));
        c->Highlightable = false;
    }
    if (n == 10 && Gaming)
        T->GetChair(9)->SetFaceIndex(99); // a face the list lacks: name only
    if (n == 2 || n == 3) {
        // Two: a locked rule; three: a rule without a password.
        Keep.push_back(RuledUser(n == 2 ? 2000 : 300, n == 2));
        T->GetChair(0)->Data = Keep.back();
    }
}

TEST_F(CardTable, LooksOfTwoToTenChairsInEachState)
{
    for (bool gaming : {false, true}) {
        std::vector<std::shared_ptr<zu::TCardUserInfo>> keep;
        for (int n = 2; n <= 10; ++n) {
            const int cell = n - 2;
            auto *t = NewTable(Host, n, (cell % 3) * PrefW, (cell / 3) * PrefH);
            t->TableIndex = n - 2;
            t->SetGaming(gaming);
            SeatUsers(t, gaming, keep);
            if (n == 4)
                t->Colors()->SetTableNumColor(0xFF8000);
        }
        EXPECT_TRUE(kit::GoldenMatch(Shot(Host), gaming ? "card_table_gaming" : "card_table_waiting"));
        while (Host->ControlCount() > 0)
            delete Host->Controls(0);
    }
}

TEST_F(CardTable, HoverAndPressFramesAndTheReadyButton)
{
    Host->SetBounds(100, 100, PrefW * 2, PrefH);
    auto *chairs = NewTable(Host, 4);
    auto *ready = NewTable(Host, 4, PrefW, 0);
    ready->SetShowChairs(false);
    ready->SetShowReadyButton(true);
    ready->TableIndex = 41;

    // Raised while hovered.
    MoveTo(chairs, 150, 70);
    TSurface raised = Shot(Host);
    // Sunken while pressed.
    POINT p = At(chairs, 150, 70);
    InjectMouseButton(MB_LEFT, true, p.x, p.y);
    Pump();
    TSurface sunken = Shot(Host);
    InjectMouseButton(MB_LEFT, false, p.x, p.y);
    Pump();
    // The ready button's hover picture.
    MoveTo(ready, 90, 80);
    TSurface hover = Shot(Host);

    // One sheet: the raised and sunken chair tables, then the ready button.
    TSurface sheet(PrefW * 3, PrefH);
    for (int y = 0; y < PrefH; ++y)
        for (int x = 0; x < PrefW; ++x) {
            sheet.Row(y)[x] = raised.Row(y)[x];
            sheet.Row(y)[PrefW + x] = sunken.Row(y)[x];
            sheet.Row(y)[2 * PrefW + x] = hover.Row(y)[PrefW + x];
        }
    EXPECT_TRUE(kit::GoldenMatch(sheet, "card_table_hover_press_ready"));
    // The frame's corners: white top-left, black bottom-right when raised.
    const TZRBChair *c = chairs->GetChair(1);
    EXPECT_EQ(PixelToColor(raised.Row(c->Y)[c->X]), clWhite);
    EXPECT_EQ(PixelToColor(raised.Row(c->Y + 34)[c->X + 34]), clBlack);
    EXPECT_EQ(PixelToColor(sunken.Row(c->Y)[c->X]), clBlack);
    EXPECT_EQ(PixelToColor(sunken.Row(c->Y + 34)[c->X + 34]), clWhite);
}

} // namespace
