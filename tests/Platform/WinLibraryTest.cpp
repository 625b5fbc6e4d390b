// System libraries loaded on first use: the routines are found and callable,
// and a missing library or routine, or a name that is a path, is a clear
// error that leaves every slot as it was.
#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <string>
#include <thread>

#include "win/WinLibcrypto.h"
#include "win/WinLibrary.h"

using namespace win;

namespace {

using TVersionFn = const char *(*)();
using TCrcFn = uLong (*)(uLong, const Bytef *, uInt);

struct TLoadCase
{
    const char *Name;
    std::string SoName;
    const char *Extra; // a routine looked up after zlibVersion and crc32, or none
    bool Loads;
    std::string ErrorHas; // part of the error text when it does not load
};

} // namespace

TEST(WinLibrary, LoadsAllRoutinesOrNone)
{
    const TLoadCase cases[] = {
        {"both routines", "libz.so.1", nullptr, true, ""},
        {"missing library", "libgh-no-such-library.so.7", nullptr, false, "cannot load libgh-no-such-library.so.7"},
        {"missing routine after found ones", "libz.so.1", "gh_no_such_routine", false,
         "libz.so.1 has no routine gh_no_such_routine"},
        {"relative path", "./libz.so.1", nullptr, false, "not a library name"},
        {"absolute path", "/usr/lib/libz.so.1", nullptr, false, "not a library name"},
        {"empty name", "", nullptr, false, "not a library name"},
    };
    for (const TLoadCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TVersionFn version = nullptr;
        TCrcFn crc = nullptr;
        TVersionFn extra = nullptr;
        std::string error = "left from before";
        bool loaded = false;
        if (!c.Extra)
            loaded = LoadSystemLibrary(c.SoName, {LibrarySymbol("zlibVersion", version), LibrarySymbol("crc32", crc)},
                                       error);
        else
            loaded = LoadSystemLibrary(
                c.SoName,
                {LibrarySymbol("zlibVersion", version), LibrarySymbol("crc32", crc), LibrarySymbol(c.Extra, extra)},
                error);
        EXPECT_EQ(loaded, c.Loads);
        if (c.Loads) {
            EXPECT_EQ(error, "");
            ASSERT_NE(version, nullptr);
            ASSERT_NE(crc, nullptr);
            // the very routines the program calls through its own link
            EXPECT_STREQ(version(), zlibVersion());
            const Bytef text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
            EXPECT_EQ(crc(0, text, sizeof text), 0xCBF43926u);
        } else {
            EXPECT_NE(error.find(c.ErrorHas), std::string::npos) << error;
            EXPECT_EQ(version, nullptr);
            EXPECT_EQ(crc, nullptr);
            EXPECT_EQ(extra, nullptr);
        }
    }
}

namespace {

// A routine table as the program declares one.
struct TZlib : TRoutineTable
{
    TRoutine<decltype(&zlibVersion)> Version{*this, "zlibVersion"};
    TRoutine<decltype(&crc32)> Crc{*this, "crc32"};
};

struct TZlibAndMore : TZlib
{
    TRoutine<TVersionFn> Missing{*this, "gh_no_such_routine"};
};

int GStarts = 0;
std::string GStartAnswer;

template <class TTable> std::string CountedStart(const TTable &Routines)
{
    ++GStarts;
    EXPECT_NE(static_cast<TVersionFn>(Routines.Version), nullptr) << "started before its routines were there";
    return GStartAnswer;
}

} // namespace

TEST(WinLibrary, ARoutineTableIsLoadedAndStartedOnceWithItsFirstUse)
{
    GStarts = 0;
    GStartAnswer.clear();
    TLazyLibrary<TZlib> library("libz.so.1", CountedStart<TZlib>);
    EXPECT_EQ(GStarts, 0) << "nothing happens before the first use";
    const TZlib *zlib = library.Routines();
    ASSERT_NE(zlib, nullptr) << library.Error();
    EXPECT_EQ(library.Routines(), zlib);
    EXPECT_EQ(library.Error(), "");
    EXPECT_EQ(GStarts, 1);
    // called as the routines themselves
    EXPECT_STREQ(zlib->Version(), zlibVersion());
    const Bytef text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(zlib->Crc(0, text, sizeof text), 0xCBF43926u);
}

TEST(WinLibrary, ARoutineTableIsUsableWholeOrNotAtAll)
{
    struct
    {
        const char *Name;
        const char *SoName;
        const char *StartAnswer;
        bool Starts; // the start runs (the routines are all there)
        const char *Error;
    } cases[] = {
        {"missing library", "libgh-no-such-library.so.7", "", false, "cannot load libgh-no-such-library.so.7"},
        {"a path", "./libz.so.1", "", false, "not a library name"},
        {"the start fails", "libz.so.1", "libz.so.1 did not start", true, "libz.so.1 did not start"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        GStarts = 0;
        GStartAnswer = c.StartAnswer;
        TLazyLibrary<TZlib> library(c.SoName, CountedStart<TZlib>);
        EXPECT_EQ(library.Routines(), nullptr);
        EXPECT_EQ(library.Routines(), nullptr) << "a second call does not try again";
        EXPECT_NE(library.Error().find(c.Error), std::string::npos) << library.Error();
        EXPECT_EQ(GStarts, c.Starts ? 1 : 0);
    }
    // a routine the library lacks: none of the table is used
    GStarts = 0;
    GStartAnswer.clear();
    TLazyLibrary<TZlibAndMore> more("libz.so.1", CountedStart<TZlibAndMore>);
    EXPECT_EQ(more.Routines(), nullptr);
    EXPECT_EQ(more.Error(), "libz.so.1 has no routine gh_no_such_routine");
    EXPECT_EQ(GStarts, 0);
}

namespace {

bool LibcryptoMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libcrypto.so") != std::string::npos)
            return true;
    return false;
}

} // namespace

// A worker releases libcrypto's state for its thread as it ends: that never
// brings the library in, and a thread that released it may still use the
// library afterwards.
TEST(WinLibrary, ReleasingLibcryptosThreadStateNeverLoadsIt)
{
    const bool mappedBefore = LibcryptoMapped();
    std::thread([] { ReleaseLibcryptoThreadState(); }).join();
    if (!mappedBefore) {
        EXPECT_FALSE(LibcryptoMapped());
    }

    const TLibcrypto *crypto = Libcrypto();
    ASSERT_TRUE(crypto) << LibcryptoError();
    std::thread([crypto] {
        for (int round = 0; round < 2; ++round) {
            unsigned char md[32] = {};
            unsigned int size = 0;
            EXPECT_EQ(crypto->Digest("abc", 3, md, &size, crypto->Sha256(), nullptr), 1) << round;
            EXPECT_EQ(size, 32u);
            EXPECT_EQ(md[0], 0xBA) << round; // SHA-256("abc") begins BA 78 16 BF
            ReleaseLibcryptoThreadState();
        }
    }).join();
}
