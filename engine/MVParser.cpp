// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "engine/MVParser.h"

#include <cctype>
#include <cstring>

#include <algorithm>

namespace mv
{
namespace
{

char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Whether `pattern` stands in `text` at the 0-based index i (which must leave room for it).
bool matchesAt(std::string_view pattern, std::string_view text, size_t i, bool noCase, bool wildcard)
{
    for (size_t k = 0; k < pattern.size(); ++k) {
        const char p = pattern[k];
        const char t = text[i + k];
        if (wildcard && p == '?')
            continue;
        if (noCase ? upperAscii(p) != upperAscii(t) : p != t)
            return false;
    }
    return true;
}

int64_t findForward(std::string_view pattern, std::string_view text, int64_t from, bool noCase, bool wildcard)
{
    const int64_t n = int64_t(text.size());
    const int64_t m = int64_t(pattern.size());
    if (m == 0 || from < 1 || from > n || m > n)
        return 0;
    const char first = pattern[0];
    const size_t last = size_t(n - m); // the last place a finding can start
    size_t i = size_t(from - 1);
    if (wildcard && first == '?') {
        for (; i <= last; ++i)
            if (matchesAt(pattern, text, i, noCase, wildcard))
                return int64_t(i) + 1;
        return 0;
    }
    const char up = noCase ? upperAscii(first) : first;
    const char low = noCase ? char(std::tolower(static_cast<unsigned char>(up))) : first;
    if (up == low) {
        // Most searches start with a character that has no case ("<", quotes): let memchr run.
        while (i <= last) {
            const void *hit = std::memchr(text.data() + i, first, last - i + 1);
            if (!hit)
                return 0;
            i = size_t(static_cast<const char *>(hit) - text.data());
            if (matchesAt(pattern, text, i, noCase, wildcard))
                return int64_t(i) + 1;
            ++i;
        }
        return 0;
    }
    for (; i <= last; ++i) {
        const char c = text[i];
        if ((c == up || c == low) && matchesAt(pattern, text, i, noCase, wildcard))
            return int64_t(i) + 1;
    }
    return 0;
}

bool isOneOf(char c, std::string_view set)
{
    return c != '\0' && set.find(c) != std::string_view::npos;
}

} // namespace
} // namespace mv

int64_t FindNoCase(std::string_view pattern, std::string_view text, int64_t from)
{
    return mv::findForward(pattern, text, from, true, false);
}

int64_t FindExact(std::string_view pattern, std::string_view text, int64_t from)
{
    const int64_t n = int64_t(text.size());
    if (pattern.empty() || from < 1 || from > n)
        return 0;
    const size_t i = text.find(pattern, size_t(from - 1));
    return i == std::string_view::npos ? 0 : int64_t(i) + 1;
}

int64_t ScanBackNoCase(std::string_view pattern, std::string_view text, int64_t at)
{
    const int64_t n = int64_t(text.size());
    const int64_t m = int64_t(pattern.size());
    if (m == 0 || at < 1 || m > n)
        return 0;
    // The occurrence must end at or before `at`: it starts at or before at - m + 1.
    for (int64_t start = std::min(at, n) - m + 1; start >= 1; --start)
        if (mv::matchesAt(pattern, text, size_t(start - 1), true, true))
            return start;
    return 0;
}

int64_t ScanForwardNoCase(std::string_view pattern, std::string_view text, int64_t from)
{
    return mv::findForward(pattern, text, from, true, true);
}

void TMVParser::FindTag()
{
    // Every pass of every page looks at each "<" of the page: the search is memchr's, and the
    // characters allowed before the name are told apart without a search of their own.
    const auto blankBeforeName = [](char c) {
        return c == '\n' || c == '\r' || c == ' ' || c == '"' || c == '\'' || c == '=';
    };
    const int64_t n = int64_t(Text.size());
    bool found = false;
    do {
        TagStart = 0;
        if (Position >= 1 && Position <= n) {
            const void *hit = std::memchr(Text.data() + (Position - 1), '<', size_t(n - (Position - 1)));
            if (hit)
                TagStart = int64_t(static_cast<const char *>(hit) - Text.data()) + 1;
        }
        Position = TagStart + 1;
        int64_t p = Position;
        while (blankBeforeName(at(p)))
            ++p;
        const int64_t last = p + int64_t(Tag.size()) - 1;
        found = last <= int64_t(Text.size()) && mv::matchesAt(Tag, Text, size_t(p - 1), true, false);
    } while (!found && TagStart >= 1);
}

std::vector<std::string> TMVParser::TagNamesOf(std::string_view text)
{
    std::vector<std::string> names;
    const char *p = text.data(), *const end = text.data() + text.size();
    while ((p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)))) != nullptr) {
        ++p;
        while (p < end && (*p == '\n' || *p == '\r' || *p == ' ' || *p == '"' || *p == '\'' || *p == '='))
            ++p;
        // ASCII only, as the tag comparison folds case: whatever the process's locale.
        const auto nameChar = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        };
        std::string name;
        for (const char *q = p; q < end && name.size() < 16 && nameChar(*q); ++q)
            name += mv::upperAscii(*q);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

bool TMVParser::MayHold(const std::vector<std::string> &names, std::string_view tag)
{
    for (const std::string &name : names)
        if (name.size() >= tag.size() && mv::matchesAt(tag, name, 0, true, false))
            return true;
    return false;
}

std::string TMVParser::GetAttributeValue()
{
    Value.clear();
    if (Text.empty()) {
        EndPosition = 0; // nothing to scan: the caller's loop ends
        return {};
    }
    FindTag();
    TagClose = EndPosition = FindNoCase(TagEnd, Text, TagStart);
    if (TagStart < 1)
        return {};

    // The attribute name, followed by a blank, a quote or "=". It may lie in another attribute
    // or behind this tag: the checks against TagClose below sort that out.
    // Only a name that starts inside the tag can give a value, so the search ends there.
    const std::string_view inTag =
        std::string_view(Text).substr(0, std::min(Text.size(), size_t(TagClose) + Attribute.size()));
    int64_t from = TagStart;
    int64_t p = 0;
    for (;;) {
        AttributePos = FindNoCase(Attribute, inTag, from);
        if (AttributePos == 0 || AttributePos > TagClose)
            return {};
        p = AttributePos + int64_t(Attribute.size());
        if (mv::isOneOf(at(p), " \"'="))
            break;
        from = p;
    }

    bool equalsPassed = false;
    while (p <= TagClose) {
        const char c = at(p);
        if (c == '"') {
            ++p;
            break;
        }
        if (c == '=')
            equalsPassed = true;
        else if (!mv::isOneOf(c, "\n\r '\\"))
            break;
        ++p;
    }
    if (p > TagClose || !equalsPassed)
        return {};

    ValueStart = p;
    int64_t q = p;
    for (;; ++q) {
        if (q > TagClose) {
            ValueEnd = q;
            return {};
        }
        if (mv::isOneOf(at(q), " \"'>"))
            break;
    }
    ValueEnd = q;
    Value = Text.substr(size_t(p - 1), size_t(q - p));
    return Value;
}

std::string TMVParser::GetQuotedValue()
{
    Value.clear();
    if (Text.empty()) {
        EndPosition = 0;
        return {};
    }
    Position = FindExact(Tag, Text, Position);
    EndPosition = Position == 0 ? 0 : FindExact(TagEnd, Text, Position + 1);
    if (Position == 0 || EndPosition == 0)
        return {};
    // A ">" between the quotes: the quotes belong to different places (text, two tags). The
    // closing quote becomes the next opening one.
    const std::string_view between = std::string_view(Text).substr(0, size_t(EndPosition - 1));
    if (FindExact(">", between, Position) > 0 || lastGreater() < Position) {
        --EndPosition;
        return {};
    }
    ValueStart = Position + int64_t(Tag.size());
    ValueEnd = EndPosition - int64_t(TagEnd.size());
    // Only code and the values of attributes that may hold an address are looked at: script
    // elements and on... handlers, and in the wider mode the attribute values themselves.
    // Page text and the values of attributes such as type, class or title are never links.
    if (!m_regions.Scanned())
        m_regions.Scan(Text);
    const mv::QuotePlace place = m_regions.PlaceOf(Position, EndPosition);
    const bool code = place == mv::QuotePlace::ScriptCode || place == mv::QuotePlace::EventCode;
    if (!code && !(QuoteMode == 2 && place == mv::QuotePlace::LinkAttribute))
        return {};
    Value = Text.substr(size_t(ValueStart - 1), size_t(std::max<int64_t>(0, ValueEnd - ValueStart + 1)));
    return mv::looksLikeLink(Value) ? Value : std::string();
}

std::string TMVParser::NextValue()
{
    if (EndPosition != 0)
        Position = EndPosition + 1;
    return QuoteMode != 0 ? GetQuotedValue() : GetAttributeValue();
}

void TMVParser::ReplaceValue(const std::string &text)
{
    if (text == Value || ValueStart < 1)
        return;
    const int64_t start = ValueStart;
    const int64_t behind = ValueStart + int64_t(Value.size()); // first position behind the old value
    Text.replace(size_t(ValueStart - 1), Value.size(), text);
    if (text.find('<') != std::string::npos)
        InsertedTagStart = true;
    const int64_t delta = int64_t(text.size()) - int64_t(Value.size());
    EndPosition += delta;
    ValueEnd += delta;
    Value = text;
    m_regions.Shift(start, delta);
    // A last occurrence behind the replaced text stays the last one; a first one before it stays first.
    m_lastGreater = m_lastGreater >= behind ? m_lastGreater + delta : -1;
}

int64_t TMVParser::lastGreater()
{
    if (m_lastGreater < 0) {
        const size_t i = Text.rfind('>');
        m_lastGreater = i == std::string::npos ? 0 : int64_t(i) + 1;
    }
    return m_lastGreater;
}

std::string TMVParser::LinkText() const
{
    if (QuoteMode != 0 || TagStart < 1)
        return {};
    const int64_t close = FindNoCase(">", Text, TagStart);
    if (close == 0)
        return {};
    const int64_t next = FindNoCase("<", Text, close + 1);
    const size_t begin = size_t(close);
    const size_t end = next == 0 ? Text.size() : size_t(next - 1);
    std::string s;
    s.reserve(end > begin ? end - begin : 0);
    for (size_t i = begin; i < end; ++i) {
        const char c = Text[i];
        if (c == '\n' || c == '\r')
            continue;
        if (c == '\xC2' && i + 1 < end && Text[i + 1] == '\xB6') { // the record separator
            ++i;
            continue;
        }
        s += c;
    }
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}
