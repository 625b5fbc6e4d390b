/*
 * Drives one table's game plug-in: the page's calls and the video events become byte commands for
 * the plug-in, and what the plug-in sends back is sorted by its first byte. LoadGame has to come
 * first, because it sets FPlugin; the sending methods test that pointer and do nothing without it,
 * so calls made before a game or after StopGame have no effect. The plug-in answers through
 * TLoaderPluginEvent, which leads to PluginSendData and from there to the game, video or ready
 * handler. Its ready message brings it the seated users and starts the video logon. StopGame
 * undoes the whole in a fixed order.
 */
#include "CardGameLoader.h"

#include <cstring>

#include "PluginBytes.h"
#include "ZnNetManager.h"
#include "ZuDebug.h"
#include "ZuEncrypt.h"
#include "ZuGlobalDef.h"
#include "vcl/SysUtils.h"

using namespace plugin_bytes;

namespace {

void LogDrop(const std::string &Text)
{
    zu::DebugLogText("card game loader: " + Text);
}

} // namespace

// The sum is taken in unsigned arithmetic because signed overflow is undefined. Area 3 with tag 17
// gives 12017; area 1100000 with tag 0 gives 4400000000, which wraps to 105032704.
int32_t CardGameKey(int32_t AreaId, int32_t Tag)
{
    return int32_t(uint32_t(AreaId) * 4000u + uint32_t(Tag));
}

// ---------------------------------------------------------------- the plug-in's callbacks

class TLoaderPluginEvent : public IPluginEvent
{
public:
    // The loader is held as a bare pointer and must outlive the calls made here; StopGame, which
    // the destructor also runs, clears the event for that reason.
    explicit TLoaderPluginEvent(TCardGameLoader *Loader) : FLoader(Loader) {}

    void FilterText(TPlugin *, int64_t, const char *Text, int32_t TextLen, char *OutBuf, int32_t *OutLen) override
    {
        plugin_host::FilterText(Text, TextLen, OutBuf, OutLen);
    }
    void RequestClose(TPlugin *, int64_t) override
    {
        // An exception must not travel out into the plug-in's code, so it ends here.
        try {
            FLoader->PluginRequestClose();
        } catch (...) {
            zu::Swallowed("TLoaderPluginEvent::RequestClose");
        }
    }
    void GetHallPath(TPlugin *, int64_t, char *Buf) override { plugin_host::GetHallPath(Buf); }
    void GetFaceImageList(TPlugin *, int64_t, uint32_t *Out) override { plugin_host::GetFaceImageList(Out); }
    void SendData(TPlugin *, int64_t, int64_t Id, int32_t Len, const uint8_t *Buf) override
    {
        // PluginSendData reads Buf[0] without a test of its own, so an empty or null buffer has to
        // stop here.
        if (Len >= 1 && Buf)
            FLoader->PluginSendData(Id, Len, Buf);
    }

private:
    TCardGameLoader *FLoader;
};

// ---------------------------------------------------------------- TCardGameLoader

TCardGameLoader::TCardGameLoader(ICardGamePage *Page) : FPage(Page) {}

TCardGameLoader::TCardGameLoader(ICardGamePage *Page, bool Video) : FPage(Page), FVideo(Video) {}

TCardGameLoader::~TCardGameLoader()
{
    // An exception leaving a destructor would end the program, hence the catch.
    try {
        StopGame();
    } catch (...) {
        zu::Swallowed("TCardGameLoader::~TCardGameLoader");
    }
}

zu::THvNetBusiness *TCardGameLoader::Business()
{
    // Null while there is no network manager, so the result has to be tested before use.
    return zu::NetManager ? zu::NetManager->Business.get() : nullptr;
}

void TCardGameLoader::StartGame(win::HWND Handle, int32_t AreaId, int32_t Tag, ICardGameTable *Table,
                                const std::string &CLSID, const zu::TCardUserInfo &SelfUser)
{
    // Set before the load, so that the table is known even if the plug-in reports ready while it
    // is still loading.
    FTable = Table;
    LoadGame(Handle, AreaId, Tag, CardGameKey(AreaId, Tag), TableCaption(Table), CLSID, SelfUser);
}

std::string TCardGameLoader::TableCaption(const ICardGameTable *Table)
{
    // Index 4 gives table number 5; a null table counts as index 0 and gives 1.
    return vcl::Format("第%d号桌", (Table ? Table->GetTableIndex() : 0) + 1);
}

void TCardGameLoader::LoadGame(win::HWND Handle, int32_t AreaId, int32_t Tag, int32_t Key, const std::string &Caption,
                               const std::string &CLSID, const zu::TCardUserInfo &SelfUser)
{
    FCLSID = CLSID;
    // FPluginRef owns the plug-in, FPlugin is the plain pointer the other methods use and test.
    // Both are set ahead of LoadPlugin, so when that raises, IsPluginLoaded already answers true
    // and StopGame still has something to unload.
    FPluginRef = std::make_shared<TPlugin>();
    FPlugin = FPluginRef.get();
    FTag = Tag;
    FKey = Key;
    FAreaId = AreaId;
    FHandle = Handle;
    // Kept for the whole game: PluginVideoData compares each chunk with this user id and chair,
    // and PluginReady logs on to the video server with them.
    FillPluginUserInfo(SelfUser, FUserInfo);

    FPlugin->LoadPlugin(CLSID, FKey, Caption, FUserInfo, std::make_shared<TLoaderPluginEvent>(this), Tag);
    if (!FVideo)
        return;

    FVideoAuthorised = false;
    FVideoStarted = false;
    // The handlers capture this, so the dispatcher must not outlive the loader; StopGame destroys
    // it.
    FVideoDisper = std::make_unique<zu::THvNetEventDisper>();
    FVideoDisper->OnVideoDisconnect = [this] {
        if (!IsPluginLoaded())
            return;
        FVideoAuthorised = false;
        FVideoStarted = false;
    };
    FVideoDisper->OnVideoAuth = [this](int32_t Result, const std::string &) {
        if (IsPluginLoaded())
            FVideoAuthorised = Result == 0;
    };
    // Builds the enter (0) and leave (1) commands as [command][sub][i64 user id][u32 Value3],
    // zero-filled to the fixed size. Records whose Value2 is not this loader's tag are passed
    // over. The two handlers below copy the lambda, since it is a local that ends with LoadGame.
    auto enterLeave = [this](uint8_t Sub, const zu::TVideoUserInfo &Rec) {
        if (!IsPluginLoaded() || Rec.Value2 != uint32_t(FTag))
            return;
        std::vector<uint8_t> cmd(UC_VIDEO_COMMAND_SIZE, 0);
        cmd[0] = UC_CMD_VIDEO;
        cmd[1] = Sub;
        // The step through int32_t extends the sign: a Value1 of 0xFFFFFFFF becomes user id -1,
        // not 4294967295.
        PutI64(&cmd[2], int64_t(int32_t(Rec.Value1)));
        PutU32(&cmd[10], Rec.Value3);
        SendCommand(cmd);
    };
    FVideoDisper->OnVideoUserEnterNotify = [enterLeave](const zu::TVideoUserInfo &Rec) { enterLeave(0, Rec); };
    FVideoDisper->OnVideoUserLeaveNotify = [enterLeave](const zu::TVideoUserInfo &Rec) { enterLeave(1, Rec); };
    FVideoDisper->OnVideoUserVideoNotify = [this](const zu::TVideoUserInfo &Rec, const void *Data, uint32_t Len) {
        if (!IsPluginLoaded() || Len == 0 || Rec.Value2 != uint32_t(FTag))
            return;
        if (Len > MaxVideoNotifyData || !Data) {
            LogDrop(vcl::Format("video chunk of %u bytes dropped", Len));
            return;
        }
        std::vector<uint8_t> cmd(UC_VIDEO_COMMAND_SIZE, 0);
        cmd[0] = UC_CMD_VIDEO;
        cmd[1] = 2;
        PutI64(&cmd[2], int64_t(int32_t(Rec.Value1)));
        PutU32(&cmd[10], Rec.Value3);
        // The length takes two bytes, low byte first: 300 would be written as 44, 1.
        cmd[14] = uint8_t(Len);
        cmd[15] = uint8_t(Len >> 8);
        std::memcpy(&cmd[16], Data, Len);
        SendCommand(cmd);
    };
}

void TCardGameLoader::StopGame()
{
    // Makes a second call harmless, such as the destructor's after the page has already stopped
    // the game.
    if (!FPlugin)
        return;
    // The video side is taken down while the plug-in is still loaded; destroying the dispatcher
    // also destroys the handlers that point back to this loader.
    if (zu::THvNetBusiness *b = FVideo ? Business() : nullptr)
        b->CloseVideoConnection();
    FVideoAuthorised = false;
    FVideoStarted = false;
    FVideoDisper.reset();
    // From here on a late callback of the plug-in reaches nothing of ours.
    FPlugin->ClearEvent();
    // The plug-in is unloaded while FPluginRef still holds it; releasing the reference earlier
    // could leave FPlugin pointing at a destroyed object.
    FPlugin->UnloadPlugin();
    FPluginRef.reset();
    FPlugin = nullptr;
}

void TCardGameLoader::SendCommand(const std::vector<uint8_t> &Command)
{
    if (FPlugin)
        FPlugin->SendData(int32_t(Command.size()), Command.data());
}

void TCardGameLoader::SendGameData(int32_t Len, const void *Data)
{
    if (!IsPluginLoaded())
        return;
    // Null data is accepted only with a length of 0, which sends the command byte alone.
    if (Len < 0 || Len > MaxGameData || (Len > 0 && !Data)) {
        LogDrop(vcl::Format("game data of %d bytes dropped", Len));
        return;
    }
    std::vector<uint8_t> cmd(size_t(Len) + 1);
    cmd[0] = UC_CMD_GAME_DATA;
    if (Len > 0)
        std::memcpy(&cmd[1], Data, size_t(Len));
    SendCommand(cmd);
}

void TCardGameLoader::SendTextData(uint8_t Kind, const std::string &Text, int64_t UserId)
{
    if (!IsPluginLoaded())
        return;
    // [i64 UserId][kind][text] after the command byte, within its 65535 bytes.
    const size_t room = size_t(MaxGameData) - 9;
    if (Text.size() > room)
        LogDrop(vcl::Format("%c text of %u bytes cut to %u", char(Kind), unsigned(Text.size()), unsigned(room)));
    // The room is 65535 - 9 = 65526 bytes. A text of 70000 bytes loses its last 4474, and the data
    // then comes to exactly 65535, which SendGameData still accepts.
    const size_t n = std::min(Text.size(), room);
    std::vector<uint8_t> data(9 + n);
    PutI64(&data[0], UserId);
    data[8] = Kind;
    std::memcpy(data.data() + 9, Text.data(), n);
    SendGameData(int32_t(data.size()), data.data());
}

void TCardGameLoader::SendBroadcastData(const std::string &Text, int64_t UserId)
{
    SendTextData('B', Text, UserId);
}

void TCardGameLoader::SendPluginData(const std::string &Text, int64_t UserId)
{
    SendTextData('I', Text, UserId);
}

void TCardGameLoader::SendUser(const zu::TCardUserInfo &User)
{
    if (!IsPluginLoaded())
        return;
    TPluginUserInfo info;
    FillPluginUserInfo(User, info);
    FPlugin->SendUserList(1, &info);
}

void TCardGameLoader::RemoveUser(int32_t UserId)
{
    if (!IsPluginLoaded())
        return;
    try {
        FPlugin->SendRemoveUser(int64_t(UserId));
    } catch (...) {
        zu::Swallowed("TCardGameLoader::RemoveUser");
    }
}

void TCardGameLoader::SetHallVisible(bool Visible)
{
    if (IsPluginLoaded())
        SendCommand({UC_CMD_HALL_VISIBLE, uint8_t(Visible ? 1 : 0)});
}

void TCardGameLoader::ShowSystemNotice(const std::string &Text)
{
    if (!IsPluginLoaded() || Text.empty())
        return;
    // A longer notice is cut, not refused; the length written below is that of the cut text.
    const size_t n = std::min<size_t>(Text.size(), UC_MAX_NOTICE);
    std::vector<uint8_t> cmd(n + 3);
    cmd[0] = UC_CMD_SYSTEM_NOTICE;
    cmd[1] = uint8_t(n);
    cmd[2] = uint8_t(n >> 8);
    std::memcpy(&cmd[3], Text.data(), n);
    SendCommand(cmd);
}

void TCardGameLoader::SendScoreReport(const std::vector<uint8_t> &Records, uint8_t Flag)
{
    if (!IsPluginLoaded())
        return;
    // Whole records only: 130 bytes hold two of 56, and the last 18 are ignored.
    size_t n = Records.size() / ScoreRecordSize;
    if (n > UC_MAX_USER_LIST) {
        LogDrop(vcl::Format("score report of %u records clamped to %d", unsigned(n), UC_MAX_USER_LIST));
        n = UC_MAX_USER_LIST;
    }
    std::vector<uint8_t> cmd(6 + n * UC_SCORE_RECORD_SIZE);
    cmd[0] = UC_CMD_SCORE_REPORT;
    cmd[1] = Flag;
    PutU32(&cmd[2], uint32_t(n));
    // The plug-in's record: the user id, then bytes 32-39, 16-23, 24-31 and
    // 8-15 of the server's.
    static const size_t pieces[4] = {32, 16, 24, 8};
    for (size_t i = 0; i < n; ++i) {
        const uint8_t *rec = &Records[i * ScoreRecordSize];
        uint8_t *out = &cmd[6 + i * UC_SCORE_RECORD_SIZE];
        // The id is read through a virtual method, so a derived loader can supply it differently
        // while the rest of the layout stays.
        PutI64(out, ScoreUserId(rec));
        // Each round moves one 8-byte field: k = 0 takes server bytes 32-39 to bytes 8-15 of the
        // output, k = 3 takes 8-15 to 32-39. Server bytes 40-55 are not copied here.
        for (size_t k = 0; k < 4; ++k)
            std::memcpy(out + 8 + k * 8, rec + pieces[k], 8);
    }
    SendCommand(cmd);
}

int64_t TCardGameLoader::ScoreUserId(const uint8_t *Record) const
{
    return GetI64(Record);
}

// ---------------------------------------------------------------- from the plug-in

void TCardGameLoader::PluginRequestClose()
{
    // Posted, not sent: the plug-in's call returns before the page handles the message, so the
    // game is not torn down underneath the plug-in code that asked for it.
    win::PostMessageA(FHandle, WM_CARD_GAME_CLOSE, 0, 0);
}

void TCardGameLoader::PluginSendData(int64_t Id, int32_t Len, const uint8_t *Buf)
{
    // An unknown first byte is ignored without a log entry.
    switch (Buf[0]) {
    case UC_DATA_GAME:
        PluginGameData(Id, Len, Buf);
        break;
    case UC_DATA_VIDEO:
        PluginVideoData(Len, Buf);
        break;
    case UC_DATA_READY:
        PluginReady();
        break;
    default:
        break;
    }
}

void TCardGameLoader::PluginGameData(int64_t Id, int32_t Len, const uint8_t *Buf)
{
    // [3][u32 A][u32 B][kind][payload from offset 10]
    if (Len < 10) {
        LogDrop(vcl::Format("game data of %d bytes dropped: no header", Len));
        return;
    }
    const uint8_t kind = Buf[9];
    if (kind == 'B') {
        if (Len - 10 < 1)
            return;
        const uint32_t a = GetU32(Buf + 1);
        zu::THvNetBusiness *b = Business();
        // Goes out only when the first header number is the own user id; a broadcast under another
        // id is discarded.
        if (b && b->SelfInfo && a == b->SelfInfo->GetUserID())
            b->SendCardBroadcast(a, 4000, std::string(reinterpret_cast<const char *>(Buf + 10), size_t(Len - 10)));
        return;
    }
    std::vector<uint8_t> copy(Buf, Buf + Len);
    bool relay = true;
    switch (kind) {
    case 5: {
        // The table password: a short string of 33 bytes at offset 38.
        if (Len < 38 + 33) {
            LogDrop(vcl::Format("password game data of %d bytes dropped", Len));
            return;
        }
        // The length byte comes from the plug-in, so it is held to the 32 text bytes behind it,
        // offsets 39 to 70, which end exactly at the 71 bytes required above.
        const size_t n = std::min<size_t>(copy[38], 32);
        std::string digest = zu::HashPassword(std::string(reinterpret_cast<const char *>(&copy[39]), n));
        digest.resize(std::min<size_t>(digest.size(), 32));
        copy[38] = uint8_t(digest.size());
        // Cleared first, because a digest shorter than the typed text would leave the tail of that
        // text in the relayed data.
        std::memset(&copy[39], 0, 32);
        std::memcpy(&copy[39], digest.data(), digest.size());
        break;
    }
    case 6:
    case 8:
        if (Len < 14) {
            LogDrop(vcl::Format("game data kind %d of %d bytes dropped", int(kind), Len));
            return;
        }
        // The user id fills offsets 10 to 13, hence the minimum of 14. Both kinds are meant for
        // the page and are not relayed, even when there is no page.
        if (FPage) {
            if (kind == 6)
                FPage->KickUser(GetU32(&copy[10]));
            else
                FPage->BrowseZone(GetU32(&copy[10]));
        }
        relay = false;
        break;
    case 7:
        if (FPage)
            FPage->OpenVipLink();
        relay = false;
        break;
    default:
        break;
    }
    if (!relay)
        return;
    if (uint32_t(Len) > zu::PluginDataMaxSize) {
        LogDrop(vcl::Format("game data of %d bytes dropped: longer than the card server takes", Len));
        return;
    }
    // Only the low 32 bits of Id are sent; an Id of -1 goes out as 4294967295.
    if (zu::THvNetBusiness *b = Business())
        b->SendCardPluginData(uint32_t(FTag), uint32_t(uint64_t(Id)), uint32_t(Len), copy.data());
}

void TCardGameLoader::PluginVideoData(int32_t Len, const uint8_t *Buf)
{
    // [4][u8 sub][i64 user id][u32 chair][i32 L][L data bytes from offset 18]
    if (Len < 18)
        return;
    const uint8_t sub = Buf[1];
    const int64_t userId = GetI64(Buf + 2);
    const uint32_t chair = GetU32(Buf + 10);
    const int32_t l = int32_t(GetU32(Buf + 14));
    // A negative length also fails l <= 18. The same bound keeps the reads of data[5] and data[12]
    // below inside the chunk.
    if (sub != 2 || userId != FUserInfo.UserId || chair != FUserInfo.Chair || l <= 18)
        return;
    // Len is at least 18 here, so the difference cannot be negative: a buffer of 100 bytes has
    // room for a chunk of at most 82.
    if (l > Len - 18 || l > 65535) {
        LogDrop(vcl::Format("video chunk of %d bytes in a buffer of %d dropped", l, Len));
        return;
    }
    const uint8_t *data = Buf + 18;
    // Until FVideoStarted is set, a chunk with 1 in byte 5 passes only when byte 12 is not 0, and
    // the first such chunk sets the flag. Chunks with another value in byte 5 pass without setting
    // it. A video disconnect clears the flag, so the test applies again.
    if (!FVideoStarted && data[5] == 1) {
        if (data[12] == 0)
            return;
        FVideoStarted = true;
    }
    // The buffer only grows and is reused, so it may hold older bytes beyond l; the send below is
    // therefore given l and not the buffer's size.
    if (FVideoBuffer.size() < size_t(l))
        FVideoBuffer.resize(size_t(l));
    std::memcpy(FVideoBuffer.data(), data, size_t(l));
    // Bytes 1 to 4 are overwritten with the own chair in the host's copy, whatever the plug-in had
    // put there.
    PutU32(&FVideoBuffer[1], FUserInfo.Chair);
    if (zu::THvNetBusiness *b = Business())
        b->SendVideoData(FVideoBuffer.data(), uint32_t(l));
}

void TCardGameLoader::SendReadyUsers()
{
    if (!FTable)
        return;
    const int chairs = FTable->GetChairCount();
    // The plug-in is tested again on each turn, so a game stopped during a send ends the loop.
    for (int c = 0; c < chairs && IsPluginLoaded(); ++c) {
        const zu::TCardUserInfo *user = FTable->GetChairUser(c);
        // Empty chairs and users in a state outside 1 to 3 are left out.
        if (user && user->State >= 1 && user->State <= 3)
            SendUser(*user);
    }
}

void TCardGameLoader::PluginReady()
{
    // The users go first and regardless of video; the return below skips only the video logon.
    SendReadyUsers();
    if (VideoAddr.IP == 0 && VideoAddr.Port == 0)
        return;
    if (zu::THvNetBusiness *b = Business()) {
        zu::TVideoUserInfo self;
        self.Value1 = uint32_t(FUserInfo.UserId);
        self.Value2 = uint32_t(FTag);
        self.Value3 = FUserInfo.Chair;
        b->SendVideoAuth(VideoAddr, uint32_t(FAreaId), self);
    }
}
