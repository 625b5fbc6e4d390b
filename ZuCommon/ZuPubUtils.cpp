/*
 * Text, path, parameter, URL, registry, record-copy and exchange-rate helpers, written as free
 * functions that keep no state between calls. The parsers walk string views by hand and leave
 * trimming, integer conversion and GBK stepping to the vcl layer, while disk, browser, shell link
 * and cursor work goes to the win layer. The parameter getters share one pair search and differ in
 * how they convert the value found. Copies made through the checked array template are bounded by
 * CheckArrayCount, and both exchange calculations test the rate before they work in 128 bits.
 * Failure is reported by a default, an empty text, -1, zero or False.
 */
#include "ZuPubUtils.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Forms.h"
#include "vcl/GbkText.h"
#include "vcl/Registry.h"
#include "vcl/SysUtils.h"
#include "win/WinFiles.h"
#include "win/WinRegistry.h"
#include "win/WinShell.h"
#include "win/WinSysInfo.h"

namespace zu {

namespace {
// A plain range test does not depend on the locale and accepts GBK bytes, which can be negative as
// char and are not valid arguments for std::isdigit.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Finds the pair named Name; Value gets its trimmed value.
bool FindParam(std::string_view Params, std::string_view Name, std::string &Value)
{
    // An empty Name is refused here, since otherwise a pair such as "=5" would match it.
    if (Params.empty() || Name.empty())
        return false;
    size_t pos = 0;
    // The bound includes Params.size() because a trailing comma leaves pos exactly there; substr
    // then gives an empty pair, which has no "=", and the loop ends at the missing comma.
    while (pos <= Params.size()) {
        size_t comma = Params.find(',', pos);
        std::string_view pair =
            Params.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        size_t eq = pair.find('=');
        // The first "=" splits the pair, so "a=b=c" gives the value "b=c". Searching by byte for
        // "," and "=" cannot hit half of a GBK character, whose second byte starts at 0x40.
        if (eq != std::string_view::npos && vcl::Trim(pair.substr(0, eq)) == Name) {
            Value = vcl::Trim(pair.substr(eq + 1));
            return true;
        }
        if (comma == std::string_view::npos)
            break;
        pos = comma + 1;
    }
    return false;
}

// One "number:text" entry of the label list. Threshold is the highest count the text applies to,
// inclusive; a number that cannot be read is stored as -1.
struct TUserCountEntry
{
    int32_t Threshold;
    std::string Text;
};

// Picks the entry with the smallest positive threshold that is not below Count, else the fallback
// text. With "100:A;500:B;其他:C", 100 gives A, 101 gives B and 501 gives C; zero and negative
// counts give A.
std::string UserCountLabel(int32_t Count, std::string_view Labels)
{
    std::vector<TUserCountEntry> table;
    std::string fallback;
    bool hasFallback = false;
    size_t pos = 0;
    while (pos < Labels.size()) {
        size_t semi = Labels.find(';', pos);
        std::string_view entry =
            Labels.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
        // Jumping to Labels.size() after the last entry ends the loop, and a trailing ";" adds no
        // empty entry.
        pos = semi == std::string_view::npos ? Labels.size() : semi + 1;
        size_t colon = entry.find(':');
        // Without a colon, substr takes the whole entry as the number and the text stays empty.
        std::string_view number = entry.substr(0, colon);
        std::string text = colon == std::string_view::npos ? std::string() : std::string(entry.substr(colon + 1));
        // When the fallback entry occurs more than once, the last one counts.
        if (number == "其他") {
            fallback = std::move(text);
            hasFallback = true;
        } else {
            // The default of -1 keeps an unreadable number in the table, where the test for a
            // positive threshold later passes over it.
            table.push_back({vcl::StrToIntDef(number, -1), std::move(text)});
        }
    }
    // Selection sort, ascending: equal thresholds may change their order,
    // and which of them labels a count depends on it.
    for (size_t i = 0; i < table.size(); ++i) {
        // With "500:A;500:B;100:C" the first swap exchanges A and C, giving C, B, A, so a count of
        // 300 is labelled B. A stable sort would label it A.
        size_t min = i;
        for (size_t j = i + 1; j < table.size(); ++j)
            if (table[j].Threshold < table[min].Threshold)
                min = j;
        if (min != i)
            std::swap(table[i], table[min]);
    }
    for (const auto &e : table)
        if (e.Threshold > 0 && e.Threshold >= Count)
            return e.Text;
    return hasFallback ? fallback : std::string();
}

// Empty text passes, so the caller has to fix the length of each part itself.
bool IsHex(std::string_view S)
{
    for (char c : S)
        if (!IsDigit(c) && !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

} // namespace

bool IsClsId(std::string_view S)
{
    // {8-4-4-4-12}
    if (S.size() != 38 || S.front() != '{' || S.back() != '}')
        return false;
    // Indexes count the opening brace: 1 + 8 = 9, then 9 + 1 + 4 = 14, and so on. The length test
    // above must come first, as it makes these fixed positions valid.
    static const size_t dashes[] = {9, 14, 19, 24};
    for (size_t d : dashes)
        if (S[d] != '-')
            return false;
    return IsHex(S.substr(1, 8)) && IsHex(S.substr(10, 4)) && IsHex(S.substr(15, 4)) && IsHex(S.substr(20, 4)) &&
           IsHex(S.substr(25, 12));
}

// The grammar is checked by hand because strtold alone would also accept "inf", "nan", hexadecimal
// numbers and trailing text. The conversion at the end serves just to test the range.
bool IsNumeric(std::string_view Text)
{
    size_t i = 0, n = Text.size();
    while (i < n && Text[i] == ' ')
        ++i;
    if (i < n && (Text[i] == '+' || Text[i] == '-'))
        ++i;
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." and a lone sign
    // fail.
    size_t digits = 0;
    while (i < n && IsDigit(Text[i]))
        ++i, ++digits;
    if (i < n && Text[i] == '.') {
        ++i;
        while (i < n && IsDigit(Text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (Text[i] == 'e' || Text[i] == 'E')) {
        ++i;
        if (i < n && (Text[i] == '+' || Text[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < n && IsDigit(Text[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    // Anything left over, a trailing blank included, makes the text no number.
    if (i != n)
        return false;
    // The class library converts to the 80-bit extended type, so a number
    // beyond its range (1e5000) is no number; long double has that range.
    errno = 0;
    // The copy into a std::string supplies the terminating zero that a view need not have. errno
    // is cleared beforehand because strtold leaves it alone on success, and an old ERANGE would be
    // taken for this call's.
    long double v = std::strtold(std::string(Text).c_str(), nullptr);
    // ERANGE may also report a value too close to zero; the test for infinity limits the refusal
    // to overflow, so "1e-5000" still counts as a number.
    return !(errno == ERANGE && std::isinf(v));
}

void SplitText(std::string_view Text, char Delimiter, vcl::TStrings *Strings)
{
    // Strings is emptied before Text is read, so Text must not point into storage that Strings
    // owns.
    Strings->Clear();
    size_t pos = 0;
    for (;;) {
        size_t d = Text.find(Delimiter, pos);
        if (d == std::string_view::npos)
            break;
        Strings->Add(std::string(Text.substr(pos, d - pos)));
        pos = d + 1;
    }
    if (pos < Text.size())
        Strings->Add(std::string(Text.substr(pos)));
}

bool StartsWith(std::string_view Text, std::string_view Prefix)
{
    if (Text.empty() || Prefix.empty() || Prefix.size() > Text.size())
        return false;
    return Text.compare(0, Prefix.size(), Prefix) == 0;
}

std::string NormalizeDirPath(std::string_view Text)
{
    std::string s = vcl::Trim(Text);
    if (s.empty())
        return s;
    size_t last = s.size() - 1;
    // The byte "\" can also be the second half of a GBK character. A path ending in such a
    // character still needs its delimiter, so comparing the last byte is not enough.
    if (!(s[last] == '\\' && !vcl::IsGbkTrailByteAt(s, last)))
        s += '\\';
    return s;
}

std::string ExtractUrlDir(std::string_view Text)
{
    // Moves forward with each delimiter found, so the last one decides: "C:\a\b.txt" ends with 5
    // and gives "C:\a\". Stepping by whole characters keeps a "\" inside a two-byte character from
    // counting.
    size_t end = 0; // length of the result
    for (size_t i = 0; i < Text.size();) {
        size_t len = vcl::GbkCharLength(Text, i);
        if (len == 1 && (Text[i] == '/' || Text[i] == '\\' || Text[i] == ':'))
            end = i + 1;
        i += len;
    }
    return std::string(Text.substr(0, end));
}

std::string FormatSizeKB(int64_t Size, std::string_view UnitText)
{
    int64_t kb = 0;
    // Dividing before rounding up avoids the overflow that adding 1023 to a very large Size could
    // cause. 1048577 bytes give 1024 plus 1 for the remainder, shown as "1,025".
    if (Size > 0)
        kb = Size / 1024 + (Size % 1024 != 0 ? 1 : 0);
    std::string digits = std::to_string(kb);
    std::string number;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the number of digits still to come, this one included,
        // is a multiple of three; "1234567" gets them at i = 1 and i = 4. The test i > 0 prevents
        // a leading comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            number += ',';
        number += digits[i];
    }
    return number + std::string(UnitText);
}

std::string GetAppDir()
{
    return vcl::IncludeTrailingPathDelimiter(win::GetInstallDir());
}

std::string GetAppPath(std::string_view Name)
{
    // The result ends with "\" even when Name looks like a file name, so this suits folders.
    return NormalizeDirPath(GetAppDir() + std::string(Name));
}

// Works from the end by recursion: the last component is looked up in its folder's listing, and
// the folder itself goes through the same function. For "C:\dir\file" the calls get "C:\dir\file",
// "C:\dir\" and "C:\".
std::string GetRealCasePath(std::string_view Path)
{
    std::string s(Path);
    char trailing = 0; // the delimiter dropped from the end, put back at the end
    if (!s.empty() && vcl::IsPathDelimiter(s, s.size() - 1)) {
        trailing = s.back();
        s.pop_back();
    }
    std::string folder = vcl::ExtractFilePath(s);
    // Ends the recursion at a root such as "C:\", which is down to two characters once its
    // delimiter is dropped. Path is returned rather than s so that the delimiter is kept.
    if (s.size() < 3 || folder == s)
        return std::string(Path);
    std::string name = vcl::ExtractFileName(s);
    // The name as stored: the exact spelling when it exists, else the first
    // entry that matches without regard to letter case.
    std::string onDisk = name;
    // The exact spelling is sought through the whole listing first, because a case-sensitive file
    // system can hold several names that differ just in letter case.
    bool exact = false;
    auto entries = win::ListDirectory(folder);
    for (const auto &e : entries) {
        if (e == name) {
            exact = true;
            break;
        }
    }
    if (!exact) {
        for (const auto &e : entries) {
            if (vcl::AnsiSameText(e, name)) {
                onDisk = e;
                break;
            }
        }
    }
    std::string result = GetRealCasePath(folder) + onDisk;
    if (trailing)
        result += trailing;
    return result;
}

std::string GetParamStr(std::string_view Params, std::string_view Name, std::string_view Default)
{
    std::string value;
    if (!FindParam(Params, Name, value) || value.empty())
        return std::string(Default);
    return value;
}

int32_t GetParamInt(std::string_view Params, std::string_view Name, int32_t Default)
{
    std::string value;
    int32_t result;
    // The order of the tests matters: result has no initial value and is read after a successful
    // conversion alone.
    if (!FindParam(Params, Name, value) || value.empty() || !vcl::TryStrToInt(value, result))
        return Default;
    return result;
}

int64_t GetParamInt64(std::string_view Params, std::string_view Name, int64_t Default)
{
    std::string value;
    int64_t result;
    if (!FindParam(Params, Name, value) || value.empty() || !vcl::TryStrToInt64(value, result))
        return Default;
    return result;
}

// Mode is both input and output. When no label is found it is set to 0, which tells the caller
// that the text is a plain number and makes later calls with the same variable skip the labels.
std::string GetUserCountText(int32_t Count, uint8_t &Mode, std::string_view Labels)
{
    switch (Mode) {
    case 0:
        return vcl::IntToStr(Count);
    case 1: {
        std::string label = UserCountLabel(Count, Labels);
        // A matching entry with empty text is treated like a missing label.
        if (!label.empty())
            return label;
        Mode = 0;
        return vcl::IntToStr(Count);
    }
    case 2:
        return std::string(Labels);
    default:
        return {};
    }
}

namespace {

bool IsAsciiAlpha(char C)
{
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

bool IsAsciiDigit(char C)
{
    return C >= '0' && C <= '9';
}

// "name:" at the start, where name is a scheme name; "host:8080" is not one.
bool HasUrlScheme(std::string_view Url)
{
    const size_t colon = Url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !IsAsciiAlpha(Url[0]))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = Url[i];
        if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '+' && c != '.' && c != '-')
            return false;
    }
    // A digit after the colon is read as a port, which tells "host:8080" from "mailto:name". A
    // text that ends with the colon counts as having a scheme.
    return colon + 1 >= Url.size() || !IsAsciiDigit(Url[colon + 1]);
}

// A bare server address: a host name of letters, digits, "." and "-", then
// nothing, a port or a path.
bool IsBareHostAddress(std::string_view Url)
{
    size_t i = 0;
    while (i < Url.size() && (IsAsciiAlpha(Url[i]) || IsAsciiDigit(Url[i]) || Url[i] == '.' || Url[i] == '-'))
        ++i;
    // There must be a host name, and it must begin with a letter or digit.
    if (i == 0 || Url[0] == '.' || Url[0] == '-')
        return false;
    // The name may be followed by a port, path, query or fragment; another character, such as "@"
    // or "\", means this is no bare address.
    if (i < Url.size() && std::string_view(":/?#").find(Url[i]) == std::string_view::npos)
        return false;
    return Url.find_first_of(" \t\r\n") == std::string_view::npos;
}

} // namespace

bool OpenURL(std::string_view URL)
{
    std::string url = vcl::Trim(URL);
    // Tested after trimming, so blanks in front do not hide a "-", which a program could read as
    // an option instead of an address.
    if (url.empty() || url[0] == '-')
        return false;
    // A server address without a scheme opens as http, as a browser would.
    if (!HasUrlScheme(url) && IsBareHostAddress(url))
        url = "http://" + url;
    // Text that already has a scheme, or is not a bare host address, is passed on unchanged, and
    // the result is that call's answer.
    return win::OpenUrlInBrowser(url);
}

std::string GetMACAddress()
{
    return win::GetMacAddressText();
}

bool CreateShortcut(std::string_view Target, std::string_view LinkFile, std::string_view Arguments,
                    std::string_view WorkingDir, std::string_view Description, int ShowCmd)
{
    win::TShellLink link;
    link.Target = std::string(Target);
    link.Arguments = std::string(Arguments);
    link.WorkingDir = std::string(WorkingDir);
    link.Description = std::string(Description);
    link.ShowCmd = ShowCmd;
    return win::SaveShellLink(link, LinkFile);
}

std::string GetComServerPath(std::string_view ClsId)
{
    // The form check leaves just braces, hexadecimal digits and dashes, so ClsId cannot add
    // further levels to the key path built below.
    if (!IsClsId(ClsId))
        return {};
    try {
        vcl::TRegistry reg(vcl::KEY_READ);
        reg.RootKey = win::HKEY_CLASSES_ROOT;
        if (!reg.OpenKeyReadOnly("\\CLSID\\" + std::string(ClsId) + "\\InprocServer32"))
            return {};
        return reg.ReadString("");
    } catch (const vcl::Exception &) {
        return {}; // a value of another type
    }
}

// Count is changed on failure, so a caller that ignores the result goes on with an empty array.
bool CheckArrayCount(int32_t &Count)
{
    if (Count >= 0 && Count <= 65535)
        return true;
    Count = 0;
    return false;
}

// ---------------------------------------------------------------- record copies and look-ups

int IndexOfProductById(uint32_t Id, const TProductBaseInfoAry &List)
{
    for (size_t i = 0; i < List.size(); ++i)
        if (List[i].ProductId == Id)
            return static_cast<int>(i);
    return -1;
}

int IndexOfEnterCaseCatalog(uint32_t Id, const std::vector<TRushLevelEnterCaseCatalog> &Catalogs)
{
    for (size_t i = 0; i < Catalogs.size(); ++i)
        if (Catalogs[i].CatalogId == Id)
            return static_cast<int>(i);
    return -1;
}

namespace {
// The array copies of the received records keep the count rule of the wire.
template <class T> void CopyCheckedAry(const std::vector<T> &Source, std::vector<T> &Dest)
{
    // The size is compared before the cast, because a huge size narrowed to 32 bits could land in
    // the valid range. The -1 makes CheckArrayCount set Count to 0.
    int32_t Count = Source.size() > 65535 ? -1 : static_cast<int32_t>(Source.size());
    CheckArrayCount(Count);
    // Source and Dest must be different vectors, since assign may not take iterators into the
    // vector it fills.
    Dest.assign(Source.begin(), Source.begin() + Count);
}
} // namespace

void CopyBaseUserInfo(const TBaseUserInfo &Source, TBaseUserInfo &Dest)
{
    Dest = Source;
}
void CopyRushUserInfo(const TRushUserInfo &Source, TRushUserInfo &Dest)
{
    Dest = Source;
}
void CopyRushUserInfoAry(const std::vector<TRushUserInfo> &Source, std::vector<TRushUserInfo> &Dest)
{
    CopyCheckedAry(Source, Dest);
}
void CopyCardUserInfo(const TCardUserInfo &Source, TCardUserInfo &Dest)
{
    Dest = Source;
}

// Dest is not cleared first, so a field not assigned here keeps its former value. The five
// counters are taken by position, which ties this mapping to the order in GameCounters.
void RushUserToCardUser(const TRushUserInfo &Source, TCardUserInfo &Dest, uint8_t State)
{
    Dest.BaseUserInfo = Source.ExpUserInfo.BaseUserInfo;
    Dest.Score = Source.GameValue;
    Dest.Wins = Source.GameCounters[0];
    Dest.Losses = Source.GameCounters[1];
    Dest.Draws = Source.GameCounters[2];
    Dest.Escapes = Source.GameCounters[3];
    Dest.Drops = Source.GameCounters[4];
    Dest.State = State;
    Dest.Table = static_cast<int32_t>(Source.TableValue);
    Dest.Chair = static_cast<int32_t>(Source.SeatValue);
}

void CopyRushMatch(const TRushMatch &Source, TRushMatch &Dest)
{
    Dest = Source;
}
void CopyRushLevel(const TRushLevel &Source, TRushLevel &Dest)
{
    Dest = Source;
}
void CopyRushLevelAry(const std::vector<TRushLevel> &Source, std::vector<TRushLevel> &Dest)
{
    CopyCheckedAry(Source, Dest);
}
void CopyProductBaseInfoAry(const TProductBaseInfoAry &Source, TProductBaseInfoAry &Dest)
{
    CopyCheckedAry(Source, Dest);
}
void CopyBtGameRecordAry(const TBtGameRecordAry &Source, TBtGameRecordAry &Dest)
{
    // A plain assignment, without the length limit that CopyCheckedAry applies.
    Dest = Source;
}
void CopyCdCatalogRecordAry(const TCdCatalogRecordAry &Source, TCdCatalogRecordAry &Dest)
{
    Dest = Source;
}
void CopyCdGameRecordAry(const TCdGameRecordAry &Source, TCdGameRecordAry &Dest)
{
    Dest = Source;
}

void InitRushMatch(TRushMatch &Match)
{
    // Has to come first, as it overwrites the whole record; the lines below then set the values
    // that matter for an empty match.
    Match = TRushMatch{};
    Match.MatchId = -1;
    Match.Value4 = 0;
    Match.Value5 = 0xFFFFFFFF;
    Match.PlayersPerTable = 0;
    Match.Date1 = Match.Date2 = Match.Date3 = RushBaseDate();
    Match.Value10 = 0;
}

// ---------------------------------------------------------------- exchange rate

void InitBillExchangeRate(TBillExchangeRate &Rate)
{
    Rate = TBillExchangeRate{};
}

bool IsBillExchangeRateValid(const TBillExchangeRate &Rate)
{
    // Base and Exchange are divisors in ExchangeRoundUp and so must be above zero. The other two
    // may be zero, but not negative, which keeps the percentage product from going below zero.
    return Rate.Base > 0 && Rate.Exchange > 0 && Rate.SubMinRate >= 0 && Rate.SubRate >= 0;
}

namespace {
// Limits the upper end alone; both callers pass values that are not negative.
int64_t Saturate(__int128 V)
{
    constexpr __int128 Max = INT64_MAX;
    return static_cast<int64_t>(V > Max ? Max : V);
}
} // namespace

int64_t ExchangeByPercent(const TBillExchangeRate &Rate, int64_t Amount)
{
    if (Amount <= 0 || !IsBillExchangeRateValid(Rate))
        return 0;
    // Two factors below 2^63 give a product below 2^126, which fits the signed 128-bit type.
    __int128 Product = static_cast<__int128>(Amount) * Rate.SubRate; // both >= 0
    __int128 Quotient = Product / 100, Remainder = Product % 100;
    // Rounds to nearest with halves to even: 50 at 5 percent is 250, quotient 2 and remainder 50,
    // and stays 2; 70 at 5 percent is 350 and goes from 3 to 4.
    if (Remainder > 50 || (Remainder == 50 && Quotient % 2 != 0))
        ++Quotient;
    // The minimum is applied after rounding, so a positive Amount with SubRate 0 still yields
    // SubMinRate.
    return std::max(Saturate(Quotient), Rate.SubMinRate);
}

int64_t ExchangeRoundUp(const TBillExchangeRate &Rate, int64_t Amount)
{
    if (Amount <= 0 || !IsBillExchangeRateValid(Rate))
        return 0;
    // With Amount 1001, Exchange 100 and Base 5, the division gives 10 and rounds up to 11, which
    // then rises to 15. Q is 128 bits wide because the step up to a multiple of Base can pass the
    // 64-bit range; a result held at the limit need not be a multiple.
    __int128 Q = Amount / Rate.Exchange + (Amount % Rate.Exchange != 0 ? 1 : 0);
    if (Q % Rate.Base != 0)
        Q = (Q / Rate.Base + 1) * Rate.Base;
    return Saturate(Q);
}

win::POINT GetMousePos()
{
    win::POINT p{};
    // Returns a new zero point instead of p, whatever the failed call may have left in it.
    if (!win::GetCursorPos(&p))
        return win::POINT{};
    return p;
}

void SetWaitCursor()
{
    if (vcl::Screen)
        vcl::Screen->SetCursor(vcl::crHourGlass);
}

// Sets the default cursor, not the one shown before SetWaitCursor. Calls are not counted, so with
// nested pairs the inner restore already ends the hour-glass.
void RestoreCursor()
{
    if (vcl::Screen)
        vcl::Screen->SetCursor(vcl::crDefault);
}

} // namespace zu
