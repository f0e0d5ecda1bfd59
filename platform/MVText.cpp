// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "platform/MVText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace mv
{

namespace
{

// Byte-wise text helpers: case-blind comparison and search, trimming, number parsing, comma lists,
// conversion to UTF-8, Base64 and HTML escaping. They keep no state and return new strings, so
// they do not depend on any order of calls. Case folding touches ASCII letters alone, which leaves
// the bytes of multi-byte UTF-8 characters intact and keeps lengths equal; the search functions
// rely on that when they use positions in the original text. The case-blind functions build on one
// another: ReplaceText and containsNoCase use findNoCase, which compares through sameText and
// compareText.
char lowerChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

char upperChar(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Covers the space and the control characters below it. Without the cast, bytes from 0x80 up would
// be negative where char is signed and would count as blank, which would damage UTF-8 text.
bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

// The first byte tells the length and each further byte carries six bits. 0x20AC takes the
// three-byte branch and becomes E2 82 AC. The caller must pass a valid code point; surrogates are
// not rejected.
void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 bytes 0x80-0x9F. The five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) keep their Latin-1 code point, as the Windows converter does, so no byte
// of an old file is lost.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Reads a quoted comma-text item starting at the quote at s[i]; doubled quotes stand for one.
// Without a closing quote the item runs to the end of the text.
std::string extractQuoted(std::string_view s, size_t &i)
{
    std::string item;
    ++i;
    while (i < s.size()) {
        if (s[i] == '"') {
            if (i + 1 < s.size() && s[i + 1] == '"') {
                item += '"';
                i += 2;
                continue;
            }
            // Leaves i just behind the closing quote, where splitCommaText goes on looking for
            // blanks or a comma.
            ++i;
            return item;
        }
        item += s[i++];
    }
    return item;
}

} // namespace

std::string lowerCase(std::string_view s)
{
    std::string r(s);
    for (char &c : r)
        c = lowerChar(c);
    return r;
}

std::string upperCase(std::string_view s)
{
    std::string r(s);
    for (char &c : r)
        c = upperChar(c);
    return r;
}

// Folding does not change lengths, so texts of different size are ruled out without comparing a
// character.
bool sameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && compareText(a, b) == 0;
}

// Letters are compared in lower case and bytes as unsigned, so "_" (0x5F) sorts before letters and
// non-ASCII bytes sort after ASCII. When one text is the start of the other, the shorter comes
// first.
int compareText(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(lowerChar(a[i]));
        const auto cb = static_cast<unsigned char>(lowerChar(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    // substr shortens its count to what is there, so a text shorter than the prefix simply
    // compares unequal.
    return s.substr(0, prefix.size()) == prefix;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && sameText(s.substr(0, prefix.size()), prefix);
}

bool endsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool containsNoCase(std::string_view s, std::string_view part)
{
    return findNoCase(s, part) != std::string::npos;
}

size_t findNoCase(std::string_view s, std::string_view part, size_t from)
{
    // Written as a subtraction after the range check, so that a huge from cannot overflow a sum.
    if (from > s.size() || part.size() > s.size() - from)
        return std::string::npos;
    // An empty part is found at from itself, so containsNoCase is true for it. The code below also
    // needs part[0] to exist.
    if (part.empty())
        return from;
    const size_t last = s.size() - part.size();
    // A character of `part` that is no letter has one case: the places that hold it are found by
    // a fast scan (most parts searched for hold one: ":", ".", "&", "="), and the part compared
    // around each.
    size_t caseless = 0;
    while (caseless < part.size() && lowerChar(part[caseless]) != upperChar(part[caseless]))
        ++caseless;
    if (caseless < part.size()) {
        // Scans for the caseless character and steps back to where the part would begin. With
        // "a:b" in "xA:B", caseless is 1 and last is 1; the colon is found at 2, within last +
        // caseless, and comparing from 1 gives a match at 1. Starting at from + caseless keeps at
        // - caseless from falling below from.
        for (size_t at = s.find(part[caseless], from + caseless); at != std::string_view::npos && at <= last + caseless;
             at = s.find(part[caseless], at + 1))
            if (sameText(s.substr(at - caseless, part.size()), part))
                return at - caseless;
        return std::string::npos;
    }
    // Only letters: candidates are found by the first character in either case, the rest compared after.
    const char lower = lowerChar(part[0]);
    const char upper = upperChar(part[0]);
    for (size_t i = from; i <= last; ++i) {
        if (s[i] != lower && s[i] != upper)
            continue;
        size_t k = 1;
        while (k < part.size() && lowerChar(s[i + k]) == lowerChar(part[k]))
            ++k;
        if (k == part.size())
            return i;
    }
    return std::string::npos;
}

std::string trim(std::string_view s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to)
{
    if (from.empty())
        return s;
    // The search resumes behind the inserted text, so replacing "a" by "aa" ends instead of
    // growing for ever.
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
    return s;
}

// Accepts blanks at both ends and one sign, then digits to the end. out is written only on
// success, so a caller's earlier value survives a failure.
bool tryParseInt64(std::string_view s, int64_t &out)
{
    size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    size_t e = s.size();
    while (e > i && isBlank(s[e - 1]))
        --e;
    bool negative = false;
    if (i < e && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i == e)
        return false;
    // Accumulate as a negative number so that the smallest value fits.
    int64_t value = 0;
    constexpr int64_t minValue = std::numeric_limits<int64_t>::min();
    for (; i < e; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        const int digit = s[i] - '0';
        // Tests for overflow before it can happen. With value -922337203685477580 a digit 8 passes
        // and gives exactly the smallest number; a digit 9 raises the limit to -922337203685477579
        // and is refused.
        if (value < (minValue + digit) / 10)
            return false;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The smallest number has no positive counterpart, so 9223372036854775808 without a minus
        // sign is refused rather than negated.
        if (value == minValue)
            return false;
        value = -value;
    }
    out = value;
    return true;
}

int64_t strToInt64Def(std::string_view s, int64_t fallback)
{
    int64_t v = 0;
    return tryParseInt64(s, v) ? v : fallback;
}

// The items a, b c and an empty one become a,"b c","". splitCommaText reads this back to the same
// items.
std::string commaText(const std::vector<std::string> &items)
{
    std::string out;
    for (size_t n = 0; n < items.size(); ++n) {
        if (n > 0)
            out += ',';
        const std::string &item = items[n];
        // An empty item needs its quotes: a list holding just one empty item would otherwise look
        // like an empty list.
        bool quote = item.empty();
        for (char c : item) {
            if (isBlank(c) || c == '"' || c == ',') {
                quote = true;
                break;
            }
        }
        if (!quote) {
            out += item;
            continue;
        }
        out += '"';
        for (char c : item) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::vector<std::string> splitCommaText(std::string_view s)
{
    std::vector<std::string> items;
    size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    // At the top of each round s[i] is not blank. An unquoted item can therefore be empty only at
    // a comma, which is consumed below, so every round moves forward. This is also how "a,,b"
    // yields an empty middle item.
    while (i < s.size()) {
        if (s[i] == '"') {
            items.push_back(extractQuoted(s, i));
        } else {
            const size_t start = i;
            while (i < s.size() && !isBlank(s[i]) && s[i] != ',')
                ++i;
            items.emplace_back(s.substr(start, i - start));
        }
        while (i < s.size() && isBlank(s[i]))
            ++i;
        if (i < s.size() && s[i] == ',') {
            // A comma as the very last character stands for one more, empty item: "a," gives "a"
            // and "". The loop would end before adding it.
            if (i + 1 == s.size())
                items.emplace_back();
            do {
                ++i;
            } while (i < s.size() && isBlank(s[i]));
        }
    }
    return items;
}

bool isValidUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        // Plain ASCII, the common case, a word at a time.
        while (i + 8 <= s.size()) {
            uint64_t word;
            // memcpy reads the word at any alignment. The mask picks the top bit of each byte, so
            // a result of zero means eight ASCII bytes whatever the byte order.
            std::memcpy(&word, s.data() + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= s.size())
            break;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len = 0;
        char32_t cp = 0;
        // C0 and C1 are left out because they could only start over-long forms of ASCII
        // characters. Stray continuation bytes and F5 to FF fall through to the last branch.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A character cut off at the end of the text is invalid, and the check keeps the loop
        // below within the text.
        if (i + len > s.size())
            return false;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Over-long forms, surrogates and code points beyond U+10FFFF are no UTF-8.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string windows1252ToUtf8(std::string_view s)
{
    std::string out;
    // Just an estimate, as a byte may grow to three: 0x80 becomes E2 82 AC, while 0xE9 becomes C3
    // A9. From 0xA0 up the byte value is the code point.
    out.reserve(s.size() + s.size() / 4);
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            appendUtf8(out, kCp1252High[c - 0x80]);
        else
            appendUtf8(out, c);
    }
    return out;
}

// The decision is made for the whole text: a single invalid sequence causes every non-ASCII byte
// to be converted, including those that formed valid UTF-8.
std::string toUtf8Text(std::string_view s)
{
    return isValidUtf8(s) ? std::string(s) : windows1252ToUtf8(s);
}

std::string base64Encode(std::string_view bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // i + 2 < size is used because size - 2 would wrap around for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (uint32_t(static_cast<unsigned char>(bytes[i])) << 16)
                           | (uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8)
                           | uint32_t(static_cast<unsigned char>(bytes[i + 2]));
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One or two bytes can remain; missing ones count as zero bits and "=" fills the group to four
    // characters. "Ma" gives "TWE=" and "M" gives "TQ==".
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t v = uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2)
            v |= uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// One pass over the input, so the "&" of an inserted entity is not escaped again. Text that is
// already escaped does change: "&lt;" becomes "&amp;lt;".
std::string htmlEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace mv

std::string ReplaceText(const std::string &text, const std::string &oldText, const std::string &newText, bool all)
{
    // An empty oldText would be found at every position without from advancing, and oldText[0] is
    // read below.
    if (oldText.empty())
        return text;
    // Most texts hold no part to replace: a text without its first character (not a letter,
    // so one case) is given back without the case-blind search.
    const auto first = static_cast<unsigned char>(oldText[0]);
    const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    if (!letter && text.find(char(first)) == std::string::npos)
        return text;
    std::string out;
    size_t from = 0;
    while (true) {
        const size_t pos = mv::findNoCase(text, oldText, from);
        if (pos == std::string::npos)
            break;
        // Positions refer to the unchanged text, so the length of newText does not matter to the
        // search. Replacing "x" by "-" in "aXbx" gives "a-b-", or "a-bx" when all is false.
        out.append(text, from, pos - from);
        out += newText;
        from = pos + oldText.size();
        if (!all)
            break;
    }
    out.append(text, from, std::string::npos);
    return out;
}

// Unlike ReplaceText, this respects case. An empty result can also mean that stop follows start
// directly.
std::string TextBetween(const std::string &text, const std::string &start, const std::string &stop)
{
    const size_t a = text.find(start);
    if (a == std::string::npos)
        return {};
    const size_t from = a + start.size();
    // Searching from behind start lets both marks be the same text, such as a pair of quotes.
    const size_t b = text.find(stop, from);
    if (b == std::string::npos)
        return {};
    return text.substr(from, b - from);
}
