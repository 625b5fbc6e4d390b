/*
 * Connects the card game plug-in of a rush table with the network layer. StartGame keeps the
 * table, loads the plug-in under a randomised key, then sends it the match and level. From then on
 * the plug-in calls back through PluginSendData, which forwards game data to the server or answers
 * a ready with the users at the table.
 */
#include "RushGameLoader.h"

#include <mutex>
#include <random>

#include "PluginBytes.h"
#include "ZnNetManager.h"
#include "ZuCardPacket.h"
#include "ZuDebug.h"
#include "vcl/SysUtils.h"

using namespace plugin_bytes;

namespace {

void LogDrop(const std::string &Text)
{
    zu::DebugLogText("rush game loader: " + Text);
}

// A rush table user who is in the game.
constexpr uint8_t RushUserPlaying = 2;

} // namespace

int32_t RushGameKey(int32_t AreaId)
{
    static std::mutex lock;
    // The engine is shared by all callers, so each draw is made under the lock.
    static std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<int32_t> offset(0, 3999);
    int32_t r;
    {
        std::lock_guard<std::mutex> g(lock);
        r = offset(engine);
    }
    return CardGameKey(AreaId, r);
}

TRushGameLoader::TRushGameLoader() : TCardGameLoader(nullptr, false) {}

TRushGameLoader::~TRushGameLoader()
{
    try {
        // An exception that left a destructor would end the program.
        StopGame();
    } catch (...) {
        zu::Swallowed("TRushGameLoader::~TRushGameLoader");
    }
}

void TRushGameLoader::StartGame(win::HWND Handle, int32_t AreaId, int32_t Tag, ICardGameTable *Table,
                                const std::string &CLSID, const zu::TCardUserInfo &SelfUser)
{
    // Stored before loading, because PluginReady reads it and gives up without a table.
    FTable = Table;
    LoadGame(Handle, AreaId, Tag, RushGameKey(AreaId), TableCaption(Table), CLSID, SelfUser);
    if (FPlugin)
        FPlugin->SendRushLevel(int32_t(MatchId), int32_t(LevelId));
}

void TRushGameLoader::PluginSendData(int64_t Id, int32_t Len, const uint8_t *Buf)
{
    switch (Buf[0]) {
    case UC_DATA_GAME: {
        // Compared unsigned, so a Len of -1 counts as 4294967295.
        if (uint32_t(Len) > zu::PluginDataMaxSize) {
            LogDrop(vcl::Format("game data of %d bytes dropped: longer than the rush server takes", Len));
            return;
        }
        zu::THvNetBusiness *b = Business();
        if (!b)
            return;
        // Called from inside the plug-in: nothing may leave this call.
        try {
            b->SendRushPluginData(uint32_t(FTag), uint32_t(uint64_t(Id)), uint32_t(Len), Buf);
        } catch (const std::exception &e) {
            LogDrop(std::string("game data not sent: ") + e.what());
        }
        break;
    }
    case UC_DATA_READY:
        PluginReady();
        break;
    default:
        break;
    }
}

void TRushGameLoader::PluginReady()
{
    if (!FTable)
        return;
    const int chairs = FTable->GetChairCount();
    // The plug-in is checked again before each chair, in case sending a user led to its unloading.
    for (int c = 0; c < chairs && IsPluginLoaded(); ++c) {
        const zu::TCardUserInfo *user = FTable->GetChairUser(c);
        if (user && user->State == RushUserPlaying)
            SendUser(*user);
    }
}

// The record starts with a 32-bit user id, widened with its sign.
int64_t TRushGameLoader::ScoreUserId(const uint8_t *Record) const
{
    // Bytes FF FF FF FF give -1, not 4294967295.
    return int64_t(int32_t(GetU32(Record)));
}
