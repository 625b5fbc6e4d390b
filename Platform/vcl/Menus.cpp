#include "vcl/Menus.h"

#include <cctype>

#include "win/WinUser.h"

namespace vcl {

namespace {

std::string KeyName(win::WORD Key)
{
    using namespace win;
    if ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9'))
        return std::string(1, static_cast<char>(Key));
    if (Key >= VK_F1 && Key <= VK_F1 + 23)
        return "F" + std::to_string(Key - VK_F1 + 1);
    if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD9)
        return "Num " + std::to_string(Key - VK_NUMPAD0);
    switch (Key) {
    case VK_BACK:
        return "BkSp";
    case VK_TAB:
        return "Tab";
    case VK_RETURN:
        return "Enter";
    case VK_ESCAPE:
        return "Esc";
    case VK_SPACE:
        return "Space";
    case VK_PRIOR:
        return "PgUp";
    case VK_NEXT:
        return "PgDn";
    case VK_END:
        return "End";
    case VK_HOME:
        return "Home";
    case VK_LEFT:
        return "Left";
    case VK_UP:
        return "Up";
    case VK_RIGHT:
        return "Right";
    case VK_DOWN:
        return "Down";
    case VK_INSERT:
        return "Ins";
    case VK_DELETE:
        return "Del";
    }
    return std::string();
}

bool SameText(const std::string &A, const std::string &B)
{
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(A[i])) != std::toupper(static_cast<unsigned char>(B[i])))
            return false;
    return true;
}

} // namespace

TShortCut ShortCut(win::WORD Key, unsigned Shift)
{
    if (Key & 0xFF00)
        return 0;
    TShortCut r = Key;
    if (Shift & 1)
        r |= scShift;
    if (Shift & 4)
        r |= scCtrl;
    if (Shift & 2)
        r |= scAlt;
    return r;
}

void ShortCutToKey(TShortCut S, win::WORD &Key, unsigned &Shift)
{
    Key = S & 0xFF;
    Shift = 0;
    if (S & scShift)
        Shift |= 1;
    if (S & scCtrl)
        Shift |= 4;
    if (S & scAlt)
        Shift |= 2;
}

std::string ShortCutToText(TShortCut S)
{
    std::string name = KeyName(S & 0xFF);
    if (name.empty())
        return std::string();
    std::string r;
    if (S & scShift)
        r += "Shift+";
    if (S & scCtrl)
        r += "Ctrl+";
    if (S & scAlt)
        r += "Alt+";
    return r + name;
}

TShortCut TextToShortCut(const std::string &Text)
{
    std::string rest = Text;
    TShortCut mods = 0;
    for (;;) {
        bool found = false;
        for (auto [prefix, bit] :
             {std::pair<const char *, TShortCut>{"Shift+", scShift}, {"Ctrl+", scCtrl}, {"Alt+", scAlt}}) {
            std::string p = prefix;
            if (rest.size() > p.size() && SameText(rest.substr(0, p.size()), p)) {
                mods |= bit;
                rest = rest.substr(p.size());
                found = true;
            }
        }
        if (!found)
            break;
    }
    for (int k = 1; k < 256; ++k) {
        std::string n = KeyName(static_cast<win::WORD>(k));
        if (!n.empty() && SameText(n, rest))
            return static_cast<TShortCut>(k | mods);
    }
    return 0;
}

} // namespace vcl
