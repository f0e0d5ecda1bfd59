// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "engine/MVCssParser.h"

#include <cctype>

namespace mv
{

namespace
{

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

size_t skipSpaces(std::string_view s, size_t i)
{
    while (i < s.size() && isSpace(s[i]))
        ++i;
    return i;
}

// `word` must be given in lower case, since only the text's side is folded. Running past the end
// of the text counts as no match.
bool matchesNoCase(std::string_view s, size_t i, std::string_view word)
{
    if (i + word.size() > s.size())
        return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(s[i + k])) != word[k])
            return false;
    return true;
}

// A CSS escape ("\\" + character, or "\\" + hex digits) undone; hex escapes of ASCII only.
std::string unescapeCss(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        size_t j = i + 1;
        unsigned value = 0;
        size_t digits = 0;
        // At most six hex digits are read, which fits an unsigned value.
        while (j < s.size() && digits < 6 && std::isxdigit(static_cast<unsigned char>(s[j]))) {
            value = value * 16 + unsigned(std::isdigit(static_cast<unsigned char>(s[j]))
                                              ? s[j] - '0'
                                              : std::tolower(static_cast<unsigned char>(s[j])) - 'a' + 10);
            ++j;
            ++digits;
        }
        if (digits > 0 && value > 0 && value < 0x80) {
            out += char(value);
            // One blank after a hex escape only ends it and is swallowed: "\26 b" becomes "&b".
            if (j < s.size() && isSpace(s[j]))
                ++j;
            // The loop's own increment then moves on to the first character not yet used.
            i = j - 1;
        } else {
            out += s[i + 1];
            ++i;
        }
    }
    return out;
}

// The end of a quoted string that opens at `i` (the position behind its closing quote).
size_t stringEnd(std::string_view s, size_t i)
{
    const char quote = s[i];
    for (size_t j = i + 1; j < s.size(); ++j) {
        if (s[j] == '\\')
            ++j;
        else if (s[j] == quote || s[j] == '\n')
            return j + 1;
    }
    return s.size();
}

// A quoted string at `i`: the link between the quotes.
bool quotedLink(std::string_view s, size_t i, TextLink &link, size_t &end)
{
    if (i >= s.size() || (s[i] != '"' && s[i] != '\''))
        return false;
    end = stringEnd(s, i);
    // stringEnd also stops at a line break or at the end of the text; comparing the last character
    // with the opening quote rejects those cases.
    const size_t close = end - 1;
    if (close <= i || s[close] != s[i])
        return false;
    link.start = i + 1;
    // The length counts the characters as written, escapes included, and may exceed that of `url`.
    // rewriteLinks cuts by start and length, so both must refer to the raw text.
    link.length = close - i - 1;
    link.url = unescapeCss(s.substr(link.start, link.length));
    link.quoted = true;
    return true;
}

// "url(" at `i` (already matched): the address in its quoted or bare form.
bool urlFunction(std::string_view s, size_t i, TextLink &link, size_t &end)
{
    size_t j = skipSpaces(s, i + 4);
    if (j < s.size() && (s[j] == '"' || s[j] == '\'')) {
        if (!quotedLink(s, j, link, end))
            return false;
        end = skipSpaces(s, end);
        // A missing closing parenthesis behind a quoted address is tolerated.
        if (end < s.size() && s[end] == ')')
            ++end;
        return true;
    }
    size_t k = j;
    // A bare address ends at the parenthesis and may not span lines. A backslash takes the next
    // character with it, so "\)" stays part of the address.
    while (k < s.size() && s[k] != ')' && s[k] != '\n') {
        if (s[k] == '\\')
            ++k;
        ++k;
    }
    if (k >= s.size() || s[k] != ')')
        return false;
    // Blanks before the parenthesis do not belong to the address: in "url( a.png )" j is 5, k is
    // 11 and last is 10, which gives a length of 5.
    size_t last = k;
    while (last > j && isSpace(s[last - 1]))
        --last;
    link.start = j;
    link.length = last - j;
    link.url = unescapeCss(s.substr(j, last - j));
    link.quoted = false;
    end = k + 1;
    return true;
}

// An address as it can stand in place of the old one: a bare url() address that would need
// quoting is put in double quotes.
std::string fitted(const TextLink &link, const std::string &replacement)
{
    if (link.quoted)
        return replacement;
    for (char c : replacement)
        if (isSpace(c) || c == '(' || c == ')' || c == '"' || c == '\'' || c == '\\')
            return "\"" + replacement + "\"";
    return replacement;
}

// Copies the text between the links unchanged and swaps only the addresses. The links must be in
// text order and must not overlap, as both finders deliver them. For "url(a.png)" start is 4 and
// length 5, so "url(" is copied, the replacement follows, and the rest resumes at index 9.
std::string rewriteLinks(std::string_view text, const std::vector<TextLink> &links, const LinkRewrite &rewrite,
                         bool fit)
{
    std::string out;
    out.reserve(text.size());
    size_t done = 0;
    for (const TextLink &link : links) {
        std::optional<std::string> replacement = rewrite(link);
        // `done` is not moved, so the old address goes out with the next piece of copied text.
        if (!replacement)
            continue;
        out.append(text.substr(done, link.start - done));
        out += fit ? fitted(link, *replacement) : *replacement;
        done = link.start + link.length;
    }
    out.append(text.substr(done));
    return out;
}

} // namespace

// A single pass in which comments and strings are consumed whole, so a "url(" inside either is not
// taken for a link. A form that cannot be read as a link moves the scan on by one character.
std::vector<TextLink> cssLinks(std::string_view s)
{
    std::vector<TextLink> links;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const size_t close = s.find("*/", i + 2);
            // A comment that is never closed hides everything behind it.
            i = close == std::string_view::npos ? s.size() : close + 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            i = stringEnd(s, i);
            continue;
        }
        TextLink link;
        size_t end = 0;
        // The character before must not continue a name, so "my-url(" and "xurl(" are passed over.
        if ((c == 'u' || c == 'U') && matchesNoCase(s, i, "url(")
            && (i == 0 || !(std::isalnum(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '-'))) {
            if (urlFunction(s, i, link, end)) {
                links.push_back(link);
                i = end;
                continue;
            }
        } else if (c == '@' && matchesNoCase(s, i + 1, "import")) {
            // The seven characters are "@" and "import". The url() form is taken here too, before
            // the general branch could see it, because only this branch sets `import`.
            size_t j = skipSpaces(s, i + 7);
            if (quotedLink(s, j, link, end) || (matchesNoCase(s, j, "url(") && urlFunction(s, j, link, end))) {
                link.import = true;
                links.push_back(link);
                i = end;
                continue;
            }
        }
        ++i;
    }
    return links;
}

std::string rewriteCss(std::string_view css, const LinkRewrite &rewrite)
{
    return rewriteLinks(css, cssLinks(css), rewrite, true);
}

std::vector<TextLink> srcsetLinks(std::string_view s)
{
    // Candidates are separated by commas; an address runs to the first blank (a comma at its
    // very end separates too), and the descriptor ("2x", "480w") runs to the next comma.
    std::vector<TextLink> links;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (isSpace(s[i]) || s[i] == ','))
            ++i;
        if (i >= s.size())
            break;
        size_t j = i;
        while (j < s.size() && !isSpace(s[j]))
            ++j;
        size_t urlEnd = j;
        bool commaEnded = false;
        // Only commas at the end separate; one inside an address, as in "w_100,h_50/a.jpg",
        // belongs to it.
        while (urlEnd > i && s[urlEnd - 1] == ',') {
            --urlEnd;
            commaEnded = true;
        }
        if (urlEnd > i) {
            TextLink link;
            link.start = i;
            link.length = urlEnd - i;
            link.url = std::string(s.substr(i, urlEnd - i));
            links.push_back(link);
        }
        i = j;
        // An address that ended in a comma has no descriptor, so the next candidate begins right
        // away. Otherwise the descriptor is skipped: in "a.jpg 1x, b.jpg 2x" the scan jumps from
        // index 5 to 9.
        if (!commaEnded) {
            const size_t comma = s.find(',', i);
            i = comma == std::string_view::npos ? s.size() : comma + 1;
        }
    }
    return links;
}

std::string rewriteSrcset(std::string_view value, const LinkRewrite &rewrite)
{
    // CSS quoting has no meaning in srcset, so replacements go in as given; a blank in one would
    // end the address there.
    return rewriteLinks(value, srcsetLinks(value), rewrite, false);
}

} // namespace mv
