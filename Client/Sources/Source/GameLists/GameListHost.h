// What the four game lists need of the main window that holds them: its page
// operations, the pending-room store, the version check of card games, the
// online counts in its header and the exchange dialog.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ZuGlobalST.h"
#include "vcl/Component.h"

// The page kinds the lists open.
constexpr int PageBattleHall = 1;
constexpr int PageCardRoom = 2;
constexpr int PageProgress = 8;

// The log-in data of a battle area, handed to a new battle hall page.
struct TBattleAreaLogin
{
    uint32_t SecondId = 0;
    uint32_t AreaId = 0;
    std::string GameName;
    std::string AreaName;
    std::string Server;
    uint16_t Port = 0;
};

class IGameListHost
{
public:
    virtual ~IGameListHost() = default;

    // ---- pages
    virtual bool IsProgressPageOpen() { return false; }
    // The progress page while it is open: a box that waits on it (a click
    // refused while it loads) goes with it.
    virtual const vcl::TComponent *ProgressPage() { return nullptr; }
    virtual void ShowPage(int /*Kind*/, const std::string & /*Caption*/, bool /*Activate*/) {}
    virtual void ClosePage(int /*Kind*/) {}
    // The progress page's hint image ("GettingVersion", "LoggingServer").
    virtual void SetProgressHintImage(const std::string & /*Name*/) {}
    // False when the player stays where he is (a game running, a question
    // answered No); the host shows its own messages.
    virtual bool CanLeaveCurrentArea() { return true; }

    // ---- card areas
    virtual void ClearEnterRoomInfo() {}
    virtual void SetEnterRoomInfo(const std::string & /*Caption*/, const zu::TCardGameInfo & /*Game*/,
                                  const zu::TCardAreaInfo & /*Area*/)
    {
    }
    virtual void EnterRoomPage(const std::string & /*Caption*/, const zu::TCardGameInfo & /*Game*/,
                               const zu::TCardAreaInfo & /*Area*/)
    {
    }
    // True while the game update module is busy with a game.
    virtual bool IsGameUpdateBusy() { return false; }
    // The version check of a game of kind 1 or 2, after the pending room was
    // cleared. Area is null for a click on the game itself. True when the
    // node's work ends here (a refusal shown, an update or a version query
    // started, the pending room stored where the update re-enters it);
    // False to enter the area at once.
    virtual bool CheckCardGameVersion(const std::string & /*Caption*/, const zu::TCardGameInfo & /*Game*/,
                                      const zu::TCardAreaInfo * /*Area*/)
    {
        return false;
    }

    // ---- battle areas
    // False while the client holds no battle hall page: the list then says
    // so and leaves the current page as it is.
    virtual bool CanOpenBattleHall() { return true; }
    // True when the battle hall page exists; its server, port and area then.
    virtual bool GetBattleHall(std::string & /*Server*/, uint16_t & /*Port*/, std::string & /*AreaName*/)
    {
        return false;
    }
    // Creates the battle hall page (kind 1), gives it the area and starts its
    // server log-in; the hall replaces the progress page when it ends.
    virtual void OpenBattleHall(const TBattleAreaLogin & /*Login*/) {}

    // ---- the header's online counts
    virtual void SetCardOnlineCount(int64_t /*Count*/) {}
    virtual void SetBattleOnlineCount(int64_t /*Count*/) {}

    // ---- the exchange dialog, shown modally
    virtual void ShowExchangeDialog(int /*HintKind*/, bool /*ClaimFirst*/) {}
};

// The host the lists call: the main window (each call reaching MainForm
// while it exists); tests put their own in its place. Null: the lists open
// no area.
extern IGameListHost *GameListHost;

// The host the main window installs for its own lists while it lives.
class TMainForm;
std::unique_ptr<IGameListHost> NewMainWindowListHost(TMainForm *Form);
