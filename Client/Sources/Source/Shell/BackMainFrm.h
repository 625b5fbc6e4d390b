// The hidden host window: the application's main form, never shown. It
// registers this client in the update runtime's roster of running instances
// and refuses to start while another instance updates the installation; it
// turns the unpacker's reports into one progress event; it hears the Login
// server's online count and broadcast; and it answers the end of the user's
// session (SIGTERM and SIGHUP arrive as WM_QUERYENDSESSION and
// WM_ENDSESSION) by quitting in order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "UnpackerChannel.h"
#include "vcl/Forms.h"

namespace zu {
class THvNetEventDisper;
}

// The unpacker's reports.
constexpr uint32_t WM_UNPACKER_QUIT = 0x7E9;
constexpr uint32_t WM_UNPACKER_PROGRESS = 0x7EA;
constexpr uint32_t WM_UNPACKER_PROGRESS_PHASE1 = 0x7EB;
constexpr uint32_t WM_UNPACKER_ERROR = 0x7EC;
constexpr uint32_t WM_UNPACKER_FINISHED = 0x7ED;

using TUpdateProgressEvent =
    std::function<void(int32_t ErrorCode, int32_t Param, int32_t Position, int32_t Phase, bool Finished)>;

class TBackMainForm : public vcl::TForm
{
public:
    explicit TBackMainForm(vcl::TComponent *AOwner);
    ~TBackMainForm() override;
    VCL_CLASS(TBackMainForm)

    void DoUpdateProgress(int32_t ErrorCode, int32_t Param, int32_t Position, int32_t Phase, bool Finished);
    // One report of the unpacker (through the channel only).
    void UnpackerMessage(uint32_t Msg, int32_t WParam, int32_t LParam);
    // Opens the channel for the unpacker about to start and returns the
    // child's end (-1 on failure); see TUnpackerChannel.
    int OpenUnpackerChannel();
    TUnpackerChannel &UnpackerChannel() { return FUnpackerChannel; }
    void CloseUnpackerChannel();

    // This window's handle in the roster: the process id in the high 32
    // bits, the window's id in the low 32 bits, so that the handles of two
    // processes never collide.
    uint64_t RosterHandle();

    TUpdateProgressEvent OnUpdateProgress;
    uint32_t LastBroadcastId = 0;
    zu::THvNetEventDisper *EventDisper() const { return FEventDisper.get(); }

protected:
    void DoCreate() override;
    void DoDestroy() override;
    void WndProc(vcl::TMessage &Message) override;

private:
    void FormCreate();
    void FormDestroy();
    // Registers in the roster; false (after the message and the quit) when
    // another instance is updating.
    bool RegisterInstance();

    std::unique_ptr<zu::THvNetEventDisper> FEventDisper;
    TUnpackerChannel FUnpackerChannel;
};

extern TBackMainForm *BackMainForm;

// Where the host window passes what the Login server pushes, until the
// windows that show them exist (the main window and the notifications set
// these).
extern std::function<void(uint32_t Count)> ServerOnlineCountHandler;
extern std::function<void(const std::string &Text)> BroadcastNotifyHandler;
// Shows the updating-instance message in place of the information box
// (modal, one OK button, closing by itself after 5 seconds) when set.
extern std::function<void(const std::string &Text)> UpdatingInstanceMessage;

// The message shown when another instance is updating.
extern const char *const UpdatingInstanceText;
