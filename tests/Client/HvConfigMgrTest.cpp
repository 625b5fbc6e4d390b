/*
 * Runs the client's settings managers against real files in a temporary installation and checks
 * what they read, refuse and write. A test writes a file, mostly sealed, builds a manager on it
 * and compares the values; a second manager, or the unsealed text, shows what really reached the
 * disk. Content, permission bits and owner together decide whether a file counts, and one that
 * doesn't reads as defaults. Remembered passwords also depend on RememberKey.dat, which the first
 * encryption makes.
 */
#include "HvConfigMgr.h"

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "ClientFixture.h"
#include "ZuBuildKeys.h"
#include "ZuEncrypt.h"
#include "vcl/SysUtils.h"

namespace {

using ConfigMgrTest = ClientInstallTest;

// Gives a test file the form the managers accept; the same text unsealed would be read as if the
// file were missing.
std::string Sealed(const std::string &IniText)
{
    return zu::SealText(IniText);
}

// Names match without regard to case. "Bob" finds "BOB" at place 1, that entry goes, and the new
// spelling is added at the end, so three accounts stay three and carol moves from 2 to 1.
TEST_F(ConfigMgrTest, AddLoginUserMovesTheAccountToTheEndAndForgetsAnUnrememberedPassword)
{
    const std::string digest = zu::HashPassword("secret");
    WriteFile("Config.ini", Sealed("[LoginUsers]\r\nUserCount=3\r\nUserName0=alice\r\nUserName1=BOB\r\n"
                                   "UserName2=carol\r\n"),
              0600);
    THvConfigMgr mgr;
    mgr.AddLoginUser("Bob", digest, false);

    TLoginUserAry users = mgr.GetLoginUsers();
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0].Name, "alice");
    EXPECT_EQ(users[1].Name, "carol");
    EXPECT_EQ(users[2].Name, "Bob");
    EXPECT_FALSE(users[2].RememberPwd);
    EXPECT_EQ(users[2].Password, "");

    // Reads the stored keys directly, past THvConfigMgr, which could hide a leftover password when
    // RememberPwd is false.
    zu::TCustomConfigMgr onDisk;
    onDisk.LoadFromText(zu::UnsealText(ReadFile("Config.ini")));
    // The default "x" would come back if the key were missing, so the empty result shows that it
    // was written with no value.
    EXPECT_EQ(onDisk.ReadString("LoginUsers", "Password2", "x"), "");
    EXPECT_EQ(onDisk.ReadString("LoginUsers", "RememberPwd2", ""), "False");
    EXPECT_EQ(FileMode("Config.ini"), 0600u);
}

TEST_F(ConfigMgrTest, ARememberedDigestReadsBackUnderTheInstallationsOwnSecret)
{
    const std::string digest = zu::HashPassword("secret");
    ASSERT_EQ(digest.size(), 32u);
    THvConfigMgr mgr;
    mgr.AddLoginUser("alice", digest, true);

    // A new manager has nothing in memory, so the digest must come from the file and be decrypted
    // with the stored secret.
    THvConfigMgr again;
    TLoginUserAry users = again.GetLoginUsers();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_TRUE(users[0].RememberPwd);
    EXPECT_EQ(users[0].Password, digest);

    // The stored value is hexadecimal of the same length, and not under the
    // empty key.
    zu::TCustomConfigMgr onDisk;
    onDisk.LoadFromText(zu::UnsealText(ReadFile("Config.ini")));
    std::string stored = onDisk.ReadString("LoginUsers", "Password0", "");
    // Two hexadecimal digits for each of the digest's 32 characters.
    EXPECT_EQ(stored.size(), 64u);
    EXPECT_NE(stored, zu::EncryptToHex(digest, ""));
    EXPECT_EQ(FileMode("RememberKey.dat"), 0600u);
}

TEST_F(ConfigMgrTest, AStoredValueCountsOnlyWhenItDecryptsToADigest)
{
    const std::string digest = zu::HashPassword("secret");
    // Must come before the secret is read, as the file doesn't exist until something is encrypted.
    // The encrypted text itself doesn't matter.
    EncryptRememberedPassword("x"); // makes the installation's secret
    const std::string secret = ReadFile("RememberKey.dat");
    struct Case
    {
        const char *What;
        std::string Stored;
        std::string Read;
        // Marks the row whose value must be rewritten under this installation's secret by the mere
        // reading of the accounts.
        bool StoredAgain;
    } cases[] = {
        {"this installation's key", zu::EncryptToHex(digest, secret), digest, false},
        {"the empty key of an older file", zu::EncryptToHex(digest, ""), digest, true},
        {"a secret made again since", zu::EncryptToHex(digest, "0123456789ABCDEF0123456789ABCDEF"), "", false},
        {"no digest under the empty key", zu::EncryptToHex("not a digest of 32 characters!!", ""), "", false},
        {"a lower-case digest", zu::EncryptToHex(vcl::LowerCase(digest), secret), "", false},
        {"not hexadecimal", "ZZ", "", false},
    };
    for (const Case &c : cases) {
        WriteFile("Config.ini",
                  Sealed("[LoginUsers]\r\nUserCount=1\r\nUserName0=alice\r\nPassword0=" + c.Stored +
                         "\r\nRememberPwd0=True\r\n"),
                  0600);
        TLoginUserAry users = THvConfigMgr().GetLoginUsers();
        ASSERT_EQ(users.size(), 1u) << c.What;
        // A value that doesn't decrypt to an upper-case hexadecimal digest counts as no password.
        // That is how a wrong key is noticed: it yields other bytes, not an error.
        EXPECT_EQ(users[0].Password, c.Read) << c.What;
        // The flag is read by itself and stays true even when the password is dropped.
        EXPECT_TRUE(users[0].RememberPwd) << c.What;
        zu::TCustomConfigMgr onDisk;
        onDisk.LoadFromText(zu::UnsealText(ReadFile("Config.ini")));
        const std::string now = onDisk.ReadString("LoginUsers", "Password0", "");
        if (c.StoredAgain) {
            EXPECT_EQ(now, zu::EncryptToHex(digest, secret)) << c.What;
            // The rewritten value must also be readable, so the accounts are loaded once more.
            EXPECT_EQ(THvConfigMgr().GetLoginUsers().at(0).Password, digest) << c.What;
        } else {
            // Reading leaves a refused value in the file as it was and doesn't erase it.
            EXPECT_EQ(now, c.Stored) << c.What;
        }
    }
}

// The settings are lines of text, so a name with a line break could start a line of its own: the
// first one here would open a second [LoginUsers] section. Such a name is dropped silently and the
// accounts already stored stay as they are.
TEST_F(ConfigMgrTest, AnAccountNameWithALineBreakIsNotStoredAndThrowsNothing)
{
    const std::string digest = zu::HashPassword("secret");
    THvConfigMgr mgr;
    mgr.AddLoginUser("alice", digest, true);
    const std::string before = ReadFile("Config.ini");
    for (const std::string &name : {std::string("bob\r\n[LoginUsers]"), std::string("bob\ncarol"),
                                    std::string("bob\rx"), std::string("bob\0x", 5)}) {
        EXPECT_NO_THROW(mgr.AddLoginUser(name, digest, true)) << kit::Utf8(name);
        // The whole file is compared, so a change to any other account would show as well.
        EXPECT_EQ(ReadFile("Config.ini"), before) << kit::Utf8(name);
    }
    TLoginUserAry users = mgr.GetLoginUsers();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].Name, "alice");
}

TEST_F(ConfigMgrTest, ASettingsFileOfAnotherUserIsNotTrusted)
{
    // Changing a file's owner needs root, so under an ordinary account the test is skipped, not
    // failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the administrator can give a file to another user";
    const std::string good = Sealed("[BattleGameParam]\r\nGameExe_1=/bin/game\r\n");
    struct Case
    {
        const char *What;
        // 4242 only has to differ from the current user, which is 0 once the check above has
        // passed.
        uid_t Owner;
        const char *Exe;
    } cases[] = {
        {"this user's", ::geteuid(), "/bin/game"},
        {"another user's", 4242, ""},
    };
    for (const Case &c : cases) {
        WriteFile("Config.ini", good, 0600);
        // Needed in each round: WriteFile truncates an existing file, and that keeps the owner set
        // in the round before.
        ASSERT_EQ(::chown(Dir.File("Config.ini").c_str(), c.Owner, c.Owner), 0);
        std::string exe, params;
        THvConfigMgr().GetBattleGameParam(1, exe, params);
        EXPECT_EQ(exe, c.Exe) << c.What;
        WriteFile("AgentConfig.ini", Sealed("[Config]\r\nAgentID=9\r\n"), 0644);
        ASSERT_EQ(::chown(Dir.File("AgentConfig.ini").c_str(), c.Owner, c.Owner), 0);
        // A non-empty Exe marks the row whose files count, so the same column decides whether the
        // agent id is 9 or the default 0.
        EXPECT_EQ(TAgentConfigMgr().AgentID, *c.Exe ? 9 : 0) << c.What;
    }
}

// A secret that group or others may read is passed over, although its content is intact. What
// takes its place depends on the build: with a key built in, that key is used; without one the
// result is empty and there is nothing to store.
TEST_F(ConfigMgrTest, ASecretOthersCanReadIsNotUsed)
{
    EncryptRememberedPassword("x"); // makes the secret
    const std::string secret = ReadFile("RememberKey.dat");
    ASSERT_EQ(secret.size(), 32u);
    ::chmod(Dir.File("RememberKey.dat").c_str(), 0644);
    const std::string hex = EncryptRememberedPassword("digest");
    if (zu::BuildKeys::RememberPasswordKey[0] == '\0')
        EXPECT_EQ(hex, ""); // no trusted key: nothing is remembered
    else
        EXPECT_EQ(hex, zu::EncryptToHex("digest", zu::BuildKeys::RememberPasswordKey));
    // Holds for both builds: the exposed secret must not have been used.
    EXPECT_NE(hex, zu::EncryptToHex("digest", secret));
}

TEST_F(ConfigMgrTest, BattleGameParamsSurviveASaveAndReload)
{
    THvConfigMgr mgr;
    mgr.SetBattleGameParam(12, "/opt/games/war3", "-window");
    std::string exe, params;
    THvConfigMgr().GetBattleGameParam(12, exe, params);
    EXPECT_EQ(exe, "/opt/games/war3");
    EXPECT_EQ(params, "-window");
    // Both strings still hold the values of game 12, so this also shows that an unknown game
    // empties them.
    THvConfigMgr().GetBattleGameParam(13, exe, params);
    EXPECT_EQ(exe, "");
    EXPECT_EQ(params, "");
    EXPECT_EQ(FileMode("Config.ini"), 0600u);
}

// The first row is the control: the same sealed text with mode 0600 is accepted, so each later row
// fails for its one difference. The changed byte has only its lowest bit flipped, and 0620 and
// 0602 each add a single write bit.
TEST_F(ConfigMgrTest, DamagedMissingAndUntrustedFilesReadAsDefaults)
{
    const std::string good = Sealed("[BattleGameParam]\r\nGameExe_1=/bin/game\r\n");
    struct Case
    {
        const char *What;
        std::string Data;
        mode_t Mode;
        const char *Exe;
    } cases[] = {
        {"sound", good, 0600, "/bin/game"},
        {"missing", "", 0, ""},
        {"one byte changed", good.substr(0, good.size() - 1) + char(good.back() ^ 1), 0600, ""},
        {"cut", good.substr(0, 16), 0600, ""},
        {"plain text", "[BattleGameParam]\r\nGameExe_1=/bin/game\r\n", 0600, ""},
        {"group-writable", good, 0620, ""},
        {"world-writable", good, 0602, ""},
    };
    for (const Case &c : cases) {
        ::unlink(Dir.File("Config.ini").c_str());
        // Mode 0 stands for the missing file: the old one was just removed and none is written.
        if (c.Mode != 0)
            WriteFile("Config.ini", c.Data, c.Mode);
        std::string exe, params;
        THvConfigMgr().GetBattleGameParam(1, exe, params);
        EXPECT_EQ(exe, c.Exe) << c.What;
    }
}

// The file is gone, yet the same manager still answers from memory. A missing file must not wipe
// settings made since the start, while a new manager would find only defaults.
TEST_F(ConfigMgrTest, AMissingFileKeepsWhatWasSetInThisRun)
{
    THvConfigMgr mgr;
    mgr.SetBattleGameParam(3, "/bin/a", "");
    ::unlink(Dir.File("Config.ini").c_str());
    std::string exe, params;
    mgr.GetBattleGameParam(3, exe, params);
    EXPECT_EQ(exe, "/bin/a");
}

// The new content has to be written completely elsewhere before it replaces the old file. Writing
// straight into Config.ini would lose the old settings at the first error.
TEST_F(ConfigMgrTest, ASaveThatFailsMidwayLeavesTheOldFile)
{
    THvConfigMgr mgr;
    mgr.SetBattleGameParam(1, "/bin/old", "");
    const std::string before = ReadFile("Config.ini");

    // Files may grow to a few bytes only: the new file's write fails part way.
    struct rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the save can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    tiny.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    mgr.SetBattleGameParam(1, std::string(4000, 'n'), "");
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler are restored before the checks, because the limit covers each file this
    // process writes, a redirected test log included.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(ReadFile("Config.ini"), before);
    // The one entry left is Config.ini itself.
    EXPECT_EQ(win::ListDirectory(win::FromNativePath(Dir.Path())).size(), 1u) << "no temporary file left";
    std::string exe, params;
    THvConfigMgr().GetBattleGameParam(1, exe, params);
    EXPECT_EQ(exe, "/bin/old");
}

// A missing or unusable key takes its own default and leaves its neighbours alone. In the last row
// FontBold=2 is not 1 and so not bold, and the size "x" becomes 9. The [BossKey] row replaces the
// default of Alt with key 81 by Ctrl with key 66, switched off.
TEST_F(ConfigMgrTest, UserSettingsTakeTheirDefaultsKeyByKey)
{
    struct Case
    {
        const char *Text;
        bool CloseHint;
        const char *FontName;
        int FontSize;
        bool Bold;
        int GameType;
        int AreaId;
        TBossKeyRec Boss;
    } cases[] = {
        {"", true, "宋体", 9, false, 0, -1, {1, 0, 0, 1, 81}},
        {"[SysOption]\r\nDisplayCloseHint=False\r\n[BattleChatFonts]\r\nFontName=Arial\r\nFontSize=12\r\n"
         "FontBold=1\r\n[UserLastExitState]\r\nGameType=2\r\nAreaID=77\r\n",
         false, "Arial", 12, true, 2, 77, {1, 0, 0, 1, 81}},
        {"[BossKey]\r\nIsEnable=0\r\nCtrl=1\r\nAlt=0\r\nKey=66\r\n", true, "宋体", 9, false, 0, -1, {0, 0, 1, 0, 66}},
        {"[BattleChatFonts]\r\nFontBold=2\r\nFontSize=x\r\n", true, "宋体", 9, false, 0, -1, {1, 0, 0, 1, 81}},
    };
    for (const Case &c : cases) {
        THvUserConfigMgr mgr;
        // Comes before the file is written because it makes the folder Users/42, which WriteFile
        // would not create. Load follows the writing, as setting the id alone would miss the new
        // content.
        mgr.SetUserId(42);
        WriteFile("Users/42/Config.ini", Sealed(c.Text), 0600);
        mgr.Load();
        EXPECT_EQ(mgr.DisplayCloseHint(), c.CloseHint) << c.Text;
        EXPECT_EQ(mgr.BattleChatFont()->Name(), c.FontName) << c.Text;
        EXPECT_EQ(mgr.BattleChatFont()->Size(), c.FontSize) << c.Text;
        EXPECT_EQ(mgr.BattleChatFont()->Style().Contains(vcl::fsBold), c.Bold) << c.Text;
        EXPECT_EQ(mgr.LastGameType(), c.GameType) << c.Text;
        EXPECT_EQ(mgr.LastAreaId(), c.AreaId) << c.Text;
        EXPECT_EQ(mgr.BossKey().IsEnable, c.Boss.IsEnable) << c.Text;
        EXPECT_EQ(mgr.BossKey().Ctrl, c.Boss.Ctrl) << c.Text;
        EXPECT_EQ(mgr.BossKey().Alt, c.Boss.Alt) << c.Text;
        EXPECT_EQ(mgr.BossKey().Key, c.Boss.Key) << c.Text;
    }
}

TEST_F(ConfigMgrTest, UserSettersSaveEveryValueAndTheFontIsACopy)
{
    THvUserConfigMgr mgr;
    mgr.SetUserId(7);
    EXPECT_TRUE(win::DirectoryExists(win::FromNativePath(Dir.File("Users/7"))));
    mgr.Load();
    {
        vcl::TFont font;
        font.SetName("Courier");
        font.SetSize(14);
        font.SetColor(0x0000FF);
        font.SetStyle({vcl::fsItalic, vcl::fsStrikeOut});
        mgr.SetBattleChatFont(&font);
    }
    // There is no separate save call: each setter writes by itself, and the second manager below
    // finds all the values.
    mgr.SetDisplayCloseHint(false);
    mgr.SetLastExitState(1, 300);
    mgr.SetBossKey({1, 1, 1, 0, 90});
    EXPECT_EQ(mgr.BattleChatFont()->Name(), "Courier");

    THvUserConfigMgr again;
    again.SetUserId(7);
    again.Load();
    EXPECT_FALSE(again.DisplayCloseHint());
    EXPECT_EQ(again.BattleChatFont()->Name(), "Courier");
    EXPECT_EQ(again.BattleChatFont()->Size(), 14);
    EXPECT_EQ(again.BattleChatFont()->Color(), 0x0000FF);
    EXPECT_TRUE(again.BattleChatFont()->Style().Contains(vcl::fsItalic));
    EXPECT_TRUE(again.BattleChatFont()->Style().Contains(vcl::fsStrikeOut));
    // Only the two styles that were set come back; bold was not among them.
    EXPECT_FALSE(again.BattleChatFont()->Style().Contains(vcl::fsBold));
    EXPECT_EQ(again.LastGameType(), 1);
    EXPECT_EQ(again.LastAreaId(), 300);
    EXPECT_EQ(again.BossKey().Shift, 1);
    EXPECT_EQ(again.BossKey().Alt, 0);
    EXPECT_EQ(again.BossKey().Key, 90);
    EXPECT_EQ(FileMode("Users/7/Config.ini"), 0600u);
}

// Entries are counted from 00 without gaps. In the first row id 5 counts, the 0 at 01 ends the
// table and 7 is never reached, which gives 1. In the third row 00 is missing, so the entry at 01
// doesn't count either. This file is plain text, unlike the sealed settings.
TEST_F(ConfigMgrTest, AreaColorTableEndsAtTheFirstMissingOrZeroId)
{
    struct Case
    {
        const char *Text;
        size_t Count;
    } cases[] = {
        {"[CardAreaColor]\r\nAreaID00=5\r\nAreaID01=0\r\nAreaID02=7\r\n", 1},
        {"[CardAreaColor]\r\nAreaID00=5\r\nIsBold00=0\r\nAreaColor00=255\r\nAreaID01=6\r\n", 2},
        {"[CardAreaColor]\r\nAreaID01=6\r\n", 0},
        {"", 0},
    };
    for (const Case &c : cases) {
        WriteFile("UIConfig.ini", c.Text);
        TUIConfigMgr mgr;
        EXPECT_EQ(mgr.CardAreaColors().size(), c.Count) << c.Text;
    }
    // The loop ended with an empty file, so the two-entry text is written again before a new
    // manager is built.
    WriteFile("UIConfig.ini", cases[1].Text);
    TUIConfigMgr mgr;
    TCardAreaColor e;
    mgr.GetCardAreaColor(5, e);
    EXPECT_EQ(e.AreaId, 5);
    EXPECT_EQ(e.IsBold, 0);
    EXPECT_EQ(e.Color, 255);
    mgr.GetCardAreaColor(6, e);
    // Area 6 lists only its id, so it takes the defaults of a listed area: bold and colour 0.
    EXPECT_EQ(e.IsBold, 1);
    EXPECT_EQ(e.Color, 0);
    // An area not in the table gets its id back, not bold. The record still held the bold flag of
    // area 6, so it must be filled in completely.
    mgr.GetCardAreaColor(99, e);
    EXPECT_EQ(e.AreaId, 99);
    EXPECT_EQ(e.IsBold, 0);
    EXPECT_EQ(e.Color, 0);
}

// Others may read this file, as mode 0644 is accepted, but not write it: with 0666 even a proper
// seal doesn't help. A refused file leaves the id at 0 and the texts empty.
TEST_F(ConfigMgrTest, AgentSettingsComeFromTheSealedFileOnly)
{
    const std::string text = "[Config]\r\nAgentID=9\r\nAgentName=代理\r\nUserNamePrefix=dl_\r\nDownloadID=3\r\n";
    struct Case
    {
        const char *What;
        std::string Data;
        mode_t Mode;
        int AgentId;
        const char *Prefix;
    } cases[] = {
        {"sealed", Sealed(text), 0644, 9, "dl_"},
        {"plain", text, 0644, 0, ""},
        {"world-writable", Sealed(text), 0666, 0, ""},
    };
    for (const Case &c : cases) {
        WriteFile("AgentConfig.ini", c.Data, c.Mode);
        TAgentConfigMgr mgr;
        EXPECT_EQ(mgr.AgentID, c.AgentId) << c.What;
        EXPECT_EQ(mgr.UserNamePrefix, c.Prefix) << c.What;
        // Empty in the sealed row too, since the text has a DownloadID but no DownloadName.
        EXPECT_EQ(mgr.DownloadName, "") << c.What;
    }
    TAgentConfigMgr none;
    ::unlink(Dir.File("AgentConfig.ini").c_str());
    EXPECT_EQ(TAgentConfigMgr().AgentName, "");
}

} // namespace
