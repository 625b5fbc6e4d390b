/*
 * Runs the hidden main window that ties the client to its update runtime, the Login server and the
 * user's session. On creation it cleans the roster of running instances and adds its own handle,
 * or quits if another live instance is updating. Only after a successful registration does it
 * create the event dispatcher, which passes the online count and new broadcasts to the global
 * handlers. Unpacker messages arrive through the channel and leave as one progress event. On
 * destruction the channel closes before the event handler and the dispatcher go.
 */
#include "BackMainFrm.h"

#include <unistd.h>

#include "ClientUtils.h"
#include "MsgBox.h"
#include "SysDM.h"
#include "ZnNetBusiness.h"
#include "ZnNetManager.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "maker/Renova.h"
#include "vcl/Classes.h"
#include "vcl/SysUtils.h"

// Set by the constructor and cleared by the destructor only if it still points at that form.
TBackMainForm *BackMainForm = nullptr;
std::function<void(uint32_t)> ServerOnlineCountHandler;
std::function<void(const std::string &)> BroadcastNotifyHandler;
std::function<void(const std::string &)> UpdatingInstanceMessage;

const char *const UpdatingInstanceText = "当前程序存在另外一个正在更新的实例, 请退出程序等待更新完成后再登录!";

namespace {

void LogRenova(const char *Call, int32_t Result)
{
    // A failed runtime call is only logged; registration carries on with whatever it has.
    if (Result != maker::rnvOk)
        zu::DebugLogText(std::string("update runtime: ") + Call + " failed (" + std::to_string(Result) + ")");
}

// A decimal handle; 0 when the entry is not a number.
uint64_t HandleOf(const std::string &Entry)
{
    std::string text = vcl::Trim(Entry);
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so anything longer cannot
    // fit.
    if (text.empty() || text.size() > 20)
        return 0;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        uint64_t next = value * 10 + uint64_t(c - '0');
        // Dividing back exposes a wrap: 1844674407370955161 followed by the digit 6 wraps to 0,
        // and 0 / 10 differs from the old value, so the entry is refused.
        if (next / 10 != value)
            return 0;
        value = next;
    }
    return value;
}

// A live host window: this process's windows are checked by their class;
// another process's entries are live while that process runs, which the
// runtime checks itself (it drops the entries of ended processes).
bool IsLiveHostWindow(uint64_t Handle)
{
    if (Handle == 0)
        return false;
    // The high half is the process id. Window ids mean something only within their own process, so
    // foreign entries cannot be checked below.
    if ((Handle >> 32) != static_cast<uint64_t>(::getpid()))
        return true;
    win::HWND wnd = reinterpret_cast<win::HWND>(static_cast<uintptr_t>(Handle & 0xFFFFFFFFu));
    if (!win::IsWindow(wnd))
        return false;
    char name[256] = {};
    win::GetClassNameA(wnd, name, 255);
    // A window id may by now belong to some other window of this process, so existing is not
    // enough; the class must match too.
    return vcl::UpperCase(name) == "TBACKMAINFORM";
}

} // namespace

TBackMainForm::TBackMainForm(vcl::TComponent *AOwner)
    : vcl::TForm(AOwner),
      FUnpackerChannel([this](uint32_t Msg, int32_t W, int32_t L) { UnpackerMessage(Msg, W, L); })
{
    SetCaption("BackMainForm");
    SetClientSize(339, 213);
    BackMainForm = this;
}

TBackMainForm::~TBackMainForm()
{
    // Destruction runs OnDestroy first (FormDestroy); what is left here is
    // only the global.
    if (BackMainForm == this)
        BackMainForm = nullptr;
}

void TBackMainForm::DoCreate()
{
    // FormCreate precedes the base's DoCreate, so whatever the base runs there finds registration
    // already done. DoDestroy mirrors this and releases last.
    FormCreate();
    vcl::TForm::DoCreate();
}

void TBackMainForm::DoDestroy()
{
    vcl::TForm::DoDestroy();
    FormDestroy();
}

uint64_t TBackMainForm::RosterHandle()
{
    // Process 1234 (0x4D2) with window id 0x50 gives 0x000004D200000050. The mask keeps high
    // pointer bits out of the process id.
    return (static_cast<uint64_t>(::getpid()) << 32) |
           (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(Handle())) & 0xFFFFFFFFu);
}

void TBackMainForm::FormCreate()
{
    SetBounds(-1, -1, 0, 0);
    LastBroadcastId = 0;
    // After a refusal the application is quitting and no dispatcher is made, so EventDisper()
    // returns null.
    if (!RegisterInstance())
        return;
    FEventDisper = std::make_unique<zu::THvNetEventDisper>();
    FEventDisper->OnLoginUserNumNotify = [](uint32_t Count) {
        if (ServerOnlineCountHandler)
            ServerOnlineCountHandler(Count);
    };
    FEventDisper->OnLoginBroadNotify = [this](uint32_t SessionId, uint32_t, uint32_t MessageId,
                                              const std::string &Text) {
        if (!zu::NetManager || !zu::NetManager->Business)
            return;
        // Drops broadcasts of another session and direct repeats. Only the last id is remembered:
        // 7, 7, 8, 7 passes on 7, 8, 7. As the id starts at 0, a first message numbered 0 is
        // dropped too.
        if (SessionId != zu::NetManager->Business->LoginSessionId || MessageId == LastBroadcastId)
            return;
        // Noted even without a handler, so a repeat is not delivered once a handler has been set.
        LastBroadcastId = MessageId;
        if (BroadcastNotifyHandler)
            BroadcastNotifyHandler(Text);
    };
}

bool TBackMainForm::RegisterInstance()
{
    const std::string home = zu::GetAppDir();
    LogRenova("RnvSetHome", maker::RnvSetHome(home.data(), static_cast<int32_t>(home.size())));
    LogRenova("RnvSetTag", maker::RnvSetTag(InstallRegName.data(), static_cast<int32_t>(InstallRegName.size())));
    LogRenova("RnvOpenRoster", maker::RnvOpenRoster());

    char buffer[maker::RnvHostWindowsBufferSize];
    uint16_t length = 0;
    LogRenova("RnvGetHostWindows", maker::RnvGetHostWindows(buffer, sizeof buffer, length));
    // The length starts at 0 and is capped at the buffer size, so a call that leaves it untouched
    // yields an empty list.
    const std::string text(buffer, std::min<size_t>(length, sizeof buffer));
    vcl::TStringList list;
    zu::SplitText(text, ',', &list);

    const uint64_t own = RosterHandle();
    // Runs backwards because deleting an entry shifts those after it. The own handle is removed
    // too, so the list then holds other instances only and the handle is added exactly once below.
    for (int i = list.Count() - 1; i >= 0; --i) {
        const uint64_t handle = HandleOf(list.Strings(i));
        if (!IsLiveHostWindow(handle) || handle == own)
            list.Delete(i);
    }

    int32_t state = 0;
    LogRenova("RnvIsRefreshing", maker::RnvIsRefreshing(state));
    // Both conditions are needed: a refresh state with no other live instance does not block the
    // start. The roster is not rewritten on this path.
    if (state > 0 && list.Count() > 0) {
        if (UpdatingInstanceMessage)
            UpdatingInstanceMessage(UpdatingInstanceText);
        else
            ShowInfoDlg(UpdatingInstanceText, 5);
        QuitApplication();
        return false;
    }

    list.Add(std::to_string(own));
    std::string joined;
    for (int i = 0; i < list.Count(); ++i) {
        if (i)
            joined += ',';
        joined += vcl::Trim(list.Strings(i));
    }
    LogRenova("RnvPutHostWindows", maker::RnvPutHostWindows(joined.data(), static_cast<int32_t>(joined.size())));
    return true;
}

void TBackMainForm::FormDestroy()
{
    // Closed first, since the channel's messages end in the progress handler cleared next.
    CloseUnpackerChannel();
    OnUpdateProgress = nullptr;
    FEventDisper.reset();
}

void TBackMainForm::DoUpdateProgress(int32_t ErrorCode, int32_t Param, int32_t Position, int32_t Phase, bool Finished)
{
    if (OnUpdateProgress)
        OnUpdateProgress(ErrorCode, Param, Position, Phase, Finished);
}

void TBackMainForm::UnpackerMessage(uint32_t Msg, int32_t WParam, int32_t LParam)
{
    // WParam is the parameter in each progress and error report, but LParam changes its meaning:
    // the position for progress, the error code for an error. An error with WParam 3 and LParam 5
    // is reported as code 5, parameter 3, position 0.
    switch (Msg) {
    case WM_UNPACKER_QUIT:
        QuitApplication();
        break;
    case WM_UNPACKER_PROGRESS:
        DoUpdateProgress(0, WParam, LParam, 0, false);
        break;
    case WM_UNPACKER_PROGRESS_PHASE1:
        DoUpdateProgress(0, WParam, LParam, 1, false);
        break;
    case WM_UNPACKER_ERROR:
        DoUpdateProgress(LParam, WParam, 0, 0, false);
        break;
    case WM_UNPACKER_FINISHED:
        DoUpdateProgress(0, 0, 0, 0, true);
        break;
    default:
        break;
    }
}

int TBackMainForm::OpenUnpackerChannel()
{
    return FUnpackerChannel.Open();
}

void TBackMainForm::CloseUnpackerChannel()
{
    FUnpackerChannel.Close();
}

void TBackMainForm::WndProc(vcl::TMessage &Message)
{
    switch (Message.Msg) {
    case win::WM_QUERYENDSESSION:
        // A nonzero result agrees to the end of the session; the quit itself waits for
        // WM_ENDSESSION.
        Message.Result = 1;
        return;
    // A zero WParam means the session is not ending after all, so the client keeps running.
    case win::WM_ENDSESSION:
        // The session ends (on this system: SIGTERM or SIGHUP): quit in order.
        if (Message.WParam)
            QuitApplication();
        Message.Result = 0;
        return;
    case win::WM_CLOSE:
        break; // FormCloseQuery: closing is always allowed
    default:
        break;
    }
    vcl::TForm::WndProc(Message);
}
