// What the card room page and the big room page share of their people
// side: the word filter on what other users and the server send, the
// percent texts of the user lists, the user menu's captions, a room node's
// text, and a page's private chat windows (one per peer).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChatFrm.h"
#include "ZuGlobalST.h"

class TCardRecentChatUserForAreaMgr;

namespace cardpeople {

// Text through the word filter; empty when a blocking rule matched.
std::string FilterText(const std::string &Text);

// A rate as the user lists and menus show it: "12.50%".
std::string PercentText(double Rate);

// The captions of the user menu's describing items for User.
struct TUserMenuTexts
{
    std::string UserName, NickName, Bean, Escape, Score, BrowseZone;
};
// Own: User is the logged-in user (his second balance shows too, and the
// zone item names his own zone); LevelName: the level the page gives User.
TUserMenuTexts UserMenuTexts(const zu::TCardUserInfo &User, bool Own, const std::string &LevelName);

// The eight chat colours of the skin (TRoomChatColorIndex order); the
// private chat windows take the last four, the system pane the others.
TRoomChatColors ReadChatColors();

// A room node's text: the room's name and its user count as the room's
// count mode shows it.
std::string RoomNodeText(const zu::TCardRoomServerInfo &Room);

} // namespace cardpeople

// The private chat windows of a page, one per peer, made on demand and
// freed with the list.
class TCardPrivateChats
{
public:
    TCardPrivateChats();
    ~TCardPrivateChats();

    TChatForm *Find(uint32_t PeerId) const;
    void Free(uint32_t PeerId);
    void Clear();
    // The window of PeerId (made with PeerName and Colors when there is
    // none). A window not showing yet puts the peer first among the recent
    // partners (with Known's face and names when the page knows the peer,
    // else PeerName twice); Text, when not empty, is added as the own
    // message or the peer's; the window is shown in front.
    TChatForm *Open(bool IsOwn, uint32_t PeerId, const std::string &PeerName, const std::string &Text,
                    const zu::TCardUserInfo *Known, const TRoomChatColors &Colors,
                    TCardRecentChatUserForAreaMgr *Recent);

private:
    std::vector<std::unique_ptr<TChatForm>> FForms;
};
