// Signatures and digests of update lists and packages.
//
// A version list is trusted only with a detached Ed25519 signature over its
// exact bytes, made with the update signing key; the installation holds the
// public half ("UpdateKey.pub": the 32 raw key bytes as 64 hexadecimal
// digits, blanks and line ends around them ignored), and a build setting can
// replace it. A signature travels as 128 hexadecimal digits. The list then
// names the SHA-256 of every file it points at, and that digest decides
// whether a downloaded file is used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace maker {

// File name of the public key in the installation folder.
inline constexpr char UpdateKeyFileName[] = "UpdateKey.pub";

// Lower-case hexadecimal SHA-256 of bytes.
std::string Sha256Hex(std::string_view Bytes);
// The same of a file (Linux path); empty when it cannot be read.
std::string Sha256FileHex(const std::string &NativePath);
// True when both are 64 hexadecimal digits naming the same digest (letter
// case ignored).
bool SameSha256(std::string_view A, std::string_view B);

// The bytes that hexadecimal text stands for, blanks and line ends around it
// ignored; false for anything else (an odd count, a non-digit).
bool HexToBytes(std::string_view Text, std::string &Bytes);
std::string BytesToHex(std::string_view Bytes);

// The public key in force: the build setting when it is set, else the
// installation's key file (GBK folder path with or without a trailing
// separator). False when there is none or it is not a key.
bool LoadUpdatePublicKey(const std::string &InstallDir, std::string &RawKey);

// Verifies a signature (hexadecimal text) of Data with a raw 32-byte public
// key. Anything malformed counts as a bad signature.
bool VerifyUpdateSignature(std::string_view Data, std::string_view SignatureHex, std::string_view RawPublicKey);

// Key pairs and signing, for the programs that make update sites (the
// build's demo site, tests). Keys are raw 32-byte values.
bool GenerateUpdateKeyPair(std::string &RawPrivateKey, std::string &RawPublicKey);
// Hexadecimal signature, empty on failure.
std::string SignUpdateData(std::string_view Data, std::string_view RawPrivateKey);

} // namespace maker
