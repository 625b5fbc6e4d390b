// The chat emotions: 90 codes ("/000" to "/089") and their names. Chat text
// carries only the codes; the chat windows show picture i with name i.
#pragma once

#include <array>
#include <string_view>

namespace zu {

constexpr int EmotionCount = 90;

extern const std::array<std::string_view, EmotionCount> EmotionCodes;
extern const std::array<std::string_view, EmotionCount> EmotionNames;

// Index of a code by exact comparison; -1 when it is none of the 90.
int IndexOfEmotionCode(std::string_view Code);

} // namespace zu
