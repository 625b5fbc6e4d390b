// The class library's system utilities: the exception family, assertions,
// formatting, integer and text conversions, file-name helpers and the
// seedable pseudo-random generator. Every text is GBK bytes (see GbkText.h).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "win/WinPath.h"

namespace vcl {

// ---------------------------------------------------------------- exceptions

// The system's "general exception": carries a GBK message.
class Exception : public std::exception
{
public:
    Exception() = default;
    explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
    const std::string &Message() const noexcept { return FMessage; }
    void SetMessage(std::string Message) { FMessage = std::move(Message); }
    const char *what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

#define VCL_DECLARE_EXCEPTION(Name, Base)                                                                              \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
    }

// what() of E, "unknown exception" for anything that is no std::exception,
// "" for none: the one text the trace and the thread reports give a caught
// exception.
std::string ExceptionText(const std::exception_ptr &E);

VCL_DECLARE_EXCEPTION(EAbort, Exception);
VCL_DECLARE_EXCEPTION(EListError, Exception);
VCL_DECLARE_EXCEPTION(EStringListError, EListError);
VCL_DECLARE_EXCEPTION(EConvertError, Exception);
VCL_DECLARE_EXCEPTION(EStreamError, Exception);
VCL_DECLARE_EXCEPTION(EFCreateError, EStreamError);
VCL_DECLARE_EXCEPTION(EFOpenError, EStreamError);
VCL_DECLARE_EXCEPTION(EReadError, EStreamError);
VCL_DECLARE_EXCEPTION(EWriteError, EStreamError);
VCL_DECLARE_EXCEPTION(EOutOfMemory, Exception);
VCL_DECLARE_EXCEPTION(EInOutError, Exception);
VCL_DECLARE_EXCEPTION(EOSError, Exception);
VCL_DECLARE_EXCEPTION(EIntError, Exception);
VCL_DECLARE_EXCEPTION(ERangeError, EIntError);
VCL_DECLARE_EXCEPTION(EIntOverflow, EIntError);
VCL_DECLARE_EXCEPTION(EInvalidOperation, Exception);
VCL_DECLARE_EXCEPTION(EInvalidPointer, Exception);
VCL_DECLARE_EXCEPTION(EInvalidCast, Exception);
VCL_DECLARE_EXCEPTION(ENotSupportedException, Exception);
VCL_DECLARE_EXCEPTION(EThread, Exception);

// An assertion failure: the message names the expression, file and line.
class EAssertionFailed : public Exception
{
public:
    EAssertionFailed(std::string Message, std::string File, int Line)
        : Exception(std::move(Message)), FFile(std::move(File)), FLine(Line)
    {
    }
    const std::string &File() const noexcept { return FFile; }
    int Line() const noexcept { return FLine; }

private:
    std::string FFile;
    int FLine = 0;
};

// Receives every assertion report before the exception is raised (the
// logging kit installs one). Returns the previous handler.
using TAssertErrorHandler = std::function<void(const std::string &Message, const char *File, int Line)>;
TAssertErrorHandler SetAssertErrorHandler(TAssertErrorHandler Handler);

[[noreturn]] void AssertFailed(const char *Expression, const char *File, int Line);

} // namespace vcl

// Checks a programming rule; a failure reports file and line and raises
// vcl::EAssertionFailed.
#define VCL_ASSERT(cond) ((cond) ? (void)0 : ::vcl::AssertFailed(#cond, __FILE__, __LINE__))

namespace vcl {

// ---------------------------------------------------------------- formatting

namespace detail {
// (No printf format attribute: the format always arrives through Format's
// parameter, so the compiler could not check it anyway.)
std::string FormatC(const char *Fmt, ...);

template <class T> decltype(auto) FormatArg(const T &v)
{
    if constexpr (std::is_same_v<T, std::string>)
        return v.c_str();
    else if constexpr (std::is_enum_v<T>)
        return static_cast<std::underlying_type_t<T>>(v);
    else
        return v;
}
} // namespace detail

// printf-style formatting of GBK text; std::string arguments may be passed
// for %s. The forms %d, %u, %x, %s, %.2d mean what they mean in C.
template <class... Args> std::string Format(const char *Fmt, const Args &...args)
{
    return detail::FormatC(Fmt, detail::FormatArg(args)...);
}
inline std::string Format(const std::string &Fmt)
{
    return Fmt;
}

// ---------------------------------------------------------------- integers

std::string IntToStr(int64_t Value);
std::string UIntToStr(uint64_t Value);
// Upper-case hexadecimal, at least Digits digits.
std::string IntToHex(uint64_t Value, int Digits);

// The class library's integer rule: optional leading blanks, an optional sign,
// then decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X";
// nothing may follow. Hexadecimal texts up to 8 digits give the 32-bit pattern
// (so $FFFFFFFF is -1); decimal texts must fit the type.
bool TryStrToInt(std::string_view S, int32_t &Value);
bool TryStrToInt64(std::string_view S, int64_t &Value);
// Raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(std::string_view S);
int64_t StrToInt64(std::string_view S);
int32_t StrToIntDef(std::string_view S, int32_t Default);
int64_t StrToInt64Def(std::string_view S, int64_t Default);

std::string BoolToStr(bool Value, bool UseBoolStrs = false); // "-1"/"0" or "True"/"False"
bool TryStrToBool(std::string_view S, bool &Value);          // numbers or True/False in any case

// ---------------------------------------------------------------- text

// Removes leading/trailing characters with codes 0..32.
std::string Trim(std::string_view S);
std::string TrimLeft(std::string_view S);
std::string TrimRight(std::string_view S);

// ASCII-only case rules (only a-z / A-Z change).
std::string UpperCase(std::string_view S);
std::string LowerCase(std::string_view S);
int CompareStr(std::string_view A, std::string_view B);
int CompareText(std::string_view A, std::string_view B);
bool SameText(std::string_view A, std::string_view B);

// 1-based position of Sub in S, 0 when absent.
int Pos(std::string_view Sub, std::string_view S, int Offset = 1);
// 1-based substring, clipped to the text.
std::string Copy(std::string_view S, int Index, int Count);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string StringReplace(std::string_view S, std::string_view OldPattern, std::string_view NewPattern, unsigned Flags);

// ---------------------------------------------------------------- file names
// (win/WinPath.h: the platform's lower half needs them too.)

using win::PathDelim;
using win::IsPathDelimiter;
using win::IncludeTrailingPathDelimiter;
using win::ExcludeTrailingPathDelimiter;
using win::ExtractFilePath;
using win::ExtractFileDir;
using win::ExtractFileName;
using win::ExtractFileExt;
using win::ChangeFileExt;

// ---------------------------------------------------------------- random
// The class library's generator: RandSeed = RandSeed * 0x08088405 + 1 and
// Random(N) = (RandSeed * N) >> 32; seedable so tests are repeatable.

void SetRandSeed(uint32_t Seed);
uint32_t GetRandSeed();
void Randomize();              // seeds from the clock
int32_t Random(int32_t Range); // 0 <= result < Range; 0 when Range <= 0
double RandomFloat();          // 0 <= result < 1

} // namespace vcl
