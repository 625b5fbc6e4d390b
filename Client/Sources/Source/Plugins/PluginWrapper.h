// The plug-in host: TPlugin creates one game plug-in, initialises it with
// the table's key, caption and the own user, sends it the host's commands,
// and passes every callback of the plug-in on to the loader's event sink.
//
// The plug-in is a native shared library of the installation's "Games"
// folder, created in-process through the object model of com/ComObj.h, and
// only when its class id is in the installed-plug-in list (PluginList.h),
// its library lies inside the games folder, nobody but its owner may write
// it, its bytes have the digest recorded at install time and its version
// data (read as data first) names the class. A refused load raises
// com::EOleSysError and writes a debug-log line.
//
// What the plug-in hands the host is checked before use: buffers are
// copied within their stated lengths, which are refused when negative or
// beyond what any command can hold, and callbacks from another thread than
// the main thread are refused (E_UNEXPECTED, logged). Everything else runs
// on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ZuGlobalST.h"
#include "ZuUCOpenInterface_TLB.h"
#include "com/ComObj.h"

using com::TPluginUserInfo;

class TPlugin;
class TPluginWindows;

// The loader's side of the host callbacks, in the host interface's slot
// order, each with the TPlugin that received it first. Buffers are the
// host's copies, valid during the call. The defaults do nothing.
class IPluginEvent
{
public:
    virtual ~IPluginEvent() = default;
    virtual void Reserved3(TPlugin *, int32_t) {}
    virtual void Reserved4(TPlugin *, int64_t, int32_t) {}
    virtual void Reserved5(TPlugin *, int64_t, int32_t, int64_t, int32_t, int32_t, int32_t) {}
    virtual void Reserved6(TPlugin *, int64_t, int64_t, int32_t) {}
    virtual void Reserved7(TPlugin *, int64_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
    // Text: TextLen bytes; OutBuf: the plug-in's buffer, which holds at least
    // TextLen bytes; OutLen: the count written.
    virtual void FilterText(TPlugin *, int64_t Key, const char *Text, int32_t TextLen, char *OutBuf, int32_t *OutLen)
    {
        (void)Key, (void)Text, (void)TextLen, (void)OutBuf, (void)OutLen;
    }
    virtual void Reserved9(TPlugin *, int64_t, int32_t, int32_t, int32_t, int32_t) {}
    virtual void Reserved10(TPlugin *, int64_t, int32_t, int32_t) {}
    virtual void Reserved11(TPlugin *, int64_t, int64_t) {}
    virtual void Reserved12(TPlugin *, int64_t, int64_t) {}
    virtual void Reserved13(TPlugin *, int64_t, int64_t, int32_t, int32_t) {}
    virtual void RequestClose(TPlugin *, int64_t Key) { (void)Key; }
    virtual void Reserved15(TPlugin *, int64_t, int64_t) {}
    // Buf: the plug-in's buffer of UC_MAX_PATH bytes.
    virtual void GetHallPath(TPlugin *, int64_t Key, char *Buf) { (void)Key, (void)Buf; }
    virtual void GetFaceImageList(TPlugin *, int64_t Key, uint32_t *Out) { (void)Key, (void)Out; }
    virtual void Reserved18(TPlugin *, int64_t, int64_t) {}
    virtual void Reserved19(TPlugin *, int64_t, int64_t, int32_t) {}
    virtual void Reserved20(TPlugin *, int64_t, int32_t, int32_t) {}
    virtual void SendData(TPlugin *, int64_t Key, int64_t Id, int32_t Len, const uint8_t *Buf)
    {
        (void)Key, (void)Id, (void)Len, (void)Buf;
    }
};

// The handlers that every loader shares.
namespace plugin_host {
// Runs TextLen bytes through the word filter and copies at most TextLen
// bytes of the result (no terminator) into OutBuf; *OutLen is the count copied.
void FilterText(const char *Text, int32_t TextLen, char *OutBuf, int32_t *OutLen);
// Copies the program folder with its trailing "\" (no terminator). Raises
// (nothing written) when it does not fit a path of UC_MAX_PATH - 1 bytes.
void GetHallPath(char *Buf);
// The large face image list's handle (0 without the system data module).
void GetFaceImageList(uint32_t *Out);
// The largest buffer a plug-in may hand the host's SendData: a video
// command with the largest chunk.
constexpr int32_t MaxPluginData = 18 + 65535;
} // namespace plugin_host

class TPlugin : public std::enable_shared_from_this<TPlugin>
{
public:
    TPlugin();
    ~TPlugin();
    TPlugin(const TPlugin &) = delete;
    TPlugin &operator=(const TPlugin &) = delete;

    // Creates and initialises the plug-in of class CLSID (braced text).
    // Main thread only. Raises vcl::EConvertError for a malformed id,
    // com::EOleSysError when the class cannot be created (not installed,
    // refused, failing), vcl::Exception "无法创建客户端插件！" when the object
    // has no plug-in interface, and com::EOleSysError when GetInfo, SetHost
    // or Initialize fail.
    void LoadPlugin(const std::string &CLSID, int32_t Key, const std::string &Caption, const TPluginUserInfo &UserInfo,
                    std::shared_ptr<IPluginEvent> Event, int32_t Tag);
    // Releases the plug-in (when loaded) and destroys the windows it left.
    // Main thread only. Called from inside a callback of the plug-in, the
    // release waits until that callback has returned.
    void UnloadPlugin();
    bool IsLoaded() const { return static_cast<bool>(FPlugin); }

    // The plug-in's SendData; nothing when not loaded. A failure result
    // raises com::EOleSysError.
    void SendData(int32_t Len, const void *Data);
    // Command 9 with Count records (Count clamped to 0..200).
    void SendUserList(int Count, const TPluginUserInfo *Records);
    // Command 12 / 23.
    void SendRemoveUser(int64_t UserId);
    void SendRushLevel(int32_t MatchValue, int32_t LevelId);

    int32_t GetTag() const { return FTag; }
    // The plug-in's interface while loaded (no reference added), else null.
    com::IUCOpenInterface *GetInterface() const { return FPlugin.Get(); }
    // The host's copy of the own user record (zeroed before LoadPlugin).
    const TPluginUserInfo &GetUserInfo() const;
    // Drops the event sink: later callbacks do nothing and answer S_OK.
    void ClearEvent() { FEvent.reset(); }

    struct THost; // the C objects handed to the plug-in

private:
    friend struct THostCalls;
    com::HRESULT Dispatch(const char *Name, const std::function<void(TPlugin *, IPluginEvent &)> &Call);
    void ReleasePlugin();

    // The own user record handed to LoadPlugin, in memory below 4 GiB: the
    // brief gives the plug-in its addresses in 32 bits.
    struct TLowMemory
    {
        void operator()(TPluginUserInfo *Record) const;
    };
    std::unique_ptr<TPluginUserInfo, TLowMemory> FUserInfo;
    com::TComPtr<com::IUCOpenInterface> FPlugin;
    std::shared_ptr<IPluginEvent> FEvent;
    int32_t FTag = 0;
    THost *FHost = nullptr; // one reference held; its back link is cleared when this goes
    std::unique_ptr<TPluginWindows> FWindows;
    int FCallDepth = 0;
    bool FReleasePending = false;
};

// The installation test of the game update: the class is registered, its
// library exists, and the library's version data (read as data) has
// "Comments" equal to CLSID and a "FileVersion".
bool IsPluginInstalled(const std::string &CLSID);

// Writes the user record from a card user (the loaders' record writer).
void FillPluginUserInfo(const zu::TCardUserInfo &User, TPluginUserInfo &Info);

// The games folder of the installation (GBK, trailing "\"): plug-in
// libraries load only from inside it.
std::string GetGamesDir();
