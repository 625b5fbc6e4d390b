// The unpacker's work: finish or roll back an install that a previous run
// left half done, then check, stage and put into place each package in
// turn, reporting through the channel the client handed over (a datagram
// socket; see the client's UnpackerChannel): 0x7EA with the percent of the
// package read, 0x7EB with the percent of the files put in place, 0x7EC
// with an error code when something fails (the installation is left as it
// was before that package), 0x7ED when all packages are in place, and for
// the hall 0x7E9 afterwards, asking it to quit so it can start again
// updated.
#pragma once

#include "PallorArgs.h"

namespace pallor {

// Error codes of the 0x7EC report.
enum TErrorCode : int {
    ecBadArguments = 1,
    ecCannotRead = 2,
    ecDigestMismatch = 3,
    ecDamaged = 4,
    ecRefused = 5,
    ecCannotWrite = 6,
    ecTooLarge = 7,
};

constexpr unsigned MsgQuit = 0x7E9;
constexpr unsigned MsgProgress = 0x7EA;
constexpr unsigned MsgProgressPhase1 = 0x7EB;
constexpr unsigned MsgError = 0x7EC;
constexpr unsigned MsgFinished = 0x7ED;

// Sends one report (ignored when the channel is -1 or gone).
void Report(int Channel, unsigned Msg, int WParam, int LParam);

// Installs the packages; 0 on success, else the error code (already
// reported).
int RunInstall(const TArguments &Args, int Channel);

} // namespace pallor
