// Shared by the animation suites: the control fixture with the program's
// timer manager driven by the fixture's fake clock, and small pictures.
#pragma once

#include <memory>
#include <string>

#include "Pump.h"
#include "StdKit.h"
#include "ZRCSynThreadTimer.h"
#include "vcl/Graphics.h"

namespace animkit {

class AnimFixture : public stdtest::StdFixture
{
protected:
    void TearDown() override
    {
        stdtest::StdFixture::TearDown();
        FreeThreadTimerMgr();
    }
    // Moves the fake clock and serves the timer thread until a pass that
    // saw the new time has ended (its handlers ran).
    void Advance(win::DWORD Ms)
    {
        Clock.Advance(Ms);
        const uint64_t mark = ThreadTimerMgr()->WakeUp();
        ASSERT_TRUE(kit::PumpUntil([&] { return ThreadTimerMgr()->PassDoneSince(mark); }));
        Pump();
    }
    // Advance in steps of Step ms, Total ms in all.
    void AdvanceBy(win::DWORD Total, win::DWORD Step)
    {
        for (win::DWORD done = 0; done < Total; done += Step)
            Advance(Step);
    }
};

// A W x H PNG picture: a disc of Face on a transparent background, with a
// small white square at (MarkX, MarkY) so that frames tell apart.
std::shared_ptr<vcl::TGraphic> DiscPng(int W, int H, vcl::TColor Face, int MarkX, int MarkY);
// A flat opaque bitmap.
std::shared_ptr<vcl::TGraphic> FlatBitmap(int W, int H, vcl::TColor Face);

} // namespace animkit
