// Small helpers of the packet suites.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ZuBasePacket.h"

namespace ptest {

using Bytes = std::vector<uint8_t>;

inline Bytes BytesOf(const zu::TPacket &P)
{
    return Bytes(P.GetBuffer(), P.GetBuffer() + P.GetLength());
}

// The message of the vcl::Exception that Fn raises.
inline std::string MessageOf(const std::function<void()> &Fn)
{
    try {
        Fn();
    } catch (const vcl::Exception &E) {
        return E.Message();
    }
    return "(no exception)";
}

// Builds Out (header already set up) and checks it against Golden, then
// reads Golden into In.
template <class T> void ExpectGolden(T &Out, const Bytes &Golden, T &In)
{
    ASSERT_TRUE(Out.Serialize());
    EXPECT_EQ(BytesOf(Out), Golden);
    In.Deserialize(Golden.data(), static_cast<int32_t>(Golden.size()));
}

} // namespace ptest
