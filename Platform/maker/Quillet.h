// The version store: a version file holds two 32-bit values, the first the
// installed version (of the hall in "LobbyStamp.dll", of a game in its
// "Plinth.dll") and the second the unpacker's version.
//
// Callers bind a file, then read or change its values. Every call passes a
// caller key with twice its length in characters; a call whose key is not one
// of the client's caller keys is refused. Every call returns a result (qltOk
// is 0); a read that fails gives the value 0, never what the variable held.
//
// File format (little-endian, 20 bytes): "GHVS", format 1 (16 bits), 0
// (16 bits), first value, second value, CRC-32 of the 16 bytes before it.
// Files are replaced whole (a new file renamed over the old), so a crash
// leaves the old values or the new ones.
#pragma once

#include <cstdint>
#include <string>

namespace maker {

enum TQltResult : int32_t {
    qltOk = 0,
    qltBadKey = 1,      // not a caller key, or a wrong length
    qltNotBound = 2,    // QltBind was not called (or failed)
    qltNoFile = 3,      // the bound file does not exist
    qltBadFile = 4,     // the file is not a version file, or is damaged
    qltFileError = 5,   // the file could not be read or written
    qltBadArgument = 6, // a null pointer, a negative length, an unknown mode
    qltNothingToWrite = 7,
};

// Modes of QltReadA and QltReadB.
constexpr int32_t qltModeRead = 0;
constexpr int32_t qltModeSet = 1; // QltReadB only: sets the second value for QltWriteB

// Selects the version file (GBK path).
int32_t QltBind(const char *Key, int32_t KeyLengthTimesTwo, const char *FilePath, int32_t PathLength);
// Mode 0: the file's first value.
int32_t QltReadA(const char *Key, int32_t KeyLengthTimesTwo, int32_t Mode, int32_t &Value);
// Mode 0: the file's second value. Mode 1: sets the second value that the
// next QltWriteB writes.
int32_t QltReadB(const char *Key, int32_t KeyLengthTimesTwo, int32_t Mode, int32_t &Value);
// Writes the bound file with its first value kept (0 for a new file) and the
// second value set by QltReadB in mode 1.
int32_t QltWriteB(const char *Key, int32_t KeyLengthTimesTwo);

// The client's caller keys, built from their two pieces at each call (never
// stored whole): 24 and 32 characters.
std::string BuildCallerKey();
std::string BuildSecondCallerKey();

// Writes a version file with both values, as an installation does (not a
// caller of the client; GBK path).
int32_t WriteVersionFile(const std::string &FilePath, uint32_t First, uint32_t Second);

// Reads both values of a version file (Linux path), as an installer does.
int32_t ReadVersionFile(const std::string &NativePath, uint32_t &First, uint32_t &Second);
// The 20 bytes of a version file holding both values.
std::string VersionFileBytes(uint32_t First, uint32_t Second);

// Forgets the bound file and any pending value (tests).
void QltReset();

} // namespace maker
