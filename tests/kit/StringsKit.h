// The lines of a string list, for comparing with an expected vector.
#pragma once

#include <string>
#include <vector>

#include "vcl/Classes.h"

namespace kit {

inline std::vector<std::string> Items(const vcl::TStrings &List)
{
    std::vector<std::string> Out;
    for (int i = 0; i < List.Count(); ++i)
        Out.push_back(List[i]);
    return Out;
}

} // namespace kit
