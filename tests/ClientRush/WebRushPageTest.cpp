// What the web rush page does differently from the rush page, against the
// scripted rush server: the intro page's address with each level's count,
// the level the page picks through its "RushLevelID" field (and the picks
// it may not make), the fifth counter, and the token detail.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ArrangeAni.h"
#include "ClientUtils.h"
#include "DemoGameInstall.h"
#include "DemoRushArt.h"
#include "RushKit.h"
#include "WebRushMatchFra.h"
#include "QuickRushUserSuccess2Frm.h"
#include "RushLingPaiDetailFrm.h"
#include "RushUserPrizeFrm.h"
#include "ZRBWebBrowser.h"
#include "ZuPubUtils.h"
#include "vcl/GbkText.h"
#include "web/FakeBrowser.h"
#include "web/WebBrowserControl.h"
#include "win/WinFiles.h"

using namespace vcl;
using namespace rushtest;

namespace {

class WebRushPage : public IntroRushFixture
{
protected:
    void SetUp() override
    {
        IntroRushFixture::SetUp();
        SetRushTokenDetailPopup([this](const std::vector<std::string> &Names, const std::vector<std::string> &Counts,
                                       int, int, int Width) {
            DetailNames = Names;
            DetailCounts = Counts;
            DetailWidth = Width;
        });
        WriteIntroPage("WebRush\\Match31.html");
        PageMaker = [](TComponent *Owner) { return CreateForm<TWebRushMatchFrame>(Owner); };
        Levels[0].BaseInfo.UserCount2 = 4;
        Levels[1].RoomServers.resize(1);
        Levels[1].RoomServers[0].UserCountMode = 1;
        Levels[1].RoomServers[0].UserCountLabels = "5,10,20";
        MakePage();
        EnterHall();
    }
    void TearDown() override
    {
        IntroRushFixture::TearDown();
        SetRushTokenDetailPopup(nullptr);
    }
    TWebRushMatchFrame *Web() const { return static_cast<TWebRushMatchFrame *>(Page); }
    void PageCloses(const web::TPageFields &Fields)
    {
        ASSERT_TRUE(Browser);
        EXPECT_FALSE(Browser->PageCloses(Fields)) << "the page never closes the control";
    }
    size_t QueueRequests() { return Requests<zu::TRushEnterQueuePacket>().size(); }

    std::vector<std::string> DetailNames, DetailCounts;
    int DetailWidth = -1;
};

TEST_F(WebRushPage, TheIntroPageCarriesEachLevelsCount)
{
    EXPECT_FALSE(Page->LevelListView->Visible());
    EXPECT_TRUE(Web()->WebBrowserGameIntro->Visible());
    ASSERT_TRUE(Browser);
    std::string url;
    for (const std::string &line : Browser->Log)
        if (line.rfind("navigate file:///", 0) == 0)
            url = line.substr(9);
    uint8_t mode = 1;
    const std::string second = zu::GetUserCountText(3, mode, "5,10,20");
    const std::string status = "7," + second + ",3";
    EXPECT_NE(url.find("/Rush/WebRush/Match31.html?Status="), std::string::npos) << url;
    EXPECT_EQ(url.substr(url.find("?Status=") + 8), PercentEncode(vcl::GbkToUtf8(status))) << url;
    EXPECT_EQ(url.find(' '), std::string::npos);
    EXPECT_EQ(ShownPages.back().first, int(pkWebRushMatch));
}

TEST_F(WebRushPage, TheLevelThePagePicksIsEnteredAsATileWouldBe)
{
    PageCloses({{"RushLevelID", "1"}});
    ASSERT_TRUE(PumpUntil([&] { return QueueRequests() == 1; })) << Shown();
    EXPECT_EQ(Requests<zu::TRushEnterQueuePacket>().back()->Value2, Level2);
    EXPECT_EQ(Chosen, std::vector<uint32_t>{Level2}) << "the entry case is asked as in the rush hall";
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelTile(1)->State() == 1; }));
    // Picking it again while queued does nothing (the tile is not free).
    PageCloses({{"RushLevelID", "1"}});
    Pass(500);
    EXPECT_EQ(QueueRequests(), 1u);
}

TEST_F(WebRushPage, NoPickWhileTheArrangingBoxOrThePrizeDialogShows)
{
    PageCloses({{"RushLevelID", "0"}});
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelTile(0)->State() == 1; })) << Shown();
    EXPECT_TRUE(Page->ArrangeAni->Visible());
    EXPECT_EQ(Page->ArrangeAni->Color(), 1384);
    // Another level while the box counts: not even the "already waiting"
    // message a tile's click would give.
    Messages.clear();
    PageCloses({{"RushLevelID", "1"}});
    Pass(500);
    EXPECT_TRUE(Messages.empty()) << Shown();
    EXPECT_EQ(QueueRequests(), 1u);

    // Leaving the queue takes the box away; the page may pick again.
    Page->LevelTile(0)->DoEnterLevel();
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelTile(0)->State() == 0; })) << Shown();
    EXPECT_FALSE(Page->ArrangeAni->Visible());

    TRushUserPrizeForm *prize = GetRushUserPrizeForm();
    prize->Show();
    PageCloses({{"RushLevelID", "1"}});
    Pass(500);
    EXPECT_EQ(QueueRequests(), 1u) << "the prize dialog's buttons enter levels, not the page";
    prize->Hide();
    PageCloses({{"RushLevelID", "1"}});
    ASSERT_TRUE(PumpUntil([&] { return QueueRequests() == 2; })) << Shown();
    EXPECT_EQ(Requests<zu::TRushEnterQueuePacket>().back()->Value2, Level2);
}

TEST_F(WebRushPage, TheDetailButtonShowsTheDemoInstallationsPictures)
{
    namespace fs = std::filesystem;
    // (the pictures are named from the game's image folder, "Rush\\" first)
    std::string rush = win::ToNativePath(GetRushImageDir(demo::DemoGameClassId));
    while (!rush.empty() && rush.back() == '/')
        rush.pop_back();
    const fs::path image = fs::path(rush).parent_path();
    for (const auto &[name, bytes] : demo::BuildRushImages()) {
        const fs::path file = image / win::ToNativePath(name);
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    Page->CloseFrame();
    delete Page;
    Page = nullptr;
    MakePage();
    EnterHall();
    TZRBPictureButton *detail = Web()->DetailButton;
    ASSERT_TRUE(detail->Visible());
    ASSERT_TRUE(detail->Skin());
    for (int state = 0; state < 4; ++state)
        EXPECT_TRUE(detail->Skin()->GetGraphic(state)) << state;
    EXPECT_GT(detail->Width(), 0);
    // on the tokens' row, after its count, inside the page
    EXPECT_GT(detail->Left(), Web()->LingPaiCountLabel->Left() + Web()->LingPaiCountLabel->Width());
    EXPECT_LE(detail->Left() + detail->Width(), Page->Width());
    EXPECT_LT(detail->Top(), Web()->LingPaiCountLabel->Top() + Web()->LingPaiCountLabel->Height());
    EXPECT_GT(detail->Top() + detail->Height(), Web()->LingPaiCountLabel->Top());
    // the refresh button on the last row, clear of it
    TZRBPictureButton *refresh = Page->RefreshButton;
    ASSERT_GT(refresh->Height(), 0);
    EXPECT_LT(refresh->Top(), Page->PassRaceCountLabel->Top() + Page->PassRaceCountLabel->Height());
    EXPECT_GT(refresh->Top() + refresh->Height(), Page->PassRaceCountLabel->Top());
    EXPECT_TRUE(refresh->Top() >= detail->Top() + detail->Height() ||
                refresh->Top() + refresh->Height() <= detail->Top())
        << "detail " << detail->Top() << "+" << detail->Height() << ", refresh " << refresh->Top();
}

TEST_F(WebRushPage, APageCannotPickWhatIsNoLevel)
{
    for (const web::TPageFields &f : std::vector<web::TPageFields>{{},
                                                                   {{"RushLevelID", "3"}},
                                                                   {{"RushLevelID", "-1"}},
                                                                   {{"RushLevelID", "1e0"}},
                                                                   {{"RushLevelID", "99999999999999999999"}},
                                                                   {{"RushLevelID", ""}},
                                                                   {{"OptType", "0"}}})
        PageCloses(f);
    Pass(1000);
    EXPECT_EQ(QueueRequests(), 0u);
    EXPECT_TRUE(Chosen.empty());
}

TEST_F(WebRushPage, TheFifthCounterAndTheTokenDetail)
{
    // The own user holds one level token (kind 3): both kind-3 levels list it.
    EXPECT_EQ(Web()->LingPaiCountLabel->Caption(), "1");
    EXPECT_EQ(Web()->Label6->Caption(), "令  牌:");
    EXPECT_LT(Web()->Label6->Top(), Page->Label3->Top());
    EXPECT_GT(Web()->Label6->Top(), Page->LabelJiangquan->Top());
    ASSERT_TRUE(Web()->DetailButton->Visible());
    Web()->DetailButtonClick();
    EXPECT_EQ(DetailNames, (std::vector<std::string>{"复赛", "决赛"}));
    EXPECT_EQ(DetailCounts, (std::vector<std::string>{"1个", "1个"}));
    EXPECT_EQ(DetailWidth, Page->Width() - 275) << "the left part: the page less its right column and margin";
}

TEST_F(WebRushPage, NoTokenHeldGivesAnEmptyDetail)
{
    ListedUsers[0].ExpUserInfo.Products = {{TicketId, 7}};
    Page->CloseFrame();
    delete Page;
    Page = nullptr;
    MakePage();
    EnterHall();
    EXPECT_EQ(Web()->LingPaiCountLabel->Caption(), "0");
    DetailNames = {"x"};
    Web()->DetailButtonClick();
    EXPECT_TRUE(DetailNames.empty());
    EXPECT_TRUE(DetailCounts.empty());
}

// The token popup is modal over the page: a page that closes meanwhile (its
// server gone, another area entered) ends it, and the popup is not left
// standing over a page that went.
TEST_F(WebRushPage, TheTokenPopupClosesWithItsPage)
{
    SetRushTokenDetailPopup(nullptr); // the real popup
    bool shown = false, endedWithThePage = false;
    int turns = 0;
    OnTurn = [&] {
        TRushLingPaiDetailForm *popup = RushLingPaiDetailFormIfMade();
        if (!popup || !popup->Visible() || popup->ModalResult != 0)
            return;
        if (!shown) {
            shown = true;
            Page->CloseFrame();
            endedWithThePage = popup->ModalResult != 0;
        } else if (++turns > 10) {
            popup->ModalResult = mrOk; // left standing: the test ends it
        }
    };
    Web()->DetailButtonClick();
    OnTurn = nullptr;
    EXPECT_TRUE(shown);
    EXPECT_TRUE(endedWithThePage);
    EXPECT_FALSE(RushLingPaiDetailFormIfMade()->Visible());
}

} // namespace
