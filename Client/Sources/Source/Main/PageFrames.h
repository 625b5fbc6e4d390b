// The page frames of the main window by kind (see TPageKind in MainFrm.h):
// each kind's frame class, constructed with its creation hooks run.
#pragma once

#include <cstdint>
#include <functional>

#include "BaseFra.h"

// A new frame of Kind owned by Owner (InitFrame and ApplySkin have run,
// OpenFrame has not); null for a kind whose frame class the client does not
// hold, and for kinds above 8.
TBaseFrame *MakePageFrame(uint8_t Kind, vcl::TComponent *Owner);

// Replaces MakePageFrame for the main window (tests); null restores it.
using TPageFrameMaker = std::function<TBaseFrame *(uint8_t Kind, vcl::TComponent *Owner)>;
void SetPageFrameMaker(TPageFrameMaker Maker);
// The maker in use: the one set, else MakePageFrame.
TBaseFrame *CreatePageFrameOfKind(uint8_t Kind, vcl::TComponent *Owner);
