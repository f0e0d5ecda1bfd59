// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text helpers shared by many parts of the system. Strings are UTF-8 bytes; "ignoring case"
// means the ASCII letters A to Z compared without regard to case. Positions are 0-based and
// npos means "not found" unless a function says otherwise.
namespace mv {

std::string lowerCase(std::string_view s);
std::string upperCase(std::string_view s);
bool sameText(std::string_view a, std::string_view b); // equal ignoring case
int compareText(std::string_view a, std::string_view b); // <0, 0, >0 ignoring case
bool startsWith(std::string_view s, std::string_view prefix);
bool startsWithNoCase(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
bool containsNoCase(std::string_view s, std::string_view part);
size_t findNoCase(std::string_view s, std::string_view part, size_t from = 0);
std::string trim(std::string_view s); // blanks and control characters at both ends
std::string replaceAll(std::string s, std::string_view from, std::string_view to); // case counting

// Decimal numbers as the task and list files hold them; false when the text is no number.
bool tryParseInt64(std::string_view s, int64_t &out);
int64_t strToInt64Def(std::string_view s, int64_t fallback);

// Comma text: items joined by ","; an item holding a blank, a comma, a double quote or a control
// character (or an empty item) is enclosed in double quotes with inner quotes doubled. Reading
// splits at commas and blanks, and a quoted item may hold both.
std::string commaText(const std::vector<std::string> &items);
std::vector<std::string> splitCommaText(std::string_view text);

// Legacy files were written in Windows-1252; text that is not valid UTF-8 is taken as such.
bool isValidUtf8(std::string_view s);
std::string windows1252ToUtf8(std::string_view s);
std::string toUtf8Text(std::string_view s); // s itself when valid UTF-8, else converted

std::string base64Encode(std::string_view bytes); // RFC 2045 alphabet, with padding

// Text for an HTML page or attribute value: & < > " ' escaped.
std::string htmlEscape(const std::string &text);

} // namespace mv

// Replaces the first (or every) occurrence of oldText by newText, ignoring case; after each
// replacement the search goes on behind it, so replaced text is never searched again.
std::string ReplaceText(const std::string &text, const std::string &oldText, const std::string &newText, bool all);
// The text between the first `start` and the first `stop` behind it; empty when either is missing.
std::string TextBetween(const std::string &text, const std::string &start, const std::string &stop);
