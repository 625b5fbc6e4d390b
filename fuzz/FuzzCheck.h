// What a fuzz target's own checks call: a broken promise ends the run the
// way a sanitizer report does.
#pragma once

#include <cstdlib>

namespace fuzzkit {

inline void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

} // namespace fuzzkit
