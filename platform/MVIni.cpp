// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "platform/MVIni.h"

#include <limits>

#include "platform/MVFiles.h"
#include "platform/MVText.h"

namespace mv
{

namespace
{

// The result is a view into the caller's text, so it lives no longer than that text; a caller
// trimming a temporary has to copy the result within the same statement, as writeString does. Only
// spaces and tabs count as blanks.
std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A line break inside a name or value would end the line early and let the rest of the text
// pose as further keys or sections (a page title is outside input): it becomes a blank.
std::string oneLine(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return out;
}

// Reads the whole text as one number, so "12 px" fails instead of giving 12. An optional sign
// comes before the optional "0x" or "$" prefix: "-0x10" gives -16 and "$1F" gives 31. On failure
// out is left untouched.
bool parseNumber(std::string_view s, int64_t &out)
{
    s = trimBlanks(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // The size test asks for at least one character behind the prefix. A bare "0x" therefore stays
    // in base 10 and fails at the "x".
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 1 && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    if (s.empty())
        return false;
    // The negative range reaches one further than the positive one, so the limit depends on the
    // sign: 9223372036854775808 is accepted only behind a minus.
    uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1 : std::numeric_limits<int64_t>::max();
    uint64_t n = 0;
    for (char c : s) {
        // A character that is no digit gets 99, above either base, so the one test against base
        // rejects it together with the letters a to f in a decimal number.
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : 99;
        if (d >= base || n > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
            return false;
        n = n * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    // Subtracting from zero while still unsigned avoids negating a signed value, which would
    // overflow for the smallest int64_t.
    out = negative ? static_cast<int64_t>(0 - n) : static_cast<int64_t>(n);
    return true;
}

} // namespace

// Splits the decoded text into one Line per line of the file. Lines that are neither header nor
// key keep the kind Other with their text, which is how comments, blank lines and malformed lines
// survive a save.
IniFile::IniFile(std::string path)
    : m_path(std::move(path))
{
    Result<std::string> bytes = readWholeFile(m_path);
    if (!bytes)
        return; // a missing (or unreadable) file reads as an empty one
    m_existed = true;
    m_read = bytes.value();
    std::string text = decodeFileText(m_read);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        Line line;
        line.text = text.substr(start, end - start);
        // This view points into line.text, so the names and values are copied out of it before the
        // line is moved into m_lines.
        std::string_view t = trimBlanks(line.text);
        if (!t.empty() && t.front() == '[') {
            // Text behind the "]" is ignored for the name, and a header without one takes the rest
            // of the line: "[Task] x" and "[Task" both name "Task".
            size_t close = t.find(']');
            line.kind = Line::Section;
            line.section = trimBlanks(t.substr(1, close == std::string_view::npos ? t.npos : close - 1));
        } else if (size_t eq = t.find('='); !t.empty() && t.front() != ';' && eq != std::string_view::npos) {
            // The first "=" divides the line, so "a=b=c" has the key "a" and the value "b=c". With
            // nothing before the "=" the line stays Other.
            std::string_view key = trimBlanks(t.substr(0, eq));
            if (!key.empty()) {
                line.kind = Line::Key;
                line.key = key;
                line.value = trimBlanks(t.substr(eq + 1)); // quotes stay: values are read verbatim
            }
        }
        m_lines.push_back(std::move(line));
        // CR LF counts as one break; taken as two, it would add an empty line after every line
        // read.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

// Returns an index into m_lines, which holds only until lines are inserted or erased before it.
// When a name occurs twice the first section is found, so keys under a later one are not seen by
// the reads.
int IniFile::findSection(const std::string &section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Line::Section && sameText(m_lines[i].section, section))
            return static_cast<int>(i);
    return -1;
}

// The index one past the section's last line: the next header, or the number of lines for the last
// section.
int IniFile::sectionEnd(int sectionLine) const
{
    size_t i = static_cast<size_t>(sectionLine) + 1;
    while (i < m_lines.size() && m_lines[i].kind != Line::Section)
        ++i;
    return static_cast<int>(i);
}

// Accepts the -1 of a failed findSection, so callers can chain the two without a check between
// them. Keys above the first header belong to no section and are never found.
int IniFile::findKey(int sectionLine, const std::string &key) const
{
    if (sectionLine < 0)
        return -1;
    int end = sectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i) {
        const Line &line = m_lines[static_cast<size_t>(i)];
        if (line.kind == Line::Key && sameText(line.key, key))
            return i; // the first of duplicate keys is the one that counts
    }
    return -1;
}

bool IniFile::sectionExists(const std::string &section) const
{
    return findSection(section) >= 0;
}

bool IniFile::valueExists(const std::string &section, const std::string &key) const
{
    return findKey(findSection(section), key) >= 0;
}

std::vector<std::string> IniFile::sections() const
{
    std::vector<std::string> out;
    for (const Line &line : m_lines) {
        if (line.kind != Line::Section)
            continue;
        bool seen = false;
        for (const std::string &s : out)
            seen = seen || sameText(s, line.section);
        if (!seen)
            out.push_back(line.section);
    }
    return out;
}

std::vector<std::string> IniFile::keys(const std::string &section) const
{
    std::vector<std::string> out;
    int s = findSection(section);
    if (s < 0)
        return out;
    int end = sectionEnd(s);
    for (int i = s + 1; i < end; ++i) {
        const Line &line = m_lines[static_cast<size_t>(i)];
        // Only the first of several equal keys passes this test, so the list names exactly the
        // lines that readString would use.
        if (line.kind == Line::Key && findKey(s, line.key) == i)
            out.push_back(line.key);
    }
    return out;
}

std::string IniFile::readString(const std::string &section, const std::string &key, const std::string &fallback) const
{
    int k = findKey(findSection(section), key);
    return k < 0 ? fallback : m_lines[static_cast<size_t>(k)].value;
}

int64_t IniFile::readInteger(const std::string &section, const std::string &key, int64_t fallback) const
{
    int k = findKey(findSection(section), key);
    int64_t n = 0;
    return k >= 0 && parseNumber(m_lines[static_cast<size_t>(k)].value, n) ? n : fallback;
}

bool IniFile::readBool(const std::string &section, const std::string &key, bool fallback) const
{
    // Text that is no number, such as "yes", gives the fallback, which passes through readInteger
    // as 1 or 0.
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(const std::string &section, const std::string &key, const std::string &value)
{
    std::string name = std::string(trimBlanks(oneLine(key)));
    std::string sectionName = std::string(trimBlanks(oneLine(section)));
    if (name.empty())
        return;
    Line line;
    line.kind = Line::Key;
    line.key = name;
    // Trimmed as the constructor trims, so that reading the value back now gives the same as after
    // a save and reload.
    line.value = std::string(trimBlanks(oneLine(value)));
    line.text = name + "=" + line.value;
    int s = findSection(sectionName);
    if (s < 0) {
        // A new section goes at the end, set off from the one before by a blank line.
        if (!m_lines.empty() && !trimBlanks(m_lines.back().text).empty())
            m_lines.push_back(Line{});
        Line header;
        header.kind = Line::Section;
        header.section = sectionName;
        header.text = "[" + sectionName + "]";
        m_lines.push_back(std::move(header));
        m_lines.push_back(std::move(line));
        return;
    }
    if (int k = findKey(s, name); k >= 0) {
        Line &old = m_lines[static_cast<size_t>(k)];
        old.value = line.value;
        old.text = old.key + "=" + old.value; // the key keeps its spelling in the file
        return;
    }
    // A new key goes behind the section's last key, before any blank lines that end it.
    int end = sectionEnd(s);
    // Starting right below the header covers a section without keys. With the header at 4, keys at
    // 5 and 6 and a blank line at 7, the new key goes in at 7 and the blank line moves to 8.
    int at = s + 1;
    for (int i = s + 1; i < end; ++i)
        if (m_lines[static_cast<size_t>(i)].kind == Line::Key)
            at = i + 1;
    m_lines.insert(m_lines.begin() + at, std::move(line));
}

void IniFile::writeInteger(const std::string &section, const std::string &key, int64_t value)
{
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(const std::string &section, const std::string &key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

void IniFile::deleteKey(const std::string &section, const std::string &key)
{
    // The header's index stays right throughout the loop, since only lines behind it are erased.
    int s = findSection(section);
    // Duplicates go too: otherwise the next one would show through as the key's value.
    for (int k = findKey(s, key); k >= 0; k = findKey(s, key))
        m_lines.erase(m_lines.begin() + k);
}

void IniFile::eraseSection(const std::string &section)
{
    // Sections of the same name go one by one, each with its comments and blank lines, and the
    // search is repeated because erasing shifts the indexes.
    for (int s = findSection(section); s >= 0; s = findSection(section))
        m_lines.erase(m_lines.begin() + s, m_lines.begin() + sectionEnd(s));
}

Status IniFile::save() const
{
    std::string folder = extractFilePath(m_path);
    if (!folder.empty() && !forceDirectories(folder))
        return Status::fail("Cannot create the folder " + folder);
    std::string text;
    for (const Line &line : m_lines) {
        text += line.text;
        text += "\r\n";
    }
    // The comparison is with the raw bytes, so a file with bare LF breaks or no final break is
    // rewritten with CR LF even when no value changed. Without m_existed, an empty result for a
    // missing file would equal the empty m_read and the file would not be created.
    if (m_existed && text == m_read)
        return {};
    return writeFileAtomic(m_path, text);
}

} // namespace mv
