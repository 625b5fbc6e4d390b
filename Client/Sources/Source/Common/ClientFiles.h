// File routines shared by the client's settings and data files: whole-file
// reads that refuse files others could have written, and saves that never
// leave a half-written file behind.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// Reads the whole file at the GBK path. False when it is missing, not a
// regular file or unreadable.
bool ReadWholeFile(const std::string &FileName, std::string &Data);

// ReadWholeFile for files whose content decides what the program does
// (sealed settings): a file that its group or other users may write, or
// that another user than this one (or the administrator) owns, is not
// trusted: it reads as empty (True with empty Data), with a log line naming
// the file.
bool ReadTrustedFile(const std::string &FileName, std::string &Data);

// Writes Data to a new file beside FileName (created with Mode), flushes it
// to the disk and renames it over FileName. On any failure the new file is
// removed, FileName keeps its old content and the result is False.
bool ReplaceFile(const std::string &FileName, std::string_view Data, mode_t Mode = 0644);
