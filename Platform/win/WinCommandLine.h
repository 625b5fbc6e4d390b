// How a game's run parameters (one text, as the player typed them) become
// an argument vector, with no shell in between: the rule Windows programs
// use to read their command line, so parameters written for such a game mean
// the same here.
// - Blanks and tabs outside double quotes separate arguments; runs of them
//   count as one, and leading or trailing ones make no empty argument.
// - A double quote starts or ends a quoted part; inside it blanks are kept.
//   "" (an empty quoted part) makes an empty argument.
// - Backslashes are plain characters except right before a double quote:
//   2n backslashes and a quote give n backslashes and the quote's meaning;
//   2n+1 backslashes and a quote give n backslashes and a plain quote.
// - The text is GBK: a double-byte character is kept whole, so its trail
//   byte is never read as a backslash.
// - Nothing else is special: $, `, ;, |, &, <, >, *, ~ and the like are text.
// Header only: the hook loader, which links nothing of the program, shares it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win {

inline std::vector<std::string> SplitCommandLine(std::string_view Text)
{
    std::vector<std::string> args;
    std::string cur;
    bool inArg = false, quoted = false;
    size_t i = 0;
    while (i < Text.size()) {
        const char c = Text[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inArg)
                args.push_back(std::move(cur));
            cur.clear();
            inArg = false;
            ++i;
            continue;
        }
        inArg = true;
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x81 && u <= 0xFE && i + 1 < Text.size()) {
            cur.append(Text.substr(i, 2));
            i += 2;
            continue;
        }
        if (c == '\\') {
            size_t n = 0;
            while (i < Text.size() && Text[i] == '\\') {
                ++n;
                ++i;
            }
            if (i < Text.size() && Text[i] == '"') {
                cur.append(n / 2, '\\');
                if (n % 2) {
                    cur += '"';
                    ++i;
                }
                // an even run leaves the quote to the next round
            } else {
                cur.append(n, '\\');
            }
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            ++i;
            continue;
        }
        cur += c;
        ++i;
    }
    if (inArg)
        args.push_back(std::move(cur));
    return args;
}

} // namespace win
