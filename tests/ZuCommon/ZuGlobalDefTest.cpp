// The session record and the global definitions.
#include <gtest/gtest.h>

#include <map>

#include "ZuGlobalDef.h"

using namespace zu;

TEST(ZuGlobalDef, SessionRecordStartsEmpty)
{
    // A fresh record counts as user 0, so callers cannot read IsSelf(0) as proof of a log-in.
    THvSelfInfo S;
    EXPECT_EQ(S.GetUserID(), 0u);
    EXPECT_TRUE(S.IsSelf(0)); // before any log-in the user id is still 0
    EXPECT_FALSE(S.IsSelf(1));
    EXPECT_EQ(S.GetUserName(), "");
    EXPECT_EQ(S.BaseUserInfo, TBaseUserInfo{});
    EXPECT_EQ(S.VIPInfo, TUserVIPInfo{});
    EXPECT_TRUE(S.PasswordDigest.empty());
    EXPECT_EQ(S.NextLevelExperience, 0);
    EXPECT_EQ(S.VoucherCount, 0);
}

TEST(ZuGlobalDef, SetBaseUserInfoCopiesTheRecord)
{
    THvSelfInfo S;
    TBaseUserInfo U;
    U.UserId = 4242;
    U.UserName = "张三";
    U.GameBeans = 99;
    S.SetBaseUserInfo(U);
    U.UserName = "changed"; // the copy does not follow its source
    EXPECT_EQ(S.GetUserID(), 4242u);
    EXPECT_TRUE(S.IsSelf(4242));
    // IsSelf(0) holds for an empty record and turns false once a real id is stored.
    EXPECT_FALSE(S.IsSelf(0));
    std::string Name;
    S.GetUserName(Name);
    EXPECT_EQ(Name, "张三");
    EXPECT_EQ(S.BaseUserInfo.GameBeans, 99);
}

TEST(ZuGlobalDef, DefaultsBeforeStartUp)
{
    // The definitions are globals shared by the whole test program, so values loaded by another
    // test must be cleared before the defaults can be seen.
    ResetGlobalDefs();
    EXPECT_EQ(FaceImageBase, 40);
    EXPECT_EQ(MarkImageBase, 50);
    EXPECT_TRUE(ClientDisplayName.empty());
    EXPECT_TRUE(InstallRegName.empty());
    EXPECT_EQ(CngUserInfoName, TCngUserInfoName{});
}

TEST(ZuGlobalDef, LoadFromResourceStrings)
{
    struct Case
    {
        const char *Name;
        std::string One, Seven;
        int32_t Face, Mark;
    };
    // String 1 feeds FaceImageBase and string 7 feeds MarkImageBase. Text that is no number gives
    // the defaults 40 and 50, while "$10" is read as hexadecimal, 16.
    const Case Cases[] = {
        {"numbers", "12", "34", 12, 34},
        {"not numbers", "abc", "", 40, 50},
        {"negative and hex", "-5", "$10", -5, 16},
    };
    // There is no reset between rounds, so the second case also shows that unreadable text puts 40
    // and 50 back over the 12 and 34 just loaded.
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        std::map<int, std::string> Table = {{1, C.One},      {2, "游戏大厅"}, {3, "下载"}, {4, "对战游戏"},
                                            {5, "对战列表"}, {6, "GameHall"}, {7, C.Seven}};
        LoadGlobalDefs([&](int Id) { return Table[Id]; });
        EXPECT_EQ(FaceImageBase, C.Face);
        EXPECT_EQ(MarkImageBase, C.Mark);
        EXPECT_EQ(ClientDisplayName, "游戏大厅");
        EXPECT_EQ(DownloadCaption, "下载");
        EXPECT_EQ(BattleTreeRootText, "对战游戏");
        EXPECT_EQ(BattleListRootText, "对战列表");
        EXPECT_EQ(InstallRegName, "GameHall");
    }
    // Leaves the defaults in place for tests that run later in the same process.
    ResetGlobalDefs();
}

TEST(ZuGlobalDef, ResourceStringsAreCutTo255Characters)
{
    // Only id 2 gets a text, 300 bytes long, of which the first 255 are kept; the other ids answer
    // with an empty string.
    LoadGlobalDefs([](int Id) { return Id == 2 ? std::string(300, 'n') : std::string(); });
    EXPECT_EQ(ClientDisplayName.size(), 255u);
    ResetGlobalDefs();
}
