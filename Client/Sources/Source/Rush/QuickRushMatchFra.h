// The quick rush page (page kind 6): a rush match played table after table
// without choosing anything. Its intro page only starts the match (on the
// first level); queueing takes the level's first entry case without asking,
// leaving the queue asks nothing, and a round's result comes as the second
// race-result notice and is told by the quick-rush popups. A won round
// queues the player on the next level by itself; the win-a-round popup
// shows once that queue took him and closes when the next game starts.
#pragma once

#include "QuickRushPopupFrm.h"
#include "RushIntroMatchFra.h"

TBaseFrame *MakeQuickRushMatchPage(vcl::TComponent *Owner);

class TQuickRushMatchFrame : public TRushIntroMatchFrame
{
public:
    explicit TQuickRushMatchFrame(vcl::TComponent *AOwner);
    ~TQuickRushMatchFrame() override;
    VCL_CLASS(TQuickRushMatchFrame)

    void OpenFrame() override;
    void CloseFrame() override;
    // ".../QuickRush/Match<id>.html?Status=<count text>&MatchID=<id>".
    std::string IntroPageUrl() const override;
    void OnRushRaceResult2Notify(const TRaceResult &Result);
    // The prizes of rank Rank at the level at LevelIndex, in record order.
    TUserRushPrizeRec LevelPrizes(int LevelIndex, uint32_t Rank) const;

protected:
    int PageKind() const override { return pkQuickRushMatch; }
    void QueueOnLevel(const zu::TRushLevel &Level) override;
    void AskLeaveQueue(uint32_t LevelId) override;
    void QueueJoined(const zu::TRushLevelBaseInfo &Level) override;
    void ArrangeEnded() override;
    int ArrangeTop() const override { return 160; }
    bool UsesResultDialogs() const override { return false; }
    void IntroPageClosing(const web::TPageFields &Fields) override;
    bool PageMayAct() override;
};
