// A minimal datagram sender for the debug trace: one UDP socket that sends
// a buffer to a dotted IPv4 address and port. The full socket layer lives
// elsewhere; this stays small so the trace depends on nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace win {

class TTraceSocket
{
public:
    TTraceSocket();
    ~TTraceSocket();
    TTraceSocket(const TTraceSocket &) = delete;
    TTraceSocket &operator=(const TTraceSocket &) = delete;

    bool IsOpen() const { return FSocket >= 0; }
    // Sends Data as one datagram; False when the socket is not open, the
    // host is not a dotted IPv4 address or the send fails. Never blocks.
    bool SendTo(const std::string &Host, uint16_t Port, std::string_view Data);

private:
    int FSocket = -1;
};

} // namespace win
