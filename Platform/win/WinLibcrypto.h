// The routines of OpenSSL's libcrypto the program calls: SHA-256 digests of
// plug-ins and update files, and the Ed25519 signatures of update lists.
// The library is loaded with the first of them (win/WinLibrary.h): it is
// large and the program's start needs none of them.
#pragma once

#include <openssl/evp.h>

#include <string>

#include "win/WinLibrary.h"

namespace win {

struct TLibcrypto : TRoutineTable
{
    TRoutine<decltype(&EVP_sha256)> Sha256{*this, "EVP_sha256"};
    TRoutine<decltype(&EVP_Digest)> Digest{*this, "EVP_Digest"};
    TRoutine<decltype(&EVP_MD_CTX_new)> MdCtxNew{*this, "EVP_MD_CTX_new"};
    TRoutine<decltype(&EVP_MD_CTX_free)> MdCtxFree{*this, "EVP_MD_CTX_free"};
    TRoutine<decltype(&EVP_DigestInit_ex)> DigestInitEx{*this, "EVP_DigestInit_ex"};
    TRoutine<decltype(&EVP_DigestUpdate)> DigestUpdate{*this, "EVP_DigestUpdate"};
    TRoutine<decltype(&EVP_DigestFinal_ex)> DigestFinalEx{*this, "EVP_DigestFinal_ex"};
    TRoutine<decltype(&EVP_PKEY_new_raw_public_key)> PkeyNewRawPublicKey{*this, "EVP_PKEY_new_raw_public_key"};
    TRoutine<decltype(&EVP_PKEY_new_raw_private_key)> PkeyNewRawPrivateKey{*this, "EVP_PKEY_new_raw_private_key"};
    TRoutine<decltype(&EVP_PKEY_get_raw_public_key)> PkeyGetRawPublicKey{*this, "EVP_PKEY_get_raw_public_key"};
    TRoutine<decltype(&EVP_PKEY_get_raw_private_key)> PkeyGetRawPrivateKey{*this, "EVP_PKEY_get_raw_private_key"};
    TRoutine<decltype(&EVP_PKEY_Q_keygen)> PkeyQKeygen{*this, "EVP_PKEY_Q_keygen"};
    TRoutine<decltype(&EVP_PKEY_free)> PkeyFree{*this, "EVP_PKEY_free"};
    TRoutine<decltype(&EVP_DigestVerifyInit)> DigestVerifyInit{*this, "EVP_DigestVerifyInit"};
    TRoutine<decltype(&EVP_DigestVerify)> DigestVerify{*this, "EVP_DigestVerify"};
    TRoutine<decltype(&EVP_DigestSignInit)> DigestSignInit{*this, "EVP_DigestSignInit"};
    TRoutine<decltype(&EVP_DigestSign)> DigestSign{*this, "EVP_DigestSign"};
};

// The routines, the library loaded on the first call (thread-safe); null
// when it cannot be loaded, and LibcryptoError() then says why.
const TLibcrypto *Libcrypto();
std::string LibcryptoError();

// Frees what libcrypto keeps for the calling thread (its error queue, its
// random generators) when the process has the library loaded at all, by us
// or by the HTTP library; never loads it. A worker thread calls it as it
// ends, before it says it ended: the library would otherwise free that
// state from the thread's exit, after whoever waited for the worker went
// on, and a process ending then leaves it half freed.
void ReleaseLibcryptoThreadState();

} // namespace win
