// Pictures of the art sources: SVG files kept in the tree (icons/, with
// their licence) rendered with librsvg at build time, and the few surface
// operations the families build their images from them with. Surfaces are
// B G R A with straight alpha, as the rest of the art program draws.
#pragma once

#include <string>

#include "win/WinGdi.h"

namespace art {

// The art source of that name: "<icons folder>/<Name>.svg".
std::string SvgSourcePath(const std::string &Name);

// The SVG file rendered into a Width x Height surface, scaled to fit with its
// proportions kept and centred, transparent around it. Raises
// std::runtime_error for a file that does not load or render.
win::TSurface RenderSvg(const std::string &File, int Width, int Height);
// The same for an art source by name.
win::TSurface RenderIcon(const std::string &Name, int Size);

// Src drawn over Dest with its top-left corner at (X, Y), blended by its
// alpha (the "over" operator on straight alpha); parts outside Dest are cut.
void DrawOver(win::TSurface &Dest, const win::TSurface &Src, int X, int Y);
// A copy in greys, lighter and paler (a disabled look).
win::TSurface Greyed(const win::TSurface &Src);
// A copy brightened by Percent towards white (a hot look).
win::TSurface Brightened(const win::TSurface &Src, int Percent);
// A copy for a bitmap with a colour key: pixels at least half covered become
// Src over Back (opaque), the others the key colour Key (0x00BBGGRR).
win::TSurface Keyed(const win::TSurface &Src, uint32_t Back, uint32_t Key);

} // namespace art
