// Fixture of the card room page's tests: the page on a form, the client's
// whole network stack against a scripted local platform server (its card
// server answers: log-in, rooms, entering, sitting), the demo card game
// installed, and a fake main window that records the pages it was asked to
// close and show. Every message box is answered at once and its text kept;
// while the page waits inside a log-in step the fake clock moves on.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CardTableListFra.h"
#include "FilterWordDM.h"
#include "FormsKit.h"
#include "GatewayRig.h"
#include "ZuCardPacket.h"

namespace cardroom {

constexpr uint32_t SelfId = 10001;
constexpr uint32_t TableBase = 100;
// The beans the first room asks for on entering.
constexpr int64_t FirstRoomBeans = 5000;
// Other players the tests let into a room.
constexpr uint32_t Alice = 20002;
constexpr uint32_t Bob = 20003;
constexpr uint32_t Carol = 20004;

// What the scripted card server answers.
struct TCardScript
{
    int32_t AuthResult = 0;
    bool AreaPassword = false;
    bool RulesAllowed = true;
    int32_t RoomListResult = 0;
    int32_t OfferedRoom = 1;
    int32_t EnterResult = 0;
    std::string EnterMessage;
    bool OwnUserListed = true;
    int32_t OwnTable = -1; // where the own user sits on entering
    int32_t OwnChair = -1;
    int64_t OwnBeans = 0; // the own user's beans in the room's user list
    uint32_t TableCount = 6;
    std::vector<zu::TCardUserInfo> Others; // the room's other users
    std::vector<uint32_t> GamingTables;    // table indexes in play
    int32_t SitResult = 0;
    // The own table is cleaned just before a stand request is answered.
    bool CleanBeforeStandAck = false;
    std::string SitMessage;
    // Server-seat mode: the place the server picks for a ready request.
    int32_t PickTable = TableBase + 3;
    int32_t PickChair = 2;
    // The first room's rule (flags: anonymous, no chair menus...).
    zu::TCardRoomRule FirstRoomRule;
    // The answer to a horn request and the balance it carries.
    int32_t HornResult = 0;
    std::string HornMessage;
    int64_t HornBeans = 0;
};

zu::TCardUserInfo RoomUser(uint32_t Id, const std::string &Name, int32_t Table, int32_t Chair, uint8_t State = 1);
// A room user with his balances.
// One 56-byte score record of the score report notice.
std::vector<uint8_t> ScoreRecord(uint32_t UserId, int64_t Beans, int64_t Points, uint32_t Wins, uint32_t Losses,
                                 uint32_t Draws);
zu::TCardUserInfo Player(uint32_t Id, const std::string &Name, int64_t Beans, int64_t Score, int32_t Table = -1,
                         int32_t Chair = -1);

// The word filter of the people tests while it lives: "笨蛋" is replaced,
// a text with "外挂" or "出售" is blocked.
class TTestWordFilter
{
public:
    TTestWordFilter();
    ~TTestWordFilter();
    TTestWordFilter(const TTestWordFilter &) = delete;
    TTestWordFilter &operator=(const TTestWordFilter &) = delete;

private:
    std::unique_ptr<TFilterWordModule> FFilter;
    TFilterWordModule *FOld = nullptr;
};

class CardRoomFixture : public formstest::FormsFixture,
                        public formstest::TBoxAnswers,
                        public formstest::TPagePump,
                        public ICardRoomHost
{
protected:
    void SetUp() override;
    void TearDown() override;
    void FreeClosedPages() override;
    kit::FakeClock &PumpClock() override { return Rig->Clock; }

    // ICardRoomHost: page 3 is closed (CloseFrame) at once and freed later,
    // by the pump, outside every handler.
    void ClosePage(int Kind) override;
    void ShowPage(int Kind, const std::string &Caption) override;
    void SetProgressHint(const std::string &Name) override { Hints.push_back(Name); }
    void SetGameListVisible(bool Visible) override { GameListVisible = Visible; }
    vcl::TControl *MessageOwner() override { return nullptr; }
    bool ShowExchangeDialog(int HintKind, int64_t Beans) override
    {
        Exchanges.emplace_back(HintKind, Beans);
        if (RealExchange)
            return MainFormCardRoomHost()->ShowExchangeDialog(HintKind, Beans);
        return ExchangeOpens;
    }
    void CloseExchangeDialog() override
    {
        ++ExchangeCloses;
        if (RealExchange)
            MainFormCardRoomHost()->CloseExchangeDialog();
    }

    // Scripts the server's card answers from Script (read when each request arrives).
    void ScriptServer();
    // Makes and opens the page for a game (chairs per table, seat mode).
    void MakePage(uint32_t Chairs = 4, bool ServerSeats = false);
    // The page's log-in until it entered the room (asserts).
    void EnterFirstRoom();
    bool PageGone() const { return Page == nullptr; }
    bool Closed(int Kind) const;
    // The requests of one command the server received, decoded.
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
    int CardConnection() const;
    // Pushes a card message on the page's card connection.
    bool Push(kit::TOutPacket Out);
    void SitAt(int32_t Table, int32_t Chair);
    // Whether the system pane shows Text; waits (bounded) until it does.
    bool SysHas(const std::string &Text) const;
    bool WaitSys(const std::string &Text);
    // Sends a small horn through the page's button and its dialog, typing Text.
    void SendHorn(const std::string &Text);
    // The installation's link table (Urls.ini, section URL) as Text gives it.
    void WriteUrls(const std::string &Text);
    // A chat message of the server in room RoomId.
    bool PushChat(uint32_t RoomId, uint32_t From, const std::string &FromName, uint32_t To,
                  const std::string &ToName, const std::string &Text);
    // A marker line after pushes that must show nothing: once it shows,
    // everything pushed before it was handled.
    void Flush(const std::string &Marker);
    // Small horns of From's of the kinds 4000 and 4001 show in the system
    // pane (the filter's words starred, a blocked text not at all); other
    // kinds show nothing. Marker ends the pushes.
    void CheckHornBroadcasts(uint32_t From, const std::string &Marker);
    // The page under test's system pane and horn button (another page's
    // fixture points them at its own page).
    virtual std::string PageSystemText() const { return Page ? Page->SystemText() : std::string(); }
    virtual void ClickHorn() { Page->SmallHornButtonClick(nullptr); }

    std::unique_ptr<kit::TGatewayRig> Rig;
    TCardScript Script;
    vcl::TForm *Form = nullptr;
    TCardTableListFrame *Page = nullptr;
    bool FreePending = false;
    // The closed page goes as the main window lets it go: hidden and
    // released, freed by the application between the messages of its
    // outermost loop (Page reads null once that happened). Off: the
    // fixture frees it itself on its next turn.
    bool ReleaseClosedPages = false;
    std::unique_ptr<vcl::TTracker> PageReleased;
    // Page reads null once the application freed the released page.
    void ForgetFreedPage();
    // Ends every connection the server holds, as a server that went does.
    void DropConnections();
    std::vector<int> ClosedPages;
    std::vector<std::pair<int, std::string>> ShownPages;
    std::vector<std::string> Hints;
    bool GameListVisible = false;
    // The exchange dialogs asked for ({hint kind, beans}) and whether one opens.
    std::vector<std::pair<int, int64_t>> Exchanges;
    bool ExchangeOpens = true;
    // The main window's way instead: the global exchange dialog opens.
    bool RealExchange = false;
    int ExchangeCloses = 0;
    // Runs on every idle turn before the boxes are answered.
    std::function<void()> OnTurn;
    std::atomic<uint32_t> AuthTick{0};
    win::DWORD LoginStart = 0;
};

} // namespace cardroom
