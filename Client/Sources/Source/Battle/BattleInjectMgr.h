// The hook table: how the client starts each battle game (a PC game the
// player installed himself), fixed per game id: the hook library the hook
// loader puts into the game, the helper program that takes part, and the
// start mode. Built once, never changed at run time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Start modes.
constexpr uint8_t BattleModeInject = 0;     // the loader starts the game with the hook library
constexpr uint8_t BattleModeHelper = 1;     // as 0, through the helper, 6000 ms
constexpr uint8_t BattleModeHelperOnly = 2; // no hook library, through the helper, 8000 ms
constexpr uint8_t BattleModeDirect = 3;     // the client starts the game itself

class TBattleInjectItem
{
public:
    TBattleInjectItem(uint32_t AGameId, std::string AHookDll, std::string AHelperExe, uint8_t AMode)
        : GameId(AGameId), HookDll(std::move(AHookDll)), HelperExe(std::move(AHelperExe)), Mode(AMode)
    {
    }
    uint32_t GameId;
    // File names without folder, in the game's program folder; empty: none.
    std::string HookDll;
    std::string HelperExe;
    uint8_t Mode;
};

class TBattleInjectMgr
{
public:
    // The table's rows, in order.
    TBattleInjectMgr();
    void AddItem(uint32_t GameId, const std::string &HookDll, const std::string &HelperExe, uint8_t Mode);
    // The first row of GameId, null when there is none; the table keeps it.
    const TBattleInjectItem *FindItem(uint32_t GameId) const;
    size_t Count() const { return FItems.size(); }
    const TBattleInjectItem *Item(size_t Index) const { return Index < FItems.size() ? FItems[Index].get() : nullptr; }

private:
    std::vector<std::unique_ptr<TBattleInjectItem>> FItems;
};

// The one table, for the whole run.
extern const TBattleInjectMgr *const InjectMgr;

// The battle hall measures these rooms with the short probe options: game
// ids 9001 to 9099 and the direct-mode games.
bool IsFastProbeGame(uint32_t GameId);
