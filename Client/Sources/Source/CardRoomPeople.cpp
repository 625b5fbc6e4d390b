/*
 * Builds the display texts and chat colours a card room page needs from user and room records, and
 * keeps the private chat windows. The free functions store nothing: each reads its arguments plus
 * the global filter, name table or skin at the moment of the call. TCardPrivateChats owns its
 * windows, so a pointer it returned dies with Free, Clear or the list itself. Open looks a peer up
 * with Find before making a window, which keeps the list to one per peer.
 */
#include "CardRoomPeople.h"

#include <algorithm>
#include <cstdio>

#include "CardRecentChatUserForArea.h"
#include "CardUserRates.h"
#include "FilterWordDM.h"
#include "OXSkinMgr.h"
#include "ZuGlobalDef.h"
#include "ZuPubUtils.h"
#include "vcl/SysUtils.h"
#include "vcl/WideText.h"

namespace cardpeople {

// Without a filter module the text passes through unchanged. Otherwise it goes from GBK to wide
// text, through the module and back, and whatever the module left in result is the answer.
std::string FilterText(const std::string &Text)
{
    if (!FilterWordModule)
        return Text;
    vcl::WideString result;
    FilterWordModule->FilterText(vcl::GbkToWide(Text), result);
    return vcl::WideToGbk(result);
}

// Rate is already a percentage, not a fraction: 33.333 gives "33.33%" and 0.5 gives "0.50%".
std::string PercentText(double Rate)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%%", Rate);
    return text;
}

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
    // The order of the rows is the index order of the result, so a new row must not shift the
    // others. The second part is the colour used when the skin cannot supply one.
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
    // GetUserCountText gets a signed count, so a larger unsigned one is held at the limit:
    // 3000000000 becomes 2147483647 instead of turning negative.
    const int32_t count = static_cast<int32_t>(std::min<uint32_t>(Room.UserCount, INT32_MAX));
    std::string users;
    if (Room.UserCountMode == 0) {
        users = std::to_string(Room.UserCount) + "/" + std::to_string(Room.UserLimit);
    } else {
        uint8_t mode = Room.UserCountMode;
        users = zu::GetUserCountText(count, mode, Room.UserCountLabels);
    }
    return Room.RoomName + " (" + users + ")";
}

} // namespace cardpeople

TCardPrivateChats::TCardPrivateChats() = default;
TCardPrivateChats::~TCardPrivateChats() = default;

TChatForm *TCardPrivateChats::Find(uint32_t PeerId) const
{
    // The ids are compared as signed numbers because Open stores them through the same cast; an id
    // above 2147483647 therefore still finds its window.
    for (const auto &f : FForms)
        if (f->PeerID() == static_cast<int32_t>(PeerId))
            return f.get();
    return nullptr;
}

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

TChatForm *TCardPrivateChats::Open(bool IsOwn, uint32_t PeerId, const std::string &PeerName, const std::string &Text,
                                   const zu::TCardUserInfo *Known, const TRoomChatColors &Colors,
                                   TCardRecentChatUserForAreaMgr *Recent)
{
    TChatForm *form = Find(PeerId);
    if (!form) {
        auto made = std::make_unique<TChatForm>(nullptr);
        made->SetPeer(static_cast<int32_t>(PeerId), PeerName, Colors);
        // The plain pointer is taken before the move; it stays good because the list moves only
        // the owning pointer, not the window.
        form = made.get();
        FForms.push_back(std::move(made));
    }
    // Has to be tested before Show below: afterwards the window is visible and the peer would not
    // be entered among the recent partners.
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
    if (!Text.empty())
        form->AddMessage(IsOwn, Text);
    form->Show();
    form->BringToFront();
    return form;
}
