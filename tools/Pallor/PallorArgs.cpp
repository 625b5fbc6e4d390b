/*
 * Turns the unpacker's single argument text into a TArguments, and holds the quoting and
 * hexadecimal routines for both directions. ParseArguments splits the text, gathers the items in a
 * map by name, and then checks them one after another, stopping at the first bad one. Args is
 * filled along the way, so after a failure it may be partly set and must not be used.
 */
#include "PallorArgs.h"

#include <cstdio>
#include <map>

#include "win/WinHex.h"

namespace pallor {

// Empty text gives one empty item, and "a|" gives "a" and an empty one, because the loop also runs
// at the end of the text. An unclosed quote takes everything that is left, "|" included.
std::vector<std::string> SplitDelimited(const std::string &Text)
{
    std::vector<std::string> Items;
    size_t i = 0;
    while (i <= Text.size()) {
        std::string Item;
        if (i < Text.size() && Text[i] == '"') {
            ++i;
            while (i < Text.size()) {
                if (Text[i] == '"') {
                    if (i + 1 < Text.size() && Text[i + 1] == '"') {
                        Item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                Item += Text[i++];
            }
            // Text between the closing quote and the next "|" is added as it stands, so "a"b reads
            // as ab.
            while (i < Text.size() && Text[i] != '|')
                Item += Text[i++];
        } else {
            while (i < Text.size() && Text[i] != '|')
                Item += Text[i++];
        }
        Items.push_back(Item);
        ++i; // the delimiter
    }
    return Items;
}

std::string JoinDelimited(const std::vector<std::string> &Items)
{
    std::string Out;
    for (size_t i = 0; i < Items.size(); ++i) {
        if (i)
            Out += '|';
        const std::string &It = Items[i];
        // Quotes are added only where needed: a"b is written as "a""b", while ab stays bare.
        if (It.find_first_of(" \"|") == std::string::npos) {
            Out += It;
            continue;
        }
        Out += '"';
        for (char C : It) {
            if (C == '"')
                Out += '"';
            Out += C;
        }
        Out += '"';
    }
    return Out;
}

std::string ToHexText(const std::string &Bytes)
{
    static const char Digits[] = "0123456789ABCDEF";
    std::string Out;
    for (unsigned char C : Bytes) {
        Out += Digits[C >> 4];
        Out += Digits[C & 15];
    }
    return Out;
}

// Bytes is cleared first; after a bad digit it holds the pairs decoded so far, so use it only when
// the result is true.
bool FromHexText(const std::string &Hex, std::string &Bytes)
{
    Bytes.clear();
    if (Hex.size() % 2)
        return false;
    for (size_t i = 0; i < Hex.size(); i += 2) {
        int Hi = win::HexDigitValue(Hex[i]), Lo = win::HexDigitValue(Hex[i + 1]);
        if (Hi < 0 || Lo < 0)
            return false;
        Bytes += static_cast<char>(Hi * 16 + Lo);
    }
    return true;
}

namespace {

// At most 18 characters, sign included, keeps the sum well inside a long long. A lone "-" and a
// leading "+" are refused.
bool ToNumber(const std::string &Text, long long &Value)
{
    if (Text.empty() || Text.size() > 18)
        return false;
    size_t i = Text[0] == '-' ? 1 : 0;
    if (i == Text.size())
        return false;
    Value = 0;
    for (; i < Text.size(); ++i) {
        if (Text[i] < '0' || Text[i] > '9')
            return false;
        Value = Value * 10 + (Text[i] - '0');
    }
    if (Text[0] == '-')
        Value = -Value;
    return true;
}

// The name is later joined to the package folder, so separators and the dot names must not pass.
// The unsigned type keeps bytes from 0x80 up from counting as control characters.
bool IsPlainFileName(const std::string &Name)
{
    if (Name.empty() || Name == "." || Name == ".." || Name.size() > 255)
        return false;
    for (unsigned char C : Name)
        if (C < 0x20 || C == '/' || C == '\\' || C == 0x7F)
            return false;
    return true;
}

} // namespace

bool ParseArguments(const std::string &Text, TArguments &Args, std::string &Error)
{
    std::map<std::string, std::string> Items;
    // Only the first colon divides name and value, so "A:b:c" gives A the value "b:c". A repeated
    // name keeps its last value, and unknown names are ignored.
    for (const std::string &Item : SplitDelimited(Text)) {
        size_t Colon = Item.find(':');
        if (Colon == std::string::npos || Colon == 0)
            continue;
        Items[Item.substr(0, Colon)] = Item.substr(Colon + 1);
    }
    auto Number = [&](const char *Key, long long &Value) {
        auto It = Items.find(Key);
        if (It == Items.end() || !ToNumber(It->second, Value)) {
            Error = std::string("bad or missing item ") + Key;
            return false;
        }
        return true;
    };
    long long Type = 0, Wait = 0, Count = 0;
    if (!Number("InstallType", Type) || !Number("PackageCount", Count))
        return false;
    if (Type != 0 && Type != 1) {
        Error = "bad InstallType";
        return false;
    }
    Args.InstallType = static_cast<int>(Type);
    // Optional: when absent, the default from TArguments stays.
    if (Items.count("ReplaceMaxWaitSec")) {
        if (!Number("ReplaceMaxWaitSec", Wait) || Wait < 0 || Wait > 600)
            return Error = "bad ReplaceMaxWaitSec", false;
        Args.ReplaceMaxWaitSec = static_cast<int>(Wait);
    }
    if (Items.count("ReceiveMsgHwnd") && !Number("ReceiveMsgHwnd", Args.ReceiveMsgHwnd))
        return false;
    // The map's [] gives an empty text for a missing item. RegName may thus be absent, while a
    // missing folder fails the check for an empty path.
    Args.RegName = Items["RegName"];
    if (!FromHexText(Items["InstallPath"], Args.InstallPath) || Args.InstallPath.empty())
        return Error = "bad InstallPath", false;
    if (!FromHexText(Items["PackagePath"], Args.PackagePath) || Args.PackagePath.empty())
        return Error = "bad PackagePath", false;
    if (Count < 0 || Count > 255)
        return Error = "bad PackageCount", false;
    for (long long i = 0; i < Count; ++i) {
        char Key[32];
        // At least two digits: 7 gives PackageName07 and 100 gives PackageName100.
        std::snprintf(Key, sizeof Key, "PackageName%.2lld", i);
        TPackageRef Ref;
        Ref.Name = Items[Key];
        std::snprintf(Key, sizeof Key, "PackageSha%.2lld", i);
        Ref.Sha256 = Items[Key];
        std::string Raw;
        // Raw is thrown away; decoding only proves that all 64 characters are hexadecimal.
        if (!IsPlainFileName(Ref.Name) || Ref.Sha256.size() != 64 || !FromHexText(Ref.Sha256, Raw))
            return Error = "bad package " + std::to_string(i), false;
        Args.Packages.push_back(Ref);
    }
    Args.Restart = Items["Restart"] == "1";
    return true;
}

} // namespace pallor
