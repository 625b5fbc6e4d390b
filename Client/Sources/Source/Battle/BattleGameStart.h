// Starting a battle game: the part of the battle room's start button and the
// hall's direct start that decides what to run and runs it, without the
// page's controls, so it is the same code from both and testable alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a start needs.
struct TBattleStartInfo
{
    uint32_t GameId = 0;
    // The configured program (GBK path) and its run parameters.
    std::string Exe;
    std::string Params;
    // The player's virtual address bytes in this room.
    uint8_t VirtualX = 0, VirtualY = 0;
    // The room's game server.
    std::string ServerAddress;
    uint16_t ServerPort = 0;
    uint32_t UserId = 0;
    std::string UserName;
    // The program folder (GBK, trailing separator): the hook libraries, the
    // helpers and the loader live there.
    std::string AppPath;
};

enum class TBattleStartOutcome {
    NoRow,            // no hook-table row: the button does nothing
    NeedProgram,      // no program set, or none at its path
    CopyFailed,       // game 1101: the copy of the program could not be made
    NeedWine,         // a Windows program, and Wine is not installed
    BadServerAddress, // the room's game server is not a dotted IPv4 address
    FileBlocked,      // the hook library, the helper or the loader cannot be read (File)
    Direct,           // mode 3: started by the client (Pid 0: it did not start)
    Launched,         // modes 0 to 2: handed to the loader
};

struct TBattleStartResult
{
    TBattleStartOutcome Outcome = TBattleStartOutcome::NoRow;
    std::string File; // FileBlocked: the bare file name for the message
    int Pid = 0;      // Direct
};

// The start, in the order the button makes it.
TBattleStartResult StartBattleGame(TBattleStartInfo Info);

// The configured program's path to start: an absolute path as it is set; a
// relative one names a file of the installation folder AppPath (so that a
// copied or moved installation starts its own program), and is refused
// (empty) when it would leave that folder.
std::string BattleProgramPath(const std::string &Exe, const std::string &AppPath);

// "10.1.X.Y".
std::string BattleVirtualAddress(uint8_t X, uint8_t Y);
// Run parameters for a direct start: split into arguments (the shell-free
// rule of win::SplitCommandLine; empty parameters are one blank, so no
// argument), then the first "{IP}" (any letter case, in argument order) is
// replaced by Address and then the first "{Port}" by Port in decimal. A value
// never adds or splits arguments.
std::vector<std::string> DirectStartArgs(const std::string &Params, const std::string &Address, uint16_t Port);
// Starts Exe (GBK path) with Args in its own folder; a Windows program runs
// through Wine. The process id, 0 when it did not start.
int StartGameProcess(const std::string &Exe, const std::vector<std::string> &Args);
// Game 1101 runs as "111111.exe": a program of another name is copied to that
// name in its own folder (over an older copy) and Exe becomes the copy. The
// copy goes to a temporary name first and is renamed into place; links are
// refused on both ends. False when the copy could not be made (Exe is left
// as it was).
bool PrepareGameExeCopy(uint32_t GameId, std::string &Exe);
// A Windows program (".exe" in any letter case).
bool IsWindowsProgram(const std::string &Exe);
// Wine's place on PATH, empty when it is not installed.
std::string FindWine();
