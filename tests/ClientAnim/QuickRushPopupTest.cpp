// The quick-rush result popups over the demo installation's pictures: their
// look (golden images with the test font), the 10 ms show that a running
// game skips, the win-a-round popup's arranging count-down, what the
// buttons do with a level tile (and with one that is gone), the share
// items' settings and addresses, and the text routines.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AnimKit.h"
#include "ClientUtils.h"
#include "QuickRushUserFailedFrm.h"
#include "RecordingLauncher.h"
#include "QuickRushUserSuccess1Frm.h"
#include "QuickRushUserSuccess2Frm.h"
#include "TestUtil.h"
#include "ZRBRushLevelControl.h"
#include "vcl/GbkText.h"
#include "win/WinFiles.h"
#include "win/WinUser.h"

using namespace vcl;

namespace {

zu::TRushLevel Level(uint32_t Id, const std::string &Name)
{
    zu::TRushLevel l;
    l.BaseInfo.LevelId = Id;
    l.BaseInfo.Name = Name;
    return l;
}

// The tests pass Kind 1 for the failed popup and Kind 0 for both success popups. Level, date and
// user stay fixed, so the golden images depend only on the rank and score a test passes in.
TRaceResult Result(uint8_t Kind, uint32_t Rank, int64_t Score)
{
    TRaceResult r;
    r.LevelId = 501;
    r.Kind = Kind;
    r.Rank = Rank;
    r.Score = Score;
    r.MatchDate = 46371; // 2026-12-15
    r.User.ExpUserInfo.BaseUserInfo.UserId = 10001;
    r.User.ExpUserInfo.BaseUserInfo.UserName = "demo";
    r.User.ExpUserInfo.BaseUserInfo.NickName = "  Lucky7 ";
    return r;
}

// Popups are made with Make, tiles with Tile, and a show waiting on its timer is brought on with
// TickTimers. Shown and Entered record what the popups did, so a test can tell "never shown" and
// "never entered" apart from "shown and closed again".
class QuickRushPopups : public animkit::AnimFixture
{
protected:
    // The install folder has to be switched before a popup is made. Tests that need settings of
    // their own switch it again to a temporary folder before calling Make.
    void SetUp() override
    {
        animkit::AnimFixture::SetUp();
        OldDir = win::GetInstallDir();
        win::SetInstallDir(GH_DEMO_INSTALL_DIR);
        // This hook takes over how a delayed popup comes up: it notes the name, then shows the
        // form without blocking. A test that calls Show directly goes round it and adds nothing to
        // Shown.
        SetQuickRushPopupShow([this](TQuickRushPopupForm &F) {
            Shown.push_back(F.Name());
            F.Show();
        });
        Page = NewForm(300, 200);
        Page->Show();
    }
    // Both hooks are cleared first because their lambdas capture this fixture or a local of the
    // test body that is already gone. The popups are freed while the base fixture still stands,
    // and the old install folder comes back last.
    void TearDown() override
    {
        SetQuickRushPopupShow(nullptr);
        SetQuickRushGameRunning(nullptr);
        Popups.clear();
        animkit::AnimFixture::TearDown();
        win::SetInstallDir(OldDir);
    }
    template <class T> T *Make()
    {
        // The form gets no owner, so Popups must hold it and free it. It lives until TearDown,
        // which means forms made in a loop pile up instead of replacing each other.
        T *f = CreateForm<T>(nullptr);
        Popups.emplace_back(f);
        return f;
    }
    // A level tile on the page that records its enter clicks.
    TZRBRushLevelControl *Tile(uint8_t State, bool Enterable = true)
    {
        // The page owns the tile, so a test need not free it. Deleting it earlier is allowed too,
        // since an owned component leaves its owner's list when it is destroyed.
        auto *t = new TZRBRushLevelControl(Page);
        t->SetParent(Page);
        t->SetState(State);
        t->Enterable = Enterable;
        t->OnEnterLevel = [this](TObject *, TZRBRushLevelControl *, uint8_t S) { Entered.push_back(S); };
        return t;
    }
    void TickTimers(int Ms)
    {
        // The clock moves in 10 ms steps with a pump after each, so a 10 ms timer is served at its
        // own time and not after one large jump. Ms rounds up to whole steps: 50 gives five of
        // them, 15 would give two and move the clock by 20 ms.
        for (int t = 0; t < Ms; t += 10) {
            Clock.Advance(10);
            Pump();
        }
    }
    std::string OldDir;
    TForm *Page = nullptr;
    std::vector<std::unique_ptr<TForm>> Popups;
    std::vector<std::string> Shown;
    std::vector<uint8_t> Entered;
    kit::TempDir Temp;
};

const TUserRushPrizeRec TwoPrizes = {{3000, "金豆", 0}, {2, "高低牌令牌", 0}};

TEST_F(QuickRushPopups, GoldenFailedPopup)
{
    auto *f = Make<TQuickRushUserFailedForm>();
    EXPECT_EQ(f->Width(), 446);
    EXPECT_EQ(f->Height(), 300);
    f->SetResult(Result(1, 3, 120), Level(501, "第一关"), Tile(0));
    // The ready button depends on the tile passed to SetResult;
    // ShowModalWaitsTenMillisecondsAndReturnsAtOnce covers the same call with a null tile.
    EXPECT_TRUE(f->BtnReady->Visible());
    f->Show();
    Pump();
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "QuickRushFailed"));
}

TEST_F(QuickRushPopups, GoldenWinARoundPopupWithItsArrangingBox)
{
    auto *f = Make<TQuickRushUserSuccess1Form>();
    f->SetResult(Result(0, 1, 260), TwoPrizes, Level(501, "第一关"));
    // SetResult takes the level just won, 501, while SetLevel names the one to be played next,
    // 502, together with its tile.
    f->SetLevel(Level(502, "第二关"), Tile(1));
    f->ShowModal();
    // ShowModal has only armed the timer so far; this single 10 ms step makes the popup visible,
    // together with its arranging box.
    TickTimers(10);
    ASSERT_TRUE(f->Visible());
    EXPECT_TRUE(f->ArrangeAni->Visible());
    EXPECT_EQ(f->ArrangeAni->Left(), 28);
    EXPECT_EQ(f->ArrangeAni->Top(), 121);
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "QuickRushWinRound"));
}

TEST_F(QuickRushPopups, GoldenChampionPopupWithItsShareItems)
{
    auto *f = Make<TQuickRushUserSuccess2Form>();
    f->SetResult(Result(0, 1, 980), TwoPrizes, Level(503, "第三关"), Tile(0));
    EXPECT_TRUE(f->BtnContinue->Visible());
    ASSERT_EQ(f->ShareItems().size(), 3u);
    // Worked out, the second share item has to stand at left 107 and top 374.
    EXPECT_EQ(f->ShareItems()[1]->Left(), 17 + 64 + 26);
    EXPECT_EQ(f->ShareItems()[1]->Top(), 262 + 112);
    EXPECT_EQ(f->ShareItems()[2]->Hint, "分享给好友");
    EXPECT_EQ(f->MatchName(), "高低牌快速闯关");
    f->Show();
    Pump();
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "QuickRushChampion"));
}

TEST_F(QuickRushPopups, ShowModalWaitsTenMillisecondsAndReturnsAtOnce)
{
    auto *f = Make<TQuickRushUserFailedForm>();
    f->SetResult(Result(1, 2, 10), Level(501, "第一关"), nullptr);
    EXPECT_FALSE(f->BtnReady->Visible()) << "no tile, no ready button";
    // The return value is a constant 1 and carries no user choice: at this point the popup is not
    // even visible, only its timer is armed.
    EXPECT_EQ(f->ShowModal(), 1);
    EXPECT_FALSE(f->Visible());
    EXPECT_TRUE(f->ShowModalTimer->Enabled());
    TickTimers(10);
    EXPECT_TRUE(f->Visible());
    EXPECT_FALSE(f->ShowModalTimer->Enabled());
    // A second call while it shows arms nothing.
    EXPECT_EQ(f->ShowModal(), 1);
    EXPECT_FALSE(f->ShowModalTimer->Enabled());
    // One entry after two ShowModal calls proves that the second call neither armed the timer nor
    // went to the show hook directly.
    EXPECT_EQ(Shown.size(), 1u);
}

TEST_F(QuickRushPopups, NothingShowsWhileTheQuickRushGameRuns)
{
    bool running = true;
    // The lambda reads the local by reference, so setting running to false further down reaches
    // the hook without installing it again.
    SetQuickRushGameRunning([&] { return running; });
    auto *f = Make<TQuickRushUserSuccess2Form>();
    f->SetResult(Result(0, 1, 10), {}, Level(503, "第三关"), nullptr);
    f->ShowModal();
    // Five steps are well past the 10 ms wait, so a show that was merely late would have come up
    // by now.
    TickTimers(50);
    EXPECT_FALSE(f->Visible());
    EXPECT_FALSE(f->ShowModalTimer->Enabled()) << "the show is dropped, not delayed";
    running = false;
    f->ShowModal();
    TickTimers(10);
    EXPECT_TRUE(f->Visible());
}

TEST_F(QuickRushPopups, TheWinARoundCountDownRunsFifteenSecondsAndClosingStopsIt)
{
    auto *f = Make<TQuickRushUserSuccess1Form>();
    f->SetResult(Result(0, 1, 10), {}, Level(501, "第一关"));
    // The count-down does not need a tile: a next level with a null tile still starts it at 15.
    f->SetLevel(Level(502, "第二关"), nullptr);
    EXPECT_EQ(f->GetLevelId(), 502u);
    f->ShowModal();
    TickTimers(10);
    ASSERT_TRUE(f->Visible());
    EXPECT_EQ(f->ArrangeAni->Countdown()->CurrentValue(), 15);
    // Four steps of one second each take the count from 15 to 11.
    AdvanceBy(4000, 1000);
    EXPECT_EQ(f->ArrangeAni->Countdown()->CurrentValue(), 11);
    // Closing hides the popup, stops the count and resets the level id to 0. That is why SetLevel
    // has to be called again before the second show below.
    f->ClosePopup();
    EXPECT_FALSE(f->Visible());
    EXPECT_FALSE(f->ArrangeAni->Visible());
    EXPECT_FALSE(f->ArrangeAni->Countdown()->Counting());
    EXPECT_EQ(f->GetLevelId(), 0u) << "closing forgets the next level";
    // Shown again, the count starts over.
    f->SetLevel(Level(502, "第二关"), nullptr);
    f->ShowModal();
    TickTimers(10);
    EXPECT_EQ(f->ArrangeAni->Countdown()->CurrentValue(), 15);
}

TEST_F(QuickRushPopups, ClosePopupCancelsAShowStillWaiting)
{
    auto *f = Make<TQuickRushUserFailedForm>();
    f->ShowModal();
    f->ClosePopup();
    // The wait is five times what the timer needs. An empty Shown is the stronger check, because
    // an invisible form alone could also have been shown and hidden again. No SetResult came
    // before, so closing must cope without one.
    TickTimers(50);
    EXPECT_FALSE(f->Visible());
    EXPECT_TRUE(Shown.empty());
}

// Which button enters which tile, in which state.
TEST_F(QuickRushPopups, ButtonsEnterTheirTileOnlyWhenItIsEnterableAndInItsState)
{
    struct Case
    {
        const char *What;
        uint8_t State;
        bool Enterable;
        bool Enters;
    };
    auto failed = Make<TQuickRushUserFailedForm>();
    // The failed popup enters a tile in state 0 only, and only if it is enterable. The win-a-round
    // popup below wants state 1 instead, so a queued tile that is refused here is accepted there.
    for (const Case c : {Case{"free first level", 0, true, true}, Case{"queued", 1, true, false},
                         Case{"closed level", 0, false, false}}) {
        Entered.clear();
        failed->SetResult(Result(1, 2, 10), Level(501, "第一关"), Tile(c.State, c.Enterable));
        failed->Show();
        failed->BtnReadyClick();
        // The popup closes in all three cases, whether or not the tile was entered.
        EXPECT_FALSE(failed->Visible()) << c.What;
        EXPECT_EQ(Entered.size(), c.Enters ? 1u : 0u) << c.What;
    }
    auto *win = Make<TQuickRushUserSuccess1Form>();
    for (const Case c : {Case{"queued next level", 1, true, true}, Case{"free next level", 0, true, false}}) {
        Entered.clear();
        win->SetLevel(Level(502, "第二关"), Tile(c.State, c.Enterable));
        win->Show();
        // In spite of its name, this click is the one that enters the next level's tile when that
        // tile is in state 1.
        win->BtnGiveupClick();
        EXPECT_EQ(Entered.size(), c.Enters ? 1u : 0u) << c.What;
    }
    auto *champion = Make<TQuickRushUserSuccess2Form>();
    Entered.clear();
    champion->SetResult(Result(0, 1, 10), {}, Level(503, "第三关"), Tile(0));
    champion->Show();
    champion->BtnExitClick();
    EXPECT_TRUE(Entered.empty()) << "exit only closes";
    // The popup is shown again without a new SetResult, so the continue button finds its tile only
    // if the exit click left it in place.
    champion->Show();
    champion->BtnContinueClick();
    EXPECT_EQ(Entered.size(), 1u);
}

TEST_F(QuickRushPopups, ATileFreedWithItsPageIsNeverEntered)
{
    auto *f = Make<TQuickRushUserFailedForm>();
    TZRBRushLevelControl *tile = Tile(0);
    f->SetResult(Result(1, 2, 10), Level(501, "第一关"), tile);
    // The popup was given this pointer before the tile died. It has to learn of the deletion, or
    // the click below would reach into freed memory.
    delete tile;
    f->Show();
    f->BtnReadyClick();
    EXPECT_TRUE(Entered.empty());
}

TEST_F(QuickRushPopups, ShareAddressesCarryEncodedValuesOnly)
{
    auto *f = Make<TQuickRushUserSuccess2Form>();
    const std::string home = GetUrl("HomePage");
    ASSERT_EQ(home.rfind("http://", 0), 0u);
    const std::string site = PercentEncode(home.substr(7));
    EXPECT_EQ(f->ShareUrl(2), "http://127.0.0.1:18080/Share.html?url=" + site);
    // A search with rfind from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the title open. The escapes are two Chinese characters of three UTF-8
    // bytes each.
    EXPECT_EQ(f->ShareUrl(1).rfind("http://127.0.0.1:18080/Share.html?from=" + PercentEncode(home) +
                                        "&title=%E5%A4%AA%E9%AB%98",
                                    0),
              0u)
        << f->ShareUrl(1);
    const std::string first = f->ShareUrl(0);
    EXPECT_NE(first.find("site=Orlim&title="), std::string::npos) << first;
    // The title's blanks, commas and Chinese never reach the address raw.
    EXPECT_EQ(first.find(' '), std::string::npos);
    // No ampersand after "title=" means that the title is the last parameter and that none of its
    // own characters can start another one.
    EXPECT_EQ(first.find("&", first.find("title=")), std::string::npos);
    // There are three share items, so the valid indexes are 0 to 2; one past either end gives an
    // empty address.
    EXPECT_EQ(f->ShareUrl(3), "");
    EXPECT_EQ(f->ShareUrl(-1), "");
}

// A press in the certificate's top band drags the window, but not on a
// share item lying in the band: the item takes the click and opens its
// address. Below the band the items answer as well.
TEST_F(QuickRushPopups, AShareItemTakesItsClickEvenInTheDragBand)
{
    const std::filesystem::path dir = Temp.Path();
    std::filesystem::create_directories(dir / "Skin" / "QuickRush");
    // The popup reads its settings from the install folder, so each test that writes its own
    // Config.ini works in a temporary one and leaves the demo installation untouched.
    win::SetInstallDir(dir.string());
    struct Case
    {
        int ItemTop, ClickX, ClickY;
        bool Opens;
    } cases[] = {
        {337, 108, 345, true},   // on the second item, inside the band
        {337, 150, 345, false},  // in the band beside the items: a drag
        {380, 108, 388, true},   // on the second item, below the band
        {380, 60, 388, false},   // below the band beside the items
    };
    for (const Case &c : cases) {
        // The stream is a temporary that closes at the end of the statement. The file is therefore
        // complete on disk before the popup below is made and reads it.
        std::ofstream(dir / "Skin" / "QuickRush" / "Config.ini")
            << "[Twitter]\r\nItemCount=2\r\nItemLeft=80\r\nItemInterval=20\r\nItemTop=" << c.ItemTop
            << "\r\nUrl00=http://example.test/a?n={SiteNameUTF8}\r\nUrl01=http://example.test/b?n={SiteNameUTF8}\r\n";
        // A launcher made anew in each round starts with no calls, so the counts below belong to
        // this click alone.
        kit::RecordingLauncher launcher;
        auto *f = Make<TQuickRushUserSuccess2Form>();
        f->SetBounds(0, 0, 510, 420);
        f->Show();
        Pump();
        const TPoint before(f->Left(), f->Top());
        Click(f, c.ClickX, c.ClickY);
        if (c.Opens) {
            ASSERT_EQ(launcher.Calls.size(), 1u) << c.ItemTop << " " << c.ClickX;
            // The second item's address proves which item was hit, and {SiteNameUTF8} must have
            // been replaced by the site's name.
            EXPECT_EQ(launcher.Calls[0].Args, std::vector<std::string>{"http://example.test/b?n=Orlim"});
        } else {
            EXPECT_TRUE(launcher.Calls.empty()) << c.ItemTop << " " << c.ClickX;
        }
        // Even where the press falls on the drag band, a click without movement must leave the
        // window where it was.
        EXPECT_EQ(TPoint(f->Left(), f->Top()), before);
        // The form lives on in Popups until TearDown, so it is hidden before the next round puts
        // another at the same place.
        f->Hide();
    }
}

// The certificate names the match its folder's settings name; without
// one, the portal's own group match, in the certificate and the share
// title alike.
TEST_F(QuickRushPopups, TheCertificateNamesTheMatchOfItsSettings)
{
    const std::filesystem::path dir = Temp.Path();
    std::filesystem::create_directories(dir / "Skin" / "QuickRush");
    win::SetInstallDir(dir.string());
    const std::pair<const char *, const char *> cases[] = {
        {"[Certificate]\r\nMatchName=象棋快速闯关\r\n", "象棋快速闯关"},
        {"", ""},
    };
    for (const auto &[settings, name] : cases) {
        std::ofstream(dir / "Skin" / "QuickRush" / "Config.ini")
            << settings << "[Twitter]\r\nItemCount=1\r\nUrl00=http://example.test/?t={TitleUTF8}\r\n";
        auto *f = Make<TQuickRushUserSuccess2Form>();
        EXPECT_EQ(f->MatchName(), name);
        // With no match in the settings, MatchName stays empty and only the title text falls back
        // to the built-in name. The first character decides, since name is a plain C string.
        const std::string expected = *name ? std::string(name) : std::string("斗地主27人3级小组赛");
        // The program's strings are GBK while the address wants UTF-8, so the conversion has to
        // come before the percent encoding.
        EXPECT_NE(f->ShareUrl(0).find(PercentEncode(GbkToUtf8("参加" + expected + "赢得冠军"))), std::string::npos)
            << f->ShareUrl(0);
    }
}

TEST_F(QuickRushPopups, ShareItemCountsAboveNineOrNegativeGiveNine)
{
    const std::filesystem::path dir = Temp.Path();
    std::filesystem::create_directories(dir / "Skin" / "QuickRush");
    win::SetInstallDir(dir.string());
    // Values from 0 to 9 are taken as they are, 0 giving no items at all; anything outside that
    // range becomes 9.
    const std::pair<const char *, size_t> cases[] = {{"12", 9}, {"-1", 9}, {"9", 9}, {"2", 2}, {"0", 0}};
    for (const auto &[count, items] : cases) {
        std::ofstream(dir / "Skin" / "QuickRush" / "Config.ini")
            << "[Twitter]\r\nItemHint=a,b,c,d,e,f,g,h,i,j,k\r\nItemCount=" << count << "\r\n";
        auto *f = Make<TQuickRushUserSuccess2Form>();
        ASSERT_EQ(f->ShareItems().size(), items) << count;
        if (items) {
            // The eleven hints outnumber the items, so the last item shows how they are dealt out:
            // nine items end at 'i', two at 'b'. The check is skipped for 0 items because back()
            // on an empty vector is undefined.
            EXPECT_EQ(f->ShareItems().back()->Hint, std::string(1, char('a' + items - 1)));
        }
    }
}

TEST_F(QuickRushPopups, WrappedTextKeepsHangingPunctuationOnItsLine)
{
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(200, 80);
    TCanvas *c = bmp->Canvas();
    // The limits are built from the measured width, so the test holds for whatever font the canvas
    // has.
    const int w = c->TextWidth("中");
    ASSERT_GT(w, 0);
    // Three characters fill the line exactly; the comma hangs, the next
    // character starts a new line.
    TPoint pos(10, 0);
    // DrawWrappedText moves pos to the end of what it drew, and the next call goes on from there.
    // After the hanging comma pos.X lies beyond the right limit of 10 + 3 * w, which makes the
    // following character wrap to X 10, Y 20.
    DrawWrappedText(c, "中中中，", pos, 10, 10 + 3 * w, 20);
    EXPECT_EQ(pos.Y, 0);
    EXPECT_EQ(pos.X, 10 + 3 * w + c->TextWidth("，"));
    DrawWrappedText(c, "中", pos, 10, 10 + 3 * w, 20);
    EXPECT_EQ(pos.Y, 20);
    EXPECT_EQ(pos.X, 10 + w);
    // Without a hanging mark the fourth character wraps.
    pos = TPoint(10, 0);
    DrawWrappedText(c, "中中中；", pos, 10, 10 + 3 * w, 20);
    EXPECT_EQ(pos.Y, 20);
}

TEST(QuickRushText, RankNumeralsAndHangingPunctuation)
{
    // Ranks 1, 3 and 10 come out as Chinese numerals, while 11 and 0, on either side of that
    // range, fall back to plain digits.
    const std::pair<uint32_t, const char *> ranks[] = {{1, "一"}, {3, "三"}, {10, "十"}, {11, "11"}, {0, "0"}};
    for (const auto &[rank, text] : ranks)
        EXPECT_EQ(RankNumeral(rank), text) << rank;
    for (const char *c : {" ", "，", "。", "！", "？", ",", ".", "!", "?", "、"})
        EXPECT_TRUE(IsHangingPunctuation(c)) << c;
    // The full-width semicolon is refused here, which is why it wraps to a new line in the drawing
    // test above.
    for (const char *c : {"a", "；", "中", ":"})
        EXPECT_FALSE(IsHangingPunctuation(c)) << c;
}

} // namespace
