// Fast restore: a copy of the demo installation in another folder gets its
// folder recorded, its shortcuts and its plug-in registrations back, and
// then finds its game; and the plug-in list it reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "FastRestore.h"
#include "PluginWrapper.h"
#include "SysDM.h"
#include "UpdateFixture.h"
#include "ZuPubUtils.h"
#include "vcl/Registry.h"
#include "win/WinFiles.h"
#include "win/WinGbkText.h"
#include "win/WinRegistry.h"

namespace {

namespace fs = std::filesystem;
using namespace updatetest;

// Runs the restore against a throwaway copy of the demo installation and checks what it leaves in
// the registry file, in the shortcut folders and in the plug-in list. The fixture first points the
// home folders, the install folder and the registry file into one temporary directory, and only
// then do the tests call FastRestoreMgr. Results are read back through the program's own lookups
// and by opening the link files, so the tests share state through process-wide settings that must
// be put back after each one.
constexpr char DemoClsid[] = "{6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A57}";

// An environment variable set for the test's life.
class TEnv
{
public:
    TEnv(const char *Name, const std::string &Value) : FName(Name)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        // FHad tells a variable that was unset from one that was empty, so the destructor can
        // restore either state.
        if (const char *Old = std::getenv(Name))
            FOld = Old, FHad = true;
        ::setenv(Name, Value.c_str(), 1);
    }
    ~TEnv()
    {
        if (FHad)
            ::setenv(FName, FOld.c_str(), 1);
        else
            ::unsetenv(FName);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the fixture passes string
    // literals.
    const char *FName;
    std::string FOld;
    bool FHad = false;
};

class FastRestoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Install = Tmp.File("moved install");
        fs::copy(GH_DEMO_INSTALL_DIR, Install, fs::copy_options::recursive);
        win::SetInstallDir(Install + "/");
        // The registry file lies inside the copy, so keys written by a test never reach the source
        // installation.
        win::SetRegistryFile(Install + "/Registry.dat");
        SavedName = ClientDisplayName;
        SavedReg = InstallRegName;
        ClientDisplayName = "游戏大厅";
        InstallRegName = "DemoHall";
    }
    void TearDown() override
    {
        ClientDisplayName = SavedName;
        InstallRegName = SavedReg;
        win::SetRegistryFile("");
    }
    // Stores the folder that IsProgramPathChanged compares with the current one. The key ends in
    // the InstallRegName set by SetUp, so the two must stay in step. A failed assertion here
    // leaves only this helper, not the calling test.
    void WriteShortCutPath(const std::string &Value)
    {
        vcl::TRegistry Reg;
        Reg.RootKey = win::HKEY_LOCAL_MACHINE;
        ASSERT_TRUE(Reg.OpenKey("\\SOFTWARE\\DemoHall\\", true));
        Reg.WriteString("ShortCutPath", Value);
    }

    // Tmp must be declared first: the initializers below build their paths from it, and reverse
    // destruction restores the environment before Tmp goes.
    kit::TempDir Tmp;
    std::string Install, SavedName, SavedReg;
    TEnv Home{"HOME", Tmp.File("home")};
    TEnv Data{"XDG_DATA_HOME", Tmp.File("home/data")};
    TEnv Config{"XDG_CONFIG_HOME", Tmp.File("home/config")};
};

TEST_F(FastRestoreTest, ACopiedInstallationFindsItsGameAfterTheRestore)
{
    // The copy's registry still names the library in the folder it was
    // copied from.
    EXPECT_EQ(zu::GetComServerPath(DemoClsid).find(Install), std::string::npos);
    EXPECT_TRUE(FastRestoreMgr().IsProgramPathChanged()); // first start: no value

    FastRestoreMgr().Restore();

    EXPECT_FALSE(FastRestoreMgr().IsProgramPathChanged());
    EXPECT_EQ(zu::GetComServerPath(DemoClsid), zu::GetAppDir() + "Games\\Demo\\libdemo.so");
    EXPECT_TRUE(IsPluginInstalled(DemoClsid));
    const std::string Name = win::GbkToUtf8("游戏大厅") + ".desktop";
    // Three links are expected: on the desktop, in the applications folder, and in a subfolder
    // there named after the client. File names are UTF-8, hence the conversion from GBK.
    for (const std::string &Link : {Tmp.File("home/Desktop/" + Name), Tmp.File("home/data/applications/" + Name),
                                    Tmp.File("home/data/applications/" + win::GbkToUtf8("游戏大厅") + "/" + Name)}) {
        SCOPED_TRACE(Link);
        const std::string Text = ReadFile(Link);
        EXPECT_NE(Text.find("[Desktop Entry]"), std::string::npos);
        EXPECT_NE(Text.find("Path=" + Install), std::string::npos) << Text;
    }
}

TEST_F(FastRestoreTest, StoredFolderComparison)
{
    const std::string App = zu::GetAppDir();
    std::string Upper = App;
    for (char &C : Upper)
        C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    // The longer path shows that sharing a prefix with the current folder is not enough to count
    // as unchanged.
    struct
    {
        std::string Stored;
        bool Changed;
    } Cases[] = {
        {App, false},
        {App.substr(0, App.size() - 1), false}, // no trailing separator
        {Upper, false},                         // letter case
        {App + "other\\", true},
        {"", true},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Stored);
        WriteShortCutPath(C.Stored);
        EXPECT_EQ(FastRestoreMgr().IsProgramPathChanged(), C.Changed);
    }
}

// Entries that are not a class id with a path inside the installation are
// never registered.
TEST_F(FastRestoreTest, UnsafeListEntriesAreNotRegistered)
{
    const std::string Evil = "{11111111-2222-3333-4444-555555555555}";
    // Each entry breaks one rule: this one has a well-formed id but climbs out of the folder, the
    // next has an acceptable path but no class id.
    FastRestoreMgr().SetGameDllPath(Evil, "..\\..\\evil.so");
    FastRestoreMgr().SetGameDllPath("not-a-class-id", "Games\\x.so");
    FastRestoreMgr().Restore();
    EXPECT_EQ(zu::GetComServerPath(Evil), "");
    // The demo's own entry is still registered, so a refused entry does not stop the rest of the
    // list.
    EXPECT_EQ(zu::GetComServerPath(DemoClsid), zu::GetAppDir() + "Games\\Demo\\libdemo.so");
    for (const char *P : {"a\\b.so", "Games/x.so"})
        EXPECT_TRUE(IsInstallRelativePath(P)) << P;
    // Refused are rooted and drive paths, and empty, "." or ".." components.
    for (const char *P : {"", "\\abs.so", "/abs.so", "C:\\x.so", "..\\x.so", "a\\..\\..\\x.so", "a\\\\b", ".\\x"})
        EXPECT_FALSE(IsInstallRelativePath(P)) << P;
}

TEST_F(FastRestoreTest, PluginListPaths)
{
    const std::string Lower = "{6a3f1c2e-5b7d-4e91-a0c4-2d8e9f1b3a57}";
    EXPECT_EQ(FastRestoreMgr().GetGameDllPath(Lower), "Games\\Demo\\libdemo.so");
    const size_t Count = FastRestoreMgr().List().Entries().size();
    // Copied out as a string, because the change below may alter the entry Find points to.
    const std::string Digest = FastRestoreMgr().List().Find(DemoClsid)->Digest;
    // Another letter case replaces the entry; its digest stays.
    FastRestoreMgr().SetGameDllPath(Lower, "Games\\Demo2\\libdemo.so");
    EXPECT_EQ(FastRestoreMgr().GetGameDllPath(DemoClsid), "Games\\Demo2\\libdemo.so");
    EXPECT_EQ(FastRestoreMgr().List().Entries().size(), Count);
    EXPECT_EQ(FastRestoreMgr().List().Find(DemoClsid)->Digest, Digest);
    EXPECT_EQ(FastRestoreMgr().GetGameDllPath("{00000000-0000-0000-0000-000000000000}"), "");
    // A list removed on disk reads as empty.
    fs::remove(Install + "/Tesset.dll");
    // The same id gave the Demo2 path above, so the answer follows the file on disk and not
    // entries read earlier.
    EXPECT_EQ(FastRestoreMgr().GetGameDllPath(DemoClsid), "");
}

} // namespace
