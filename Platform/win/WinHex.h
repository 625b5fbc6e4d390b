// Hexadecimal digits in text that comes from outside (class ids, escaped
// addresses): one place decides what counts as a digit.
#pragma once

namespace win {

// The value of a hexadecimal digit (letters in either case), -1 for anything else.
constexpr int HexDigitValue(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

} // namespace win
