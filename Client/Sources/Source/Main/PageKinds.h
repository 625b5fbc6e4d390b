// The page kinds of the main window and what a page and the window that
// holds it offer each other. The pages include this header, never the main
// window's: the main window makes the pages, so a page that reached back
// into it would tie every page to it (and it to them) in one knot.
#pragma once

#include <cstdint>
#include <string>

#include "ZuGlobalST.h"

// Page kinds of the main page control.
enum TPageKind : uint8_t {
    pkHomepage = 0,
    pkBattleHall = 1,
    pkBattleRoom = 2,
    pkCardTableRoom = 3,
    pkBigRoom = 4,
    pkRushMatch = 5,
    pkQuickRushMatch = 6,
    pkWebRushMatch = 7,
    pkProgress = 8,
};
constexpr int PageKindCount = 9;

// What every area page (kinds 3 to 7) offers the main window.
class IAreaPage
{
public:
    virtual ~IAreaPage() = default;
    // Stores caption and records and takes the area's server as its own.
    virtual void SetAreaInfo(const std::string &Caption, const zu::TCardGameInfo &Game,
                             const zu::TCardAreaInfo &Area) = 0;
    // The card rooms (kinds 3 and 4) log in without the game record, the
    // rush areas (5 to 7) with it.
    virtual void LoginServer() {}
    virtual void LoginServer(const zu::TCardGameInfo &Game) { (void)Game; }
    // True while a game plug-in is loaded.
    virtual bool IsGameRunning() = 0;
    virtual void SetHallVisible(bool Visible) = 0;
    virtual void ShowSystemNotice(const std::string &Text) = 0;
    // The server of the last SetAreaInfo (empty and 0 on a new page).
    virtual std::string CurrentServerHost() const = 0;
    virtual uint16_t CurrentServerPort() const = 0;
    virtual uint32_t CurrentAreaId() const = 0;
    // The card-game guide sends the player into this (rush) area to start at
    // once: the page enters its first level shortly, as on his click. False
    // when the page cannot take the request now (no rush page, or its hall
    // is not up yet; its log-in then takes the request when it ends).
    virtual bool EnterFirstLevelSoon() { return false; }
};

// A page that lists the logged-in user (the card room, the big room and the
// battle room): after a trade the exchange dialog hands it the user's new
// record, and the own row shows it at once.
class IOwnRecordPage
{
public:
    virtual ~IOwnRecordPage() = default;
    virtual void UpdateUserInfo(const zu::TBaseUserInfo &User) = 0;
};

// The battle room (kind 2): whether its game runs (its start button is
// disabled then).
class IBattleRoomPage
{
public:
    virtual ~IBattleRoomPage() = default;
    virtual bool IsBattleGameRunning() = 0;
};

// The progress page (kind 8).
class IProgressPage
{
public:
    virtual ~IProgressPage() = default;
    virtual void SetHintImage(const std::string &Name) = 0;
    virtual bool IsShown() const = 0;
};

// What a page may ask of the window that holds it.
class IPageHost
{
public:
    virtual ~IPageHost() = default;
    // Shows the page of Kind (created when missing), with the caption when
    // UpdateCaption.
    virtual void ShowPage(uint8_t Kind, const std::string &Caption, bool UpdateCaption) = 0;
};
