// The rush game loader: the card game loader for the table of a rush match.
// It has no video: the plug-in's game data all goes to the rush server
// (whatever its kind), a ready sends the table's users who are in the game,
// and the plug-in learns at its start which match and level it plays.
// Score records carry a 32-bit user id.
//
// Game data longer than the rush server takes is dropped and logged here,
// before the network layer would refuse it with an exception inside the
// plug-in's call.
#pragma once

#include <cstdint>
#include <string>

#include "CardGameLoader.h"

class TRushGameLoader : public TCardGameLoader
{
public:
    TRushGameLoader();
    ~TRushGameLoader() override;

    // Written by the page before StartGame.
    uint32_t MatchId = 0;
    uint32_t LevelId = 0;

    // Raises what TPlugin::LoadPlugin raises (the page then stops the game).
    void StartGame(win::HWND Handle, int32_t AreaId, int32_t Tag, ICardGameTable *Table, const std::string &CLSID,
                   const zu::TCardUserInfo &SelfUser);

protected:
    void PluginSendData(int64_t Id, int32_t Len, const uint8_t *Buf) override;
    int64_t ScoreUserId(const uint8_t *Record) const override;

private:
    void PluginReady();
};

// The rush game key: a random offset 0..3999 plus AreaId x 4000, with the
// 32-bit wrap-around.
int32_t RushGameKey(int32_t AreaId);
