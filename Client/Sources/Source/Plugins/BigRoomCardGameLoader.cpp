/*
 * Starts a card game for a table whose users arrive as a list. StartGame stores a capped copy and
 * loads the game, SendReadyUsers later sends that copy user by user, and StopGame empties it.
 * SendUserList stands apart: it sends the list it is given in one call and leaves the stored one
 * unchanged.
 */
#include "BigRoomCardGameLoader.h"

#include <algorithm>

#include "PluginWrapper.h"
#include "ZuDebug.h"
#include "vcl/SysUtils.h"

namespace {

// Keys of one area lie in its 4000 numbers.
constexpr uint32_t KeysPerArea = 4000;

std::vector<zu::TCardUserInfo> Clamped(const std::vector<zu::TCardUserInfo> &Users)
{
    if (Users.size() <= UC_MAX_USER_LIST)
        return Users;
    zu::DebugLogText(vcl::Format("big room game loader: %u users clamped to %d", unsigned(Users.size()),
                                 UC_MAX_USER_LIST));
    return {Users.begin(), Users.begin() + UC_MAX_USER_LIST};
}

} // namespace

TBigRoomCardGameLoader::TBigRoomCardGameLoader(ICardGamePage *Page)
    : TCardGameLoader(Page), FRandom(std::random_device{}())
{
}

uint32_t TBigRoomCardGameLoader::NextKeyOffset()
{
    // The modulo holds a supplied offset to 0..3999, so 4000 gives 0. The distribution below
    // includes both its ends, hence the - 1 there.
    if (FOffsetSource)
        return FOffsetSource() % KeysPerArea;
    return std::uniform_int_distribution<uint32_t>(0, KeysPerArea - 1)(FRandom);
}

void TBigRoomCardGameLoader::StartGame(win::HWND Handle, int32_t AreaId, int32_t Tag,
                                       const std::vector<zu::TCardUserInfo> &Users, const std::string &CLSID,
                                       const zu::TCardUserInfo &SelfUser)
{
    // Stored before loading, so a ready signal raised during the load already finds the users.
    FUsers = Clamped(Users);
    // Table numbers count from 1, so Tag 0 shows as 1. The sum is done unsigned because signed
    // overflow would be undefined.
    LoadGame(Handle, AreaId, Tag, CardGameKey(AreaId, int32_t(NextKeyOffset())), vcl::Format("第%d号桌", int32_t(uint32_t(Tag) + 1u)),
             CLSID, SelfUser);
}

void TBigRoomCardGameLoader::StopGame()
{
    TCardGameLoader::StopGame();
    FUsers.clear();
}

void TBigRoomCardGameLoader::SendUserList(const std::vector<zu::TCardUserInfo> &Users)
{
    TPlugin *plugin = GetPlugin();
    if (!plugin)
        return;
    const std::vector<zu::TCardUserInfo> users = Clamped(Users);
    // Local storage, valid for the plug-in only until the call returns.
    std::vector<TPluginUserInfo> infos(users.size());
    for (size_t i = 0; i < users.size(); ++i)
        FillPluginUserInfo(users[i], infos[i]);
    plugin->SendUserList(int(infos.size()), infos.data());
}

void TBigRoomCardGameLoader::SendReadyUsers()
{
    // A copy: the plug-in may answer a user by asking for more.
    const std::vector<zu::TCardUserInfo> users = FUsers;
    for (const zu::TCardUserInfo &u : users) {
        // Tested before each user, since sending one may end with the plug-in unloaded; the rest
        // are then dropped.
        if (!IsPluginLoaded())
            return;
        SendUser(u);
    }
}
