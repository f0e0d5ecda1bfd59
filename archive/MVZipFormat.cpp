// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "archive/MVZipFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <unordered_map>

#include "archive/MVZipBytes.h"
#include "platform/MVText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace mv::zip
{

namespace
{

// Parses the structure of a ZIP archive and unpacks single entries with zlib. Control runs from
// the end of the file backwards: the end record gives the place of the central directory, whose
// records become Entry values, and each of these leads to a local header and its data. Positions
// and lengths found in the archive are checked against real sizes before use, mostly by
// subtraction so that sums cannot wrap. EntryReader needs a successful open() before read(), and
// read() has to be repeated until it returns 0 or -1, because size and CRC are settled only at the
// end. The remaining helpers handle extra fields, DOS times and text.
constexpr size_t CentralRecordSize = 46;
constexpr size_t LocalRecordSize = 30;
constexpr size_t EndRecordSize = 22;
constexpr size_t ReadChunk = 256 * 1024;

// Reads the Zip64 values that stand in for the 32-bit fields holding 0xFFFFFFFF, in the
// order the format gives them.
bool applyZip64(const std::string &extra, uint64_t *size, uint64_t *packed, uint64_t *offset)
{
    // An absent block comes back empty, so a field holding the marker then fails the length test
    // below instead of keeping the marker as its value.
    const std::string block = extraBlock(extra, Zip64ExtraId);
    size_t at = 0;
    for (uint64_t *field : {size, packed, offset}) {
        // Only marked fields have a value in the block. With size and offset marked but packed =
        // 1000, bytes 0-7 go to size and bytes 8-15 to offset. A null pointer means the record has
        // no such field.
        if (!field || *field != Max32)
            continue;
        if (at + 8 > block.size())
            return false;
        *field = get64(reinterpret_cast<const unsigned char *>(block.data()) + at);
        at += 8;
    }
    return true;
}

// The end-of-central-directory record: the last signature whose comment fits in the file.
int64_t findEndRecord(const std::vector<unsigned char> &tail)
{
    // Without this test the unsigned subtraction below would wrap for a tail shorter than one
    // record.
    if (tail.size() < EndRecordSize)
        return -1;
    // Going backwards finds the record nearest the end first. The comment length at p + 20 must
    // fit in the tail, which rules out most chance signatures; bytes behind the comment are
    // tolerated.
    for (int64_t i = int64_t(tail.size() - EndRecordSize); i >= 0; --i) {
        const unsigned char *p = tail.data() + i;
        if (get32(p) == EndSignature && uint64_t(i) + EndRecordSize + get16(p + 20) <= tail.size())
            return i;
    }
    return -1;
}

// The values of the end records: entry count, directory size and place.
struct EndValues {
    // offset is the directory's start as the archive records it; it is smaller than the real
    // position when bytes were put in front of the archive.
    uint64_t count = 0, size = 0, offset = 0;
    uint32_t disk = 0, centralDisk = 0;
    uint64_t endOfCentral = 0; // where the central directory must end
    // Set once the Zip64 record has replaced the values; the entry count is then held to stricter
    // checks.
    bool zip64 = false;
};

Fault readEnd(const ReadFile &file, EndValues &end, std::string &comment)
{
    const uint64_t fileSize = file.size();
    // The comment length has 16 bits, so the record starts at most 22 + 65535 = 65557 bytes before
    // the end.
    const uint64_t tailSize = std::min<uint64_t>(fileSize, EndRecordSize + 65535);
    std::vector<unsigned char> tail(tailSize);
    if (!file.readAt(fileSize - tailSize, tail.data(), tailSize))
        return Fault::Access;
    const int64_t at = findEndRecord(tail);
    // A file that begins like an archive but has no end record was probably cut short, so it
    // counts as damaged rather than as something else.
    if (at < 0)
        return startsWithLocalHeader(file) ? Fault::Damaged : Fault::NotZip;
    const unsigned char *e = tail.data() + at;
    const uint64_t endPos = fileSize - tailSize + uint64_t(at);
    end.disk = get16(e + 4);
    end.centralDisk = get16(e + 6);
    end.count = get16(e + 10);
    end.size = get32(e + 12);
    end.offset = get32(e + 16);
    end.endOfCentral = endPos;
    comment.assign(reinterpret_cast<const char *>(e + 22), get16(e + 20));
    // One field at its maximum is enough to look for Zip64 records, as each can overflow
    // separately.
    if (end.count != 0xFFFF && end.size != Max32 && end.offset != Max32)
        return Fault::None;
    unsigned char locator[20];
    // The locator sits directly in front of the end record. The length test comes first because
    // endPos - 20 would otherwise wrap.
    if (endPos < sizeof locator || !file.readAt(endPos - sizeof locator, locator, sizeof locator)
        || get32(locator) != Zip64LocatorSignature)
        return Fault::None; // 0xFFFF entries without Zip64 records: take the values as they are
    const uint64_t recordPos = get64(locator + 8);
    unsigned char record[56];
    // The 56 bytes must fit between recordPos and the locator. The first comparison keeps the
    // subtraction in the second from wrapping.
    if (recordPos > endPos - sizeof locator || endPos - sizeof locator - recordPos < sizeof record
        || !file.readAt(recordPos, record, sizeof record) || get32(record) != Zip64EndSignature)
        return Fault::Damaged;
    end.disk = get32(record + 16);
    end.centralDisk = get32(record + 20);
    end.count = get64(record + 32);
    end.size = get64(record + 40);
    end.offset = get64(record + 48);
    // The Zip64 record and its locator lie between the directory and the classic end record, so
    // the directory has to end here instead of at endPos.
    end.endOfCentral = recordPos;
    end.zip64 = true;
    return Fault::None;
}

// One central directory record at pos; false when it does not fit or is not one.
bool parseCentral(const std::vector<unsigned char> &cd, size_t &pos, uint64_t base, uint64_t limit, Entry &e)
{
    // pos must not exceed cd.size(), or the subtraction wraps; the loop in readDirectory
    // guarantees that.
    if (cd.size() - pos < CentralRecordSize || get32(&cd[pos]) != CentralSignature)
        return false;
    const unsigned char *r = &cd[pos];
    const size_t nameLen = get16(r + 28), extraLen = get16(r + 30), commentLen = get16(r + 32);
    if (cd.size() - pos - CentralRecordSize < nameLen + extraLen + commentLen)
        return false;
    e.versionMadeBy = get16(r + 4);
    e.versionNeeded = get16(r + 6);
    e.flag = get16(r + 8);
    e.method = get16(r + 10);
    e.dosTime = get32(r + 12);
    e.crc = get32(r + 16);
    e.packed = get32(r + 20);
    e.size = get32(r + 24);
    e.internalAttr = get16(r + 36);
    e.externalAttr = get32(r + 38);
    uint64_t offset = get32(r + 42);
    const char *text = reinterpret_cast<const char *>(r + CentralRecordSize);
    e.rawName.assign(text, nameLen);
    const std::string extra(text + nameLen, extraLen);
    e.rawComment.assign(text + nameLen + extraLen, commentLen);
    // Has to run before offset is checked, since the 32-bit field may hold just the marker.
    if (!applyZip64(extra, &e.size, &e.packed, &offset))
        return false;
    // The Zip64 values now live in the 64-bit fields, so a kept block would be a second copy that
    // could go stale. Other blocks are preserved.
    e.centralExtra = withoutExtraBlock(extra, Zip64ExtraId);
    // Ensures that base + offset leaves room for a local header before the directory. With base =
    // 100 and limit = 1000, offset 870 passes (exactly 30 bytes remain) and 871 fails.
    if (offset > limit || limit - offset < base || limit - offset - base < LocalRecordSize)
        return false;
    e.localOffset = base + offset;
    e.name = decodeName(e.rawName, e.flag);
    e.comment = decodeText(e.rawComment);
    pos += CentralRecordSize + nameLen + extraLen + commentLen;
    // A record without a name makes readDirectory report the whole archive as damaged.
    return !e.name.empty();
}

} // namespace

bool Entry::symlink() const
{
    // The high byte names the system that wrote the entry. Only for Unix (3) do the upper 16 bits
    // of externalAttr hold a file mode: 0xA1FF0000 gives 0xA1FF, whose type bits mark a link.
    const unsigned system = versionMadeBy >> 8;
    return system == 3 && ((externalAttr >> 16) & S_IFMT) == S_IFLNK;
}

int Entry::ratio() const
{
    // Guards the division, and gives 0 instead of a negative figure for data that grew. Otherwise
    // the result is the share saved: size 1000 and packed 250 give 75.
    if (size == 0 || packed >= size)
        return 0;
    return int(100 - packed * 100 / size);
}

ReadFile::ReadFile(const std::string &path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_errno = errno;
        return;
    }
    struct stat st {
    };
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_errno = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(m_fd);
        // Keeps the destructor from closing the descriptor a second time, and makes readAt refuse.
        m_fd = -1;
        return;
    }
    // The size is taken once, at opening; all later range checks rely on it.
    m_size = uint64_t(st.st_size);
}

ReadFile::~ReadFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Delivers all n bytes or false, never a partial count. pread leaves the file position alone, so
// reads at different places can be mixed freely.
bool ReadFile::readAt(uint64_t pos, void *buf, size_t n) const
{
    if (m_fd < 0 || pos > m_size || m_size - pos < n)
        return false;
    auto *out = static_cast<char *>(buf);
    while (n > 0) {
        const ssize_t got = ::pread(m_fd, out, n, off_t(pos));
        if (got < 0 && errno == EINTR)
            continue;
        // 0 means the file became shorter after it was opened; without this the loop would not
        // end.
        if (got <= 0)
            return false;
        out += got;
        pos += uint64_t(got);
        n -= size_t(got);
    }
    return true;
}

bool startsWithLocalHeader(const ReadFile &file)
{
    unsigned char sig[4];
    return file.readAt(0, sig, sizeof sig) && get32(sig) == LocalSignature;
}

namespace
{

// The end record of a one-disk archive whose central directory fits before it; its start.
Fault readSoundEnd(const ReadFile &file, EndValues &end, std::string &comment, uint64_t &cdStart)
{
    if (const Fault f = readEnd(file, end, comment); f != Fault::None)
        return f;
    if (end.disk != 0 || end.centralDisk != 0)
        return Fault::MultiDisk;
    if (end.size > end.endOfCentral)
        return Fault::Damaged;
    // The start is counted back from the end, not taken from the recorded offset. With the end at
    // 1500, size 300 and recorded offset 1000, it is 1200, and 200 bytes stand in front of the
    // archive.
    cdStart = end.endOfCentral - end.size;
    // A larger offset would make that difference negative. The count is tested only for Zip64,
    // where it is exact; a classic count may be cut to 16 bits.
    if (end.offset > cdStart || (end.zip64 && end.count > end.size / CentralRecordSize))
        return Fault::Damaged;
    return Fault::None;
}

// Whether an end record's count is that of FOUND entries. Writers without Zip64 end records
// give more than 65,535 entries as 0xFFFF, or as the count's last 16 bits.
bool countIs(const EndValues &end, uint64_t found)
{
    // With 70000 entries, a classic record may say 70000, which cannot fit, so 65535 or 70000 %
    // 65536 = 4464 is accepted.
    return found == end.count || (!end.zip64 && (end.count == 0xFFFF ? found >= 0xFFFF : found % 65536 == end.count));
}

} // namespace

// Finds the directory again for a caller that already knows the number of entries, without parsing
// the records. centralOffset is written only on success. Unlike in readDirectory, an empty file is
// NotZip here.
Fault readDirectoryPlace(const ReadFile &file, uint64_t entries, uint64_t &centralOffset)
{
    if (!file.ok())
        return file.error() == ENOENT ? Fault::Missing : Fault::Access;
    EndValues end;
    std::string comment;
    uint64_t cdStart = 0;
    if (const Fault f = readSoundEnd(file, end, comment, cdStart); f != Fault::None)
        return f;
    if (!countIs(end, entries))
        return Fault::Damaged;
    centralOffset = cdStart;
    return Fault::None;
}

Fault readDirectory(const ReadFile &file, Directory &out)
{
    // Clears earlier results. After a fault, out can still hold a comment or some entries, so it
    // is usable only with Fault::None.
    out = Directory();
    if (!file.ok())
        return file.error() == ENOENT ? Fault::Missing : Fault::Access;
    if (file.size() == 0)
        return Fault::None; // an empty file is an archive without entries
    try {
        EndValues end;
        uint64_t cdStart = 0;
        if (const Fault f = readSoundEnd(file, end, out.comment, cdStart); f != Fault::None)
            return f;
        // Bytes in front of the archive (a self-extractor) shift every offset it records.
        const uint64_t base = cdStart - end.offset;
        // readSoundEnd has shown that size fits in the file, so a forged size cannot ask for more
        // memory than the file is long.
        std::vector<unsigned char> cd(size_t(end.size));
        if (!file.readAt(cdStart, cd.data(), cd.size()))
            return Fault::Damaged;
        // The records fill the directory.
        out.entries.reserve(size_t(std::min(end.count, end.size / CentralRecordSize)));
        size_t pos = 0;
        // Signatures drive the loop, not the declared count, so that countIs can compare the two
        // afterwards.
        while (pos + 4 <= cd.size() && get32(&cd[pos]) == CentralSignature) {
            Entry e;
            if (!parseCentral(cd, pos, base, cdStart, e))
                return Fault::Damaged;
            out.entries.push_back(std::move(e));
        }
        // Behind the records only a digital signature record may follow.
        if (!countIs(end, out.entries.size()) || (pos + 4 <= cd.size() && get32(&cd[pos]) != 0x05054b50))
            return Fault::Damaged;
        out.centralOffset = cdStart;
        markSuperseded(out.entries);
    } catch (const std::bad_alloc &) {
        out = Directory();
        return Fault::NoMemory;
    }
    return Fault::None;
}

bool readLocalHeader(const ReadFile &file, uint64_t offset, LocalHeader &out)
{
    unsigned char h[LocalRecordSize];
    if (!file.readAt(offset, h, sizeof h) || get32(h) != LocalSignature)
        return false;
    out.versionNeeded = get16(h + 4);
    out.flag = get16(h + 6);
    out.method = get16(h + 8);
    out.dosTime = get32(h + 10);
    out.crc = get32(h + 14);
    out.packed = get32(h + 18);
    out.size = get32(h + 22);
    const size_t nameLen = get16(h + 26), extraLen = get16(h + 28);
    out.name.resize(nameLen);
    out.extra.resize(extraLen);
    if (!file.readAt(offset + sizeof h, out.name.data(), nameLen)
        || !file.readAt(offset + sizeof h + nameLen, out.extra.data(), extraLen))
        return false;
    // A local header has no offset field, hence the null pointer.
    if (!applyZip64(out.extra, &out.size, &out.packed, nullptr))
        return false;
    // May lie at the very end of the file; EntryReader::open checks that the packed data follows.
    out.dataOffset = offset + sizeof h + nameLen + extraLen;
    return true;
}

// Each block is a 2-byte id, a 2-byte length and its payload, so one with 8 bytes of payload takes
// 12. Every block with this id is left out; the others keep their order.
std::string withoutExtraBlock(const std::string &extra, uint16_t id)
{
    std::string kept;
    size_t at = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(extra.data());
    while (at + 4 <= extra.size()) {
        const size_t len = get16(p + at + 2);
        if (at + 4 + len > extra.size())
            break; // a truncated block is dropped
        if (get16(p + at) != id)
            kept.append(extra, at, 4 + len);
        at += 4 + len;
    }
    return kept;
}

// Returns the payload of the first match. An empty result means either no such block or one
// without payload.
std::string extraBlock(const std::string &extra, uint16_t id)
{
    size_t at = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(extra.data());
    while (at + 4 <= extra.size()) {
        const size_t len = get16(p + at + 2);
        if (at + 4 + len > extra.size())
            break;
        if (get16(p + at) == id)
            return extra.substr(at + 4, len);
        at += 4 + len;
    }
    return {};
}

std::string commentExtra(const std::string &comment)
{
    if (comment.empty())
        return {};
    std::string block;
    put16(block, CommentExtraId);
    put16(block, uint16_t(comment.size()));
    return block + comment;
}

// The zlib stream of a deflated entry.
struct EntryReader::Inflater {
    // zlib's internal state points back to this structure, so it must not move after inflateInit2;
    // m_inflate keeps it on the heap.
    z_stream z{};
    // True only after inflateInit2 succeeded, so inflateEnd never sees an uninitialised stream.
    bool ready = false;
    ~Inflater()
    {
        if (ready)
            inflateEnd(&z);
    }
};

EntryReader::EntryReader(const ReadFile &file, const Entry &entry, bool raw)
    : m_file(file)
    , m_entry(entry)
    , m_raw(raw)
{
}

// Defined here because destroying m_inflate needs the complete Inflater type.
EntryReader::~EntryReader() = default;

// The problem sticks: every later read() returns -1.
long EntryReader::fail(Problem p)
{
    m_problem = p;
    return -1;
}

bool EntryReader::open()
{
    LocalHeader h;
    if (!readLocalHeader(m_file, m_entry.localOffset, h) || h.dataOffset > m_file.size()
        || m_file.size() - h.dataOffset < m_entry.packed)
        return fail(Problem::Damaged), false;
    // Only the data position comes from the local header. Sizes and CRC are the central record's,
    // as streaming writers may leave them zero in the local one.
    m_pos = h.dataOffset;
    m_left = m_entry.packed;
    // Raw reading passes the packed bytes on unchanged, so encryption and unknown methods do not
    // matter.
    if (m_raw)
        return true;
    if (m_entry.flag & FlagEncrypted)
        return fail(Problem::Unsupported), false;
    if (m_entry.method == 0) {
        if (m_entry.packed != m_entry.size)
            return fail(Problem::Damaged), false;
        return true;
    }
    if (m_entry.method != Z_DEFLATED)
        return fail(Problem::Unsupported), false;
    m_inflate = std::make_unique<Inflater>();
    // Negative window bits select a bare deflate stream; ZIP entries carry no zlib header or
    // trailer.
    if (inflateInit2(&m_inflate->z, -MAX_WBITS) != Z_OK)
        return fail(Problem::Damaged), false;
    m_inflate->ready = true;
    // A small entry (a page) needs no more room than its data.
    m_in.resize(size_t(std::min<uint64_t>(ReadChunk, std::max<uint64_t>(m_left, 1))));
    return true;
}

long EntryReader::read(char *buf, size_t n)
{
    if (m_problem != Problem::None)
        return -1;
    if (m_done || n == 0)
        return 0;
    if (m_raw || m_entry.method == 0) {
        const size_t take = size_t(std::min<uint64_t>(n, m_left));
        if (take > 0 && !m_file.readAt(m_pos, buf, take))
            return fail(Problem::Damaged);
        m_pos += take;
        m_left -= take;
        m_out += take;
        // The recorded CRC covers the unpacked data, so it cannot be compared with raw bytes.
        if (!m_raw)
            m_crc = uint32_t(crc32(m_crc, reinterpret_cast<const Bytef *>(buf), uInt(take)));
        // The check falls in the call that takes the last bytes, which returns -1 on a mismatch
        // although buf was filled. An empty entry gets here on its first call.
        if (m_left == 0) {
            m_done = true;
            if (!m_raw && m_crc != m_entry.crc)
                return fail(Problem::Damaged);
        }
        return long(take);
    }
    z_stream &z = m_inflate->z;
    z.next_out = reinterpret_cast<Bytef *>(buf);
    // One call yields at most 256 KiB, so a result smaller than n does not mean the end.
    z.avail_out = uInt(std::min<size_t>(n, ReadChunk));
    while (z.avail_out > 0) {
        // Refills only when zlib has used up its input, since next_in still points into m_in until
        // then.
        if (z.avail_in == 0 && m_left > 0) {
            const size_t take = size_t(std::min<uint64_t>(m_in.size(), m_left));
            if (!m_file.readAt(m_pos, m_in.data(), take))
                return fail(Problem::Damaged);
            m_pos += take;
            m_left -= take;
            z.next_in = reinterpret_cast<Bytef *>(m_in.data());
            z.avail_in = uInt(take);
        }
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            m_done = true;
            break;
        }
        // No progress with all input given means the data ends before its stream does.
        if (rc != Z_OK)
            return fail(Problem::Damaged);
    }
    const size_t produced = size_t(reinterpret_cast<char *>(z.next_out) - buf);
    m_out += produced;
    m_crc = uint32_t(crc32(m_crc, reinterpret_cast<const Bytef *>(buf), uInt(produced)));
    // More data than the entry declares is never delivered: a bomb stops at its stated size.
    if (m_out > m_entry.size)
        return fail(Problem::Damaged);
    // The stream's end can come in a call that produces nothing, when the previous one exactly
    // filled its buffer. Callers that stop at the expected size would miss this check.
    if (m_done && (m_out != m_entry.size || m_crc != m_entry.crc))
        return fail(Problem::Damaged);
    return long(produced);
}

uint32_t dosTimeOf(std::time_t t)
{
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80)
        return (1u << 21) | (1u << 16); // 1 January 1980
    // The year has 7 bits counted from 1980, so 2107 (1900 + 207) is the last one.
    if (tm.tm_year > 207)
        tm.tm_year = 207;
    // 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 22639.
    const uint32_t date = uint32_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    // Seconds are stored halved to fit 5 bits, so an odd second is lost: 13:45:31 comes back as
    // 13:45:30.
    const uint32_t time = uint32_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return (date << 16) | time;
}

namespace
{
// Fills all parts even when it returns false, so callers must discard them then. The day is tested
// against 31 only, whatever the month.
bool dosParts(uint32_t dos, int &year, int &month, int &day, int &hour, int &minute, int &second)
{
    const uint32_t date = dos >> 16, time = dos & 0xFFFF;
    year = int(date >> 9) + 1980;
    month = int((date >> 5) & 15);
    day = int(date & 31);
    hour = int(time >> 11);
    minute = int((time >> 5) & 63);
    second = int(time & 31) * 2;
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour < 24 && minute < 60 && second < 60;
}
} // namespace

std::time_t timeOfDos(uint32_t dos)
{
    int y, mo, d, h, mi, s;
    if (!dosParts(dos, y, mo, d, h, mi, s))
        y = 1980, mo = 1, d = 1, h = mi = s = 0;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Lets mktime work out whether summer time applied, as DOS times are local and do not say. It
    // also turns 31 February into a day in March.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TDateTime dateTimeOfDos(uint32_t dos)
{
    int y, mo, d, h, mi, s;
    TDateTime date;
    if (dosParts(dos, y, mo, d, h, mi, s))
        date = TDateTime::EncodeDate(y, mo, d);
    // Covers values dosParts refused; the time of day is dropped with the date.
    if (date.IsZero())
        return TDateTime::EncodeDate(1980, 1, 1);
    return date + TDateTime::EncodeTime(h, mi, s);
}

std::string decodeText(const std::string &raw)
{
    return mv::toUtf8Text(raw);
}

std::string decodeName(const std::string &raw, uint16_t flag)
{
    // The UTF-8 flag is believed only if the bytes are valid UTF-8; otherwise the name is
    // converted like other text.
    std::string name = (flag & FlagUtf8) && mv::isValidUtf8(raw) ? raw : decodeText(raw);
    // Done after decoding, because in some older encodings a backslash byte can be half of a
    // character. safeRelativePath splits at '/' only and depends on this.
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

bool isAscii(const std::string &s)
{
    // The cast matters where char is signed: byte 0xC3 would be negative and pass as less than
    // 0x80.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace mv::zip
