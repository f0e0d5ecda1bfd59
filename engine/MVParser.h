// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/MVQuotedLinks.h"

// Search operations of the scanner. Positions are 1-based character positions; the result is 0
// when nothing is found, and also when `from` lies outside the text (below 1 or behind its end),
// which is what ends a scan that ran out of tags. Letters A to Z are compared without regard to
// case where the name says NoCase; in the two Scan operations "?" in the pattern matches any
// character.
int64_t FindNoCase(std::string_view pattern, std::string_view text, int64_t from);
int64_t FindExact(std::string_view pattern, std::string_view text, int64_t from);
// The start of the last occurrence that ends at or before `at`.
int64_t ScanBackNoCase(std::string_view pattern, std::string_view text, int64_t at);
int64_t ScanForwardNoCase(std::string_view pattern, std::string_view text, int64_t from);

// The position-based scanner of the page parser. It finds one attribute of one element name
// (tag mode) or quoted strings (quote mode) in a text, one finding after the other, and
// replaces findings in place. It builds no document tree, and its quirks are deliberate: the
// element name is matched as a prefix ("A" finds AREA and APPLET), the attribute name may be
// found inside another attribute ("SRC" in LOWSRC), and a value ends at the first blank even
// inside quotes.
class TMVParser
{
public:
    std::string Text;        // the text being scanned; replacements are made in it
    std::string Tag;         // tag mode: element name; quote mode: the opening quote
    std::string TagEnd;      // tag mode: ">"; quote mode: the closing quote
    std::string Attribute;   // tag mode: attribute name; quote mode: empty
    int64_t Position = 1;    // where the next search starts
    int64_t EndPosition = 1; // end of the current finding; 0: nothing more
    int64_t TagStart = 0;    // the "<" of the current tag
    int64_t TagClose = 0;    // the current tag's closing ">"
    int64_t AttributePos = 0;
    std::string Value; // the value found at the current place
    int64_t ValueStart = 0;
    int64_t ValueEnd = 0;  // tag mode: the character that ended the value; quote mode: its last character
    uint8_t QuoteMode = 0; // 0 tag mode; 1 quoted strings inside script code; 2 quoted strings anywhere

    // Finds the next "<" followed (behind blanks, line breaks, quotes and "=") by Tag.
    void FindTag();
    // Tag mode: the Attribute value of the next Tag element, or empty.
    std::string GetAttributeValue();
    // Quote mode: the next quoted string that looks like a link, or empty.
    std::string GetQuotedValue();
    // The next finding of the current mode, searching behind the last one.
    std::string NextValue();
    // Puts `text` in place of the current Value.
    void ReplaceValue(const std::string &text);
    bool InsertedTagStart = false; // a replacement brought a "<" into the text
    // Tag mode: the text of the current element up to the next tag, cleaned of line breaks and
    // trimmed. Quote mode: empty.
    std::string LinkText() const;

    // The names that follow the "<"s of a text as FindTag reads them (behind blanks, quotes
    // and "="; letters and digits, upper case, at most 16), each once: a tag none of them begins
    // with is not in the text.
    static std::vector<std::string> TagNamesOf(std::string_view text);
    static bool MayHold(const std::vector<std::string> &names, std::string_view tag);

private:
    // What quote mode asks of the whole text, kept between findings: the last ">" (-1 unknown,
    // 0 none) and where script code and attribute values lie. ReplaceValue keeps them right;
    // Text is set before a scan and changes during it only through ReplaceValue.
    int64_t lastGreater();
    int64_t m_lastGreater = -1;
    mv::QuoteRegions m_regions;

    char at(int64_t pos) const { return pos >= 1 && pos <= int64_t(Text.size()) ? Text[size_t(pos - 1)] : '\0'; }
};
