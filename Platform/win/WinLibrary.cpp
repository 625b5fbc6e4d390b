#include "win/WinLibrary.h"

#include <dlfcn.h>

#include <cstring>
#include <span>
#include <vector>

namespace win {

namespace {

bool LoadSymbols(const std::string &SoName, const TLibrarySymbol *Symbols, size_t Count, std::string &Error)
{
    // A name with a slash would be taken as a path, relative to the working
    // folder for that matter: only the system's search is wanted here.
    if (SoName.empty() || SoName.find('/') != std::string::npos) {
        Error = "not a library name: \"" + SoName + "\"";
        return false;
    }
    // RTLD_LOCAL: its names stay out of the way of plug-ins loaded later.
    void *handle = ::dlopen(SoName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = ::dlerror();
        Error = "cannot load " + SoName + (why ? std::string(": ") + why : std::string());
        return false;
    }
    std::vector<void *> found;
    found.reserve(Count);
    for (const TLibrarySymbol &s : std::span(Symbols, Count)) {
        ::dlerror();
        void *address = ::dlsym(handle, s.Name);
        if (!address) {
            // the library stays loaded (its constructors ran); a later call
            // finds it loaded and fails the same way
            Error = SoName + " has no routine " + s.Name;
            return false;
        }
        found.push_back(address);
    }
    for (size_t i = 0; i < Count; ++i)
        std::memcpy(Symbols[i].Slot, &found[i], sizeof(void *));
    Error.clear();
    return true;
}

} // namespace

bool LoadSystemLibrary(const std::string &SoName, std::initializer_list<TLibrarySymbol> Symbols, std::string &Error)
{
    return LoadSymbols(SoName, Symbols.begin(), Symbols.size(), Error);
}

bool LoadSystemLibrary(const std::string &SoName, const std::vector<TLibrarySymbol> &Symbols, std::string &Error)
{
    return LoadSymbols(SoName, Symbols.data(), Symbols.size(), Error);
}

} // namespace win
