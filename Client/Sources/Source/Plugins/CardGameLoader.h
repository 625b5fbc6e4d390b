// The card game loader: starts the game plug-in of the table at which the
// own user sat down, feeds it the table's users, the server's game data,
// video and score reports, relays what the plug-in produces to the card
// server (and its video to the video server), and asks the card room page
// to end the game when the plug-in wants to close (WM_USER+1 posted to the
// page's window).
//
// What comes from the plug-in is checked before use: game data needs its
// ten header bytes (fourteen for the kinds that read a user id, 71 for the
// password kind, whose text is digested in the host's copy, never in the
// plug-in's memory), and a video chunk's own length must fit the buffer it
// came in and the video packet. What comes from the server is held to the
// room of the command it travels in: longer game data and video chunks are
// dropped, score records are clamped to 200. Each drop is logged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PluginWrapper.h"
#include "ZnNetBusiness.h"
#include "ZnWinSock.h"
#include "ZuGlobalST.h"
#include "win/WinUser.h"

// What the loader reads of the table control: its index and the users on
// its chairs. A chair never answers a record that its page freed.
class ICardGameTable
{
public:
    virtual ~ICardGameTable() = default;
    virtual int GetTableIndex() const = 0;
    virtual int GetChairCount() const = 0;
    // The user on the chair, or null.
    virtual const zu::TCardUserInfo *GetChairUser(int Chair) const = 0;
};

// What the loader asks of the card room page.
class ICardGamePage
{
public:
    virtual ~ICardGamePage() = default;
    // Kicks the user when the user sits at the own table.
    virtual void KickUser(uint32_t UserId) = 0;
    // Opens the page's VIP link, as its user menu item does.
    virtual void OpenVipLink() = 0;
    virtual void BrowseZone(uint32_t UserId) = 0;
};

// The message the loader posts to the page when the plug-in asks to close.
constexpr win::UINT WM_CARD_GAME_CLOSE = win::WM_USER + 1;

class TCardGameLoader
{
public:
    // One score record of the server's report.
    static constexpr size_t ScoreRecordSize = 56;
    // The largest game data the plug-in's command 3 holds after its byte.
    static constexpr int32_t MaxGameData = 65535;
    // The largest chunk a video notify holds after its 16 header bytes.
    static constexpr uint32_t MaxVideoNotifyData = UC_VIDEO_COMMAND_SIZE - 16;

    explicit TCardGameLoader(ICardGamePage *Page);
    virtual ~TCardGameLoader();
    TCardGameLoader(const TCardGameLoader &) = delete;
    TCardGameLoader &operator=(const TCardGameLoader &) = delete;

    // Raises what TPlugin::LoadPlugin raises; the loader then holds the
    // TPlugin and the page stops it.
    void StartGame(win::HWND Handle, int32_t AreaId, int32_t Tag, ICardGameTable *Table, const std::string &CLSID,
                   const zu::TCardUserInfo &SelfUser);
    void StopGame();
    bool IsPluginLoaded() const { return FPlugin != nullptr; }

    void SendGameData(int32_t Len, const void *Data);
    void SendBroadcastData(const std::string &Text, int64_t UserId);
    void SendPluginData(const std::string &Text, int64_t UserId);
    void SendUser(const zu::TCardUserInfo &User);
    void RemoveUser(int32_t UserId);
    void SetHallVisible(bool Visible);
    void ShowSystemNotice(const std::string &Text);
    // Records: the report's 56-byte records back to back.
    void SendScoreReport(const std::vector<uint8_t> &Records, uint8_t Flag);

    // Written by the page before StartGame; an address of 0: no video.
    zu::TNetAddr VideoAddr;

    // State, for the page and the tests.
    int32_t GetKey() const { return FKey; }
    int32_t GetTag() const { return FTag; }
    bool VideoAuthorised() const { return FVideoAuthorised; }
    bool VideoStarted() const { return FVideoStarted; }
    TPlugin *GetPlugin() const { return FPlugin; }

protected:
    // A loader of another game area: Video false keeps it off the video
    // server altogether.
    TCardGameLoader(ICardGamePage *Page, bool Video);
    // What every game start does: the plug-in loaded with Key under the
    // window caption given, the own user's record written, and the video
    // dispatcher made when the loader has video.
    void LoadGame(win::HWND Handle, int32_t AreaId, int32_t Tag, int32_t Key, const std::string &Caption,
                  const std::string &CLSID, const zu::TCardUserInfo &SelfUser);
    // The game window's caption for a table: its number from 1.
    static std::string TableCaption(const ICardGameTable *Table);
    // The users the plug-in gets when it says it is ready: those seated at
    // the table, in chair order.
    virtual void SendReadyUsers();
    // Data from the plug-in (Len >= 1, Buf set).
    virtual void PluginSendData(int64_t Id, int32_t Len, const uint8_t *Buf);
    // The user id of a server score record, as the plug-in's record starts.
    virtual int64_t ScoreUserId(const uint8_t *Record) const;
    void SendCommand(const std::vector<uint8_t> &Command);
    static zu::THvNetBusiness *Business();

    int32_t FTag = 0;
    TPluginUserInfo FUserInfo{};
    TPlugin *FPlugin = nullptr;
    ICardGameTable *FTable = nullptr;

private:
    friend class TLoaderPluginEvent;
    void PluginRequestClose();
    void PluginGameData(int64_t Id, int32_t Len, const uint8_t *Buf);
    void PluginVideoData(int32_t Len, const uint8_t *Buf);
    void PluginReady();
    void SendTextData(uint8_t Kind, const std::string &Text, int64_t UserId);

    ICardGamePage *FPage;
    bool FVideo = true;
    int32_t FAreaId = 0;
    int32_t FKey = 0;
    std::string FCLSID;
    std::shared_ptr<TPlugin> FPluginRef;
    win::HWND FHandle = nullptr;
    bool FVideoAuthorised = false;
    std::unique_ptr<zu::THvNetEventDisper> FVideoDisper;
    bool FVideoStarted = false;
    std::vector<uint8_t> FVideoBuffer;
};

// The card game key: AreaId x 4000 + Tag with the 32-bit wrap-around.
int32_t CardGameKey(int32_t AreaId, int32_t Tag);
