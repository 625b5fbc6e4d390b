// Fixture of the battle pages' tests: the hall and room pages on a form,
// the client's whole network stack against the local platform server with
// its battle role and a small demo area, and a fake main window that records
// the pages it was asked to show and close and frees closed pages outside
// every handler. Message boxes are answered at once and their texts kept;
// while a page waits the fake clock moves on.
#pragma once

#include <tuple>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BattleHallFra.h"
#include "BattleHookLoader.h"
#include "BattleHost.h"
#include "BattleRoomFra.h"
#include "FormsKit.h"
#include "GatewayRig.h"
#include "OXButton.h"
#include "PlatformServerBalances.h"
#include "ZRBListView.h"

namespace battletest {

constexpr uint32_t SelfId = 10001; // virtual address 10.1.39.17
constexpr uint32_t GameId = 9001;
constexpr uint32_t AreaId = 901;

class TFakeLoader : public TBattleHookLoader
{
public:
    void OrrSetShim(const char *) override { ++Calls; }
    void OrrConfigure(const char *, const char *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                      const char *) override
    {
        ++Calls;
    }
    void OrrLaunch(const char *, const char *) override { ++Calls; }
    void OrrLaunchLater(const char *, const char *, const char *, uint32_t) override { ++Calls; }
    int32_t OrrIsActive() override { return Active; }
    int Calls = 0;
    int32_t Active = 0;
};

class BattleFixture : public formstest::FormsFixture,
                      public formstest::TBoxAnswers,
                      public formstest::TPagePump,
                      public IBattleHost
{
protected:
    void FreeClosedPages() override;
    kit::FakeClock &PumpClock() override { return Rig->Clock; }
    void SetUp() override;
    void TearDown() override;

    // IBattleHost
    void ClosePage(int Kind) override;
    void ShowPage(int Kind, const std::string &Caption) override { ShownPages.emplace_back(Kind, Caption); }
    void SetProgressHint(const std::string &Name) override { Hints.push_back(Name); }
    bool HasPage(int Kind) override;
    TBattleRoomFrame *NewRoomPage() override;
    vcl::TControl *MessageOwner() override { return nullptr; }
    bool ShowExchangeDialog(int HintKind, int64_t Beans, bool ClaimFirst) override
    {
        Exchanges.push_back({HintKind, Beans, ClaimFirst});
        return ExchangeOpens;
    }

    // Makes, opens and logs in the hall; true once its tiles are shown.
    bool OpenHall(uint32_t Game = GameId);
    // Double-clicks the tile of a room; true once the room page shows.
    bool EnterRoom(int Tile);
    // Sends a chat line from the room page.
    void Say(const std::string &Text);
    bool Closed(int Kind) const;
    // The requests of Command the server received, decoded.
    template <class T> std::vector<std::unique_ptr<T>> Received()
    {
        std::vector<std::unique_ptr<T>> out;
        for (const kit::TReceived &r : Rig->Server.Log()) {
            auto p = std::make_unique<T>();
            if (r.CommandId == T::Command && r.Decode(*p))
                out.push_back(std::move(p));
        }
        return out;
    }
    std::string SignalFileText() const;
    // Ends every connection the server holds, as a server that went does.
    void DropConnections();

    // Closed pages go as the main window lets them go: hidden and released,
    // freed by the application between the messages of its outermost loop
    // (Hall and Room read null once that happened). Off: the fixture frees
    // them itself on its next turn.
    bool ReleaseClosedPages = false;

    std::unique_ptr<kit::TGatewayRig> Rig;
    vcl::TForm *Host = nullptr;
    TBattleHallFrame *Hall = nullptr;
    TBattleRoomFrame *Room = nullptr;
    std::vector<std::pair<int, std::string>> ShownPages;
    std::vector<int> ClosedPages;
    std::vector<std::string> Hints;
    // The exchange dialogs asked for (hint kind, beans, claim first), and
    // whether one opens.
    std::vector<std::tuple<int, int64_t, bool>> Exchanges;
    bool ExchangeOpens = true;
    TFakeLoader Loader;
    kit::TempDir Runtime;
    // The beans the demo accounts' trades left (the server's shared book).
    std::shared_ptr<kit::TDemoBalanceBook> Book;

private:
    bool FFreeHall = false, FFreeRoom = false;
    std::unique_ptr<vcl::TTracker> FHallReleased, FRoomReleased;
    TBattleHookLoader *FOldLoader = nullptr;
    std::string FOldRuntime;
};

} // namespace battletest
