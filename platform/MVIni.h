// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/MVResult.h"

// An INI file (task and profile files) with the rules of the Windows profile-string functions
// that those files were written with: section and key names compared ignoring case, values
// read verbatim (no quote stripping, only the blanks around "=" dropped), sections and keys
// kept in file order, and a write of one section leaving every other line of the file as it
// was. The file is loaded when the object is made (a missing file is empty) and written back
// as a whole, atomically, by save(). Text that is not valid UTF-8 is read as Windows-1252.
namespace mv
{

class IniFile
{
public:
    explicit IniFile(std::string path);

    const std::string &path() const { return m_path; }
    bool existed() const { return m_existed; }

    bool sectionExists(const std::string &section) const;
    bool valueExists(const std::string &section, const std::string &key) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(const std::string &section) const;

    std::string readString(const std::string &section, const std::string &key, const std::string &fallback) const;
    // Decimal (or "0x" hexadecimal) number; the fallback when missing or unreadable.
    int64_t readInteger(const std::string &section, const std::string &key, int64_t fallback) const;
    bool readBool(const std::string &section, const std::string &key, bool fallback) const; // non-zero = true

    void writeString(const std::string &section, const std::string &key, const std::string &value);
    void writeInteger(const std::string &section, const std::string &key, int64_t value);
    void writeBool(const std::string &section, const std::string &key, bool value); // "1" / "0"
    void deleteKey(const std::string &section, const std::string &key);
    void eraseSection(const std::string &section);

    // Creates the file's folder when missing and replaces the file atomically. A file that
    // would come out as it was read is left alone: nothing is written, nothing synced.
    Status save() const;

private:
    struct Line {
        std::string text;    // the line as read (kept for comments and blank lines)
        std::string section; // for section headers: the name
        std::string key;     // for key lines: the name
        std::string value;   // for key lines: the value
        enum Kind { Other, Section, Key } kind = Other;
    };
    int findSection(const std::string &section) const;
    int findKey(int sectionLine, const std::string &key) const;
    int sectionEnd(int sectionLine) const;

    std::string m_path;
    bool m_existed = false;
    std::string m_read; // the bytes as read
    std::vector<Line> m_lines;
};

} // namespace mv
