// Class ids, version data read as data, and which libraries the host
// agrees to load.
#include <filesystem>
#include <functional>
#include <fstream>
#include <sys/stat.h>

#include "PlugInKit.h"
#include "TestUtil.h"
#include "win/WinFiles.h"

using namespace plugkit;
namespace fs = std::filesystem;

namespace {

// Checks the way from a class id's text to a loaded plug-in: parsing the id, reading version data
// from a library file, and the decision to load or refuse. The first two tests work on plain
// values and files. The others share a fixture whose Load helper turns a refusal into its error
// code, so tests can compare codes and log lines. Within one test the installation carries over
// from step to step, so the order of installing, altering and loading matters.
TEST(ClassIdTest, TextAndBackAgainstMalformedTexts)
{
    com::GUID g;
    ASSERT_TRUE(com::TryStringToGUID("{6a3f1c2e-5b7d-4e91-a0c4-2d8e9f1b3a57}", g));
    EXPECT_EQ(g.Data1, 0x6A3F1C2Eu);
    EXPECT_EQ(g.Data2, 0x5B7Du);
    EXPECT_EQ(g.Data3, 0x4E91u);
    EXPECT_EQ(g.Data4[0], 0xA0);
    EXPECT_EQ(g.Data4[7], 0x57);
    EXPECT_EQ(com::GUIDToString(g), DemoClsid);

    // The plus sign, the G, the blank and the path text all keep the 38 characters of a
    // well-formed id, so a length check alone would let them through. The others fail on missing
    // braces or on a last group of 11 or 13 digits.
    const char *bad[] = {"",
                         "6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A57",
                         "{6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A5}",
                         "{6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A577}",
                         "{6A3F1C2E+5B7D-4E91-A0C4-2D8E9F1B3A57}",
                         "{6A3F1C2G-5B7D-4E91-A0C4-2D8E9F1B3A57}",
                         "{6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A5 }",
                         "{..\\..\\..\\etc\\passwd-0000-0000-000000}"};
    for (const char *text : bad) {
        EXPECT_FALSE(com::TryStringToGUID(text, g)) << text;
        // On the first round g still holds the id parsed above, so this shows that a failed parse
        // zeroes the output instead of leaving the old value.
        EXPECT_EQ(g, com::GUID{}) << text;
        EXPECT_THROW(com::StringToGUID(text), vcl::EConvertError) << text;
    }
}

TEST(VersionInfoTest, ReadFromTheFileAsData)
{
    std::map<std::string, std::string> v;
    ASSERT_TRUE(com::ReadVersionInfo(GH_DEMO_GAME_LIBRARY, v));
    EXPECT_EQ(v["Comments"], DemoClsid);
    EXPECT_EQ(v["FileVersion"], "1.0.0.1");

    kit::TempDir dir;
    const std::string bytes = kit::ReadAll(GH_DEMO_GAME_LIBRARY);
    struct Case
    {
        const char *Name;
        std::string Bytes;
    } cases[] = {
        {"empty", ""},
        {"not ELF", "MZ this is not a shared library at all, just some text....................................."},
        {"header only", bytes.substr(0, 64)},
        {"cut before the section table", bytes.substr(0, bytes.size() / 2)},
    };
    // The map still holds the entries of the good read when the first case starts, so the
    // emptiness check proves that a failed read clears it.
    for (const Case &c : cases) {
        const std::string file = dir.File(c.Name);
        // The temporary stream closes at the end of this statement, which puts the bytes on disk
        // before the file is read.
        std::ofstream(file, std::ios::binary) << c.Bytes;
        EXPECT_FALSE(com::ReadVersionInfo(file, v)) << c.Name;
        EXPECT_TRUE(v.empty()) << c.Name;
    }
}

// Relies on the base fixture for an installed demo: the first test loads it without installing
// anything itself.
class PluginLoadTest : public TPlugInInstallTest
{
protected:
    // Loads Clsid; the failure's code, 0 on success.
    com::HRESULT Load(const std::string &Clsid)
    {
        auto plugin = std::make_shared<TPlugin>();
        TPluginUserInfo self;
        FillPluginUserInfo(MakeUser(7, "me", 0), self);
        // Only EOleSysError becomes a code. A conversion error from a malformed id passes through
        // to the caller, which is why that test calls LoadPlugin directly.
        try {
            plugin->LoadPlugin(Clsid, 1, "t", self, std::make_shared<TRecordingEvent>(), 1);
        } catch (const com::EOleSysError &E) {
            Message = E.Message();
            return E.ErrorCode();
        }
        // A call that returns without throwing but leaves nothing loaded still counts as a
        // failure.
        return plugin->IsLoaded() ? GH_S_OK : GH_E_FAIL;
    }
    std::string DemoPath() const { return Dir.File("Games/Demo/libdemo.so"); }
    // Text of the last refused load; a later success does not clear it.
    std::string Message;
};

TEST_F(PluginLoadTest, TheInstalledDemoLoadsUnderEitherLetterCase)
{
    EXPECT_EQ(Load(DemoClsid), GH_S_OK) << kit::Utf8(Message);
    EXPECT_EQ(Load("{6a3f1c2e-5b7d-4e91-a0c4-2d8e9f1b3a57}"), GH_S_OK) << kit::Utf8(Message);
    EXPECT_TRUE(IsPluginInstalled(DemoClsid));
}

// Each case spoils one thing of a good installation; the load is refused
// with the code and the log line the case names, and nothing is loaded.
TEST_F(PluginLoadTest, RefusedLibraries)
{
    const std::string unknown = "{11111111-2222-3333-4444-555555555555}";
    // A second id is needed because the registration of the first is not undone between cases.
    // Reusing it would make the "listed but not registered" case find a registered class.
    const std::string unknown2 = "{22222222-2222-3333-4444-555555555555}";
    struct Case
    {
        const char *Name;
        // Runs after the fresh installation of its round, so a digest computed inside it belongs
        // to the library just installed.
        std::function<void()> Spoil;
        std::string Clsid;
        com::HRESULT Code;
        const char *Log;
    } cases[] = {
        {"unknown class id", [] {}, unknown, GH_REGDB_E_CLASSNOTREG, "not in the installed list"},
        {"registered but never installed",
         [&] { Register(unknown, DemoPath()); }, unknown, GH_REGDB_E_CLASSNOTREG, "not in the installed list"},
        {"listed but not registered",
         [&] { List(unknown2, "Games\\Demo\\libdemo.so", com::FileSha256(DemoPath())); }, unknown2,
         GH_REGDB_E_CLASSNOTREG, "Class not registered"},
        {"library outside the games folder",
         [&] { InstallLibrary(GH_DEMO_GAME_LIBRARY, DemoClsid, "Other/libdemo.so"); }, DemoClsid, GH_E_ACCESSDENIED,
         "outside the games folder"},
        {"games folder reached through ..",
         [&] {
             InstallLibrary(GH_DEMO_GAME_LIBRARY, DemoClsid, "Other/libdemo.so");
             // The text of this path begins with the games folder, so comparing prefixes without
             // resolving the ".." would accept it.
             Register(DemoClsid, Dir.Path() + "\\Games\\..\\Other\\libdemo.so");
         },
         DemoClsid, GH_E_ACCESSDENIED, "outside the games folder"},
        {"digest differs from the installed one",
         [&] { List(DemoClsid, "Games\\Demo\\libdemo.so", std::string(64, '0')); }, DemoClsid,
         GH_E_ACCESSDENIED, "digest differs"},
        {"library changed after install",
         [&] { std::ofstream(DemoPath(), std::ios::binary | std::ios::app) << "x"; }, DemoClsid, GH_E_ACCESSDENIED,
         "digest differs"},
        {"writable by everybody", [&] { ::chmod(DemoPath().c_str(), 0666); }, DemoClsid, GH_E_ACCESSDENIED,
         "writable by others"},
        {"writable by its group", [&] { ::chmod(DemoPath().c_str(), 0775); }, DemoClsid, GH_E_ACCESSDENIED,
         "writable by others"},
        {"a link in the games folder to a library elsewhere",
         [&] {
             InstallLibrary(GH_DEMO_GAME_LIBRARY, DemoClsid, "Other/libdemo.so");
             fs::create_symlink(Dir.File("Other/libdemo.so"), Dir.File("Games/Demo/link.so"));
             // The link's own path lies inside the games folder, so the refusal comes from opening
             // it, with the code for an unavailable class rather than denied access.
             Register(DemoClsid, Dir.File("Games/Demo/link.so"));
         },
         DemoClsid, GH_CLASS_E_CLASSNOTAVAILABLE, "cannot be opened"},
        {"version data names another class",
         [&] { InstallLibrary(GH_HOSTILE_PLUGIN_LIBRARY, DemoClsid, "Games/Demo/libdemo.so"); }, DemoClsid,
         GH_E_ACCESSDENIED, "names another class"},
        {"missing library",
         [&] { fs::remove(DemoPath()); }, DemoClsid, GH_CLASS_E_CLASSNOTAVAILABLE, "cannot be opened"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh good installation for each case.
        InstallLibrary(GH_DEMO_GAME_LIBRARY, DemoClsid, "Games/Demo/libdemo.so");
        // Removes what earlier cases left behind. Neither call minds a missing path, as on the
        // first round.
        fs::remove_all(Dir.File("Other"));
        fs::remove(Dir.File("Games/Demo/link.so"));
        c.Spoil();
        // Starts capturing after the spoiling step, so the lines checked below come from the load
        // alone.
        TLogCapture log;
        EXPECT_EQ(uint32_t(Load(c.Clsid)), uint32_t(c.Code)) << kit::Utf8(Message);
        EXPECT_TRUE(log.Has("load refused")) << c.Log;
        // Calling back() on an empty list is undefined, hence the test before showing the last
        // line.
        EXPECT_TRUE(log.Has(c.Log)) << (log.Lines.empty() ? "" : log.Lines.back());
    }
}

TEST_F(PluginLoadTest, LibrariesLoadedOneAfterTheOtherAreEachTheirOwn)
{
    // Each library is loaded through its open descriptor; a second library
    // must not be taken for the first one loaded under the same number.
    InstallLibrary(GH_HOSTILE_PLUGIN_LIBRARY, HostileClsid, "Games/Hostile/libhostile.so");
    EXPECT_EQ(Load(DemoClsid), GH_S_OK) << kit::Utf8(Message);
    EXPECT_EQ(Load(HostileClsid), GH_S_OK) << kit::Utf8(Message);
    // Going back to the demo also covers the opposite mix-up, the second library being taken for
    // the first.
    EXPECT_EQ(Load(DemoClsid), GH_S_OK) << kit::Utf8(Message);
}

TEST_F(PluginLoadTest, MalformedClassIdIsAConversionError)
{
    auto plugin = std::make_shared<TPlugin>();
    TPluginUserInfo self{};
    EXPECT_THROW(plugin->LoadPlugin("{bad}", 1, "t", self, nullptr, 1), vcl::EConvertError);
    EXPECT_FALSE(plugin->IsLoaded());
}

TEST_F(PluginLoadTest, InstallationTestReadsTheVersionData)
{
    EXPECT_TRUE(IsPluginInstalled(DemoClsid));
    // Registered, but the library's Comments carry another class id.
    InstallLibrary(GH_HOSTILE_PLUGIN_LIBRARY, DemoClsid, "Games/Demo/libdemo.so");
    // The path is the same as before; only the class id inside the library changed the answer.
    EXPECT_FALSE(IsPluginInstalled(DemoClsid));
    // A library without version data.
    std::ofstream(DemoPath(), std::ios::binary | std::ios::trunc) << "not a library";
    EXPECT_FALSE(IsPluginInstalled(DemoClsid));
    EXPECT_FALSE(IsPluginInstalled("{11111111-2222-3333-4444-555555555555}"));
    // Malformed text simply counts as not installed here, whereas LoadPlugin throws on it.
    EXPECT_FALSE(IsPluginInstalled("not a class id"));
    // The misbehaving library under its own id: its version data is complete.
    InstallLibrary(GH_HOSTILE_PLUGIN_LIBRARY, HostileClsid, "Games/Hostile/libhostile.so");
    EXPECT_TRUE(IsPluginInstalled(HostileClsid));
}

} // namespace
