/*
 * Turns a page kind number into a new frame, asking the maker installed through SetPageFrameMaker
 * first and falling back to the built-in switch when none is set.
 */
#include "PageFrames.h"

#include "BattleHost.h"
#include "BigRoomCardTableListFra.h"
#include "CardTableListFra.h"
#include "HomepageFra.h"
#include "ProgressFra.h"
#include "QuickRushMatchFra.h"
#include "WebRushMatchFra.h"
#include "RushMatchFra.h"

TBaseFrame *MakePageFrame(uint8_t Kind, vcl::TComponent *Owner)
{
    (void)Owner;
    switch (Kind) {
    // one line per kind: case N: return vcl::CreateForm<TFrameClass>(Owner);
    case 0:
        return vcl::CreateForm<THomepageFrame>(Owner);
    case 1:
        return MakeBattleHallPage(Owner);
    case 2:
        return MakeBattleRoomPage(Owner);
    case 3:
        return MakeCardRoomPage(Owner);
    case 4:
        return MakeBigRoomPage(Owner);
    case 5:
        return MakeRushMatchPage(Owner);
    case 6:
        return MakeQuickRushMatchPage(Owner);
    case 7:
        return MakeWebRushMatchPage(Owner);
    case 8:
        return vcl::CreateForm<TProgressFrame>(Owner);
    default:
        return nullptr;
    }
}

namespace {
// The static is built on the first call, so a maker can be set however early and starts out empty.
TPageFrameMaker &Maker()
{
    static TPageFrameMaker maker;
    return maker;
}
} // namespace

void SetPageFrameMaker(TPageFrameMaker AMaker)
{
    Maker() = std::move(AMaker);
}

TBaseFrame *CreatePageFrameOfKind(uint8_t Kind, vcl::TComponent *Owner)
{
    // The answer of a set maker is final: a null from it does not fall back to the switch.
    if (Maker())
        return Maker()(Kind, Owner);
    return MakePageFrame(Kind, Owner);
}
