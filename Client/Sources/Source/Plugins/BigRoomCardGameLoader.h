// The big room's game loader: the card game loader with the table's users
// given as an array (the server arranges the table and announces it with
// its users, no table control holds them) and a random key within the area.
// When the plug-in says it is ready it gets every user of the array, in
// order and whatever the user's state.
//
// The array is a copy, held to what the plug-in's user list takes (200).
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CardGameLoader.h"

class TBigRoomCardGameLoader : public TCardGameLoader
{
public:
    explicit TBigRoomCardGameLoader(ICardGamePage *Page);

    // Raises what TPlugin::LoadPlugin raises; the page then stops the game.
    void StartGame(win::HWND Handle, int32_t AreaId, int32_t Tag, const std::vector<zu::TCardUserInfo> &Users,
                   const std::string &CLSID, const zu::TCardUserInfo &SelfUser);
    // Stops the plug-in and empties the users.
    void StopGame();
    // Every given user to the plug-in in one user list (at most 200).
    void SendUserList(const std::vector<zu::TCardUserInfo> &Users);

    const std::vector<zu::TCardUserInfo> &Users() const { return FUsers; }
    // The offsets of the next keys (tests); none: random.
    void SetKeyOffsetSource(std::function<uint32_t()> Source) { FOffsetSource = std::move(Source); }

protected:
    void SendReadyUsers() override;

private:
    uint32_t NextKeyOffset();

    std::vector<zu::TCardUserInfo> FUsers;
    std::mt19937 FRandom;
    std::function<uint32_t()> FOffsetSource;
};
