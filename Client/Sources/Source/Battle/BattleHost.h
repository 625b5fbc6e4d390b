// What the battle hall and room pages ask of the window that holds them, the
// way the card room page has its host (CardRoomHost.h). The main window's
// adapter lives on its own side (BattleMainHost.cpp); tests put their own.
#pragma once

#include <cstdint>
#include <string>

#include "PageKinds.h"
#include "vcl/Graphics.h"

namespace vcl {
class TComponent;
class TControl;
} // namespace vcl
class TBaseFrame;
class TBattleRoomFrame;

// The pages of the main window (kinds 1 and 2), their host the main window.
TBaseFrame *MakeBattleHallPage(vcl::TComponent *Owner);
TBaseFrame *MakeBattleRoomPage(vcl::TComponent *Owner);

class IBattleHost
{
public:
    virtual ~IBattleHost() = default;
    // Closes a page. A page closed from inside one of its own handlers is
    // freed only after that handler returned (a posted release).
    virtual void ClosePage(int Kind) = 0;
    virtual void ShowPage(int Kind, const std::string &Caption) = 0;
    virtual void SetProgressHint(const std::string &Name) = 0;
    // Whether a page of Kind exists.
    virtual bool HasPage(int Kind) = 0;
    // A new room page (kind 2), opened and hidden; null when none can be made.
    virtual TBattleRoomFrame *NewRoomPage() = 0;
    // The owner of the pages' modeless messages (null: the screen).
    virtual vcl::TControl *MessageOwner() = 0;
    // After a start through the hook loader the hall steps aside.
    virtual void Minimize() {}
    // The battle game settings of a game (none: nothing happens).
    virtual void ShowGameSettings(uint32_t /*GameId*/) {}
    // Opens the exchange dialog (hint kind, bean count, claim first); false
    // when there is none.
    virtual bool ShowExchangeDialog(int /*HintKind*/, int64_t /*Beans*/, bool /*ClaimFirst*/) { return false; }
    // The colour of the page control that shows the pages, which the hall
    // takes as its own (clNone: the hall keeps its colour).
    virtual vcl::TColor PageColor() { return vcl::clNone; }
};
