/*
 * Carries debug text from the program to one of two outputs. DebugLogText and Swallowed pass text
 * on only while debugging is enabled; DebugRoute then picks the installed sink, or stderr without
 * one, or the trace socket when the CodeSite switch is off. Sink, target, socket and cached
 * address share one mutex, while the switches and the counter are atomics. Failures while logging
 * are dropped so that tracing cannot disturb the caller.
 */
#include "ZuDebug.h"

#include <atomic>
#include <cstdio>
#include <ctime>

#include "vcl/GbkText.h"
#include "win/WinFiles.h"
#include "win/WinSysInfo.h"
#include "win/WinTime.h"
#include "win/WinTraceSocket.h"

namespace zu {

namespace {
std::atomic<bool> g_enabled{false};
std::atomic<bool> g_useCodeSite{true};
std::atomic<uint64_t> GSwallowedCount{0};

struct TDebugState
{
    std::mutex Lock;
    std::shared_ptr<IDebugSink> Sink;
    std::string Host = "127.0.0.1";
    uint16_t Port = 9900;
    std::string LocalIp; // empty until resolved
    std::unique_ptr<win::TTraceSocket> Socket;
};

TDebugState &State()
{
    static TDebugState *state = new TDebugState; // outlives every static destructor that might trace
    return *state;
}

std::string LocalIpText()
{
    TDebugState &s = State();
    {
        // Held only to read the cache; the host look-up below runs unlocked so that a slow one
        // does not block other tracing threads.
        std::lock_guard<std::mutex> guard(s.Lock);
        if (!s.LocalIp.empty())
            return s.LocalIp;
    }
    std::string found;
    for (const auto &a : win::GetHostAddresses(win::GetHostName())) {
        if (a != "127.0.0.1") {
            found = a;
            break;
        }
    }
    std::lock_guard<std::mutex> guard(s.Lock);
    // Another thread may have stored an address meanwhile, and the first one is kept. If none was
    // found the cache stays empty and the next call looks again.
    if (s.LocalIp.empty())
        s.LocalIp = found;
    return s.LocalIp;
}

std::string TimeStamp()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    ::localtime_r(&ts.tv_sec, &tm);
    char buf[64];
    // Milliseconds are cut, not rounded: 12,345,678 ns prints as 012.
    std::snprintf(buf, sizeof buf, "[%04d-%02d-%02d %02d:%02d:%02d, %03d]", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ts.tv_nsec / 1000000));
    return buf;
}
} // namespace

void TStderrDebugSink::Write(const std::string &Text)
{
    std::string line = vcl::GbkToUtf8(Text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void TFileDebugSink::Write(const std::string &Text)
{
    std::lock_guard<std::mutex> guard(FLock);
    // Opened and closed for each line, so the text is handed to the system at once. If the file
    // cannot be opened, the line is dropped.
    FILE *f = std::fopen(win::ResolvePath(FFileName).c_str(), "ab");
    if (!f)
        return;
    std::fwrite(Text.data(), 1, Text.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
}

void SetDebugEnabled(bool Value)
{
    g_enabled.store(Value);
}
void SetDebugUseCodeSite(bool Value)
{
    g_useCodeSite.store(Value);
}
bool GetDebugEnabled()
{
    return g_enabled.load();
}
bool GetDebugUseCodeSite()
{
    return g_useCodeSite.load();
}

void SetDebugSink(std::shared_ptr<IDebugSink> Sink)
{
    TDebugState &s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.Sink = std::move(Sink);
}

void SetDebugTraceTarget(std::string_view Host, uint16_t Port)
{
    TDebugState &s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.Host = std::string(Host);
    s.Port = Port;
}

std::string DebugTraceLine(std::string_view Message)
{
    std::string program = vcl::ExtractFileName(win::GetModuleFileName());
    std::string line = TimeStamp();
    // The precision pads the numbers with zeros to eight digits, so process id 1234 prints as
    // 00001234.
    line += vcl::Format("[%s][%s][%.8u]<%.8u>(%.8u) ", program, LocalIpText(), win::GetCurrentProcessId(),
                        win::GetCurrentThreadId(), win::GetTickCount());
    line.append(Message);
    return line;
}

void DebugSend(std::string_view Message)
{
    try {
        // Built before the guard is taken: LocalIpText locks the same mutex, which is not
        // recursive, and would deadlock inside it.
        std::string line = DebugTraceLine(Message);
        TDebugState &s = State();
        std::lock_guard<std::mutex> guard(s.Lock);
        if (!s.Socket)
            s.Socket = std::make_unique<win::TTraceSocket>();
        s.Socket->SendTo(s.Host, s.Port, line);
    } catch (...) {
    }
}

namespace detail {
void DebugRoute(const std::string &Text)
{
    if (!g_useCodeSite.load()) {
        DebugSend(Text);
        return;
    }
    std::shared_ptr<IDebugSink> sink;
    {
        TDebugState &s = State();
        std::lock_guard<std::mutex> guard(s.Lock);
        // Copied so that Write runs outside the mutex. The shared pointer keeps the sink alive if
        // SetDebugSink replaces it meanwhile, and a sink may itself call the functions that lock.
        sink = s.Sink;
    }
    if (sink) {
        sink->Write(Text);
    } else {
        TStderrDebugSink fallback;
        fallback.Write(Text);
    }
}
} // namespace detail

void DebugLogText(std::string_view Text)
{
    if (!GetDebugEnabled())
        return;
    try {
        detail::DebugRoute(std::string(Text));
    } catch (...) {
    }
}

void Swallowed(std::string_view Place, std::exception_ptr E) noexcept
{
    // Counted before the switch is tested, so the total includes exceptions dropped while
    // debugging is off. Relaxed order is enough, as no other data depends on the counter.
    GSwallowedCount.fetch_add(1, std::memory_order_relaxed);
    if (!GetDebugEnabled())
        return;
    try {
        std::string text(Place);
        text += ": dropped ";
        text += vcl::ExceptionText(E);
        detail::DebugRoute(text);
    } catch (...) {
    }
}

uint64_t SwallowedCount() noexcept
{
    return GSwallowedCount.load(std::memory_order_relaxed);
}

} // namespace zu
