// What the forms around the hall's main window need of it: the boss key, the
// quit page, the message count, the self-info panel, the exchange dialog and
// the card-game guide. They ask the window through this host and offer
// themselves to it through its hooks; they never include the window. The
// main window's side lives with it (ShellMainHost.cpp): every call reaches
// the main window while it exists and does nothing (answers False, null)
// otherwise; an offer is kept for the window it is made for, or for the next
// one when it is made before the window exists.
//
// Everything runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vcl {
class TComponent;
class TWinControl;
} // namespace vcl
class TBaseFrame;

// The card-shortcut animation that plays over the main window's first show.
class ICardShortcutAni
{
public:
    virtual ~ICardShortcutAni() = default;
    virtual void PlaceFor(int WindowWidth, int WindowHeight) = 0;
    virtual void Play() = 0;
};

// The self-info panel's part in the main window's life.
struct TSelfInfoPanelHooks
{
    // Created with the window, on Parent (the window's frame).
    std::function<void(vcl::TWinControl *Parent)> Create;
    // Laid out with the own-user panel: under it (its left, its bottom) at
    // Width; Visible False when the own-user panel is hidden.
    std::function<void(int PanelLeft, int PanelBottom, int Width, bool Visible)> Layout;
    // Opened (or closed when open) from the own-user panel's buttons.
    std::function<void()> Show;
};

class IHallShellHost
{
public:
    virtual ~IHallShellHost() = default;

    // ---- the window
    // True while the main window exists and is on screen.
    virtual bool HallVisible() { return false; }
    // Shows or hides the main window (restoring a minimized one).
    virtual void SetHallVisible(bool /*Visible*/) {}
    // Hides the main window with every other window of the hall that stands
    // (its questions too); the next show brings them back in their order.
    virtual void HideHallWithItsWindows() { SetHallVisible(false); }
    // The own-user panel shows the logged-in user's record afresh.
    virtual void UpdateSelfInfo() {}
    // The page of Kind (PageKinds.h) when it is open; never opens one.
    virtual TBaseFrame *PageOf(int /*Kind*/) { return nullptr; }

    // ---- the card-game guide's choices
    // An open rush page of the area starts its first level; False when
    // none takes it.
    virtual bool EnterOpenRushArea(int32_t /*AreaId*/) { return false; }
    // The card game list comes to the front and selects the area; False
    // when there is no list or no such area.
    virtual bool SelectCardArea(uint32_t /*AreaId*/) { return false; }

    // ---- what the forms offer the window
    // The boss key's dialog and the hot key's release at exit.
    virtual void OfferBossKey(std::function<void()> /*ShowDialog*/, std::function<void()> /*Unregister*/) {}
    // The quit page shown at exit, and whether it is on screen.
    virtual void OfferQuitPage(std::function<void(const std::string &Url)> /*Show*/, std::function<bool()> /*Visible*/)
    {
    }
    // The unread-message count: its current value, and its first request
    // for the own user (each new count goes to OnCount).
    virtual void OfferMsgCount(std::function<int()> /*Count*/,
                               std::function<void(uint32_t UserId, std::function<void(int Count)> OnCount)> /*Start*/)
    {
    }
    virtual void OfferSelfInfoPanel(TSelfInfoPanelHooks /*Hooks*/) {}
    // Dialogs made with the window (owner the window) and freed before it
    // goes; added after those offered earlier.
    virtual void OfferAuxForms(std::function<void(vcl::TComponent *Owner)> /*Create*/, std::function<void()> /*Free*/)
    {
    }
    // The card-shortcut animation, made on the window's frame.
    virtual void OfferCardShortcutAni(
        std::function<std::unique_ptr<ICardShortcutAni>(vcl::TComponent *Owner, vcl::TWinControl *Parent)> /*Create*/)
    {
    }
};

// The main window as the forms' host (never null).
IHallShellHost &HallShellHost();
