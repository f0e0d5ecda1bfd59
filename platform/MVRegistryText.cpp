// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "platform/MVRegistryText.h"

#include <cstdio>

#include <QString>

#include "platform/MVFiles.h"

namespace mv::regtext
{

namespace
{

// Turns registry export text into a list of requested changes, and turns keys and values back into
// such text; it applies nothing to a store itself. For reading, parseRegText splits the text,
// joins continued lines and hands each to a Reader, which remembers the open section from line to
// line, so their order matters. Key paths pass through canonicalKey and value data through
// readData, and accepted changes are collected in text order. For writing, formatRegText emits a
// REGEDIT4 header and lets appendValue choose a spelling the reader understands.
constexpr std::string_view HeaderV4 = "REGEDIT4";
constexpr std::string_view HeaderV5 = "Windows Registry Editor Version 5.00";

struct RootName {
    const char *full;
    const char *shortName;
};
// Both spellings are recognised in either letter case, but only the full one goes into a canonical
// path, so "hkcu\A" and "HKEY_CURRENT_USER\A" give the same text.
constexpr RootName Roots[] = {{"HKEY_CURRENT_USER", "HKCU"},
                              {"HKEY_CLASSES_ROOT", "HKCR"},
                              {"HKEY_LOCAL_MACHINE", "HKLM"},
                              {"HKEY_USERS", "HKU"},
                              {"HKEY_CURRENT_CONFIG", "HKCC"},
                              {"HKEY_DYN_DATA", "HKDD"}};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Returns a view into the caller's characters, which must outlive it.
std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds only A to Z; other bytes must match exactly. That is enough for roots and keywords such as
// "dword:", while names need foldName.
bool asciiSame(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Without the cast, where char is signed, a UTF-8 byte such as 0xC3 would be negative, hence below
// 0x20, and count as a control character. Tabs and line breaks do count.
bool hasControl(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F')
            return true;
    return false;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Physical lines of the text with their 1-based numbers; LF, CR LF and CR all end a line.
std::vector<std::string_view> splitLines(std::string_view text)
{
    // The lines are views into the text, not copies, so the text must stay alive while they are
    // used.
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            // Takes CR LF as one line end; otherwise each pair would add an empty line and the
            // numbers in error messages would be too high.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    // Only a last line without a line end is left here; text that ends in a line break yields no
    // extra empty line.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// Reads a quoted name or string at s[pos] == '"'; \\ and \" are escapes, any other backslash
// stays as it is (hand-written files often hold unescaped paths). False when unterminated.
bool readQuoted(std::string_view s, size_t &pos, std::string &out)
{
    out.clear();
    for (size_t i = pos + 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            // The position moves only on success, to just behind the closing quote, where the
            // caller goes on reading.
            pos = i + 1;
            return true;
        }
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            out += s[++i];
            continue;
        }
        out += c;
    }
    return false;
}

// Nothing but blanks or a ";" comment from pos on.
bool onlyComment(std::string_view s, size_t pos)
{
    // substr throws when its start lies past the end, hence the limit.
    std::string_view rest = trimBlanks(s.substr(std::min(pos, s.size())));
    return rest.empty() || rest.front() == ';';
}

// Cuts at the first ";" without regard to quotes, so it suits only hex and dword data; quoted
// strings go through readQuoted and onlyComment.
std::string_view cutComment(std::string_view s)
{
    size_t semi = s.find(';');
    return trimBlanks(semi == std::string_view::npos ? s : s.substr(0, semi));
}

// Reads comma-separated bytes of one or two digits each: "1,ff" gives 0x01 and 0xFF. No data at
// all is a valid empty value. On failure the output may hold the bytes read so far.
bool readHexBytes(std::string_view data, std::string &bytes)
{
    bytes.clear();
    data = cutComment(data);
    if (data.empty())
        return true;
    size_t start = 0;
    for (;;) {
        size_t comma = data.find(',', start);
        std::string_view token =
            trimBlanks(data.substr(start, comma == std::string_view::npos ? data.npos : comma - start));
        // "01,02," is accepted, since the empty token is the last one and follows a comma; "," and
        // "01,,02" are refused.
        if (token.empty())
            return comma == std::string_view::npos && start > 0; // only a final "," may end the list
        if (token.size() > 2)
            return false;
        int value = 0;
        for (char c : token) {
            int d = hexDigit(c);
            if (d < 0)
                return false;
            value = value * 16 + d;
        }
        bytes += static_cast<char>(value);
        if (comma == std::string_view::npos)
            return true;
        start = comma + 1;
    }
}

// The typed value of the data behind "=": each reader returns why the data is unreadable, or
// an empty text.
std::string readStringData(std::string_view data, RegValue &value)
{
    size_t pos = 0;
    std::string text;
    if (!readQuoted(data, pos, text))
        return "the string has no closing quote";
    if (!onlyComment(data, pos))
        return "unexpected text after the string";
    value = RegValue::ofString(std::move(text));
    return {};
}

// The length limit keeps the number within 32 bits: "1f" gives 31, while the nine digits
// "100000000" would wrap to 0 and are refused. The value is assigned only once all digits have
// passed.
std::string readDwordData(std::string_view digits, RegValue &value)
{
    digits = cutComment(digits);
    uint32_t n = 0;
    bool good = !digits.empty() && digits.size() <= 8;
    for (char c : digits) {
        int d = hexDigit(c);
        good = good && d >= 0;
        n = n * 16 + static_cast<uint32_t>(d < 0 ? 0 : d);
    }
    if (!good)
        return "a dword needs one to eight hexadecimal digits";
    value = RegValue::ofDWord(n);
    return {};
}

// "hex:" is binary; "hex(n):" names the registry type: 1 a string (with its terminating zero,
// UTF-16 in a version 5 file), 4 a little-endian dword; every other type is kept as bytes.
std::string readHexData(std::string_view data, bool unicodeFile, RegValue &value)
{
    size_t colon = data.find(':');
    std::string_view head = colon == std::string_view::npos ? data : data.substr(0, colon);
    int type = -1;
    // More than five characters means at least one digit between the brackets, so "hex()" is
    // refused.
    if (head.size() > 5 && asciiSame(head.substr(0, 4), "hex(") && head.back() == ')') {
        type = 0;
        for (char c : head.substr(4, head.size() - 5)) {
            int d = hexDigit(c);
            // Testing before the multiplication keeps the type within an int: at most 0xFFFFFF *
            // 16 + 15.
            if (d < 0 || type > 0xFFFFFF)
                return "the value type is unreadable";
            type = type * 16 + d;
        }
    } else if (!asciiSame(head, "hex")) {
        return "the value is neither a string nor dword: nor hex:";
    }
    std::string bytes;
    // Without a colon, npos + 1 wraps to 0 and the head itself is read as bytes; it fails as a
    // token longer than two characters.
    if (!readHexBytes(data.substr(colon + 1), bytes))
        return "the hexadecimal bytes are unreadable";
    if (type == 1) {
        // FF FE is the byte order mark of little-endian UTF-16, put in front so that the bytes are
        // decoded as such. In a REGEDIT4 file the bytes are the text as it stands.
        std::string text = unicodeFile ? decodeFileText("\xFF\xFE" + bytes) : bytes;
        // Removes just one zero, the one appendValue adds, so a text that itself ends in a zero
        // survives writing and reading.
        if (!text.empty() && text.back() == '\0')
            text.pop_back();
        value = RegValue::ofString(std::move(text));
    } else if (type == 4 && bytes.size() == 4) {
        uint32_t n = 0;
        // Starts at the last byte, the most significant: 01,02,00,00 gives 0x00000201, which is
        // 513. A type 4 value of another length stays binary.
        for (int i = 3; i >= 0; --i)
            n = n << 8 | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
        value = RegValue::ofDWord(n);
    } else {
        value = RegValue::ofBinary(std::move(bytes));
    }
    return {};
}

// Expects trimmed data, since the form is told from the first characters. Whatever is neither
// quoted nor "dword:" goes to readHexData, which also reports unknown forms and empty data.
std::string readData(std::string_view data, bool unicodeFile, RegValue &value)
{
    if (!data.empty() && data.front() == '"')
        return readStringData(data, value);
    if (data.size() >= 6 && asciiSame(data.substr(0, 6), "dword:"))
        return readDwordData(data.substr(6), value);
    return readHexData(data, unicodeFile, value);
}

// Quotes at most 60 bytes of the line, so a long hex value does not flood the message.
std::string lineError(size_t number, const std::string &why, std::string_view line)
{
    std::string shown(line.substr(0, 60));
    if (line.size() > 60)
        shown += "...";
    return "line " + std::to_string(number) + ": " + why + ": " + shown;
}

// The state of one reading pass.
struct Reader {
    ParsedText result;
    bool unicodeFile = false;
    bool inKey = false;     // a [key] section is open
    bool inDropped = false; // a [-key] section is open: its value lines are ignored
    std::string key;

    // Empty on success, else why the line is malformed.
    std::string readLine(std::string_view line)
    {
        if (line.front() == '[') {
            // The last "]" closes the key, so a key name may itself contain one: "[HKCU\a]b]"
            // names the key a]b.
            size_t close = line.rfind(']');
            if (close == std::string_view::npos)
                return "the key has no closing \"]\"";
            if (!onlyComment(line, close + 1))
                return "unexpected text after the key";
            std::string_view inner = line.substr(1, close - 1);
            bool drop = !inner.empty() && inner.front() == '-';
            std::string path = canonicalKey(drop ? inner.substr(1) : inner, false);
            if (path.empty())
                return "the key does not begin with a known root";
            result.ops.push_back({drop ? RegOp::DropKey : RegOp::AddKey, path, {}, {}});
            inKey = !drop;
            inDropped = drop;
            key = path;
            return {};
        }
        if (line.front() != '"' && line.front() != '@')
            return "not a key, a value or a comment";
        // Must come before the inKey test: a [-key] section leaves inKey false, and its value
        // lines would otherwise be reported as standing before the first key.
        if (inDropped)
            return {};
        if (!inKey)
            return "a value before the first key";
        std::string name; // "@" is the default value, which has no name
        size_t pos = 1;
        if (line.front() == '"') {
            pos = 0;
            if (!readQuoted(line, pos, name))
                return "the value name has no closing quote";
        }
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos >= line.size() || line[pos] != '=')
            return "\"=\" is missing";
        std::string_view data = trimBlanks(line.substr(pos + 1));
        // A bare - deletes the value; the string "-" begins with a quote and so is not mistaken
        // for it.
        if (!data.empty() && data.front() == '-' && onlyComment(data, 1)) {
            result.ops.push_back({RegOp::DropValue, key, std::move(name), {}});
            return {};
        }
        RegValue value;
        if (std::string why = readData(data, unicodeFile, value); !why.empty())
            return why;
        result.ops.push_back({RegOp::SetValue, key, std::move(name), std::move(value)});
        return {};
    }
};

// Doubles what readQuoted undoes. Control characters pass through unchanged, so callers must keep
// them out: a line break would split the line.
void appendQuoted(std::string &out, const std::string &s)
{
    out += '"';
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

// Bytes as "hex:"-style data, wrapped the way the registry editor wraps long values.
void appendHexBytes(std::string &out, std::string line, std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        char piece[4];
        std::snprintf(piece, sizeof piece, "%02x", static_cast<unsigned char>(bytes[i]));
        std::string s = piece;
        if (i + 1 < bytes.size())
            s += ',';
        // The limit leaves room for the "\", so wrapped lines stay within 78 characters unless the
        // name is long: two blanks and 25 bytes of three characters make 77. The first byte stays
        // beside the name whatever its length. Breaks fall after a comma, so joining the trimmed
        // lines restores the list.
        if (i > 0 && line.size() + s.size() > 77) {
            out += line + "\\\r\n";
            line = "  ";
        }
        line += s;
    }
    out += line;
}

// An empty name is written as @. Other names are quoted with no hex form to fall back on, so they
// must satisfy storableName.
void appendValue(std::string &out, const std::string &name, const RegValue &v)
{
    std::string line;
    if (name.empty())
        line = "@";
    else
        appendQuoted(line, name);
    line += '=';
    switch (v.type) {
    case RegType::String:
        // Line breaks and other control characters, or bytes that are no UTF-8, cannot stand
        // inside a quoted string: such text is kept as the bytes of a string value.
        if (hasControl(v.text) || !storableName(v.text)) {
            // The added zero is the terminator that readHexData removes again.
            appendHexBytes(out, line + "hex(1):", v.text + '\0');
        } else {
            appendQuoted(line, v.text);
            out += line;
        }
        break;
    case RegType::DWord: {
        char digits[16];
        std::snprintf(digits, sizeof digits, "dword:%08x", static_cast<unsigned>(v.number));
        out += line + digits;
        break;
    }
    case RegType::Binary:
        appendHexBytes(out, line + "hex:", v.bytes);
        break;
    }
    out += "\r\n";
}

} // namespace

// The result holds views of nothing in the text, so the text may go away afterwards. Errors do not
// undo the operations already collected; a caller that wants all or nothing must look at the
// errors first.
ParsedText parseRegText(std::string_view text, bool stopAtError)
{
    Reader reader;
    std::vector<std::string_view> lines = splitLines(text);
    size_t i = 0;
    while (i < lines.size() && trimBlanks(lines[i]).empty())
        ++i;
    std::string_view header = i < lines.size() ? trimBlanks(lines[i]) : std::string_view();
    if (header == HeaderV4 || header == HeaderV5) {
        reader.unicodeFile = header == HeaderV5;
        ++i;
    } else {
        // The index stays on this line, so when reading goes on it is also read as ordinary
        // content: a file that starts with "[HKCU\A]" gets this error and still yields the key.
        // Strings in hex(1) form are then taken as in REGEDIT4.
        reader.result.errors.push_back(lineError(i + 1, "not registry text (\"REGEDIT4\" expected)", header));
        if (stopAtError)
            return reader.result;
    }
    for (; i < lines.size(); ++i) {
        size_t number = i + 1;
        std::string_view first = trimBlanks(lines[i]);
        if (first.empty() || first.front() == ';')
            continue;
        // A copy is needed because joining changes the line. Comment lines were skipped above, so
        // a comment ending in "\" does not swallow the next line.
        std::string line(first);
        // A line ending in "\" goes on in the next one (long hex values are wrapped so).
        while (!line.empty() && line.back() == '\\' && i + 1 < lines.size()) {
            line.pop_back();
            line += trimBlanks(lines[++i]);
        }
        std::string why = reader.readLine(line);
        if (!why.empty()) {
            reader.result.errors.push_back(lineError(number, why, line));
            if (stopAtError)
                break;
        }
    }
    return reader.result;
}

// Empty parts are dropped and later parts keep their letter case: "hkcu\\Software\" becomes
// "HKEY_CURRENT_USER\Software".
std::string canonicalKey(std::string_view path, bool defaultRoot)
{
    path = trimBlanks(path);
    if (hasControl(path) || !storableName(path))
        return {};
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('\\', start);
        size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (parts.empty())
        return {};
    std::string out;
    for (const RootName &root : Roots) {
        if (asciiSame(parts.front(), root.full) || asciiSame(parts.front(), root.shortName)) {
            out = root.full;
            break;
        }
    }
    size_t from = 1;
    if (out.empty()) {
        if (!defaultRoot)
            return {};
        out = HKCU;
        // The first part was no root, so it belongs to the path: "Software\X" becomes
        // "HKEY_CURRENT_USER\Software\X".
        from = 0;
    }
    for (size_t k = from; k < parts.size(); ++k) {
        out += '\\';
        out += parts[k];
    }
    return out;
}

// Relies on the canonical form, where a path without "\" is a root alone. The empty result of a
// refused path also answers true, so it has to be ruled out first.
bool isRootKey(std::string_view canonical)
{
    return canonical.find('\\') == std::string_view::npos;
}

// For comparing only, not for display or storage. Plain ASCII names avoid the conversion to
// QString and back.
std::string foldName(std::string_view name)
{
    std::string out(name);
    bool ascii = true;
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (static_cast<unsigned char>(c) >= 0x80)
            ascii = false;
    }
    if (ascii)
        return out;
    // Folds the original name as a whole, since case folding beyond ASCII works on characters, not
    // bytes; the result can differ in length from the name.
    QByteArray folded = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded().toUtf8();
    return std::string(folded.constData(), static_cast<size_t>(folded.size()));
}

// An empty name passes, as the default value needs. Names with a byte above 0x7F must also come
// back unchanged from decodeFileText; plain ASCII skips that step.
bool storableName(std::string_view name)
{
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return !hasControl(name) && decodeFileText(name) == name;
    }
    return !hasControl(name);
}

// The pointers in the keys must be valid during the call, and paths are written as given, so they
// should be canonical already. Keys and values keep the caller's order.
std::string formatRegText(const std::vector<KeyText> &keys)
{
    std::string out = "REGEDIT4\r\n";
    for (const KeyText &key : keys) {
        // Written even for a key without values, which would otherwise be lost on the next
        // reading.
        out += "\r\n[" + *key.path + "]\r\n";
        for (const auto &[name, value] : key.values)
            appendValue(out, *name, *value);
    }
    out += "\r\n";
    return out;
}

} // namespace mv::regtext
