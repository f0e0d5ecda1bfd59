// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The registry helpers: one typed value below the program's key in the settings store.
#include <charconv>
#include <limits>
#include <optional>
#include <system_error>

#include "core/TMVApp.h"
#include "platform/MVRegistry.h"
#include "platform/MVText.h"

namespace mv
{

// Keeps single typed settings in the registry store, with one write and one read overload per C++
// type. A relative key is placed below the program's own key, except in ReadSettingAt, whose
// caller names the root. Writes end in storeValue and reads start from storedValue, so an
// ERegistryError from the store means a skipped write or the caller's fallback. A stored value of
// an unfitting type is different: the readers throw ERegistryError for it, so a setting has to be
// read with a type that matches the one it was written with.
std::string programKeyPath(const std::string &key)
{
    const std::string root = std::string(HKCU) + "\\";
    if (key.empty())
        return root + ProgramKey;
    // A leading backslash means "from the root of HKCU": "\Foo\Bar" gives HKCU\Foo\Bar, with that
    // one backslash dropped because root already ends in one.
    if (key.front() == '\\')
        return root + key.substr(1);
    // The backslash is part of the test, so "Software\X" is taken from HKCU while a plain
    // "Software" becomes a subkey of the program's key.
    if (startsWithNoCase(key, "Software\\"))
        return root + key;
    return root + ProgramKey + "\\" + key;
}

namespace
{

// The stored value, or nothing when the key or the value is missing or the store cannot be read.
std::optional<RegValue> storedValue(const std::string &fullKey, const std::string &name)
{
    try {
        // Only ERegistryError turns into "nothing"; other exceptions pass through to the caller.
        return RegistryStore::instance().value(fullKey, name);
    } catch (const ERegistryError &) {
        return std::nullopt;
    }
}

// A key that cannot be written to leaves the value unwritten, without a message.
void storeValue(const std::string &key, const std::string &name, const RegValue &value)
{
    try {
        (void)RegistryStore::instance().setValue(programKeyPath(key), name, value);
    } catch (const ERegistryError &) {
    }
}

const char *typeName(RegType type)
{
    switch (type) {
    case RegType::String:
        return "a string";
    case RegType::DWord:
        return "a number";
    case RegType::Binary:
        return "binary data";
    }
    // Reached only when type holds a value outside the cases above.
    return "an unknown type";
}

// Being noreturn lets a reader end with this call and no return after it, as the int64_t overload
// of ReadSetting does.
[[noreturn]] void wrongType(const std::string &fullKey, const std::string &name, const char *wanted, RegType stored)
{
    throw ERegistryError("Invalid data type for '" + name + "' in " + fullKey + ": " + wanted + " was expected but "
                         + typeName(stored) + " is stored");
}

std::string numberText(double value)
{
    char buffer[64];
    // to_chars writes the shortest text that reads back as the same double, whatever the locale:
    // 0.1 becomes "0.1". It adds no terminating zero, so the string is built up to res.ptr.
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, res.ptr);
}

// A number stored as text (floating point and date-time values); DWords are taken as they are.
double readNumber(const std::string &key, const std::string &name, double fallback)
{
    const std::string fullKey = programKeyPath(key);
    const auto v = storedValue(fullKey, name);
    if (!v)
        return fallback;
    // The cast through int32_t brings the sign back: 0xFFFFFFFF reads as -1, not 4294967295.
    if (v->type == RegType::DWord)
        return double(int32_t(v->number));
    if (v->type != RegType::String)
        wrongType(fullKey, name, "a number", v->type);
    // from_chars skips no leading blanks, so they have to go first.
    const std::string text = trim(v->text);
    double out = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be one number: "12abc" stops at "a" and throws, as do an empty text and
    // one out of range such as "1e999". The fallback is for absent values, not for malformed ones.
    if (text.empty() || res.ec != std::errc() || res.ptr != text.data() + text.size())
        throw ERegistryError("Invalid number '" + v->text + "' for '" + name + "' in " + fullKey);
    return out;
}

} // namespace
} // namespace mv

void WriteSetting(const std::string &key, const std::string &name, const std::string &value)
{
    mv::storeValue(key, name, mv::RegValue::ofString(value));
}

// Without this overload a string literal would pick the bool one, since pointer to bool is a
// built-in conversion and is preferred to building a std::string.
void WriteSetting(const std::string &key, const std::string &name, const char *value)
{
    WriteSetting(key, name, std::string(value ? value : ""));
}

// For example, 3000000000 is stored as the text "3000000000". The int64_t reader takes both forms,
// but the int reader throws on the text form.
void WriteSetting(const std::string &key, const std::string &name, int64_t value)
{
    // The store's numbers are 32 bits wide; larger values keep every digit as text.
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
        mv::storeValue(key, name, mv::RegValue::ofDWord(uint32_t(int32_t(value))));
    else
        mv::storeValue(key, name, mv::RegValue::ofString(std::to_string(value)));
}

void WriteSetting(const std::string &key, const std::string &name, int value)
{
    // The conversion keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and the int reader's
    // cast turns it back into -1.
    mv::storeValue(key, name, mv::RegValue::ofDWord(uint32_t(value)));
}

void WriteSetting(const std::string &key, const std::string &name, bool value)
{
    mv::storeValue(key, name, mv::RegValue::ofDWord(value ? 1 : 0));
}

void WriteSetting(const std::string &key, const std::string &name, double value)
{
    mv::storeValue(key, name, mv::RegValue::ofString(mv::numberText(value)));
}

void WriteSetting(const std::string &key, const std::string &name, TDateTime value)
{
    // A date-time is stored as its plain number through the double overload, so it keeps the same
    // text form that readNumber parses.
    WriteSetting(key, name, value.Value);
}

std::string ReadSetting(const std::string &key, const std::string &name, const std::string &fallback)
{
    const std::string fullKey = mv::programKeyPath(key);
    const auto v = mv::storedValue(fullKey, name);
    if (!v)
        return fallback;
    // Numbers are not turned into text here: a setting written as an int throws when it is read as
    // a string.
    if (v->type != mv::RegType::String)
        mv::wrongType(fullKey, name, "a string", v->type);
    return v->text;
}

std::string ReadSetting(const std::string &key, const std::string &name, const char *fallback)
{
    return ReadSetting(key, name, std::string(fallback ? fallback : ""));
}

int64_t ReadSetting(const std::string &key, const std::string &name, int64_t fallback)
{
    const std::string fullKey = mv::programKeyPath(key);
    const auto v = mv::storedValue(fullKey, name);
    if (!v)
        return fallback;
    if (v->type == mv::RegType::DWord)
        return int32_t(v->number);
    int64_t out = 0;
    // Values beyond 32 bits are written as decimal text.
    if (v->type == mv::RegType::String && mv::tryParseInt64(v->text, out))
        return out;
    // Text that does not parse as an integer ends here too, so the message may say that a string
    // is stored.
    mv::wrongType(fullKey, name, "a number", v->type);
}

int ReadSetting(const std::string &key, const std::string &name, int fallback)
{
    const std::string fullKey = mv::programKeyPath(key);
    const auto v = mv::storedValue(fullKey, name);
    if (!v)
        return fallback;
    // Stricter than the int64_t reader: even text made of digits is refused.
    if (v->type != mv::RegType::DWord)
        mv::wrongType(fullKey, name, "a number", v->type);
    return int32_t(v->number);
}

bool ReadSetting(const std::string &key, const std::string &name, bool fallback)
{
    const std::string fullKey = mv::programKeyPath(key);
    const auto v = mv::storedValue(fullKey, name);
    if (!v)
        return fallback;
    if (v->type != mv::RegType::DWord)
        mv::wrongType(fullKey, name, "a number", v->type);
    // Writing stores 1 or 0, but any other nonzero number also reads as true.
    return v->number != 0;
}

double ReadSetting(const std::string &key, const std::string &name, double fallback)
{
    return mv::readNumber(key, name, fallback);
}

TDateTime ReadSetting(const std::string &key, const std::string &name, TDateTime fallback)
{
    return TDateTime(mv::readNumber(key, name, fallback.Value));
}

std::string
ReadSettingAt(const std::string &root, const std::string &key, const std::string &name, const std::string &fallback)
{
    // The root is used as given, without HKCU or the program's key in front. One leading backslash
    // of the key is dropped so that the joined path has no doubled one.
    const std::string fullKey = root + "\\" + (mv::startsWith(key, "\\") ? key.substr(1) : key);
    const auto v = mv::storedValue(fullKey, name);
    if (!v)
        return fallback;
    if (v->type != mv::RegType::String)
        mv::wrongType(fullKey, name, "a string", v->type);
    return v->text;
}

bool ReadBinaryFlag(const std::string &key, const std::string &name, bool fallback)
{
    const std::string fullKey = mv::programKeyPath(key);
    const auto v = mv::storedValue(fullKey, name);
    if (!v)
        return fallback;
    // The first byte of the value as it lies in memory: for a number that is its low byte.
    if (v->type == mv::RegType::DWord)
        return (v->number & 0xFF) != 0;
    if (v->type != mv::RegType::Binary)
        mv::wrongType(fullKey, name, "binary data", v->type);
    // An empty binary value has no first byte to test, so it counts as absent.
    return v->bytes.empty() ? fallback : v->bytes.front() != 0;
}

bool DeleteSetting(const std::string &key, const std::string &name)
{
    try {
        // A store error is reported as false instead of being thrown, so callers need no handler
        // for ERegistryError.
        return mv::RegistryStore::instance().deleteValue(mv::programKeyPath(key), name);
    } catch (const mv::ERegistryError &) {
        return false;
    }
}
