// Switches the deterministic test font on for the lifetime of a scope, so
// text measured and drawn in tests never depends on the host's fonts (see
// win::SetTestFontEnabled for its metrics and glyphs).
#pragma once

#include "win/WinFont.h"

namespace vcl {

class TTestFontScope
{
public:
    TTestFontScope() : FPrevious(win::TestFontEnabled()) { win::SetTestFontEnabled(true); }
    ~TTestFontScope() { win::SetTestFontEnabled(FPrevious); }
    TTestFontScope(const TTestFontScope &) = delete;
    TTestFontScope &operator=(const TTestFontScope &) = delete;

private:
    bool FPrevious;
};

} // namespace vcl
