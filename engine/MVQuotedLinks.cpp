// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "engine/MVQuotedLinks.h"

#include <algorithm>
#include <array>

namespace mv
{
namespace
{

// Finds where quoted strings stand in an HTML page and judges whether one reads as an address.
// walkRegions steps through tags, comments and script or style content and hands each region to a
// callback. QuoteRegions::Scan turns these into a sorted list with flags from isEventAttribute and
// neverLinkAttribute, while holdsCode stops at the first piece of code. Scan has to run before
// PlaceOf or HoldsCode can tell anything, and Shift must follow each change of the text, or the
// kept positions no longer fit it. looksLikeLink is independent of all this and looks at the
// string alone.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Plain range tests, so the locale plays no part and bytes of multi-byte characters are never
// letters.
bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

std::string lowered(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(s[i]) != lowerAscii(prefix[i]))
            return false;
    return true;
}

// The pattern must begin with "<", because the search jumps from one "<" to the next and compares
// only there.
size_t findNoCase(std::string_view text, std::string_view pattern, size_t from)
{
    for (size_t i = from; i + pattern.size() <= text.size(); ++i) {
        i = text.find('<', i);
        if (i == std::string_view::npos)
            return std::string_view::npos;
        if (startsWithNoCase(text.substr(i), pattern))
            return i;
    }
    return std::string_view::npos;
}

// Attributes whose values are names, kinds, texts or numbers, never an address.
constexpr std::array<std::string_view, 47> NeverLink = {
    "type", "class", "id", "title", "alt", "lang", "xml:lang", "rel", "rev", "name", "value", "charset",
    "media", "sizes", "codebase", "code", "style", "target", "role", "for", "http-equiv", "xmlns",
    "itemtype", "itemprop", "property", "typeof", "vocab", "prefix", "profile", "label", "placeholder",
    "summary", "abbr", "headers", "scope", "accept", "enctype", "method", "datetime", "integrity",
    "crossorigin", "version", "dir", "width", "height", "align", "valign",
};

// data-* attributes that do hold addresses (lazy-loaded images and pages).
constexpr std::array<std::string_view, 6> DataLinks = {
    "data-src", "data-href", "data-url", "data-original", "data-background", "data-lazy-src",
};

// File extensions that mark a bare name ("menu.htm") as a file of a site.
constexpr std::array WebExtensions = {
    "htm", "html", "shtml", "xhtml", "php", "asp", "aspx", "jsp", "cgi", "pl", "js", "css", "gif",
    "jpg", "jpeg", "png", "bmp", "ico", "svg", "webp", "tif", "tiff", "pdf", "txt", "xml", "json",
    "zip", "gz", "tgz", "tar", "bz2", "xz", "7z", "rar", "exe", "msi", "dmg", "iso", "mp3", "mp4",
    "m4a", "wav", "ogg", "oga", "ogv", "webm", "avi", "mov", "mpg", "mpeg", "wmv", "swf", "class",
    "jar", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "rtf", "csv", "ps", "eps", "woff", "woff2",
    "ttf", "otf", "eot", "mid", "midi", "ra", "ram", "rm", "au", "aif", "aiff", "wrl", "vrml", "map",
};

bool isMimeType(std::string_view v)
{
    static constexpr std::array Tops = {"text", "image", "audio", "video", "application", "font",
                                        "model", "multipart", "message"};
    // Exactly one slash is required: "text/css" can be a type, "text/a/b" can't.
    const size_t slash = v.find('/');
    if (slash == std::string_view::npos || v.find('/', slash + 1) != std::string_view::npos)
        return false;
    const std::string top = lowered(v.substr(0, slash));
    const bool known = std::find(Tops.begin(), Tops.end(), top) != Tops.end() || top.rfind("x-", 0) == 0;
    // Nothing behind the slash, as in "image/", leaves the string to be judged as a folder.
    if (!known || slash + 1 == v.size())
        return false;
    // a MIME subtype: letters, digits and "-+._", with at most one "." that ends no file name
    // worth fetching ("vnd.ms-excel"), so only the top level decides
    return true;
}

} // namespace

// Case of the name doesn't matter here. A name that matches no rule below counts as one that may
// hold an address, so unknown attributes stay in play.
bool neverLinkAttribute(std::string_view name, std::string_view value)
{
    const std::string n = lowered(name);
    if (n == "content")
        return lowered(value).find("url=") == std::string::npos; // only a refresh holds an address
    // Here the default is reversed: a data- attribute is ruled out unless it is listed in
    // DataLinks.
    if (n.rfind("data-", 0) == 0)
        return std::find(DataLinks.begin(), DataLinks.end(), n) == DataLinks.end();
    if (n.rfind("aria-", 0) == 0 || n.rfind("xmlns:", 0) == 0)
        return true;
    return std::find(NeverLink.begin(), NeverLink.end(), n) != NeverLink.end();
}

namespace
{

// One region the tokenizer found: the content of a SCRIPT element (`attribute` empty), or the
// quoted value of an attribute, its quotes included. Positions are 1-based.
struct FoundRegion {
    int64_t start = 0, end = 0;
    bool script = false;
    std::string_view attribute, value;
};

// The size test keeps a bare "on" from counting; at least one more character must follow.
bool isEventAttribute(std::string_view name)
{
    return name.size() > 2 && lowerAscii(name[0]) == 'o' && lowerAscii(name[1]) == 'n';
}

// Walks the page's elements and gives each region to `found`, in text order, until it returns
// false: QuoteRegions keeps them all, the look for code stops at the first.
template <class F> void walkRegions(std::string_view t, F &&found)
{
    const size_t n = t.size();
    size_t i = 0;
    while (i < n) {
        i = t.find('<', i);
        if (i == std::string_view::npos)
            break;
        // Tags and quotes inside a comment give no region. An unclosed comment swallows the rest
        // of the text.
        if (t.substr(i, 4) == "<!--") {
            const size_t close = t.find("-->", i + 4);
            i = close == std::string_view::npos ? n : close + 3;
            continue;
        }
        size_t k = i + 1;
        const bool closing = k < n && t[k] == '/';
        if (closing)
            ++k;
        // A "<" before anything but a letter, as in "a < b" or "<!DOCTYPE", starts no element, so
        // the walk moves on by one character.
        if (k >= n || !isAlpha(t[k])) {
            ++i;
            continue;
        }
        const size_t nameStart = k;
        while (k < n && (isAlpha(t[k]) || isDigit(t[k]) || t[k] == '-' || t[k] == ':'))
            ++k;
        const std::string_view element = t.substr(nameStart, k - nameStart);
        // the attributes, up to the ">" that stands outside quotes
        while (k < n) {
            while (k < n && (isSpace(t[k]) || t[k] == '/'))
                ++k;
            if (k >= n)
                break;
            if (t[k] == '>') {
                ++k;
                break;
            }
            const size_t attrStart = k;
            while (k < n && !isSpace(t[k]) && t[k] != '=' && t[k] != '>' && t[k] != '/')
                ++k;
            if (k == attrStart) {
                ++k; // a stray "=" or quote
                continue;
            }
            const std::string_view attr = t.substr(attrStart, k - attrStart);
            size_t p = k;
            while (p < n && isSpace(t[p]))
                ++p;
            // An attribute without a value gives no region. k still stands right behind its name,
            // so the loop goes on with the next attribute.
            if (p >= n || t[p] != '=')
                continue;
            ++p;
            while (p < n && isSpace(t[p]))
                ++p;
            if (p < n && (t[p] == '"' || t[p] == '\'')) {
                const size_t close = t.find(t[p], p + 1);
                // Without a closing quote the value has no end, so the walk gives up on the rest
                // of the text.
                if (close == std::string_view::npos) {
                    k = n;
                    break;
                }
                // p and close count from 0, the region from 1. In <a href="b"> the quotes are at 8
                // and 10, which gives start 9 and end 11; the value passed along is b without its
                // quotes.
                if (!found(
                        FoundRegion{int64_t(p) + 1, int64_t(close) + 1, false, attr, t.substr(p + 1, close - p - 1)}))
                    return;
                k = close + 1;
            } else {
                // An unquoted value is stepped over without a region. Unlike in a name, "/"
                // doesn't end it, so href=a/b.htm is passed in one go.
                k = p;
                while (k < n && !isSpace(t[k]) && t[k] != '>')
                    ++k;
            }
        }
        i = k;
        if (closing)
            continue;
        // The length test makes this a match of the whole name, so a longer name that only begins
        // with "script" is not taken.
        const bool script = element.size() == 6 && startsWithNoCase(element, "script");
        if (script || (element.size() == 5 && startsWithNoCase(element, "style"))) {
            // The content is skipped as a block, so that a "<" in code isn't read as a tag. If the
            // end tag is absent, the content runs to the end of the text.
            const size_t close = findNoCase(t, script ? "</script" : "</style", i);
            const size_t stop = close == std::string_view::npos ? n : close;
            // stop is the 0-based position behind the content and thus equals the 1-based position
            // of its last character: for <script>x</script>, i is 8 and stop is 9, so the region
            // is 9 to 9. An empty script gives no region.
            if (script && stop > i && !found(FoundRegion{int64_t(i) + 1, int64_t(stop), true, {}, {}}))
                return;
            i = stop;
        }
    }
}

} // namespace

// Replaces the result of an earlier Scan. Only positions and flags are kept, no views into the
// text, so the text needn't outlive the call.
void QuoteRegions::Scan(std::string_view t)
{
    m_regions.clear();
    m_scanned = true;
    walkRegions(t, [this](const FoundRegion &f) {
        Region r;
        r.start = f.start;
        r.end = f.end;
        r.script = f.script;
        if (!f.script) {
            r.event = isEventAttribute(f.attribute);
            r.neverLink = !r.event && neverLinkAttribute(f.attribute, f.value);
        }
        m_regions.push_back(r);
        return true;
    });
}

bool holdsCode(std::string_view text)
{
    bool code = false;
    walkRegions(text, [&code](const FoundRegion &f) {
        code = f.script || isEventAttribute(f.attribute);
        return !code;
    });
    return code;
}

// Relies on the regions being sorted and not overlapping: then only the last one starting at or
// before `open` can contain it.
QuotePlace QuoteRegions::PlaceOf(int64_t open, int64_t close) const
{
    // the last region that starts at or before the opening quote
    auto it = std::upper_bound(m_regions.begin(), m_regions.end(), open,
                               [](int64_t pos, const Region &r) { return pos < r.start; });
    if (it == m_regions.begin())
        return QuotePlace::Text;
    const Region &r = *std::prev(it);
    // A string that starts in the script but closes behind its end is no code string.
    if (r.script)
        return close <= r.end ? QuotePlace::ScriptCode : QuotePlace::Text;
    if (open == r.start && close == r.end)
        return r.neverLink || r.event ? QuotePlace::OtherAttribute : QuotePlace::LinkAttribute;
    if (open > r.start && close < r.end)
        return r.event ? QuotePlace::EventCode : QuotePlace::OtherAttribute;
    // What is left touches an edge of the value. In href="a" title="b", a pair made of the closing
    // quote of href and the opening quote of title starts at r.end and lands here; one that opens
    // behind the region is page text.
    return open <= r.end ? QuotePlace::OtherAttribute : QuotePlace::Text;
}

bool QuoteRegions::HoldsCode() const
{
    return std::any_of(m_regions.begin(), m_regions.end(), [](const Region &r) { return r.script || r.event; });
}

// Example: quotes at 10 and 20, and the value from 11 on grows by 3. The start stays at 10, the
// end becomes 23, and a region starting at 30 moves to 33. The end test includes `at` itself
// because with an empty value the closing quote stands right there.
void QuoteRegions::Shift(int64_t at, int64_t delta)
{
    if (delta == 0)
        return;
    for (Region &r : m_regions) {
        if (r.start > at)
            r.start += delta;
        if (r.end >= at)
            r.end += delta;
    }
}

bool looksLikeLink(std::string_view v)
{
    if (v.empty() || v.find_first_of(" \t\r\n;<>*\\()[]{}^`|\"'") != std::string_view::npos)
        return false;
    const size_t scheme = v.find("://");
    if (scheme != std::string_view::npos) {
        if (scheme == 0 || !isAlpha(v[0]))
            return false;
        for (size_t i = 0; i < scheme; ++i)
            if (!isAlpha(v[i]) && !isDigit(v[i]) && v[i] != '+' && v[i] != '-' && v[i] != '.')
                return false;
        return scheme + 3 < v.size();
    }
    if (v.find(':') != std::string_view::npos || v.substr(0, 2) == "//")
        return false; // mailto:, javascript:, a scheme-relative address
    // Query and fragment don't count for the file name: "page.htm?id=1" is judged as "page.htm",
    // while "#top" leaves nothing and is refused.
    const std::string_view path = v.substr(0, v.find_first_of("?#"));
    if (path.empty() || isMimeType(path))
        return false;
    bool real = false; // a segment other than "", "." and ".."
    size_t start = 0;
    std::string_view last;
    // Goes through the segments and leaves the final one in `last`: "../img/a.gif" sets `real` at
    // "img" and ends with "a.gif". A path ending in "/" leaves `last` empty.
    while (true) {
        const size_t slash = path.find('/', start);
        last = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!last.empty() && last != "." && last != "..")
            real = true;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    if (!real)
        return false;
    if (path.back() == '/')
        return true; // a folder
    const size_t dot = last.rfind('.');
    // Refuses names without a dot, those whose only dot comes first (".htm") and those ending in
    // one ("name.").
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size())
        return false;
    const std::string_view ext = last.substr(dot + 1);
    if (ext.size() > 5)
        return false;
    // An extension of digits only is refused, so that a number such as "1/2.50" doesn't pass for a
    // file.
    bool letter = false;
    for (char c : ext) {
        if (!isAlpha(c) && !isDigit(c))
            return false;
        letter = letter || isAlpha(c);
    }
    if (!letter)
        return false;
    // With a slash in the path, any extension that got this far will do. A bare name must have a
    // listed one, which keeps out script expressions such as "window.open".
    if (path.find('/') != std::string_view::npos)
        return true;
    const std::string e = lowered(ext);
    return std::find(WebExtensions.begin(), WebExtensions.end(), e) != WebExtensions.end();
}

} // namespace mv
