// Fixture of the rush page's tests: the page on a form, the client's whole
// network stack against a scripted local platform server whose rush server
// answers the log-in chain and the queue, the demo card game installed as
// the match's game, and a fake main window that records the pages it was
// asked to close and show. Every message box is answered at once and its
// text kept; while the page waits inside a step the fake clock moves on.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FormsKit.h"
#include "GatewayRig.h"
#include "RushMatchFra.h"
#include "ZuRushPacket.h"
#include "web/FakeBrowser.h"

namespace rushtest {

constexpr uint32_t SelfId = 10001;
constexpr uint32_t OtherId = 10002;
constexpr int32_t MatchId = 31;
// The three levels' ids.
constexpr uint32_t Level1 = 501, Level2 = 502, Level3 = 503;
// The products: the ticket, the pass token (kind 1) and a level token.
constexpr uint32_t TicketId = 1000, PassTokenId = 2001, LevelTokenId = 2002;

// What the scripted rush server answers.
struct TRushScript
{
    int32_t AuthResult = 0;
    bool NeedPassword = false;
    int32_t MatchResult = 0;
    int32_t LevelResult = 0;
    int32_t UserListResult = 0;
    bool OwnListed = true;
    int32_t EnterQueueResult = 0;
    std::string EnterQueueMessage;
    // Whose record the queue answer carries (0: an empty record).
    uint32_t EnterQueueUserId = SelfId;
    int32_t LeaveQueueResult = 0;
    // Steps that get no answer at all (by request command).
    std::vector<uint32_t> Silent;
};

zu::TRushUserInfo RushUser(uint32_t Id, const std::string &Name, uint8_t State, int32_t LevelIndex,
                           uint32_t Table = 0, uint32_t Seat = 0);
std::vector<zu::TRushLevel> DemoLevels();

class RushFixture : public formstest::FormsFixture,
                    public formstest::TBoxAnswers,
                    public formstest::TPagePump,
                    public ICardRoomHost
{
protected:
    void FreeClosedPages() override;
    kit::FakeClock &PumpClock() override { return Rig->Clock; }
    void SetUp() override;
    void TearDown() override;

    // ICardRoomHost: page 5 is closed (CloseFrame) at once and freed later,
    // by the pump, outside every handler.
    void ClosePage(int Kind) override;
    void ShowPage(int Kind, const std::string &Caption) override { ShownPages.emplace_back(Kind, Caption); }
    void SetProgressHint(const std::string &Name) override { Hints.push_back(Name); }
    void SetGameListVisible(bool) override {}
    vcl::TControl *MessageOwner() override { return nullptr; }
    bool ShowExchangeDialog(int HintKind, int64_t Beans) override
    {
        Exchanges.emplace_back(HintKind, Beans);
        return true;
    }
    void CloseExchangeDialog() override { ++ExchangeCloses; }

    void ScriptServer();
    void MakePage();
    // The log-in chain until the hall shows (asserts).
    void EnterHall();
    bool Closed(int Kind) const;
    template <class T> std::vector<std::shared_ptr<T>> Requests()
    {
        std::vector<std::shared_ptr<T>> out;
        for (const kit::TReceived &r : Rig->Server.Received(T::Command)) {
            auto p = std::make_shared<T>();
            if (r.Decode(*p))
                out.push_back(p);
        }
        return out;
    }
    // Pushes a rush message on the page's rush connection and waits until
    // Condition holds.
    bool Push(kit::TOutPacket Out);
    // The rush server drops the page's connection.
    void DropRushConnection();
    // Clicks the button of the level's tile (as the player would).
    void ClickLevel(int Index);
    // Gives the test installation the pictures of the level tiles (their
    // background and enter button) and of the refresh and exit buttons, so
    // that the mouse finds them where the player would click.
    static void WriteRushPictures();
    // The player's click in the middle of Control (asserts it has a size).
    void ClickMiddle(vcl::TControl *Control);
    // The player queued on the level Index (its tile's state 1), the next
    // count passes (11 s) and seats him: the game runs (asserts).
    void WaitSeatedAndPlaying(int Index);
    // The running demo game's race of five rounds played to its end: the
    // player draws, the demo player's card comes back and decides each
    // round; after the last the race ends and the game closes (asserts).
    void PlayDemoRace();

    std::unique_ptr<kit::TGatewayRig> Rig;
    TRushScript Script;
    std::vector<zu::TRushLevel> Levels = DemoLevels();
    std::vector<zu::TRushUserInfo> ListedUsers;
    // The online counts and open flags the server answers.
    std::vector<zu::TRushLevelUserCount> Counts;
    vcl::TForm *Form = nullptr;
    TRushMatchFrame *Page = nullptr;
    // Makes the page (the rush page when empty).
    std::function<TRushMatchFrame *(vcl::TComponent *Owner)> PageMaker;
    bool FreePending = false;
    // The closed page goes as the main window lets it go: hidden and
    // released, freed by the application between the messages of its
    // outermost loop (Page reads null once that happened). Off: the
    // fixture frees it itself on its next turn.
    bool ReleaseClosedPages = false;
    // The kind of page the released page closes as (the quick and the web
    // rush pages close as their own kinds).
    int ReleasedKind = RushMatchPageKind;
    std::unique_ptr<vcl::TTracker> PageReleased;
    // Page reads null once the application freed the released page.
    void ForgetFreedPage();
    std::vector<int> ClosedPages;
    std::vector<std::pair<int, std::string>> ShownPages;
    std::vector<std::string> Hints;
    std::vector<std::pair<int, int64_t>> Exchanges;
    int ExchangeCloses = 0;
    std::function<void()> OnTurn;
    // The clock moves 10 ms on each idle turn while the page waits.
    bool AdvanceWhileWaiting = true;
    // The entry-case choices the page asked for (level ids) and the answer.
    std::vector<uint32_t> Chosen;
    bool ChooseAnswer = true;
};

// The intro-page rush halls' fixture (the quick and the web rush): a fake
// browser engine, the last one made in Browser, and their intro pages.
class IntroRushFixture : public RushFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the page File of the demo game's rush folder
    // ("QuickRush\\Match31.html"): the engine loads only files that are there.
    static void WriteIntroPage(const std::string &File);

    web::TFakeBrowser *Browser = nullptr;
};

// The quick rush page's fixture: its popups are recorded by name instead of
// shown, and go with the page before the window system does.
class QuickRushFixture : public IntroRushFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<std::string> Popups;
};

} // namespace rushtest
