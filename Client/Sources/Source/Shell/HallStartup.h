// The program's main block: the client's start-up in its fixed order, the
// hall version read, and the ordered shut-down.
//
// Start-up: the modules' singletons (configuration managers, network
// manager), the application (its main form never shows), the versions, the
// system data module, the hidden host window (which may refuse the start
// while another instance updates), the log-in forms, the login gate, the
// main forms, the message loop. Shut-down: the forms and modules the
// application owns, the last created first (the system data module, which
// stops the network, goes last), then the singletons in reverse order. Both
// happen in that order also when the start ends before the message loop.
//
// The later windows (login dialog, main window and their companions) enter
// through TStartupHooks, so each arrives with its own module.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

extern int32_t HallVersion;
extern int32_t UnpackerVersion;

// Reads both values from "LobbyStamp.dll" of the program folder through the
// version store. A value that cannot be read is 0 (and logged).
void ReadVersionInfo(int32_t &UnpackerVersion, int32_t &HallVersion);

enum class TStartupStep {
    ModulesInitialised,
    ApplicationInitialised,
    VersionRead,
    StartupFormsCreated,
    LoginFormsCreated,
    LoginGatePassed,
    MainFormsCreated,
    MessageLoopEnded,
    FormsDestroyed,
    ModulesFinalised,
};
const char *StartupStepName(TStartupStep Step);

struct TStartupHooks
{
    // After each step that ran.
    std::function<void(TStartupStep)> OnStep;
    // The tips and message-count windows, after the host window.
    std::function<void()> CreateStartupForms;
    // The log-in forms beside the word filter (registration, updates,
    // shortcut guide, boss key).
    std::function<void()> CreateLoginForms;
    // The login gate: True when the player logged in. Unset: the client's
    // first window, until the player closes it (then False).
    std::function<bool()> RunLoginGate;
    // After a successful gate: the ping module, the signal window, the main
    // window (shown here).
    std::function<void()> CreateMainForms;
};

// Runs the client in the installation folder already set (win::SetInstallDir)
// and returns the exit code. SIGTERM and SIGHUP end it in order while it
// runs. One run at a time; tests may run several in turn. A start that
// fails (a damaged skin, a window that cannot be made) shows its reason in
// the platform's message box, then ends in order with exit code 1.
int RunGameHall(const TStartupHooks &Hooks = {});

// The client's first window until the login dialog exists: the default
// login gate shows it modally; closing it ends the client.
bool ShowFirstWindow();
