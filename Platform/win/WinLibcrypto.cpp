#include "win/WinLibcrypto.h"

#include <mutex>

#include "win/WinLibrary.h"

namespace win {

namespace {

struct TLoad
{
    TLibcrypto Api;
    bool Loaded = false;
    std::string Error;
};

const TLoad &Load()
{
    static std::once_flag once;
    static TLoad load;
    std::call_once(once, [] {
        TLibcrypto &c = load.Api;
        load.Loaded = LoadSystemLibrary(GH_LIBCRYPTO_SONAME,
                                        {
                                            LibrarySymbol("EVP_sha256", c.Sha256),
                                            LibrarySymbol("EVP_Digest", c.Digest),
                                            LibrarySymbol("EVP_MD_CTX_new", c.MdCtxNew),
                                            LibrarySymbol("EVP_MD_CTX_free", c.MdCtxFree),
                                            LibrarySymbol("EVP_DigestInit_ex", c.DigestInitEx),
                                            LibrarySymbol("EVP_DigestUpdate", c.DigestUpdate),
                                            LibrarySymbol("EVP_DigestFinal_ex", c.DigestFinalEx),
                                            LibrarySymbol("EVP_PKEY_new_raw_public_key", c.PkeyNewRawPublicKey),
                                            LibrarySymbol("EVP_PKEY_new_raw_private_key", c.PkeyNewRawPrivateKey),
                                            LibrarySymbol("EVP_PKEY_get_raw_public_key", c.PkeyGetRawPublicKey),
                                            LibrarySymbol("EVP_PKEY_get_raw_private_key", c.PkeyGetRawPrivateKey),
                                            LibrarySymbol("EVP_PKEY_Q_keygen", c.PkeyQKeygen),
                                            LibrarySymbol("EVP_PKEY_free", c.PkeyFree),
                                            LibrarySymbol("EVP_DigestVerifyInit", c.DigestVerifyInit),
                                            LibrarySymbol("EVP_DigestVerify", c.DigestVerify),
                                            LibrarySymbol("EVP_DigestSignInit", c.DigestSignInit),
                                            LibrarySymbol("EVP_DigestSign", c.DigestSign),
                                        },
                                        load.Error);
    });
    return load;
}

} // namespace

const TLibcrypto *Libcrypto()
{
    const TLoad &load = Load();
    return load.Loaded ? &load.Api : nullptr;
}

std::string LibcryptoError()
{
    return Load().Error;
}

} // namespace win
