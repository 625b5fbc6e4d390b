// The rush hall page: the own race result and its dialogs, the score
// reports, broadcasts (the small horn) and their relay to the game.
#include <stdexcept>

#include "ClientUtils.h"
#include "FilterWordDM.h"
#include "MsgBox.h"
#include "OxelRichEdit.h"
#include "PluginBytes.h"
#include "RichEditChatBox.h"
#include "RushMatchFraInternal.h"
#include "RushUserFailedFrm.h"
#include "SmallHornFrm.h"
#include "SysDM.h"
#include "ZuDebug.h"
#include "vcl/WideText.h"

using namespace vcl;
using namespace rushpage;

namespace {

// Horn broadcasts: the kinds shown, their colour in the chat pane.
constexpr uint32_t HornKindOther = 4000;
constexpr uint32_t HornKindRush = 4001;
constexpr uint32_t HornColor = 0xF000F0;
// The balance a horn message costs; what the exchange question asks for.
constexpr int64_t HornFee = 5000;
// The server's answer when the balance is too small.
constexpr int32_t ResultNoCurrency = 211;

// A score record of the rush server (56 bytes): the user id in the first
// field (its low 32 bits count), the balance, the game value and the three
// counters the page keeps.
constexpr size_t ScoreRecordSize = 56;
constexpr size_t ScoreBalanceAt = 8;
constexpr size_t ScoreGameValueAt = 16;
constexpr size_t ScoreCountersAt = 40;

std::string Filtered(const std::string &Text)
{
    if (!FilterWordModule)
        return Text;
    WideString result;
    FilterWordModule->FilterText(GbkToWide(Text), result);
    return WideToGbk(result);
}

} // namespace

// ---------------------------------------------------------------- race results

std::optional<TRushResultLevel> TRushMatchFrame::ResultLevel(int Index) const
{
    if (Index < 0 || size_t(Index) >= FLevels.size() || !LevelTile(Index))
        return std::nullopt;
    TRushResultLevel level;
    level.LevelId = FLevels[size_t(Index)].BaseInfo.LevelId;
    level.Name = FLevels[size_t(Index)].BaseInfo.Name;
    level.Enterable = LevelTile(Index)->Enterable;
    return level;
}

TRushLevelEntry TRushMatchFrame::ResultLevelEntry()
{
    // The dialogs outlive the page and its tiles: the tile is looked up by
    // its level id when the player asks, on this page if it is still open.
    return [page = this, alive = TTracker(this)](uint32_t LevelId) {
        if (!PageLives(alive, page))
            return;
        if (TZRBRushLevelControl *tile = page->LevelTileById(LevelId); tile && tile->Enterable)
            tile->DoEnterLevel();
    };
}

void TRushMatchFrame::CloseResultDialogs()
{
    if (TRushUserPrizeForm *prize = RushUserPrizeFormIfMade())
        prize->CloseResult();
    if (TRushUserFailedForm *failed = RushUserFailedFormIfMade())
        failed->CloseResult();
}

void TRushMatchFrame::OnRushRaceResultNotify(const zu::TRushUserInfo &User, const std::string &Text)
{
    if (!FOpened || !FHallShown || FOwnUserId < 0 || int64_t(User.ExpUserInfo.BaseUserInfo.UserId) != FOwnUserId)
        return;
    if (!UpdateOwnUser(User))
        return;
    SetOwnState(rsFree);
    const int level = OwnLevelIndex();
    SetLevelState(level, 0);
    const std::optional<TRushResultLevel> cur = ResultLevel(level);
    const std::optional<TRushResultLevel> next = level >= 0 ? ResultLevel(level + 1) : std::nullopt;
    const std::optional<TRushResultLevel> first = ResultLevel(0);
    const zu::TRushUserInfo &own = FUsers[size_t(OwnIndex())];
    if (own.Passed) {
        if (TRushUserPrizeForm *prize = GetRushUserPrizeForm()) {
            prize->SetLevels(own.Rank, cur, next, ResultLevelEntry());
            prize->ShowModal();
        }
    } else if (TRushUserFailedForm *failed = GetRushUserFailedForm()) {
        failed->SetLevels(own.Rank, Text, cur, first, ResultLevelEntry());
        failed->ShowModal();
    }
}

// ---------------------------------------------------------------- scores

void TRushMatchFrame::CopyScores(const std::vector<uint8_t> &Records)
{
    using namespace plugin_bytes;
    // Whole records only: a cut one at the end is no record.
    for (size_t at = 0; at + ScoreRecordSize <= Records.size(); at += ScoreRecordSize) {
        const uint8_t *r = Records.data() + at;
        const int i = UserIndexOf(GetU32(r));
        if (i < 0)
            continue;
        zu::TRushUserInfo &u = FUsers[size_t(i)];
        u.ExpUserInfo.BaseUserInfo.GameBeans = GetI64(r + ScoreBalanceAt);
        u.GameValue = GetI64(r + ScoreGameValueAt);
        for (size_t k = 0; k < 3; ++k)
            u.GameCounters[k] = GetU32(r + ScoreCountersAt + 4 * k);
    }
    UpdateOwnLabels();
}

// ---------------------------------------------------------------- broadcasts

bool TRushMatchFrame::AppendHornLine(const std::string &Text)
{
    TPicture *sign = SysDataModule ? SysDataModule->GetSignPicture(1) : nullptr;
    if (!sign || !sign->Graphic() || sign->Graphic()->Empty()) {
        // A line without its sign would read as the server's own: it is
        // left out, the broadcast goes on.
        zu::DebugLogText("rush page: PicError: no horn sign picture, broadcast line dropped");
        return false;
    }
    TRichEditChatBox *box = FRecvBox.get();
    box->BeginUpdate();
    box->SetReadOnly(false);
    bool written = true;
    try {
        box->SelectToEnd();
        box->SetTextStyle("宋体", 10, HornColor, 0);
        box->InsertPicture(sign, "HornPic");
        box->InsertString(Text + "\r");
    } catch (const std::exception &e) {
        zu::DebugLogText(std::string("rush page: broadcast line dropped: ") + e.what());
        written = false;
    }
    box->SetReadOnly(true);
    box->EndUpdate();
    return written;
}

void TRushMatchFrame::OnRushBroadcastNotify(uint32_t SenderId, uint32_t Kind, const std::string &Text)
{
    if (!FOpened || (Kind != HornKindOther && Kind != HornKindRush))
        return;
    const std::string text = Filtered(Text);
    if (text.empty())
        return;
    AppendHornLine(text);
    if (FLoader)
        FLoader->SendBroadcastData("【小喇叭广播】" + text, int64_t(SenderId));
}

void TRushMatchFrame::SmallHornButtonClick(TObject *)
{
    if (!FOpened)
        return;
    if (IsGameRunning()) {
        Ask("请先退出游戏再使用小喇叭！", mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    if (OwnIndex() < 0)
        return;
    TSmallHornFrm *horn = SmallHornForm();
    if (!horn)
        return;
    zu::THvNetBusiness *b = Business();
    horn->Balance = b && b->SelfInfo ? b->SelfInfo->BaseUserInfo.GameBeans : 0;
    horn->Mode = 2;
    const TPageWait wait(this);
    horn->ShowModal();
}

void TRushMatchFrame::OnRushBroadcast(int32_t Result, const std::string &Message)
{
    if (!FOpened)
        return;
    if (Result == 0) {
        Inform("发送成功", 5);
        return;
    }
    if (Result != ResultNoCurrency) {
        Inform("发送失败，原因：" + Message, 5);
        return;
    }
    AskExchange(Message, HornFee);
}
