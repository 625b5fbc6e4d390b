// The routines of OpenSSL's libcrypto the program calls: SHA-256 digests of
// plug-ins and update files, and the Ed25519 signatures of update lists.
// The library is loaded with the first of them (win/WinLibrary.h): it is
// large and the program's start needs none of them.
#pragma once

#include <openssl/evp.h>

#include <string>

namespace win {

struct TLibcrypto
{
    decltype(&EVP_sha256) Sha256 = nullptr;
    decltype(&EVP_Digest) Digest = nullptr;
    decltype(&EVP_MD_CTX_new) MdCtxNew = nullptr;
    decltype(&EVP_MD_CTX_free) MdCtxFree = nullptr;
    decltype(&EVP_DigestInit_ex) DigestInitEx = nullptr;
    decltype(&EVP_DigestUpdate) DigestUpdate = nullptr;
    decltype(&EVP_DigestFinal_ex) DigestFinalEx = nullptr;
    decltype(&EVP_PKEY_new_raw_public_key) PkeyNewRawPublicKey = nullptr;
    decltype(&EVP_PKEY_new_raw_private_key) PkeyNewRawPrivateKey = nullptr;
    decltype(&EVP_PKEY_get_raw_public_key) PkeyGetRawPublicKey = nullptr;
    decltype(&EVP_PKEY_get_raw_private_key) PkeyGetRawPrivateKey = nullptr;
    decltype(&EVP_PKEY_Q_keygen) PkeyQKeygen = nullptr;
    decltype(&EVP_PKEY_free) PkeyFree = nullptr;
    decltype(&EVP_DigestVerifyInit) DigestVerifyInit = nullptr;
    decltype(&EVP_DigestVerify) DigestVerify = nullptr;
    decltype(&EVP_DigestSignInit) DigestSignInit = nullptr;
    decltype(&EVP_DigestSign) DigestSign = nullptr;
};

// The routines, the library loaded on the first call (thread-safe); null
// when it cannot be loaded, and LibcryptoError() then says why.
const TLibcrypto *Libcrypto();
std::string LibcryptoError();

} // namespace win
