// The on-screen keyboard: where its keys stand after each arrangement, what
// a click types into the attached edit (at the caret, shifted or not), the
// Back key reaching the focused control as a typed key, and clicks that must
// change nothing.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OXEdit.h"
#include "SoftKeyBoard.h"
#include "StdKit.h"
#include "TableKit.h"

using namespace vcl;
using tablekit::FlatPicture;

namespace {

constexpr int GKeyW = 20, GKeyH = 22;

class SoftKeyBoard : public stdtest::StdFixture
{
protected:
    void SetUp() override
    {
        stdtest::StdFixture::SetUp();
        Host = NewForm(400, 200);
        Edit = new ox::TOXEdit(Host);
        Edit->SetParent(Host);
        Edit->SetBounds(10, 4, 200, 20);
        Board = new TSoftKeyBoradPanel(Host);
        Board->SetParent(Host);
        Board->SetLeft(10);
        Board->SetTop(30);
        Board->SetKeyPicture(FlatPicture(GKeyW, GKeyH, 0xE0E0E0).get());
        Board->SetKeyMovePicture(FlatPicture(GKeyW, GKeyH, 0xF0C080).get());
        Board->SetShiftPicture(FlatPicture(50, GKeyH, 0xC0C0C0).get());
        Board->SetSpacePicture(FlatPicture(150, GKeyH, 0xC0C0C0).get());
        Board->SetBackSpacePicture(FlatPicture(60, GKeyH, 0xC0C0C0).get());
        Board->SetEnterPicture(FlatPicture(GKeyW, 2 * GKeyH, 0xC0C0C0).get());
        Board->TargetKind = 1;
        Board->SetEdit(Edit);
        Host->Show();
        Pump();
        Click(Edit, 5, 5);
    }
    // The key that shows Caption now.
    TPictureButton *KeyOf(const std::string &Caption)
    {
        for (int i = 0; i < TSoftKeyBoradPanel::KeyCount; ++i)
            if (Board->Key(i)->CommCaption() == Caption)
                return Board->Key(i);
        return nullptr;
    }
    void Press(TPictureButton *Key)
    {
        ASSERT_NE(Key, nullptr);
        Click(Key, Key->Width() / 2, Key->Height() / 2);
    }
    // The keys of a character row, left to right.
    std::vector<int> Row(int Row)
    {
        std::map<int, int> byLeft;
        for (int i = 0; i < TSoftKeyBoradPanel::CharKeyCount; ++i)
            if (Board->Key(i)->Top() == Row * GKeyH)
                byLeft[Board->Key(i)->Left()] = i;
        std::vector<int> out;
        for (const auto &[left, key] : byLeft)
            out.push_back(key);
        return out;
    }

    TForm *Host = nullptr;
    ox::TOXEdit *Edit = nullptr;
    TSoftKeyBoradPanel *Board = nullptr;
};

TEST_F(SoftKeyBoard, BeforeAnyPictureTheArrangementOnlySizesThePanel)
{
    auto *bare = new TSoftKeyBoradPanel(Host);
    bare->SetParent(Host);
    const TRect before = bare->Key(5)->BoundsRect();
    bare->ArrangeKeys();
    EXPECT_EQ(bare->Width(), 0);
    EXPECT_EQ(bare->Height(), 0);
    EXPECT_EQ(bare->Key(5)->BoundsRect(), before);
    EXPECT_EQ(bare->Key(5)->CommCaption(), "");
}

// Each row turns round by its shift; the keys of a row stay in their row,
// in their cyclic order, one key place apart.
TEST_F(SoftKeyBoard, EachArrangementTurnsEveryRowByItsShift)
{
    struct Case
    {
        unsigned Shifts[3];
    };
    const Case cases[] = {{{0, 0, 0}}, {{5, 15, 14}}, {{15, 1, 7}}, {{40, 33, 29}} /* beyond a row: wraps */};
    const int first[3] = {0, 16, 32}, count[3] = {16, 16, 15};
    for (const Case &c : cases) {
        int call = 0;
        std::vector<unsigned> bounds;
        Board->RowShift = [&](unsigned Bound) {
            bounds.push_back(Bound);
            return c.Shifts[call++];
        };
        Board->ArrangeKeys();
        EXPECT_EQ(bounds, (std::vector<unsigned>{16, 16, 15}));
        EXPECT_EQ(Board->Width(), 16 * GKeyW);
        EXPECT_EQ(Board->Height(), 4 * GKeyH);
        for (int r = 0; r < 3; ++r) {
            const std::vector<int> row = Row(r);
            ASSERT_EQ(int(row.size()), count[r]) << "row " << r;
            for (int col = 0; col < count[r]; ++col) {
                EXPECT_EQ(row[size_t(col)], first[r] + int((c.Shifts[r] + unsigned(col)) % unsigned(count[r])))
                    << "row " << r << " column " << col;
                EXPECT_EQ(Board->Key(row[size_t(col)])->Left(), col * GKeyW);
            }
        }
        EXPECT_EQ(Board->Key(TSoftKeyBoradPanel::ShiftKey)->BoundsRect(), TRect(0, 3 * GKeyH, 50, 4 * GKeyH));
        EXPECT_EQ(Board->Key(TSoftKeyBoradPanel::SpaceKey)->BoundsRect(), TRect(50, 3 * GKeyH, 200, 4 * GKeyH));
        EXPECT_EQ(Board->Key(TSoftKeyBoradPanel::BackKey)->BoundsRect(), TRect(200, 3 * GKeyH, 260, 4 * GKeyH));
        // the free last place of row 2, down over row 3
        EXPECT_EQ(Board->Key(TSoftKeyBoradPanel::EnterKey)->BoundsRect(),
                  TRect(15 * GKeyW, 2 * GKeyH, 16 * GKeyW, 4 * GKeyH));
    }
}

TEST_F(SoftKeyBoard, TheSystemSourceShiftsDifferBetweenArrangements)
{
    std::set<std::vector<int>> layouts;
    for (int n = 0; n < 20; ++n) {
        Board->ArrangeKeys();
        std::vector<int> layout;
        for (int r = 0; r < 3; ++r) {
            const std::vector<int> row = Row(r);
            ASSERT_EQ(row.size(), r == 2 ? 15u : 16u);
            layout.push_back(row.front());
        }
        layouts.insert(layout);
    }
    // twenty equal draws out of 3840 layouts would be a broken source
    EXPECT_GT(layouts.size(), 1u);
}

// Every printable character but the blank is on one key, normal or shifted,
// and a click on it types exactly that character.
TEST_F(SoftKeyBoard, EveryCharacterIsReachableAndTypesItself)
{
    Board->ArrangeKeys();
    std::string expected;
    std::set<char> seen;
    for (bool shifted : {false, true}) {
        if (Board->Shifted() != shifted)
            Press(Board->Key(TSoftKeyBoradPanel::ShiftKey));
        for (int i = 0; i < TSoftKeyBoradPanel::CharKeyCount; ++i) {
            const std::string caption = Board->Key(i)->CommCaption();
            ASSERT_EQ(caption, shifted ? TSoftKeyBoradPanel::ShiftedCaption(i) : TSoftKeyBoradPanel::NormalCaption(i));
            ASSERT_EQ(caption.size(), 1u);
            seen.insert(caption[0]);
            expected += caption;
            Press(Board->Key(i));
        }
    }
    Press(Board->Key(TSoftKeyBoradPanel::SpaceKey));
    expected += ' ';
    EXPECT_EQ(Edit->GetText(), expected);
    std::set<char> printable;
    for (char c = '!'; c <= '~'; ++c)
        printable.insert(c);
    EXPECT_EQ(seen, printable);
}

TEST_F(SoftKeyBoard, ShiftTogglesTheCaptionsOfTheCharacterKeys)
{
    Board->ArrangeKeys();
    EXPECT_EQ(KeyOf("Shift"), Board->Key(TSoftKeyBoradPanel::ShiftKey));
    Press(Board->Key(TSoftKeyBoradPanel::ShiftKey));
    EXPECT_TRUE(Board->Shifted());
    EXPECT_EQ(Board->Key(0)->CommCaption(), "!");
    EXPECT_EQ(Board->Key(TSoftKeyBoradPanel::EnterKey)->CommCaption(), "Enter");
    Press(Board->Key(0));
    EXPECT_EQ(Edit->GetText(), "!");
    // a new arrangement keeps the shift
    Board->ArrangeKeys();
    EXPECT_EQ(Board->Key(10)->CommCaption(), "A");
    Press(Board->Key(TSoftKeyBoradPanel::ShiftKey));
    EXPECT_FALSE(Board->Shifted());
    Press(Board->Key(0));
    EXPECT_EQ(Edit->GetText(), "!1");
}

TEST_F(SoftKeyBoard, ACharacterGoesInAtTheCaret)
{
    Board->ArrangeKeys();
    Edit->SetText("abcd");
    Edit->SetSelStart(2);
    Press(KeyOf("x"));
    EXPECT_EQ(Edit->GetText(), "abxcd");
    EXPECT_EQ(Edit->GetSelStart(), 3);
    Press(KeyOf("y"));
    EXPECT_EQ(Edit->GetText(), "abxycd");
}

TEST_F(SoftKeyBoard, AttachingLeavesTheCaretAtTheEnd)
{
    auto *other = new ox::TOXEdit(Host);
    other->SetParent(Host);
    other->SetBounds(220, 4, 100, 20);
    other->SetText("secret");
    other->SetSelStart(1);
    Board->SetEdit(other);
    EXPECT_EQ(Board->Edit(), other);
    EXPECT_EQ(other->GetSelStart(), 6);
    Board->SetEdit(nullptr);
    EXPECT_EQ(Board->Edit(), other);
}

TEST_F(SoftKeyBoard, BackDeletesInTheFocusedControlAsTheKeyboardWould)
{
    Board->ArrangeKeys();
    for (const char *c : {"q", "w", "e"})
        Press(KeyOf(c));
    Press(Board->Key(TSoftKeyBoradPanel::BackKey));
    EXPECT_EQ(Edit->GetText(), "qw");
    Edit->SetSelStart(1);
    Press(Board->Key(TSoftKeyBoradPanel::BackKey));
    EXPECT_EQ(Edit->GetText(), "w");
    // two quick clicks on one key are two presses
    Press(KeyOf("z"));
    Press(KeyOf("z"));
    EXPECT_EQ(Edit->GetText(), "zzw");
}

// An Enter key three places wide in the fourth row (its caption there)
// reaches under the third row's last two keys: they keep their clicks, and
// Enter answers in the rest of it.
TEST_F(SoftKeyBoard, AWideEnterKeyLeavesTheKeysOverItTheirClicks)
{
    Board->SetEnterPicture(FlatPicture(3 * GKeyW, 2 * GKeyH, 0xC0C0C0).get());
    Board->RowShift = [](unsigned) { return 0u; };
    Board->ArrangeKeys();
    TPictureButton *enter = Board->Key(TSoftKeyBoradPanel::EnterKey);
    EXPECT_EQ(enter->BoundsRect(), TRect(13 * GKeyW, 2 * GKeyH, 16 * GKeyW, 4 * GKeyH));
    // row 2 unturned: "." and "/" stand in its last two places
    for (const auto &[column, typed] : {std::pair{13, "."}, {14, "./"}}) {
        Click(Board, column * GKeyW + GKeyW / 2, 2 * GKeyH + GKeyH / 2);
        EXPECT_EQ(Edit->GetText(), typed) << column;
    }
    // the click on Enter's own part reaches it: Return reaches the edit,
    // which types nothing for it
    int returns = 0;
    Edit->Edit()->OnKeyDown = [&](TObject *, win::WORD &Key, TShiftState) { returns += Key == win::VK_RETURN; };
    Click(Board, 14 * GKeyW, 3 * GKeyH + GKeyH / 2);
    Pump();
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(Edit->GetText(), "./");
}

TEST_F(SoftKeyBoard, ClicksChangeNothingWithoutATargetOrAFullField)
{
    Board->ArrangeKeys();
    Board->TargetKind = 0;
    Press(KeyOf("a"));
    Press(Board->Key(TSoftKeyBoradPanel::ShiftKey));
    EXPECT_EQ(Edit->GetText(), "");
    EXPECT_FALSE(Board->Shifted());

    Board->TargetKind = 1;
    Edit->SetMaxLength(2);
    Press(KeyOf("a"));
    Press(KeyOf("b"));
    Press(KeyOf("c"));
    EXPECT_EQ(Edit->GetText(), "ab");
}

} // namespace
