// Text-level routines over the hash and cipher classes: the password digest,
// hexadecimal MD5, Blowfish to hexadecimal, and the sealed form of
// configuration files.
//
// Sealed form: the raw 16-byte MD5 of the ciphertext, then the ciphertext
// (the text under Blowfish in the XorChain mode, keyed with the seal key
// string). No length field, padding or version mark. All routines take and
// give 8-bit strings that may hold any byte, NUL included.
#pragma once

#include <string>
#include <string_view>

namespace zu {

// 32 upper-case hexadecimal digits of the MD5 of Text's bytes.
std::string MD5Hex(std::string_view Text);
// MD5Hex of Text followed by the password salt.
std::string SaltedMD5Hex(std::string_view Text);
// The password digest sent to servers: SaltedMD5Hex(MD5Hex(Password)).
std::string HashPassword(std::string_view Password);
// Blowfish of Text under the key string Key as upper-case hexadecimal
// (two digits per byte); empty for empty Text.
std::string EncryptToHex(std::string_view Text, std::string_view Key);

// The sealed form of Text under the build's seal key; empty for empty Text.
std::string SealText(std::string_view Text);
// The text of a sealed form, or empty text when Data is not a valid sealed
// form (16 bytes or fewer, or a digest that does not match). Never raises.
std::string UnsealText(std::string_view Data);

// The same under an explicit key string (for tests and tools).
std::string SealTextWithKey(std::string_view Text, std::string_view Key);
std::string UnsealTextWithKey(std::string_view Data, std::string_view Key);

} // namespace zu
