// Update packages: what a package may hold, where it may write, and that
// an install interrupted anywhere leaves the old files or the new ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "UpdateFixture.h"
#include "maker/Quillet.h"
#include "maker/UpdatePackage.h"
#include "maker/UpdateSign.h"

namespace {

using namespace maker;
using namespace updatetest;

// Each test starts from the same small installation, made anew in a temporary folder, and drives
// the package installer or the recovery over it. The package goes into the Download folder inside
// the installation, Stage checks and unpacks it beside the old files, and Commit renames the new
// files into place. The outcome is judged by comparing snapshots of the folder. These leave
// Download out, so the journal there is checked by itself.
class UpdatePackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Install = Tmp.File("install");
        Download = Install + "/Download";
        Outside = Tmp.File("outside");
        std::filesystem::create_directories(Download);
        std::filesystem::create_directories(Outside);
        WriteFile(Install + "/a.txt", "old a");
        WriteFile(Install + "/bin/run", "old run", 0755);
        WriteFile(Install + "/Games/Demo/libdemo.so", "old lib", 0755);
        // The version file holds a pair, here 1 and 7. The packages below raise the first number
        // to 2, and the second has to survive that.
        WriteFile(Install + "/LobbyStamp.dll", VersionFileBytes(1, 7));
    }

    std::string PutPackage(const std::string &Bytes, const std::string &Name = "Update0.upd")
    {
        // Putting a package under the same name again replaces the earlier one, so a loop can
        // reuse the name for each case.
        std::string Path = Download + "/" + Name;
        WriteFile(Path, Bytes);
        return Path;
    }

    // A good package: two files replaced, one new in a new folder, the hall
    // version raised.
    std::string GoodPackage()
    {
        // Installing this stages four files: the three listed and the version file. Its commit
        // takes seven renames, two each for a.txt, bin/run and LobbyStamp.dll, which exist, and
        // one for New/Sub/c.txt, which does not. The loops of the interruption tests depend on
        // these counts, so a change here has to be carried over to their limits.
        return BuildPackage({{"a.txt", 0644, "new a"}, {"bin/run", 0755, "new run"}, {"New/Sub/c.txt", 0644, "c"}},
                            {{"LobbyStamp.dll", 2}});
    }

    kit::TempDir Tmp;
    std::string Install, Download, Outside;
};

// Installs one package whole and checks names, bytes, modes and the version pair. The modes in the
// package are not taken as they are: 0666 and 0600 both end as 0644, and 04777 ends as 0755,
// without the set-user-ID bit.
TEST_F(UpdatePackageTest, InstallsFilesMasksModesAndSetsTheVersion)
{
    std::string Bytes = BuildPackage({{"A.TXT", 0666, "new a"}, // takes the spelling on disk
                                      {"bin/run", 04777, "new run"},
                                      {"New/Sub/c.txt", 0600, "c"}},
                                     {{"LobbyStamp.dll", 2}});
    std::string Path = PutPackage(Bytes);
    TPackageInstaller I(Install, Download);
    ASSERT_EQ(I.Stage(Path, Sha256Hex(Bytes)), TPackageError::None) << I.Detail();
    // Nothing in place before the commit.
    EXPECT_EQ(ReadFile(Install + "/a.txt"), "old a");
    // The installer has to be the one that staged: Commit is given no package and works on what
    // Stage left.
    ASSERT_EQ(I.Commit(), TPackageError::None) << I.Detail();

    EXPECT_EQ(ReadFile(Install + "/a.txt"), "new a");
    // On a file system that tells case apart, writing A.TXT by its own spelling would leave two
    // files, the old a.txt among them.
    EXPECT_FALSE(std::filesystem::exists(Install + "/A.TXT"));
    EXPECT_EQ(ModeOf(Install + "/a.txt"), 0644u);
    EXPECT_EQ(ReadFile(Install + "/bin/run"), "new run");
    EXPECT_EQ(ModeOf(Install + "/bin/run"), 0755u);
    EXPECT_EQ(ReadFile(Install + "/New/Sub/c.txt"), "c");
    EXPECT_EQ(ModeOf(Install + "/New/Sub/c.txt"), 0644u);
    uint32_t First = 0, Second = 0;
    ASSERT_EQ(ReadVersionFile(Install + "/LobbyStamp.dll", First, Second), qltOk);
    EXPECT_EQ(First, 2u);
    EXPECT_EQ(Second, 7u); // the unpacker's version is kept
    // No staged, old or journal file is left.
    for (const auto &[Rel, What] : Snapshot(Install))
        EXPECT_EQ(Rel.find("/."), std::string::npos) << Rel;
    // Needs its own check, because the snapshot above skips the Download folder where the journal
    // lies.
    EXPECT_FALSE(std::filesystem::exists(Download + "/" + InstallJournalName));
}

// Every refused package leaves the installation exactly as it was and
// writes nothing outside it.
TEST_F(UpdatePackageTest, HostilePackagesChangeNothing)
{
    const std::string Good = GoodPackage();
    // Builds the manifest member with one line for each file, such as "file <digest> 644 a.txt".
    // Digests come from the data given here, so a case can make the manifest disagree with the
    // archive by passing other data.
    auto Manifest = [](const std::vector<std::pair<std::string, std::string>> &Files) {
        std::string M;
        for (const auto &[Path, Data] : Files)
            M += "file " + Sha256Hex(Data) + " 644 " + Path + "\n";
        return TRawMember{PackageManifestName, '0', 0644, M, {}};
    };
    // The manifest and a.txt are in order and the extra member comes last, unlisted. An ordinary
    // name such as b.txt therefore ends in BadManifest, while an unsafe path or member type has to
    // be reported as UnsafeMember although it is unlisted too.
    auto WithMember = [&](TRawMember Extra) {
        return BuildTarGz({Manifest({{"a.txt", "new a"}}), {"a.txt", '0', 0644, "new a", {}}, Extra});
    };
    // Made before the snapshot below, so that the link counts as part of the old state. The path
    // lnk/x looks harmless as text, and only the link on disk shows that it leads out of the
    // installation.
    std::filesystem::create_symlink(Outside, Install + "/lnk");
    struct TCase
    {
        const char *What;
        std::string Bytes;
        std::string Sha; // the whole package's digest as the list names it; empty: the right one
        // The first error met, whether Stage or Commit reports it.
        TPackageError Expected;
    } Cases[] = {
        {"parent segment", WithMember({"../x", '0', 0644, "x", {}}), {}, TPackageError::UnsafeMember},
        {"deep parent segment", WithMember({"New/../../x", '0', 0644, "x", {}}), {}, TPackageError::UnsafeMember},
        {"absolute path", WithMember({Outside + "/x", '0', 0644, "x", {}}), {}, TPackageError::UnsafeMember},
        {"dot segment", WithMember({"New/./x", '0', 0644, "x", {}}), {}, TPackageError::UnsafeMember},
        {"backslash", WithMember({"..\\x", '0', 0644, "x", {}}), {}, TPackageError::UnsafeMember},
        {"symbolic link", WithMember({"x", '2', 0777, "", Outside + "/x"}), {}, TPackageError::UnsafeMember},
        {"hard link", WithMember({"x", '1', 0644, "", "a.txt"}), {}, TPackageError::UnsafeMember},
        {"character device", WithMember({"x", '3', 0644, "", {}}), {}, TPackageError::UnsafeMember},
        {"pipe", WithMember({"x", '6', 0644, "", {}}), {}, TPackageError::UnsafeMember},
        {"extended header", WithMember({"x", 'x', 0644, "30 path=../../x\n", {}}), {}, TPackageError::UnsafeMember},
        {"through a link in the folder",
         BuildTarGz({Manifest({{"lnk/x", "x"}}), {"lnk/x", '0', 0644, "x", {}}}),
         {},
         TPackageError::UnsafeMember},
        {"member not in the manifest", WithMember({"b.txt", '0', 0644, "b", {}}), {}, TPackageError::BadManifest},
        {"manifest names a missing file",
         BuildTarGz({Manifest({{"a.txt", "new a"}, {"b.txt", "b"}}), {"a.txt", '0', 0644, "new a", {}}}),
         {},
         TPackageError::BadManifest},
        {"manifest not first",
         BuildTarGz({{"a.txt", '0', 0644, "new a", {}}, Manifest({{"a.txt", "new a"}})}),
         {},
         TPackageError::BadManifest},
        {"manifest path leaves the folder",
         BuildTarGz({{PackageManifestName, '0', 0644, "file " + Sha256Hex("x") + " 644 ../x\n", {}},
                     {"../x", '0', 0644, "x", {}}}),
         {},
         TPackageError::BadManifest},
        {"file digest wrong",
         BuildTarGz({Manifest({{"a.txt", "new a"}, {"bin/run", "other"}}),
                     {"a.txt", '0', 0644, "new a", {}},
                     {"bin/run", '0', 0755, "new run", {}}}),
         {},
         TPackageError::DigestMismatch},
        {"package digest wrong", Good, Sha256Hex("something else"), TPackageError::DigestMismatch},
        {"truncated", Good.substr(0, Good.size() / 2), {}, TPackageError::BadArchive},
        {"truncated at the end", Good.substr(0, Good.size() - 4), {}, TPackageError::BadArchive},
        {"not gzip", std::string(4096, 'A'), {}, TPackageError::BadArchive},
        {"empty", "", {}, TPackageError::BadArchive},
    };
    const auto Before = Snapshot(Install);
    // The temporary folder is the parent of the installation, so a member ../x that got through
    // would show up here as a new entry x.
    const std::set<std::string> OutsideBefore = Entries(Tmp.Path());
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        std::string Path = PutPackage(C.Bytes);
        TPackageInstaller I(Install, Download);
        // With no digest named, the digest of the bytes as they stand is used. A truncated package
        // then passes the digest check and has to fail as a bad archive instead of as a mismatch.
        TPackageError E = I.Stage(Path, C.Sha.empty() ? Sha256Hex(C.Bytes) : C.Sha);
        // A package that staging lets through is committed as well, so a case passes only if
        // neither step changes anything.
        if (E == TPackageError::None)
            E = I.Commit();
        EXPECT_EQ(E, C.Expected) << PackageErrorText(E) << " " << I.Detail();
        EXPECT_EQ(Snapshot(Install), Before);
        EXPECT_EQ(Entries(Tmp.Path()), OutsideBefore);
        EXPECT_TRUE(Entries(Outside).empty());
        EXPECT_FALSE(std::filesystem::exists(Download + "/" + InstallJournalName));
    }
}

// A commit that ends after any number of renames (as a killed unpacker's
// would) is rolled back by the next recovery to the old files exactly.
TEST_F(UpdatePackageTest, InterruptedCommitRollsBackAtTheNextRecovery)
{
    const auto Before = Snapshot(Install);
    const std::string Bytes = GoodPackage();
    // 3 replaced files take two renames each, the new one takes one.
    for (int Stop = 1; Stop <= 6; ++Stop) {
        SCOPED_TRACE(Stop);
        std::string Path = PutPackage(Bytes);
        {
            // The inner block destroys the installer before recovery runs. RecoverInstall is given
            // just the two folders, so it has to work from what is on disk, as a new process
            // would.
            TPackageInstaller I(Install, Download);
            ASSERT_EQ(I.Stage(Path, Sha256Hex(Bytes)), TPackageError::None);
            // Returning false ends the commit at that rename. With Stop 1 the first call gives 1 <
            // 1, false, so one rename is done; with Stop 6 a single rename is still to come.
            I.OnRename = [Stop](int Renames) { return Renames < Stop; };
            EXPECT_EQ(I.Commit(), TPackageError::CannotWrite);
        }
        EXPECT_TRUE(std::filesystem::exists(Download + "/" + InstallJournalName));
        // Shows that the commit really got partway. Without this the comparison after the recovery
        // could pass with nothing to undo.
        EXPECT_NE(Snapshot(Install), Before);
        EXPECT_EQ(RecoverInstall(Install, Download), TRecoverResult::RolledBack);
        EXPECT_EQ(Snapshot(Install), Before);
        EXPECT_FALSE(std::filesystem::exists(Download + "/" + InstallJournalName));
        // The first recovery used up the journal, so a second one finds no work and must not touch
        // the files again.
        EXPECT_EQ(RecoverInstall(Install, Download), TRecoverResult::Nothing);
    }
    // Afterwards the same package installs whole.
    std::string Path = PutPackage(Bytes);
    // Uses the same folders after six rollbacks, so anything they left behind that blocks an
    // install would show here.
    TPackageInstaller I(Install, Download);
    ASSERT_EQ(I.Stage(Path, Sha256Hex(Bytes)), TPackageError::None);
    ASSERT_EQ(I.Commit(), TPackageError::None);
    EXPECT_EQ(ReadFile(Install + "/a.txt"), "new a");
}

// A run that ends while it stages (after any number of files) leaves only
// what the next recovery removes: no staged file, no new folder.
TEST_F(UpdatePackageTest, InterruptedStagingIsRemovedAtTheNextRecovery)
{
    const auto Before = Snapshot(Install);
    const std::string Bytes = GoodPackage();
    // Three files of the archive and the version file.
    for (int Stop = 1; Stop <= 4; ++Stop) {
        SCOPED_TRACE(Stop);
        std::string Path = PutPackage(Bytes);
        {
            TPackageInstaller I(Install, Download);
            // Has to be set before Stage, which calls it as it goes. Stop 4 ends the run at the
            // version file, the last of the four.
            I.OnStaged = [Stop](int Files) { return Files < Stop; };
            EXPECT_EQ(I.Stage(Path, Sha256Hex(Bytes)), TPackageError::CannotWrite);
        }
        EXPECT_NE(Snapshot(Install), Before); // staged files are there
        // Commit was never called, yet the result is RolledBack: staging alone already leaves
        // something for the recovery to undo.
        EXPECT_EQ(RecoverInstall(Install, Download), TRecoverResult::RolledBack);
        EXPECT_EQ(Snapshot(Install), Before);
        EXPECT_FALSE(std::filesystem::exists(Download + "/" + InstallJournalName));
    }
}

// The staging of the next run also recovers first: a journal left behind
// never mixes with a new install.
TEST_F(UpdatePackageTest, StagingRecoversALeftJournalFirst)
{
    const auto Before = Snapshot(Install);
    const std::string Bytes = GoodPackage();
    std::string Path = PutPackage(Bytes);
    {
        TPackageInstaller I(Install, Download);
        ASSERT_EQ(I.Stage(Path, Sha256Hex(Bytes)), TPackageError::None);
        // Stops after three of the seven renames, so old and new files are mixed when the next
        // installer starts.
        I.OnRename = [](int Renames) { return Renames < 3; };
        EXPECT_EQ(I.Commit(), TPackageError::CannotWrite);
    }
    // Forty bytes of a package cannot install. If the files change during the next Stage, it is
    // the recovery that changed them.
    std::string Bad = PutPackage(Bytes.substr(0, 40), "Update1.upd");
    TPackageInstaller I(Install, Download);
    EXPECT_EQ(I.Stage(Bad), TPackageError::BadArchive);
    // The old files are back although Stage itself failed, so the recovery does not depend on the
    // new package being good.
    EXPECT_EQ(Snapshot(Install), Before);
}

// Covers the signature of a list's text and the comparison of digests. A signature counts only for
// the exact text and the matching key.
TEST(UpdateSignTest, SignaturesAndDigests)
{
    std::string Priv, Pub, OtherPriv, OtherPub;
    // The second pair supplies a well-formed key that did not sign the list.
    ASSERT_TRUE(GenerateUpdateKeyPair(Priv, Pub));
    ASSERT_TRUE(GenerateUpdateKeyPair(OtherPriv, OtherPub));
    const std::string List = "[VersionList]\r\nVersion=2\r\n";
    const std::string Sig = SignUpdateData(List, Priv);
    // 128 hexadecimal digits, which is 64 bytes.
    ASSERT_EQ(Sig.size(), 128u);
    EXPECT_TRUE(VerifyUpdateSignature(List, Sig, Pub));
    // Blanks and a line end around the signature are accepted, as a signature read from a text
    // file may carry them.
    EXPECT_TRUE(VerifyUpdateSignature(List, "  " + Sig + "\r\n", Pub));
    struct
    {
        // Each entry spoils one of text, signature or key and keeps the other two right, so a
        // failure points to one check. The short signature has 126 digits, one byte less than the
        // full 128.
        const char *What;
        std::string Data, Sig, Key;
    } Bad[] = {
        {"changed text", List + " ", Sig, Pub},
        {"other key", List, Sig, OtherPub},
        {"empty signature", List, "", Pub},
        {"short signature", List, Sig.substr(0, 126), Pub},
        {"not hexadecimal", List, std::string(128, 'z'), Pub},
        {"flipped bit", List, std::string(1, Sig[0] == '0' ? '1' : '0') + Sig.substr(1), Pub},
        {"no key", List, Sig, ""},
        {"short key", List, Sig, Pub.substr(0, 31)},
    };
    for (const auto &B : Bad)
        EXPECT_FALSE(VerifyUpdateSignature(B.Data, B.Sig, B.Key)) << B.What;

    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The case of the hexadecimal digits does not matter.
    EXPECT_TRUE(SameSha256(Sha256Hex("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    EXPECT_FALSE(SameSha256(Sha256Hex("abc"), Sha256Hex("abd")));
    // Two empty digests are equal as strings but must not match, or a missing digest would pass
    // for a right one.
    EXPECT_FALSE(SameSha256("", ""));
}

// The key file holds the key as hexadecimal digits. Loading accepts a line end after them and a
// folder given with or without the final slash.
TEST(UpdateSignTest, PublicKeyFromTheInstallation)
{
    kit::TempDir Dir;
    std::string Priv, Pub, Key;
    ASSERT_TRUE(GenerateUpdateKeyPair(Priv, Pub));
    EXPECT_FALSE(LoadUpdatePublicKey(Dir.Path(), Key)); // none
    WriteFile(Dir.File(UpdateKeyFileName), BytesToHex(Pub) + "\n");
    ASSERT_TRUE(LoadUpdatePublicKey(Dir.Path() + "/", Key));
    EXPECT_EQ(Key, Pub);
    // Dropping two digits leaves the key one byte short.
    WriteFile(Dir.File(UpdateKeyFileName), BytesToHex(Pub).substr(2));
    EXPECT_FALSE(LoadUpdatePublicKey(Dir.Path(), Key));
    // Key still held the good key from the load before, so this shows that a failed load clears it
    // and a caller cannot go on with an old one.
    EXPECT_TRUE(Key.empty());
    WriteFile(Dir.File(UpdateKeyFileName), std::string(1000, 'a'));
    EXPECT_FALSE(LoadUpdatePublicKey(Dir.Path(), Key));
}

} // namespace
