// The unpacker's argument: one text of items "Name:Value" joined with "|"
// (an item holding a blank, a double quote or "|" is put in double quotes,
// a double quote inside doubled), as the update modules build it:
//   InstallType:0 (hall) or 1 (game)   ReplaceMaxWaitSec:6
//   ReceiveMsgHwnd:N                   InstallPath:HEX   RegName:TEXT
//   PackagePath:HEX                    PackageCount:N    PackageNameNN:NAME
// and, for every package, PackageShaNN:<SHA-256 of the package, hex>, and
// Restart:1 when the hall is to be started again after it quit. The folders
// travel as upper-case hexadecimal of their GBK bytes, with a trailing
// backslash.
#pragma once

#include <string>
#include <vector>

namespace pallor {

struct TPackageRef
{
    std::string Name;   // a plain file name in the package folder
    std::string Sha256; // hex
};

struct TArguments
{
    int InstallType = -1;
    int ReplaceMaxWaitSec = 6;
    long long ReceiveMsgHwnd = 0;
    std::string InstallPath; // GBK, as sent
    std::string RegName;
    std::string PackagePath; // GBK, as sent
    std::vector<TPackageRef> Packages;
    bool Restart = false;
};

// Splits the delimited text into its items.
std::vector<std::string> SplitDelimited(const std::string &Text);
// Joins items by the same rule.
std::string JoinDelimited(const std::vector<std::string> &Items);
// Upper-case hexadecimal of bytes, and back (false for anything else).
std::string ToHexText(const std::string &Bytes);
bool FromHexText(const std::string &Hex, std::string &Bytes);

// Reads the argument; false with Error set when an item is missing or wrong
// (every package needs its name and digest; names are plain file names).
bool ParseArguments(const std::string &Text, TArguments &Args, std::string &Error);

} // namespace pallor
