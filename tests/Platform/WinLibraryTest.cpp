// System libraries loaded on first use: the routines are found and callable,
// and a missing library or routine, or a name that is a path, is a clear
// error that leaves every slot as it was.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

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
