/*
 * Runs the game that belongs to a table and handles the kicks and invitations between players.
 * StartTableGame hands the table and our own user record to the loader; from then on table data
 * and score reports are passed to the game only while it runs and only for our own table.
 * WMGameClosed ends that path by giving up the seat and stopping the game. Seats are read from the
 * shared user records, where a negative table or chair means not seated. Questions to the user can
 * outlast the page or the seats they concern, so the code checks again after the answer.
 */
#include "CardTableListFra.h"

#include <cstring>

#include "CardTableListFraInternal.h"
#include "ClientUtils.h"
#include "ZnWinSock.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"

using namespace vcl;
using namespace cardpage;

namespace {

// The hour-glass while a slow step runs.
class TWaitCursor
{
public:
    // Tied to scope so that the cursor comes back on normal exit and on an exception alike.
    // Copying is disabled because a copy would restore it a second time.
    TWaitCursor() { zu::SetWaitCursor(); }
    ~TWaitCursor() { zu::RestoreCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// Copies the bytes instead of casting the pointer, since a field inside a byte buffer need not be
// aligned for its type. The value is taken in the machine's own byte order.
int64_t ReadI64(const uint8_t *P)
{
    int64_t V = 0;
    std::memcpy(&V, P, sizeof V);
    return V;
}

uint32_t ReadU32(const uint8_t *P)
{
    uint32_t V = 0;
    std::memcpy(&V, P, sizeof V);
    return V;
}

} // namespace

// ---------------------------------------------------------------- the game

void TCardTableListFrame::StartTableGame(TZRBCustomCardTableControl *Table)
{
    zu::TCardUserInfo *self = GetSelfUser();
    // One game at a time: the own sit answer and the own sit notice may
    // both arrive for the same seat.
    if (!self || !FLoader || FLoader->IsPluginLoaded())
        return;
    TWaitCursor wait;
    try {
        // Cleared first, so a room without a video host does not inherit the address of an earlier
        // game.
        FLoader->VideoAddr = zu::TNetAddr{};
        if (!FCurrentRoom.VideoServerHost.empty())
            zu::MakeSockAddr(FCurrentRoom.VideoServerHost, FCurrentRoom.VideoServerPort, FLoader->VideoAddr);
        // Set before StartGame, which receives FGameTable and may use its table at once.
        FGameTable->Table = Table;
        FLoader->StartGame(Handle(), static_cast<int32_t>(FArea.AreaId), TableNumber(Table->TableIndex),
                           FGameTable.get(), FGame.Key, *self);
        if (!FCurrentRoom.PluginStartText.empty())
            FLoader->SendPluginData("7@" + FCurrentRoom.PluginStartText, 0);
    } catch (const std::exception &E) {
        // A failed start gives the seat back, stops the loader and then tells the user. Each
        // cleanup step has its own try, so a failure in one does not prevent the next or the
        // message.
        zu::DebugSend(std::string("card room: the game did not start: ") + E.what());
        try {
            SendStandUp(self->Table, self->Chair);
        } catch (...) {
        }
        try {
            StopGame();
        } catch (...) {
        }
        Inform(IsGameOutsideInstallDir(FGame.Key) ? GameOutsideText() : std::string("启动游戏失败，请重新下载游戏！"), 5);
    }
}

// Stands up before stopping the game, and only if we still hold a seat; the game is stopped in
// either case.
void TCardTableListFrame::WMGameClosed()
{
    if (zu::TCardUserInfo *self = GetSelfUser(); self && self->Table >= 0 && self->Chair >= 0)
        SendStandUp(self->Table, self->Chair);
    StopGame();
}

void TCardTableListFrame::OnCardPluginData(int32_t Number, uint32_t Len, const void *Data)
{
    zu::TCardUserInfo *self = GetSelfUser();
    if (!self || Number != self->Table || !IsGameRunning())
        return;
    // Compared while still unsigned, so a huge length cannot turn negative in the cast below and
    // pass as small.
    if (Len > static_cast<uint32_t>(TCardGameLoader::MaxGameData))
        return;
    FLoader->SendGameData(static_cast<int32_t>(Len), Data);
}

void TCardTableListFrame::OnCardScoreReportNotify(const std::vector<uint8_t> &Records, uint32_t Flag, int32_t Number)
{
    const size_t size = TCardGameLoader::ScoreRecordSize;
    // Takes whole records only; leftover bytes at the end that do not fill one are ignored. The
    // highest field read is 4 bytes at offset 48, so ScoreRecordSize must be at least 52.
    for (size_t at = 0; at + size <= Records.size(); at += size) {
        const uint8_t *r = Records.data() + at;
        zu::TCardUserInfo *user = FindUser(static_cast<uint32_t>(ReadI64(r)));
        // A player who is not in the list is skipped here, but the full record block still goes to
        // the game below.
        if (!user)
            continue;
        user->Score = ReadI64(r + 16);
        user->BaseUserInfo.GameBeans = ReadI64(r + 8);
        user->Wins = ReadU32(r + 40);
        user->Losses = ReadU32(r + 44);
        user->Draws = ReadU32(r + 48);
        zu::THvNetBusiness *b = Business();
        // The business object keeps its own record of us, so the new bean count is copied there as
        // well.
        if (user == GetSelfUser() && b && b->SelfInfo)
            b->SelfInfo->BaseUserInfo.GameBeans = user->BaseUserInfo.GameBeans;
    }
    const zu::TCardUserInfo *self = GetSelfUser();
    if (self && Number == self->Table && IsGameRunning())
        FLoader->SendScoreReport(Records, static_cast<uint8_t>(Flag));
}

// ---------------------------------------------------------------- kick and invite

void TCardTableListFrame::KickUser(uint32_t UserId)
{
    if (ServerSeatMode())
        return;
    zu::TCardUserInfo *self = GetSelfUser();
    zu::TCardUserInfo *user = FindUser(UserId);
    // A kick is sent only from a seated player to someone else in another chair of the same table.
    if (!self || !user || user == self || self->Table < 0 || self->Chair < 0 || user->Chair < 0 ||
        user->Table != self->Table || user->Chair == self->Chair)
        return;
    if (zu::THvNetBusiness *b = Business())
        b->SendCardUserKick(*user);
}

// Result -1 shows the message, 206 adds the question about VIP membership, and other results are
// passed over silently.
void TCardTableListFrame::OnCardUserKick(int32_t Result, const std::string &Message)
{
    if (Result == -1) {
        Inform(Message);
    } else if (Result == 206) {
        const vcl::TTracker alive(this);
        const int answer = Ask(Message + "\r\r是否升级VIP会员？", mtInformation, mbYesNo, 1, 5);
        // the answer to a kick opens the page in the default browser
        if (!alive.Deleted() && answer == mrYes)
            if (const std::string url = GetUrl("RegVip"); !url.empty())
                zu::OpenURL(url);
    }
}

void TCardTableListFrame::OpenVipLink()
{
    OpenUrlInHomepage(GetUrl("RegVip"), false);
}

void TCardTableListFrame::BrowseZone(uint32_t UserId)
{
    const std::string url = GetUrl("BrowseZone");
    if (url.empty())
        return;
    OpenUrlInHomepage(vcl::StringReplace(url, "{ZoneLoginID}", std::to_string(UserId), vcl::rfReplaceAll), false);
}

// The guest must not be at a table, and we must be at one whose game has not begun. TableControl
// is asked before our table number is tested, but its result counts only if that number is not
// negative.
bool TCardTableListFrame::CanInvite(uint32_t UserId) const
{
    if (ServerSeatMode())
        return false;
    const zu::TCardUserInfo *self = GetSelfUser();
    const zu::TCardUserInfo *user = FindUser(UserId);
    if (!self || !user || user == self || user->Table >= 0)
        return false;
    TZRBCustomCardTableControl *table = TableControl(self->Table);
    return self->Table >= 0 && table && !table->Gaming();
}

void TCardTableListFrame::InviteUser(uint32_t UserId)
{
    const zu::TCardUserInfo *self = GetSelfUser();
    // Asked again here because seats can change between showing the menu and the click.
    if (!CanInvite(UserId) || !self)
        return;
    const std::string text = "[" + DisplayName(*self) + "]邀请您进入第" +
                             std::to_string(ShownTableNumber(self->Table)) + "桌游戏, 是否同意？";
    if (zu::THvNetBusiness *b = Business())
        b->SendCardInviteUser(UserId, text);
}

void TCardTableListFrame::OnCardInviteUser(uint32_t FromId, const std::string &Text)
{
    const zu::TCardUserInfo *from = FindUser(FromId);
    if (!from)
        return;
    TZRBCustomCardTableControl *table = TableControl(from->Table);
    if (!table)
        return;
    int chair = -1;
    // Stops at the first empty chair; a full table ends the invitation without a question.
    for (int i = 0; i < table->GetChairCount() && chair < 0; ++i)
        if (table->GetChair(i)->IsEmpty())
            chair = i;
    if (chair < 0)
        return;
    // The number is copied because the inviter's record may be gone once the question closes. The
    // table and chair are then looked up anew from the two numbers.
    const int32_t number = from->Table;
    const vcl::TTracker alive(this);
    const int answer = Ask(Text, mtConfirmation, mbYesNo, 1, 5);
    if (!PageLives(alive, this) || answer != mrYes)
        return;
    // The room may have changed while the question was open.
    TZRBChair *target = TableChair(number, chair);
    if (!target)
        return;
    TableListView->ScrollToControl(target->Table());
    SitDown(nullptr, target->Table(), target);
}
