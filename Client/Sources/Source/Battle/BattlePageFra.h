// What the battle hall page and the battle room page share: the host that
// holds them, the battle area they belong to, and the step clock of their
// requests (the hall's log-in and room list, the room's enter) with its
// waits. Each page keeps its own time-out handler: they close different
// pages with different messages.
#pragma once

#include <cstdint>
#include <string>

#include "BaseFra.h"
#include "BattleHost.h"
#include "PageSteps.h"
#include "vcl/Tracker.h"

// The battle area a page belongs to, as the battle game list names it.
struct TBattleAreaInfo
{
    uint32_t GameId = 0;
    uint32_t AreaId = 0;
    std::string GameName;
    std::string AreaName;
    std::string ServerAddr; // the area's Battle server
    uint16_t ServerPort = 0;
};

class TBattlePageFrame : public TBaseFrame
{
public:
    explicit TBattlePageFrame(vcl::TComponent *AOwner) : TBaseFrame(AOwner) {}
    VCL_CLASS(TBattlePageFrame)

    IBattleHost *Host = nullptr;

    bool Opened() const { return FOpened; }

protected:
    // The answer must come within the page's limit from now.
    void ArmTimeout() { FSteps.Arm(); }
    // Waits count from now.
    void MarkStep() { FSteps.Mark(); }
    // Waits the rest of Ms since the step mark; false when the page was
    // closed or freed meanwhile (then nothing of it may be touched).
    bool WaitStep(win::DWORD Ms)
    {
        const vcl::TTracker alive(this);
        return FSteps.Wait(Ms, FOpened, alive);
    }

    TBattleAreaInfo FArea;
    TPageSteps FSteps;
    bool FOpened = false;
};
