// The version store: two version values per file, read and set only by the
// client's caller keys, never a stale value on failure, and files replaced
// whole.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "TestUtil.h"
#include "maker/Quillet.h"
#include "win/WinFiles.h"

namespace {

using namespace maker;


void WriteAll(const std::string &Path, const std::string &Bytes)
{
    // Binary mode keeps the bytes exactly as given, and the stream closes on return, so the file
    // is complete before the next call reads it.
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Bytes;
}

// The store keeps its binding and pending value between calls, outside this object, so each test
// resets it before and after. The helpers pass a key's length as twice its byte count (24 becomes
// 48, 32 becomes 64), but a path's length as it is.
class QuilletTest : public ::testing::Test
{
protected:
    void SetUp() override { QltReset(); }
    void TearDown() override { QltReset(); }

    int32_t Bind(const std::string &Path)
    {
        return QltBind(Key1.data(), static_cast<int32_t>(Key1.size() * 2), Path.data(), static_cast<int32_t>(Path.size()));
    }
    int32_t ReadA(int32_t &V) { return QltReadA(Key1.data(), static_cast<int32_t>(Key1.size() * 2), qltModeRead, V); }
    int32_t ReadB(int32_t &V) { return QltReadB(Key2.data(), static_cast<int32_t>(Key2.size() * 2), qltModeRead, V); }
    // Setting goes through the same function as reading, told apart by the mode. It only notes the
    // value; WriteB brings it to the file.
    int32_t SetB(int32_t V) { return QltReadB(Key2.data(), static_cast<int32_t>(Key2.size() * 2), qltModeSet, V); }
    int32_t WriteB() { return QltWriteB(Key2.data(), static_cast<int32_t>(Key2.size() * 2)); }

    std::string Key1 = BuildCallerKey();
    std::string Key2 = BuildSecondCallerKey();
    kit::TempDir Dir;
};

TEST_F(QuilletTest, CallerKeysHaveTheirLengths)
{
    EXPECT_EQ(Key1.size(), 24u);
    EXPECT_EQ(Key2.size(), 32u);
    // The longer key must not merely be the first one with bytes added.
    EXPECT_NE(Key1, Key2.substr(0, 24));
}

TEST_F(QuilletTest, ReadsBothValuesOfAnInstalledFile)
{
    std::string Path = Dir.File("LobbyStamp.dll");
    ASSERT_EQ(WriteVersionFile(Path, 2024061, 7), qltOk);
    ASSERT_EQ(Bind(Path), qltOk);
    int32_t A = -1, B = -1;
    EXPECT_EQ(ReadA(A), qltOk);
    EXPECT_EQ(A, 2024061);
    EXPECT_EQ(ReadB(B), qltOk);
    EXPECT_EQ(B, 7);
    // The first value may be read with the second key too (a game's version is).
    A = -1;
    EXPECT_EQ(QltReadA(Key2.data(), static_cast<int32_t>(Key2.size() * 2), qltModeRead, A), qltOk);
    EXPECT_EQ(A, 2024061);
}

TEST_F(QuilletTest, SettingTheSecondValueKeepsTheFirst)
{
    std::string Path = Dir.File("LobbyStamp.dll");
    ASSERT_EQ(WriteVersionFile(Path, 300, 1), qltOk);
    ASSERT_EQ(Bind(Path), qltOk);
    // Nothing has been set since the binding, so there is no pending value to write.
    EXPECT_EQ(WriteB(), qltNothingToWrite);
    ASSERT_EQ(SetB(9), qltOk);
    ASSERT_EQ(WriteB(), qltOk);
    int32_t A = 0, B = 0;
    EXPECT_EQ(ReadA(A), qltOk);
    EXPECT_EQ(ReadB(B), qltOk);
    EXPECT_EQ(A, 300);
    EXPECT_EQ(B, 9);
    // A file that does not exist yet gets 0 as its first value.
    std::string Fresh = Dir.File("Fresh.dll");
    ASSERT_EQ(Bind(Fresh), qltOk);
    ASSERT_EQ(SetB(4), qltOk);
    ASSERT_EQ(WriteB(), qltOk);
    EXPECT_EQ(ReadA(A), qltOk);
    EXPECT_EQ(A, 0);
    // A leftover file of this name would mean that the replacement was not finished.
    EXPECT_FALSE(win::FileExists(Fresh + ".new"));
}

TEST_F(QuilletTest, FailedReadsGiveZeroNeverTheOldValue)
{
    int32_t V = 1234;
    EXPECT_EQ(ReadA(V), qltNotBound);
    EXPECT_EQ(V, 0);
    // Binding succeeds without the file being there; only the reads report that it is missing.
    ASSERT_EQ(Bind(Dir.File("Missing.dll")), qltOk);
    V = 1234;
    EXPECT_EQ(ReadA(V), qltNoFile);
    EXPECT_EQ(V, 0);
    V = 1234;
    EXPECT_EQ(ReadB(V), qltNoFile);
    EXPECT_EQ(V, 0);
}

TEST_F(QuilletTest, OnlyTheCallerKeysAreAccepted)
{
    std::string Path = Dir.File("LobbyStamp.dll");
    ASSERT_EQ(WriteVersionFile(Path, 5, 6), qltOk);
    std::string Wrong = Key1;
    Wrong[3] ^= 1;
    // Each entry breaks one rule. "prefix" has a correctly doubled length, 10 * 2 = 20, so only
    // its content and size can give it away, while "odd length" passes 47 instead of 48 with the
    // right bytes.
    struct Case
    {
        const char *Name;
        std::string Key;
        int32_t Length;
    } Cases[] = {
        {"changed byte", Wrong, static_cast<int32_t>(Wrong.size() * 2)},
        {"length not doubled", Key1, static_cast<int32_t>(Key1.size())},
        {"odd length", Key1, static_cast<int32_t>(Key1.size() * 2 - 1)},
        {"empty", "", 0},
        {"prefix", Key1.substr(0, 10), 20},
    };
    for (const Case &C : Cases) {
        EXPECT_EQ(QltBind(C.Key.data(), C.Length, Path.data(), static_cast<int32_t>(Path.size())), qltBadKey) << C.Name;
        int32_t V = 77;
        // No binding has succeeded at this point, yet the answer is qltBadKey and not qltNotBound:
        // the key is checked first.
        EXPECT_EQ(QltReadA(C.Key.data(), C.Length, qltModeRead, V), qltBadKey) << C.Name;
        EXPECT_EQ(V, 0) << C.Name;
    }
    EXPECT_EQ(QltBind(nullptr, 48, Path.data(), 3), qltBadKey);
}

TEST_F(QuilletTest, DamagedFilesReadAsErrorsAndAreNeverOverwritten)
{
    std::string Path = Dir.File("Plinth.dll");
    ASSERT_EQ(WriteVersionFile(Path, 11, 12), qltOk);
    const std::string Good = kit::ReadAll(Path);
    // Fixes the size at 20 bytes, so that "cut" (19) and "longer" (21) miss it by exactly one.
    ASSERT_EQ(Good.size(), 20u);
    std::string BadCrc = Good;
    // Flips a single bit and leaves the stored checksum as it was, so the two no longer agree.
    BadCrc[9] ^= 0x40;
    std::string BadMagic = Good;
    BadMagic[0] = 'X';
    std::string BadFormat = Good;
    BadFormat[4] = 2;
    struct Case
    {
        const char *Name;
        std::string Bytes;
    } Cases[] = {
        {"empty", ""},         {"cut", Good.substr(0, 19)}, {"longer", Good + "x"},
        {"crc", BadCrc},       {"magic", BadMagic},         {"format", BadFormat},
        {"text", "version=3\n"},
    };
    for (const Case &C : Cases) {
        WriteAll(Path, C.Bytes);
        ASSERT_EQ(Bind(Path), qltOk);
        int32_t V = 99;
        EXPECT_EQ(ReadA(V), qltBadFile) << C.Name;
        EXPECT_EQ(V, 0) << C.Name;
        // Setting succeeds even over a damaged file, as the file matters only on writing. WriteB
        // must keep the first value, which it cannot get from such a file, so it fails and leaves
        // the bytes alone.
        ASSERT_EQ(SetB(3), qltOk);
        EXPECT_EQ(WriteB(), qltBadFile) << C.Name;
        EXPECT_EQ(kit::ReadAll(Path), C.Bytes) << C.Name;
    }
}

TEST_F(QuilletTest, SystemPathsMatchWithoutRegardToCase)
{
    ASSERT_TRUE(win::ForceDirectories(Dir.Path() + "/Games/Abc"));
    ASSERT_EQ(WriteVersionFile(Dir.File("Games/Abc/plinth.dll"), 42, 0), qltOk);
    // Differs from the real path in the case of both folders and the file name, and in its
    // backslashes.
    ASSERT_EQ(Bind(Dir.Path() + "\\games\\ABC\\Plinth.dll"), qltOk);
    int32_t V = 0;
    EXPECT_EQ(ReadA(V), qltOk);
    EXPECT_EQ(V, 42);
}

TEST_F(QuilletTest, BindingAnotherFileDropsAPendingValue)
{
    ASSERT_EQ(WriteVersionFile(Dir.File("One.dll"), 1, 1), qltOk);
    ASSERT_EQ(Bind(Dir.File("One.dll")), qltOk);
    ASSERT_EQ(SetB(50), qltOk);
    // The 50 was meant for One.dll; if it survived this call, WriteB would create Two.dll with it.
    ASSERT_EQ(Bind(Dir.File("Two.dll")), qltOk);
    EXPECT_EQ(WriteB(), qltNothingToWrite);
    EXPECT_FALSE(win::FileExists(Dir.File("Two.dll")));
}

} // namespace
