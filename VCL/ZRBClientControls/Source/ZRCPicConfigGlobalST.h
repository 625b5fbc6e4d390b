// The picture records the client's frame animations are configured with.
//
// A record holds its frames' pictures shared: the animation keeps its own
// copy of the record, and a picture lives as long as any copy holds it, so
// no order of freeing leaves a playing animation with a freed picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Graphics.h"

struct TPngAnimationFrame
{
    // Position of the frame relative to the animation's base point.
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;
    // Timer periods the frame stays (0 and 1 both mean one).
    int32_t Ticks = 1;
    // The frame's picture; none draws nothing for the frame.
    std::shared_ptr<vcl::TGraphic> Png;
};

struct TPngAnimationPic
{
    // Milliseconds per timer period.
    int32_t Interval = 100;
    std::vector<TPngAnimationFrame> Frames;
};

// A PNG picture from a file (an installation path, "\" allowed); null when
// the file is missing or is no PNG picture (the reason goes to the debug log).
std::shared_ptr<vcl::TGraphic> LoadPngPicture(const std::string &FileName);
