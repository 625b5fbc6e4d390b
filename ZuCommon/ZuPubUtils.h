// Small routines called from everywhere: text and path helpers, look-ups in
// name=value parameter texts, user-count labels, the default browser, the
// MAC address, shell links and COM server paths, tick arithmetic and
// installation paths. Texts are GBK.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ZuGlobalST.h"
#include "win/WinGdi.h"
#include "win/WinTypes.h"

namespace vcl {
class TStrings;
}

namespace zu {

// ------------------------------------------------------------ text and paths

// True when the whole text is a floating-point number: optional leading
// blanks, an optional sign, digits with an optional decimal point and an
// optional exponent. Empty text gives False.
bool IsNumeric(std::string_view Text);
// Clears Strings, then adds the part before each Delimiter and finally the
// remainder when it is not empty (a:b: gives a, b; a::b gives a, "", b).
void SplitText(std::string_view Text, char Delimiter, vcl::TStrings *Strings);
// False when either text is empty or Prefix is longer; else a byte compare.
bool StartsWith(std::string_view Text, std::string_view Prefix);
// Trims codes 0..32; a non-empty result ends with a single-byte "\".
std::string NormalizeDirPath(std::string_view Text);
// The leading part up to and including the last "/", "\" or ":" (GBK
// characters skipped as units); empty when there is none.
std::string ExtractUrlDir(std::string_view Text);
// Size in kilobytes rounded up (0 when Size <= 0), with thousands
// separators, followed by UnitText.
std::string FormatSizeKB(int64_t Size, std::string_view UnitText);
// The installation folder, with a trailing "\".
std::string GetAppDir();
// NormalizeDirPath(GetAppDir() + Name).
std::string GetAppPath(std::string_view Name);
// Every existing component of Path takes its spelling on disk; missing
// components keep theirs.
std::string GetRealCasePath(std::string_view Path);
// The cursor position in screen coordinates; (0, 0) when it cannot be read.
win::POINT GetMousePos();
// The application's screen cursor becomes the hour-glass / the default one.
void SetWaitCursor();
void RestoreCursor();

// --------------------------------------------------- name=value parameters
// Params is a list of Name=Value pairs separated by ",". A name matches only
// a whole name (blanks around it ignored, letter case significant); the
// first pair with that name decides. Its value, blanks trimmed, is the
// result; a missing name or an empty value gives Default.

std::string GetParamStr(std::string_view Params, std::string_view Name, std::string_view Default);
// The value converted with the class library's integer rule; Default when
// missing or not a number.
int32_t GetParamInt(std::string_view Params, std::string_view Name, int32_t Default);
int64_t GetParamInt64(std::string_view Params, std::string_view Name, int64_t Default);

// ------------------------------------------------------------- user counts

// Mode 0: the number; 1: its label from Labels ("100:A;500:B;其他:C"), or the
// number with Mode set to 0 when there is no label; 2: Labels itself; any
// other Mode: empty text.
std::string GetUserCountText(int32_t Count, uint8_t &Mode, std::string_view Labels);

// ------------------------------------------------------------------ system

// Opens URL (trimmed) in the default browser. Only http: and https:
// addresses are opened, passed as one argument with no shell in between; a
// server address without a scheme ("www.example.com", "host:8080/a") opens
// as http. Anything else (empty, another scheme, a leading "-") gives False
// without starting a program.
bool OpenURL(std::string_view URL);
// The network adapter's hardware address as "XX-XX-XX-XX-XX-XX"; empty when
// there is none.
std::string GetMACAddress();
// Writes a shell link (a desktop entry on this system) to LinkFile.
bool CreateShortcut(std::string_view Target, std::string_view LinkFile, std::string_view Arguments,
                    std::string_view WorkingDir, std::string_view Description, int ShowCmd);
// The default value of "\CLSID\<ClsId>\InprocServer32" under the classes
// root; empty when missing or when ClsId is not of the form
// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
std::string GetComServerPath(std::string_view ClsId);
// True for a class id of the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
// (hexadecimal digits of either case).
bool IsClsId(std::string_view S);

// -------------------------------------------------------- numbers and time

template <class T> T IfThenVariant(bool Condition, const T &TrueValue, const T &FalseValue)
{
    return Condition ? TrueValue : FalseValue;
}
inline int32_t IntMin(int32_t A, int32_t B)
{
    return A < B ? A : B;
}
inline int32_t IntMax(int32_t A, int32_t B)
{
    return A > B ? A : B;
}
// Milliseconds from tick Start to tick Now, across the 32-bit wrap.
inline win::DWORD GetTickDiff(win::DWORD Start, win::DWORD Now)
{
    return Now - Start;
}
// 2008-01-01 00:00:00 as a date-time (days since 1899-12-30): the empty
// date of a rush match.
constexpr double RushBaseDate()
{
    return 39448.0;
}

// True for 0..65535; any other Count is set to 0 and False returned.
bool CheckArrayCount(int32_t &Count);

// ---------------------------------------------------------------- record copies and look-ups
// Copies are deep: strings and every nested array are the copy's own.

// Index of the first element with that id; -1 when none.
int IndexOfProductById(uint32_t Id, const TProductBaseInfoAry &List);
int IndexOfEnterCaseCatalog(uint32_t Id, const std::vector<TRushLevelEnterCaseCatalog> &Catalogs);

void CopyBaseUserInfo(const TBaseUserInfo &Source, TBaseUserInfo &Dest);
void CopyRushUserInfo(const TRushUserInfo &Source, TRushUserInfo &Dest);
// The array forms pass the length through CheckArrayCount first: a source
// longer than 65535 elements gives an empty copy.
void CopyRushUserInfoAry(const std::vector<TRushUserInfo> &Source, std::vector<TRushUserInfo> &Dest);
void CopyCardUserInfo(const TCardUserInfo &Source, TCardUserInfo &Dest);
// A card user from a rush player: the base record, the game part (score and
// the five counters), State, and the player's table and seat values as
// table and chair.
void RushUserToCardUser(const TRushUserInfo &Source, TCardUserInfo &Dest, uint8_t State);
void CopyRushMatch(const TRushMatch &Source, TRushMatch &Dest);
void CopyRushLevel(const TRushLevel &Source, TRushLevel &Dest);
void CopyRushLevelAry(const std::vector<TRushLevel> &Source, std::vector<TRushLevel> &Dest);
void CopyProductBaseInfoAry(const TProductBaseInfoAry &Source, TProductBaseInfoAry &Dest);
void CopyBtGameRecordAry(const TBtGameRecordAry &Source, TBtGameRecordAry &Dest);
void CopyCdCatalogRecordAry(const TCdCatalogRecordAry &Source, TCdCatalogRecordAry &Dest);
void CopyCdGameRecordAry(const TCdGameRecordAry &Source, TCdGameRecordAry &Dest);

// Match id -1, empty texts, the values 0, -1 and 0, the three dates
// RushBaseDate, the last value 0.
void InitRushMatch(TRushMatch &Match);

// ---------------------------------------------------------------- exchange rate

void InitBillExchangeRate(TBillExchangeRate &Rate);
bool IsBillExchangeRateValid(const TBillExchangeRate &Rate);
// 0 for Amount <= 0 or an invalid rate; else the larger of
// Amount * SubRate / 100 (halves to the even neighbour) and SubMinRate.
// Computed in full width: large amounts give the exact answer, and a result
// beyond the 64-bit range is held at its largest value.
int64_t ExchangeByPercent(const TBillExchangeRate &Rate, int64_t Amount);
// 0 for Amount <= 0 or an invalid rate; else Amount / Exchange rounded up,
// then up to a multiple of Base.
int64_t ExchangeRoundUp(const TBillExchangeRate &Rate, int64_t Amount);

} // namespace zu
