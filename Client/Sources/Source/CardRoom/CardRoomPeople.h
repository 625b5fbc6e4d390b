// What the card room page and the big room page share of their people
// side: the word filter on what other users and the server send, the
// percent texts of the user lists, the user menu's captions, a room node's
// text, and a page's private chat windows (one per peer).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ChatFrm.h"
#include "ZuGlobalST.h"
#include "win/WinTypes.h"

class IChatTextBox;
class TCardRecentChatUserForAreaMgr;
class TOxelRichEdit;
namespace vcl {
class TCanvas;
class TCustomImageList;
class TCustomListView;
class TListItem;
class TTreeNode;
class TTreeView;
} // namespace vcl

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

// The room tree's look of a room node: bold on its own background when it
// is the room the page is in, bold in the hot colour under the mouse.
void DrawRoomNode(vcl::TCanvas *Canvas, bool Current, bool Hot);
// The room tree follows the mouse: SetHot gets the node under it, and null
// once the mouse leaves the tree.
void TrackHotNode(vcl::TTreeView *Tree, std::function<void(vcl::TTreeNode *)> SetHot);
// Node becomes the page's hot node (Hot); the tree repaints when it changed.
void SetHotNode(vcl::TTreeView *Tree, vcl::TTreeNode *&Hot, vcl::TTreeNode *Node);

// An image of a list by a number from the server: -1 (none) when the list
// has no such image.
int ImageOf(const vcl::TCustomImageList *List, int64_t Index);
// A people list's look: report rows selected whole, never edited, with the
// small faces of the system data module.
void StyleUserList(vcl::TCustomListView *List);
// The text of a cell of a people list: column 0 is the row's caption, the
// others its sub-items; empty outside the list.
std::string ListCellText(vcl::TCustomListView *List, int Row, int Column);
// A row's sub-items become Texts, in one update.
void SetRowTexts(vcl::TListItem *Row, std::span<const std::string> Texts);

// True once IntervalMs passed since TipTick, which then restarts: the
// system pane's next tip is due.
bool TipDue(win::DWORD &TipTick, win::DWORD IntervalMs);
// The next tip of the game GameKey, when the tips have one, into Pane.
void AppendGameTip(IChatTextBox *Pane, const std::string &GameKey);
// A click in the system pane opens the link under the caret, if any.
void OpenPaneLink(TOxelRichEdit *Pane);

// The small horn's dialog, for Self's balance (0 without a user).
void ShowSmallHorn(const zu::TCardUserInfo *Self);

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
