/*
 * Turns room and user records into display text, styles and highlights the tree and list controls
 * that show them, and owns the private chat windows. The free functions keep no state of their
 * own: the hot node and the tip tick are the caller's variables, passed by reference. TrackHotNode
 * reports the node under the mouse to a callback, SetHotNode stores it and repaints, and
 * DrawRoomNode gives the hot node its look. Shared modules such as the word filter, skin and tips
 * form may be absent, and then plain text, default colours or no action take their place.
 */
#include "CardRoomPeople.h"

#include <algorithm>
#include <cstdio>

#include "CardRecentChatUserForArea.h"
#include "CardUserRates.h"
#include "ClientUtils.h"
#include "FilterWordDM.h"
#include "OXSkinMgr.h"
#include "OxelRichEdit.h"
#include "SmallHornFrm.h"
#include "SysDM.h"
#include "TipsFrm.h"
#include "ZuGlobalDef.h"
#include "ZuPubUtils.h"
#include "vcl/ComCtrls.h"
#include "vcl/ImgList.h"
#include "vcl/SysUtils.h"
#include "vcl/WideText.h"
#include "win/WinTime.h"

namespace cardpeople {

namespace {

// TColor keeps blue in the high byte and red in the low one, so 0xE7DDBD is red 189, green 221,
// blue 231.
constexpr vcl::TColor CurrentRoomColor = 0xE7DDBD;
constexpr vcl::TColor HotRoomColor = 0x506496;

} // namespace

// The filter works on wide text, so the GBK string is converted there and back. With no filter
// module the text comes back unfiltered.
std::string FilterText(const std::string &Text)
{
    if (!FilterWordModule)
        return Text;
    vcl::WideString result;
    FilterWordModule->FilterText(vcl::GbkToWide(Text), result);
    return vcl::WideToGbk(result);
}

// Rate is already in percent and is not scaled: 12.5 gives "12.50%", 0.125 gives "0.13%" or
// "0.12%" by the runtime's rounding.
std::string PercentText(double Rate)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%%", Rate);
    return text;
}

// Own marks the player's own record: only then is the coin balance added to the bean line, and the
// zone entry is worded for oneself. LevelName is resolved by the caller, since the record alone
// does not give it here.
TUserMenuTexts UserMenuTexts(const zu::TCardUserInfo &User, bool Own, const std::string &LevelName)
{
    const zu::TBaseUserInfo &base = User.BaseUserInfo;
    const zu::TCngUserInfoName &names = zu::CngUserInfoName;
    TUserMenuTexts t;
    t.UserName = User.VIPInfo.VIPLevel >= 1
                     ? vcl::Format("%s[%u]，VIP(%d)", base.UserName.c_str(), unsigned(base.UserId),
                                   int(User.VIPInfo.VIPLevel))
                     : vcl::Format("%s[%u]，普通用户", base.UserName.c_str(), unsigned(base.UserId));
    t.NickName = "昵称：" + base.NickName;
    t.Bean = names.BeanName + "：" + std::to_string(base.GameBeans);
    if (Own)
        t.Bean += "  " + names.CoinName + "：" + std::to_string(base.Coins);
    char rates[160];
    std::snprintf(rates, sizeof rates, "胜率：%.2f%%  逃跑率：%.2f%%  断线率：%.2f%%", cardusers::WinRate(User),
                  cardusers::EscapeRate(User), cardusers::DropRate(User));
    t.Escape = rates;
    t.Score = "游戏等级：" + LevelName + "  " + names.ScoreName + "：" + std::to_string(User.Score);
    t.BrowseZone = Own ? "进入我的空间" : "进入他(她)的空间";
    return t;
}

TRoomChatColors ReadChatColors()
{
    using vcl::TColor;
    // The order is the meaning: entry i fills colors[i], so rows must stay in step with the
    // indexes that users of TRoomChatColors read. The second value is used when there is no skin
    // manager or no parser.
    const std::pair<ox::TNamePath, TColor> keys[8] = {
        {{"Custom", "Common", "RoomChatBottom", "SysMsgColor"}, vcl::clBlack},
        {{"Custom", "Common", "RoomChatBottom", "ChatMsgHintColor"}, vcl::clBlue},
        {{"Custom", "Common", "RoomChatBottom", "ChatMsgDataColor"}, vcl::clBlack},
        {{"Custom", "Common", "RoomChatBottom", "HornMsgColor"}, TColor(0xF000F0)},
        {{"Custom", "Common", "ChatForm", "SelfNameColor"}, vcl::clGreen},
        {{"Custom", "Common", "ChatForm", "SelfChatMsgColor"}, vcl::clBlack},
        {{"Custom", "Common", "ChatForm", "OtherNameColor"}, vcl::clBlue},
        {{"Custom", "Common", "ChatForm", "OtherChatMsgColor"}, vcl::clBlack},
    };
    TRoomChatColors colors{};
    ox::TOXSkinMgr *mgr = ox::GetSkinMgr();
    for (size_t i = 0; i < 8; ++i)
        colors[i] = mgr && mgr->Parser() ? mgr->Parser()->GetColor(keys[i].first, keys[i].second) : keys[i].second;
    return colors;
}

std::string RoomNodeText(const zu::TCardRoomServerInfo &Room)
{
    // The unsigned count is capped before the cast; a value above INT32_MAX would otherwise turn
    // negative.
    const int32_t count = static_cast<int32_t>(std::min<uint32_t>(Room.UserCount, INT32_MAX));
    std::string users;
    // Mode 0 shows the plain numbers, so 12 users with a limit of 200 read "Name (12/200)". Other
    // modes leave the wording to GetUserCountText and the room's labels.
    if (Room.UserCountMode == 0) {
        users = std::to_string(Room.UserCount) + "/" + std::to_string(Room.UserLimit);
    } else {
        uint8_t mode = Room.UserCountMode;
        users = zu::GetUserCountText(count, mode, Room.UserCountLabels);
    }
    return Room.RoomName + " (" + users + ")";
}

void DrawRoomNode(vcl::TCanvas *Canvas, bool Current, bool Hot)
{
    if (Current) {
        Canvas->Font()->SetStyle(vcl::TFontStyles{vcl::fsBold});
        Canvas->Brush()->SetStyle(vcl::bsSolid);
        Canvas->Brush()->SetColor(CurrentRoomColor);
    }
    // Runs after the current-room step and leaves the brush alone, so a room both current and hot
    // keeps the current background and gets the hot font colour.
    if (Hot) {
        Canvas->Font()->SetStyle(vcl::TFontStyles{vcl::fsBold});
        Canvas->Font()->SetColor(HotRoomColor);
    }
}

// Takes over the tree's OnMouseMove and OnMouseLeave. SetHot is copied into both handlers, so
// whatever it refers to must live as long as the tree can send mouse events.
void TrackHotNode(vcl::TTreeView *Tree, std::function<void(vcl::TTreeNode *)> SetHot)
{
    Tree->OnMouseMove = [Tree, SetHot](vcl::TObject *, vcl::TShiftState, int X, int Y) {
        SetHot(Tree->GetNodeAt(X, Y));
    };
    Tree->OnMouseLeave = [SetHot](vcl::TObject *) { SetHot(nullptr); };
}

void SetHotNode(vcl::TTreeView *Tree, vcl::TTreeNode *&Hot, vcl::TTreeNode *Node)
{
    // Mouse moves within one node arrive in numbers; repainting only on a change avoids flicker.
    // The whole tree is invalidated because the old node must lose its highlight too.
    if (Node == Hot)
        return;
    Hot = Node;
    Tree->Invalidate();
}

// -1 means no picture. The range check is done on the 64-bit index before narrowing: with 10
// images, 9 stays 9 and 10 gives -1.
int ImageOf(const vcl::TCustomImageList *List, int64_t Index)
{
    if (!List || Index < 0 || Index >= List->Count())
        return -1;
    return static_cast<int>(Index);
}

void StyleUserList(vcl::TCustomListView *List)
{
    List->ViewStyle = vcl::vsReport;
    List->SetRowSelect(true);
    List->ReadOnly = true;
    if (SysDataModule)
        List->SetSmallImages(SysDataModule->UserSmallFaceImageList);
}

std::string ListCellText(vcl::TCustomListView *List, int Row, int Column)
{
    vcl::TListItems *items = List->Items();
    if (Row < 0 || Row >= items->Count())
        return std::string();
    vcl::TListItem *row = items->Item(Row);
    // Column 0 is the item's caption and column n is sub-item n - 1, so column 3 reads Strings(2).
    // A row may have fewer sub-items than the list has columns; the missing cells read as empty.
    if (Column == 0)
        return row->Caption();
    vcl::TStrings *s = row->SubItems();
    return Column - 1 < s->Count() ? s->Strings(Column - 1) : std::string();
}

// Replaces the sub-items only, so Texts[0] lands in column 1 and the caption stays. The update
// bracket keeps the cleared state from being drawn in between.
void SetRowTexts(vcl::TListItem *Row, std::span<const std::string> Texts)
{
    vcl::TStrings *s = Row->SubItems();
    s->BeginUpdate();
    s->Clear();
    for (const std::string &t : Texts)
        s->Add(t);
    s->EndUpdate();
}

// The tick moves on only when a tip is due, so asking often does not postpone the next one. The
// interval must be exceeded: at 30000 ms, a difference of 30000 is still too early and 30001 is
// due.
bool TipDue(win::DWORD &TipTick, win::DWORD IntervalMs)
{
    if (zu::GetTickDiff(TipTick, win::GetTickCount()) <= IntervalMs)
        return false;
    TipTick = win::GetTickCount();
    return true;
}

void AppendGameTip(IChatTextBox *Pane, const std::string &GameKey)
{
    TTipsItem tip;
    if (FormTips && FormTips->GetCardGameTip(GameKey, tip))
        AppendTipText(Pane, TipText(tip));
}

void OpenPaneLink(TOxelRichEdit *Pane)
{
    vcl::WideString text;
    std::string address;
    if (Pane->GetLinkAtCaret(text, address) && !address.empty())
        OpenTipLink(address);
}

// The balance is taken once, before the modal dialog runs; with no own record it shows 0.
void ShowSmallHorn(const zu::TCardUserInfo *Self)
{
    TSmallHornFrm *horn = SmallHornForm();
    if (!horn)
        return;
    horn->Balance = Self ? Self->BaseUserInfo.GameBeans : 0;
    horn->Mode = 1;
    horn->ShowModal();
}

} // namespace cardpeople

TCardPrivateChats::TCardPrivateChats() = default;
// Defined where TChatForm is a complete type, which destroying the owned forms requires.
TCardPrivateChats::~TCardPrivateChats() = default;

TChatForm *TCardPrivateChats::Find(uint32_t PeerId) const
{
    // Forms keep the id signed, so the unsigned one is cast the same way here as in Open; ids
    // above INT32_MAX still match.
    for (const auto &f : FForms)
        if (f->PeerID() == static_cast<int32_t>(PeerId))
            return f.get();
    return nullptr;
}

// Erasing destroys the form, so pointers got earlier from Find or Open for this peer must not be
// used afterwards. An unknown id changes nothing.
void TCardPrivateChats::Free(uint32_t PeerId)
{
    FForms.erase(std::remove_if(FForms.begin(), FForms.end(),
                                [&](const auto &F) { return F->PeerID() == static_cast<int32_t>(PeerId); }),
                 FForms.end());
}

void TCardPrivateChats::Clear()
{
    FForms.clear();
}

// Reuses the peer's form or makes one, so there is one per peer. PeerName and Colors reach the
// form only when it is made; an existing form keeps its first ones. The returned form stays owned
// by this object.
TChatForm *TCardPrivateChats::Open(bool IsOwn, uint32_t PeerId, const std::string &PeerName, const std::string &Text,
                                   const zu::TCardUserInfo *Known, const TRoomChatColors &Colors,
                                   TCardRecentChatUserForAreaMgr *Recent)
{
    TChatForm *form = Find(PeerId);
    if (!form) {
        // Made without an owner component, so the unique_ptr alone frees it.
        std::unique_ptr<TChatForm> made(vcl::CreateForm<TChatForm>(nullptr));
        made->SetPeer(static_cast<int32_t>(PeerId), PeerName, Colors);
        form = made.get();
        FForms.push_back(std::move(made));
    }
    // Must be tested before Show: only a new or hidden form adds the peer to the recent list, and
    // further messages to a visible one do not.
    if (!form->Visible() && Recent) {
        TRecentChatUserItem item;
        item.UserID = static_cast<int32_t>(PeerId);
        if (Known) {
            item.FaceIndex = static_cast<int32_t>(Known->BaseUserInfo.FaceId);
            item.UserName = Known->BaseUserInfo.UserName;
            item.NickName = Known->BaseUserInfo.NickName;
        } else {
            item.UserName = PeerName;
            item.NickName = PeerName;
        }
        Recent->AddUser(item);
    }
    // Empty text just opens the window without adding a message.
    if (!Text.empty())
        form->AddMessage(IsOwn, Text);
    form->Show();
    form->BringToFront();
    return form;
}
