// The battle signal windows: two hidden forms through which the client tells
// an outside hook what happened to the battle room. The global one's caption
// is the signal; the same text is kept in a small file under the user's
// runtime folder, since a hook outside this process cannot read our window
// system ($XDG_RUNTIME_DIR/gamehall-<pid>/battle-signal, the folder 0700,
// the file replaced whole by a rename; none without a runtime folder). The
// hook loader hands that path to the game as GH_BATTLE_SIGNAL.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/Forms.h"

constexpr win::UINT WM_BATTLE_ROOM_PING = win::WM_USER + 100;

class TReplaceIATWindow : public vcl::TForm
{
public:
    explicit TReplaceIATWindow(vcl::TComponent *AOwner);
    // Takes its file and folder away.
    ~TReplaceIATWindow() override;
    VCL_CLASS(TReplaceIATWindow)

    void ClearSignal() { Signal(""); }
    // The Battle connection was lost while a room page was open.
    void SignalDisconnected() { Signal("2001"); }
    // The player closed the room.
    void SignalExitHall() { Signal("2002"); }
    // The server forced the player out of the room.
    void SignalForcedLeave() { Signal("2003"); }

private:
    void Signal(const std::string &Text);
};

// One per open battle room page. Nothing in the client sends it its message
// or reads the time.
class TReplaceIATRoomWindow : public vcl::TForm
{
public:
    explicit TReplaceIATRoomWindow(vcl::TComponent *AOwner);
    VCL_CLASS(TReplaceIATRoomWindow)
    void WndProc(vcl::TMessage &Message) override;

    // Unix seconds of the last WM_BATTLE_ROOM_PING.
    uint32_t LastMessageTime = 0;
};

// Made at start-up, for the whole run (null before).
extern TReplaceIATWindow *ReplaceIATWindow;
// Makes ReplaceIATWindow (once) with the application as owner.
void CreateReplaceIATWindow();
// The signal file's path (native), empty without a runtime folder.
std::string BattleSignalFile();
