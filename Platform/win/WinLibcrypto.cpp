#include "win/WinLibcrypto.h"

#include <dlfcn.h>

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

void ReleaseLibcryptoThreadState()
{
    // RTLD_NOLOAD: a handle only when the library is in the process already.
    void *handle = ::dlopen(GH_LIBCRYPTO_SONAME, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return;
    using TThreadStop = void (*)();
    if (void *stop = ::dlsym(handle, "OPENSSL_thread_stop"))
        reinterpret_cast<TThreadStop>(stop)();
    ::dlclose(handle);
}

} // namespace win
