// Shortcuts: a key with its shift state packed into a word, and its text
// ("Ctrl+S", "Shift+Ctrl+F1", "Alt+Enter").
#pragma once

#include <string>

#include "win/WinTypes.h"

namespace vcl {

using TShortCut = win::WORD;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

// Shift uses the control library's bits (ssShift 1, ssAlt 2, ssCtrl 4).
TShortCut ShortCut(win::WORD Key, unsigned Shift);
void ShortCutToKey(TShortCut ShortCut, win::WORD &Key, unsigned &Shift);
// Modifiers in the order Shift+, Ctrl+, Alt+, then the key's name; empty
// for a key without a name.
std::string ShortCutToText(TShortCut ShortCut);
// The inverse (modifier and key names without regard to letter case); 0
// for a text that is no shortcut.
TShortCut TextToShortCut(const std::string &Text);

} // namespace vcl
