/*
 * Drives a player through a rush match with the least possible input. The intro page arms the
 * enter timer, queueing picks the entry case, and a result notice frees the player, resets the
 * level and chooses one of three popups. After a won round the next level's id is stored in the
 * popup before its tile is entered, and QueueJoined later recognises the level by that id. The
 * page also registers a query with the popups so that they stay hidden while its game runs, and
 * withdraws it on closing.
 */
#include "QuickRushMatchFra.h"

#include "ArrangeAni.h"
#include "CardRoomHost.h"
#include "QuickRushUserFailedFrm.h"
#include "QuickRushUserSuccess1Frm.h"
#include "QuickRushUserSuccess2Frm.h"
#include "RushMatchFraInternal.h"
#include "ZuPubUtils.h"
#include "vcl/GbkText.h"
#include "vcl/SysUtils.h"

using namespace vcl;
using namespace rushpage;

TBaseFrame *MakeQuickRushMatchPage(TComponent *Owner)
{
    auto *page = CreateForm<TQuickRushMatchFrame>(Owner);
    page->Host = MainFormCardRoomHost();
    return page;
}

TQuickRushMatchFrame::TQuickRushMatchFrame(TComponent *AOwner)
    : TRushIntroMatchFrame(AOwner, "QuickRushMatchFrame")
{
    ArrangeAni->SetColor(76);
    PlaceArrangeAni();
}

TQuickRushMatchFrame::~TQuickRushMatchFrame()
{
    SetQuickRushGameRunning(nullptr);
}

void TQuickRushMatchFrame::OpenFrame()
{
    if (Opened())
        return;
    TRushIntroMatchFrame::OpenFrame();
    // RaceResultOf gives the packet's numbered values their meaning, so the handler and the popups
    // work with named fields.
    FDisper->OnRushRaceResult2Notify = [this](const zu::TRushRaceResult2NotifyPacket &R) {
        OnRushRaceResult2Notify(RaceResultOf(R));
    };
    // The query is kept outside the page, so it carries a tracker by value and tests it before
    // touching the page through this.
    const TTracker alive(this);
    SetQuickRushGameRunning([this, alive] { return alive.Exists() && IsGameRunning(); });
}

void TQuickRushMatchFrame::CloseFrame()
{
    if (!Opened())
        return;
    // The popups outlive the page: none may show or act for it any more.
    // (those never made need nothing)
    if (auto *lost = QuickRushPopupSlot<TQuickRushUserFailedForm>())
        lost->ClosePopup();
    if (auto *won = QuickRushPopupSlot<TQuickRushUserSuccess1Form>())
        won->ClosePopup();
    if (auto *champion = QuickRushPopupSlot<TQuickRushUserSuccess2Form>())
        champion->ClosePopup();
    SetQuickRushGameRunning(nullptr);
    TRushIntroMatchFrame::CloseFrame();
}

std::string TQuickRushMatchFrame::IntroPageUrl() const
{
    uint8_t mode = FArea.UserCountMode;
    const std::string status = zu::GetUserCountText(int32_t(FArea.UserCount), mode, FArea.UserCountLabels);
    const std::string id = std::to_string(FMatch.MatchId);
    // The status is converted to UTF-8 before it is percent-encoded, so the escapes stand for
    // UTF-8 bytes. Match 12 opens QuickRush\Match12.html.
    return IntroFileUrl("QuickRush\\Match" + id + ".html",
                        "Status=" + PercentEncode(GbkToUtf8(status)) + "&MatchID=" + id);
}

bool TQuickRushMatchFrame::PageMayAct()
{
    // Reads the slot instead of asking for the instance, so a mere question does not create the
    // popup.
    const TQuickRushUserSuccess1Form *won = QuickRushPopupSlot<TQuickRushUserSuccess1Form>();
    return TRushIntroMatchFrame::PageMayAct() && !(won && won->Visible());
}

void TQuickRushMatchFrame::IntroPageClosing(const web::TPageFields &Fields)
{
    int64_t opt = 0;
    // 1 to 3 are known and do nothing here; only 0 starts the match
    if (!IntroFieldValue(Fields, "OptType", 0, 3, opt) || opt != 0 || !PageMayAct())
        return;
    // The match is entered from the timer, not from inside the page's closing call.
    CheckEnterGameTimer->SetEnabled(true);
}

void TQuickRushMatchFrame::QueueOnLevel(const zu::TRushLevel &Level)
{
    // Without any entry case the choice is -1, which goes out as 4294967295.
    FChosenCaseId = Level.Catalogs.empty() ? -1 : int32_t(Level.Catalogs[0].CatalogId);
    if (zu::THvNetBusiness *b = Business())
        b->SendRushEnterQueue(Level.BaseInfo.LevelId, uint32_t(FChosenCaseId));
}

void TQuickRushMatchFrame::AskLeaveQueue(uint32_t LevelId)
{
    if (zu::THvNetBusiness *b = Business())
        b->SendRushLeaveQueue(LevelId);
}

void TQuickRushMatchFrame::QueueJoined(const zu::TRushLevelBaseInfo &Level)
{
    // after a won round the popup's own count-down stands for the page's box
    TQuickRushUserSuccess1Form *won = GetQuickRushUserSuccess1Form();
    // Level id 0 means that the popup holds no level. ShowModal returns at once here, since it
    // just arms the popup's timer.
    if (won->GetLevelId() != 0 && won->GetLevelId() == Level.LevelId) {
        won->ShowModal();
        return;
    }
    TRushIntroMatchFrame::QueueJoined(Level);
}

void TQuickRushMatchFrame::ArrangeEnded()
{
    TRushIntroMatchFrame::ArrangeEnded();
    // Showing also covers a popup whose timer is still running, so one about to appear is stopped
    // too.
    if (TQuickRushUserSuccess1Form *won = QuickRushPopupSlot<TQuickRushUserSuccess1Form>(); won && won->Showing())
        won->ClosePopup();
}

TUserRushPrizeRec TQuickRushMatchFrame::LevelPrizes(int LevelIndex, uint32_t Rank) const
{
    TUserRushPrizeRec prizes;
    // An index outside the loaded levels gives an empty list.
    if (LevelIndex < 0 || size_t(LevelIndex) >= FLevels.size())
        return prizes;
    for (const zu::TRushLevelPrize &p : FLevels[size_t(LevelIndex)].Prizes) {
        if (p.Rank != Rank || p.Amount <= 0)
            continue;
        switch (p.Kind) {
        case 1:
            prizes.push_back({p.Amount, zu::CngUserInfoName.BeanName, 0});
            break;
        case 2:
            prizes.push_back({p.Amount, zu::CngUserInfoName.CoinName, 0});
            break;
        case 3:
        case 4:
            // An item without a valid id is skipped, but one that is not among the tokens is still
            // listed, with an empty name.
            if (p.ItemId >= 1) {
                std::string name;
                for (const zu::TProductBaseInfo &t : FTokens)
                    if (t.ProductId == p.ItemId) {
                        name = t.Name;
                        break;
                    }
                prizes.push_back({p.Amount, name, 0});
            }
            break;
        default:
            break;
        }
    }
    return prizes;
}

void TQuickRushMatchFrame::OnRushRaceResult2Notify(const TRaceResult &Result)
{
    // Notices for another user, or arriving while the page or the hall is not shown, change
    // nothing.
    if (!Opened() || !HallShown() || int64_t(Result.User.ExpUserInfo.BaseUserInfo.UserId) != FOwnUserId ||
        OwnIndex() < 0)
        return;
    // The user and his state are updated before the level is looked up, so he becomes free even
    // when the level is unknown here.
    UpdateOwnUser(Result.User);
    SetOwnState(rsFree);
    const int level = LevelIndexOf(Result.LevelId);
    if (level < 0)
        return;
    SetLevelState(level, 0);
    TZRBRushLevelControl *next = LevelTile(level + 1);
    TZRBRushLevelControl *first = LevelTile(0);
    const zu::TRushLevel &round = FLevels[size_t(level)];
    if (!Result.User.Passed) {
        TQuickRushUserFailedForm *lost = GetQuickRushUserFailedForm();
        // The loser gets the first tile, as a new attempt starts again from the first level.
        lost->SetResult(Result, round, first);
        lost->ShowModal();
        return;
    }
    const TUserRushPrizeRec prizes = LevelPrizes(level, Result.User.Rank);
    // With three levels, index 2 gives 3 >= 3 and so the champion popup, while index 0 goes on to
    // level 1. A missing next tile also ends the match here.
    if (size_t(level) + 1 >= FLevels.size() || !next) {
        TQuickRushUserSuccess2Form *champion = GetQuickRushUserSuccess2Form();
        champion->SetResult(Result, prizes, round, first);
        champion->ShowModal();
        return;
    }
    TQuickRushUserSuccess1Form *won = GetQuickRushUserSuccess1Form();
    won->SetResult(Result, prizes, round);
    // Must come before DoEnterLevel, because QueueJoined compares the accepted level with the one
    // set here.
    won->SetLevel(FLevels[size_t(level) + 1], next);
    // queued on the next level at once; the popup shows once that is accepted
    if (next->Enterable && next->State() == 0)
        next->DoEnterLevel();
}
