// The battle room page's user list look and its user menu: the player's own
// row in the skin's colours, and the menu a right click on a user opens
// (who the user is, the user's zone, the VIP sign-up).
#include "BattleRoomFra.h"

#include "OXSkinMgr.h"
#include "PageMenu.h"
#include "ZRBListView.h"
#include "ZnNetManager.h"
#include "ZuGlobalDef.h"
#include "vcl/SysUtils.h"

using namespace vcl;

namespace {

// Gives 0 while the net manager, its business object or the self info is missing, so callers need
// no null checks of their own.
uint32_t OwnUserId()
{
    zu::THvNetBusiness *b = zu::NetManager ? zu::NetManager->Business.get() : nullptr;
    return b && b->SelfInfo ? b->SelfInfo->GetUserID() : 0;
}

} // namespace

// The first four entries have neither text nor handler, because SetMenuCaptions fills them for the
// clicked user before each popup. UIMLine1 keeps its "-", which the VCL draws as a separator.
void TBattleRoomFrame::CreateUserMenu()
{
    UserInfoMenu = new TPopupMenu(this);
    UserInfoMenu->SetName("UserInfoMenu");
    AddPageMenuItems<TBattleRoomFrame>(this, UserInfoMenu, {
        {&UIMUserName, "UIMUserName", "", nullptr},
        {&UIMLoginID, "UIMLoginID", "", nullptr},
        {&UIMNickName, "UIMNickName", "", nullptr},
        {&UIMBean, "UIMBean", "", nullptr},
        {&UIMLine1, "UIMLine1", "-", nullptr},
        {&UIMBrowseZone, "UIMBrowseZone", "进入他(她)的空间", &TBattleRoomFrame::UIMBrowseZoneClick},
        {&UIMRegVip, "UIMRegVip", "成为VIP会员", &TBattleRoomFrame::UIMRegVipClick},
    });
    UserInfoMenu->AutoPopup = false; // only from code
    // Held in a replaceable function because Popup blocks until the menu closes.
    PopupMenuAt = [](TPopupMenu *Menu, int X, int Y) { Menu->Popup(X, Y); };
}

void TBattleRoomFrame::ApplySkin()
{
    TBaseFrame::ApplySkin();
    ox::TOXSkinMgr *mgr = ox::GetSkinMgr();
    // Without a loaded skin the two colours keep their earlier values, at first the system's
    // selection colours set in the class.
    if (!mgr || !mgr->Parser())
        return;
    const ox::TNamePath colors{"Custom", "BattleGameForm", "CustomColor"};
    auto color = [&](const char *Name, TColor Default) {
        ox::TNamePath key = colors;
        key.push_back(Name);
        return mgr->Parser()->GetColor(key, Default);
    };
    // A skin without them gets the system's selection colours: black on
    // black would hide the player's own row.
    FSelectBgColor = color("UserListSelectBackground", clHighlight);
    FSelectFontColor = color("UserListSelectFont", clHighlightText);
}

// Only sets the canvas colours and leaves DefaultDraw alone, so the list still paints the row
// itself. The row index doubles as the index into Users(), so both must stay in the same order.
void TBattleRoomFrame::UserListViewCustomDrawItem(TCustomListView *Sender, TListItem *Item, TCustomDrawState,
                                                  bool &)
{
    if (!Sender || !Item)
        return;
    const int i = Item->Index();
    if (i < 0 || i >= static_cast<int>(Users().size()) || Users()[size_t(i)]->BaseUserInfo.UserId != OwnUserId())
        return;
    Sender->Canvas()->Font()->SetColor(FSelectFontColor);
    Sender->Canvas()->Brush()->SetStyle(bsSolid);
    Sender->Canvas()->Brush()->SetColor(FSelectBgColor);
}

// The selected row decides whose menu opens; X and Y only place it. With no row or several rows
// selected, nothing opens.
void TBattleRoomFrame::UserListViewMouseDown(TObject *, TMouseButton Button, TShiftState, int X, int Y)
{
    if (Button != mbRight || UserListView->SelCount() != 1)
        return;
    TListItem *row = UserListView->Selected();
    const int i = row ? row->Index() : -1;
    if (i < 0 || i >= static_cast<int>(Users().size()))
        return;
    SetMenuCaptions(*Users()[size_t(i)]);
    // A copy, not a pointer: the row's record may be deleted when that user leaves, while the
    // menu's handlers still need the id.
    FMenuUser = *Users()[size_t(i)];
    const TPoint at = UserListView->ClientToScreen(TPoint{X, Y});
    if (PopupMenuAt)
        PopupMenuAt(UserInfoMenu, at.X, at.Y);
}

void TBattleRoomFrame::SetMenuCaptions(const zu::TBattleUserInfo &U)
{
    const zu::TBaseUserInfo &base = U.BaseUserInfo;
    // Level 0 reads as an ordinary user, while level 3 gives the name followed by "VIP(3)".
    UIMUserName->SetCaption(U.VIPInfo.VIPLevel > 0
                                ? Format("%s，VIP(%d)", base.UserName.c_str(), int(U.VIPInfo.VIPLevel))
                                : Format("%s，普通用户", base.UserName.c_str()));
    UIMLoginID->SetCaption(Format("ID：[%u]", unsigned(base.UserId)));
    UIMNickName->SetCaption("昵称：" + base.NickName);
    UIMBean->SetCaption(zu::CngUserInfoName.BeanName + "：" + std::to_string(base.GameBeans));
    UIMRegVip->SetCaption("成为VIP会员");
    UIMBrowseZone->SetCaption(base.UserId == SelfUser().BaseUserInfo.UserId ? "进入我的空间" : "进入他(她)的空间");
}

void TBattleRoomFrame::UIMBrowseZoneClick(TObject *)
{
    const uint32_t id = FMenuUser.BaseUserInfo.UserId;
    // Clearing the id makes each opened menu good for one browse; a further call finds 0, gets an
    // empty address and returns.
    FMenuUser.BaseUserInfo.UserId = 0;
    const std::string url = id != 0 ? GetUrl("BrowseZone") : std::string();
    if (url.empty())
        return;
    // For user 1234 the placeholder, in any letter case, becomes "1234"; without rfReplaceAll only
    // its first occurrence is replaced.
    OpenUrlInHomepage(StringReplace(url, "{ZoneLoginID}", std::to_string(id), {rfIgnoreCase}), true);
}

// Ignores FMenuUser, so the same sign-up page opens whichever user's menu was used.
void TBattleRoomFrame::UIMRegVipClick(TObject *)
{
    OpenUrlInHomepage(GetUrl("RegVip"), true);
}
