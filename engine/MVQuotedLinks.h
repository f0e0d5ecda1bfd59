// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the quoted-string pass may take: the places of a page where a quoted string can be a
// link (script code, event handlers, the values of attributes that can hold an address), and the
// test whether a string reads as an address at all.
namespace mv
{

// Where a quoted string stands in a page.
enum class QuotePlace : uint8_t {
    Text,           // page text, comments, style blocks: never a link
    ScriptCode,     // inside a SCRIPT element
    EventCode,      // inside the value of an on... attribute
    LinkAttribute,  // the whole value of an attribute that may hold an address
    OtherAttribute, // the value of an attribute that never holds one (type, class, title, ...), or text inside it
};

// Whether the value of the attribute `name` (lower case) can never be an address.
bool neverLinkAttribute(std::string_view name, std::string_view value);

// The regions of one page text that matter to the quoted-string pass, found by a small
// tokenizer: script contents and quoted attribute values. Positions are 1-based and follow the
// text through Shift when a value is replaced.
class QuoteRegions
{
public:
    void Scan(std::string_view text);
    bool Scanned() const { return m_scanned; }
    // The place of a string whose opening quote stands at `open` and closing quote at `close`.
    QuotePlace PlaceOf(int64_t open, int64_t close) const;
    // The text changed at `at` (the first replaced position) by `delta` characters.
    void Shift(int64_t at, int64_t delta);
    // Whether any string can stand in code (a script, an on... attribute).
    bool HoldsCode() const;

private:
    struct Region {
        int64_t start = 0, end = 0; // script: its content; attribute: its two quotes
        bool script = false;
        bool event = false;     // an on... attribute
        bool neverLink = false; // an attribute that never holds an address
    };
    std::vector<Region> m_regions; // in text order, not overlapping
    bool m_scanned = false;
};

// Whether a page holds code where a quoted string can stand (a script, an on... attribute): what
// QuoteRegions::HoldsCode tells after a Scan, without keeping the regions.
bool holdsCode(std::string_view text);

// Whether a quoted string reads as an address or a file path: a scheme with "://", or a path
// whose last segment has a file extension, or one that ends with "/"; never a MIME type, never
// with blanks, "*", backslashes or brackets, never only "." and ".." segments.
bool looksLikeLink(std::string_view value);

} // namespace mv
