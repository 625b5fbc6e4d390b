// The entry-case choice before a queue request: the item lines as a table,
// the question of a level with no case or one, and the dialog of a level
// with a real choice.
#include <gtest/gtest.h>

#include "RushKit.h"
#include "RushSelectEnterCaseFrm.h"

using namespace vcl;
using namespace rushtest;

namespace {

// An entry case of one item, beside the level's own first case.
struct TExtraCase
{
    uint32_t CatalogId;
    const char *Name;
    zu::TRushLevelEnterCase Item;
};
const TExtraCase BeanCase{78, "游戏豆", {1, 0, 1000}};
const TExtraCase GoldCase{79, "金币", {2, 0, 10}};

// Level with its first entry case and, after it, the cases Extra.
zu::TRushLevel WithCases(zu::TRushLevel Level, std::initializer_list<TExtraCase> Extra)
{
    Level.Catalogs.resize(1 + Extra.size());
    size_t i = 1;
    for (const TExtraCase &e : Extra) {
        Level.Catalogs[i].CatalogId = e.CatalogId;
        Level.Catalogs[i].Name = e.Name;
        Level.Catalogs[i++].Items = {e.Item};
    }
    return Level;
}

class RushEnterCase : public RushFixture
{
protected:
    void SetUp() override
    {
        RushFixture::SetUp();
        MakePage();
        EnterHall();
        Format = [this](const zu::TRushLevelEnterCase &Item) { return Page->FormatEnterCaseItem(Item); };
    }
    TEnterCaseItemFormat Format;
};

TEST_F(RushEnterCase, ItemLinesByKind)
{
    struct
    {
        uint32_t Kind, Id, Count;
        const char *Line;
    } cases[] = {
        {3, LevelTokenId, 1, "  ● 1个复赛令牌"},
        {3, PassTokenId, 12, "  ● 12个闯关符"},
        {3, 4242, 1, ""}, // a token the match does not have
        {1, 0, 500, "  ● 500个游戏豆"},
        {2, 0, 2, "  ● 2个金币"},
        {0, 0, 1, ""},
        {9, LevelTokenId, 1, ""},
    };
    for (auto &c : cases)
        EXPECT_EQ(kit::Utf8(Page->FormatEnterCaseItem({c.Kind, c.Id, c.Count})), kit::Utf8(c.Line))
            << c.Kind << " " << c.Id;
}

TEST_F(RushEnterCase, TheQuestionOfNoCaseOrOne)
{
    zu::TRushLevel level = Levels[0];
    EXPECT_EQ(kit::Utf8(EnterCaseQuestion(level, Format)),
              kit::Utf8("资格赛不消耗任何物品\r\r最少比赛3局，未分胜负则进行加赛，是否开始排队？\r"));
    level.Catalogs.resize(1);
    level.Catalogs[0].CatalogId = 5;
    level.Catalogs[0].Items = {{3, LevelTokenId, 1}, {3, 4242, 1}, {1, 0, 300}};
    // The unknown token's line is empty; its "\r" stays.
    EXPECT_EQ(kit::Utf8(EnterCaseQuestion(level, Format)),
              kit::Utf8("资格赛需消耗物品：\r\r  ● 1个复赛令牌\r\r  ● 300个游戏豆\r\r"
                        "最少比赛3局，未分胜负则进行加赛，是否开始排队？\r"));

    // Asked in a box: Yes agrees; with one case its id comes back whatever the answer.
    struct
    {
        size_t Catalogs;
        int Answer;
        bool Agreed;
        int32_t CaseId;
    } asks[] = {{0, mrYes, true, -1}, {0, mrNo, false, -1}, {1, mrYes, true, 5}, {1, mrNo, false, 5}};
    const auto one = level.Catalogs;
    for (auto &a : asks) {
        level.Catalogs = a.Catalogs ? one : decltype(one)();
        BoxAnswer = a.Answer;
        Messages.clear();
        int32_t id = 99;
        EXPECT_EQ(ChooseRushEnterCase(level, id, Format), a.Agreed);
        EXPECT_EQ(id, a.CaseId);
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0], EnterCaseQuestion(level, Format));
    }
}

// The dialog wears the dialog frame without border icons, and its list,
// conditions and buttons lie inside the frame's client area, which keeps
// the designed size whatever the skin's border.
TEST_F(RushEnterCase, TheDialogsControlsLieInsideItsFrame)
{
    const zu::TRushLevel level = WithCases(Levels[1], {BeanCase});
    bool seen = false;
    OnTurn = [&] {
        auto *form = Showing<TRushSelectEnterCaseForm>();
        if (!form || form->ModalResult != 0)
            return;
        seen = true;
        EXPECT_EQ(form->OXWindow->NamePathStr(), "System.Window_Dialog");
        EXPECT_EQ(form->OXWindow->BorderIcons(), 0u);
        vcl::TRect inside;
        form->OXWindow->GetFrameClientRect(inside);
        EXPECT_EQ(inside.Width(), 474 - 20);
        EXPECT_EQ(inside.Height(), 338 - 50);
        const std::pair<vcl::TControl *, const char *> controls[] = {{form->EnterCaseMemo, "memo"},
                                                                     {form->OKButton, "OK"},
                                                                     {form->CancelButton, "Cancel"},
                                                                     {form->EnterCaseListBox, "list"}};
        for (const auto &[c, name] : controls) {
            SCOPED_TRACE(name);
            EXPECT_EQ(c->Parent(), form->OXWindow);
            const vcl::TRect b = c->BoundsRect();
            EXPECT_TRUE(b.Left >= inside.Left && b.Top >= inside.Top && b.Right <= inside.Right &&
                        b.Bottom <= inside.Bottom)
                << b.Left << "," << b.Top << "," << b.Right << "," << b.Bottom;
        }
        form->CancelButtonClick(form->CancelButton);
    };
    int32_t id = 99;
    EXPECT_FALSE(ChooseRushEnterCase(level, id, Format));
    EXPECT_TRUE(seen);
    OnTurn = nullptr;
}

TEST_F(RushEnterCase, ARealChoiceIsMadeInTheDialog)
{
    const zu::TRushLevel level = WithCases(Levels[1], {BeanCase, GoldCase});
    struct
    {
        int Pick; // -1: cancel
        bool Agreed;
        int32_t CaseId;
        const char *Shown;
    } cases[] = {{0, true, 77, "  ● 1个复赛令牌"}, {2, true, 79, "  ● 10个金币"}, {-1, false, -1, ""}};
    for (auto &c : cases) {
        std::vector<std::string> names;
        std::string memo;
        OnTurn = [&] {
            auto *form = Showing<TRushSelectEnterCaseForm>();
            if (!form || form->ModalResult != 0)
                return;
            for (int i = 0; i < form->EnterCaseListBox->Count(); ++i)
                names.push_back(form->EnterCaseListBox->Items()->Strings(i));
            if (c.Pick < 0) {
                form->CancelButtonClick(form->CancelButton);
                return;
            }
            form->EnterCaseListBox->SetItemIndex(c.Pick);
            form->EnterCaseListBoxClick(form->EnterCaseListBox);
            memo = form->EnterCaseMemo->Lines()->GetText();
            form->OKButtonClick(form->OKButton);
        };
        int32_t id = 99;
        EXPECT_EQ(ChooseRushEnterCase(level, id, Format), c.Agreed) << c.Pick;
        EXPECT_EQ(id, c.CaseId) << c.Pick;
        EXPECT_EQ(names, (std::vector<std::string>{"令牌", "游戏豆", "金币"}));
        if (c.Pick >= 0) {
            EXPECT_NE(memo.find("最少比赛3局，未分胜负则进行加赛"), std::string::npos) << kit::Utf8(memo);
            EXPECT_NE(memo.find(c.Shown), std::string::npos) << kit::Utf8(memo);
        }
    }
    OnTurn = nullptr;
}

// A page that closes while its entry-case dialog shows closes the dialog
// first: the rush server drops the connection, the page leaves and is freed
// inside the dialog's modal loop (as the main window's deferred release is
// served by any message loop); the dialog has ended, cancelled, by then, and
// a click in its list reads nothing of the page that went. No queue request
// follows. (The web rush page queues through the same routine.)
class RushEnterCasePageGone : public RushFixture
{
};

TEST_F(RushEnterCasePageGone, TheDialogEndsBeforeThePageIsFreed)
{
    Levels[1] = WithCases(Levels[1], {BeanCase, GoldCase});
    MakePage();
    EnterHall();
    SetRushEnterCaseChooser({}); // the real dialog
    const size_t queued = Requests<zu::TRushEnterQueuePacket>().size();
    enum { DialogUp, Dropped, Freed, Clicked } step = DialogUp;
    bool freedUnderTheDialog = false;
    OnTurn = [&] {
        auto *form = Showing<TRushSelectEnterCaseForm>();
        switch (step) {
        case DialogUp:
            if (form && form->ModalResult == 0) {
                DropRushConnection();
                step = Dropped;
            }
            break;
        case Dropped:
            // the page's connection check finds the drop in its time
            Rig->Clock.Advance(200);
            // the page left (CloseFrame ran); the main window frees it later,
            // in whatever message loop runs then
            if (FreePending) {
                freedUnderTheDialog = form && form->ModalResult == 0;
                FreePending = false;
                delete Page;
                Page = nullptr;
                step = Freed;
            }
            break;
        case Freed:
            if (form) {
                form->EnterCaseListBox->SetItemIndex(2);
                form->EnterCaseListBoxClick(form->EnterCaseListBox);
                form->OKButtonClick(form->OKButton);
            }
            step = Clicked;
            break;
        case Clicked:
            break;
        }
    };
    ClickLevel(1);
    OnTurn = nullptr;
    EXPECT_NE(step, DialogUp) << "the dialog showed";
    EXPECT_FALSE(freedUnderTheDialog) << "the dialog ended with the page";
    ASSERT_TRUE(PumpUntil([&] { return Page == nullptr; }));
    Pass(1000);
    EXPECT_TRUE(HasMessage("与闯关赛服务器连接中断！请重新进入！")) << Shown();
    EXPECT_EQ(Requests<zu::TRushEnterQueuePacket>().size(), queued);
}

} // namespace
