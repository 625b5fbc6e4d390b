// The debug trace: off by default. When on, each call either goes to the
// logging sink (stderr unless another sink is set) or, with the sink route
// switched off, is sent as one datagram line to a trace listener on this
// computer (127.0.0.1 port 9900). Nothing here ever raises to its caller.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "vcl/SysUtils.h"

namespace zu {

// Receives the trace texts on the sink route.
class IDebugSink
{
public:
    virtual ~IDebugSink() = default;
    virtual void Write(const std::string &Text) = 0;
};

// Writes each text as one line to stderr (converted to UTF-8).
class TStderrDebugSink : public IDebugSink
{
public:
    void Write(const std::string &Text) override;
};

// Appends each text as one line (GBK, LF) to a file.
class TFileDebugSink : public IDebugSink
{
public:
    explicit TFileDebugSink(std::string FileName) : FFileName(std::move(FileName)) {}
    void Write(const std::string &Text) override;

private:
    std::string FFileName; // GBK path
    std::mutex FLock;
};

void SetDebugEnabled(bool Value);
void SetDebugUseCodeSite(bool Value);
bool GetDebugEnabled();
bool GetDebugUseCodeSite();
// The sink of the sink route; nullptr restores stderr.
void SetDebugSink(std::shared_ptr<IDebugSink> Sink);
// Where trace datagrams go (127.0.0.1, 9900 by default).
void SetDebugTraceTarget(std::string_view Host, uint16_t Port);

// Builds one trace line: "[yyyy-mm-dd hh:nn:ss, zzz]" local time, then
// "[program][local IP][pid]<thread id>(tick) Message", the numbers as
// unsigned decimals of at least 8 digits.
std::string DebugTraceLine(std::string_view Message);
// Sends DebugTraceLine(Message) as one datagram (no terminator); the
// result is ignored.
void DebugSend(std::string_view Message);

namespace detail {
void DebugRoute(const std::string &Text);
} // namespace detail

// Logs Text literally: a "%" in it is never read as a format.
void DebugLogText(std::string_view Text);

// Formats and logs when the trace is on. The format is a literal of the
// caller's; texts from outside belong in the arguments (or DebugLogText).
template <class... Args> void DebugLog(const char *Fmt, const Args &...args)
{
    if (!GetDebugEnabled())
        return;
    try {
        if constexpr (sizeof...(Args) == 0)
            detail::DebugRoute(std::string(Fmt ? Fmt : ""));
        else
            detail::DebugRoute(vcl::Format(Fmt, args...));
    } catch (...) {
    }
}

// For a catch that deliberately drops what it caught: logs "<Place>:
// dropped <text>" (what() of E, or "unknown exception") on the trace and
// counts the drop, so a fault the program rides over is visible with the
// trace on. Never raises.
void Swallowed(std::string_view Place, std::exception_ptr E = std::current_exception()) noexcept;
// How many drops Swallowed has counted since the program started.
uint64_t SwallowedCount() noexcept;

// Formats and sends one datagram line, whatever the switches say.
template <class... Args> void DebugSendFmt(const char *Fmt, const Args &...args)
{
    try {
        if constexpr (sizeof...(Args) == 0)
            DebugSend(Fmt ? Fmt : "");
        else
            DebugSend(vcl::Format(Fmt, args...));
    } catch (...) {
    }
}

} // namespace zu
