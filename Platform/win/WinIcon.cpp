/*
 * Keeps icon bytes in a table under a mutex and hands out counter values cast to HICON; a handle
 * is a key and does not point at memory.
 */
#include "win/WinIcon.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace win {

namespace {

std::mutex IconLock;
std::unordered_map<uintptr_t, std::string> Icons;
// Starts at 1 because id 0 would be the null HICON, the answer for empty data.
uintptr_t NextIcon = 1;

} // namespace

HICON CreateIconFromIcoData(const std::string &IcoData)
{
    if (IcoData.empty())
        return nullptr;
    std::lock_guard<std::mutex> g(IconLock);
    uintptr_t id = NextIcon++;
    Icons.emplace(id, IcoData);
    return reinterpret_cast<HICON>(id);
}

BOOL DestroyIcon(HICON Icon)
{
    std::lock_guard<std::mutex> g(IconLock);
    return Icons.erase(reinterpret_cast<uintptr_t>(Icon)) ? TRUE : FALSE;
}

std::string GetIconIcoData(HICON Icon)
{
    std::lock_guard<std::mutex> g(IconLock);
    auto it = Icons.find(reinterpret_cast<uintptr_t>(Icon));
    return it == Icons.end() ? std::string() : it->second;
}

} // namespace win
