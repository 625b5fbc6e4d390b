/*
 * Keeps every registered section in one shared list and hands out sorted copies of it, so callers
 * never touch the registration order.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <filesystem>

namespace sheet {

namespace {

// Built on first call, because registrations run from static initialisers in other source files.
std::vector<TSection> &Registry()
{
    static std::vector<TSection> List;
    return List;
}

} // namespace

bool RegisterSection(TSection Section)
{
    Registry().push_back(std::move(Section));
    return true;
}

std::vector<TSection> Sections()
{
    std::vector<TSection> List = Registry();
    std::stable_sort(List.begin(), List.end(), [](const TSection &A, const TSection &B) {
        return A.Order != B.Order ? A.Order < B.Order : A.Name < B.Name;
    });
    return List;
}

std::string ContactSheetOutDir()
{
    std::string Dir = GH_CONTACT_SHEET_DIR;
    std::error_code Ec;
    std::filesystem::create_directories(Dir, Ec);
    return Dir;
}

} // namespace sheet
