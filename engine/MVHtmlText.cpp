// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "engine/MVHtmlText.h"

#include <array>
#include <cstdint>
#include <utility>

namespace mv
{
namespace
{

// Turns character references in a text into UTF-8 in one pass from left to right. Plain stretches
// are copied, and each position behind an "&" goes to a helper that reads a number or looks a name
// up in a constant table, then reports a code point with the length it used. Length 0 means the
// "&" is ordinary text. Output is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<". No
// state is kept between calls.
struct Named {
    const char *name;
    char32_t code;
};

// The named references titles use: markup, punctuation, symbols and the Latin-1 letters.
constexpr std::array<Named, 74> NamedReferences = {{
    {"amp", '&'},        {"lt", '<'},         {"gt", '>'},         {"quot", '"'},       {"apos", '\''},
    {"nbsp", ' '},       {"ndash", 0x2013},   {"mdash", 0x2014},   {"lsquo", 0x2018},   {"rsquo", 0x2019},
    {"sbquo", 0x201A},   {"ldquo", 0x201C},   {"rdquo", 0x201D},   {"bdquo", 0x201E},   {"hellip", 0x2026},
    {"laquo", 0xAB},     {"raquo", 0xBB},     {"lsaquo", 0x2039},  {"rsaquo", 0x203A},  {"bull", 0x2022},
    {"middot", 0xB7},    {"copy", 0xA9},      {"reg", 0xAE},       {"trade", 0x2122},   {"deg", 0xB0},
    {"sect", 0xA7},      {"para", 0xB6},      {"euro", 0x20AC},    {"pound", 0xA3},     {"yen", 0xA5},
    {"cent", 0xA2},      {"times", 0xD7},     {"divide", 0xF7},    {"plusmn", 0xB1},    {"micro", 0xB5},
    {"iexcl", 0xA1},     {"iquest", 0xBF},    {"shy", 0xAD},       {"dagger", 0x2020},  {"rarr", 0x2192},
    {"larr", 0x2190},    {"Agrave", 0xC0},    {"Aacute", 0xC1},    {"Acirc", 0xC2},     {"Auml", 0xC4},
    {"Aring", 0xC5},     {"AElig", 0xC6},     {"Ccedil", 0xC7},    {"Egrave", 0xC8},    {"Eacute", 0xC9},
    {"Ouml", 0xD6},      {"Oslash", 0xD8},    {"Uuml", 0xDC},      {"szlig", 0xDF},     {"agrave", 0xE0},
    {"aacute", 0xE1},    {"acirc", 0xE2},     {"atilde", 0xE3},    {"auml", 0xE4},      {"aring", 0xE5},
    {"aelig", 0xE6},     {"ccedil", 0xE7},    {"egrave", 0xE8},    {"eacute", 0xE9},    {"ecirc", 0xEA},
    {"euml", 0xEB},      {"iacute", 0xED},    {"ntilde", 0xF1},    {"oacute", 0xF3},    {"ocirc", 0xF4},
    {"ouml", 0xF6},      {"oslash", 0xF8},    {"uacute", 0xFA},    {"uuml", 0xFC},
}};

// Nothing is checked here: the caller must pass a value up to 0x10FFFF that is no surrogate, which
// referenceAt sees to for numbers.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // The lead byte takes the top four bits and each byte behind it six: 0x2014 gives E2 80
        // 94.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The character of the reference that starts behind the "&" at `from` (up to its ";"), and the
// length of the reference without the "&"; 0 when there is none.
std::pair<char32_t, size_t> referenceAt(std::string_view s, size_t from)
{
    const size_t semi = s.find(';', from);
    // The cap of 10 characters keeps a lone "&" from pairing with a ";" far behind it. Refusing an
    // empty body lets body[0] be read below.
    if (semi == std::string_view::npos || semi == from || semi - from > 10)
        return {0, 0};
    const std::string_view body = s.substr(from, semi - from);
    if (body[0] == '#') {
        const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty())
            return {0, 0};
        uint32_t v = 0;
        for (char c : digits) {
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            // One wrong digit refuses the whole reference, so "&#12a;" stays as written.
            if (d < 0)
                return {0, 0};
            v = v * (hex ? 16 : 10) + uint32_t(d);
            // Tested after each digit, so v cannot overflow: the largest next step is 0x10FFFF *
            // 16 + 15, well within 32 bits.
            if (v > 0x10FFFF)
                return {0, 0};
        }
        // Zero and the surrogate range are no characters that UTF-8 can carry.
        if (v == 0 || (v >= 0xD800 && v <= 0xDFFF))
            return {0, 0};
        if (v == 0xA0)
            v = ' ';
        // The added 1 counts the ";": "&#8212;" has the body "#8212" and gives length 6.
        return {char32_t(v), body.size() + 1};
    }
    // Case matters here, since "Agrave" and "agrave" are different letters.
    for (const Named &n : NamedReferences)
        if (body == n.name)
            return {n.code, body.size() + 1};
    return {0, 0};
}

} // namespace

std::string decodeCharacterReferences(std::string_view text)
{
    std::string out;
    // A decoded reference is never longer than its source, so this room is enough.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        const auto [code, length] = referenceAt(text, amp + 1);
        if (length == 0) {
            // Only the "&" is consumed. In "a & b &amp; c" the first one finds the ";" of the
            // second, fails as a name, and the search goes on right behind it, so "&amp;" is still
            // decoded.
            out += '&';
            i = amp + 1;
            continue;
        }
        appendUtf8(out, code);
        i = amp + 1 + length;
    }
    return out;
}

} // namespace mv
