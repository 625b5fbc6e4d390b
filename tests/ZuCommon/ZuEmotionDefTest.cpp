// The emotion tables.
#include <gtest/gtest.h>

#include <set>

#include "ZuEmotionDef.h"

using namespace zu;

TEST(ZuEmotionDef, CodesAndNames)
{
    EXPECT_EQ(EmotionCodes[0], "/000");
    EXPECT_EQ(EmotionCodes[42], "/042");
    EXPECT_EQ(EmotionCodes[89], "/089");
    EXPECT_EQ(EmotionNames[0], "微笑");
    EXPECT_EQ(EmotionNames[33], "嘘...");
    EXPECT_EQ(EmotionNames[88], "No");
    EXPECT_EQ(EmotionNames[89], "OK");
    // A set drops repeats, so 90 entries left mean 90 different names.
    std::set<std::string_view> Names(EmotionNames.begin(), EmotionNames.end());
    EXPECT_EQ(Names.size(), 90u);
}

TEST(ZuEmotionDef, LookUp)
{
    struct Case
    {
        const char *Code;
        int Index;
    };
    // The misses sit close to valid codes: one past the end, one character too short or too long,
    // no slash, and a backslash. The whole code has to match, not just its beginning.
    const Case Cases[] = {
        {"/000", 0}, {"/089", 89}, {"/090", -1}, {"/08", -1}, {"/0890", -1}, {"089", -1}, {"", -1}, {"\\000", -1},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(IndexOfEmotionCode(C.Code), C.Index) << C.Code;
    for (int i = 0; i < EmotionCount; ++i)
        EXPECT_EQ(IndexOfEmotionCode(EmotionCodes[i]), i);
}
