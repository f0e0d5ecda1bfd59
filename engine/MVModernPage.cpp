// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "engine/MVModernPage.h"

#include <string_view>
#include <vector>

#include "platform/MVText.h"

namespace mv
{

namespace
{

// Rewrites the links of an HTML page in one forward walk and leaves everything outside the changed
// values as it stands. The walk finds a tag, records its attributes as offsets into the page,
// matches them with the pass table and hands each link, entities undone, to the caller's callback.
// A returned address is encoded again for the quote it stands in. STYLE text goes through the CSS
// rewriter, while comments and script text are skipped. Output is joined from a marker of how far
// the page has been copied, so replacements must come in ascending order.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The few entities that stand in addresses.
std::string decodeEntities(std::string_view s)
{
    if (s.find('&') == std::string_view::npos)
        return std::string(s);
    std::string out(s);
    out = ReplaceText(out, "&amp;", "&", true);
    out = ReplaceText(out, "&quot;", "\"", true);
    out = ReplaceText(out, "&#39;", "'", true);
    out = ReplaceText(out, "&apos;", "'", true);
    return out;
}

// An attribute of a tag, by its place in the page: the walk makes no string for a name.
struct Attribute {
    // Offsets count from the start of the page text given to readAttributes, so name() needs that
    // same text. The value's range leaves out its quotes.
    size_t nameStart = 0, nameLength = 0;
    size_t valueStart = 0, valueLength = 0;
    char quote = 0;
    // Tells src="" (true with length 0) from a bare src (false).
    bool hasValue = false;

    std::string_view name(std::string_view page) const { return page.substr(nameStart, nameLength); }
};

// The attributes of the tag whose name ends at `i` (into `attrs`, emptied first); `end` becomes
// the position of its ">".
void readAttributes(std::string_view s, size_t i, size_t &end, std::vector<Attribute> &attrs)
{
    attrs.clear();
    while (i < s.size()) {
        while (i < s.size() && (isSpace(s[i]) || s[i] == '/'))
            ++i;
        if (i >= s.size() || s[i] == '>')
            break;
        const size_t nameStart = i;
        while (i < s.size() && !isSpace(s[i]) && s[i] != '=' && s[i] != '>' && s[i] != '/')
            ++i;
        Attribute a;
        a.nameStart = nameStart;
        a.nameLength = i - nameStart;
        // Only "=" can stand here. Stepping over it lets the text behind it be read as a name;
        // otherwise =src="a" would be swallowed as the value of a nameless attribute.
        if (i == nameStart)
            ++i; // a stray character
        // j looks ahead for "=" while i stays behind the name. In "async src=x" it meets the "s"
        // of src, so async gets no value and src is read in the next round.
        size_t j = i;
        while (j < s.size() && isSpace(s[j]))
            ++j;
        if (j < s.size() && s[j] == '=') {
            j++;
            while (j < s.size() && isSpace(s[j]))
                ++j;
            a.hasValue = true;
            if (j < s.size() && (s[j] == '"' || s[j] == '\'')) {
                a.quote = s[j];
                const size_t close = s.find(a.quote, j + 1);
                a.valueStart = j + 1;
                // A quote that is not closed takes the rest of the page as its value, which also
                // ends the walk.
                a.valueLength = (close == std::string_view::npos ? s.size() : close) - a.valueStart;
                i = close == std::string_view::npos ? s.size() : close + 1;
            } else {
                a.valueStart = j;
                // "/" does not end an unquoted value, so src=a/b stays whole.
                while (j < s.size() && !isSpace(s[j]) && s[j] != '>')
                    ++j;
                a.valueLength = j - a.valueStart;
                i = j;
            }
        }
        if (a.nameLength > 0)
            attrs.push_back(a);
    }
    end = i;
}

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiAlnum(char c)
{
    return isAsciiAlpha(c) || (c >= '0' && c <= '9');
}

// Element and attribute must both match: SRC has rows for several elements but none for IMG, so an
// IMG SRC gives null. The result points into the constant table.
const ModernPass *passFor(std::string_view tag, std::string_view attribute)
{
    // Most attributes of a page are of none of the passes: the names' lengths tell first.
    for (const ModernPass &p : ModernLinkPasses)
        if (p.Attribute.size() == attribute.size() && sameText(p.Attribute, attribute)
            && (p.Tag == "*" || sameText(p.Tag, tag)))
            return &p;
    return nullptr;
}

// The first REL with a value decides. The word may stand among others, as in "alternate
// stylesheet".
bool relHas(std::string_view page, const std::vector<Attribute> &attrs, std::string_view word)
{
    for (const Attribute &a : attrs)
        if (a.hasValue && sameText(a.name(page), "REL"))
            return containsNoCase(page.substr(a.valueStart, a.valueLength), word);
    return false;
}

// The new value of one attribute, or nullopt when no link in it changes.
std::optional<std::string> rewriteValue(const ModernPass &pass,
                                        const std::string &tag,
                                        const std::string &raw,
                                        char quote,
                                        bool styleSheet,
                                        const ModernRewrite &rewrite)
{
    const std::string value = decodeEntities(raw);
    bool changed = false;
    // Called for each link found, whatever the kind of value. Any address the callback returns
    // counts as a change, even one equal to the old.
    auto one = [&](const TextLink &found) -> std::optional<std::string> {
        ModernLink link{tag, std::string(pass.Attribute), found.url, styleSheet || found.import, found.import};
        std::optional<std::string> out = rewrite(link);
        if (out)
            changed = true;
        return out;
    };
    std::string result;
    switch (pass.Kind) {
    case ModernValue::Link: {
        const std::string trimmed = trim(value);
        // An empty address is not offered to the callback.
        if (trimmed.empty())
            return std::nullopt;
        TextLink found;
        found.url = trimmed;
        std::optional<std::string> out = one(found);
        if (!out)
            return std::nullopt;
        return attributeSafe(*out, quote);
    }
    case ModernValue::Srcset:
        result = rewriteSrcset(value, one);
        break;
    case ModernValue::Style:
        result = rewriteCss(value, one);
        break;
    }
    // Without a change the rebuilt text is dropped, so the attribute keeps its own spacing and
    // entities.
    if (!changed)
        return std::nullopt;
    return attributeSafe(result, quote);
}

// The end of a comment, a script's or a style's text that opens behind `from`.
size_t closingTag(std::string_view s, size_t from, std::string_view name)
{
    for (size_t i = s.find('<', from); i != std::string_view::npos; i = s.find('<', i + 1)) {
        // The length test keeps the compared name inside the page: for "script" the last character
        // read is at i + 7.
        if (i + 1 + name.size() < s.size() && s[i + 1] == '/' && sameText(s.substr(i + 2, name.size()), name))
            return i;
    }
    // Without a closing tag the rest of the page counts as script or style text.
    return s.size();
}

} // namespace

// Escapes what would end the value early. Unquoted, blanks and ">" are percent-coded: a b&c
// becomes a%20b&amp;c. In single quotes a double quote may stay, and the other way round.
std::string attributeSafe(const std::string &url, char quote)
{
    std::string out;
    for (char c : url) {
        if (c == '"' && quote != '\'')
            out += "&quot;";
        else if (c == '\'' && quote == '\'')
            out += "&#39;";
        else if (quote == 0 && (isSpace(c) || c == '>'))
            out += c == '>' ? "%3E" : "%20";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

std::string rewriteModernPage(std::string_view s, const ModernRewrite &rewrite)
{
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    size_t done = 0;
    size_t i = 0;
    std::vector<Attribute> attrs; // of the tag at hand, its room kept from tag to tag
    // Copies the page from done up to the old value, adds the new text and moves done behind the
    // old value. For <embed src="a.swf"> start is 12 and length 5, so done becomes 17. A start
    // before done would break the subtraction.
    auto replace = [&](size_t start, size_t length, const std::string &text) {
        out.append(s.substr(done, start - done));
        out += text;
        done = start + length;
    };
    while ((i = s.find('<', i)) != std::string_view::npos) {
        if (s.substr(i, 4) == "<!--") {
            const size_t close = s.find("-->", i + 4);
            i = close == std::string_view::npos ? s.size() : close + 3;
            continue;
        }
        size_t n = i + 1;
        while (n < s.size() && (isAsciiAlnum(s[n]) || s[n] == '-'))
            ++n;
        // A "<" without a letter behind it, as in "a < b" or "</p>", is no opening tag. The first
        // test must stay first: it stops s[i + 1] from being read when "<" ends the page.
        if (n == i + 1 || !isAsciiAlpha(s[i + 1])) {
            ++i;
            continue;
        }
        const std::string_view name = s.substr(i + 1, n - i - 1);
        size_t end = n;
        readAttributes(s, n, end, attrs);
        const bool link = sameText(name, "LINK");
        const bool styleSheet = link && relHas(s, attrs, "stylesheet");
        // Hints to open a connection name a server, not a file.
        const bool hint = link && (relHas(s, attrs, "preconnect") || relHas(s, attrs, "dns-prefetch"));
        std::string tag; // upper case, made for a tag with a link only
        for (const Attribute &a : attrs) {
            if (hint)
                break;
            const ModernPass *pass = a.hasValue ? passFor(name, a.name(s)) : nullptr;
            if (!pass)
                continue;
            if (tag.empty())
                tag = upperCase(name);
            const std::string raw(s.substr(a.valueStart, a.valueLength));
            if (std::optional<std::string> value = rewriteValue(*pass, tag, raw, a.quote, styleSheet, rewrite))
                replace(a.valueStart, a.valueLength, *value);
        }
        i = end < s.size() ? end + 1 : s.size();
        if (sameText(name, "SCRIPT")) {
            // The tag's own attributes were handled above, so a script's SRC is still rewritten.
            // The walk goes on at the closing tag, which fails the name test and is passed over.
            i = closingTag(s, i, "script");
        } else if (sameText(name, "STYLE")) {
            const size_t close = closingTag(s, i, "style");
            const std::string_view css = s.substr(i, close - i);
            bool changed = false;
            // Unlike an attribute value, this text is passed on as written and put back without
            // escaping, because HTML does not decode entities inside STYLE.
            const std::string rewritten = rewriteCss(css, [&](const TextLink &found) -> std::optional<std::string> {
                ModernLink link{"STYLE", std::string(), found.url, found.import, found.import};
                std::optional<std::string> result = rewrite(link);
                changed = changed || result.has_value();
                return result;
            });
            if (changed)
                replace(i, css.size(), rewritten);
            i = close;
        }
    }
    // Copies what lies behind the last replacement; with none, done is still 0 and the page comes
    // back unchanged.
    out.append(s.substr(done));
    return out;
}

} // namespace mv
