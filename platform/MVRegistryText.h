// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/MVRegistry.h"

// The text form of the settings store: reading and writing registry export text (REGEDIT4 and
// "Windows Registry Editor Version 5.00"). Used by the store itself and by its importer.
namespace mv::regtext
{

// One change that a line of registry text asks for.
struct RegOp {
    enum Kind { AddKey, DropKey, SetValue, DropValue } kind = AddKey;
    std::string key;  // canonical path
    std::string name; // value name; empty for the default value
    RegValue value;
};

struct ParsedText {
    std::vector<RegOp> ops;
    std::vector<std::string> errors; // "line N: ..." for each line that could not be read
};

// Reads registry text (already decoded to UTF-8). With `stopAtError` the first malformed line
// ends the reading; otherwise malformed lines are reported and skipped.
ParsedText parseRegText(std::string_view text, bool stopAtError);

// A key path in its canonical form: parts joined by one "\", the root spelled in full and in
// capitals ("HKCU" becomes "HKEY_CURRENT_USER"). A path whose first part is no root is taken
// below HKEY_CURRENT_USER when `defaultRoot` is set and refused otherwise; so is a path with a
// control character or with no part at all. Refused paths give an empty result.
std::string canonicalKey(std::string_view path, bool defaultRoot);
bool isRootKey(std::string_view canonical);
// The name in the form used to compare names ignoring case.
std::string foldName(std::string_view name);
// True when a value name can be kept in the store's text (no control characters, valid UTF-8).
bool storableName(std::string_view name);

// One key with its values, as the store writes it.
struct KeyText {
    const std::string *path;
    std::vector<std::pair<const std::string *, const RegValue *>> values;
};
std::string formatRegText(const std::vector<KeyText> &keys);

} // namespace mv::regtext
