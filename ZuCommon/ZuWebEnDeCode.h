// The web parameter codec: a parameter text (name=value pairs separated by
// commas) becomes an opaque hexadecimal code for web pages and the exchange
// service, and back.
//
// Code layout before the outer encryption (n = text length):
//   0      n   the text under Blowfish, key string = 20 bytes picked from the salt
//   n      40  the salt (40 random bytes)
//   n + 40 28  Base64 of the SHA-0 digest of bytes 0 .. n + 39
// All n + 68 bytes go through Twofish under the outer key string and are
// written as 2 (n + 68) upper-case hexadecimal digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vcl/WideText.h"

namespace zu {

constexpr size_t WebSaltSize = 40;
constexpr size_t WebKeySize = 20;

std::string WebParamEncode(std::string_view Text);
// The parameter text, or empty text when Code is not a valid code (odd
// length, not hexadecimal, too short, digest mismatch, wrong keys). Never
// raises.
std::string WebParamDecode(std::string_view Code);
vcl::WideString WebParamEncodeWide(std::u16string_view Text);
vcl::WideString WebParamDecodeWide(std::u16string_view Code);

// 40 random bytes from the salt source.
std::string MakeWebSalt();
// The inner key: character i is the salt byte at pick list position i
// (1-based). A salt that is not 40 bytes long leaves Key untouched.
void PickWebKey(std::string_view Salt, std::string &Key);

// Where salts come from: by default the system's cryptographically strong
// source. Tests install a seeded source; an empty function restores the
// default. Returns the previous source.
using TWebSaltSource = std::function<void(uint8_t *Buffer, size_t Size)>;
TWebSaltSource SetWebSaltSource(TWebSaltSource Source);

} // namespace zu
