// See LibraryLoad.h.
#include "LibraryLoad.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kit {

bool LibraryMapped(const std::string &Library)
{
    std::stringstream maps;
    maps << std::ifstream("/proc/self/maps").rdbuf();
    // The slash ties Library to the start of a path component: "libcurl" matches
    // "/usr/lib/libcurl.so.4" but not "/usr/lib/mylibcurl.so".
    return maps.str().find("/" + Library) != std::string::npos;
}

void ExitLoadedByFirstUse(const std::string &Library, const std::function<std::string()> &FirstUse)
{
    if (LibraryMapped(Library)) {
        std::fprintf(stderr, "%s loaded before its first use\n", Library.c_str());
        // Runs no atexit handlers or static destructors, so the status stands as given.
        std::_Exit(2);
    }
    const std::string error = FirstUse();
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::_Exit(3);
    }
    // Reads the map afresh, so a library that FirstUse loaded and unloaded again gives 4.
    std::_Exit(LibraryMapped(Library) ? 0 : 4);
}

} // namespace kit
