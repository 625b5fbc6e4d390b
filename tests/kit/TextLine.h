// Values joined by single spaces into one line of text, as the event
// recorders of the gateway tests write what each event carried.
#pragma once

#include <sstream>
#include <string>

namespace kit {

template <class... A> std::string Line(const A &...Args)
{
    std::ostringstream S;
    bool First = true;
    ((S << (First ? "" : " ") << Args, First = false), ...);
    return S.str();
}

} // namespace kit
