#include "win/WinLibcrypto.h"

namespace win {

namespace {

TLazyLibrary<TLibcrypto> &Library()
{
    static TLazyLibrary<TLibcrypto> library(GH_LIBCRYPTO_SONAME);
    return library;
}

} // namespace

const TLibcrypto *Libcrypto()
{
    return Library().Routines();
}

std::string LibcryptoError()
{
    return Library().Error();
}

} // namespace win
