// The big room's game loader: the key is random within the area, the
// caption follows the tag, the plug-in's ready gets every user of the given
// array (whatever the user's state), the user list is held to 200 and the
// array goes with the game.
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "BigRoomCardGameLoader.h"
#include "PlugInKit.h"
#include "vcl/Thread.h"

using namespace plugkit;
using namespace com;

namespace {

class TNoPage : public ICardGamePage
{
public:
    void KickUser(uint32_t) override {}
    void OpenVipLink() override {}
    void BrowseZone(uint32_t) override {}
};

class BigRoomLoaderTest : public TPlugInInstallTest
{
protected:
    void TearDown() override
    {
        Game.Reset();
        Loader.StopGame();
        while (vcl::CheckSynchronize(0)) {
        }
        TPlugInInstallTest::TearDown();
    }
    void Start(int32_t AreaId, int32_t Tag, const std::vector<zu::TCardUserInfo> &Users)
    {
        Game.Reset();
        Loader.StopGame();
        Loader.StartGame(nullptr, AreaId, Tag, Users, DemoClsid, Users.at(0));
        Game = Inspect(*Loader.GetPlugin());
        ASSERT_TRUE(Game);
    }
    // The user ids of the command-9 messages the game received, in order.
    std::vector<int64_t> UserCommands()
    {
        std::vector<int64_t> ids;
        for (const auto &got : Received(Game))
            if (got.at(0) == 9) {
                uint32_t n;
                std::memcpy(&n, &got[1], 4);
                for (uint32_t i = 0; i < n; ++i) {
                    int64_t id;
                    std::memcpy(&id, &got[5 + i * 198 + 2], 8);
                    ids.push_back(id);
                }
            }
        return ids;
    }

    TNoPage Page;
    TBigRoomCardGameLoader Loader{&Page};
    TComPtr<IDemoGameInspect> Game;
};

TEST_F(BigRoomLoaderTest, KeyIsARandomOffsetWithinTheAreaAndTheCaptionFollowsTheTag)
{
    // With a known offset: area x 4000 + offset, and the caption from the tag.
    Loader.SetKeyOffsetSource([] { return 1234u; });
    Start(3, 16, {MakeUser(500, "me", 0)});
    EXPECT_EQ(Loader.GetKey(), 3 * 4000 + 1234);
    EXPECT_EQ(Loader.GetTag(), 16);
    EXPECT_EQ(Value(Game, "Caption"), "第17号桌");
    // The offset wraps into the area's 4000 numbers, and the key with the
    // area wraps in 32 bits (no signed overflow under the sanitizer).
    Loader.SetKeyOffsetSource([] { return 4000u + 7u; });
    Start(600000, 0, {MakeUser(500, "me", 0)});
    EXPECT_EQ(Loader.GetKey(), CardGameKey(600000, 7));

    // Random: two games of the same table and area get keys of the area
    // that are not all the same.
    Loader.SetKeyOffsetSource(nullptr);
    std::set<int32_t> keys;
    for (int i = 0; i < 8; ++i) {
        Start(3, 16, {MakeUser(500, "me", 0)});
        EXPECT_GE(Loader.GetKey(), 12000);
        EXPECT_LT(Loader.GetKey(), 16000);
        keys.insert(Loader.GetKey());
    }
    EXPECT_GT(keys.size(), 1u);
}

TEST_F(BigRoomLoaderTest, ReadySendsEveryUserOfTheArrayInOrderWhateverItsState)
{
    const std::vector<zu::TCardUserInfo> users = {MakeUser(700, "a", 2, 0), MakeUser(500, "me", 0, 1),
                                                  MakeUser(800, "b", 3, 3), MakeUser(900, "c", 1, 0)};
    Start(3, 0, users);
    // The game said ready once set up: four messages of one user each.
    ASSERT_EQ(Received(Game).size(), 4u);
    for (const auto &got : Received(Game)) {
        EXPECT_EQ(got.size(), 203u);
        EXPECT_EQ(Hex({got.begin(), got.begin() + 5}), Hex({9, 1, 0, 0, 0}));
    }
    EXPECT_EQ(UserCommands(), (std::vector<int64_t>{700, 500, 800, 900}));
    EXPECT_EQ(Loader.Users().size(), 4u);

    // After the stop the array is gone with the game.
    Game.Reset();
    Loader.StopGame();
    EXPECT_TRUE(Loader.Users().empty());
    EXPECT_FALSE(Loader.IsPluginLoaded());
    Loader.SendUserList(users); // nothing loaded: nothing happens
}

TEST_F(BigRoomLoaderTest, UserListIsOneCommandOfAtMostTwoHundredUsers)
{
    std::vector<zu::TCardUserInfo> many;
    for (uint32_t i = 0; i < 230; ++i)
        many.push_back(MakeUser(1000 + i, "u", int32_t(i % 4)));
    Start(3, 0, many);
    // The stored array is held to what the plug-in takes.
    EXPECT_EQ(Loader.Users().size(), 200u);
    const size_t before = Received(Game).size();
    Loader.SendUserList(many);
    const auto got = Received(Game);
    ASSERT_EQ(got.size(), before + 1);
    EXPECT_EQ(got.back().size(), 5u + 200u * 198u);
    uint32_t n;
    std::memcpy(&n, &got.back()[1], 4);
    EXPECT_EQ(n, 200u);
}

} // namespace
