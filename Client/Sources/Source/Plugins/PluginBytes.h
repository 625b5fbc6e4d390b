// Little-endian fields of the plug-in commands, read and written by byte so
// that no field needs to be aligned.
#pragma once

#include <cstdint>

namespace plugin_bytes {

inline uint32_t GetU32(const uint8_t *P)
{
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

inline int64_t GetI64(const uint8_t *P)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | P[i];
    return int64_t(v);
}

inline void PutU32(uint8_t *P, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        P[i] = uint8_t(V >> (8 * i));
}

inline void PutI64(uint8_t *P, int64_t V)
{
    for (int i = 0; i < 8; ++i)
        P[i] = uint8_t(uint64_t(V) >> (8 * i));
}

} // namespace plugin_bytes
