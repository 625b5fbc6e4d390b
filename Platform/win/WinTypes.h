// Basic integer types of the platform API, fixed to the sizes the system's
// files and wire formats were written for (32-bit platform: DWORD is 32 bits,
// pointer-sized integers follow the host).
#pragma once

#include <cstddef>
#include <cstdint>

namespace win {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using BOOL = int32_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using HRESULT = int32_t;
struct HICON__;
using HICON = HICON__ *; // an id (win/WinIcon.h); never reused

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

constexpr DWORD INFINITE = 0xFFFFFFFFu;

} // namespace win
