// The figures of a card room user that the room's lists, menus and sorting
// share: rates, level names and the order of two users by a column.
#pragma once

#include <cstdint>
#include <string>

#include "CardLevels.h"
#include "ZuGlobalST.h"

namespace cardusers {
// Win, escape and drop rate of a user in percent (0 without games).
double WinRate(const zu::TCardUserInfo &User);
double EscapeRate(const zu::TCardUserInfo &User);
double DropRate(const zu::TCardUserInfo &User);
// The level name of a value: the last level whose threshold the value
// (the score, or the beans when levels follow beans) reaches; empty when none.
std::string LevelName(const TCardLevelTable &Levels, int64_t Beans, int64_t Score);
// The order of two users by a column's tag (below 0, 0, above 0); numbers by
// the sign of their difference, texts by bytes; an unknown tag: equal.
int CompareUsers(const zu::TCardUserInfo &A, const zu::TCardUserInfo &B, int Tag, bool LevelRelateScore);
} // namespace cardusers
