// What the card room page needs of the window that holds it, the way the
// game lists have theirs (GameListHost.h). The main window's adapter lives
// on its own side (CardRoomMainHost.cpp); tests put their own host in its
// place.
#pragma once

#include <cstdint>
#include <string>

#include "PageKinds.h"

namespace vcl {
class TComponent;
class TControl;
} // namespace vcl
class TBaseFrame;

// The card room page of the main window (kind 3), its host the main window.
TBaseFrame *MakeCardRoomPage(vcl::TComponent *Owner);

// The main window as a card page's host (the big room's too).
class ICardRoomHost;
ICardRoomHost *MainFormCardRoomHost();

// Page kinds of the main window the card room page asks for.
constexpr int CardRoomPageKind = pkCardTableRoom;
constexpr int ProgressPageKind = pkProgress;

// What the card room page asks of the main window.
class ICardRoomHost
{
public:
    virtual ~ICardRoomHost() = default;
    // Closes a page. A page closed from inside one of its own handlers must
    // be freed only after that handler returned (a posted release): the
    // handler still runs on it.
    virtual void ClosePage(int Kind) = 0;
    // Shows the page with the caption.
    virtual void ShowPage(int Kind, const std::string &Caption) = 0;
    // The progress page's hint picture by name ("GettingRoomList", ...).
    virtual void SetProgressHint(const std::string &Name) = 0;
    virtual void SetGameListVisible(bool Visible) = 0;
    // The owner of the page's modeless messages (null: the screen).
    virtual vcl::TControl *MessageOwner() = 0;
    // Opens the exchange dialog modally with the hint kind and the beans
    // missing; False when this hall has no exchange dialog to open.
    virtual bool ShowExchangeDialog(int /*HintKind*/, int64_t /*Beans*/) { return false; }
    // Closes the exchange dialog a page opened, dropping any call of it
    // under way: the page that asked for it is closing.
    virtual void CloseExchangeDialog() {}
    // True once, when the card-game guide sent the player into this rush
    // area to start at once; the pending mark is taken with the answer.
    virtual bool TakePendingRushArea(int32_t /*AreaId*/) { return false; }
};
