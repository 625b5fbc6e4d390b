// The update runtime: a registry of the running client instances of one
// installation and a mark that one of them is updating it, shared by every
// process that names the same installation folder and tag.
//
// Both live in one small file in the installation folder, read and rewritten
// under an flock for each call. Every entry records the process that wrote it
// (id, program path and start time), so an instance that died without
// unregistering drops out by itself, and an update mark left by a process
// that is gone reads as no update: a crash never blocks the next start.
//
// Every call returns a result; rnvOk is 0. The state set by RnvSetHome,
// RnvSetTag and RnvOpenRoster belongs to the process.
#pragma once

#include <cstdint>
#include <string>

namespace maker {

enum TRnvResult : int32_t {
    rnvOk = 0,
    rnvNoHome = 1,       // RnvSetHome was not called, or the folder does not exist
    rnvNoTag = 2,        // RnvSetTag was not called, or with an empty name
    rnvNotOpen = 3,      // RnvOpenRoster was not called (or failed)
    rnvFileError = 4,    // the roster file could not be opened, locked, read or written
    rnvBadArgument = 5,  // a null pointer, a negative length, text that is no handle list
    rnvBufferTooSmall = 6,
};

// Characters the host window provides for the handle list.
constexpr int32_t RnvHostWindowsBufferSize = 2048;

// The installation folder (GBK, "\" separators, trailing "\" optional).
int32_t RnvSetHome(const char *Path, int32_t PathLength);
// The installation's registry name; any bytes, it never becomes a path as
// written.
int32_t RnvSetTag(const char *Name, int32_t NameLength);
// Creates the roster file when missing and forgets entries of dead processes.
int32_t RnvOpenRoster();

// The registered host-window handles of live instances, as decimal numbers
// separated by commas, into Buffer (BufferSize bytes; no terminating NUL is
// needed). Length is the text's length. When the text does not fit, nothing
// is written, Length is 0 and the result is rnvBufferTooSmall.
int32_t RnvGetHostWindows(char *Buffer, int32_t BufferSize, uint16_t &Length);
// Stores a handle list as the new registry content. Handles that other live
// instances registered stay theirs; the rest become this process's entries
// (so a list read, with this instance's handle appended, registers it).
int32_t RnvPutHostWindows(const char *Text, int32_t TextLength);

// State > 0 when a live instance marked the installation as updating.
int32_t RnvIsRefreshing(int32_t &State);
// 1 when an update run starts, 0 when it ends, fails or is cancelled.
int32_t RnvMarkRefreshing(int32_t State);

// Forgets the home, tag and open state (tests; a process calls it never).
void RnvReset();
// The roster file's path for the current home and tag (Linux path), empty
// when either is missing.
std::string RnvRosterPath();

} // namespace maker
