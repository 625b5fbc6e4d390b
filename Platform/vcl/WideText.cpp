/*
 * Converts text between UTF-16, UTF-8 and GBK. The two UTF conversions are worked out by hand
 * here, while GBK output goes through iconv one character at a time and GBK input passes through
 * UTF-8 on its way to UTF-16. Bad input does not stop a conversion: the functions put "?" in its
 * place and go on, and no state is kept between calls.
 */
#include "vcl/WideText.h"

#include <iconv.h>

#include "vcl/GbkText.h"

namespace vcl {

std::string WideToUtf8(std::u16string_view Wide)
{
    std::string Out;
    // Three bytes per unit is enough: a single unit gives at most three, and a surrogate pair
    // gives four for its two units.
    Out.reserve(Wide.size() * 3);
    for (size_t i = 0; i < Wide.size(); ++i) {
        uint32_t c = Wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < Wide.size() && Wide[i + 1] >= 0xDC00 && Wide[i + 1] <= 0xDFFF) {
            // Each half of a pair carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600, written below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (Wide[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = '?';
        }
        if (c < 0x80) {
            Out += static_cast<char>(c);
        } else if (c < 0x800) {
            Out += static_cast<char>(0xC0 | (c >> 6));
            Out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            Out += static_cast<char>(0xE0 | (c >> 12));
            Out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            Out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            Out += static_cast<char>(0xF0 | (c >> 18));
            Out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            Out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            Out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return Out;
}

WideString Utf8ToWide(std::string_view Utf8)
{
    WideString Out;
    Out.reserve(Utf8.size());
    size_t i = 0;
    while (i < Utf8.size()) {
        const unsigned char b = static_cast<unsigned char>(Utf8[i]);
        // Extra is the number of bytes that must follow the lead byte; -1 marks a byte that cannot
        // start a character.
        int Extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        uint32_t c = Extra == 0 ? b : Extra == 1 ? (b & 0x1F) : Extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool Ok = Extra >= 0 && i + Extra < Utf8.size();
        for (int k = 1; Ok && k <= Extra; ++k) {
            const unsigned char t = static_cast<unsigned char>(Utf8[i + k]);
            if ((t & 0xC0) != 0x80)
                Ok = false;
            else
                c = (c << 6) | (t & 0x3F);
        }
        // The smallest code each length may hold, which rejects overlong forms: C0 80 decodes to
        // 0, below 0x80. Ok must be tested first, because Extra may be -1 and cannot index the
        // table then.
        static const uint32_t Min[4] = {0, 0x80, 0x800, 0x10000};
        if (!Ok || c < Min[Extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            Out += u'?';
            ++i;
            continue;
        }
        i += 1 + Extra;
        if (c >= 0x10000) {
            c -= 0x10000;
            Out += static_cast<char16_t>(0xD800 + (c >> 10));
            Out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            Out += static_cast<char16_t>(c);
        }
    }
    return Out;
}

std::string WideToGbk(std::u16string_view Wide)
{
    // Converted character by character so that one character the code page
    // lacks gives one "?", as the system's own conversion does.
    std::string Out;
    if (Wide.empty())
        return Out;
    // The byte order is named, so no order mark is expected; the loop below lays out each unit low
    // byte first to match.
    iconv_t cd = iconv_open("CP936", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return Utf8ToGbk(WideToUtf8(Wide));
    Out.reserve(Wide.size() * 2);
    for (size_t i = 0; i < Wide.size();) {
        // A pair goes to iconv whole, so a character outside the code page gives one "?" and not
        // two.
        const size_t Units = (Wide[i] >= 0xD800 && Wide[i] <= 0xDBFF && i + 1 < Wide.size() && Wide[i + 1] >= 0xDC00 &&
                              Wide[i + 1] <= 0xDFFF)
                                 ? 2
                                 : 1;
        char In[4];
        for (size_t k = 0; k < Units; ++k) {
            In[2 * k] = static_cast<char>(Wide[i + k] & 0xFF);
            In[2 * k + 1] = static_cast<char>(Wide[i + k] >> 8);
        }
        char Buf[16];
        char *ip = In, *op = Buf;
        size_t il = 2 * Units, ol = sizeof(Buf);
        // Puts the converter back in its initial state, so a failed character cannot affect the
        // next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0)
            Out += '?';
        else
            Out.append(Buf, static_cast<size_t>(op - Buf));
        i += Units;
    }
    iconv_close(cd);
    return Out;
}

WideString GbkToWide(std::string_view Gbk)
{
    return Utf8ToWide(GbkToUtf8(Gbk));
}

} // namespace vcl
