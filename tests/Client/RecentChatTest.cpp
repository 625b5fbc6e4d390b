// Recent chat partners of one user in one area: the file is named from the
// two ids, written whole by replacing and read back line by line, skipping
// what is damaged or not a partner; the list keeps at most 200, newest first.
#include <filesystem>

#include "CardRecentChatUserForArea.h"
#include "ClientFixture.h"
#include "ClientUtils.h"

namespace {

class RecentChat : public ClientInstallTest
{
protected:
    void SetUp() override
    {
        ClientInstallTest::SetUp();
        Mgr.OnChange = [this](vcl::TObject *Sender, const TRecentChatUserItem *Items, int Count) {
            EXPECT_EQ(Sender, &Mgr);
            Events.push_back(Count > 0 ? Items[0].UserID : 0);
        };
    }
    static TRecentChatUserItem User(int Id, const std::string &Name = "")
    {
        return TRecentChatUserItem{Id, Id % 7, Name.empty() ? "user" + std::to_string(Id) : Name,
                                   "昵称" + std::to_string(Id)};
    }
    std::string File() const { return ReadFile("ChatLogs/7/RecentChat/3.txt"); }
    bool FileThere() const { return std::filesystem::exists(Dir.File("ChatLogs/7/RecentChat/3.txt")); }
    void Seed(const std::string &Text)
    {
        std::filesystem::create_directories(Dir.File("ChatLogs/7/RecentChat"));
        WriteFile("ChatLogs/7/RecentChat/3.txt", Text);
    }

    TCardRecentChatUserForAreaMgr Mgr;
    std::vector<int> Events; // the first entry's id at each change
};

TEST_F(RecentChat, PartnersAreSavedNewestFirstAndReadBack)
{
    Mgr.Open(7, 3);
    EXPECT_TRUE(Mgr.Loaded());
    EXPECT_EQ(Events, std::vector<int>{0}) << "opening fires once, empty";
    EXPECT_FALSE(FileThere());
    Mgr.AddUser(User(11));
    Mgr.AddUser(User(12));
    Mgr.AddUser(User(13));
    Mgr.AddUser(User(11)); // moves to the front
    EXPECT_EQ(Events, (std::vector<int>{0, 11, 12, 13, 11}));
    EXPECT_EQ(File(), "11\t4\tuser11\t昵称11\r\n13\t6\tuser13\t昵称13\r\n12\t5\tuser12\t昵称12\r\n");
    EXPECT_EQ(FileMode("ChatLogs/7/RecentChat/3.txt"), 0644u);

    TCardRecentChatUserForAreaMgr again;
    again.Open(7, 3);
    ASSERT_EQ(again.Count(), 3);
    TRecentChatUserItem found;
    ASSERT_TRUE(again.FindUser(13, found));
    EXPECT_EQ(found.NickName, "昵称13");
    EXPECT_EQ(found.FaceIndex, 6);
    int index = 0;
    EXPECT_TRUE(again.IndexOfUser(12, index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(again.IndexOfUser(99, index));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(again.FindUser(99, found));
}

TEST_F(RecentChat, TheFirstPartnerAgainChangesNothing)
{
    Mgr.Open(7, 3);
    Mgr.AddUser(User(11));
    std::filesystem::remove(Dir.File("ChatLogs/7/RecentChat/3.txt"));
    Events.clear();
    Mgr.AddUser(User(11, "renamed"));
    EXPECT_TRUE(Events.empty());
    EXPECT_FALSE(FileThere()) << "no save";
}

TEST_F(RecentChat, WhatIsIgnored)
{
    Mgr.AddUser(User(11)); // before Open
    EXPECT_TRUE(Events.empty());
    EXPECT_FALSE(FileThere());
    Mgr.Open(7, 3);
    Mgr.AddUser(User(-5));
    Mgr.AddUser(User(7)); // the own user
    EXPECT_EQ(Mgr.Count(), 0);
    EXPECT_FALSE(FileThere());
}

TEST_F(RecentChat, TheTwoHundredAndFirstDropsTheOldest)
{
    Mgr.Open(7, 3);
    for (int id = 101; id <= 301; ++id)
        Mgr.AddUser(User(id));
    EXPECT_EQ(Mgr.Count(), 200);
    EXPECT_EQ(Mgr.Items(0).UserID, 301);
    EXPECT_EQ(Mgr.Items(199).UserID, 102);
    std::string f = File();
    EXPECT_EQ(std::count(f.begin(), f.end(), '\n'), 200);
}

TEST_F(RecentChat, ADamagedFileLoadsWhatIsSound)
{
    std::string text = "21\t1\ta\tA\r\n"
                       "7\t1\tself\tS\r\n"      // the own user
                       "0\t1\tzero\tZ\r\n"      // no user
                       "nine\t1\tnot a number\tN\r\n"
                       "21\t2\tagain\tA2\r\n"   // seen already
                       "22\t3\tthree fields\r\n"
                       "\x01\xff\xfe garbage\r\n"
                       "23\tface?\tb\tB\tmore\n" // a face that is no number reads 0; more fields are ignored
                       "24\t4\tc\tC";           // no line end at the end
    Seed(text);
    Mgr.Open(7, 3);
    ASSERT_EQ(Mgr.Count(), 3);
    EXPECT_EQ(Mgr.Items(0).UserName, "a");
    EXPECT_EQ(Mgr.Items(1).UserID, 23);
    EXPECT_EQ(Mgr.Items(1).FaceIndex, 0);
    EXPECT_EQ(Mgr.Items(2).NickName, "C");
    // a file of 250 sound lines loads its first 200
    std::string many;
    for (int id = 101; id <= 350; ++id)
        many += std::to_string(id) + "\t0\tu\tn\r\n";
    Seed(many);
    TCardRecentChatUserForAreaMgr big;
    big.Open(7, 3);
    EXPECT_EQ(big.Count(), 200);
    EXPECT_EQ(big.Items(199).UserID, 300);
}

TEST_F(RecentChat, NamesCannotBreakTheirLine)
{
    Mgr.Open(7, 3);
    Mgr.AddUser(TRecentChatUserItem{31, 1, "tab\there", "line\r\nbreak"});
    Mgr.AddUser(User(32));
    EXPECT_EQ(File(), "32\t4\tuser32\t昵称32\r\n31\t1\ttab here\tline  break\r\n");
    TCardRecentChatUserForAreaMgr again;
    again.Open(7, 3);
    EXPECT_EQ(again.Count(), 2);
}

TEST_F(RecentChat, AFailedSaveKeepsTheListAndTheOldFile)
{
    Seed("41\t1\told\tO\r\n");
    Mgr.Open(7, 3);
    // the file's place becomes a folder: the new file cannot replace it
    std::filesystem::remove(Dir.File("ChatLogs/7/RecentChat/3.txt"));
    std::filesystem::create_directories(Dir.File("ChatLogs/7/RecentChat/3.txt/x"));
    Mgr.AddUser(User(42));
    EXPECT_EQ(Mgr.Count(), 2);
    EXPECT_EQ(Mgr.Items(0).UserID, 42);
    EXPECT_TRUE(std::filesystem::is_directory(Dir.File("ChatLogs/7/RecentChat/3.txt")));
    // areas and users have files of their own
    TCardRecentChatUserForAreaMgr other;
    other.Open(8, 3);
    other.AddUser(User(43));
    EXPECT_TRUE(std::filesystem::exists(Dir.File("ChatLogs/8/RecentChat/3.txt")));
    EXPECT_EQ(other.FileName(), GetChatLogDir(8) + "RecentChat\\3.txt");
}

} // namespace
