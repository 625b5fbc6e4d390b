/*
 * Turns text into MD5 digests and Blowfish ciphertext through the shared hash and cipher routines.
 * The password digest chains two hex digests, the second one salted. Sealing and unsealing mirror
 * each other around a 16-byte digest prefix, so a layout change must be made in both.
 */
#include "ZuEncrypt.h"

#include <cstring>
#include <strings.h>

#include "ZuBuildKeys.h"
#include "ZuCipher.h"

namespace zu {

namespace {
constexpr size_t kDigestSize = 16;
}

std::string MD5Hex(std::string_view Text)
{
    uint8_t Digest[kDigestSize];
    std::string DigestText;
    MD5Buffer(Text, Digest, DigestText);
    BufferToHex(Digest, kDigestSize, DigestText);
    return DigestText;
}

std::string SaltedMD5Hex(std::string_view Text)
{
    std::string Salted(Text);
    Salted += BuildKeys::PasswordSalt;
    std::string Result = MD5Hex(Salted);
    // Wipes the salted copy after hashing; a plain memset just before destruction could be
    // optimised away.
    explicit_bzero(Salted.data(), Salted.size());
    return Result;
}

std::string HashPassword(std::string_view Password)
{
    return SaltedMD5Hex(MD5Hex(Password));
}

std::string EncryptToHex(std::string_view Text, std::string_view Key)
{
    if (Text.empty())
        return {};
    std::string Cipher(Text.size(), '\0');
    EncodeWithCipher(CipherClass<TEnc_Blowfish>, Text.data(), Cipher.data(), Text.size(), Key);
    return BufferToHex(Cipher);
}

std::string SealTextWithKey(std::string_view Text, std::string_view Key)
{
    if (Text.empty())
        return {};
    std::string Result(kDigestSize + Text.size(), '\0');
    char *Cipher = Result.data() + kDigestSize;
    // The ciphertext goes in directly behind the 16 bytes left for the digest, so a 5-byte text
    // seals to 21 bytes. This step comes first because the digest is taken over its output.
    EncodeWithCipher(CipherClass<TEnc_Blowfish>, Text.data(), Cipher, Text.size(), Key);
    std::string DigestText;
    HashBufferDigest(HashClass<THash_MD5>, Cipher, Text.size(), Result.data(), DigestText);
    return Result;
}

std::string UnsealTextWithKey(std::string_view Data, std::string_view Key)
{
    if (Data.size() <= kDigestSize)
        return {};
    const std::string_view Cipher = Data.substr(kDigestSize);
    uint8_t Digest[kDigestSize];
    std::string DigestText;
    HashBufferDigest(HashClass<THash_MD5>, Cipher.data(), Cipher.size(), Digest, DigestText);
    // The digest covers the ciphertext alone, so a match does not show that Key is the right one.
    if (std::memcmp(Digest, Data.data(), kDigestSize) != 0)
        return {};
    std::string Text(Cipher.size(), '\0');
    DecodeWithCipher(CipherClass<TEnc_Blowfish>, Cipher.data(), Text.data(), Cipher.size(), Key);
    return Text;
}

std::string SealText(std::string_view Text)
{
    return SealTextWithKey(Text, BuildKeys::SealKey);
}

std::string UnsealText(std::string_view Data)
{
    return UnsealTextWithKey(Data, BuildKeys::SealKey);
}

} // namespace zu
