// The hook table: its rows in order, and the look-ups the start button, the
// hall and the settings dialog rely on.
#include <gtest/gtest.h>

#include "BattleInjectMgr.h"

namespace {

// Holds a second copy of the rows the shared InjectMgr should contain and compares the two field
// by field, then looks up ids with and without a row. The first two tests only read the shared
// table, while the last adds its extra row to a table of its own. A row added, dropped or moved in
// the real table has to be mirrored in TableRows, and the count of 21 in the last test changes
// with the number of rows.
struct Row
{
    uint32_t GameId;
    const char *HookDll;
    const char *HelperExe;
    uint8_t Mode;
};

const Row TableRows[] = {
    {1001, "TamsinB.dll", "", 0}, {1002, "TamsinB.dll", "", 0}, {1101, "TamsinB.dll", "", 0},
    {1102, "TamsinB.dll", "", 0}, {1201, "TamsinB.dll", "", 0}, {1103, "Tamsin.dll", "", 3},
    {1104, "Tamsin.dll", "", 3},  {1301, "TamsinC.dll", "TamsinD.exe", 1}, {1302, "TamsinC.dll", "TamsinD.exe", 1},
    {1401, "TamsinC.dll", "", 0}, {1402, "TamsinC.dll", "", 0}, {1403, "TamsinC.dll", "", 0},
    {1501, "Tamsin.dll", "", 0},  {1502, "Tamsin.dll", "", 0},  {1601, "TamsinE.dll", "", 0},
    {1701, "Tamsin.dll", "", 0},  {9001, "Tamsin.dll", "", 0},  {9002, "", "TamsinF.exe", 2},
    {9003, "", "TamsinG.exe", 2}, {9004, "", "TamsinH.exe", 2},
};

TEST(BattleInjectMgr, HoldsTheTwentyRowsInOrder)
{
    ASSERT_EQ(InjectMgr->Count(), std::size(TableRows));
    for (size_t i = 0; i < std::size(TableRows); ++i) {
        const TBattleInjectItem *item = InjectMgr->Item(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GameId, TableRows[i].GameId) << i;
        EXPECT_EQ(item->HookDll, TableRows[i].HookDll) << i;
        EXPECT_EQ(item->HelperExe, TableRows[i].HelperExe) << i;
        EXPECT_EQ(item->Mode, TableRows[i].Mode) << i;
        // Every id is found, as its own row.
        EXPECT_EQ(InjectMgr->FindItem(TableRows[i].GameId), item) << i;
    }
    // The index equal to the count is the first one past the end, here 20, and gives null.
    EXPECT_EQ(InjectMgr->Item(std::size(TableRows)), nullptr);
}

struct FindCase
{
    uint32_t GameId;
    bool Found;
    const char *HookDll;
    const char *HelperExe;
    uint8_t Mode;
    // Expected of IsFastProbeGame, which takes the bare id and so answers for ids without a row
    // too.
    bool FastProbe;
};

TEST(BattleInjectMgr, FindItemAndTheShortProbeRule)
{
    const FindCase cases[] = {
        {1105, false, "", "", 0, false},
        {0, false, "", "", 0, false},
        {0xFFFFFFFFu, false, "", "", 0, false},
        {1103, true, "Tamsin.dll", "", 3, true}, // direct mode names a hook library it never uses
        {1104, true, "Tamsin.dll", "", 3, true},
        {9003, true, "", "TamsinG.exe", 2, true},
        {9001, true, "Tamsin.dll", "", 0, true},  // mode 0, measured like the 9001..9099 range
        {9099, false, "", "", 0, true},           // no row, still in the range
        {9100, false, "", "", 0, false},
        {9000, false, "", "", 0, false},
        {1301, true, "TamsinC.dll", "TamsinD.exe", 1, false},
    };
    for (const FindCase &k : cases) {
        const TBattleInjectItem *item = InjectMgr->FindItem(k.GameId);
        // Checked before the branch on Found: 9099 has no row but is still fast, and the continue
        // below would skip it.
        EXPECT_EQ(IsFastProbeGame(k.GameId), k.FastProbe) << k.GameId;
        if (!k.Found) {
            EXPECT_EQ(item, nullptr) << k.GameId;
            continue;
        }
        ASSERT_NE(item, nullptr) << k.GameId;
        EXPECT_EQ(item->HookDll, k.HookDll) << k.GameId;
        EXPECT_EQ(item->HelperExe, k.HelperExe) << k.GameId;
        EXPECT_EQ(item->Mode, k.Mode) << k.GameId;
    }
}

TEST(BattleInjectMgr, FindItemGivesTheFirstOfEqualIds)
{
    // A new table already holds the 20 built-in rows, so the added one makes 21: an equal id is
    // kept as a second row, and the look-up still stops at the earlier TamsinB.dll.
    TBattleInjectMgr table;
    table.AddItem(1001, "Other.dll", "", 2);
    EXPECT_EQ(table.FindItem(1001)->HookDll, "TamsinB.dll");
    EXPECT_EQ(table.Count(), 21u);
}

} // namespace
